// CfgCtrl: the configuration slots and the run-time settings.
#include <cmath>
#include <cstring>

#include "graphics/glyph/glyph.h"
#include "script/display/display.h"
#include "script/message/message.h"
#include "script/system/system.h"
#include "script/textwin/textwin.h"
#include "sound/sound.h"

// Parses a CfgCtrl code and either moves values between script arguments, this table and the
// global registers, or passes on to RunTimeSetting with the rest of the arguments. Run-time
// settings are recorded in registers or variables and applied through sound calls or SystemHooks.
// Slot, register and index numbers are checked before they index an array; a bad one ends the
// command without a change.
ConfigSlot ConfigSlotTable[kConfigSlotCount];

namespace {

struct CurveBuilder {
  int32_t v[101];
  CurveBuilder() {
    // Set by hand because the logarithm of 0 is minus infinity. By the formula, 100 gives 0, 50
    // gives -1000 and 25 gives -2000.
    v[0] = -10000;
    for (int i = 1; i <= 100; ++i) v[i] = static_cast<int32_t>(std::lround(1000.0 * std::log2(i / 100.0)));
  }
};
const CurveBuilder kCurve;

bool ValidSlot(int32_t s) { return s >= 0 && s < kConfigSlotCount; }
bool ValidIndex(int32_t i) { return i >= 0 && i < 16; }
bool ValidRegister(int32_t r) { return r >= 0 && r < kGlobalRegisterCount; }
bool ValidVolume(int32_t v) { return v >= 0 && v <= 100; }

int32_t ChosenSlotThird(int fontSlot) {
  if (!TheGlyphTextRenderer || !TheGlyphTextRenderer->fontSlots) return 0;
  // Integer division: slots 6, 7 and 8 all give 2.
  return static_cast<int32_t>(static_cast<uint32_t>(TheGlyphTextRenderer->fontSlots[fontSlot].chosenSlot) / 3);
}

void RunTimeSetting(const char* p) {
  int32_t sub = -1;
  p = ReadNumberArgs(p, &sub, 1);
  int32_t v[8] = {};
  switch (sub) {
    case 0: {
      ReadNumberArgs(p, v, 1);
      const int full = SystemHooks.isFullscreen ? SystemHooks.isFullscreen() : 0;
      // Toggles only when the wanted state differs from the present one; without an isFullscreen
      // hook the window counts as not full screen. Values other than 0 and 1 never toggle but
      // still reach the setting hook.
      if (((v[0] == 0 && full) || (v[0] == 1 && !full)) && SystemHooks.toggleFullscreen) SystemHooks.toggleFullscreen();
      if (SystemHooks.setFullscreenSetting) SystemHooks.setFullscreenSetting(v[0]);
      return;
    }
    case 1: {
      ReadNumberArgs(p, v, 1);
      const FrameTimingMode t = FrameTimingForMode(v[0]);
      if (SystemHooks.setFrameTiming) SystemHooks.setFrameTiming(t.step, t.singleStep, t.cap, t.high);
      return;
    }
    case 2:
      ReadNumberArgs(p, v, 1);
      GlobalRegisters[4] = v[0];
      SetCursorKind(CursorName);
      return;
    case 16:
      ReadNumberArgs(p, v, 1);
      ConfiguredTextSize = v[0];
      return;
    case 17:
      ReadNumberArgs(p, v, 1);
      // Stored inverted: 0 switches smoothing off and so stores 1.
      SmoothingOffSetting = v[0] == 0 ? 1 : 0;
      return;
    case 18:
      ReadNumberArgs(p, v, 8);
      // Fills registers 15 to 22, which the transfer below then reads.
      std::memcpy(GlobalRegisters + 15, v, sizeof v);
      TransferMsgConfig(1, GlobalRegisters + 15);
      return;
    case 32:
    case 33:
    case 34: {
      ReadNumberArgs(p, v, 1);
      // Tested before the register is written, so a bad volume changes neither the record nor the
      // sound.
      if (!ValidVolume(v[0])) return;
      // Settings 32, 33 and 34 land in registers 1, 2 and 3.
      GlobalRegisters[sub - 31] = v[0];
      const int32_t m = MasterVolumeFromSetting(v[0]);
      if (sub == 32) SetBgmMasterVolume(m, m);
      else if (sub == 33) SetSeMasterVolume(m, m);
      else SetVoiceMasterVolume(m, m);
      return;
    }
    case 48:
      ReadNumberArgs(p, v, 1);
      GlobalRegisters[23] = v[0];
      if (SystemHooks.setQuickSaveSetting) SystemHooks.setQuickSaveSetting(v[0]);
      return;
    default: return;
  }
}

}  // namespace

