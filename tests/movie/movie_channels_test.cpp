#include "movie_fixture.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/audio/audio.h"

namespace {

using MovieChannels = MovieWorld;

constexpr int kSurface2 = MovieFrameSlotBase + 2;

TEST_F(MovieChannels, DiskMoviePlaysIntoItsSurfaceAndClosesAtTheEnd) {
  cells[5].visibleCount = 0;
  Movie("0, 2, \"num\", 1008, 0, 0, 64, 48, 0, 0, 5");
  const MovieChannel& ch = MovieChannelTable[2];
  ASSERT_TRUE(ch.open);
  EXPECT_TRUE(ch.playing);
  EXPECT_STREQ(ch.foundPaths[0], "Movie\\num.AVI");
  SurfaceSlot* slot = GetSurfaceSlot(kSurface2);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->width, 64);
  EXPECT_EQ(slot->height, 48);
  EXPECT_EQ(ShownFrame(kSurface2), 0);
  EXPECT_EQ(FindMovieBySurface(kSurface2), 2);
  EXPECT_EQ(FindMovieBySurface(1007), -1);

  // 10 frames a second on the 1/60 s pass: frame n from pass 6 n on.
  for (int pass = 1; pass < 48; ++pass) {
    ASSERT_EQ(Pass(), 1);
    ASSERT_EQ(ShownFrame(kSurface2), pass / 6) << "pass " << pass;
  }
  EXPECT_EQ(cells[5].visibleCount, 1);
  // At 0.8 s the last frame has had its time: the channel closes itself.
  EXPECT_EQ(Pass(), 1);
  EXPECT_FALSE(MovieChannelTable[2].open);
  EXPECT_EQ(cells[5].visibleCount, 0);
  EXPECT_EQ(GetSurfaceSlot(kSurface2), nullptr);
  EXPECT_EQ(Pass(), 0);
}

TEST_F(MovieChannels, LoopingMovieStartsAgain) {
  Movie("0, 0, \"num\", 1006, 0, 0, 64, 48, 0, 1");
  for (int pass = 1; pass <= 47; ++pass) Pass();
  EXPECT_EQ(ShownFrame(MovieFrameSlotBase), 7);
  Pass();
  ASSERT_TRUE(MovieChannelTable[0].open);
  EXPECT_EQ(ShownFrame(MovieFrameSlotBase), 0);
  for (int pass = 1; pass <= 12; ++pass) Pass();
  EXPECT_EQ(ShownFrame(MovieFrameSlotBase), 2);
  Movie("1, 0");
  EXPECT_FALSE(MovieChannelTable[0].open);
}

TEST_F(MovieChannels, ArchivedMovieFromMemoryOrTemporaryCopy) {
  Movie("0, 1, \"arc\", 1007, 0, 0, 64, 48, 0x10000, 0");
  const MovieChannel& mem = MovieChannelTable[1];
  ASSERT_TRUE(mem.open);
  EXPECT_NE(mem.memoryImages[0], nullptr);
  EXPECT_EQ(mem.openFlags[0], kMovieOpenMemory);
  EXPECT_EQ(TempMovieFileCount(), 0);
  for (int pass = 1; pass <= 13; ++pass) Pass();
  EXPECT_EQ(ShownFrame(MovieFrameSlotBase + 1), 2);

  Movie("0, 3, \"arc\", 1009, 0, 0, 64, 48, 0x20000, 0");
  const MovieChannel& tmp = MovieChannelTable[3];
  ASSERT_TRUE(tmp.open);
  EXPECT_EQ(tmp.openFlags[0], kMovieOpenTempFile);
  EXPECT_EQ(tmp.memoryImages[0], nullptr);
  ASSERT_EQ(TempMovieFileCount(), 1);
  const std::string copy = tmp.openedPaths[0];
  EXPECT_EQ(copy.rfind(movie::PrivateTempFolder() + "/Qz7", 0), 0u) << copy;
  EXPECT_EQ(copy.substr(copy.size() - 4), ".AVI");  // the extension the search found
  EXPECT_EQ(access(copy.c_str(), R_OK), 0);
  EXPECT_EQ(ShownFrame(MovieFrameSlotBase + 3), 0);
  Movie("1, 3");
  EXPECT_EQ(TempMovieFileCount(), 0);
  EXPECT_NE(access(copy.c_str(), F_OK), 0);

  // A copy left open at exit goes too, with the private folder.
  Movie("0, 3, \"arc\", 1009, 0, 0, 64, 48, 0x20000, 0");
  const std::string again = MovieChannelTable[3].openedPaths[0];
  const std::string folder = movie::PrivateTempFolder();
  ExitMovieSystem();
  EXPECT_NE(access(again.c_str(), F_OK), 0);
  EXPECT_NE(access(folder.c_str(), F_OK), 0);
}

