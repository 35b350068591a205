// A game folder with movies on disk and in an archive, a software device for
// the frame surfaces, a few cells, and the virtual clock.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "files/files.h"
#include "graphics/graphics.h"
#include "movie/movie.h"
#include "movie/movie_internal.h"
#include "platform/movie/movie_clips.h"
#include "platform/audio/audio.h"
#include "platform/d3d/d3d.h"
#include "platform/host/host.h"
#include "script/vm/vm.h"
#include "support/test_device.h"

struct MovieWorld : ::testing::Test {
  static inline CellDrawParams cells[16];
  static CellDrawParams* Lookup(int32_t id) { return id >= 0 && id < 16 ? &cells[id] : nullptr; }

  std::string scratch, root;
  testsupport::TestDevice device;

  void WriteFile(const std::string& rel, const std::vector<uint8_t>& bytes) {
    clips::Write(root + "/" + rel, bytes);
  }

  void SetUp() override {
    char tmpl[] = "/tmp/zv-movie-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    scratch = tmpl;
    root = scratch + "/game";
    mkdir(root.c_str(), 0755);
    mkdir((root + "/Movie").c_str(), 0755);
    const std::string clip = clips::Numbered(10, 8);
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
    const std::vector<uint8_t> bytes = clips::Read(clip);
    WriteFile("Movie/num.avi", bytes);
    WriteFile("Movie/efpop.avi", bytes);
    // Scrambled with the seed the engine starts with, set before the build.
    SetKeySeedMode(kSeedValue);
    MakeKeySeed(kStartupKeySeedValue);
    std::vector<FpkInput> inputs = {{"arc.avi", bytes.data(), bytes.size(), true}};
    std::vector<uint8_t> fpk;
    const char* error = nullptr;
    ASSERT_TRUE(BuildArchiveImage("Movie\\", 0, inputs, &fpk, &error)) << (error ? error : "");
    WriteFile("movies.fpk", fpk);

    host::SetGameFolder(root);
    host::ClearPathCache();
    host::SetVirtualClock(true);
    FreeAllArchives();
    ASSERT_GT(OpenArchive("movies.fpk", 0), 0);

    ASSERT_TRUE(testsupport::OpenGraphicsDevice(&device));
    BackBufferFormat = FormatX8R8G8B8;
    for (CellDrawParams& c : cells) SetCellDrawDefaults(&c);
    CellLookupHook = Lookup;
    MovieMasterVolumeHook = nullptr;
    MoviesUnavailable = 0;
    InitMovieSystem();
  }

  void TearDown() override {
    ExitMovieSystem();
    audio::Close();
    host::SetVirtualClock(true);
    MovieMasterVolumeHook = nullptr;
    MovieWindowActiveHook = nullptr;
    MovieRaiseWindowHook = nullptr;
    CellLookupHook = nullptr;
    FreeAllArchives();
    EXPECT_EQ(testsupport::CloseTestDevice(&device), 0u) << "device objects left behind";
    std::system(("rm -rf '" + scratch + "'").c_str());
  }

  // One pass of the main loop: the clock moves 1/60 s, then the poll.
  static int Pass() {
    host::AdvanceVirtualClock(host::kVirtualPassSeconds);
    return PollMovies();
  }

  // Red of the frame surface's pixel, / 20: the numbered clip's frame number;
  // -1 without a surface.
  static int ShownFrame(int surface) {
    SurfaceSlot* s = GetSurfaceSlot(surface);
    if (!s) return -1;
    const uint8_t* px = LockSurfaceSlot(surface, 1);
    const int r = px ? px[4 * 10 + 2] : -1;
    const int a = px ? px[4 * 10 + 3] : -1;
    LockSurfaceSlot(surface, 0);
    EXPECT_EQ(a, 255);
    return r < 0 ? -1 : r / 20;
  }

  static void Movie(const std::string& args) { CmdMovieS(args.c_str()); }

  // Frames of the captured mix's left channel louder than `floor`, in
  // [from, to) seconds; -1 for the last such frame's index.
  static long LoudSamples(double from = 0, double to = 1e9, int floor = 100) {
    long n = 0;
    const std::vector<int16_t>& mix = audio::CapturedMix();
    for (size_t i = 0; i < mix.size(); i += 2) {
      const double t = static_cast<double>(i / 2) / audio::kOutputRate;
      if (t >= from && t < to) n += std::abs(static_cast<int>(mix[i])) > floor;
    }
    return n;
  }
  static long LastLoudFrame(int floor = 100) {
    const std::vector<int16_t>& mix = audio::CapturedMix();
    for (size_t i = mix.size(); i >= 2; i -= 2)
      if (std::abs(static_cast<int>(mix[i - 2])) > floor) return static_cast<long>(i / 2 - 1);
    return -1;
  }
};
