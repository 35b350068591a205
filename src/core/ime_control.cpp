// IME control: the scripts' wishes applied to the window's input method, and
// the composition kept and split into display segments for the text-input
// fields.
#include <algorithm>
#include <cstring>

#include "platform/ime/ime.h"
#include "core/core.h"

// Keeps the platform input method in line with the scripts' wishes and turns its composition
// messages into text split for display. Window messages enter through FilterImeMessage, which
// first runs SyncImeState and then routes them: composition messages refill ImeCompositionState,
// notifications raise the repaint and change flags. The on/off setters check a wish first, and the
// cached state is refreshed by asking the IME again. ImeAttach has to run first: without a window
// the filter, EnableIme and SetImeInputAllowed just return 0.
int ImeWishes[3] = {0, 0, 0};
uint32_t ImeConversionWish = 0;
uint32_t ImeSentenceWish = 0;
int ImeCompositionLimit = 200;
int ImeRepaintFlag = 0;
int ImeChangedFlag = 0;
ImeCompositionRecord ImeCompositionState{};

namespace {

// Only tested for null, as the mark that a window is attached; the ime calls never receive it.
void* g_window = nullptr;
// enabled and open mirror the IME's last answers. inputAccepted exists only here and drops to 0
// whenever a query finds the IME disabled or closed.
struct CachedState {
  int enabled = 0, open = 0, inputAccepted = 0;
};
CachedState g_state;
// Set while FilterImeMessage runs SyncImeState, so that messages raised by the sync itself do not
// start another one.
bool g_syncing = false;

// Wish 0 refuses switching on, wish 1 refuses switching off.
bool AgainstWish(int wish, int flag) { return (flag != 0 && wish == 0) || (flag == 0 && wish == 1); }

// Highest-priority set bit of a wish word → mode; -1 when none is known.
int ConversionFromWish(uint32_t w) {
  // Tried in this order, so the lowest listed bit wins: 0x202 has bits 1 and 9 and gives mode 3.
  // Unlisted bits are ignored, so 0x4 alone gives -1.
  static const struct {
    int bit, mode;
  } kOrder[] = {{0, 0}, {1, 3}, {5, 0x13}, {8, 8}, {9, 0xB}, {10, 9}, {13, 0x1B}, {14, 0x19}};
  for (const auto& e : kOrder)
    if (w & (1u << e.bit)) return e.mode;
  return -1;
}
int SentenceFromWish(uint32_t w) {
  // Indexed by bit number, lowest set bit first: 0xA has bits 1 and 3 and gives 4.
  static const int kModes[] = {0, 4, 0x10, 1, 8};
  for (int b = 0; b < 5; ++b)
    if (w & (1u << b)) return kModes[b];
  return -1;
}

// Reads one composition string into a buffer of `cap` bytes; its length.
int ReadString(uint32_t index, void* dst, int cap) {
  int n = ime::GetComposition(index, dst, cap);
  // A negative answer becomes length 0, so callers can use the result as an index without a check.
  return std::clamp(n, 0, cap);
}

void ReadAllStrings() {
  ImeCompositionRecord& c = ImeCompositionState;
  // The two text strings are read one byte short of their buffers to leave room for the
  // terminator; attributes and clauses need none. All lengths are in bytes, the clause arrays'
  // included.
  c.compositionLength = ReadString(ime::kGcsCompStr, c.composition, kImeTextBytes - 1);
  c.composition[c.compositionLength] = 0;
  c.compositionAttrLength = ReadString(ime::kGcsCompAttr, c.compositionAttr, kImeTextBytes);
  c.compositionClauseLength = ReadString(ime::kGcsCompClause, c.compositionClause, kImeTextBytes);
  c.readingLength = ReadString(ime::kGcsCompReadStr, c.reading, kImeTextBytes - 1);
  c.reading[c.readingLength] = 0;
  c.readingAttrLength = ReadString(ime::kGcsCompReadAttr, c.readingAttr, kImeTextBytes);
  c.readingClauseLength = ReadString(ime::kGcsCompReadClause, c.readingClause, kImeTextBytes);
}

// Gives the IME back a composition (string, attributes, clauses) and reverts
// it, with our own messages passing through.
void PutBackComposition(const char* comp, int compLen, const uint8_t* attr, int attrLen, const uint32_t* clause,
                        int clauseLen, const char* read, int readLen, const uint8_t* readAttr, int readAttrLen,
                        const uint32_t* readClause, int readClauseLen) {
  // While busy is set HandleImeComposition returns at once, so messages caused by these calls
  // cannot overwrite the record whose buffers are being passed here.
  ImeCompositionState.busy = 1;
  ime::Notify(ime::kNiCompositionStr, ime::kCpsCancel);
  ime::SetComposition(ime::kScsSetStr, comp, compLen, read, readLen);
  ime::SetComposition(ime::kScsChangeAttr, attr, attrLen, readAttr, readAttrLen);
  ime::SetComposition(ime::kScsChangeClause, clause, clauseLen, readClause, readClauseLen);
  ime::Notify(ime::kNiCompositionStr, ime::kCpsRevert);
  ImeCompositionState.busy = 0;
}

// Shift-JIS lead bytes. 0xA0..0xDF lie between the two ranges because half-width katakana take a
// single byte.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Cuts the composition just read at the last character boundary within the
// limit and the reading by one character per character removed.
void CutComposition() {
  ImeCompositionRecord& c = ImeCompositionState;
  int keep = 0, removed = 0;
  for (int p = 0; p < c.compositionLength;) {
    int s = IsLead(static_cast<unsigned char>(c.composition[p])) && p + 1 < c.compositionLength ? 2 : 1;
    // With a limit of 5 and three double-byte characters, the ends 2 and 4 fit and 6 does not:
    // keep is 4 and removed is 1.
    if (p + s <= ImeCompositionLimit) keep = p + s;
    else ++removed;
    p += s;
  }
  // Reading: the characters' starts, a half-width voiced or semi-voiced mark
  // going with the character before it.
  int starts[kImeTextBytes];
  int count = 0;
  for (int p = 0; p < c.readingLength;) {
    unsigned char b = static_cast<unsigned char>(c.reading[p]);
    int s = IsLead(b) && p + 1 < c.readingLength ? 2 : 1;
    if (!((b == 0xDE || b == 0xDF) && count > 0)) starts[count++] = p;
    p += s;
  }
  int readKeep = c.readingLength;
  // Bytes B6 DE B7 are two characters starting at 0 and 2; with one removed the reading keeps 2
  // bytes, so the voiced mark stays with its character. Removing as many as there are, or more,
  // empties the reading.
  if (removed > 0) readKeep = removed >= count ? 0 : starts[count - removed];
  c.compositionLength = keep;
  c.composition[keep] = 0;
  c.compositionAttrLength = std::min(c.compositionAttrLength, keep);
  c.readingLength = readKeep;
  c.reading[readKeep] = 0;
  c.readingAttrLength = std::min(c.readingAttrLength, readKeep);
  PutBackComposition(c.composition, c.compositionLength, c.compositionAttr, c.compositionAttrLength,
                     c.compositionClause, c.compositionClauseLength, c.reading, c.readingLength, c.readingAttr,
                     c.readingAttrLength, c.readingClause, c.readingClauseLength);
}

// Splits the composition into the seven display segments by its attributes.
void SplitSegments() {
  struct Step {
    int8_t state, segment;  // state -1: kept
  };
  // Rows are the current state, columns the attribute 0..5. Attributes 2, 1, 1, 2 go through
  // states 1, 3, 3, 5 and land in segments 0, 2, 2, 4. Sequences that fit no ordered place fall
  // into segment 5.
  static const Step kTable[6][6] = {
      {{4, 3}, {3, 2}, {1, 0}, {2, 1}, {-1, 5}, {-1, 6}},
      {{4, 3}, {3, 2}, {-1, 0}, {2, 1}, {-1, 5}, {-1, 6}},
      {{4, 3}, {-1, 5}, {5, 4}, {-1, 1}, {-1, 5}, {-1, 6}},
      {{4, 3}, {-1, 2}, {5, 4}, {-1, 5}, {-1, 5}, {-1, 6}},
      {{-1, 3}, {-1, 5}, {-1, 5}, {-1, 5}, {-1, 5}, {-1, 6}},
      {{-1, 5}, {-1, 5}, {-1, 4}, {-1, 5}, {-1, 5}, {-1, 6}},
  };
  ImeCompositionRecord& c = ImeCompositionState;
  int state = 0, segment = 0;
  for (int p = 0; p < c.compositionLength;) {
    int s = IsLead(static_cast<unsigned char>(c.composition[p])) && p + 1 < c.compositionLength ? 2 : 1;
    // The attribute of a character's first byte decides for the whole character; text beyond the
    // attribute array counts as plain input.
    int attr = p < c.compositionAttrLength ? static_cast<int>(c.compositionAttr[p]) : static_cast<int>(ime::kAttrInput);
    // A larger attribute would index outside the table; such a character joins the segment of the
    // one before it.
    if (attr <= 5) {
      const Step& st = kTable[state][attr];
      if (st.state >= 0) state = st.state;
      segment = st.segment;
    }
    // Text is appended, so the caller must have cleared the segments and their lengths beforehand.
    int& len = c.segmentLength[segment];
    if (len + s < kImeTextBytes) {
      std::memcpy(c.segments[segment] + len, c.composition + p, static_cast<size_t>(s));
      len += s;
      c.segments[segment][len] = 0;
      c.segmentMask |= 1u << segment;
    }
    p += s;
  }
}

}  // namespace

