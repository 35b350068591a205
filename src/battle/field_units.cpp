// Battle units on the field: their four sprite cells, sprite sets and frame
// entries, moves to a world position, animations, the start of step playback
// and the wait for an animation mark.
#include <cstring>

#include "battle/battle.h"
#include "battle/battle_internal.h"
#include "battle/field_scene.h"
#include "battle/turn_hooks.h"
#include "battle/turn_internal.h"
#include "graphics/graphics.h"
#include "script/vm/vm.h"

int (*SetUnitAnimationHook)(int, int, int, int) = nullptr;
void (*RegisterSpriteSetHook)(int, int, const char*, int, int, float, float, int) = nullptr;
void (*SetSpriteFrameHook)(int, int, int, int, const int32_t*) = nullptr;
const int32_t* (*UnitFrameEntryHook)(int, int, int) = nullptr;
void (*SlgSetListPanelModeHook)(int, int, int) = nullptr;

namespace slg {

int SetAnimation(SlgSystem& sys, int unit, int animation, int facing) {
  if (unit < 0 || unit > 127) return 0;
  if (SetUnitAnimationHook)
    return SetUnitAnimationHook(unit, sys.units[unit].words[kUnitClass], animation, facing);
  // Without sprite sets only animation 0 can be taken.
  if (animation != 0) return 0;
  SlgUnit& u = sys.units[unit];
  u.words[kUnitAnimation] = 0;
  u.words[kUnitFacing] = facing & 3;
  return 1;
}

void SnapToLayer(SlgSystem& sys, SlgUnit& u) {
  const int x = u.words[kUnitCellX], y = u.words[kUnitCellY];
  if (!OnField(x, y)) return;
  const int count = sys.layerCount[y][x];
  if (count < 1) return;
  int layer = count - 1;
  for (int l = 0; l < count - 1 && l < 4; ++l)
    if (sys.cellHeight[y][x][l] <= u.words[kUnitHeight]) {
      layer = l;
      break;
    }
  u.words[kUnitHeight] = sys.cellHeight[y][x][layer & 3];
  u.words[kUnitWorldH] = WrapMul(u.words[kUnitHeight], 16);
}

void PutAtWorld(SlgUnit& u, int32_t x, int32_t y, int32_t h) {
  u.words[kUnitWorldX] = x;
  u.words[kUnitWorldY] = y;
  u.words[kUnitWorldH] = h;
  u.words[kUnitCellX] = x / 48;
  u.words[kUnitCellY] = y / 48;
  u.words[kUnitHeight] = h / 16;
}

void ClearStep(SlgSystem& sys, int index) {
  if (index < 0 || index > 255) return;
  SlgStepEntry& e = sys.steps[index];
  e.unit = -1;
  e.animation = e.code = e.duration = e.elapsed = 0;
  --sys.stepsRemaining;
}

}  // namespace slg

using namespace slg;

namespace {

// The battle's cells are 300..1399; a body cell owns it and the three after.
bool BodyCellFits(int32_t c) { return c >= 0 && c < CellCount - 3; }  // no sum: c may be near INT_MAX

// The two words of a sprite record that the field scene reads as the cell's
// field layer and draw sub-order (its spare words: the record's last words
// hold the message layer's hide stack).
void SetFieldPlacement(SpriteObject* obj, int32_t layer, int32_t subOrder) {
  CellFieldLayer(*obj) = layer;
  CellFieldSubOrder(*obj) = subOrder;
}

void SetCellLocals(int cell) {
  int32_t* L = &LocalRegisters[cell * kLocalRegisterCount];
  L[10] = L[11] = L[12] = L[13] = 1;
  L[14] = 255;
}

constexpr float kScale = 0.00016666667f;  // world units × 10 to the field's

// A fresh cell.  The cell whose script runs this very line (a unit placed
// again from its own effect script) is not freed under it: only its drawing
// words start afresh.
SpriteObject* FreshCell(int id) {
  if (id == CurrentContextId && SpriteObjectTable[id]) {
    SetCellDrawDefaults(&SpriteObjectTable[id]->draw);
    return SpriteObjectTable[id];
  }
  return AllocSpriteObject(id);
}

// A cell showing entry `entry` of the battle interface sheet.
SpriteObject* SheetCell(int id, uint32_t flags, int entry) {
  SpriteObject* obj = FreshCell(id);
  if (!obj) return nullptr;
  obj->draw.flags = flags;
  obj->draw.srcSurface = 780;
  SetCellFromCellTable(id, entry, 780);
  obj->draw.positionScale = kScale;
  return obj;
}

void PlaceUnitCells(int32_t c) {
  SpriteObject* body = FreshCell(c);
  if (!body) return;
  body->draw.flags = 0x100001;
  body->draw.positionScale = kScale;
  SetFieldPlacement(body, 0x3000000, -2);
  SetCellLocals(c);

  SpriteObject* shadow = SheetCell(c + 1, 1, 52);
  if (!shadow) return;
  shadow->draw.rotationX = 0x4000;
  SetCellLocals(c + 1);
  if (!SheetCell(c + 2, 0x2300001, 70)) return;
  SpriteObject* number = SheetCell(c + 3, 0x2300C01, 133);
  if (!number) return;
  const int32_t slot = AllocEffectParamSlot(c + 3);
  number->draw.effectSlot = slot;
  number->draw.effect = 29 + 1;
  const int32_t params[7] = {4, 0, 0, 1, -1, 22, 0};
  for (int j = 0; j < 7; ++j) OperateEffectParam(slot, 1 + j, params[j], 0);
}

void PlaceCellAt(int cell, const SlgUnit& u) {
  if (cell < 0 || cell >= CellCount || !SpriteObjectTable[cell]) return;
  CellDrawParams& d = SpriteObjectTable[cell]->draw;
  d.x = WrapMul(u.words[kUnitWorldX], 10);
  d.y = WrapMul(u.words[kUnitWorldH], 10);
  d.z = WrapMul(u.words[kUnitWorldY], -10);
}

float FloatOf(const int32_t* b, int i) {
  float f = 0.0f;
  if (b) std::memcpy(&f, &b[i], 4);
  return f;
}

// Whether the animation has reached a frame with one of the mark bits.
bool MarkReached(int unit, const SlgUnit& u, int32_t mask) {
  const int facing = u.words[kUnitViewFacing] & 3;  // the view facing
  const int current = u.words[kUnitFrame] & 31;
  int frame = 0;
  // The next links may never reach the current frame: 32 frames at most.
  for (int n = 0; n < 32 && frame != current; ++n) {
    const int32_t* e = UnitFrameEntryHook(unit, facing, frame);
    if (!e) return false;
    if (((e[8] >> 16) & 0xff) & (mask & 0xff)) return true;
    frame = (frame + e[10] + 1) & 31;
  }
  if (frame != current) return false;
  const int32_t* e = UnitFrameEntryHook(unit, facing, current);
  return e && (((e[8] >> 16) & 0xff) & (mask & 0xf));
}

}  // namespace

