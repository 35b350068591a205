// Faces: the face file in the face surface, the face cell showing one face
// of it, and what a "Face(" tag changes in the window.
#include <cstdio>

#include "graphics/graphics.h"
#include "graphics/picture/picture.h"
#include "script/message/message_parts.h"
#include "shell/core/checked.h"
#include "sound/sound.h"

namespace {

// Faces are drawn by the software pass like any loaded picture: a plain
// surface in system memory (the LoadPic default).
constexpr uint32_t kFaceLoadFlags = 0x21;

bool RectInside(int64_t x, int64_t y, int64_t w, int64_t h, const SurfaceSlot* s) {
  return s && w > 0 && h > 0 && x >= 0 && y >= 0 && x + w <= s->width && y + h <= s->height;
}

using checked::Sat32;

}  // namespace

int ShowFacePicture(const TextWindow* w, int32_t* face, int32_t* value) {
  SpriteObject* cell = SpriteObjectTable[kFaceCell];
  if (!w || !cell || (FaceModeFor(PageHistoryTag) & 0x80)) return 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int h = *face != 0;
    const int32_t perRow = w->faceLayout[4][h];
    if (perRow <= 0) return attempt;  // this half shows no face
    // The face surface can have been freed behind our back (SInit, SErase):
    // then the remembered file is not there any more.
    if (*face != LastFaceFile || !GetSurfaceSlot(kFaceSurface)) {
      char name[32];
      std::snprintf(name, sizeof name, "face%02d.FBX", *face);
      LoadSurfaceSlot(kFaceSurface, name, kFaceLoadFlags);
      LastFaceFile = *face;
    }
    const int64_t fw = w->faceLayout[2][h], fh = w->faceLayout[3][h];
    const int64_t x = int64_t{*value % perRow} * fw, y = int64_t{*value / perRow} * fh;
    CellDrawParams& d = cell->draw;
    d.srcX = Sat32(x);
    d.srcY = Sat32(y);
    d.width = Sat32(fw);
    d.height = Sat32(fh);
    d.originX = w->faceLayout[5][h];
    d.originY = w->faceLayout[6][h];
    if (RectInside(x, y, fw, fh, GetSurfaceSlot(kFaceSurface))) {
      d.changed = 1;
      return 1;
    }
    if (*face == 0) return 1;  // neither fits: the cell keeps the rectangle, unchanged
    *value = *face;
    *face = 0;
  }
  return 1;
}

void RunFaceTag(TextWindow* w, int32_t face, int32_t value) {
  if (!MessageReplay()) {
    if (SpeakerNameFlags) TheMessageOutput.freeGroup(MessageWindowIndex(w), 1001);
    if (TheMessageOutput.showFace(w, &face, &value)) {
      const int32_t character = face ? face : value;
      const int32_t nameSwitch = w->faceLayout[19][face != 0];
      const int32_t mode =
          character >= 0 && character < kVoiceCharacterCount ? VoiceCharacterTable[character].flags : 0;
      if ((nameSwitch & 0x80) && (mode & 0x80)) {
        if (!(CurrentPageAttribute() & 1)) SmoothingOff = SmoothingOffSetting;
        uint32_t flags = 0x10u + (face != 0 ? 1u : 0u) + ((nameSwitch & 0x40) ? 0x1000000u : 0u);
        DrawSpeakerName(1001, mode & 15, character, flags, 0, 0, 0, 0);
      }
    }
  }
  // The layout of the half in use, also in a replay; each value only within
  // its range.
  const int h = face != 0;
  auto pair = [w, h](int k) { return w->faceLayout[k][h]; };
  w->textOriginX = pair(0);
  w->textOriginY = pair(1);
  if (pair(7) >= 0) w->textBase.glyph = pair(7);
  if (pair(8) >= -99) w->text.size = pair(8);
  int32_t* text[4] = {&w->text.width, &w->text.height, &w->text.pitch, &w->text.lineHeight};
  for (int k = 0; k < 4; ++k)
    if (pair(9 + k) >= 0) *text[k] = pair(9 + k);
  if (pair(13) >= 0) w->nameBase.glyph = pair(13);
  if (pair(14) >= -99) w->name.size = pair(14);
  int32_t* name[4] = {&w->name.width, &w->name.height, &w->name.pitch, &w->name.lineHeight};
  for (int k = 0; k < 4; ++k)
    if (pair(15 + k) >= 0) *name[k] = pair(15 + k);
  if (SpeakerNameFlags) {
    SpeakerFace = face;
    SpeakerValue = value;
    SpeakerNameFlags |= 0x22;
  }
}
