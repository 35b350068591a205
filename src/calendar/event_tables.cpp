// The definition tables and the five active-event lists.
#include "calendar/event_tables.h"

#include <climits>
#include <cstring>
#include <utility>

#include "script/save/save.h"
#include "script/vm/vm.h"
#include "core/core.h"

// Each list is a pair of parallel arrays, event index and remaining steps, used from the front up
// to its count, plus a tally per character id. Insert, remove and clear keep the three in step, so
// other code should change lists through them. EvtStepLists drives the lists: it ages entries out,
// then lets events join.
EvtListsRecord EvtLists;
EvtCharacter EvtCharacters[kEvtCharacterMax];
EvtPlace EvtPlaces[kEvtPlaceMax];
// Lists refer to events by their position in this table, not by id, so moving a definition would
// change what a stored entry means.
EvtEvent EvtEvents[kEvtEventMax];
int32_t EvtCharacterCount, EvtPlaceCount, EvtEventCount;

namespace {

constexpr uint32_t kSkipModeFlag = 0x100;

int32_t* Occupancy(int list, int32_t characterId) {
  // Ids outside the tally give null. Such characters can still be listed, but they are not counted
  // and their event's capacity has no effect.
  if (characterId < 0 || characterId >= kEvtOccupancyIds) return nullptr;
  return &EvtLists.placeOccupancy[list][characterId];
}

bool ValidList(int list) { return list >= 0 && list < kEvtListCount; }

}  // namespace

void ClearEvtDefinitions() {
  std::memset(EvtCharacters, 0, sizeof EvtCharacters);
  std::memset(EvtPlaces, 0, sizeof EvtPlaces);
  std::memset(EvtEvents, 0, sizeof EvtEvents);
  EvtCharacterCount = EvtPlaceCount = EvtEventCount = 0;
}

int32_t EvtListCount(int list) {
  // An unknown list counts as empty. EvtListRemove and EvtListHolds rely on this instead of
  // testing the list number themselves.
  if (!ValidList(list)) return 0;
  int32_t n = EvtLists.entryCount[list];
  return n < 0 ? 0 : (n > kEvtListLimit ? kEvtListLimit : n);
}

const EvtEvent* EvtEntryEvent(int list, int position) {
  if (!ValidList(list) || position < 0 || position >= kEvtListSlots) return nullptr;
  int32_t index = EvtLists.eventIndex[list][position];
  if (index < 0 || index >= kEvtEventMax) return nullptr;
  return &EvtEvents[index];
}

bool EvtListInsert(int list, int position, int32_t eventIndex) {
  if (!ValidList(list) || eventIndex < 0 || eventIndex >= kEvtEventMax) return false;
  int32_t count = EvtListCount(list);
  if (count >= kEvtListLimit) return false;
  if (position < 0 || position > count) position = count;
  // Copying from the end keeps entries from overwriting each other: inserting at 1 of 3 moves 2 to
  // 3, then 1 to 2. The limit is one below the slot count, so the last copy stays inside the
  // array. Duplicates are not refused here; EvtStepLists checks for them first.
  for (int32_t i = count; i > position; --i) {
    EvtLists.eventIndex[list][i] = EvtLists.eventIndex[list][i - 1];
    EvtLists.remainingSteps[list][i] = EvtLists.remainingSteps[list][i - 1];
  }
  const EvtEvent& e = EvtEvents[eventIndex];
  EvtLists.eventIndex[list][position] = eventIndex;
  // A duration of 0 or less is never counted down, so such an entry stays until it is removed or
  // the list is cleared.
  EvtLists.remainingSteps[list][position] = e.duration;
  EvtLists.entryCount[list] = count + 1;
  if (int32_t* occupancy = Occupancy(list, e.characterId))
    if (*occupancy < INT32_MAX) ++*occupancy;  // counters come back from saves too
  return true;
}

void EvtListRemove(int list, int position) {
  int32_t count = EvtListCount(list);
  if (position < 0 || position >= count) return;
  // The event has to be looked up before the entries close up, or the tally of the next entry's
  // character would be lowered.
  if (const EvtEvent* e = EvtEntryEvent(list, position))
    if (int32_t* occupancy = Occupancy(list, e->characterId))
      if (*occupancy > INT32_MIN) --*occupancy;
  for (int32_t i = position; i + 1 < count; ++i) {
    EvtLists.eventIndex[list][i] = EvtLists.eventIndex[list][i + 1];
    EvtLists.remainingSteps[list][i] = EvtLists.remainingSteps[list][i + 1];
  }
  // The freed slot is zeroed, but 0 is also a valid event index, so only the count tells which
  // slots are in use.
  EvtLists.eventIndex[list][count - 1] = 0;
  EvtLists.remainingSteps[list][count - 1] = 0;
  EvtLists.entryCount[list] = count - 1;
}

