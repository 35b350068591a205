// The battle object's life cycle, its dispatcher and the small helpers every
// battle file shares.
#include <cstdlib>
#include <cstring>

#include "battle/battle.h"
#include "battle/rules/rules.h"
#include "files/files.h"
#include "graphics/graphics.h"
#include "script/vm/vm.h"
#include "shell/core/core.h"

SlgSystem* SlgSystemInstance = nullptr;

namespace slg {

namespace {
thread_local uint32_t* PrivateDrawState = nullptr;
}

uint32_t Draw(uint32_t n) {
  if (!PrivateDrawState) return Random(n);
  // The game generator's formula on the worker's own state.
  uint32_t& st = *PrivateDrawState;
  auto next = [&st] {
    uint32_t t = st * 1103515245u + 12345u;
    t ^= t >> 11;
    t ^= (t << 7) & 0x9D2C5680u;
    t ^= (t << 15) & 0xEFC60000u;
    t ^= t >> 18;
    st = t;
    return t;
  };
  uint32_t t = next();
  if (n == 0) return 0;
  if (n <= 0x10000) return (t >> 16) % n;
  return ((t & 0xFFFF0000u) + ((next() >> 16) % 0x10000)) % n;
}
void UsePrivateDraws(uint32_t* state) { PrivateDrawState = state; }

int Sector(int dx, int dy) {
  if (dx == 0 && dy == 0) return 0xf;
  int angle = 0;
  Atan2LenFixed(&angle, nullptr, dx, dy);
  angle &= 0xffff;
  int bits = 0;
  if (angle >= 0xe000 || angle <= 0x2000) bits |= 4;
  if (angle >= 0x2000 && angle <= 0x6000) bits |= 8;
  if (angle >= 0x6000 && angle <= 0xa000) bits |= 1;
  if (angle >= 0xa000 && angle <= 0xe000) bits |= 2;
  return bits;
}

}  // namespace slg

namespace {

void SetFloatBits(void* word, float f) { std::memcpy(word, &f, 4); }

}  // namespace

SlgSystem::SlgSystem() {
  defaultView.targetX = 768.0f;
  defaultView.targetY = -768.0f;
  defaultView.targetZ = 0.0f;
  // The default keeps its three distances in words 3..5 as floats.
  SetFloatBits(&defaultView.quarterTurn, 1600.0f);
  SetFloatBits(&defaultView.secondInt, 2400.0f);
  defaultView.distance = 3200.0f;
  defaultView.pitch = -0.5235988f;
  defaultView.yaw = 0.7853982f;
  defaultView.roll = 0.0f;
  view.targetX = 768.0f;
  view.targetY = -768.0f;
  view.targetZ = 0.0f;
  view.distance = 1600.0f;
  std::memcpy(view.carried, defaultView.carried, sizeof(float) * 6);
  // The sector lookup builds its table on first use: build it here, on the
  // main thread, before any worker can ask.
  Atan2LenFixed(nullptr, nullptr, 1, 1);
}

void SlgSystem::FinalCleanup() {
  // The worker reads the grids and units: it is stopped and joined first.
  StopAiThread();
  InvalidateDeviceObjects();
  DeleteDeviceObjects();
  UnloadMap();
  ResetSpriteSetCache();
}

int SlgSystem::InvalidateDeviceObjects() { return 0; }

