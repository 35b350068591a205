// The matrix functions against GLM (whose column-vector matrix, indexed
// [column][row], has the elements of our row-vector one indexed [row][column]) and against hand-computed values.
#include <cmath>
#include <cstring>
#include <random>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <gtest/gtest.h>

#include "platform/d3dx/d3dx.h"

using namespace d3dx;

namespace {

// Copies index for index with no transpose, so a builder's result can be compared directly with
// GLM's, while a product needs its factors swapped.
glm::mat4 ToGlm(const Matrix& m) {
  glm::mat4 g;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) g[c][r] = m.m[c][r];
  return g;
}

// The tolerance is absolute and applies to each element, so callers choose it to suit the size of
// the values they compare.
void ExpectNear(const Matrix& ours, const glm::mat4& ref, float tol) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(ours.m[i][j], ref[i][j], tol) << "element " << i << "," << j;
}

Matrix RandomMatrix(std::mt19937& rng) {
  std::uniform_real_distribution<float> d(-4.0f, 4.0f);
  Matrix m;
  for (auto& row : m.m)
    for (float& v : row) v = d(rng);
  return m;
}

}  // namespace

TEST(MatrixTest, MultiplyAndInverseAgreeWithGlmOnRandomInputs) {
  // The fixed seed makes a failing run repeat with the same matrices.
  std::mt19937 rng(7);
  for (int n = 0; n < 200; ++n) {
    Matrix a = RandomMatrix(rng), b = RandomMatrix(rng), ab;
    D3DXMatrixMultiply(&ab, &a, &b);
    // Row vectors: v * (a * b) = (v * a) * b, which is B * A for columns.
    ExpectNear(ab, ToGlm(b) * ToGlm(a), 1e-4f);
    Matrix inv;
    float det = 0;
    // Success is signalled by returning the output pointer. The assertion stops the test here
    // otherwise, before inv is read.
    ASSERT_EQ(D3DXMatrixInverse(&inv, &det, &a), &inv);
    // The allowance is relative plus a floor: a determinant of 500 may be off by 0.051, and one
    // near zero still gets 0.001.
    EXPECT_NEAR(det, glm::determinant(ToGlm(a)), std::fabs(det) * 1e-4f + 1e-3f);
    Matrix id;
    D3DXMatrixMultiply(&id, &a, &inv);
    // Looser than the product check above, because inverting a nearly singular matrix magnifies
    // rounding errors.
    ExpectNear(id, glm::mat4(1.0f), 2e-3f);
  }
  // The product may be written over an input.
  Matrix a = RandomMatrix(rng), b = RandomMatrix(rng), expect;
  D3DXMatrixMultiply(&expect, &a, &b);
  D3DXMatrixMultiply(&a, &a, &b);
  // Compares all 16 floats bit for bit. The same inputs must give the same bits, so an element
  // overwritten before its last use would show up here.
  EXPECT_EQ(std::memcmp(&a, &expect, 64), 0);
}

TEST(MatrixTest, InverseOfASingularMatrixIsNullAndLeavesTheOutput) {
  std::mt19937 rng(3);
  Matrix m = RandomMatrix(rng);
  // Doubling a float is exact, so row 3 is precisely twice row 0 and the true determinant is zero.
  // Only rounding inside the calculation can move it.
  for (int j = 0; j < 4; ++j) m.m[3][j] = 2 * m.m[0][j];  // two dependent rows
  Matrix out;
  // Fills the output with a recognisable 5, so the check below can tell an untouched matrix from a
  // partly written one.
  D3DXMatrixScaling(&out, 5, 5, 5);
  float det = 1;
  EXPECT_EQ(D3DXMatrixInverse(&out, &det, &m), nullptr);
  EXPECT_NEAR(det, 0.0f, 1e-4f);
  EXPECT_EQ(out.m[0][0], 5.0f);
  Matrix zero{};
  // Also covers a caller that passes no place for the determinant.
  EXPECT_EQ(D3DXMatrixInverse(&out, nullptr, &zero), nullptr);
}

