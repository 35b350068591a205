// Random game paths against a small folder tree: the resolver must never
// return a path outside the root.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/host/host.h"

static std::string g_root;

// Runs once before the first input, so all inputs share one tree and g_root is not changed
// afterwards.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/zv-fuzz-resolver-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  g_root = tmpl;
  mkdir((g_root + "/Graph").c_str(), 0755);
  mkdir((g_root + "/Graph/sub").c_str(), 0755);
  close(creat((g_root + "/Graph/bg.png").c_str(), 0644));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path(reinterpret_cast<const char*>(data), size);
  std::string out;
  for (int write = 0; write < 2; ++write) {
    host::ResolveResult r = write ? host::ResolveForWrite(g_root, path, &out) : host::ResolveExisting(g_root, path, &out);
    if (r == host::ResolveResult::Found) {
      // The slash is part of the comparison: for a root /tmp/r, a result in /tmp/r2 would
      // otherwise pass as inside.
      if (out.compare(0, g_root.size() + 1, g_root + "/") != 0) std::abort();
      // A path can begin with the root and still climb out through a later "..", so leftover dot
      // components are refused as well.
      if (out.find("/../") != std::string::npos || out.find("/./") != std::string::npos) std::abort();
    }
  }
  return 0;
}
