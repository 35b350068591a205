// Triangle setup, the fill rule, span walking and span shading.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d/pipeline.h"

namespace d3d {
namespace {

// Turns screen-space triangles and rectangles into shaded pixels. DrawScreenTriangle rejects
// unusable input, clips what reaches too far out and passes triangles to RasterLinear, which snaps
// the corners, has SetupPlanes build the attribute planes and calls ShadeSpan on the covered
// pixels of each row. ShadeSpan samples, combines, tests and blends in chunks. A pair of triangles
// forming a rectangle takes another way: PrepareScreenRect describes it and DrawPreparedRects
// shades it, through the fast loops or ShadeSpan. Pixel centres lie at whole coordinates
// throughout.
constexpr double kSub = 256.0;       // sub-pixel steps (24.8 fixed point)
// Keeps the integer edge arithmetic small: a corner 20000 pixels out snaps to 5120000, and the
// product of two such numbers is about 2.6e13, far inside 64 bits.
constexpr double kGuard = 16384.0;   // beyond this many pixels off the clip area, clip first

// C++ division truncates towards zero, which is wrong for coordinates left of or above the origin.
// -7 / 2 gives -3 with remainder -1; the signs of remainder and divisor differ, so the result
// becomes -4. `b` must not be zero.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b, r = a % b;
  return (r != 0 && ((r < 0) != (b < 0))) ? q - 1 : q;
}
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// A corner whose attributes can be interpolated linearly across the screen, which clipping and
// plane setup both assume.
struct LinearVertex {
  double x, y;
  double at[kAttrCount];
};

LinearVertex ToLinear(const ScreenVertex& v, bool perspective) {
  // Under perspective only value x 1/w is linear on the screen, so texture coordinates and colours
  // are scaled here and ShadeSpan divides them back. With u = 0.5 and q = 0.25 the stored value is
  // 0.125. Depth and q itself go in unscaled.
  const double k = perspective ? v.q : 1.0;
  return {v.x, v.y, {v.z, v.q, v.u * k, v.v * k, v.b * k, v.g * k, v.r * k, v.a * k}};
}

// One side in 1/256 pixel units: its direction, its starting corner and the fill-rule bias.
struct Edge {
  int64_t dx, dy, ax, ay, bias;
};

uint32_t PackColor(double b, double g, double r, double a) {
  // Adding one half before truncation rounds to nearest, so 127.5 becomes 128.
  auto q = [](double v) -> uint32_t { return v > 0.0 ? (v < 255.0 ? uint32_t(v + 0.5) : 255u) : 0u; };  // NaN -> 0
  return q(a) << 24 | q(r) << 16 | q(g) << 8 | q(b);
}

int64_t TexFixed(double t) {
  if (!(t > -kTexLimit)) t = -kTexLimit;  // also catches NaN
  if (t > kTexLimit) t = kTexLimit;
  // The limit of 2^30 texels times 2^32 is 2^62, which fits the signed result. Floor rather than
  // truncation keeps -0.25 in texel -1.
  return int64_t(std::floor(t * kFix));
}

}  // namespace

