#include <gtest/gtest.h>

#include "graphics/placement/placement.h"
#include "platform/d3dx/d3dx.h"

namespace {

constexpr int32_t kQuarterTurn = 16384;

d3dx::Vector4 Apply(float x, float y, float z, const d3d::Matrix& m) {
  const d3dx::Vector4 v{x, y, z, 1};
  d3dx::Vector4 r;
  d3dx::D3DXVec4Transform(&r, &v, &m);
  return r;
}

void ExpectPoint(const d3dx::Vector4& p, float x, float y, float z, float tol = 1e-4f) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
  EXPECT_NEAR(p.z, z, tol);
}

void ExpectMatrixNear(const d3d::Matrix& got, const d3d::Matrix& want, float tol = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], tol) << "element " << r + 1 << c + 1;
}

struct Placement : ::testing::Test {
  static inline CellDrawParams cells[CellCount];
  static inline bool exists[CellCount];
  static CellDrawParams* Lookup(int32_t id) { return id >= 0 && id < CellCount && exists[id] ? &cells[id] : nullptr; }

  void SetUp() override {
    for (bool& e : exists) e = false;
    CellLookupHook = &Lookup;
    ResetCamera();
    SetCameraProjection(0, 0.19634955f, 4.0f / 3.0f, 0.125f, 512);
    const d3d::Matrix identity = d3d::IdentityMatrix();
    BuildFrustumPlanes(&identity);
  }
  void TearDown() override { CellLookupHook = nullptr; }

  static CellDrawParams& NewCell(int32_t id, uint32_t flags) {
    SetCellDrawDefaults(&cells[id]);
    cells[id].flags = flags | CellFlag3D;
    exists[id] = true;
    return cells[id];
  }
  static d3d::Matrix World(int32_t id) {
    d3d::Matrix w;
    GetCellMatrices(&w, nullptr, nullptr, &cells[id]);
    return w;
  }
};

TEST_F(Placement, ScreenPlacementSitsAtDepthP11) {
  const float p11 = CameraProjection.m[0][0];
  CellDrawParams& c = NewCell(1, CellFlagScreenPlacement);
  d3d::Matrix want;
  d3dx::D3DXMatrixTranslation(&want, 0, 0, p11);
  ExpectMatrixNear(World(1), want);

  // z moves it towards the viewer by z x position scale, unless the depth is
  // pinned; the x, y position is not part of the matrix.
  c.x = 50, c.y = 70, c.z = 3, c.positionScale = 2;
  d3dx::D3DXMatrixTranslation(&want, 0, 0, p11 - 6);
  ExpectMatrixNear(World(1), want);
  c.flags |= CellFlagNoDepthOrder;
  d3dx::D3DXMatrixTranslation(&want, 0, 0, p11);
  ExpectMatrixNear(World(1), want);

  // Scale x, y before the turn, scale z after it.
  c.flags &= ~CellFlagNoDepthOrder;
  c.z = 0;
  c.scaleX = 2, c.scaleY = 3, c.scaleZ = 5;
  c.rotationX = kQuarterTurn;  // +y turns to +z
  ExpectPoint(Apply(0, 1, 0, World(1)), 0, 0, 3 * 5 + p11);
  ExpectPoint(Apply(1, 0, 0, World(1)), 2, 0, p11);
}

TEST_F(Placement, ParentChain) {
  // M = (parent's R T) (child's R T): with row vectors a point goes through
  // the parent's factors first.  Both turn a quarter about z.
  CellDrawParams& parent = NewCell(1, 0);
  parent.rotationZ = kQuarterTurn;
  parent.x = 10;
  CellDrawParams& child = NewCell(2, 0);
  child.parent = 1;
  child.rotationZ = kQuarterTurn;
  child.x = 1;
  ExpectPoint(Apply(0, 0, 0, World(2)), 1, 10, 0);
  ExpectPoint(Apply(1, 0, 0, World(2)), 0, 10, 0);

  // A freed parent counts as none, and so does an id out of the table.
  exists[1] = false;
  ExpectPoint(Apply(1, 0, 0, World(2)), 1, 1, 0);
  child.parent = CellCount + 5;
  ExpectPoint(Apply(1, 0, 0, World(2)), 1, 1, 0);
}

