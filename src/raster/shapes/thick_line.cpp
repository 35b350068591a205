// Effect 6: an antialiased band between two points, scan-converted as a
// four-cornered polygon with 16.16 walkers; across the band the coverage
// ramps over one pixel on each side, along it the band is cut hard.
// Coordinates, lengths and widths whose products would leave 32 bits draw
// nothing.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "raster/shapes/shapes.h"

namespace {

constexpr int64_t kMaxSpan = 2047;         // differences, lengthening
constexpr int64_t kMaxWidth = 2045;
constexpr int64_t kMaxCoordinate = 1 << 20;

int32_t Rnd16(int64_t v) { return static_cast<int32_t>(v >= 0 ? (v + 32768) >> 16 : -((32768 - v) >> 16)); }

struct Corner {
  int32_t x, y;
  int s, n;  // 0 = min side, 1 = max side
};

// What every pixel of the band needs: the coverage rule's bounds and, per
// coverage value, the colour's share and the destination's weight.
struct BandShade {
  int32_t H, w16, w16b;
  int16_t colourTerm[256][4];
  int32_t destWeight[256];
  alignas(16) int16_t lanes[256][8];  // the colour's share, then the weight four times
  alignas(32) int16_t off16[16];       // the tone offsets four times over
  // The coverage bounds in every lane, for the AVX2 rows.
  alignas(32) int32_t upperU[8], upperV[8], w16bLanes[8];
  alignas(32) int16_t colour16[16];    // the colour four times over
  int32_t St, D0;
  int16_t off[4];
  bool vector;  // every weight keeps its products within 16-bit lanes
  bool avx2;    // and St in -255..255, D0 in 0..255: the AVX2 rows work the weights out
};

inline int32_t Coverage(const BandShade& b, int32_t Vp, int32_t Up) {
  if (Vp < 0 || Up < 16 || Up >= b.H - 16) return 0;
  if (Vp < 16) return (255 * Vp) >> 4;
  if (Vp < b.w16) return 255;
  if (Vp < b.w16b) return (255 * (b.w16b - Vp)) >> 4;
  return 0;
}

inline uint32_t BandPixel(const BandShade& b, int32_t Wc, uint32_t d) {
  const int32_t w = b.destWeight[Wc];
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const int32_t dl = static_cast<int32_t>((d >> (8 * i)) & 0xFF);
    int32_t t = Sat16(Sat16(b.colourTerm[Wc][i] + Sat16((dl * w) >> 7)) + b.off[i]);
    t = t < 0 ? 0 : (t > 255 ? 255 : t);
    out |= static_cast<uint32_t>(t) << (8 * i);
  }
  return out;
}

// One row of the band, pixel by pixel with the walkers: pixels xl..xr, those
// left of `left` only stepped over; v already holds the edge correction.
// The reference of the vector forms.
void BandRowScalar(const BandShade& b, uint32_t* row, int32_t xl, int32_t xr, int32_t left, int32_t right,
                   int32_t v, int32_t u, FixedStepRecord sV, FixedStepRecord sU) {
  sV.accumulator = sU.accumulator = 0;
  for (int32_t x = xl; x <= xr && x < right; ++x) {
    if (x >= left) row[x] = BandPixel(b, Coverage(b, v, u), row[x]);
    AdvanceFixedStep(&v, &sV);
    AdvanceFixedStep(&u, &sU);
  }
}

// AdvanceFixedStep without its branch: the accumulator stays below 65536
// and FixedStep's fractions are at most 65536, so a step carries once at most.
inline void StepOnce(int32_t* value, FixedStepRecord* r) {
  const int32_t total = r->accumulator + r->fraction;
  *value += r->whole + (r->sign & -(total >> 16));
  r->accumulator = total & 0xFFFF;
}

// The walker's value after k steps from an accumulator of 0, in closed form.
inline int64_t Stepped(int32_t start, const FixedStepRecord& r, int64_t k) {
  return start + k * r.whole + r.sign * ((k * r.fraction) >> 16);
}