void EvtListClear(int list) {
  if (!ValidList(list)) return;
  std::memset(EvtLists.eventIndex[list], 0, sizeof EvtLists.eventIndex[list]);
  std::memset(EvtLists.remainingSteps[list], 0, sizeof EvtLists.remainingSteps[list]);
  std::memset(EvtLists.placeOccupancy[list], 0, sizeof EvtLists.placeOccupancy[list]);
  EvtLists.entryCount[list] = 0;
}

bool EvtListHolds(int list, int32_t eventIndex) {
  int32_t count = EvtListCount(list);
  for (int32_t i = 0; i < count; ++i)
    if (EvtLists.eventIndex[list][i] == eventIndex) return true;
  return false;
}

void EvtSortLists() {
  auto priority = [](int list, int position) {
    const EvtEvent* e = EvtEntryEvent(list, position);
    // Entries whose stored index is outside the table get the lowest priority and so sink towards
    // the end.
    return e ? e->priority : INT32_MIN;
  };
  for (int list = 0; list < kEvtListCount; ++list) {
    int32_t count = EvtListCount(list);
    int32_t* index = EvtLists.eventIndex[list];
    int32_t* steps = EvtLists.remainingSteps[list];
    for (int32_t p = 0; p < count; ++p) {
      int32_t best = p;
      for (int32_t i = p + 1; i < count; ++i) {
        int32_t a = priority(list, i), b = priority(list, best);
        // Higher priority goes first, and equal priorities are ordered by event index, so the
        // result does not depend on the order of joining. The tallies go by character, so sorting
        // leaves them alone.
        if (a > b || (a == b && index[i] < index[best])) best = i;
      }
      if (best != p) {
        std::swap(index[p], index[best]);
        std::swap(steps[p], steps[best]);
      }
    }
  }
}

// The engine's own state is put back in every case, so these draws never
// move the other random sequences of the game.
uint32_t EvtPrivateRandom(int32_t s, uint32_t n) {
  const bool given = s >= 0 && s < kGlobalRegisterCount;
  uint32_t saved = RandomState;
  if (given) RandomState = static_cast<uint32_t>(GlobalRegisters[s]);
  uint32_t r = Random(n);
  // The advanced state must reach the register before the engine's is put back; the other way
  // round, the register would receive the engine's state.
  if (given) GlobalRegisters[s] = static_cast<int32_t>(RandomState);
  RandomState = saved;
  return r;
}

void EvtStepLists(int32_t advance, int32_t s) {
  if (advance != 0) {
    for (int list = 0; list < kEvtListCount; ++list) {
      for (int32_t i = 0; i < EvtListCount(list);) {
        int32_t& steps = EvtLists.remainingSteps[list][i];
        if (steps > 0 && --steps == 0) {
          // The next entry slides into this position, so i stays put, and steps must not be used
          // after the removal. An entry with duration 3 leaves on the third ageing step.
          EvtListRemove(list, i);
          continue;
        }
        ++i;
      }
    }
  }
  for (int32_t index = 0; index < EvtEventCount && index < kEvtEventMax; ++index) {
    const EvtEvent& e = EvtEvents[index];
    if (e.flagRegister < 0 || e.flagRegister >= kGlobalRegisterCount) continue;
    // Only the low byte counts, read as signed: 1 to 127 asks for the event, while 0 and 128 to
    // 255 do not. An event that ran out above can join again in this same call if its flag is
    // still set.
    if (static_cast<int8_t>(GlobalRegisters[e.flagRegister] & 0xFF) <= 0) continue;
    int list = e.listNumber & 0xFF;
    if (list >= kEvtListCount) continue;
    if (EvtListHolds(list, index)) continue;
    if (int32_t* occupancy = Occupancy(list, e.characterId))
      if (e.capacity >= 0 && *occupancy >= e.capacity) continue;
    if (EvtListCount(list) >= kEvtListLimit) continue;
    // The draw comes after all other tests, so an event that could not join anyway does not
    // advance the random sequence. Changing this order would change later results from the same
    // stored state.
    int32_t r = static_cast<int32_t>(EvtPrivateRandom(s, 100));
    if (r < e.chance) EvtListInsert(list, -1, index);
  }
}

bool EvtIsSkipRequested() {
  return (VmFlags & kSkipModeFlag) != 0 || GetGlobalValue(5) < 1 || ButtonsPressed != 0;
}
