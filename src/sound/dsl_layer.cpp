// The slot layer: 32 sound slots over the mixer's buffers, the static loads,
// the stream buffers and the play controls.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "files/files.h"
#include "platform/audio/audio.h"
#include "sound/sound_internal.h"

// Keeps a table of sound slots, pairing a mixer buffer with the format and flags needed to fill
// and play it. A static load is one call: DSLloadTable names the slot, DSLreadFile parses the file
// into the slot's format fields, CreateSlotBuffer turns those into a buffer, and the file image is
// dropped once copied. A stream fills the format fields first, then calls DSLcreateStreamBuffer
// and feeds DSLwrite. DSLcreate must succeed before loads and play controls do anything. Bit 0 of
// a slot's flags records that its buffer was started.
DSLslot DSLslotTable[kSoundChannelCount];
int DSLready = 0;
int32_t DSLanalysisEnable[kSoundChannelCount];
float DSLwindow[kSpectrumFrames];
int32_t DSLbandEdges[kSpectrumBands + 1];
const char* DSLlastDebugText = "";
// The transform rebuilds its tables when this is 0 (each sound restart).
int32_t DSLtransformTablesReady = 0;

namespace {

// Keeps the pointer, not a copy, so the text must outlive the call; the callers here pass string
// literals.
void DebugText(const char* text) {
  DSLlastDebugText = text;
  std::fputs(text, stderr);
}

bool ValidSlot(int slot) { return slot >= 0 && slot < kSoundChannelCount; }

// The playing bit is set by a stream's decode thread and read and cleared by
// the main thread: every access is atomic.
std::atomic_ref<uint32_t> Flags(DSLslot& s) { return std::atomic_ref<uint32_t>(s.flags); }
bool Playing(DSLslot& s) { return (Flags(s).load() & 1) != 0; }
void ClearPlaying(DSLslot& s) { Flags(s).fetch_and(~1u); }

void CopyName(char* dst, const char* src) {
  std::snprintf(dst, 260, "%s", src ? src : "");
}

void FreeSpectrum(DSLslot& s) {
  if (!s.spectrum) return;
  delete[] s.spectrum->ring;
  delete s.spectrum;
  s.spectrum = nullptr;
}

void MakeSpectrum(int slot) {
  DSLslot& s = DSLslotTable[slot];
  // The old spectrum goes first, so a slot whose analysis has been switched off ends up with none.
  FreeSpectrum(s);
  if (!DSLanalysisEnable[slot]) return;
  auto* sp = new (std::nothrow) DSLspectrum();
  if (!sp) return;
  sp->ring = new (std::nothrow) uint8_t[s.dataBytes ? s.dataBytes : 1]();
  if (!sp->ring) {
    delete sp;
    return;
  }
  // Bytes per sample sit in the high part and channels in the low byte, both less one: 16-bit
  // stereo gives 1 * 256 + 1 = 257.
  sp->formatCode = s.bytesPerSampleMinus1 * 256 + s.channelsMinus1;
  sp->rateCode = s.rateCode;
  sp->ringSize = static_cast<int32_t>(s.dataBytes);
  sp->ringWrite = 0;
  s.spectrum = sp;
}

void ReleaseBuffer(DSLslot& s) {
  if (s.buffer) audio::ReleaseBuffer(s.buffer);
  s.buffer = 0;
}

void FreeImage(DSLslot& s) {
  FreeFile(s.fileImage);
  s.fileImage = nullptr;
  s.fileSize = 0;
}

// The slot's format as a mixer buffer of its data bytes.
int CreateSlotBuffer(DSLslot& s) {
  audio::BufferFormat f;
  f.rate = RateFromCode(s.rateCode);
  f.channels = s.channelsMinus1 + 1;
  f.bytesPerSample = s.bytesPerSampleMinus1 + 1;
  if (f.rate == 0 || f.channels > 2 || f.bytesPerSample > 2) return 0;
  // Whole frames only: an odd tail byte of 16-bit data is never heard.
  const uint32_t align = static_cast<uint32_t>(f.channels * f.bytesPerSample);
  // For 16-bit stereo align is 4, so 1003 bytes become 1000. The slot's own count is reduced, so
  // DSLwrite later clamps to the trimmed size.
  s.dataBytes -= s.dataBytes % align;
  s.buffer = audio::CreateBuffer(f, s.dataBytes);
  return s.buffer != 0;
}

void BuildProbeTables() {
  const float factor = static_cast<float>(M_PI / 32768.0);
  for (int i = 0; i < kSpectrumFrames; ++i) DSLwindow[i] = std::sin(static_cast<float>(i) * factor);
  const float l = static_cast<float>(std::log2(28.721542358398438));
  const float m = static_cast<float>(std::log2(1034.7822078898366) / 256.0);
  for (int k = 0; k <= kSpectrumBands; ++k) {
    // Edges grow geometrically: k = 0 gives trunc(28.72 + 1) = 29, and 256 steps multiply the
    // 28.72 by about 1034.78. The cap keeps an edge within 32767.
    double e = std::trunc(std::pow(2.0, static_cast<double>(static_cast<float>(k) * m + l)) + 1.0);
    DSLbandEdges[k] = e > 32767.0 ? 32767 : static_cast<int32_t>(e);
  }
}

}  // namespace

