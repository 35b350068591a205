// The real window under a private X server: xdotool moves the pointer and
// strikes keys, the probe program reports what the input routine saw.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

bool OnPath(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    bool overridden = false;
    for (const std::string& o : env) overridden |= v.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0;
    if (!overridden) envStrings.push_back(v);
  }
  for (const std::string& e : env) envStrings.push_back(e);
  std::vector<char*> envp;
  for (const std::string& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Waits until the file has a line starting with `prefix` after byte `from`;
// returns that line, or "" after the timeout.
std::string WaitLine(const std::string& path, const std::string& prefix, size_t from = 0, double timeout = 20) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(timeout * 1000));
  while (std::chrono::steady_clock::now() < end) {
    std::string all = ReadFile(path);
    std::istringstream in(all.size() > from ? all.substr(from) : std::string());
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(prefix, 0) == 0) return line;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return "";
}

class XvfbInput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
    for (int n = 90 + getpid() % 50, tries = 0; tries < 100; ++n, ++tries) {
      std::string sock = "/tmp/.X11-unix/X" + std::to_string(n), lock = "/tmp/.X" + std::to_string(n) + "-lock";
      struct stat st;
      if (stat(sock.c_str(), &st) == 0 || stat(lock.c_str(), &st) == 0) continue;
      display_ = ":" + std::to_string(n);
      xvfb_ = Spawn({"Xvfb", display_, "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, {}, "/dev/null");
      for (int i = 0; i < 150 && stat(sock.c_str(), &st) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (stat(sock.c_str(), &st) == 0) break;
      Stop(xvfb_);
      xvfb_ = -1;
    }
    if (xvfb_ <= 0) GTEST_SKIP() << "no X server could be started";
    out_ = std::string(ZV_BINARY_DIR) + "/xvfb_probe_" + std::to_string(getpid()) + ".txt";
  }
  void TearDown() override {
    Stop(probe_);
    Stop(xvfb_);
    if (!out_.empty()) std::remove(out_.c_str());
  }
  int Xdo(const std::string& args) {
    std::string cmd = "DISPLAY=" + display_ + " timeout 30 xdotool " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str());
  }
  std::string XdoOut(const std::string& args) {
    std::string cmd = "DISPLAY=" + display_ + " timeout 30 xdotool " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "";
    char buf[256] = {};
    std::string r = fgets(buf, sizeof buf, p) ? buf : "";
    pclose(p);
    while (!r.empty() && (r.back() == '\n' || r.back() == ' ')) r.pop_back();
    return r;
  }
  // Starts the probe; returns its window id, "" when it did not come up.
  std::string StartProbe(bool fullscreen) {
    probe_ = Spawn({INPUT_PROBE_PATH, fullscreen ? "fullscreen" : "windowed", "30"},
                   {"DISPLAY=" + display_, "ZORVELT_BACKEND=sdl", "SDL_AUDIODRIVER=dummy"}, out_);
    if (probe_ <= 0) return "";
    std::string ready = WaitLine(out_, "ready", 0, 10);
    if (ready.empty()) return "";
    std::string id = XdoOut("search --sync --name input-probe");
    if (id.empty()) return "";
    Xdo("windowfocus --sync " + id);
    return id;
  }
  // Moves the pointer to a screen point and waits for the probe to report
  // the game position `want` (or any position, when want is empty).
  std::string MoveAndWait(const std::string& moveArgs, const std::string& want) {
    size_t from = ReadFile(out_).size();
    Xdo("mousemove " + moveArgs);
    return WaitLine(out_, want.empty() ? "mouse" : want, from);
  }
  // Strikes a key (xdotool key name) and waits for the slot's press and
  // release.
  bool KeyRoundTrip(const std::string& key, int slot) {
    size_t from = ReadFile(out_).size();
    Xdo("key --delay 80 " + key);
    return !WaitLine(out_, "press " + std::to_string(slot), from).empty() &&
           !WaitLine(out_, "release " + std::to_string(slot), from).empty();
  }

  std::string display_, out_;
  pid_t xvfb_ = -1, probe_ = -1;
};

TEST_F(XvfbInput, WindowedPointerAndKeys) {
  std::string id = StartProbe(false);
  ASSERT_FALSE(id.empty()) << ReadFile(out_);
  EXPECT_NE(MoveAndWait("--window " + id + " 0 0", "mouse 0 0"), "");
  EXPECT_NE(MoveAndWait("--window " + id + " 799 599", "mouse 799 599"), "");
  EXPECT_NE(MoveAndWait("--window " + id + " 123 456", "mouse 123 456"), "");
  struct Key {
    const char* name;
    int slot;
  } keys[] = {{"Return", 0x1C}, {"z", 0x2C}, {"Escape", 0x01}, {"Left", 0xCB}, {"KP_Enter", 0x9C},
              {"Control_R", 0x9D}, {"KP_4", 0x4B}, {"Delete", 0xD3}};
  for (const Key& k : keys) EXPECT_TRUE(KeyRoundTrip(k.name, k.slot)) << k.name << "\n" << ReadFile(out_);
  // A held key reaches the virtual buttons: Right is button 1.
  size_t from = ReadFile(out_).size();
  Xdo("keydown Right");
  EXPECT_NE(WaitLine(out_, "held 0x2", from), "");
  // Outside the window the pointer leaves the game area: no buttons.
  from = ReadFile(out_).size();
  Xdo("mousemove 5 5");
  EXPECT_NE(WaitLine(out_, "held 0", from), "");
  std::string outside = WaitLine(out_, "mouse", from);
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(outside.c_str(), "mouse %d %d", &x, &y), 2) << outside;
  EXPECT_TRUE(x < 0 || y < 0) << outside;
  // Held past the server's auto-repeat delay, the key still gave one press.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  Xdo("keyup Right");
  EXPECT_NE(WaitLine(out_, "release 205", from), "");
  {
    std::istringstream in(ReadFile(out_).substr(from));
    std::string line;
    int presses = 0;
    while (std::getline(in, line)) presses += line == "press 205";
    EXPECT_EQ(presses, 0) << "auto-repeat reached the key slots";  // the one press came earlier
  }
  // Mouse buttons: left is slot 257, right 258.
  MoveAndWait("--window " + id + " 400 300", "mouse 400 300");
  from = ReadFile(out_).size();
  // Buttons are sampled each step, so a click has to last one.
  Xdo("mousedown 1 sleep 0.1 mouseup 1 mousedown 3 sleep 0.1 mouseup 3");
  EXPECT_NE(WaitLine(out_, "press 257", from), "");
  EXPECT_NE(WaitLine(out_, "press 258", from), "");
}

