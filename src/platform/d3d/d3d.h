// The software 3D device: the Direct3D 9 object and device the engine draws
// through, modelled on the calls the engine makes and nothing more.  Objects
// are reference counted (Release returns the count left), results are
// HRESULT-like codes with their public numeric values, and every pixel lives
// in CPU memory that never moves: a lock hands out the same pointer every
// time, rows are packed (pitch = width x bytes per pixel), and the rasterizer
// samples that memory directly.
//
// Thread safety: one device-wide recursive lock guards creation, release,
// state and drawing, so the movie presenter may create and lock textures on
// its own threads.
//
// Drawing models what the engine sets and no more: triangles (lists, strips,
// fans; point and line primitives are accepted and draw nothing), solid fill,
// two texture stages, point and bilinear filtering with wrap or clamp (other
// address modes clamp), one mip level, no fog, no separate alpha blending,
// no specular, ambient-only lighting for vertices without normals.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace d3d {

using HResult = int32_t;
using Color = uint32_t;  // 0xAARRGGBB, bytes B, G, R, A in memory

constexpr HResult HR(uint32_t v) { return static_cast<HResult>(v); }
constexpr HResult D3D_OK = 0;
constexpr HResult S_FALSE = 1;
constexpr HResult E_FAIL = HR(0x80004005);
constexpr HResult E_OUTOFMEMORY = HR(0x8007000E);
constexpr HResult E_INVALIDARG = HR(0x80070057);
constexpr HResult E_POINTER = HR(0x80004003);
constexpr HResult E_NOTIMPL = HR(0x80004001);
constexpr HResult D3DERR_WRONGTEXTUREFORMAT = HR(0x88760818);
constexpr HResult D3DERR_DRIVERINTERNALERROR = HR(0x88760827);
constexpr HResult D3DERR_NOTFOUND = HR(0x88760866);
constexpr HResult D3DERR_DEVICELOST = HR(0x88760868);
constexpr HResult D3DERR_DEVICENOTRESET = HR(0x88760869);
constexpr HResult D3DERR_NOTAVAILABLE = HR(0x8876086A);
constexpr HResult D3DERR_INVALIDDEVICE = HR(0x8876086B);
constexpr HResult D3DERR_INVALIDCALL = HR(0x8876086C);
constexpr HResult D3DERR_OUTOFVIDEOMEMORY = HR(0x8876017C);
inline bool Failed(HResult hr) { return hr < 0; }
inline bool Succeeded(HResult hr) { return hr >= 0; }

constexpr uint32_t kSdkVersion = 31;

// ---------------------------------------------------------------------------
// Enumerations (public numeric values)

enum Format : uint32_t {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20, D3DFMT_A8R8G8B8 = 21, D3DFMT_X8R8G8B8 = 22, D3DFMT_R5G6B5 = 23,
  D3DFMT_X1R5G5B5 = 24, D3DFMT_A1R5G5B5 = 25, D3DFMT_A4R4G4B4 = 26, D3DFMT_R3G3B2 = 27,
  D3DFMT_A8 = 28, D3DFMT_A8R3G3B2 = 29, D3DFMT_X4R4G4B4 = 30, D3DFMT_A2B10G10R10 = 31,
  D3DFMT_A8B8G8R8 = 32, D3DFMT_X8B8G8R8 = 33, D3DFMT_A2R10G10B10 = 35,
  D3DFMT_D16_LOCKABLE = 70, D3DFMT_D32 = 71, D3DFMT_D15S1 = 73, D3DFMT_D24S8 = 75,
  D3DFMT_D24X8 = 77, D3DFMT_D24X4S4 = 79, D3DFMT_D16 = 80,
  D3DFMT_VERTEXDATA = 100, D3DFMT_INDEX16 = 101, D3DFMT_INDEX32 = 102,
  D3DFMT_A32B32G32R32F = 116,
  D3DFMT_DXT1 = 0x31545844, D3DFMT_DXT3 = 0x33545844, D3DFMT_DXT5 = 0x35545844,
};

// Bytes per pixel of the formats a surface can hold; 0 for any other.
int BytesPerPixel(Format f);
// True for the colour formats textures and plain surfaces can be made in.
bool IsSurfaceFormat(Format f);
// One pixel of a surface format as 0xAARRGGBB and back.  X8 and R5G6B5 read
// alpha as 255; 4- and 5-bit channels expand by bit replication (n x 17 for
// 4 bits) and narrow by truncation; float channels clamp to 0..1.
uint32_t DecodePixel(Format f, const uint8_t* p);
void EncodePixel(Format f, uint32_t argb, uint8_t* p);

