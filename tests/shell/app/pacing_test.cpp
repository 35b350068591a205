// The engine on the real clock, through SDL's window (its dummy driver) and a
// real audio device: the frames shown per second and the CPU a second of play
// costs, on a still scene and on the same scene with a movie looping.  Every
// mode paces to the display's refresh, so both show about 60 frames a second
// and neither spins.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const std::string kEngine = std::string(ZV_GAME_DIR) + "/zorvelt";

struct Played {
  bool ok = false;
  long long presented = 0;
  double seconds = 0;     // from the first frame shown to the last
  double cpuSeconds = 0;  // user and system time of the whole process
  double FramesPerSecond() const { return seconds > 0 ? (presented - 1) / seconds : 0; }
  double CpuPerSecond() const { return seconds > 0 ? cpuSeconds / seconds : 0; }
};

// A game whose start script shows an 800 × 600 picture, and with `movie` also
// loops the sample game's movie in a corner cell, then idles.
fs::path MakeGame(const std::string& name, bool movie) {
  fs::path dir = fs::path(ZV_BINARY_DIR) / "test-output" / name;
  fs::remove_all(dir);
  fs::create_directories(dir / "Script");
  fs::create_directories(dir / "Graph");
  fs::create_directories(dir / "Movie");
  const std::string bg = (dir / "Graph" / "bg.png").string();
  EXPECT_EQ(std::system(("convert -size 800x600 gradient:'#203060-#80c0f0' PNG24:" + bg).c_str()), 0);
  fs::copy_file(fs::path(ZV_GAME_DIR) / "Movie" / "legend01.mpg", dir / "Movie" / "legend01.mpg");
  std::string script = ":START\r\nLoadPic 0, \"bg\"\r\nCMake 1, 0, 0, 0, 800, 600, 0, 0, 0\r\nCShow 1, 1\r\n";
  if (movie)
    script += "CMake 120, 1006, 0, 0, 112, 84, 684, 492, 0\r\n"
              "MovieS 0, 0, \"legend01\", 1006, 684, 492, 112, 84, 0, 1, 120\r\n";
  script += ":IDLE\r\nWait 1\r\nJump \"IDLE\"\r\n";
  std::ofstream(dir / "Script" / "_system.qvs", std::ios::binary) << script;
  return dir;
}

Played RunEngine(const fs::path& game, int steps) {
  Played r;
  const std::string stats = (game / "stats.txt").string();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("ZORVELT_", 0) == 0 || v.rfind("SDL_", 0) == 0 || v.rfind("DISPLAY=", 0) == 0) continue;
    env.push_back(v);
  }
  for (const char* v : {"ZORVELT_BACKEND=sdl", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                               "ZORVELT_MSGBOX=ok"})
    env.push_back(v);
  env.push_back("ZORVELT_GAME=" + game.string());
  env.push_back("ZORVELT_STEPS=" + std::to_string(steps));
  env.push_back("ZORVELT_STATS=" + stats);
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string path = kEngine;
  char* argv[] = {path.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (spawned != 0) return r;
  int status = 0;
  rusage use{};
  if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return r;
  r.cpuSeconds = use.ru_utime.tv_sec + use.ru_utime.tv_usec * 1e-6 + use.ru_stime.tv_sec + use.ru_stime.tv_usec * 1e-6;
  std::ifstream in(stats);
  std::string word;
  while (in >> word) {
    if (word == "presented") in >> r.presented;
    if (word == "seconds") in >> r.seconds;
  }
  r.ok = r.presented > 1 && r.seconds > 0;
  return r;
}

TEST(Pacing, AMovieShowsAsManyFramesAsAStillSceneAtAlikeCost) {
  const int steps = 240;  // four seconds of play
  Played still = RunEngine(MakeGame("pacing-still", false), steps);
  Played movie = RunEngine(MakeGame("pacing-movie", true), steps);
  ASSERT_TRUE(still.ok);
  ASSERT_TRUE(movie.ok);
  std::printf("still: %.1f frames/s, %.3f CPU s/s; movie: %.1f frames/s, %.3f CPU s/s\n", still.FramesPerSecond(),
              still.CpuPerSecond(), movie.FramesPerSecond(), movie.CpuPerSecond());
  for (const Played* r : {&still, &movie}) EXPECT_LE(r->FramesPerSecond(), 61.0);  // at most one frame a refresh
  // Rates from below only mean something on a machine with cores to spare:
  // with more runnable work than cores the still scene's own steps come late
  // and its rate says nothing about the pacing.
  double load = 0;
  const bool spare = getloadavg(&load, 1) == 1 && load < 0.75 * std::thread::hardware_concurrency();
  if (spare) {
    // A sanitized build may drop some frames: the bound only catches a loop that stalls.
    for (const Played* r : {&still, &movie}) EXPECT_GE(r->FramesPerSecond(), 30.0);
    EXPECT_NEAR(movie.FramesPerSecond(), still.FramesPerSecond(), 15.0);  // both scenes pace alike
  } else {
    std::printf("load %.1f: frame rates from below not checked\n", load);
  }
  // The still scene's frames are never more than the steps: one a step.
  EXPECT_LE(still.presented, steps + 1);
  EXPECT_LE(movie.presented, steps + steps / 10);
  // The movie adds its decoding, not a spinning loop.
  EXPECT_LT(movie.CpuPerSecond(), 2.0 * still.CpuPerSecond() + 0.05);
}

}  // namespace
