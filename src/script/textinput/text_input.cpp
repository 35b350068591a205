// Editing, laying out and drawing the text input fields.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "graphics/glyph/glyph.h"
#include "script/textinput/textinput.h"
#include "script/textwin/textwin.h"
#include "shell/core/core.h"

// Keeps the text input fields and carries one step of typing through them. ProcessImeInput first
// inserts text the IME has committed, then either applies editing keys or places the caret inside
// a running composition, and redraws when the repaint flag is up. A caret is stored as column and
// line, and is turned into a byte position and back whenever the text is changed. The IME record
// and the repaint and changed flags are shared with the IMMCtrl command, which also raises those
// flags to affect the next step.
TextInputField TextInputFields[kTextInputFieldCount];
int32_t ActiveTextField = 0;

namespace {

// Clamped because ActiveTextField is a plain global; an index outside the table selects the
// nearest field.
TextInputField& Active() { return TextInputFields[std::clamp(ActiveTextField, 0, kTextInputFieldCount - 1)]; }

// Leaves one byte of the text buffer for the terminator, whatever limit the script gave.
int MaxLength(const TextInputField& f) { return std::clamp(f.ints[1], 0, kTextInputBytes - 1); }
int LineWidth(const TextInputField& f) { return f.ints[2]; }

TextInputCaret CaretAt(const TextInputField& f, const char* text, int stop) {
  TextInputCaret c{};
  LocateCaretLine(&c.column, &c.line, &c.atEnd, MaxLength(f), LineWidth(f), text, stop);
  return c;
}

// The inverse of CaretAt. Both must use the same limit and line width, or a caret would come back
// at a different byte.
int PositionOf(const TextInputField& f, const TextInputCaret& c) {
  int pos = 0, atEnd = 0;
  FindWrappedLineStart(&pos, &atEnd, MaxLength(f), LineWidth(f), f.text, c.column, c.line);
  return pos;
}

bool SameCaret(const TextInputCaret& a, const TextInputCaret& b) {
  return a.column == b.column && a.line == b.line && a.atEnd == b.atEnd;
}

// Steps once from offset 0 and takes the length reported through the first output; callers treat 0
// as the end of the text.
int CharBytes(const char* p) {
  int a = 0, b = 0;
  StepCharForward(&a, &b, p, 0);
  return a;
}

// The committed text goes in at the caret, then what stood after it.
void Commit(TextInputField& f) {
  ImeCompositionRecord& ime = ImeCompositionState;
  char result[kImeTextBytes];
  FilterInputChars(result, ime.result);
  const int limit = MaxLength(f);
  // Held to the text length so the tail copy below cannot start beyond the terminator.
  const int pos = std::min(PositionOf(f, f.caret), static_cast<int>(std::strlen(f.text)));
  char tail[kTextInputBytes];
  std::memcpy(tail, f.text + pos, std::strlen(f.text + pos) + 1);
  // Once a character does not fit, nothing after it goes in: the old text
  // after the caret is dropped before the committed text is cut.
  int out = pos, caretPos = pos;
  bool full = false;
  auto append = [&](const char* from) {
    for (const char* p = from; *p && !full;) {
      // With a limit of 10, text "abcdef", the caret at 3 and six committed bytes, the committed
      // text ends at 9; then "d" fits and "ef" is lost. A two-byte character at 9 would be refused
      // whole, not split.
      int n = CharBytes(p);
      if (out + n > limit) {
        full = true;
        break;
      }
      std::memcpy(f.text + out, p, static_cast<size_t>(n));
      out += n;
      p += n;
    }
  };
  append(result);
  // Taken between the two appends, so the caret lands after the inserted text and before the old
  // tail.
  caretPos = out;
  append(tail);
  f.text[out] = 0;
  f.caret = CaretAt(f, f.text, caretPos);
  ime.result[0] = 0;
  ime.resultLength = 0;
  ime.segmentMask &= ~0x80u;
  ImeRepaintFlag = 1;
  ImeChangedFlag = 1;
}

void RemoveBytes(char* text, int at, int n) {
  std::memmove(text + at, text + at + n, std::strlen(text + at + n) + 1);
}

// The editing keys of one step; the finishing key's result.
int32_t Edit(TextInputField& f, int32_t flags) {
  const uint32_t repeat = ButtonsRepeatA;
  auto moveTo = [&](int pos) {
    TextInputCaret c = CaretAt(f, f.text, pos);
    if (!SameCaret(c, f.caret)) ImeRepaintFlag = 1;
    f.caret = c;
  };
  int s1 = 0, s2 = 0;
  if (repeat & 0x1) moveTo(StepCharBackward(&s1, &s2, f.text, PositionOf(f, f.caret)));
  if (repeat & 0x2) moveTo(StepCharForward(&s1, &s2, f.text, PositionOf(f, f.caret)));
  if (repeat & 0x4) {
    const TextInputCaret old = f.caret;
    int p = PositionOf(f, old);
    // Walks back to the first position on another line whose column is not past the old one. From
    // column 6, a longer line above is entered at column 6; from the first line the walk ends at
    // the start of the text.
    while (p > 0) {
      p = StepCharBackward(&s1, &s2, f.text, p);
      TextInputCaret c = CaretAt(f, f.text, p);
      if (c.line != old.line && c.column <= old.column) break;
    }
    moveTo(p);
  }
  if (repeat & 0x8) {
    const TextInputCaret old = f.caret;
    int p = PositionOf(f, old);
    // The mirror of the upward walk, ending at the text's end when no later position reaches the
    // old column. A step that does not advance marks that end and stops the loop.
    for (;;) {
      int next = StepCharForward(&s1, &s2, f.text, p);
      if (next == p) break;
      p = next;
      TextInputCaret c = CaretAt(f, f.text, p);
      if (c.line != old.line && c.column >= old.column) break;
    }
    moveTo(p);
  }
  if (repeat & 0x1000000) {
    int p = PositionOf(f, f.caret);
    int n = CharBytes(f.text + p);
    if (n > 0) {
      RemoveBytes(f.text, p, n);
      f.caret = CaretAt(f, f.text, p);
      ImeRepaintFlag = 1;
    }
  }
  // Removes the character before the caret, stepping back a whole character so a two-byte one goes
  // at once.
  if (repeat & 0x2000000) {
    int p = PositionOf(f, f.caret);
    int before = StepCharBackward(&s1, &s2, f.text, p);
    if (before < p) {
      RemoveBytes(f.text, before, p - before);
      f.caret = CaretAt(f, f.text, before);
      ImeRepaintFlag = 1;
    }
  }
  int32_t result = 0;
  // Finishing keys count on the press alone, not on key repeat, and only if the caller asked for
  // them. When several arrive together the last test wins, so Esc overrides Return and Tab.
  const uint32_t pressed = ButtonsPressed;
  if ((pressed & 0x4000000) && (flags & kImeInputTab)) {
    result = kImeInputTab;
    ImeRepaintFlag = 1;
  }
  if ((pressed & 0x8000000) && (flags & kImeInputReturn)) {
    result = kImeInputReturn;
    ImeRepaintFlag = 1;
  }
  if ((pressed & 0x10000000) && (flags & kImeInputEsc)) {
    result = kImeInputEsc;
    ImeRepaintFlag = 1;
  }
  return result;
}

TextWindow* WindowOf(const TextInputField& f, int* index) {
  for (int i = 0; i < kTextWindowCount; ++i)
    if (TextWindowTable[i].boundCell == f.ints[0]) {
      *index = i;
      return &TextWindowTable[i];
    }
  *index = 0;
  return &TextWindowTable[0];
}

TextMetrics FieldMetrics(const TextInputField& f) {
  const int32_t row = ResolveSizeRow(f.ints[3]);
  const FontSizeRow& r = FontSizeTable[row];
  TextMetrics m;
  m.size = row;
  // A negative setting takes the size from the font row: a half width of 12 gives a full width of
  // 24.
  m.width = f.ints[4] < 0 ? 2 * r.halfWidth : f.ints[4];
  m.height = f.ints[5] < 0 ? r.size : f.ints[5];
  m.pitch = f.ints[6] < 0 ? 2 * r.halfWidth : f.ints[6];
  m.lineHeight = f.ints[7] < 0 ? r.size : f.ints[7];
  return m;
}

// Draws one part of a field from (column, line), cut into runs at the line
// ends; returns where it ended.
void DrawPart(TextWindow* w, const TextInputField& f, const char* text, int entry, int subId, int* column,
              int* line) {
  const TextMetrics m = FieldMetrics(f);
  const int width = LineWidth(f);
  const int32_t* colours = f.colours[entry];
  auto drawRun = [&](const char* start, int bytes, int runColumn, int runLine) {
    if (bytes <= 0) return;
    char run[kTextInputBytes];
    // Sized for escaping that turns each byte into two, plus the terminator.
    char escaped[2 * kTextInputBytes + 1];
    std::memcpy(run, start, static_cast<size_t>(bytes));
    run[bytes] = 0;
    EscapeTextTags(escaped, run);
    // Columns count half-width cells, so a pitch of 24 puts column 3 at 36 pixels.
    w->penX = NameLineOffset[0] + TextPositionOffset[0] + m.pitch * runColumn / 2;
    w->penY = NameLineOffset[1] + TextPositionOffset[1] + m.lineHeight * runLine;
    w->subId = subId;
    w->curText = m;
    w->curTextValues = TextStyleValues{colours[0], colours[1], colours[2], colours[3], colours[4], f.ints[8],
                                       f.ints[9]};
    w->flags = f.ints[8] >= 0 && f.ints[9] >= 0 && f.ints[9] >= f.ints[8] ? 1 : 0;
    w->textEffectCode = f.ints[10];
    w->textStyleWord = 0x20000000;
    DrawNameAndText(escaped);
  };
  const char* runStart = text;
  int runColumn = *column, runLine = *line;
  for (const char* p = text; *p;) {
    int n = CharBytes(p);
    // With a width of 10, a two-byte character at column 9 would end at 11, so the run so far is
    // drawn and the character opens the next line.
    if (*column + n > width) {
      drawRun(runStart, static_cast<int>(p - runStart), runColumn, runLine);
      *column = 0;
      ++*line;
      runStart = p;
      runColumn = 0;
      runLine = *line;
    }
    *column += n;
    p += n;
  }
  drawRun(runStart, static_cast<int>(std::strlen(runStart)), runColumn, runLine);
}

void Redraw() {
  for (int i = 0; i < kTextInputFieldCount; ++i) {
    TextInputField& f = TextInputFields[i];
    if (f.ints[0] <= 0) continue;
    int index = 0;
    TextWindow* w = WindowOf(f, &index);
    // DrawNameAndText is passed just the string, so the window is selected through these globals
    // first and deselected after the loop.
    if (CurrentContext) CurrentContext->context.textWindow = index;
    CurrentTextWindow = w;
    CurrentTextCell = w->boundCell;
    if (TheGlyphTextRenderer) {
      TheGlyphTextRenderer->FreeGroup(index, 0);
      TheGlyphTextRenderer->FreeGroup(index, 1);
    }
    int column = 0, line = 0;
    DrawPart(w, f, f.text, 7, 0, &column, &line);
    if (i == std::clamp(ActiveTextField, 0, kTextInputFieldCount - 1)) {
      column = f.caret.column;
      line = f.caret.line;
      // Each segment goes on from where the previous one ended, starting at the caret. The
      // committed text is not moved aside for it.
      for (int s = 0; s < 5; ++s) DrawPart(w, f, ImeCompositionState.segments[s], s, 1, &column, &line);
    }
  }
  CurrentTextWindow = nullptr;
  CurrentTextCell = 0;
  ImeRepaintFlag = 0;
}

}  // namespace

