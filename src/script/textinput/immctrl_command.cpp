// The IMMCtrl command: IME wishes, field definitions and the input step.
#include <algorithm>
#include <cstring>

#include "graphics/glyph/glyph.h"
#include "script/textinput/textinput.h"
#include "script/textwin/textwin.h"
#include "script/vm/vm.h"
#include "core/core.h"

namespace {

// Runs one script command that sets up text input fields, steers the IME and advances the input by
// one step. The first argument names the register for the result and the second picks a
// sub-command, whose case then parses its own remaining arguments. Cases mostly store into the
// shared field table and the IME wish and flag globals; the editing and drawing happen when
// sub-command 146 or 147 calls ProcessImeInput. A field therefore has to be defined, and usually
// made active, before those steps show anything.
bool ValidRegister(int32_t r) { return r >= 0 && r < kGlobalRegisterCount; }
bool ValidField(int32_t f) { return f >= 0 && f < kTextInputFieldCount; }

// Copies a string into the registers from `first` on, four bytes a register,
// with its terminator; registers past the table are not written.
void StringToRegisters(int32_t first, const char* text) {
  const size_t n = std::strlen(text) + 1;
  for (size_t i = 0; i < n; i += 4) {
    // Computed in 64 bits so that a start register near the top of the int32 range cannot wrap to
    // a valid index.
    int64_t r = int64_t{first} + static_cast<int64_t>(i / 4);
    if (r < 0 || r >= kGlobalRegisterCount) return;
    // Zeroed first so a short last group is padded. "ABCDE" is six bytes with its terminator: one
    // register takes "ABCD", the next takes "E", the terminator and two zero bytes.
    uint32_t word = 0;
    std::memcpy(&word, text + i, std::min<size_t>(4, n - i));
    GlobalRegisters[r] = static_cast<int32_t>(word);
  }
}

// Must run while ints[0] still names the field's cell, since that is how the window is found; with
// no match, window 0 is used. Groups 0 and 1 correspond to the subId values DrawPart gets for
// committed text and composition.
void FreeFieldGlyphs(const TextInputField& f) {
  if (!TheGlyphTextRenderer) return;
  int index = 0;
  for (int i = 0; i < kTextWindowCount; ++i)
    if (TextWindowTable[i].boundCell == f.ints[0]) {
      index = i;
      break;
    }
  TheGlyphTextRenderer->FreeGroup(index, 0);
  TheGlyphTextRenderer->FreeGroup(index, 1);
}

// A wish word: sub-command even reads it into a register, odd sets it.
void ReadOrSet(int32_t sub, const char*& p, int32_t* word) {
  int32_t v = 0;
  p = CalcExpression(p, &v);
  if (sub & 1) *word = v;
  else if (ValidRegister(v)) GlobalRegisters[v] = *word;
}

}  // namespace

