// Display enumeration: every adapter, its display modes, device types and
// the usable combinations of adapter and back-buffer format, with what each
// combination allows.  The framework chooses its windowed and full-screen
// settings from these lists.  The device is asked through DisplayQueries, so
// the rules can be exercised against any adapter.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "shell/app/results.h"

// ---- Format helpers -----------------------------------------------------------
// The device's public format codes.
enum PixelFormat : int {
  kFmtUnknown = 0,
  kFmtR8G8B8 = 20,
  kFmtA8R8G8B8 = 21,
  kFmtX8R8G8B8 = 22,
  kFmtR5G6B5 = 23,
  kFmtX1R5G5B5 = 24,
  kFmtA1R5G5B5 = 25,
  kFmtA4R4G4B4 = 26,
  kFmtR3G3B2 = 27,
  kFmtA8 = 28,
  kFmtA8R3G3B2 = 29,
  kFmtX4R4G4B4 = 30,
  kFmtA2B10G10R10 = 31,
  kFmtA8B8G8R8 = 32,
  kFmtX8B8G8R8 = 33,
  kFmtA2R10G10B10 = 35,
  kFmtA16B16G16R16 = 36,
  kFmtD32 = 71,
  kFmtD15S1 = 73,
  kFmtD24S8 = 75,
  kFmtD24X8 = 77,
  kFmtD24X4S4 = 79,
  kFmtD16 = 80,
};
unsigned GetColorChannelBits(int format);
unsigned GetAlphaChannelBits(int format);
unsigned GetFormatBitsPerPixel(int format);
unsigned GetDepthBits(int format);
unsigned GetStencilBits(int format);

enum DeviceTypeCode : int { kDevHal = 1, kDevRef = 2, kDevSw = 3 };
enum VertexKind : int { kVertexSoftware = 0, kVertexMixed = 1, kVertexHardware = 2, kVertexPure = 3 };
// Behaviour flags of a vertex-processing kind.
uint32_t VertexKindBehaviorFlags(int kind);
constexpr uint32_t kPresentIntervalDefault = 0, kPresentIntervalOne = 1, kPresentIntervalTwo = 2,
                   kPresentIntervalThree = 4, kPresentIntervalFour = 8, kPresentIntervalImmediate = 0x80000000u;
constexpr uint32_t kDevCapsHwTransformAndLight = 0x10000, kDevCapsPureDevice = 0x100000;

struct DisplayModeInfo {
  uint32_t width = 0, height = 0, refreshRate = 0;
  int format = 0;
};
struct DeviceCapsInfo {
  uint32_t textureCaps = 0, devCaps = 0, presentationIntervals = 0;
};

// What the enumeration and the device creation ask of the Direct3D object.
class DisplayQueries {
 public:
  virtual ~DisplayQueries() = default;
  virtual int AdapterCount() = 0;
  virtual HResult AdapterDisplayMode(int adapter, DisplayModeInfo* out) = 0;
  virtual int AdapterModeCount(int adapter, int format) = 0;
  virtual HResult EnumAdapterModes(int adapter, int format, int index, DisplayModeInfo* out) = 0;
  virtual HResult DeviceCaps(int adapter, int type, DeviceCapsInfo* out) = 0;
  virtual HResult CheckDeviceType(int adapter, int type, int adapterFormat, int backBufferFormat, bool windowed) = 0;
  // The format as a depth-stencil surface on the adapter format.
  virtual HResult CheckDepthFormat(int adapter, int type, int adapterFormat, int depthFormat) = 0;
  virtual HResult CheckDepthStencilMatch(int adapter, int type, int adapterFormat, int backBufferFormat,
                                         int depthFormat) = 0;
  virtual HResult CheckMultiSample(int adapter, int type, int format, bool windowed, int multiSample,
                                   uint32_t* qualityLevels) = 0;
};

// The device-check callback: caps, vertex kind, adapter and back-buffer format.
using DeviceCheckFn = bool (*)(const DeviceCapsInfo& caps, int vertexKind, int adapterFormat, int backBufferFormat);

struct DeviceCombo {
  int adapter = 0, deviceType = 0, adapterFormat = 0, backBufferFormat = 0;
  bool windowed = false;
  std::vector<int> depthFormats;
  std::vector<int> multiSampleTypes;
  std::vector<uint32_t> multiSampleQualities;
  std::vector<std::pair<int, int>> conflicts;  // depth format, multisample type
  std::vector<int> vertexKinds;
  std::vector<uint32_t> presentIntervals;
};
struct DeviceInfo {
  int adapter = 0, type = 0;
  DeviceCapsInfo caps;
  std::vector<DeviceCombo> combos;
};
struct AdapterInfo {
  int ordinal = 0;
  std::vector<DisplayModeInfo> modes;  // sorted: width, height, format, refresh rate
  std::vector<int> formats;            // of the kept modes, in order of first appearance
  std::vector<DeviceInfo> devices;
};

struct DisplayEnumeration {
  DisplayQueries* queries = nullptr;
  DeviceCheckFn check = nullptr;  // none: accept everything
  unsigned minFullscreenWidth = 320, maxFullscreenWidth = 3200, preferredFullscreenWidth = 640;
  unsigned minFullscreenHeight = 240, maxFullscreenHeight = 2400, preferredFullscreenHeight = 480;
  unsigned minColorChannelBits = 4, maxColorChannelBits = 16, preferredColorChannelBits = 8;
  unsigned minAlphaChannelBits = 0, maxAlphaChannelBits = 16, preferredAlphaChannelBits = 8;
  unsigned minDepthBits = 15, maxDepthBits = 32, preferredDepthBits = 16;  // max 0: no depth buffer
  unsigned minStencilBits = 0, maxStencilBits = 16, preferredStencilBits = 1;
  bool mixedVertexProcessingAllowed = true;
  bool windowedRequired = false, fullscreenRequired = false;
  std::vector<int> allowedAdapterFormats;
  std::vector<AdapterInfo> adapters;
};

HResult EnumerateDisplay(DisplayEnumeration* e);

// The depth rule: the depth-stencil format for `depthBits` and `stencilBits`
// from a combo's list (0 for an empty list).
int ChooseDepthStencilFormat(const std::vector<int>& formats, unsigned depthBits, unsigned stencilBits);

// ---- Chosen settings and present parameters -------------------------------------

struct ModeSettings {
  int adapterIndex = -1, deviceIndex = -1, comboIndex = -1;  // into DisplayEnumeration's lists
  int adapter = 0, deviceType = 0;
  DisplayModeInfo mode;
  int depthStencilFormat = 0;
  int multiSampleType = 0;
  uint32_t multiSampleQuality = 0;
  int vertexKind = 0;
  uint32_t presentInterval = 0;
  int width = 0, height = 0;
};

struct PresentParams {
  uint32_t backBufferWidth = 0, backBufferHeight = 0;
  int backBufferFormat = 0;
  uint32_t backBufferCount = 1;
  int multiSampleType = 0;
  uint32_t multiSampleQuality = 0;
  int swapEffect = 1;  // discard
  bool windowed = true;
  bool enableAutoDepthStencil = false;
  int autoDepthStencilFormat = 0;
  uint32_t flags = 0;
  uint32_t fullScreenRefreshRate = 0;
  uint32_t presentationInterval = 0;
};
constexpr uint32_t kPresentFlagDiscardDepthStencil = 0x2;
constexpr uint32_t kCreateMultithreaded = 0x4;
