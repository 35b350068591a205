/*
 * Builds the tree of adapters, devices and combos that the settings code later searches, and holds
 * the rule that picks a depth format from a combo. EnumerateDisplay collects an adapter's modes
 * first, because the formats found there drive the device checks that follow. Each pairing of
 * adapter format, back-buffer format and windowed state that the device accepts goes to
 * BuildCombo, which fills in its options or rejects it. Devices without combos and adapters
 * without devices are dropped. List order matters throughout, since later choices often take the
 * first entry.
 */
#include "shell/app/display_enumeration.h"

#include <algorithm>

namespace {

// Bit counts of one format. colour is the width of the narrowest colour channel, so R5G6B5 counts
// as 5, while perPixel includes unused bits, so X8R8G8B8 counts as 32.
struct FormatBits {
  int format;
  unsigned colour, alpha, perPixel, depth, stencil;
};
constexpr FormatBits kFormatBits[] = {
    {kFmtR8G8B8, 8, 0, 24, 0, 0},       {kFmtA8R8G8B8, 8, 8, 32, 0, 0},    {kFmtX8R8G8B8, 8, 0, 32, 0, 0},
    {kFmtR5G6B5, 5, 0, 16, 0, 0},       {kFmtX1R5G5B5, 5, 0, 16, 0, 0},    {kFmtA1R5G5B5, 5, 1, 16, 0, 0},
    {kFmtA4R4G4B4, 4, 4, 16, 0, 0},     {kFmtR3G3B2, 2, 0, 8, 0, 0},       {kFmtA8R3G3B2, 2, 8, 16, 0, 0},
    {kFmtX4R4G4B4, 4, 0, 16, 0, 0},     {kFmtA2B10G10R10, 10, 2, 32, 0, 0}, {kFmtA2R10G10B10, 10, 2, 32, 0, 0},
    {kFmtD32, 0, 0, 32, 32, 0},         {kFmtD15S1, 0, 0, 16, 15, 1},      {kFmtD24S8, 0, 0, 32, 24, 8},
    {kFmtD24X8, 0, 0, 32, 24, 0},       {kFmtD24X4S4, 0, 0, 32, 24, 4},    {kFmtD16, 0, 0, 16, 16, 0},
};

// Returns null for a format outside the table, which the getters below turn into 0. kFmtA8 is such
// a format and reports no bits of any sort, alpha included.
const FormatBits* Bits(int format) {
  for (const FormatBits& b : kFormatBits)
    if (b.format == format) return &b;
  return nullptr;
}

// This order becomes the order of the combos, so it decides which of several equally ranked combos
// a later search meets first.
const int kBackBufferFormats[] = {kFmtA8R8G8B8, kFmtX8R8G8B8, kFmtA2R10G10B10, kFmtR5G6B5,
                                  kFmtA1R5G5B5, kFmtX1R5G5B5, kFmtA4R4G4B4,    kFmtX4R4G4B4};
const int kDepthCandidates[] = {kFmtD16, kFmtD15S1, kFmtD24X8, kFmtD24S8, kFmtD24X4S4, kFmtD32};
const int kDeviceTypes[] = {kDevHal, kDevSw, kDevRef};

bool Within(unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; }

bool Accepts(const DisplayEnumeration& e, const DeviceCapsInfo& caps, int kind, int af, int bf) {
  return !e.check || e.check(caps, kind, af, bf);
}

// Expects the adapter, device type, formats and windowed flag of c to be set already and fills its
// lists. On false the combo may be half filled and the caller must discard it.
bool BuildCombo(const DisplayEnumeration& e, const DeviceInfo& dev, DeviceCombo* c) {
  DisplayQueries& q = *e.queries;
  // With maxDepthBits 0 the depth list stays empty and that is no reason to reject; otherwise at
  // least one depth format has to pass the four tests.
  if (e.maxDepthBits != 0) {
    for (int d : kDepthCandidates) {
      // Both ends of a range are included: D15S1 just passes the default minimum of 15, and a
      // minimum of 24 would drop it together with D16.
      if (!Within(GetDepthBits(d), e.minDepthBits, e.maxDepthBits)) continue;
      if (!Within(GetStencilBits(d), e.minStencilBits, e.maxStencilBits)) continue;
      if (q.CheckDepthFormat(c->adapter, c->deviceType, c->adapterFormat, d) < 0) continue;
      if (q.CheckDepthStencilMatch(c->adapter, c->deviceType, c->adapterFormat, c->backBufferFormat, d) < 0) continue;
      c->depthFormats.push_back(d);
    }
    if (c->depthFormats.empty()) return false;
  }
  for (int ms = 0; ms <= 16; ++ms) {
    uint32_t quality = 0;
    if (q.CheckMultiSample(c->adapter, c->deviceType, c->backBufferFormat, c->windowed, ms, &quality) >= 0) {
      // Types and qualities are pushed together, so the same index in both lists describes one
      // sample type. The types come out in ascending order.
      c->multiSampleTypes.push_back(ms);
      c->multiSampleQualities.push_back(quality);
    }
  }
  if (c->multiSampleTypes.empty()) return false;
  // A depth format that cannot be used with a sample type does not remove the combo; the pair is
  // only recorded.
  for (int d : c->depthFormats)
    for (int ms : c->multiSampleTypes)
      if (q.CheckMultiSample(c->adapter, c->deviceType, d, c->windowed, ms, nullptr) < 0) c->conflicts.push_back({d, ms});
  const DeviceCapsInfo& caps = dev.caps;
  // Kinds are added in order of preference, pure, hardware, mixed, software, and
  // FillCommonSettings takes the first. Without hardware transform and lighting only software
  // remains possible.
  if (caps.devCaps & kDevCapsHwTransformAndLight) {
    if ((caps.devCaps & kDevCapsPureDevice) && Accepts(e, caps, kVertexPure, c->adapterFormat, c->backBufferFormat))
      c->vertexKinds.push_back(kVertexPure);
    if (Accepts(e, caps, kVertexHardware, c->adapterFormat, c->backBufferFormat))
      c->vertexKinds.push_back(kVertexHardware);
    if (e.mixedVertexProcessingAllowed && Accepts(e, caps, kVertexMixed, c->adapterFormat, c->backBufferFormat))
      c->vertexKinds.push_back(kVertexMixed);
  }
  if (Accepts(e, caps, kVertexSoftware, c->adapterFormat, c->backBufferFormat)) c->vertexKinds.push_back(kVertexSoftware);
  if (c->vertexKinds.empty()) return false;
  const uint32_t intervals[] = {kPresentIntervalDefault,   kPresentIntervalOne,   kPresentIntervalImmediate,
                                kPresentIntervalTwo,       kPresentIntervalThree, kPresentIntervalFour};
  // A windowed combo looks only at the first three intervals: default, one and immediate. The
  // default is 0 and has no capability bit to test, so it is accepted outright and heads the list.
  for (int i = 0; i < (c->windowed ? 3 : 6); ++i)
    if (intervals[i] == kPresentIntervalDefault || (caps.presentationIntervals & intervals[i]))
      c->presentIntervals.push_back(intervals[i]);
  return true;
}

}  // namespace