int32_t MasterVolumeCurve(int32_t v) { return ValidVolume(v) ? kCurve.v[v] : -10000; }

int32_t MasterVolumeFromSetting(int32_t v) {
  if (!ValidVolume(v)) return 0;
  // Maps -10000..0 onto 0..100: setting 50 gives (-1000 + 10000) / 100 = 90, and setting 1 gives
  // 33.
  return (MasterVolumeCurve(v) + 10000) / 100;
}

FrameTimingMode FrameTimingForMode(int32_t mode) {
  switch (mode) {
    case 0: return {60.0f, 0.1f, 60.0f, 0};
    case 1: return {60.0f, 30.0f, 15.0f, 0};
    case 3: return {60.0f, 30.0f, 0.1f, 0};
    case 255:
    case -1: return {60.0f, 0.1f, 60.0f, 1};
    default: return {60.0f, 30.0f, 7.5f, 0};
  }
}

void CmdCfgCtrl(const char* args) {
  int32_t code = -1;
  const char* p = ReadNumberArgs(args, &code, 1);
  if (InReplay()) return;
  int32_t v[17] = {};
  switch (code) {
    case 1:
    case 3: {
      p = ReadNumberArgs(p, v, 17);
      if (!ValidSlot(v[0])) return;
      // v[0] is the slot, so the sixteen values start at v[1].
      std::memcpy(code == 1 ? ConfigSlotTable[v[0]].first : ConfigSlotTable[v[0]].second, v + 1, 16 * sizeof(int32_t));
      return;
    }
    case 2: {
      p = ReadNumberArgs(p, v, 1);
      if (!ValidSlot(v[0])) return;
      // Starts zeroed and replaces the slot's whole string set, so strings left off the line
      // become empty.
      char strings[16][256] = {};
      for (auto& s : strings) {
        p = SkipBlanks(p);
        if (!*p || *p == '\r' || *p == '\n') break;
        p = ParseStringArg(p, s, sizeof s);
      }
      std::memcpy(ConfigSlotTable[v[0]].strings, strings, sizeof strings);
      return;
    }
    case 17:
    case 18:
    case 19: {
      ReadNumberArgs(p, v, 3);
      if (!ValidRegister(v[0]) || !ValidSlot(v[1]) || !ValidIndex(v[2])) return;
      const ConfigSlot& s = ConfigSlotTable[v[1]];
      if (code == 17) GlobalRegisters[v[0]] = s.first[v[2]];
      else if (code == 19) GlobalRegisters[v[0]] = s.second[v[2]];
      // A string that would run past the last register is cut there.
      else WriteRegisterString(v[0], s.strings[v[2]], strnlen(s.strings[v[2]], 255));
      return;
    }
    case 0xfe00:
      ReadNumberArgs(p, v, 2);
      if (!ValidRegister(v[0]) || v[1] != 16) return;
      // Packs three font choices and the text size into one byte each, lowest first: choices 1, 2,
      // 0 and size 24 give 0x18000201.
      GlobalRegisters[v[0]] = static_cast<int32_t>((static_cast<uint32_t>(ChosenSlotThird(0)) & 0xFF) |
                                                   (static_cast<uint32_t>(ChosenSlotThird(3)) & 0xFF) << 8 |
                                                   (static_cast<uint32_t>(ChosenSlotThird(6)) & 0xFF) << 16 |
                                                   static_cast<uint32_t>(DefaultTextSize) << 24);
      return;
    case 0xff00: RunTimeSetting(p); return;
    default: return;
  }
}
