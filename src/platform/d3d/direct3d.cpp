// The Direct3D object: one adapter with its modes, caps and format checks.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/d3d/d3d.h"

namespace d3d {
namespace {

// Answers what a program asks before it makes a device (identity, modes, caps, format support) for
// a single adapter, number 0, and then builds the device. The replies come from constants, the
// desktop size and the test switches. Those last two are shared by the whole process and read
// afresh on each call, so a change shows in the next answer. The format checks share two small
// predicates, which keeps their replies in step with one another. CreateDevice stands apart: it
// can use up a switch's count and hands out an object.
uint32_t g_desktopW = 1920, g_desktopH = 1080;
TestSwitches g_switches;

// Rebuilds the list on each call, so a mode index holds only while the desktop size and switches
// stay the same. A 1920 x 1080 desktop gives 800 x 600 at index 0 and 1920 x 1080 at 1; an 800 x
// 600 desktop gives one entry, since add skips a size already present.
std::vector<DisplayMode> Modes() {
  std::vector<DisplayMode> modes;
  auto add = [&](uint32_t w, uint32_t h) {
    for (const auto& m : modes)
      if (m.width == w && m.height == h) return;
    modes.push_back({w, h, 60, D3DFMT_X8R8G8B8});
  };
  if (!g_switches.drop800x600) add(800, 600);
  // With the switch set, a desktop of 800 x 600 must not bring that size back; the list is then
  // empty and the mode count 0.
  if (!(g_switches.drop800x600 && g_desktopW == 800 && g_desktopH == 600)) add(g_desktopW, g_desktopH);
  // A desktop smaller than 800 x 600, say 640 x 480, is added second but has to be listed first.
  std::sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
    return a.width != b.width ? a.width < b.width : a.height < b.height;
  });
  return modes;
}

bool IsBackBufferFormat(Format f) { return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8; }
bool IsDepthFormat(Format f) { return f == D3DFMT_D16 || f == D3DFMT_D24X8 || f == D3DFMT_D24S8; }

}  // namespace

void SetDesktopMode(uint32_t width, uint32_t height) {
  // A zero in either argument leaves both old values, so the size is never half updated.
  if (width > 0 && height > 0) {
    g_desktopW = width;
    g_desktopH = height;
  }
}

// Hands out the live object, not a copy: what a caller writes here steers later calls.
TestSwitches& Switches() { return g_switches; }

Direct3D* Direct3DCreate9(uint32_t sdkVersion) {
  if (g_switches.failDirect3DCreate || sdkVersion != kSdkVersion) return nullptr;
  return new Direct3D();
}

HResult Direct3D::GetAdapterIdentifier(uint32_t adapter, uint32_t, AdapterIdentifier* out) const {
  if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
  std::memset(out, 0, sizeof *out);
  std::snprintf(out->driver, sizeof out->driver, "zorvelt-soft");
  std::snprintf(out->description, sizeof out->description, "Zorvelt software renderer");
  std::snprintf(out->deviceName, sizeof out->deviceName, "\\\\.\\DISPLAY1");
  out->driverVersionHigh = 1;
  return D3D_OK;
}

uint32_t Direct3D::GetAdapterModeCount(uint32_t adapter, Format fmt) const {
  // Another format gives a count of 0 here, while EnumAdapterModes answers it with
  // D3DERR_NOTAVAILABLE.
  if (adapter != 0 || fmt != D3DFMT_X8R8G8B8) return 0;
  return static_cast<uint32_t>(Modes().size());
}

