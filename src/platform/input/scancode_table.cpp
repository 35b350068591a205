// SDL scancodes (USB HID usages) to DirectInput key codes.  A DirectInput
// keyboard reports where a key sits, not what it prints, so each usage maps
// to the PC scan-code set 1 make code of that position, 0x80 added for the
// keys sent with the 0xE0 prefix.  Usages whose set-1 code would collide with
// the extended range (the Korean LANG1/LANG2 keys) and keys without a scan
// code stay 0.
#include <SDL2/SDL_scancode.h>

#include <array>

#include "platform/input/input.h"

namespace input {
namespace {

constexpr std::array<uint8_t, kScancodeCount> BuildTable() {
  std::array<uint8_t, kScancodeCount> t{};
  // Letters, by position.
  constexpr uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                   0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                   0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  for (int i = 0; i < 26; ++i) t[SDL_SCANCODE_A + i] = letters[i];
  for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_1 + i] = static_cast<uint8_t>(0x02 + i);
  t[SDL_SCANCODE_0] = 0x0B;

  t[SDL_SCANCODE_RETURN] = 0x1C;
  t[SDL_SCANCODE_ESCAPE] = 0x01;
  t[SDL_SCANCODE_BACKSPACE] = 0x0E;
  t[SDL_SCANCODE_TAB] = 0x0F;
  t[SDL_SCANCODE_SPACE] = 0x39;
  t[SDL_SCANCODE_MINUS] = 0x0C;
  t[SDL_SCANCODE_EQUALS] = 0x0D;       // ^ on a Japanese keyboard
  t[SDL_SCANCODE_LEFTBRACKET] = 0x1A;  // @
  t[SDL_SCANCODE_RIGHTBRACKET] = 0x1B; // [
  t[SDL_SCANCODE_BACKSLASH] = 0x2B;
  t[SDL_SCANCODE_NONUSHASH] = 0x2B;    // ] on a Japanese keyboard
  t[SDL_SCANCODE_SEMICOLON] = 0x27;
  t[SDL_SCANCODE_APOSTROPHE] = 0x28;   // :
  t[SDL_SCANCODE_GRAVE] = 0x29;        // Hankaku/Zenkaku
  t[SDL_SCANCODE_COMMA] = 0x33;
  t[SDL_SCANCODE_PERIOD] = 0x34;
  t[SDL_SCANCODE_SLASH] = 0x35;
  t[SDL_SCANCODE_CAPSLOCK] = 0x3A;

  for (int i = 0; i < 10; ++i) t[SDL_SCANCODE_F1 + i] = static_cast<uint8_t>(0x3B + i);
  t[SDL_SCANCODE_F11] = 0x57;
  t[SDL_SCANCODE_F12] = 0x58;
  t[SDL_SCANCODE_F13] = 0x64;
  t[SDL_SCANCODE_F14] = 0x65;
  t[SDL_SCANCODE_F15] = 0x66;
  for (int i = 0; i < 8; ++i) t[SDL_SCANCODE_F16 + i] = static_cast<uint8_t>(0x67 + i);
  t[SDL_SCANCODE_F24] = 0x76;

  t[SDL_SCANCODE_PRINTSCREEN] = 0xB7;
  t[SDL_SCANCODE_SYSREQ] = 0xB7;
  t[SDL_SCANCODE_SCROLLLOCK] = 0x46;
  t[SDL_SCANCODE_PAUSE] = 0xC5;
  t[SDL_SCANCODE_INSERT] = 0xD2;
  t[SDL_SCANCODE_HOME] = 0xC7;
  t[SDL_SCANCODE_PAGEUP] = 0xC9;
  t[SDL_SCANCODE_DELETE] = 0xD3;
  t[SDL_SCANCODE_END] = 0xCF;
  t[SDL_SCANCODE_PAGEDOWN] = 0xD1;
  t[SDL_SCANCODE_RIGHT] = 0xCD;
  t[SDL_SCANCODE_LEFT] = 0xCB;
  t[SDL_SCANCODE_DOWN] = 0xD0;
  t[SDL_SCANCODE_UP] = 0xC8;

