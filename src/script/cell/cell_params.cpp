// Drawing parameters of a cell other than its placement: surfaces, groups,
// visibility, tone, blending, colour key, clipping and effects.
#include "script/cell/cell_support.h"

using namespace cell;

// Counts the entries in use from index 0. It starts at 1, so entry 0 is searched like the others
// but is never overwritten by SetCellClipRect.
int32_t ClipRectUsed = 1;

namespace {

// Reads "cell, value" and sets one field; changed when the value differs.
void SetDiffering(const char* args, int32_t CellDrawParams::*field) {
  int32_t id, v;
  const char* p = Num(args, &id, -1);
  Num(p, &v, 0);
  CellDrawParams* d = Draw(id);
  if (InReplay() || !d) return;
  if (d->*field != v) {
    d->*field = v;
    d->changed = 1;
  }
}

}  // namespace

void CmdCDrawSurf(const char* args) { SetDiffering(args, &CellDrawParams::destSurface); }
void CmdCSurf(const char* args) { SetDiffering(args, &CellDrawParams::srcSurface); }
void CmdCShow(const char* args) { SetDiffering(args, &CellDrawParams::visibleCount); }

void CmdCGroup(const char* args) {
  int32_t id;
  const char* p = Num(args, &id, -1);
  CellDrawParams* d = Draw(id);
  // The masks start from the cell's present values, so an argument left empty keeps its mask.
  int32_t m1 = d ? static_cast<int32_t>(d->groupMask1) : 0, m2 = d ? static_cast<int32_t>(d->groupMask2) : 0;
  p = CalcExpression(p, &m1);
  CalcExpression(p, &m2);
  if (InReplay() || !d) return;
  d->groupMask1 = static_cast<uint32_t>(m1);
  d->groupMask2 = static_cast<uint32_t>(m2);
}

void CmdCDrawMode(const char* args) {
  int32_t id, value, op;
  const char* p = Num(args, &id, -1);
  p = Num(p, &value, 0);
  Num(p, &op, 0);
  CellDrawParams* d = Draw(id);
  if (InReplay() || !d) return;
  if (d->visibleCount > 0) d->changed = 1;
  const uint32_t v = static_cast<uint32_t>(value);
  // With flags 6 and value 3, op 1 gives 7, op 2 gives 4 and op 3 gives 2. For op 255 the value is
  // not a mask but the number of the register that receives the flags.
  switch (op) {
    case 0: d->flags = v; break;
    case 1: d->flags |= v; break;
    case 2: d->flags &= ~v; break;
    case 3: d->flags &= v; break;
    case 255:
      if (value >= 0) SetGlobalRegister(value, static_cast<int32_t>(d->flags));
      break;
    default: break;
  }
}

void ApplyCellShowGroup(int32_t selector, uint32_t mask, int32_t value, int32_t push) {
  for (int32_t id = 0; id < kMainContextId; ++id) {
    SpriteObject* o = SpriteObjectTable[id];
    if (!o) continue;
    CellDrawParams& d = o->draw;
    // Selector 0 tests groupMask1 and selector 1 tests groupMask2, where one common bit is enough.
    // Any other selector takes every existing cell.
    if ((selector == 0 && !(d.groupMask1 & mask)) || (selector == 1 && !(d.groupMask2 & mask))) continue;
    ScriptContext& c = o->context;
    // The depth comes from saves as well: anything outside 0..3 is an empty stack.
    if (c.hideDepth < 0 || c.hideDepth > 3) c.hideDepth = 0;
    int32_t next = d.visibleCount;
    if (value > 0) next = 1;
    else if (value == 0) next = 0;
    else if (c.hideDepth > 0) next = c.hideStack[--c.hideDepth];
    // The push comes after the pop, so a negative value with push swaps the two states:
    // visibleCount 0 over a saved 1 becomes 1 over a saved 0. On a full stack the old state is not
    // saved, but the new visibility still applies.
    if (push && c.hideDepth < 3) c.hideStack[c.hideDepth++] = d.visibleCount;
    if (next != d.visibleCount) {
      d.visibleCount = next;
      d.changed = 1;
    }
  }
}

void CmdCShowGroup(const char* args) {
  int32_t selector, mask, value, push;
  const char* p = Num(args, &selector, 0);
  p = Num(p, &mask, 0);
  p = Num(p, &value, 0);
  Num(p, &push, 0);
  if (InReplay()) return;
  ApplyCellShowGroup(selector, static_cast<uint32_t>(mask), value, push);
}

void CmdCUpdate(const char* args) {
  int32_t id;
  Num(args, &id, -1);
  CellDrawParams* d = Draw(id);
  if (InReplay() || !d) return;
  d->changed = 1;
}

