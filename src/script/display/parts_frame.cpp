// PartsBuilt: a frame picture of up to 16 parts, drawn row by row.
//
// The walk goes over runs, not single rows and columns: the first, the
// second, the repeated middle ones and the last.  A run whose part is absent
// is passed over at once (it does not move the pen), cells that lie wholly
// before the destination's left or top edge are stepped over in one move,
// and the walk ends at its right and bottom edges.  So the work is bounded by
// the destination's size, whatever the counts.
#include <algorithm>

#include "script/display/display.h"
#include "shell/core/checked.h"

namespace {

// Kind k (0 first, 1 second, 2 middle, 3 last) repeated `count` times; a
// frame with m middle rows has m + 3 rows.
struct Run {
  int kind;
  int64_t count;
};

int RunsOf(int32_t middle, Run out[4]) {
  const int64_t total = int64_t{middle} + 3;
  if (total <= 0) return 0;
  out[0] = {0, 1};
  if (total == 1) return 1;
  out[1] = {1, 1};
  if (total == 2) return 2;
  out[2] = {2, middle};
  out[3] = {3, 1};
  return 4;
}

// Cells of size `step` starting at `pen` that end at or before 0.
int64_t CellsBeforeZero(int64_t pen, int64_t step, int64_t count) {
  return pen >= 0 ? 0 : std::min(count, -pen / step);
}

}  // namespace

int ForEachPartsBlit(const PartsFrameRequest& q, void (*emit)(const PartsBlit& blit, void* context), void* context) {
  if (q.w <= 0 || q.h <= 0) return 0;
  Run rows[4], cols[4];
  const int rowRuns = RunsOf(q.m, rows), colRuns = RunsOf(q.n, cols);
  // Present parts lie side by side in part order: slot[i] is part i's place.
  int32_t slot[16];
  int present = 0;
  for (int i = 0; i < 16; ++i) slot[i] = (q.mask & (0x8000u >> i)) ? present++ : -1;
  const int64_t w = q.w, h = q.h;
  int count = 0;
  int64_t penY = q.y;
  for (int ri = 0; ri < rowRuns && penY < q.limitY; ++ri) {
    const int g = rows[ri].kind;
    if (((q.mask >> (12 - 4 * g)) & 0xF) == 0) continue;
    int64_t left = rows[ri].count;
    const int64_t above = CellsBeforeZero(penY, h, left);
    penY += above * h;
    left -= above;
    for (; left > 0 && penY < q.limitY; --left, penY += h) {
      int64_t penX = q.x;
      for (int ci = 0; ci < colRuns && penX < q.limitX; ++ci) {
        const int part = 4 * g + cols[ci].kind;
        if (slot[part] < 0) continue;
        int64_t across = cols[ci].count;
        const int64_t before = CellsBeforeZero(penX, w, across);
        penX += before * w;
        across -= before;
        const int64_t sx = int64_t{q.px} + int64_t{slot[part]} * w;
        for (; across > 0 && penX < q.limitX; --across, penX += w) {
          const PartsBlit b{RECT{checked::Sat32(sx), q.py, checked::Sat32(sx + w), checked::SatAdd(q.py, q.h)},
                            RECT{checked::Sat32(penX), checked::Sat32(penY), checked::Sat32(penX + w),
                                 checked::Sat32(penY + h)}};
          emit(b, context);
          ++count;
        }
      }
    }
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