// Both ends are included and nothing is checked against the target here, so callers must pass a
// span already cut to the clip area.
void ShadeSpan(const DrawSetup& s, const TriSetup& t, int y, int x0, int x1) {
  uint32_t* dstRow = reinterpret_cast<uint32_t*>(s.target->Bits() + size_t(y) * s.target->Pitch());
  const double py = y;
  const SamplerSetup& s0 = s.sampler[0];
  const bool tex0 = s.stages.usesTexture[0], tex1 = s.stages.usesTexture[1];
  // Alpha, depth and stencil share one mask. Without them it stays null, which lets BlendSpan use
  // its unmasked loops.
  const bool needMask = s.fragment.alphaTest || s.depth;
  const bool identity = t.identity;
  // The depth and stencil rows are counted in elements of the buffer's width, the target row in
  // bytes of its pitch.
  float* depthRow = s.depth ? s.depth->depth.data() + size_t(y) * s.depth->width : nullptr;
  uint8_t* stencilRow = s.depth ? s.depth->stencil.data() + size_t(y) * s.depth->width : nullptr;

  // The common sprite: one texel per pixel, the texel itself as colour, no
  // tests: the whole span blends straight from the texture row.
  if (t.aligned && tex0 && !tex1 && identity && !needMask && s0.format == D3DFMT_A8R8G8B8) {
    const bool lin = t.filter == D3DTEXF_LINEAR;
    const double cu = t.p[kU].At(x0, py) * s0.width, cv = t.p[kV].At(x0, py) * s0.height;
    // Checked before the conversion to integer, which is undefined for values out of range; a NaN
    // fails the comparison too.
    if (std::fabs(cu) < kTexLimit && std::fabs(cv) < kTexLimit) {
      // A texel centre lies at a half, so for bilinear 10.5 becomes texel 10, and rounding absorbs
      // a small error on either side. Point sampling takes the texel the coordinate falls in.
      const int64_t ix = lin ? std::llround(cu - 0.5) : int64_t(std::floor(cu));
      const int64_t iy = lin ? std::llround(cv - 0.5) : int64_t(std::floor(cv));
      const int n = x1 - x0 + 1;
      // The whole span must lie inside the texture, because reading the row directly applies no
      // addressing mode.
      if (ix >= 0 && ix + n <= s0.width && iy >= 0 && iy < s0.height) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(s0.bits + size_t(iy) * s0.pitch) + ix;
        BlendSpan(s.fragment, row, nullptr, n, dstRow + x0);
        return;
      }
    }
  }

  // The local arrays hold kChunk pixels, so a span of 150 runs as 64, 64 and 22.
  for (int x = x0; x <= x1; x += kChunk) {
    const int n = std::min(kChunk, x1 - x + 1);
    alignas(16) uint32_t texel0[kChunk], texel1[kChunk], diffuse[kChunk], color[kChunk];
    alignas(16) int64_t tx[kChunk], ty[kChunk];
    alignas(16) float z[kChunk];
    uint8_t mask[kChunk];
    const double px = x;
    // Points at the colours to use next: a texture row, `texel0` or `color`. Null after sampling
    // means that no direct row was found and the texels are in `texel0`.
    const uint32_t* src = nullptr;

    if (tex0 || tex1) {
      if (!t.perspective) {
        const double u0 = t.p[kU].At(px, py), v0 = t.p[kV].At(px, py);
        const double du = t.p[kU].dx, dv = t.p[kV].dx;
        if (t.aligned && tex0 && !tex1) {
          // One texel per pixel: the texel row is the colour.
          // Bilinear at texel centres: the nearest centre; point: the texel
          // the centre falls in.
          const bool lin = t.filter == D3DTEXF_LINEAR;
          const double cu = u0 * s0.width, cv = v0 * s0.height;
          if (!(std::fabs(cu) < kTexLimit && std::fabs(cv) < kTexLimit)) goto generic;
          const int64_t ix = lin ? std::llround(cu - 0.5) : int64_t(std::floor(cu));
          const int64_t iy = lin ? std::llround(cv - 0.5) : int64_t(std::floor(cv));
          if (ix >= 0 && ix + n <= s0.width && iy >= 0 && iy < s0.height) {
            // Reading 32-bit texels is sound here because SetupPlanes sets `aligned` for the two
            // 32-bit formats alone.
            const uint32_t* row = reinterpret_cast<const uint32_t*>(s0.bits + size_t(iy) * s0.pitch) + ix;
            if (s0.format == D3DFMT_A8R8G8B8) {
              src = row;
            } else {
              // This format carries no alpha, so its top byte is forced to opaque.
              for (int i = 0; i < n; ++i) texel0[i] = row[i] | 0xFF000000u;
              src = texel0;
            }
          }
        }
      generic:
        // Also reached by an aligned chunk that leaves the texture, since the samplers apply the
        // addressing modes.
        if (!src) {
          for (int k = 0; k < 2; ++k) {
            if (!(k == 0 ? tex0 : tex1)) continue;
            const SamplerSetup& ss = s.sampler[k];
            const double a = u0 * ss.width, b = v0 * ss.height;
            // The coordinates change linearly, so if both ends are in range everything between
            // them is too, and stepping in fixed point cannot overflow.
            const double ae = (u0 + du * (n - 1)) * ss.width, be = (v0 + dv * (n - 1)) * ss.height;
            if (std::fabs(a) < kTexLimit && std::fabs(b) < kTexLimit && std::fabs(ae) < kTexLimit &&
                std::fabs(be) < kTexLimit && std::fabs(du * ss.width) < kTexLimit &&
                std::fabs(dv * ss.height) < kTexLimit) {
              const int64_t sx = int64_t(std::floor(a * kFix)), sy = int64_t(std::floor(b * kFix));
              // Rounding the step to nearest keeps its error within half of 2^-32 texel a pixel,
              // so the drift over a chunk of 64 is negligible.
              const int64_t stx = int64_t(std::floor(du * ss.width * kFix + 0.5));
              const int64_t sty = int64_t(std::floor(dv * ss.height * kFix + 0.5));
              // Point samples of one texel row wholly inside the texture:
              // no addressing needed.
              const int64_t lastX = (sx + stx * (n - 1)) >> 32, iy = sy >> 32;
              // With a constant row and a constant step, the first and last texel being inside
              // proves the same for those between.
              if (t.filter != D3DTEXF_LINEAR && sty == 0 && iy >= 0 && iy < ss.height && (sx >> 32) >= 0 &&
                  (sx >> 32) < ss.width && lastX >= 0 && lastX < ss.width) {
                ss.row(ss.bits + size_t(iy) * ss.pitch, sx, stx, n, k == 0 ? texel0 : texel1);
                continue;
              }
              for (int i = 0; i < n; ++i) {
                tx[i] = sx + stx * i;
                ty[i] = sy + sty * i;
              }
            } else {
              // Far-off or NaN coordinates are computed per pixel, and TexFixed brings them into
              // range.
              for (int i = 0; i < n; ++i) {
                tx[i] = TexFixed((u0 + du * i) * ss.width);
                ty[i] = TexFixed((v0 + dv * i) * ss.height);
              }
            }
            (t.filter == D3DTEXF_LINEAR ? ss.linear : ss.point)(ss, tx, ty, n, k == 0 ? texel0 : texel1);
          }
        }
      } else {
        double q = t.p[kQ].At(px, py), uq = t.p[kU].At(px, py), vq = t.p[kV].At(px, py);
        for (int k = 0; k < 2; ++k) {
          if (!(k == 0 ? tex0 : tex1)) continue;
          const SamplerSetup& ss = s.sampler[k];
          for (int i = 0; i < n; ++i) {
            const double qi = q + t.p[kQ].dx * i;
            // Undoes the scaling by 1/w: 0.125 at q = 0.25 gives 0.125 * 4 = 0.5. Where the plane
            // gives no positive q, the coordinate becomes 0 instead of infinite.
            const double inv = qi > 0 ? 1.0 / qi : 0.0;
            tx[i] = TexFixed((uq + t.p[kU].dx * i) * inv * ss.width);
            ty[i] = TexFixed((vq + t.p[kV].dx * i) * inv * ss.height);
          }
          (t.filter == D3DTEXF_LINEAR ? ss.linear : ss.point)(ss, tx, ty, n, k == 0 ? texel0 : texel1);
        }
      }
    }

    // A direct texel row that the stages would leave unchanged goes to the tests and blending
    // without a copy.
    if (!(src && identity)) {
      // Left null for a single colour, which tells RunStages to use `t.color`.
      const uint32_t* diff = nullptr;
      if (!t.constColor) {
        if (!t.perspective) {
          for (int i = 0; i < n; ++i) {
            // Evaluated from the absolute column rather than by adding steps, so a pixel's colour
            // does not depend on where its chunk began.
            const double xi = px + i;
            diffuse[i] = PackColor(t.p[kB].At(xi, py), t.p[kG].At(xi, py), t.p[kR].At(xi, py), t.p[kA].At(xi, py));
          }
        } else {
          for (int i = 0; i < n; ++i) {
            const double xi = px + i, q = t.p[kQ].At(xi, py), inv = q > 0 ? 1.0 / q : 0.0;
            diffuse[i] = PackColor(t.p[kB].At(xi, py) * inv, t.p[kG].At(xi, py) * inv, t.p[kR].At(xi, py) * inv,
                                   t.p[kA].At(xi, py) * inv);
          }
        }
        diff = diffuse;
      }
      if (identity && !src) {
        src = texel0;
      } else {
        RunStages(s.stages, src ? src : texel0, texel1, diff, t.color, n, color);
        src = color;
      }
    }

    const uint8_t* m = nullptr;
    if (needMask) {
      // The tests only clear bytes, so all pixels start as drawn. Alpha goes first: a pixel it
      // rejects must not change depth or stencil.
      std::memset(mask, 1, size_t(n));
      if (s.fragment.alphaTest) AlphaTest(s.fragment, src, n, mask);
      if (s.depth) {
        for (int i = 0; i < n; ++i) {
          z[i] = ClampedDepth(t.p[kZ].At(px + i, py));
        }
        DepthStencil(s.fragment, z, depthRow + x, stencilRow + x, n, mask);
      }
      m = mask;
    }
    BlendSpan(s.fragment, src, m, n, dstRow + x);
  }
}

