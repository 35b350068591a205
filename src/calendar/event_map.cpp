// The event map: the characters of the active events of list 2 stand at
// their places over a background, rise and sink, animate, and answer the
// pointer; the place under the pointer shows its marker picture flying in.
// Markers are saved with the page, so every index they hold is checked.
#include <cstdio>
#include <cstring>
#include <tuple>
#include <utility>

#include "calendar/event_tables.h"
#include "graphics/graphics.h"
#include "graphics/picture/picture.h"
#include "script/cell/cell.h"
#include "script/vm/vm.h"
#include "core/core.h"
#include "sound/sound.h"

// This table is the state the whole map works on. EvtBuildMap fills it: slots 0 to 3 take the
// background, hit map, zoom-in and zoom-out markers, and characters follow from slot 4.
// EvtMapPoint then writes the pointed-at group and the zoom words, and EvtMapFrame turns those
// words into sprite settings and moves them on by one step per call. The running mode and its
// counter are not kept here but in a global register the caller names.
EvtMapMarkerRecord EvtMapMarkers[kEvtMapMarkerMax];
int32_t EvtMapMarkerCount;

namespace {

// Words of a marker record.
enum MarkerWord {
  // The character and place words are indexes into the definition tables, not ids. kLastGroup
  // holds the group Animate ran last, so that a change of kAnimGroup can be noticed. kZoomStep
  // runs from 0 at the place to 8 at the zoom point.
  kKind, kEventIndex, kCharacterIndex, kPlaceIndex, kCell, kZoomState, kZoomStep,
  kAnimGroup, kLastGroup, kAnimFrame, kAnimTimer,
};

enum MarkerKind : int32_t {
  // Character markers take kCharacter plus their number, 0x2100 to 0x2109, which is why
  // IsCharacterMarker masks off the low byte.
  kBackground = 0x1100, kHitMap = 0x1200, kZoomIn = 0x1300, kZoomOut = 0x1400, kCharacter = 0x2100,
};
constexpr int kMaxCharacterMarkers = 10;

// Each of these four cells has a surface of the same number. The characters instead share one
// surface and take cells 380 to 389.
constexpr int32_t kBackgroundCell = 372, kHitMapCell = 373, kZoomInCell = 375, kZoomOutCell = 376;
constexpr int32_t kCharacterSurface = 370, kCharacterCellBase = 380;
constexpr uint32_t kMarkerSpriteFlags = 0x09030301;
constexpr int32_t kScreenWidth = 800, kScreenHeight = 600;

// The zoom-in marker goes from idle through zooming in to shown; the zoom-out marker only goes
// from zooming out back to idle.
enum ZoomState : int32_t { kZoomIdle = 0, kZoomingIn = 0x100, kZoomShown = 0x200, kZoomingOut = 0x300 };

// Calls each character waits before it rises in mode 0x200, by marker slot. UpdateCharacter draws
// them when that mode's counter is 0.
int32_t MarkerDelay[kEvtMapMarkerMax];

int32_t& W(int i, MarkerWord w) { return EvtMapMarkers[i].words[w]; }

int MarkerCount() {
  // Loops over the markers are bounded by this clamped count, so a stored count outside the table
  // cannot lead them past its ends.
  int32_t n = EvtMapMarkerCount;
  return n < 0 ? 0 : (n > kEvtMapMarkerMax ? kEvtMapMarkerMax : n);
}

bool IsCharacterMarker(int i) { return (W(i, kKind) & ~0xFF) == kCharacter; }

int FindMarker(int32_t kind) {
  for (int i = 0; i < MarkerCount(); ++i)
    if (W(i, kKind) == kind) return i;
  return -1;
}

CellDrawParams* Sprite(int i) {
  // The range is tested before the table is read, and an empty entry gives null like a bad cell,
  // so callers have one case to handle.
  int32_t cell = W(i, kCell);
  if (cell < 0 || cell >= CellCount || !SpriteObjectTable[cell]) return nullptr;
  return &SpriteObjectTable[cell]->draw;
}

const EvtPlace* PlaceOf(int i) {
  // EvtBuildMap stores the table's count as the index when an id is not found. With 3 places
  // defined that is index 3, which fails this test and gives null. Characters work the same way.
  int32_t p = W(i, kPlaceIndex);
  return (p >= 0 && p < EvtPlaceCount && p < kEvtPlaceMax) ? &EvtPlaces[p] : nullptr;
}

const EvtCharacter* CharacterOf(int i) {
  int32_t c = W(i, kCharacterIndex);
  return (c >= 0 && c < EvtCharacterCount && c < kEvtCharacterMax) ? &EvtCharacters[c] : nullptr;
}

// Character 0 stands for nobody, and an event whose character or place is
// not defined has nothing to show: such a marker gets no sprite.
bool ShowsSprite(int i) { return W(i, kCharacterIndex) > 0 && CharacterOf(i) && PlaceOf(i); }

CellDrawParams* CharacterSprite(int i) { return ShowsSprite(i) ? Sprite(i) : nullptr; }

void SetVisible(CellDrawParams* s, bool shown) {
  if (!s) return;
  int32_t v = shown ? 1 : 0;
  // An unchanged state leaves the changed flag alone, so this can be called on each frame at no
  // cost.
  if (s->visibleCount == v) return;
  s->visibleCount = v;
  s->changed = 1;
}

void ShowWholePicture(CellDrawParams* s, int32_t surface) {
  // A surface with no slot leaves the sprite as it was. Otherwise the origin goes to the picture's
  // middle, so that scaling grows it around its position.
  const SurfaceSlot* slot = GetSurfaceSlot(surface);
  if (!s || !slot) return;
  s->srcSurface = surface;
  s->srcX = s->srcY = 0;
  s->width = slot->width;
  s->height = slot->height;
  s->originX = slot->width / 2;
  s->originY = slot->height / 2;
  s->changed = 1;
}

CellDrawParams* MakeSprite(int32_t cell, uint32_t mask1, uint32_t mask2, int32_t surface) {
  SpriteObject* o = AllocSpriteObject(cell);
  if (!o) return nullptr;
  CellDrawParams& s = o->draw;
  s.flags = kMarkerSpriteFlags;
  s.srcSurface = surface;
  s.groupMask1 = mask1;
  s.groupMask2 = mask2;
  return &s;
}

// Writes at the raw count without a bound of its own, so the caller must leave room. EvtBuildMap
// empties the table first and adds at most 14 markers.
int AddMarker(int32_t kind, int32_t cell) {
  int i = EvtMapMarkerCount++;
  std::memset(&EvtMapMarkers[i], 0, sizeof EvtMapMarkers[i]);
  W(i, kKind) = kind;
  W(i, kCell) = cell;
  MarkerDelay[i] = 0;
  return i;
}

// Moves a zoom marker between the place's stand and its zoom point.
void PlaceZoomSprite(CellDrawParams* s, const EvtPlace& p, int32_t step) {
  if (!s) return;
  if (step >= 8) {
    s->x = p.zoomX;
    s->y = p.zoomY;
    s->scaleX = s->scaleY = 1.0f;
  } else {
    // A weighted mean in eighths, in 64 bits so that extreme coordinates do not overflow. With x
    // 100, zoomX 260 and step 2 it gives (100 * 6 + 260 * 2) / 8 = 140, at scale 0.25.
    s->x = static_cast<int32_t>((static_cast<int64_t>(p.x) * (8 - step) + static_cast<int64_t>(p.zoomX) * step) / 8);
    s->y = static_cast<int32_t>((static_cast<int64_t>(p.y) * (8 - step) + static_cast<int64_t>(p.zoomY) * step) / 8);
    s->scaleX = s->scaleY = static_cast<float>(step) * 0.125f;
  }
  s->changed = 1;
}

// The zoom-in marker's place goes to the zoom-out marker, which flies it back.
void HandOver(int32_t causingEvent) {
  int in = FindMarker(kZoomIn), out = FindMarker(kZoomOut);
  if (in < 0 || out < 0) return;
  // The picture is loaded here but the zoom-out sprite is not touched; UpdateZoomOut gives it the
  // new size when it next runs.
  if (const EvtPlace* p = PlaceOf(in)) EvtLoadPlaceMarkerImage(kZoomOutCell, p->id);
  W(out, kEventIndex) = W(in, kEventIndex);
  W(out, kPlaceIndex) = W(in, kPlaceIndex);
  W(out, kZoomState) = kZoomingOut;
  // The flight back starts from the step the flight in had reached, so a picture caught halfway
  // does not jump to full size first.
  W(out, kZoomStep) = W(in, kZoomState) == kZoomingIn ? W(in, kZoomStep) : 8;
  W(in, kZoomState) = kZoomIdle;
  W(in, kEventIndex) = causingEvent;
  // A place of -1 marks the zoom-in marker as free. EvtMapPoint and BeginSinking test for it,
  // which keeps the same picture from being handed over twice.
  W(in, kPlaceIndex) = -1;
}

// Bit 0x1 shows the background, 0x1000 the characters and 0x4000 the flying zoom pictures. So
// 0x0F0F gives the background alone, 0x3FFF adds the characters, 0xFFFF shows everything, and 0
// hides it all.
uint32_t VisibilityMask(int32_t mode) {
  switch (mode) {
    case 0x100: case 0x101: case 0x102: case 0x104: return 0x0F0F;
    case 0x200: case 0x204: case 0x205: case 0x300: case 0x302: case 0x304: case 0x400: return 0x3FFF;
    case 0x201: case 0x202: case 0x301: return 0xFFFF;
    default: return 0;
  }
}

// The mode that follows, and whether it follows at once (else after `after`
// calls).  False for a mode that stays.
bool Successor(int32_t mode, int32_t* next, int32_t* after) {
  *after = 0;
  switch (mode) {
    case 0: *next = 1; return true;
    case 2: case 4: *next = 3; return true;
    // A timed mode is seen with counters 0 to one less than this number: mode 0x100 runs with 0 to
    // 89 and the next call is already in 0x101. The fade in UpdateBackground, which ends at
    // counter 75, has to fit inside that.
    case 0x100: *next = 0x101; *after = 90; return true;
    case 0x102: case 0x104: *next = 0x103; return true;
    case 0x200: *next = 0x201; *after = 30; return true;
    case 0x202: *next = 0x203; *after = 10; return true;
    case 0x204: case 0x205: *next = 0x203; return true;
    case 0x300: *next = 0x301; return true;
    case 0x302: case 0x304: *next = 0x303; return true;
    case 0x400: *next = 0x401; return true;
    case 0x402: case 0x404: *next = 0x403; return true;
    default: return false;
  }
}

void UpdateBackground(int i, int32_t mode, int32_t counter, uint32_t mask) {
  CellDrawParams* s = Sprite(i);
  if (!s) return;
  if (!(mask & 0x1)) {
    SetVisible(s, false);
    return;
  }
  SetVisible(s, true);
  if (mode == 0x100) {
    // The background stays fully transparent for the first 30 calls, then fades in over 45.
    int32_t t = counter - 30;
    s->z = 999999;
    if (t < 0) {
      s->blendMode = 1;
      s->blendAmount = 0;
    } else if (t < 45) {
      s->blendMode = 1;
      // The square makes the fade start slowly: t = 15 gives 255 * 225 / 2025 = 28, t = 30 gives
      // 113. Over the same calls the scale falls evenly from 2 to 1.
      s->blendAmount = 255 * t * t / 2025;
      // Origin and position are the same point, so the picture shrinks around it and its corner
      // ends at 0, 0 when the scale reaches 1.
      s->originX = s->x = 320;
      s->originY = s->y = 240;
      s->scaleX = s->scaleY = static_cast<float>(2 * (45 - t) + t) / 45.0f;
    } else {
      s->blendMode = 0;
      s->blendAmount = 255;
      s->scaleX = s->scaleY = 1.0f;
    }
  } else {
    s->blendMode = 0;
    s->blendAmount = 255;
    s->scaleX = s->scaleY = 1.0f;
    s->z = 0;
  }
  s->changed = 1;
}

void UpdateZoomIn(int i, uint32_t mask) {
  CellDrawParams* s = Sprite(i);
  const EvtPlace* p = PlaceOf(i);
  int32_t state = W(i, kZoomState);
  if (state == kZoomingIn && p) {
    SetVisible(s, (mask & 0x4000) != 0);
    if (W(i, kZoomStep) > 8) W(i, kZoomStep) = 8;  // a step from a save never runs away
    // Step 0 is how EvtMapPoint asks for a new picture, so loading happens once, on the first call
    // of a flight.
    if (W(i, kZoomStep) <= 0) {
      W(i, kZoomStep) = 0;
      EvtLoadPlaceMarkerImage(kZoomInCell, p->id);
      ShowWholePicture(s, kZoomInCell);
    }
    // The step rises before the sprite is placed: the first call draws at one eighth of full size,
    // and the eighth call reaches the zoom point and switches to shown.
    int32_t step = ++W(i, kZoomStep);
    PlaceZoomSprite(s, *p, step);
    if (step >= 8) {
      W(i, kZoomStep) = 8;
      W(i, kZoomState) = kZoomShown;
    }
  } else if (state == kZoomShown) {
    // A picture that has arrived stays visible under any mask but 0, unlike one in flight, which
    // needs bit 0x4000.
    SetVisible(s, mask != 0);
  } else {
    SetVisible(s, false);
  }
}

void UpdateZoomOut(int i, uint32_t mask) {
  CellDrawParams* s = Sprite(i);
  const EvtPlace* p = PlaceOf(i);
  if (W(i, kZoomState) != kZoomingOut) {
    SetVisible(s, false);
    return;
  }
  SetVisible(s, (mask & 0x4000) != 0);
  // A step outside 0 to 8 becomes 0, which ends the flight on this call. From 8 the picture is
  // drawn at 6, 4 and 2 and hidden on the fourth call, twice as fast as it flew in.
  if (W(i, kZoomStep) < 0 || W(i, kZoomStep) > 8) W(i, kZoomStep) = 0;
  W(i, kZoomStep) -= 2;
  if (W(i, kZoomStep) > 0 && p) {
    ShowWholePicture(s, kZoomOutCell);
    PlaceZoomSprite(s, *p, W(i, kZoomStep));
  } else {
    SetVisible(s, false);
    W(i, kZoomState) = kZoomIdle;
  }
}

// Advances the marker's animation; a frame of no duration holds, and a jump
// can never leave the sequence.
void Animate(int i, CellDrawParams* s) {
  const EvtCharacter* c = CharacterOf(i);
  int32_t group = W(i, kAnimGroup) == 1 ? 1 : 0;
  // A change of group restarts the sequence, since the old frame number means nothing in the other
  // group.
  if (W(i, kAnimGroup) != W(i, kLastGroup)) {
    W(i, kAnimFrame) = 0;
    W(i, kAnimTimer) = 0;
    W(i, kLastGroup) = W(i, kAnimGroup);
  }
  int32_t& frame = W(i, kAnimFrame);
  int32_t& timer = W(i, kAnimTimer);
  // Both words can come from a save, so the frame is brought into the sequence before it is used
  // as an index.
  if (frame < 0 || frame >= 16) frame = 0;
  if (timer < 0 || timer > (1 << 24)) timer = 0;
  if (!c) return;
  const EvtAnimFrame* seq = c->anim[group];
  ++timer;
  // At most 16 frames pass in one call. Without the bound, a large stored timer over short
  // durations would keep this loop running for millions of rounds.
  for (int guard = 0; guard < 16; ++guard) {
    int64_t d = seq[frame].duration;
    if (d < 0) d = -d;
    if (d == 0 || timer < d) break;
    timer -= static_cast<int32_t>(d);
    ++frame;
    if (frame >= 16) frame = 0;
    // A negative cell is a jump, not a picture: -3 in frame 3 leads back to frame 0. The jump is
    // taken on arrival, so the duration beside it is not waited for.
    if (seq[frame].cell < 0) frame += seq[frame].cell;
    if (frame < 0 || frame >= 16) frame = 0;
  }
  if (s && seq[frame].cell >= 0) SetCellFromCellTable(W(i, kCell), seq[frame].cell, kCharacterSurface);
}

void UpdateCharacter(int i, int32_t mode, int32_t counter, uint32_t mask, int32_t selected) {
  CellDrawParams* s = CharacterSprite(i);
  SetVisible(s, (mask & 0x1000) != 0);
  // The animation runs before the height is read below, and also when there is no sprite, so that
  // its words are still kept in range.
  Animate(i, s);
  if (!s) return;
  const EvtPlace* p = PlaceOf(i);
  int64_t h = s->height, dy = 0;
  bool isSelected = i == selected;
  if (mode == 0x200) {
    if (counter == 0) MarkerDelay[i] = static_cast<int32_t>(Random(6)) * 5;
    // dy is how much of the figure is still hidden. With height 90 and delay 10, counter 16 gives
    // t = 6 and dy = 9 * 90 / 15 = 54: the sprite is 36 high and stands 54 lower. The height loses
    // just what y gains, so the lower edge stays in place.
    int64_t t = int64_t{counter} - MarkerDelay[i];
    dy = t < 0 ? h : (t < 15 ? (15 - t) * h / 15 : 0);
  } else if (mode == 0x202) {
    int64_t t = counter;
    // Sinking takes 8 calls: height 80 at counter 3 hides 30. The selected character is left
    // standing, here and in the modes that follow.
    dy = isSelected ? 0 : (t < 0 ? 0 : (t < 8 ? t * h / 8 : h));
  } else if (mode == 0x203 || mode == 0x204 || (mode >= 0x300 && mode <= 0x304) || (mode >= 0x400 && mode <= 0x404)) {
    dy = isSelected ? 0 : h;
  }
  if (dy < 0) dy = 0;
  if (dy > h) dy = h;
  s->height = static_cast<int32_t>(h - dy);
  s->y = static_cast<int32_t>((p ? p->y : s->y) + dy);
  s->changed = 1;
}

// Mode 0x202 begins: every character is at rest, and the place the zoom-in
// marker shows flies back when a character stands on it.
void BeginSinking() {
  int in = FindMarker(kZoomIn);
  int32_t shown = in >= 0 ? W(in, kPlaceIndex) : -1;
  bool standing = false;
  int32_t cause = 0;
  for (int i = 0; i < MarkerCount(); ++i) {
    if (!IsCharacterMarker(i)) continue;
    W(i, kAnimGroup) = 0;
    if (!standing && shown >= 0 && W(i, kPlaceIndex) == shown) {
      standing = true;
      cause = W(i, kEventIndex);
    }
  }
  // The hand-over waits until the loop is done and happens once, with the event of the first
  // character found at the place.
  if (standing) HandOver(cause);
}

}  // namespace

