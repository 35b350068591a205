// The message-window settings.
#include <cstring>

#include "script/message/message.h"
#include "sound/sound.h"

// Holds the globals that message text, key waits and window hiding share. ResetMessageSettings
// gives them their starting values, and InstallMessageText calls it before hooking up the text
// runner. SetMessageStartSettings stores two configured values that ClearWindow copies later.
uint32_t MsgKeyMasks[6];
uint32_t MsgKeyFlags;
MessageCellEntry MessageCellList[kMessageCellMax];
int32_t MessageCellCount;
int32_t MsgHideRequest, MsgShowRequest, MsgHidden, CursorHideSetting;
int32_t KeyWaitVoiceFlags;
void (*MessageCursorVisibilityHook)(int force) = nullptr;
int32_t CurrentPageRead;
int32_t PageIconRects[kPageCopyCount][2][4];
int32_t PageVoices[kPageCopyCount][4];

void ResetMessageSettings() {
  static const uint32_t masks[6] = {0xA010, 0xA010, 0x8000, 0xA03F, 0x2000, 0xA03F};
  std::memcpy(MsgKeyMasks, masks, sizeof masks);
  MsgKeyFlags = 0xCF;
  MessageCellCount = 0;
  MsgHideRequest = MsgShowRequest = MsgHidden = CursorHideSetting = 0;
  KeyWaitVoiceFlags = 0;
  // Voice slot k starts out on sound channel k; PlayVoiceTag looks the channel up here.
  for (int k = 0; k < 4; ++k) KeyWaitVoiceChannels[k] = k;
  CurrentPageRead = 0;
  std::memset(PageIconRects, 0, sizeof PageIconRects);
  for (auto& v : PageVoices) v[0] = -1, v[1] = v[2] = v[3] = 0;
}

void SetMessageStartSettings(int value8, int value9) {
  ConfiguredTextSize = value8;
  SmoothingOffSetting = value9 == 0 ? 1 : 0;  // global value 9 is the smoothing switch itself
}
