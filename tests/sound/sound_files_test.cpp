/*
 * Hands byte images built in memory to the two header readers, ParseWaveImage and ParseWsdImage,
 * without opening a sound device or writing a file. The WAVE images are gathered in a table, and
 * one loop at the end parses them all, comparing format, offset and size for the accepted ones.
 * The WSD images are checked one after another.
 */
#include <gtest/gtest.h>

#include "sound/sound_fixture.h"

namespace {

// Filler samples; the readers are tested on the byte count, not the values.
Bytes Pcm(size_t n) { return Bytes(n, 0x11); }

TEST(WaveReader, ReadsAndRefusesByTheChunks) {
  // The defaults after ok serve the refused images, for which those fields are not compared.
  struct Case {
    const char* what;
    Bytes image;
    int ok;
    int rateCode = 2, channelsMinus1 = 1, bytesMinus1 = 1;
    uint32_t dataOffset = 0, dataBytes = 0;
  };
  std::vector<Case> cases;
  {
    Bytes c;
    PutChunk(c, "fmt ", FmtPayload(2, 44100, 2));
    PutChunk(c, "data", Pcm(400));
    // The data begins after the 12-byte RIFF header, the 24-byte fmt chunk and the 8-byte data
    // header, at 44.
    cases.push_back({"plain", RiffOf(c), 1, 2, 1, 1, 12 + 24 + 8, 400});
  }
  {
    Bytes c;
    PutChunk(c, "fmt ", FmtPayload(1, 16000, 2));
    PutChunk(c, "data", Pcm(200));
    cases.push_back({"16000 Hz", RiffOf(c), 1, 10, 0, 1, 44, 200});
  }
  {
    Bytes c;
    PutChunk(c, "fmt ", FmtPayload(1, 22050, 1));
    PutChunk(c, "data", Pcm(100));
    cases.push_back({"8-bit mono", RiffOf(c), 1, 1, 0, 0, 44, 100});
  }
  {
    // An odd chunk before "fmt " is stepped over without a pad byte.
    Bytes c;
    PutChunk(c, "LIST", Pcm(3));
    PutChunk(c, "fmt ", FmtPayload(2, 11025, 2));
    PutChunk(c, "data", Pcm(8));
    // The LIST chunk takes 8 + 3 = 11 bytes, so the data starts at 55; skipping a pad byte would
    // miss the fmt tag.
    cases.push_back({"odd chunk", RiffOf(c), 1, 0, 1, 1, 12 + 11 + 24 + 8, 8});
  }
  auto refused = [&](const char* what, Bytes image) { cases.push_back({what, std::move(image), 0}); };
  {
    Bytes c;
    PutChunk(c, "fmt ", FmtPayload(2, 48000, 2));
    PutChunk(c, "data", Pcm(8));
    refused("48000 Hz", RiffOf(c));
  }
  {
    Bytes c;
    PutChunk(c, "data", Pcm(8));
    PutChunk(c, "fmt ", FmtPayload(2, 44100, 2));
    refused("data before fmt", RiffOf(c));
  }
  {
    Bytes c;
    PutChunk(c, "fmt ", FmtPayload(2, 44100, 2));
    refused("no data", RiffOf(c));
  }
  {
    Bytes c;
    PutChunk(c, "data", Pcm(8));
    refused("no fmt", RiffOf(c));
  }
  {
    Bytes c;
    PutChunk(c, "fmt ", FmtPayload(2, 44100, 2));
    // Claims 9 bytes where only 8 follow, one past the image.
    PutChunk(c, "data", Pcm(8), 9);
    refused("data past the end", RiffOf(c));
  }
  {
    Bytes c;
    // In 32 bits, 8 header bytes plus 0xFFFFFFF8 give 0, so an unchecked walk would never advance.
    PutChunk(c, "JUNK", Pcm(8), 0xFFFFFFF8);  // would step onto itself
    PutChunk(c, "fmt ", FmtPayload(2, 44100, 2));
    PutChunk(c, "data", Pcm(8));
    refused("chunk size wrapping", RiffOf(c));
  }
  {
    Bytes f = FmtPayload(2, 44100, 2);
    // Cuts the payload before the block size and the bits per sample.
    f.resize(12);
    Bytes c;
    PutChunk(c, "fmt ", f);
    refused("short fmt at the end", RiffOf(c));
  }
  for (int channels : {0, 3}) {
    Bytes c;
    PutChunk(c, "fmt ", FmtPayload(channels, 44100, 2));
    PutChunk(c, "data", Pcm(12));
    refused(channels ? "three channels" : "no channels", RiffOf(c));
  }
  {
    Bytes c;
    PutChunk(c, "fmt ", FmtPayload(1, 44100, 3));
    PutChunk(c, "data", Pcm(12));
    refused("24-bit", RiffOf(c));
  }
  {
    Bytes c;
    PutChunk(c, "fmt ", FmtPayload(2, 44100, 2));
    PutChunk(c, "data", Pcm(8));
    Bytes image = RiffOf(c);
    // The WAVE tag is compared with regard to case, unlike the WSD tag.
    image[8] = 'w';
    refused("wrong WAVE tag", image);
    refused("truncated header", Bytes(image.begin(), image.begin() + 10));
  }
  for (const Case& c : cases) {
    SoundImageFormat f{};
    ASSERT_EQ(ParseWaveImage(c.image.data(), static_cast<uint32_t>(c.image.size()), &f), c.ok) << c.what;
    if (!c.ok) continue;
    EXPECT_EQ(f.rateCode, c.rateCode) << c.what;
    EXPECT_EQ(f.channelsMinus1, c.channelsMinus1) << c.what;
    EXPECT_EQ(f.bytesPerSampleMinus1, c.bytesMinus1) << c.what;
    EXPECT_EQ(f.dataOffset, c.dataOffset) << c.what;
    EXPECT_EQ(f.dataBytes, c.dataBytes) << c.what;
  }
}

// Builds a 16-byte header followed by dataSize bytes. The length field is a separate argument, so
// a header can promise more data than the image holds. A three-letter tag brings its terminating
// zero as the fourth byte.
Bytes Wsd(const char* tag, uint32_t length, uint8_t rate, uint8_t ch, uint8_t bytes, size_t dataSize) {
  Bytes b(tag, tag + 4);
  Put32(b, 0xDEADBEEF);  // never read
  Put32(b, length);
  b.push_back(rate);
  b.push_back(ch);
  b.push_back(bytes);
  b.push_back(0x77);  // never read
  b.resize(16 + dataSize, 0x22);
  return b;
}

TEST(WsdReader, HeaderWithoutRegardToCaseAndInsideTheImage) {
  SoundImageFormat f{};
  Bytes lower = Wsd("wsd", 64, 1, 1, 1, 64);
  ASSERT_EQ(ParseWsdImage(lower.data(), static_cast<uint32_t>(lower.size()), &f), 1);
  EXPECT_EQ(f.dataOffset, 16u);
  EXPECT_EQ(f.dataBytes, 64u);
  EXPECT_EQ(f.rateCode, 1);
  EXPECT_EQ(f.channelsMinus1, 1);
  EXPECT_EQ(f.bytesPerSampleMinus1, 1);
  Bytes longer = Wsd("WSD", 65, 1, 1, 1, 64);
  EXPECT_EQ(ParseWsdImage(longer.data(), static_cast<uint32_t>(longer.size()), &f), 0);
  // The fourth tag byte must be zero.
  Bytes tag = Wsd("WSDX", 4, 1, 1, 1, 4);
  EXPECT_EQ(ParseWsdImage(tag.data(), static_cast<uint32_t>(tag.size()), &f), 0);
  Bytes shortHeader(lower.begin(), lower.begin() + 15);
  EXPECT_EQ(ParseWsdImage(shortHeader.data(), 15, &f), 0);
  // A channel field of 2 means three channels, which is refused.
  Bytes wide = Wsd("WSD", 4, 1, 2, 1, 4);
  EXPECT_EQ(ParseWsdImage(wide.data(), static_cast<uint32_t>(wide.size()), &f), 0);
}

}  // namespace
