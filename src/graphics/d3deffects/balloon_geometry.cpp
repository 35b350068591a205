// The balloon's outline, shape tables and tail, computed before anything is
// drawn so that the op only fills buffers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/d3deffects/balloon.h"
#include "graphics/d3dops/d3dops.h"
#include "graphics/placement/placement.h"
#include "platform/d3dx/d3dx.h"

// Computes the vertices of a balloon around a sprite before any drawing happens.
// BuildBalloonGeometry walks the sprite's rectangle, moves each point by two blended shape tables
// read through EffectTableHook, and projects the result to pixels for screen placement or leaves
// it in the sprite's plane for world placement. For a tail it finds the apex, casts two vectors
// from it towards the centre, and splices the apex into the outline where they cross it.
// CurrentDrawMatrices and CameraAspect must already be set for the sprite.
EffectTableFn EffectTableHook = nullptr;

namespace {

using d3d::Matrix;

// The outline starts an eighth of a turn back from the middle of the top edge, which is the top
// left corner.
constexpr float kTwoPi = 6.2831855f;
constexpr float kQuarterPi = 0.7853982f;
// Any of the low eight bits of p[8] asks for a tail; the next bit aims it at the sprite numbered
// p[9].
constexpr int32_t kTailDraw = 0xFF, kTailAtSprite = 0x100;

// Entries (factor - 1, offset) after a header of three ints, the third
// counting the ints that follow it.
struct ShapeTable {
  const uint8_t* entries = nullptr;
  int64_t count = 0;
};

// The third header int, n, moves the start of the entries to 12 + 4n. With n = 2 and a size of 36,
// entries start at byte 20 and there are two; a partial one at the end is ignored. The sum is in
// 64 bits so that a huge n fails the size test, and a bad table reads as empty.
ShapeTable ReadShapes(int32_t number) {
  const EffectTableView t = EffectTableHook ? EffectTableHook(number) : EffectTableView{0, nullptr};
  if (!t.data || t.size < 12) return {};
  int32_t n;
  // Copied bytewise because the table data need not be aligned.
  std::memcpy(&n, t.data + 8, 4);
  const int64_t start = 12 + 4 * int64_t{n};
  if (n < 0 || start > t.size) return {};
  return {t.data + start, (t.size - start) / 8};
}

// Entries outside the table leave the point where the rectangle puts it.
float ShapeFactor(const ShapeTable& s, int64_t e, float length) {
  if (e < 0 || e >= s.count) return 1.0f;
  float v[2];
  std::memcpy(v, s.entries + 8 * e, 8);
  // Multiplying a point at distance L by this factor puts it at L * (1 + v[0]) + v[1]. With L =
  // 50, v[0] = 0.1 and v[1] = 5 the factor is 1.2 and the distance 60. At length 0 the offset has
  // no direction and is left out.
  float f = v[0] + 1;
  if (length > 0 && v[1] != 0) f += v[1] / length;
  return f;
}

// D3DX uses row vectors, so the world matrix comes first and the projection last.
Matrix Wvp(const float* world, const float* view, const float* projection) {
  Matrix wv, m;
  d3dx::D3DXMatrixMultiply(&wv, reinterpret_cast<const Matrix*>(world), reinterpret_cast<const Matrix*>(view));
  d3dx::D3DXMatrixMultiply(&m, &wv, reinterpret_cast<const Matrix*>(projection));
  return m;
}

// Returns the point before the division by w, so callers have to test w for zero themselves.
d3dx::Vector4 Transform(float x, float y, float z, const Matrix& m) {
  const d3dx::Vector4 in{x, y, z, 1};
  d3dx::Vector4 out;
  d3dx::D3DXVec4Transform(&out, &in, &m);
  return out;
}

struct Vec2 {
  float x, y;
};
float Length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// The screen placement's apex, in pixels: a screen sprite's position, any
// other sprite's origin projected, or (0, 0); then the offset.
Vec2 ScreenApex(const CellDrawParams& c, const int32_t* p, float* scale) {
  Vec2 apex{0, 0};
  *scale = c.positionScale;
  // A number outside the cell range, or one without a cell, gives no target, and the offset then
  // counts from (0, 0).
  const CellDrawParams* target = (p[8] & kTailAtSprite) && p[9] >= 0 && p[9] < CellCount ? LookupCell(p[9]) : nullptr;
  if (target) {
    if (target->flags & CellFlagScreenPlacement) {
      apex = {static_cast<float>(target->x) * target->positionScale, static_cast<float>(target->y) * target->positionScale};
      *scale = target->positionScale;
    } else {
      Matrix w, v, pr;
      GetCellMatrices(&w, &v, &pr, target);
      Matrix wv, m;
      d3dx::D3DXMatrixMultiply(&wv, &w, &v);
      d3dx::D3DXMatrixMultiply(&m, &wv, &pr);
      const d3dx::Vector4 t = Transform(0, 0, 0, m);
      if (t.w != 0) apex = {t.x / t.w, t.y / t.w / CameraAspect};
    }
  }
  // The offset uses the scale chosen above. A screen target at x = 100 with scale 2 and an offset
  // of 10 gives 220. The caller reuses that scale for the gap in p[14].
  apex.x += static_cast<float>(p[10]) * *scale;
  apex.y += static_cast<float>(p[11]) * *scale;
  return apex;
}

// The world placement's apex in the sprite's own plane: the target projected,
// then the line through it at two depths taken back through the sprite's
// inverse and met with z = 0.  False when there is no such point.
bool WorldApex(const CellDrawParams& c, const int32_t* p, const Matrix& m, Vec2* apex) {
  const float px = static_cast<float>(p[10]), py = static_cast<float>(p[11]), pz = static_cast<float>(p[12]);
  float q[3] = {0, 0, 0};
  const CellDrawParams* target = (p[8] & kTailAtSprite) && p[9] >= 0 && p[9] < CellCount ? LookupCell(p[9]) : nullptr;
  if (target && (target->flags & CellFlagScreenPlacement)) {
    const SurfaceSlot* back = GetSurfaceSlot(BackBufferSlot);
    const float hw = static_cast<float>((back ? back->width : 800) / 2);
    const float hh = static_cast<float>((back ? back->height : 600) / 2);
    // Turns pixels into the -1..1 range: on an 800-wide back buffer, x = 500 with an offset of 100
    // and scale 1 gives (600 - 400) / 400 = 0.5.
    q[0] = ((static_cast<float>(target->x) + px) * target->positionScale - hw) / hw;
    q[1] = ((static_cast<float>(target->y) + py) * target->positionScale - hh) / hh;
  } else {
    d3dx::Vector4 t;
    if (target) {
      Matrix w, v, pr;
      GetCellMatrices(&w, &v, &pr, target);
      Matrix wv, tm;
      d3dx::D3DXMatrixMultiply(&wv, &w, &v);
      d3dx::D3DXMatrixMultiply(&tm, &wv, &pr);
      const float s = target->positionScale;
      // With a target the offset is a point in that sprite's own space; without one it is a point
      // in the world.
      t = Transform(px * s, py * s, pz * s, tm);
    } else {
      Matrix vp;
      d3dx::D3DXMatrixMultiply(&vp, reinterpret_cast<const Matrix*>(CurrentDrawMatrices.view),
                               reinterpret_cast<const Matrix*>(CurrentDrawMatrices.projection));
      const float s = c.positionScale;
      t = Transform(px * s, py * s, pz * s, vp);
    }
    if (t.w == 0) return false;
    q[0] = t.x / t.w, q[1] = t.y / t.w, q[2] = t.z / t.w;
  }
  Matrix inv;
  float det = 0;
  if (!d3dx::D3DXMatrixInverse(&inv, &det, &m) || det == 0) return false;
  // Both points project to the same spot on the screen, so they lie on one line of sight, now
  // expressed in the sprite's space.
  const d3dx::Vector4 a = Transform(q[0], q[1], q[2], inv), b = Transform(q[0], q[1], q[2] + 1, inv);
  if (a.w == 0 || b.w == 0) return false;
  const float az = a.z / a.w, bz = b.z / b.w;
  // A line parallel to the sprite's plane has no crossing. The negated test also rejects NaN.
  if (!(std::fabs(bz - az) > 1e-12f)) return false;
  // Solves for z = 0 along the line: az = 6 and bz = 2 give t = 1.5, which lies beyond b and is
  // still accepted.
  const float t = -az / (bz - az);
  apex->x = a.x / a.w + t * (b.x / b.w - a.x / a.w);
  apex->y = a.y / a.w + t * (b.y / b.w - a.y / a.w);
  return std::isfinite(apex->x) && std::isfinite(apex->y);
}

// Where apex + t r crosses edge a..b with t and u in 0..1.
bool Hit(Vec2 apex, Vec2 r, const BalloonPoint& a, const BalloonPoint& b, Vec2* at) {
  const Vec2 e{b.x - a.x, b.y - a.y}, d{a.x - apex.x, a.y - apex.y};
  // Zero when the edge and the vector are parallel or either has no length.
  const float det = e.x * r.y - r.x * e.y;
  if (det == 0) return false;
  const float t = (e.x * d.y - d.x * e.y) / det;
  const float u = (r.x * d.y - r.y * d.x) / det;
  if (!(t >= 0 && t <= 1 && u >= 0 && u <= 1)) return false;
  *at = {apex.x + t * r.x, apex.y + t * r.y};
  return true;
}

Vec2 Turn(Vec2 v, float a) {
  const float cs = std::cos(a), sn = std::sin(a);
  return {v.x * cs - v.y * sn, v.x * sn + v.y * cs};
}

// The two tail vectors of a style; false for styles without them.
bool TailVectors(const CellDrawParams& c, const int32_t* p, Vec2 centre, Vec2 apex, float k, float diagonal,
                 Vec2* r1, Vec2* r2) {
  const Vec2 cv{centre.x - apex.x, centre.y - apex.y};
  const int32_t style = (p[8] >> 16) & 0xFF;
  const float len = Length(cv);
  Vec2 n{0, 0};
  if (len > 0) n = {cv.y / len, -cv.x / len};
  float h = 0;
  switch (style) {
    case 0: *r1 = *r2 = cv; return true;
    // A fixed half width at the centre: with scales of 1, k = 1 and p[13] = 20, h is 20 and the
    // tail would be 40 wide there.
    case 1: h = (c.scaleX + c.scaleY) * static_cast<float>(p[13]) * 0.5f * k; break;
    case 2: {
      // Holds the half width near the outline instead of at the centre, taking half the diagonal
      // as the balloon's radius. With len = 100, diagonal = 60 and p[13] = 20, h is about 28.6 at
      // the centre, which is 20 at a distance of 70 from the apex. The cap at r limits how wide a
      // near tail can open.
      float r = len - diagonal / 2;
      if (!(r > 0)) r = len;
      h = r > 0 ? std::min((c.scaleX + c.scaleY) * (len / r) * static_cast<float>(p[13]) * 0.5f * k, r) : 0;
      break;
    }
    case 3: {
      // A full turn is 65536 units, so 8192 turns each side by 45 degrees.
      const float theta = static_cast<float>(p[13]) * kTwoPi / 65536.0f;
      *r1 = Turn(cv, theta);
      *r2 = Turn(cv, -theta);
      return true;
    }
    default: return false;
  }
  *r1 = {cv.x - n.x * h, cv.y - n.y * h};
  *r2 = {cv.x + n.x * h, cv.y + n.y * h};
  return true;
}

}  // namespace

