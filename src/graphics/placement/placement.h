// Placement of the sprites of the Direct3D pass: the camera's values and the
// functions that set them, and the world, view and projection matrices of a
// sprite built from its drawing parameters.
//
// Matrices are row-major 4 x 4 floats for row vectors (p' = p M), laid out
// as d3d::Matrix; the graphics core's float[16] matrices are the same bytes.
#pragma once

#include <cstdint>

#include "graphics/graphics.h"
#include "platform/d3d/d3d.h"

// ---------------------------------------------------------------------------
// The camera: one set of values for the whole process.

extern int32_t CameraProjectionMode;  // 1 orthographic, anything else perspective
extern float CameraFieldOfView;       // vertical, radians
extern float CameraAspect;            // width / height
extern float CameraNearPlane, CameraFarPlane;
extern d3d::Matrix CameraProjection;
extern d3d::Matrix CameraView;         // handed out for world-placed sprites
extern d3d::Matrix CameraInverseView;  // of the view adopted by BuildFrustumPlanes
extern d3d::Matrix CameraBillboard;    // turns sprites with flag 0x100000
extern d3d::Matrix CameraOrientation;
extern float CameraPoseAngles[3];  // [0] about x, [1] about y, [2] about z
extern float CameraEye[3];
extern float CameraTarget[3];      // the orbit target, also the default view's target
extern float CameraOrbitDistance;

// Puts every camera value back to its value at start-up.
void ResetCamera();

// The projection matrix from the five values (not handed to the device).
int32_t SetCameraProjection(int32_t mode, float fieldOfView, float aspect, float nearPlane, float farPlane);
// Adopts `view`: its inverse, and the inverse without translation as the
// billboard.  A view that cannot be inverted gives identity for both.
int32_t BuildFrustumPlanes(const d3d::Matrix* view);
// View from an eye point and angles; the inverse view is left alone.
int32_t SetCameraPose(const float eye[3], const float angles[3]);
// Pose on a sphere of `distance` around `target`.
int32_t SetOrbitCamera(const float target[3], const float angles[3], float distance);

// The device-restore step's camera: projection and default view, computed and
// handed to GraphicsDevice (when there is one).
void SetDefaultCamera(int backBufferWidth, int backBufferHeight);

// ---------------------------------------------------------------------------
// Sprite placement.

constexpr uint32_t CellFlagCameraAnchored = 0x8000;
constexpr uint32_t CellFlagBillboard = 0x100000;
// Parents further up than this are not applied: a chain that loops back on
// itself stops here instead of recursing without end.
constexpr int32_t PlacementParentDepthLimit = 16;

// Multiplies `m` on the right by the placement of `cell` (its parents first).
void ComputeCellWorldMatrix(d3d::Matrix* m, const CellDrawParams* cell);
// The three matrices of `cell`; each out pointer may be null.  Returns 1.
int32_t GetCellMatrices(d3d::Matrix* world, d3d::Matrix* view, d3d::Matrix* projection, const CellDrawParams* cell);

// Installs the placement as the graphics core's CellMatricesHook.
void InstallCellPlacement();
