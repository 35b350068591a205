// The battle folder's rooms include downward only: a file of one room may
// include the headers of its own room and of the rooms below it, never of a
// room above.  Outside the folder only battle.h is included.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Bottom first.
const std::vector<std::string> kRooms = {"rules", "opponent", "field", "panels", "turn", "commands"};

int RoomLevel(const std::string& room) {
  for (size_t i = 0; i < kRooms.size(); ++i)
    if (kRooms[i] == room) return static_cast<int>(i);
  return -1;
}

// Every `#include "battle/..."` of the C++ files under `dir`, as {file, included path}.
std::vector<std::pair<fs::path, std::string>> BattleIncludes(const fs::path& dir) {
  static const std::regex include(R"(^\s*#\s*include\s*"battle/([^"]+)\")");
  std::vector<std::pair<fs::path, std::string>> found;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream f(e.path());
    std::smatch m;
    for (std::string line; std::getline(f, line);)
      if (std::regex_search(line, m, include)) found.emplace_back(e.path(), m[1].str());
  }
  return found;
}

TEST(BattleRooms, RoomsIncludeOnlyTheirOwnAndLowerRooms) {
  const fs::path battle = fs::path(ZV_SOURCE_DIR) / "src" / "battle";
  for (const std::string& room : kRooms) ASSERT_TRUE(fs::is_directory(battle / room)) << room;
  int checked = 0;
  for (const auto& [file, included] : BattleIncludes(battle)) {
    const std::string from = fs::relative(file, battle).begin()->string();
    const std::string to = fs::path(included).begin()->string();
    if (included == "battle.h") continue;
    const int a = RoomLevel(from), b = RoomLevel(to);
    ASSERT_GE(b, 0) << file << " includes battle/" << included << ", which lies in no room";
    ASSERT_GE(a, 0) << file << " lies in no room";
    EXPECT_LE(b, a) << file << " reaches up into room " << to;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(BattleRooms, OtherFoldersIncludeOnlyTheServicesHeader) {
  const fs::path src = fs::path(ZV_SOURCE_DIR) / "src";
  for (const auto& top : fs::directory_iterator(src)) {
    if (!top.is_directory() || top.path().filename() == "battle") continue;
    for (const auto& [file, included] : BattleIncludes(top.path()))
      EXPECT_EQ(included, "battle.h") << file << " includes battle/" << included;
  }
}

}  // namespace
