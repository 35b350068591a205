// Whole-file and range loads.  A scrambled entry is always read whole,
// unscrambled and checked before a range is cut from it: a slice of scrambled
// bytes means nothing, and an entry that fails its check is a failure, never
// data.
#include "archive_source.h"
#include "platform/host/host.h"

#include <unistd.h>

#include <cstring>

namespace {

struct Range {
  uint32_t start;
  uint32_t count;
};

// Length 0 reads to the end; a range past the end is cut there; an offset at
// or past the end reads nothing.
Range CutRange(uint32_t size, uint32_t offset, uint32_t length) {
  if (offset >= size) return {size, 0};
  uint32_t rest = size - offset;
  return {offset, (length == 0 || length > rest) ? rest : length};
}

bool ReadAll(int fd, void* buffer, size_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    ssize_t got = read(fd, out, count);
    if (got <= 0) return false;
    out += got;
    count -= size_t(got);
  }
  return true;
}

void SetFileType(const char* extension) {
  size_t n = 0;
  while (extension[n] && n + 1 < kFileTypeCapacity) {
    size_t step = (host::IsCp932Lead(static_cast<unsigned char>(extension[n])) && extension[n + 1]) ? 2 : 1;
    if (n + step >= kFileTypeCapacity) break;
    n += step;
  }
  std::memcpy(CurrentFileType, extension, n);
  CurrentFileType[n] = 0;
}

bool IsPackedName(const char* name) { return ComparePathNames(GetPathExtension(name), "fbx") == 0; }

// Reads the whole stored file (unscrambled and checked when it is a scrambled
// entry) into a new block.  Null with FileLastError set.
uint8_t* ReadStored(const char* name, uint32_t* outSize) {
  uint32_t size = 0;
  int fd = OpenGameFile(name, &size);
  if (fd < 0) {
    FileLastError = kFileNotFound;
    return nullptr;
  }
  bool scrambled = LastOpenScrambled;
  auto* block = static_cast<uint8_t*>(AllocHeapBlock(size));
  if (!block) {
    close(fd);
    FileLastError = kFileNoMemory;
    return nullptr;
  }
  bool ok = ReadAll(fd, block, size);
  close(fd);
  if (ok && scrambled) ok = UnscrambleBuffer(block, &size);
  if (!ok) {
    FreeFile(block);
    FileLastError = kFileReadFailed;
    return nullptr;
  }
  *outSize = size;
  return block;
}

// The range of an already loaded block moved to its start.
uint32_t MoveRange(uint8_t* block, uint32_t size, uint32_t offset, uint32_t length) {
  Range r = CutRange(size, offset, length);
  if (r.start && r.count) std::memmove(block, block + r.start, r.count);
  return r.count;
}

}  // namespace

uint32_t UnpackedSizeCap(LoadKind kind) {
  // Far above anything a game of this kind ships (a script of 16 MiB is some
  // hundred thousand lines; a 64 MiB picture is a 4096 x 4096 bitmap), far
  // below what a hostile header may claim.
  switch (kind) {
    case LoadKind::Script: return 16u << 20;
    case LoadKind::Picture: return 64u << 20;
    case LoadKind::Sound: return 256u << 20;
    case LoadKind::Movie: return 512u << 20;
    case LoadKind::Data: break;
  }
  return 32u << 20;
}

void* LoadFile(const char* name, uint32_t* outSize, uint32_t offset, uint32_t length, LoadKind kind) {
  FileLastError = kFileOk;
  CurrentFileType[0] = 0;
  if (!name) {
    FileLastError = kFileNotFound;
    return nullptr;
  }
  if (IsPackedName(name)) return LoadPackedFile(name, outSize, offset, length, kind);
  SetFileType(GetPathExtension(name));

  uint32_t size = 0;
  int fd = OpenGameFile(name, &size);
  if (fd < 0) {
    FileLastError = kFileNotFound;
    return nullptr;
  }
  uint8_t* block;
  uint32_t count;
  if (LastOpenScrambled) {
    close(fd);
    block = ReadStored(name, &size);
    if (!block) return nullptr;
    count = MoveRange(block, size, offset, length);
    ReallocHeapBlock(block, count, kReallocInPlaceOnly);
  } else {
    Range r = CutRange(size, offset, length);
    count = r.count;
    block = static_cast<uint8_t*>(AllocHeapBlock(count));
    if (!block) {
      close(fd);
      FileLastError = kFileNoMemory;
      return nullptr;
    }
    bool ok = lseek(fd, off_t(r.start), SEEK_CUR) >= 0 && ReadAll(fd, block, count);
    close(fd);
    if (!ok) {
      FreeFile(block);
      FileLastError = kFileReadFailed;
      return nullptr;
    }
  }
  SetFileType(GetPathExtension(name));
  if (outSize) *outSize = count;
  return block;
}