enum Pool : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };
enum DevType : uint32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };
enum ResourceType : uint32_t {
  D3DRTYPE_SURFACE = 1, D3DRTYPE_TEXTURE = 3, D3DRTYPE_VERTEXBUFFER = 6, D3DRTYPE_INDEXBUFFER = 7
};
enum MultiSample : uint32_t { D3DMULTISAMPLE_NONE = 0 };
enum SwapEffect : uint32_t { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };

constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x1, D3DUSAGE_DEPTHSTENCIL = 0x2,
                   D3DUSAGE_WRITEONLY = 0x8, D3DUSAGE_DYNAMIC = 0x200;
constexpr uint32_t D3DLOCK_READONLY = 0x10, D3DLOCK_NOSYSLOCK = 0x800, D3DLOCK_NOOVERWRITE = 0x1000,
                   D3DLOCK_DISCARD = 0x2000, D3DLOCK_DONOTWAIT = 0x4000;
constexpr uint32_t D3DCREATE_FPU_PRESERVE = 0x2, D3DCREATE_MULTITHREADED = 0x4,
                   D3DCREATE_PUREDEVICE = 0x10, D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
                   D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40, D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;
constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0, D3DPRESENT_INTERVAL_ONE = 1,
                   D3DPRESENT_INTERVAL_TWO = 2, D3DPRESENT_INTERVAL_THREE = 4,
                   D3DPRESENT_INTERVAL_FOUR = 8, D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
constexpr uint32_t D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL = 0x2;
constexpr uint32_t D3DPTEXTURECAPS_PERSPECTIVE = 0x1, D3DPTEXTURECAPS_POW2 = 0x2,
                   D3DPTEXTURECAPS_ALPHA = 0x4, D3DPTEXTURECAPS_SQUAREONLY = 0x20,
                   D3DPTEXTURECAPS_ALPHAPALETTE = 0x80, D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
constexpr uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000, D3DDEVCAPS_PUREDEVICE = 0x100000;
constexpr uint32_t D3DCLEAR_TARGET = 1, D3DCLEAR_ZBUFFER = 2, D3DCLEAR_STENCIL = 4;
constexpr uint32_t D3DBACKBUFFER_TYPE_MONO = 0;

// Render states (the indexes the device keeps).
enum RenderState : uint32_t {
  D3DRS_ZENABLE = 7, D3DRS_FILLMODE = 8, D3DRS_SHADEMODE = 9, D3DRS_ZWRITEENABLE = 14,
  D3DRS_ALPHATESTENABLE = 15, D3DRS_LASTPIXEL = 16, D3DRS_SRCBLEND = 19, D3DRS_DESTBLEND = 20,
  D3DRS_CULLMODE = 22, D3DRS_ZFUNC = 23, D3DRS_ALPHAREF = 24, D3DRS_ALPHAFUNC = 25,
  D3DRS_DITHERENABLE = 26, D3DRS_ALPHABLENDENABLE = 27, D3DRS_FOGENABLE = 28,
  D3DRS_SPECULARENABLE = 29, D3DRS_FOGCOLOR = 34, D3DRS_FOGTABLEMODE = 35, D3DRS_FOGSTART = 36,
  D3DRS_FOGEND = 37, D3DRS_FOGDENSITY = 38, D3DRS_RANGEFOGENABLE = 48, D3DRS_STENCILENABLE = 52,
  D3DRS_STENCILFAIL = 53, D3DRS_STENCILZFAIL = 54, D3DRS_STENCILPASS = 55, D3DRS_STENCILFUNC = 56,
  D3DRS_STENCILREF = 57, D3DRS_STENCILMASK = 58, D3DRS_STENCILWRITEMASK = 59,
  D3DRS_TEXTUREFACTOR = 60, D3DRS_WRAP0 = 128, D3DRS_CLIPPING = 136, D3DRS_LIGHTING = 137,
  D3DRS_AMBIENT = 139, D3DRS_FOGVERTEXMODE = 140, D3DRS_COLORVERTEX = 141, D3DRS_LOCALVIEWER = 142,
  D3DRS_NORMALIZENORMALS = 143, D3DRS_DIFFUSEMATERIALSOURCE = 145,
  D3DRS_SPECULARMATERIALSOURCE = 146, D3DRS_AMBIENTMATERIALSOURCE = 147,
  D3DRS_EMISSIVEMATERIALSOURCE = 148, D3DRS_VERTEXBLEND = 151, D3DRS_CLIPPLANEENABLE = 152,
  D3DRS_POINTSIZE = 154, D3DRS_POINTSIZE_MIN = 155, D3DRS_POINTSPRITEENABLE = 156,
  D3DRS_POINTSCALEENABLE = 157, D3DRS_POINTSCALE_A = 158, D3DRS_POINTSCALE_B = 159,
  D3DRS_POINTSCALE_C = 160, D3DRS_MULTISAMPLEANTIALIAS = 161, D3DRS_MULTISAMPLEMASK = 162,
  D3DRS_PATCHEDGESTYLE = 163, D3DRS_DEBUGMONITORTOKEN = 165, D3DRS_POINTSIZE_MAX = 166,
  D3DRS_INDEXEDVERTEXBLENDENABLE = 167, D3DRS_COLORWRITEENABLE = 168, D3DRS_TWEENFACTOR = 170,
  D3DRS_BLENDOP = 171, D3DRS_POSITIONDEGREE = 172, D3DRS_NORMALDEGREE = 173,
  D3DRS_SCISSORTESTENABLE = 174, D3DRS_SLOPESCALEDEPTHBIAS = 175,
  D3DRS_ANTIALIASEDLINEENABLE = 176, D3DRS_MINTESSELLATIONLEVEL = 178,
  D3DRS_MAXTESSELLATIONLEVEL = 179, D3DRS_ADAPTIVETESS_X = 180, D3DRS_ADAPTIVETESS_Y = 181,
  D3DRS_ADAPTIVETESS_Z = 182, D3DRS_ADAPTIVETESS_W = 183, D3DRS_ENABLEADAPTIVETESSELLATION = 184,
  D3DRS_TWOSIDEDSTENCILMODE = 185, D3DRS_CCW_STENCILFAIL = 186, D3DRS_CCW_STENCILZFAIL = 187,
  D3DRS_CCW_STENCILPASS = 188, D3DRS_CCW_STENCILFUNC = 189, D3DRS_COLORWRITEENABLE1 = 190,
  D3DRS_COLORWRITEENABLE2 = 191, D3DRS_COLORWRITEENABLE3 = 192, D3DRS_BLENDFACTOR = 193,
  D3DRS_SRGBWRITEENABLE = 194, D3DRS_DEPTHBIAS = 195, D3DRS_WRAP8 = 198,
  D3DRS_SEPARATEALPHABLENDENABLE = 206, D3DRS_SRCBLENDALPHA = 207, D3DRS_DESTBLENDALPHA = 208,
  D3DRS_BLENDOPALPHA = 209,
};
constexpr int kRenderStateCount = 210;

