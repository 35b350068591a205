// Copies of cells, work values, drawing on demand and the frame wait.
#include <cstring>

#include "script/cell/cell_support.h"

using namespace cell;

namespace {

// Fields 1..23 (destination surface .. rotation z) and 29..37 (tone strength
// .. the work values) of the drawing record.
constexpr size_t kHeadBytes = offsetof(CellDrawParams, visibleCount);
constexpr size_t kTailStart = offsetof(CellDrawParams, toneStrength);
constexpr size_t kTailBytes = offsetof(CellDrawParams, stencilWord) - kTailStart;
static_assert(kHeadBytes == 23 * 4 && kTailBytes == 9 * 4);

}  // namespace

void CmdCCopy(const char* args) {
  int32_t dst, src;
  const char* p = Num(args, &dst, -1);
  Num(p, &src, -1);
  CellDrawParams* d = Draw(dst);
  const CellDrawParams* s = Draw(src);
  if (!d || !s || d == s) return;
  auto* db = reinterpret_cast<unsigned char*>(d);
  auto* sb = reinterpret_cast<const unsigned char*>(s);
  std::memcpy(db, sb, kHeadBytes);
  std::memcpy(db + kTailStart, sb + kTailStart, kTailBytes);
}

void CmdCCopyReg(const char* args) {
  int32_t reg, id;
  const char* p = Num(args, &reg, -1);
  Num(p, &id, -1);
  const CellDrawParams* s = Draw(id);
  int32_t* out = GlobalRegisterArea(reg, 32);
  if (!s || !out) return;
  auto* sb = reinterpret_cast<const unsigned char*>(s);
  std::memcpy(out, sb, kHeadBytes);
  std::memcpy(out + 23, sb + kTailStart, kTailBytes);
}

namespace {

// id (-1: the running context), index, value and op of the two work-value
// commands; false when a replay skips them or the id names no context.
struct WorkArgs {
  int32_t id, index, value, op;
};
bool ReadWorkArgs(const char* args, WorkArgs* w) {
  const char* p = Num(args, &w->id, -1);
  p = Num(p, &w->index, 0);
  p = Num(p, &w->value, 0);
  Num(p, &w->op, 0);
  if (InReplay()) return false;
  if (w->id < 0) w->id = CurrentContextId;
  return w->id >= 0 && w->id <= kMainContextId;
}

}  // namespace

void CmdCWrk(const char* args) {
  WorkArgs w;
  if (!ReadWorkArgs(args, &w) || w.index < 0 || w.index > 3 || !SpriteObjectTable[w.id]) return;
  ApplyValueOpCode(&SpriteObjectTable[w.id]->draw.work[w.index], w.value, w.op);
}

void CmdCLWrk(const char* args) {
  WorkArgs w;
  if (!ReadWorkArgs(args, &w) || w.index < 0 || w.index >= kLocalRegisterCount) return;
  ApplyValueOpCode(&LocalRegisters[w.id * kLocalRegisterCount + w.index], w.value, w.op);
}

void CmdWrite(const char* args) {
  int32_t surface, id;
  const char* p = Num(args, &surface, -1);
  Num(p, &id, -1);
  if (InReplay() || !Cell(id)) return;
  DrawCell(surface, id, nullptr);
}

void CmdDispOff(const char*) {
  if (InReplay()) return;
  for (int32_t id = 0; id < kMainContextId; ++id) {
    if (CellDrawParams* d = Draw(id)) {
      d->visibleCount = 0;
      d->changed = 1;
    }
  }
  FillSurfaceRect(BackBufferSlot, nullptr, 0);
}

void CmdRedrawWait(const char*) {
  if (InReplay()) return;
  if (FrameDrawnLatch == 0) VmStatus |= StatusWait;
}
