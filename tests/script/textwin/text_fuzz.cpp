// Characters of any bytes through the text-window output: the first bytes
// set the window's metrics and switches, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "script/support/script_fixture.h"
#include "script/textwin/textwin.h"

// The world and renderer are static: built on the first call and kept for later inputs, so the
// engine is set up once per process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScriptTestWorld world;
  static GlyphTextRenderer* renderer = [] {
    ResetScriptEngine(&world);
    return new GlyphTextRenderer(64, 64, 16, 16, 10, 1, "", kTextWindowCount, 24);
  }();
  // Bytes 0 to 7 are settings and the text starts at 8, so a size of exactly 8 draws an empty
  // text.
  if (size < 8) return 0;
  TheGlyphTextRenderer = renderer;
  TextWindow& w = TextWindowTable[data[0] % kTextWindowCount];
  w.curText.size = static_cast<int8_t>(data[1]);
  w.curText.pitch = static_cast<int8_t>(data[2]);
  w.curName.size = static_cast<int8_t>(data[3]);
  w.curName.pitch = static_cast<int8_t>(data[4]);
  w.curTextValues.glyph = static_cast<int8_t>(data[5]) * 3;
  w.noWait = data[6] & 1;
  TextOutputSuppressed = (data[6] >> 1) & 1;
  CurrentTextPalette = static_cast<int8_t>(data[6]) >> 2;
  std::memcpy(w.emphasisMark, data + 7, 1);
  // The top bit of byte 6 picks a two-byte mark, with byte 7 used twice; otherwise the zero leaves
  // a one-byte mark.
  w.emphasisMark[1] = static_cast<char>(data[6] & 0x80 ? data[7] : 0);
  MainContextObject()->context.textWindow = static_cast<int8_t>(data[0]);
  CurrentContext = MainContextObject();
  CurrentTextWindow = &w;
  // The copy adds the terminating zero that the input bytes lack.
  std::string text(reinterpret_cast<const char*>(data + 8), size - 8);
  DrawNameAndText(text.c_str());
  CurrentTextWindow = nullptr;
  // Puts the record back to its defaults, since the table outlives this call.
  w = TextWindow{};
  return 0;
}
