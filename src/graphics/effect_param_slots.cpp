#include "graphics/graphics.h"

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
  if (!s || index < 0 || index > EffectParamCount) return 0;
  int32_t& v = index == 0 ? s->extra : s->params[index - 1];
  // Two's complement with wrap-around; division by 0 and INT_MIN / -1 give 0.
  const uint32_t uv = static_cast<uint32_t>(v), uo = static_cast<uint32_t>(operand);
  switch (code) {
    case 0: v = operand; break;
    case 1: v = static_cast<int32_t>(uv | uo); break;
    case 2: v = static_cast<int32_t>(uv & ~uo); break;
    case 3: v = static_cast<int32_t>(uv & uo); break;
    case 4: v = static_cast<int32_t>(uv ^ uo); break;
    case 16: v = static_cast<int32_t>(uv + uo); break;
    case 17: v = static_cast<int32_t>(uv - uo); break;
    case 18:
    case 34: v = static_cast<int32_t>(uv * uo); break;
    case 19:
    case 35: v = (operand == 0 || (v == INT32_MIN && operand == -1)) ? 0 : v / operand; break;
    case 20: v = (operand == 0 || (v == INT32_MIN && operand == -1)) ? 0 : v % operand; break;
    default: break;
  }
  return v;
}
