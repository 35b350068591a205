// Particle chips: a small 3D particle system drawn with ordinary sprites.  An
// emitter chip spawns particle chips at a fixed interval; each particle moves
// through three fixed-point motion levels, is projected through the camera,
// fades with depth and is freed when it leaves its bounds.  A particle owns
// one sprite from a range of cell ids its emitter reserves.  Main thread only.
#pragma once

#include <cstdint>

constexpr int kChipSlotCount = 4097;  // index 0 is never used
constexpr int kChipWords = 102;
// Positions in 1/256 units, angles 65536 a turn.  The words are addressed by
// number from the scripts; the names below are the ones the code reads.
struct ChipSlot {
  int32_t w[kChipWords];
};
static_assert(sizeof(ChipSlot) == 408);
extern ChipSlot ChipSlotTable[kChipSlotCount];
extern int32_t ChipFreeHint;
extern int32_t ChipModeValue;

using ChipCallback = int32_t (*)(int32_t slot);
constexpr int kChipCallbackKinds = 5;
// Spawn kinds: 1 spawn a particle, 2 sprite, 3 polygon, 4 twinkle particle.
extern const ChipCallback ChipSpawnTable[kChipCallbackKinds];
// Update kinds: 1 orbit camera of an emitter, 2 sprite, 3 polygon, 4 twinkle.
extern const ChipCallback ChipUpdateTable[kChipCallbackKinds];

// The sprites belong to the script engine, which installs these.  alloc makes
// a fresh sprite (false when it cannot), freeNow frees one at once, pushHide
// pushes its visibility on its hide stack (when fewer than 3 are stacked)
// and hides it.
struct ChipCellHooks {
  bool (*alloc)(int32_t cellId);
  void (*freeNow)(int32_t cellId);
  void (*pushHide)(int32_t cellId);
};
extern ChipCellHooks TheChipCellHooks;

// A slot in group `group` (0: its own group, an emitter), 0 when the table is full.
int32_t AllocChip(int32_t group);
// A particle, an emitter with its particles, or (0) every chip.  0 when
// nothing was freed or the id is out of range.
int32_t FreeChip(int32_t id);
// A free cell id of the emitter's range, made a sprite, or -1.
int32_t AllocChipCell(int32_t emitter);
int32_t UpdateChips();
// ChipUpdate's passes: up to `passes` runs of UpdateChips, none once no chip
// is in use (nothing would change), and none once the runs have updated
// kChipUpdatesPerLine chips in all, so one script line costs what a couple of
// frames of a busy table cost, whatever the count it gives.  Returns the
// passes run.
constexpr int64_t kChipUpdatesPerLine = 1024;
int64_t RunChipUpdates(int64_t passes);
// Depth of the slot's first cell in 16.16, or 0x80000000 when it has none.
int32_t ProjectChip(int32_t slot);
void ComputeEmitterTransform(int32_t slot);
// Empty table, hint 1, mode 0.
void ResetChips();

// The page snapshot keeps one emitter: the first slot whose group id is its
// own index (zeros when there is none).
void CaptureChipEmitter(int32_t words[kChipWords]);
// A saved emitter is rebuilt and warmed up as many steps as it says; a record
// whose warm-up count is out of range is refused.
bool ValidateChipEmitter(const int32_t words[kChipWords]);
void RestoreChipEmitter(const int32_t words[kChipWords]);
// Most warm-up steps a saved emitter may ask for.
constexpr int32_t kChipWarmUpMax = 100000;
