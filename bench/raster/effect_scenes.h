// The parameters, table and third surface of every software effect drawing
// one full 800 x 600 frame: shared by the effect benchmarks and the frame
// budget.  Surface EffectSceneSrc is the source, EffectSceneMask the mask or
// sample surface an effect's extra value names.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/graphics.h"

constexpr int32_t EffectSceneW = 800, EffectSceneH = 600;
constexpr int32_t EffectSceneSrc = 1, EffectSceneDst = 2, EffectSceneMask = 3;

struct EffectScene {
  int32_t kind;
  std::vector<int32_t> params;
  std::vector<uint8_t> table;
  int32_t extra = 0;
};

inline std::vector<uint8_t> EffectSceneBytes(const std::vector<int16_t>& v) {
  std::vector<uint8_t> b(v.size() * 2);
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}

inline EffectScene EffectSceneFor(int32_t kind) {
  EffectScene s{kind, std::vector<int32_t>(EffectParamCount, 0), {}, 0};
  auto& p = s.params;
  switch (kind) {
    case 0: p[0] = static_cast<int32_t>(0xC0FF8020u); break;
    case 1: p[0] = 12, p[2] = 900, p[3] = 6, p[5] = 500; break;
    case 2: case 35: p[2] = 1; s.extra = EffectSceneMask; break;
    case 34: p[2] = 1, p[4] = 64, p[5] = 192, p[6] = 256; s.extra = EffectSceneMask; break;
    case 3: p[0] = 5000, p[1] = 400, p[2] = 300; break;
    case 6: p[0] = -1, p[1] = 0, p[2] = 0, p[3] = 799, p[4] = 599, p[5] = 600; break;
    case 17: break;
    case 18: {
      p[0] = 3, p[1] = 3, p[2] = 3, p[3] = 2;
      s.extra = EffectSceneMask;
      s.table.resize(256 * 8);
      for (int i = 0; i < 256; ++i) s.table[8 * i + 3] = static_cast<uint8_t>(i), s.table[8 * i + 4] = i % 5;
      break;
    }
    case 19: {
      p[0] = 3, p[1] = 256, p[2] = 0xFF00;
      p[3] = 8;
      s.table.resize(1024);
      for (size_t i = 0; i < s.table.size(); ++i) s.table[i] = static_cast<uint8_t>(i * 7);
      break;
    }
    case 20: p[2] = p[3] = 8, p[8] = p[9] = 4, p[10] = p[11] = 2; s.extra = EffectSceneSrc; break;
    case 21: {
      p[0] = 3, p[3] = 50, p[4] = 37;
      std::vector<int16_t> g = {51, 38};
      for (int i = 0; i < 51 * 38; ++i) g.push_back(static_cast<int16_t>(i % 7 - 3)), g.push_back(static_cast<int16_t>(i % 5 - 2));
      s.table = EffectSceneBytes(g);
      break;
    }
    case 22: {
      p[0] = 3, p[2] = 0, p[3] = 100, p[4] = 0, p[5] = 100;
      std::vector<int16_t> e;
      for (int i = 0; i < EffectSceneH; ++i) e.insert(e.end(), {static_cast<int16_t>(i % 9 - 4), 0, static_cast<int16_t>(i % 100)});
      s.table = EffectSceneBytes(e);
      break;
    }
    case 23: p[1] = 1800, p[2] = 1800; break;
    case 32: break;
    case 7: {
      // 200 points zigzagging over the frame, a 3-pixel line.
      p[0] = 3, p[2] = 200, p[4] = -1, p[5] = 3;
      s.table.resize(200 * 24);
      for (int i = 0; i < 200; ++i) {
        const float xy[2] = {static_cast<float>(i * 4), static_cast<float>((i % 2) * 590)};
        std::memcpy(s.table.data() + 24 * i + 4, xy, 8);
      }
      break;
    }
    case 15: {
      // 64 stamps of a 100 x 75 picture tiling the frame.
      p[0] = 3, p[2] = 64;
      s.table.resize(64 * 44);
      for (int i = 0; i < 64; ++i) {
        const float rec[6] = {static_cast<float>(i % 8 * 100), static_cast<float>(i / 8 * 75), 0, 0, 1, 1};
        std::memcpy(s.table.data() + 44 * i + 4, rec, 24);
      }
      break;
    }
    case 29: p[0] = 8, p[1] = 0, p[3] = 2, p[4] = 0, p[5] = 100, p[6] = 12345678; break;
  }
  return s;
}


// The cell's source size and the drawn rectangles: the full frame, or a
// 100 x 75 cell for the effects that draw a small picture many times (the
// stamps and the digits).
inline void EffectSceneRects(int32_t kind, int32_t* cellW, int32_t* cellH, RECT* dst, RECT* src) {
  const bool small = kind == 15 || kind == 29;
  *cellW = small ? 100 : EffectSceneW;
  *cellH = small ? 75 : EffectSceneH;
  *dst = RECT{0, 0, *cellW, *cellH};
  *src = RECT{0, 0, *cellW, *cellH};
}
