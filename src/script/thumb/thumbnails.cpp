// Thumbnails: a surface shrunk by a box filter into a small 3-byte picture,
// and such a picture drawn back into a surface.
#include <cstring>
#include <vector>

#include "script/page/page.h"
#include "script/save/save.h"
#include "script/save/snapshot.h"
#include "script/thumb/thumb.h"
#include "script/thumb/thumb_internal.h"

// Shrinks surfaces into two small picture buffers, draws such pictures back, and ties the buffers
// to the page snapshot. ScaleSurfaceToRgb24 picks evenly spread sample points, sums them per
// output pixel and divides. The save picture is written first and then copied into a snapshot; a
// restore copies the other way, into both buffers. InstallThumbnails has to run before the
// snapshot code can reach these services through its hooks.
uint8_t SaveThumbnail[kThumbnailBytes];
uint8_t PreviewThumbnail[kThumbnailBytes];
int32_t ThumbnailSourceSurface = -1;

namespace {

constexpr int32_t kScreenWidth = 800, kScreenHeight = 600;

// The first three bytes of a pixel as a 32-bit surface holds them; 16-bit
// pixels are widened from their own format.
void ReadPixel(const SurfaceSlot& s, const uint8_t* px, uint8_t out[3]) {
  if (s.bytesPerPixel >= 3) {
    out[0] = px[0], out[1] = px[1], out[2] = px[2];
    return;
  }
  // The two bytes are joined low byte first.
  uint32_t v = uint32_t(px[0]) | uint32_t(px[1]) << 8;
  if (s.desc.format == FormatR5G6B5) {
    // Scaling by 255/31 maps the full 31 to 255, and 16 to 131.
    out[0] = static_cast<uint8_t>((v & 31) * 255 / 31);
    out[1] = static_cast<uint8_t>((v >> 5 & 63) * 255 / 63);
    out[2] = static_cast<uint8_t>((v >> 11 & 31) * 255 / 31);
  } else {
    // Any other two-byte format is read as four bits a channel: 15 * 17 is 255 and 8 * 17 is 136.
    // The top four bits are ignored.
    out[0] = static_cast<uint8_t>((v & 15) * 17);
    out[1] = static_cast<uint8_t>((v >> 4 & 15) * 17);
    out[2] = static_cast<uint8_t>((v >> 8 & 15) * 17);
  }
}

// Sample positions along one axis: count samples over `span` pixels.
void SamplePositions(int32_t count, int32_t span, std::vector<int32_t>* out) {
  out->resize(static_cast<size_t>(count));
  // Whole steps plus a carried remainder avoid fractions. 224 samples over 800 pixels give step 3,
  // rest 128 and a starting error of 112, so the positions run 0, 4, 7, 11. With count no larger
  // than span, the last position stays below span.
  int32_t pos = 0, err = count / 2;
  const int32_t step = span / count, rest = span % count;
  for (int32_t i = 0; i < count; ++i) {
    (*out)[static_cast<size_t>(i)] = pos;
    pos += step;
    err += rest;
    if (err >= count) {
      err -= count;
      ++pos;
    }
  }
}

}  // namespace

int ScaleSurfaceToRgb24(uint8_t* buffer, int32_t surface, int32_t w, int32_t h, int32_t sx, int32_t sy) {
  // The products are taken in 64 bits so that large arguments cannot wrap past the test. Passing
  // it also bounds the later 32-bit products and keeps the sample count within the span. On this
  // failure the buffer is not touched.
  if (!buffer || w <= 0 || w >= kScreenWidth || h <= 0 || h >= kScreenHeight || sx <= 0 || sy <= 0 ||
      sx > kScreenWidth || sy > kScreenHeight || int64_t{w} * sx > kScreenWidth || int64_t{h} * sy > kScreenHeight)
    return 0;
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
  const SurfaceSlot* s = GetSurfaceSlot(surface);
  const uint8_t* pixels = s ? LockSurfaceSlot(surface, 1) : nullptr;
  // ReadPixel needs at least two bytes a pixel.
  if (!s || !pixels || s->bytesPerPixel < 2) {
    std::memset(buffer, 0, bytes);
    return 0;
  }
  std::vector<int32_t> cols, rows;
  SamplePositions(w * sx, kScreenWidth, &cols);
  SamplePositions(h * sy, kScreenHeight, &rows);
  // Holds one output row, three running sums a pixel. Even 800 x 600 samples of 255 add up to
  // 122400000, which fits 32 bits.
  std::vector<uint32_t> sums(static_cast<size_t>(w) * 3);
  // The divisor counts samples outside the surface too: two of four samples at 255 give 510 / 4 =
  // 127.
  const uint32_t samples = static_cast<uint32_t>(sx * sy);
  for (int32_t r = 0; r < h * sy; ++r) {
    const int32_t y = rows[static_cast<size_t>(r)];
    if (y < s->height) {
      const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(s->pitch);
      for (int32_t c = 0; c < w * sx; ++c) {
        const int32_t x = cols[static_cast<size_t>(c)];
        if (x >= s->width) break;  // columns only grow: the rest is black
        uint8_t v[3];
        ReadPixel(*s, row + static_cast<size_t>(x) * static_cast<size_t>(s->bytesPerPixel), v);
        // With sx = 2, sample columns 0 and 1 both add to output pixel 0.
        uint32_t* sum = &sums[static_cast<size_t>(c / sx) * 3];
        sum[0] += v[0], sum[1] += v[1], sum[2] += v[2];
      }
    }
    // This stands outside the height test so that rows below a smaller surface are still written,
    // as black.
    if ((r + 1) % sy == 0) {
      uint8_t* out = buffer + static_cast<size_t>(r / sy) * static_cast<size_t>(w) * 3;
      for (size_t i = 0; i < sums.size(); ++i) out[i] = static_cast<uint8_t>(sums[i] / samples);
      std::fill(sums.begin(), sums.end(), 0u);
    }
  }
  return 1;
}

