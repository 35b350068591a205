// The chip table: slots, emitters, spawning and the once-a-step update.
#include <cstring>

#include "graphics/chips/chip_internal.h"
#include "graphics/graphics.h"
#include "graphics/placement/placement.h"
#include "shell/core/core.h"

ChipSlot ChipSlotTable[kChipSlotCount];
// Lowest slot that may be free: AllocChip moves it up past slots in use, ZeroSlot only lowers it,
// and kChipSlotCount means the table is full.
int32_t ChipFreeHint = 1;
int32_t ChipModeValue = 0;
ChipCellHooks TheChipCellHooks{};

namespace {

int32_t UpdateEmitterChip(int32_t slot) {
  ComputeEmitterTransform(slot);
  return 1;
}

int32_t SpawnChip(int32_t e);

bool IsEmitter(int32_t i) { return ChipSlotTable[i].w[kChipGroup] > 0 && ChipSlotTable[i].w[kChipGroup] == i; }

void FreeParticleCell(ChipSlot& s) {
  const int32_t cell = s.w[kChipCell];
  if (cell >= 0 && TheChipCellHooks.freeNow && LookupCell(cell)) TheChipCellHooks.freeNow(cell);
}

void ZeroSlot(int32_t i) {
  std::memset(&ChipSlotTable[i], 0, sizeof(ChipSlot));
  if (i < ChipFreeHint) ChipFreeHint = i;
}

// Frees slot i: a particle's cell goes with it.
void FreeSlot(int32_t i) {
  // An emitter's kChipCell only remembers the id AllocChipCell handed out last, so no sprite is
  // freed for it. A particle's cell must go before ZeroSlot wipes its number.
  if (!IsEmitter(i)) FreeParticleCell(ChipSlotTable[i]);
  ZeroSlot(i);
}

ChipCallback Callback(const ChipCallback* table, int32_t kind) {
  return kind >= 0 && kind < kChipCallbackKinds ? table[kind] : nullptr;
}

}  // namespace

const ChipCallback ChipSpawnTable[kChipCallbackKinds] = {nullptr, SpawnChip, InitSpriteChip, InitPolygonChip,
                                                        InitTwinkleChip};
const ChipCallback ChipUpdateTable[kChipCallbackKinds] = {nullptr, UpdateEmitterChip, UpdateSpriteChip,
                                                         UpdatePolygonChip, UpdateTwinkleChip};

int32_t ChipRandom(int32_t n) { return static_cast<int32_t>(Random(static_cast<uint32_t>(n))); }

void ResetChips() {
  std::memset(ChipSlotTable, 0, sizeof ChipSlotTable);
  ChipFreeHint = 1;
  ChipModeValue = 0;
}

int32_t AllocChip(int32_t group) {
  if (ChipFreeHint < 1 || ChipFreeHint >= kChipSlotCount) return 0;
  const int32_t n = ChipFreeHint;
  ChipSlot& s = ChipSlotTable[n];
  s.w[kChipIndex] = n;
  s.w[kChipGroup] = group != 0 ? group : n;
  s.w[kChipCell] = -1;
  // Slots below the old hint are in use, so the search only goes up. With 1, 2 and 4 taken and the
  // hint at 3, this returns 3 and leaves the hint at 5.
  int32_t h = n + 1;
  while (h < kChipSlotCount && ChipSlotTable[h].w[kChipGroup] > 0) ++h;
  ChipFreeHint = h;
  return n;
}

int32_t FreeChip(int32_t id) {
  if (id < 0 || id >= kChipSlotCount) return 0;
  if (id == 0) {
    int32_t freed = 0;
    for (int32_t i = 1; i < kChipSlotCount; ++i)
      if (ChipSlotTable[i].w[kChipIndex] != 0 || ChipSlotTable[i].w[kChipGroup] != 0) {
        FreeSlot(i);
        freed = 1;
      }
    return freed;
  }
  if (ChipSlotTable[id].w[kChipIndex] == 0) return 0;
  if (!IsEmitter(id)) {
    FreeSlot(id);
    return 1;
  }
  // Each particle needs FreeSlot to give up its sprite; the emitter owns none, so ZeroSlot is
  // enough for it.
  for (int32_t i = 1; i < kChipSlotCount; ++i)
    if (i != id && ChipSlotTable[i].w[kChipGroup] == id) FreeSlot(i);
  ZeroSlot(id);
  return 1;
}

