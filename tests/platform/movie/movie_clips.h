// Small movie files made at test time with the ffmpeg command and its lavfi
// test sources, cached per test process in a private folder.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace clips {

inline const std::string& Folder() {
  static std::string folder = [] {
    std::string t = "/tmp/zv-movie-clips-" + std::to_string(getpid());
    std::string cmd = "mkdir -p " + t;
    if (std::system(cmd.c_str()) != 0) return std::string();
    return t;
  }();
  // Gone again when the test process ends.
  static struct Cleanup {
    ~Cleanup() {
      if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
    }
  } cleanup;
  return folder;
}

// Runs ffmpeg with `args` (inputs and options, no output) into Folder()/name
// once; returns the path, empty when ffmpeg failed.
inline std::string Make(const std::string& name, const std::string& args) {
  static std::map<std::string, std::string> made;
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  std::string path = Folder() + "/" + name;
  std::string cmd = "ffmpeg -nostdin -loglevel error -y " + args + " " + path;
  std::string result = std::system(cmd.c_str()) == 0 ? path : std::string();
  made[name] = result;
  return result;
}

// Frame n is one solid colour: red = 20 n, green 100, blue 200 - 20 n.
// Lossless (FFV1 in AVI), 64 x 48, `fps` frames a second, `frames` frames.
inline std::string Numbered(int fps = 10, int frames = 8, bool withAudio = false) {
  std::string name = "num" + std::to_string(fps) + "_" + std::to_string(frames) + (withAudio ? "a" : "") + ".avi";
  std::string src = "-f lavfi -i \"nullsrc=s=64x48:r=" + std::to_string(fps) +
                    ",format=rgb24,geq=r='20*N':g='100':b='200-20*N',format=bgr0\"";
  std::string audio = withAudio ? " -f lavfi -i \"sine=frequency=440:sample_rate=22050\" -c:a pcm_s16le" : "";
  return Make(name, src + audio + " -frames:v " + std::to_string(frames) + " -c:v ffv1" + (withAudio ? " -shortest" : ""));
}

// A lossy MPEG-1 program stream with MP2 audio, as a game would ship.
inline std::string MpegWithAudio(int w = 160, int h = 120, double seconds = 1.0) {
  std::string name = "mpeg" + std::to_string(w) + "x" + std::to_string(h) + "_" + std::to_string(int(seconds * 10)) + ".mpg";
  return Make(name, "-f lavfi -i testsrc=s=" + std::to_string(w) + "x" + std::to_string(h) + ":r=25:d=" +
                        std::to_string(seconds) + " -f lavfi -i sine=frequency=440:sample_rate=44100:d=" +
                        std::to_string(seconds) + " -c:v mpeg1video -q:v 4 -c:a mp2 -f mpeg");
}

// Removes the folder now (for programs that do not end through exit()).
inline void Discard() {
  if (!Folder().empty()) std::system(("rm -rf '" + Folder() + "'").c_str());
}

inline std::vector<uint8_t> Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace clips
