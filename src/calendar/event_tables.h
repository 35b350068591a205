// The event system's definition tables (characters, places, events) and the
// five active-event lists.  The definitions are not saved (the scripts make
// them again after a load); the lists are part of every page snapshot, so
// whatever they hold is range-checked where it is used.
#pragma once

#include <cstdint>

#include "calendar/calendar.h"

constexpr int kEvtCharacterMax = 16;
constexpr int kEvtPlaceMax = 128;
constexpr int kEvtEventMax = 256;
constexpr int kEvtListCount = 5;
constexpr int kEvtListSlots = 16;
constexpr int kEvtListLimit = 15;      // entries a list may hold
constexpr int kEvtOccupancyIds = 64;   // character ids counted per list
constexpr int kEvtNameSize = 32;

struct EvtAnimFrame {
  int32_t cell;      // cell-table entry; negative: jump back that many frames
  int32_t duration;  // frames; the sign is ignored
};

struct EvtCharacter {
  int32_t id;
  char name[kEvtNameSize];
  EvtAnimFrame anim[2][16];  // group 0 at rest, 1 pointed at
};
static_assert(sizeof(EvtCharacter) == 292);

struct EvtPlace {
  int32_t id;  // also the number of its marker picture
  char name[kEvtNameSize];
  int32_t x, y, z;
  int32_t zoomX, zoomY;
  int32_t spare;
  int32_t hitRedDivisor, hitRedValue;
  int32_t hitGreenDivisor, hitGreenValue;
  int32_t hitBlueDivisor, hitBlueValue;
};
static_assert(sizeof(EvtPlace) == 84);

struct EvtEvent {
  char name[kEvtNameSize];
  int32_t id;
  int32_t flagRegister;
  int32_t listNumber;
  int32_t priority;
  int32_t placeId;
  int32_t characterId;
  int32_t capacity;
  int32_t duration;
  int32_t extraValue;
  int32_t chance;
  int32_t markerLimit;
  int32_t weights[3];
};
static_assert(sizeof(EvtEvent) == 88);

extern EvtCharacter EvtCharacters[kEvtCharacterMax];
extern EvtPlace EvtPlaces[kEvtPlaceMax];
extern EvtEvent EvtEvents[kEvtEventMax];
extern int32_t EvtCharacterCount, EvtPlaceCount, EvtEventCount;

void ClearEvtDefinitions();

// ---- Lists ----
// Entries of a list, the stored count brought into 0..15.
int32_t EvtListCount(int list);
// The event of an entry, or null when the stored index lies outside the table.
const EvtEvent* EvtEntryEvent(int list, int position);
// Appends (position -1 or past the end) or inserts the event; false when the
// list is full or the index lies outside the table.
bool EvtListInsert(int list, int position, int32_t eventIndex);
void EvtListRemove(int list, int position);
void EvtListClear(int list);
bool EvtListHolds(int list, int32_t eventIndex);
void EvtSortLists();
// One step: ages the entries (advance != 0), then lets wanted events join by
// chance, drawing from the private sequence in global register s.
void EvtStepLists(int32_t advance, int32_t s);

// Random(n) drawn from the private state kept in global register s (when s is
// a register; else from the engine's state), leaving the engine's own state
// as it was either way.
uint32_t EvtPrivateRandom(int32_t s, uint32_t n);

// True when the map's animations should be cut short: skip mode, the
// animation setting off, or a button went down this step.
bool EvtIsSkipRequested();

// The event-map sub-commands (240..242) and their reset.
void EvtBuildMap();
void EvtMapFrame(int32_t stateRegister, int32_t selected);
void EvtMapPoint(int32_t inputRegister, const int32_t outputs[5]);
void ResetEvtMap();
// The emerging delays of the character markers (not saved) back to 0.
void ClearEvtMarkerDelays();
// Loads the place marker picture "mppos%03d" of the number into the surface.
void EvtLoadPlaceMarkerImage(int32_t surface, int32_t number);
// The date sub-commands (64..66) and the ranking (248).
void EvtDateFields(int code, int32_t base, uint32_t mask, int32_t days1, int32_t days2, int32_t minutes);
void EvtRankRegisters(int32_t out, int32_t base, int32_t count, uint32_t exclusion);