int LoadFileInto(const char* name, void* buffer, uint32_t capacity, uint32_t* outSize, uint32_t offset,
                 uint32_t length) {
  FileLastError = kFileOk;
  CurrentFileType[0] = 0;
  if (!name) {
    FileLastError = kFileNotFound;
    return 0;
  }
  if (IsPackedName(name)) return LoadPackedFileInto(name, buffer, capacity, outSize, offset, length);
  SetFileType(GetPathExtension(name));

  uint32_t size = 0;
  int fd = OpenGameFile(name, &size);
  if (fd < 0) {
    FileLastError = kFileNotFound;
    return 0;
  }
  uint32_t count;
  if (LastOpenScrambled) {
    close(fd);
    uint8_t* block = ReadStored(name, &size);
    if (!block) return 0;
    Range r = CutRange(size, offset, length);
    if (r.count > capacity || (r.count && !buffer)) {
      FreeFile(block);
      FileLastError = kFileNoMemory;
      return 0;
    }
    if (r.count) std::memcpy(buffer, block + r.start, r.count);
    FreeFile(block);
    count = r.count;
  } else {
    Range r = CutRange(size, offset, length);
    if (r.count > capacity || (r.count && !buffer)) {
      close(fd);
      FileLastError = kFileNoMemory;
      return 0;
    }
    bool ok = lseek(fd, off_t(r.start), SEEK_CUR) >= 0 && ReadAll(fd, buffer, r.count);
    close(fd);
    if (!ok) {
      FileLastError = kFileReadFailed;
      return 0;
    }
    count = r.count;
  }
  SetFileType(GetPathExtension(name));
  if (outSize) *outSize = count;
  return 1;
}

void* LoadPackedFile(const char* name, uint32_t* outSize, uint32_t offset, uint32_t length, LoadKind kind) {
  FileLastError = kFileOk;
  CurrentFileType[0] = 0;
  uint32_t storedSize = 0;
  uint8_t* stored = name ? ReadStored(name, &storedSize) : nullptr;
  if (!stored) {
    if (!name) FileLastError = kFileNotFound;
    return nullptr;
  }
  uint32_t unpacked = GetPackedFileSize(stored, storedSize);
  if (unpacked > UnpackedSizeCap(kind)) {
    FreeFile(stored);
    FileLastError = kFileUnpackFailed;
    return nullptr;
  }
  char extension[4] = {};
  // The decoder never writes past what it is given; the slack matches what
  // the buffer-filling variant demands of its callers.
  auto* block = static_cast<uint8_t*>(AllocHeapBlock(size_t(unpacked) + kPackedSlack));
  if (!block || !UnpackFile(block, size_t(unpacked) + kPackedSlack, stored, storedSize, extension)) {
    FreeFile(block);
    FreeFile(stored);
    FileLastError = kFileUnpackFailed;
    return nullptr;
  }
  FreeFile(stored);
  uint32_t count = MoveRange(block, unpacked, offset, length);
  ReallocHeapBlock(block, count, kReallocInPlaceOnly);
  SetFileType(extension);
  if (outSize) *outSize = count;
  return block;
}

int LoadPackedFileInto(const char* name, void* buffer, uint32_t capacity, uint32_t* outSize, uint32_t offset,
                       uint32_t length) {
  FileLastError = kFileOk;
  CurrentFileType[0] = 0;
  uint32_t storedSize = 0;
  uint8_t* stored = name ? ReadStored(name, &storedSize) : nullptr;
  if (!stored) {
    if (!name) FileLastError = kFileNotFound;
    return 0;
  }
  uint32_t unpacked = GetPackedFileSize(stored, storedSize);
  char extension[4] = {};
  bool header = storedSize >= sizeof(PackedFileHeader) && std::memcmp(stored, "FBX\x01", 4) == 0;
  if (!header || !buffer || uint64_t(capacity) < uint64_t(unpacked) + kPackedSlack ||
      !UnpackFile(buffer, capacity, stored, storedSize, extension)) {
    FreeFile(stored);
    FileLastError = kFilePackedUnusable;
    return 0;
  }
  FreeFile(stored);
  uint32_t count = MoveRange(static_cast<uint8_t*>(buffer), unpacked, offset, length);
  SetFileType(extension);
  if (outSize) *outSize = count;
  return 1;
}

int WriteWholeFile(const char* path, const void* data, uint32_t size) {
  FileLastError = kFileOk;
  std::string real;
  if ((!data && size) || !ResolveWritePath(path, &real)) {
    FileLastError = kFileCreateFailed;
    return 0;
  }
  int code = 0;
  if (!host::WriteFileAtomic(real, data, size, &code)) {
    FileLastError = code == kFileCreateFailed ? kFileCreateFailed : kFileWriteFailed;
    return 0;
  }
  return 1;
}