enum : uint32_t { D3DZB_FALSE = 0, D3DZB_TRUE = 1 };
enum : uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum : uint32_t { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2 };
enum : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum : uint32_t {
  D3DCMP_NEVER = 1, D3DCMP_LESS = 2, D3DCMP_EQUAL = 3, D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5, D3DCMP_NOTEQUAL = 6, D3DCMP_GREATEREQUAL = 7, D3DCMP_ALWAYS = 8
};
enum : uint32_t {
  D3DSTENCILOP_KEEP = 1, D3DSTENCILOP_ZERO = 2, D3DSTENCILOP_REPLACE = 3, D3DSTENCILOP_INCRSAT = 4,
  D3DSTENCILOP_DECRSAT = 5, D3DSTENCILOP_INVERT = 6, D3DSTENCILOP_INCR = 7, D3DSTENCILOP_DECR = 8
};
enum : uint32_t {
  D3DBLEND_ZERO = 1, D3DBLEND_ONE = 2, D3DBLEND_SRCCOLOR = 3, D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5, D3DBLEND_INVSRCALPHA = 6, D3DBLEND_DESTALPHA = 7,
  D3DBLEND_INVDESTALPHA = 8, D3DBLEND_DESTCOLOR = 9, D3DBLEND_INVDESTCOLOR = 10,
  D3DBLEND_SRCALPHASAT = 11, D3DBLEND_BLENDFACTOR = 14, D3DBLEND_INVBLENDFACTOR = 15
};
enum : uint32_t {
  D3DBLENDOP_ADD = 1, D3DBLENDOP_SUBTRACT = 2, D3DBLENDOP_REVSUBTRACT = 3,
  D3DBLENDOP_MIN = 4, D3DBLENDOP_MAX = 5
};
enum : uint32_t { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };

