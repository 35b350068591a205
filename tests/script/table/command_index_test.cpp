// The command index the build writes must list the command table itself: every
// entry the executor dispatches through, once, with its family and arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "script/table/table.h"

namespace {

// The cells of a Markdown table row ("| a | b \| c |"), unescaped.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::string cur;
  for (size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
      cur += '|';
      ++i;
    } else if (line[i] == '|') {
      size_t a = cur.find_first_not_of(' '), b = cur.find_last_not_of(' ');
      cells.push_back(a == std::string::npos ? std::string() : cur.substr(a, b - a + 1));
      cur.clear();
    } else {
      cur += line[i];
    }
  }
  return cells;
}

struct IndexRow {
  int number;
  std::string family, arguments;
};

// The rows of the "Commands" table by command name; `repeated` gets every name
// that appears more than once.
std::map<std::string, IndexRow> ReadIndex(const std::string& path, std::set<std::string>* repeated) {
  std::ifstream in(path);
  std::map<std::string, IndexRow> rows;
  std::string line;
  bool inCommands = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) inCommands = line == "## Commands";
    if (!inCommands || line.rfind("| ", 0) != 0) continue;
    std::vector<std::string> c = Cells(line);
    if (c.size() != 4 || c[1].size() < 3 || c[1].front() != '`' || c[1].back() != '`') continue;
    std::string name = c[1].substr(1, c[1].size() - 2);
    if (rows.count(name)) repeated->insert(name);
    rows[name] = {std::stoi(c[0]), c[2], c[3]};
  }
  return rows;
}

TEST(CommandIndex, DocumentationRowsAreTheCommandTable) {
  for (int i = 0; i < kScriptCommandCount; ++i) {
    ASSERT_NE(ScriptCommandTable[i].name, nullptr) << "entry " << i;
    ASSERT_NE(ScriptCommandDocs[i].name, nullptr) << "entry " << i;
    EXPECT_STREQ(ScriptCommandDocs[i].name, ScriptCommandTable[i].name) << "entry " << i;
    EXPECT_TRUE(ScriptCommandDocs[i].family && *ScriptCommandDocs[i].family) << ScriptCommandTable[i].name;
    EXPECT_TRUE(ScriptCommandDocs[i].arguments && *ScriptCommandDocs[i].arguments) << ScriptCommandTable[i].name;
  }
  EXPECT_EQ(ScriptCommandTable[kScriptCommandCount].name, nullptr);
}

// Commands whose handler is the table's do-nothing handler are the ones the
// index files as accepted without effect, and no other.
TEST(CommandIndex, NoEffectFamilyIsExactlyTheEmptyHandlers) {
  for (int i = 0; i < kScriptCommandCount; ++i) {
    const bool empty = ScriptCommandTable[i].handler == EmptyCommand;
    const bool filed = std::strcmp(ScriptCommandDocs[i].family, "accepted, no effect") == 0;
    const bool marker = !std::strcmp(ScriptCommandTable[i].name, "EndIf") ||
                        !std::strcmp(ScriptCommandTable[i].name, "EndSwitch");
    EXPECT_EQ(filed, empty && !marker) << ScriptCommandTable[i].name;
  }
}

TEST(CommandIndex, BuiltIndexListsEveryCommandOnceWithFamilyAndArguments) {
  const std::string path = std::string(ZV_BINARY_DIR) + "/docs/commands.md";
  std::set<std::string> repeated;
  std::map<std::string, IndexRow> rows = ReadIndex(path, &repeated);
  ASSERT_FALSE(rows.empty()) << "no command rows in " << path;
  EXPECT_TRUE(repeated.empty()) << "listed twice: " << *repeated.begin();
  EXPECT_EQ(rows.size(), static_cast<size_t>(kScriptCommandCount));
  for (int i = 0; i < kScriptCommandCount; ++i) {
    const char* name = ScriptCommandTable[i].name;
    auto it = rows.find(name);
    if (it == rows.end()) {
      ADD_FAILURE() << name << " is missing from the index";
      continue;
    }
    EXPECT_EQ(it->second.number, i) << name;
    EXPECT_EQ(it->second.family, ScriptCommandDocs[i].family) << name;
    EXPECT_EQ(it->second.arguments, ScriptCommandDocs[i].arguments) << name;
  }
}

}  // namespace