namespace {

// The first free cell id of the emitter's range from its last cell on, or -1:
// a full round of the range, and never more tries than there are cells,
// however the range is set.
int32_t FreeChipCellOf(const ChipSlot& e) {
  const int32_t first = e.w[kChipFirstCell], step = e.w[kChipCellStep], end = e.w[kChipEndCell];
  int32_t candidate = e.w[kChipCell] > first ? e.w[kChipCell] : first;
  const int32_t start = candidate;
  // With first 0, step 2, end 10 and a start at 3, the round visits 3, 5, 7, 9, 0, 2 and so on but
  // never returns to 3, so the try limit ends it.
  for (int tries = 0; tries <= CellCount; ++tries) {
    if (candidate >= 0 && candidate < CellCount && !LookupCell(candidate)) return candidate;
    candidate = WrapAdd(candidate, step);
    if (candidate >= end) candidate = first;
    if (candidate == start) break;
  }
  return -1;
}

}  // namespace

int32_t AllocChipCell(int32_t emitter) {
  if (emitter < 1 || emitter >= kChipSlotCount || !TheChipCellHooks.alloc) return -1;
  ChipSlot& e = ChipSlotTable[emitter];
  const int32_t candidate = FreeChipCellOf(e);
  if (candidate < 0 || !TheChipCellHooks.alloc(candidate)) return -1;
  e.w[kChipCell] = candidate;
  return candidate;
}

namespace {

int32_t SpawnChip(int32_t e) {
  const int32_t n = AllocChip(e);
  if (n == 0) return 0;
  ChipSlot& p = ChipSlotTable[n];
  // The particle inherits every word of the emitter, its group number included, so it belongs to
  // e. The copy also overwrites the index AllocChip set, which is why that is written again.
  std::memcpy(&p, &ChipSlotTable[e], sizeof(ChipSlot));
  p.w[kChipIndex] = n;
  int32_t r[3];
  for (int i = 0; i < 3; ++i) {
    const int32_t lo = p.w[kChipSpawnMin + i], hi = p.w[kChipSpawnMax + i];
    // Subtracting as unsigned keeps a wide range from overflowing a signed integer.
    r[i] = WrapAdd(ChipRandom(static_cast<int32_t>(static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo))), lo);
  }
  const int32_t a = ChipRandom(65536), b = ChipRandom(65536);
  const int32_t f = p.w[kChipShape];
  int32_t x = r[0], y = r[1], z = r[2];
  // The hex digits of the shape stand for x, y and z from the lowest up. Axes whose digit is 1 are
  // bent round by random angles, the others keep their plain offset: 0x011 bends x and y and
  // leaves z. 0x111 must be tested first because it also matches the masks below.
  if (f == 0x111) {
    x = Mul16(Mul16(r[0], CosFixed(a)), CosFixed(b));
    y = Mul16(r[1], SinFixed(a));
    z = Mul16(r[2], SinFixed(b));
  } else if ((f & 0xFF) == 0x11) {
    x = Mul16(r[0], CosFixed(a));
    y = Mul16(r[1], SinFixed(a));
  } else if ((f & 0xFF0) == 0x110) {
    y = Mul16(r[1], CosFixed(a));
    z = Mul16(r[2], SinFixed(a));
  } else if ((f & 0xF0F) == 0x101) {
    z = Mul16(r[2], CosFixed(a));
    x = Mul16(r[0], SinFixed(a));
  }
  p.w[kChipPosition] = x;
  p.w[kChipPosition + 1] = y;
  p.w[kChipPosition + 2] = z;
  ChipCallback init = Callback(ChipSpawnTable, ChipSlotTable[e].w[kChipInitKind]);
  // A particle without a working init is given back at once, and the 0 lets UpdateChips stop
  // asking.
  if (!init || init(n) == 0) {
    FreeChip(n);
    return 0;
  }
  return 1;
}

}  // namespace

