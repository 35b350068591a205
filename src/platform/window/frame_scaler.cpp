/*
 * Fits a game frame into a window at its own aspect ratio, converts points between the two, and
 * resamples the pixels bilinearly. Both point conversions take their offset from the viewport and
 * their scale from the same width-or-height choice, so they agree with where the frame is placed.
 * For drawing, a table per axis is built first, then each output row is blended from two source
 * rows and afterwards across columns. The tables and the scratch row depend on the sizes alone and
 * are kept until a size changes.
 */
#include "platform/window/frame_scaler.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace window {

// Centres the largest frame of the game's shape that fits. A 640x480 game in a 1920x1080 window is
// limited by height, so the scale is 1080/480, the size 1440x1080 and the offset 240, 0. If any
// size is not positive the result is the whole window, with negative sizes taken as 0.
Viewport FrameViewport(int winW, int winH, int gameW, int gameH) {
  if (winW <= 0 || winH <= 0 || gameW <= 0 || gameH <= 0) return Viewport{0, 0, winW > 0 ? winW : 0, winH > 0 ? winH : 0};
  // scale = num / den, the smaller of winW / gameW and winH / gameH.
  const bool byWidth = static_cast<long long>(winW) * gameH <= static_cast<long long>(winH) * gameW;
  const long long num = byWidth ? winW : winH, den = byWidth ? gameW : gameH;
  Viewport v;
  v.w = static_cast<int>(gameW * num / den);
  v.h = static_cast<int>(gameH * num / den);
  v.x = (winW - v.w) / 2;
  v.y = (winH - v.h) / 2;
  return v;
}

namespace {

struct Ratio {
  long long num = 1, den = 1;
};
// Must make the same choice as FrameViewport, or points would be scaled by another factor than the
// picture. Callers rule out sizes of zero or less first, so den and num are positive.
Ratio ScaleOf(int winW, int winH, int gameW, int gameH) {
  const bool byWidth = static_cast<long long>(winW) * gameH <= static_cast<long long>(winH) * gameW;
  return byWidth ? Ratio{winW, gameW} : Ratio{winH, gameH};
}

// Plain division rounds toward zero, so negative values need their own branch. With b = 3, a = -1
// gives -1 here and 0 in CeilDiv. Both expect b > 0.
long long FloorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
long long CeilDiv(long long a, long long b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

}  // namespace

// The result is not clamped: points in the borders give coordinates outside the game. With the
// viewport at x = 240 and a scale of 1080/480, window x 239 becomes -1, where truncation would
// give 0 and count as inside. Window x 1680 becomes 640, one past the last column.
void WindowToGame(int winX, int winY, int winW, int winH, int gameW, int gameH, int* gameX, int* gameY) {
  if (winW <= 0 || winH <= 0 || gameW <= 0 || gameH <= 0) {
    *gameX = winX;
    *gameY = winY;
    return;
  }
  const Viewport v = FrameViewport(winW, winH, gameW, gameH);
  const Ratio r = ScaleOf(winW, winH, gameW, gameH);
  *gameX = static_cast<int>(FloorDiv((static_cast<long long>(winX) - v.x) * r.den, r.num));
  *gameY = static_cast<int>(FloorDiv((static_cast<long long>(winY) - v.y) * r.den, r.num));
}

void GameToWindow(int gameX, int gameY, int winW, int winH, int gameW, int gameH, int* winX, int* winY) {
  if (winW <= 0 || winH <= 0 || gameW <= 0 || gameH <= 0) {
    *winX = gameX;
    *winY = gameY;
    return;
  }
  const Viewport v = FrameViewport(winW, winH, gameW, gameH);
  const Ratio r = ScaleOf(winW, winH, gameW, gameH);
  // The first window pixel that starts inside the game pixel, so that
  // converting back lands on it whenever the frame is not shrunk.
  *winX = static_cast<int>(v.x + CeilDiv(static_cast<long long>(gameX) * r.num, r.den));
  *winY = static_cast<int>(v.y + CeilDiv(static_cast<long long>(gameY) * r.num, r.den));
}

// For 2 source and 4 destination pixels the positions are -64, 64, 192 and 320. The first is
// clamped to 0, the next two blend pixels 0 and 1 with weights 64 and 192, and the last is clamped
// to pixel 1 with weight 0. Sizes of zero or less leave the axis empty.
void BuildScaleAxis(int srcSize, int dstSize, ScaleAxis* axis) {
  axis->first.clear();
  axis->second.clear();
  axis->weight.clear();
  if (srcSize <= 0 || dstSize <= 0) return;
  axis->first.resize(dstSize);
  axis->second.resize(dstSize);
  axis->weight.resize(dstSize);
  for (int d = 0; d < dstSize; ++d) {
    // The centre of destination pixel d in 1/256 source pixels, less half a
    // pixel: the position between two source centres.
    long long pos = (2LL * d + 1) * srcSize * 256 / (2LL * dstSize) - 128;
    if (pos < 0) pos = 0;
    int first = static_cast<int>(pos >> 8), w = static_cast<int>(pos & 255);
    if (first >= srcSize - 1) {
      first = srcSize - 1;
      w = 0;
    }
    axis->first[d] = first;
    // A nonzero weight only occurs below the last source pixel, so second never passes the edge.
    axis->second[d] = first + (w ? 1 : 0);
    axis->weight[d] = static_cast<uint16_t>(w);
  }
}

namespace {

// The two weights add up to 256, so equal channels come back unchanged, and 128 rounds to nearest:
// 0 and 255 at w = 64 give 16448 >> 8 = 64. A result is at most 255, so no channel spills into its
// neighbour.
inline uint32_t BlendPixel(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t iw = 256 - w;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= ((ca * iw + cb * w + 128) >> 8) << shift;
  }
  return out;
}

void BlendRowsScalar(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = BlendPixel(a[i], b[i], w);
}

// Starts at `from` so that ColumnsSimd can hand over the pixels left after its groups of four.
void ColumnsScalar(const uint32_t* row, const ScaleAxis& xs, uint32_t* out, int from, int n) {
  for (int x = from; x < n; ++x) out[x] = BlendPixel(row[xs.first[x]], row[xs.second[x]], xs.weight[x]);
}

#if defined(__SSE2__)
inline __m128i Blend16(__m128i a, __m128i b, __m128i w, __m128i iw) {
  // Each product is at most 255 · 256, and their sum plus 128 stays below
  // 65536: unsigned 16-bit lanes hold it.
  const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, iw), _mm_mullo_epi16(b, w)), _mm_set1_epi16(128));
  // The shift must be the logical one: sums above 32767 have the top bit set, and an arithmetic
  // shift would treat them as negative.
  return _mm_srli_epi16(sum, 8);
}

