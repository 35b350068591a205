// The quick-save ring: order, wrap at 45 entries, one push per page, the
// entries the slot commands address, and the ring file.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "files/files.h"
#include "page_fixture.h"
#include "script/save/snapshot.h"
#include "sound/sound.h"

namespace {

// Marks the current snapshot so an entry can be told apart.
void Capture(uint32_t mark) {
  CurrentPageSnapshot[40797 + 500] = mark;
  CurrentPageSnapshotValid = 1;
}
uint32_t MarkOf(int index) { return QuickSaveRing.entries[index][40797 + 500]; }

TEST_F(PageTest, RingKeepsOnePushPerPageOldestFirstAndWraps) {
  EXPECT_EQ(StoreSnapshotInRing(0), -1);  // nothing captured yet
  for (uint32_t i = 0; i < 45; ++i) {
    Capture(i);
    ASSERT_EQ(StoreSnapshotInRing(0), static_cast<int>(i));
    EXPECT_EQ(StoreSnapshotInRing(0), -1);  // a second push on the page is refused
    QuickSaveRing.pushed = 0;               // the next page
  }
  EXPECT_EQ(QuickSaveRing.count, 45);
  Capture(45);
  EXPECT_EQ(StoreSnapshotInRing(0), 44);  // the oldest went, the new one is last
  EXPECT_EQ(QuickSaveRing.count, 45);
  EXPECT_EQ(MarkOf(0), 1u);
  EXPECT_EQ(MarkOf(44), 45u);
  // The slot commands count from the newest.
  SaveTime t{};
  ASSERT_TRUE(TheSaveRingHooks.entryTime(0, &t));
  EXPECT_NE(t.wMonth, 0);
  EXPECT_EQ(TheSaveRingHooks.snapshotOf(0)[40797 + 500], 45u);
  EXPECT_EQ(TheSaveRingHooks.snapshotOf(44)[40797 + 500], 1u);
  EXPECT_EQ(TheSaveRingHooks.snapshotOf(45), nullptr);
  // A push behind a loaded entry drops the entries after it.
  TheSaveRingHooks.loaded(2);  // entry 42
  EXPECT_EQ(QuickSaveRing.position, 43);
  EXPECT_EQ(QuickSaveRing.pushed, -1);
  QuickSaveRing.pushed = 0;
  Capture(99);
  EXPECT_EQ(StoreSnapshotInRing(0), 43);
  EXPECT_EQ(QuickSaveRing.count, 44);
  // n > 0 overwrites an entry counted back from the position; never one outside.
  Capture(7);
  EXPECT_EQ(StoreSnapshotInRing(1), 43);
  EXPECT_EQ(MarkOf(43), 7u);
  EXPECT_EQ(StoreSnapshotInRing(45), -1);
}

TEST_F(PageTest, RingPushFlagFollowsThePages) {
  ASSERT_TRUE(Start("IPageStart 1, 0\r\nISave 0x800000\r\nISave 0x800000\r\nIQSaveCtrl 16, 40\r\n"
                    "IPageStart 2, 1\r\nISave 0x800000\r\nIQSaveCtrl 16, 41\r\n"
                    "IPageStart 3, 0\r\nISave 0x800000\r\nIQSaveCtrl 16, 42\r\nIQSaveCtrl 48, 43\r\n"));
  PageIndexAttributes[2] = 1;  // page 2 continues page 1: no new push
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(GlobalRegisters[40], 1);
  EXPECT_EQ(GlobalRegisters[41], 1);
  EXPECT_EQ(GlobalRegisters[42], 2);
  EXPECT_EQ(GlobalRegisters[43], 1);
}

TEST_F(PageTest, RingControlKeepsPositionInsideTheCount) {
  QuickSaveRing.count = 10;
  QuickSaveRing.position = 8;
  CmdIQSaveCtrl("17, 5");
  EXPECT_EQ(QuickSaveRing.count, 5);
  EXPECT_EQ(QuickSaveRing.position, 5);
  CmdIQSaveCtrl("33, 9");  // past the count: no change
  EXPECT_EQ(QuickSaveRing.position, 5);
  CmdIQSaveCtrl("33, -1");
  EXPECT_EQ(QuickSaveRing.position, 0);
  CmdIQSaveCtrl("145, 12");
  CmdIQSaveCtrl("144, 44");
  EXPECT_EQ(GlobalRegisters[44], 12);
  CmdIQSaveCtrl("0");
  EXPECT_EQ(QuickSaveRing.count, 0);
}

// A ring file as another build would have written it, with a payload edit.
std::vector<uint8_t> RingFile(int32_t count, int32_t position, uint32_t mark) {
  std::vector<uint8_t> f(kQuickSaveRingFileSize + 16, 0);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  put(12 + 4 * (40797 + 500), mark);  // entry 0's marked register
  put(9633792, static_cast<uint32_t>(count));
  put(9633796, static_cast<uint32_t>(position));
  uint32_t sum = 0;
  for (size_t at = 12; at < kQuickSaveRingFileSize - 8; at += 4) {
    uint32_t v;
    std::memcpy(&v, &f[at], 4);
    sum += v;
  }
  put(0, sum);  // the magic of the initial ring record is eight zero bytes
  MakeSaltSeed(0);
  uint32_t size = kQuickSaveRingFileSize - 8;
  EXPECT_EQ(ScrambleBuffer(f.data(), &size, 0), 1);
  f.resize(size);
  return f;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(PageTest, RingFileIsTakenAndDeletedButAFileItRefusesIsKept) {
  const std::string path = dir_ + "/00.";  // the initial empty record: "00." in the game folder
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool taken;
  };
  std::vector<Case> cases;
  cases.push_back({"valid", RingFile(3, 2, 0xABCD), true});
  cases.push_back({"count past the ring", RingFile(46, 2, 1), false});
  cases.push_back({"position past the count", RingFile(3, 4, 1), false});
  auto flipped = RingFile(3, 2, 1);
  flipped[1000] ^= 1;
  cases.push_back({"damaged", flipped, false});
  auto shorter = RingFile(3, 2, 1);
  shorter.pop_back();
  cases.push_back({"one byte short", shorter, false});
  for (const Case& c : cases) {
    QuickSaveRing.count = 9;
    WriteFile(path, c.bytes);
    host::ClearPathCache();
    EXPECT_EQ(ReadQuickSaveRingFile(), c.taken ? 1 : 0) << c.name;
    EXPECT_EQ(std::filesystem::exists(path), !c.taken) << c.name;
    EXPECT_EQ(QuickSaveRing.count, c.taken ? 3 : 0) << c.name;
    if (c.taken) {
      EXPECT_EQ(QuickSaveRing.position, 2);
      EXPECT_EQ(MarkOf(0), 0xABCDu);
    }
  }
  std::filesystem::remove(path);
  QuickSaveRing.count = 4;
  EXPECT_EQ(ReadQuickSaveRingFile(), 0);  // no file: an empty ring
  EXPECT_EQ(QuickSaveRing.count, 0);
}

}  // namespace

