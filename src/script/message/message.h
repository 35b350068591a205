// The message text of a script ('{' cell … '}') read one character per call,
// and the message-window commands around it.  Drawing goes out through
// TheMessageOutput, whose default hands the characters to the text
// windows (DrawNameAndText); tests record them instead.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/textwin/textwin.h"
#include "script/vm/vm.h"

// One run of characters for the glyph renderer: each character is its own
// object; x advances by pitch for full-width, pitch / 2 for half-width.
struct MessageGlyphRun {
  int32_t window, subId;
  int32_t x, y, pitch;
  int nameStyle;                 // 1 = drawn in the name style (ruby, marks)
  int32_t colour;                // glyph colour (palette index) of that style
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
extern int32_t KeyWaitVoiceFlags;
extern int32_t CurrentPageRead;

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
