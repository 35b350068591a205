/*
 * Opens the FFmpeg shared objects with dlopen and points the function pointers of the header at
 * their symbols. Load does this under g_lock and records the outcome in g_state, which later calls
 * read without the lock. LibrariesPresent opens nothing: it looks for the same file names in the
 * folders and the cache that the system's loader uses. Both get their names from SharedObjectName,
 * so a name set by the test hook changes both answers.
 */
#include "platform/movie/av_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace movie::av {
namespace {

// Two steps, because # does not expand its argument: the outer macro turns
// LIBAVFORMAT_VERSION_MAJOR into, say, 59, and the inner one makes that "59".
#define ZV_AV_TEXT2(x) #x
#define ZV_AV_TEXT(x) ZV_AV_TEXT2(x)
// Indexed by Library, so the order must match the enum.
const char* const kRealNames[kLibraryCount] = {
    "libavutil.so." ZV_AV_TEXT(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." ZV_AV_TEXT(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." ZV_AV_TEXT(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." ZV_AV_TEXT(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." ZV_AV_TEXT(LIBAVFORMAT_VERSION_MAJOR),
};
#undef ZV_AV_TEXT
#undef ZV_AV_TEXT2

std::mutex g_lock;
std::string g_testNames[kLibraryCount];
// 0 not tried, 1 loaded, -1 failed (g_error says why).
std::atomic<int> g_state{0};
std::string g_error;
// Handles opened before a failure are kept, and LoadLocked skips them when it runs again.
void* g_handles[kLibraryCount] = {};

void ClearPointers() {
#define ZV_AV_CLEAR(library, name) name = nullptr;
  ZV_AV_FUNCTIONS(ZV_AV_CLEAR)
#undef ZV_AV_CLEAR
}

// The caller holds g_lock. On failure *why is set and no pointer has been touched.
bool LoadLocked(std::string* why) {
  for (int i = 0; i < kLibraryCount; ++i) {
    if (g_handles[i]) continue;
    const char* name = SharedObjectName(static_cast<Library>(i));
    // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, instead of at a
    // call in mid-movie.
    g_handles[i] = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!g_handles[i]) {
      const char* reason = dlerror();
      *why = std::string("the movie library ") + name + " cannot be loaded" + (reason ? std::string(": ") + reason : "");
      return false;
    }
  }
  // Every symbol first, then the pointers: a missing one leaves none set.
#define ZV_AV_COUNT(library, name) +1
  // Each list entry expands to +1, so three functions would give 0 +1 +1 +1 = 3 slots.
  void* found[0 ZV_AV_FUNCTIONS(ZV_AV_COUNT)] = {};
#undef ZV_AV_COUNT
  int n = 0;
#define ZV_AV_FIND(library, name)                                                                      \
  if (!(found[n++] = dlsym(g_handles[library], #name))) {                                             \
    *why = std::string("the movie library ") + SharedObjectName(library) + " has no function " #name; \
    return false;                                                                                      \
  }
  ZV_AV_FUNCTIONS(ZV_AV_FIND)
#undef ZV_AV_FIND
  n = 0;
// Walks the same list in the same order as the search, so found[n] belongs to the same name in
// both.
#define ZV_AV_SET(library, name) name = reinterpret_cast<decltype(name)>(found[n++]);
  ZV_AV_FUNCTIONS(ZV_AV_SET)
#undef ZV_AV_SET
  return true;
}

bool Readable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// The loader's cache (/etc/ld.so.cache, the format of ldconfig since glibc
// 2.32): a header, then entries of a flags word and the offsets of a name and
// a path, the strings after them.  True when it lists `soname` with a
// readable file.
bool CacheLists(const uint8_t* data, size_t size, const char* soname) {
  static const char kMagic[] = "glibc-ld.so.cache1.1";
  constexpr size_t kHeader = 48, kEntry = 24;
  if (size < kHeader || std::memcmp(data, kMagic, sizeof kMagic - 1) != 0) return false;
  uint32_t count = 0;
  std::memcpy(&count, data + 20, 4);
  // Dividing keeps the check free of overflow: a 96-byte file has room for (96 - 48) / 24 = 2
  // entries.
  if (count > (size - kHeader) / kEntry) return false;
  const size_t nameLength = std::strlen(soname);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = data + kHeader + size_t(i) * kEntry;
    uint32_t key = 0, value = 0;
    std::memcpy(&key, e + 4, 4);
    std::memcpy(&value, e + 8, 4);
    // The name needs its length plus a terminator inside the file: 18 bytes for
    // "libavformat.so.59". Testing key >= size first keeps the unsigned subtraction from wrapping.
    if (key >= size || size - key <= nameLength || value >= size) continue;
    // Comparing the terminator too keeps a longer name that merely begins with soname from
    // matching.
    if (std::memcmp(data + key, soname, nameLength + 1) != 0) continue;
    const void* end = std::memchr(data + value, 0, size - value);
    if (end && Readable(reinterpret_cast<const char*>(data + value))) return true;
  }
  return false;
}

bool Findable(const char* soname) {
  if (std::strchr(soname, '/')) return Readable(soname);
  if (const char* path = std::getenv("LD_LIBRARY_PATH")) {
    std::string dirs = path;
    // With <= an empty last entry still counts: "/a:" gives "/a" at 0, then the current folder at
    // 3, and ends at 4.
    for (size_t at = 0; at <= dirs.size();) {
      size_t end = dirs.find_first_of(":;", at);
      if (end == std::string::npos) end = dirs.size();
      const std::string dir = dirs.substr(at, end - at);
      if (Readable((dir.empty() ? std::string(".") : dir) + "/" + soname)) return true;
      at = end + 1;
    }
  }
  bool listed = false;
  const int fd = open("/etc/ld.so.cache", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
      const size_t size = static_cast<size_t>(st.st_size);
      void* m = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (m != MAP_FAILED) {
        listed = CacheLists(static_cast<const uint8_t*>(m), size, soname);
        munmap(m, size);
      }
    }
    close(fd);
  }
  if (listed) return true;
  // The loader's own folders, searched after the cache.
  for (const char* dir : {"/lib", "/usr/lib", "/lib64", "/usr/lib64"})
    if (Readable(std::string(dir) + "/" + soname)) return true;
  return false;
}

}  // namespace

const char* SharedObjectName(Library library) {
  const std::string& test = g_testNames[library];
  return test.empty() ? kRealNames[library] : test.c_str();
}

// A failure is as final as a success: the libraries are not tried again. `error` may be null and
// is left alone on success.
bool Load(std::string* error) {
  const int state = g_state.load(std::memory_order_acquire);
  if (state != 0) {
    if (state < 0 && error) *error = g_error;
    return state > 0;
  }
  std::lock_guard<std::mutex> lock(g_lock);
  // Another thread may have finished loading while this one waited for the lock.
  if (g_state.load(std::memory_order_relaxed) == 0) {
    std::string why;
    if (LoadLocked(&why)) {
      // The release store comes after the pointers are set, so a thread that reads 1 with acquire
      // also sees them.
      g_state.store(1, std::memory_order_release);
    } else {
      g_error = why;
      g_state.store(-1, std::memory_order_release);
    }
  }
  if (g_state.load(std::memory_order_relaxed) < 0 && error) *error = g_error;
  return g_state.load(std::memory_order_relaxed) > 0;
}

bool Loaded() { return g_state.load(std::memory_order_acquire) > 0; }

// Finding the files does not promise that Load succeeds: a function may still be missing.
bool LibrariesPresent() {
  std::lock_guard<std::mutex> lock(g_lock);
  for (int i = 0; i < kLibraryCount; ++i)
    if (!g_handles[i] && !Findable(SharedObjectName(static_cast<Library>(i)))) return false;
  return true;
}

void SetSharedObjectNameForTest(Library library, const std::string& name) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_testNames[library] = name;
  // The next Load starts again (libraries already open stay open).
  if (g_handles[library]) {
    dlclose(g_handles[library]);
    g_handles[library] = nullptr;
  }
  // Pointers into the library just closed would dangle, so all are cleared until the next Load
  // sets them.
  ClearPointers();
  g_error.clear();
  g_state.store(0, std::memory_order_release);
}

}  // namespace movie::av
