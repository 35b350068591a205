// The engine's folders keep to their layers, and the check that says so
// catches each kind of fault on a small tree of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "layers/include_layers.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// A failed read is a test failure, but the table is returned all the same. A fatal ASSERT can't
// stand here, since gtest allows it only in functions returning void.
std::vector<FolderLayer> EngineTable() {
  std::vector<FolderLayer> table;
  std::string error;
  EXPECT_TRUE(ReadLayerTable(fs::path(ZV_SOURCE_DIR) / "tests/layers/engine_layers.txt", &table, &error)) << error;
  return table;
}

// One fault to a line, so that a failing test prints the whole list and not just the count or the
// first mismatch.
std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST(EngineLayers, EveryIncludeOfSrcKeepsToTheLayerTable) {
  const std::vector<std::string> faults = CheckIncludeLayers(fs::path(ZV_SOURCE_DIR) / "src", EngineTable());
  EXPECT_THAT(faults, IsEmpty()) << Joined(faults);
}

TEST(EngineLayers, TheCheckReadsTheRealTree) {
  // Without its line the base library is reported: the walk reached src/.
  std::vector<FolderLayer> table = EngineTable();
  // Only this test's own copy loses the line. The match is on the exact name, so a line for a
  // folder below core would stay.
  std::erase_if(table, [](const FolderLayer& r) { return r.folder == "core"; });
  const std::vector<std::string> faults = CheckIncludeLayers(fs::path(ZV_SOURCE_DIR) / "src", table);
  // Contains and not a full list: other faults may stand beside this one without failing the test.
  EXPECT_THAT(faults, ::testing::Contains(HasSubstr("library folder core has no layer")));
}

// One small source tree and what the check must say about it. The name is also the tree's folder
// on disk, so it has to be a valid path piece and differ from the other cases.
struct TreeCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // path, contents
  // In the order the check reports them; empty for a tree that keeps to its layers.
  std::vector<std::string> faults;                          // a piece of each expected fault
};

// Layers of the fixture trees: low 0; a, b, c, g, mid 1; top 2; every folder
// below fam/ a folder of its own on layer 1, but fam/base on 0.
const std::vector<FolderLayer> kFixtureTable = {
    {"low", 0}, {"a", 1}, {"b", 1}, {"c", 1}, {"g", 1}, {"mid", 1}, {"top", 2}, {"fam/*", 1}, {"fam/base", 0},
};

fs::path WriteTree(const TreeCase& c) {
  const fs::path root = fs::path(ZV_BINARY_DIR) / "test-output" / "include-layers" / c.name;
  // Files left by an earlier run would be walked too and could add faults the case doesn't expect.
  fs::remove_all(root);
  for (const auto& [path, text] : c.files) {
    fs::create_directories((root / path).parent_path());
    // The temporary stream closes at the end of the statement, so each file is complete on disk
    // before the check reads it.
    std::ofstream(root / path) << text;
  }
  return root;
}