// Rounding to a multiple of 4 gives each side of the rectangle the same number of points: 10
// becomes 8, and 3 or -3 becomes 0.
int32_t BalloonPointCount(int32_t p1) {
  const int32_t count = p1 - p1 % 4;
  return std::min(count, kBalloonMaxPoints);
}

void SpliceBalloonTail(BalloonPoint* o, int32_t count, int32_t f, BalloonPoint h1, int32_t g, BalloonPoint h2,
                       BalloonPoint apex) {
  // Works from a copy because the result, two points longer, is written back over the same array.
  std::vector<BalloonPoint> src(o, o + count), out;
  out.reserve(static_cast<size_t>(count) + 2);
  // With count 8, f = 1 and g = 3 this is 2, and the result is 0, 1, h1, apex, apex, h2, 4, 5, 6,
  // 7. The modulo makes an arc that passes the last point work the same way: f = 7 and g = 0 give
  // 1.
  const int32_t between = ((g - f) % count + count) % count;  // points f+1..g become the apex
  for (int32_t i = 0; i < count; ++i) {
    if (f == g) {
      if (i == f) {
        out.push_back(h1);
        out.push_back(apex);
        out.push_back(h2);
      } else {
        out.push_back(src[i]);
      }
      continue;
    }
    const int32_t rel = ((i - f) % count + count) % count;
    if (rel == 0) {
      out.push_back(src[i]);
      out.push_back(h1);
    } else if (rel <= between) {
      out.push_back(apex);
      if (rel == between) out.push_back(h2);
    } else {
      out.push_back(src[i]);
    }
  }
  std::copy(out.begin(), out.end(), o);
}

