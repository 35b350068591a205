// Inside the sound folder: the slot layer over the mixer, the Ogg Vorbis
// decoders, the stream sinks, the streamed channels, the channel manager's
// records and the spectrum probe.  Other folders use sound.h only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "script/vm/vm.h"
#include "sound/sound.h"

// ---- Slot layer ---------------------------------------------------------------

constexpr int kSpectrumFrames = 32768;
constexpr int kSpectrumBands = 256;

struct DSLspectrum {
  int32_t formatCode;  // (bytes per sample - 1) * 256 + channels - 1
  int32_t rateCode;
  int32_t ringSize;
  uint8_t* ring;
  int32_t ringWrite;
  // The decode thread appends to the ring while the main thread analyses it.
  std::mutex ringLock;
  float samples[2][kSpectrumFrames];
  float levels[2][kSpectrumBands][4];
  float peaks[2][kSpectrumBands];
  int32_t hold[2][kSpectrumBands];
};

struct DSLslot {
  char name[260];
  int buffer;  // mixer buffer id, 0 = none
  uint32_t dataBytes;
  uint8_t rateCode;
  uint8_t channelsMinus1;
  uint8_t bytesPerSampleMinus1;
  uint32_t dataOffset;
  uint32_t flags;  // bit 0 playing
  uint8_t* fileImage;
  uint32_t fileSize;
  DSLspectrum* spectrum;
};

extern DSLslot DSLslotTable[kSoundChannelCount];
extern int DSLready;
extern int32_t DSLanalysisEnable[kSoundChannelCount];
extern float DSLwindow[kSpectrumFrames];
extern int32_t DSLbandEdges[kSpectrumBands + 1];
// The last fixed debug text the layer wrote (also on standard error).
extern const char* DSLlastDebugText;

int DSLloadTable(int slot, const char* fileName);
int DSLreadFile(int slot);
int DSLcreateStreamBuffer(int slot);
int DSLwrite(int slot, uint32_t offset, const void* data, uint32_t count);
int DSLplay(int slot, uint32_t flags);
int DSLstop(int slot);
int DSLstopAll();
int DSLreleaseAll();
int DSLsetVolume(int slot, int volume);
int DSLsetPan(int slot, int pan);
int DSLgetPosition(int slot);
// Hz of a rate code, 0 for none of 0, 1, 2, 10; and the reverse (-1 for none).
int RateFromCode(int code);
int RateCodeFromRate(int rate);

// What the sound file readers take out of a file image.
struct SoundImageFormat {
  uint32_t dataOffset, dataBytes;
  uint8_t rateCode, channelsMinus1, bytesPerSampleMinus1;
};
// RIFF WAVE, and the raw PCM file: 1 when the image is usable, its data lying
// wholly inside it (1 or 2 channels of 8- or 16-bit samples at a rate with a
// code); 0 refuses it.
int ParseWaveImage(const uint8_t* image, uint32_t size, SoundImageFormat* out);
int ParseWsdImage(const uint8_t* image, uint32_t size, SoundImageFormat* out);

// ---- Stream sink -----------------------------------------------------------------

struct StreamFormat {
  int32_t channels, bitsPerSample, rate, blockBytes;
};

class StreamSink {
 public:
  explicit StreamSink(int channel);
  virtual ~StreamSink();
  virtual int Open(int ignored, const StreamFormat& format);
  virtual int Close();
  // 1 written, 0 closed or stopped from elsewhere, 2 interrupted by a decoder
  // message before a block was free (nothing written).
  virtual int Write(const void* data, uint32_t bytes);
  virtual int Stop();
  virtual int Pause() { return 0; }
  virtual int Resume() { return 0; }
  virtual int SetVolume(int left, int right);
  virtual int BlockCount() { return 8; }

  // Wakes a Write waiting for a free block (it returns 2).
  void Interrupt();
  // Wakes a waiting Write for good (it returns 0) until the next Open.
  void Cancel();
  // The decode thread says whether it is producing (a headless mix waits for
  // a producing writer instead of running dry).
  void SetWriterActive(bool active);
  bool Started() const { return started_.load(); }
  int channel() const { return channel_; }
  int FreeBlocks();

 private:
  static void OnNotify(void* user, int index);
  void Notified(int index);

