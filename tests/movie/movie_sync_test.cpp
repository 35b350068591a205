// Picture and sound in step, through the engine executable headless, for
// every container a game's movies come in.  Each clip (made here with
// ffmpeg) flashes white and beeps at the same instants, 0.2 s + 0.5 s k, over
// a quiet tone that runs its whole length; a script plays it looped on
// channel 0 for two passes.  Every flash of the captured frames must have its
// beep in the captured audio.wav within 20 ms, each pass must be as long as
// the clip, and the tone must sound all through both passes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3dx/d3dx.h"
#include "movie/captured_sound.h"
#include "platform/movie/movie_clips.h"

namespace fs = std::filesystem;

namespace {

using captured::kRate;
constexpr double kClipSeconds = 2.0;

struct Container {
  const char* name;
  const char* file;  // the clip's name in the game's Movie folder
  const char* codecs;
  // Sound the codec itself loses at the start (the Windows Media audio
  // encoder's first frame never decodes).
  double lostAtStart;
};
void PrintTo(const Container& c, std::ostream* os) { *os << c.name; }

// Video: black, white on frames 6, 21, 36, 51 (30 fps).  Sound: a 220 Hz tone
// at 0.1 and a 1 kHz beep at 0.7 for 40 ms from each flash on.
std::string ClipArgs(const Container& c) {
  return "-f lavfi -i \"color=c=black:s=160x120:r=30:d=2,format=yuv420p,"
         "geq=lum='if(eq(mod(N\\,15)\\,6)\\,235\\,16)':cb=128:cr=128\" "
         "-f lavfi -i \"aevalsrc='0.1*sin(2*PI*220*t)+0.7*sin(2*PI*1000*t)*between(mod(t\\,0.5)\\,0.2\\,0.24)'"
         ":s=44100:d=2\" " +
         std::string(c.codecs);
}

bool Same(const fs::path& a, const fs::path& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  const std::string x((std::istreambuf_iterator<char>(fa)), std::istreambuf_iterator<char>());
  const std::string y((std::istreambuf_iterator<char>(fb)), std::istreambuf_iterator<char>());
  return !x.empty() && x == y;
}

int Luma(const fs::path& png) {
  std::ifstream in(png, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  d3dx::DecodedImage img;
  if (bytes.empty() || !d3dx::DecodeImage(bytes.data(), bytes.size(), &img)) return -1;
  const uint32_t p = img.pixels[60 * img.info.width + 80];
  return static_cast<int>(((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3;
}

class MovieSync : public ::testing::TestWithParam<Container> {};

TEST_P(MovieSync, EveryBeepWithItsFlashOnEveryPass) {
  const Container& c = GetParam();
  const std::string clip = clips::Make(std::string("sync_") + c.name + fs::path(c.file).extension().string(),
                                       ClipArgs(c));
  ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
  const fs::path dir = fs::path(ZV_BINARY_DIR) / "test-output" / (std::string("movie-sync-") + c.name);
  fs::remove_all(dir);
  fs::create_directories(dir / "game" / "Script");
  fs::create_directories(dir / "game" / "Movie");
  fs::copy_file(clip, dir / "game" / "Movie" / c.file);
  std::ofstream(dir / "game" / "Script" / "_system.qvs", std::ios::binary)
      << ":START\r\nCMake 1, 1006, 0, 0, 160, 120, 0, 0, 0\r\nCShow 1, 0\r\n"
         "MovieS 0, 0, \"sync\", 1006, 0, 0, 160, 120, 0, 1, 1\r\n:IDLE\r\nWait 1\r\nJump \"IDLE\"\r\n";
  constexpr int kSteps = 270;  // two passes and a little
  auto run = [&](const std::string& captureSteps) {
    const std::string cmd = "env -u ZORVELT_INPUT ZORVELT_BACKEND=headless ZORVELT_MSGBOX=ok ZORVELT_STEPS=" +
                            std::to_string(kSteps) + " ZORVELT_GAME=" + (dir / "game").string() +
                            " ZORVELT_TRACE=" + (dir / "trace.txt").string() + " ZORVELT_CAPTURE=" +
                            dir.string() + " ZORVELT_CAPTURE_STEPS=" + captureSteps + " " + ZV_GAME_DIR +
                            "/zorvelt 2>/dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  // A first run finds the step that starts the movie; the second, the same
  // run again, captures the frames around each flash too.
  ASSERT_TRUE(run(std::to_string(kSteps)));
  const int start = captured::TraceStep(dir / "trace.txt", "MovieS 0, 0");
  ASSERT_GE(start, 0);
  constexpr int kFlashes = 8;  // two passes of four
  std::vector<int> expected;
  std::string steps;
  for (int k = 0; k < kFlashes; ++k) {
    expected.push_back(start + 12 + 30 * (k % 4) + 120 * (k / 4));
    for (int s = expected.back() - 4; s <= expected.back() + 8; ++s) steps += (steps.empty() ? "" : ",") + std::to_string(s);
  }
  fs::rename(dir / "audio.wav", dir / "first.wav");
  fs::rename(dir / ("frame-" + std::to_string(kSteps) + ".png"), dir / "first.png");
  ASSERT_TRUE(run(steps + "," + std::to_string(kSteps)));
  // The decoders run on their own threads, yet the run repeats exactly.
  EXPECT_TRUE(Same(dir / "first.wav", dir / "audio.wav"));
  EXPECT_TRUE(Same(dir / "first.png", dir / ("frame-" + std::to_string(kSteps) + ".png")));

  const std::vector<int16_t> pcm = captured::LeftChannel(dir / "audio.wav");
  const long lead = captured::StepLead(pcm, kSteps);
  ASSERT_GE(lead, 0);
  auto stepTime = [&](int s) { return static_cast<double>(s + lead) / 60.0; };

  // A flash is the first white frame after a dark one.
  std::vector<double> flashes;
  for (int k = 0; k < kFlashes; ++k) {
    int before = 255;
    for (int s = expected[k] - 4; s <= expected[k] + 8; ++s) {
      const int luma = Luma(dir / ("frame-" + std::to_string(s) + ".png"));
      ASSERT_GE(luma, 0) << "frame " << s;
      if (luma > 128 && before <= 128) {
        flashes.push_back(stepTime(s));
        break;
      }
      before = luma;
    }
    ASSERT_EQ(flashes.size(), static_cast<size_t>(k + 1)) << "no flash near step " << expected[k];
  }
  std::vector<double> beeps;
  long quiet = 0;
  for (size_t i = 0; i < pcm.size(); ++i) {
    if (std::abs(pcm[i]) > 13000) {
      if (quiet > kRate / 5) beeps.push_back(static_cast<double>(i) / kRate);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  const double t0 = stepTime(start);
  ASSERT_GE(beeps.size(), static_cast<size_t>(kFlashes));
  for (size_t k = 0; k < kFlashes; ++k) {
    EXPECT_NEAR(beeps[k], flashes[k], 0.020) << "beep " << k;
    // Each pass as long as the clip: shown at the first step at or after its
    // time (a loop that started late would push the whole pass back).
    const double due = t0 + 0.2 + 0.5 * (k % 4) + kClipSeconds * (k / 4);
    EXPECT_GE(flashes[k], due - 0.001) << "flash " << k;
    EXPECT_LT(flashes[k], due + 1.0 / 60 + 0.002) << "flash " << k;
  }

  // The tone all through both passes, in every 10 ms from each pass's start.
  const double second = beeps[4] - 0.2;  // where the second pass began
  std::vector<double> holes;
  for (double from : {t0, second})
    for (double t = from + c.lostAtStart; t + 0.01 <= from + (second - t0); t += 0.01)
      if (captured::Peak(pcm, t, t + 0.01) < 1600) holes.push_back(t - t0);
  EXPECT_TRUE(holes.empty()) << holes.size() << " silent 10 ms windows, the first " << holes.front()
                             << " s into the movie";
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, MovieSync,
    ::testing::Values(Container{"Mpeg1", "sync.mpg", "-c:v mpeg1video -q:v 4 -c:a mp2 -b:a 192k -f mpeg", 0},
                      Container{"Mpeg2", "sync.mpg", "-c:v mpeg2video -q:v 4 -c:a mp2 -b:a 192k -f vob", 0},
                      Container{"Avi", "sync.avi", "-c:v mpeg4 -q:v 4 -c:a pcm_s16le -ar 22050 -ac 1", 0},
                      Container{"Mp4", "sync.mp4", "-c:v libx264 -preset veryfast -g 30 -c:a aac -b:a 128k", 0},
                      Container{"Wmv", "sync.wmv", "-c:v wmv2 -q:v 4 -c:a wmav2 -b:a 128k", 0.05}),
    [](const ::testing::TestParamInfo<Container>& info) { return std::string(info.param.name); });

}  // namespace
