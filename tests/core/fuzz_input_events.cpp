// Arbitrary event streams, button maps and cursor settings through the input
// routine: nothing may be read or written outside its table.
#include <cstddef>
#include <cstdint>

#include "platform/input/input.h"
#include "core/core.h"

namespace {

// Past the end it yields zeros, so an operation cut short still gets all its operands.
struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  int Word() { return static_cast<int16_t>(Byte() | Byte() << 8); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Global tables, hooks and modes are put back before each input, so settings of the last stream
  // do not carry over.
  ReleaseInput();
  ResetButtonMap();
  ResetInputState(1, 1, 1, 1);
  MouseKeyMode = 0;
  InputHooks = {};
  InitInput(nullptr);
  Reader r{data, size};
  // Ends because each turn consumes at least the operation byte.
  while (r.n) {
    const uint8_t op = r.Byte();
    switch (op % 20) {
      case 0: case 1: case 2:
        UpdateInput();
        break;
      case 3:
        // The indices are reduced to the table's size, but the stored code may be any 16-bit
        // value.
        ButtonMap[r.Byte() % kVirtualButtonCount][r.Byte() % kButtonMapSlots] = static_cast<uint16_t>(r.Word());
        break;
      case 4:
        MouseKeyMode = static_cast<uint32_t>(r.Word()) << (r.Byte() & 16);
        // The shift is 0 or 16, so both halves of the mode word are reached.
        break;
      case 5: {
        MouseClip c{r.Word(), r.Word(), r.Word(), r.Word()};
        // The corners are unordered: left may exceed right.
        SetMouseClip(&c, r.Byte() & 1);
        InputHooks.isFullscreen = (r.Byte() & 1) ? +[] { return 1; } : nullptr;
        break;
      }
      case 6:
        IsAnyMappedKeyHeld(static_cast<uint32_t>(r.Word()) << 16 | static_cast<uint16_t>(r.Word()), 0x8001);
        break;
      case 7:
        input::WarpPointer(r.Word(), r.Word());
        break;
      case 8:
        AcquireInputDevices(r.Byte() & 1);
        break;
      default: {
        input::Event e{static_cast<input::EventKind>(op % 14)};
        e.a = (op & 0x80) ? r.Word() : r.Byte() % 8;
        // Ranges from -4 to 35, so negative indices occur too.
        e.b = r.Byte() % 40 - 4;
        e.c = r.Word() * 4;
        // Key events take a full byte, 0 to 255, in place of the value chosen above.
        if (e.kind == input::EventKind::KeyDown || e.kind == input::EventKind::KeyUp) e.a = r.Byte();
        input::FeedEvent(e);
        break;
      }
    }
  }
  ReleaseInput();
  return 0;
}
