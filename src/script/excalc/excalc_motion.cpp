// Emitters and forces: random offsets in boxes, shells and cones, radial
// pushes and swirls, each added to the chosen vector of every selected point.
#include <cmath>
#include <cstring>

#include "platform/d3dx/d3dx.h"
#include "script/excalc/excalc_internal.h"
#include "script/vm/vm.h"

namespace excalc {

namespace {

constexpr float kAngleToRadians = 6.2831855f / 65536.0f;
// Shell draws that miss the shell are drawn again from a budget that the
// call's points share; once it is spent, a miss is moved onto the shell along
// its own direction.  A thin shell or a huge table thus costs a few draws a
// point, not thousands, and a shell no draw can hit still ends.
constexpr int64_t kShellRetries = 65536;

// The draw moved radially to the nearest radius inside lo..hi; a shell with
// no radius inside it gives no offset.
void OntoShell(float A[3], float d2, float lo, float hi) {
  const float len = std::sqrt(d2);
  if (!(lo <= hi)) {
    A[0] = A[1] = A[2] = 0;
    return;
  }
  if (!(len > 0)) {
    A[0] = lo, A[1] = A[2] = 0;
    return;
  }
  const float r = len < lo ? lo : (len > hi ? hi : len);
  for (int i = 0; i < 3; ++i) A[i] = A[i] / len * r;
}

float F(int32_t v) { return static_cast<float>(v); }

template <class Fn>
void ForSelected(const Selection& s, Target t, Fn fn) {
  for (int32_t r = s.first; r < s.end; ++r) {
    ExCalcPoint& p = s.points[r];
    if (!s.Selected(p)) continue;
    float* v = TargetOf(p, t);
    if (s.options & 0x80000000u) v[0] = v[1] = v[2] = 0;
    fn(p, v);
  }
}

}  // namespace

float Draw(int64_t k) {
  if (k <= 0 || !TheScriptOutside.random2) return 0;
  if (k > UINT32_MAX) k = UINT32_MAX;
  return static_cast<float>(TheScriptOutside.random2(static_cast<uint32_t>(k)));
}
float DrawBetween(int32_t lo, int32_t hi) { return Draw(int64_t{hi} - lo) + F(lo); }
float Range(int32_t lo, int32_t hi) { return (hi < 1 || hi <= lo) ? F(hi) : DrawBetween(lo, hi); }
float Div(float x, float d) { return d == 0 ? 0.0f : x / d; }

float* TargetOf(ExCalcPoint& p, Target t) {
  switch (t) {
    case Target::Position: return p.position;
    case Target::Velocity: return p.velocity;
    case Target::Acceleration: return p.acceleration;
  }
  return p.position;
}

void AddBox(const Selection& s, Target t, const int32_t* a) {
  ForSelected(s, t, [&](ExCalcPoint&, float* v) {
    v[0] += Div(DrawBetween(a[0], a[1]), F(a[6]));
    v[1] += Div(DrawBetween(a[2], a[3]), F(a[6]));
    v[2] += Div(DrawBetween(a[4], a[5]), F(a[6]));
  });
}

void AddShell(const Selection& s, Target t, const int32_t* a) {
  const int32_t inner = a[0], outer = a[1];
  const float div = F(a[2]);
  float wa = F(a[3]), wb = F(a[4]);
  int64_t retries = kShellRetries;
  ForSelected(s, t, [&](ExCalcPoint&, float* v) {
    float A[3] = {0, 0, 0}, B[3] = {0, 0, 0};
    if (wa != 0) {
      if (outer > 0 && inner < outer) {
        const float lo = Div(F(inner), div), hi = Div(F(outer), div);
        for (;;) {
          for (float& c : A) c = Div(Draw(2 * int64_t{outer}) - F(outer), div);
          const float d2 = A[0] * A[0] + A[1] * A[1] + A[2] * A[2];
          if (d2 >= lo * lo && d2 <= hi * hi) break;
          if (retries-- <= 0) {
            OntoShell(A, d2, std::fabs(lo), std::fabs(hi));
            break;
          }
        }
      } else {
        wa = 0;
        wb = 1;
      }
    }
    if (wb != 0) {
      const float r = Range(inner, outer);
      const float yaw = Draw(65536) * kAngleToRadians, pitch = Draw(32768) * kAngleToRadians;
      B[0] = Div(std::cos(yaw) * std::sin(pitch) * r, div);
      B[1] = Div(std::sin(yaw) * std::sin(pitch) * r, div);
      B[2] = Div(std::cos(pitch) * r, div);
    }
    for (int i = 0; i < 3; ++i) v[i] += Div(wa * A[i] + wb * B[i], wa + wb);
  });
}

void AddCone(const Selection& s, Target t, const int32_t* a) {
  // The frame that turns local +z into the axis: the inverse of a look-at
  // from the origin towards it.
  const d3dx::Vector3 eye{0, 0, 0}, at{F(a[4]), F(a[5]), F(a[6])};
  const d3dx::Vector3 up = (a[4] == 0 && a[6] == 0) ? d3dx::Vector3{-1, 0, 0} : d3dx::Vector3{0, 1, 0};
  d3d::Matrix look, m;
  d3dx::D3DXMatrixLookAtLH(&look, &eye, &at, &up);
  d3dx::D3DXMatrixInverse(&m, nullptr, &look);
  const float offset[3] = {Div(F(a[0]), F(a[3])), Div(F(a[1]), F(a[3])), Div(F(a[2]), F(a[3]))};
  ForSelected(s, t, [&](ExCalcPoint&, float* v) {
    const float r = Range(a[7], a[8]);
    const float yaw = Draw(65536) * kAngleToRadians;
    const float theta = Range(a[10], a[11]) * kAngleToRadians;
    const d3dx::Vector3 local{Div(std::cos(yaw) * std::sin(theta) * r, F(a[9])),
                              Div(std::sin(yaw) * std::sin(theta) * r, F(a[9])), Div(std::cos(theta) * r, F(a[9]))};
    d3dx::Vector3 w;
    d3dx::D3DXVec3TransformCoord(&w, &local, &m);
    v[0] += w.x + offset[0];
    v[1] += w.y + offset[1];
    v[2] += w.z + offset[2];
  });
}

void AddRadial(const Selection& s, Target t, const int32_t* a, bool inward) {
  const float c[3] = {Div(F(a[0]), F(a[3])), Div(F(a[1]), F(a[3])), Div(F(a[2]), F(a[3]))};
  ForSelected(s, t, [&](ExCalcPoint& p, float* v) {
    float d[3];
    for (int i = 0; i < 3; ++i) d[i] = inward ? c[i] - p.position[i] : p.position[i] - c[i];
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float f = Div(F(a[7]) + F(a[8]) * len + F(a[9]) * len * len, F(a[10])) *
                    Div(DrawBetween(a[4], a[5]), F(a[6]));
    // A point at the centre has no direction to be pushed in.
    if (len == 0) return;
    for (int i = 0; i < 3; ++i) v[i] += d[i] / len * f;
  });
}

void AddSwirl(const Selection& s, const int32_t* a) {
  const float c[3] = {Div(F(a[0]), F(a[3])), Div(F(a[1]), F(a[3])), Div(F(a[2]), F(a[3]))};
  const float axis[3] = {F(a[4]), F(a[5]), F(a[6])};
  ForSelected(s, Target::Velocity, [&](ExCalcPoint& p, float* v) {
    const float d[3] = {p.position[0] - c[0], p.position[1] - c[1], p.position[2] - c[2]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const d3dx::Vector3 cross{d[1] * axis[2] - d[2] * axis[1], d[2] * axis[0] - d[0] * axis[2],
                              d[0] * axis[1] - d[1] * axis[0]};
    d3dx::Vector3 w;
    d3dx::D3DXVec3Normalize(&w, &cross);
    const float f = Div(F(a[10]) + F(a[11]) * len + F(a[12]) * len * len, F(a[13])) *
                    Div(DrawBetween(a[7], a[8]), F(a[9]));
    v[0] += w.x * f;
    v[1] += w.y * f;
    v[2] += w.z * f;
  });
}

}  // namespace excalc