// The rows of the band as the walk hands them to the row forms, a batch at
// a time: each row's y, its first and last pixel and V (with the edge
// correction) and U at its first pixel.
constexpr int kBatchRows = 64;
struct BandRows {
  int n = 0;
  int32_t y[kBatchRows], xl[kBatchRows], xr[kBatchRows], v[kBatchRows], u[kBatchRows];
};

// What the row forms need of the surface and the line besides the shade.
struct BandTarget {
  PixelSurface ds;
  int32_t left, right;  // the clip's columns
  FixedStepRecord sV, sU;
};

void BandRowsScalar(const BandShade& b, const BandTarget& t, const BandRows& r) {
  for (int i = 0; i < r.n; ++i)
    BandRowScalar(b, t.ds.Row(r.y[i]), r.xl[i], r.xr[i], t.left, t.right, r.v[i], r.u[i], t.sV, t.sU);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ZV_BAND_AVX2 1
// What the AVX2 rows keep in registers for a batch: the shade's bounds,
// strength, weight, colour and tone offsets are read once, not again after
// every store to the rows; and the walkers' steps for pixels 0..7 of a row
// that starts at its first pixel (accumulators 0), the same for every row.
struct BandConstants {
  __m256i lane, upperU, upperV, w16b, off, colour, St, D0complement, stepsV, stepsU;
  bool offsets;
};

// x / 255 for 0 <= x <= 65025, exactly.
__attribute__((target("avx2"), always_inline)) inline __m256i By255(__m256i x) {
  return _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(x, _mm256_set1_epi32(1)), _mm256_srli_epi32(x, 8)), 8);
}

// Eight pixels of a row: the coverage in 32-bit lanes, branch-free: min of
// the two ramps and 255 inside the band, 0 outside; the colour's weight
// a = ((Wc St) / 255 + 1) >> 1 (the quotient truncated toward zero) and the
// destination's b = ((255 - ((255 - D0) Wc) / 255) + 1) >> 1 worked out in
// the lanes, the colour's share a c in 16 bits (|a| <= 128), and the blend.
// Pixels m..7 are left as they are.
__attribute__((target("avx2"), always_inline)) inline void BandEightAvx2(const BandConstants& k, uint32_t* d, int m,
                                                                        bool room, __m256i vp, __m256i up) {
  const __m256i zero = _mm256_setzero_si256(), c255 = _mm256_set1_epi32(255), c16 = _mm256_set1_epi32(16);
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i rise = _mm256_srai_epi32(_mm256_sub_epi32(_mm256_slli_epi32(vp, 8), vp), 4);
  const __m256i fallV = _mm256_sub_epi32(k.w16b, vp);
  const __m256i fall = _mm256_srai_epi32(_mm256_sub_epi32(_mm256_slli_epi32(fallV, 8), fallV), 4);
  // Inside: 0 <= vp < w16b and 16 <= up < H - 16.
  const __m256i outside =
      _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(zero, vp), _mm256_cmpgt_epi32(c16, up)),
                      _mm256_or_si256(_mm256_cmpgt_epi32(up, k.upperU), _mm256_cmpgt_epi32(vp, k.upperV)));
  __m256i w = _mm256_andnot_si256(outside, _mm256_min_epi32(_mm256_min_epi32(rise, fall), c255));
  const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(m), k.lane);
  if (m < 8) w = _mm256_and_si256(w, valid);
  if (!k.offsets && _mm256_testz_si256(w, w)) return;
  // A short run reads eight pixels when the row holds them (and writes the
  // ones past it back unchanged), else only its own.
  const __m256i px = room ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d))
                          : _mm256_maskload_epi32(reinterpret_cast<const int*>(d), valid);
  const __m256i share = _mm256_mullo_epi32(w, k.St);
  const __m256i a = _mm256_srai_epi32(_mm256_add_epi32(_mm256_sign_epi32(By255(_mm256_abs_epi32(share)), share), one), 1);
  const __m256i b = _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_sub_epi32(c255, By255(_mm256_mullo_epi32(w, k.D0complement))), one), 1);
  // a in the low half of each pixel's word, b in the high half; then each
  // spread over its pixel's four 16-bit lanes in the unpacks' order.
  const __m256i ab = _mm256_or_si256(_mm256_and_si256(a, _mm256_set1_epi32(0xFFFF)), _mm256_slli_epi32(b, 16));
  const __m256i abLo = _mm256_unpacklo_epi32(ab, ab), abHi = _mm256_unpackhi_epi32(ab, ab);
  const __m256i wLo = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(abLo, 0x55), 0x55);
  const __m256i wHi = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(abHi, 0x55), 0x55);
  const __m256i ctLo =
      _mm256_srai_epi16(_mm256_mullo_epi16(k.colour, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(abLo, 0), 0)), 7);
  const __m256i ctHi =
      _mm256_srai_epi16(_mm256_mullo_epi16(k.colour, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(abHi, 0), 0)), 7);
  const __m256i dLo = _mm256_unpacklo_epi8(px, zero), dHi = _mm256_unpackhi_epi8(px, zero);
  const __m256i tLo = _mm256_adds_epi16(_mm256_adds_epi16(ctLo, _mm256_srli_epi16(_mm256_mullo_epi16(dLo, wLo), 7)), k.off);
  const __m256i tHi = _mm256_adds_epi16(_mm256_adds_epi16(ctHi, _mm256_srli_epi16(_mm256_mullo_epi16(dHi, wHi), 7)), k.off);
  const __m256i out = _mm256_blendv_epi8(px, _mm256_packus_epi16(tLo, tHi), valid);
  if (room) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), out);
  else _mm256_maskstore_epi32(reinterpret_cast<int*>(d), valid, out);
}

