// The Direct3D object the framework enumerates and creates its device from:
// the software device's.
#include "platform/d3d/d3d.h"
#include "platform/window/window.h"
#include "shell/app/app.h"
#include "shell/app/display_enumeration.h"
#include "shell/app/subsystems.h"

namespace {

// The enumeration's integer format codes already carry the device's own values, so a cast is the
// whole conversion, with no range check.
d3d::Format F(int f) { return static_cast<d3d::Format>(f); }
d3d::DevType T(int t) { return static_cast<d3d::DevType>(t); }

// Forwards the enumeration's questions to a Direct3D object it owns, turning ints into the
// device's types and its structures into the framework's plain ones.
class DeviceDisplay final : public DisplayQueries {
 public:
  explicit DeviceDisplay(d3d::Direct3D* d) : d3d_(d) {}
  // Gives back the reference taken over in the constructor, so a pointer from Object() must not be
  // used after this object is deleted.
  ~DeviceDisplay() override { d3d_->Release(); }
  d3d::Direct3D* Object() const { return d3d_; }

  int AdapterCount() override { return static_cast<int>(d3d_->GetAdapterCount()); }
  HResult AdapterDisplayMode(int a, DisplayModeInfo* out) override {
    d3d::DisplayMode m;
    HResult hr = d3d_->GetAdapterDisplayMode(static_cast<uint32_t>(a), &m);
    // The out structure is written only on success; after a failure the caller's values stay as
    // they were, so the result has to be tested first.
    if (hr >= 0) *out = DisplayModeInfo{m.width, m.height, m.refreshRate, static_cast<int>(m.format)};
    return hr;
  }
  int AdapterModeCount(int a, int format) override {
    return static_cast<int>(d3d_->GetAdapterModeCount(static_cast<uint32_t>(a), F(format)));
  }
  HResult EnumAdapterModes(int a, int format, int index, DisplayModeInfo* out) override {
    d3d::DisplayMode m;
    HResult hr = d3d_->EnumAdapterModes(static_cast<uint32_t>(a), F(format), static_cast<uint32_t>(index), &m);
    if (hr >= 0) *out = DisplayModeInfo{m.width, m.height, m.refreshRate, static_cast<int>(m.format)};
    return hr;
  }
  HResult DeviceCaps(int a, int type, DeviceCapsInfo* out) override {
    d3d::Caps caps{};
    HResult hr = d3d_->GetDeviceCaps(static_cast<uint32_t>(a), T(type), &caps);
    if (hr >= 0) *out = DeviceCapsInfo{caps.textureCaps, caps.devCaps, caps.presentationIntervals};
    return hr;
  }
  HResult CheckDeviceType(int a, int type, int af, int bf, bool windowed) override {
    return d3d_->CheckDeviceType(static_cast<uint32_t>(a), T(type), F(af), F(bf), windowed ? 1 : 0);
  }
  HResult CheckDepthFormat(int a, int type, int af, int d) override {
    return d3d_->CheckDeviceFormat(static_cast<uint32_t>(a), T(type), F(af), d3d::D3DUSAGE_DEPTHSTENCIL,
                                   d3d::D3DRTYPE_SURFACE, F(d));
  }
  HResult CheckDepthStencilMatch(int a, int type, int af, int bf, int d) override {
    return d3d_->CheckDepthStencilMatch(static_cast<uint32_t>(a), T(type), F(af), F(bf), F(d));
  }
  HResult CheckMultiSample(int a, int type, int format, bool windowed, int ms, uint32_t* quality) override {
    // quality goes through unchanged and may be null: BuildCombo passes null when it tests depth
    // formats.
    return d3d_->CheckDeviceMultiSampleType(static_cast<uint32_t>(a), T(type), F(format), windowed ? 1 : 0,
                                            static_cast<d3d::MultiSample>(ms), quality);
  }

 private:
  d3d::Direct3D* d3d_;
};

}  // namespace

DisplayQueries* CreateDisplayQueries() {
  window::Rect screen = window::ScreenBounds();
  // The desktop size is set before the Direct3D object is created. Empty bounds are skipped, which
  // also keeps a negative size from becoming a huge unsigned one.
  if (screen.w > 0 && screen.h > 0) d3d::SetDesktopMode(static_cast<uint32_t>(screen.w), static_cast<uint32_t>(screen.h));
  d3d::Direct3D* d = d3d::Direct3DCreate9(d3d::kSdkVersion);
  // A null result fits the enumeration, which answers a null queries pointer with kEFail.
  return d ? new DeviceDisplay(d) : nullptr;
}

void ReleaseDisplayQueries(DisplayQueries* q) { delete q; }

HResult CreateDisplayDeviceObject(DisplayQueries* q, int adapter, int deviceType, uint32_t behaviorFlags,
                                  const PresentParams& pp, d3d::Device** out) {
  // The cast is unchecked, so q must come from CreateDisplayQueries and not be null; another
  // DisplayQueries implementation would be undefined behaviour here.
  auto* display = static_cast<DeviceDisplay*>(q);
  // CreateDevice gets a local copy, so values it writes into the parameters do not reach pp.
  d3d::PresentParameters p = ToDevicePresentParameters(pp);
  return display->Object()->CreateDevice(static_cast<uint32_t>(adapter), T(deviceType), MainWindow, behaviorFlags, &p,
                                         out);
}
