// Reading back what a headless run of the engine left: frames it captured,
// through ImageMagick (the colour of one pixel, the bounding box of the
// pixels of one colour), and the registers at the end of its trace.
#pragma once

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

inline std::string ReadCommand(const std::string& cmd) {
  std::string out;
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
  }
  return out;
}

// "RRGGBB" of the pixel at (x, y).
inline std::string Pixel(const std::string& png, int x, int y) {
  char fx[160];
  std::snprintf(fx, sizeof fx, "'%%[hex:p{%d,%d}]'", x, y);
  return ReadCommand("convert " + png + " -format " + fx + " info:").substr(0, 6);
}

// "WxH+X+Y" around the pixels of exactly `colour`; "" when there are none.
inline std::string ColourBox(const std::string& png, const char* colour) {
  const std::string box = ReadCommand("convert " + png + " -fill black +opaque '" + colour +
                                      "' -trim -format '%wx%h%X%Y' info: 2>/dev/null");
  return box == "1x1-1-1" ? "" : box;
}

// The last value of every register the trace lists ("reg N V" lines).
inline std::map<int, long> TraceRegisters(const std::string& trace) {
  std::map<int, long> regs;
  std::ifstream in(trace);
  for (std::string l; std::getline(in, l);) {
    int n = 0;
    long v = 0;
    if (l.rfind("reg ", 0) == 0 && std::sscanf(l.c_str(), "reg %d %ld", &n, &v) == 2) regs[n] = v;
  }
  return regs;
}
