// Matrix and vector functions: row vectors, left-handed coordinates.
#include <cmath>

#include "platform/d3dx/d3dx.h"

namespace d3dx {

Matrix* D3DXMatrixIdentity(Matrix* out) {
  *out = d3d::IdentityMatrix();
  return out;
}

// The product applies a first and then b when a row vector is multiplied from the left. The sums
// go into a local matrix so that out may be the same object as a or b; writing straight to out
// would overwrite elements that later sums still read.
Matrix* D3DXMatrixMultiply(Matrix* out, const Matrix* a, const Matrix* b) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                  a->m[i][3] * b->m[3][j];
  *out = r;
  return out;
}

// Builds the adjugate in inv, takes the determinant from it and divides one by the other. The
// elements are copied to a first, so out may be m. On failure the result is null and out keeps its
// old contents.
Matrix* D3DXMatrixInverse(Matrix* out, float* determinant, const Matrix* m) {
  // Cofactor expansion in double; the result is stored as float.
  double a[16];
  for (int i = 0; i < 16; ++i) a[i] = m->m[i / 4][i % 4];
  double inv[16];
  // Each inv element is the signed 3x3 minor of the transposed position, so the array already has
  // the layout of the inverse and only lacks the division by the determinant.
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Row 0 times column 0 of the adjugate is the determinant, which is why those four cofactors can
  // be reused here.
  double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // Stored before the singularity test, so the caller gets the value even when null is returned.
  if (determinant) *determinant = static_cast<float>(det);
  // Singular, or so close to it that a float inverse would be noise: the
  // determinant measured against the product of the row lengths (its
  // largest possible size).
  double bound = 1.0;
  // Measuring against the row lengths keeps small scales invertible. Scaling three axes by 0.001
  // gives a determinant of 1e-9, but the bound is 1e-9 too, so the ratio is 1 and the matrix
  // passes; a fixed limit of 1e-7 would have refused it.
  for (int i = 0; i < 4; ++i)
    bound *= std::sqrt(a[4 * i] * a[4 * i] + a[4 * i + 1] * a[4 * i + 1] + a[4 * i + 2] * a[4 * i + 2] +
                       a[4 * i + 3] * a[4 * i + 3]);
  // A zero row makes the bound 0 as well, so zero needs its own test. The reciprocal is tested
  // because a tiny determinant can be finite while 1/det overflows.
  if (det == 0.0 || !std::isfinite(det) || !std::isfinite(1.0 / det) || std::fabs(det) < bound * 1e-7)
    return nullptr;
  double s = 1.0 / det;
  for (int i = 0; i < 16; ++i) out->m[i / 4][i % 4] = static_cast<float>(inv[i] * s);
  return out;
}

Matrix* D3DXMatrixScaling(Matrix* out, float sx, float sy, float sz) {
  *out = Matrix{};
  out->m[0][0] = sx;
  out->m[1][1] = sy;
  out->m[2][2] = sz;
  // Keeps w at 1, so D3DXVec3TransformCoord divides by 1 after a pure scaling.
  out->m[3][3] = 1.0f;
  return out;
}

Matrix* D3DXMatrixTranslation(Matrix* out, float x, float y, float z) {
  *out = d3d::IdentityMatrix();
  // With row vectors the offset belongs in the last row, where it is multiplied by the vector's w:
  // points with w = 1 move, directions with w = 0 do not.
  out->m[3][0] = x;
  out->m[3][1] = y;
  out->m[3][2] = z;
  return out;
}

// Angles are in radians. The rotations apply as roll about z, then pitch about x, then yaw about
// y, which is the reverse of the parameter order; matrix products do not commute, so the order of
// the two multiplications matters.
Matrix* D3DXMatrixRotationYawPitchRoll(Matrix* out, float yaw, float pitch, float roll) {
  const float cy = std::cos(yaw), sy = std::sin(yaw);
  const float cp = std::cos(pitch), sp = std::sin(pitch);
  const float cr = std::cos(roll), sr = std::sin(roll);
  Matrix rz = d3d::IdentityMatrix(), rx = d3d::IdentityMatrix(), ry = d3d::IdentityMatrix();
  rz.m[0][0] = cr; rz.m[0][1] = sr; rz.m[1][0] = -sr; rz.m[1][1] = cr;
  rx.m[1][1] = cp; rx.m[1][2] = sp; rx.m[2][1] = -sp; rx.m[2][2] = cp;
  // Positive yaw turns +z towards +x: at a quarter turn row 2 is (1, 0, 0), so a forward vector
  // (0, 0, 1) ends up on the x axis.
  ry.m[0][0] = cy; ry.m[0][2] = -sy; ry.m[2][0] = sy; ry.m[2][2] = cy;
  Matrix t;
  D3DXMatrixMultiply(&t, &rz, &rx);
  return D3DXMatrixMultiply(out, &t, &ry);
}

