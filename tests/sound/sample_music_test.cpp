#include <cstring>
// The engine executable on the sample game, headless: the music starts with
// the game and is stopped by the sound scene's clock cell; the captured mix
// must sound while it plays and be silent after MStop.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int PeakOf(const std::vector<int16_t>& pcm, double from, double to) {
  int peak = 0;
  for (size_t i = static_cast<size_t>(from * 44100) * 2; i < static_cast<size_t>(to * 44100) * 2 && i < pcm.size(); ++i)
    peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
  return peak;
}

TEST(SampleMusic, PlaysUntilMStopAndIsSilentAfter) {
  const std::string game = ZV_GAME_DIR;
  if (!std::filesystem::exists(game + "/Sound/bgm01.ogg"))
    GTEST_SKIP() << "the sample game's sounds are not generated yet";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/sample_music";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string folder = dir + "/game";
  std::filesystem::create_directories(folder);
  for (const char* part : {"Script", "Graph", "Sound"})
    std::filesystem::copy(game + "/" + part, folder + "/" + part, std::filesystem::copy_options::recursive);
  const std::string trace = dir + "/trace.txt";
  std::string cmd = "env -u ZORVELT_INPUT ZORVELT_BACKEND=headless ZORVELT_STEPS=300 ZORVELT_MSGBOX=ok ZORVELT_GAME=" +
                    folder + " ZORVELT_CAPTURE=" + dir + " ZORVELT_CAPTURE_STEPS=299 ZORVELT_TRACE=" + trace + " " +
                    game + "/zorvelt 2>/dev/null";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  // When the script played and stopped the music, in update steps.
  long long played = -1, stopped = -1;
  std::ifstream t(trace);
  for (std::string l; std::getline(t, l);) {
    if (l.find("MPlay 0, \"bgm01\"") != std::string::npos && played < 0) played = std::atoll(l.c_str());
    if (l.find("MStop 0") != std::string::npos && stopped < 0) stopped = std::atoll(l.c_str());
  }
  ASSERT_GE(played, 0);
  ASSERT_GT(stopped, played + 60);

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
  EXPECT_GE(pcm.size() / 2, 300u * 735u);
  const double playSec = played / 60.0, stopSec = stopped / 60.0;
  EXPECT_GT(PeakOf(pcm, playSec + 0.5, stopSec - 0.2), 8000);
  EXPECT_EQ(PeakOf(pcm, stopSec + 0.1, 300 / 60.0), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
