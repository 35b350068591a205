/*
 * Runs event sub-commands as argument text and checks what they leave in the definition tables,
 * the event lists and the global registers. Definitions come first in a test, because a list entry
 * is an index into the event table, not an id. The step command ages entries and lets wanted
 * events join, drawing their chances from a seed held in a register. Occupancy per list and
 * character has to follow the entries, since an event's capacity is checked against it. The last
 * test carries the same lists through the page snapshot.
 */
#include "evt_fixture.h"

#include "script/save/snapshot.h"
#include "core/core.h"

namespace {

using EvtLists_ = EvtTest;

TEST_F(EvtLists_, DefinitionsFindOrAppendById) {
  Evt("1, 7, \"Aki\"");
  Evt("1, 8, \"Mio\"");
  // Id 7 exists already, so its record is renamed in place and the count stays 2.
  Evt("1, 7, \"Aki2\"");
  EXPECT_EQ(EvtCharacterCount, 2);
  EXPECT_STREQ(EvtCharacters[0].name, "Aki2");
  // After id 8 and group 1 come cell and duration pairs: (3, 10), (4, -20), (-1, 5).
  Evt("2, 8, 1, 3, 10, 4, -20, -1, 5");
  EXPECT_EQ(EvtCharacterCount, 2);
  EXPECT_EQ(EvtCharacters[1].anim[1][0].cell, 3);
  EXPECT_EQ(EvtCharacters[1].anim[1][1].duration, -20);
  EXPECT_EQ(EvtCharacters[1].anim[1][2].cell, -1);
  Evt("2, 8, 2, 9, 9");  // no group 2: ignored
  EXPECT_EQ(EvtCharacters[1].anim[0][0].cell, 0);
  Evt("3, 12, \"Park\", 100, 200, 5, 300, 310, 0, 16, 4, -1, 0, 0, -1");
  EXPECT_EQ(EvtPlaceCount, 1);
  EXPECT_EQ(EvtPlaces[0].y, 200);
  EXPECT_EQ(EvtPlaces[0].zoomY, 310);
  EXPECT_EQ(EvtPlaces[0].hitRedValue, 4);
  EXPECT_EQ(EvtPlaces[0].hitBlueValue, -1);
  // Character 3 is not defined here; the event keeps the raw id all the same.
  Event(5, 2, 3);
  EXPECT_EQ(EvtEvents[0].listNumber, 2);
  EXPECT_EQ(EvtEvents[0].characterId, 3);
  EXPECT_EQ(EvtEvents[0].chance, 100);
  // Full tables and long names stay inside their records.
  for (int i = 0; i < 20; ++i) Evt("1, " + std::to_string(100 + i) + ", \"" + std::string(50, 'n') + "\"");
  // Two records were there, so 14 of the 20 new ones fit and the rest are dropped. The 50-letter
  // name is cut to 31 plus its terminator.
  EXPECT_EQ(EvtCharacterCount, 16);
  EXPECT_EQ(std::strlen(EvtCharacters[15].name), 31u);
}

TEST_F(EvtLists_, AppendInsertRemoveAndCapacity) {
  // Ids equal indexes here. Event 3 alone has character 9, so its removal shows up in a separate
  // occupancy count.
  for (int i = 0; i < 6; ++i) Event(i, 0, i == 3 ? 9 : 1);
  for (int i = 1; i <= 5; ++i) Evt("24, 0, " + std::to_string(i));
  EXPECT_EQ(Count(0), 5);
  EXPECT_EQ(Occupied(0, 1), 4);
  EXPECT_EQ(Occupied(0, 9), 1);
  Evt("17, 0, 2");  // removes event 3 at position 2
  EXPECT_EQ(Count(0), 4);
  // The entries behind position 2 close up, and the freed slot at the end goes back to 0.
  EXPECT_EQ((std::vector<int>{At(0, 0), At(0, 1), At(0, 2), At(0, 3), At(0, 4)}), (std::vector<int>{1, 2, 4, 5, 0}));
  EXPECT_EQ(Occupied(0, 9), 0);
  Evt("17, 0, 4");  // past the count: nothing
  EXPECT_EQ(Count(0), 4);
  Evt("28, 0, 20, 3");  // past the count: at the end
  EXPECT_EQ(At(0, 4), 3);
  // Inserting at the front shifts the rest: 5, 1, 2, 4, 5, 3. Event 5 is now listed twice, which
  // the removal by event below relies on.
  Evt("28, 0, 0, 5");
  EXPECT_EQ(At(0, 0), 5);
  Evt("24, 0, 0");  // index 0 is refused
  Evt("24, 7, 1");  // no list 7
  EXPECT_EQ(Count(0), 6);
  Evt("18, 5");  // every entry of event 5
  EXPECT_EQ(Count(0), 4);
  Evt("25, 1, 4");  // by id
  EXPECT_EQ(At(1, 0), 4);
  while (Count(0) < 15) Evt("24, 0, 1");
  // A list holds 15 entries. Append and insert both refuse a sixteenth instead of pushing one out.
  Evt("24, 0, 2");
  Evt("28, 0, 0, 2");
  EXPECT_EQ(Count(0), 15);
  Evt("16, -1");
  for (int l = 0; l < 5; ++l) EXPECT_EQ(Count(l), 0);
  EXPECT_EQ(Occupied(0, 1), 0);
}

TEST_F(EvtLists_, PopKeepsTheOccupancyTrue) {
  // This event fills index 0, which cannot be appended, and its flag register of -1 keeps it from
  // joining in a step.
  Event(0, 0, 1, -1, 0, 100, -1);
  Event(1, 0, 1, 1);
  Evt("24, 0, 1");
  Evt("51, 0");
  EXPECT_EQ(Count(0), 0);
  EXPECT_EQ(Occupied(0, 1), 0);
  Evt("51, 0");  // empty stays empty
  EXPECT_EQ(Count(0), 0);
  Reg(100) = 1;
  // Joining compares capacity with occupancy, so a count left over from the popped entry would
  // keep event 1 out.
  Evt("48, -1, 0");  // event 1 (capacity 1) may join again
  EXPECT_EQ(Count(0), 1);
  EXPECT_EQ(At(0, 0), 1);
}

TEST_F(EvtLists_, FindNextVisitsEveryEntryOnce) {
  Event(0, 0, 1);
  Event(1, 0, 1);
  Event(2, 0, 1);
  Evt("24, 0, 1");
  Evt("24, 0, 2");
  Evt("24, 0, 1");
  Evt("24, 3, 1");
  // The register pair is both cursor and result: -1, -1 starts the search, and each call goes on
  // from the list and position found last. Running out gives -1, -1 again.
  Reg(10) = Reg(11) = -1;
  std::vector<std::pair<int, int>> seen;
  for (int i = 0; i < 4; ++i) {
    Evt("22, 10, 11, 1");
    seen.push_back({Reg(10), Reg(11)});
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 0}, {0, 2}, {3, 0}, {-1, -1}}));
  Reg(10) = Reg(11) = -1;
  Evt("23, 10, 11, 2");  // by id
  EXPECT_EQ(Reg(10), 0);
  EXPECT_EQ(Reg(11), 1);
  Evt("21, 12, 0, 1");
  EXPECT_EQ(Reg(12), 2);
  // Position 15 is past the last slot. The answer is 0, the index that append refuses, so it
  // cannot be mistaken for an entry.
  Evt("21, 12, 4, 15");
  EXPECT_EQ(Reg(12), 0);
  Evt("50, 13, 0");
  EXPECT_EQ(Reg(13), 1);
  // An empty list answers -1 here, unlike the read by position above, which gives 0.
  Evt("50, 13, 2");
  EXPECT_EQ(Reg(13), -1);
}