// Texture-stage states, ops and arguments.
enum TextureStageState : uint32_t {
  D3DTSS_COLOROP = 1, D3DTSS_COLORARG1 = 2, D3DTSS_COLORARG2 = 3, D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5, D3DTSS_ALPHAARG2 = 6, D3DTSS_BUMPENVMAT00 = 7, D3DTSS_BUMPENVMAT01 = 8,
  D3DTSS_BUMPENVMAT10 = 9, D3DTSS_BUMPENVMAT11 = 10, D3DTSS_TEXCOORDINDEX = 11,
  D3DTSS_BUMPENVLSCALE = 22, D3DTSS_BUMPENVLOFFSET = 23, D3DTSS_TEXTURETRANSFORMFLAGS = 24,
  D3DTSS_COLORARG0 = 26, D3DTSS_ALPHAARG0 = 27, D3DTSS_RESULTARG = 28, D3DTSS_CONSTANT = 32,
};
constexpr int kStageStateCount = 33;
constexpr int kStageCount = 8;
enum : uint32_t {
  D3DTOP_DISABLE = 1, D3DTOP_SELECTARG1 = 2, D3DTOP_SELECTARG2 = 3, D3DTOP_MODULATE = 4,
  D3DTOP_MODULATE2X = 5, D3DTOP_MODULATE4X = 6, D3DTOP_ADD = 7, D3DTOP_ADDSIGNED = 8,
  D3DTOP_SUBTRACT = 10, D3DTOP_BLENDDIFFUSEALPHA = 12, D3DTOP_BLENDTEXTUREALPHA = 13,
  D3DTOP_BLENDFACTORALPHA = 14, D3DTOP_BLENDCURRENTALPHA = 16
};
enum : uint32_t {
  D3DTA_DIFFUSE = 0, D3DTA_CURRENT = 1, D3DTA_TEXTURE = 2, D3DTA_TFACTOR = 3, D3DTA_SPECULAR = 4,
  D3DTA_SELECTMASK = 0xF, D3DTA_COMPLEMENT = 0x10, D3DTA_ALPHAREPLICATE = 0x20
};
enum : uint32_t { D3DTTFF_DISABLE = 0 };

enum SamplerState : uint32_t {
  D3DSAMP_ADDRESSU = 1, D3DSAMP_ADDRESSV = 2, D3DSAMP_ADDRESSW = 3, D3DSAMP_BORDERCOLOR = 4,
  D3DSAMP_MAGFILTER = 5, D3DSAMP_MINFILTER = 6, D3DSAMP_MIPFILTER = 7, D3DSAMP_MIPMAPLODBIAS = 8,
  D3DSAMP_MAXMIPLEVEL = 9, D3DSAMP_MAXANISOTROPY = 10, D3DSAMP_SRGBTEXTURE = 11,
  D3DSAMP_ELEMENTINDEX = 12, D3DSAMP_DMAPOFFSET = 13,
};
constexpr int kSamplerStateCount = 14;
enum : uint32_t {
  D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2, D3DTADDRESS_CLAMP = 3, D3DTADDRESS_BORDER = 4,
  D3DTADDRESS_MIRRORONCE = 5
};
enum : uint32_t { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2 };

enum TransformType : uint32_t { D3DTS_VIEW = 2, D3DTS_PROJECTION = 3, D3DTS_WORLD = 256 };

constexpr uint32_t D3DFVF_XYZ = 0x2, D3DFVF_XYZRHW = 0x4, D3DFVF_POSITION_MASK = 0x400E,
                   D3DFVF_NORMAL = 0x10, D3DFVF_DIFFUSE = 0x40, D3DFVF_SPECULAR = 0x80,
                   D3DFVF_TEX1 = 0x100, D3DFVF_TEXCOUNT_MASK = 0xF00;
// Bytes of one vertex of `fvf`, or 0 for a layout the device does not draw.
int FvfStride(uint32_t fvf);

enum PrimitiveType : uint32_t {
  D3DPT_POINTLIST = 1, D3DPT_LINELIST = 2, D3DPT_LINESTRIP = 3, D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5, D3DPT_TRIANGLEFAN = 6
};
enum StateBlockType : uint32_t { D3DSBT_ALL = 1, D3DSBT_PIXELSTATE = 2, D3DSBT_VERTEXSTATE = 3 };
enum LightType : uint32_t { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };

// ---------------------------------------------------------------------------
// Records

struct Rect { long left, top, right, bottom; };
struct Point { long x, y; };
struct LockedRect { int pitch; void* bits; };
struct Vector3 { float x, y, z; };
struct ColorValue { float r, g, b, a; };
struct Matrix { float m[4][4]; };
static_assert(sizeof(Matrix) == 64);
Matrix IdentityMatrix();

struct Viewport { uint32_t x, y, width, height; float minZ, maxZ; };
struct Light {
  LightType type;
  ColorValue diffuse, specular, ambient;
  Vector3 position, direction;
  float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};
struct Material { ColorValue diffuse, ambient, specular, emissive; float power; };

struct SurfaceDesc {
  Format format;
  ResourceType type;
  uint32_t usage;
  Pool pool;
  MultiSample multiSampleType;
  uint32_t multiSampleQuality;
  uint32_t width, height;
};

struct DisplayMode { uint32_t width, height, refreshRate; Format format; };

