// Choices on a page: the option palettes, the choice taken (in the history
// and in the global save's choice table), and the skip-flag commands.
#include "script/page/page.h"
#include "script/page/page_internal.h"
#include "script/textwin/textwin.h"
#include "script/vm/vm.h"
#include "shell/core/value_ops.h"

namespace {

const char* Num(const char* p, int32_t* v) { return CalcExpression(p, v); }

// The choice table entry of a page, or null.  Page 0 marks free entries, so
// it never has one.
GlobalChoiceEntry* ChoiceEntryOf(int32_t page) {
  if (page <= 0) return nullptr;
  for (GlobalChoiceEntry& e : GlobalChoiceTable)
    if (e.page == static_cast<uint32_t>(page)) return &e;
  return nullptr;
}

GlobalChoiceEntry* FreeChoiceEntry() {
  for (GlobalChoiceEntry& e : GlobalChoiceTable)
    if (e.page == 0) return &e;
  return nullptr;
}

bool IsArithmeticOp(int32_t op) {
  int32_t unused = 0;
  return valueop::Arithmetic(op, 0, 1, &unused);
}

// The page a choice of the running text belongs to: the replayed page in a
// replay, else the current page.
int32_t ChoicePage() {
  if (InReplay()) {
    int32_t i = HistoryReplayIndex + PageCounter;
    return (i >= 0 && i < PageHistoryCount) ? HistoryPageNumber(PageHistoryEntries[i]) : -1;
  }
  return CurrentPage >= 0 ? HistoryPageNumber(static_cast<uint32_t>(CurrentPage)) : -1;
}

}  // namespace

void CmdISelStart(const char* args) {
  int32_t value = 0, cell = 0;
  Num(Num(args, &value), &cell);
  if (InReplay()) {
    int32_t i = HistoryReplayIndex;
    if (i >= 0 && i < PageHistoryCount && value != PageHistoryChoices[i]) {
      CurrentTextPalette = ReplayReachedTarget() ? 6 : 4;
      return;
    }
  }
  int32_t page = ChoicePage();
  if (PageAttributeOf(page) & 0x20000) return;
  const GlobalChoiceEntry* e = ChoiceEntryOf(page);
  if (!e || value < 0 || value > 15) return;
  if (e->choices & (0x10000u << value)) CurrentTextPalette = 2;
  else if (e->choices & (1u << value)) CurrentTextPalette = 1;
}

void CmdISelEnd(const char*) {
  if (InReplay()) CurrentTextPalette = ReplayReachedTarget() ? 5 : 3;
  else CurrentTextPalette = 0;
}

void CmdISelect(const char*) {
  if (InReplay()) return;
  EndOneShotModes();
  if (VmFlags & 0x20) VmFlags &= ~0x10100;
}

void CmdISelSet(const char* args) {
  int32_t value = 0;
  Num(args, &value);
  if (InReplay()) return;
  VmFlags &= ~0x300000;
  // Nothing was entered on this page (an empty history has no last entry).
  if (PageHistoryCount <= 0) return;
  PageHistoryChoices[PageHistoryCount - 1] = static_cast<int8_t>(value);
  int32_t page = HistoryPageNumber(PageHistoryEntries[PageHistoryCount - 1]);
  if (page <= 0) return;
  GlobalChoiceEntry* e = ChoiceEntryOf(page);
  bool changed = false;
  if (!e) {
    e = FreeChoiceEntry();
    if (!e) {
      NoteGlobalSaveChanged();
      return;
    }
    e->page = static_cast<uint32_t>(page);
    e->choices = 0;
    changed = true;
  }
  uint32_t bits = e->choices;
  if (bits & 0xFFFF0000u) bits &= 0xFFFFu, changed = true;
  if (value >= 0 && value < 32) bits |= 1u << value;
  if (bits != e->choices) changed = true;
  e->choices = bits;
  if (changed) NoteGlobalSaveChanged();
}

void CmdIGblSelSet(const char* args) {
  int32_t page = 0, op = 0, value = 0;
  Num(Num(Num(args, &page), &op), &value);
  if (InReplay()) return;
  GlobalChoiceEntry* e = ChoiceEntryOf(page);
  int32_t bits = e ? static_cast<int32_t>(e->choices) : 0;
  if (!IsArithmeticOp(op)) {
    ApplyValueOpCode(&bits, value, op);  // a read into register `value`
    return;
  }
  if (page <= 0) return;
  if (!e) {
    e = FreeChoiceEntry();
    if (!e) return;
    e->page = static_cast<uint32_t>(page);
    e->choices = 0;
  }
  ApplyValueOpCode(&bits, value, op);
  e->choices = static_cast<uint32_t>(bits);
  NoteGlobalSaveChanged();
}

void CmdIGblSelDel(const char* args) {
  int32_t page = 0;
  Num(args, &page);
  if (InReplay()) return;
  GlobalChoiceEntry* e = ChoiceEntryOf(page);
  if (!e) return;
  e->page = 0;
  e->choices = 0;
  NoteGlobalSaveChanged();
}

void CmdIGblPageMode(const char* args) {
  int32_t v = 0;
  Num(args, &v);
  if (InReplay()) return;
  GlobalPageMode = v;
}

void CmdISkipGet(const char* args) {
  int32_t r = -1;
  Num(args, &r);
  if (InReplay() || r < 0) return;
  SetGlobalRegister(r, VmFlags);
}

void CmdISkipSet(const char* args) {
  int32_t flags = 0, op = 0;
  Num(Num(args, &flags), &op);
  if (InReplay()) return;
  UpdateSkipFlags(static_cast<uint32_t>(flags), op);
}
