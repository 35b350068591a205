// The quads of one text window: every visible layer of every character,
// once per decoration copy, in the order they are drawn.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "graphics/glyph/glyph.h"
#include "graphics/glyph/glyph_internal.h"

namespace {

int ClampExtent(int v) {
  return v < -kMaxDecorationExtent ? -kMaxDecorationExtent : v > kMaxDecorationExtent ? kMaxDecorationExtent : v;
}

uint32_t ScaleAlpha(uint32_t colour, float factor) {
  float a = std::ceil(static_cast<float>(colour >> 24) * factor);
  if (!(a > 0.0f)) a = 0.0f;  // also NaN
  if (a > 255.0f) a = 255.0f;
  return (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << 24);
}

bool Flush(GlyphBatch& b) {
  if (b.pendingQuads == 0) return true;
  bool ok = b.flush ? b.flush(b.context, b) : true;
  b.triangles += static_cast<int32_t>(b.pendingQuads * 2);
  b.pendingQuads = 0;
  return ok;
}

bool AllTransparent(const uint32_t (&diffuse)[4]) {
  return ((diffuse[0] | diffuse[1] | diffuse[2] | diffuse[3]) >> 24) == 0;
}

// True when the box [x0, x1] × [y0, y1] lies wholly outside the batch's
// clip rectangle, with `margin` pixels to spare for the rasteriser's edge
// rule and for rounding.  NaN never counts as outside.
bool OutsideClip(const GlyphBatch& b, double x0, double y0, double x1, double y1, double margin) {
  return x1 < b.clipLeft - margin || x0 > b.clipRight + margin || y1 < b.clipTop - margin ||
         y0 > b.clipBottom + margin;
}

// Every layer of one character; false when the batch gave up.  The copies
// of a decoration block that cannot change a pixel (wholly off the target,
// or transparent under the text states) are passed over: a block is up to
// 33 × 33 copies of up to five layers of every character, and a script may
// leave thousands of characters on a window, most of them off screen or
// faded out.
bool EmitLayer(const TextGroup& g, const CharObject& o, int layer, GlyphBatch& b) {
  if (o.layerFlags[layer] & 0x80000000u) return true;
  const uint32_t* corners = o.vertexColours[layer];
  if (((corners[0] | corners[1] | corners[2] | corners[3]) >> 24) == 0) return true;

  float hw = o.layerScale[layer][0] * o.width * 0.5f;
  float hh = o.layerScale[layer][1] * o.height * 0.5f;
  float cx = o.layerPosition[layer][0] + g.positionX + hw;
  float cy = o.layerPosition[layer][1] + g.positionY + hh;
  float c = std::cos(o.layerAngle[layer]), s = std::sin(o.layerAngle[layer]);

  uint16_t index = o.layerDecoration[layer];
  const DecorationEntry& e = g.decorations[index < kDecorationEntries ? index : 0];
  const int16_t* own = o.layerExtents[layer];
  int sum[4];
  for (int k = 0; k < 4; ++k) sum[k] = ClampExtent(e.extents[k] + own[k]);
  float radius = 0.0f;
  for (int k = 0; k < 4; ++k) {
    float v = static_cast<float>(std::abs(sum[k]));
    if (v > 0.0f && (radius == 0.0f || v < radius)) radius = v;
  }
  if (radius == 0.0f) radius = 1.0f;
  float dirX = std::isfinite(e.directionX) ? e.directionX : 0.0f;
  float dirY = std::isfinite(e.directionY) ? e.directionY : 0.0f;
  float alpha = std::isfinite(e.alphaFactor) ? e.alphaFactor : 1.0f;

  // One colour for every copy unless copies fade with their distance.
  uint32_t diffuse[4];
  for (int q = 0; q < 4; ++q) diffuse[q] = ScaleAlpha(corners[q], alpha);
  if (b.alphaTested && alpha >= 0.0f && AllTransparent(diffuse)) return true;
  // A copy off a non-finite centre or size is never drawn.
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(hw) || !std::isfinite(hh)) return true;
  // The whole block: the copies' offsets are linear in (i, j), so the
  // corners of the (i, j) range bound them.  The margin covers the float
  // rounding of the vertices, which grows with the size of their terms.
  if (std::isfinite(c) && std::isfinite(s)) {
    double ex = std::fabs(double(hw) * c) + std::fabs(double(hh) * s);
    double ey = std::fabs(double(hw) * s) + std::fabs(double(hh) * c);
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    for (int i : {-sum[0], sum[1]})
      for (int j : {-sum[2], sum[3]}) {
        double px = double(cx) + double(i) * dirX - double(j) * dirY;
        double py = double(cy) + double(i) * dirY + double(j) * dirX;
        lo[0] = std::min(lo[0], px), hi[0] = std::max(hi[0], px);
        lo[1] = std::min(lo[1], py), hi[1] = std::max(hi[1], py);
      }
    double size = std::fabs(double(cx)) + std::fabs(double(cy)) +
                  double(kMaxDecorationExtent) * 2.0 * (std::fabs(double(dirX)) + std::fabs(double(dirY))) + ex + ey;
    double margin = 2.0 + size * 1e-5;
    if (std::isfinite(margin) && OutsideClip(b, lo[0] - ex, lo[1] - ey, hi[0] + ex, hi[1] + ey, margin)) return true;
  }

