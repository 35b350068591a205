// Compositions and committed text straight from the input method, and the
// text-edit walks over whatever bytes they leave in a field.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/ime/ime.h"
#include "platform/window/window.h"
#include "core/core.h"

namespace {
// Only its address is used, as the window handle.
int g_token;

// Empties the queue so that no message is left for the next input. The filter gets a copy of
// lParam because it may change it.
void Deliver() {
  window::Message m;
  while (window::PollMessage(&m)) {
    int64_t lParam = m.lParam, result = 0;
    FilterImeMessage(&g_token, m.message, m.wParam, &lParam, &result);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Attaching happens once per process, so the input method's state lives on between inputs.
  static bool attached = false;
  if (!attached) {
    ImeAttach(&g_token);
    attached = true;
  }
  ImeWishes[0] = ImeWishes[1] = ImeWishes[2] = 1;
  SyncImeState();
  if (size < 4) return 0;
  // Gives 1 to 1021, always odd, so a plain cut could fall inside a double-byte character.
  ImeCompositionLimit = data[0] * 4 + 1;
  // The first four bytes are controls; data[1] divides the rest. With size 104 and data[1] = 128
  // the split is 4 + 50 = 54.
  const size_t split = 4 + (size - 4) * data[1] / 256;
  std::string comp(reinterpret_cast<const char*>(data + 4), split - 4);
  std::string attr(comp.size(), '\0');
  for (size_t i = 0; i < attr.size(); ++i) attr[i] = static_cast<char>(data[2 + (i & 1)] % 8);
  ime::SetComposition(ime::kScsSetStr, comp.data(), static_cast<int>(comp.size()), data + split,
                      static_cast<int>(size - split));
  ime::SetComposition(ime::kScsChangeAttr, attr.data(), static_cast<int>(attr.size()), nullptr, 0);
  HandleImeComposition(ime::kGcsCompStr | ime::kGcsCompAttr);
  ime::FeedResult(std::string(reinterpret_cast<const char*>(data + split), size - split));
  Deliver();

  char text[kImeTextBytes];
  size_t n = std::min<size_t>(size - split, sizeof text - 1);
  std::memcpy(text, data + split, n);
  text[n] = 0;
  // The width is at least 1, and the length is measured again because the bytes may contain a
  // zero.
  int width = data[2] % 40 + 1, len = static_cast<int>(std::strlen(text));
  int col, line, atEnd, pos, s1, s2;
  LocateCaretLine(&col, &line, &atEnd, data[3], width, text, len);
  FindWrappedLineStart(&pos, &atEnd, data[3], width, text, col, line);
  if (pos < 0 || pos > len) __builtin_trap();
  // A step of size 0 would leave p in place, so 1 is added to keep the loop moving.
  for (int p = 0; p < len;) p = StepCharForward(&s1, &s2, text, p) + (s1 == 0);
  StepCharBackward(&s1, &s2, text, len);
  // Escaping can double every byte, plus the terminator.
  char filtered[kImeTextBytes], escaped[2 * kImeTextBytes + 1];
  FilterInputChars(filtered, text);
  EscapeTextTags(escaped, text);
  // Committed text stays in the global record until taken, so it is cleared here.
  std::memset(ImeCompositionState.result, 0, sizeof ImeCompositionState.result);
  ImeCompositionState.resultLength = 0;
  return 0;
}