void EvtLoadPlaceMarkerImage(int32_t surface, int32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "mppos%03d", number);
  LoadSurfaceSlot(surface, name, 0);
}

void ClearEvtMarkerDelays() { std::memset(MarkerDelay, 0, sizeof MarkerDelay); }

// This forgets the markers without freeing their sprites, so EvtBuildMap has to free them before
// it calls here.
void ResetEvtMap() {
  std::memset(EvtMapMarkers, 0, sizeof EvtMapMarkers);
  std::memset(MarkerDelay, 0, sizeof MarkerDelay);
  EvtMapMarkerCount = 0;
}

void EvtBuildMap() {
  for (int i = 0; i < MarkerCount(); ++i) {
    int32_t cell = W(i, kCell);
    int32_t kind = W(i, kKind);
    bool fixed = kind == kBackground || kind == kHitMap || kind == kZoomIn || kind == kZoomOut;
    // Only markers that were given a sprite are freed. A character marker without one is passed
    // over, so its cell is left alone.
    if (!fixed && !(IsCharacterMarker(i) && ShowsSprite(i))) continue;
    if (cell >= 0 && cell < CellCount) FreeSpriteObject(cell, 1);
  }
  ResetEvtMap();

  for (auto [kind, cell] : {std::pair{kBackground, kBackgroundCell}, std::pair{kHitMap, kHitMapCell}}) {
    AddMarker(kind, cell);
    uint32_t m1 = kind == kBackground ? 0x12 : 0, m2 = kind == kBackground ? 0x10 : 0;
    if (CellDrawParams* s = MakeSprite(cell, m1, m2, cell)) {
      s->width = kScreenWidth;
      s->height = kScreenHeight;
    }
  }
  for (auto [kind, cell, depth] : {std::tuple{kZoomIn, kZoomInCell, 951}, std::tuple{kZoomOut, kZoomOutCell, 950}}) {
    int i = AddMarker(kind, cell);
    // AddMarker zeroes the record, and 0 is a valid place, so "no place" has to be written out.
    W(i, kPlaceIndex) = -1;
    EvtLoadPlaceMarkerImage(cell, 999);
    if (CellDrawParams* s = MakeSprite(cell, 0x12, 0x10, cell)) {
      ShowWholePicture(s, cell);
      s->z = depth;
    }
  }

  int budget = kMaxCharacterMarkers, n = 0;
  int32_t shownPlaces[kMaxCharacterMarkers];
  // List order decides: the first event at a place gets the marker, and later events there are
  // skipped without using up the budget.
  for (int32_t pos = 0; pos < EvtListCount(2) && budget > 0; ++pos) {
    const EvtEvent* e = EvtEntryEvent(2, pos);
    if (!e) continue;
    bool placeTaken = false;
    for (int k = 0; k < n; ++k) placeTaken |= shownPlaces[k] == e->placeId;
    if (placeTaken) continue;
    // The count serves as "not found", an index that PlaceOf and CharacterOf turn down. The marker
    // is still added, and it still takes its place and its share of the budget.
    int32_t character = EvtCharacterCount, place = EvtPlaceCount;
    for (int32_t c = 0; c < EvtCharacterCount; ++c)
      if (EvtCharacters[c].id == e->characterId) {
        character = c;
        break;
      }
    for (int32_t p = 0; p < EvtPlaceCount; ++p)
      if (EvtPlaces[p].id == e->placeId) {
        place = p;
        break;
      }
    int i = AddMarker(kCharacter + n, kCharacterCellBase + n);
    W(i, kEventIndex) = EvtLists.eventIndex[2][pos];
    W(i, kCharacterIndex) = character;
    W(i, kPlaceIndex) = place;
    shownPlaces[n++] = e->placeId;
    // Each event may lower what is left, never raise it. Starting at 10, limits of 3, 10 and 10
    // leave 2, 1 and 0, so three markers stand. A limit of 0 still shows its own event but ends
    // the loop. As the budget falls by at least one per marker, shownPlaces cannot overflow.
    budget = (e->markerLimit < budget ? e->markerLimit : budget) - 1;
    if (ShowsSprite(i)) {
      const EvtPlace& pl = EvtPlaces[place];
      if (CellDrawParams* s = MakeSprite(W(i, kCell), 0x12, 0x10, kCharacterSurface)) {
        SetCellFromCellTable(W(i, kCell), EvtCharacters[character].anim[0][0].cell, kCharacterSurface);
        s->x = pl.x;
        s->y = pl.y;
        s->z = pl.z;
        s->scaleX = s->scaleY = 1.0f;
        s->colourKey = 0x00FFFFFF;
      }
    }
  }
}

