// Effect 18: every source pixel sent to its own target by the displacement
// map entry that the mask colour at its position selects, blended by the mask
// rule with the entry's strength.  Only source pixels inside both the source
// and the mask surface are read, only map entries the table holds are used,
// and only targets inside the clip and the destination are written.
#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "graphics/lanes/tone_avx2.h"
#include "raster/pixelfx/pixelfx.h"

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
#define ZV_DISPLACE_AVX2 1

// What the vector form fixes for the call.
struct DisplaceRow {
  int32_t o[3], s[3], n1, n12;
  uint32_t m[3];
  int32_t entries;  // held at 2^24, past every index
  const uint8_t* table;
  bool perPixel, keyed, toned;
  int32_t m1;  // amount + 1 (256 in the opaque mode)
  uint32_t key;
  int16_t toneWeight[4], toneOffset[4];
  int32_t clipL, clipT, clipR, clipB;
  uint32_t* dst;
  int32_t stride;
};

// d after colour c at per-pixel weights a (0..254, one per 32-bit lane) in
// Mode, as BlendAt does it for each of the eight pixels.
template <int Mode>
__attribute__((target("avx2"))) inline __m256i BlendEight(__m256i d, __m256i c, __m256i a) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ws32 = _mm256_srli_epi32(_mm256_add_epi32(a, _mm256_set1_epi32(1)), 1);
  const __m256i ws = _mm256_or_si256(ws32, _mm256_slli_epi32(ws32, 16));
  // Each pixel's weight in its four 16-bit lanes, in the unpacks' order.
  const __m256i wsLo = _mm256_unpacklo_epi32(ws, ws), wsHi = _mm256_unpackhi_epi32(ws, ws);
  const __m256i tLo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(c, zero), wsLo), 7);
  const __m256i tHi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(c, zero), wsHi), 7);
  const __m256i dLo = _mm256_unpacklo_epi8(d, zero), dHi = _mm256_unpackhi_epi8(d, zero);
  if constexpr (Mode == BlendAdd) {
    return _mm256_packus_epi16(_mm256_add_epi16(dLo, tLo), _mm256_add_epi16(dHi, tHi));
  } else if constexpr (Mode == BlendSubtract) {
    return _mm256_packus_epi16(_mm256_sub_epi16(dLo, tLo), _mm256_sub_epi16(dHi, tHi));
  } else {
    const __m256i c128 = _mm256_set1_epi16(128);
    const __m256i wdLo = _mm256_sub_epi16(c128, wsLo), wdHi = _mm256_sub_epi16(c128, wsHi);
    return _mm256_packus_epi16(_mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(dLo, wdLo), 7), tLo),
                               _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(dHi, wdHi), 7), tHi));
  }
}