// The rows of a batch, each from its first pixel on the clip: the walkers
// at that pixel in closed form (vStart + i whole + sign ((acc + i fraction)
// >> 16) for pixel i of the run), then eight pixels a step.  A row a few
// rows down is asked for ahead (a thin steep band touches one line of the
// surface a row).
__attribute__((target("avx2"))) void BandRowsAvx2(const BandShade& b, const BandTarget& t, const BandRows& r) {
  const FixedStepRecord sV = t.sV, sU = t.sU;
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i fracV = _mm256_mullo_epi32(lane, _mm256_set1_epi32(sV.fraction));
  const __m256i wholeV = _mm256_mullo_epi32(lane, _mm256_set1_epi32(sV.whole));
  const __m256i signV = _mm256_set1_epi32(sV.sign);
  const __m256i fracU = _mm256_mullo_epi32(lane, _mm256_set1_epi32(sU.fraction));
  const __m256i wholeU = _mm256_mullo_epi32(lane, _mm256_set1_epi32(sU.whole));
  const __m256i signU = _mm256_set1_epi32(sU.sign);
  const BandConstants k{lane,
                        _mm256_load_si256(reinterpret_cast<const __m256i*>(b.upperU)),
                        _mm256_load_si256(reinterpret_cast<const __m256i*>(b.upperV)),
                        _mm256_load_si256(reinterpret_cast<const __m256i*>(b.w16bLanes)),
                        _mm256_load_si256(reinterpret_cast<const __m256i*>(b.off16)),
                        _mm256_load_si256(reinterpret_cast<const __m256i*>(b.colour16)),
                        _mm256_set1_epi32(b.St),
                        _mm256_set1_epi32(255 - b.D0),
                        _mm256_add_epi32(wholeV, _mm256_sign_epi32(_mm256_srai_epi32(fracV, 16), signV)),
                        _mm256_add_epi32(wholeU, _mm256_sign_epi32(_mm256_srai_epi32(fracU, 16), signU)),
                        (b.off[0] | b.off[1] | b.off[2] | b.off[3]) != 0};
  const PixelSurface ds = t.ds;
  const int32_t left = t.left, right = t.right;
  constexpr int kAhead = 8;
  for (int i = 0; i < r.n; ++i) {
    if (i + kAhead < r.n)
      _mm_prefetch(reinterpret_cast<const char*>(ds.Row(r.y[i + kAhead]) + std::clamp(r.xl[i + kAhead], left, right - 1)),
                   _MM_HINT_T0);
    const int32_t xl = r.xl[i];
    const int32_t first = std::max(xl, left), last = std::min(r.xr[i], right - 1);
    if (first > last) continue;
    uint32_t* const d = ds.Row(r.y[i]) + first;
    const int n = last - first + 1;
    int32_t v = r.v[i], u = r.u[i], accV = 0, accU = 0;
    int j = 0;
    if (first == xl) {
      // Mostly the row starts on the surface: its first eight pixels from
      // the steps every such row shares.
      const int m = n < 8 ? n : 8;
      BandEightAvx2(k, d, m, m == 8 || first + 8 <= ds.width, _mm256_add_epi32(_mm256_set1_epi32(v), k.stepsV),
                    _mm256_add_epi32(_mm256_set1_epi32(u), k.stepsU));
      j = 8;
    } else {
      const int64_t k0 = first - xl;
      v = static_cast<int32_t>(Stepped(v, sV, k0)), u = static_cast<int32_t>(Stepped(u, sU, k0));
      accV = static_cast<int32_t>((k0 * sV.fraction) & 0xFFFF), accU = static_cast<int32_t>((k0 * sU.fraction) & 0xFFFF);
    }
    for (; j < n; j += 8) {
      // Pixel j + i of the run: whole and fraction steps of j + i.  A row
      // of the widest, longest band spans under 10,000 pixels, so the
      // fractions' sums stay below 2^31.
      const __m256i jWholeV = _mm256_set1_epi32(v + j * sV.whole), jWholeU = _mm256_set1_epi32(u + j * sU.whole);
      const __m256i jFracV = _mm256_set1_epi32(accV + j * sV.fraction), jFracU = _mm256_set1_epi32(accU + j * sU.fraction);
      const __m256i vp = _mm256_add_epi32(_mm256_add_epi32(jWholeV, wholeV),
                                          _mm256_sign_epi32(_mm256_srai_epi32(_mm256_add_epi32(jFracV, fracV), 16), signV));
      const __m256i up = _mm256_add_epi32(_mm256_add_epi32(jWholeU, wholeU),
                                          _mm256_sign_epi32(_mm256_srai_epi32(_mm256_add_epi32(jFracU, fracU), 16), signU));
      const int m = n - j < 8 ? n - j : 8;
      BandEightAvx2(k, d + j, m, m == 8 || first + j + 8 <= ds.width, vp, up);
    }
  }
}
#endif

