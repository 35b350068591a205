// Vertex fetch, transformation, ambient-only lighting and clipping.
#include <cmath>
#include <cstring>

#include "platform/d3d/pipeline.h"

namespace d3d {
namespace {

// Vectors are rows, so Multiply(a, b) gives the transform that applies a first and b second.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  return r;
}

float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }  // NaN -> 0

// Copied with memcpy because a vertex offset need not be aligned for a uint32_t; the value comes
// out in the host's byte order.
uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A vertex before the divide by w, where position, texture coordinates and colour all vary
// linearly along an edge, so one Lerp can cut them all. Colour channels stay on the 0..255 scale.
struct ClipVertex {
  double x, y, z, w;
  double u, v, b, g, r, a;
};

ClipVertex Lerp(const ClipVertex& p, const ClipVertex& q, double t) {
  auto l = [t](double a, double b) { return a + (b - a) * t; };
  return {l(p.x, q.x), l(p.y, q.y), l(p.z, q.z), l(p.w, q.w), l(p.u, q.u),
          l(p.v, q.v), l(p.b, q.b), l(p.g, q.g), l(p.r, q.r), l(p.a, q.a)};
}

// Distance to one clip plane: near (z >= 0), far (z <= w), and w above a
// small positive bound so the divide stays finite.
double PlaneDistance(const ClipVertex& c, int plane) {
  switch (plane) {
    case 0: return c.z;
    case 1: return c.w - c.z;
    default: return c.w - 1e-6;
  }
}

}  // namespace

