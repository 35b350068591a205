// The grid of effect 20 as the draw works it out, shared by the reference
// draw and the counted one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "raster/pixelfx/pixelfx.h"

namespace mosaicgrid {

constexpr int32_t kCandidates = 256;                    // the candidate list
constexpr int64_t kMaxGridSteps = 8192;                 // grid steps across or down
constexpr int64_t kMaxCountedArea = int64_t{1} << 24;  // samples the counts cover


// Scratch memory kept between draws up to a size, so that a draw each frame
// does not fault its tables in afresh.
template <class T, int kTag>
struct Scratch {
  static constexpr size_t kKeep = size_t{8} << 20;  // bytes kept after a draw
  T* at = nullptr;
  size_t n = 0;
  static Scratch& Kept() {
    static Scratch kept;
    return kept;
  }
  // n elements, or null when they cannot be had.
  static T* Take(Scratch& own, size_t count) {
    Scratch& kept = Kept();
    if (kept.n >= count) {
      own = kept, kept = Scratch{};
      return own.at;
    }
    own.at = new (std::nothrow) T[count];
    own.n = own.at ? count : 0;
    return own.at;
  }
  // Back to the kept store (the larger of the two), or freed.
  static void Give(Scratch& own) {
    Scratch& kept = Kept();
    if (own.n * sizeof(T) <= kKeep && own.n > kept.n) std::swap(own, kept);
    delete[] own.at;
    own = Scratch{};
  }
};

// n elements of scratch for the length of a scope (at is null when they
// cannot be had).
template <class T, int kTag>
struct ScopedScratch {
  Scratch<T, kTag> store;
  T* at;
  explicit ScopedScratch(size_t n) : at(Scratch<T, kTag>::Take(store, n)) {}
  ~ScopedScratch() { Scratch<T, kTag>::Give(store); }
  ScopedScratch(const ScopedScratch&) = delete;
  ScopedScratch& operator=(const ScopedScratch&) = delete;
};

// Everything the grid draw needs, worked out by DrawMosaic: the grid, the
// windows, the clamp rectangle SR, the gate and the destination.
struct GridDraw {
  const PixelSurface* sample;
  RECT sr;
  int64_t W, H, e, f, qx, qy;           // grid cell size, phase and last grid steps
  int64_t sx, sy, sw, sh;               // the cell's source rectangle
  int64_t bx, by, offX, offY;           // sample base and window offset (p6, p7)
  int64_t ox, oy;                       // grid centre to destination
  int64_t nx, ny, stepX, stepY;         // window positions and sample steps
  uint32_t never;                       // p5
  const PixelSurface* gate;             // null without a gate surface
  int32_t outside;                      // p4
  uint32_t colourKey;
  RECT clip;
  uint32_t* outPixels;                  // the locked destination, or null
  int64_t outStride;
  RECT outRect;
  int32_t dstSurface;
};

// Whether the gate leaves the grid cell at centre (gx, gy) unsampled.
inline bool GatedAway(const GridDraw& g, int64_t gx, int64_t gy) {
  if (!g.gate) return false;
  const bool inside = gx >= g.sx && gx < g.sx + g.sw && gy >= g.sy && gy < g.sy + g.sh;
  const int32_t t = inside ? -1 : g.outside;
  if (t > 0) return false;
  if (t == 0) return true;
  // A centre outside the gate surface counts as a key pixel.
  if (gx < 0 || gy < 0 || gx >= g.gate->width || gy >= g.gate->height) return true;
  return g.gate->Row(static_cast<int32_t>(gy))[gx] == g.colourKey;
}

// Fills the grid cell at centre (gx, gy): a destination the pass holds
// locked through its pixels, as FillSurfaceRect fills it; any other through
// FillSurfaceRect.
inline void FillGridCell(const GridDraw& g, int64_t gx, int64_t gy, uint32_t colour) {
  RECT r{static_cast<int32_t>(std::clamp<int64_t>(gx + g.ox, INT32_MIN, INT32_MAX)),
         static_cast<int32_t>(std::clamp<int64_t>(gy + g.oy, INT32_MIN, INT32_MAX)),
         static_cast<int32_t>(std::clamp<int64_t>(gx + g.ox + g.W, INT32_MIN, INT32_MAX)),
         static_cast<int32_t>(std::clamp<int64_t>(gy + g.oy + g.H, INT32_MIN, INT32_MAX))};
  if (g.outPixels) {
    r.left = std::max({r.left, g.clip.left, g.outRect.left}), r.top = std::max({r.top, g.clip.top, g.outRect.top});
    r.right = std::min({r.right, g.clip.right, g.outRect.right});
    r.bottom = std::min({r.bottom, g.clip.bottom, g.outRect.bottom});
    if (r.left >= r.right || r.top >= r.bottom) return;
    for (int32_t y = r.top; y < r.bottom; ++y) {
      uint32_t* line = g.outPixels + static_cast<size_t>(y) * g.outStride;
      std::fill(line + r.left, line + r.right, colour);
    }
  } else if (IntersectInto(&r, g.clip)) {
    FillSurfaceRect(g.dstSurface, &r, colour);
  }
}

// A dense grid drawn from counts over the sample area widened by a window's
// reach, the same colours and Random calls as the reference; false (nothing
// drawn, the generator untouched) when its tables cannot be had.
bool DrawCountedGrid(const GridDraw& g);

}  // namespace mosaicgrid
