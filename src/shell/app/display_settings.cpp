// Choosing the windowed and full-screen settings from the enumeration, and
// the present parameters built from them.
#include <cstddef>

#include "shell/app/app.h"
#include "shell/app/display_enumeration.h"

namespace {

// Takes the head of each list, so the order BuildCombo gave them is the preference: the lowest
// sample type that passed and the first accepted vertex kind. The quality stays at level 0
// whatever the combo recorded.
void FillCommonSettings(const DisplayEnumeration& e, const DeviceCombo& c, ModeSettings* s) {
  s->depthStencilFormat =
      e.maxDepthBits != 0 ? ChooseDepthStencilFormat(c.depthFormats, e.preferredDepthBits, e.preferredStencilBits) : 0;
  s->multiSampleType = c.multiSampleTypes.empty() ? 0 : c.multiSampleTypes.front();
  s->multiSampleQuality = 0;
  s->vertexKind = c.vertexKinds.empty() ? 0 : c.vertexKinds.front();
}

// The settings of combo c of device d of adapter a in display mode m at
// w x h (the present interval is the caller's).
ModeSettings SettingsOf(const DisplayEnumeration& e, int a, int d, int c, const DisplayModeInfo& m, int w, int h) {
  const DeviceCombo& combo = e.adapters[a].devices[d].combos[c];
  ModeSettings s{};
  // These are positions in the enumeration's lists, while adapter below is the device's ordinal.
  // Running EnumerateDisplay again rebuilds the lists, so the settings must then be chosen anew.
  s.adapterIndex = a;
  s.deviceIndex = d;
  s.comboIndex = c;
  s.adapter = combo.adapter;
  s.deviceType = combo.deviceType;
  s.mode = m;
  s.width = w;
  s.height = h;
  FillCommonSettings(e, combo, &s);
  return s;
}

}  // namespace

// Fills windowedSettings_ only on success. Asking for both HAL and reference matches no device and
// returns false.
bool AppFrame::FindBestWindowedMode(bool requireHal, bool requireRef) {
  DisplayEnumeration& e = enumeration_;
  if (!e.queries) return false;
  DisplayModeInfo desktop;
  if (e.queries->AdapterDisplayMode(0, &desktop) < 0) return false;
  int bestA = -1, bestD = -1, bestC = -1;
  bool done = false;
  for (std::size_t a = 0; a < e.adapters.size() && !done; ++a) {
    const AdapterInfo& adapter = e.adapters[a];
    for (std::size_t d = 0; d < adapter.devices.size() && !done; ++d) {
      const DeviceInfo& dev = adapter.devices[d];
      if (requireHal && dev.type != kDevHal) continue;
      if (requireRef && dev.type != kDevRef) continue;
      for (std::size_t c = 0; c < dev.combos.size(); ++c) {
        const DeviceCombo& combo = dev.combos[c];
        // A window shares the screen with the desktop, so only combos in the desktop's current
        // format qualify.
        if (!combo.windowed || combo.adapterFormat != desktop.format) continue;
        const bool hal = combo.deviceType == kDevHal;
        const bool matching = combo.backBufferFormat == combo.adapterFormat;
        const bool takenHal = bestA >= 0 && e.adapters[bestA].devices[bestD].type == kDevHal;
        // The first eligible combo is taken, a HAL one replaces a non-HAL one, and a HAL one whose
        // back buffer equals the adapter format beats both. On an X8R8G8B8 desktop a HAL combo
        // with an A8R8G8B8 back buffer is met first, then gives way to the X8R8G8B8 one.
        if (bestA < 0 || (!takenHal && hal) || (hal && matching)) {
          bestA = static_cast<int>(a);
          bestD = static_cast<int>(d);
          bestC = static_cast<int>(c);
          if (hal && matching) {
            // The break leaves only the combo loop; done stops the device and adapter loops as
            // well.
            done = true;
            break;
          }
        }
      }
    }
  }
  if (bestA < 0) return false;
  const DeviceCombo& combo = e.adapters[bestA].devices[bestD].combos[bestC];
  ModeSettings& s = windowedSettings_;
  s = SettingsOf(e, bestA, bestD, bestC, desktop, clientWidth_, clientHeight_);
  // BuildCombo puts the default interval first, so that is what a window gets.
  s.presentInterval = combo.presentIntervals.empty() ? 0 : combo.presentIntervals.front();
  chosenWindowed_ = true;
  return true;
}

