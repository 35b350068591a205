// The Menu and SMenu commands and the Menu instance's snapshot block.
#include <cstring>

#include "script/display/display.h"
#include "script/menu/menu.h"
#include "script/save/snapshot.h"

namespace {

ChoiceMenu& Instance(bool isMenu) { return isMenu ? MenuChoiceMenu : SMenuChoiceMenu; }
ChoiceMenuRun& Run(bool isMenu) { return isMenu ? MenuRun : SMenuRun; }
bool ValidItem(int32_t item) { return item >= 0 && item < kChoiceItemCount; }

// The rectangle is not cleared, so one set earlier stays in force. The old ids stay in the array
// too, but with idCount at 0 they are not read.
void Init(bool isMenu, const char*) {
  if (InReplay()) return;
  ChoiceMenu& m = Instance(isMenu);
  std::memset(m.cells, 0, sizeof m.cells);
  std::memset(m.values, 0, sizeof m.values);
  std::memset(m.status, 0, sizeof m.status);
  m.idCount = 0;
  Run(isMenu) = {0, -1};
}

void Set(bool isMenu, const char* args) {
  // The index starts at -1 so that a line without arguments fails ValidItem instead of overwriting
  // item 0.
  int32_t v[3] = {-1, 0, 0};
  ReadNumberArgs(args, v, 3);
  if (InReplay() || !ValidItem(v[0])) return;
  ChoiceMenu& m = Instance(isMenu);
  m.cells[v[0]] = v[1];
  m.values[v[0]] = v[2];
  // Or-ing keeps the bits set earlier: a status of 0x40000000 becomes 0xC0000000, and the item
  // stays disabled when it is set again.
  m.status[v[0]] |= kItemDefined;
}

void Select(bool isMenu, const char* args) {
  // Raised again on each SMenu line and cleared by RunChoiceMenu on a decision or cancel, so it
  // holds through the undecided frames.
  if (!isMenu) CursorForceVisible = 1;
  int32_t v[3] = {0, -1, 0};
  ReadNumberArgs(args, v, 3);
  if (InReplay()) return;
  // The return value is dropped because the script gets its result through the register in v[1].
  RunChoiceMenu(isMenu, v[0], v[1], static_cast<uint32_t>(v[2]));
}

void AddId(bool isMenu, const char* args) {
  int32_t id = 0;
  ReadNumberArgs(args, &id, 1);
  if (InReplay()) return;
  ChoiceMenu& m = Instance(isMenu);
  // A full list ignores the new id, and so does one that already holds it.
  if (m.idCount < 0 || m.idCount >= kChoiceIdMax) return;
  for (int k = 0; k < m.idCount; ++k)
    if (m.ids[k] == id) return;
  m.ids[m.idCount++] = id;
}

void RemoveId(bool isMenu, const char* args) {
  int32_t id = 0;
  ReadNumberArgs(args, &id, 1);
  if (InReplay()) return;
  ChoiceMenu& m = Instance(isMenu);
  // -1 empties the whole list. In either case the cells keep the visibility they have.
  if (id == -1) {
    m.idCount = 0;
    return;
  }
  for (int k = 0; k < m.idCount && k < kChoiceIdMax; ++k)
    if (m.ids[k] == id) {
      // The later ids move down one place, which keeps their order and leaves no gap.
      for (int j = k + 1; j < m.idCount; ++j) m.ids[j - 1] = m.ids[j];
      --m.idCount;
      return;
    }
}

void GetStatus(bool isMenu, const char* args) {
  int32_t v[2] = {-1, -1};
  ReadNumberArgs(args, v, 2);
  if (InReplay() || !ValidItem(v[0])) return;
  // The whole status word is handed over as a signed number, so a defined item reads as negative
  // because kItemDefined is the top bit.
  SetGlobalRegister(v[1], static_cast<int32_t>(Instance(isMenu).status[v[0]]));
}

void SetStatus(bool isMenu, const char* args) {
  int32_t v[3] = {-1, 0, 0};
  ReadNumberArgs(args, v, 3);
  if (InReplay() || !ValidItem(v[0])) return;
  uint32_t& st = Instance(isMenu).status[v[0]];
  const uint32_t value = static_cast<uint32_t>(v[1]);
  // Operation 1 sets bits, 2 clears them and others replace the word. With status 0x80000000 and
  // value 0x40000000, operation 1 gives 0xC0000000, while operation 0 gives 0x40000000 and the
  // item is no longer defined, hence not selectable.
  st = v[2] == 1 ? st | value : v[2] == 2 ? st & ~value : value;
}

}  // namespace

void CmdMenuInit(const char* a) { Init(true, a); }
void CmdSetMenu(const char* a) { Set(true, a); }
void CmdMenu(const char* a) { Select(true, a); }
void CmdMenuCSet(const char* a) { AddId(true, a); }
void CmdMenuCReset(const char* a) { RemoveId(true, a); }
void CmdMenuStsGet(const char* a) { GetStatus(true, a); }
void CmdMenuStsSet(const char* a) { SetStatus(true, a); }
void CmdSMenuInit(const char* a) { Init(false, a); }
void CmdSetSMenu(const char* a) { Set(false, a); }
void CmdSMenu(const char* a) { Select(false, a); }
void CmdSMenuCSet(const char* a) { AddId(false, a); }
void CmdSMenuCReset(const char* a) { RemoveId(false, a); }
void CmdSMenuStsGet(const char* a) { GetStatus(false, a); }
void CmdSMenuStsSet(const char* a) { SetStatus(false, a); }

void CmdSetMenuRect(const char* args) {
  int32_t v[4] = {0, 0, 0, 0};
  ReadNumberArgs(args, v, 4);
  if (InReplay()) return;
  int32_t* r = MenuChoiceMenu.rect;
  r[0] = v[0];
  r[1] = v[1];
  // Turns position and size into exclusive edges: 10, 20, 100, 50 is stored as 10, 20, 110, 70.
  // The unsigned sum wraps where a signed one would be undefined.
  r[2] = static_cast<int32_t>(static_cast<uint32_t>(v[0]) + static_cast<uint32_t>(v[2]));
  r[3] = static_cast<int32_t>(static_cast<uint32_t>(v[1]) + static_cast<uint32_t>(v[3]));
}

void CaptureChoiceMenu(uint32_t* words) { std::memcpy(words, &MenuChoiceMenu, sizeof MenuChoiceMenu); }

bool ValidChoiceMenu(const uint32_t* words) {
  ChoiceMenu m;
  // Copied out so that the words are not read through a pointer of another type. idCount is
  // checked because it bounds the loops over ids.
  std::memcpy(&m, words, sizeof m);
  return m.idCount >= 0 && m.idCount <= kChoiceIdMax;
}

void RestoreChoiceMenu(const uint32_t* words) {
  std::memcpy(&MenuChoiceMenu, words, sizeof MenuChoiceMenu);
  // The run state is not part of the block, so a press from before the restore is dropped and the
  // next frame counts as the first.
  MenuRun = {0, -1};
}

void InstallChoiceMenuSnapshot() {
  // The build stops if ChoiceMenu changes size without the snapshot layout following it.
  static_assert(SnapCursorName - SnapMenu == sizeof(ChoiceMenu) / 4);
  SnapshotBlockHook& h = SnapshotBlockHooks[SnapBlockMenu];
  h.capture = [](uint32_t* s) { CaptureChoiceMenu(s + SnapMenu); };
  h.validate = [](const uint32_t* s) { return ValidChoiceMenu(s + SnapMenu); };
  h.restore = [](const uint32_t* s) { RestoreChoiceMenu(s + SnapMenu); };
}
