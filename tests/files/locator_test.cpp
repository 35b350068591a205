/*
 * Checks how a resource name and a category turn into a path, how load errors are reported, and
 * how the path helpers treat double-byte names. The Locator tests search an open archive, loose
 * files in the game folder and, once SetAltFolder has run, a second folder; some then pass the
 * path to Load to show that it opens. The Reporting tests install counting hooks and read back the
 * message boxes the host recorded.
 */
#include "file_fixture.h"

namespace {

// `pic` exists at the root as .bmp and in Graph as .png with different contents, so a test can
// tell which candidate won. `alt/Graph/z.png` stays out of the search until a test calls
// SetAltFolder.
class Locator : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    Write("Qz7m_Grp.fpk", BuildArchive("Graph\\", {{"bg01.png", ToBytes("png")}, {"sec.png", ToBytes("s"), true}}));
    ASSERT_EQ(OpenArchive("Qz7m_Grp.fpk", 0), 1);
    Write("Script/start.qvs", "script");
    Write("pic.bmp", "root bmp");
    Write("Graph/pic.png", "graph png");
    Write("alt/Graph/z.png", "alt");
  }
};

// `path` is compared on a miss too: `missing` in Dat returns 0 but leaves `Dat\missing.FBX`, while
// `bg01` in Nothing leaves the name as given.
struct LocateCase {
  const char* name;
  const char* category;
  uint32_t flags;
  int result;
  const char* path;
  uint32_t found;
};

TEST_F(Locator, Candidates) {
  const LocateCase cases[] = {
      {"bg01", "Graph", kLocateDefault, 1, "Graph\\bg01.PNG", kFoundByCategory | kFoundInArchive},
      {"Script\\start.qvs", "Script", kLocateDefault, 1, "Script\\start.qvs", 0},
      {"start", "script", kLocateDefault, 1, "Script\\start.QVS", kFoundByCategory},
      // The name's own extension gives way to the rows' ones: ".BMP" is tried
      // at the root before any folder.
      {"pic.png", "Graph", kLocateDefault, 1, "pic.BMP", kFoundByCategory},
      {"bg01", "Nothing", kLocateDefault, 0, "bg01", 0},
      {"sec", "Graph", kLocateDefault, 1, "Graph\\sec.PNG", kFoundByCategory | kFoundInArchive | kFoundScrambled},
      {"missing", "Dat", kLocateDefault, 0, "Dat\\missing.FBX", 0},
      // Drive letters and paths from the root lie outside every folder.
      {"C:\\Graph\\pic.png", "Graph", kLocateDefault, 0, "C:\\Graph\\pic.png", 0},
      {"\\Graph\\pic.png", "Graph", kLocateDefault, 0, "\\Graph\\pic.png", 0},
      {"..\\secret.txt", "None", kLocateDefault, 0, "..\\secret.txt", 0},
      {"Graph\\..\\pic.bmp", "None", kLocateDefault, 1, "Graph\\..\\pic.bmp", 0},
  };
  for (const LocateCase& c : cases) {
    // Both outputs start with values no row expects, so a call that returns without writing them
    // fails the comparison.
    char out[260] = "untouched";
    uint32_t found = 0xFFFF;
    EXPECT_EQ(LocateResourceFile(out, sizeof(out), &found, c.name, c.category, c.flags), c.result) << c.name;
    EXPECT_STREQ(out, c.path) << c.name;
    EXPECT_EQ(found, c.found) << c.name;
  }
}

TEST_F(Locator, AltFolder) {
  char out[260];
  uint32_t found = 0;
  EXPECT_EQ(LocateResourceFile(out, sizeof(out), &found, "z", "Graph", kLocateDefault), 0);
  ASSERT_EQ(SetAltFolder("alt"), 1);
  EXPECT_EQ(LocateResourceFile(out, sizeof(out), &found, "z", "Graph", kLocateDefault), 1);
  EXPECT_STREQ(out, "Graph\\z.PNG");
  EXPECT_EQ(found, uint32_t(kFoundByCategory | kFoundInAltFolder));
  // `out` does not mention `alt`, so this passes only if the loader looks in the alternate folder
  // itself.
  EXPECT_EQ(Load(out), "alt");
  // Without the AltFolder flag a hit there does not count.
  EXPECT_EQ(LocateResourceFile(out, sizeof(out), &found, "z", "Graph", kLocateUseArchives | kLocateUseCategory), 0);
  // Disk-only search: the AltFolder pass finds it, as AltFolder + the candidate.
  EXPECT_EQ(LocateResourceFile(out, sizeof(out), &found, "z", "Graph", kLocateUseCategory | kLocateUseAltFolder), 1);
  EXPECT_STREQ(out, "alt\\Graph\\z.PNG");
  EXPECT_EQ(found, uint32_t(kFoundByCategory | kFoundInAltFolder));
  // A leading backslash gave a miss in Candidates, but here the name is appended to the alternate
  // folder: `alt` and `\Graph\z.png`. The extension keeps the lower case of the name.
  EXPECT_EQ(LocateResourceFile(out, sizeof(out), &found, "\\Graph\\z.png", "Graph", kLocateDefault), 1);
  EXPECT_STREQ(out, "alt\\Graph\\z.png");
}