TEST_F(MovieChannels, PauseResumeAndTheFlagsScriptsRead) {
  Movie("0, 4, \"num\", 1010, 0, 0, 64, 48, 0, 1");
  auto flags = [] {
    GlobalRegisters[100] = GlobalRegisters[101] = GlobalRegisters[102] = -7;
    CmdMovieS("128, 4, \"\", 100");
    CmdMovieS("129, 4, \"\", 101");
    CmdMovieS("130, 4, \"\", 102");
    return std::vector<int>{GlobalRegisters[100], GlobalRegisters[101], GlobalRegisters[102]};
  };
  EXPECT_EQ(flags(), (std::vector<int>{1, 1, 0}));
  for (int pass = 1; pass <= 13; ++pass) Pass();
  Movie("4, 4, \"\", 1");
  EXPECT_EQ(flags(), (std::vector<int>{1, 1, 1}));
  // A paused movie does not count as playing and does not move.
  for (int pass = 1; pass <= 30; ++pass) EXPECT_EQ(Pass(), 0);
  EXPECT_EQ(ShownFrame(MovieFrameSlotBase + 4), 2);
  Movie("4, 4, \"\", 0");
  for (int pass = 1; pass <= 6; ++pass) Pass();
  EXPECT_EQ(ShownFrame(MovieFrameSlotBase + 4), 3);
  EXPECT_EQ(StopMovie(4), 1);
  EXPECT_EQ(flags(), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(FindMovieBySurface(MovieFrameSlotBase + 4), -1);
  // Registers and channels out of range are left alone.
  GlobalRegisters[0] = 5;
  CmdMovieS("128, 4, \"\", 4050");
  CmdMovieS("128, 9, \"\", 0");
  CmdMovieS("0, 8, \"num\", 1014");
  EXPECT_EQ(GlobalRegisters[0], 5);
  // A back-log page shown again runs no movie command.
  SpriteObject replayer{};
  VmFlags |= kReplayFlag;
  ReplayContext = CurrentContext = &replayer;
  Movie("1, 4");
  Movie("0, 5, \"num\", 1011");
  VmFlags &= ~kReplayFlag;
  ReplayContext = CurrentContext = nullptr;
  EXPECT_TRUE(MovieChannelTable[4].open);
  EXPECT_FALSE(MovieChannelTable[5].open);
}

TEST_F(MovieChannels, SuspendStackSurvivesClosingEverything) {
  Movie("0, 0, \"num\", 1006, 0, 0, 64, 48, 0, 0, 3");
  Movie("0, 1, \"arc\", 1007, 0, 0, 64, 48, 0x10000, 0");
  Movie("0, 2, \"arc\", 1008, 0, 0, 64, 48, 0x20000, 0");
  Movie("4, 2, \"\", 1");
  for (int pass = 1; pass <= 25; ++pass) Pass();
  SuspendMovies();
  EXPECT_EQ(MovieSuspendDepth(), 1);
  EXPECT_TRUE(MovieChannelTable[0].paused);
  EXPECT_EQ(MovieChannelTable[0].savedPosition, 4166667);  // 25 passes
  // A display switch closes every channel before it resumes them.
  CloseAllMovies();
  for (int c = 0; c < 3; ++c) EXPECT_FALSE(MovieChannelTable[c].open);
  EXPECT_EQ(TempMovieFileCount(), 1);  // kept for the resume
  for (int pass = 1; pass <= 30; ++pass) Pass();
  ResumeMovies();
  EXPECT_EQ(MovieSuspendDepth(), 0);
  for (int c = 0; c < 3; ++c) {
    ASSERT_TRUE(MovieChannelTable[c].open) << c;
    EXPECT_TRUE(MovieChannelTable[c].playing) << c;
    EXPECT_FALSE(MovieChannelTable[c].suspended) << c;
  }
  EXPECT_FALSE(MovieChannelTable[0].paused);
  EXPECT_FALSE(MovieChannelTable[1].paused);
  EXPECT_TRUE(MovieChannelTable[2].paused);  // paused before, paused after
  EXPECT_EQ(MovieChannelTable[0].cellA, 3);
  Pass();
  EXPECT_EQ(ShownFrame(MovieFrameSlotBase), 4);
  EXPECT_EQ(ShownFrame(MovieFrameSlotBase + 1), 4);
  EXPECT_EQ(ShownFrame(MovieFrameSlotBase + 2), 0);  // paused at its start

  // Resume in place when nothing was closed; the stack holds four copies.
  for (int i = 0; i < 5; ++i) SuspendMovies();
  EXPECT_EQ(MovieSuspendDepth(), 4);
  for (int i = 0; i < 5; ++i) ResumeMovies();
  EXPECT_EQ(MovieSuspendDepth(), 0);
  EXPECT_FALSE(MovieChannelTable[0].paused);
  EXPECT_TRUE(MovieChannelTable[2].paused);
  Movie("1, -1");
  EXPECT_EQ(TempMovieFileCount(), 0);
}

TEST_F(MovieChannels, SourcesAddedOneByOneThenPlayed) {
  Movie("16, 7, \"num\", 1013, 0, 0, 64, 48, 0, 0");
  const MovieChannel& ch = MovieChannelTable[7];
  ASSERT_TRUE(ch.open);
  EXPECT_FALSE(ch.playing);  // loaded, not started
  EXPECT_EQ(Pass(), 0);
  Movie("16, 7, \"arc\", 1013, 0, 0, 64, 48, 0x10000, 0");
  EXPECT_EQ(ch.sourceCount, 2);
  EXPECT_STREQ(ch.foundPaths[1], "Movie\\arc.AVI");
  EXPECT_NE(ch.memoryImages[1], nullptr);
  Movie("16, 7, \"missing\"");
  EXPECT_EQ(ch.sourceCount, 2);
  Movie("32, 7, \"\", 9, -1");
  EXPECT_TRUE(ch.playing);
  EXPECT_EQ(ch.cellA, 9);
  for (int pass = 1; pass <= 18; ++pass) Pass();
  EXPECT_EQ(ShownFrame(MovieFrameSlotBase + 7), 3);
  // The channel ends when every source has.
  for (int pass = 19; pass <= 48; ++pass) Pass();
  EXPECT_FALSE(MovieChannelTable[7].open);
}

TEST_F(MovieChannels, SoundEffectMoviesUseTheirMasterPair) {
  MovieMasterVolumeHook = [](int soundClass, int* left, int* right) {
    *left = soundClass == 1 ? 100 : 30;
    *right = soundClass == 1 ? 50 : 30;
  };
  Movie("0, 0, \"efpop\", 1006");
  EXPECT_EQ(MovieChannelTable[0].volume, 0);
  EXPECT_EQ(MovieChannelTable[0].balance, -5000);
  Movie("0, 1, \"num\", 1007");
  EXPECT_EQ(MovieChannelTable[1].volume, -7000);
  EXPECT_EQ(MovieChannelTable[1].balance, 0);
}

// The sound of a movie plays in the mixer with the clock, stops while the
// movie is paused, and leaves no old sound behind when the movie is gone.
TEST_F(MovieChannels, SoundGoesToTheMixer) {
  ASSERT_TRUE(audio::Open(audio::OpenMode::Manual));
  audio::ClearCapturedMix();
  WriteFile("Movie/tone.avi", clips::Read(clips::Numbered(10, 8, true)));
  Movie("0, 0, \"tone\", 1006");
  ASSERT_TRUE(MovieChannelTable[0].open);
  auto loudness = [](int passes) {
    audio::ClearCapturedMix();
    long long sum = 0;
    for (int i = 0; i < passes; ++i) {
      Pass();
      audio::Advance(audio::kFramesPerPass);
    }
    for (int16_t v : audio::CapturedMix()) sum += v < 0 ? -v : v;
    return sum / static_cast<long long>(audio::CapturedMix().size() + 1);
  };
  EXPECT_GT(loudness(12), 1000);  // a sine at full level
  Movie("4, 0, \"\", 1");
  EXPECT_EQ(loudness(12), 0);
  Movie("4, 0, \"\", 0");
  EXPECT_GT(loudness(12), 1000);
  // Played to its end (0.8 s): the channel and its sound are gone.
  loudness(30);
  EXPECT_FALSE(MovieChannelTable[0].open);
  EXPECT_EQ(loudness(200), 0);
  audio::Close();
}

// The mixer may lag the clock (a device period or two): when the picture and
// the sound have ended on the clock, the channel stays until the mixer has
// played the sound queued up to the end, so the whole tone is heard.
TEST_F(MovieChannels, TheEndWaitsForItsQueuedSound) {
  ASSERT_TRUE(audio::Open(audio::OpenMode::Manual));
  audio::ClearCapturedMix();
  // One second of picture, and of sound after its priming (to frame 44447).
  WriteFile("Movie/tone.mpg", clips::Read(clips::MpegWithAudio(160, 120, 1.0)));
  Movie("0, 0, \"tone\", 1006");
  ASSERT_TRUE(MovieChannelTable[0].open);
  constexpr int kLag = 2;  // passes the mixer is behind (three at the poll)
  int closedAt = -1;
  for (int pass = 0; pass < 100 && closedAt < 0; ++pass) {
    Pass();
    if (!MovieChannelTable[0].open) closedAt = pass;
    if (pass >= kLag) audio::Advance(audio::kFramesPerPass);
  }
  // The clock passes the end at pass 60; the mixer three passes later.
  EXPECT_EQ(closedAt, 63);
  EXPECT_GT(LoudSamples(), 44000 * 95 / 100);
  EXPECT_GT(LastLoudFrame(), 44000);
  for (int i = 0; i < 60; ++i) audio::Advance(audio::kFramesPerPass);
  EXPECT_LT(LastLoudFrame(), 44447 + 200);  // and nothing after it
}

// A loop switched off in its second pass ends there, though the decoder has
// already begun the third: none of the third pass is seen or heard, also
// while the channel waits for a lagging mixer to play the second one out.
TEST_F(MovieChannels, ALoopSwitchedOffEndsWithItsPass) {
  ASSERT_TRUE(audio::Open(audio::OpenMode::Manual));
  audio::ClearCapturedMix();
  WriteFile("Movie/tone.avi", clips::Read(clips::Numbered(10, 8, true)));
  Movie("0, 0, \"tone\", 1006, 0, 0, 64, 48, 0, 1");
  // The mixer runs about two and a half passes behind at the poll, so it
  // has gone a little past the end when the channel closes.
  auto pass = [](int n) {
    Pass();
    if (n >= 1) audio::Advance(n == 1 ? 300 : audio::kFramesPerPass);
  };
  int n = 0;
  for (; n < 90; ++n) pass(n);
  EXPECT_EQ(ShownFrame(MovieFrameSlotBase), 7);  // 1.5 s: the last frame of pass 2
  // Time for the decoder to run ahead into pass 3.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Movie("3, 0, \"\", 0");
  for (; n < 200 && MovieChannelTable[0].open; ++n) {
    pass(n);
    if (MovieChannelTable[0].open) {
      EXPECT_EQ(ShownFrame(MovieFrameSlotBase), 7) << n;
    }
  }
  EXPECT_EQ(n, 99);  // the clock reached 1.6 s at pass 95, the mixer at pass 98
  for (int i = 0; i < 30; ++i) audio::Advance(audio::kFramesPerPass);
  // Pass 2 sounds like pass 1; pass 3 not at all.
  EXPECT_GT(LoudSamples(0, 0.8), 20000);
  EXPECT_NEAR(LoudSamples(0.8, 1.6), LoudSamples(0, 0.8), 50);
  EXPECT_EQ(LoudSamples(1.6), 0);
}

// Closing a movie while the window has no focus never holds the main thread:
// the window is asked back once a pass, and the closing flag stays up until
// it is back or the tries are used up.
TEST_F(MovieChannels, ClosingNeverWaits) {
  static int raises;
  static bool active;
  raises = 0;
  active = false;
  MovieWindowActiveHook = [] { return active ? 1 : 0; };
  MovieRaiseWindowHook = [] { ++raises; };
  const std::string big = clips::MpegWithAudio(800, 600, 1.0);
  ASSERT_FALSE(big.empty());
  WriteFile("Movie/big.mpg", clips::Read(big));
  for (int round = 0; round < 2; ++round) {
    raises = 0;
    active = false;
    Movie("0, 0, \"big\", 1006, 0, 0, 800, 600, 0, 1");
    ASSERT_TRUE(MovieChannelTable[0].open);
    for (int pass = 0; pass < 10; ++pass) Pass();
    const auto before = std::chrono::steady_clock::now();
    Movie("1, 0");
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_LT(took, 1.0 / 60) << "round " << round;
    EXPECT_FALSE(MovieChannelTable[0].open);
    EXPECT_EQ(raises, 1);
    EXPECT_EQ(MovieClosingFlag, 1);
    if (round == 1) active = true;  // the window comes back after a few passes
    for (int pass = 0; pass < 30; ++pass) {
      Pass();
      if (round == 1 && pass == 3) active = false;
    }
    EXPECT_EQ(raises, round == 0 ? 20 : 1);
    EXPECT_EQ(MovieClosingFlag, 0);
  }
}

TEST_F(MovieChannels, BrokenOrMissingFilesFailCleanly) {
  const std::vector<uint8_t> good = clips::Read(clips::Numbered(10, 8));
  std::vector<uint8_t> garbage(3000);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + (i >> 3));
  WriteFile("Movie/garbage.avi", garbage);
  WriteFile("Movie/empty.avi", {});
  WriteFile("Movie/short.avi", std::vector<uint8_t>(good.begin(), good.begin() + 64));
  WriteFile("Movie/text.mpg", std::vector<uint8_t>{'R', 'I', 'F', 'F', 'n', 'o', 'p', 'e'});
  for (const char* name : {"garbage", "empty", "short", "text", "missing", "..\\..\\etc\\passwd"}) {
    EXPECT_EQ(LoadMovie(5, name, 1011, 0, 0, 64, 48, 0, 0, -1, -1), 0) << name;
    EXPECT_FALSE(MovieChannelTable[5].open) << name;
    EXPECT_EQ(GetSurfaceSlot(MovieFrameSlotBase + 5), nullptr) << name;
  }
  // Nothing of these counts as playing.
  EXPECT_EQ(Pass(), 0);
  // Movies are off altogether after a failed support test.
  MoviesUnavailable = 1;
  EXPECT_EQ(LoadMovie(5, "num", 1011, 0, 0, 64, 48, 0, 0, -1, -1), 0);
  MoviesUnavailable = 0;
}