namespace {

TEST_F(PageTest, MusicRecordTakesTheCatalogueKeyOfTheFileFound) {
  std::filesystem::create_directories(dir_ + "/Sound");
  std::ofstream(dir_ + "/Sound/bgm01.ogg") << "x";
  host::ClearPathCache();
  SoundFormatLevels[kSoundClassBgm] = 4;
  // Found under Sound with the ogg extension, but not catalogued: no record,
  // so a restored page plays no music.
  CmdIMPlay("2, \"bgm01\", 10, 20, -100, -200");
  EXPECT_EQ(CurrentMusicRecord.key, 0);
  EXPECT_EQ(BgmState.kind, kSoundOgg);
  EXPECT_EQ(BgmState.perKind[kSoundOgg].loopEnd, 20);
  CmdIFileSet("4, \"Sound\\bgm01.ogg\"");
  EXPECT_EQ(SetCurrentMusicRecord("bgm01.wav", 2, 10, 20, -100, -200), kSoundOgg);
  EXPECT_EQ(CurrentMusicRecord.key, 5);
  EXPECT_EQ(CurrentMusicRecord.kind, kSoundOgg);
  EXPECT_EQ(CurrentMusicRecord.volumeRight, -200);
  uint32_t words[kPageSnapshotWords] = {};
  CaptureMusicBlock(words);  // the sound manager's block of the snapshot
  EXPECT_EQ(words[0], 5u);
  EXPECT_EQ(words[2], 2u);
  CmdIMStop("0");
  EXPECT_EQ(CurrentMusicRecord.key, 0);
  EXPECT_EQ(SetCurrentMusicRecord("nothing", 0, 0, 0, 0, 0), 0);
}

}  // namespace
