// The scancode table against the public list of DirectInput key codes, and
// the letterbox conversion of pointer positions.
#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_scancode.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/input/input.h"

namespace {

// The public key-code list, by name.
const std::map<std::string, int>& KeyCodeList() {
  // The map is built on the first call and shared by later ones. Many codes from 0x80 up are the
  // code of a main-block key with the high bit set: RETURN is 0x1C and NUMPADENTER 0x9C, SLASH is
  // 0x35 and DIVIDE 0xB5. Names must be unique, because a repeated one is dropped without a
  // warning.
  static const std::map<std::string, int> list = {
      {"ESCAPE", 0x01}, {"1", 0x02}, {"2", 0x03}, {"3", 0x04}, {"4", 0x05}, {"5", 0x06}, {"6", 0x07},
      {"7", 0x08}, {"8", 0x09}, {"9", 0x0A}, {"0", 0x0B}, {"MINUS", 0x0C}, {"EQUALS", 0x0D}, {"BACK", 0x0E},
      {"TAB", 0x0F}, {"Q", 0x10}, {"W", 0x11}, {"E", 0x12}, {"R", 0x13}, {"T", 0x14}, {"Y", 0x15}, {"U", 0x16},
      {"I", 0x17}, {"O", 0x18}, {"P", 0x19}, {"LBRACKET", 0x1A}, {"RBRACKET", 0x1B}, {"RETURN", 0x1C},
      {"LCONTROL", 0x1D}, {"A", 0x1E}, {"S", 0x1F}, {"D", 0x20}, {"F", 0x21}, {"G", 0x22}, {"H", 0x23},
      {"J", 0x24}, {"K", 0x25}, {"L", 0x26}, {"SEMICOLON", 0x27}, {"APOSTROPHE", 0x28}, {"GRAVE", 0x29},
      {"LSHIFT", 0x2A}, {"BACKSLASH", 0x2B}, {"Z", 0x2C}, {"X", 0x2D}, {"C", 0x2E}, {"V", 0x2F}, {"B", 0x30},
      {"N", 0x31}, {"M", 0x32}, {"COMMA", 0x33}, {"PERIOD", 0x34}, {"SLASH", 0x35}, {"RSHIFT", 0x36},
      {"MULTIPLY", 0x37}, {"LMENU", 0x38}, {"SPACE", 0x39}, {"CAPITAL", 0x3A}, {"F1", 0x3B}, {"F2", 0x3C},
      {"F3", 0x3D}, {"F4", 0x3E}, {"F5", 0x3F}, {"F6", 0x40}, {"F7", 0x41}, {"F8", 0x42}, {"F9", 0x43},
      {"F10", 0x44}, {"NUMLOCK", 0x45}, {"SCROLL", 0x46}, {"NUMPAD7", 0x47}, {"NUMPAD8", 0x48},
      {"NUMPAD9", 0x49}, {"SUBTRACT", 0x4A}, {"NUMPAD4", 0x4B}, {"NUMPAD5", 0x4C}, {"NUMPAD6", 0x4D},
      {"ADD", 0x4E}, {"NUMPAD1", 0x4F}, {"NUMPAD2", 0x50}, {"NUMPAD3", 0x51}, {"NUMPAD0", 0x52},
      {"DECIMAL", 0x53}, {"OEM_102", 0x56}, {"F11", 0x57}, {"F12", 0x58}, {"F13", 0x64}, {"F14", 0x65},
      {"F15", 0x66}, {"KANA", 0x70}, {"ABNT_C1", 0x73}, {"CONVERT", 0x79}, {"NOCONVERT", 0x7B}, {"YEN", 0x7D},
      {"ABNT_C2", 0x7E}, {"NUMPADEQUALS", 0x8D}, {"PREVTRACK", 0x90}, {"AT", 0x91}, {"COLON", 0x92},
      {"UNDERLINE", 0x93}, {"KANJI", 0x94}, {"STOP", 0x95}, {"AX", 0x96}, {"UNLABELED", 0x97},
      {"NEXTTRACK", 0x99}, {"NUMPADENTER", 0x9C}, {"RCONTROL", 0x9D}, {"MUTE", 0xA0}, {"CALCULATOR", 0xA1},
      {"PLAYPAUSE", 0xA2}, {"MEDIASTOP", 0xA4}, {"VOLUMEDOWN", 0xAE}, {"VOLUMEUP", 0xB0}, {"WEBHOME", 0xB2},
      {"NUMPADCOMMA", 0xB3}, {"DIVIDE", 0xB5}, {"SYSRQ", 0xB7}, {"RMENU", 0xB8}, {"PAUSE", 0xC5},
      {"HOME", 0xC7}, {"UP", 0xC8}, {"PRIOR", 0xC9}, {"LEFT", 0xCB}, {"RIGHT", 0xCD}, {"END", 0xCF},
      {"DOWN", 0xD0}, {"NEXT", 0xD1}, {"INSERT", 0xD2}, {"DELETE", 0xD3}, {"LWIN", 0xDB}, {"RWIN", 0xDC},
      {"APPS", 0xDD}, {"POWER", 0xDE}, {"SLEEP", 0xDF}, {"WAKE", 0xE3}, {"WEBSEARCH", 0xE5},
      {"WEBFAVORITES", 0xE6}, {"WEBREFRESH", 0xE7}, {"WEBSTOP", 0xE8}, {"WEBFORWARD", 0xE9},
      {"WEBBACK", 0xEA}, {"MYCOMPUTER", 0xEB}, {"MAIL", 0xEC}, {"MEDIASELECT", 0xED},
  };
  // A reference to the one static map is returned, so an iterator from one call can be compared
  // with end() from another. Returning a copy would make that comparison invalid.
  return list;
}

// The expected codes come from three sources: the table of pairs checks scancodes by key name, two
// loops cover the runs of letters and digits, and a sweep over the whole scancode range requires 0
// or a listed extra for what remains. A new mapping therefore fails the sweep until it is added to
// the pairs or the extras.
TEST(ScancodeTable, AgreesWithThePublicKeyCodes) {
  // Rows are keyed by scancode, so a key name may appear more than once: NONUSHASH and BACKSLASH
  // both expect 0x2B, and MUTE and AUDIOMUTE both expect 0xA0.
  struct Pair {
    int scancode;
    // Has to match a name in KeyCodeList() exactly, which often differs from SDL's: PAGEUP is
    // PRIOR here, and LALT is LMENU.
    const char* key;
  } pairs[] = {
      {SDL_SCANCODE_ESCAPE, "ESCAPE"}, {SDL_SCANCODE_1, "1"}, {SDL_SCANCODE_9, "9"}, {SDL_SCANCODE_0, "0"},
      {SDL_SCANCODE_MINUS, "MINUS"}, {SDL_SCANCODE_EQUALS, "EQUALS"}, {SDL_SCANCODE_BACKSPACE, "BACK"},
      {SDL_SCANCODE_TAB, "TAB"}, {SDL_SCANCODE_Q, "Q"}, {SDL_SCANCODE_W, "W"}, {SDL_SCANCODE_E, "E"},
      {SDL_SCANCODE_R, "R"}, {SDL_SCANCODE_T, "T"}, {SDL_SCANCODE_Y, "Y"}, {SDL_SCANCODE_U, "U"},
      {SDL_SCANCODE_I, "I"}, {SDL_SCANCODE_O, "O"}, {SDL_SCANCODE_P, "P"}, {SDL_SCANCODE_LEFTBRACKET, "LBRACKET"},
      {SDL_SCANCODE_RIGHTBRACKET, "RBRACKET"}, {SDL_SCANCODE_RETURN, "RETURN"}, {SDL_SCANCODE_LCTRL, "LCONTROL"},
      {SDL_SCANCODE_A, "A"}, {SDL_SCANCODE_S, "S"}, {SDL_SCANCODE_D, "D"}, {SDL_SCANCODE_F, "F"},
      {SDL_SCANCODE_G, "G"}, {SDL_SCANCODE_H, "H"}, {SDL_SCANCODE_J, "J"}, {SDL_SCANCODE_K, "K"},
      {SDL_SCANCODE_L, "L"}, {SDL_SCANCODE_SEMICOLON, "SEMICOLON"}, {SDL_SCANCODE_APOSTROPHE, "APOSTROPHE"},
      {SDL_SCANCODE_GRAVE, "GRAVE"}, {SDL_SCANCODE_LSHIFT, "LSHIFT"}, {SDL_SCANCODE_BACKSLASH, "BACKSLASH"},
      {SDL_SCANCODE_NONUSHASH, "BACKSLASH"}, {SDL_SCANCODE_Z, "Z"}, {SDL_SCANCODE_X, "X"}, {SDL_SCANCODE_C, "C"},
      {SDL_SCANCODE_V, "V"}, {SDL_SCANCODE_B, "B"}, {SDL_SCANCODE_N, "N"}, {SDL_SCANCODE_M, "M"},
      {SDL_SCANCODE_COMMA, "COMMA"}, {SDL_SCANCODE_PERIOD, "PERIOD"}, {SDL_SCANCODE_SLASH, "SLASH"},
      {SDL_SCANCODE_RSHIFT, "RSHIFT"}, {SDL_SCANCODE_KP_MULTIPLY, "MULTIPLY"}, {SDL_SCANCODE_LALT, "LMENU"},
      {SDL_SCANCODE_SPACE, "SPACE"}, {SDL_SCANCODE_CAPSLOCK, "CAPITAL"}, {SDL_SCANCODE_F1, "F1"},
      {SDL_SCANCODE_F2, "F2"}, {SDL_SCANCODE_F3, "F3"}, {SDL_SCANCODE_F4, "F4"}, {SDL_SCANCODE_F5, "F5"},
      {SDL_SCANCODE_F6, "F6"}, {SDL_SCANCODE_F7, "F7"}, {SDL_SCANCODE_F8, "F8"}, {SDL_SCANCODE_F9, "F9"},
      {SDL_SCANCODE_F10, "F10"}, {SDL_SCANCODE_NUMLOCKCLEAR, "NUMLOCK"},
      {SDL_SCANCODE_SCROLLLOCK, "SCROLL"}, {SDL_SCANCODE_KP_7, "NUMPAD7"}, {SDL_SCANCODE_KP_8, "NUMPAD8"},
      {SDL_SCANCODE_KP_9, "NUMPAD9"}, {SDL_SCANCODE_KP_MINUS, "SUBTRACT"}, {SDL_SCANCODE_KP_4, "NUMPAD4"},
      {SDL_SCANCODE_KP_5, "NUMPAD5"}, {SDL_SCANCODE_KP_6, "NUMPAD6"}, {SDL_SCANCODE_KP_PLUS, "ADD"},
      {SDL_SCANCODE_KP_1, "NUMPAD1"}, {SDL_SCANCODE_KP_2, "NUMPAD2"}, {SDL_SCANCODE_KP_3, "NUMPAD3"},
      {SDL_SCANCODE_KP_0, "NUMPAD0"}, {SDL_SCANCODE_KP_PERIOD, "DECIMAL"}, {SDL_SCANCODE_NONUSBACKSLASH, "OEM_102"},
      {SDL_SCANCODE_F11, "F11"}, {SDL_SCANCODE_F12, "F12"}, {SDL_SCANCODE_F13, "F13"}, {SDL_SCANCODE_F14, "F14"},
      {SDL_SCANCODE_F15, "F15"},
      // The Japanese keyboard's own keys and the Brazilian ones.
      {SDL_SCANCODE_INTERNATIONAL2, "KANA"}, {SDL_SCANCODE_INTERNATIONAL1, "ABNT_C1"},
      {SDL_SCANCODE_INTERNATIONAL4, "CONVERT"}, {SDL_SCANCODE_INTERNATIONAL5, "NOCONVERT"},
      {SDL_SCANCODE_INTERNATIONAL3, "YEN"}, {SDL_SCANCODE_KP_COMMA, "ABNT_C2"},
      // Extended keys.
      {SDL_SCANCODE_AUDIOPREV, "PREVTRACK"}, {SDL_SCANCODE_AUDIONEXT, "NEXTTRACK"},
      {SDL_SCANCODE_KP_ENTER, "NUMPADENTER"}, {SDL_SCANCODE_RCTRL, "RCONTROL"}, {SDL_SCANCODE_MUTE, "MUTE"},
      {SDL_SCANCODE_AUDIOMUTE, "MUTE"}, {SDL_SCANCODE_CALCULATOR, "CALCULATOR"},
      {SDL_SCANCODE_AUDIOPLAY, "PLAYPAUSE"}, {SDL_SCANCODE_AUDIOSTOP, "MEDIASTOP"},
      {SDL_SCANCODE_VOLUMEDOWN, "VOLUMEDOWN"}, {SDL_SCANCODE_VOLUMEUP, "VOLUMEUP"}, {SDL_SCANCODE_WWW, "WEBHOME"},
      {SDL_SCANCODE_AC_HOME, "WEBHOME"}, {SDL_SCANCODE_KP_DIVIDE, "DIVIDE"}, {SDL_SCANCODE_PRINTSCREEN, "SYSRQ"},
      {SDL_SCANCODE_RALT, "RMENU"}, {SDL_SCANCODE_PAUSE, "PAUSE"}, {SDL_SCANCODE_HOME, "HOME"},
      {SDL_SCANCODE_UP, "UP"}, {SDL_SCANCODE_PAGEUP, "PRIOR"}, {SDL_SCANCODE_LEFT, "LEFT"},
      {SDL_SCANCODE_RIGHT, "RIGHT"}, {SDL_SCANCODE_END, "END"}, {SDL_SCANCODE_DOWN, "DOWN"},
      {SDL_SCANCODE_PAGEDOWN, "NEXT"}, {SDL_SCANCODE_INSERT, "INSERT"}, {SDL_SCANCODE_DELETE, "DELETE"},
      {SDL_SCANCODE_LGUI, "LWIN"}, {SDL_SCANCODE_RGUI, "RWIN"}, {SDL_SCANCODE_APPLICATION, "APPS"},
      {SDL_SCANCODE_POWER, "POWER"}, {SDL_SCANCODE_SLEEP, "SLEEP"}, {SDL_SCANCODE_AC_SEARCH, "WEBSEARCH"},
      {SDL_SCANCODE_AC_BOOKMARKS, "WEBFAVORITES"}, {SDL_SCANCODE_AC_REFRESH, "WEBREFRESH"},
      {SDL_SCANCODE_AC_STOP, "WEBSTOP"}, {SDL_SCANCODE_AC_FORWARD, "WEBFORWARD"}, {SDL_SCANCODE_AC_BACK, "WEBBACK"},
      {SDL_SCANCODE_COMPUTER, "MYCOMPUTER"}, {SDL_SCANCODE_MAIL, "MAIL"}, {SDL_SCANCODE_MEDIASELECT, "MEDIASELECT"},
  };
  // Holds scancodes, not key codes. If it held key codes, an unexpected second scancode giving
  // 0x2B could pass the sweep unnoticed.
  std::set<int> checked;
  for (const Pair& p : pairs) {
    auto it = KeyCodeList().find(p.key);
    // A name missing from the list ends the test here, since the next line would dereference the
    // end iterator.
    ASSERT_NE(it, KeyCodeList().end()) << p.key;
    // A mismatch does not stop the loop, so one run reports every wrong pair. SDL_GetScancodeName
    // takes the enum, and C++ does not convert an int to it implicitly, hence the cast.
    EXPECT_EQ(input::KeyCodeFromScancode(p.scancode), it->second) << SDL_GetScancodeName(SDL_Scancode(p.scancode));
    // Recorded even after a mismatch, so that the sweep does not report the same scancode a second
    // time against an expected 0.
    checked.insert(p.scancode);
  }
  // Every letter and digit, by position.
  const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // SDL numbers A to Z consecutively, but the key codes follow the keyboard rows, so each expected
  // value is looked up by name. For i = 2 the scancode is SDL_SCANCODE_C, the name is "C" and the
  // code 0x2E, whereas B before it is 0x30.
  for (int i = 0; i < 26; ++i)
    EXPECT_EQ(input::KeyCodeFromScancode(SDL_SCANCODE_A + i), KeyCodeList().at(std::string(1, letters[i])));
  // Starts at 1 because SDL places 0 after 9: i = 9 gives SDL_SCANCODE_9 and code 0x0A, while i =
  // 0 would land on SDL_SCANCODE_Z. The 0 key is checked in the pairs table instead.
  for (int i = 1; i <= 9; ++i)
    EXPECT_EQ(input::KeyCodeFromScancode(SDL_SCANCODE_1 + i - 1), KeyCodeList().at(std::to_string(i)));

  // The rest are either unmapped or set-1 codes of keys the list has no name
  // for (F16..F24, keypad =, the Japanese Katakana, Hiragana, Zenkaku keys).
  const std::map<int, int> extras = {
      {SDL_SCANCODE_F16, 0x67}, {SDL_SCANCODE_F17, 0x68}, {SDL_SCANCODE_F18, 0x69}, {SDL_SCANCODE_F19, 0x6A},
      {SDL_SCANCODE_F20, 0x6B}, {SDL_SCANCODE_F21, 0x6C}, {SDL_SCANCODE_F22, 0x6D}, {SDL_SCANCODE_F23, 0x6E},
      {SDL_SCANCODE_F24, 0x76}, {SDL_SCANCODE_KP_EQUALS, 0x59}, {SDL_SCANCODE_INTERNATIONAL6, 0x5C},
      {SDL_SCANCODE_LANG3, 0x78}, {SDL_SCANCODE_LANG4, 0x77}, {SDL_SCANCODE_LANG5, 0x76},
      {SDL_SCANCODE_SYSREQ, 0xB7},
  };
  for (int sc = 0; sc < input::kScancodeCount; ++sc) {
    // SDL_SCANCODE_A to SDL_SCANCODE_0 is one unbroken run of letters, then 1 to 9, then 0. The
    // loops above cover the letters and 1 to 9 without adding them to the set, so the range is
    // skipped explicitly.
    if (checked.count(sc) || (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_0)) continue;
    auto it = extras.find(sc);
    // Absence from the extras means the scancode must give 0, while F16, for instance, must give
    // 0x67. The number is printed beside the name because SDL returns an empty name for scancodes
    // it does not define.
    EXPECT_EQ(input::KeyCodeFromScancode(sc), it == extras.end() ? 0 : it->second)
        << sc << " " << SDL_GetScancodeName(SDL_Scancode(sc));
  }
  // Values outside the table on either side must give 0, the same answer as an unmapped key. No
  // listed key uses 0, as the lowest code is ESCAPE at 0x01.
  EXPECT_EQ(input::KeyCodeFromScancode(-1), 0);
  EXPECT_EQ(input::KeyCodeFromScancode(100000), 0);
}

}  // namespace
