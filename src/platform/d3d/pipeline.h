// Inside the device: the drawing pipeline.  A draw call turns the device
// states into a DrawSetup once; triangles are then transformed, clipped,
// set up and walked in spans, and each span runs through loops picked for
// that setup (sampling, stage combination, tests, blending), chunk by chunk,
// so no state is looked at per pixel.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/d3d/d3d.h"

namespace d3d {

constexpr int kChunk = 64;  // pixels shaded together

// A vertex after transformation: screen position, depth, 1/w, colour in
// 0..255 per channel, texture coordinates.
struct ScreenVertex {
  double x, y;
  double z, q;
  double u, v;
  double b, g, r, a;
};

// A texture as one stage samples it.
struct SamplerSetup;
using SampleFn = void (*)(const SamplerSetup& s, const int64_t* tx, const int64_t* ty, int n, uint32_t* out);
// Point samples along one texel row, x = (sx + i x step) >> 32, all inside.
using RowFn = void (*)(const uint8_t* row, int64_t sx, int64_t step, int n, uint32_t* out);
struct SamplerSetup {
  const uint8_t* bits = nullptr;
  int width = 0, height = 0, pitch = 0;
  Format format = D3DFMT_UNKNOWN;
  uint32_t addressU = D3DTADDRESS_CLAMP, addressV = D3DTADDRESS_CLAMP;
  uint32_t minFilter = D3DTEXF_POINT, magFilter = D3DTEXF_POINT;
  SampleFn point = nullptr, linear = nullptr;
  RowFn row = nullptr;
};
// Texel coordinates are u x width and v x height in 32.32 fixed point.
void PickSamplers(SamplerSetup* s);

// The texture stages as one program.
struct StageOp {
  uint32_t op, arg1, arg2;
};
struct StageProgram {
  int count = 0;                  // stages that run (up to 2)
  StageOp color[2], alpha[2];
  bool usesTexture[2] = {false, false};
  bool usesDiffuse = false;
  uint32_t tfactor = 0xFFFFFFFFu;
  // True when the result is the stage-0 texel itself for a constant diffuse
  // `diffuse` (then the texel row can be blended directly).
  bool IdentityFor(uint32_t diffuse) const;
};
// Builds the program from the device states; stages whose texture is
// missing pass the current colour on.
void BuildStageProgram(const DeviceState& st, StageProgram* p);
// Runs the program over n pixels: texels of stages 0 and 1, diffuse colours
// (or null with `constDiffuse`), result into `out`.
void RunStages(const StageProgram& p, const uint32_t* tex0, const uint32_t* tex1, const uint32_t* diffuse,
               uint32_t constDiffuse, int n, uint32_t* out);

// Per-fragment tests and blending.
struct FragmentSetup {
  bool alphaTest = false;
  uint32_t alphaFunc = D3DCMP_ALWAYS, alphaRef = 0;
  bool depthTest = false, depthWrite = false;
  uint32_t depthFunc = D3DCMP_LESSEQUAL;
  bool stencil = false;
  uint32_t stencilFunc = D3DCMP_ALWAYS, stencilRef = 0, stencilMask = 0xFF, stencilWriteMask = 0xFF;
  uint32_t stencilFail = D3DSTENCILOP_KEEP, stencilZFail = D3DSTENCILOP_KEEP, stencilPass = D3DSTENCILOP_KEEP;
  bool blend = false;
  uint32_t srcBlend = D3DBLEND_ONE, destBlend = D3DBLEND_ZERO, blendOp = D3DBLENDOP_ADD;
  uint32_t blendFactor = 0xFFFFFFFFu;
  uint32_t writeMask = 0xFFFFFFFFu;  // bytes of the target that may change
};

// True when the processor runs AVX2 (loops built for it are picked then).
bool CpuHasAvx2();

// The blends with loops of their own: the source copied, straight-alpha
// "over" (source alpha, inverse source alpha), source-alpha added; the rest.
enum class BlendKind { Copy, Over, AddAlpha, General };
BlendKind KindOf(const FragmentSetup& f);

// Clears mask[i] where the alpha test fails.
void AlphaTest(const FragmentSetup& f, const uint32_t* color, int n, uint8_t* mask);
// Depth and stencil test and update over one span of the buffers; clears
// mask[i] where a pixel is rejected.
void DepthStencil(const FragmentSetup& f, const float* z, float* depth, uint8_t* stencil, int n, uint8_t* mask);
// Blends colours onto the target row (bytes B, G, R, A); `mask` may be null.
void BlendSpan(const FragmentSetup& f, const uint32_t* color, const uint8_t* mask, int n, uint32_t* dst);
// The same with plain loops, kept beside the vector form for the tests.
void BlendSpanScalar(const FragmentSetup& f, const uint32_t* color, const uint8_t* mask, int n, uint32_t* dst);

// Texel blocks the rectangle loops sampled through per-column taps, kept
// for the rest of one draw with the taps they were sampled for: a glyph's
// outline, shadow and body copies, and every other place the draw shows the
// same glyph at, lie whole pixels apart and read the same texels.  Entries
// belong to one draw (the textures cannot change while it runs: the device
// is locked); BeginDraw forgets them all at once.
struct RectTexelCache {
  static constexpr int kSide = 64;          // the largest block side kept
  static constexpr int kSlots = 2048;       // entries, found by a hash of their taps
  static constexpr size_t kMaxPool = 1 << 18;  // 32-bit words for every entry's taps and texels
  struct Slot {
    uint32_t draw = 0;  // the draw it was filled in; another draw's entry is empty
    bool linear = false;
    int cols = 0, rows = 0;
    uint32_t at = 0;  // in the pool: column taps (2 a column), row taps (3 a row), texels
  };
  uint32_t draw = 1;
  size_t used = 0, size = 0;
  Slot slots[kSlots];
  std::unique_ptr<uint32_t[]> pool;  // grows on need up to kMaxPool words
  void BeginDraw() {
    used = 0;
    if (++draw == 0) {
      for (Slot& s : slots) s.draw = 0;
      draw = 1;
    }
  }
  // Room for `words` more, the pool grown if it may; false when full.
  bool Room(size_t words);
  // Texels of a block's rows lie this many apart in the pool.
  static int Stride(int cols) { return (cols + 7) & ~7; }
  static size_t Words(int cols, int rows) { return size_t(2 * cols + 3 * rows) + size_t(Stride(cols)) * rows; }
};

struct RectFragmentMemo;

// Everything a draw call fixes.
struct DrawSetup {
  Surface* target = nullptr;
  DepthStencilBuffer* depth = nullptr;  // null when depth and stencil are off
  int clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;  // pixels, right/bottom exclusive
  uint32_t cull = D3DCULL_CCW;
  bool flat = false;
  bool textured = false;  // any stage samples a texture
  SamplerSetup sampler[2];
  StageProgram stages;
  FragmentSetup fragment;
  // A sampled texture shares memory with the target: pixels must be shaded
  // in the general order, each pass after the last.
  bool targetSampled = false;
  // What PickRectLoops found: the rectangle loops may draw, and how.
  struct RectLoops {
    bool usable = false;
    bool textured = false;     // stage 0 samples; else the stages give one colour a rectangle
    bool alphaTest = false;    // needs the test's mask
    bool depth = false;        // depth test (no stencil)
  } rect;
  RectTexelCache* cache = nullptr;  // for the draw's rectangle loops, none without
  RectFragmentMemo* memo = nullptr;  // likewise
};

// Builds the setup from the device; false when nothing can be drawn.
bool BuildDrawSetup(Device& dev, DrawSetup* out);

// llround without the library call: the nearest integer, halves away from
// zero, for |v| below 2^62 (the truncation and the remainder are exact).
// The alpha, depth and stencil tests: runs `body.template operator()<F>()` for the comparison function `func`.
template <typename Body>
void WithCompare(uint32_t func, Body&& body) {
  switch (func) {
    case D3DCMP_NEVER: body.template operator()<D3DCMP_NEVER>(); break;
    case D3DCMP_LESS: body.template operator()<D3DCMP_LESS>(); break;
    case D3DCMP_EQUAL: body.template operator()<D3DCMP_EQUAL>(); break;
    case D3DCMP_LESSEQUAL: body.template operator()<D3DCMP_LESSEQUAL>(); break;
    case D3DCMP_GREATER: body.template operator()<D3DCMP_GREATER>(); break;
    case D3DCMP_NOTEQUAL: body.template operator()<D3DCMP_NOTEQUAL>(); break;
    case D3DCMP_GREATEREQUAL: body.template operator()<D3DCMP_GREATEREQUAL>(); break;
    default: body.template operator()<D3DCMP_ALWAYS>(); break;
  }
}

inline int64_t RoundHalfAway(double v) {
  const int64_t t = int64_t(v);
  const double f = v - double(t);
  return f >= 0.5 ? t + 1 : f <= -0.5 ? t - 1 : t;
}

// A depth plane's value as the depth test and write take it: within 0..1,
// NaN as 0.
inline float ClampedDepth(double z) { return z > 0.0 ? (z < 1.0 ? float(z) : 1.0f) : 0.0f; }

// floor(v) as an integer, for |v| below 2^63 (the truncation is exact).
inline int64_t FloorToInt(double v) {
  const int64_t t = int64_t(v);
  return t - int64_t(double(t) > v);
}

constexpr double kTexLimit = 1073741824.0;  // texel coordinates are kept within +-2^30
constexpr double kFix = 4294967296.0;       // 32.32 texel coordinates

// Attributes that vary linearly in screen space: depth, 1/w and, for the
// perspective-correct ones, value x 1/w.
enum Attr { kZ, kQ, kU, kV, kB, kG, kR, kA, kAttrCount };

struct Plane {
  double c0, dx, dy;  // value at (0, 0) and its gradients
  double At(double x, double y) const { return c0 + dx * x + dy * y; }
};

// Everything one triangle needs while its spans are shaded.
struct TriSetup {
  bool perspective;
  bool constColor;
  uint32_t color;          // when constColor
  Plane p[kAttrCount];
  uint32_t filter;         // of stage 0
  bool aligned;            // one texel per pixel at texel centres (stage 0)
  bool identity;           // the stages give the stage-0 texel unchanged
};

// Shades pixels x0..x1 of row y, the general loops: every state and plane
// handled, chunk by chunk.  What every faster loop must match bit for bit.
void ShadeSpan(const DrawSetup& s, const TriSetup& t, int y, int x0, int x1);

// One screen rectangle ready to shade: its planes and the pixel rows and
// columns it covers (inclusive; empty when a start lies past its end).
struct ScreenRect {
  TriSetup t;
  int64_t rowStart, rowEnd, colStart, colEnd;
};
// True when two rectangles shade every pixel the same way; and when they
// at least cover the same pixels.
bool SameScreenRect(const ScreenRect& a, const ScreenRect& b);
bool SameCoverage(const ScreenRect& a, const ScreenRect& b);
// Shades rectangles of the same coverage one after the other (a quad drawn
// once per diagonal covers its rectangle twice): through the rectangle loops
// when the draw picked them and the rectangles suit them, else each in turn
// row by row through ShadeSpan.
constexpr int kMaxRectPasses = 2;
void DrawPreparedRects(const DrawSetup& s, const ScreenRect* r, int count);

// The rectangle loops, picked once per draw (PickRectLoops, from the whole
// setup) for screen rectangles with one colour: texels read straight from a
// row at one texel a pixel or through per-column tap tables for axis-aligned
// scaling, the stages run once per rectangle when they need no texel, the
// alpha and depth tests in vector form against a constant depth, and each
// pixel taken through all its passes at once (every pass sees what the one
// before left, so the bits are those of one draw after the other).  Rows
// they cannot shade go to ShadeSpan.  False when the rectangles do not suit
// them at all.
void PickRectLoops(DrawSetup* s);
bool ShadeRectFast(const DrawSetup& s, const ScreenRect* r, int count);

// False while the test switch sends every draw through the general loops.
bool RasterFastLoops();
// Rasterizes one triangle in screen space (already clipped to w > 0 and the
// depth range; the guard band is applied here).
void DrawScreenTriangle(const DrawSetup& s, const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2);

// A pre-transformed vertex as read for the rectangle test: position, 1/w,
// texture coordinates and colour, unconverted.
struct RectCorner {
  float x, y, z, q, u, v;
  uint32_t colour;
};
// What two triangles come to: one rectangle, nothing at all (both halves
// culled or of no area), or neither (to be drawn one by one).
enum class PairKind { Rect, Nothing, Triangles };
// Two screen triangles (corners 0-2 and 3-5, each as read) that split one
// axis-aligned rectangle along a diagonal, with one colour and affine
// texture coordinates: their rectangle (one span a row), for
// DrawPreparedRects.
PairKind PrepareScreenRect(const DrawSetup& s, const RectCorner c[6], ScreenRect* out);

// Reads, transforms and lights vertices of the current FVF.
struct VertexReader {
  uint32_t fvf = 0;
  bool transformed = false;  // XYZRHW
  int colorOffset = -1, texOffset = -1;
  Matrix wvp;                // world x view x projection
  Viewport viewport;
  bool lit = false;
  float litR = 0, litG = 0, litB = 0;  // ambient-only lighting result
  bool ambientFromVertex = false;      // then the vertex colour times ambientLight
  float ambientLight[3] = {0, 0, 0};   // scene ambient plus the lights' ambient (R, G, B)
  float emissive[3] = {0, 0, 0};
  uint32_t diffuseSource = D3DMCS_COLOR1;
  float materialDiffuseA = 1.0f;
};
bool BuildVertexReader(const DeviceState& st, VertexReader* r);

// Two triangles of pre-transformed vertices as one rectangle when they form
// one (see PrepareScreenRect).
PairKind PrepareRectPair(const DrawSetup& s, const VertexReader& r, const uint8_t* const first[3],
                         const uint8_t* const second[3], ScreenRect* out);

// One triangle of raw vertices through transform, clipping and raster.
void DrawTriangle(const DrawSetup& s, const VertexReader& r, const uint8_t* v0, const uint8_t* v1, const uint8_t* v2);

}  // namespace d3d
