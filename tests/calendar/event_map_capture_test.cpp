// The sample game's map of the second day (the calendar's event map),
// headless, started straight at the map: the calendar reads its dates, the
// map fades and zooms in and the characters of the two events rise at their
// places; pointing at the park through the hit map flies its marker in,
// pointing at the other character brings the shopping street's marker, and a
// click chooses that place, where the day goes on.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "script/support/sample_game.h"

namespace fs = std::filesystem;
using namespace sample_game;

namespace {

TEST(EventMapCapture, PointingZoomsThePlaceAndAClickChoosesIt) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/Graph/evmap01.png")) GTEST_SKIP() << "the sample game's pictures are not generated yet";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/event_map_capture";
  CopyStartingAt(game, dir, "calendar", "MAP_DAY2");
  // The characters are up after the fade (90 frames) and the rise (30).
  const int s = 131;
  Tape t;
  t.Move(1, kAway).Move(s, kMapPark).Move(s + 30, {680, 510}).Click(s + 60, {680, 510});
  t.Write(dir + "/tape.txt");
  ASSERT_TRUE(game_run::RunTape(game, dir, s + 140, std::to_string(s - 2) + "," + std::to_string(s + 15) + "," +
                                                         std::to_string(s + 50)));
  std::map<int, long> regs = game_run::TraceRegisters(dir + "/trace.txt");
  // The dates the scene read: the second day 2005-03-31 (Thursday, 大安), and
  // 2005-03-21, the substitute holiday after the equinox (先勝).
  EXPECT_EQ(regs[3210], 2005);
  EXPECT_EQ(regs[3211], 3);
  EXPECT_EQ(regs[3212], 31);
  EXPECT_EQ(regs[3213], 4);
  EXPECT_EQ(regs[3215], 0xD896);                              // 木
  EXPECT_EQ(static_cast<uint32_t>(regs[3216]), 0xC088E591u);  // 大安
  EXPECT_EQ(regs[3222], 21);
  EXPECT_EQ(regs[3223], 0);
  EXPECT_EQ(regs[3224], 0x900000);
  EXPECT_EQ(regs[3232], 2005);
  EXPECT_EQ(regs[3234], 15);
  // The shopping street's event was chosen, and the day went on there.
  EXPECT_EQ(regs[3230], 2);
  EXPECT_EQ(regs[3006], 2);
  bool shop = false;
  std::ifstream trace(dir + "/trace.txt");
  for (std::string l; std::getline(trace, l);) shop = shop || l.find("RegSetStr R_CHAPTER, 8, \"\x93\xf1") != std::string::npos;
  EXPECT_TRUE(shop) << "the second day's chapter began";

  auto frame = [&](int step) { return Frame(dir + "/frame-" + std::to_string(step) + ".png"); };
  // Before pointing: the map, both characters standing, no place marker.
  const Frame before = frame(s - 2), park = frame(s + 15), street = frame(s + 50);
  EXPECT_EQ(before.At(110, 335), 0x70A860) << "the park on the map";
  // The characters step between two frames: Aoi blue, Mio orange.
  const int aoi = before.At(160, 400), mio = before.At(680, 520);
  EXPECT_TRUE(aoi == 0x2040E0 || aoi == 0x4060FF) << std::hex << aoi;
  EXPECT_TRUE(mio == 0xE07020 || mio == 0xFF9040) << std::hex << mio;
  EXPECT_EQ(before.At(633, 380), 0xD8C8A0) << "no marker yet";
  // Pointed at the park: its marker stands at the zoom point; then the
  // shopping street's marker has taken its place.
  EXPECT_EQ(park.At(633, 380), 0xE020E0);
  EXPECT_EQ(street.At(633, 380), 0x20C0C0);
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
