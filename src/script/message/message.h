// The message text of a script ('{' cell … '}') read one character per call,
// and the message-window commands around it.  Drawing goes out through
// TheMessageOutput, which the text-window layer fills; until it does, the
// defaults only move the pen, so blocks still run to their end.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/vm/vm.h"

// ---------------------------------------------------------------------------
// Window state the interpreter keeps per text window

constexpr int kMessageWindowCount = 16;
constexpr int kColourSlots = 5;  // glyph, box, shadow, outline, second decoration

struct MessageStyle {
  int32_t colour[kColourSlots];
  int32_t size, width, height, pitch, lineHeight;
  int32_t effect;
};

struct MessageWindow {
  int32_t cell;                  // bound sprite, -1 = unbound
  int32_t subId;
  int32_t originX, originY;      // text origin
  int32_t penX, penY;
  int32_t lineStartX, indentColumn, column, line;
  int32_t delay;                 // per-character delay in frames
  int32_t effectiveDelay;
  int32_t noWait, waiting, pageWaitBegun;
  int32_t spaceMode;
  uint32_t stateFlags;           // bit 29: instant
  MessageStyle text, textBase, name, nameBase;
  char emphasis[3];
};

extern MessageWindow MessageWindowTable[kMessageWindowCount];
extern MessageWindow* CurrentTextWindow;
extern int32_t CurrentTextCell;
void ResetMessageWindow(MessageWindow* w);

// One run of characters for the glyph renderer: each character is its own
// object; x advances by pitch for full-width, pitch / 2 for half-width.
struct MessageGlyphRun {
  int32_t window, subId;
  int32_t x, y, pitch;
  int nameStyle;                 // 1 = drawn in the name style (ruby, marks)
  const MessageStyle* style;
  int32_t instant;
  const char* text;
  size_t length;
};

struct MessageOutputHooks {
  void (*addRun)(const MessageGlyphRun& run);
  void (*freeGroup)(int window, int subId);
  // Loads "face%02d.FBX" when needed and places the face cell; 1 when it did.
  int (*showFace)(int face, int value);
  int (*playVoice)(const char* name, int channel, int volume);
  int (*stopVoice)(int channel);
};
extern MessageOutputHooks TheMessageOutput;
void InstallDefaultMessageOutput();

// Width of a text as the pen moves over it (full-width: pitch, else pitch/2).
double MessageTextAdvance(const char* text, size_t length, int32_t pitch);
// Ruby layout: widths as sums of pitch / (pitch + 1) / 2, integer division.
struct RubyLayout {
  int32_t rubyPitch, rubyOffset, basePitch, baseOffset, advance;
};
RubyLayout LayoutRuby(const char* base, const char* ruby, int32_t textPitch, int32_t namePitch);

// ---------------------------------------------------------------------------
// Settings of the message window

extern uint32_t MsgKeyMasks[6];
extern uint32_t MsgKeyFlags;
struct MessageCellEntry {
  int32_t cell, mode;
};
constexpr int kMessageCellMax = 32;
extern MessageCellEntry MessageCellList[kMessageCellMax];
extern int32_t MessageCellCount;
extern int32_t MsgHideRequest, MsgShowRequest, MsgHidden, CursorHideSetting;
extern int32_t SmoothingOff, SmoothingOffSetting, SmoothingOffSaved;
extern int32_t TextSpeedSettings[2], AutoWaitSettings[2], KeyWaitVoiceFlags;
extern int32_t CurrentPageRead;
extern int32_t TextAnchorRects[2][4];
extern int32_t ReplayVoice[4];
extern int32_t SpeakerFace, SpeakerValue;
extern int32_t TextPositionOffset[2], NameLineOffset[2];

constexpr int kPageCopyCount = 256;
extern int32_t PageIconRects[kPageCopyCount][2][4];
extern int32_t PageVoices[kPageCopyCount][4];

void ResetMessageSettings();
// op 0: settings -> registers; op 1: registers -> settings; index -1 skips.
void TransferMsgConfig(int32_t op, const int32_t regs[8]);
// Applies a pending hide or show request; fullRedraw sets FullRedrawFlag.
void ApplyMessageHide(int fullRedraw);

// ---------------------------------------------------------------------------
// The interpreter

const char* RunMessageText(const char* pc, int32_t* status);
// Installs RunMessageText as the script tick's message runner.
void InstallMessageText();

void CmdMsgKeySet(const char* args);
void CmdMsgKeySts(const char* args);
void CmdMsgCSet(const char* args);
void CmdMsgCReset(const char* args);
void CmdMsgHideGet(const char* args);
void CmdMsgHideSet(const char* args);
void CmdMsgHideUpd(const char* args);
void CmdMsgHideReset(const char* args);
void CmdCurHideGet(const char* args);
void CmdCurHideSet(const char* args);
void CmdMsgSmooth(const char* args);
void CmdMsgConfig(const char* args);
void CmdMsgRect(const char* args);
void CmdMsgFace(const char* args);
void CmdMsgVoice(const char* args);
void CmdMsgReinit(const char* args);
