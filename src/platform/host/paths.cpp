// The confined, case-insensitive path resolver and whole-file reads and writes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/host/host.h"

namespace host {
namespace {

// Lowers A to Z only. Bytes of multi-byte UTF-8 characters lie above that range and pass through
// unchanged.
std::string FoldAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

struct FolderListing {
  // The starting -1 differs from an ordinary folder time, so a new entry is read at its first
  // lookup.
  long long mtimeNs = -1;
  // Folded name -> the spellings on disk with that folding (an exact match
  // wins when a folder holds names that differ only in case).
  std::unordered_multimap<std::string, std::string> names;
};

std::mutex g_cacheLock;
std::map<std::string, FolderListing> g_cache;

long long MtimeNs(const struct stat& st) {
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// Finds `name` in folder `dir`; true with the disk spelling in `found`.
bool FindInFolder(const std::string& dir, const std::string& name, std::string* found) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::lock_guard<std::mutex> lock(g_cacheLock);
  FolderListing& listing = g_cache[dir];
  // Adding, removing or renaming an entry changes the folder's modification time, so each lookup
  // costs one stat and the names are read again only after such a change.
  if (listing.mtimeNs != MtimeNs(st)) {
    listing.names.clear();
    listing.mtimeNs = MtimeNs(st);
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        listing.names.emplace(FoldAscii(n), n);
      }
      closedir(d);
    }
  }
  // With "Data" and "data" both on disk, asking for "data" gives "data", while "DATA" gives
  // whichever the map lists first.
  auto range = listing.names.equal_range(FoldAscii(name));
  if (range.first == range.second) return false;
  *found = range.first->second;
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == name) *found = it->second;
  return true;
}

// Splits a game path into checked components.  Refuses absolute paths, drive
// letters and streams (':'), UNC names and ".." that leaves the root.
bool SplitGamePath(std::string_view gamePath, std::vector<std::string>* parts) {
  // Converted before splitting because the second byte of a CP932 character can be 0x5C, the code
  // of a backslash. In UTF-8 a separator byte is always a real separator.
  std::string utf8 = Cp932ToUtf8(gamePath);
  if (utf8.empty()) return false;
  if (utf8[0] == '/' || utf8[0] == '\\') return false;
  if (utf8.find(':') != std::string::npos) return false;
  // A zero byte would cut the path short in the system calls that take a C string.
  if (utf8.find('\0') != std::string::npos) return false;
  std::string cur;
  // Ends one component. Empty ones and "." vanish, so "a//./b" gives a, b. ".." drops the previous
  // component: "a/../b" gives b, but "a/../../b" finds nothing left to drop and is refused.
  auto flush = [&]() -> bool {
    if (cur.empty() || cur == ".") {
    } else if (cur == "..") {
      if (parts->empty()) return false;
      parts->pop_back();
    } else {
      parts->push_back(cur);
    }
    cur.clear();
    return true;
  };
  for (char c : utf8) {
    if (c == '/' || c == '\\') {
      if (!flush()) return false;
    } else {
      cur.push_back(c);
    }
  }
  return flush();
}

bool IsUsableRoot(const std::string& root) {
  if (root.empty() || root[0] != '/') return false;
  struct stat st;
  return stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Walks down from the root one component at a time, adding the disk spelling so that the next
// lookup opens a real folder. `out` is written only when the result is Found.
ResolveResult Resolve(const std::string& root, std::string_view gamePath, std::string* out, bool forWrite) {
  std::vector<std::string> parts;
  if (!SplitGamePath(gamePath, &parts)) return ResolveResult::Refused;
  // Paths such as "." or "a/.." reduce to the root itself, which is not a valid target.
  if (parts.empty()) return ResolveResult::Refused;
  if (!IsUsableRoot(root)) return ResolveResult::Missing;
  std::string path = root;
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string found;
    bool last = i + 1 == parts.size();
    if (!FindInFolder(path, parts[i], &found)) {
      // Only the last component of a write may be absent. With "save" on disk, "Save/New.dat"
      // becomes save/New.dat below the root.
      if (!(forWrite && last)) return ResolveResult::Missing;
      found = parts[i];
    }
    path += "/";
    path += found;
  }
  *out = path;
  return ResolveResult::Found;
}

std::atomic<long long> g_failWriteAfter{-1};

}  // namespace

ResolveResult ResolveExisting(const std::string& root, std::string_view gamePath, std::string* out) {
  return Resolve(root, gamePath, out, false);
}

ResolveResult ResolveForWrite(const std::string& root, std::string_view gamePath, std::string* out) {
  return Resolve(root, gamePath, out, true);
}

// Folders made before a failure stay on disk.
bool CreateFolders(const std::string& root, std::string_view gameFolderPath) {
  std::vector<std::string> parts;
  if (!SplitGamePath(gameFolderPath, &parts) || parts.empty()) return false;
  if (!IsUsableRoot(root)) return false;
  std::string path = root;
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  for (const std::string& part : parts) {
    std::string found;
    if (!FindInFolder(path, part, &found)) {
      found = part;
      // EEXIST is accepted because another process may have made the entry since the lookup; the
      // stat below then confirms that it is a folder.
      if (mkdir((path + "/" + found).c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    path += "/";
    path += found;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

void ClearPathCache() {
  std::lock_guard<std::mutex> lock(g_cacheLock);
  g_cache.clear();
}

bool ReadWholeFile(const std::string& realPath, std::vector<uint8_t>* out) {
  int fd = open(realPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // Only a regular file has a size that tells how much there is to read; folders and pipes are
  // refused.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  out->resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < out->size()) {
    ssize_t n = read(fd, out->data() + done, out->size() - done);
    if (n < 0 && errno == EINTR) continue;
    // End of file before the expected size, as when the file shrinks meanwhile, leaves `done`
    // short, and the partial data is discarded below.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  if (done != out->size()) {
    out->clear();
    return false;
  }
  return true;
}

void FailNextWriteAfter(long long bytes) { g_failWriteAfter = bytes; }

bool WriteFileAtomic(const std::string& realPath, const void* data, size_t size, int* errorCode) {
  auto fail = [&](int code) {
    if (errorCode) *errorCode = code;
    return false;
  };
  size_t slash = realPath.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : realPath.substr(0, slash));
  std::string base = slash == std::string::npos ? realPath : realPath.substr(slash + 1);
  // The temporary file shares the target's folder because rename replaces a file atomically only
  // within one file system.
  std::string tmpl = dir + "/." + base + ".tmp.XXXXXX";
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return fail(48);
  // Reading the switch also clears it, so it affects one write. A failed create returns earlier
  // and leaves it set.
  long long failAfter = g_failWriteAfter.exchange(-1);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t left = size;
  bool ok = true;
  // For a size of 100 and a switch of 10, ten bytes are written and the write then counts as
  // failed; a switch of 100 or more has no effect.
  if (failAfter >= 0 && static_cast<unsigned long long>(failAfter) < size) left = static_cast<size_t>(failAfter);
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (failAfter >= 0 && static_cast<unsigned long long>(failAfter) < size) ok = false;
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (!ok || rename(tmpl.c_str(), realPath.c_str()) != 0) {
    unlink(tmpl.c_str());
    return fail(49);
  }
  // Make the rename itself durable.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place here, so a failure to sync the folder does not change the
  // result.
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  if (errorCode) *errorCode = 0;
  return true;
}

}  // namespace host
