// Helpers for tests that run the sample game headless: a private copy of the
// game folder, the trace's closing register dump, pixels of captured frames.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace game_run {

// The output of a shell command.
inline std::string ReadCommand(const std::string& cmd) {
  std::string out;
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
  }
  return out;
}

// "RRGGBB" of one pixel of a PNG.
inline std::string Pixel(const std::string& png, int x, int y) {
  char fx[160];
  std::snprintf(fx, sizeof fx, "'%%[hex:p{%d,%d}]'", x, y);
  return ReadCommand("convert " + png + " -format " + fx + " info:").substr(0, 6);
}

// The pixels of a captured frame as RGB bytes, row by row; empty when the
// file cannot be read.
inline std::vector<unsigned char> FrameRgb(const std::string& png, int w = 800, int h = 600) {
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 3);
  FILE* f = popen(("convert " + png + " -depth 8 rgb:- 2>/dev/null").c_str(), "r");
  if (!f) return {};
  size_t n = std::fread(px.data(), 1, px.size(), f);
  pclose(f);
  if (n != px.size()) px.clear();
  return px;
}

// "WxH+X+Y" around the pixels of exactly `colour`; "" when there are none.
inline std::string ColourBox(const std::string& png, const char* colour) {
  const std::string box = ReadCommand("convert " + png + " -fill black +opaque '" + colour +
                                      "' -trim -format '%wx%h%X%Y' info: 2>/dev/null");
  return box == "1x1-1-1" ? "" : box;
}

// A fresh `dir`/game holding the sample game's data folders.
inline void CopyGame(const std::string& game, const std::string& dir) {
  namespace fs = std::filesystem;
  fs::remove_all(dir);
  fs::create_directories(dir + "/game");
  for (const char* part : {"Script", "Graph", "Dat", "Sound", "Movie"})
    if (fs::exists(game + "/" + part)) fs::copy(game + "/" + part, dir + "/game/" + part, fs::copy_options::recursive);
}

// The non-zero registers the trace lists at exit.
inline std::map<int, long> TraceRegisters(const std::string& trace) {
  std::map<int, long> regs;
  std::ifstream t(trace);
  for (std::string l; std::getline(t, l);) {
    int n = 0;
    long v = 0;
    if (l.rfind("reg ", 0) == 0 && std::sscanf(l.c_str(), "reg %d %ld", &n, &v) == 2) regs[n] = v;
  }
  return regs;
}

// Runs the game of `dir`/game headless for `steps` steps on the tape
// `dir`/tape.txt, tracing into `dir`/trace.txt, capturing the listed steps
// into `dir` and the error output into `dir`/err.txt; the exit status (0
// when it ran all the steps, 1 when the game closed itself), -1 when it did
// not exit.
inline int RunTapeStatus(const std::string& game, const std::string& dir, int steps,
                         const std::string& captureSteps) {
  const std::string cmd = "env -u ZORVELT_INPUT ZORVELT_BACKEND=headless ZORVELT_MSGBOX=ok ZORVELT_STEPS=" +
                          std::to_string(steps) + " ZORVELT_GAME=" + dir + "/game ZORVELT_INPUT=" + dir +
                          "/tape.txt ZORVELT_TRACE=" + dir + "/trace.txt ZORVELT_CAPTURE=" + dir +
                          " ZORVELT_CAPTURE_STEPS=" + captureSteps + " " + game + "/zorvelt 2>" + dir + "/err.txt";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// As RunTapeStatus; true when it ran all the steps and exited normally.
inline bool RunTape(const std::string& game, const std::string& dir, int steps, const std::string& captureSteps) {
  return RunTapeStatus(game, dir, steps, captureSteps) == 0;
}

}  // namespace game_run
