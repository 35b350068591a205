// The battle object's life cycle at process exit and at the device, its
// dispatcher, and the replay of the deferred commands through it.
#include <cstdlib>
#include <cstring>

#include "battle/battle.h"
#include "battle/rules/rules.h"
#include "files/files.h"
#include "graphics/graphics.h"
#include "script/vm/vm.h"
#include "core/core.h"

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
  if (code == 0x4300) {
    PlaceUnitSprites();
    ShowInterfaceWindows();
    return 0;
  }
  if (code == 0x1300 || code == 0x1301 || code == 0x1302 || code == 0x1303 || code == 0x1305 || code == 0x131f ||
      code == 0x1370)
    return FieldUnitCommand(code, a, b, s);
  if (code >= 0x1200 && code <= 0x13ff) return FieldCommand(code, a, s);
  if (code == 0x2300) return BattleUpdate();
  if (code >= 0x1400 && code <= 0x15ff) return TurnCommand(code, a);
  if (code >= 0x5000 && code <= 0x5301) return BookkeepingCommand(code, a);
  return 0;
}

int SlgSystem::ReplayCommandQueue() {
  if (!deferredEnabled) return 0;
  int run = 0;
  // No script runs while the queue replays: a stored effect-script call
  // must not take the last context's pc for the running one's.
  SpriteObject* const executing = CurrentContext;
  CurrentContext = nullptr;
  for (int i = 0; i < 16 && deferred[i][0] != 0xFFFF; ++i) {
    int32_t args[16] = {};
    std::memcpy(args, &deferred[i][1], 15 * 4);
    ExecuteCommand(deferred[i][0], args, nullptr, nullptr);
    ++run;
  }
  CurrentContext = executing;
  UpdateScene(0);
  return run;
}