TEST_F(Locator, DiskOnlySearchGivesALoadablePathInTheGameFolder) {
  char out[260];
  uint32_t found = 0;
  ASSERT_EQ(LocateResourceFile(out, sizeof(out), &found, "pic", "Graph", kLocateUseCategory), 1);
  EXPECT_EQ(std::string(out), std::string(GameFolder()) + "\\pic.BMP");
  EXPECT_EQ(Load(out), "root bmp");
}

TEST_F(Locator, OutPathIsCutAtACharacterBoundary) {
  char out[8];
  std::memset(out, 'x', sizeof(out));
  uint32_t found = 0;
  EXPECT_EQ(LocateResourceFile(out, 5, &found, "bg01", "Graph", kLocateDefault), 1);
  EXPECT_STREQ(out, "Grap");
  // "a" then two double-byte characters: four bytes fit, the second one not.
  EXPECT_EQ(LocateResourceFile(out, 5, &found, "a\x95\x5C\x95\x5C", "None", kLocateDefault), 0);
  EXPECT_STREQ(out, "a\x95\x5C");
  // A null name or a size of 0 is refused without touching the buffer, so `keep` still holds its
  // text at the end.
  char keep[4] = "abc";
  EXPECT_EQ(LocateResourceFile(keep, 4, &found, nullptr, "Graph", kLocateDefault), 0);
  EXPECT_EQ(LocateResourceFile(keep, 0, &found, "bg01", "Graph", kLocateDefault), 0);
  EXPECT_EQ(LocateResourceFile(nullptr, 4, &found, "bg01", "Graph", kLocateDefault), 0);
  EXPECT_STREQ(keep, "abc");
  std::string tooLong(300, 'a');
  EXPECT_EQ(LocateResourceFile(out, 8, &found, tooLong.c_str(), "Graph", kLocateDefault), 0);
}

TEST(ResourceCategoryTable, RowsAndEnd) {
  EXPECT_STREQ(ResourceCategoryTable[9].extension, ".PNG");
  EXPECT_STREQ(ResourceCategoryTable[33].extension, ".MPEG");
  EXPECT_STREQ(ResourceCategoryTable[42].folder, "Dat\\");
  EXPECT_STREQ(ResourceCategoryTable[kResourceCategoryRows].category, "");
}

// ReportError ------------------------------------------------------------------

int pauses = 0, closes = 0;
void CountPause(int p) { pauses += p; }
int CountClose() { return ++closes; }
const char* Caption() { return "Game Title"; }

class Reporting : public FileLayerTest {
 protected:
  void SetUp() override {
    // The base SetUp clears the hooks, so it has to run before they are installed. The counters
    // are globals and would otherwise carry over from the test before.
    FileLayerTest::SetUp();
    pauses = closes = 0;
    SetReportErrorHooks(CountPause, CountClose, Caption);
  }
};

TEST_F(Reporting, QuitShowsTheRelativeNamePausesAndCloses) {
  std::string name = std::string(GameFolder()) + "\\Dat\\x.dat";
  EXPECT_EQ(ReportError(1, kReportData, "Data Load Error:[%s]\n", name.c_str()), 1);
  ASSERT_EQ(host::RecordedMessageBoxes().size(), 1u);
  const auto& box = host::RecordedMessageBoxes()[0];
  EXPECT_EQ(box.textUtf8, "Data Load Error:[Dat\\x.dat]\n");
  EXPECT_EQ(box.captionUtf8, "Game Title");
  EXPECT_EQ(box.type, kMbSystemModal | kMbIconError);
  EXPECT_EQ(FatalErrorRaised, 1);
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(closes, 1);
}

