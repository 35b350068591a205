// Cell tables defined by script lines (CellTSet calls a label whose CellI
// lines give the entries) and cells taking their rectangle from a table.
#include <algorithm>
#include <cstring>
#include <vector>

#include "script/cell/cell_support.h"

using namespace cell;

namespace {

constexpr size_t kLabelSize = 256;
// The graphics core counts a table up to its terminator within 65536 entries.
constexpr size_t kMaxCellTableEntries = 65535;

struct CellTableBuildState {
  int32_t surface = 0;
  std::vector<CellRect> entries;
};
CellTableBuildState CellTableBuild;

}  // namespace

void ResetCellCommands() {
  ClipRectUsed = 1;
  CellTableBuild.surface = 0;
  CellTableBuild.entries.clear();
  CellTableBuild.entries.shrink_to_fit();
}

void BeginCellTableBuild(int32_t surface) {
  CellTableBuild.surface = surface;
  CellTableBuild.entries.clear();
}

void CmdCellTSet(const char* args) {
  int32_t surface;
  char label[kLabelSize] = "";
  const char* p = Num(args, &surface, 0);
  ParseLabelArg(p, label, sizeof label);
  if (InReplay()) return;
  CellTableBuild.surface = surface;
  const int stack = RunningStack();
  if (CallStackDepths[stack] >= kCallStackDepth) {
    ScriptMessageBox("Call stack over");
    VmStatus |= StatusHalt;
    return;
  }
  if (CurrentScriptSlot < 0 || CurrentScriptSlot >= kScriptSlotCount) return;
  PushReturnFrame();
  const char* at = nullptr;
  FindLabel(label, &at, 1);
  if (at) {
    NextPc = at;
    VmStatus |= StatusJump;
  }
  FollowCurrentSlot();
}

void CmdCellI(const char* args) {
  CellRect r{};
  const char* p = Num(args, &r.srcX, 0);
  p = Num(p, &r.srcY, 0);
  p = Num(p, &r.width, 0);
  p = Num(p, &r.height, 0);
  p = Num(p, &r.originX, 0);
  Num(p, &r.originY, 0);
  if (InReplay()) return;
  if (r.width != 0 && r.height != 0) {
    if (CellTableBuild.entries.size() < kMaxCellTableEntries) CellTableBuild.entries.push_back(r);
    return;
  }
  CellTableBuild.entries.push_back(CellRect{});
  SetCellTable(CellTableBuild.surface, CellTableBuild.entries.data(), true);
  CellTableBuild.entries.clear();

  ReturnToTopFrame();
}

void CmdCellTReset(const char* args) {
  int32_t surface;
  Num(args, &surface, -1);
  if (InReplay()) return;
  ResetCellTable(surface);
}

void CmdCCell(const char* args) {
  int32_t id, item, surface;
  const char* p = Num(args, &id, -1);
  p = Num(p, &item, 0);
  Num(p, &surface, -1);
  if (InReplay() || !Cell(id)) return;
  SetCellFromCellTable(id, item, surface);
}

void CmdCCellA(const char* args) {
  int32_t id, item, frames;
  const char* p = Num(args, &id, -1);
  p = Num(p, &item, 0);
  Num(p, &frames, 0);
  SpriteObject* o = Cell(id);
  if (InReplay() || !o) return;
  // Counted like Wait: the item shows at once and the line completes after
  // `frames` further runs.
  // A negative count (from the script or a damaged save) counts as none.
  int32_t& counter = o->context.waitCounter;
  if (counter > 0) {
    --counter;
  } else {
    counter = frames > 0 ? frames : 0;
    SetCellFromCellTable(id, item, -1);
  }
  if (counter != 0) VmStatus |= StatusWait;
}