TEST_F(EvtLists_, StepAgesJoinsAndHonoursCapacity) {
  Event(0, 0, 1, -1, 0, 100, -1);  // never wanted (no register)
  Event(1, 0, 1, -1, 1);           // one step
  Event(2, 0, 1, -1, 0);           // permanent
  Event(3, 0, 1, -1, 0, 100, 101);
  Event(4, 0, 2, 2, 0, 100, 102);
  Event(5, 0, 2, 2, 0, 100, 102);
  Event(6, 0, 2, 2, 0, 100, 102);
  // The low byte is read as a signed flag: 0x05 is wanted, 0xFF is -1 and is not. The upper byte
  // does not count.
  Reg(100) = 0x0105;
  Reg(101) = 0x01FF;  // low byte -1: not wanted
  Reg(102) = 1;
  Reg(50) = 1234;
  Evt("48, 50, 1");
  EXPECT_EQ(Count(0), 4);  // events 1, 2, 4, 5; 6 finds its character's capacity full
  EXPECT_EQ(Occupied(0, 2), 2);
  // Events 2, 4 and 5 are permanent and still listed, so being wanted again does not add them
  // twice.
  Evt("48, 50, 1");
  EXPECT_EQ(Count(0), 4);  // 1 ran out and joined again
  // Clearing the flag stops new joins but evicts nothing: event 1 runs out and stays away, while
  // permanent event 2 remains.
  Reg(100) = 0;
  Evt("48, 50, 1");
  EXPECT_EQ(Count(0), 3);
  // The skipped events drew nothing: the private state moved once per draw.
  RandomState = 99;
  Reg(50) = 1234;
  Evt("16, -1");
  Evt("48, 50, 0");
  uint32_t expected = 1234;
  uint32_t saved = RandomState;
  // Works out the expected seed by lending 1234 to the engine's generator for two draws, then
  // putting its state back. A chance of 100 still costs a draw; event 6 is stopped by capacity
  // before drawing.
  RandomState = expected;
  for (int i = 0; i < 2; ++i) Random(100);  // events 4 and 5 only
  expected = RandomState;
  RandomState = saved;
  EXPECT_EQ(static_cast<uint32_t>(Reg(50)), expected);
  EXPECT_EQ(RandomState, 99u);  // the engine's own sequence is untouched
}