void ImeAttach(void* window) {
  ime::Detach();
  g_window = window;
  ime::Attach();
  ime::ConnectWindow();
  g_state.enabled = ime::IsEnabled() ? 1 : 0;
  g_state.open = ime::IsOpen() ? 1 : 0;
  g_state.inputAccepted = 0;
}

void ImeDetach() {
  ime::Detach();
  g_window = nullptr;
  g_state = CachedState{};
}

// An on/off wish of 0 means wanted off, so the next sync switches the IME off. A conversion or
// sentence wish of 0 has no bit set and leaves the mode alone.
void ResetImeWishes(int compositionLimit) {
  ImeWishes[0] = ImeWishes[1] = ImeWishes[2] = 0;
  ImeConversionWish = 0;
  ImeSentenceWish = 0;
  ImeCompositionLimit = compositionLimit;
}

int EnableIme(int flag) {
  if (!g_window || AgainstWish(ImeWishes[kImeWishEnable], flag)) return 0;
  int previous = ime::SetEnabled(flag != 0) ? 1 : 0;
  // Called for its side effect: it refreshes the cache, and a disabled IME also loses its open and
  // input flags.
  IsImeEnabled();
  return previous;
}

int IsImeEnabled() {
  g_state.enabled = ime::IsEnabled() ? 1 : 0;
  if (!g_state.enabled) g_state.open = g_state.inputAccepted = 0;
  return g_state.enabled;
}

