/*
 * Feeds schedule text to the parser and checks the entries that come out: field order, separators,
 * range checks, title cutting, escapes and broken input. The in-memory tests build a Parsed from a
 * string, read its entries by index and let its destructor free them. The token routines are also
 * called directly, since their lengths must agree with what a copy writes. The last part works on
 * a temporary game folder and one database kept across loads, so entry counts add up from step to
 * step and the order of the loads matters.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "calendar/calendar_db.h"
#include "files/files.h"
#include "platform/host/host.h"

namespace {

// Owns the entries of one parse. The tests refer to it by name or pointer and do not copy it,
// because each copy's destructor would call CalFreeEntries on the same entries.
struct Parsed {
  // Must start zeroed: parsing appends after the entries already counted.
  CalendarDb db{};
  explicit Parsed(const std::string& text, uint32_t mask = 0x08000000) { CpdParseText(&db, text.c_str(), mask); }
  ~Parsed() { CalFreeEntries(&db); }
  const ScheduleEntry& operator[](int i) const { return db.entries[i]; }
  int count() const { return db.entryCount; }
};

// The 14 fields are flags, year, month, day, weekday, hour, minute, second, millisecond, three
// values, title and text. The weekday follows the day here, while SYSTEMTIME stores it before the
// day.
const char* kLine = "0x110, 2005, 3, 21, 1, 9, 30, 15, 250, 7, -8, 0x10, \"Title\", \"Body text\"\n";

TEST(ScheduleFile, FieldsOfOneEntry) {
  Parsed p(kLine);
  ASSERT_EQ(p.count(), 1);
  const ScheduleEntry& e = p[0];
  // The caller's mask is ORed into the flags read from the text: 0x110 | 0x08000000 = 0x08000110.
  EXPECT_EQ(e.flags, 0x08000110u);
  EXPECT_EQ(e.date.wYear, 2005);
  EXPECT_EQ(e.date.wMonth, 3);
  EXPECT_EQ(e.date.wDay, 21);
  EXPECT_EQ(e.date.wDayOfWeek, 1);
  EXPECT_EQ(e.date.wHour, 9);
  EXPECT_EQ(e.date.wMinute, 30);
  EXPECT_EQ(e.date.wSecond, 15);
  EXPECT_EQ(e.date.wMilliseconds, 250);
  EXPECT_EQ(e.value1, 7);
  EXPECT_EQ(e.value2, -8);
  EXPECT_EQ(e.value3, 16);
  EXPECT_STREQ(e.title, "Title");
  EXPECT_STREQ(e.text, "Body text");
}

TEST(ScheduleFile, SeparatorsLinesAndCommentsDoNotMatter) {
  Parsed commas(kLine);
  Parsed blanks("0x110 2005 3 21 1 9 30 15 250 7 -8 0x10 \"Title\" \"Body text\"");
  Parsed spread(
      "// leading comment\n0x110,\n2005, 3, 21, 1, 9, 30, 15, 250 // after the ninth field\n"
      "  7 , -8 ,0x10\r\n\"Title\"\n\"Body text\"\n");
  // Both variants are compared with the comma form, field by field, so one reference covers
  // blanks, line ends and comments between fields.
  for (const Parsed* p : {&blanks, &spread}) {
    ASSERT_EQ(p->count(), 1);
    const ScheduleEntry& a = (*p)[0];
    const ScheduleEntry& b = commas[0];
    EXPECT_EQ(a.flags, b.flags);
    // SYSTEMTIME is eight 16-bit members without padding, so comparing raw bytes is exact.
    EXPECT_EQ(0, std::memcmp(&a.date, &b.date, sizeof a.date));
    EXPECT_EQ(a.value1, b.value1);
    EXPECT_EQ(a.value2, b.value2);
    EXPECT_EQ(a.value3, b.value3);
    EXPECT_STREQ(a.title, b.title);
    EXPECT_STREQ(a.text, b.text);
  }
}

// The date fields are range checked: year 1 to 9999, a real month and day, weekday up to 7. One
// failing field drops the whole entry, as 29 February does in 2005 but not in 2004.
TEST(ScheduleFile, NumericFieldsAndChecks) {
  // Each line: one field changed; `ok` tells whether the entry survives.
  struct Case {
    const char* line;
    bool ok;
  } cases[] = {
      {"0xFFFFFFFF 2005 1 1 0 0 0 0 0 0 0 0 a b", true},
      {"0 2005 2 29 0 0 0 0 0 0 0 0 a b", false},
      {"0 2004 2 29 0 0 0 0 0 0 0 0 a b", true},
      {"0 2005 1 1 7 0 0 0 0 0 0 0 a b", true},
      {"0 2005 1 1 8 0 0 0 0 0 0 0 a b", false},
      {"0 0 1 1 0 0 0 0 0 0 0 0 a b", false},
      {"0 10000 1 1 0 0 0 0 0 0 0 0 a b", false},
      {"0 4294969301 1 1 0 0 0 0 0 0 0 0 a b", false},  // no wrap to 2005
      {"0 2005 13 1 0 0 0 0 0 0 0 0 a b", false},
      {"0 2005 x 1 0 0 0 0 0 0 0 0 a b", false},
  };
  for (const Case& c : cases) {
    Parsed p(c.line);
    EXPECT_EQ(p.count(), c.ok ? 1 : 0) << c.line;
  }
  // The hour has no range check and is cut to 16 bits: 70000 - 65536 = 4464. The value 0x80000000
  // keeps its bit pattern in a signed field, hence the cast in the comparison below.
  Parsed hour("0xFFFFFFFF 2005 1 1 0 70000 0 0 0 0x80000000 -1 0 a b");
  ASSERT_EQ(hour.count(), 1);
  EXPECT_EQ(hour[0].flags, 0xFFFFFFFFu);
  EXPECT_EQ(hour[0].date.wHour, 4464);
  EXPECT_EQ(static_cast<uint32_t>(hour[0].value1), 0x80000000u);
  EXPECT_EQ(hour[0].value2, -1);
}

TEST(ScheduleFile, TitlesAndTexts) {
  std::string forty(40, 'x');
  Parsed longTitle("0 2005 1 1 0 0 0 0 0 0 0 0 " + forty + " t");
  ASSERT_EQ(longTitle.count(), 1);
  // A title holds 32 bytes with its terminator, so 31 of the 40 characters remain.
  EXPECT_EQ(std::string(longTitle[0].title), std::string(31, 'x'));

  std::string kanji;  // 16 double-byte characters
  for (int i = 0; i < 16; ++i) kanji += "\x88\xa0";
  Parsed wide("0 2005 1 1 0 0 0 0 0 0 0 0 \"" + kanji + "\" t");
  ASSERT_EQ(wide.count(), 1);
  // The 32 bytes of text do not fit in 31, and a cut at 31 would split the last pair. The title
  // therefore ends after 15 whole characters, 30 bytes.
  EXPECT_EQ(std::strlen(wide[0].title), 30u);

  Parsed emptyText("0 2005 1 1 0 0 0 0 0 0 0 0 Name \"\"\n0 2005 1 1 0 0 0 0 0 0 0 0 \"\" \"\"");
  ASSERT_EQ(emptyText.count(), 2);
  EXPECT_STREQ(emptyText[0].text, "Name");  // the title stands in
  // With no title to stand in, the text pointer stays null, so readers must test it before use.
  EXPECT_EQ(emptyText[1].text, nullptr);

  Parsed escapes("0 2005 1 1 0 0 0 0 0 0 0 0 \"q\\\"x\" \"a\\nb\\tc\\\\\"");
  ASSERT_EQ(escapes.count(), 1);
  EXPECT_STREQ(escapes[0].title, "q\"x");
  // An escaped n becomes CR LF, two bytes, which the token length has to count as well.
  EXPECT_STREQ(escapes[0].text, "a\r\nb\tc\\");

  // A trail byte 0x5C is no backslash, and a bare token stops at a double-byte character.
  Parsed trail("0 2005 1 1 0 0 0 0 0 0 0 0 \"\x83\x5c\" ab\x88\xa0");
  ASSERT_EQ(trail.count(), 1);
  EXPECT_STREQ(trail[0].title, "\x83\x5c");
  EXPECT_STREQ(trail[0].text, "ab");
}

TEST(ScheduleFile, BadAndCutEntries) {
  Parsed skipBad(
      "0 2005 13 1 0 0 0 0 0 0 0 0 bad one\n"
      "0 2005 12 1 0 0 0 0 0 0 0 0 good one\n"
      "0 2005 12 2 0 0 0 0 0 0 0 0 cut");
  // The month 13 entry is dropped but all its fields are consumed, so the next one starts in step.
  // The last has only 13 fields and is not kept.
  ASSERT_EQ(skipBad.count(), 1);
  EXPECT_STREQ(skipBad[0].title, "good");

  // Fields beyond the 14th begin the next entry.
  Parsed extra("0 2005 1 1 0 0 0 0 0 0 0 0 a b 0 2005 1 2 0 0 0 0 0 0 0 0 c d");
  EXPECT_EQ(extra.count(), 2);

  // Ends inside a quote, after a lone backslash and after a lead byte without its trail. Only an
  // upper bound is checked, as the point is that parsing stops at the terminator.
  for (const char* cut : {"", "//", "\"", "0 2005 1 1 0 0 0 0 0 0 0 0 \"open", "0 2005 1 1 0 0 0 0 0 0 0 0 a \"b\\",
                          "0 2005 1 1 0 0 0 0 0 0 0 0 a \x88"}) {
    Parsed p(cut);
    EXPECT_LE(p.count(), 1) << cut;
  }
  Parsed open("0 2005 1 1 0 0 0 0 0 0 0 0 a \"open");
  ASSERT_EQ(open.count(), 1);
  EXPECT_STREQ(open[0].text, "open");
}

TEST(ScheduleFile, TokenLengths) {
  // Lengths include the terminator, so an empty quoted token needs 1 byte.
  EXPECT_EQ(CpdGetTokenLength("\"\""), 1);
  // a, CR, LF, b and the terminator make 5.
  EXPECT_EQ(CpdGetTokenLength("\"a\\nb\""), 5);
  EXPECT_EQ(CpdGetTokenLength("abc def"), 4);
  EXPECT_EQ(CpdGetTokenLength("-,x"), 2);  // the first character is always taken
  char buf[8];
  // The limit of 4 includes the terminator. The rest of the token and the blanks after it are
  // skipped, but the comma is left for the caller.
  const char* after = CpdCopyTokenLimited(buf, 4, "\"abcdef\"  , next");
  EXPECT_STREQ(buf, "abc");
  EXPECT_STREQ(after, ", next");
}

class ScheduleFolder : public testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's folder.
    root_ = std::filesystem::temp_directory_path() /
            ("zv_cpd_" + std::to_string(::getpid()) + "_" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "Dat");
    std::filesystem::create_directories(root_ / "Base" / "Dat");
    host::SetGameFolder(root_.string());
  }
  void TearDown() override {
    CalFreeEntries(&db_);
    std::filesystem::remove_all(root_);
  }
  void Write(const std::string& rel, const std::string& text) {
    // Binary mode keeps packed bytes unchanged, and the temporary stream closes at the end of the
    // statement, so the file is complete before a load.
    std::ofstream(root_ / rel, std::ios::binary) << text;
  }
  std::filesystem::path root_;
  CalendarDb db_{};
};

TEST_F(ScheduleFolder, SearchOrderAndExtensions) {
  std::snprintf(db_.subFolder, sizeof db_.subFolder, "Dat");
  EXPECT_EQ(CpdLoadFile(&db_, "RZ_Plan.CPD", 0x08000000), 0);
  // Found under the packed extension when the plain name is missing.
  std::string text = "0 2005 1 1 0 0 0 0 0 0 0 0 packed t";
  std::vector<uint8_t> packed = PackFileBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "CPD");
  Write("Dat/RZ_Plan.FBX", std::string(packed.begin(), packed.end()));
  EXPECT_EQ(CpdLoadFile(&db_, "RZ_Plan.CPD", 0x08000000), 1);
  ASSERT_EQ(db_.entryCount, 1);
  EXPECT_STREQ(db_.entries[0].title, "packed");

  // With a base folder an optional file stops at the base folder; others go on.
  std::snprintf(db_.baseFolder, sizeof db_.baseFolder, "Base");
  Write("Dat/RZ_PlanE.CPD", "0 2005 1 1 0 0 0 0 0 0 0 0 plain t");
  // The top bit of the mask marks the file as optional: the search ends in Base/Dat, although Dat
  // holds the file.
  EXPECT_EQ(CpdLoadFile(&db_, "RZ_PlanE.CPD", 0x82000000), 0);
  EXPECT_EQ(CpdLoadFile(&db_, "RZ_PlanE.CPD", 0x02000000), 1);
  Write("Base/Dat/RZ_PlanE.CPD", "");  // empty file: found, no entries
  EXPECT_EQ(CpdLoadFile(&db_, "RZ_PlanE.CPD", 0x82000000), 1);
  // One packed entry plus one plain entry; the empty file added none.
  EXPECT_EQ(db_.entryCount, 2);
  EXPECT_EQ(db_.entries[1].flags, 0x02000000u);
}

}  // namespace
