// Finding a name: the archive rows in order, then the game folder, then
// AltFolder.  Loose files go through the platform's confined resolver only.
#include "archive_source.h"
#include "platform/host/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

// Turns a name into an open descriptor and a size, leaving in the LastOpen globals where the hit
// was. OpenGameFile asks FindArchiveEntry row by row and falls back to ResolveLooseFile, which
// tries the game folder and then AltFolder. The disk-only functions enter at ResolveLooseFile with
// AltFolder switched off, so they see neither archives nor that folder. The LastOpen globals
// describe the latest lookup only and must be read before the next one.
int FileLastError = 0;
char CurrentFileType[kFileTypeCapacity] = {};
int LastOpenFromArchive = 0;
int LastOpenScrambled = 0;
int LastOpenFolderIndex = -1;

namespace {

std::string gameFolderSource;  // the platform's path the CP932 copy was made from
std::string gameFolderCp932;
char altFolder[260] = {};

bool IsRegularFile(const std::string& real) {
  struct stat st;
  return stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A path that spells out the game folder is taken relative to it.
const char* StripGameFolder(const char* name) {
  const char* folder = GameFolder();
  size_t n = std::strlen(folder);
  // The separator test keeps a sibling folder from matching: with folder "C:\Game",
  // "C:\Game2\a.png" has '2' at index 7 and is returned whole. The result points into the caller's
  // name, so an unchanged pointer means nothing was stripped.
  if (n && strncasecmp(name, folder, n) == 0 && (name[n] == '\\' || name[n] == '/')) return name + n + 1;
  return name;
}

bool ResolveIn(const std::string& root, const char* name, std::string* real) {
  if (root.empty()) return false;
  std::string out;
  if (host::ResolveExisting(root, name, &out) != host::ResolveResult::Found || !IsRegularFile(out)) return false;
  *real = out;
  return true;
}

int OpenRegular(const std::string& real, uint32_t* outSize) {
  int fd = open(real.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  // The size is reported in 32 bits; a file of 4294967296 bytes would come out as 0, so it is
  // refused. The check uses the open descriptor, so it describes the very file that will be read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > 0xFFFFFFFFull) {
    close(fd);
    return -1;
  }
  if (outSize) *outSize = uint32_t(st.st_size);
  return fd;
}

}  // namespace

const char* GameFolder() {
  const std::string& now = host::GameFolder();
  // Converted again only when the platform's path changes, which can invalidate pointers returned
  // earlier.
  if (now != gameFolderSource || gameFolderCp932.empty()) {
    gameFolderSource = now;
    gameFolderCp932 = host::Utf8ToCp932(now);
  }
  return gameFolderCp932.c_str();
}

const char* AltFolder() { return altFolder; }

int SetAltFolder(const char* folder) {
  // Cleared before any check, so every refusal below leaves no AltFolder set.
  altFolder[0] = 0;
  if (!folder || !*folder) return 1;
  if (std::strlen(folder) >= sizeof(altFolder)) return 0;
  std::string real;
  if (host::ResolveExisting(host::GameFolder(), folder, &real) != host::ResolveResult::Found) return 0;
  struct stat st;
  if (stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  std::strcpy(altFolder, folder);
  return 1;
}

std::string AltFolderRoot() {
  // An empty root makes ResolveIn fail, so an unset or vanished AltFolder simply yields no hit.
  if (!altFolder[0]) return {};
  std::string real;
  if (host::ResolveExisting(host::GameFolder(), altFolder, &real) != host::ResolveResult::Found) return {};
  return real;
}

bool ResolveLooseFile(const char* name, bool allowAltFolder, std::string* realPath, int* folderIndex) {
  if (!name || !*name || std::strlen(name) > kMaxNameLength) return false;
  const char* relative = StripGameFolder(name);
  if (ResolveIn(host::GameFolder(), relative, realPath)) {
    *folderIndex = -1;
    return true;
  }
  // A name that spelled out the game folder was shortened, so the pointers differ and AltFolder is
  // not tried for it.
  if (allowAltFolder && relative == name && ResolveIn(AltFolderRoot(), name, realPath)) {
    *folderIndex = 0;
    return true;
  }
  return false;
}

int OpenGameFile(const char* name, uint32_t* outSize) {
  LastOpenFromArchive = 0;
  LastOpenScrambled = 0;
  if (!name || !*name || std::strlen(name) > kMaxNameLength) return -1;
  for (int row = 0; row < kArchiveRowCount; ++row) {
    int index;
    if (!FindArchiveEntry(name, &index, row)) continue;
    const ArchiveRow& r = ArchiveTable[row];
    const ArchiveEntry& e = r.entries[index];
    int fd = open(r.index->realPath.c_str(), O_RDONLY | O_CLOEXEC);
    // An archive that no longer opens or seeks does not end the search; later rows and the loose
    // folders still get their turn.
    if (fd < 0) continue;
    if (lseek(fd, off_t(e.offset), SEEK_SET) != off_t(e.offset)) {
      close(fd);
      continue;
    }
    // This is the stored size, so a scrambled entry still counts its 8-byte trailer.
    if (outSize) *outSize = e.size;
    LastOpenFolderIndex = r.index->folderIndex;
    LastOpenFromArchive = 1;
    LastOpenScrambled = (e.flags & kEntryScrambled) ? 1 : 0;
    return fd;
  }
  std::string real;
  int folderIndex;
  if (!ResolveLooseFile(name, true, &real, &folderIndex)) return -1;
  int fd = OpenRegular(real, outSize);
  if (fd >= 0) LastOpenFolderIndex = folderIndex;
  return fd;
}

void CloseGameFile(int handle) {
  if (handle >= 0) close(handle);
}

int FileExists(const char* name) {
  // Runs the full lookup, so the LastOpen globals change here too.
  int fd = OpenGameFile(name, nullptr);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}

int OpenDiskFileForRead(const char* path) {
  std::string real;
  int folderIndex;
  int fd = -1;
  if (ResolveLooseFile(path, false, &real, &folderIndex)) fd = OpenRegular(real, nullptr);
  if (fd < 0) FileLastError = kFileOpenFailed;
  return fd;
}

int DiskFileExists(const char* path) {
  std::string real;
  int folderIndex;
  // Unlike OpenDiskFileForRead, a miss leaves FileLastError untouched.
  if (!ResolveLooseFile(path, false, &real, &folderIndex)) return 0;
  int fd = OpenRegular(real, nullptr);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}

bool ResolveWritePath(const char* path, std::string* realPath) {
  if (!path || !*path || std::strlen(path) > kMaxNameLength) return false;
  // Only the game folder is passed as root, so writes are never directed to AltFolder.
  return host::ResolveForWrite(host::GameFolder(), StripGameFolder(path), realPath) ==
         host::ResolveResult::Found;
}