int32_t SlgSystem::ExecuteCommand(int32_t code, const int32_t* a, const int32_t* b, char* const* s) {
  static char empty[1] = {0};
  char* none[16];
  if (!s) {
    for (char*& p : none) p = empty;
    s = none;
  }
  if (code == 0x0) {
    StopAiThread();
    ResetSpriteSetCache();
    active = 1;
    return 0;
  }
  if ((code >= 0x10 && code <= 0x26) || (code >= 0x70 && code <= 0x72)) return DataCommand(code, a, s);
  if ((code >= 0x30 && code <= 0x61) || code == 0x79) return UnitCommand(code, a, s);
  if (code == 0x78 || (code >= 0x80 && code <= 0x92) || (code >= 0x100 && code <= 0x143))
    return RewardCommand(code, a);
  if (code == 0x4200) {
    CameraCommand(code, a);
    CommandBarVisibilityStep();
    DrawUnitOrderStrip();
    return 0;
  }
  if (code == 0x2000 || code == 0x2200) return ScrollCommand(code);
  if (code >= 0xd000 && code <= 0xf02f) return PanelCommand(code, a);
  if ((code >= 0x1240 && code <= 0x124f) || code == 0x4200) return CameraCommand(code, a);
  if (code == 0x4300) return PlaceUnitSprites();
  if (code == 0x1300 || code == 0x1301 || code == 0x1302 || code == 0x1303 || code == 0x1305 || code == 0x131f ||
      code == 0x1370)
    return FieldUnitCommand(code, a, b, s);
  if (code >= 0x1200 && code <= 0x13ff) return FieldCommand(code, a, s);
  if (code == 0x2300) return BattleUpdate();
  if (code >= 0x1400 && code <= 0x15ff) return TurnCommand(code, a);
  if (code >= 0x5000 && code <= 0x5301) return BookkeepingCommand(code, a);
  return 0;
}

// ---- Battle start and end ---------------------------------------------------

void SlgSystem::StartBattle(const char* mapFile, const char* definitionFile) {
  StopAiThread();
  LoadMap(mapFile, definitionFile);
  std::memset(units, 0, sizeof(units));
  stateFlags = 0;
  turnOrderCount = 0;
  for (int32_t& w : turnState) w = -1;
  RebuildMaps();
  turnWord = 0;
  // The two turn markers: the banner and the turn number beside it.
  SpriteObject* banner = AllocSpriteObject(kTurnBannerCell);
  if (!banner) return;
  CellDrawParams& b = banner->draw;
  b.flags = 0x3030301;
  b.srcSurface = 780;
  SetCellFromCellTable(kTurnBannerCell, 134, 780);
  b.x = 0;
  b.y = 0;
  b.z = 9999;
  b.orderKey = 95;
  b.positionScale = 1.0f;
  b.visibleCount = 1;
  SpriteObject* number = AllocSpriteObject(kTurnNumberCell);
  if (!number) return;
  CellDrawParams& n = number->draw;
  n.flags = 0x3030301;
  n.srcSurface = 780;
  SetCellFromCellTable(kTurnNumberCell, 133, 780);
  const int32_t slot = AllocEffectParamSlot(kTurnNumberCell);
  n.effectSlot = slot;
  n.effect = 29 + 1;  // the number display
  const int32_t params[7] = {2, 0, 0, 1, -1, 22, static_cast<int32_t>(turnWord & 0xFFFFF)};
  for (int j = 0; j < 7; ++j) OperateEffectParam(slot, 1 + j, params[j], 0);
  n.x = 61;
  n.y = 38;
  n.z = 9999;
  n.orderKey = 96;
  n.positionScale = 1.0f;
  n.scaleX = 0.7f;
  n.scaleY = 0.9f;
  n.scaleZ = 1.0f;
  n.visibleCount = 1;
  std::memset(panelState, 0, sizeof(panelState));
  std::memset(orderStrip, 0, sizeof(orderStrip));
  std::memset(orderStripDrawn, 0, sizeof(orderStripDrawn));
}

void SlgSystem::EndBattle() {
  if (!active) return;
  StopAiThread();
  for (int id = 300; id <= 1399; ++id)
    if (SpriteObjectTable[id]) FreeSpriteObject(id, id == CurrentContextId ? 0 : 1);
  for (int n = 300; n <= 949; ++n) FreeSurfaceSlot(n);
  ForgetSpriteSetTextures();
  UnloadMap();
  active = 0;
}
