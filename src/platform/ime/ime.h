// The ime module: the main window's input context.  The system's text entry
// (SDL's text-editing and text-input events, or the tape's text lines in the
// headless backend) becomes a composition and result strings kept here, and
// the window queue gets the IME messages an input method would send.
//
// SDL has no clause attributes or readings: a composition with a selection is
// reported as the target clause (attribute 1) among converted text (2), one
// without as plain input (0); the reading strings stay empty.  Strings are
// CP932 bytes.  Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace ime {

// The IME window messages (their public values).
enum : uint32_t {
  kWmImeStartComposition = 0x010D,
  kWmImeEndComposition = 0x010E,
  kWmImeComposition = 0x010F,  // lParam: the kGcs* bits that changed; 0 = the composition was cleared
  kWmImeSetContext = 0x0281,
  kWmImeNotify = 0x0282,
  kWmImeControl = 0x0283,
  kWmImeCompositionFull = 0x0284,
  kWmImeSelect = 0x0285,
  kWmImeChar = 0x0286,
  kWmImeKeyDown = 0x0290,
  kWmImeKeyUp = 0x0291,
};
// Composition string indexes (and the bits of a composition message).
enum : uint32_t {
  kGcsCompReadStr = 0x0001,
  kGcsCompReadAttr = 0x0002,
  kGcsCompReadClause = 0x0004,
  kGcsCompStr = 0x0008,
  kGcsCompAttr = 0x0010,
  kGcsCompClause = 0x0020,
  kGcsCursorPos = 0x0080,
  kGcsResultStr = 0x0800,
};
// Composition attributes.
enum : uint8_t {
  kAttrInput = 0,
  kAttrTargetConverted = 1,
  kAttrConverted = 2,
  kAttrTargetNotConverted = 3,
  kAttrInputError = 4,
  kAttrFixedConverted = 5,
};
// SetComposition kinds and Notify actions the engine uses.
enum : uint32_t { kScsSetStr = 0x0009, kScsChangeAttr = 0x0012, kScsChangeClause = 0x0024 };
enum : uint32_t { kNiCompositionStr = 0x0015, kCpsComplete = 1, kCpsConvert = 2, kCpsRevert = 3, kCpsCancel = 4 };

// The window's context exists between Attach and Detach (Attach twice keeps one).
void Attach();
void Detach();
bool HasContext();

// Enabled for the window (the system switch), and open in the context.  Text
// entry reaches the program only while both hold.  SetEnabled returns the
// previous state.
bool SetEnabled(bool on);
bool IsEnabled();
bool SetOpen(bool on);  // false without a context
bool IsOpen();
// Conversion and sentence modes are kept as given (no system IME takes them).
bool SetConversion(uint32_t conversion, uint32_t sentence);
bool GetConversion(uint32_t* conversion, uint32_t* sentence);

// Copies the string, attribute or clause bytes of `index` (kGcs*) into `buffer`
// (up to `size` bytes, no terminator) and returns how many there are; with a
// null buffer or size 0 only the length.  kGcsCursorPos returns the caret in
// bytes of the composition.  -1 without a context or for an unknown index.
int GetComposition(uint32_t index, void* buffer, int size);
// Puts back a composition (kScsSetStr: string and reading; kScsChangeAttr:
// attributes; kScsChangeClause: clauses).  false without a context.
bool SetComposition(uint32_t kind, const void* comp, int compLength, const void* reading, int readingLength);
// kNiCompositionStr with kCpsCancel drops the composition (the system's too);
// kCpsComplete turns it into the result.  false without a context.
bool Notify(uint32_t action, uint32_t index);

// ---- Text entry ----------------------------------------------------------------
// What the backends feed: the composition being typed (UTF-8, caret and
// selection in characters) and committed text.  Queues the matching
// messages while the context is enabled and open; otherwise ignored.
void FeedComposition(const std::string& utf8, int caretChars, int selectionChars);
void FeedResult(const std::string& utf8);

// Installs the window module's text hook (SDL events, tape lines).
void ConnectWindow();

}  // namespace ime