// Turns the vertex format and device state into offsets, one combined matrix and lighting
// constants, which the drawing functions then read instead of DeviceState. The reader is reset
// first, so after a false return it holds nothing but defaults and fvf.
bool BuildVertexReader(const DeviceState& st, VertexReader* r) {
  *r = VertexReader{};
  r->fvf = st.fvf;
  if (FvfStride(st.fvf) == 0) return false;
  r->transformed = (st.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
  // Fields follow the position in a fixed order: diffuse, specular, texture coordinates. XYZRHW
  // with diffuse and one texture set puts the colour at 16 and the coordinates at 20.
  int off = r->transformed ? 16 : 12;
  if (st.fvf & D3DFVF_DIFFUSE) {
    r->colorOffset = off;
    off += 4;
  }
  // Specular is not read, but its four bytes still move the texture coordinates along.
  if (st.fvf & D3DFVF_SPECULAR) off += 4;
  if (st.fvf & D3DFVF_TEXCOUNT_MASK) r->texOffset = off;
  r->viewport = st.viewport;
  if (!r->transformed) {
    // World, then view, then projection: swapping any two would change where vertices land.
    r->wvp = Multiply(Multiply(st.world, st.view), st.projection);
    // Vertices without normals: only the ambient terms of the lighting
    // equation remain (N.L is zero).
    if (st.render[D3DRS_LIGHTING] && !(st.fvf & D3DFVF_NORMAL)) {
      r->lit = true;
      const uint32_t amb = st.render[D3DRS_AMBIENT];
      // The ambient state is packed with red in bits 16 to 23, and its top byte is ignored. The
      // sums may pass 1 once lights are added; clamping waits until the material and emissive
      // terms are in.
      float ar = ((amb >> 16) & 0xFF) / 255.0f, ag = ((amb >> 8) & 0xFF) / 255.0f, ab = (amb & 0xFF) / 255.0f;
      for (int i = 0; i < 8; ++i)
        if (st.lightEnabled[i]) {
          ar += st.light[i].ambient.r;
          ag += st.light[i].ambient.g;
          ab += st.light[i].ambient.b;
        }
      const bool colorVertex = st.render[D3DRS_COLORVERTEX] != 0;
      // With COLORVERTEX off, the source states are ignored and the material supplies everything.
      const uint32_t ambSrc = colorVertex ? st.render[D3DRS_AMBIENTMATERIALSOURCE] : D3DMCS_MATERIAL;
      // Ambient from the material, or from the vertex colour when asked.
      const Material& m = st.material;
      r->ambientLight[0] = ar;
      r->ambientLight[1] = ag;
      r->ambientLight[2] = ab;
      r->emissive[0] = m.emissive.r;
      r->emissive[1] = m.emissive.g;
      r->emissive[2] = m.emissive.b;
      // A per-vertex ambient colour can't be folded in here, so DrawTriangle finishes the sum. A
      // format without a diffuse colour falls back to the material, which gives one constant
      // colour for the whole draw.
      if (ambSrc == D3DMCS_COLOR1 && r->colorOffset >= 0) {
        r->ambientFromVertex = true;
      } else {
        r->litR = Clamp01(m.ambient.r * ar + m.emissive.r);
        r->litG = Clamp01(m.ambient.g * ag + m.emissive.g);
        r->litB = Clamp01(m.ambient.b * ab + m.emissive.b);
      }
      // Alpha has its own source, the diffuse one, independent of where the ambient colour comes
      // from.
      r->diffuseSource = colorVertex ? st.render[D3DRS_DIFFUSEMATERIALSOURCE] : D3DMCS_MATERIAL;
      r->materialDiffuseA = Clamp01(m.diffuse.a);
    }
  }
  return true;
}

namespace {

// A pre-transformed vertex as read; false for one that cannot be drawn.
bool ReadTransformed(const VertexReader& r, const uint8_t* in, ScreenVertex* out) {
  float p[4];
  std::memcpy(p, in, 16);
  for (float f : p)
    if (!std::isfinite(f)) return false;
  // The fourth float is 1/w, so zero or less has no place in front of the viewer.
  if (!(p[3] > 0.0f)) return false;
  // A format without a colour draws as opaque white, which leaves a modulated texture unchanged.
  const uint32_t c = r.colorOffset >= 0 ? ReadU32(in + r.colorOffset) : 0xFFFFFFFFu;
  float uv[2] = {0, 0};
  if (r.texOffset >= 0) std::memcpy(uv, in + r.texOffset, 8);
  if (!std::isfinite(uv[0]) || !std::isfinite(uv[1])) return false;
  *out = {p[0], p[1], p[2], p[3], uv[0], uv[1], double(c & 0xFF), double((c >> 8) & 0xFF),
          double((c >> 16) & 0xFF), double(c >> 24)};
  return true;
}

}  // namespace

// Checks whether two triangles can be handled together as a screen rectangle. Untransformed
// vertices, or one unusable corner among the six, give Triangles before PrepareScreenRect is
// called.
PairKind PrepareRectPair(const DrawSetup& s, const VertexReader& r, const uint8_t* const first[3],
                         const uint8_t* const second[3], ScreenRect* out) {
  if (!r.transformed) return PairKind::Triangles;
  // Read as ReadTransformed reads (the same vertices it would refuse are
  // refused), without turning anything into doubles yet.
  RectCorner c[6];
  uint32_t bad = 0;
  for (int i = 0; i < 6; ++i) {
    const uint8_t* in = i < 3 ? first[i] : second[i - 3];
    RectCorner& k = c[i];
    // Fills x, y, z and q in one copy, so RectCorner must keep these four floats adjacent and in
    // this order.
    std::memcpy(&k.x, in, 16);
    k.colour = r.colorOffset >= 0 ? ReadU32(in + r.colorOffset) : 0xFFFFFFFFu;
    float uv[2] = {0, 0};
    if (r.texOffset >= 0) std::memcpy(uv, in + r.texOffset, 8);
    k.u = uv[0], k.v = uv[1];
    const float f[6] = {k.x, k.y, k.z, k.q, k.u, k.v};
    for (float v : f) {
      uint32_t b;
      std::memcpy(&b, &v, 4);
      // A float whose exponent bits are all set is infinite or NaN: 1.0f is 0x3F800000 and passes,
      // infinity is 0x7F800000 and marks the pair bad.
      bad |= (b & 0x7F800000u) == 0x7F800000u;  // infinite or NaN
    }
    bad |= !(k.q > 0.0f);
  }
  if (bad) return PairKind::Triangles;
  return PrepareScreenRect(s, c, out);
}

void DrawTriangle(const DrawSetup& s, const VertexReader& r, const uint8_t* v0, const uint8_t* v1,
                  const uint8_t* v2) {
  const uint8_t* in[3] = {v0, v1, v2};
  if (r.transformed) {
    ScreenVertex out[3];
    for (int i = 0; i < 3; ++i)
      if (!ReadTransformed(r, in[i], &out[i])) return;
    // Flat shading takes the first vertex's colour, alpha included.
    if (s.flat)
      for (int i = 1; i < 3; ++i) {
        out[i].b = out[0].b; out[i].g = out[0].g; out[i].r = out[0].r; out[i].a = out[0].a;
      }
    DrawScreenTriangle(s, out[0], out[1], out[2]);
    return;
  }

  // Each of the three planes adds at most one corner to a convex polygon, so a triangle grows to
  // six at most and 12 slots suffice.
  ClipVertex poly[12], next[12];
  int n = 3;
  for (int i = 0; i < 3; ++i) {
    float p[3];
    std::memcpy(p, in[i], 12);
    const Matrix& m = r.wvp;
    ClipVertex& c = poly[i];
    // The input w is taken as 1, which is why row 3 of the matrix is added unscaled.
    c.x = double(p[0]) * m.m[0][0] + double(p[1]) * m.m[1][0] + double(p[2]) * m.m[2][0] + m.m[3][0];
    c.y = double(p[0]) * m.m[0][1] + double(p[1]) * m.m[1][1] + double(p[2]) * m.m[2][1] + m.m[3][1];
    c.z = double(p[0]) * m.m[0][2] + double(p[1]) * m.m[1][2] + double(p[2]) * m.m[2][2] + m.m[3][2];
    c.w = double(p[0]) * m.m[0][3] + double(p[1]) * m.m[1][3] + double(p[2]) * m.m[2][3] + m.m[3][3];
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z) || !std::isfinite(c.w)) return;
    uint32_t col = r.colorOffset >= 0 ? ReadU32(in[i] + r.colorOffset) : 0xFFFFFFFFu;
    if (r.lit) {
      float lr = r.litR, lg = r.litG, lb = r.litB;
      if (r.ambientFromVertex) {
        // Vertex red 255 with ambient 0.5 and emissive 0.25 gives 0.75, stored below as 191. The
        // clamp keeps each channel within its byte when packed.
        lr = Clamp01(((col >> 16) & 0xFF) / 255.0f * r.ambientLight[0] + r.emissive[0]);
        lg = Clamp01(((col >> 8) & 0xFF) / 255.0f * r.ambientLight[1] + r.emissive[1]);
        lb = Clamp01((col & 0xFF) / 255.0f * r.ambientLight[2] + r.emissive[2]);
      }
      const uint32_t a = (r.diffuseSource == D3DMCS_COLOR1 && r.colorOffset >= 0)
                             ? (col >> 24)
                             : uint32_t(r.materialDiffuseA * 255.0f + 0.5f);
      col = a << 24 | uint32_t(lr * 255.0f + 0.5f) << 16 | uint32_t(lg * 255.0f + 0.5f) << 8 |
            uint32_t(lb * 255.0f + 0.5f);
    }
    float uv[2] = {0, 0};
    if (r.texOffset >= 0) std::memcpy(uv, in[i] + r.texOffset, 8);
    if (!std::isfinite(uv[0]) || !std::isfinite(uv[1])) return;
    c.u = uv[0];
    c.v = uv[1];
    c.b = col & 0xFF;
    c.g = (col >> 8) & 0xFF;
    c.r = (col >> 16) & 0xFF;
    c.a = col >> 24;
  }
  // Done before clipping, so that corners created on a cut edge interpolate between equal colours
  // and stay flat.
  if (s.flat)
    for (int i = 1; i < 3; ++i) {
      poly[i].b = poly[0].b; poly[i].g = poly[0].g; poly[i].r = poly[0].r; poly[i].a = poly[0].a;
    }
  // Clips against one plane at a time, each pass working on the polygon the last one left. The
  // sides of the view are not clipped, so DrawScreenTriangle can receive points outside the
  // viewport.
  for (int plane = 0; plane < 3 && n >= 3; ++plane) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const ClipVertex& p = poly[i];
      const ClipVertex& q = poly[(i + 1) % n];
      const double dp = PlaneDistance(p, plane), dq = PlaneDistance(q, plane);
      if (dp >= 0) next[m++] = p;
      // The distances have different signs here, so the divisor is never zero. With dp = 1 and dq
      // = -3 the cut lies at t = 0.25.
      if ((dp >= 0) != (dq >= 0)) next[m++] = Lerp(p, q, dp / (dp - dq));
    }
    n = m;
    for (int i = 0; i < n; ++i) poly[i] = next[i];
  }
  if (n < 3) return;
  const Viewport& vp = r.viewport;
  ScreenVertex sv[12];
  for (int i = 0; i < n; ++i) {
    const ClipVertex& c = poly[i];
    const double q = 1.0 / c.w;
    // Maps -1..1 to the viewport with y flipped: in a 640 by 480 viewport at the origin, the
    // centre lands at (320, 240) and y/w = 1 on the top row. q takes the slot that 1/w has in
    // pre-transformed vertices.
    sv[i] = {vp.x + (c.x * q + 1.0) * vp.width * 0.5, vp.y + (1.0 - c.y * q) * vp.height * 0.5,
             vp.minZ + c.z * q * (vp.maxZ - vp.minZ), q, c.u, c.v, c.b, c.g, c.r, c.a};
  }
  // The clipped polygon is convex, so a fan from corner 0 covers it: five corners give three
  // triangles, all with the original winding.
  for (int i = 1; i + 1 < n; ++i) DrawScreenTriangle(s, sv[0], sv[i], sv[i + 1]);
}

}  // namespace d3d