// Eight source pixels of a row drawn in order: each one's target, toned
// colour and weight by the mask rule worked out at once, the targets'
// pixels read one by one (a pixel the previous eight just wrote then comes
// straight from the write) and blended together.  Pixels that share a
// target with an earlier one of the eight blend over that one's result
// (their chain is followed until nothing changes, at most seven links), and
// the results are stored in the pixels' order, so the last of a chain lands
// last.  Targets lie inside the clip, so their offsets fit 32 bits (the
// caller checks the surface's size), as do tx0 and ty0 moved by any entry.
template <int Mode>
__attribute__((target("avx2"), always_inline)) inline void DisplaceEight(const DisplaceRow& k, const uint32_t* sr,
                                                                         const uint32_t* mr, int32_t tx0, int32_t ty0) {
  const __m256i zero = _mm256_setzero_si256(), byte = _mm256_set1_epi32(255);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mr));
  auto channel = [&](int sh, int c) __attribute__((target("avx2"))) {
    const __m256i v = _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(q, sh), byte), _mm256_set1_epi32(k.o[c]));
    const __m256i clamped = _mm256_max_epi32(_mm256_min_epi32(v, byte), zero);
    return _mm256_and_si256(_mm256_srl_epi32(clamped, _mm_cvtsi32_si128(k.s[c])), _mm256_set1_epi32(static_cast<int>(k.m[c])));
  };
  const __m256i index = _mm256_or_si256(
      _mm256_or_si256(channel(0, 0), _mm256_sll_epi32(channel(8, 1), _mm_cvtsi32_si128(k.n1))),
      _mm256_sll_epi32(channel(16, 2), _mm_cvtsi32_si128(k.n12)));
  const __m256i held = _mm256_cmpgt_epi32(_mm256_set1_epi32(k.entries), index);
  // The entries: strength in the top byte of the first word, dx and dy in
  // the second.
  alignas(32) int32_t idx[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(idx), _mm256_and_si256(index, held));
  const auto entry = [&](int i) {
    int64_t e;
    std::memcpy(&e, k.table + 8 * static_cast<uint32_t>(idx[i]), 8);
    return e;
  };
  const __m256i e0 = _mm256_setr_epi64x(entry(0), entry(1), entry(2), entry(3));
  const __m256i e1 = _mm256_setr_epi64x(entry(4), entry(5), entry(6), entry(7));
  // Split into the first words and the second words, in pixel order.
  const __m256i perm = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m256i f0 = _mm256_permutevar8x32_epi32(e0, perm), f1 = _mm256_permutevar8x32_epi32(e1, perm);
  const __m256i head = _mm256_and_si256(_mm256_permute2x128_si256(f0, f1, 0x20), held);
  const __m256i move = _mm256_and_si256(_mm256_permute2x128_si256(f0, f1, 0x31), held);
  const __m256i v = _mm256_srli_epi32(head, 24);
  const __m256i tx = _mm256_add_epi32(_mm256_add_epi32(_mm256_set1_epi32(tx0), lane),
                                      _mm256_srai_epi32(_mm256_slli_epi32(move, 16), 16));
  const __m256i ty = _mm256_add_epi32(_mm256_set1_epi32(ty0), _mm256_srai_epi32(move, 16));
  const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sr));
  __m256i skip = _mm256_cmpeq_epi32(v, zero);
  if (k.keyed) skip = _mm256_or_si256(skip, _mm256_cmpeq_epi32(src, _mm256_set1_epi32(static_cast<int>(k.key))));
  const __m256i outside =
      _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(k.clipL), tx),
                                      _mm256_cmpgt_epi32(tx, _mm256_set1_epi32(k.clipR - 1))),
                      _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(k.clipT), ty),
                                      _mm256_cmpgt_epi32(ty, _mm256_set1_epi32(k.clipB - 1))));
  const __m256i drawn = _mm256_andnot_si256(_mm256_or_si256(skip, outside), held);
  const int drawnBits = _mm256_movemask_ps(_mm256_castsi256_ps(drawn));
  if (drawnBits == 0) return;
  __m256i c = src;
  if (k.toned) {
    const ToneAvx2 tone = MakeToneAvx2(k.toneWeight, k.toneOffset);
    c = _mm256_packus_epi16(ApplyToneAvx2(_mm256_unpacklo_epi8(src, zero), tone),
                            ApplyToneAvx2(_mm256_unpackhi_epi8(src, zero), tone));
  }
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i vp =
      k.perPixel
          ? _mm256_srai_epi32(_mm256_max_epi32(_mm256_sub_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(c, 24), v), one), zero), 8)
          : v;
  const __m256i a = _mm256_srai_epi32(
      _mm256_max_epi32(_mm256_sub_epi32(_mm256_mullo_epi32(vp, _mm256_set1_epi32(k.m1)), one), zero), 8);
  const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(ty, _mm256_set1_epi32(k.stride)), tx);
  alignas(32) int32_t offset[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(offset), _mm256_and_si256(at, drawn));
  const uint32_t* const dp = k.dst;
  const __m256i d = _mm256_setr_epi32(static_cast<int>(dp[offset[0]]), static_cast<int>(dp[offset[1]]),
                                     static_cast<int>(dp[offset[2]]), static_cast<int>(dp[offset[3]]),
                                     static_cast<int>(dp[offset[4]]), static_cast<int>(dp[offset[5]]),
                                     static_cast<int>(dp[offset[6]]), static_cast<int>(dp[offset[7]]));
  __m256i r = BlendEight<Mode>(d, c, a);
  // The nearest earlier pixel on the same target, for each pixel: pixels
  // not drawn get keys no target has.
  const __m256i key = _mm256_blendv_epi8(_mm256_sub_epi32(_mm256_set1_epi32(-1), lane), at, drawn);
  __m256i prev = zero, linked = zero;
  for (int back = 7; back >= 1; --back) {
    const __m256i from = _mm256_and_si256(_mm256_sub_epi32(lane, _mm256_set1_epi32(back)), _mm256_set1_epi32(7));
    const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi32(key, _mm256_permutevar8x32_epi32(key, from)),
                                          _mm256_cmpgt_epi32(lane, _mm256_set1_epi32(back - 1)));
    prev = _mm256_blendv_epi8(prev, from, same);
    linked = _mm256_or_si256(linked, same);
  }
  if (!_mm256_testz_si256(linked, linked)) {
    // Blended over the earlier pixel's result instead: a chain of pixels on
    // one target is right after as many rounds as it has links, and stays
    // so; two rounds always, then on until a round changes nothing.
    const auto round = [&](__m256i over) __attribute__((target("avx2"))) {
      return BlendEight<Mode>(_mm256_blendv_epi8(d, _mm256_permutevar8x32_epi32(over, prev), linked), c, a);
    };
    r = round(round(r));
    for (int link = 2; link < 7; ++link) {
      const __m256i next = round(r);
      const bool settled = _mm256_movemask_epi8(_mm256_cmpeq_epi32(next, r)) == -1;
      r = next;
      if (settled) break;
    }
  }
  alignas(32) uint32_t out[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(out), r);
  // Stored in the pixels' order, the ones not drawn into a spare pixel.
  uint32_t spare;
  for (int i = 0; i < 8; ++i) *((drawnBits >> i) & 1 ? k.dst + offset[i] : &spare) = out[i];
}