TEST(MatrixTest, BuildersMatchTheLeftHandedFormulas) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> ang(-3.0f, 3.0f), pos(-50.0f, 50.0f);
  for (int n = 0; n < 100; ++n) {
    const float yaw = ang(rng), pitch = ang(rng), roll = ang(rng);
    Matrix ypr;
    D3DXMatrixRotationYawPitchRoll(&ypr, yaw, pitch, roll);
    ExpectNear(ypr, glm::yawPitchRoll(yaw, pitch, roll), 1e-5f);

    d3d::Vector3 eye{pos(rng), pos(rng), pos(rng)}, at{pos(rng), pos(rng), pos(rng)}, up{0, 1, 0};
    Matrix view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // The tolerance is wider than for pure rotations because the translation terms are dot
    // products with eye coordinates of up to 50.
    ExpectNear(view, glm::lookAtLH(glm::vec3(eye.x, eye.y, eye.z), glm::vec3(at.x, at.y, at.z), glm::vec3(0, 1, 0)),
               2e-4f);

    // Keeps the field of view between 0.3 and 2.7 radians, short of pi where the projection breaks
    // down, and the aspect between 0.5 and 3.5.
    const float fov = 0.3f + std::fabs(ang(rng)) * 0.8f, aspect = 0.5f + std::fabs(ang(rng));
    Matrix proj;
    D3DXMatrixPerspectiveFovLH(&proj, fov, aspect, 1.0f, 1000.0f);
    ExpectNear(proj, glm::perspectiveLH_ZO(fov, aspect, 1.0f, 1000.0f), 1e-4f);
  }
  Matrix o;
  // The width and height are centred on the axis, so 800 by 600 corresponds to GLM's edges at
  // -400, 400, -300 and 300.
  D3DXMatrixOrthoLH(&o, 800, 600, 1, 11);
  ExpectNear(o, glm::orthoLH_ZO(-400.0f, 400.0f, -300.0f, 300.0f, 1.0f, 11.0f), 1e-6f);

  // Hand-computed: roll then pitch then yaw acting on a row vector.
  Matrix r;
  D3DXMatrixRotationYawPitchRoll(&r, float(M_PI / 2), 0, 0);
  d3d::Vector3 x{1, 0, 0}, out;
  D3DXVec3TransformCoord(&out, &x, &r);
  EXPECT_NEAR(out.x, 0, 1e-6);
  EXPECT_NEAR(out.z, -1, 1e-6);  // yaw turns +x towards -z in a left-handed frame
  Matrix t, s, ts;
  D3DXMatrixTranslation(&t, 1, 2, 3);
  D3DXMatrixScaling(&s, 2, 2, 2);
  // The left factor acts first: x is moved to 1 + 1 = 2 and then scaled to 4. The other order
  // would give 3, 4, 5 instead of 4, 6, 8.
  D3DXMatrixMultiply(&ts, &t, &s);
  d3d::Vector3 p{1, 1, 1};
  D3DXVec3TransformCoord(&out, &p, &ts);
  EXPECT_FLOAT_EQ(out.x, 4);
  EXPECT_FLOAT_EQ(out.y, 6);
  EXPECT_FLOAT_EQ(out.z, 8);
}

TEST(VectorTest, TransformsAndNormalizations) {
  Matrix proj;
  // A 90 degree view with aspect 1 scales x and y by 1 / tan(45°) = 1, so x leaves the transform
  // as 2.
  D3DXMatrixPerspectiveFovLH(&proj, float(M_PI / 2), 1.0f, 1.0f, 100.0f);
  Vector4 v{2, 3, 10, 1}, o;
  D3DXVec4Transform(&o, &v, &proj);
  EXPECT_FLOAT_EQ(o.w, 10.0f);  // w = view z
  EXPECT_FLOAT_EQ(o.x, 2.0f);
  d3d::Vector3 p{2, 3, 10}, c;
  // Unlike the four-component transform, this one divides by w, so x becomes 2 / 10 = 0.2.
  D3DXVec3TransformCoord(&c, &p, &proj);
  EXPECT_FLOAT_EQ(c.x, 0.2f);
  EXPECT_FLOAT_EQ(c.z, o.z / 10.0f);
  Vector2 a{3, 4}, an;
  D3DXVec2Normalize(&an, &a);
  EXPECT_FLOAT_EQ(an.x, 0.6f);
  EXPECT_FLOAT_EQ(an.y, 0.8f);
  Vector2 z{0, 0};
  // A zero vector must normalize to zero and not to a division by zero. Since an still holds 0.6
  // from before, the check also proves that the output is written.
  D3DXVec2Normalize(&an, &z);
  EXPECT_EQ(an.x, 0.0f);
  d3d::Vector3 b{0, 0, -5}, bn;
  D3DXVec3Normalize(&bn, &b);
  EXPECT_FLOAT_EQ(bn.z, -1.0f);
}