int32_t SlgSystem::FieldUnitCommand(int32_t code, const int32_t* a, const int32_t* b, char* const* s) {
  SlgUnit* unit = a[0] >= 0 && a[0] < 128 ? &units[a[0]] : nullptr;
  SlgUnit* inUse = unit && InUse(*unit) ? unit : nullptr;
  switch (code) {
    case 0x1300: {
      if (!unit) return 0;
      SlgUnit& u = *unit;
      u.words[kUnitClass] = a[1];
      u.words[kUnitFlags] = a[2];
      u.words[kUnitBodyCell] = a[3];
      u.words[kUnitWorldX] = u.words[kUnitWorldY] = u.words[kUnitWorldH] = 0;
      u.words[kUnitCellX] = u.words[kUnitCellY] = u.words[kUnitHeight] = 0;
      SnapToLayer(*this, u);
      for (int w = kUnitFacing; w <= kUnitStateFrames; ++w) u.words[w] = 0;
      u.words[kUnitSkill] = 0;
      std::memset(&u.words[kUnitActionSlot], 0, 64 * 4);
      std::memset(&u.words[kUnitModifiers], 0, kModifierCount * 6 * 4);
      // A placed unit starts without a sprite set; the one it had is let go.
      UnbindSpriteSet(a[0]);
      // A body cell whose three companions would leave the cell range (or
      // take the main context's id) places no cells.
      if (BodyCellFits(a[3])) PlaceUnitCells(a[3]);
      return 0;
    }
    case 0x1301:
      if (RegisterSpriteSetHook && a[2] >= 0 && a[2] <= 999)
        RegisterSpriteSetHook(a[0], a[1], s[0], a[2], a[3], FloatOf(b, 0), FloatOf(b, 1), a[4]);
      return 0;
    case 0x1302:
      if (SetSpriteFrameHook && a[2] >= 0 && a[2] <= 3 && a[3] >= 0 && a[3] <= 31)
        SetSpriteFrameHook(a[0], a[1], a[2], a[3], a + 4);
      return 0;
    case 0x1303: {
      if (!inUse) return 0;
      SlgUnit& u = *inUse;
      PutAtWorld(u, a[1], a[2], a[3]);
      PlaceCellAt(u.words[kUnitBodyCell], u);
      // Snapped before the maps are built, so that they start from the layer
      // the unit stands on.
      SnapToLayer(*this, u);
      RebuildMaps();
      if (BodyCellFits(u.words[kUnitBodyCell])) PlaceCellAt(u.words[kUnitBodyCell] + 1, u);
      return 0;
    }
    case 0x1305:
      if (!inUse) return 0;
      inUse->words[kUnitAnimation] = a[1];
      if (a[2] >= 0 && a[2] <= 3) {
        inUse->words[kUnitFacing] = a[2];
        // Only an existing set is bound: without one the unit keeps its own.
        if (SetUnitAnimationHook && FindSpriteSet(inUse->words[kUnitClass], a[1]) >= 0)
          SetUnitAnimationHook(a[0], inUse->words[kUnitClass], a[1], a[2]);
      }
      return 0;
    case 0x131f:
      stepsRemaining = stepCount;
      for (int i = 0; i < 128; ++i) {
        SlgUnit& u = units[i];
        if (!InUse(u)) continue;
        if (SlgFindStep(*this, i) < 0) {
          u.words[kUnitStepIndex] = -1;
          continue;
        }
        StartSteps(*this, i);
        if (a[0] >= 0 && u.words[kUnitClass] == a[0])
          for (int k = 0; k < stepCount && k < 256; ++k)
            if (steps[k].unit == a[0]) steps[k].follow = 1;
      }
      return 0;
    case 0x1370: {
      if (!inUse) {
        VmStatus |= StatusWait;
        return 0;
      }
      const SlgUnit& u = *inUse;
      if ((static_cast<uint32_t>(u.words[kUnitFlags]) & 0x80000000u) || AnimationHeld(u) || B4(u)[kStatPool1] <= 0)
        return 0;
      if (!UnitFrameEntryHook || !UnitFrameEntryHook(a[0], u.words[kUnitViewFacing] & 3, 0)) {
        VmStatus |= StatusWait;
        return 0;
      }
      if ((a[1] & 0x100) && u.words[kUnitLoops] != 0) return 0;
      if (!MarkReached(a[0], u, a[1])) VmStatus |= StatusWait;
      return 0;
    }
  }
  return 0;
}