// The groups of eight of a row, n pixels from sr, mr on, the first one's
// target column tx0.
template <int Mode>
__attribute__((target("avx2"))) void DisplaceRowAvx2(const DisplaceRow& k, const uint32_t* sr, const uint32_t* mr,
                                                     int64_t n, int32_t tx0, int32_t ty0) {
  for (int64_t i = 0; i + 8 <= n; i += 8) DisplaceEight<Mode>(k, sr + i, mr + i, tx0 + static_cast<int32_t>(i), ty0);
}
#endif

}  // namespace

int32_t DrawDisplacement(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t*, int32_t srcSurface,
                         const RECT* srcRect, const RECT*, const int32_t*, int32_t extra, int32_t, int32_t,
                         const int32_t* p, const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  if (!p || !dstRect || !srcRect) return 1;
  extra = RedirectExtraSurface(extra);
  if (!SurfaceExists(srcSurface) || !SurfaceExists(dstSurface) || !SurfaceExists(extra)) return 0;
  PixelSurface ss, ds, ms;
  if (!LockPixelSurface(srcSurface, &ss) || !LockPixelSurface(dstSurface, &ds) || !LockPixelSurface(extra, &ms))
    return 0;
  for (int i = 1; i <= 3; ++i)
    if (p[i] < 0 || p[i] > 8) return 1;
  const DataTableView t = LookupDataTable(p[0]);
  const int64_t entries = t.size / 8;
  if (!t.data || entries < 1) return 1;
  RECT c = clip ? *clip : SurfaceRect(ds);
  if (!IntersectInto(&c, SurfaceRect(ds))) return 1;
  // Source rows and columns that lie inside the source and mask surfaces.
  const int64_t sl = srcRect->left, st = srcRect->top;
  const int64_t x0 = std::max<int64_t>(sl, 0), y0 = std::max<int64_t>(st, 0);
  const int64_t x1 = std::min<int64_t>({srcRect->right, ss.width, ms.width});
  const int64_t y1 = std::min<int64_t>({srcRect->bottom, ss.height, ms.height});
  if (x0 >= x1 || y0 >= y1) return 1;
  const int32_t n1 = p[1], n2 = p[2], n3 = p[3];
  const uint32_t m1 = n1 ? 0xFFu >> (8 - n1) : 0, m2 = n2 ? 0xFFu >> (8 - n2) : 0, m3 = n3 ? 0xFFu >> (8 - n3) : 0;
  const int32_t s1 = 8 - n1, s2 = 8 - n2, s3 = 8 - n3;
  // Offsets beyond a byte's range all saturate the same way.
  const int32_t o1 = std::clamp(p[4], -256, 256), o2 = std::clamp(p[5], -256, 256), o3 = std::clamp(p[6], -256, 256);
  const BlendSetup bs = CellBlendSetup(toneOffsets, colourKey);
  const auto clampByte = [](int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
  // Source pixel sx of row y (rows sr, mr of the source and the mask) moved by
  // its table entry and blended by the mask rule: the reference every form
  // draws the pixels it does not do itself with.
  const auto displaceOne = [&](auto v, int64_t sx, int64_t y, const uint32_t* sr, const uint32_t* mr) {
    using V = decltype(v);
    const uint32_t q = mr[sx];
    const uint32_t b = static_cast<uint32_t>(clampByte(static_cast<int32_t>(q & 0xFF) + o1));
    const uint32_t g = static_cast<uint32_t>(clampByte(static_cast<int32_t>((q >> 8) & 0xFF) + o2));
    const uint32_t r = static_cast<uint32_t>(clampByte(static_cast<int32_t>((q >> 16) & 0xFF) + o3));
    const uint32_t index = ((b >> s1) & m1) | (((g >> s2) & m2) << n1) | (((r >> s3) & m3) << (n1 + n2));
    if (index >= entries) return;
    const uint8_t* e = t.data + 8 * static_cast<size_t>(index);
    const int32_t strength = e[3];
    if (strength == 0) return;
    int16_t dx, dy;
    std::memcpy(&dx, e + 4, 2);
    std::memcpy(&dy, e + 6, 2);
    const int64_t tx = dstRect->left + (sx - sl) + dx, ty = y + dy;
    if (tx < c.left || tx >= c.right || ty < c.top || ty >= c.bottom) return;
    RuleMPixel<V>(ds.Row(static_cast<int32_t>(ty)) + tx, sr[sx], strength, bs);
  };
#ifdef ZV_DISPLACE_AVX2
  // The vector form draws eight pixels at a time, its targets (any row's
  // and column's moved by any entry) in 32 bits; a source or mask that is
  // the destination is read as the reference reads it, pixel by pixel.
  const int64_t txLo = dstRect->left + (x0 - sl) - 32768, txHi = dstRect->left + (x1 - sl) + 32768;
  const int64_t tyLo = dstRect->top + (y0 - st) - 32768, tyHi = dstRect->top + (y1 - st) + 32768;
  const bool narrow = txLo > INT32_MIN && txHi < INT32_MAX && tyLo > INT32_MIN && tyHi < INT32_MAX &&
                      int64_t{ds.stride} * ds.height < (int64_t{1} << 31);
  if (EffectLaneImpl() == LaneImpl::Avx2 && narrow && ss.pixels != ds.pixels && ms.pixels != ds.pixels) {
    DisplaceRow k{{o1, o2, o3}, {s1, s2, s3}, n1, n1 + n2, {m1, m2, m3},
                  static_cast<int32_t>(std::min<int64_t>(entries, 1 << 24)), t.data, !bs.constantAlpha, bs.keyed, bs.toned, (bs.mode == BlendOpaque ? 255 : bs.amount) + 1, bs.key, {},
                  {}, c.left, c.top, c.right, c.bottom, ds.pixels, ds.stride};
    for (int i = 0; i < 4; ++i) k.toneWeight[i] = bs.toneWeight[i], k.toneOffset[i] = bs.toneOffset[i];
    auto blendAll = [&](auto mode) {
      constexpr int kMode = decltype(mode)::value;
      for (int64_t sy = y0; sy < y1; ++sy) {
        const int64_t y = dstRect->top + (sy - st);
        const uint32_t* sr = ss.Row(static_cast<int32_t>(sy));
        const uint32_t* mr = ms.Row(static_cast<int32_t>(sy));
        DisplaceRowAvx2<kMode>(k, sr + x0, mr + x0, x1 - x0, static_cast<int32_t>(dstRect->left + (x0 - sl)),
                               static_cast<int32_t>(y));
        int64_t sx = x0 + ((x1 - x0) & ~int64_t{7});
        // The last pixels of the row as the reference draws them.
        DispatchVariant(bs, [&](auto v) {
          for (; sx < x1; ++sx) displaceOne(v, sx, y, sr, mr);
        });
      }
    };
    if (bs.mode == BlendAdd) blendAll(std::integral_constant<int, BlendAdd>{});
    else if (bs.mode == BlendSubtract) blendAll(std::integral_constant<int, BlendSubtract>{});
    else blendAll(std::integral_constant<int, BlendAlpha>{});
    return 1;
  }
#endif
  DispatchVariant(bs, [&](auto v) {
    for (int64_t sy = y0; sy < y1; ++sy) {
      const int64_t y = dstRect->top + (sy - st);
      const uint32_t* sr = ss.Row(static_cast<int32_t>(sy));
      const uint32_t* mr = ms.Row(static_cast<int32_t>(sy));
      for (int64_t sx = x0; sx < x1; ++sx) displaceOne(v, sx, y, sr, mr);
    }
  });
  return 1;
}
