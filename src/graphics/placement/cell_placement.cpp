// World, view and projection matrices of a sprite of the Direct3D pass.
#include <cstring>

#include "graphics/placement/placement.h"
#include "platform/d3dx/d3dx.h"

namespace {

constexpr float kAngleUnit = 0.0000958738f;  // 2 pi / 65536: rotations are 65536 a turn
constexpr float kScreenCentreX = 400, kScreenCentreY = 300;
constexpr float kScreenUnit = 1.0f / 600;  // the camera-anchored mode counts in screen heights
constexpr float kAnchorDepth = 2400;

void Mul(d3d::Matrix* m, const d3d::Matrix& f) {
  d3d::Matrix r;
  d3dx::D3DXMatrixMultiply(&r, m, &f);
  *m = r;
}

// D3DX applies the roll about z first, then the pitch about x, then the yaw about y. A rotation of
// 16384 units is a quarter turn, about 1.5708 radians.
d3d::Matrix Rotation(const CellDrawParams& c) {
  d3d::Matrix r;
  d3dx::D3DXMatrixRotationYawPitchRoll(&r, static_cast<float>(c.rotationY) * kAngleUnit,
                                       static_cast<float>(c.rotationX) * kAngleUnit,
                                       static_cast<float>(c.rotationZ) * kAngleUnit);
  return r;
}

d3d::Matrix Scaling(float x, float y, float z) {
  d3d::Matrix s;
  d3dx::D3DXMatrixScaling(&s, x, y, z);
  return s;
}

d3d::Matrix Translation(float x, float y, float z) {
  d3d::Matrix t;
  d3dx::D3DXMatrixTranslation(&t, x, y, z);
  return t;
}

// Appends one sprite's own placement in one of three ways: screen, camera-anchored or world. Each
// factor multiplies on the right, so the order of the Mul calls is the order in which points are
// transformed.
void ApplyOwnPlacement(d3d::Matrix* m, const CellDrawParams& c) {
  const float s = c.positionScale;
  const float x = static_cast<float>(c.x), y = static_cast<float>(c.y), z = static_cast<float>(c.z);
  const bool anchored = (c.flags & CellFlagCameraAnchored) != 0;
  const bool screen = (c.flags & CellFlagScreenPlacement) != 0;
  const bool billboard = (c.flags & CellFlagBillboard) != 0;
  if (screen && !anchored) {
    Mul(m, Scaling(c.scaleX, c.scaleY, 1));
    Mul(m, Rotation(c));
    // The z scale comes after the rotation because a flat quad has no depth to stretch until it
    // has been turned.
    Mul(m, Scaling(1, 1, c.scaleZ));
    // Under a perspective projection, x is multiplied by m[0][0] and divided by depth. At depth
    // m[0][0] the two cancel, so with the identity view from GetCellMatrices an x of 0.5 lands at
    // 0.5 in clip units. A positive z with a positive scale brings the sprite nearer.
    const float p11 = CameraProjection.m[0][0];
    Mul(m, Translation(0, 0, (c.flags & CellFlagNoDepthOrder) ? p11 : p11 - z * s));
    return;
  }
  if (anchored) {
    Mul(m, Scaling(c.scaleX, c.scaleY, c.scaleZ));
    Mul(m, Rotation(c));
    if (billboard) Mul(m, CameraBillboard);
    if (screen) {
      // Screen pixels become a camera-space point, with y negated because screen y grows
      // downwards. At scale 1, (700, 300, 0) gives (0.5, 0, 4); the inverse view then carries it
      // into world space.
      const d3dx::Vector4 v{(x - kScreenCentreX) * s * kScreenUnit, -(y - kScreenCentreY) * s * kScreenUnit,
                            (z + kAnchorDepth) * s * kScreenUnit, 1};
      d3dx::Vector4 w;
      d3dx::D3DXVec4Transform(&w, &v, &CameraInverseView);
      Mul(m, Translation(w.x, w.y, w.z));
    } else {
      Mul(m, Translation(x * s, y * s, z * s));
    }
    return;
  }
  // World placement: the scale goes onto the quad's corners in the raster op.
  Mul(m, Rotation(c));
  d3dx::Vector4 o{0, 0, 0, 1};
  if (billboard) {
    Mul(m, CameraBillboard);
    // The order key becomes a step along the turned sprite's own -z axis: key 10 at scale 0.5
    // gives (0, 0, -5) before the transform. It must go through m before the translation below is
    // appended.
    const d3dx::Vector4 back{0, 0, -static_cast<float>(c.orderKey) * s, 1};
    d3dx::D3DXVec4Transform(&o, &back, m);
  }
  Mul(m, Translation(x * s + (billboard ? o.x : 0), y * s + (billboard ? o.y : 0), z * s + (billboard ? o.z : 0)));
}

void ApplyPlacement(d3d::Matrix* m, const CellDrawParams& c, int32_t depth) {
  // The cell itself is depth 0, so at most 16 ancestors are applied; a cell that is its own parent
  // is placed 17 times and then stops. An unknown parent is skipped and the cell still gets its
  // own placement.
  if (c.parent > 0 && depth < PlacementParentDepthLimit) {
    if (const CellDrawParams* p = LookupCell(c.parent)) ApplyPlacement(m, *p, depth + 1);
  }
  ApplyOwnPlacement(m, c);
}

void CellMatricesById(int32_t cellId, float world[16], float view[16], float projection[16]) {
  d3d::Matrix w, v, p;
  const CellDrawParams* c = LookupCell(cellId);
  // An unknown id gives identity for all three matrices, whereas GetCellMatrices with a null cell
  // gives an identity world with the camera's view and projection.
  if (!c) {
    d3dx::D3DXMatrixIdentity(&w);
    v = p = w;
  } else {
    GetCellMatrices(&w, &v, &p, c);
  }
  std::memcpy(world, &w, sizeof w);
  std::memcpy(view, &v, sizeof v);
  std::memcpy(projection, &p, sizeof p);
}

}  // namespace

void ComputeCellWorldMatrix(d3d::Matrix* m, const CellDrawParams* cell) {
  if (cell) ApplyPlacement(m, *cell, 0);
}

int32_t GetCellMatrices(d3d::Matrix* world, d3d::Matrix* view, d3d::Matrix* projection, const CellDrawParams* cell) {
  d3d::Matrix w;
  d3dx::D3DXMatrixIdentity(&w);
  ComputeCellWorldMatrix(&w, cell);
  if (world) *world = w;
  if (view) {
    if (cell && (cell->flags & CellFlagScreenPlacement))
      d3dx::D3DXMatrixIdentity(view);
    else
      *view = CameraView;
  }
  if (projection) *projection = CameraProjection;
  return 1;
}

void InstallCellPlacement() { CellMatricesHook = &CellMatricesById; }