struct AdapterIdentifier {
  char driver[512];
  char description[512];
  char deviceName[32];
  uint32_t driverVersionLow, driverVersionHigh;
  uint32_t vendorId, deviceId, subSysId, revision;
  uint8_t deviceIdentifier[16];
  uint32_t whqlLevel;
};

struct Caps {
  DevType deviceType;
  uint32_t adapterOrdinal;
  uint32_t caps, caps2, caps3;
  uint32_t presentationIntervals;
  uint32_t devCaps;
  uint32_t primitiveMiscCaps, rasterCaps, zCmpCaps, srcBlendCaps, destBlendCaps, alphaCmpCaps;
  uint32_t shadeCaps, textureCaps, textureFilterCaps, textureAddressCaps;
  uint32_t maxTextureWidth, maxTextureHeight;
  uint32_t stencilCaps, textureOpCaps;
  uint32_t maxTextureBlendStages, maxSimultaneousTextures;
  uint32_t vertexProcessingCaps, maxActiveLights;
  uint32_t maxPrimitiveCount, maxVertexIndex, maxStreams, maxStreamStride;
};

struct PresentParameters {
  uint32_t backBufferWidth = 0, backBufferHeight = 0;
  Format backBufferFormat = D3DFMT_UNKNOWN;
  uint32_t backBufferCount = 1;
  MultiSample multiSampleType = D3DMULTISAMPLE_NONE;
  uint32_t multiSampleQuality = 0;
  SwapEffect swapEffect = D3DSWAPEFFECT_DISCARD;
  void* deviceWindow = nullptr;
  int windowed = 1;
  int enableAutoDepthStencil = 0;
  Format autoDepthStencilFormat = D3DFMT_UNKNOWN;
  uint32_t flags = 0;
  uint32_t fullScreenRefreshRate = 0;
  uint32_t presentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
};

// ---------------------------------------------------------------------------
// Objects

class Device;
class Texture;
struct RectTexelCache;
struct DrawSetup;

// Shared by every reference-counted object of the device.
class Unknown {
 public:
  virtual uint32_t AddRef();
  virtual uint32_t Release();  // the count left; the object is gone at 0
  uint32_t RefCount() const { return refs_.load(); }

 protected:
  Unknown() = default;
  virtual ~Unknown() = default;
  Unknown(const Unknown&) = delete;
  Unknown& operator=(const Unknown&) = delete;
  std::atomic<uint32_t> refs_{1};
};

// A plain surface, a texture level or the back buffer.  Pixels are zeroed at
// creation, 64-byte aligned, never moved.
class Surface final : public Unknown {
 public:
  uint32_t AddRef() override;   // a texture level counts on its texture
  uint32_t Release() override;
  HResult GetDesc(SurfaceDesc* out) const;
  // Locks are counted and re-entrant: every lock returns the same memory, and
  // unlocking never moves it.  `rect` null = the whole surface.
  HResult LockRect(LockedRect* out, const Rect* rect, uint32_t flags);
  HResult UnlockRect();
  int LockCount() const { return lockCount_; }
  // Direct access for the device's own loops and for the loaders.
  uint8_t* Bits() const { return bits_; }
  int Pitch() const { return pitch_; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  Format GetFormat() const { return format_; }
  Pool GetPool() const { return pool_; }
  Texture* Container() const { return container_; }

 private:
  friend class Device;
  friend class Texture;
  Surface(Device* dev, uint32_t w, uint32_t h, Format f, Pool p, uint32_t usage, Texture* container);
  ~Surface() override;
  Device* device_;
  Texture* container_;
  uint8_t* bits_ = nullptr;
  uint32_t width_, height_;
  int pitch_;
  Format format_;
  Pool pool_;
  uint32_t usage_;
  int lockCount_ = 0;
  bool implicit_ = false;  // the back buffer: not counted by the reset check
};

// A texture of one level.
class Texture final : public Unknown {
 public:
  uint32_t GetLevelCount() const { return 1; }
  HResult GetLevelDesc(uint32_t level, SurfaceDesc* out) const;
  HResult GetSurfaceLevel(uint32_t level, Surface** out);  // AddRef'd
  HResult LockRect(uint32_t level, LockedRect* out, const Rect* rect, uint32_t flags);
  HResult UnlockRect(uint32_t level);
  Surface* Level0() const { return level_; }

 private:
  friend class Device;
  Texture(Device* dev, uint32_t w, uint32_t h, Format f, Pool p, uint32_t usage);
  ~Texture() override;
  Device* device_;
  Surface* level_;
};

class VertexBuffer final : public Unknown {
 public:
  HResult Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags);
  HResult Unlock();
  uint32_t Size() const { return static_cast<uint32_t>(data_.size()); }
  const uint8_t* Data() const { return data_.data(); }

