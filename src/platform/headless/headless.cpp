/*
 * Keeps the state of a headless run in memory and turns its pixels and input script into data that
 * can be checked. The loop reports a step through NoteStep; PresentFrame then copies the pixels,
 * counts the frame and uses that step to decide on a PNG and its name. Step, last frame and count
 * are plain globals without a lock, so these calls belong on one thread. Input comes through Tape,
 * which reads the configured file once and has ParseTape turn its lines into events.
 */
#include "platform/headless/headless.h"

#include <stb/stb_image_write.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/host/host.h"

namespace headless {
namespace {

long long g_step = 0;
Frame g_last;
int g_presented = 0;

}  // namespace

void NoteStep(long long step) { g_step = step; }
long long CurrentStep() { return g_step; }

// PNG rows are R, G, B, so the first and third bytes swap and the fourth is dropped: 10 20 30 FF
// becomes 30 20 10. pitchBytes may exceed width * 4; the padding is skipped.
bool WritePng(const std::string& path, const uint8_t* bgra, int width, int height, int pitchBytes) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = bgra + static_cast<size_t>(y) * pitchBytes;
    uint8_t* d = rgb.data() + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      d[3 * x + 0] = s[4 * x + 2];
      d[3 * x + 1] = s[4 * x + 1];
      d[3 * x + 2] = s[4 * x + 0];
    }
  }
  return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

void PresentFrame(const uint8_t* bgra, int width, int height, int pitchBytes) {
  ++g_presented;
  g_last.width = width;
  g_last.height = height;
  // LastFrame hands out a reference to this same object, so a caller that needs an older frame
  // must copy it before the next present.
  g_last.bgra.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    std::memcpy(g_last.bgra.data() + static_cast<size_t>(y) * width * 4, bgra + static_cast<size_t>(y) * pitchBytes,
                static_cast<size_t>(width) * 4);
  if (host::IsCaptureStep(g_step)) {
    std::string path = host::Settings().captureFolder + "/frame-" + std::to_string(g_step) + ".png";
    WritePng(path, g_last.bgra.data(), width, height, width * 4);
  }
}

const Frame& LastFrame() { return g_last; }
int PresentedFrameCount() { return g_presented; }

// Events keep the order of the file and are not sorted by step. Line numbers start at 1 and count
// blank and comment lines too.
std::vector<TapeEvent> ParseTape(const std::string& text, std::vector<int>* errorLines) {
  std::vector<TapeEvent> events;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  auto number = [](const std::string& s, int* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // Base 0 accepts 0x41 as well as 65, but also reads 010 as octal 8.
    long v = std::strtol(s.c_str(), &end, 0);
    if (*end != '\0') return false;
    *out = static_cast<int>(v);
    return true;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream words(line);
    std::string stepText, kind;
    words >> stepText >> kind;
    TapeEvent e{};
    char* end = nullptr;
    e.step = std::strtoll(stepText.c_str(), &end, 10);
    // Steps are decimal only; "5x" and "-1" make the line malformed.
    bool ok = !stepText.empty() && *end == '\0' && e.step >= 0;
    std::string w1, w2;
    // A missing word stays empty, which number() refuses.
    words >> w1 >> w2;
    if (!ok) {
    } else if (kind == "key-down" || kind == "key-up") {
      e.kind = kind == "key-down" ? TapeKind::KeyDown : TapeKind::KeyUp;
      ok = number(w1, &e.a) && e.a >= 0 && e.a <= 255;
    } else if (kind == "mouse") {
      e.kind = TapeKind::Mouse;
      ok = number(w1, &e.a) && number(w2, &e.b);
    } else if (kind == "button-down" || kind == "button-up") {
      e.kind = kind == "button-down" ? TapeKind::ButtonDown : TapeKind::ButtonUp;
      ok = number(w1, &e.a) && e.a >= 0 && e.a <= 2;
    } else if (kind == "wheel") {
      e.kind = TapeKind::Wheel;
      ok = number(w1, &e.a);
    } else if (kind == "text") {
      e.kind = TapeKind::Text;
      // Taken from the raw line so that inner spaces survive: "12 text a  b" finds the word at 3
      // and the text at 8. The step is already known to be a number, so the first match is the
      // kind word.
      size_t at = line.find("text");
      size_t start = line.find_first_not_of(" \t", at + 4);
      e.text = start == std::string::npos ? std::string() : line.substr(start);
    } else if (kind == "compose") {
      // The caret and selection in characters, then the composition itself;
      // no composition is longer than 1023 bytes, so neither number need be.
      e.kind = TapeKind::Compose;
      ok = number(w1, &e.a) && number(w2, &e.b) && e.a >= 0 && e.b >= 0 && e.a <= 1023 && e.b <= 1023;
      std::string rest;
      // The stream stands just after the second number, so "30 compose 2 0 ab c" leaves "ab c".
      std::getline(words, rest);
      size_t start = rest.find_first_not_of(" \t");
      if (start != std::string::npos) e.text = rest.substr(start);
    } else if (kind == "close") {
      e.kind = TapeKind::Close;
    } else {
      ok = false;
    }
    if (ok)
      events.push_back(e);
    else if (errorLines)
      errorLines->push_back(lineNo);
  }
  return events;
}

const std::vector<TapeEvent>& Tape() {
  // Parsed once per process; later changes to the settings do not reload it.
  static std::vector<TapeEvent> tape = [] {
    const std::string& path = host::Settings().inputTape;
    std::vector<uint8_t> bytes;
    if (path.empty() || !host::ReadWholeFile(path, &bytes)) return std::vector<TapeEvent>{};
    return ParseTape(std::string(bytes.begin(), bytes.end()));
  }();
  return tape;
}

}  // namespace headless

namespace headless {

std::string InstanceLockName(const char* name) {
  if (host::Settings().backend != host::BackendKind::Headless) return name;
  // With name "app" and folder /tmp/a this gives "app@/tmp/a".
  return std::string(name) + "@" + host::GameFolder();
}

}  // namespace headless