unsigned GetColorChannelBits(int f) { return Bits(f) ? Bits(f)->colour : 0; }
unsigned GetAlphaChannelBits(int f) { return Bits(f) ? Bits(f)->alpha : 0; }
unsigned GetFormatBitsPerPixel(int f) { return Bits(f) ? Bits(f)->perPixel : 0; }
unsigned GetDepthBits(int f) { return Bits(f) ? Bits(f)->depth : 0; }
unsigned GetStencilBits(int f) { return Bits(f) ? Bits(f)->stencil : 0; }

// The pure kind's 0x50 contains the hardware kind's 0x40, since a pure device also processes
// vertices in hardware. An unknown kind gives 0.
uint32_t VertexKindBehaviorFlags(int kind) {
  switch (kind) {
    case kVertexSoftware: return 0x20;
    case kVertexMixed: return 0x80;
    case kVertexHardware: return 0x40;
    case kVertexPure: return 0x50;
    default: return 0;
  }
}

HResult EnumerateDisplay(DisplayEnumeration* e) {
  // This return comes before the list is cleared, so an earlier enumeration survives it. Finding
  // no usable adapter is not an error: the result is kSOk with an empty list.
  if (!e->queries) return kEFail;
  DisplayQueries& q = *e->queries;
  e->adapters.clear();
  e->allowedAdapterFormats = {kFmtA8R8G8B8, kFmtX8R8G8B8, kFmtA2R10G10B10, kFmtR5G6B5,
                              kFmtA1R5G5B5, kFmtX1R5G5B5, kFmtA4R4G4B4,    kFmtX4R4G4B4};
  const int adapterCount = q.AdapterCount();
  for (int a = 0; a < adapterCount; ++a) {
    AdapterInfo info;
    info.ordinal = a;
    for (int f : e->allowedAdapterFormats) {
      const int n = q.AdapterModeCount(a, f);
      for (int i = 0; i < n; ++i) {
        DisplayModeInfo m;
        if (q.EnumAdapterModes(a, f, i, &m) < 0) continue;
        if (!Within(m.width, e->minFullscreenWidth, e->maxFullscreenWidth)) continue;
        if (!Within(m.height, e->minFullscreenHeight, e->maxFullscreenHeight)) continue;
        // A format missing from the table counts as 0 bits and fails here as long as the minimum
        // is above 0.
        if (!Within(GetColorChannelBits(m.format), e->minColorChannelBits, e->maxColorChannelBits)) continue;
        info.modes.push_back(m);
        // Many modes share a format; keeping it once stops the device loop below from building
        // duplicate combos.
        if (std::find(info.formats.begin(), info.formats.end(), m.format) == info.formats.end())
          info.formats.push_back(m.format);
      }
    }
    // FindBestFullscreenMode relies on this order: its fallback is the first mode of a format, and
    // among modes of the preferred width the last one wins.
    std::stable_sort(info.modes.begin(), info.modes.end(), [](const DisplayModeInfo& x, const DisplayModeInfo& y) {
      if (x.width != y.width) return x.width < y.width;
      if (x.height != y.height) return x.height < y.height;
      if (x.format != y.format) return x.format < y.format;
      return x.refreshRate < y.refreshRate;
    });
    for (int type : kDeviceTypes) {
      DeviceInfo dev;
      dev.adapter = a;
      dev.type = type;
      if (q.DeviceCaps(a, type, &dev.caps) < 0) continue;
      for (int af : info.formats)
        for (int bf : kBackBufferFormats) {
          if (!Within(GetAlphaChannelBits(bf), e->minAlphaChannelBits, e->maxAlphaChannelBits)) continue;
          // Full-screen combos precede windowed ones for the same formats. If both required flags
          // are set, neither passes and the list ends up empty.
          for (bool windowed : {false, true}) {
            if (!windowed && e->windowedRequired) continue;
            if (windowed && e->fullscreenRequired) continue;
            if (q.CheckDeviceType(a, type, af, bf, windowed) < 0) continue;
            DeviceCombo c;
            c.adapter = a;
            c.deviceType = type;
            c.adapterFormat = af;
            c.backBufferFormat = bf;
            c.windowed = windowed;
            if (BuildCombo(*e, dev, &c)) dev.combos.push_back(std::move(c));
          }
        }
      if (!dev.combos.empty()) info.devices.push_back(std::move(dev));
    }
    // Skipped adapters make list positions differ from device ordinals: if adapter 0 is dropped,
    // adapter 1 sits at index 0. Calls to the device must use ordinal or the combo's adapter.
    if (!info.devices.empty()) e->adapters.push_back(std::move(info));
  }
  return kSOk;
}

