// The interpreter's window records and the message-window settings.
#include <cstring>

#include "script/message/message.h"

MessageWindow MessageWindowTable[kMessageWindowCount];
MessageWindow* CurrentTextWindow = nullptr;
int32_t CurrentTextCell = 0;

uint32_t MsgKeyMasks[6];
uint32_t MsgKeyFlags;
MessageCellEntry MessageCellList[kMessageCellMax];
int32_t MessageCellCount;
int32_t MsgHideRequest, MsgShowRequest, MsgHidden, CursorHideSetting;
int32_t SmoothingOff, SmoothingOffSetting, SmoothingOffSaved;
int32_t TextSpeedSettings[2], AutoWaitSettings[2], KeyWaitVoiceFlags;
int32_t CurrentPageRead;
int32_t TextAnchorRects[2][4];
int32_t ReplayVoice[4];
int32_t SpeakerFace, SpeakerValue;
int32_t TextPositionOffset[2], NameLineOffset[2];
int32_t PageIconRects[kPageCopyCount][2][4];
int32_t PageVoices[kPageCopyCount][4];

namespace {
MessageStyle DefaultStyle(int32_t size, int32_t pitch, int32_t lineHeight) {
  MessageStyle s{};
  for (int i = 0; i < kColourSlots; ++i) s.colour[i] = -1;
  s.size = size;
  s.width = s.height = s.pitch = pitch;
  s.lineHeight = lineHeight;
  return s;
}
}  // namespace

void ResetMessageWindow(MessageWindow* w) {
  std::memset(w, 0, sizeof *w);
  w->cell = -1;
  w->delay = 2;
  w->text = w->textBase = DefaultStyle(1, 24, 28);
  w->name = w->nameBase = DefaultStyle(0, 12, 14);
}

void ResetMessageSettings() {
  for (auto& w : MessageWindowTable) ResetMessageWindow(&w);
  CurrentTextWindow = nullptr;
  CurrentTextCell = 0;
  static const uint32_t masks[6] = {0xA010, 0xA010, 0x8000, 0xA03F, 0x2000, 0xA03F};
  std::memcpy(MsgKeyMasks, masks, sizeof masks);
  MsgKeyFlags = 0xCF;
  MessageCellCount = 0;
  MsgHideRequest = MsgShowRequest = MsgHidden = CursorHideSetting = 0;
  SmoothingOff = SmoothingOffSetting = SmoothingOffSaved = 0;
  TextSpeedSettings[0] = TextSpeedSettings[1] = 2;
  AutoWaitSettings[0] = AutoWaitSettings[1] = 0;
  KeyWaitVoiceFlags = 0;
  CurrentPageRead = 0;
  std::memset(TextAnchorRects, 0, sizeof TextAnchorRects);
  std::memset(ReplayVoice, 0, sizeof ReplayVoice);
  SpeakerFace = SpeakerValue = 0;
  TextPositionOffset[0] = TextPositionOffset[1] = 0;
  NameLineOffset[0] = NameLineOffset[1] = 0;
  std::memset(PageIconRects, 0, sizeof PageIconRects);
  for (auto& v : PageVoices) v[0] = -1, v[1] = v[2] = v[3] = 0;
}