// On false, out may be partly filled and must not be used.
bool BuildBalloonGeometry(const CellDrawParams& c, const int32_t* p, BalloonGeometry* out) {
  const int32_t count = BalloonPointCount(p[1]);
  if (count <= 0) return false;
  const bool screen = (c.flags & CellFlagScreenPlacement) != 0;
  const float k = !screen && (c.flags & CellFlagTexelPerPixel) ? SpriteTexelPerPixelFactor() : 1.0f;
  const float left = -static_cast<float>(c.originX) * c.scaleX * k, top = -static_cast<float>(c.originY) * c.scaleY * k;
  const float W = static_cast<float>(c.width) * c.scaleX * k, H = static_cast<float>(c.height) * c.scaleY * k;
  out->count = count;
  out->tail = false;
  // Room for count outline points and two spares, then the centre at count + 2 and the apex at
  // count + 3. The vector is not resized afterwards, so pt and the references below stay valid.
  out->points.assign(static_cast<size_t>(count) + 4, BalloonPoint{0, 0, 0, 1});
  BalloonPoint* pt = out->points.data();

  const ShapeTable shapes = ReadShapes(p[0]);
  // The weight runs from the first table at 0 to the second at 255. With factors 1.0 and 1.5 and
  // p[4] = 51 the blend is (204 + 76.5) / 255 = 1.1.
  const float weightB = static_cast<float>(p[4]), weightA = 255.0f - weightB;
  const int32_t q = count / 4;
  for (int32_t side = 0; side < 4; ++side) {
    for (int32_t j = 0; j < q; ++j) {
      // Equal angle steps give tangents from -1 up towards 1 along each side. With count 8, j = 0
      // is the corner and j = 1 the middle of the side. The sides follow in the order top, right,
      // bottom, left.
      const float t = std::tan(static_cast<float>(j) * kTwoPi / static_cast<float>(count) - kQuarterPi);
      const float u[4] = {t, 1, -t, -1}, v[4] = {-1, t, 1, -t};
      const float X = (u[side] + 1) * W * 0.5f + left, Y = (v[side] + 1) * H * 0.5f + top;
      const int32_t i = side * q + j;
      const float L = std::sqrt(X * X + Y * Y);
      const float fa = ShapeFactor(shapes, int64_t{p[2]} + i, L), fb = ShapeFactor(shapes, int64_t{p[3]} + i, L);
      const float f = (fa * weightA + fb * weightB) / 255.0f;
      // Scaling is about the sprite's origin, not the middle of the rectangle.
      pt[i] = {X * f, Y * f, 0, 1};
    }
  }

  const Matrix m = Wvp(CurrentDrawMatrices.world, CurrentDrawMatrices.view, CurrentDrawMatrices.projection);
  BalloonPoint& centre = pt[count + 2];
  BalloonPoint& apexPoint = pt[count + 3];
  if (screen) {
    const float px = static_cast<float>(c.x) * c.positionScale, py = static_cast<float>(c.y) * c.positionScale;
    bool finite = true;
    const auto toScreen = [&](BalloonPoint& b) {
      const d3dx::Vector4 t = Transform(b.x, b.y, b.z, m);
      if (t.w == 0) finite = false;
      const float w = t.w != 0 ? t.w : 1.0f;
      // The sprite's pixel position is added after the division, and w is kept with the point.
      b = {t.x / w + px, t.y / w / CameraAspect + py, t.z / w, w};
    };
    for (int32_t i = 0; i < count; ++i) toScreen(pt[i]);
    centre = {0, 0, 0, 1};
    toScreen(centre);
    // A point on the eye's plane has no place on the screen.
    if (!finite) return false;
  } else {
    centre = {0, 0, 0, 1};
  }
  apexPoint = centre;

  bool spliced = false;
  if (p[8] & kTailDraw) {
    Vec2 apex{0, 0};
    float s = c.positionScale;
    bool have = true;
    if (screen)
      apex = ScreenApex(c, p, &s);
    else
      have = WorldApex(c, p, m, &apex);
    const Vec2 cpos{centre.x, centre.y};
    if (have && p[14] > 0) {
      const Vec2 d{apex.x - cpos.x, apex.y - cpos.y};
      const float D = Length(d), back = static_cast<float>(p[14]) * s;
      // Pulls the apex back towards the centre without passing it: D = 100 and back = 25 leave a
      // distance of 80.
      if (D + back > 0) apex = {cpos.x + d.x * D / (D + back), cpos.y + d.y * D / (D + back)};
    }
    Vec2 r1, r2;
    if (have && TailVectors(c, p, cpos, apex, k, std::sqrt(W * W + H * H), &r1, &r2)) {
      int32_t e1 = -1, e2 = -1;
      Vec2 h1{}, h2{};
      for (int32_t i = 0; i < count; ++i) {
        const BalloonPoint& a = pt[i];
        const BalloonPoint& b = pt[(i + 1) % count];
        Vec2 at;
        // If a vector crosses several edges, as a dented outline allows, the last one in outline
        // order is kept.
        if (Hit(apex, r1, a, b, &at)) e1 = i, h1 = at;
        if (Hit(apex, r2, a, b, &at)) e2 = i, h2 = at;
      }
      // Depth and w are taken from the centre, so the tail lies at the balloon's own depth.
      apexPoint = {apex.x, apex.y, centre.z, centre.w};
      if (e1 >= 0 && e2 >= 0) {
        SpliceBalloonTail(pt, count, e1, {h1.x, h1.y, centre.z, centre.w}, e2, {h2.x, h2.y, centre.z, centre.w},
                          apexPoint);
        spliced = true;
      }
    }
  }
  // Without a tail the two spare slots repeat the last point, so the outline has count + 2 points
  // either way and its shape is unchanged.
  if (!spliced) pt[count] = pt[count + 1] = pt[count - 1];
  out->tail = spliced;
  return true;
}
