#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/movie/movie_clips.h"
#include "platform/movie/av_library.h"
#include "platform/movie/movie.h"

namespace {

using movie::Player;

struct Pixel {
  int b, g, r, a;
};

Pixel FramePixel(Player& p, int x, int y) {
  std::vector<uint8_t> buf(static_cast<size_t>(p.Width()) * p.Height() * 4, 0);
  EXPECT_TRUE(p.CopyFrame(buf.data(), p.Width() * 4));
  const uint8_t* q = &buf[(static_cast<size_t>(y) * p.Width() + x) * 4];
  return {q[0], q[1], q[2], q[3]};
}

// The number of the numbered clip's frame on show (red = 20 n).
int ShownFrame(Player& p) { return FramePixel(p, 5, 5).r / 20; }

std::unique_ptr<Player> OpenFile(const std::string& path) {
  std::string err;
  std::unique_ptr<Player> p(Player::OpenPath(path, &err));
  EXPECT_TRUE(p) << err;
  return p;
}

TEST(MoviePlayer, NumberedFramesFollowTheClockFromPathAndMemory) {
  const std::string path = clips::Numbered(10, 8);
  ASSERT_FALSE(path.empty());
  std::vector<uint8_t> bytes = clips::Read(path);
  std::string err;
  std::unique_ptr<Player> fromMemory(Player::OpenMemory(bytes.data(), bytes.size(), &err));
  ASSERT_TRUE(fromMemory) << err;
  std::unique_ptr<Player> fromPath = OpenFile(path);
  ASSERT_TRUE(fromPath);
  for (Player* p : {fromPath.get(), fromMemory.get()}) {
    EXPECT_TRUE(p->HasVideo());
    EXPECT_EQ(p->Width(), 64);
    EXPECT_EQ(p->Height(), 48);
    EXPECT_NEAR(p->FrameDuration(), 0.1, 1e-9);
    p->Play(100.0);
    // A 10 fps clip on a 1/60 s clock: frame n shows from pass 6 n on.
    int changes = 0;
    for (int pass = 0; pass < 48; ++pass) {
      const double now = 100.0 + pass / 60.0;
      int r = p->Update(now);
      if (r & movie::kNewFrame) ++changes;
      ASSERT_TRUE(p->HasFrame());
      EXPECT_EQ(ShownFrame(*p), pass / 6) << "pass " << pass;
      EXPECT_EQ(r & movie::kEnded, 0) << "pass " << pass;
    }
    EXPECT_EQ(changes, 8);
    Pixel px = FramePixel(*p, 63, 47);
    EXPECT_EQ(px.a, 255);
    EXPECT_EQ(px.g, 100);
    EXPECT_EQ(px.b, 200 - 20 * 7);
    // The last frame lasts its 0.1 s, then the clip has ended.
    EXPECT_EQ(p->Update(100.0 + 0.79) & movie::kEnded, 0);
    EXPECT_NE(p->Update(100.0 + 0.8) & movie::kEnded, 0);
  }
}

TEST(MoviePlayer, PauseFreezesTheClockAndSeekRewinds) {
  std::unique_ptr<Player> p = OpenFile(clips::Numbered(10, 8));
  ASSERT_TRUE(p);
  p->Play(0.0);
  p->Update(0.35);
  EXPECT_EQ(ShownFrame(*p), 3);
  p->Pause(0.35);
  EXPECT_FALSE(p->Running());
  p->Update(5.0);
  EXPECT_EQ(ShownFrame(*p), 3);
  EXPECT_NEAR(p->Position(5.0), 0.35, 1e-9);
  p->Play(5.0);
  p->Update(5.2);
  EXPECT_EQ(ShownFrame(*p), 5);
  // Loop to the start after the end.
  EXPECT_NE(p->Update(6.0) & movie::kEnded, 0);
  p->Seek(0.0, 6.0);
  int r = p->Update(6.0);
  EXPECT_NE(r & movie::kNewFrame, 0);
  EXPECT_EQ(r & movie::kEnded, 0);
  EXPECT_EQ(ShownFrame(*p), 0);
  // And to the middle.
  p->Seek(0.45, 6.0);
  p->Update(6.0);
  EXPECT_EQ(ShownFrame(*p), 4);

  // Far into a longer clip, the frames go on from there.
  std::unique_ptr<Player> longer = OpenFile(clips::Numbered(10, 150));
  ASSERT_TRUE(longer);
  longer->Seek(12.34, 0.0);
  longer->Play(0.0);
  longer->Update(0.0);
  EXPECT_NEAR(longer->FrameTime(), 12.3, 1e-6);
  longer->Update(1.0);
  EXPECT_NEAR(longer->FrameTime(), 13.3, 1e-6);
  EXPECT_EQ(longer->Update(2.65) & movie::kEnded, 0);  // 14.99 s of 15
  EXPECT_NE(longer->Update(2.67) & movie::kEnded, 0);
}

// The blocks of sound the player hands on, as the mixer's sink would take
// them: all of each, in order.
struct SoundLog {
  struct Block {
    int64_t start;
    int frames;
  };
  std::vector<Block> blocks;
  static int Write(void* u, const int16_t*, int n, int64_t start) {
    static_cast<SoundLog*>(u)->blocks.push_back({start, n});
    return n;
  }
  long Frames() const {
    long n = 0;
    for (const Block& b : blocks) n += b.frames;
    return n;
  }
  // Where the sound is not one unbroken run from the first block on.
  int64_t FirstSeam() const {
    for (size_t i = 1; i < blocks.size(); ++i)
      if (blocks[i].start != blocks[i - 1].start + blocks[i - 1].frames) return blocks[i].start;
    return -1;
  }
};

// A program stream's sound is stored behind its picture and starts with the
// encoder's priming before it: the sound comes out whole, from the picture's
// first frame on, as one run.
TEST(MoviePlayer, SoundStartsWithThePictureAndRunsUnbroken) {
  const std::string path = clips::MpegWithAudio(160, 120, 1.0);
  ASSERT_FALSE(path.empty());
  std::unique_ptr<Player> p = OpenFile(path);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->HasAudio());
  SoundLog log;
  p->SetAudioSink({&log, SoundLog::Write});
  p->Play(0.0);
  int frames = 0;
  bool ended = false;
  for (int pass = 0; pass < 200 && !ended; ++pass) {
    int r = p->Update(pass / 60.0);
    if (r & movie::kNewFrame) {
      ++frames;
      EXPECT_NEAR(p->FrameTime(), (frames - 1) * 0.04, 1e-6);
    }
    ended = (r & movie::kEnded) != 0;
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(frames, 25);
  ASSERT_FALSE(log.blocks.empty());
  EXPECT_EQ(log.blocks[0].start, 0);
  EXPECT_EQ(log.FirstSeam(), -1);
  // One second of sound at 44100 Hz, and less than a codec frame of padding.
  EXPECT_GE(log.Frames(), 44100);
  EXPECT_LT(log.Frames(), 44100 + 1152);
  EXPECT_EQ(p->EndSample(), log.Frames());
}

// A looping player goes on into the next pass on the same timeline: the
// pictures start again, the sound runs on without a seam, and the position
// starts again from 0.  Switched off, it ends with the pass it is in.
TEST(MoviePlayer, LoopsGoOnWithoutASeam) {
  std::unique_ptr<Player> p = OpenFile(clips::Numbered(10, 8));
  ASSERT_TRUE(p);
  p->SetLoop(true);
  p->Play(0.0);
  for (int pass = 0; pass < 130; ++pass) {
    const double now = pass / 60.0;
    const int r = p->Update(now);
    ASSERT_EQ(r & movie::kEnded, 0) << "pass " << pass;
    ASSERT_EQ(ShownFrame(*p), pass / 6 % 8) << "pass " << pass;
    EXPECT_NEAR(p->Position(now), std::fmod(now + 1e-9, 0.8), 1e-6) << "pass " << pass;
    EXPECT_NEAR(p->FrameTime(), pass / 6 % 8 * 0.1, 1e-6) << "pass " << pass;
  }
  p->SetLoop(false);  // in the third pass
  EXPECT_EQ(p->Update(2.39) & movie::kEnded, 0);
  EXPECT_EQ(ShownFrame(*p), 7);
  EXPECT_NE(p->Update(2.4) & movie::kEnded, 0);
  EXPECT_EQ(p->EndSample(), 3 * 35280);
  EXPECT_EQ(ShownFrame(*p), 7);  // the fourth pass, begun ahead, never shows

  std::unique_ptr<Player> sound = OpenFile(clips::MpegWithAudio(160, 120, 1.0));
  ASSERT_TRUE(sound);
  SoundLog log;
  sound->SetAudioSink({&log, SoundLog::Write});
  sound->SetLoop(true);
  sound->Play(0.0);
  for (int pass = 0; pass <= 150; ++pass) ASSERT_EQ(sound->Update(pass / 60.0) & movie::kEnded, 0);
  EXPECT_EQ(log.FirstSeam(), -1);
  EXPECT_GE(log.Frames(), static_cast<long>(2.5 * 44100));
}

// Sound whose frames change from stereo to mono and back (MPEG audio streams
// end to end) plays through, every part of it.
TEST(MoviePlayer, SoundThatChangesItsChannelsPlaysThrough) {
  const std::string mono = clips::Make("mono.mp2", "-f lavfi -i sine=frequency=300:d=0.5 -ac 1 -c:a mp2 -f mp2");
  const std::string stereo = clips::Make("stereo.mp2", "-f lavfi -i sine=frequency=500:d=0.5 -ac 2 -c:a mp2 -f mp2");
  ASSERT_FALSE(mono.empty());
  ASSERT_FALSE(stereo.empty());
  std::vector<uint8_t> bytes;
  for (const std::string& part : {stereo, mono, stereo}) {
    const std::vector<uint8_t> b = clips::Read(part);
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  std::string err;
  std::unique_ptr<Player> p(Player::OpenMemory(bytes.data(), bytes.size(), &err));
  ASSERT_TRUE(p) << err;
  SoundLog log;
  p->SetAudioSink({&log, SoundLog::Write});
  p->Play(0.0);
  bool ended = false;
  for (int pass = 0; pass < 200 && !ended; ++pass) ended = (p->Update(pass / 60.0) & movie::kEnded) != 0;
  EXPECT_TRUE(ended);
  EXPECT_GT(log.Frames(), 3 * 44100 / 2 - 3000);
}

// Without step mode Update takes only what is ready; the picture comes as
// the worker has it.  A stop request does not wait for the worker.
TEST(MoviePlayer, FreeRunningAndStoppingWithoutWaiting) {
  std::unique_ptr<Player> p = OpenFile(clips::Numbered(10, 8));
  ASSERT_TRUE(p);
  p->SetStepMode(false);
  for (int i = 0; i < 400 && !p->HasFrame(); ++i) {
    p->Update(0.0);
    usleep(5000);
  }
  ASSERT_TRUE(p->HasFrame());
  EXPECT_EQ(ShownFrame(*p), 0);
  p->RequestStop();
  for (int i = 0; i < 400 && !p->Stopped(); ++i) usleep(5000);
  EXPECT_TRUE(p->Stopped());
}

TEST(MoviePlayer, BadFilesAreRefusedWithAReason) {
  const std::string good = clips::MpegWithAudio(160, 120, 1.0);
  ASSERT_FALSE(good.empty());
  std::vector<uint8_t> bytes = clips::Read(good);
  std::vector<uint8_t> garbage(4096);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  const std::string wav = clips::Make("tone.wav", "-f lavfi -i sine=d=0.1");  // a sound, no movie: plays as audio
  const std::string text = clips::Folder() + "/notes.txt";
  clips::Write(text, std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'});
  // A sound whose header claims 2147483647 frames a second.
  std::vector<uint8_t> wild = clips::Read(wav);
  ASSERT_GT(wild.size(), 28u);
  wild[24] = 0xFF, wild[25] = 0xFF, wild[26] = 0xFF, wild[27] = 0x7F;
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  } cases[] = {
      {"garbage", garbage},
      {"text file", clips::Read(text)},
      {"header only", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40)},
      {"wild sample rate", wild},
  };
  for (auto& c : cases) {
    std::string err;
    std::unique_ptr<Player> p(Player::OpenMemory(c.data.data(), c.data.size(), &err));
    EXPECT_FALSE(p) << c.what;
    EXPECT_FALSE(err.empty()) << c.what;
  }
  std::string err;
  EXPECT_EQ(Player::OpenMemory(bytes.data(), 0, &err), nullptr);
  EXPECT_EQ(err, "empty file");
  EXPECT_EQ(Player::OpenPath(clips::Folder() + "/missing.mpg", &err), nullptr);

  // A truncated movie opens and plays what it has, then ends.
  std::vector<uint8_t> half(bytes.begin(), bytes.begin() + bytes.size() / 2);
  std::unique_ptr<Player> p(Player::OpenMemory(half.data(), half.size(), &err));
  ASSERT_TRUE(p) << err;
  p->Play(0.0);
  bool ended = false;
  for (int pass = 0; pass < 120 && !ended; ++pass) ended = (p->Update(pass / 60.0) & movie::kEnded) != 0;
  EXPECT_TRUE(ended);
  EXPECT_TRUE(p->HasFrame());

  // A sound file has no picture but is still a stream with an end.
  std::unique_ptr<Player> sound(Player::OpenPath(wav, &err));
  ASSERT_TRUE(sound) << err;
  EXPECT_FALSE(sound->HasVideo());
  sound->Play(0.0);
  EXPECT_EQ(sound->Update(0.05) & movie::kEnded, 0);
  EXPECT_NE(sound->Update(0.2) & movie::kEnded, 0);
}

// The libraries come in with the first movie.  One that cannot be loaded
// fails every open with its name as the reason (a descriptor handed in is
// still closed), and start-up hears that movies cannot play.
TEST(MoviePlayer, AMissingLibraryIsTheReasonOpensFail) {
  const std::string path = clips::Numbered(10, 8);
  ASSERT_FALSE(path.empty());
  const std::vector<uint8_t> bytes = clips::Read(path);
  movie::av::SetSharedObjectNameForTest(movie::av::kFormat, "libavformat.so.0-missing");
  std::string err;
  EXPECT_EQ(Player::OpenPath(path, &err), nullptr);
  EXPECT_NE(err.find("libavformat.so.0-missing"), std::string::npos) << err;
  err.clear();
  EXPECT_EQ(Player::OpenMemory(bytes.data(), bytes.size(), &err), nullptr);
  EXPECT_NE(err.find("libavformat.so.0-missing"), std::string::npos) << err;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Player::OpenDescriptor(fd, 0, static_cast<int64_t>(bytes.size()), &err), nullptr);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_FALSE(movie::DecodersAvailable());

