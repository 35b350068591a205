// Single-instance lock and the game folder.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "platform/host/host.h"

namespace host {
namespace {

int g_instanceSocket = -1;
std::string g_gameFolder;
bool g_gameFolderSet = false;

std::string StripTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string Absolute(const std::string& path) {
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf)) return buf;
  return path;
}

}  // namespace

// The lock is a socket bound to a name in the abstract namespace: the kernel
// releases it when the process ends in any way, so a crashed copy never
// leaves a stale lock behind.
bool AcquireSingleInstance(const char* name) {
  if (g_instanceSocket >= 0) return true;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;  // no way to tell; let the one copy run
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  size_t len = std::strlen(name);
  if (len > sizeof(addr.sun_path) - 2) len = sizeof(addr.sun_path) - 2;
  addr.sun_path[0] = '\0';
  std::memcpy(addr.sun_path + 1, name, len);
  socklen_t alen = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + len);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), alen) != 0) {
    close(fd);
    return false;
  }
  g_instanceSocket = fd;
  return true;
}

void ReleaseSingleInstance() {
  if (g_instanceSocket >= 0) close(g_instanceSocket);
  g_instanceSocket = -1;
}

std::string ExecutableFolder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return ".";
  buf[n] = '\0';
  std::string p(buf);
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

const std::string& GameFolder() {
  if (!g_gameFolderSet) {
    const std::string& fromSetting = Settings().gameFolder;
    g_gameFolder = StripTrailingSlash(Absolute(fromSetting.empty() ? ExecutableFolder() : fromSetting));
    g_gameFolderSet = true;
  }
  return g_gameFolder;
}

void SetGameFolder(const std::string& folder) {
  g_gameFolder = StripTrailingSlash(Absolute(folder));
  g_gameFolderSet = true;
}

}  // namespace host