 private:
  friend class Device;
  VertexBuffer(Device* dev, uint32_t size, uint32_t usage, uint32_t fvf, Pool pool);
  ~VertexBuffer() override;
  Device* device_;
  std::vector<uint8_t> data_;
  uint32_t usage_, fvf_;
  Pool pool_;
};

class IndexBuffer final : public Unknown {
 public:
  HResult Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags);
  HResult Unlock();
  uint32_t Size() const { return static_cast<uint32_t>(data_.size()); }
  const uint8_t* Data() const { return data_.data(); }
  Format IndexFormat() const { return format_; }

 private:
  friend class Device;
  IndexBuffer(Device* dev, uint32_t size, uint32_t usage, Format fmt, Pool pool);
  ~IndexBuffer() override;
  Device* device_;
  std::vector<uint8_t> data_;
  uint32_t usage_;
  Format format_;
  Pool pool_;
};

// Every state the device keeps, plus which of them a state block holds.
struct DeviceState {
  uint32_t render[kRenderStateCount];
  uint32_t stage[kStageCount][kStageStateCount];
  uint32_t sampler[kStageCount][kSamplerStateCount];
  Texture* texture[kStageCount];  // not reference-counted inside state blocks
  Matrix world, view, projection;
  Viewport viewport;
  Material material;
  Light light[8];
  bool lightEnabled[8];
  uint32_t fvf;
  VertexBuffer* stream;
  uint32_t streamOffset, streamStride;
  IndexBuffer* indices;
  Rect scissor;
};

struct StateMask {
  bool render[kRenderStateCount];
  bool stage[kStageCount][kStageStateCount];
  bool sampler[kStageCount][kSamplerStateCount];
  bool texture[kStageCount];
  bool world, view, projection, viewport, material, fvf, stream, indices, scissor;
  bool light[8], lightEnabled[8];
};

class StateBlock final : public Unknown {
 public:
  // Refreshes the held states from the device.
  HResult Capture();
  // Writes the held states into the device.
  HResult Apply();
  const StateMask& Held() const { return mask_; }
  const DeviceState& Values() const { return values_; }

 private:
  friend class Device;
  explicit StateBlock(Device* dev);
  ~StateBlock() override;
  Device* device_;
  StateMask mask_{};
  DeviceState values_{};
};

// The implicit depth/stencil buffer of a device created with an automatic
// depth-stencil (depth as float 0..1, stencil as one byte per pixel).
struct DepthStencilBuffer {
  uint32_t width = 0, height = 0;
  Format format = D3DFMT_UNKNOWN;
  std::vector<float> depth;
  std::vector<uint8_t> stencil;
  // What the device knows of the depths without reading them: while
  // `floorKnown`, none lies below `floor`.  Kept by clears and by the
  // device's own depth writes (a draw whose depth test cannot fail skips
  // it), forgotten whenever the buffer is handed out for writing.
  bool floorKnown = false;
  float floor = 0.0f;
};

// Hardware cursor as the engine set it; the window module shows it.
struct CursorState {
  bool visible = false;
  int x = 0, y = 0;
  uint32_t hotX = 0, hotY = 0;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // A8R8G8B8, width x height, copied at SetCursorProperties
  uint32_t generation = 0;       // bumped whenever the image changes
};

class Direct3D;

class Device final : public Unknown {
 public:

  // Loss and reset
  HResult TestCooperativeLevel();
  HResult Reset(PresentParameters* pp);
  // Hands the back buffer to the present sink.  With
  // D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL the depth buffer then reads 1.0 and
  // the stencil 0 again.
  HResult Present(const Rect* src, const Rect* dst, void* window, const void* dirty);

