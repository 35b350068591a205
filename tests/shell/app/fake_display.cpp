/*
 * Answers display queries from plain tables in each FakeAdapter, so a test changes what the
 * application finds by editing those tables. The application gets the object set in Display
 * through CreateDisplayQueries, asks it about modes, caps and formats, then passes it back to
 * CreateDisplayDeviceObject. That last call logs the parameters and uses up any planned failures
 * before it creates a device.
 */
#include "fake_display.h"

#include <algorithm>

#include "platform/d3d/d3d.h"
#include "shell/app/app.h"
#include "shell/app/subsystems.h"

namespace fakes {

FakeDisplay* Display = nullptr;
bool NoDisplay = false;

FakeAdapter FakeDisplay::StandardAdapter() {
  FakeAdapter a;
  a.modes = {{1024, 768, 60, kFmtX8R8G8B8}, {800, 600, 75, kFmtX8R8G8B8}, {800, 600, 60, kFmtX8R8G8B8},
             {640, 480, 60, kFmtX8R8G8B8},  {800, 600, 60, kFmtR5G6B5}};
  a.caps[kDevHal] = DeviceCapsInfo{0x4, kDevCapsHwTransformAndLight | kDevCapsPureDevice,
                                   kPresentIntervalOne | kPresentIntervalImmediate};
  a.deviceTypes = {{kFmtX8R8G8B8, kFmtX8R8G8B8}, {kFmtX8R8G8B8, kFmtA8R8G8B8}};
  a.depthFormats = {kFmtD16, kFmtD24X8, kFmtD24S8};
  return a;
}

HResult FakeDisplay::AdapterDisplayMode(int a, DisplayModeInfo* out) {
  if (a < 0 || a >= AdapterCount()) return kEFail;
  *out = adapters[a].desktop;
  return kSOk;
}

int FakeDisplay::AdapterModeCount(int a, int format) {
  if (a < 0 || a >= AdapterCount()) return 0;
  return static_cast<int>(std::count_if(adapters[a].modes.begin(), adapters[a].modes.end(),
                                        [&](const DisplayModeInfo& m) { return m.format == format; }));
}

HResult FakeDisplay::EnumAdapterModes(int a, int format, int index, DisplayModeInfo* out) {
  if (a < 0 || a >= AdapterCount()) return kEFail;
  // The index counts only modes of the requested format, since the decrement is skipped on a
  // format mismatch. With StandardAdapter, kFmtX8R8G8B8 and index 2 gives 800x600 at 60, and
  // kFmtR5G6B5 and index 0 gives the fifth entry.
  for (const DisplayModeInfo& m : adapters[a].modes)
    if (m.format == format && index-- == 0) {
      *out = m;
      return kSOk;
    }
  return kEFail;
}

HResult FakeDisplay::DeviceCaps(int a, int type, DeviceCapsInfo* out) {
  if (a < 0 || a >= AdapterCount()) return kEFail;
  auto it = adapters[a].caps.find(type);
  if (it == adapters[a].caps.end()) return kEFail;
  *out = it->second;
  return kSOk;
}

HResult FakeDisplay::CheckDeviceType(int a, int, int af, int bf, bool) {
  for (const auto& p : adapters[a].deviceTypes)
    if (p.first == af && p.second == bf) return kSOk;
  return kEFail;
}

HResult FakeDisplay::CheckDepthFormat(int a, int, int, int d) {
  const auto& list = adapters[a].depthFormats;
  return std::find(list.begin(), list.end(), d) != list.end() ? kSOk : kEFail;
}

HResult FakeDisplay::CheckMultiSample(int, int, int, bool, int ms, uint32_t* quality) {
  // Only sample type 0 is accepted, with one quality level; quality may be null.
  if (ms != 0) return kEFail;
  if (quality) *quality = 1;
  return kSOk;
}

}  // namespace fakes

DisplayQueries* CreateDisplayQueries() {
  if (fakes::NoDisplay || !fakes::Display) return nullptr;
  return fakes::Display;
}
// Display still points at the object handed out, so nothing is freed here.
void ReleaseDisplayQueries(DisplayQueries*) {}
// The enumeration is the fake's; the device is the real software one.
HResult CreateDisplayDeviceObject(DisplayQueries* q, int, int, uint32_t flags, const PresentParams& pp,
                                  d3d::Device** out) {
  // The cast holds because CreateDisplayQueries hands out nothing but a FakeDisplay.
  auto* d = static_cast<fakes::FakeDisplay*>(q);
  // Recorded before the failure check, so failed attempts count too: with createFailures at 2, the
  // third call is the first to reach Direct3D and created then holds three entries.
  d->created.push_back(pp);
  if (d->createFailures > 0) {
    --d->createFailures;
    return kEFail;
  }
  d3d::Direct3D* object = d3d::Direct3DCreate9(d3d::kSdkVersion);
  if (!object) return kEFail;
  d3d::PresentParameters p = ToDevicePresentParameters(pp);
  HResult hr = object->CreateDevice(0, d3d::D3DDEVTYPE_HAL, nullptr, flags, &p, out);
  object->Release();
  return hr;
}
