// Effect 18: every source pixel sent to its own target by the displacement
// map entry that the mask colour at its position selects, blended by the mask
// rule with the entry's strength.  Only source pixels inside both the source
// and the mask surface are read, only map entries the table holds are used,
// and only targets inside the clip and the destination are written.
#include <algorithm>
#include <cstring>

#include "raster/pixelfx/pixelfx.h"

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
  DispatchVariant(bs, [&](auto v) {
    using V = decltype(v);
    for (int64_t sy = y0; sy < y1; ++sy) {
      const int64_t y = dstRect->top + (sy - st);
      const uint32_t* sr = ss.Row(static_cast<int32_t>(sy));
      const uint32_t* mr = ms.Row(static_cast<int32_t>(sy));
      for (int64_t sx = x0; sx < x1; ++sx) {
        const uint32_t q = mr[sx];
        const uint32_t b = static_cast<uint32_t>(clampByte(static_cast<int32_t>(q & 0xFF) + o1));
        const uint32_t g = static_cast<uint32_t>(clampByte(static_cast<int32_t>((q >> 8) & 0xFF) + o2));
        const uint32_t r = static_cast<uint32_t>(clampByte(static_cast<int32_t>((q >> 16) & 0xFF) + o3));
        const uint32_t index = ((b >> s1) & m1) | (((g >> s2) & m2) << n1) | (((r >> s3) & m3) << (n1 + n2));
        if (index >= entries) continue;
        const uint8_t* e = t.data + 8 * static_cast<size_t>(index);
        const int32_t strength = e[3];
        if (strength == 0) continue;
        int16_t dx, dy;
        std::memcpy(&dx, e + 4, 2);
        std::memcpy(&dy, e + 6, 2);
        const int64_t tx = dstRect->left + (sx - sl) + dx, ty = y + dy;
        if (tx < c.left || tx >= c.right || ty < c.top || ty >= c.bottom) continue;
        RuleMPixel<V>(ds.Row(static_cast<int32_t>(ty)) + tx, sr[sx], strength, bs);
      }
    }
  });
  return 1;
}