bool AppFrame::FindBestFullscreenMode(bool requireHal, bool requireRef) {
  DisplayEnumeration& e = enumeration_;
  if (!e.queries) return false;
  // Preferred bits per pixel, rounded up to whole bytes. The default 8 colour and 8 alpha bits
  // give (24 + 8 + 7) / 8 * 8 = 32; with 5 and 1 it is (15 + 1 + 7) / 8 * 8 = 16.
  const unsigned p = (3 * e.preferredColorChannelBits + e.preferredAlphaChannelBits + 7) / 8 * 8;
  int bestA = -1, bestD = -1, bestC = -1;
  DisplayModeInfo bestDesktop;
  bool done = false;
  for (std::size_t a = 0; a < e.adapters.size() && !done; ++a) {
    const AdapterInfo& adapter = e.adapters[a];
    DisplayModeInfo desktop;
    if (e.queries->AdapterDisplayMode(adapter.ordinal, &desktop) < 0) continue;
    for (std::size_t d = 0; d < adapter.devices.size() && !done; ++d) {
      const DeviceInfo& dev = adapter.devices[d];
      if (requireHal && dev.type != kDevHal) continue;
      if (requireRef && dev.type != kDevRef) continue;
      const bool hal = dev.type == kDevHal;
      for (std::size_t c = 0; c < dev.combos.size(); ++c) {
        const DeviceCombo& combo = dev.combos[c];
        if (combo.windowed) continue;
        // The first full-screen combo is taken whatever it is. After that only HAL combos can
        // replace it, and one does so at once if the taken combo is not HAL.
        bool take = bestA < 0;
        if (!take) {
          const DeviceCombo& taken = e.adapters[bestA].devices[bestD].combos[bestC];
          const bool takenHal = taken.deviceType == kDevHal;
          if (!takenHal && hal) take = true;
          else if (hal) {
            // Between two HAL combos the later one wins if it brings the desktop format the taken
            // one lacks, if it has the desktop format with an equal back buffer, or if the taken
            // one misses the preferred pixel size and the new one does not exceed it.
            // IgnoreDesktopFormat switches off the first two reasons.
            if (!IgnoreDesktopFormat && taken.adapterFormat != bestDesktop.format && combo.adapterFormat == desktop.format)
              take = true;
            else if (!IgnoreDesktopFormat && combo.adapterFormat == desktop.format &&
                     combo.adapterFormat == combo.backBufferFormat)
              take = true;
            else if (GetFormatBitsPerPixel(taken.adapterFormat) != p && GetFormatBitsPerPixel(combo.adapterFormat) <= p)
              take = true;
          }
        }
        if (!take) continue;
        bestA = static_cast<int>(a);
        bestD = static_cast<int>(d);
        bestC = static_cast<int>(c);
        // The desktop mode belongs to the adapter of the taken combo, so it is saved with it; its
        // refresh rate is needed for the mode search below.
        bestDesktop = desktop;
        if (hal && combo.adapterFormat == desktop.format && combo.adapterFormat == combo.backBufferFormat) {
          done = true;
          break;
        }
      }
    }
  }
  if (bestA < 0) return false;
  const AdapterInfo& adapter = e.adapters[bestA];
  const DeviceCombo& combo = adapter.devices[bestD].combos[bestC];
  const DisplayModeInfo* chosen = nullptr;
  const DisplayModeInfo* first = nullptr;
  // An exact match ends the search. Failing that, the last mode of the preferred width stays
  // chosen: of 640x480 at 60 and at 75 Hz it is the 75 Hz one, as the list is sorted by refresh
  // rate last. With no such width the first mode of the format is used.
  for (const DisplayModeInfo& m : adapter.modes) {
    if (m.format != combo.adapterFormat) continue;
    if (!first) first = &m;
    if (m.width == e.preferredFullscreenWidth && m.height == e.preferredFullscreenHeight &&
        GetColorChannelBits(m.format) == e.preferredColorChannelBits &&
        GetAlphaChannelBits(m.format) == e.preferredAlphaChannelBits && m.refreshRate == bestDesktop.refreshRate) {
      chosen = &m;
      break;
    }
    if (m.width == e.preferredFullscreenWidth) chosen = &m;
  }
  if (!chosen) chosen = first;
  if (!chosen) return false;
  ModeSettings& s = fullscreenSettings_;
  s = SettingsOf(e, bestA, bestD, bestC, *chosen, static_cast<int>(chosen->width), static_cast<int>(chosen->height));
  s.presentInterval = kPresentIntervalImmediate;
  chosenWindowed_ = false;
  return true;
}

// Both searches run so that both sets of settings are filled where possible. Each success sets
// chosenWindowed_, so the windowed search, coming second, makes windowed the default and
// startFullscreen_ overrides it afterwards.
HResult AppFrame::ChooseInitialSettings() {
  const bool f = FindBestFullscreenMode(false, false);
  const bool w = FindBestWindowedMode(false, false);
  if (startFullscreen_ && f) chosenWindowed_ = false;
  if (!w) {
    if (!f) return kFwNoCompatibleDevices;
    chosenWindowed_ = false;
  }
  return kSOk;
}

void AppFrame::BuildPresentParameters() {
  const ModeSettings& s = ChosenSettings();
  PresentParams& pp = presentParams_;
  // Starting from defaults keeps depth settings of an earlier call from lingering when
  // maxDepthBits is 0.
  pp = PresentParams{};
  pp.windowed = chosenWindowed_;
  pp.backBufferCount = 1;
  pp.multiSampleType = s.multiSampleType;
  pp.multiSampleQuality = s.multiSampleQuality;
  pp.swapEffect = 1;
  if (enumeration_.maxDepthBits != 0) {
    pp.enableAutoDepthStencil = true;
    pp.autoDepthStencilFormat = s.depthStencilFormat;
    pp.flags = kPresentFlagDiscardDepthStencil;
  }
  int bbFormat = kFmtX8R8G8B8;
  // An index of -1 means no combo was chosen; the X8R8G8B8 default then stands and the lists are
  // not touched.
  if (s.adapterIndex >= 0) {
    const DeviceCombo& combo = enumeration_.adapters[s.adapterIndex].devices[s.deviceIndex].combos[s.comboIndex];
    bbFormat = combo.backBufferFormat;
  }
  pp.backBufferFormat = bbFormat;
  // A window's buffer follows the client area, while full screen needs the size and rate of a
  // listed mode. Direct3D 9 requires a refresh rate of 0 for a windowed device.
  if (windowed_) {
    pp.backBufferWidth = static_cast<uint32_t>(clientWidth_);
    pp.backBufferHeight = static_cast<uint32_t>(clientHeight_);
    pp.fullScreenRefreshRate = 0;
  } else {
    pp.backBufferWidth = s.mode.width;
    pp.backBufferHeight = s.mode.height;
    pp.fullScreenRefreshRate = s.mode.refreshRate;
  }
  pp.presentationInterval = s.presentInterval;
}