int SetImeOpen(int flag) {
  if (!ime::HasContext() || AgainstWish(ImeWishes[kImeWishOpen], flag)) return 0;
  int r = ime::SetOpen(flag != 0) ? 1 : 0;
  IsImeOpen();
  return r;
}

// A query that also writes: finding the IME closed withdraws the input permission, and reopening
// does not bring it back.
int IsImeOpen() {
  g_state.open = ime::IsOpen() ? 1 : 0;
  if (!g_state.open) g_state.inputAccepted = 0;
  return g_state.open;
}

int SetImeInputAllowed(int flag) {
  if (!g_window || AgainstWish(ImeWishes[kImeWishInput], flag)) return 0;
  g_state.inputAccepted = flag != 0 ? 1 : 0;
  return 1;
}

int IsImeInputAllowed() { return g_window ? g_state.inputAccepted : 0; }

// Reads both modes first because they can only be set together; a value of -1 then writes back the
// current one.
int SetImeConversion(int conversion, int sentence) {
  uint32_t c = 0, s = 0;
  if (!ime::GetConversion(&c, &s)) return 0;
  if (conversion != -1) c = static_cast<uint32_t>(conversion);
  if (sentence != -1) s = static_cast<uint32_t>(sentence);
  return ime::SetConversion(c, s) ? 1 : 0;
}