int DSLcreate(void* window, uint32_t formatCode) {
  if (!window) {
    DebugText("DSLcreate : Windows Handle error\n");
    return 0;
  }
  (void)formatCode;  // the mixer always runs at 44100 Hz, stereo, 16-bit
  // A second create tears down the first, because resetting the table below would otherwise lose
  // the live buffer handles and spectra.
  if (DSLready) DSLrelease();
  if (!audio::Open()) {
    DebugText("DSLcreate : DirectSoundCreate error\n");
    return 0;
  }
  for (auto& s : DSLslotTable) s = DSLslot{};
  BuildProbeTables();
  DSLready = 1;
  DSLtransformTablesReady = 0;
  return 1;
}

void DSLrelease() {
  if (DSLready) {
    // Both calls return early once DSLready is 0, so the flag is cleared last, and the buffers go
    // before the mixer closes.
    DSLstopAll();
    DSLreleaseAll();
    audio::Close();
  }
  DSLready = 0;
}

// Loads the file named in the slot and leaves its image there for the caller to copy from and
// free. The format fields change only after a successful parse; an extension other than wav or
// wsd, in either case, counts as a failure.
int DSLreadFile(int slot) {
  if (!ValidSlot(slot)) return 0;
  DSLslot& s = DSLslotTable[slot];
  if (s.name[0] == '\0') return 0;
  uint32_t size = 0;
  auto* image = static_cast<uint8_t*>(LoadFile(s.name, &size, 0, 0, LoadKind::Sound));
  if (!image) {
    ReportError(0, 0x7000000, "Sound Load Error:[%s]\n", s.name);
    return 0;
  }
  s.fileImage = image;
  s.fileSize = size;
  const char* ext = GetPathExtension(static_cast<const char*>(s.name));
  SoundImageFormat f{};
  int ok = 0;
  if (strcasecmp(ext, "wav") == 0) ok = ParseWaveImage(image, size, &f);
  else if (strcasecmp(ext, "wsd") == 0) ok = ParseWsdImage(image, size, &f);
  if (!ok) {
    FreeImage(s);
    return 0;
  }
  s.dataOffset = f.dataOffset;
  s.dataBytes = f.dataBytes;
  s.rateCode = f.rateCode;
  s.channelsMinus1 = f.channelsMinus1;
  s.bytesPerSampleMinus1 = f.bytesPerSampleMinus1;
  return 1;
}

namespace {

// A slot about to take new data: its sound stopped and its buffer gone.
void StopAndReleaseBuffer(DSLslot& s) {
  if (Playing(s)) {
    audio::Stop(s.buffer);
    ClearPlaying(s);
  }
  ReleaseBuffer(s);
}

}  // namespace

int DSLloadTable(int slot, const char* fileName) {
  if (!DSLready || !ValidSlot(slot)) return 0;
  DSLslot& s = DSLslotTable[slot];
  // The old sound goes before the file is read, so a failed load leaves the slot without a buffer.
  StopAndReleaseBuffer(s);
  CopyName(s.name, fileName);
  if (!DSLreadFile(slot)) return 0;
  MakeSpectrum(slot);
  int ok = CreateSlotBuffer(s);
  if (!ok) {
    DebugText("DSLloadTable : CreateSoundBuffer  error\n");
  } else if (!audio::WriteBuffer(s.buffer, 0, s.fileImage + s.dataOffset, s.dataBytes)) {
    DebugText("DSLloadTable : Lock  error\n");
    ReleaseBuffer(s);
    ok = 0;
  }
  FreeImage(s);
  return ok;
}

// Takes the format and dataBytes already stored in the slot, so the caller must fill them first.
// The emptied name makes a later DSLreadFile on this slot return 0.
int DSLcreateStreamBuffer(int slot) {
  if (!DSLready || !ValidSlot(slot)) return 0;
  DSLslot& s = DSLslotTable[slot];
  StopAndReleaseBuffer(s);
  s.name[0] = '\0';
  if (!CreateSlotBuffer(s)) {
    DebugText("DSLloadTable : CreateSoundBuffer  error\n");
    return 0;
  }
  MakeSpectrum(slot);
  return 1;
}