void EvtMapFrame(int32_t stateRegister, int32_t selected) {
  int32_t state = stateRegister >= 0 ? GetGlobalRegister(stateRegister) : 0;
  // The register packs the mode above the counter: 0x02000005 is mode 0x200 at counter 5. Without
  // a register the mode is 0 on each call, which hides everything.
  int32_t mode = static_cast<int32_t>(static_cast<uint32_t>(state) >> 16);
  int32_t counter = static_cast<int32_t>(static_cast<uint32_t>(state) & 0xFFFF);
  uint32_t mask = VisibilityMask(mode);
  for (int i = 0; i < MarkerCount(); ++i) {
    switch (W(i, kKind)) {
      case kBackground: UpdateBackground(i, mode, counter, mask); break;
      case kHitMap: break;
      case kZoomIn: UpdateZoomIn(i, mask); break;
      case kZoomOut: UpdateZoomOut(i, mask); break;
      default:
        if (IsCharacterMarker(i)) UpdateCharacter(i, mode, counter, mask, selected);
        break;
    }
  }
  // This comes before the mode can change, so it runs even when a skip ends mode 0x202 on its
  // first call. The sprites were already updated above, so the flight back is first drawn on the
  // next call.
  if (mode == 0x202 && counter == 0) BeginSinking();
  int32_t next = 0, after = 0;
  if (Successor(mode, &next, &after)) {
    // A skip only shortens the timed modes; modes without a successor wait for the register to be
    // set from outside.
    if (after == 0 || EvtIsSkipRequested()) {
      mode = next;
      counter = 0;
    } else if (++counter >= after) {
      mode = next;
      counter = 0;
    }
  }
  if (stateRegister >= 0)
    SetGlobalRegister(stateRegister, static_cast<int32_t>((static_cast<uint32_t>(mode) << 16) + static_cast<uint32_t>(counter)));
}

