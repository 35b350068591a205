// PartsBuilt: a frame picture of up to 16 parts, drawn row by row.
#include "script/display/display.h"

int ForEachPartsBlit(const PartsFrameRequest& q, void (*emit)(const PartsBlit& blit, void* context), void* context) {
  if (q.w <= 0 || q.h <= 0) return 0;
  const int64_t rows = int64_t{q.m} + 3, cols = int64_t{q.n} + 3;
  if (rows <= 0 || cols <= 0) return 0;
  // Present parts lie side by side in part order: slot[i] is part i's place.
  int32_t slot[16];
  int present = 0;
  for (int i = 0; i < 16; ++i) slot[i] = (q.mask & (0x8000u >> i)) ? present++ : -1;
  int count = 0;
  int64_t penY = q.y;
  for (int64_t r = 0; r < rows && penY < q.limitY; ++r) {
    const int g = r == 0 ? 0 : r == 1 ? 1 : r <= q.m + 1 ? 2 : 3;
    if (((q.mask >> (12 - 4 * g)) & 0xF) == 0) continue;
    int64_t penX = q.x;
    for (int64_t j = 0; j < cols && penX < q.limitX; ++j) {
      const int part = 4 * g + (j == 0 ? 0 : j == 1 ? 1 : j <= q.n + 1 ? 2 : 3);
      if (slot[part] < 0) continue;
      const int64_t sx = int64_t{q.px} + int64_t{slot[part]} * q.w;
      const PartsBlit b{RECT{static_cast<int32_t>(sx), q.py, static_cast<int32_t>(sx + q.w), q.py + q.h},
                        RECT{static_cast<int32_t>(penX), static_cast<int32_t>(penY), static_cast<int32_t>(penX + q.w),
                             static_cast<int32_t>(penY + q.h)}};
      emit(b, context);
      ++count;
      penX += q.w;
    }
    penY += q.h;
  }
  return count;
}

int PlanPartsFrame(const PartsFrameRequest& q, PartsBlit* out, int cap) {
  struct Sink {
    PartsBlit* out;
    int cap, n;
  } sink{out, cap, 0};
  return ForEachPartsBlit(
      q,
      [](const PartsBlit& b, void* c) {
        Sink& s = *static_cast<Sink*>(c);
        if (s.n < s.cap) s.out[s.n] = b;
        ++s.n;
      },
      &sink);
}

int DrawPartsFrame(int32_t dst, int32_t x, int32_t y, int32_t parts, int32_t px, int32_t py, int32_t w, int32_t h,
                   uint32_t mask, int32_t n, int32_t m) {
  SurfaceSlot* d = GetSurfaceSlot(dst);
  if (!d || !GetSurfaceSlot(parts)) return 0;
  // Cells that start past the destination's right or bottom edge would be
  // clipped away whole: the walk stops there, so a huge count cannot stall.
  const PartsFrameRequest q{x, y, px, py, w, h, mask, n, m, d->width, d->height};
  const int32_t surfaces[2] = {parts, dst};
  return ForEachPartsBlit(
      q,
      [](const PartsBlit& b, void* c) {
        const int32_t* s = static_cast<const int32_t*>(c);
        BlitSurfaceRect(s[0], &b.src, s[1], &b.dst, 0x00FFFFFF);
      },
      const_cast<int32_t*>(surfaces));
}
