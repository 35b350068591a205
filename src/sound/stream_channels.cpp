// The 32 streamed channels: one decoder and one sink per channel, both
// writing into the channel's own sound slot.
#include <chrono>
#include <cstdio>
#include <new>
#include <thread>

#include "platform/host/host.h"
#include "sound/sound_internal.h"

// Opens, plays, stops and closes streamed sound by channel number. OpenStreamChannel builds a
// channel's decoder and sink and joins them; PlayStreamChannel starts the decoder and polls the
// sink until sound begins; CloseStreamChannel or the next open destroys both. One more decoder,
// tied to no channel, answers file queries and is given the host window. InitStreamAudio has to
// succeed first, as the channel calls do nothing while StreamModuleReady is 0.
StreamDecoder* StreamChannelDecoders[kSoundChannelCount];
StreamSink* StreamChannelSinks[kSoundChannelCount];
int StreamModuleReady = 0;

namespace {

StreamDecoder* g_systemInstance = nullptr;
// How long PlayStreamChannel waits for the first block before it gives up.
constexpr int kStartWaitLimitMs = 10000;

bool ValidChannel(int c) { return c >= 0 && c < kSoundChannelCount; }
// The range test comes first, so a bad index never reaches the arrays.
bool HasBoth(int c) { return ValidChannel(c) && StreamChannelDecoders[c] && StreamChannelSinks[c]; }

// The decoder goes before the sink because it was handed a pointer to it. The index is not checked
// here; callers do that.
void DropChannel(int c) {
  DestroyStreamDecoder(StreamChannelDecoders[c]);
  StreamChannelDecoders[c] = nullptr;
  delete StreamChannelSinks[c];
  StreamChannelSinks[c] = nullptr;
}

}  // namespace

int StreamProgressNop(int, int, void*) { return 0; }

void InitStreamAudio() {
  if (!StreamModuleReady) {
    if (!StreamModuleInit()) return;
    StreamModuleReady = 1;
  }
  g_systemInstance = CreateStreamDecoder();
  for (int c = 0; c < kSoundChannelCount; ++c) {
    StreamChannelDecoders[c] = nullptr;
    StreamChannelSinks[c] = nullptr;
  }
  // Back to 0, so later calls refuse and another init starts the module afresh.
  if (!g_systemInstance) {
    StreamModuleShutdown();
    StreamModuleReady = 0;
    return;
  }
  const SoundRestartHooks& h = TheSoundRestartHooks;
  g_systemInstance->SetHostWindow(h.mainWindow ? h.mainWindow() : nullptr, h.gameTitle ? h.gameTitle() : nullptr);
}

void ShutdownStreamAudio() {
  for (int c = 0; c < kSoundChannelCount; ++c) DropChannel(c);
  DestroyStreamDecoder(g_systemInstance);
  g_systemInstance = nullptr;
  if (StreamModuleReady) StreamModuleShutdown();
  StreamModuleReady = 0;
}

int StreamFileExists(const char* fileName) {
  if (!StreamModuleReady || !g_systemInstance || !fileName) return 0;
  return g_systemInstance->FileExists(fileName);
}

int OpenStreamChannel(int channel, const char* fileName) {
  if (!DSLready || !StreamModuleReady || !ValidChannel(channel)) return 0;
  // The old sink's destructor stops this same slot, so it has to run before a new sink uses it.
  DropChannel(channel);
  StreamChannelSinks[channel] = new (std::nothrow) StreamSink(channel);
  StreamChannelDecoders[channel] = CreateStreamDecoder();
  // If only one of the two was created it stays in its table: HasBoth turns the channel down, and
  // the next open or the shutdown frees it.
  if (!StreamChannelSinks[channel] || !StreamChannelDecoders[channel]) return 0;
  StreamDecoder* d = StreamChannelDecoders[channel];
  d->SetSink(StreamChannelSinks[channel]);
  d->SetNotify(StreamProgressNop, nullptr);
  return d->Open(fileName ? fileName : "");
}

int CloseStreamChannel(int channel) {
  if (!StreamModuleReady || !HasBoth(channel)) return 0;
  DropChannel(channel);
  return 1;
}

// The file name is only copied into the slot; what plays is whatever OpenStreamChannel opened.
int PlayStreamChannel(int channel, const char* fileName, int loopStart, int loopEnd, int left, int right) {
  if (!StreamModuleReady || !HasBoth(channel)) return 0;
  StreamDecoder* d = StreamChannelDecoders[channel];
  StreamSink* s = StreamChannelSinks[channel];
  StopStreamChannel(channel);
  // The sink keeps this volume and applies it again when its first block starts, so playback
  // begins silent until the real volume is set below.
  s->SetVolume(0, 0);
  d->SetLoopStart(loopStart);
  d->SetLoopEnd(loopEnd);
  if (!d->Play()) return 0;
  // Until the first block plays, or the thread gave up without one.  The
  // wait is in real time, also under the virtual clock.
  for (int waited = 0; !s->Started(); waited += 1) {
    if (d->ThreadEnded() || waited >= kStartWaitLimitMs) {
      // Asked again because the thread may have started playback and ended since the loop's test;
      // a very short stream still counts as played.
      if (!s->Started()) {
        if (!d->ThreadEnded()) d->Stop();
        return 0;
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  s->SetVolume(left, right);
  std::snprintf(DSLslotTable[channel].name, sizeof DSLslotTable[channel].name, "%s", fileName ? fileName : "");
  return 1;
}

int StopStreamChannel(int channel) {
  if (!StreamModuleReady || !HasBoth(channel)) return 0;
  StreamChannelDecoders[channel]->Stop();
  return 1;
}

int SetStreamLoop(int channel, int loopStart, int loopEnd) {
  if (!StreamModuleReady || !HasBoth(channel)) return 0;
  StreamChannelDecoders[channel]->SetLoopStart(loopStart);
  StreamChannelDecoders[channel]->SetLoopEnd(loopEnd);
  return 1;
}

// The sink takes the louder side as volume and right minus left as pan: 80 and 50 give volume 80,
// pan -30. The result is 1 even if nothing was set.
int SetStreamVolume(int channel, int left, int right) {
  if (StreamModuleReady && HasBoth(channel)) StreamChannelSinks[channel]->SetVolume(left, right);
  return 1;
}

int GetStreamPosition(int channel) {
  if (!StreamModuleReady || !HasBoth(channel)) return -1;
  return StreamChannelDecoders[channel]->Tell();
}

// Needs only the decoder, not the sink.
int DecodeStreamToStatic(int channel) {
  if (!StreamModuleReady || !ValidChannel(channel) || !StreamChannelDecoders[channel]) return -1;
  return StreamChannelDecoders[channel]->DecodeToStatic(channel);
}