namespace {

int PointedMarker() {
  uint32_t p = GetCellPixelUnderMouse(kHitMapCell);
  if (p != 0) {
    int hit = FindMarker(kHitMap);
    if (const CellDrawParams* s = hit >= 0 ? Sprite(hit) : nullptr) p += s->colourKey;
  }
  auto test = [](int32_t divisor, int32_t value, uint32_t byte) {
    // A place claims a band of a colour channel: divisor 16 and value 3 match bytes 48 to 63. A
    // divisor of 0 or a negative value switches the channel off.
    return value >= 0 && divisor != 0 && static_cast<int64_t>(byte) / divisor == value;
  };
  int best = -1;
  int64_t bestScore = 0;
  for (int i = 0; i < MarkerCount(); ++i) {
    if (!IsCharacterMarker(i)) continue;
    int64_t score = 0;
    const CellDrawParams* s = CharacterSprite(i);
    if (s) {
      float mx = static_cast<float>(MousePosition.x), my = static_cast<float>(MousePosition.y);
      float left = static_cast<float>(s->x) - static_cast<float>(s->originX) * s->scaleX;
      float right = static_cast<float>(s->x) + static_cast<float>(s->width - s->originX) * s->scaleX;
      float top = static_cast<float>(s->y) - static_cast<float>(s->originY) * s->scaleY;
      float bottom = static_cast<float>(s->y) + static_cast<float>(s->height - s->originY) * s->scaleY;
      // The added 100 puts a hit on a figure with z of 0 or more above the colour matches, which
      // score 3, 2 or 1, and among figures the higher z wins. The right and bottom edges do not
      // count as inside.
      if (left <= mx && mx < right && top <= my && my < bottom) score = static_cast<int64_t>(s->z) + 100;
    }
    if (score == 0) {
      if (const EvtPlace* pl = PlaceOf(i)) {
        if (test(pl->hitRedDivisor, pl->hitRedValue, (p >> 16) & 0xFF)) {
          score = 3;
        } else if (test(pl->hitGreenDivisor, pl->hitGreenValue, (p >> 8) & 0xFF)) {
          score = 2;
        } else if (test(pl->hitBlueDivisor, pl->hitBlueValue, p & 0xFF)) {
          score = 1;
        }
      }
    }
    // Equal scores keep the earlier marker, and a score of 0 never wins, so pointing at nothing
    // returns -1.
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return best;
}

}  // namespace

void EvtMapPoint(int32_t inputRegister, const int32_t outputs[5]) {
  int32_t state = inputRegister >= 0 ? GetGlobalRegister(inputRegister) : -1;
  // Pointing works only while the top byte is 0. Without a register the state is -1, so the
  // markers stay as they are and all results are -1.
  if ((static_cast<uint32_t>(state) >> 24) == 0) {
    int pointed = PointedMarker();
    int in = FindMarker(kZoomIn);
    for (int i = 0; i < MarkerCount(); ++i) {
      if (!IsCharacterMarker(i)) continue;
      // Worked out afresh for each marker because HandOver changes it. Moving from one character
      // to another causes a single hand-over whichever comes first: either the old one frees the
      // zoom marker, or the new one has already taken it over.
      bool zoomShowsIt = in >= 0 && W(in, kPlaceIndex) >= 0 && W(in, kPlaceIndex) == W(i, kPlaceIndex);
      if (i == pointed) {
        W(i, kAnimGroup) = 1;
        if (!zoomShowsIt && in >= 0) {
          if (W(in, kPlaceIndex) >= 0) HandOver(W(i, kEventIndex));
          W(in, kZoomState) = kZoomingIn;
          // Step 0 makes UpdateZoomIn load the new place's picture on the next frame.
          W(in, kZoomStep) = 0;
          W(in, kEventIndex) = W(i, kEventIndex);
          W(in, kPlaceIndex) = W(i, kPlaceIndex);
          PlayLoadedSound("SEcmove", kCursorMoveSoundChannel, -1, -1, 100, 100);
        }
      } else {
        W(i, kAnimGroup) = 0;
        if (zoomShowsIt) HandOver(W(i, kEventIndex));
      }
    }
  }
  int32_t chosen[5] = {-1, -1, -1, -1, -1};
  // State 0x100 also passes the pointing test above, so the group words read here are from this
  // same call.
  if (state == 0x100 && (ButtonsReleased & 0x10)) {
    for (int i = 0; i < MarkerCount(); ++i) {
      if (!IsCharacterMarker(i) || W(i, kAnimGroup) != 1) continue;
      chosen[0] = W(i, kKind);
      chosen[1] = W(i, kEventIndex);
      if (const CellDrawParams* s = CharacterSprite(i)) {
        // This is the marker's slot, the numbering EvtMapFrame uses for its selected argument. It
        // stays -1 with the position when the marker has no sprite, though kind and event are
        // still reported.
        chosen[2] = i;
        chosen[3] = s->x;
        chosen[4] = s->y;
      }
      break;
    }
  }
  if (inputRegister >= 0) SetGlobalRegister(inputRegister, state);
  // Results are written on each call, so an earlier choice is replaced by -1 when nothing is
  // chosen. A negative register number drops that result.
  for (int k = 0; k < 5; ++k)
    if (outputs[k] >= 0) SetGlobalRegister(outputs[k], chosen[k]);
}
