// The engine executable end to end, headless: the harness's step count and
// captures, the close button from the input tape, the single instance.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/host.h"

namespace fs = std::filesystem;

namespace {

const std::string kEngine = std::string(ZV_GAME_DIR) + "/zorvelt";

int RunEngine(const std::string& env, const fs::path& game) {
  std::string cmd = "env -u ZORVELT_STEPS -u ZORVELT_INPUT -u ZORVELT_CAPTURE -u ZORVELT_CAPTURE_STEPS "
                    "ZORVELT_BACKEND=headless ZORVELT_GAME=" + game.string() + " " + env + " " + kEngine + " 2>/dev/null";
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A game folder whose start script idles for ever.
fs::path TempFolder(const std::string& name) {
  fs::path p = fs::path(ZV_BINARY_DIR) / "test-output" / name;
  fs::remove_all(p);
  fs::create_directories(p / "Script");
  std::ofstream(p / "Script" / "_system.qvs", std::ios::binary) << ":START\r\n:IDLE\r\nWait 1\r\nJump \"IDLE\"\r\n";
  return p;
}

TEST(EngineRun, StepsAndCapturesThenExitsZero) {
  fs::path out = TempFolder("engine-steps");
  EXPECT_EQ(RunEngine("ZORVELT_STEPS=90 ZORVELT_CAPTURE=" + out.string() + " ZORVELT_CAPTURE_STEPS=1,60,90,91", out), 0);
  EXPECT_TRUE(fs::exists(out / "frame-1.png"));
  EXPECT_TRUE(fs::exists(out / "frame-60.png"));
  EXPECT_TRUE(fs::exists(out / "frame-90.png"));
  EXPECT_FALSE(fs::exists(out / "frame-91.png"));  // nothing runs after the last step
}

// Relative harness paths name places below the folder the run was started
// from, although the engine works in the game folder.
TEST(EngineRun, RelativeHarnessPathsAreTakenFromTheStartingFolder) {
  fs::path game = TempFolder("engine-relative-game");
  fs::path start = TempFolder("engine-relative-start");
  fs::create_directories(start / "cap");
  std::ofstream(start / "tape.txt") << "3 close\n4 close\n";
  std::string cmd = "cd " + start.string() +
                    " && env -u ZORVELT_STEPS -u ZORVELT_INPUT -u ZORVELT_CAPTURE -u ZORVELT_CAPTURE_STEPS "
                    "ZORVELT_BACKEND=headless ZORVELT_GAME=../engine-relative-game ZORVELT_STEPS=30 "
                    "ZORVELT_INPUT=tape.txt ZORVELT_TRACE=trace.txt ZORVELT_CAPTURE=cap ZORVELT_CAPTURE_STEPS=2 " +
                    kEngine + " 2>/dev/null";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);  // the tape's two closes quit: the tape was read
  EXPECT_TRUE(fs::exists(start / "cap" / "frame-2.png"));
  EXPECT_TRUE(fs::exists(start / "trace.txt"));
  EXPECT_FALSE(fs::exists(game / "trace.txt"));
  EXPECT_FALSE(fs::exists(game / "cap"));
}

TEST(EngineRun, TheCloseButtonEndsTheRun) {
  fs::path out = TempFolder("engine-close");
  // The first close opens pop-up menu 1, the second, while it is shown, quits.
  std::ofstream(out / "tape.txt") << "# close at steps 5 and 6\n5 close\n6 close\n";
  EXPECT_EQ(RunEngine("ZORVELT_STEPS=600 ZORVELT_INPUT=" + (out / "tape.txt").string() + " ZORVELT_CAPTURE=" +
                      out.string() + " ZORVELT_CAPTURE_STEPS=every:1", out),
            1);  // the quit message's code, not the harness's step count
  // Step 6 sets the quit request; step 7 then closes instead of stepping.
  EXPECT_TRUE(fs::exists(out / "frame-6.png"));
  EXPECT_FALSE(fs::exists(out / "frame-7.png"));
}

TEST(EngineRun, AMissingStartScriptIsReportedAndCloses) {
  fs::path out = fs::path(ZV_BINARY_DIR) / "test-output" / "engine-noscript";
  fs::remove_all(out);
  fs::create_directories(out);
  std::string cmd = "env -u ZORVELT_STEPS -u ZORVELT_INPUT -u ZORVELT_CAPTURE ZORVELT_BACKEND=headless ZORVELT_MSGBOX=ok "
                    "ZORVELT_GAME=" + out.string() + " ZORVELT_STEPS=600 " + kEngine + " 2>" + (out / "err.txt").string();
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);  // closed by the error, long before the step count
  std::ifstream err(out / "err.txt");
  std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Script Load Error"), std::string::npos) << text;
}