// One row from the first visible pixel on: the walkers in closed form, the
// coverage of a run of pixels first, then the blend two pixels a step
// (pixels of coverage 0 without tone offsets keep their value).
void BandRowVector(const BandShade& b, uint32_t* row, int32_t xl, int32_t xr, int32_t left, int32_t right,
                   int32_t v, int32_t u, const FixedStepRecord& sV, const FixedStepRecord& sU) {
  const int64_t first = std::max(xl, left), last = std::min<int64_t>(xr, int64_t{right} - 1);
  if (first > last) return;
  const bool offsets = (b.off[0] | b.off[1] | b.off[2] | b.off[3]) != 0;
  constexpr int kRun = 256;
  int32_t wc[kRun + 1];
  for (int64_t x0 = first; x0 <= last; x0 += kRun) {
    const int n = static_cast<int>(std::min<int64_t>(kRun, last - x0 + 1));
    // The walkers at x0, then stepped as the reference steps them.
    const int64_t k0 = x0 - xl;
    int32_t vv = static_cast<int32_t>(Stepped(v, sV, k0)), uu = static_cast<int32_t>(Stepped(u, sU, k0));
    FixedStepRecord a = sV, c = sU;
    a.accumulator = static_cast<int32_t>((k0 * sV.fraction) & 0xFFFF);
    c.accumulator = static_cast<int32_t>((k0 * sU.fraction) & 0xFFFF);
    bool any = false;
    for (int i = 0; i < n; ++i) {
      wc[i] = Coverage(b, vv, uu);
      any = any || wc[i] != 0;
      AdvanceFixedStep(&vv, &a);
      AdvanceFixedStep(&uu, &c);
    }
    if (!any && !offsets) continue;
    uint32_t* d = row + x0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i off = _mm_setr_epi16(b.off[0], b.off[1], b.off[2], b.off[3], b.off[0], b.off[1], b.off[2], b.off[3]);
    int i = 0;
    for (; i + 2 <= n; i += 2) {
      if (!offsets && (wc[i] | wc[i + 1]) == 0) continue;
      const __m128i dl = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + i)), zero);
      const __m128i w = _mm_setr_epi16(int16_t(b.destWeight[wc[i]]), int16_t(b.destWeight[wc[i]]),
                                       int16_t(b.destWeight[wc[i]]), int16_t(b.destWeight[wc[i]]),
                                       int16_t(b.destWeight[wc[i + 1]]), int16_t(b.destWeight[wc[i + 1]]),
                                       int16_t(b.destWeight[wc[i + 1]]), int16_t(b.destWeight[wc[i + 1]]));
      const __m128i ct = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b.colourTerm[wc[i]])),
                                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b.colourTerm[wc[i + 1]])));
      const __m128i t = _mm_adds_epi16(_mm_adds_epi16(ct, _mm_srli_epi16(_mm_mullo_epi16(dl, w), 7)), off);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(t, t));
    }
    if (i < n) d[i] = BandPixel(b, wc[i], d[i]);
  }
}