  movie::av::SetSharedObjectNameForTest(movie::av::kFormat, "");
  EXPECT_TRUE(movie::DecodersAvailable());
  std::unique_ptr<Player> p = OpenFile(path);
  ASSERT_TRUE(p);
  p->Play(0.0);
  p->Update(0.35);
  EXPECT_EQ(ShownFrame(*p), 3);
  EXPECT_TRUE(movie::DecodersAvailable());
}

TEST(MovieTempFiles, PrivateFolderAndExclusiveFiles) {
  const std::string folder = movie::PrivateTempFolder();
  ASSERT_FALSE(folder.empty());
  struct stat st{};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string a = movie::WriteTempFile("Qz71.mpg", "abc", 3);
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 3);
  // Never over an existing name, never outside the folder.
  EXPECT_TRUE(movie::WriteTempFile("Qz71.mpg", "x", 1).empty());
  EXPECT_TRUE(movie::WriteTempFile("../escape", "x", 1).empty());
  EXPECT_FALSE(movie::RemoveTempFile("/etc/passwd"));
  EXPECT_FALSE(movie::RemoveTempFile(folder + "/../x"));
  EXPECT_TRUE(movie::RemoveTempFile(a));
  EXPECT_NE(access(a.c_str(), F_OK), 0);
  std::string b = movie::WriteTempFile("Qz72.avi", "abc", 3);
  ASSERT_FALSE(b.empty());
  movie::RemovePrivateTempFolder();
  EXPECT_NE(access(folder.c_str(), F_OK), 0);
}

}  // namespace