TEST(IncludeLayerCheck, FindsEachKindOfFaultOnASmallTree) {
  // A CMakeLists.txt with this line makes its folder a library folder. b/draw has none, so its
  // include counts for b, while g/part has one and stands apart from g. The x.cpp it names is in
  // none of the trees.
  const std::string lib = "zv_library(SOURCES x.cpp)\n";
  // Includes within one layer are fine until they form a circle: a may include mid, both on 1, and
  // fam/three may include fam/one. But fam/one and fam/two include each other, so that tree gives
  // exactly one fault.
  const std::vector<TreeCase> cases = {
      {"down_and_sideways",
       {{"low/CMakeLists.txt", lib},
        {"low/low.h", "#pragma once\n#include <vector>\n"},
        {"mid/CMakeLists.txt", lib},
        {"mid/mid.h", "#include \"low/low.h\"\n// #include \"top/top.h\" (a comment, not an include)\n"},
        {"a/CMakeLists.txt", lib},
        {"a/a.cpp", "#include \"mid/mid.h\"\n#include \"a_internal.h\"\n"},
        {"a/a_internal.h", "#include \"low/low.h\"\n"},
        {"top/CMakeLists.txt", lib},
        {"top/top.cpp", "#include \"a/a_internal.h\"\n#include \"low/low.h\"\n"}},
       {}},
      {"reaching_up",
       {{"low/CMakeLists.txt", lib},
        {"low/low.cpp", "#include \"low/low.h\"\n#include \"top/top.h\"\n"},
        {"low/low.h", ""},
        {"top/CMakeLists.txt", lib},
        {"top/top.h", "#include \"low/low.h\"\n"}},
       // The upward include also closes a circle with the downward one.
       {"low/low.cpp:2 includes top/top.h: low (layer 0) reaches up to top (layer 2)",
        "folders include each other: low top"}},
      {"reaching_up_by_relative_path_and_angle_brackets",
       {{"low/CMakeLists.txt", lib},
        {"low/low.cpp", "#include \"../top/top.h\"\n# include <top/top.h>\n"},
        {"top/CMakeLists.txt", lib},
        {"top/top.h", ""}},
       {"low/low.cpp:1 includes ../top/top.h: low (layer 0) reaches up", "low/low.cpp:2 includes top/top.h"}},
      {"two_folders_of_one_layer",
       {{"a/CMakeLists.txt", lib},
        {"a/a.h", "#include \"low/low.h\"\n"},
        {"a/a.cpp", "#include \"b/b.h\"\n"},
        {"b/CMakeLists.txt", lib},
        {"b/b.h", ""},
        {"b/draw/b_draw.cpp", "#include \"a/a.h\"\n"},
        {"low/CMakeLists.txt", lib},
        {"low/low.h", ""}},
       {"folders include each other: a b\n    a -> b: a/a.cpp:1 includes b/b.h\n"
        "    b -> a: b/draw/b_draw.cpp:1 includes a/a.h"}},
      {"circle_of_three",
       {{"a/CMakeLists.txt", lib},
        {"a/a.h", "#include \"b/b.h\"\n"},
        {"b/CMakeLists.txt", lib},
        {"b/b.h", "#include \"c/c.h\"\n"},
        {"c/CMakeLists.txt", lib},
        {"c/c.h", "#include \"a/a.h\"\n"}},
       {"folders include each other: a b c"}},
      {"library_folders_inside_one_folder",
       {{"g/CMakeLists.txt", lib},
        {"g/g.h", "#include \"g/part/part.h\"\n"},
        {"g/part/CMakeLists.txt", lib},
        {"g/part/part.h", "#include \"g/g.h\"\n"}},
       {"library folders include each other: g g/part"}},
      {"command_families",
       {{"fam/base/CMakeLists.txt", lib},
        {"fam/base/base.h", ""},
        {"fam/one/CMakeLists.txt", lib},
        {"fam/one/one.h", "#include \"fam/base/base.h\"\n#include \"fam/two/two.h\"\n"},
        {"fam/two/CMakeLists.txt", lib},
        {"fam/two/two.h", "#include \"fam/one/one.h\"\n"},
        {"fam/three/CMakeLists.txt", lib},
        {"fam/three/three.h", "#include \"fam/base/base.h\"\n#include \"fam/one/one.h\"\n"}},
       {"folders include each other: fam/one fam/two"}},
      {"folders_the_table_does_not_place",
       {{"stray/CMakeLists.txt", lib},
        {"stray/stray.h", "#include \"low/low.h\"\n"},
        {"low/CMakeLists.txt", lib},
        {"low/low.h", ""},
        {"loose.h", ""}},
       {"loose.h: outside every library folder", "library folder stray has no layer in the table"}},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> faults = CheckIncludeLayers(WriteTree(c), kFixtureTable);
    // Fatal, because the loop below indexes faults by the expected count. It also catches extra
    // faults, which the pairwise comparison would miss.
    ASSERT_EQ(faults.size(), c.faults.size()) << Joined(faults);
    // Compared by position, so a change in the order of reporting fails here even when the faults
    // are the same.
    for (size_t i = 0; i < c.faults.size(); ++i) EXPECT_THAT(faults[i], HasSubstr(c.faults[i])) << Joined(faults);
  }
}

TEST(IncludeLayerCheck, TableLinesNeedAFolderAndALayer) {
  const fs::path dir = fs::path(ZV_BINARY_DIR) / "test-output" / "include-layers";
  // This test may run alone, before any fixture tree has made the folder; an ofstream doesn't
  // create missing folders.
  fs::create_directories(dir);
  struct Row {
    const char* text;
    bool ok;
    // Looked at only when ok is true.
    size_t rows;
  };
  // Accepted: blank lines, whole-line comments and a comment after the layer, so the second text
  // gives 2 rows. Refused: a missing layer, a word for a number, a negative layer and a third
  // field.
  for (const Row& r : {Row{"# only a comment\n\n", true, 0}, Row{"a 0\nb/* 3 # families\n", true, 2},
                       Row{"a\n", false, 0}, Row{"a one\n", false, 0}, Row{"a -1\n", false, 0},
                       Row{"a 1 2\n", false, 0}}) {
    SCOPED_TRACE(r.text);
    // Opening truncates, so each round's file holds its own text alone.
    std::ofstream(dir / "table.txt") << r.text;
    std::vector<FolderLayer> table;
    std::string error;
    EXPECT_EQ(ReadLayerTable(dir / "table.txt", &table, &error), r.ok) << error;
    if (r.ok) {
      EXPECT_EQ(table.size(), r.rows);
    } else {
      EXPECT_THAT(error, HasSubstr("table.txt:1:"));
    }
  }
  std::vector<FolderLayer> table;
  std::string error;
  // A file that can't be opened is an error, unlike one with only comments, which reads as an
  // empty table.
  EXPECT_FALSE(ReadLayerTable(dir / "missing.txt", &table, &error));
}

}  // namespace