namespace {

// A polygon clipped in screen space against the guard band, for triangles
// reaching far outside the target; attributes are linear here.
int ClipToGuard(const DrawSetup& s, LinearVertex* poly, int n) {
  // Cutting a convex polygon by one side adds at most one corner, so a triangle ends with at most
  // 3 + 4 = 7.
  LinearVertex tmp[16];
  // The cut lies two pixels outside the clip area, so the edges it creates are never visible.
  const double bounds[4] = {s.clipLeft - 2.0, s.clipTop - 2.0, s.clipRight + 2.0, s.clipBottom + 2.0};
  for (int side = 0; side < 4 && n >= 3; ++side) {
    // Distance to the current side, positive inside.
    auto dist = [&](const LinearVertex& v) {
      switch (side) {
        case 0: return v.x - bounds[0];
        case 1: return v.y - bounds[1];
        case 2: return bounds[2] - v.x;
        default: return bounds[3] - v.y;
      }
    };
    int m = 0;
    for (int i = 0; i < n && m < 15; ++i) {
      const LinearVertex& p = poly[i];
      const LinearVertex& q = poly[(i + 1) % n];
      const double dp = dist(p), dq = dist(q);
      // The kept corner goes out before the crossing that follows it, which preserves the winding.
      if (dp >= 0) tmp[m++] = p;
      if ((dp >= 0) != (dq >= 0) && m < 16) {
        // The distances have different signs, so the divisor is not zero. With 3 inside and -1
        // outside, the crossing is at 3 / 4 of the way from `p` to `q`.
        const double t = dp / (dp - dq);
        LinearVertex r;
        r.x = p.x + (q.x - p.x) * t;
        r.y = p.y + (q.y - p.y) * t;
        for (int a = 0; a < kAttrCount; ++a) r.at[a] = p.at[a] + (q.at[a] - p.at[a]) * t;
        tmp[m++] = r;
      }
    }
    n = m;
    std::copy(tmp, tmp + n, poly);
  }
  // Rounding may leave a new corner a hair outside a side: pull it in.
  for (int i = 0; i < n; ++i) {
    poly[i].x = std::clamp(poly[i].x, bounds[0], bounds[2]);
    poly[i].y = std::clamp(poly[i].y, bounds[1], bounds[3]);
  }
  return n;
}

// Attribute planes from the snapped positions, the filter of stage 0 and
// whether the texture maps one texel to a pixel.  False for degenerate
// planes.
bool SetupPlanes(const DrawSetup& s, const LinearVertex* const v[3], const int64_t x[3], const int64_t y[3],
                 bool perspective, bool constColor, uint32_t color, TriSetup* t) {
  t->perspective = perspective;
  t->constColor = constColor;
  t->color = color;
  // With a varying colour the stages cannot be reduced to the plain texel, so the question is
  // asked for a constant one only.
  t->identity = constColor && s.stages.IdentityFor(color);
  const double fx0 = x[0] / kSub, fy0 = y[0] / kSub;
  const double ex1 = (x[1] - x[0]) / kSub, ey1 = (y[1] - y[0]) / kSub;
  const double ex2 = (x[2] - x[0]) / kSub, ey2 = (y[2] - y[0]) / kSub;
  // Twice the signed area in square pixels. Both callers have turned away a zero area before this
  // point.
  const double det = ex1 * ey2 - ex2 * ey1;
  // An affine triangle of one colour reads no colour plane: they stay flat.
  const int attrs = constColor && !perspective ? kB : kAttrCount;
  for (int a = attrs; a < kAttrCount; ++a) t->p[a] = Plane{v[0]->at[a], 0.0, 0.0};
  for (int a = 0; a < attrs; ++a) {
    const double f0 = v[0]->at[a], d1 = v[1]->at[a] - f0, d2 = v[2]->at[a] - f0;
    Plane& p = t->p[a];
    // Solves for the gradient that fits all three corners. For (0,0), (10,0), (0,10) with u = 0,
    // 1, 0, det is 100, dx is 1 * 10 / 100 = 0.1 and dy is 0.
    p.dx = (d1 * ey2 - d2 * ey1) / det;
    p.dy = (d2 * ex1 - d1 * ex2) / det;
    p.c0 = f0 - p.dx * fx0 - p.dy * fy0;
    // A sliver can make the division overflow. RasterLinear then draws nothing, and
    // PrepareScreenRect falls back to separate triangles.
    if (!std::isfinite(p.dx) || !std::isfinite(p.dy) || !std::isfinite(p.c0)) return false;
  }

  // Filters: minification when one pixel covers more than one texel.
  t->filter = D3DTEXF_POINT;
  t->aligned = false;
  if (s.stages.usesTexture[0]) {
    const SamplerSetup& ss = s.sampler[0];
    double dudx = t->p[kU].dx, dudy = t->p[kU].dy, dvdx = t->p[kV].dx, dvdy = t->p[kV].dy;
    if (perspective) {
      // Dividing by the first corner's q only estimates the true gradient, but it serves here just
      // to choose one filter for the whole triangle.
      const double q = v[0]->at[kQ];
      dudx /= q; dudy /= q; dvdx /= q; dvdy /= q;
    }
    // Area in texels that one pixel covers. A texture shown at half size in both directions gives
    // 2 * 2 = 4 and takes the minification filter; the small tolerance keeps a one-to-one mapping
    // on the magnification side.
    const double scale = std::fabs(dudx * dvdy - dudy * dvdx) * ss.width * ss.height;
    t->filter = scale > 1.0 + 1e-9 ? ss.minFilter : ss.magFilter;
    // From here on the filter is either point or linear, so ShadeSpan needs to test for linear
    // alone.
    if (t->filter != D3DTEXF_LINEAR) t->filter = D3DTEXF_POINT;
    if (!perspective && (ss.format == D3DFMT_A8R8G8B8 || ss.format == D3DFMT_X8R8G8B8)) {
      const double sx = t->p[kU].dx * ss.width, sy = t->p[kV].dy * ss.height;
      // One pixel right is one texel right, one pixel down is one texel down, and there is no
      // skew.
      const bool unit = std::fabs(sx - 1.0) < 1e-9 && std::fabs(sy - 1.0) < 1e-9 &&
                        std::fabs(t->p[kU].dy * ss.width) < 1e-9 && std::fabs(t->p[kV].dx * ss.height) < 1e-9;
      if (unit && t->filter == D3DTEXF_LINEAR) {
        // Bilinear equals point only when pixel centres land on texel centres.
        const double cu = t->p[kU].At(0, 0) * ss.width - 0.5, cv = t->p[kV].At(0, 0) * ss.height - 0.5;
        // Testing the origin is enough: steps of one texel keep the same offset at the other
        // pixels.
        t->aligned = std::fabs(cu - std::round(cu)) < 1.0 / 65536 && std::fabs(cv - std::round(cv)) < 1.0 / 65536;
      } else {
        t->aligned = unit;
      }
    }
    if (!perspective && !t->aligned && t->filter == D3DTEXF_LINEAR) {
      // The same test for the other formats: at texel centres one texel a
      // pixel, bilinear is point sampling.
      const double sx = t->p[kU].dx * ss.width, sy = t->p[kV].dy * ss.height;
      const double cu = t->p[kU].At(0, 0) * ss.width - 0.5, cv = t->p[kV].At(0, 0) * ss.height - 0.5;
      // Changing the filter lets ShadeSpan use the row sampler, which it skips for bilinear.
      if (std::fabs(sx - 1.0) < 1e-9 && std::fabs(sy - 1.0) < 1e-9 && std::fabs(t->p[kU].dy * ss.width) < 1e-9 &&
          std::fabs(t->p[kV].dx * ss.height) < 1e-9 && std::fabs(cu - std::round(cu)) < 1.0 / 65536 &&
          std::fabs(cv - std::round(cv)) < 1.0 / 65536)
        t->filter = D3DTEXF_POINT;
    }
  }

  return true;
}

void RasterLinear(const DrawSetup& s, const LinearVertex* in[3], bool perspective, bool constColor, uint32_t color) {
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    // Snapping to integers makes the coverage tests exact, so triangles sharing corners agree
    // about their common edge.
    X[i] = std::llround(in[i]->x * kSub);
    Y[i] = std::llround(in[i]->y * kSub);
  }
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return;
  // Positive area: clockwise on the screen (y grows downwards).
  if (s.cull == D3DCULL_CCW && area < 0) return;
  if (s.cull == D3DCULL_CW && area > 0) return;
  // Swapping two corners makes the area positive, so the inside is the non-negative side of all
  // three edges.
  int order[3] = {0, 1, 2};
  if (area < 0) {
    std::swap(order[1], order[2]);
    area = -area;
  }
  const LinearVertex* v[3] = {in[order[0]], in[order[1]], in[order[2]]};
  int64_t x[3], y[3];
  for (int i = 0; i < 3; ++i) {
    x[i] = X[order[i]];
    y[i] = Y[order[i]];
  }