  int mode = layer == 4 ? 1 : 0;
  if (mode != b.mode) {
    if (!Flush(b)) return false;
    if (b.setMode) b.setMode(b.context, mode);
    b.mode = mode;
  }
  const float cornerDx[4] = {-hw, hw, -hw, hw};  // TL, TR, BL, BR
  const float cornerDy[4] = {-hh, -hh, hh, hh};
  const float cornerU[4] = {o.u0, o.u1, o.u0, o.u1};
  const float cornerV[4] = {o.v0, o.v0, o.v1, o.v1};
  static const int kOrder[6] = {2, 0, 3, 1, 3, 0};  // (BL, TL, BR), (TR, BR, TL)
  // Copies on one place (a direction of 0, or offsets lost in rounding) draw
  // the same quad again and again; past 255 of them nothing changes (see
  // GlyphBatch::blendsOver).
  const int longestRun = b.blendsOver ? 255 : INT_MAX;
  float lastX[4] = {}, lastY[4] = {};
  uint32_t lastDiffuse[4] = {};
  int run = 0;

  for (int j = -sum[2]; j <= sum[3]; ++j) {
    for (int i = -sum[0]; i <= sum[1]; ++i) {
      if (alpha < 0.0f) {
        float d = std::sqrt(static_cast<float>(i * i + j * j));
        float factor = -alpha * (1.0f - d / radius);
        for (int q = 0; q < 4; ++q) diffuse[q] = ScaleAlpha(corners[q], factor);
        if (b.alphaTested && AllTransparent(diffuse)) continue;
      }
      float ox = cx + static_cast<float>(i) * dirX + static_cast<float>(j) * -dirY;
      float oy = cy + static_cast<float>(i) * dirY + static_cast<float>(j) * dirX;
      if (!std::isfinite(ox) || !std::isfinite(oy) || !std::isfinite(hw) || !std::isfinite(hh)) continue;
      float x[4], y[4];
      for (int q = 0; q < 4; ++q) {
        float dx = cornerDx[q], dy = cornerDy[q];
        x[q] = ox + dx * c + dy * s;
        y[q] = oy + -dx * s + dy * c;
      }
      if (OutsideClip(b, std::min({x[0], x[1], x[2], x[3]}), std::min({y[0], y[1], y[2], y[3]}),
                      std::max({x[0], x[1], x[2], x[3]}), std::max({y[0], y[1], y[2], y[3]}), 2.0f))
        continue;
      if (run > 0 && std::memcmp(x, lastX, sizeof x) == 0 && std::memcmp(y, lastY, sizeof y) == 0 &&
          std::memcmp(diffuse, lastDiffuse, sizeof diffuse) == 0) {
        if (++run > longestRun) continue;
      } else {
        std::memcpy(lastX, x, sizeof x);
        std::memcpy(lastY, y, sizeof y);
        std::memcpy(lastDiffuse, diffuse, sizeof diffuse);
        run = 1;
      }
      GlyphVertex* v = b.vertices + static_cast<size_t>(b.pendingQuads) * 6;
      for (int k = 0; k < 6; ++k) {
        int q = kOrder[k];
        v[k].x = x[q];
        v[k].y = y[q];
        v[k].z = 0.0f;
        v[k].rhw = 1.0f;
        v[k].diffuse = diffuse[q];
        v[k].specular = 0;
        v[k].u = cornerU[q];
        v[k].v = cornerV[q];
      }
      if (++b.pendingQuads >= b.capacityQuads && !Flush(b)) return false;
    }
  }
  return true;
}

}  // namespace

int32_t EmitTextWindowQuads(GlyphTextRenderer& r, int32_t group, GlyphBatch& b) {
  b.triangles = 0;
  b.pendingQuads = 0;
  if (group < 0 || static_cast<uint32_t>(group) >= r.groupCount || !b.vertices || b.capacityQuads == 0) return 0;
  const TextGroup& g = r.groups[group];
  if (g.stateFlags & kGroupHidden) return 0;
  uint32_t n = r.objectCount;
  uint32_t* listA = new (std::nothrow) uint32_t[n ? n : 1];
  int32_t* listB = new (std::nothrow) int32_t[n ? n : 1];
  if (!listA || !listB) {
    delete[] listA;
    delete[] listB;
    return 0;
  }
  uint32_t countA = 0, countB = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const CharObject& o = r.objects[i];
    if (o.key[0] == 0 || o.group != group) continue;
    listA[countA++] = i;
    bool seen = false;
    for (uint32_t k = 0; k < countB && !seen; ++k) seen = listB[k] == o.subId;
    if (!seen) listB[countB++] = o.subId;
  }
  bool going = true;
  for (uint32_t s = 0; s < countB && going; ++s)
    for (int layer = kCharLayers - 1; layer >= 0 && going; --layer)
      for (uint32_t k = 0; k < countA && going; ++k) {
        const CharObject& o = r.objects[listA[k]];
        if (o.subId == listB[s]) going = EmitLayer(g, o, layer, b);
      }
  if (going) Flush(b);
  delete[] listA;
  delete[] listB;
  return b.triangles;
}