// Widens the bytes of four pixels to 16 bits in two halves, blends them and packs them back. Loads
// and stores are unaligned, so rows may start anywhere. The last n % 4 pixels go through
// BlendPixel, which uses the same formula.
void BlendRowsSimd(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* out, int n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i w = _mm_set1_epi16(static_cast<short>(weight)), iw = _mm_set1_epi16(static_cast<short>(256 - weight));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i lo = Blend16(_mm_unpacklo_epi8(pa, zero), _mm_unpacklo_epi8(pb, zero), w, iw);
    const __m128i hi = Blend16(_mm_unpackhi_epi8(pa, zero), _mm_unpackhi_epi8(pb, zero), w, iw);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
  for (; i < n; ++i) out[i] = BlendPixel(a[i], b[i], weight);
}

// Two destination pixels as eight 16-bit lanes: the pixels at `p0` and `p1`.
inline __m128i Pair16(uint32_t p0, uint32_t p1) {
  return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p0)), _mm_cvtsi32_si128(static_cast<int>(p1))),
                           _mm_setzero_si128());
}

void ColumnsSimd(const uint32_t* row, const ScaleAxis& xs, uint32_t* out, int n) {
  const int32_t* f = xs.first.data();
  const int32_t* s = xs.second.data();
  const uint16_t* wt = xs.weight.data();
  const __m128i full = _mm_set1_epi16(256);
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    // _mm_set_epi16 takes the highest lane first, so wt[x] lands in the low four lanes, where
    // Pair16 puts the pixel of x. Each pixel has its own weight here, unlike in a row blend.
    const __m128i w01 = _mm_set_epi16(static_cast<short>(wt[x + 1]), static_cast<short>(wt[x + 1]), static_cast<short>(wt[x + 1]),
                                      static_cast<short>(wt[x + 1]), static_cast<short>(wt[x]), static_cast<short>(wt[x]),
                                      static_cast<short>(wt[x]), static_cast<short>(wt[x]));
    const __m128i w23 = _mm_set_epi16(static_cast<short>(wt[x + 3]), static_cast<short>(wt[x + 3]), static_cast<short>(wt[x + 3]),
                                      static_cast<short>(wt[x + 3]), static_cast<short>(wt[x + 2]), static_cast<short>(wt[x + 2]),
                                      static_cast<short>(wt[x + 2]), static_cast<short>(wt[x + 2]));
    const __m128i lo = Blend16(Pair16(row[f[x]], row[f[x + 1]]), Pair16(row[s[x]], row[s[x + 1]]), w01, _mm_sub_epi16(full, w01));
    const __m128i hi =
        Blend16(Pair16(row[f[x + 2]], row[f[x + 3]]), Pair16(row[s[x + 2]], row[s[x + 3]]), w23, _mm_sub_epi16(full, w23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
  }
  ColumnsScalar(row, xs, out, x, n);
}
#endif

template <bool kSimd>
void Scale(const ScaleJob& job, const ScaleAxis& xs, const ScaleAxis& ys, uint32_t* row) {
  if (job.srcW <= 0 || job.srcH <= 0 || job.dstW <= 0 || job.dstH <= 0) return;
  // Axes built for another destination size would be indexed out of range, so nothing is drawn.
  if (static_cast<int>(xs.first.size()) != job.dstW || static_cast<int>(ys.first.size()) != job.dstH) return;
  int lastFirst = -1, lastSecond = -1, lastWeight = -1;
  uint32_t* lastOut = nullptr;
  for (int y = 0; y < job.dstH; ++y) {
    uint32_t* out = reinterpret_cast<uint32_t*>(job.dst + static_cast<size_t>(y) * job.dstPitch);
    const int f = ys.first[y], s = ys.second[y], w = ys.weight[y];
    // Rows that sample the same source rows alike come out the same.
    if (lastOut && f == lastFirst && s == lastSecond && w == lastWeight) {
      // lastOut points into dst itself. Scaling 2 rows to 8, for example, clamps rows 0 and 1 to
      // the same sample, and likewise rows 6 and 7, so the second of each pair is a copy.
      std::memcpy(out, lastOut, static_cast<size_t>(job.dstW) * 4);
      continue;
    }
    const uint32_t* a = reinterpret_cast<const uint32_t*>(job.src + static_cast<size_t>(f) * job.srcPitch);
    const uint32_t* source = a;
    // At weight 0 the blend would return row a unchanged, so the columns read the source directly
    // and the scratch row stays untouched.
    if (w != 0) {
      const uint32_t* b = reinterpret_cast<const uint32_t*>(job.src + static_cast<size_t>(s) * job.srcPitch);
#if defined(__SSE2__)
      if (kSimd) BlendRowsSimd(a, b, static_cast<uint32_t>(w), row, job.srcW);
      else
#endif
        BlendRowsScalar(a, b, static_cast<uint32_t>(w), row, job.srcW);
      source = row;
    }
#if defined(__SSE2__)
    if (kSimd) ColumnsSimd(source, xs, out, job.dstW);
    else
#endif
      ColumnsScalar(source, xs, out, 0, job.dstW);
    lastFirst = f;
    lastSecond = s;
    lastWeight = w;
    lastOut = out;
  }
}

}  // namespace

