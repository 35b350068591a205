// Effect 23: rows smeared by recursive filters, forward, backward or both,
// on integer accumulators scaled by 2048, drawn by the colour rule.
// Factors are kept to 1..2047 (larger ones lie outside the lead table and
// make the filter grow without bound).
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "raster/pixelfx/pixelfx.h"

namespace {

int32_t WeightTable[2048];
bool WeightTableBuilt = false;

struct Acc {
  int32_t c[4];
};

}  // namespace

const int32_t* BlurWeightTable() {
  if (!WeightTableBuilt) {
    WeightTable[0] = 0;
    const double num = std::log(2.0 / 3.0);
    for (int t = 1; t < 2048; ++t) {
      const double q = num / std::log(t / 2048.0);
      WeightTable[t] = static_cast<int32_t>(std::trunc(q)) / 2;
    }
    WeightTableBuilt = true;
  }
  return WeightTable;
}

int32_t DrawBlur(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t* dstWeights,
                 int32_t srcSurface, const RECT* srcRect, const RECT* srcBounds, const int32_t* srcWeights,
                 int32_t extra, int32_t zero10, int32_t zero11, const int32_t* p, const int32_t* toneOffsets,
                 int32_t zero14, uint32_t) {
  if (!p) return 1;
  int32_t f1 = p[1], f2 = p[2];
  if (f1 < 1 && f2 < 1)
    return BlitSoftware(dstSurface, dstRect, clip, dstWeights, srcSurface, srcRect, srcBounds, srcWeights, extra,
                        zero10, zero11, p, toneOffsets, zero14, ColourKeyNone);
  f1 = std::min(f1, 2047), f2 = std::min(f2, 2047);
  const int32_t* T = BlurWeightTable();
  if (!SurfaceExists(srcSurface) || !SurfaceExists(dstSurface)) return 0;
  RECT s, d;
  if (!PrepareEffectRects(dstRect, clip, srcRect, srcBounds, &s, &d)) return 1;
  PixelSurface ss, ds;
  if (!LockPixelSurface(srcSurface, &ss) || !LockPixelSurface(dstSurface, &ds)) return 0;
  if (!KeepPairInside(&s, &d, ss, ds)) return 1;
  const BlendSetup bs = CellBlendSetup(toneOffsets, ColourKeyNone);
  const bool constAlpha = bs.constantAlpha;
  const int32_t W = s.right - s.left;
  std::vector<Acc> A, B, row;
  A.resize(W), B.resize(W), row.resize(W);
  const int32_t m = bs.mode == BlendOpaque ? 255 : bs.amount;
  for (int32_t j = 0; j < s.bottom - s.top; ++j) {
    const uint32_t* sr = ss.Row(s.top + j) + s.left;
    uint32_t* dr = ds.Row(d.top + j) + d.left;
    for (int32_t k = 0; k < W; ++k)
      for (int c = 0; c < 4; ++c) row[k].c[c] = static_cast<int32_t>((sr[k] >> (8 * c)) & 0xFF);
    // The four channels side by side: four independent accumulators.
    const auto forward = [&](int32_t f, int32_t lead) {
      const int32_t g = 2048 - f;
      Acc acc;
      for (int c = 0; c < 4; ++c) acc.c[c] = row[0].c[c] * 2048;
      for (int32_t k = 0; k < W; ++k) {
        const Acc& in = row[std::min(lead + k, W - 1)];
        for (int c = 0; c < 4; ++c) acc.c[c] = ((f * acc.c[c]) >> 11) + in.c[c] * g;
        A[k] = acc;
      }
    };
    const auto backward = [&](int32_t f, int32_t lead) {
      const int32_t g = 2048 - f;
      Acc acc;
      for (int c = 0; c < 4; ++c) acc.c[c] = row[W - 1].c[c] * 2048;
      for (int32_t k = W - 1; k >= 0; --k) {
        const Acc& in = row[std::max(k - lead, 0)];
        for (int c = 0; c < 4; ++c) acc.c[c] = ((f * acc.c[c]) >> 11) + in.c[c] * g;
        B[k] = acc;
      }
    };
    if (f1 >= 1 && f2 >= 1) {
      forward(f1, std::min(T[f1], W - 1));
      backward(f2, std::min(T[f2], W - 1));
      for (int32_t k = 0; k < W; ++k)
        for (int c = 0; c < 4; ++c) row[k].c[c] = (A[k].c[c] + B[k].c[c]) >> 12;
    } else if (f1 >= 1) {
      forward(f1, 0);
      for (int32_t k = 0; k < W; ++k)
        for (int c = 0; c < 4; ++c) row[k].c[c] = A[k].c[c] >> 11;
    } else {
      backward(f2, 0);
      for (int32_t k = 0; k < W; ++k)
        for (int c = 0; c < 4; ++c) row[k].c[c] = B[k].c[c] >> 11;
    }
    if (bs.toned) {
      for (int32_t k = 0; k < W; ++k) {
        PixelLanes c;
        for (int l = 0; l < 4; ++l) c.v[l] = static_cast<int16_t>(row[k].c[l]);
        if (constAlpha) c.v[3] = 255;
        c = ToneLanes(c, bs);
        const int32_t a = (c.v[3] * (m + 1)) >> 8;
        dr[k] = RuleCPixel(dr[k], c, a, bs.mode);
      }
    } else {
      // Untoned lanes are 0..255 already: the paired blend gives the same bits.
      const auto draw = [&](auto mode) {
        for (int32_t k = 0; k < W; ++k) {
          const int32_t alpha = constAlpha ? 255 : row[k].c[3];
          const uint32_t c = static_cast<uint32_t>(row[k].c[0]) | static_cast<uint32_t>(row[k].c[1]) << 8 |
                             static_cast<uint32_t>(row[k].c[2]) << 16 | static_cast<uint32_t>(alpha) << 24;
          dr[k] = BlendAt<decltype(mode)::value>(dr[k], c, (alpha * (m + 1)) >> 8);
        }
      };
      if (bs.mode == BlendAdd) draw(std::integral_constant<int, BlendAdd>{});
      else if (bs.mode == BlendSubtract) draw(std::integral_constant<int, BlendSubtract>{});
      else draw(std::integral_constant<int, BlendAlpha>{});
    }
  }
  return 1;
}
