// What the pieces of the message text share among themselves.
#pragma once

#include <cstdint>

#include "script/message/message.h"

// A back-log page is being replayed by the running context.
bool MessageReplay();
int MessageWindowIndex(const TextWindow* w);
// Marks the window's bound sprite (else the running context) changed.
void MarkMessageWindowChanged(const TextWindow* w);
// String `index` (0..7) of a character of the VoiceCharacterTable; "" for a
// character or index outside the table.
const char* VoiceCharacterName(int32_t character, int32_t index);
// Ruby widths: a full-width character counts its pitch, any other
// (pitch + 1) / 2; count = characters.
void MeasureRubyText(const char* s, int32_t pitch, int32_t* width, int32_t* count);
// The automatic speaker name of a new page ("\E", atClear) or a new line
// ("\N"), with the pen moves that make room for it.
void AutomaticSpeakerName(TextWindow* w, bool atClear);
// The "Face(" tag: the face picture (TheMessageOutput.showFace), the name
// drawn with it, and the face layout's text origin and styles.
void RunFaceTag(TextWindow* w, int32_t face, int32_t value);
