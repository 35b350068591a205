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
  int64_t entries;
  const uint8_t* table;
  bool perPixel, keyed, toned;
  int32_t m1;  // amount + 1 (256 in the opaque mode)
  uint32_t key;
  int16_t toneWeight[4], toneOffset[4];
  int64_t clipL, clipT, clipR, clipB;
};

// Eight source pixels of a row: each one's target (offset in the
// destination, -1 for none), toned colour and weight by the mask rule, in
// the order the pixels are drawn.  The blends themselves stay in order.
__attribute__((target("avx2"))) void DisplaceEight(const DisplaceRow& k, const uint32_t* sr, const uint32_t* mr,
                                                   int64_t tx0, int64_t ty0, int64_t stride, int64_t* target,
                                                   uint32_t* colour, int32_t* weight) {
  const __m256i zero = _mm256_setzero_si256(), byte = _mm256_set1_epi32(255);
  const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mr));
  auto channel = [&](int sh, int c) __attribute__((target("avx2"))) {
    const __m256i v = _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(q, sh), byte), _mm256_set1_epi32(k.o[c]));
    const __m256i clamped = _mm256_max_epi32(_mm256_min_epi32(v, byte), zero);
    return _mm256_and_si256(_mm256_srl_epi32(clamped, _mm_cvtsi32_si128(k.s[c])), _mm256_set1_epi32(static_cast<int>(k.m[c])));
  };
  const __m256i index = _mm256_or_si256(
      _mm256_or_si256(channel(0, 0), _mm256_sll_epi32(channel(8, 1), _mm_cvtsi32_si128(k.n1))),
      _mm256_sll_epi32(channel(16, 2), _mm_cvtsi32_si128(k.n12)));
  alignas(32) int32_t idx[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(idx), index);
  const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sr));
  __m256i c = src;
  if (k.toned) {
    const ToneAvx2 tone = MakeToneAvx2(k.toneWeight, k.toneOffset);
    c = _mm256_packus_epi16(ApplyToneAvx2(_mm256_unpacklo_epi8(src, zero), tone),
                            ApplyToneAvx2(_mm256_unpackhi_epi8(src, zero), tone));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(colour), c);
  const __m256i ca = _mm256_srli_epi32(c, 24);
  alignas(32) int32_t strength[8], ca8[8];
  for (int i = 0; i < 8; ++i) strength[i] = idx[i] < k.entries ? k.table[8 * static_cast<size_t>(idx[i]) + 3] : 0;
  const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(strength));
  const __m256i vp = k.perPixel
                         ? _mm256_srai_epi32(_mm256_max_epi32(_mm256_sub_epi32(_mm256_mullo_epi32(ca, v), _mm256_set1_epi32(1)), zero), 8)
                         : v;
  __m256i a = _mm256_srai_epi32(
      _mm256_max_epi32(_mm256_sub_epi32(_mm256_mullo_epi32(vp, _mm256_set1_epi32(k.m1)), _mm256_set1_epi32(1)), zero), 8);
  _mm256_store_si256(reinterpret_cast<__m256i*>(ca8), a);
  const __m256i keyHit = k.keyed ? _mm256_cmpeq_epi32(src, _mm256_set1_epi32(static_cast<int>(k.key))) : zero;
  alignas(32) int32_t skip[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(skip), keyHit);
  for (int i = 0; i < 8; ++i) {
    target[i] = -1;
    weight[i] = ca8[i];
    if (strength[i] == 0 || skip[i]) continue;
    const uint8_t* e = k.table + 8 * static_cast<size_t>(idx[i]);
    int16_t dx, dy;
    std::memcpy(&dx, e + 4, 2);
    std::memcpy(&dy, e + 6, 2);
    const int64_t tx = tx0 + i + dx, ty = ty0 + dy;
    if (tx < k.clipL || tx >= k.clipR || ty < k.clipT || ty >= k.clipB) continue;
    target[i] = ty * stride + tx;
  }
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
  // The vector form works out eight pixels' targets, colours and weights at
  // once, then blends them one by one in order; a source or mask that is
  // the destination is read as the reference reads it, pixel by pixel.
  if (EffectLaneImpl() == LaneImpl::Avx2 && ss.pixels != ds.pixels && ms.pixels != ds.pixels) {
    DisplaceRow k{{o1, o2, o3}, {s1, s2, s3}, n1, n1 + n2, {m1, m2, m3}, entries, t.data, !bs.constantAlpha,
                  bs.keyed, bs.toned, (bs.mode == BlendOpaque ? 255 : bs.amount) + 1, bs.key, {}, {},
                  c.left, c.top, c.right, c.bottom};
    for (int i = 0; i < 4; ++i) k.toneWeight[i] = bs.toneWeight[i], k.toneOffset[i] = bs.toneOffset[i];
    auto blendAll = [&](auto mode) {
      constexpr int kMode = decltype(mode)::value;
      int64_t target[8];
      uint32_t colour[8];
      int32_t weight[8];
      for (int64_t sy = y0; sy < y1; ++sy) {
        const int64_t y = dstRect->top + (sy - st);
        const uint32_t* sr = ss.Row(static_cast<int32_t>(sy));
        const uint32_t* mr = ms.Row(static_cast<int32_t>(sy));
        int64_t sx = x0;
        for (; sx + 8 <= x1; sx += 8) {
          DisplaceEight(k, sr + sx, mr + sx, dstRect->left + (sx - sl), y, ds.stride, target, colour, weight);
          for (int i = 0; i < 8; ++i)
            if (target[i] >= 0) ds.pixels[target[i]] = BlendAt<kMode>(ds.pixels[target[i]], colour[i], weight[i]);
        }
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