void CmdCRedraw(const char*) {}

void CmdCToneC(const char* args) {
  int32_t id, colour, strength;
  const char* p = Num(args, &id, -1);
  p = Num(p, &colour, 0);
  Num(p, &strength, 255);
  CellDrawParams* d = Draw(id);
  if (InReplay() || !d) return;
  d->toneColour = static_cast<uint32_t>(colour);
  d->toneStrength = strength;
  d->changed = 1;
}

void CmdCAlphaM(const char* args) {
  int32_t id, amount, kind;
  const char* p = Num(args, &id, -1);
  p = Num(p, &amount, 256);
  Num(p, &kind, 0);
  CellDrawParams* d = Draw(id);
  if (InReplay() || !d) return;
  // A kind outside 1..3 turns blending off and ignores the amount, returning to the values CMake
  // sets.
  if (kind >= 1 && kind <= 3) {
    d->blendAmount = amount;
    d->blendMode = kind;
  } else {
    d->blendAmount = 256;
    d->blendMode = 0;
  }
  d->changed = 1;
}

void CmdCCKey(const char* args) {
  int32_t id, key;
  const char* p = Num(args, &id, -1);
  Num(p, &key, 0x00FFFFFF);
  CellDrawParams* d = Draw(id);
  if (InReplay() || !d) return;
  // GetCellPixelUnderMouse subtracts this key, so a new key also changes which pixels count as a
  // hit.
  d->colourKey = static_cast<uint32_t>(key);
}

void SetCellClipRect(int32_t cellId, const RECT& r) {
  CellDrawParams* d = Draw(cellId);
  // An all-zero rectangle means no clipping. It is stored as index -1 and takes no table entry.
  if (!r.left && !r.top && !r.right && !r.bottom) {
    if (d) d->clipIndex = -1;
    return;
  }
  // The count bounds the search below, so a value out of range is put back to 1 before the table
  // is indexed.
  if (ClipRectUsed < 1 || ClipRectUsed > ClipRectCount) ClipRectUsed = 1;
  for (int32_t i = 0; i < ClipRectUsed; ++i) {
    const RECT& t = ClipRectTable[i];
    if (t.left == r.left && t.top == r.top && t.right == r.right && t.bottom == r.bottom) {
      // Cells with equal rectangles share one entry, so an entry must not be edited on behalf of a
      // single cell.
      if (d) d->clipIndex = i;
      return;
    }
  }
  // When the table is full the cell keeps the clipIndex it had. Entries are not given back one by
  // one; ResetCellCommands sets the count back to 1.
  if (ClipRectUsed >= ClipRectCount) return;
  ClipRectTable[ClipRectUsed] = r;
  if (d) d->clipIndex = ClipRectUsed;
  ++ClipRectUsed;
}

void CmdCClip(const char* args) {
  int32_t id;
  RECT r{};
  const char* p = Num(args, &id, -1);
  p = Num(p, &r.left, 0);
  p = Num(p, &r.top, 0);
  p = Num(p, &r.right, 0);
  Num(p, &r.bottom, 0);
  if (InReplay()) return;
  SetCellClipRect(id, r);
}

void CmdCExtDraw(const char* args) {
  int32_t id, kind;
  const char* p = Num(args, &id, -1);
  Num(p, &kind, -1);
  if (InReplay() || id < 0 || id >= kMainContextId) return;
  CellDrawParams* d = Draw(id);
  // Kind -1 removes the effect from an existing cell. For an id in range without a cell it purges
  // the parameter slots instead.
  if (kind == -1) {
    if (!d) {
      PurgeEffectParamSlots();
      return;
    }
    FreeEffectParamSlot(d->effectSlot);
    d->effectSlot = 0;
    d->effect = 0;
    d->changed = 1;
    return;
  }
  if (!d || kind < 0 || kind >= EffectKindCount) return;
  d->effectSlot = AllocEffectParamSlot(id);
  // Stored one higher than the script's number because 0 means no effect: kind 0 becomes 1.
  d->effect = kind + 1;
  d->changed = 1;
}

void CmdCExtPrm(const char* args) {
  int32_t id, index, value, op;
  const char* p = Num(args, &id, -1);
  p = Num(p, &index, 0);
  p = Num(p, &value, 0);
  Num(p, &op, 0);
  CellDrawParams* d = Draw(id);
  if (InReplay() || !d || index < 0 || index > EffectParamCount) return;
  const int32_t result = OperateEffectParam(d->effectSlot, index, value, op);
  // For these ops value names the register that takes the result, and the cell is not marked as
  // changed. The other ops count as a change to the drawing.
  if ((op >= 240 && op <= 245) || op == 255) SetGlobalRegister(value, result);
  else d->changed = 1;
}
