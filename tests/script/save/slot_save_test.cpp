/*
 * Drives WriteSlotSave and ReadSlotSave directly, inside the test process, with random words in
 * the shared CurrentPageSnapshot as the page to save. The fixture fills that snapshot and reaches
 * the slot files behind the engine's back, so that tests can compare, damage and replace them. The
 * path cache has to be cleared whenever a file changes that way. The last test forks writers and
 * kills them in the middle of saving.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/files.h"
#include "platform/host/host.h"
#include "script/save/save.h"
#include "save_folder.h"

namespace {

class SlotSave : public SaveFolderTest {
 protected:
  // The same seed always gives the same words, so a test can tell from a loaded snapshot which
  // fill it came from. Without the valid flag WriteSlotSave refuses.
  void FillSnapshot(uint32_t seed) {
    std::mt19937 rng(seed);
    for (uint32_t& w : CurrentPageSnapshot) w = rng();
    CurrentPageSnapshotValid = 1;
  }
  std::string FilePath(int slot) {
    char path[260];
    BuildSaveFilePath(path, nullptr, slot, 0);
    std::string real;
    host::ClearPathCache();
    host::ResolveForWrite(dir_, path, &real);
    return real;
  }
  std::vector<uint8_t> Read(int slot) {
    std::vector<uint8_t> b;
    host::ReadWholeFile(FilePath(slot), &b);
    return b;
  }
  void Write(int slot, const std::vector<uint8_t>& b) {
    std::ofstream(FilePath(slot), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    host::ClearPathCache();
  }
};

TEST_F(SlotSave, RoundTripAndLayout) {
  FillSnapshot(1);
  std::vector<uint32_t> saved(CurrentPageSnapshot, CurrentPageSnapshot + kPageSnapshotWords);
  ASSERT_EQ(WriteSlotSave(10), 1);
  std::vector<uint8_t> f = Read(10);
  ASSERT_EQ(f.size(), 214100u);
  EXPECT_NE(FilePath(10).find("/Save/Qz7m_s0A.dat"), std::string::npos);
  // Scrambled whole: the snapshot's words do not show in the file.
  EXPECT_NE(std::memcmp(f.data() + 24, saved.data(), 64), 0);
  SaveTime t{};
  std::vector<uint32_t> loaded(kPageSnapshotWords);
  ASSERT_EQ(ReadSlotSave(10, &t, loaded.data()), 1);
  EXPECT_EQ(loaded, saved);
  EXPECT_EQ(t.wYear, SlotSaveTimes[10].wYear);
  EXPECT_NE(t.wMonth, 0);
  // The plain layout: checksum of the snapshot words, time, magic.
  std::vector<uint8_t> plain = f;
  // Unscrambling works in place; `size` goes in as the file's length and comes back 8 lower,
  // without the trailer.
  plain.resize(f.size() + 16);
  uint32_t size = 214100;
  ASSERT_EQ(UnscrambleBuffer(plain.data(), &size), 1);
  ASSERT_EQ(size, 214092u);
  uint32_t sum = 0;
  for (uint32_t w : saved) sum += w;
  uint32_t stored;
  std::memcpy(&stored, plain.data(), 4);
  EXPECT_EQ(stored, sum);
  EXPECT_EQ(std::memcmp(plain.data() + 16, "QZ7MS100", 8), 0);
  EXPECT_EQ(std::memcmp(plain.data() + 24, saved.data(), saved.size() * 4), 0);
}

TEST_F(SlotSave, RefusesWhatALoadCouldNotRestore) {
  EXPECT_EQ(WriteSlotSave(0), 0);  // nothing captured yet
  FillSnapshot(2);
  EXPECT_EQ(WriteSlotSave(-1), 0);
  EXPECT_EQ(WriteSlotSave(0x10000), 0);
  EXPECT_EQ(ReadSlotSave(-5, nullptr, nullptr), 0);
  // Nothing was written under the global save's name either.
  std::string real;
  EXPECT_EQ(host::ResolveExisting(dir_, "Qz7m_gbl.dat", &real), host::ResolveResult::Missing);
}

TEST_F(SlotSave, DamagedFilesAreRejectedAndLeftAlone) {
  FillSnapshot(3);
  ASSERT_EQ(WriteSlotSave(1), 1);
  const std::vector<uint8_t> good = Read(1);
  std::vector<std::vector<uint8_t>> bad(5, good);
  bad[0].pop_back();               // short
  bad[1].push_back(0);             // long
  bad[2][1000] ^= 0x10;            // tampered body
  bad[3][214100 - 3] ^= 0x01;      // tampered trailer
  bad[4] = std::vector<uint8_t>(); // empty
  for (size_t i = 0; i < bad.size(); ++i) {
    Write(1, bad[i]);
    // The marker value shows that a refused read leaves the caller's buffer alone.
    std::vector<uint32_t> out(kPageSnapshotWords, 0xAAAAAAAAu);
    EXPECT_EQ(ReadSlotSave(1, nullptr, out.data()), 0) << i;
    EXPECT_EQ(out[0], 0xAAAAAAAAu) << i;
    EXPECT_EQ(Read(1), bad[i]) << i;
  }
  // A new magic makes older files invalid.
  Write(1, good);
  EXPECT_EQ(ReadSlotSave(1, nullptr, nullptr), 1);
  SetSaveFileNames(1, "Save", "Qz7m_s", "dat", "NEW");
  EXPECT_EQ(ReadSlotSave(1, nullptr, nullptr), 0);
}

// Killing the writer at any moment leaves the old or the new file, whole.
TEST_F(SlotSave, SurvivesBeingKilledWhileSaving) {
  FillSnapshot(100);
  ASSERT_EQ(WriteSlotSave(7), 1);
  std::mt19937 rng(42);
  int sawNew = 0;
  for (int round = 0; round < 200; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (uint32_t i = 0;; ++i) {
        // The child's first save uses seed 101, then 100 and 101 take turns. The loop has no end,
        // so the child never runs on into the test's own checks.
        FillSnapshot(100 + ((i + 1) & 1));
        WriteSlotSave(7);
      }
    }
    usleep(200 + rng() % 30000);
    kill(pid, SIGKILL);
    // Waiting for the child makes sure that no writer is left when the file is read.
    waitpid(pid, nullptr, 0);
    host::ClearPathCache();
    std::vector<uint32_t> out(kPageSnapshotWords);
    ASSERT_EQ(ReadSlotSave(7, nullptr, out.data()), 1) << "round " << round;
    // The first word tells which seed's snapshot is in the file.
    std::mt19937 a(100), b(101);
    uint32_t first = out[0];
    uint32_t fa = a(), fb = b();
    ASSERT_TRUE(first == fa || first == fb) << round;
    // The parent saved only seed 100, so a 101 proves that a child's save reached the slot;
    // without one the rounds would have tested nothing.
    if (first == fb) ++sawNew;
  }
  // Temporary files of killed writers may remain; the save itself is whole.
  EXPECT_GT(sawNew, 0);
}

}  // namespace