void BandRowsVector(const BandShade& b, const BandTarget& t, const BandRows& r) {
  for (int i = 0; i < r.n; ++i)
    BandRowVector(b, t.ds.Row(r.y[i]), r.xl[i], r.xr[i], t.left, t.right, r.v[i], r.u[i], t.sV, t.sU);
}

}  // namespace

int32_t DrawThickLine(int32_t dstSurface, const RECT*, const RECT* clip, const int32_t* dstWeights, int32_t,
                      const RECT*, const RECT*, const int32_t*, int32_t, int32_t, int32_t, const int32_t* p,
                      const int32_t* toneOffsets, int32_t, uint32_t) {
  if (!p) return 1;
  if (!SurfaceExists(dstSurface)) return 0;
  PixelSurface ds;
  if (!LockPixelSurface(dstSurface, &ds)) return 0;
  const int64_t x1 = p[1], y1 = p[2], dx = int64_t{p[3]} - x1, dy = int64_t{p[4]} - y1, w = p[5];
  const int64_t p6 = p[6], p7 = p[7];
  if (std::llabs(dx) > kMaxSpan || std::llabs(dy) > kMaxSpan || w > kMaxWidth || std::llabs(p6) > kMaxSpan ||
      std::llabs(p7) > kMaxSpan || std::llabs(x1) > kMaxCoordinate || std::llabs(y1) > kMaxCoordinate)
    return 1;
  const int64_t L16 = static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)) * 16.0);
  if (w <= 0 || L16 <= 0 || L16 + 16 * (p6 + p7) <= 0) return 1;
  const int64_t Nx = static_cast<int32_t>((dy * (1 << 20)) / L16), Ny = static_cast<int32_t>((-dx * (1 << 20)) / L16);
  const int64_t nmin = -(w / 2 + 1), nmax = w / 2 + 1;
  const int64_t smin = -p6 - 1, smax = (L16 + 16 * (p7 + 2)) / 16 - 1;
  const int32_t E = static_cast<int32_t>(16 * (w + 2)), H = static_cast<int32_t>(L16 + 16 * (p6 + p7 + 2));
  Corner k[4];
  for (int i = 0; i < 4; ++i) {
    const int si = i >> 1, ni = i & 1;
    const int64_t s = si ? smax : smin, n = ni ? nmax : nmin;
    k[i] = Corner{static_cast<int32_t>(x1 + Rnd16(n * Nx - s * Ny)), static_cast<int32_t>(y1 + Rnd16(n * Ny + s * Nx)),
                  si, ni};
  }
  int pi = 0;
  for (int i = 1; i < 4; ++i)
    if (k[i].y < k[pi].y || (k[i].y == k[pi].y && k[i].x < k[pi].x)) pi = i;
  const Corner P = k[pi], S = k[3 - pi];
  Corner Q = k[pi ^ 1], R = k[pi ^ 2];
  if (int64_t{R.y - P.y} * (Q.x - P.x) - int64_t{Q.y - P.y} * (R.x - P.x) < 0) std::swap(Q, R);
  FixedStepRecord lx[2], rx[2], sv[2], su[2], dV, dU;
  FixedStep(&lx[0], R.x - P.x, R.y - P.y);
  FixedStep(&lx[1], S.x - R.x, S.y - R.y + 1);
  FixedStep(&rx[0], Q.x - P.x, Q.y - P.y);
  FixedStep(&rx[1], S.x - Q.x, S.y - Q.y + 1);
  const auto valueV = [&](const Corner& c) { return c.n ? E : 0; };
  const auto valueU = [&](const Corner& c) { return c.s ? H : 0; };
  int32_t V = valueV(P), U = valueU(P);
  const bool firstMovesV = P.n != R.n;
  sv[0] = sv[1] = su[0] = su[1] = FixedStepRecord{0, 0, 0, 0};
  if (firstMovesV) {
    FixedStep(&sv[0], valueV(R) - valueV(P), R.y - P.y);
    FixedStep(&su[1], valueU(S) - valueU(R), S.y - R.y + 1);
  } else {
    FixedStep(&su[0], valueU(R) - valueU(P), R.y - P.y);
    FixedStep(&sv[1], valueV(S) - valueV(R), S.y - R.y + 1);
  }
  FixedStep(&dV, static_cast<int32_t>((Nx * E) / (nmax - nmin)), 65536);
  FixedStep(&dU, static_cast<int32_t>(-((Ny * H) / (smax - smin))), 65536);
  const CellDrawParams* cell = CurrentDrawCell;
  const int32_t mode = cell ? cell->blendMode : 0;
  const int64_t strength = mode == 0 ? 255 : (mode == 3 ? -255 : (cell ? cell->blendAmount : 255));
  // Strengths and weights far outside their ranges are held where the
  // products below still fit 32 bits.
  const int32_t St = static_cast<int32_t>(
      std::clamp<int64_t>((int64_t{cell ? cell->toneStrength : 255} * strength) / 255, -65536, 65536));
  const int32_t D0 = std::clamp<int32_t>(dstWeights ? dstWeights[0] : 0, -65536, 65536);
  int16_t off[4];
  for (int i = 0; i < 4; ++i) off[i] = toneOffsets ? Sat16(toneOffsets[i]) : 0;

  const int32_t c = p[0];
  int32_t cl[4];
  for (int i = 0; i < 4; ++i) cl[i] = (static_cast<uint32_t>(c) >> (8 * i)) & 0xFF;
  RECT cr = clip ? *clip : SurfaceRect(ds);
  if (!IntersectInto(&cr, SurfaceRect(ds))) return 1;
  // Both weights and the colour's share depend on the coverage alone: one
  // table entry per coverage value instead of two divisions per pixel.  The
  // tables stay for the next line of the same colour, strength and weight
  // (a polyline's segments), as does the rest of the shade.
  static BandShade shade;
  static struct {
    bool valid;
    int32_t St, D0, c;
    int16_t off[4];
    LaneImpl lanes;
  } made = {};
  const LaneImpl lanes = EffectLaneImpl();
  const bool same = made.valid && made.St == St && made.D0 == D0 && made.c == c && made.lanes == lanes &&
                    std::equal(off, off + 4, made.off);
  shade.H = H;
  shade.w16 = static_cast<int32_t>(16 * w);
  shade.w16b = static_cast<int32_t>(16 * (w + 1));
  for (int i = 0; i < 8; ++i) {
    shade.upperU[i] = H - 17, shade.upperV[i] = shade.w16b - 1, shade.w16bLanes[i] = shade.w16b;
  }
  if (!same) {
    made = {true, St, D0, c, {off[0], off[1], off[2], off[3]}, lanes};
    shade.vector = lanes != LaneImpl::Scalar;
    for (int i = 0; i < 4; ++i) shade.off[i] = off[i];
    for (int32_t Wc = 0; Wc < 256; ++Wc) {
      const int32_t a = ((Wc * St) / 255 + 1) >> 1;
      const int32_t b = ((255 - ((255 - D0) * Wc) / 255) + 1) >> 1;
      shade.destWeight[Wc] = b;
      // The vector blend multiplies in 16-bit lanes: weights outside 0..128
      // (destination weights beyond 0..255) stay with the reference.
      if (b < 0 || b > 128) shade.vector = false;
      for (int i = 0; i < 4; ++i) {
        shade.colourTerm[Wc][i] = Sat16((cl[i] * a) >> 7);
        shade.lanes[Wc][i] = shade.colourTerm[Wc][i];
        shade.lanes[Wc][4 + i] = static_cast<int16_t>(b);
      }
    }
    shade.avx2 = shade.vector && lanes == LaneImpl::Avx2 && St >= -255 && St <= 255 && D0 >= 0 && D0 <= 255;
    shade.St = St, shade.D0 = D0;
    for (int i = 0; i < 16; ++i) shade.colour16[i] = static_cast<int16_t>(cl[i & 3]);
    for (int i = 0; i < 16; ++i) shade.off16[i] = off[i & 3];
  }
  // The walk hands its rows to one row form a batch at a time.
  const BandTarget target{ds, cr.left, cr.right, dV, dU};
  void (*drawRows)(const BandShade&, const BandTarget&, const BandRows&) =
      shade.vector ? BandRowsVector : BandRowsScalar;