TEST_F(XvfbInput, FullScreenLetterboxed) {
  std::string id = StartProbe(true);
  ASSERT_FALSE(id.empty()) << ReadFile(out_);
  // 1280 × 800 shows the frame at 4/3 scale, 1066 wide, centred: the game
  // area starts about 107 pixels in.
  int x = 0, y = 0;
  MoveAndWait("300 300", "");
  std::string centre = MoveAndWait("640 400", "");
  ASSERT_EQ(std::sscanf(centre.c_str(), "mouse %d %d", &x, &y), 2) << ReadFile(out_);
  EXPECT_NEAR(x, 400, 1);
  EXPECT_NEAR(y, 300, 1);
  std::string corner = MoveAndWait("1172 799", "");
  ASSERT_EQ(std::sscanf(corner.c_str(), "mouse %d %d", &x, &y), 2) << ReadFile(out_);
  EXPECT_TRUE(x >= 797 && x <= 799 && y >= 598 && y <= 599) << corner;
  std::string topLeft = MoveAndWait("108 0", "");
  ASSERT_EQ(std::sscanf(topLeft.c_str(), "mouse %d %d", &x, &y), 2) << ReadFile(out_);
  EXPECT_TRUE(x >= 0 && x <= 1 && y == 0) << topLeft;
  // The bars beside the frame lie outside the game area.
  std::string bar = MoveAndWait("20 400", "");
  ASSERT_EQ(std::sscanf(bar.c_str(), "mouse %d %d", &x, &y), 2) << ReadFile(out_);
  EXPECT_LT(x, 0) << bar;
  EXPECT_TRUE(KeyRoundTrip("space", 0x39)) << ReadFile(out_);
  EXPECT_TRUE(KeyRoundTrip("Up", 0xC8)) << ReadFile(out_);
}

// The engine itself on the real window: pointer moves, keys and clicks go
// through the input routine every step until the harness's step count ends
// the run normally (a sanitizer error would end it otherwise).
TEST_F(XvfbInput, EngineRunsWithRealInput) {
  const std::string engine = std::string(ZV_GAME_DIR) + "/zorvelt";
  struct stat st;
  if (stat(engine.c_str(), &st) != 0) GTEST_SKIP() << "no engine built";
  std::string game = std::string(ZV_BINARY_DIR) + "/xvfb_engine_" + std::to_string(getpid());
  mkdir(game.c_str(), 0755);
  // The engine needs a start script; this one idles until the steps are done.
  mkdir((game + "/Script").c_str(), 0755);
  std::ofstream(game + "/Script/_system.qvs", std::ios::binary) << ":START\r\n:IDLE\r\nWait 1\r\nJump \"IDLE\"\r\n";
  probe_ = Spawn({engine}, {"DISPLAY=" + display_, "ZORVELT_BACKEND=sdl", "SDL_AUDIODRIVER=dummy",
                            "ZORVELT_GAME=" + game, "ZORVELT_STEPS=240",
                            // Display libraries loaded and unloaded at run time leave blocks
                            // no suppression can name; the headless runs check for leaks.
                            "ASAN_OPTIONS=detect_leaks=0"},
                 out_);
  ASSERT_GT(probe_, 0);
  std::string id = XdoOut("search --sync --pid " + std::to_string(probe_));
  if (id.empty()) {
    int status = 0;
    waitpid(probe_, &status, 0);
    probe_ = -1;
    rmdir(game.c_str());
    // Another engine on this machine holds the single-instance lock.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) GTEST_SKIP() << "the engine's lock is held elsewhere";
    FAIL() << "the engine showed no window";
  }
  Xdo("windowfocus --sync " + id);
  Xdo("mousemove --window " + id + " 10 10 mousemove --window " + id + " 790 590 mousemove 0 0");
  Xdo("key --delay 30 Return z Escape Left Right Up Down space Delete KP_Enter");
  Xdo("mousemove --window " + id + " 400 300 mousedown 1 sleep 0.05 mouseup 1 click 4 click 5");
  int status = -1;
  for (int i = 0; i < 1000 && waitpid(probe_, &status, WNOHANG) != probe_; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  bool exited = WIFEXITED(status);
  if (exited) probe_ = -1;
  std::remove((game + "/Script/_system.qvs").c_str());
  rmdir((game + "/Script").c_str());
  rmdir(game.c_str());
  ASSERT_TRUE(exited) << ReadFile(out_);
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(out_);
}

}  // namespace