HResult Direct3D::EnumAdapterModes(uint32_t adapter, Format fmt, uint32_t mode, DisplayMode* out) const {
  if (!out || adapter != 0) return D3DERR_INVALIDCALL;
  if (fmt != D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;
  auto modes = Modes();
  if (mode >= modes.size()) return D3DERR_INVALIDCALL;
  *out = modes[mode];
  return D3D_OK;
}

HResult Direct3D::GetAdapterDisplayMode(uint32_t adapter, DisplayMode* out) const {
  if (!out || adapter != 0) return D3DERR_INVALIDCALL;
  *out = {g_desktopW, g_desktopH, 60, D3DFMT_X8R8G8B8};
  return D3D_OK;
}

HResult Direct3D::GetDeviceCaps(uint32_t adapter, DevType type, Caps* out) const {
  if (!out || adapter != 0) return D3DERR_INVALIDCALL;
  // Only the HAL type exists; software and reference report "not available"
  // so the enumeration skips them.
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  // Must come before the assignments: every cap not named below then reads as zero.
  std::memset(out, 0, sizeof *out);
  out->deviceType = D3DDEVTYPE_HAL;
  out->presentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
  out->devCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  out->textureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA;
  out->textureFilterCaps = 0x03000300;  // point and linear, min and mag
  out->textureAddressCaps = 0x5;        // wrap, clamp
  out->maxTextureWidth = out->maxTextureHeight = 8192;
  out->maxTextureBlendStages = out->maxSimultaneousTextures = 2;
  out->maxActiveLights = 8;
  out->maxPrimitiveCount = 0xFFFFF;
  out->maxVertexIndex = 0xFFFFFF;
  out->maxStreams = 1;
  out->maxStreamStride = 255;
  return D3D_OK;
}

void* Direct3D::GetAdapterMonitor(uint32_t adapter) const {
  // Only the address matters: a non-null handle that stays the same from call to call.
  static int monitor;
  return adapter == 0 ? &monitor : nullptr;
}

HResult Direct3D::CheckDeviceType(uint32_t adapter, DevType type, Format adapterFmt, Format bbFmt, int) const {
  if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  if (adapterFmt != D3DFMT_X8R8G8B8 || !IsBackBufferFormat(bbFmt)) return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

HResult Direct3D::CheckDeviceFormat(uint32_t adapter, DevType type, Format adapterFmt, uint32_t usage,
                                    ResourceType rtype, Format checkFmt) const {
  if (adapter != 0 || type != D3DDEVTYPE_HAL || adapterFmt != D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;
  // Depth is tested first, so a usage with both bits set is judged as depth-stencil alone.
  if (usage & D3DUSAGE_DEPTHSTENCIL)
    return rtype == D3DRTYPE_SURFACE && IsDepthFormat(checkFmt) ? D3D_OK : D3DERR_NOTAVAILABLE;
  if (usage & D3DUSAGE_RENDERTARGET) return IsBackBufferFormat(checkFmt) ? D3D_OK : D3DERR_NOTAVAILABLE;
  return IsSurfaceFormat(checkFmt) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HResult Direct3D::CheckDepthStencilMatch(uint32_t adapter, DevType type, Format adapterFmt, Format rtFmt,
                                         Format dsFmt) const {
  if (adapter != 0 || type != D3DDEVTYPE_HAL || adapterFmt != D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;
  return IsBackBufferFormat(rtFmt) && IsDepthFormat(dsFmt) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HResult Direct3D::CheckDeviceMultiSampleType(uint32_t adapter, DevType type, Format, int, MultiSample ms,
                                             uint32_t* quality) const {
  if (adapter != 0 || type != D3DDEVTYPE_HAL || ms != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
  // Written only on success, and the caller may pass null.
  if (quality) *quality = 1;
  return D3D_OK;
}

HResult Direct3D::CreateDevice(uint32_t adapter, DevType type, void*, uint32_t flags, PresentParameters* pp,
                               Device** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!pp || adapter != 0) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  // Counts down: a value of 2 fails the next two calls that get this far, and the third goes on.
  // Calls turned away above do not use it up.
  if (g_switches.failCreateDevice > 0) {
    --g_switches.failCreateDevice;
    return D3DERR_NOTAVAILABLE;
  }
  const uint32_t vp = flags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                               D3DCREATE_MIXED_VERTEXPROCESSING);
  // Exactly one of the three bits must be set: none leaves 0 and two leave a combined value, and
  // neither equals a single flag.
  if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
      vp != D3DCREATE_MIXED_VERTEXPROCESSING)
    return D3DERR_INVALIDCALL;
  Device* dev = new Device(this, type, flags, *pp);
  HResult hr = dev->BuildSwapChain(pp);
  if (Failed(hr)) {
    // The caller's pointer is still null here, so it never sees the device being released.
    dev->Release();
    return hr;
  }
  *out = dev;
  return D3D_OK;
}

}  // namespace d3d