  HResult GetDirect3D(Direct3D** out);
  HResult GetDeviceCaps(Caps* out) const;
  HResult GetDisplayMode(uint32_t swapChain, DisplayMode* out) const;
  uint32_t GetAvailableTextureMem() const;
  HResult GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type, Surface** out);
  HResult GetRenderTarget(uint32_t index, Surface** out);
  HResult SetRenderTarget(uint32_t index, Surface* surface);
  HResult GetViewport(Viewport* out) const;
  HResult SetViewport(const Viewport* vp);
  HResult SetScissorRect(const Rect* r);
  const PresentParameters& GetPresentParameters() const { return pp_; }

  // Resources
  HResult CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, Format fmt, Pool pool,
                        Texture** out, void* sharedHandle = nullptr);
  HResult CreateOffscreenPlainSurface(uint32_t w, uint32_t h, Format fmt, Pool pool, Surface** out,
                                      void* sharedHandle = nullptr);
  HResult CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, Pool pool, VertexBuffer** out,
                             void* sharedHandle = nullptr);
  HResult CreateIndexBuffer(uint32_t size, uint32_t usage, Format fmt, Pool pool, IndexBuffer** out,
                            void* sharedHandle = nullptr);
  // Whole-surface copy between surfaces of one format and size (a null
  // rectangle is the only form the engine uses; sub-rectangles are copied too).
  HResult UpdateSurface(Surface* src, const Rect* srcRect, Surface* dst, const Point* dstPoint);
  // Copies src into dst, scaling with point or no filtering.
  HResult StretchRect(Surface* src, const Rect* srcRect, Surface* dst, const Rect* dstRect, uint32_t filter);
  HResult ColorFill(Surface* s, const Rect* r, Color c);
  HResult Clear(uint32_t count, const Rect* rects, uint32_t flags, Color c, float z, uint32_t stencil);

  // Scene
  HResult BeginScene();
  HResult EndScene();

  // States
  HResult SetRenderState(RenderState s, uint32_t v);
  HResult GetRenderState(RenderState s, uint32_t* v) const;
  HResult SetTextureStageState(uint32_t stage, TextureStageState s, uint32_t v);
  HResult GetTextureStageState(uint32_t stage, TextureStageState s, uint32_t* v) const;
  HResult SetSamplerState(uint32_t sampler, SamplerState s, uint32_t v);
  HResult GetSamplerState(uint32_t sampler, SamplerState s, uint32_t* v) const;
  HResult SetTexture(uint32_t stage, Texture* t);
  HResult GetTexture(uint32_t stage, Texture** out);  // AddRef'd
  HResult SetTransform(TransformType t, const Matrix* m);
  HResult GetTransform(TransformType t, Matrix* m) const;
  HResult SetMaterial(const Material* m);
  HResult GetMaterial(Material* m) const;
  HResult SetLight(uint32_t index, const Light* l);
  HResult GetLight(uint32_t index, Light* l) const;
  HResult LightEnable(uint32_t index, int enable);
  HResult SetFVF(uint32_t fvf);
  HResult GetFVF(uint32_t* fvf) const;
  HResult SetStreamSource(uint32_t stream, VertexBuffer* vb, uint32_t offset, uint32_t stride);
  HResult SetIndices(IndexBuffer* ib);
  HResult SetPixelShader(void* shader);  // only null (the fixed pipeline) is accepted
  HResult SetVertexShader(void* shader);

  // State blocks
  HResult CreateStateBlock(StateBlockType type, StateBlock** out);
  HResult BeginStateBlock();
  HResult EndStateBlock(StateBlock** out);

  // Drawing
  HResult DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount);
  HResult DrawIndexedPrimitive(PrimitiveType type, int baseVertex, uint32_t minIndex, uint32_t numVertices,
                               uint32_t startIndex, uint32_t primitiveCount);
  HResult DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride);
  HResult DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                 uint32_t primitiveCount, const void* indices, Format indexFormat,
                                 const void* vertices, uint32_t stride);

  // Hardware cursor (composited by the window module, not by Present)
  HResult SetCursorProperties(uint32_t hotX, uint32_t hotY, Surface* image);
  void SetCursorPosition(int x, int y, uint32_t flags);
  int ShowCursor(int show);  // returns the previous visibility
  const CursorState& Cursor() const { return cursor_; }

  // For the device's own code and for tests.
  const DeviceState& State() const { return state_; }
  // The depth and stencil buffer, to read or write as they like: the device
  // stops trusting what it knew of the depths (until the next whole clear).
  DepthStencilBuffer& DepthStencil() {
    depth_.floorKnown = false;
    return depth_;
  }
  Surface* CurrentRenderTarget() const { return renderTarget_; }
  std::recursive_mutex& Mutex() const { return mutex_; }
  // Live default-pool objects (textures, surfaces, buffers) and state blocks
  // that a reset would refuse.
  int CountResetBlockers() const;

 private:
  friend class Direct3D;
  friend class Surface;
  friend class Texture;
  friend class VertexBuffer;
  friend class IndexBuffer;
  friend class StateBlock;
  Device(Direct3D* d3d, DevType type, uint32_t flags, const PresentParameters& pp);
  ~Device() override;
  HResult BuildSwapChain(PresentParameters* pp);
  void ReleaseSwapChain();
  void ResetStates();
  void Track(int delta) { resetBlockers_ += delta; }
  // Drops every binding of a dying object from the state and the blocks.
  void Forget(const void* object);
  DeviceState& Writable(StateMask** mask);
  friend bool BuildDrawSetup(Device& dev, DrawSetup* out);
  HResult DrawTriangles(PrimitiveType type, uint32_t primitiveCount, const uint8_t* vertices,
                        uint32_t vertexCount, uint32_t stride, const void* indices, int indexSize,
                        int baseVertex);

  Direct3D* d3d_;
  DevType type_;
  uint32_t flags_;
  PresentParameters pp_;
  Surface* backBuffer_ = nullptr;
  Surface* renderTarget_ = nullptr;  // holds a reference
  DepthStencilBuffer depth_;
  DeviceState state_{};
  StateBlock* recording_ = nullptr;
  std::vector<StateBlock*> blocks_;
  CursorState cursor_;
  int resetBlockers_ = 0;
  int lossPhase_ = 0;  // 0 usable, 1 lost, 2 lost and ready for a reset
  int lossPolls_ = 0;
  friend void SimulateDeviceLoss(Device*, int);
  bool inScene_ = false;
  std::unique_ptr<RectTexelCache> texelCache_;  // the rectangle loops' texel blocks, made on first need
  mutable std::recursive_mutex mutex_;
};