// Tries an exact match, then three ever looser tiers. For 16 depth and 1 stencil bits with all six
// candidates, nothing is exact and the first tier is empty, as D15S1 has too little depth. The
// second takes D24S8, and D24X4S4 cannot replace it with fewer stencil bits.
int ChooseDepthStencilFormat(const std::vector<int>& formats, unsigned d, unsigned s) {
  if (formats.empty()) return 0;
  for (int f : formats)
    if (GetDepthBits(f) == d && GetStencilBits(f) == s) return f;
  // Each tier takes its first match, replaced by any later one whose depth
  // and stencil bits are both at least the taken one's.
  auto tier = [&](auto accept) {
    int taken = 0;
    for (int f : formats) {
      if (!accept(GetDepthBits(f), GetStencilBits(f))) continue;
      if (taken == 0 || (GetDepthBits(f) >= GetDepthBits(taken) && GetStencilBits(f) >= GetStencilBits(taken)))
        taken = f;
    }
    return taken;
  };
  int f = tier([&](unsigned fd, unsigned fs) { return (fd == d && fs >= s) || (fd >= d && fs == s); });
  if (!f) f = tier([&](unsigned fd, unsigned fs) { return fd >= d && fs >= s; });
  // One sufficient value is enough here. Asking for 16 and 1 from D16, D15S1, D24X8 and D32 takes
  // D16, then D24X8, then D32, so the result has no stencil.
  if (!f) f = tier([&](unsigned fd, unsigned fs) { return fd >= d || fs >= s; });
  return f ? f : formats.front();
}
