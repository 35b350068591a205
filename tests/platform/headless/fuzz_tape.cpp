// Input tapes: any bytes parse into well-formed events or reported lines.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/headless/headless.h"

// Lets the parser take arbitrary bytes, embedded zeros included, and aborts when an accepted event
// breaks its range, which the fuzzer records as a crash. The reported lines are collected but not
// checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<int> bad;
  const std::vector<headless::TapeEvent> events =
      headless::ParseTape(std::string(reinterpret_cast<const char*>(data), size), &bad);
  for (const headless::TapeEvent& e : events) {
    if (e.step < 0) std::abort();
    switch (e.kind) {
      case headless::TapeKind::KeyDown:
      case headless::TapeKind::KeyUp:
        if (e.a < 0 || e.a > 255) std::abort();
        break;
      case headless::TapeKind::ButtonDown:
      case headless::TapeKind::ButtonUp:
        if (e.a < 0 || e.a > 2) std::abort();
        break;
      case headless::TapeKind::Compose:
        // Both composition numbers must stay within 0 to 1023, so larger ones have to be rejected
        // while parsing.
        if (e.a < 0 || e.b < 0 || e.a > 1023 || e.b > 1023) std::abort();
        break;
      default: break;
    }
  }
  return 0;
}
