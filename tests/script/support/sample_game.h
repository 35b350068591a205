// What tests that play the sample game ("風の町の騎士") need to know of it: the
// places of its menus and buttons on the 800 x 600 frame, input tapes built
// from them, and the timings of its opening as the headless engine plays it
// (the engine repeats a tape exactly, so a step found once holds).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "script/support/game_run.h"

namespace sample_game {

struct Point {
  int x, y;
};

// The title's menu rows.
constexpr Point kNewGame{400, 357}, kContinue{400, 405}, kSettings{400, 453}, kQuit{400, 501};
// Pop-up menu 1, the quit question: "はい".
constexpr Point kQuitYes{342, 327};
// The first day's answers.
constexpr Point kAnswerPark{400, 170}, kAnswerBook{400, 224};
// The second day's map: the park and the shopping street on the hit map.
constexpr Point kMapPark{205, 340}, kMapShop{700, 480};
// Where the pointer rests when it points at nothing.
constexpr Point kAway{10, 590};
// The message window's buttons, left to right.
enum Button { kLog, kAuto, kSkip, kSave, kLoad, kQuickSave, kQuickLoad };
constexpr Point ButtonAt(Button b) { return {402 + 52 * b, 457}; }
// The save and load screens' rows: slots 1..3, then the newest quick save.
constexpr Point SlotRow(int row) { return {400, 130 + 118 * row}; }
// The back-log window's buttons.
constexpr Point kLogPrevious{512, 536}, kLogNext{592, 536}, kLogVoice{92, 536}, kLogReturn{712, 536};
// The settings window's buttons (its panel lies at 140, 100).
constexpr Point kSpeedSlow{325, 189}, kSpeedNormal{417, 189}, kSpeedFast{509, 189}, kSpeedNow{601, 189};
constexpr Point kMusicDown{325, 249}, kMusicUp{589, 249}, kWindowed{325, 429}, kFullScreen{417, 429};
constexpr Point kSettingsBack{399, 469};

// DirectInput key codes the game reads.
constexpr int kReturn = 0x1C, kEsc = 0x01, kKeyA = 0x1E, kKeyS = 0x1F, kKeyL = 0x26, kKeyB = 0x30, kF5 = 0x3F,
              kF9 = 0x43, kBackspace = 0x0E;

// An input tape: events at update steps, written in step order.
class Tape {
 public:
  Tape& At(int step, const std::string& event) {
    events_.push_back({step, event});
    return *this;
  }
  Tape& Move(int step, Point p) { return At(step, "mouse " + std::to_string(p.x) + " " + std::to_string(p.y)); }
  // The pointer goes there, the left button goes down two steps later and up two after that.
  Tape& Click(int step, Point p) { return Move(step, p).At(step + 2, "button-down 0").At(step + 4, "button-up 0"); }
  Tape& Key(int step, int code) {
    return At(step, "key-down " + std::to_string(code)).At(step + 2, "key-up " + std::to_string(code));
  }
  Tape& Text(int step, const std::string& utf8) { return At(step, "text " + utf8); }
  void Write(const std::string& path) const {
    std::vector<std::pair<int, std::string>> sorted = events_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::ofstream out(path);
    for (const auto& [step, event] : sorted) out << step << " " << event << "\n";
  }

 private:
  std::vector<std::pair<int, std::string>> events_;
};

// The opening of a new game: はじめから at step 60, the name entry (which
// opens at 94 and takes keys from about 115) left to the caller until
// `nameDone`, when Return takes the name; the first page (101) begins at
// step nameDone + 50.
inline void NewGame(Tape* t, int nameDone = 170) {
  t->Move(1, kAway).Click(60, kNewGame).Move(70, kAway).Key(nameDone, kReturn);
}

// The knight's victory, the battle's main loop running from step `start`:
// a walk next to the bandit, the blow (A), the bandit, a facing; then a
// cycle of the same inputs, each passed over where it does not fit, until
// the bandit falls in the second round.
inline void BattleWin(Tape* t, int start) {
  t->Move(start + 50, {380, 284}).At(start + 85, "button-down 0").At(start + 86, "button-up 0");
  t->Key(start + 200, kKeyA);
  t->Move(start + 240, {440, 272}).At(start + 250, "button-down 0").At(start + 251, "button-up 0");
  t->At(start + 300, "button-down 0").At(start + 301, "button-up 0");
  for (int s = start + 500; s < start + 1400; s += 160) {
    t->Move(s, {405, 240}).At(s + 2, "button-down 0").At(s + 3, "button-up 0");
    t->Key(s + 40, kKeyA);
    t->Move(s + 80, {440, 272}).At(s + 82, "button-down 0").At(s + 83, "button-up 0");
    t->At(s + 120, "button-down 0").At(s + 121, "button-up 0");
  }
}

// The knight only waits ("待機") from step `start` on, round after round,
// until `until`: the bandit strikes three times and wins.
inline void BattleWait(Tape* t, int start, int until) {
  for (int s = start + 50; s < until; s += 60) {
    t->Move(s, {405, 240}).At(s + 2, "button-down 0").At(s + 3, "button-up 0");        // stays on its cell
    t->Move(s + 20, {650, 100}).At(s + 22, "button-down 0").At(s + 23, "button-up 0");  // 待機
    t->Move(s + 40, {440, 272}).At(s + 42, "button-down 0").At(s + 43, "button-up 0");  // a facing
  }
}

// A copy of the sample game in `dir`/game whose start script, after its own
// set-up, runs `lines` (register settings, say) and goes straight to the
// label of a scene script instead of the title.
inline void CopyStartingAt(const std::string& game, const std::string& dir, const std::string& script,
                           const std::string& label, const std::string& lines = "") {
  game_run::CopyGame(game, dir);
  const std::string path = dir + "/game/Script/_system.qvs";
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const std::string jump = "ExtJump \"title\", \"TITLE_START\"";
  const size_t at = text.find(jump);
  if (at == std::string::npos) return;
  text.replace(at, jump.size(), lines + "ExtJump \"" + script + "\", \"" + label + "\"");
  std::ofstream(path, std::ios::binary) << text;
}

// The pixels of a captured frame, and one of them as 0xRRGGBB (-1 outside).
struct Frame {
  std::vector<unsigned char> rgb;
  explicit Frame(const std::string& png) : rgb(game_run::FrameRgb(png)) {}
  bool Loaded() const { return !rgb.empty(); }
  int At(int x, int y) const {
    if (rgb.empty() || x < 0 || y < 0 || x >= 800 || y >= 600) return -1;
    const size_t i = (static_cast<size_t>(y) * 800 + x) * 3;
    return rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2];
  }
  // Pixels of the rectangle within `tolerance` of `colour` in every channel.
  int Count(int x0, int y0, int w, int h, int colour, int tolerance = 8) const {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) {
        const int p = At(x, y);
        if (p < 0) continue;
        bool near = true;
        for (int s = 0; s < 24; s += 8) near = near && std::abs(((p >> s) & 255) - ((colour >> s) & 255)) <= tolerance;
        n += near;
      }
    return n;
  }
};

}  // namespace sample_game
