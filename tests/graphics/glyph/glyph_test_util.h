// Shared set-up of the renderer tests.
#pragma once

#include <memory>

#include "graphics/glyph/glyph.h"

inline constexpr char kImageFontChars[] = ".HA!####0123456789abcdefghijklmnopqrstuvwxyz+-*/";

inline std::unique_ptr<GlyphTextRenderer> MakeRenderer(uint32_t objects = 4096) {
  return std::make_unique<GlyphTextRenderer>(1024, 1024, 32, 32, 16, 16, kImageFontChars, 32, objects);
}

// The nine font slots the script system sets at start-up.
inline void SetStartupFontSlots(GlyphTextRenderer& r) {
  // The lists end with nullptr and are static, so the pointers passed to SetFontSlot stay valid
  // after this function returns.
  static const char* const gothic[] = {"\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e", "*\x83\x53\x83\x56\x83\x62\x83\x4e*", nullptr};
  static const char* const mincho[] = {"\x82\x6c\x82\x72 \x96\xbe\x92\xa9", "*\x96\xbe\x92\xa9*", nullptr};
  static const char* const pop[] = {"*\x82\xdc\x82\xe9\x82\xe0\x82\xb6*", "*\x8a\xdb\x95\xb6\x8e\x9a*", "*\x83\x7c\x83\x62\x83\x76*",
                                    "*\x82\x6f\x82\x6e\x82\x6f*", "*POP*", nullptr};
  static const char* const exclude[] = {"@*", "DC*", "\x82\x63\x82\x62*", "*\x97\xa7\x91\xcc*", "*\x89\x65\x95\x74*",
                                        "*\x89\x8f\x8e\xe6*", "*\x8a\x4b\x92\xb2*", nullptr};
  const char* const* includes[3] = {gothic, mincho, pop};
  for (int row = 0; row < 3; ++row)
    for (int style = 0; style < 3; ++style) {
      // Three slots per family: gothic takes 0 to 2, mincho 3 to 5 and pop 6 to 8. The remainder
      // of slot / 3 is the style.
      int slot = row * 3 + style;
      // The fallback keeps the style but changes the family, so a slot never names itself. Gothic
      // falls back to mincho (slot 1 to 4), while mincho and pop fall back to gothic (4 to 1, 8 to
      // 2).
      int fallback = row == 0 ? 3 + style : style;
      r.SetFontSlot(slot, includes[row], exclude, "extfnt01.png", style, fallback);
    }
}

inline constexpr char kGothicName[] = "IPA\x83\x53\x83\x56\x83\x62\x83\x4e";  // IPAゴシック
inline constexpr char kMinchoName[] = "IPA\x96\xbe\x92\xa9";                  // IPA明朝