void ResetTextInputFields() {
  std::memset(TextInputFields, 0, sizeof TextInputFields);
  ActiveTextField = 0;
}

int32_t ProcessImeInput(int32_t flags, int32_t* caretX, int32_t* caretY) {
  TextInputField& f = Active();
  ImeCompositionRecord& ime = ImeCompositionState;
  // Goes first so that the keys and caret below work on text that already includes the commit.
  if (ime.resultLength > 0) Commit(f);
  int32_t result = 0;
  bool composing = false;
  for (int s = 0; s < 5; ++s) composing = composing || ime.segmentLength[s] > 0;
  if (!composing) {
    // The flag is raised by a commit and by each composing step, so the first step afterwards
    // clears the input instead of editing; the key that closed the composition does not also act
    // on the field.
    if (ImeChangedFlag) {
      ResetInputState(1, 1, 0, 0);
      ImeChangedFlag = 0;
    } else if (IsImeOpen() && !(flags & kImeInputDisplayOnly)) {
      result = Edit(f, flags);
    }
    TextInputCaret c = CaretAt(f, f.text, PositionOf(f, f.caret));
    if (!SameCaret(c, f.displayCaret)) ImeRepaintFlag = 1;
    f.displayCaret = c;
  } else {
    // The caret inside the composition shown at the field's caret.
    static char shown[kTextInputBytes + kImeSegmentCount * kImeTextBytes];
    // Only text up to the caret is copied, since what follows it cannot affect where the
    // composition's caret falls.
    const int pos = PositionOf(f, f.caret);
    std::memcpy(shown, f.text, static_cast<size_t>(pos));
    int len = pos;
    for (int s = 0; s < 5; ++s) {
      std::memcpy(shown + len, ime.segments[s], static_cast<size_t>(ime.segmentLength[s]));
      len += ime.segmentLength[s];
    }
    shown[len] = 0;
    TextInputCaret c{};
    // Widened by the composition limit, because uncommitted text may run past what the field can
    // hold.
    const int breakLimit = static_cast<int>(std::strlen(f.text)) + ImeCompositionLimit;
    // With the field caret at byte 4, segments of 3 and 2 bytes and an IME caret of 2, the
    // position is 6; it is kept between 4 and 9.
    LocateCaretLine(&c.column, &c.line, &c.atEnd, breakLimit, LineWidth(f), shown,
                    std::min(len, pos + std::max(0, ime.caret)));
    if (!SameCaret(c, f.displayCaret)) ImeRepaintFlag = 1;
    f.displayCaret = c;
    ImeChangedFlag = 1;
  }
  if (ImeRepaintFlag) Redraw();
  auto saturate = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  if (caretX) {
    int64_t x = int64_t{f.ints[6]} * f.displayCaret.column / 2;
    // At a line end the caret moves by width minus pitch, to the character's edge and not the next
    // cell: 36 becomes 32 for width 20 and pitch 24.
    if (f.displayCaret.atEnd) x += int64_t{f.ints[4]} - f.ints[6];
    *caretX = saturate(x);
  }
  if (caretY) *caretY = saturate(int64_t{f.ints[7]} * f.displayCaret.line);
  return result;
}
