// Map file images: half raw bytes, half a header built to match the bytes
// that follow, so that records reach the grids.  A parsed map is installed
// and the reach, range and area maps are built on it for a unit the input
// places.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "battle/battle.h"
#include "battle/rules/rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SlgSystem* sys = new SlgSystem();
  if (size < 8) return 0;
  std::vector<uint8_t> image;
  if (data[0] & 1) {
    image.assign(data + 8, data + size);
  } else {
    // Records of 124 bytes from the input, cell positions folded into range
    // most of the time, and a pool of what is left.
    const size_t body = size - 8;
    const int32_t n = static_cast<int32_t>(body / 124 > 0 ? body / 124 : 1);
    const int32_t m = static_cast<int32_t>((body % 124) / 2);
    image.resize(8 + 124 * size_t(n) + 2 * size_t(m), 0);
    std::memcpy(&image[0], &n, 4);
    std::memcpy(&image[4], &m, 4);
    std::memcpy(&image[8], data + 8, body < image.size() - 8 ? body : image.size() - 8);
    if (data[1] & 1)
      for (int32_t i = 0; i < n; ++i) {
        uint8_t* r = &image[8 + 124 * size_t(i)];
        r[0] %= 192;
        r[1] = 0;
        r[2] %= 192;
        r[3] = 0;
        r[7] = 0;
        r[6] &= 7;
      }
  }
  SlgMapParse p{};
  const char* why = nullptr;
  if (!ParseSlgMapFile(image.data(), image.size(), &p, &why)) return 0;
  sys->InstallMap(p);
  // One unit and one foe where the input says, with a skill built from it.
  std::memset(sys->units, 0, sizeof(SlgUnit) * 4);
  for (int u = 1; u <= 2; ++u) {
    SlgUnit& unit = sys->units[u];
    unit.words[kUnitFlags] = 1 | (u == 1 ? 0x100 : 0x200);
    unit.words[kUnitCellX] = data[2 + u] % 66 - 1;
    unit.words[kUnitCellY] = data[4 + u] % 66 - 1;
    int32_t* b = slg::B4(unit);
    b[kStatMovePoints] = (data[2] % 8) - 1;
    b[kStatLowStep] = -(data[3] % 4);
    b[kStatHighStep] = data[4] % 4;
    b[kStatFlagsA] = (data[5] & 0xf) << 12;
    b[kStatMoveType] = data[6] & 7;
    // Standing on a layer of its cell most of the time, so that the waves run.
    const int x = unit.words[kUnitCellX], y = unit.words[kUnitCellY];
    if (slg::OnField(x, y) && sys->layerCount[y][x] > 0 && !(data[7] & 0x80))
      unit.words[kUnitHeight] = sys->cellHeight[y][x][data[7] % sys->layerCount[y][x]];
  }
  SlgSkillDef& k = sys->skills[5];
  k.w[0] = 5;
  k.w[85] = static_cast<int32_t>(uint32_t(data[1]) | uint32_t(data[2]) << 24);
  k.w[86] = 0;
  k.w[87] = data[3] % 20;
  k.w[88] = -3;
  k.w[89] = 3;
  k.w[90] = static_cast<int32_t>(uint32_t(data[4]) | uint32_t(data[5] & 0xfc) << 24 | 0x410000);
  k.w[91] = 0;
  k.w[92] = data[6] % 6;
  k.w[93] = -3;
  k.w[94] = 3;
  sys->units[1].words[kUnitSkill] = 5;
  sys->selectedUnit() = 1;
  sys->currentUnit() = 1;
  sys->aimCell[0] = data[7] % 64;
  sys->aimCell[1] = data[6] % 64;
  sys->RebuildMaps();
  sys->BuildReachMap(&sys->reach, 40, 0x130);
  return 0;
}
