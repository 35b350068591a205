/*
 * Lends numbered effect-parameter records to cells from a fixed table, where owner 0 marks a free
 * record and handle 0 means that none was available. Asking again for a cell that already holds a
 * record returns the same handle. Value operations read and write a record through its handle, and
 * the purge frees records whose owner no longer resolves to a cell.
 */
#include "graphics/graphics.h"
#include "shell/core/value_ops.h"

EffectParamSlot EffectParamSlotTable[EffectParamSlotCount + 1];

EffectParamSlot* GetEffectParamSlot(int32_t slot) {
  if (slot < 1 || slot > EffectParamSlotCount) return nullptr;
  return &EffectParamSlotTable[slot];
}

int32_t AllocEffectParamSlot(int32_t cellId) {
  for (int32_t i = 1; i <= EffectParamSlotCount; ++i)
    if (EffectParamSlotTable[i].owner == cellId) return i;
  for (int32_t i = 1; i <= EffectParamSlotCount; ++i) {
    if (EffectParamSlotTable[i].owner == 0) {
      // Only the owner is written: the parameters stay as the last owner left them.
      EffectParamSlotTable[i].owner = cellId;
      return i;
    }
  }
  return 0;
}

int32_t FreeEffectParamSlot(int32_t slot) {
  if (EffectParamSlot* s = GetEffectParamSlot(slot)) s->owner = 0;
  return 0;
}

void PurgeEffectParamSlots() {
  for (int32_t i = 1; i <= EffectParamSlotCount; ++i) {
    EffectParamSlot& s = EffectParamSlotTable[i];
    if (s.owner != 0 && !LookupCell(s.owner)) s.owner = 0;
  }
}

int32_t OperateEffectParam(int32_t slot, int32_t index, int32_t operand, int32_t code) {
  EffectParamSlot* s = GetEffectParamSlot(slot);
  // The upper bound is inclusive because index 0 addresses extra and index n addresses params[n -
  // 1].
  if (!s || index < 0 || index > EffectParamCount) return 0;
  int32_t& v = index == 0 ? s->extra : s->params[index - 1];
  // The shared value operations, except that code 35 divides signed here.
  v = valueop::Apply(code == valueop::kUnsignedDivide ? valueop::kDivide : code, v, operand);
  return v;
}