// Without SSE2 this takes the same scalar path as the reference.
void ScaleBilinear(const ScaleJob& job, const ScaleAxis& xs, const ScaleAxis& ys, uint32_t* row) {
  Scale<true>(job, xs, ys, row);
}

void ScaleBilinearReference(const ScaleJob& job, const ScaleAxis& xs, const ScaleAxis& ys, uint32_t* row) {
  Scale<false>(job, xs, ys, row);
}

void FrameScaler::Draw(const uint8_t* src, int srcW, int srcH, int srcPitch, uint8_t* dst, int dstW, int dstH,
                       int dstPitch) {
  if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) return;
  if (srcW == dstW && srcH == dstH) {
    // Copied row by row because either pitch may be wider than the pixels.
    for (int y = 0; y < srcH; ++y)
      std::memcpy(dst + static_cast<size_t>(y) * dstPitch, src + static_cast<size_t>(y) * srcPitch,
                  static_cast<size_t>(srcW) * 4);
    return;
  }
  // The stored sizes start at 0 and the sizes here are positive, so the first scaled draw always
  // builds the tables. Pitches and pointers play no part in them and may change on every call.
  if (srcW != srcW_ || srcH != srcH_ || dstW != dstW_ || dstH != dstH_) {
    BuildScaleAxis(srcW, dstW, &xs_);
    BuildScaleAxis(srcH, dstH, &ys_);
    row_.assign(static_cast<size_t>(srcW), 0);
    srcW_ = srcW;
    srcH_ = srcH;
    dstW_ = dstW;
    dstH_ = dstH;
  }
  ScaleJob job{src, srcW, srcH, srcPitch, dst, dstW, dstH, dstPitch};
  ScaleBilinear(job, xs_, ys_, row_.data());
}

}  // namespace window