  Edge e[3];
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    e[i].dx = x[j] - x[i];
    e[i].dy = y[j] - y[i];
    e[i].ax = x[i];
    e[i].ay = y[i];
    // With this winding, left edges run upwards and top edges run to the right. A pixel centre
    // exactly on such an edge is drawn; on other edges the bias of -1 turns "at least 0" into
    // "above 0". Two triangles on either side of a shared edge therefore draw such a pixel once,
    // without gap or double blend.
    const bool topLeft = e[i].dy < 0 || (e[i].dy == 0 && e[i].dx > 0);
    e[i].bias = topLeft ? 0 : -1;
  }

  TriSetup t;
  if (!SetupPlanes(s, v, x, y, perspective, constColor, color, &t)) return;

  int64_t minY = std::min({y[0], y[1], y[2]}), maxY = std::max({y[0], y[1], y[2]});
  int64_t minX = std::min({x[0], x[1], x[2]}), maxX = std::max({x[0], x[1], x[2]});
  // Rows whose centres lie within the height: from 300 to 1000 in 1/256 units gives rows 2 to 3.
  int64_t rowStart = std::max<int64_t>(CeilDiv(minY, 256), s.clipTop);
  int64_t rowEnd = std::min<int64_t>(FloorDiv(maxY, 256), s.clipBottom - 1);
  const int64_t colMin = std::max<int64_t>(CeilDiv(minX, 256), s.clipLeft);
  const int64_t colMax = std::min<int64_t>(FloorDiv(maxX, 256), s.clipRight - 1);
  auto spanOf = [&](int64_t row, int64_t* lo, int64_t* hi) {
    const int64_t Y0 = row * 256;
    *lo = colMin;
    *hi = colMax;
    for (const Edge& ed : e) {
      // E(px) = C - k * px, inside when E >= 0.
      const int64_t C = ed.dx * (Y0 - ed.ay) + ed.dy * ed.ax + ed.bias;
      // Solving C - k * px >= 0 gives a left bound for negative `k` and a right bound for positive
      // `k`. With C = 1300 and k = 512 the quotient is 2.54, so the last column is 2.
      const int64_t k = ed.dy * 256;
      // A horizontal edge accepts or rejects the whole row; rejecting makes the span empty.
      if (k == 0) {
        if (C < 0) *lo = *hi + 1;
      } else if (k < 0) {
        *lo = std::max(*lo, CeilDiv(C, k));
      } else {
        *hi = std::min(*hi, FloorDiv(C, k));
      }
    }
  };
  if (!s.textured || t.aligned) {
    for (int64_t row = rowStart; row <= rowEnd; ++row) {
      int64_t lo, hi;
      spanOf(row, &lo, &hi);
      if (lo <= hi) ShadeSpan(s, t, int(row), int(lo), int(hi));
    }
    return;
  }
  // Rotated or scaled textures: bands of rows shaded in column blocks, so
  // the texels one block reads stay in the cache for the rows below it.
  constexpr int kBand = 8, kBlock = 64;
  for (int64_t band = rowStart; band <= rowEnd; band += kBand) {
    const int rows = int(std::min<int64_t>(kBand, rowEnd - band + 1));
    // These start crossed over, so the first row with pixels sets both ends.
    int64_t lo[kBand], hi[kBand], first = colMax + 1, last = colMin - 1;
    for (int r = 0; r < rows; ++r) {
      spanOf(band + r, &lo[r], &hi[r]);
      if (lo[r] <= hi[r]) {
        first = std::min(first, lo[r]);
        last = std::max(last, hi[r]);
      }
    }
    for (int64_t bx = first; bx <= last; bx += kBlock) {
      const int64_t bend = std::min(last, bx + kBlock - 1);
      for (int r = 0; r < rows; ++r) {
        // The row's span cut to this block; rows that miss the block are skipped. With the band
        // starting at column 10, a span of 10 to 100 is shaded as 10 to 73 and 74 to 100.
        const int64_t a = std::max(lo[r], bx), b = std::min(hi[r], bend);
        if (a <= b) ShadeSpan(s, t, int(band + r), int(a), int(b));
      }
    }
  }
}

}  // namespace