#ifdef ZV_BAND_AVX2
  if (shade.avx2) drawRows = BandRowsAvx2;
#endif
  BandRows rows;
  int32_t xl = P.x, xr = Q.y == P.y ? Q.x : P.x;
  int ls = 0, rs = 0;
  // On a left edge that keeps V still and moves less than a pixel a row,
  // V follows the edge's fraction (g); which edges do is fixed per line.
  bool follows[2];
  for (int i = 0; i < 2; ++i)
    follows[i] = sv[i].sign == 0 && sv[i].whole == 0 && sv[i].fraction == 0 && lx[i].whole == 0;
  // Between the rows where a walker changes segments the walkers stay in
  // locals: a phase draws its rows, the last one still on the segments it
  // started with, and the walkers then step on the segments below.
  const int32_t yEnd = std::min(S.y, cr.bottom);
  for (int32_t y = P.y; y < yEnd; ++y) {
    int32_t stop = yEnd - 1;
    if (ls == 0 && R.y >= y) stop = std::min(stop, R.y);
    if (rs == 0 && Q.y >= y) stop = std::min(stop, Q.y);
    FixedStepRecord left = lx[ls], right = rx[rs], stepV = sv[ls], stepU = su[ls];
    const bool follow = follows[ls];
    const int32_t towards = left.sign * dV.sign < 0 ? 1 : -1;
    for (;; ++y) {
      if (y >= cr.top) {
        const int32_t g = follow ? towards * ((left.accumulator * 16) >> 16) : 0;
        const int n = rows.n++;
        rows.y[n] = y, rows.xl[n] = xl, rows.xr[n] = xr, rows.v[n] = V + g, rows.u[n] = U;
        if (rows.n == kBatchRows) drawRows(shade, target, rows), rows.n = 0;
      }
      if (y == stop) break;
      StepOnce(&V, &stepV);
      StepOnce(&U, &stepU);
      StepOnce(&xl, &left);
      StepOnce(&xr, &right);
    }
    lx[ls] = left, rx[rs] = right, sv[ls] = stepV, su[ls] = stepU;
    if (y == R.y) ls = 1;
    if (y == Q.y) rs = 1;
    AdvanceFixedStep(&V, &sv[ls]);
    AdvanceFixedStep(&U, &su[ls]);
    AdvanceFixedStep(&xl, &lx[ls]);
    AdvanceFixedStep(&xr, &rx[rs]);
  }
  if (rows.n > 0) drawRows(shade, target, rows);
  return 1;
}
