// The window's input context, fed by the window module's text events.
#include "platform/ime/ime.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/host/host.h"
#include "platform/window/window.h"

namespace ime {
namespace {

// The state of the one input context. The attribute strings hold one byte for each byte of their
// text, not for each character, and the clause lists hold byte offsets into it.
struct Context {
  bool exists = false;
  bool enabled = true;  // the system switch starts on, as a fresh window's does
  bool open = false;
  bool composing = false;
  uint32_t conversion = 0, sentence = 0;
  std::string comp, compAttr, readStr, readAttr, result;
  std::vector<uint32_t> compClause, readClause;
  int caretBytes = 0;
  bool resultUnread = false;  // a result message is queued and its string not read yet
};
Context g;

// Tells the window whether to take text entry. It has to follow each change of exists, enabled or
// open, or the window's state drifts from what Accepting() answers.
void ApplyTextEntry() { window::SetTextEntry(g.exists && g.enabled && g.open); }

bool Accepting() { return g.exists && g.enabled && g.open; }

// The message carries only flag bits, and the text is fetched later through GetComposition, so the
// fields it announces should be filled in before the composition message is posted.
void Post(uint32_t message, int64_t lParam = 0) { window::InjectMessage(window::Message{message, 0, lParam}); }

// Byte offset of character `chars` of a CP932 string (its end when shorter).
int ByteOffsetOfChar(const std::string& s, int chars) {
  size_t i = 0;
  for (int c = 0; c < chars && i < s.size(); ++c) {
    // A lead byte at the very end counts as one byte, so the offset never passes the string. For
    // the bytes 82 A0 41, one character ends at offset 2 and two end at 3.
    i += host::IsCp932Lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
  }
  return static_cast<int>(i);
}

// Leaves g.result and g.composing alone: a committed string outlives the composition it came from,
// and callers decide themselves when composing ends.
void ClearComposition() {
  g.comp.clear();
  g.compAttr.clear();
  g.compClause.clear();
  g.readStr.clear();
  g.readAttr.clear();
  g.readClause.clear();
  g.caretBytes = 0;
}

// Starts a clause wherever the attribute changes and closes the list with the total length, so n
// clauses give n + 1 offsets. Attributes 2 2 1 1 2 2 give 0, 2, 4, 6. It reads compAttr, which
// must therefore be set first.
void BuildDefaultClauses() {
  g.compClause.clear();
  g.compClause.push_back(0);
  for (size_t i = 1; i < g.compAttr.size(); ++i)
    if (g.compAttr[i] != g.compAttr[i - 1]) g.compClause.push_back(static_cast<uint32_t>(i));
  if (!g.comp.empty()) g.compClause.push_back(static_cast<uint32_t>(g.comp.size()));
}

// Returns the full length even when fewer bytes fit, so a caller can ask for the size first, or
// notice that its buffer was too small.
int CopyOut(const void* data, int length, void* buffer, int size) {
  if (buffer && size > 0 && length > 0) std::memcpy(buffer, data, static_cast<size_t>(std::min(length, size)));
  return length;
}

void OnText(const window::TextEvent& e) {
  if (e.composing) FeedComposition(e.utf8 ? e.utf8 : "", e.caret, e.selection);
  else FeedResult(e.utf8 ? e.utf8 : "");
}

}  // namespace

void Attach() {
  g.exists = true;
  ApplyTextEntry();
}

// The enabled and open switches and the conversion modes survive, so a later Attach goes on with
// them. ApplyTextEntry comes last because it reads g.exists.
void Detach() {
  g.exists = false;
  g.composing = false;
  ClearComposition();
  g.result.clear();
  ApplyTextEntry();
}

bool HasContext() { return g.exists; }

// Works without a context too; the switch is remembered and takes effect at the next Attach.
bool SetEnabled(bool on) {
  bool was = g.enabled;
  g.enabled = on;
  if (!on && g.composing) {
    g.composing = false;
    ClearComposition();
  }
  ApplyTextEntry();
  return was;
}

bool IsEnabled() { return g.enabled; }

bool SetOpen(bool on) {
  if (!g.exists) return false;
  g.open = on;
  if (!on && g.composing) {
    g.composing = false;
    ClearComposition();
  }
  ApplyTextEntry();
  return true;
}

bool IsOpen() { return g.exists && g.enabled && g.open; }  // a disabled IME is never open

bool SetConversion(uint32_t conversion, uint32_t sentence) {
  if (!g.exists) return false;
  g.conversion = conversion;
  g.sentence = sentence;
  return true;
}

bool GetConversion(uint32_t* conversion, uint32_t* sentence) {
  if (!g.exists) return false;
  if (conversion) *conversion = g.conversion;
  if (sentence) *sentence = g.sentence;
  return true;
}

int GetComposition(uint32_t index, void* buffer, int size) {
  if (!g.exists) return -1;
  auto clauses = [&](const std::vector<uint32_t>& c) {
    return CopyOut(c.data(), static_cast<int>(c.size() * sizeof(uint32_t)), buffer, size);
  };
  switch (index) {
    case kGcsCompStr: return CopyOut(g.comp.data(), static_cast<int>(g.comp.size()), buffer, size);
    case kGcsCompAttr: return CopyOut(g.compAttr.data(), static_cast<int>(g.compAttr.size()), buffer, size);
    case kGcsCompClause: return clauses(g.compClause);
    case kGcsCompReadStr: return CopyOut(g.readStr.data(), static_cast<int>(g.readStr.size()), buffer, size);
    case kGcsCompReadAttr: return CopyOut(g.readAttr.data(), static_cast<int>(g.readAttr.size()), buffer, size);
    case kGcsCompReadClause: return clauses(g.readClause);
    case kGcsCursorPos: return g.caretBytes;
    case kGcsResultStr:
      // A length-only query leaves the result unread, because the caller still has to come back
      // for the bytes. Until then FeedResult appends to the string instead of replacing it.
      if (buffer && size > 0) g.resultUnread = false;
      return CopyOut(g.result.data(), static_cast<int>(g.result.size()), buffer, size);
    default: return -1;
  }
}

bool SetComposition(uint32_t kind, const void* comp, int compLength, const void* reading, int readingLength) {
  if (!g.exists) return false;
  auto bytes = [](const void* p, int n) {
    return p && n > 0 ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
  };
  // Bytes left over after the last whole value are dropped: 10 bytes give two values. The copy
  // goes through memcpy because the caller's pointer need not be aligned for uint32_t.
  auto words = [](const void* p, int n) {
    std::vector<uint32_t> w;
    if (p && n >= static_cast<int>(sizeof(uint32_t))) {
      w.resize(static_cast<size_t>(n) / sizeof(uint32_t));
      std::memcpy(w.data(), p, w.size() * sizeof(uint32_t));
    }
    return w;
  };
  switch (kind) {
    case kScsSetStr:
      g.comp = bytes(comp, compLength);
      g.readStr = bytes(reading, readingLength);
      // Attributes already there are kept and only the difference is padded or cut: going from 4
      // to 6 bytes keeps four and adds two of plain input. To change the others, a kScsChangeAttr
      // call follows.
      g.compAttr.resize(g.comp.size(), static_cast<char>(kAttrInput));
      // A shorter string would otherwise leave the caret past its end.
      g.caretBytes = std::min(g.caretBytes, static_cast<int>(g.comp.size()));
      return true;
    case kScsChangeAttr:
      g.compAttr = bytes(comp, compLength);
      g.readAttr = bytes(reading, readingLength);
      return true;
    case kScsChangeClause:
      g.compClause = words(comp, compLength);
      g.readClause = words(reading, readingLength);
      return true;
    default: return false;
  }
}

bool Notify(uint32_t action, uint32_t index) {
  if (!g.exists) return false;
  // Other actions are accepted and do nothing, as are the composition indexes not handled below.
  if (action != kNiCompositionStr) return true;
  if (index == kCpsCancel) {
    ClearComposition();
    // Restarting the system's text entry drops its composition as well.
    window::SetTextEntry(false);
    ApplyTextEntry();
  } else if (index == kCpsComplete && !g.comp.empty()) {
    // The copy has to come before ClearComposition, which empties g.comp.
    g.result = g.comp;
    g.resultUnread = true;
    ClearComposition();
    Post(kWmImeComposition, kGcsResultStr);
  }
  return true;
}

// Turns one state of the typed text into stored strings and messages. The first non-empty text
// queues a start message, each later one only an update, and an empty text ends the composition.
void FeedComposition(const std::string& utf8, int caretChars, int selectionChars) {
  if (!Accepting()) return;
  if (utf8.empty()) {
    // Empty text with nothing being composed is no change, so no stray end message is queued.
    if (!g.composing) return;
    ClearComposition();
    Post(kWmImeComposition, 0);
    Post(kWmImeEndComposition);
    g.composing = false;
    return;
  }
  if (!g.composing) {
    g.composing = true;
    Post(kWmImeStartComposition);
  }
  g.comp = host::Utf8ToCp932(utf8);
  int selStart = ByteOffsetOfChar(g.comp, std::max(0, caretChars));
  // Caret and selection count characters while everything stored counts bytes. Both offsets stop
  // at the string's end, which keeps the attribute loop below within compAttr.
  int selEnd = ByteOffsetOfChar(g.comp, std::max(0, caretChars) + std::max(0, selectionChars));
  // With three double-byte characters, caret 1 and selection 1, selStart is 2 and selEnd is 4: all
  // six bytes start as 2, then bytes 2 and 3 become 1.
  g.compAttr.assign(g.comp.size(), static_cast<char>(selectionChars > 0 ? kAttrConverted : kAttrInput));
  for (int i = selStart; i < selEnd; ++i) g.compAttr[static_cast<size_t>(i)] = static_cast<char>(kAttrTargetConverted);
  BuildDefaultClauses();
  g.readStr.clear();
  g.readAttr.clear();
  g.readClause.clear();
  g.caretBytes = selStart;
  Post(kWmImeComposition, kGcsCompStr | kGcsCompAttr | kGcsCompClause | kGcsCursorPos);
}

void FeedResult(const std::string& utf8) {
  if (!Accepting() || utf8.empty()) return;
  ClearComposition();
  if (g.resultUnread) {
    // The message before this one has not been read yet: it carries both.
    g.result += host::Utf8ToCp932(utf8);
    g.composing = false;
    return;
  }
  // Text committed without a composition gets its own start message, so the program still sees
  // start, result and end in that order.
  if (!g.composing) Post(kWmImeStartComposition);
  g.result = host::Utf8ToCp932(utf8);
  g.resultUnread = true;
  Post(kWmImeComposition, kGcsResultStr);
  Post(kWmImeEndComposition);
  g.composing = false;
}

// From here on the window's text events reach OnText, which sends those still being composed to
// FeedComposition and the committed ones to FeedResult.
void ConnectWindow() { window::SetTextEventHook(OnText); }

}  // namespace ime