int32_t UpdateChips() {
  int32_t result = 0;
  // Emitters get a pass of their own so that the camera they set is in place before the particles
  // are updated and projected.
  for (int32_t i = 1; i < kChipSlotCount; ++i)
    if (IsEmitter(i))
      if (ChipCallback cb = Callback(ChipUpdateTable, ChipSlotTable[i].w[kChipEmitterUpdate])) result |= cb(i);
  for (int32_t i = 1; i < kChipSlotCount; ++i) {
    ChipSlot& s = ChipSlotTable[i];
    if (s.w[kChipGroup] <= 0) continue;
    if (!IsEmitter(i)) {
      if (ChipCallback cb = Callback(ChipUpdateTable, s.w[kChipParticleUpdate])) result |= cb(i);
      continue;
    }
    // With interval 3 the counter goes 1, 2, 3 and the third pass spawns; with interval 0 each
    // pass does.
    if (s.w[kChipCounter] < s.w[kChipInterval]) ++s.w[kChipCounter];
    if (s.w[kChipCounter] < s.w[kChipInterval]) continue;
    if (ChipCallback spawn = Callback(ChipSpawnTable, s.w[kChipSpawnKind])) {
      // A particle placed in a higher slot than i is still updated in this pass; one in a lower
      // slot waits for the next.
      for (int32_t k = 0; k < s.w[kChipPerSpawn]; ++k) {
        const int32_t r = spawn(i);
        result |= r;
        // A full table, or an emitter whose cells are all taken, makes every
        // further spawn of this pass fail: stop asking, so the spawn count
        // costs no more than the free cells can take.
        if (r == 0 && (ChipFreeHint >= kChipSlotCount || FreeChipCellOf(s) < 0)) break;
      }
    }
    ChipSlotTable[i].w[kChipCounter] = 0;
  }
  return result;
}

int64_t RunChipUpdates(int64_t passes) {
  int64_t done = 0, work = 0;
  // The work is tested before a pass, so the last one may overshoot: a steady 400 chips give
  // totals of 400, 800 and 1200 and stop after three passes.
  for (; done < passes && work < kChipUpdatesPerLine; ++done) {
    int64_t inUse = 0;
    for (int32_t i = 1; i < kChipSlotCount; ++i) inUse += ChipSlotTable[i].w[kChipGroup] > 0;
    if (inUse == 0) break;
    UpdateChips();
    work += inUse;
  }
  return done;
}

void ComputeEmitterTransform(int32_t slot) {
  if (slot < 1 || slot >= kChipSlotCount) return;
  const int32_t* w = ChipSlotTable[slot].w;
  const int32_t phi = w[kChipAngles1], theta = w[kChipAngles1 + 1], rho = w[kChipAngles1 + 2];
  const int32_t r = w[kChipMagnitude1];
  const int32_t dir[3] = {Mul16(SinFixed(theta), CosFixed(phi)), SinFixed(phi), Mul16(CosFixed(theta), CosFixed(phi))};
  // The eye sits at the emitter's position plus r along the direction of the angles. The sum is
  // taken in 64 bits so that it cannot overflow before it is scaled from 1/256 units.
  float eye[3];
  for (int i = 0; i < 3; ++i)
    eye[i] = static_cast<float>(static_cast<int64_t>(w[kChipPosition + i]) + Mul16(r, dir[i])) / 256.0f;
  constexpr float kUnit = 6.2831853071795864769f / 65536.0f;
  const float angles[3] = {static_cast<float>(phi) * kUnit, static_cast<float>(theta) * kUnit,
                           static_cast<float>(rho) * kUnit};
  SetOrbitCamera(eye, angles, static_cast<float>(r) / 256.0f);
}

void CaptureChipEmitter(int32_t words[kChipWords]) {
  for (int32_t i = 1; i < kChipSlotCount; ++i)
    if (IsEmitter(i)) {
      std::memcpy(words, ChipSlotTable[i].w, sizeof(ChipSlot));
      return;
    }
  std::memset(words, 0, sizeof(ChipSlot));
}

bool ValidateChipEmitter(const int32_t words[kChipWords]) {
  if (words[kChipGroup] < 0) return true;  // nothing is rebuilt
  return words[kChipWarmUp] <= kChipWarmUpMax;
}

void RestoreChipEmitter(const int32_t words[kChipWords]) {
  if (words[kChipGroup] < 0) return;
  const int32_t h = AllocChip(0);
  if (h <= 0) return;
  std::memcpy(ChipSlotTable[h].w, words, sizeof(ChipSlot));
  // The saved numbers name the slot the emitter had at capture; both must become h, or IsEmitter
  // would not recognise it here.
  ChipSlotTable[h].w[kChipIndex] = h;
  ChipSlotTable[h].w[kChipGroup] = h;
  // Each step runs the whole table, so chips already present advance too.
  for (int32_t k = 0; k < words[kChipWarmUp]; ++k) UpdateChips();
}
