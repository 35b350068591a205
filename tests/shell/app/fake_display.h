// A configurable Direct3D object for the enumeration and device tests.
#pragma once

#include <map>
#include <vector>

#include "shell/app/display_enumeration.h"

namespace fakes {

struct FakeAdapter {
  DisplayModeInfo desktop{1920, 1080, 60, kFmtX8R8G8B8};
  std::vector<DisplayModeInfo> modes;            // in the order the driver reports them
  std::map<int, DeviceCapsInfo> caps;            // per device type; absent = caps cannot be read
  std::vector<std::pair<int, int>> deviceTypes;  // accepted {adapter format, back-buffer format}
  std::vector<int> depthFormats;
};

class FakeDisplay final : public DisplayQueries {
 public:
  std::vector<FakeAdapter> adapters;
  int createFailures = 0;  // the next n device creations fail
  std::vector<PresentParams> created;  // present parameters of every creation tried

  // One hardware adapter like the software device's.
  static FakeAdapter StandardAdapter();

  int AdapterCount() override { return static_cast<int>(adapters.size()); }
  HResult AdapterDisplayMode(int a, DisplayModeInfo* out) override;
  int AdapterModeCount(int a, int format) override;
  HResult EnumAdapterModes(int a, int format, int index, DisplayModeInfo* out) override;
  HResult DeviceCaps(int a, int type, DeviceCapsInfo* out) override;
  HResult CheckDeviceType(int a, int type, int af, int bf, bool windowed) override;
  HResult CheckDepthFormat(int a, int type, int af, int d) override;
  HResult CheckDepthStencilMatch(int, int, int, int, int) override { return kSOk; }
  HResult CheckMultiSample(int, int, int, bool, int ms, uint32_t* quality) override;
};

// What CreateDisplayQueries hands out (reset by fakes::Reset).
extern FakeDisplay* Display;
extern bool NoDisplay;  // CreateDisplayQueries returns null

}  // namespace fakes