// New frames come into the surface by swapping in the texture the decoder
// converted them into; a surface an effect left locked stays locked and its
// pixels are the new frame's.
TEST_F(MovieChannels, ALockedFrameSurfaceShowsEachNewFrame) {
  Movie("0, 1, \"num\", 1007, 0, 0, 64, 48");
  const uint8_t* first = LockSurfaceSlot(MovieFrameSlotBase + 1, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first[4 * 10 + 2] / 20, 0);
  for (int pass = 1; pass <= 30; ++pass) {
    Pass();
    const uint8_t* px = LockSurfaceSlot(MovieFrameSlotBase + 1, 1);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(px[4 * 10 + 2] / 20, pass / 6) << "pass " << pass;
    ASSERT_EQ(px[4 * 10 + 3], 255);
  }
  LockSurfaceSlot(MovieFrameSlotBase + 1, 0);
  EXPECT_EQ(ShownFrame(MovieFrameSlotBase + 1), 5);
}

TEST_F(MovieChannels, FrameLockIsHeldWhileACellDrawsTheMovie) {
  Movie("0, 6, \"num\", 1012, 0, 0, 64, 48");
  ASSERT_NE(FindMovieBySurfaceHook, nullptr);
  EXPECT_EQ(FindMovieBySurfaceHook(MovieFrameSlotBase + 6), 6);
  MovieFrameLockHook(6, true);
  EXPECT_FALSE(MovieFrameLocks[6].try_lock());
  MovieFrameLockHook(6, false);
  ASSERT_TRUE(MovieFrameLocks[6].try_lock());
  MovieFrameLocks[6].unlock();
}

}  // namespace