TEST_F(Placement, ParentCycleStopsAtTheDepthLimit) {
  NewCell(5, 0).parent = 6;
  NewCell(6, 0).parent = 5;
  cells[5].x = 1;
  cells[6].x = 1;
  // Each sprite of the chain adds one unit: the sprite itself plus the
  // limited number of ancestors.
  ExpectPoint(Apply(0, 0, 0, World(5)), PlacementParentDepthLimit + 1, 0, 0);
  NewCell(7, 0).parent = 7;  // its own parent
  EXPECT_NO_FATAL_FAILURE(World(7));
}

TEST_F(Placement, BillboardOrderKeyOffsetInWorldPlacement) {
  CellDrawParams& c = NewCell(1, CellFlagBillboard);
  c.x = 4, c.y = 6, c.z = 8;
  c.orderKey = 10;
  c.positionScale = 0.5f;
  // Identity billboard: 5 units towards the camera (-z).
  ExpectPoint(Apply(0, 0, 0, World(1)), 2, 3, 4 - 5);
  // Turned a quarter about y, the sprite's -z axis points along -x.
  c.rotationY = kQuarterTurn;
  ExpectPoint(Apply(0, 0, 0, World(1)), 2 - 5, 3, 4);
  // Without the flag the order key does not move it.
  c.flags &= ~CellFlagBillboard;
  ExpectPoint(Apply(0, 0, 0, World(1)), 2, 3, 4);
  // The scale of this mode is left to the raster op.
  c.scaleX = 7;
  ExpectPoint(Apply(1, 0, 0, World(1)), 2, 3, 4 - 1);
}

TEST_F(Placement, CameraAnchoredModes) {
  // Screen units: the centre of the screen lies 4 units ahead (2400 / 600).
  CellDrawParams& c = NewCell(1, CellFlagCameraAnchored | CellFlagScreenPlacement);
  c.x = 400, c.y = 300;
  ExpectPoint(Apply(0, 0, 0, World(1)), 0, 0, 4);
  c.x = 1000, c.y = 0, c.z = 600, c.positionScale = 1;
  ExpectPoint(Apply(0, 0, 0, World(1)), 1, 0.5f, 5);
  // Through the inverse view: the point stays where the camera sees it.
  d3d::Matrix view;
  d3dx::D3DXMatrixTranslation(&view, 0, 0, 10);
  BuildFrustumPlanes(&view);
  ExpectPoint(Apply(0, 0, 0, World(1)), 1, 0.5f, -5);

  // World units: scale in all three axes, then the position.
  c.flags = CellFlag3D | CellFlagCameraAnchored;
  c.x = 1, c.y = 2, c.z = 3, c.positionScale = 2;
  c.scaleX = 2, c.scaleY = 3, c.scaleZ = 4;
  ExpectPoint(Apply(1, 1, 1, World(1)), 2 + 2, 3 + 4, 4 + 6);
}

TEST_F(Placement, GetCellMatricesViewAndProjection) {
  d3d::Matrix view;
  d3dx::D3DXMatrixTranslation(&view, 1, 2, 3);
  BuildFrustumPlanes(&view);
  CellDrawParams& c = NewCell(1, CellFlagScreenPlacement);
  d3d::Matrix w, v, p;
  EXPECT_EQ(GetCellMatrices(&w, &v, &p, &c), 1);
  ExpectMatrixNear(v, d3d::IdentityMatrix());
  ExpectMatrixNear(p, CameraProjection);
  c.flags &= ~CellFlagScreenPlacement;
  EXPECT_EQ(GetCellMatrices(nullptr, &v, nullptr, &c), 1);
  ExpectMatrixNear(v, view);

  // Through the graphics core's hook, by cell id; a missing cell gets
  // identities.
  InstallCellPlacement();
  ASSERT_NE(CellMatricesHook, nullptr);
  float hw[16], hv[16], hp[16];
  c.x = 9;
  CellMatricesHook(1, hw, hv, hp);
  EXPECT_FLOAT_EQ(hw[12], 9);
  EXPECT_FLOAT_EQ(hv[14], 3);
  EXPECT_FLOAT_EQ(hp[0], CameraProjection.m[0][0]);
  CellMatricesHook(2, hw, hv, hp);
  EXPECT_FLOAT_EQ(hw[12], 0);
  EXPECT_FLOAT_EQ(hv[14], 0);
  EXPECT_FLOAT_EQ(hp[0], 1);
  CellMatricesHook = nullptr;
}

}  // namespace
