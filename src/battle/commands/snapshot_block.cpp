// The battle's part of the page snapshot: 23-word extracts of the 17
// roster-A units and the formation list.
#include <cstring>

#include "battle/battle.h"
#include "battle/rules/rules.h"
#include "script/save/snapshot.h"

namespace {

constexpr int kExtractWords = 23;

// The unit words an extract keeps, in extract order.
int ExtractWord(int k) {
  if (k == 0) return kUnitFlags;
  if (k <= 10) return kUnitItems + (k - 1);  // 25..34
  if (k == 11) return kUnitKept;             // 35
  if (k == 12) return kUnitBlock0;           // level
  if (k == 13) return kUnitBlock0 + 2;       // EXP
  if (k == 14) return kUnitBlock0 + 9;       // gauge
  return kUnitBlock0 + 33 + (k - 15);        // 145..152
}

}  // namespace

void SlgSystem::CaptureRosterSnapshot(uint32_t* unitWords, uint32_t* formation) const {
  for (int i = 0; i < kSlgFirstRosterUnits; ++i)
    for (int k = 0; k < kExtractWords; ++k)
      unitWords[i * kExtractWords + k] = static_cast<uint32_t>(rosterA[i].words[ExtractWord(k)]);
  std::memcpy(formation, formationList, sizeof(formationList));
}

void SlgSystem::RestoreRosterSnapshot(const uint32_t* unitWords, const uint32_t* formation) {
  for (int i = 0; i < kSlgFirstRosterUnits; ++i) {
    SlgUnit& u = rosterA[i];
    for (int k = 0; k < kExtractWords; ++k) u.words[ExtractWord(k)] = static_cast<int32_t>(unitWords[i * kExtractWords + k]);
    u.words[kUnitClass] = i;
  }
  for (int i = 0; i < kSlgFirstRosterUnits; ++i) {
    ApplyLevelStats(0, i, rosterA[i].words[kUnitBlock0]);
    ComputeEffectiveStats(i, 0, 3, 0);
  }
  std::memcpy(formationList, formation, sizeof(formationList));
}

static_assert(SnapFormation - SnapUnits == kSlgFirstRosterUnits * kExtractWords);

void CaptureBattleSnapshotBlock(uint32_t* s) {
  if (SlgSystemInstance) SlgSystemInstance->CaptureRosterSnapshot(s + SnapUnits, s + SnapFormation);
}

void ReleaseBattleForSnapshot() {
  if (!SlgSystemInstance) return;
  // A computer turn in progress belongs to the state being replaced.
  SlgSystemInstance->StopAiThread();
  if (SlgSystemInstance->active) SlgSystemInstance->EndBattle();
}

void RestoreBattleSnapshotBlock(const uint32_t* s) {
  if (SlgSystemInstance) SlgSystemInstance->RestoreRosterSnapshot(s + SnapUnits, s + SnapFormation);
}