  t[SDL_SCANCODE_NUMLOCKCLEAR] = 0x45;
  t[SDL_SCANCODE_KP_DIVIDE] = 0xB5;
  t[SDL_SCANCODE_KP_MULTIPLY] = 0x37;
  t[SDL_SCANCODE_KP_MINUS] = 0x4A;
  t[SDL_SCANCODE_KP_PLUS] = 0x4E;
  t[SDL_SCANCODE_KP_ENTER] = 0x9C;
  constexpr uint8_t pad[10] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52};  // 1..9, 0
  for (int i = 0; i < 10; ++i) t[SDL_SCANCODE_KP_1 + i] = pad[i];
  t[SDL_SCANCODE_KP_PERIOD] = 0x53;
  t[SDL_SCANCODE_KP_EQUALS] = 0x59;
  t[SDL_SCANCODE_KP_COMMA] = 0x7E;  // the Brazilian keypad's separator

  t[SDL_SCANCODE_NONUSBACKSLASH] = 0x56;
  t[SDL_SCANCODE_APPLICATION] = 0xDD;
  t[SDL_SCANCODE_POWER] = 0xDE;
  t[SDL_SCANCODE_SLEEP] = 0xDF;

  // The Japanese (and Brazilian) keys.
  t[SDL_SCANCODE_INTERNATIONAL1] = 0x73;  // Ro (\ _)
  t[SDL_SCANCODE_INTERNATIONAL2] = 0x70;  // Katakana/Hiragana
  t[SDL_SCANCODE_INTERNATIONAL3] = 0x7D;  // Yen
  t[SDL_SCANCODE_INTERNATIONAL4] = 0x79;  // Henkan (convert)
  t[SDL_SCANCODE_INTERNATIONAL5] = 0x7B;  // Muhenkan (no convert)
  t[SDL_SCANCODE_INTERNATIONAL6] = 0x5C;
  t[SDL_SCANCODE_LANG3] = 0x78;           // Katakana
  t[SDL_SCANCODE_LANG4] = 0x77;           // Hiragana
  t[SDL_SCANCODE_LANG5] = 0x76;           // Zenkaku/Hankaku as a key of its own

  t[SDL_SCANCODE_LCTRL] = 0x1D;
  t[SDL_SCANCODE_LSHIFT] = 0x2A;
  t[SDL_SCANCODE_LALT] = 0x38;
  t[SDL_SCANCODE_LGUI] = 0xDB;
  t[SDL_SCANCODE_RCTRL] = 0x9D;
  t[SDL_SCANCODE_RSHIFT] = 0x36;
  t[SDL_SCANCODE_RALT] = 0xB8;
  t[SDL_SCANCODE_RGUI] = 0xDC;

  // Media and browser keys (all sent with the 0xE0 prefix).
  t[SDL_SCANCODE_MUTE] = 0xA0;
  t[SDL_SCANCODE_AUDIOMUTE] = 0xA0;
  t[SDL_SCANCODE_VOLUMEUP] = 0xB0;
  t[SDL_SCANCODE_VOLUMEDOWN] = 0xAE;
  t[SDL_SCANCODE_AUDIONEXT] = 0x99;
  t[SDL_SCANCODE_AUDIOPREV] = 0x90;
  t[SDL_SCANCODE_AUDIOSTOP] = 0xA4;
  t[SDL_SCANCODE_AUDIOPLAY] = 0xA2;
  t[SDL_SCANCODE_MEDIASELECT] = 0xED;
  t[SDL_SCANCODE_WWW] = 0xB2;
  t[SDL_SCANCODE_MAIL] = 0xEC;
  t[SDL_SCANCODE_CALCULATOR] = 0xA1;
  t[SDL_SCANCODE_COMPUTER] = 0xEB;
  t[SDL_SCANCODE_AC_SEARCH] = 0xE5;
  t[SDL_SCANCODE_AC_HOME] = 0xB2;
  t[SDL_SCANCODE_AC_BACK] = 0xEA;
  t[SDL_SCANCODE_AC_FORWARD] = 0xE9;
  t[SDL_SCANCODE_AC_STOP] = 0xE8;
  t[SDL_SCANCODE_AC_REFRESH] = 0xE7;
  t[SDL_SCANCODE_AC_BOOKMARKS] = 0xE6;
  return t;
}

constexpr std::array<uint8_t, kScancodeCount> kTable = BuildTable();

}  // namespace

uint8_t KeyCodeFromScancode(int sdlScancode) {
  if (sdlScancode < 0 || sdlScancode >= kScancodeCount) return 0;
  return kTable[static_cast<size_t>(sdlScancode)];
}

}  // namespace input
