// EvtCtrl: the event system's script command.  The first argument picks
// the sub-command; the others are numbers (register indices for outputs,
// negative = not wanted) and strings.
#include <cstring>

#include "calendar/calendar_db.h"
#include "calendar/event_tables.h"
#include "script/vm/vm.h"
#include "shell/core/core.h"

namespace {

// Carries out one script command: CmdEvtCtrl reads the sub-command number, and Dispatch reads that
// sub-command's arguments and then edits or queries the event tables, the lists, the global
// registers or the calendar database. Args is the shared cursor over the argument text; each read
// moves p on, so arguments must be read in the script's order, and before an early exit is taken.
// Results return through Put and PutName, which drop a negative register index. Lists hold indices
// into EvtEvents, not ids, so sub-commands given an id look up the index or compare through the
// entry's event.
struct Args {
  const char* p;
  // v starts as preset, so an argument that CalcExpression leaves unwritten yields the preset.
  // Callers pass -1 where a missing value has to count as invalid or not wanted.
  int32_t Number(int32_t preset = 0) {
    int32_t v = preset;
    p = CalcExpression(p, &v);
    return v;
  }
  int32_t Register() { return Number(-1); }
  // Out must have room for kEvtNameSize bytes. The string goes through a wider zeroed buffer
  // first, so the cut to that size is made between characters and not in the middle of one.
  void Name(char* out) {
    char buf[256] = {};
    p = ParseStringArg(p, buf, sizeof buf);
    CopyWholeChars(out, kEvtNameSize, buf);  // at most 31 bytes, whole characters
  }
};

// A negative index reads as 0, the same as a register that holds 0; callers that must tell the two
// apart test r themselves.
inline int32_t Get(int32_t r) { return r >= 0 ? GetGlobalRegister(r) : 0; }
inline void Put(int32_t r, int32_t v) {
  if (r >= 0) SetGlobalRegister(r, v);
}
inline void PutName(int32_t r, const char* name) {
  if (r >= 0) WriteRegisterString(r, name, std::strlen(name));
}

inline bool ValidList(int32_t l) { return l >= 0 && l < kEvtListCount; }

// Defining an id again returns its old slot, so the new data replaces the old instead of adding a
// duplicate. T must be plain data with an id member, because a new slot is cleared with memset.
template <typename T>
int FindOrAppend(T* table, int32_t* count, int max, int32_t id) {
  for (int i = 0; i < *count && i < max; ++i)
    if (table[i].id == id) return i;
  if (*count < 0 || *count >= max) return -1;  // the table is full: ignored
  int i = (*count)++;
  // Sub-command 1 fills in just a name and 2 just one animation group, so the rest of a new slot
  // has to read as zero until it is set.
  std::memset(&table[i], 0, sizeof table[i]);
  table[i].id = id;
  return i;
}

// Ids need not be unique, since WriteEvent can change them freely; the lowest index wins, and -1
// means no match.
int32_t FirstEventWithId(int32_t id) {
  for (int32_t i = 0; i < EvtEventCount && i < kEvtEventMax; ++i)
    if (EvtEvents[i].id == id) return i;
  return -1;
}

void ResetEvents() {
  ClearEvtDefinitions();
  CalendarDb& db = TheCalendarDb;
  std::strcpy(db.subFolder, "Dat");
  // With an empty base folder CpdLoadFile looks under subFolder alone.
  db.baseFolder[0] = 0;
  // The third member of SYSTEMTIME is the weekday, so these two are 15 and 31 March 2005 with the
  // weekday given as 0.
  SYSTEMTIME today{2005, 3, 0, 15, 0, 0, 0, 0};
  SYSTEMTIME first{2005, 3, 0, 31, 0, 0, 0, 0};
  CalOpen(&db, &first, &today);
}

// The position stays put after a removal so that the entry that moves into it is tested as well.
// The loop ends only because EvtListRemove shortens the list and the count is read again each
// round.
void RemoveWhere(bool (*match)(const EvtEvent*, int32_t, int32_t), int32_t key) {
  for (int l = 0; l < kEvtListCount; ++l)
    for (int32_t p = 0; p < EvtListCount(l);) {
      if (match(EvtEntryEvent(l, p), EvtLists.eventIndex[l][p], key)) {
        EvtListRemove(l, p);
      } else {
        ++p;
      }
    }
}

bool ByIndex(const EvtEvent*, int32_t index, int32_t key) { return index == key; }
// An entry without an event matches no id, though ByIndex can still match its raw index.
bool ById(const EvtEvent* e, int32_t, int32_t key) { return e && e->id == key; }

// Resumes just after the place held in registers rl and rp, so repeated calls with the same
// registers walk through the matches. With 2 and 4 in them the search starts at list 2, position
// 5, or at list 3, position 0, if list 2 has five entries. A negative position starts at the front
// of the list. When nothing is left both become -1, which makes the next call start over.
void FindNext(int32_t rl, int32_t rp, int32_t key, bool byId) {
  int64_t l = rl >= 0 ? Get(rl) : 0;
  if (l < 0) l = 0;
  int64_t p = 0;
  if (rp >= 0 && Get(rp) >= 0) {
    // Widened before adding, because the script may have left 2147483647 in the register.
    p = int64_t{Get(rp)} + 1;
    if (l >= kEvtListCount || p >= EvtListCount(static_cast<int>(l))) {
      ++l;
      p = 0;
    }
  }
  for (; l < kEvtListCount; ++l, p = 0) {
    const int list = static_cast<int>(l);
    for (; p < EvtListCount(list); ++p) {
      const int pos = static_cast<int>(p);
      if (byId ? ById(EvtEntryEvent(list, pos), 0, key) : EvtLists.eventIndex[list][pos] == key) {
        Put(rl, list);
        Put(rp, pos);
        return;
      }
    }
  }
  Put(rl, -1);
  Put(rp, -1);
}

// Register r[12] supplies the index and gets it back; r[13] is handed to the random draw. Past the
// last event only r[12] changes, to -1, so a script can count upwards until it sees that. A
// negative index reads event 0.
void ReadEvent(Args& a) {
  int32_t r[14];
  for (int32_t& x : r) x = a.Register();
  int32_t e = r[12], s = r[13];
  int32_t index = e >= 0 ? Get(e) : 0;
  if (index < 0) index = 0;
  if (index >= EvtEventCount || index >= kEvtEventMax) {
    Put(e, -1);
    return;
  }
  const EvtEvent& ev = EvtEvents[index];
  PutName(r[0], ev.name);
  // The order matches r[1] to r[10] here and the field list in WriteEvent; change them together.
  const int32_t values[10] = {ev.id,          ev.flagRegister, ev.listNumber, ev.priority,   ev.placeId,
                              ev.characterId, ev.extraValue,   ev.weights[0], ev.weights[1], ev.weights[2]};
  for (int i = 0; i < 10; ++i) Put(r[1 + i], values[i]);
  // Picks 0, 1 or 2 in proportion to the weights. With weights 5, 3, 2 and a draw of 6, the sum 5
  // is not above 6 but 8 is, so the choice is 1. If all weights are 0, a draw of 0 is below no sum
  // and the choice stays 3.
  if (r[11] >= 0) {
    int64_t total = static_cast<int64_t>(ev.weights[0]) + ev.weights[1] + ev.weights[2];
    int64_t draw = EvtPrivateRandom(s, static_cast<uint32_t>(total));
    int32_t choice = 3;
    int64_t sum = 0;
    for (int k = 0; k < 3; ++k) {
      sum += ev.weights[k];
      if (draw - sum < 0) {
        choice = k;
        break;
      }
    }
    Put(r[11], choice);
  }
  Put(e, index);
}

// The index is a plain number here, not a register as in ReadEvent, but the eleven registers
// follow the same order. A negative one leaves its field as it was.
void WriteEvent(Args& a) {
  int32_t index = a.Number(-1);
  int32_t r[11];
  for (int32_t& x : r) x = a.Register();
  if (index < 0 || index >= EvtEventCount || index >= kEvtEventMax) return;
  EvtEvent& ev = EvtEvents[index];
  if (r[0] >= 0) {
    char buf[256] = {};
    ReadRegisterString(r[0], buf, sizeof buf);
    CopyWholeChars(ev.name, kEvtNameSize, buf);
  }
  int32_t* fields[10] = {&ev.id,          &ev.flagRegister, &ev.listNumber, &ev.priority,   &ev.placeId,
                         &ev.characterId, &ev.extraValue,   &ev.weights[0], &ev.weights[1], &ev.weights[2]};
  for (int i = 0; i < 10; ++i)
    if (r[1 + i] >= 0) *fields[i] = Get(r[1 + i]);
}

// Replaces byte k of the word with the low 8 bits of register b[k]; a negative b[k] keeps the
// byte. With 0x11223344 and 0x1FF in register b[1] the word becomes 0x1122FF44.
void PackBytes(int32_t* word, const int32_t b[4]) {
  uint32_t w = static_cast<uint32_t>(*word);
  for (int k = 0; k < 4; ++k) {
    if (b[k] < 0) continue;
    uint32_t shift = 8u * static_cast<uint32_t>(k);
    w = (w & ~(0xFFu << shift)) | ((static_cast<uint32_t>(Get(b[k])) & 0xFFu) << shift);
  }
  *word = static_cast<int32_t>(w);
}

// Bytes come back signed: 0xFF gives -1 and 200 gives -56, so just -128..127 survives a trip
// through PackBytes unchanged.
void UnpackBytes(int32_t word, const int32_t b[4]) {
  for (int k = 0; k < 4; ++k) Put(b[k], static_cast<int8_t>((static_cast<uint32_t>(word) >> (8 * k)) & 0xFF));
}

// Fills in whichever half is missing, the id from a valid index or the index from the id. If both
// are given, both are written back unchanged, even if they do not belong together.
void Translate(int32_t ri, int32_t rx) {
  int32_t id = ri >= 0 ? Get(ri) : -1;
  int32_t index = rx >= 0 ? Get(rx) : -1;
  if (id < 0 && index >= 0 && index < EvtEventCount && index < kEvtEventMax) id = EvtEvents[index].id;
  if (index < 0) index = FirstEventWithId(id);
  Put(ri, id);
  Put(rx, index);
}

void Dispatch(int32_t code, Args& a) {
  switch (code) {
    case 0:
      ResetEvents();
      break;
    case 1: {
      int32_t id = a.Number();
      char name[kEvtNameSize];
      a.Name(name);
      int i = FindOrAppend(EvtCharacters, &EvtCharacterCount, kEvtCharacterMax, id);
      if (i >= 0) std::memcpy(EvtCharacters[i].name, name, sizeof name);
      break;
    }
    case 2: {
      int32_t id = a.Number(), group = a.Number(-1);
      EvtAnimFrame frames[16];
      for (EvtAnimFrame& f : frames) {
        f.cell = a.Number();
        f.duration = a.Number();
      }
      // Tested before FindOrAppend so that a bad group adds no empty character; the group also
      // indexes anim below.
      if (group != 0 && group != 1) break;
      int i = FindOrAppend(EvtCharacters, &EvtCharacterCount, kEvtCharacterMax, id);
      if (i >= 0) std::memcpy(EvtCharacters[i].anim[group], frames, sizeof frames);
      break;
    }
    case 3: {
      int32_t id = a.Number();
      char name[kEvtNameSize];
      a.Name(name);
      int32_t v[12];
      for (int32_t& x : v) x = a.Number();
      int i = FindOrAppend(EvtPlaces, &EvtPlaceCount, kEvtPlaceMax, id);
      if (i < 0) break;
      EvtPlace& p = EvtPlaces[i];
      std::memcpy(p.name, name, sizeof name);
      // Copies twelve numbers in one go, so the members of EvtPlace from x onwards must stay
      // consecutive int32_t in argument order. Sub-command 4 relies on the same for thirteen
      // members from flagRegister.
      std::memcpy(&p.x, v, sizeof v);
      break;
    }
    case 4: {
      char name[kEvtNameSize];
      a.Name(name);
      int32_t id = a.Number();
      int32_t v[13];
      for (int32_t& x : v) x = a.Number();
      int i = FindOrAppend(EvtEvents, &EvtEventCount, kEvtEventMax, id);
      if (i < 0) break;
      EvtEvent& e = EvtEvents[i];
      std::memcpy(e.name, name, sizeof name);
      std::memcpy(&e.flagRegister, v, sizeof v);
      break;
    }
    case 16: {
      int32_t l = a.Number();
      if (l < 0) {
        for (int i = 0; i < kEvtListCount; ++i) EvtListClear(i);
      } else {
        EvtListClear(l);
      }
      break;
    }
    case 17: {
      int32_t l = a.Number(-1), p = a.Number(-1);
      if (ValidList(l)) EvtListRemove(l, p);
      break;
    }
    case 18: {
      int32_t index = a.Number();
      // Index 0 counts as no event in the sub-commands that take an index as key (18, 22, 24, 28);
      // event 0 is put into a list by its id, through 25 or 29.
      if (index > 0) RemoveWhere(ByIndex, index);
      break;
    }
    case 19: {
      int32_t id = a.Number();
      if (id > 0) RemoveWhere(ById, id);
      break;
    }
    case 21: {
      int32_t r = a.Register(), l = a.Number(-1), p = a.Number(-1);
      // The bound is the number of slots, not the number of entries, so a position past the last
      // entry gives what its slot holds. Outside the slots the register keeps its value.
      if (ValidList(l) && p >= 0 && p < kEvtListSlots) Put(r, EvtLists.eventIndex[l][p]);
      break;
    }
    case 22:
    case 23: {
      int32_t rl = a.Register(), rp = a.Register(), key = a.Number();
      if (key > 0) FindNext(rl, rp, key, code == 23);
      break;
    }
    case 24:
    case 25: {
      int32_t l = a.Number(-1), key = a.Number(-1);
      int32_t index = code == 24 ? (key > 0 ? key : -1) : (key >= 0 ? FirstEventWithId(key) : -1);
      if (ValidList(l) && index >= 0) EvtListInsert(l, -1, index);
      break;
    }
    case 28:
    case 29: {
      int32_t l = a.Number(-1), p = a.Number(-1), key = a.Number(-1);
      int32_t index = code == 28 ? (key > 0 ? key : -1) : (key >= 0 ? FirstEventWithId(key) : -1);
      if (ValidList(l) && p >= 0 && index >= 0) EvtListInsert(l, p, index);
      break;
    }
    case 31:
      CalClose(&TheCalendarDb);
      break;
    case 32: {
      int32_t r = a.Register(), reseed = a.Number();
      if (reseed != 0) SeedRandom();
      Put(r, static_cast<int32_t>(RandomState));
      break;
    }
    case 33:
      ReadEvent(a);
      break;
    case 34:
      WriteEvent(a);
      break;
    case 35:
    case 36: {
      int32_t t = a.Register();
      int32_t b[4];
      for (int32_t& x : b) x = a.Register();
      // GlobalRegisters is indexed directly below, without Get and Put, so the range has to be
      // checked here.
      if (t < 0 || t >= kGlobalRegisterCount) break;
      if (code == 35) {
        PackBytes(&GlobalRegisters[t], b);
      } else {
        UnpackBytes(GlobalRegisters[t], b);
      }
      break;
    }
    case 37:
    case 38: {
      int32_t id = a.Number();
      int32_t b[4];
      for (int32_t& x : b) x = a.Register();
      // Goes through every event with this id, not just the first. For 38 they all write the same
      // registers, so the last match decides what the script sees.
      for (int32_t i = 0; i < EvtEventCount && i < kEvtEventMax; ++i) {
        const EvtEvent& e = EvtEvents[i];
        if (e.id != id || e.flagRegister < 0 || e.flagRegister >= kGlobalRegisterCount) continue;
        if (code == 37) {
          PackBytes(&GlobalRegisters[e.flagRegister], b);
        } else {
          UnpackBytes(GlobalRegisters[e.flagRegister], b);
        }
      }
      break;
    }
    case 39: {
      int32_t ri = a.Register(), rx = a.Register();
      Translate(ri, rx);
      break;
    }
    case 48: {
      int32_t s = a.Register(), advance = a.Number();
      EvtStepLists(advance, s);
      break;
    }
    case 49:
      EvtSortLists();
      break;
    case 50: {
      int32_t r = a.Register(), l = a.Number(-1);
      if (ValidList(l)) Put(r, EvtListCount(l) > 0 ? EvtLists.eventIndex[l][0] : -1);
      break;
    }
    case 51: {
      // Pop is a removal like any other, so it lowers the occupancy counter
      // of the popped event's character.  Leaving the counter as it was
      // would keep it one too high after every pop: with a capacity set, that
      // character could never join the list again, and the drift would be
      // saved with the game.
      int32_t l = a.Number(-1);
      if (ValidList(l)) EvtListRemove(l, 0);
      break;
    }
    case 64:
    case 65:
    case 66: {
      int32_t b = a.Number(-1);
      uint32_t m = static_cast<uint32_t>(a.Number());
      int32_t d1 = 0, d2 = 0, n = 0;
      if (code == 64) {
        d1 = a.Number();
        d2 = a.Number();
        n = a.Number();
      }
      EvtDateFields(code, b, m, d1, d2, n);
      break;
    }
    case 240:
      EvtBuildMap();
      break;
    case 241: {
      int32_t s = a.Register();
      // These three are read and dropped; without the reads k would receive the first of them.
      for (int i = 0; i < 3; ++i) a.Number();
      int32_t k = a.Number(-1);
      EvtMapFrame(s, k);
      break;
    }
    case 242: {
      int32_t i = a.Register();
      int32_t out[5];
      for (int32_t& x : out) x = a.Register();
      EvtMapPoint(i, out);
      break;
    }
    case 248: {
      int32_t o = a.Register(), b = a.Register(), n = a.Number();
      uint32_t x = static_cast<uint32_t>(a.Number());
      EvtRankRegisters(o, b, n, x);
      break;
    }
    default:
      break;
  }
}

}  // namespace

// A null argument text acts as an empty one. During a replay the command stops before Dispatch, so
// no table, list or register is changed by it.
void CmdEvtCtrl(const char* args) {
  Args a{args ? args : ""};
  int32_t code = a.Number(-1);
  if (InReplay()) return;
  Dispatch(code, a);
}
