// Private temporary copies of movies: one folder per process made with
// mkdtemp (mode 0700), files created with O_EXCL | O_NOFOLLOW (mode 0600), so
// no other user can read, replace or redirect them.
#include "platform/movie/movie.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace movie {

namespace {

std::string g_folder;
// Set before mkdtemp runs, so a failure is remembered and later calls return the empty path
// without trying again.
bool g_tried = false;

// A name must be a single path component. A slash could lead out of the folder, and an embedded
// zero byte would end the path early at c_str(), so open would see a different name from the one
// checked.
bool PlainName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 200) return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool InsideFolder(const std::string& path) {
  // The size test keeps path[g_folder.size()] in range and leaves at least one character for the
  // name.
  if (g_folder.empty() || path.size() <= g_folder.size() + 1) return false;
  if (path.compare(0, g_folder.size(), g_folder) != 0 || path[g_folder.size()] != '/') return false;
  return PlainName(path.substr(g_folder.size() + 1));
}

}  // namespace

const std::string& PrivateTempFolder() {
  if (!g_folder.empty() || g_tried) return g_folder;
  g_tried = true;
  const char* base = std::getenv("TMPDIR");
  std::string root = (base && base[0] == '/') ? base : "/tmp";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string pattern = root + "/zorvelt-movie-XXXXXX";
  // mkdtemp fills in the X's in place, so pattern is the real path only once it succeeds.
  if (mkdtemp(pattern.data())) g_folder = pattern;
  return g_folder;
}

std::string WriteTempFile(const std::string& name, const void* data, size_t size) {
  if (!PlainName(name) || PrivateTempFolder().empty()) return {};
  std::string path = g_folder + "/" + name;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  const auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    // write may take fewer bytes than asked, so each round goes on from done.
    ssize_t n = write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // close runs here only after a full write and on the next line otherwise, so the descriptor is
  // closed exactly once.
  bool ok = done == size && close(fd) == 0;
  if (done != size) close(fd);
  if (!ok) {
    unlink(path.c_str());
    return {};
  }
  return path;
}

bool RemoveTempFile(const std::string& realPath) {
  if (!InsideFolder(realPath)) return false;
  // A file that is already gone counts as removed.
  return unlink(realPath.c_str()) == 0 || errno == ENOENT;
}

void RemovePrivateTempFolder() {
  if (g_folder.empty()) return;
  if (DIR* d = opendir(g_folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      unlink((g_folder + "/" + n).c_str());
    }
    closedir(d);
  }
  rmdir(g_folder.c_str());
  g_folder.clear();
  // Lets the next PrivateTempFolder call make a new folder.
  g_tried = false;
}

}  // namespace movie
