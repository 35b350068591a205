// No battle: the object exists and holds its initial state; nothing runs.
#include "battle/battle.h"

SlgSystem* SlgSystemInstance = nullptr;

SlgSystem::SlgSystem() = default;
void SlgSystem::FinalCleanup() {}
int SlgSystem::RestoreDeviceObjects(void*) { return 0; }
int SlgSystem::DeleteDeviceObjects() { return 0; }
int SlgSystem::InvalidateDeviceObjects() { return 0; }
void SlgSystem::UpdateScene(int) {}
int SlgSystem::ReplayCommandQueue() { return 0; }
void SlgSystem::UnloadMap() {}
void SlgSystem::ApplyLevelStats(int, int, int) {}
void SlgSystem::ComputeEffectiveStats(int, int, int, int) {}

void CmdSlgCtrl(const char*) {}
