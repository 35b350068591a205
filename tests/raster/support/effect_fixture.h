// A world for the effect tests: the graphics world's slots and cells, one
// drawn cell, effect parameters, and data tables the effects look up.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "graphics/graphics_fixture.h"
#include "raster/effectframe/effectframe.h"

struct EffectWorld : GraphicsWorld {
  static inline std::vector<uint8_t> tables[256];
  static inline int32_t smoothingOff = 0;
  static DataTableView Table(int32_t n) {
    if (n < 0 || n >= 256 || tables[n].empty()) return DataTableView{0, nullptr};
    return DataTableView{static_cast<int32_t>(tables[n].size()), tables[n].data()};
  }
  static int32_t SmoothingOff() { return smoothingOff; }

  CellDrawParams* cell = nullptr;
  int32_t p[EffectParamCount] = {};
  int32_t srcW[4] = {255, 255, 255, 0}, dstW[4] = {0, 0, 0, 0}, tone[4] = {0, 0, 0, 0};

  void SetUp() override {
    GraphicsWorld::SetUp();
    cell = &NewCell(0);
    CurrentDrawCell = cell;
    for (auto& t : tables) t.clear();
    smoothingOff = 0;
    DataTableLookupHook = &Table;
    TextSmoothingOffHook = &SmoothingOff;
    ResetEffectLaneImpl();
  }
  void TearDown() override {
    CurrentDrawCell = nullptr;
    DataTableLookupHook = nullptr;
    TextSmoothingOffHook = nullptr;
    ResetEffectLaneImpl();
    GraphicsWorld::TearDown();
  }

  template <class T>
  static void SetTable(int32_t n, const std::vector<T>& records) {
    tables[n].resize(records.size() * sizeof(T));
    if (!records.empty()) std::memcpy(tables[n].data(), records.data(), tables[n].size());
  }

  // One call the way DrawCell makes it (the clip and bounds may be null).
  int32_t Call(RasterOp op, int32_t dst, RECT d, const RECT* clip, int32_t src, RECT s, const RECT* bounds,
               int32_t extra = 0) {
    return op(dst, &d, clip, dstW, src, &s, bounds, srcW, extra, 0, 0, p, tone, 0, cell->colourKey);
  }

  // Runs draw once with the scalar rows and once with the fastest ones on the
  // same starting pixels of slot dst, and expects the same bits.
  void ExpectSameBitsAcrossLanes(int32_t dst, const std::function<void()>& draw) {
    const SurfaceSlot* s = SurfaceSlotTable[dst];
    const int32_t w = s->width, h = s->height;
    std::vector<uint32_t> start, scalar;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) start.push_back(Pixel(dst, x, y));
    SetEffectLaneImpl(LaneImpl::Scalar);
    draw();
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) scalar.push_back(Pixel(dst, x, y));
    testsupport::FillSlot(dst, w, h, [&](int32_t x, int32_t y) { return start[y * w + x]; });
    SetEffectLaneImpl(BestLaneImpl());
    draw();
    int32_t diffs = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (Pixel(dst, x, y) != scalar[y * w + x] && diffs++ < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " simd " << Pixel(dst, x, y) << " scalar "
                        << scalar[y * w + x];
    ResetEffectLaneImpl();
  }
};

// A pseudo-random pixel pattern (fixed sequence).
inline uint32_t Noise(int32_t x, int32_t y) {
  uint32_t v = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  return v ^ (v >> 15);
}

// The eight setups of the blend variants that matter most for the
// lane-equality checks: every mode, both alpha kinds, keyed and toned.
struct VariantCase {
  uint32_t flags;
  int32_t mode, amount, toneStrength;
  uint32_t key;
};
inline const std::array<VariantCase, 8> kVariantCases = {{
    {CellFlagConstAlpha, 0, 255, 255, ColourKeyNone},
    {0, 0, 255, 255, ColourKeyNone},
    {CellFlagConstAlpha, 1, 100, 255, ColourKeyNone},
    {0, 1, 200, 120, 0x00FFFFFFu},
    {CellFlagConstAlpha, 2, 180, 255, 0x12345678u},
    {0, 2, 77, 30, ColourKeyNone},
    {CellFlagConstAlpha, 3, 250, 200, ColourKeyNone},
    {0, 3, 255, 255, 0x00000000u},
}};
inline void ApplyVariant(CellDrawParams* c, const VariantCase& v) {
  c->flags = 0x10001 | v.flags;
  c->blendMode = v.mode;
  c->blendAmount = v.amount;
  c->toneStrength = v.toneStrength;
  c->toneColour = 0x00406080;
  c->colourKey = v.key;
}
// The tone offsets DrawCell hands the effects for a cell.
inline void FillTone(const CellDrawParams* c, int32_t tone[4]) {
  const int32_t s = c->toneStrength < 0 ? 0 : (c->toneStrength > 255 ? 255 : c->toneStrength);
  for (int i = 0; i < 3; ++i) tone[i] = s == 255 ? 0 : static_cast<int32_t>((c->toneColour >> (8 * i)) & 0xFF) * (255 - s) / 255;
  tone[3] = 0;
}
