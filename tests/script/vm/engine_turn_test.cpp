// The engine executable on a game whose start script loops for ever, headless:
// the turn is reported within seconds, and a SIGTERM sent while it runs ends
// the program in its normal shutdown order within a second.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kEngine = std::string(ZV_GAME_DIR) + "/zorvelt";

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The start script writes the global save at once (so the test knows the
// loop has begun; the first ISaveGbl of a game without a save only turns
// saving on), changes a global flag, and loops without a wait.
fs::path LoopingGame(const std::string& name) {
  fs::path p = fs::path(ZV_BINARY_DIR) / "test-output" / name;
  fs::remove_all(p);
  fs::create_directories(p / "Script");
  std::ofstream(p / "Script" / "_system.qvs", std::ios::binary)
      << ":START\r\nISaveGbl\r\nISaveGbl\r\nIGblFlgSet 3, 1\r\n:L\r\n@[900]=@[900]+1;\r\nJump \"L\"\r\n";
  return p;
}

struct Engine {
  pid_t pid = -1;
  fs::path game;
  bool Start(const fs::path& folder) {
    game = folder;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      if (v.rfind("ZORVELT_", 0) != 0) env.push_back(v);
    }
    env.push_back("ZORVELT_BACKEND=headless");
    env.push_back("ZORVELT_MSGBOX=ok");
    env.push_back("ZORVELT_GAME=" + folder.string());
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, (folder / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string path = kEngine;
    char* argv[] = {path.data(), nullptr};
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
  }
  // Waits until the global save appears; false after 30 s (a slow start).
  bool WaitForSave(std::string* bytes) const {
    const fs::path save = game / "Qz7m_gbl.dat";
    for (auto until = Clock::now() + std::chrono::seconds(30); Clock::now() < until;) {
      if (fs::exists(save) && fs::file_size(save) > 0) {
        *bytes = ReadAll(save);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // The exit status, or -1 when the process was still running after `limit`
  // (it is then killed) or ended by a signal.
  int Wait(std::chrono::milliseconds limit, double* seconds) {
    const auto start = Clock::now();
    int status = 0;
    for (;;) {
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      if (Clock::now() - start > limit) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        pid = -1;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    *seconds = std::chrono::duration<double>(Clock::now() - start).count();
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~Engine() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST(EngineTurns, SigtermDuringAnEndlessTurnClosesNormally) {
  Engine e;
  ASSERT_TRUE(e.Start(LoopingGame("engine-sigterm")));
  std::string first;
  ASSERT_TRUE(e.WaitForSave(&first));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // well inside the loop's turn
  ASSERT_EQ(kill(e.pid, SIGTERM), 0);
  double seconds = 0;
  EXPECT_EQ(e.Wait(std::chrono::milliseconds(5000), &seconds), 1);  // the close's own code
  EXPECT_LT(seconds, 1.0);
  const std::string err = ReadAll(e.game / "err.txt");
  EXPECT_EQ(err.find("Limit"), std::string::npos) << err;
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  // The flag changed after the first write reached the file on the way out.
  const std::string last = ReadAll(e.game / "Qz7m_gbl.dat");
  EXPECT_EQ(last.size(), first.size());
  EXPECT_TRUE(last != first);
}

TEST(EngineTurns, AnEndlessTurnIsReportedWithinSeconds) {
  Engine e;
  ASSERT_TRUE(e.Start(LoopingGame("engine-endless")));
  std::string first;
  ASSERT_TRUE(e.WaitForSave(&first));
  double seconds = 0;
  EXPECT_EQ(e.Wait(std::chrono::milliseconds(10000), &seconds), 1);
  EXPECT_LT(seconds, 3.0);
  const std::string err = ReadAll(e.game / "err.txt");
  EXPECT_NE(err.find("Script Time Limit:[_system line "), std::string::npos) << err;
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
}

}  // namespace
