// The 3D helper library: matrix and vector functions (left-handed, row
// vectors: v' = v * M, translation in row 4), texture creation, the picture
// loader behind textures made from files in memory, the image-info query and
// the screen-space line object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d/d3d.h"

namespace d3dx {

using d3d::HResult;
using Matrix = d3d::Matrix;
using Vector3 = d3d::Vector3;
struct Vector2 { float x, y; };
struct Vector4 { float x, y, z, w; };

constexpr HResult D3DXERR_INVALIDDATA = d3d::HR(0x88760B59);

constexpr uint32_t D3DX_DEFAULT = 0xFFFFFFFFu;
constexpr uint32_t D3DX_DEFAULT_NONPOW2 = 0xFFFFFFFEu;
constexpr uint32_t D3DX_FILTER_NONE = 1, D3DX_FILTER_POINT = 2, D3DX_FILTER_LINEAR = 3;

// ---------------------------------------------------------------------------
// Matrices and vectors.  Each returns `out`.

Matrix* D3DXMatrixIdentity(Matrix* out);
Matrix* D3DXMatrixMultiply(Matrix* out, const Matrix* a, const Matrix* b);  // a * b
// Null when `m` is singular (out is then left unchanged); `determinant`
// (optional) receives the determinant either way.
Matrix* D3DXMatrixInverse(Matrix* out, float* determinant, const Matrix* m);
Matrix* D3DXMatrixScaling(Matrix* out, float sx, float sy, float sz);
Matrix* D3DXMatrixTranslation(Matrix* out, float x, float y, float z);
// Roll about Z, then pitch about X, then yaw about Y: M = Rz * Rx * Ry.
Matrix* D3DXMatrixRotationYawPitchRoll(Matrix* out, float yaw, float pitch, float roll);
Matrix* D3DXMatrixLookAtLH(Matrix* out, const Vector3* eye, const Vector3* at, const Vector3* up);
Matrix* D3DXMatrixPerspectiveFovLH(Matrix* out, float fovy, float aspect, float zn, float zf);
Matrix* D3DXMatrixOrthoLH(Matrix* out, float w, float h, float zn, float zf);
Vector2* D3DXVec2Normalize(Vector2* out, const Vector2* v);  // zero stays zero
Vector3* D3DXVec3Normalize(Vector3* out, const Vector3* v);
// (x, y, z, 1) * M divided by the resulting w.
Vector3* D3DXVec3TransformCoord(Vector3* out, const Vector3* v, const Matrix* m);
Vector4* D3DXVec4Transform(Vector4* out, const Vector4* v, const Matrix* m);

// ---------------------------------------------------------------------------
// Textures and pictures

enum ImageFileFormat : uint32_t {
  D3DXIFF_BMP = 0, D3DXIFF_JPG = 1, D3DXIFF_TGA = 2, D3DXIFF_PNG = 3, D3DXIFF_DDS = 4,
  D3DXIFF_PPM = 5, D3DXIFF_DIB = 6, D3DXIFF_HDR = 7, D3DXIFF_PFM = 8
};

struct ImageInfo {
  uint32_t width, height, depth, mipLevels;
  d3d::Format format;
  d3d::ResourceType resourceType;
  ImageFileFormat imageFileFormat;
};

// `levels` 0, 1 or D3DX_DEFAULT make one level; sizes of 0 or D3DX_DEFAULT
// become 256.
HResult D3DXCreateTexture(d3d::Device* dev, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                          d3d::Format fmt, d3d::Pool pool, d3d::Texture** out);

// The picture's own size and format without decoding its pixels.
HResult D3DXGetImageInfoFromFileInMemory(const void* data, size_t size, ImageInfo* out);

// A texture from a picture file in memory (BMP, PNG, JPEG, TGA, PPM, DDS).
// Width and height D3DX_DEFAULT (or 0) take the picture's size rounded up to
// a power of two, D3DX_DEFAULT_NONPOW2 the picture's size, anything else is
// used as given.  The picture is never scaled: it lies in the top-left
// corner, texels outside it are transparent black, a larger picture is cut.
// `fmt` D3DFMT_UNKNOWN or a format textures cannot hold becomes A8R8G8B8.
// A non-zero colour key turns matching pixels into transparent black.
// A broken, truncated or oversized file fails with D3DXERR_INVALIDDATA and
// LastImageError() says why.
HResult D3DXCreateTextureFromFileInMemoryEx(d3d::Device* dev, const void* data, size_t size, uint32_t width,
                                            uint32_t height, uint32_t mipLevels, uint32_t usage, d3d::Format fmt,
                                            d3d::Pool pool, uint32_t filter, uint32_t mipFilter,
                                            d3d::Color colorKey, ImageInfo* srcInfo, void* palette,
                                            d3d::Texture** out);
HResult D3DXCreateTextureFromFileInMemory(d3d::Device* dev, const void* data, size_t size, d3d::Texture** out);

// Why the last failed picture query or load failed (empty after a success).
const std::string& LastImageError();

// Largest picture side the loader accepts.
constexpr uint32_t kMaxImageSide = 8192;

// The decoder under the loader: the picture as 0xAARRGGBB pixels, rows top
// to bottom.  False on bad input (LastImageError says why).
struct DecodedImage {
  ImageInfo info{};
  std::vector<uint32_t> pixels;
};
bool DecodeImage(const void* data, size_t size, DecodedImage* out);

// The side the texture loader gives a picture side: `asked` as for
// D3DXCreateTextureFromFileInMemoryEx (D3DX_DEFAULT or 0 the next power of
// two, D3DX_DEFAULT_NONPOW2 the picture's own).
uint32_t TextureSideFor(uint32_t asked, uint32_t picture);
// Writes a decoded picture into the top-left corner of `dst` in the
// surface's format, cut to it; a non-zero colour key turns matching pixels
// into transparent black.  Pixels outside the picture are left untouched.
void WritePicture(const DecodedImage& img, d3d::Color colorKey, d3d::Surface* dst);

// ---------------------------------------------------------------------------
// The line object: antialiased polylines in screen space.

class Line final : public d3d::Unknown {
 public:
  HResult SetWidth(float width);
  float GetWidth() const { return width_; }
  HResult SetAntialias(int on);
  HResult SetPattern(uint32_t pattern);
  HResult SetPatternScale(float scale);
  HResult SetGLLines(int on);
  // Saves the device states the line changes and sets its own.
  HResult Begin();
  // A strip through `count` screen points in one colour.
  HResult Draw(const Vector2* points, uint32_t count, d3d::Color color);
  // Restores the states saved by Begin.
  HResult End();
  HResult GetDevice(d3d::Device** out);

 private:
  friend HResult D3DXCreateLine(d3d::Device* dev, Line** out);
  explicit Line(d3d::Device* dev);
  ~Line() override;
  d3d::Device* device_;
  d3d::StateBlock* saved_ = nullptr;
  d3d::Texture* ramp_ = nullptr;  // alpha 0 then 1: the antialiased edge
  float width_ = 1.0f;
  float patternScale_ = 1.0f;
  uint32_t pattern_ = 0xFFFFFFFFu;
  bool antialias_ = false;
  bool glLines_ = false;
  bool begun_ = false;
};

HResult D3DXCreateLine(d3d::Device* dev, Line** out);

}  // namespace d3dx