int DSLwrite(int slot, uint32_t offset, const void* data, uint32_t count) {
  if (!ValidSlot(slot) || !data) return 0;
  DSLslot& s = DSLslotTable[slot];
  if (!s.buffer || s.dataBytes == 0) return 0;
  // A count beyond the buffer fills it once round.
  if (count > s.dataBytes) count = s.dataBytes;
  if (!audio::WriteBuffer(s.buffer, offset, data, count)) return 0;
  if (DSLspectrum* sp = s.spectrum) {
    // The ring takes bytes in order of arrival and ignores offset. With a ring of 100, ringWrite
    // at 90 and 25 bytes to add, 10 go in at 90, 15 at 0, and ringWrite ends at 15.
    std::lock_guard<std::mutex> lk(sp->ringLock);
    const auto* src = static_cast<const uint8_t*>(data);
    uint32_t ringSize = static_cast<uint32_t>(sp->ringSize);
    uint32_t left = count;
    while (left > 0 && ringSize > 0) {
      uint32_t at = static_cast<uint32_t>(sp->ringWrite) % ringSize;
      uint32_t n = ringSize - at < left ? ringSize - at : left;
      std::memcpy(sp->ring + at, src, n);
      src += n;
      left -= n;
      sp->ringWrite = static_cast<int32_t>((at + n) % ringSize);
    }
  }
  return static_cast<int>(count);
}

int DSLplay(int slot, uint32_t flags) {
  if (!DSLready || !ValidSlot(slot)) return 0;
  DSLslot& s = DSLslotTable[slot];
  if (!s.buffer) return 0;
  if (!audio::Play(s.buffer, (flags & 2) != 0)) {
    DebugText("DSLloadTable : play  error\n");
    return 0;
  }
  // Set after the mixer has accepted the play, so a failed start does not mark the slot as
  // playing.
  Flags(s).fetch_or(1);
  return 1;
}

int DSLstop(int slot) {
  if (!DSLready || !ValidSlot(slot)) return 0;
  DSLslot& s = DSLslotTable[slot];
  // A slot not marked as playing counts as success, and its cursor is left where it is.
  if (!Playing(s)) return 1;
  audio::Stop(s.buffer);
  audio::SetCursor(s.buffer, 0);
  ClearPlaying(s);
  if (DSLspectrum* sp = s.spectrum) {
    std::lock_guard<std::mutex> lk(sp->ringLock);
    // Without this the spectrum would go on showing the sound that was just stopped.
    std::memset(sp->ring, 0, static_cast<size_t>(sp->ringSize));
  }
  return 1;
}

// Unlike DSLstop, this neither rewinds the cursors nor blanks the spectrum rings.
int DSLstopAll() {
  if (!DSLready) return 0;
  for (auto& s : DSLslotTable) {
    if (!Playing(s)) continue;
    audio::Stop(s.buffer);
    ClearPlaying(s);
  }
  return 1;
}

int DSLreleaseAll() {
  if (!DSLready) return 0;
  for (auto& s : DSLslotTable) {
    if (Playing(s)) audio::Stop(s.buffer);
    Flags(s).store(0);
    ReleaseBuffer(s);
    FreeSpectrum(s);
  }
  return 1;
}

// Brings the playing bit in line with the mixer. A sound that ran to its end keeps the bit until
// this is called, so DSLstop would still stop and rewind it.
int DSLgetStatus(int slot, uint32_t* flags) {
  if (flags) *flags = 0;
  if (!DSLready || !ValidSlot(slot)) return 0;
  DSLslot& s = DSLslotTable[slot];
  bool playing = false;
  if (!s.buffer || !audio::GetStatus(s.buffer, &playing)) {
    if (s.buffer) DebugText("DSLloadTable : GetStatus  error\n");
    return 0;
  }
  if (playing) {
    Flags(s).fetch_or(1);
    if (flags) *flags |= 1;
  } else {
    Flags(s).store(0);
  }
  return 1;
}

int DSLsetVolume(int slot, int volume) {
  if (!DSLready || !ValidSlot(slot) || !DSLslotTable[slot].buffer) return 0;
  volume = volume < 0 ? 0 : volume > 100 ? 100 : volume;
  // Maps 0..100 onto -10000..0: 100 gives 0, 50 gives -5000 and 0 gives -10000.
  if (!audio::SetVolume(DSLslotTable[slot].buffer, volume * 100 - 10000)) {
    DebugText("DSLsetVolume : SetVolume  error\n");
    return 0;
  }
  return 1;
}

int DSLsetPan(int slot, int pan) {
  if (!DSLready || !ValidSlot(slot) || !DSLslotTable[slot].buffer) return 0;
  pan = pan < -100 ? -100 : pan > 100 ? 100 : pan;
  // Maps -100..100 onto -10000..10000, so 30 becomes 3000.
  if (!audio::SetPan(DSLslotTable[slot].buffer, pan * 100)) {
    DebugText("DSLsetPan : SetPan  error\n");
    return 0;
  }
  return 1;
}

int DSLgetPosition(int slot) {
  if (!DSLready || !ValidSlot(slot)) return -1;
  DSLslot& s = DSLslotTable[slot];
  bool playing = false;
  if (!s.buffer || !audio::GetStatus(s.buffer, &playing) || !playing) return -1;
  uint32_t play = 0;
  if (!audio::GetCursors(s.buffer, &play, nullptr)) return -1;
  // The cursor is in bytes and the result in frames: for 16-bit stereo, byte 400 is halved twice
  // to give frame 100.
  if (s.bytesPerSampleMinus1) play /= 2;
  if (s.channelsMinus1) play /= 2;
  return static_cast<int>(play);
}