void DrawScreenTriangle(const DrawSetup& s, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
  const ScreenVertex* sv[3] = {&a, &b, &c};
  for (const ScreenVertex* v : sv) {
    // The test on q is written negated so that zero and negative values are both refused along
    // with the non-finite ones.
    if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z) || !std::isfinite(v->q) ||
        !(v->q > 0.0))
      return;
  }
  // Beyond a trillion pixels a double cannot place an edge to a pixel:
  // such triangles draw nothing.
  constexpr double kHuge = 1e12;
  for (const ScreenVertex* v : sv)
    if (std::fabs(v->x) > kHuge || std::fabs(v->y) > kHuge) return;
  // Equal 1/w at all corners makes the mapping affine, which saves a division per pixel and opens
  // the direct row paths.
  const bool perspective = !(a.q == b.q && a.q == c.q);
  const bool constColor = a.b == b.b && a.b == c.b && a.g == b.g && a.g == c.g && a.r == b.r && a.r == c.r &&
                          a.a == b.a && a.a == c.a;
  // Taken from the first corner, and used for shading only when `constColor` holds.
  const uint32_t color = PackColor(a.b, a.g, a.r, a.a);
  LinearVertex poly[16] = {ToLinear(a, perspective), ToLinear(b, perspective), ToLinear(c, perspective)};
  bool inside = true;
  for (int i = 0; i < 3; ++i)
    if (poly[i].x < s.clipLeft - kGuard || poly[i].x > s.clipRight + kGuard || poly[i].y < s.clipTop - kGuard ||
        poly[i].y > s.clipBottom + kGuard)
      inside = false;
  if (inside) {
    const LinearVertex* tri[3] = {&poly[0], &poly[1], &poly[2]};
    RasterLinear(s, tri, perspective, constColor, color);
    return;
  }
  // Keep the facing of the original triangle: clipping keeps the winding.
  const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
  // Culling is settled here on the unclipped triangle, in double precision, because its
  // coordinates may be too large for the snapped arithmetic.
  if (!(std::fabs(area) > 0.0) || !std::isfinite(area)) return;
  if (s.cull == D3DCULL_CCW && area < 0) return;
  if (s.cull == D3DCULL_CW && area > 0) return;
  const int n = ClipToGuard(s, poly, 3);
  // The pieces must not be culled again: a thin one may change its winding when its corners are
  // snapped.
  DrawSetup noCull = s;
  noCull.cull = D3DCULL_NONE;
  // A fan around corner 0: four corners give (0,1,2) and (0,2,3), and fewer than three give
  // nothing.
  for (int i = 1; i + 1 < n; ++i) {
    const LinearVertex* tri[3] = {&poly[0], &poly[i], &poly[i + 1]};
    RasterLinear(noCull, tri, perspective, constColor, color);
  }
}