  int channel_;
  std::mutex lock_;
  std::condition_variable cv_;
  int state_ = -1;
  int freeBlocks_ = 0;  // the free-block count: 6 at open, at most 8
  int queued_ = 0;      // blocks written and not yet played out
  int blockIndex_ = 0;
  uint32_t writeOffset_ = 0;
  uint32_t blockBytes_ = 0;
  bool skipFirstEvent_ = true;
  bool interrupted_ = false;
  bool pendingWrite_ = false;  // a block is being copied in
  bool cancelled_ = false;
  bool writerActive_ = false;
  std::atomic<bool> started_{false};
  std::atomic<int> volumeLeft_{0}, volumeRight_{0};
};

// ---- Ogg Vorbis decoders ---------------------------------------------------------

using StreamNotify = int (*)(int code, int value, void* data);

class StreamDecoder {
 public:
  virtual ~StreamDecoder() = default;
  virtual void SetHostWindow(void* window, const char* title) = 0;
  virtual int FileExists(const char* name) = 0;
  virtual int SetSink(StreamSink* sink) = 0;
  virtual int SetNotify(StreamNotify fn, void* data) = 0;
  virtual int Open(const char* fileName) = 0;
  virtual int Close() = 0;
  virtual int GetState() = 0;
  virtual int Play() = 0;
  virtual int Stop() = 0;
  virtual int Pause() = 0;
  virtual int Resume() = 0;
  virtual int Tell() = 0;
  virtual int Seek(int frame) = 0;
  virtual int SetSinkVolume(int left, int right) = 0;
  virtual int SetLoopStart(int frame) = 0;
  virtual int SetLoopEnd(int frame) = 0;
  virtual int DecodeToStatic(int slot) = 0;
  // Whether the decode thread has ended (or never ran) since the last Play.
  virtual bool ThreadEnded() = 0;
};

constexpr int kStreamDecoderPoolSize = 33;
int StreamModuleInit();
StreamDecoder* CreateStreamDecoder();
void DestroyStreamDecoder(StreamDecoder* decoder);
void StreamModuleShutdown();
// Opens an Ogg Vorbis image from memory and reports its format (tests, fuzzing):
// 1 when it opens; `frames` = its length in sample frames.
int ProbeOggImage(const uint8_t* image, uint32_t size, int* channels, int* rate, long long* frames);

// ---- Streamed channels -----------------------------------------------------------

extern StreamDecoder* StreamChannelDecoders[kSoundChannelCount];
extern StreamSink* StreamChannelSinks[kSoundChannelCount];
extern int StreamModuleReady;

int OpenStreamChannel(int channel, const char* fileName);
int CloseStreamChannel(int channel);
int PlayStreamChannel(int channel, const char* fileName, int loopStart, int loopEnd, int left, int right);
int StopStreamChannel(int channel);
int SetStreamLoop(int channel, int loopStart, int loopEnd);
int SetStreamVolume(int channel, int left, int right);
int GetStreamPosition(int channel);
int DecodeStreamToStatic(int channel);
int StreamProgressNop(int code, int value, void* data);

// ---- Channel manager ------------------------------------------------------------

struct SoundChannelParam {
  int32_t channel, loop, value, volumeLeft, volumeRight;
};
extern int32_t MasterVolumes[6];  // voice L/R, SE L/R, BGM L/R
extern char SoundChannelNames[kSoundChannelCount][260];
extern int32_t SoundChannelKinds[kSoundChannelCount];
extern SoundChannelParam SoundChannelParams[kSoundChannelCount][5];

int SetSoundChannelVolume(int channel, int left, int right, int flags);
int LoadBgm(const char* name, int channel);
int PlayLoadedBgm(const char* name, int channel, int loopStart, int loopEnd, int left, int right);
int SetBgmVolume(int channel, int left, int right, int flags);
void ApplySoundFormats(int kind, int32_t* unused, int32_t* voice, int32_t* se, int32_t* bgm);
// Start-of-process state of every record (tests).
void ResetSoundManager();

// ---- System voices -------------------------------------------------------------

struct SysVoiceEntry {
  int32_t character, entry, played, weight;
  uint32_t flags;
  char file[260];
};
static_assert(sizeof(SysVoiceEntry) == 280);
extern SysVoiceEntry SysVoiceTable[256][16];
int ClearSysVoices();
void SetSysVoice(int character, int entry, int weight, uint32_t flags, const char* file);

// ---- Spectrum probe ---------------------------------------------------------------

int DSLanalyze(int slot, float gain);
// DCT-II of n = 32768 floats in place: C[k] = sum a[j] cos(pi (j + 1/2) k / n).
void SpectrumDCT(float* samples);
// Direct evaluation of one coefficient (reference for tests).
double SpectrumDCTReference(const float* samples, int k);
float SpectrumLevel(float u);