TEST_F(EvtLists_, ChanceDrawsRepeatFromTheSavedState) {
  for (int i = 0; i < 12; ++i) Event(i, i % 5, 60 + i % 3, -1, 2, 50);
  Reg(100) = 1;
  auto run = [&](int32_t seed) {
    // The lists must start empty in each run, or entries left from the previous seed would change
    // which events can join.
    std::memset(&EvtLists, 0, sizeof EvtLists);
    Reg(50) = seed;
    std::vector<int> lists;
    for (int step = 0; step < 6; ++step) {
      Evt("48, 50, 1");
      for (int l = 0; l < 5; ++l) lists.push_back(Count(l) * 100 + At(l, 0));
    }
    return lists;
  };
  std::vector<int> a = run(777), b = run(777), c = run(778);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // A page snapshot keeps the lists and the registers: after restoring them
  // the next steps come out the same, whatever else drew in between.
  EvtListsRecord saved = EvtLists;
  // The seed lives in a register, outside the lists record, so both have to be saved and put back
  // together.
  int32_t savedSeed = Reg(50);
  auto steps = [&] {
    std::vector<int> out;
    for (int step = 0; step < 4; ++step) {
      Evt("48, 50, 1");
      for (int l = 0; l < 5; ++l) out.push_back(Count(l) * 100 + At(l, 0) * 10 + EvtLists.remainingSteps[l][0]);
    }
    return out;
  };
  std::vector<int> before = steps();
  EvtLists = saved;
  Reg(50) = savedSeed;
  for (int i = 0; i < 7; ++i) Random(10);
  EXPECT_EQ(steps(), before);
}