void GetImeConversion(int* conversion, int* sentence) {
  uint32_t c = 0, s = 0;
  ime::GetConversion(&c, &s);
  if (conversion) *conversion = static_cast<int>(c);
  if (sentence) *sentence = static_cast<int>(s);
}

int SetImeComposition(uint32_t kind, const void* comp, int compLength, const void* reading, int readingLength) {
  return ime::SetComposition(kind, comp, compLength, reading, readingLength) ? 1 : 0;
}

int NotifyIme(uint32_t action, uint32_t index) { return ime::Notify(action, index) ? 1 : 0; }

int GetImeComposition(uint32_t index, void* buffer, int size) {
  // The first call only asks for the length. For the cursor position that answer is itself the
  // value, so nothing is copied.
  int n = ime::GetComposition(index, nullptr, 0);
  if (n < 0) return -1;
  if (index == ime::kGcsCursorPos) return n;
  if (!buffer || size <= 0) return n;
  n = std::min(n, size - 1);
  ime::GetComposition(index, buffer, n);
  static_cast<char*>(buffer)[n] = 0;
  return n;
}

// The order matters: enabling comes before opening, and opening before input, because a disabled
// or closed IME clears the later flags. Each setter called for a wish gets the wished value, so
// AgainstWish does not refuse it.
int SyncImeState() {
  int enableWish = ImeWishes[kImeWishEnable];
  if ((enableWish == 1 && !IsImeEnabled()) || (enableWish == 0 && IsImeEnabled())) EnableIme(enableWish);
  int openWish = ImeWishes[kImeWishOpen];
  if ((openWish == 1 && !IsImeOpen()) || (openWish == 0 && IsImeOpen())) SetImeOpen(openWish);
  int inputWish = ImeWishes[kImeWishInput];
  if (inputWish == 1 && !IsImeInputAllowed()) {
    // Opened first: asking a closed IME would clear the flag again.
    if (!IsImeOpen()) SetImeOpen(1);
    SetImeInputAllowed(1);
  } else if (inputWish == 0 && IsImeInputAllowed()) {
    SetImeInputAllowed(0);
  }
  int conversion = 0, sentence = 0;
  GetImeConversion(&conversion, &sentence);
  int wantConversion = ConversionFromWish(ImeConversionWish);
  int wantSentence = SentenceFromWish(ImeSentenceWish);
  // Without a known wish the current mode becomes the target, so the user's own choice causes no
  // call below.
  if (wantConversion < 0) wantConversion = conversion;
  if (wantSentence < 0) wantSentence = sentence;
  if (wantConversion != conversion || wantSentence != sentence) SetImeConversion(wantConversion, wantSentence);
  // The frame is drawn whole every step, so the repaint needs no request.
  if (ImeRepaintFlag && IsImeInputAllowed()) ImeRepaintFlag = 0;
  return 1;
}

int HandleImeNotify(uint64_t wParam) {
  if ((wParam >= 1 && wParam <= 5) || wParam == 13) {
    ImeRepaintFlag = 1;
    ImeChangedFlag = 1;
    return 1;
  }
  return 0;
}

