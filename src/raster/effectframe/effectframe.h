// What every software effect shares: reaching the locked 32-bit pixels of a
// slot, the rectangle step, the blend setup of the drawn cell, the per-pixel
// forms of the alpha rules for each blend variant, and the data tables and
// switches the effects read from the layers above (through hooks those layers
// install at start-up).
//
// Every effect is a RasterOp; RASTER_OP_ARGS names its fifteen arguments.
#pragma once

#include <cstdint>

#include "graphics/graphics.h"
#include "graphics/lanes/lanes.h"

#define RASTER_OP_ARGS                                                                                  \
  int32_t dstSurface, const RECT *dstRect, const RECT *clip, const int32_t *dstWeights,               \
      int32_t srcSurface, const RECT *srcRect, const RECT *srcBounds, const int32_t *srcWeights,      \
      int32_t extra, int32_t zero10, int32_t zero11, const int32_t *params, const int32_t *toneOffsets, \
      int32_t zero14, uint32_t colourKey
#define RASTER_OP_PASS                                                                              \
  dstSurface, dstRect, clip, dstWeights, srcSurface, srcRect, srcBounds, srcWeights, extra, zero10, \
      zero11, params, toneOffsets, zero14, colourKey

// ---------------------------------------------------------------------------
// Hooks to the script engine, which owns the data tables and the message
// layer's smoothing switch.

struct DataTableView {
  int32_t size;         // bytes
  const uint8_t* data;  // null when the entry is empty or the number names none
};
using DataTableLookupFn = DataTableView (*)(int32_t number);
extern DataTableLookupFn DataTableLookupHook;
// The entry, or {0, null} for a number outside the store or no hook.
DataTableView LookupDataTable(int32_t number);
// Records index first..first+count-1 of size recordSize that lie inside the
// table: the number of whole records from `first` on (0 when first < 0).
int32_t RecordsInTable(const DataTableView& t, int32_t recordSize, int32_t first);

using SmoothingOffFn = int32_t (*)();
extern SmoothingOffFn TextSmoothingOffHook;
bool TextSmoothingIsOff();

// ---------------------------------------------------------------------------
// Surfaces.

struct PixelSurface {
  uint32_t* pixels;
  int32_t stride;  // pixels per row
  int32_t width, height;
  uint32_t* Row(int32_t y) const { return pixels + static_cast<int64_t>(y) * stride; }
};

// A third surface named by the extra value: the screen (1001) stands for
// the work frame being drawn, as it does for the destination and source.
int32_t RedirectExtraSurface(int32_t number);

// True when the slot exists (an effect's "empty slot" test).
bool SurfaceExists(int32_t number);
// Locks the slot (it stays locked) and describes its visible pixels.  False
// when the slot is empty, cannot be locked, or does not hold 4-byte pixels:
// the effects draw only on 32-bit surfaces.
bool LockPixelSurface(int32_t number, PixelSurface* out);
inline RECT SurfaceRect(const PixelSurface& s) { return RECT{0, 0, s.width, s.height}; }

// Intersection in place; true when not empty.
bool IntersectInto(RECT* r, const RECT& bounds);
inline bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Steps 1 to 3 of the common rectangle step: the drawn rectangle is the
// source's size at the destination's left and top, the source clipped to its
// bounds and the destination to the clip, each moving the other.  False when
// nothing is left.
bool PrepareEffectRects(const RECT* dstRect, const RECT* clip, const RECT* srcRect, const RECT* srcBounds, RECT* s,
                        RECT* d);
// Keeps a pair of equal-sized rectangles inside their surfaces, moving the
// other one with each; false when nothing is left.
bool KeepPairInside(RECT* s, RECT* d, const PixelSurface& src, const PixelSurface& dst);

// ---------------------------------------------------------------------------
// The blend setup of the drawn cell (CurrentDrawCell): its flags, tone
// strength, amount, mode and key; comparedKey is argument 15.

BlendSetup CellBlendSetup(const int32_t* toneOffsets, uint32_t comparedKey);

// Which lane implementation the row kernels of the effects use: the fastest
// one unless a test or benchmark asks for another.
LaneImpl EffectLaneImpl();
void SetEffectLaneImpl(LaneImpl impl);
void ResetEffectLaneImpl();

// Rule B with the pixel blended over b instead of the destination: the
// result of RuleBPixel(&b, ...) written to *d.
template <class V>
inline void RuleBPixelOver(uint32_t* d, uint32_t b, uint32_t src, const BlendSetup& s) {
  RuleBPixel<V>(&b, src, s);
  *d = b;
}

// Rule M for one pixel with mask value v (0..255): the keyed skip, the tone,
// then a = AlphaTimesAmount(v', m) with m = 255 for the opaque mode.
template <class V>
inline void RuleMPixel(uint32_t* d, uint32_t src, int32_t v, const BlendSetup& s) {
  if constexpr (V::keyed) {
    if (src == s.key) return;
  }
  uint32_t p = src;
  if constexpr (V::toned) p = TonedPixel(p, s);
  int32_t vp = v;
  if constexpr (V::perPixel) {
    const int32_t prod = static_cast<int32_t>(p >> 24) * v;
    vp = prod == 0 ? 0 : (prod - 1) >> 8;
  }
  const int32_t m = V::mode == BlendOpaque ? 255 : s.amount;
  *d = BlendAt<V::mode>(*d, p, AlphaTimesAmount(vp, m));
}

// Rule C for a computed colour c with lanes already toned (unclamped):
// a = (c.A * (m + 1)) >> 8, the blend of the lanes.
inline uint32_t RuleCPixel(uint32_t d, const PixelLanes& c, int32_t a, int32_t mode) {
  return BlendPixelLanes(d, c, a, mode);
}

// ---------------------------------------------------------------------------
// Row helpers on top of the lanes folder's kernels.

// Blends n source pixels onto dst with the setup's rule B kernel; with
// `aliased` (source and destination are one surface) strictly pixel by
// pixel in order, so a row reads what it has already written.
void BlendRowRuleB(uint32_t* dst, const uint32_t* src, int32_t n, const BlendSetup& s, bool aliased);

// Collects pixels of one destination row whose source samples are read one
// by one, and hands runs of neighbouring destination pixels to the rule B
// kernel.  Aliased rows are blended at once, pixel by pixel.
class RuleBRowGather {
 public:
  RuleBRowGather(uint32_t* dstRow, const BlendSetup& s, bool aliased) : dstRow_(dstRow), s_(s), aliased_(aliased) {}
  ~RuleBRowGather() { Flush(); }
  void Put(int32_t x, const uint32_t* srcPixel) {
    if (aliased_) {
      BlendRowRuleB(dstRow_ + x, srcPixel, 1, s_, true);
      return;
    }
    if (n_ == kChunk || (n_ > 0 && x != start_ + n_)) Flush();
    if (n_ == 0) start_ = x;
    buf_[n_++] = *srcPixel;
  }
  void Flush() {
    if (n_ > 0) BlendRowRuleB(dstRow_ + start_, buf_, n_, s_, false);
    n_ = 0;
  }

 private:
  static constexpr int32_t kChunk = 256;
  uint32_t* dstRow_;
  const BlendSetup& s_;
  bool aliased_;
  int32_t start_ = 0, n_ = 0;
  uint32_t buf_[kChunk];
};