TEST_F(EvtLists_, SortByPriority) {
  // Each duration equals the event's index, so the remaining steps reveal which entry they belong
  // to.
  for (int i = 0; i < 8; ++i) Event(i, 0, 1, -1, i, 100, 100, i == 7 ? 5 : (i == 3 ? 9 : (i == 2 ? 5 : 0)));
  Evt("24, 0, 7");
  Evt("24, 0, 3");
  Evt("24, 0, 2");
  Evt("49");
  // Higher priority comes first. Events 2 and 7 tie at 5, and 2 ends up ahead although 7 was
  // appended earlier.
  EXPECT_EQ((std::vector<int>{At(0, 0), At(0, 1), At(0, 2)}), (std::vector<int>{3, 2, 7}));
  EXPECT_EQ(EvtLists.remainingSteps[0][0], 3);  // steps move with their entries
  EXPECT_EQ(EvtLists.remainingSteps[0][2], 7);
}

TEST_F(EvtLists_, ReadEventAndThreeWayChoice) {
  // The last three values are weights for the choice. All zero gives 3, for no choice; 1, 0, 0
  // gives 0 every time; 2, 3, 5 needs a draw.
  Evt("4, \"First\", 21, 100, 2, 8, 12, 3, -1, 0, 55, 0, 0, 0, 0, 0");
  Evt("4, \"Second\", 22, 100, 2, 8, 12, 3, -1, 0, 55, 0, 0, 1, 0, 0");
  Evt("4, \"Third\", 23, 100, 2, 8, 12, 3, -1, 0, 55, 0, 0, 2, 3, 5");
  auto read = [](int index, int s) {
    // The index register is set before each call because the command overwrites it with -1 when
    // there is no such event.
    Reg(40) = index;
    Evt("33, 200, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 40, " + std::to_string(s));
    return Reg(220);
  };
  EXPECT_EQ(read(0, -1), 3);
  EXPECT_EQ(RegText(200), "First");
  EXPECT_EQ(Reg(210), 21);
  EXPECT_EQ(Reg(216), 55);
  EXPECT_EQ(Reg(40), 0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(read(1, -1), 0);
  // The private sequence repeats, whatever the engine's generator does.
  Reg(60) = 4242;
  std::vector<int> first;
  for (int i = 0; i < 20; ++i) first.push_back(read(2, 60));
  Reg(60) = 4242;
  RandomState = 5;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(read(2, 60), first[i]);
  EXPECT_EQ(RandomState, 5u);
  EXPECT_NE(std::count(first.begin(), first.end(), 2), 0);
  // Without a sequence register the draw leaves the engine's state alone too.
  read(2, -1);
  EXPECT_EQ(RandomState, 5u);
  // Three events exist, so index 3 is one past the end: the index register turns -1 and the
  // outputs keep their old values.
  Reg(40) = 3;
  Reg(220) = 77;
  Evt("33, 200, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 40, -1");
  EXPECT_EQ(Reg(40), -1);
  EXPECT_EQ(Reg(220), 77);
  // Writing the record back from registers.
  WriteRegisterString(300, "New", 3);
  Reg(301) = 99;
  // A register number of -1 leaves that field of the record as it was, so the list number is still
  // 2.
  Evt("34, 1, 300, 301, -1, -1, -1, -1, -1, -1, -1, -1, -1");
  EXPECT_STREQ(EvtEvents[1].name, "New");
  EXPECT_EQ(EvtEvents[1].id, 99);
  EXPECT_EQ(EvtEvents[1].listNumber, 2);
}

TEST_F(EvtLists_, BytesAndTranslation) {
  Reg(5) = 0x11223344;
  Reg(6) = 0x1AB;
  // Arguments run from the lowest byte up, and -1 keeps a byte. Just the low byte of 0x1AB is
  // used, so 0x33 becomes 0xAB.
  Evt("35, 5, -1, 6, -1, -1");
  EXPECT_EQ(static_cast<uint32_t>(Reg(5)), 0x1122AB44u);
  Reg(7) = static_cast<int32_t>(0x80FF7F01u);
  Evt("36, 7, 20, 21, 22, 23");
  EXPECT_EQ((std::vector<int>{Reg(20), Reg(21), Reg(22), Reg(23)}), (std::vector<int>{1, 127, -1, -128}));
  Event(12, 0, 1, -1, 0, 100, 30);
  Event(14, 0, 1, -1, 0, 100, 31);
  Reg(24) = 9;
  // Finds the event by id 14 and writes into its own flag register, 31: bytes 0 and 3 become 9.
  Evt("37, 14, 24, -1, -1, 24");
  EXPECT_EQ(static_cast<uint32_t>(Reg(31)), 0x09000009u);
  Evt("38, 14, 25, 26, 27, 28");
  EXPECT_EQ(Reg(25), 9);
  EXPECT_EQ(Reg(28), 9);
  Reg(40) = 12;
  Reg(41) = -1;
  // Whichever register holds -1 is filled from the other: id 12 gives index 0, index 1 gives id
  // 14. An unknown id leaves -1.
  Evt("39, 40, 41");
  EXPECT_EQ(Reg(41), 0);
  Reg(40) = -1;
  Reg(41) = 1;
  Evt("39, 40, 41");
  EXPECT_EQ(Reg(40), 14);
  Reg(40) = 55;
  Reg(41) = -1;
  Evt("39, 40, 41");
  EXPECT_EQ(Reg(41), -1);
}

TEST_F(EvtLists_, ReplayAndBadArgumentsDoNothing) {
  Event(1, 0, 1);
  VmFlags = kReplayFlag;
  SpriteObject* main = AllocSpriteObject(kMainContextId);
  CurrentContext = ReplayContext = main;
  Evt("24, 0, 0");
  Evt("16, -1");
  Evt("1, 3, \"x\"");
  EXPECT_EQ(EvtCharacterCount, 0);
  // The contexts must be cleared before the sprite is freed, as they point at it and the fixture
  // does not reset them.
  VmFlags = 0;
  CurrentContext = ReplayContext = nullptr;
  FreeSpriteObject(kMainContextId, 1);
  // Registers outside the file, unknown codes and empty text change nothing.
  Evt("32, 5000, 0");
  Evt("36, 4049, 4050, 4051, -5, 9999");
  Evt("77, 1, 2");
  Evt("");
  Evt("21, 4090, 0, 0");
  SUCCEED();
}

}  // namespace

