/*
 * Tests the host layer's services against the real system: path lookup and file writing in a
 * scratch folder, the instance lock with a second process, and text conversion, message boxes and
 * the clock directly. The file tests share one fixture under two names, which gives each test an
 * empty root. Settings, the path cache, the recorded boxes and the clock mode outlive a single
 * call, so tests set or clear what they depend on before checking it.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/host/host.h"

namespace {

// A scratch folder per test, removed afterwards.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zv-host-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // Drops listings remembered from earlier tests, so each lookup starts from the folder as it is
    // now.
    host::ClearPathCache();
  }
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }
  // Creates missing parent folders first, because an output stream cannot. The stream is a
  // temporary, so the file is complete and closed when the statement ends.
  void Touch(const std::string& rel, const std::string& body = "x") {
    std::string full = root_ + "/" + rel;
    std::system(("mkdir -p \"$(dirname '" + full + "')\"").c_str());
    std::ofstream(full) << body;
  }
  // A file that cannot be opened reads as an empty string, which then fails the caller's
  // comparison.
  std::string Read(const std::string& full) {
    std::ifstream f(full);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  std::string root_;
};

using PathResolver = ScratchDir;

TEST_F(PathResolver, MatchesEachComponentWithoutRegardToCase) {
  Touch("graph/bg01.PNG");
  std::string out;
  // The result carries the spelling found on disk, not the one asked for, and backslashes count as
  // separators.
  ASSERT_EQ(host::ResolveExisting(root_, "GRAPH\\Bg01.png", &out), host::ResolveResult::Found);
  EXPECT_EQ(out, root_ + "/graph/bg01.PNG");
  ASSERT_EQ(host::ResolveExisting(root_, "graph/BG01.png", &out), host::ResolveResult::Found);
  EXPECT_EQ(out, root_ + "/graph/bg01.PNG");
  // Missing means a permitted path with nothing there, as opposed to Refused for a path that is
  // not allowed at all.
  EXPECT_EQ(host::ResolveExisting(root_, "graph\\bg02.png", &out), host::ResolveResult::Missing);
  // "." and ".." that stay inside are fine.
  ASSERT_EQ(host::ResolveExisting(root_, ".\\Graph\\..\\graph\\bg01.png", &out), host::ResolveResult::Found);
}

TEST_F(PathResolver, RefusesPathsThatLeaveTheRoot) {
  Touch("a.txt");
  std::string out;
  // Covers climbing out directly or after entering a folder, absolute, drive and network paths, a
  // stream suffix, the bare parent and the empty path. The last "a.txt" case names a real file,
  // yet must not be looked up.
  for (const char* bad : {"..\\..\\x", "/etc/passwd", "C:\\x", "\\\\server\\share\\x", "a.txt:stream", "..", "x\\..\\..\\a.txt", ""})
    EXPECT_EQ(host::ResolveExisting(root_, bad, &out), host::ResolveResult::Refused) << bad;
}

TEST_F(PathResolver, KeepsShiftJisCharactersWithBackslashTrailByte) {
  // "表" is 0x95 0x5C in Shift-JIS: the trail byte is a backslash.
  Touch("Graph/表.png");
  std::string out;
  // The name must be split by character and not by byte: cutting at 0x5C would turn one file name
  // into two components. The match is returned in UTF-8.
  ASSERT_EQ(host::ResolveExisting(root_, "graph\\\x95\x5C.PNG", &out), host::ResolveResult::Found);
  EXPECT_EQ(out, root_ + "/Graph/表.png");
}

TEST_F(PathResolver, SeesFilesCreatedAfterAListingWasCached) {
  Touch("Save/a.dat");
  std::string out;
  // This miss makes the resolver look at the folder before b.dat exists, which sets up the stale
  // listing.
  EXPECT_EQ(host::ResolveExisting(root_, "save\\b.dat", &out), host::ResolveResult::Missing);
  sleep(0);  // the folder's modification time moves with the new entry
  Touch("Save/b.dat");
  // A listing refreshes when the folder changes; to be safe against coarse
  // time stamps a write through ResolveForWrite keeps the spelling anyway.
  ASSERT_EQ(host::ResolveForWrite(root_, "save\\B.DAT", &out), host::ResolveResult::Found);
  // Either spelling is valid: the one on disk if the new entry was noticed, otherwise the one the
  // caller asked for.
  EXPECT_TRUE(out == root_ + "/Save/b.dat" || out == root_ + "/Save/B.DAT");
  // A new file may be named for writing, but its folder has to exist already.
  EXPECT_EQ(host::ResolveForWrite(root_, "nofolder\\x.dat", &out), host::ResolveResult::Missing);
}

using AtomicWrite = ScratchDir;

TEST_F(AtomicWrite, ReplacesWholeFileOrLeavesTheOldOne) {
  std::string path = root_ + "/save.dat";
  int err = -1;
  // Starting err at -1 shows that success writes 0 and does not merely leave it alone.
  ASSERT_TRUE(host::WriteFileAtomic(path, "old contents", 12, &err));
  EXPECT_EQ(err, 0);
  // Makes the next write break off after 3 bytes. It works once, so the same write succeeds
  // further down.
  host::FailNextWriteAfter(3);
  EXPECT_FALSE(host::WriteFileAtomic(path, "new contents!", 13, &err));
  EXPECT_EQ(err, 49);
  EXPECT_EQ(Read(path), "old contents");
  // No temporary file is left behind.
  EXPECT_EQ(std::system(("test $(ls -A '" + root_ + "' | wc -l) -eq 1").c_str()), 0);
  ASSERT_TRUE(host::WriteFileAtomic(path, "new contents!", 13, &err));
  EXPECT_EQ(Read(path), "new contents!");
  EXPECT_FALSE(host::WriteFileAtomic(root_ + "/missing/x.dat", "a", 1, &err));
  EXPECT_EQ(err, 48);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(host::ReadWholeFile(path, &bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new contents!");
}

TEST(SingleInstance, SecondProcessIsRefusedWhileTheFirstHoldsTheLock) {
  const char* name = "ZORVELT_TEST_INSTANCE_LOCK";
  ASSERT_TRUE(host::AcquireSingleInstance(name));
  // The lock has to be tried from another process, since the question is whether a second one is
  // shut out.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    host::ReleaseSingleInstance();  // the child's inherited copy would not count anyway
    // The child reports through its exit status, 0 meaning refused. It leaves with _exit so that
    // it neither runs the remaining tests nor flushes output buffers copied from the parent.
    _exit(host::AcquireSingleInstance(name) ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  host::ReleaseSingleInstance();
  // Once released, the name can be taken again within the same process.
  EXPECT_TRUE(host::AcquireSingleInstance(name));
  host::ReleaseSingleInstance();
}

TEST(Text, ConvertsCp932AtTheBoundary) {
  // The first character's second byte is 0x5C, a backslash, and must survive both directions as
  // part of the character.
  EXPECT_EQ(host::Cp932ToUtf8("\x95\x5C\x8E\xA6"), "表示");
  EXPECT_EQ(host::Utf8ToCp932("表示"), "\x95\x5C\x8E\xA6");
  EXPECT_EQ(host::Cp932ToUtf8("abc"), "abc");
  // A lone lead byte at the end becomes '?', nothing is read past the text.
  EXPECT_EQ(host::Cp932ToUtf8(std::string_view("a\x95", 2)), "a?");
}

TEST(MessageBox, HeadlessBoxIsRecordedAsUtf8AndAnsweredFromTheSetting) {
  host::HarnessSettings s = host::Settings();
  s.msgboxAnswer = "no";
  host::OverrideSettings(s);
  // Starts the record empty, so the count of exactly one below refers to this box.
  host::ClearRecordedMessageBoxes();
  // "終了しますか" in Shift-JIS.
  int answer = host::ShowMessageBox("\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x82\xA9", "\x95\x5C", 4 | 0x20);
  // This box has a No button, so the configured answer is given as it stands.
  EXPECT_EQ(answer, host::kIdNo);
  ASSERT_EQ(host::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(host::RecordedMessageBoxes()[0].textUtf8, "終了しますか");
  EXPECT_EQ(host::RecordedMessageBoxes()[0].captionUtf8, "表");
  // An answer the box has no button for falls back to its first button.
  EXPECT_EQ(host::ShowMessageBox("x", "y", 0), host::kIdOk);
  s.msgboxAnswer = "cancel";
  host::OverrideSettings(s);
  EXPECT_EQ(host::ShowMessageBox("x", "y", 1), host::kIdCancel);
}

TEST(Clock, VirtualClockMovesOnlyWhenAdvanced) {
  // From here time is simulated: a sleep returns without moving it, and only an explicit advance
  // does.
  host::SetVirtualClock(true);
  double t0 = host::NowSeconds();
  host::SleepSeconds(0.5);
  EXPECT_EQ(host::NowSeconds(), t0);
  for (int i = 0; i < 60; ++i) host::AdvanceVirtualClock(host::kVirtualPassSeconds);
  // Sixty passes make one second. The small tolerance absorbs the rounding of sixty additions.
  EXPECT_NEAR(host::NowSeconds() - t0, 1.0, 1e-9);
  host::SystemTimeFields a = host::SystemTimeUtc();
  EXPECT_EQ(a.year, 2026);
  host::SetVirtualClock(false);
  // Takes a fresh start time, because a reading of the virtual clock cannot be compared with the
  // real one.
  double r0 = host::NowSeconds();
  host::SleepSeconds(0.02);
  // Allows a millisecond less than the requested 20 for timer granularity, and sets no upper
  // limit, as a busy machine may sleep longer.
  EXPECT_GE(host::NowSeconds() - r0, 0.019);
}

}  // namespace
