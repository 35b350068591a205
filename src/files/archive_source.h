// Inside the file layer: where archive bytes come from (an open file or a
// memory image) and the checked head reader both kinds share.
#pragma once

#include "files/files.h"

#include <string>
#include <utility>

struct ArchiveIndex {
  std::string realPath;
  int folderIndex = -1;
  uint64_t base = 0;   // where this archive starts in its file
  uint64_t limit = 0;  // its size
  std::vector<std::pair<std::string, uint32_t>> keys;  // folded full name, entry index
};

struct ArchiveSource {
  int fd = -1;                     // read with pread when >= 0
  const uint8_t* data = nullptr;   // else this memory image
  uint64_t size = 0;
};

bool ReadSourceAt(const ArchiveSource& src, uint64_t offset, void* buffer, size_t count);

// Reads and checks the head and entries of the archive that starts at `base`
// and spans `limit` bytes of the source.  Entry offsets stay relative to
// `base`.  Returns 0 or the FileLastError code.
int ParseArchiveHead(const ArchiveSource& src, uint64_t base, uint64_t limit, FpkHead* head,
                     std::vector<ArchiveEntry>* entries);

// Fills `row` from the archive head at `base` (absolute offsets), with the
// effective prefix = parent prefix + head prefix.  1/0 with FileLastError.
int ReadArchiveDirectory(const ArchiveSource& src, int row, const char* archiveName,
                         const char* parentPrefix, uint64_t base, uint64_t limit,
                         const std::string& realPath, int folderIndex);

// The lookup key of a name: ASCII letters folded to lower case, '/' to '\\',
// double-byte characters kept whole.
std::string FoldName(const char* name);

// Real path of a loose file: the game folder, then AltFolder.  `folderIndex`
// is -1 for the game folder and 0 for AltFolder.  Only regular files count.
bool ResolveLooseFile(const char* name, bool allowAltFolder, std::string* realPath, int* folderIndex);
// The real path of AltFolder, empty when unset or missing.
std::string AltFolderRoot();

// Longest name (bytes, without the NUL) the layer accepts.
constexpr size_t kMaxNameLength = 259;

// Real path to write `path` to, below the game folder only.
bool ResolveWritePath(const char* path, std::string* realPath);