namespace {

TEST_F(EvtLists_, SnapshotBlockRoundTripAndChecks) {
  InstallCalendarSnapshot();
  const SnapshotBlockHook& hook = SnapshotBlockHooks[SnapBlockCalendar];
  ASSERT_NE(hook.capture, nullptr);
  Event(0, 1, 3);
  Event(1, 1, 7);
  Evt("24, 1, 1");
  EvtLists.remainingSteps[1][0] = 3;
  EvtMapMarkerCount = 2;
  EvtMapMarkers[1].words[0] = 0x1200;
  std::vector<uint32_t> snap(kPageSnapshotWords, 0);
  hook.capture(snap.data());
  EXPECT_EQ(snap[SnapEvtCounts + 1], 1u);
  // Rows are flattened by list: 64 occupancy words and 16 step words each, so list 1 starts at 64
  // and 16. A marker takes 11 words.
  EXPECT_EQ(snap[SnapEvtOccupancy + 64 + 7], 1u);
  EXPECT_EQ(snap[SnapEvtSteps + 16], 3u);
  EXPECT_EQ(snap[SnapMarkers + 11], 0x1200u);
  EXPECT_EQ(snap[SnapMarkerCount], 2u);
  ASSERT_TRUE(hook.validate(snap.data()));
  std::memset(&EvtLists, 0, sizeof EvtLists);
  EvtMapMarkerCount = 0;
  hook.restore(snap.data());
  EXPECT_EQ(Count(1), 1);
  EXPECT_EQ(Occupied(1, 7), 1);
  EXPECT_EQ(EvtMapMarkerCount, 2);
  // Counts a list or the marker table cannot hold reject the load.
  snap[SnapEvtCounts + 4] = 16;
  EXPECT_FALSE(hook.validate(snap.data()));
  // Puts the list count right again, so that the next rejection can come from the marker count
  // alone.
  snap[SnapEvtCounts + 4] = 0;
  snap[SnapMarkerCount] = 65;
  EXPECT_FALSE(hook.validate(snap.data()));
}

}  // namespace