TEST_F(Reporting, KindsDecideTheBox) {
  const struct {
    uint32_t kind;
    bool box;
  } kinds[] = {{0, false}, {4, false}, {0x1000000, false}, {0x10000000, false}, {0x10, true}, {0x1000, true}, {1, true}};
  // With a first argument of 0 neither the flag nor the hooks are touched, and the kind alone
  // decides on the box. The list is cleared each round so that the count belongs to one kind.
  for (const auto& k : kinds) {
    host::ClearRecordedMessageBoxes();
    EXPECT_EQ(ReportError(0, k.kind, "Sound Load Error:[%s]", "se01"), 0);
    EXPECT_EQ(host::RecordedMessageBoxes().size(), k.box ? 1u : 0u) << k.kind;
  }
  EXPECT_EQ(FatalErrorRaised, 0);
  EXPECT_EQ(pauses + closes, 0);
}

TEST_F(Reporting, FormatTakesOnlyTheName) {
  // Just `%%` and the first `%s` are expanded: `%d%n%x` comes out as plain text, `100%%` becomes
  // `100%`, and the second `%s` yields nothing because the name is already used up.
  ReportError(0, 0x10, "%d%n%x 100%% [%s] %s", "a.qvs");
  ASSERT_EQ(host::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(host::RecordedMessageBoxes()[0].textUtf8, "%d%n%x 100% [a.qvs] ");
  host::ClearRecordedMessageBoxes();
  std::string longName(3000, 'n');
  ReportError(0, 0x10, "[%s]", longName.c_str());
  EXPECT_EQ(host::RecordedMessageBoxes()[0].textUtf8.size(), 1023u);
  host::ClearRecordedMessageBoxes();
  ReportError(0, 0x10, "Calc Value Stack Overflow\n", nullptr);
  EXPECT_EQ(host::RecordedMessageBoxes()[0].textUtf8, "Calc Value Stack Overflow\n");
}

TEST_F(Reporting, QuitWithoutHooksStillStops) {
  SetReportErrorHooks(nullptr, nullptr, nullptr);
  // Kind 0 shows no box and no hook is set, yet the nonzero first argument still raises the flag.
  EXPECT_EQ(ReportError(1, 0, "silent", nullptr), 1);
  EXPECT_EQ(FatalErrorRaised, 1);
  EXPECT_TRUE(host::RecordedMessageBoxes().empty());
}

// Path helpers -------------------------------------------------------------------

TEST(PathHelpers, ExtensionAndFileName) {
  // The extension comes back without its dot. A file name starts after the last `\`, `/` or `:`,
  // so `C:bg.bmp` gives `bg.bmp`.
  const struct {
    const char* path;
    const char* extension;
    const char* file;
  } cases[] = {
      {"Graph\\bg01.png", "png", "bg01.png"},
      {"Graph.d\\file", "", "file"},
      {"a.b.c", "c", "a.b.c"},
      {".qvs", "", ".qvs"},
      {"C:bg.bmp", "bmp", "bg.bmp"},
      {"dir/x.txt", "txt", "x.txt"},
      {"x\\\x95\x5C.txt", "txt", "\x95\x5C.txt"},   // the trail byte 0x5C is no separator
      {"\x95\x5C", "", "\x95\x5C"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(GetPathExtension(c.path), c.extension) << c.path;
    EXPECT_STREQ(GetPathFileName(c.path), c.file) << c.path;
  }
  char buf[] = "Graph\\bg01.png";
  GetPathExtension(buf)[0] = 'b';  // callers write through it
  EXPECT_STREQ(buf, "Graph\\bg01.bng");
}

TEST(PathHelpers, LastSeparatorAndNormalize) {
  // A dot counts like a backslash here: `a\b.c` gives 3, the index of the dot, and not 1. A
  // separator that is the last character does not count, so `ab\` gives the start of the path.
  const struct {
    const char* path;
    int at;  // -1: the path itself
  } cases[] = {{"abc", -1}, {"a\\b.c", 3}, {"a\\\\b", 2}, {"ab\\", -1}, {"a..\\b", 3}, {"\x95\x5C" "b", -1}};
  for (const auto& c : cases) {
    const char* end = c.path + std::strlen(c.path);
    EXPECT_EQ(FindLastPathSeparator(end, c.path) - c.path, c.at < 0 ? 0 : c.at) << c.path;
  }
  char path[] = "a/b:c\x95\x5C/d";
  NormalizePathSeparators(path);
  // `/` and `:` both become `\`, while the double-byte character that ends in 0x5C stays whole.
  EXPECT_STREQ(path, "a\\b\\c\x95\x5C\\d");
  EXPECT_EQ(ComparePathNames("Graph/BG.png", "graph\\bg.PNG"), 0);
  // 0x41 and 0x61 are `A` and `a` on their own, but here they are trail bytes of two different
  // characters, so folding case must leave them alone.
  EXPECT_NE(ComparePathNames("\x83\x41", "\x83\x61"), 0);
}

}  // namespace
