// The engine executable on the sample game, headless: the title's music
// starts with the game, はじめから stops it, the name entry is silent, and
// the first day's music starts with the story.  The captured mix sounds
// while music plays and is silent in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "script/support/sample_game.h"

namespace {

using namespace sample_game;

int PeakOf(const std::vector<int16_t>& pcm, double from, double to) {
  int peak = 0;
  for (size_t i = static_cast<size_t>(from * 44100) * 2; i < static_cast<size_t>(to * 44100) * 2 && i < pcm.size(); ++i)
    peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
  return peak;
}

// The first step after `after` at which the trace shows `command`; -1 if none.
long long StepOf(const std::string& trace, const std::string& command, long long after = 0) {
  std::ifstream t(trace);
  for (std::string l; std::getline(t, l);)
    if (l.find(command) != std::string::npos && std::atoll(l.c_str()) > after) return std::atoll(l.c_str());
  return -1;
}

TEST(SampleMusic, TheTitlesMusicStopsForTheNameAndTheStorysMusicFollows) {
  const std::string game = ZV_GAME_DIR;
  if (!std::filesystem::exists(game + "/Sound/bgm_title.ogg"))
    GTEST_SKIP() << "the sample game's sounds are not generated yet";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/sample_music";
  game_run::CopyGame(game, dir);
  constexpr int kSteps = 330;
  Tape t;
  NewGame(&t);
  t.Write(dir + "/tape.txt");
  ASSERT_TRUE(game_run::RunTape(game, dir, kSteps, "329"));

  // When the scripts played and stopped the music, in update steps.
  const std::string trace = dir + "/trace.txt";
  const long long played = StepOf(trace, "MPlay 0, \"bgm_title\"");
  const long long stopped = StepOf(trace, "MStop 0", played);
  const long long town = StepOf(trace, "MPlay 0, \"bgm_town\"", stopped);
  ASSERT_GE(played, 0);
  ASSERT_GT(stopped, played + 50);
  ASSERT_GT(town, stopped + 60);

  std::ifstream f(dir + "/audio.wav", std::ios::binary);
  std::vector<uint8_t> wav((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GT(wav.size(), 44u);
  ASSERT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(wav[22], 2);
  EXPECT_EQ(wav[24] | wav[25] << 8, 44100);
  std::vector<int16_t> pcm((wav.size() - 44) / 2);
  std::memcpy(pcm.data(), wav.data() + 44, pcm.size() * 2);
  // One 1/60 s pass of the loop is exactly 735 frames.
  EXPECT_EQ(pcm.size() / 2 % 735, 0u);
  EXPECT_GE(pcm.size() / 2, kSteps * 735u);
  // The title's music, then the menu's decision sound, then silence until
  // the story's music.
  EXPECT_GT(PeakOf(pcm, played / 60.0 + 0.3, stopped / 60.0 - 0.05), 2000);
  EXPECT_EQ(PeakOf(pcm, stopped / 60.0 + 0.3, town / 60.0 - 0.02), 0);
  EXPECT_GT(PeakOf(pcm, town / 60.0 + 0.2, kSteps / 60.0), 2000);
  std::filesystem::remove_all(dir);
}

}  // namespace