void CmdIMMCtrl(const char* args) {
  int32_t resultRegister = -1, sub = 0;
  const char* p = CalcExpression(args, &resultRegister);
  p = CalcExpression(p, &sub);
  // During replay the command stops here, so neither the IME state nor the result register
  // changes.
  if (InReplay()) return;
  int32_t result = 0;
  switch (sub) {
    case 0: ResetImeWishes(200); break;
    case 16:
    case 17: ReadOrSet(sub, p, &ImeWishes[kImeWishEnable]); break;
    case 32:
    case 33: ReadOrSet(sub, p, &ImeWishes[kImeWishOpen]); break;
    case 48:
    case 49: ReadOrSet(sub, p, &ImeWishes[kImeWishInput]); break;
    case 64:
    case 65: ReadOrSet(sub, p, reinterpret_cast<int32_t*>(&ImeConversionWish)); break;
    case 80:
    case 81: ReadOrSet(sub, p, reinterpret_cast<int32_t*>(&ImeSentenceWish)); break;
    case 96:
    case 97: {
      int32_t v = 0;
      p = CalcExpression(p, &v);
      // The composition buffers hold 1023 bytes.
      if (sub & 1) ImeCompositionLimit = std::clamp(v, 0, kImeTextBytes - 1);
      else if (ValidRegister(v)) GlobalRegisters[v] = ImeCompositionLimit;
      break;
    }
    case 128: {
      // Kept in argument order: cell, text limit in bytes, line width in columns, font size row,
      // character width and height, pitch, line height, two style values and the effect code.
      int32_t field = -1, ints[11] = {};
      p = CalcExpression(p, &field);
      for (int32_t& v : ints) p = CalcExpression(p, &v);
      if (ValidField(field)) std::memcpy(TextInputFields[field].ints, ints, sizeof ints);
      break;
    }
    case 129: {
      int32_t field = -1, entry = -1, colours[5] = {};
      p = CalcExpression(p, &field);
      p = CalcExpression(p, &entry);
      for (int32_t& v : colours) p = CalcExpression(p, &v);
      if (ValidField(field) && entry >= 0 && entry < kTextInputColourEntries)
        std::memcpy(TextInputFields[field].colours[entry], colours, sizeof colours);
      break;
    }
    case 144: {
      int32_t field = -1;
      p = CalcExpression(p, &field);
      char text[kTextInputBytes] = {};
      ParseStringArg(p, text, sizeof text);
      if (!ValidField(field)) break;
      TextInputField& f = TextInputFields[field];
      std::memcpy(f.text, text, sizeof text);
      // Places the caret after the last character by locating the position at the full text
      // length.
      LocateCaretLine(&f.caret.column, &f.caret.line, &f.caret.atEnd, std::clamp(f.ints[1], 0, kTextInputBytes - 1),
                      f.ints[2], f.text, static_cast<int>(std::strlen(f.text)));
      f.displayCaret = f.caret;
      ImeRepaintFlag = 1;
      break;
    }
    case 145: {
      int32_t field = -1;
      p = CalcExpression(p, &field);
      if (!ValidField(field)) break;
      ActiveTextField = field;
      ImeWishes[kImeWishOpen] = 1;
      ImeRepaintFlag = 1;
      ImeChangedFlag = 1;
      break;
    }
    case 146: {
      int32_t flags = 0, xr = -1, yr = -1;
      p = CalcExpression(p, &flags);
      p = CalcExpression(p, &xr);
      p = CalcExpression(p, &yr);
      int32_t x = 0, y = 0;
      result = ProcessImeInput(flags, xr >= 0 ? &x : nullptr, yr >= 0 ? &y : nullptr);
      // A negative register skips the coordinate altogether; one past the table has it computed
      // but not stored.
      if (ValidRegister(xr)) GlobalRegisters[xr] = x;
      if (ValidRegister(yr)) GlobalRegisters[yr] = y;
      break;
    }
    case 147:
      // Pending committed text still goes in, but editing keys are ignored. The repaint flag is
      // set after the call because a redraw clears it.
      ProcessImeInput(kImeInputDisplayOnly, nullptr, nullptr);
      ImeWishes[kImeWishOpen] = 0;
      ImeRepaintFlag = 1;
      ImeChangedFlag = 1;
      break;
    case 148: {
      int32_t reg = -1, which = 0;
      p = CalcExpression(p, &reg);
      p = CalcExpression(p, &which);
      // Values 1 to 5 pick segments 0 to 4; any other value gives the active field's text.
      if (which >= 1 && which <= 5) StringToRegisters(reg, ImeCompositionState.segments[which - 1]);
      else StringToRegisters(reg, TextInputFields[std::clamp(ActiveTextField, 0, kTextInputFieldCount - 1)].text);
      break;
    }
    case 255: {
      int32_t field = -1;
      p = CalcExpression(p, &field);
      for (int i = 0; i < kTextInputFieldCount; ++i) {
        if (field >= 0 && i != field) continue;
        TextInputField& f = TextInputFields[i];
        FreeFieldGlyphs(f);
        // Clearing ints[0] makes Redraw skip the field. Its text and caret are left as they were.
        std::memset(f.ints, 0, sizeof f.ints);
        std::memset(f.colours, 0, sizeof f.colours);
      }
      break;
    }
    default: break;
  }
  // Written last, so if a read sub-command targets this same register, the result replaces the
  // value read.
  if (ValidRegister(resultRegister)) GlobalRegisters[resultRegister] = result;
}