class Direct3D final : public Unknown {
 public:
  uint32_t GetAdapterCount() const { return 1; }
  HResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags, AdapterIdentifier* out) const;
  uint32_t GetAdapterModeCount(uint32_t adapter, Format fmt) const;
  HResult EnumAdapterModes(uint32_t adapter, Format fmt, uint32_t mode, DisplayMode* out) const;
  HResult GetAdapterDisplayMode(uint32_t adapter, DisplayMode* out) const;
  HResult GetDeviceCaps(uint32_t adapter, DevType type, Caps* out) const;
  void* GetAdapterMonitor(uint32_t adapter) const;
  HResult CheckDeviceType(uint32_t adapter, DevType type, Format adapterFmt, Format backBufferFmt,
                          int windowed) const;
  HResult CheckDeviceFormat(uint32_t adapter, DevType type, Format adapterFmt, uint32_t usage,
                            ResourceType rtype, Format checkFmt) const;
  HResult CheckDepthStencilMatch(uint32_t adapter, DevType type, Format adapterFmt, Format rtFmt,
                                 Format dsFmt) const;
  HResult CheckDeviceMultiSampleType(uint32_t adapter, DevType type, Format surfaceFmt, int windowed,
                                     MultiSample ms, uint32_t* qualityLevels) const;
  HResult CreateDevice(uint32_t adapter, DevType type, void* focusWindow, uint32_t behaviorFlags,
                       PresentParameters* pp, Device** out);

 private:
  friend Direct3D* Direct3DCreate9(uint32_t sdkVersion);
  Direct3D() = default;
  ~Direct3D() override = default;
};

// Null when the test switch says so (or for a wrong version).
Direct3D* Direct3DCreate9(uint32_t sdkVersion);

// ---------------------------------------------------------------------------
// Module settings and test switches

// The desktop the window module found (default 1920 x 1080).
void SetDesktopMode(uint32_t width, uint32_t height);

struct TestSwitches {
  bool failDirect3DCreate = false;
  int failCreateDevice = 0;     // the next n CreateDevice calls fail
  bool drop800x600 = false;     // the adapter lists no 800 x 600 mode
  // Every draw through the rasterizer's general loops, none through the
  // faster ones picked for the state: the reference they must match.
  bool generalLoopsOnly = false;
  // The SSE2 forms of the vector loops even where the processor runs AVX2.
  bool sse2Only = false;
};
TestSwitches& Switches();
// Starts a simulated loss on `dev`: TestCooperativeLevel and Present report
// D3DERR_DEVICELOST for `lostPolls` calls of TestCooperativeLevel, then
// D3DERR_DEVICENOTRESET until a Reset succeeds.
void SimulateDeviceLoss(Device* dev, int lostPolls);

// Present hands the frame (bytes B, G, R, A; alpha as stored) to the sink.
using PresentSink = void (*)(const uint8_t* bgra, int width, int height, int pitchBytes, void* user);
void SetPresentSink(PresentSink sink, void* user);
// The last frame Present handed over (kept whether or not a sink is set).
// False before the first Present.
bool LastPresentedFrame(std::vector<uint8_t>* bgra, int* width, int* height);
// Whether Present keeps that copy (on at start).  A program that shows its
// frames in a real window turns it off: the copy would cost as much as
// showing the frame.
void KeepPresentedFrames(bool on);

// The display this device presents to refreshes 60 times a second.  Present
// shows at most one frame a refresh: with the interval immediate, default or
// one it waits for the next refresh, with two, three or four for that many.
// (Frames shown faster than the display refreshes would never be seen; a
// window on a composited desktop cannot tear.)  Runs on the virtual clock
// never wait.
constexpr double kRefreshSeconds = 1.0 / 60.0;
int RefreshesPerFrame(uint32_t interval);
// Tests: forget when the last frame was shown, so the next Present is not
// held back.
void ResetRefreshBeat();

}  // namespace d3d
