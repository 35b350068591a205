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
  int nameStyle;                 // 1 = drawn in the name style (ruby, names)
  int32_t colour;                // glyph colour (palette index) of that style
  int32_t instant;
  const char* text;
  size_t length;
};

struct MessageOutputHooks {
  void (*addRun)(const MessageGlyphRun& run);
  void (*freeGroup)(int window, int subId);
  // The face picture of a "Face(" tag for window w: loads "face%02d.FBX"
  // into the face surface when needed and places the face cell.  1 when the
  // face was placed; a face that does not fit falls back to face 0 with the
  // former face number as its value, and *face / *value say so.
  int (*showFace)(const TextWindow* w, int32_t* face, int32_t* value);
  int (*playVoice)(const char* name, int channel, int volume);
  int (*stopVoice)(int channel);
};
extern MessageOutputHooks TheMessageOutput;
void InstallDefaultMessageOutput();
// The default face step: the face surface and cell of the text windows.
int ShowFacePicture(const TextWindow* w, int32_t* face, int32_t* value);

// A character's name with its ruby into the current window (CurrentTextWindow),
// with sub id subId; the window's settings are the same afterwards.  The name
// is string pair stringIndex / 2 of the character (the ruby is drawn only for
// an odd index).  flags 0x10: pen, colours, size and decoration from the face
// layout's speaker-name pairs (half = flags bit 0), else pen + (x, y) with
// this size and colour; 0x1000000 spreads the name over the face layout's
// name width.
void DrawSpeakerName(int32_t subId, int32_t stringIndex, int32_t character, uint32_t flags, int32_t xOffset,
                     int32_t yOffset, int32_t size, int32_t colour);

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
// KeyWaitVoiceChannels (sound.h): the channel of each voice slot 0..3, set
// by SEKWaitSet; "Voice(" plays there, and the key wait listens to them.
extern int32_t CurrentPageRead;
// The cursor layer's UpdateCursorVisibility (force), called after the message
// window's hidden state or the cursor-hide setting changed.  Null: nothing.
extern void (*MessageCursorVisibilityHook)(int force);

constexpr int kPageCopyCount = 256;
extern int32_t PageIconRects[kPageCopyCount][2][4];
extern int32_t PageVoices[kPageCopyCount][4];

void ResetMessageSettings();
// Start-up: the configured text size (global value 8) and the smoothing
// switch (global value 9, kept inverted).
void SetMessageStartSettings(int value8, int value9);
// op 0: settings -> registers; op 1: registers -> settings; index -1 skips.
void TransferMsgConfig(int32_t op, const int32_t regs[8]);
// Applies a pending hide or show request; fullRedraw sets FullRedrawFlag.
void ApplyMessageHide(int fullRedraw);

// ---------------------------------------------------------------------------
// The interpreter

const char* RunMessageText(const char* pc, int32_t* status);
// Whether a speaker's voices play: its voice flag is set, or it has none
// (a flag below 0).  False for a speaker outside the table.
bool SpeakerVoiceEnabled(int32_t character);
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
void CmdSEKWaitSet(const char* args);
