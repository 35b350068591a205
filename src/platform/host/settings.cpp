/*
 * Gathers the harness's run options from ZORVELT_ environment variables into one settings record,
 * with relative paths resolved against the folder the process began in. The environment is read
 * once, on the first call to an accessor, and later calls share that record. OverrideSettings
 * replaces the whole record, and a backend chosen through SetActiveBackend outranks the record's
 * own until the next override.
 */
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/host/host.h"

namespace host {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The folder the program was started from, taken before main runs: the
// engine makes the game folder its current folder at start-up, and the
// harness's relative paths name places relative to where the run began.
const std::string& StartFolder() {
  // A function-local static is built by whichever caller comes first, so an initializer in another
  // source file that asks for settings still gets a filled value.
  static const std::string folder = [] {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
  }();
  return folder;
}
[[maybe_unused]] const bool g_startFolderTaken = !StartFolder().empty();

std::string FromStartFolder(const std::string& path) {
  // An empty path stays empty, so callers can still test it for "not set". With a start folder of
  // /run, "a/b" becomes "/run/a/b".
  if (path.empty() || path[0] == '/' || StartFolder().empty()) return path;
  return StartFolder() + "/" + path;
}

HarnessSettings ReadSettings() {
  HarnessSettings s;
  std::string backend = Env("ZORVELT_BACKEND");
  if (backend == "headless") {
    s.backend = BackendKind::Headless;
    s.backendForced = true;
  } else if (backend == "sdl") {
    s.backendForced = true;
  }
  std::string steps = Env("ZORVELT_STEPS");
  if (!steps.empty()) s.steps = std::strtoll(steps.c_str(), nullptr, 10);
  s.inputTape = FromStartFolder(Env("ZORVELT_INPUT"));
  s.captureFolder = FromStartFolder(Env("ZORVELT_CAPTURE"));
  std::string cs = Env("ZORVELT_CAPTURE_STEPS");
  if (cs.rfind("every:", 0) == 0) {
    s.captureEvery = std::strtoll(cs.c_str() + 6, nullptr, 10);
  } else {
    size_t pos = 0;
    // Empty items are skipped: "10,,25" gives 10 and 25. For the last item comma is the string's
    // end, so pos passes it and the loop stops.
    while (pos < cs.size()) {
      size_t comma = cs.find(',', pos);
      if (comma == std::string::npos) comma = cs.size();
      std::string item = cs.substr(pos, comma - pos);
      if (!item.empty()) s.captureSteps.push_back(std::strtoll(item.c_str(), nullptr, 10));
      pos = comma + 1;
    }
  }
  s.msgboxAnswer = Env("ZORVELT_MSGBOX");
  s.tracePath = FromStartFolder(Env("ZORVELT_TRACE"));
  s.gameFolder = FromStartFolder(Env("ZORVELT_GAME"));
  s.statsPath = FromStartFolder(Env("ZORVELT_STATS"));
  return s;
}

std::once_flag g_once;
HarnessSettings g_settings;
BackendKind g_active = BackendKind::Sdl;
bool g_activeSet = false;

void Load() {
  std::call_once(g_once, [] { g_settings = ReadSettings(); });
}

}  // namespace

const HarnessSettings& Settings() {
  Load();
  return g_settings;
}

void OverrideSettings(const HarnessSettings& s) {
  // Loading first uses up the once flag; otherwise a later Load would read the environment and
  // overwrite the override.
  Load();
  g_settings = s;
  g_activeSet = false;
}

BackendKind ActiveBackend() {
  Load();
  return g_activeSet ? g_active : g_settings.backend;
}

void SetActiveBackend(BackendKind kind) {
  Load();
  g_active = kind;
  g_activeSet = true;
}

bool IsCaptureStep(long long step) {
  const HarnessSettings& s = Settings();
  if (s.captureFolder.empty()) return false;
  // A positive interval wins over the step list and leaves out step 0: with 60, steps 60 and 120
  // match.
  if (s.captureEvery > 0) return step > 0 && step % s.captureEvery == 0;
  for (long long c : s.captureSteps)
    if (c == step) return true;
  return false;
}

}  // namespace host
