// fbx: packs and unpacks the engine's packed files.
//
//   fbx pack IN OUT.FBX [--ext EXT]   EXT (3 characters) defaults to IN's extension
//   fbx unpack IN.FBX OUT
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Gives back exit status 1, so main can return it directly; a wrong command line exits with 2
// through Usage.
int Fail(const std::string& message) {
  std::fprintf(stderr, "fbx: %s\n", message.c_str());
  return 1;
}

int Usage() {
  std::fprintf(stderr, "usage: fbx pack IN OUT.FBX [--ext EXT]\n       fbx unpack IN.FBX OUT\n");
  return 2;
}

bool ReadFile(const std::string& path, Bytes* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

bool WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
  // Checked before argv[1] to argv[3] are read; each command then tests its own exact count.
  if (argc < 4) return Usage();
  std::string command = argv[1], in = argv[2], out = argv[3];
  Bytes data;
  if (command == "pack") {
    std::string ext;
    if (argc == 6 && std::strcmp(argv[4], "--ext") == 0) {
      ext = argv[5];
    } else if (argc == 4) {
      // Only the part after the last '/' is passed on, so a dot in a directory name is not seen:
      // "a.b/data" is looked up as "data".
      size_t slash = in.find_last_of('/');
      ext = GetPathExtension(in.c_str() + (slash == std::string::npos ? 0 : slash + 1));
    } else {
      return Usage();
    }
    if (ext.empty() || ext.size() > 3) return Fail("the inner extension must have 1 to 3 characters");
    // The cast matters because toupper is undefined for negative values, which a plain char above
    // 0x7F can be.
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (!ReadFile(in, &data)) return Fail("cannot read " + in);
    // Unpacking reads the size back as a uint32_t, so 0xFFFFFFFF bytes is the largest input taken.
    if (data.size() > 0xFFFFFFFFull) return Fail(in + ": larger than 4 GiB");
    if (!WriteFile(out, PackFileBytes(data.data(), data.size(), ext.c_str()))) return Fail("cannot write " + out);
    return 0;
  }
  if (command == "unpack" && argc == 4) {
    if (!ReadFile(in, &data)) return Fail("cannot read " + in);
    uint32_t size = GetPackedFileSize(data.data(), data.size());
    // A size of 0 is ambiguous, so the header decides: at least 16 bytes starting with FBX and a
    // byte 1 count as a packed empty file, which unpacks to an empty output.
    if (size == 0 && (data.size() < 16 || std::memcmp(data.data(), "FBX\x01", 4) != 0))
      return Fail(in + ": not a packed file");
    // The unpacker gets kPackedSlack bytes beyond the stated size; the resize below cuts them off
    // before writing.
    Bytes plain(size_t(size) + kPackedSlack);
    if (!UnpackFile(plain.data(), plain.size(), data.data(), data.size()))
      return Fail(in + ": packed data is corrupt");
    plain.resize(size);
    if (!WriteFile(out, plain)) return Fail("cannot write " + out);
    return 0;
  }
  return Usage();
}