namespace {

Vector3 Sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

// Puts the camera axes in the columns and moves the eye to the origin through the last row. With
// the eye at (0, 0, -5), the target at the origin and up (0, 1, 0), the axes stay unturned and the
// last row has z = 5, so the target lies at depth 5.
Matrix* D3DXMatrixLookAtLH(Matrix* out, const Vector3* eye, const Vector3* at, const Vector3* up) {
  Vector3 z = Sub(*at, *eye);
  D3DXVec3Normalize(&z, &z);
  // The operand order gives the left-handed right axis; swapping it would mirror the view. up need
  // not be unit length or perpendicular to z, but it must not be parallel to it, since the cross
  // product then vanishes.
  Vector3 x = Cross(*up, z);
  D3DXVec3Normalize(&x, &x);
  // z and x are perpendicular unit vectors, so y needs no normalizing.
  Vector3 y = Cross(z, x);
  *out = Matrix{{{x.x, y.x, z.x, 0}, {x.y, y.y, z.y, 0}, {x.z, y.z, z.z, 0},
                 {-Dot(x, *eye), -Dot(y, *eye), -Dot(z, *eye), 1}}};
  return out;
}

// fovy is the full vertical angle in radians and aspect is width over height; zn and zf must
// differ. With zn = 1 and zf = 101 the depth terms are 1.01 and -1.01: z = 1 gives 0, and z = 101
// gives 101, which is 1 after the division by w.
Matrix* D3DXMatrixPerspectiveFovLH(Matrix* out, float fovy, float aspect, float zn, float zf) {
  const float ys = 1.0f / std::tan(fovy / 2.0f);
  *out = Matrix{};
  out->m[0][0] = ys / aspect;
  out->m[1][1] = ys;
  out->m[2][2] = zf / (zf - zn);
  // Copies view-space z into w, which makes the later division shrink distant points.
  out->m[2][3] = 1.0f;
  out->m[3][2] = -zn * zf / (zf - zn);
  return out;
}

// Depth is (z - zn) / (zf - zn), linear from 0 to 1, and x = w/2 maps to 1. w, h and zf - zn must
// not be zero.
Matrix* D3DXMatrixOrthoLH(Matrix* out, float w, float h, float zn, float zf) {
  *out = Matrix{};
  out->m[0][0] = 2.0f / w;
  out->m[1][1] = 2.0f / h;
  out->m[2][2] = 1.0f / (zf - zn);
  out->m[3][2] = zn / (zn - zf);
  out->m[3][3] = 1.0f;
  return out;
}

Vector2* D3DXVec2Normalize(Vector2* out, const Vector2* v) {
  const float len = std::sqrt(v->x * v->x + v->y * v->y);
  if (len == 0.0f) {
    *out = {0, 0};
  } else {
    *out = {v->x / len, v->y / len};
  }
  return out;
}

// A zero vector stays zero instead of becoming NaN. The length is taken before anything is
// written, so out may be v, as D3DXMatrixLookAtLH relies on.
Vector3* D3DXVec3Normalize(Vector3* out, const Vector3* v) {
  const float len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  if (len == 0.0f) {
    *out = {0, 0, 0};
  } else {
    *out = {v->x / len, v->y / len, v->z / len};
  }
  return out;
}

// Treats v as a point with w = 1 and divides by the resulting w, which must not be zero. The
// components are copied first so that out may be v.
Vector3* D3DXVec3TransformCoord(Vector3* out, const Vector3* v, const Matrix* m) {
  const float x = v->x, y = v->y, z = v->z;
  const float w = x * m->m[0][3] + y * m->m[1][3] + z * m->m[2][3] + m->m[3][3];
  const float ox = x * m->m[0][0] + y * m->m[1][0] + z * m->m[2][0] + m->m[3][0];
  const float oy = x * m->m[0][1] + y * m->m[1][1] + z * m->m[2][1] + m->m[3][1];
  const float oz = x * m->m[0][2] + y * m->m[1][2] + z * m->m[2][2] + m->m[3][2];
  *out = {ox / w, oy / w, oz / w};
  return out;
}

// Unlike D3DXVec3TransformCoord this uses the given w and does not divide, so the caller gets the
// homogeneous result.
Vector4* D3DXVec4Transform(Vector4* out, const Vector4* v, const Matrix* m) {
  Vector4 r;
  const float in[4] = {v->x, v->y, v->z, v->w};
  float o[4];
  for (int j = 0; j < 4; ++j)
    o[j] = in[0] * m->m[0][j] + in[1] * m->m[1][j] + in[2] * m->m[2][j] + in[3] * m->m[3][j];
  r = {o[0], o[1], o[2], o[3]};
  *out = r;
  return out;
}

}  // namespace d3dx
