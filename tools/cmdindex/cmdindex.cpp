// cmdindex: writes the script command index for authors.
//
//   cmdindex OUT.md
//
// Every entry of the command table the executor dispatches through becomes one
// row: its name, its family and the synopsis of its arguments.  The rows come
// from the documentation table kept beside the command table; when the two
// disagree (a name, the order or the count) nothing is written and the tool
// fails, so a build never ships an index that is not the table's.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "script/table/table.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "cmdindex: %s\n", message.c_str());
  return 1;
}

// A table cell: '|' would end the cell and a line break the row.
std::string Cell(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '|') out += "\\|";
    else if (*p == '\n' || *p == '\r') out += ' ';
    else out += *p;
  }
  return out;
}

// Empty when the documentation rows are exactly the command table's.
std::string Mismatch() {
  for (int i = 0; i < kScriptCommandCount; ++i) {
    const ScriptCommandEntry& e = ScriptCommandTable[i];
    const ScriptCommandDoc& d = ScriptCommandDocs[i];
    const std::string at = "entry " + std::to_string(i);
    if (!e.name) return at + ": the command table ends early";
    if (!d.name || std::strcmp(e.name, d.name) != 0)
      return at + ": the table has " + e.name + ", its documentation " + (d.name ? d.name : "nothing");
    if (!d.family || !*d.family) return at + " (" + e.name + "): no family";
    if (!d.arguments || !*d.arguments) return at + " (" + e.name + "): no arguments";
  }
  if (ScriptCommandTable[kScriptCommandCount].name) return "the command table has more entries than documented";
  return {};
}

const char* const kHeading =
    "# Script command index\n"
    "\n"
    "Every command the script engine knows, in the order of its command table, with the family it belongs to and\n"
    "the arguments it reads, left to right.  This file is written by the build (`tools/cmdindex`) from the table\n"
    "itself; the language is described in `docs/authoring.md` of the source tree.\n"
    "\n"
    "How to read the arguments:\n"
    "\n"
    "- `name`: a number, any expression of the calculator.\n"
    "- `\"name\"`: a string: a literal in double quotes, or the number of the first register of a register string.\n"
    "  Labels are strings too; a bare label name that is no constant is also taken as the label.\n"
    "- `nameReg`: the number of a register the command writes its result into (or reads from); a negative number\n"
    "  means none.\n"
    "- `name=v`: what the argument is when it is left empty (`a, , c`) or left off at the end.\n"
    "- `a0…a7`: a run of numbers.\n"
    "- `op, …; op 5: x, y`: the arguments after `op` depend on its value.\n"
    "- a *value op* is one of 0 set, 1 or, 2 and-not, 3 and, 4 xor, 16 add, 17 subtract, 18 and 34 multiply,\n"
    "  19 divide, 20 remainder, 35 unsigned divide (dividing by 0 gives 0); 240…245 test the value (== 0, != 0,\n"
    "  > 0, >= 0, < 0, <= 0) and write 1 or 0 into register `value`; any other op copies the value into register\n"
    "  `value`.\n"
    "\n"
    "Command names are matched without regard to case.  A name that is not in this table is passed over silently.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cmdindex OUT.md\n");
    return 2;
  }
  if (std::string m = Mismatch(); !m.empty()) return Fail(m);

  std::ostringstream md;
  md << kHeading;

  // The families in the order they first appear, with their commands.
  std::vector<std::string> families;
  std::map<std::string, std::vector<const char*>> members;
  for (int i = 0; i < kScriptCommandCount; ++i) {
    const ScriptCommandDoc& d = ScriptCommandDocs[i];
    if (!members.count(d.family)) families.push_back(d.family);
    members[d.family].push_back(d.name);
  }
  md << "\n## Families\n\n| family | commands |\n|---|---|\n";
  for (const std::string& f : families) {
    md << "| " << Cell(f.c_str()) << " |";
    const char* sep = " ";
    for (const char* name : members[f]) {
      md << sep << '`' << name << '`';
      sep = ", ";
    }
    md << " |\n";
  }

  md << "\n## Commands\n\n| # | command | family | arguments |\n|---|---|---|---|\n";
  for (int i = 0; i < kScriptCommandCount; ++i) {
    const ScriptCommandDoc& d = ScriptCommandDocs[i];
    md << "| " << i << " | `" << d.name << "` | " << Cell(d.family) << " | " << Cell(d.arguments) << " |\n";
  }

  // Written beside the target and renamed, so a failed write leaves no half index.
  const std::string out = argv[1];
  const std::string tmp = out + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << md.str();
    if (!f.good()) return Fail("cannot write " + tmp);
  }
  if (std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::remove(tmp.c_str());
    return Fail("cannot write " + out);
  }
  return 0;
}
