// Outside data the pages read: script texts scanned for their pages, the
// PageInfo file, the quick-save ring file and the history block of a saved
// snapshot.  The first byte picks the reader; the ring file is built valid
// around the input's counters so its checks past the scrambler are reached.
#include <cstdint>
#include <cstring>
#include <vector>

#include "files/files.h"
#include "script/page/page.h"
#include "script/save/snapshot.h"

namespace {

// The ring file's payload with the input's counters and the start of entry
// 0, its checksum right, so the checks past the checksum are reached.  Every
// 64th ring input goes through the scrambler too.
void RingFile(const uint8_t* data, size_t size) {
  constexpr size_t kPayload = kQuickSaveRingFileSize - 8;
  static std::vector<uint8_t> file(kQuickSaveRingFileSize + 16);
  static size_t dirty = 0;  // bytes of entry 0 the last input wrote
  std::fill(file.begin(), file.begin() + 12 + static_cast<long>(dirty), 0);
  std::fill(file.begin() + 9633792, file.end(), 0);
  const size_t counters = size < 12 ? size : 12;
  std::memcpy(&file[9633792], data, counters);
  dirty = size > 12 ? (size - 12 < 4096 ? size - 12 : 4096) : 0;
  if (dirty) std::memcpy(&file[12], data + 12, dirty);
  uint32_t sum = 0;
  for (size_t at = 12; at < 12 + ((dirty + 3) & ~size_t{3}); at += 4) {
    uint32_t v;
    std::memcpy(&v, &file[at], 4);
    sum += v;
  }
  for (size_t at = 9633792; at < kPayload; at += 4) {
    uint32_t v;
    std::memcpy(&v, &file[at], 4);
    sum += v;
  }
  std::memcpy(&file[0], &sum, 4);
  static const uint8_t magic[8] = {};
  bool taken;
  if (size > 0 && data[0] % 64 == 0) {
    uint32_t len = kPayload;
    if (!ScrambleBuffer(file.data(), &len, 0)) return;
    if (data[0] & 0x80) file[size % 64] ^= 1;  // sometimes a damaged one
    taken = DecodeQuickSaveRingFile(file.data(), kQuickSaveRingFileSize, magic);
    dirty = kPayload - 12;  // everything may have changed
  } else {
    taken = AcceptQuickSaveRingPayload(file.data(), kPayload, magic);
  }
  if (!taken) return;
  if (QuickSaveRing.count < 0 || QuickSaveRing.count > kQuickSaveRingSize || QuickSaveRing.position < 0 ||
      QuickSaveRing.position > QuickSaveRing.count)
    __builtin_trap();
  StoreSnapshotInRing(0);
  StoreSnapshotInRing(1);
}

void HistoryBlock(const uint8_t* data, size_t size) {
  static uint32_t snapshot[kPageSnapshotWords];
  std::memset(snapshot, 0, sizeof snapshot);
  const uint32_t words[] = {SnapHistoryCount, SnapCurrentPage, SnapPageHistoryTag};
  for (size_t i = 0; i < 3 && 4 * i + 4 <= size; ++i) std::memcpy(&snapshot[words[i]], data + 4 * i, 4);
  if (size > 12) std::memcpy(&snapshot[SnapHistory], data + 12, size - 12 < 48000 ? size - 12 : 48000);
  if (!SnapshotBlockHooks[SnapBlockHistory].validate(snapshot)) return;
  SnapshotBlockHooks[SnapBlockHistory].restore(snapshot);
  // What a page start does with the restored history next.
  EnterPageInHistory(static_cast<uint32_t>(CurrentPage < 0 ? 1 : CurrentPage), 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    InstallPages();
    CurrentPageSnapshotValid = 1;
    return true;
  }();
  (void)once;
  if (size == 0) return 0;
  const uint8_t kind = data[0] % 16;
  ++data, --size;
  if (kind == 0) {
    RingFile(data, size);
  } else if (kind < 4) {
    std::vector<uint8_t> info(kPageInfoFileSize, 0);
    std::memcpy(info.data(), data, size < info.size() ? size : info.size());
    ReadPageInfo(info.data(), kind == 1 ? info.size() : size);
    // Index entries are used as offsets only inside the current script.
    for (int p = 0; p < 64; ++p) LocatePageText(p, nullptr);
  } else if (kind < 8) {
    HistoryBlock(data, size);
  } else {
    ClearPageIndex();
    ScanScriptPages(reinterpret_cast<const char*>(data), size, 5);
  }
  return 0;
}