// `out` may be partly written even when the answer is Triangles, so read it only after Rect.
PairKind PrepareScreenRect(const DrawSetup& s, const RectCorner c[6], ScreenRect* out) {
  // Read and checked as finite with 1/w above 0 (PrepareRectPair): one 1/w
  // and one colour, and within the guard band, or the triangles go one by
  // one.
  const RectCorner& a = c[0];
  bool ok = true;
  for (int i = 0; i < 6; ++i)
    ok &= c[i].q == a.q && c[i].colour == a.colour && std::fabs(double(c[i].x) - s.clipLeft) <= kGuard &&
          std::fabs(double(c[i].y) - s.clipTop) <= kGuard;
  if (!ok) return PairKind::Triangles;
  // Snapped corners.  The coordinates are floats within the guard band, so
  // x * 256 + 1/2 is exact and truncating it rounds half away from zero, as
  // llround does.
  int64_t X[6], Y[6];
  for (int i = 0; i < 6; ++i) {
    const double x = c[i].x, y = c[i].y;
    // For example -0.3 becomes -76.8, then -77.3, and truncates to -77.
    X[i] = int64_t(x * kSub + (x < 0 ? -0.5 : 0.5));
    Y[i] = int64_t(y * kSub + (y < 0 ? -0.5 : 0.5));
  }
  // Each half faces the camera the way the culling keeps, or draws nothing
  // (as the triangle loops would find).
  bool kept[2];
  for (int k = 0; k < 2; ++k) {
    const int o = 3 * k;
    const int64_t area = (X[o + 1] - X[o]) * (Y[o + 2] - Y[o]) - (X[o + 2] - X[o]) * (Y[o + 1] - Y[o]);
    kept[k] = !(area == 0 || (s.cull == D3DCULL_CCW && area < 0) || (s.cull == D3DCULL_CW && area > 0));
  }
  if (!kept[0] && !kept[1]) return PairKind::Nothing;
  // With one half culled only a triangle remains, which the rectangle loops cannot draw.
  if (!kept[0] || !kept[1]) return PairKind::Triangles;
  // Exactly two columns and two rows.
  const int64_t x0 = std::min({X[0], X[1], X[2]}), x1 = std::max({X[0], X[1], X[2]});
  const int64_t y0 = std::min({Y[0], Y[1], Y[2]}), y1 = std::max({Y[0], Y[1], Y[2]});
  if (x0 == x1 || y0 == y1) return PairKind::Triangles;
  auto corner = [&](int i) -> int {  // bit 0 right, bit 1 bottom; -1 off the corners
    const int cx = X[i] == x0 ? 0 : X[i] == x1 ? 1 : -1, cy = Y[i] == y0 ? 0 : Y[i] == y1 ? 1 : -1;
    // Codes 0 to 3 stand for top left, top right, bottom left and bottom right, so opposite
    // corners differ in both bits.
    return cx < 0 || cy < 0 ? -1 : cx | cy << 1;
  };
  int seen1 = 0, seen2 = 0;
  for (int i = 0; i < 3; ++i) {
    const int c1 = corner(i), c2 = corner(i + 3);
    if (c1 < 0 || c2 < 0) return PairKind::Triangles;
    seen1 |= 1 << c1;
    seen2 |= 1 << c2;
  }
  // Three corners each, the missing ones opposite: the halves of one diagonal.
  const int miss1 = 0xF & ~seen1, miss2 = 0xF & ~seen2;
  // Gives the corner number when exactly one bit is set, otherwise -1. If the first half misses
  // corner 3 and the second misses corner 0, 3 ^ 0 = 3 and they share a diagonal; a pair missing 3
  // and 1 gives 2 and is refused.
  auto single = [](int m) { return m == 1 ? 0 : m == 2 ? 1 : m == 4 ? 2 : m == 8 ? 3 : -1; };
  const int m1 = single(miss1), m2 = single(miss2);
  if (m1 < 0 || m2 < 0 || (m1 ^ m2) != 3) return PairKind::Triangles;
  const double b = a.colour & 0xFF, g = (a.colour >> 8) & 0xFF, r = (a.colour >> 16) & 0xFF, al = a.colour >> 24;
  LinearVertex lv[3];
  for (int i = 0; i < 3; ++i) lv[i] = {c[i].x, c[i].y, {c[i].z, c[i].q, c[i].u, c[i].v, b, g, r, al}};
  const LinearVertex* v[3] = {&lv[0], &lv[1], &lv[2]};
  TriSetup& t = out->t;
  // The planes come from the first half, as affine and of one colour, which is why the corners
  // above were filled without scaling by q.
  if (!SetupPlanes(s, v, X, Y, false, true, a.colour, &t)) return PairKind::Triangles;
  // The second half must lie on the same planes (an affine quad).
  for (int i = 3; i < 6; ++i) {
    const double px = X[i] / kSub, py = Y[i] / kSub;
    const double vals[3] = {c[i].u, c[i].v, c[i].z};
    const int attrs[3] = {kU, kV, kZ};
    // Allows an error of one millionth relative to the value's size: 2e-6 where u is 1. Beyond
    // that the halves map the texture or depth differently.
    for (int k = 0; k < 3; ++k)
      if (std::fabs(t.p[attrs[k]].At(px, py) - vals[k]) > 1e-6 * (1.0 + std::fabs(vals[k]))) return PairKind::Triangles;
  }
  // Pixel centres inside, left and top edges included.
  out->rowStart = std::max<int64_t>(CeilDiv(y0, 256), s.clipTop);
  // The bottom edge is excluded, matching the fill rule: an end at 2560 gives row 9, and a
  // rectangle starting at 2560 begins at row 10, so neighbours do not overlap. Clipping may leave
  // nothing, which DrawPreparedRects checks.
  out->rowEnd = std::min<int64_t>(CeilDiv(y1, 256) - 1, s.clipBottom - 1);
  out->colStart = std::max<int64_t>(CeilDiv(x0, 256), s.clipLeft);
  out->colEnd = std::min<int64_t>(CeilDiv(x1, 256) - 1, s.clipRight - 1);
  return PairKind::Rect;
}