// What a start costs: a scene without a movie maps none of the movie
// libraries (they come in with the first movie) and runs few threads; a
// scene that plays a movie has them, and shows it.
TEST(EngineRun, MovieLibrariesComeWithTheFirstMovie) {
  struct Run {
    std::vector<std::string> libraries;
    long threads = -1;
    std::string frame;
  };
  auto run = [](const std::string& name, bool movie) {
    Run r;
    fs::path game = TempFolder(name);
    std::string script = ":START\r\n";
    if (movie) {
      fs::create_directories(game / "Movie");
      fs::copy_file(fs::path(ZV_GAME_DIR) / "Movie" / "legend01.mpg", game / "Movie" / "legend01.mpg");
      script += "CMake 120, 1006, 0, 0, 240, 180, 280, 210, 0\r\n"
                "MovieS 0, 0, \"legend01\", 1006, 280, 210, 240, 180, 0, 1, 120\r\n";
    }
    script += ":IDLE\r\nWait 1\r\nJump \"IDLE\"\r\n";
    std::ofstream(game / "Script" / "_system.qvs", std::ios::binary) << script;
    const fs::path stats = game / "stats.txt";
    EXPECT_EQ(RunEngine("ZORVELT_STEPS=40 ZORVELT_STATS=" + stats.string() + " ZORVELT_CAPTURE=" + game.string() +
                            " ZORVELT_CAPTURE_STEPS=40",
                        game),
              0);
    std::ifstream in(stats);
    for (std::string word; in >> word;) {
      if (word == "threads") in >> r.threads;
      if (word == "library") r.libraries.emplace_back(), in >> r.libraries.back();
    }
    std::ifstream png(game / "frame-40.png", std::ios::binary);
    r.frame.assign(std::istreambuf_iterator<char>(png), std::istreambuf_iterator<char>());
    return r;
  };
  auto movieLibraries = [](const Run& r) {
    int n = 0;
    for (const std::string& l : r.libraries)
      for (const char* m : {"libavformat.so", "libavcodec.so", "libavutil.so", "libswscale.so", "libswresample.so"})
        if (l.rfind(m, 0) == 0) ++n;
    return n;
  };
  const Run still = run("engine-libraries-still", false);
  const Run movie = run("engine-libraries-movie", true);
  ASSERT_FALSE(still.libraries.empty());
  EXPECT_EQ(movieLibraries(still), 0);
  EXPECT_GE(still.threads, 1);
  EXPECT_LE(still.threads, 6);
  EXPECT_EQ(movieLibraries(movie), 5);
  ASSERT_FALSE(still.frame.empty());
  EXPECT_NE(movie.frame, still.frame);  // the movie's cell shows
}

TEST(EngineRun, ASecondCopyExitsAtOnce) {
  fs::path out = TempFolder("engine-second");
  // What the first copy holds (headless runs keep one lock per game folder).
  ASSERT_TRUE(host::AcquireSingleInstance(("ZORVELT_GAMES_CLASS@" + fs::canonical(out).string()).c_str()));
  EXPECT_EQ(RunEngine("ZORVELT_STEPS=5 ZORVELT_CAPTURE=" + out.string() + " ZORVELT_CAPTURE_STEPS=every:1", out), 0);
  EXPECT_FALSE(fs::exists(out / "frame-1.png"));
  host::ReleaseSingleInstance();
}

}  // namespace