int HandleImeComposition(int64_t lParam) {
  ImeCompositionRecord& c = ImeCompositionState;
  if (c.busy) return 0;
  const bool composition = (lParam & (ime::kGcsCompStr | ime::kGcsCompAttr)) != 0;
  if (composition && ime::GetComposition(ime::kGcsCompStr, nullptr, 0) > ImeCompositionLimit) {
    // The record still holds the composition last read, so that one is restored. What the IME then
    // reports is read back and cut only if it is still too long.
    PutBackComposition(c.composition, c.compositionLength, c.compositionAttr, c.compositionAttrLength,
                       c.compositionClause, c.compositionClauseLength, c.reading, c.readingLength, c.readingAttr,
                       c.readingAttrLength, c.readingClause, c.readingClauseLength);
    ReadAllStrings();
    if (c.compositionLength > ImeCompositionLimit) CutComposition();
  }
  for (int i = 0; i < kImeSegmentCount; ++i) {
    c.segments[i][0] = 0;
    c.segmentLength[i] = 0;
  }
  // A result the text field has not taken yet stays: a composition message
  // later in the same step must not lose committed text.
  c.segmentMask &= c.resultLength > 0 ? 0x80u : 0u;
  if (composition) {
    ReadAllStrings();
    SplitSegments();
  }
  if (lParam & ime::kGcsResultStr) {
    char buffer[kImeTextBytes];
    int n = GetImeComposition(ime::kGcsResultStr, buffer, kImeTextBytes);
    // Text committed twice before the field took the first is kept whole.
    int at = std::clamp(c.resultLength, 0, kImeTextBytes - 1);
    // With 1000 bytes waiting, at most 23 more fit before the terminator. A failed read leaves n
    // at -1 and is skipped below.
    n = std::min(n, kImeTextBytes - 1 - at);
    if (n > 0) {
      std::memcpy(c.result + at, buffer, static_cast<size_t>(n));
      c.resultLength = at + n;
      c.result[c.resultLength] = 0;
      c.segmentMask |= 0x80;
    }
  }
  // Computed after the split, which sets segmentLength[1]; a failed cursor query counts as 0.
  c.caret = std::max(0, ime::GetComposition(ime::kGcsCursorPos, nullptr, 0)) + c.segmentLength[1];
  // The lParam 0 case also raises the flags when the segments have just become empty, so the old
  // text is redrawn away.
  if (c.segmentMask != 0 || lParam == 0) {
    ImeRepaintFlag = 1;
    ImeChangedFlag = 1;
  }
  return 0;
}

int FilterImeMessage(void* window, uint32_t message, uint64_t wParam, int64_t* lParam, int64_t* result) {
  if (!window || !g_window || !ime::HasContext()) return 0;
  if (!g_syncing) {
    g_syncing = true;
    SyncImeState();
    g_syncing = false;
  }
  *result = 0;
  // Read after the sync, which may have just granted or withdrawn the permission.
  const bool accepted = IsImeInputAllowed() != 0;
  switch (message) {
    case ime::kWmImeStartComposition:
    case ime::kWmImeEndComposition:
    case ime::kWmImeControl:
    case ime::kWmImeSelect:
    case ime::kWmImeChar:
    case ime::kWmImeKeyDown:
    // Returning 1 ends the message here with result 0; returning 0 leaves it to the default
    // processing.
    case ime::kWmImeKeyUp: return accepted ? 0 : 1;
    case ime::kWmImeComposition:
    case ime::kWmImeCompositionFull:
      // The record is updated even when input is not accepted; only the default processing is held
      // back.
      HandleImeComposition(*lParam);
      return accepted ? 0 : 1;
    case ime::kWmImeSetContext:
      // Clears the top two and the lowest four bits; returning 0 lets the default processing see
      // the reduced value.
      if (!accepted) *lParam &= 0x3FFFFFF0;
      return 0;
    case ime::kWmImeNotify:
      if (HandleImeNotify(wParam)) return 1;
      return accepted ? 0 : 1;
    default: return 0;
  }
}