bool SameScreenRect(const ScreenRect& a, const ScreenRect& b) {
  const TriSetup &p = a.t, &q = b.t;
  // The planes are compared as bytes, which is stricter than comparing numbers: 0.0 and -0.0 count
  // as different. A false here is harmless to the picture.
  return a.rowStart == b.rowStart && a.rowEnd == b.rowEnd && a.colStart == b.colStart && a.colEnd == b.colEnd &&
         p.perspective == q.perspective && p.constColor == q.constColor && p.color == q.color &&
         p.filter == q.filter && p.aligned == q.aligned && p.identity == q.identity &&
         std::memcmp(p.p, q.p, sizeof p.p) == 0;
}

bool SameCoverage(const ScreenRect& a, const ScreenRect& b) {
  return a.rowStart == b.rowStart && a.rowEnd == b.rowEnd && a.colStart == b.colStart && a.colEnd == b.colEnd;
}

void DrawPreparedRects(const DrawSetup& s, const ScreenRect* r, int count) {
  // Needs at least one rectangle, and looks at the first alone because all must share its
  // coverage.
  if (r[0].colStart > r[0].colEnd || r[0].rowStart > r[0].rowEnd) return;
  // The fallback finishes one rectangle before starting the next, so a later pass blends over what
  // the earlier one left.
  if (!(s.rect.usable && RasterFastLoops() && ShadeRectFast(s, r, count)))
    for (int k = 0; k < count; ++k)
      for (int64_t row = r[k].rowStart; row <= r[k].rowEnd; ++row)
        ShadeSpan(s, r[k].t, int(row), int(r[k].colStart), int(r[k].colEnd));
  // What the depth buffer holds now: the rectangles' depths where they drew.
  if (s.depth && s.fragment.depthWrite)
    for (int k = 0; k < count; ++k) {
      const Plane& pz = r[k].t.p[kZ];
      // A flat plane has one depth, clamped as ShadeSpan clamps it. Taking the minimum can only
      // lower the floor, so it stays a lower bound even if some pixels failed the test. A sloped
      // plane has no single depth, so the floor is marked unknown.
      if (pz.dx == 0.0 && pz.dy == 0.0) s.depth->floor = std::min(s.depth->floor, ClampedDepth(pz.c0));
      else s.depth->floorKnown = false;
    }
}


}  // namespace d3d
