// GameEnd and MsgBox in the engine executable, headless: the boxes are
// answered through ZORVELT_MSGBOX, and a quit request ends the run in the
// normal shutdown order with the quit code while the script waits on its line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

struct RunResult {
  int exitCode = -1;
  std::map<int, long long> registers;  // from the trace's exit lines
  std::string boxes;                   // what the headless boxes printed
};

RunResult RunGame(const std::string& name, const std::string& answer) {
  const fs::path dir = fs::path(ZV_BINARY_DIR) / "test-output" / name;
  fs::remove_all(dir);
  fs::create_directories(dir / "Script");
  std::ofstream(dir / "Script" / "_system.qvs", std::ios::binary)
      << ":START\r\nRegSetStr 200, 4, \"Sure?\"\r\nGameEnd 1\r\n@[100]=1;\r\nMsgBox 0x10202, 200, 101\r\n"
         "GameEnd 0\r\n@[102]=1;\r\n:IDLE\r\nWait 1\r\nJump \"IDLE\"\r\n";
  const std::string cmd = "env -u ZORVELT_INPUT -u ZORVELT_CAPTURE ZORVELT_BACKEND=headless ZORVELT_STEPS=100 "
                          "ZORVELT_MSGBOX=" + answer + " ZORVELT_GAME=" + dir.string() + " ZORVELT_TRACE=" +
                          (dir / "trace.txt").string() + " " + std::string(ZV_GAME_DIR) + "/zorvelt 2>" +
                          (dir / "err.txt").string();
  RunResult r;
  const int status = std::system(cmd.c_str());
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  std::ifstream t(dir / "trace.txt");
  for (std::string l; std::getline(t, l);)
    if (l.rfind("reg ", 0) == 0) {
      const size_t sp = l.find(' ', 4);
      r.registers[std::stoi(l.substr(4, sp - 4))] = std::stoll(l.substr(sp + 1));
    }
  std::ifstream e(dir / "err.txt");
  r.boxes.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
  fs::remove_all(dir);
  return r;
}

TEST(GameEndRun, CancelGoesOnAndTheSecondGameEndQuits) {
  const RunResult r = RunGame("game-end-cancel", "cancel");
  EXPECT_EQ(r.exitCode, 1);  // the quit request, long before the 100 steps
  EXPECT_EQ(r.registers.count(100), 1u);
  EXPECT_EQ(r.registers.at(101), 0x2000000);  // MsgBox answered Cancel
  EXPECT_EQ(r.registers.at(10), 1);
  EXPECT_EQ(r.registers.count(102), 0u);  // GameEnd keeps the script on its line
  EXPECT_NE(r.boxes.find("ゲームを終了します"), std::string::npos) << r.boxes;
  EXPECT_NE(r.boxes.find("(type 0x141): Sure?"), std::string::npos) << r.boxes;
}

TEST(GameEndRun, OkQuitsAtTheFirstAsk) {
  const RunResult r = RunGame("game-end-ok", "ok");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.registers.count(100), 0u);
  EXPECT_EQ(r.registers.at(10), 1);
}

}  // namespace
