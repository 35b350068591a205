// Opening an archive file and loading every entry of every row.  The input is
// cut into entries of a real archive (some nested archives with a valid fixed
// head, some packed, some scrambled), so the nested expansion, the scrambler
// check and the packed branch are all reached from hostile bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/host/host.h"

namespace {

std::string g_root;

std::vector<uint8_t> WithHead(const uint8_t* p, size_t n) {
  std::vector<uint8_t> v = {'F', 'P', 'K', 0, '0', '1', '0', '0'};
  v.insert(v.end(), p, p + n);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/zv-fuzz-archive-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  g_root = tmpl;
  std::atexit([] { std::system(("rm -rf '" + g_root + "'").c_str()); });
  host::SetGameFolder(g_root);
  SetKeySeedMode(kSeedValue);
  MakeKeySeed(kStartupKeySeedValue);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image;
  if (size > 0 && (data[0] & 3) == 0) {
    image.assign(data + 1, data + size);  // raw bytes as the archive
  } else if (size > 0) {
    // Entries: each slice is [kind, length, bytes...].
    std::vector<std::vector<uint8_t>> bodies;
    std::vector<std::string> names;
    std::vector<FpkInput> inputs;
    std::vector<bool> scramble;
    size_t at = 1;
    while (at + 2 <= size && bodies.size() < 12) {
      uint8_t kind = data[at];
      size_t n = std::min<size_t>(data[at + 1], size - at - 2);
      const uint8_t* p = data + at + 2;
      at += 2 + n;
      switch (kind % 4) {
        case 0: bodies.push_back(WithHead(p, n)); names.push_back("n" + std::to_string(bodies.size()) + ".fpk"); break;
        case 1: bodies.push_back(PackFileBytes(p, n, "TXT")); names.push_back("p" + std::to_string(bodies.size()) + ".fbx"); break;
        case 2: bodies.emplace_back(p, p + n); names.push_back("r" + std::to_string(bodies.size()) + ".fbx"); break;
        default: bodies.emplace_back(p, p + n); names.push_back("d" + std::to_string(bodies.size()) + ".dat"); break;
      }
      scramble.push_back((kind & 4) && kind % 4 != 0);
    }
    for (size_t i = 0; i < bodies.size(); ++i)
      inputs.push_back({names[i].c_str(), bodies[i].data(), bodies[i].size(), bool(scramble[i])});
    if (!BuildArchiveImage((data[0] & 4) ? "Graph\\" : "", 0, inputs, &image, nullptr)) return 0;
    if ((data[0] & 8) && image.size() > 40) image[image.size() / 2] ^= data[0];  // damage it
  }
  {
    std::ofstream f(g_root + "/Qz7m_AD1.fpk", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }
  FreeAllArchives();
  int rows = OpenArchive("Qz7m_AD1.fpk", 0);
  for (int r = 0; r < rows; ++r) {
    const ArchiveRow& row = ArchiveTable[r];
    for (uint32_t i = 0; i < row.count; ++i) {
      std::string name = std::string(row.prefix) + std::string(row.entries[i].name, strnlen(row.entries[i].name, 12));
      uint32_t got = 0;
      // Each kind of caller, with its own cap on what a packed entry unpacks to.
      const auto kind = static_cast<LoadKind>(i % 5);
      FreeFile(LoadFile(name.c_str(), &got, 0, 0, kind));
      FreeFile(LoadFile(name.c_str(), &got, 3, 5, kind));
      std::vector<uint8_t> buffer(64 + kPackedSlack);
      LoadFileInto(name.c_str(), buffer.data(), uint32_t(buffer.size()), &got, 1, 0);
    }
  }
  FreeAllArchives();
  return 0;
}
