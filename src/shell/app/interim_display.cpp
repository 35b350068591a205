// Replaced by the display device: until it lands, one hardware adapter
// answers like the software device will (an X8R8G8B8 desktop with an
// 800 × 600 mode, 32-bit back buffers, D16, D24X8 and D24S8 depth buffers, no
// multisampling), and device creation always succeeds.
#include "platform/window/window.h"
#include "shell/app/display_enumeration.h"
#include "shell/app/subsystems.h"

namespace {

// Answers the display queries from fixed tables, with the desktop size alone read from the real
// screen. Adapter 0 with a hardware device is the one combination that reports capabilities.
// AppFrame::Create obtains the object through CreateDisplayQueries and hands it back through
// ReleaseDisplayQueries.
class InterimDisplay final : public DisplayQueries {
 public:
  int AdapterCount() override { return 1; }
  HResult AdapterDisplayMode(int adapter, DisplayModeInfo* out) override {
    if (adapter != 0) return kEFail;
    window::Rect screen = window::ScreenBounds();
    *out = DisplayModeInfo{static_cast<uint32_t>(screen.w), static_cast<uint32_t>(screen.h), 60, kFmtX8R8G8B8};
    return kSOk;
  }
  // Other formats count zero modes, in step with EnumAdapterModes, which accepts indexes 0 to 3
  // for X8R8G8B8 alone.
  int AdapterModeCount(int adapter, int format) override {
    return adapter == 0 && format == kFmtX8R8G8B8 ? kModeCount : 0;
  }
  HResult EnumAdapterModes(int adapter, int format, int index, DisplayModeInfo* out) override {
    if (adapter != 0 || format != kFmtX8R8G8B8 || index < 0 || index >= kModeCount) return kEFail;
    static const uint32_t sizes[kModeCount][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}};
    *out = DisplayModeInfo{sizes[index][0], sizes[index][1], 60, kFmtX8R8G8B8};
    return kSOk;
  }
  HResult DeviceCaps(int adapter, int type, DeviceCapsInfo* out) override {
    // The texture capability 0x4 is one of the two bits GameApp::CheckDeviceCaps looks for, so the
    // game accepts this device.
    if (adapter != 0 || type != kDevHal) return kEFail;
    *out = DeviceCapsInfo{0x4, kDevCapsHwTransformAndLight, kPresentIntervalOne | kPresentIntervalImmediate};
    return kSOk;
  }
  HResult CheckDeviceType(int, int, int af, int bf, bool) override {
    // Alpha is allowed in the back buffer but not in the adapter format.
    return af == kFmtX8R8G8B8 && (bf == kFmtX8R8G8B8 || bf == kFmtA8R8G8B8) ? kSOk : kEFail;
  }
  HResult CheckDepthFormat(int, int, int, int d) override {
    return d == kFmtD16 || d == kFmtD24X8 || d == kFmtD24S8 ? kSOk : kEFail;
  }
  HResult CheckDepthStencilMatch(int, int, int, int, int) override { return kSOk; }
  HResult CheckMultiSample(int, int, int, bool, int ms, uint32_t* quality) override {
    if (ms != 0) return kEFail;
    // The caller may pass null when it doesn't need the quality count.
    if (quality) *quality = 1;
    return kSOk;
  }

 private:
  // This also sizes the mode table: raising it without adding rows would report modes of 0 × 0.
  static constexpr int kModeCount = 4;
};

}  // namespace

DisplayQueries* CreateDisplayQueries() { return new InterimDisplay(); }
// The pointer has to come from CreateDisplayQueries, and null is harmless.
void ReleaseDisplayQueries(DisplayQueries* q) { delete q; }
HResult CreateDisplayDeviceObject(DisplayQueries*, int, int, uint32_t, const PresentParams&) { return kSOk; }