int DrawRgb24ToSurface(int32_t surface, int32_t x, int32_t y, const uint8_t* buffer, int32_t w, int32_t h) {
  const SurfaceSlot* s = GetSurfaceSlot(surface);
  if (!buffer || !s) return 0;
  uint8_t* pixels = LockSurfaceSlot(surface, 1);
  if (!pixels) return 0;
  const int32_t bpp = s->bytesPerPixel;
  for (int32_t i = 0; i < h; ++i) {
    // The sum is 64-bit because a position near the 32-bit limit plus the offset would overflow.
    const int64_t py = int64_t{y} + i;
    if (py < 0) continue;
    if (py >= s->height) break;
    uint8_t* row = pixels + static_cast<size_t>(py) * static_cast<size_t>(s->pitch);
    for (int32_t j = 0; j < w; ++j) {
      const int64_t px = int64_t{x} + j;
      if (px < 0) continue;
      if (px >= s->width) break;
      // The source index uses the unclipped i and j, so a picture at x = -10 starts with its
      // column 10 at the surface's left edge.
      const uint8_t* src = buffer + (static_cast<size_t>(i) * static_cast<size_t>(w) + static_cast<size_t>(j)) * 3;
      uint8_t* d = row + static_cast<size_t>(px) * static_cast<size_t>(bpp);
      if (bpp == 2) {
        uint32_t v = 0xF000u | uint32_t(src[2] * 15 / 255) << 8 | uint32_t(src[1] * 15 / 255) << 4 |
                     uint32_t(src[0] * 15 / 255);
        d[0] = static_cast<uint8_t>(v), d[1] = static_cast<uint8_t>(v >> 8);
      } else if (bpp == 3) {
        d[0] = src[0], d[1] = src[1], d[2] = src[2];
      } else if (bpp == 4) {
        // The picture has no fourth byte, so it is filled with 255.
        d[0] = src[0], d[1] = src[1], d[2] = src[2], d[3] = 255;
      }
    }
  }
  return 1;
}

namespace {

// The low bit of FrameSurfaceIndex picks one of two neighbouring slots; the back buffer stands in
// while that slot does not exist.
int32_t ShownFrame() {
  int32_t frame = SoftwareFrameSlots + (FrameSurfaceIndex & 1);
  return GetSurfaceSlot(frame) ? frame : BackBufferSlot;
}

void CopyThumbnailInto(uint32_t* snapshot) {
  // SnapThumbnail counts 32-bit words, not bytes, because the snapshot is a uint32_t array.
  std::memcpy(snapshot + SnapThumbnail, SaveThumbnail, sizeof SaveThumbnail);
}

}  // namespace

int CaptureSaveThumbnail() {
  // Before that point both the buffer and the snapshot keep what they hold.
  if (!PageStarted) return 0;
  // The frame shown last is already rendered: shrinking it needs no extra
  // pass of the loop in the middle of an update step.
  ScaleSurfaceToRgb24(SaveThumbnail, ShownFrame(), kThumbnailWidth, kThumbnailHeight, 2, 2);
  CopyThumbnailInto(CurrentPageSnapshot);
  return 1;
}

int32_t ShownFrameOr(int32_t surface) { return surface == BackBufferSlot ? ShownFrame() : surface; }

void ResetThumbnails() {
  std::memset(SaveThumbnail, 0, sizeof SaveThumbnail);
  std::memset(PreviewThumbnail, 0, sizeof PreviewThumbnail);
  ThumbnailSourceSurface = -1;
}

void InstallThumbnails() {
  SnapshotBlockHooks[SnapBlockThumbnail].capture = [](uint32_t* s) {
    s[SnapThumbnailSource] = static_cast<uint32_t>(ThumbnailSourceSurface);
    // Scaling overwrites SaveThumbnail, so it has to come before the copy into the snapshot.
    ScaleSurfaceToRgb24(SaveThumbnail, ThumbnailSourceSurface, kThumbnailWidth, kThumbnailHeight, 2, 2);
    CopyThumbnailInto(s);
  };
  SnapshotBlockHooks[SnapBlockThumbnail].validate = [](const uint32_t* s) {
    int32_t v = static_cast<int32_t>(s[SnapThumbnailSource]);
    // -1 is the start value and therefore valid. The restore hook stores the number without a test
    // of its own.
    return v >= -1 && v < SurfaceSlotCount;
  };
  SnapshotBlockHooks[SnapBlockThumbnail].restore = [](const uint32_t* s) {
    ThumbnailSourceSurface = static_cast<int32_t>(s[SnapThumbnailSource]);
    std::memcpy(SaveThumbnail, s + SnapThumbnail, sizeof SaveThumbnail);
    std::memcpy(PreviewThumbnail, s + SnapThumbnail, sizeof PreviewThumbnail);
  };
  TheSnapshotServices.previewThumbnail = [](const uint32_t* s) {
    // Only the preview changes here; the save picture and the source surface stay as they are.
    std::memcpy(PreviewThumbnail, s + SnapThumbnail, sizeof PreviewThumbnail);
  };
  TheSnapshotServices.colourFilter = [](int32_t slot, int32_t level, int32_t mode, const uint8_t values[12]) {
    int32_t params[12];
    // The bytes are widened to the int curves ApplyColorFilter takes. ColorFilterParams is not
    // changed, and the slot is both source and target.
    for (int i = 0; i < 12; ++i) params[i] = values[i];
    ApplyColorFilter(slot, nullptr, slot, nullptr, level, mode, params);
  };
}
