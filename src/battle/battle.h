// Services of the tactical battle subsystem: the one SlgSystem, reached
// through SlgSystemInstance (null before the script system starts and after
// the application object is destroyed).  Main thread only.
#pragma once

#include <cstdint>

// One battle unit: 2113 words, kept whole in the battle's rosters.
struct SlgUnit {
  int32_t words[2113];
};
static_assert(sizeof(SlgUnit) == 2113 * 4);

// The battle camera block: its target is what bound text windows follow.
struct SlgView {
  float targetX, targetY, targetZ;
};
// The isometric projection: tile 72 × 36, origin (400, 240).
struct SlgIsoParams {
  int32_t tileWidth, tileHeight, originX, originY;
};

constexpr int kSlgFirstRosterUnits = 17;

class SlgSystem {
 public:
  // Initial state: camera defaults, tables cleared, no map, no worker.
  SlgSystem();
  // At process exit: frees the map's surfaces and records, stops the worker.
  void FinalCleanup();
  // Keeps the device and reloads the named map surfaces whose slot is empty.
  int RestoreDeviceObjects(void* device);
  // Frees the loaded map surfaces and forgets the device.
  int DeleteDeviceObjects();
  // The device-invalidate entry: returns 0.
  int InvalidateDeviceObjects();
  // Advances the field by `ticks`; the script tick calls it with 1.
  void UpdateScene(int ticks);
  // Replays the deferred commands while a pausing pop-up menu holds the input.
  int ReplayCommandQueue();
  void UnloadMap();
  void ApplyLevelStats(int unitKind, int unitIndex, int level);
  void ComputeEffectiveStats(int unitIndex, int a, int b, int c);

  int32_t active = 0;  // non-zero while a battle runs
  SlgView view{};
  SlgIsoParams iso{72, 36, 400, 240};
  int32_t formationList[32]{};
};

extern SlgSystem* SlgSystemInstance;

// Script command SlgCtrl (argument text in; reports through VmStatus and NextPc).
void CmdSlgCtrl(const char* args);
