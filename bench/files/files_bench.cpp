// Lookups in a large archive, unpacking against a plain copy of the same
// bytes, and unscrambling.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "files/files.h"
#include "platform/host/host.h"

namespace {

constexpr int kEntries = 10000;

// Pads to five digits, so 4321 gives "e04321.png", the entry the fixed-key benchmarks below ask
// for.
std::string EntryName(int i) {
  char name[16];
  std::snprintf(name, sizeof(name), "e%05d.png", i);
  return name;
}

// A game folder with one archive of 10,000 entries under "Graph\\".
struct LookupFolder {
  std::string root;
  // Points the host at a fresh temporary folder, writes the archive there, then drops any archives
  // already open and opens the start-up ones, so lookups go to this image.
  LookupFolder() {
    char tmpl[] = "/tmp/zv-bench-files-XXXXXX";
    root = mkdtemp(tmpl);
    host::SetGameFolder(root);
    std::vector<std::string> names;
    std::vector<FpkInput> inputs;
    static const uint8_t byte = 1;
    for (int i = 0; i < kEntries; ++i) names.push_back(EntryName(i));
    // A second loop, because inputs keeps pointers into the strings: growing names after taking
    // them could move the strings and leave the pointers dangling.
    for (const std::string& n : names) inputs.push_back({n.c_str(), &byte, 1, false});
    std::vector<uint8_t> image;
    BuildArchiveImage("Graph\\", 0, inputs, &image, nullptr);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the archives are opened.
    std::ofstream(root + "/Qz7m_Grp.fpk", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    FreeAllArchives();
    OpenStartupArchives();
  }
  // Archives are released before their folder is deleted.
  ~LookupFolder() {
    FreeAllArchives();
    std::system(("rm -rf '" + root + "'").c_str());
  }
};

void BM_FindArchiveEntry10000(benchmark::State& state) {
  LookupFolder folder;
  std::vector<std::string> keys;
  std::mt19937 rng(1);
  // The keys differ from the stored names in letter case: entry 4321 is asked for as
  // "graph\E04321.png" but stored under "Graph\" as "e04321.png". The fixed seed gives the same
  // keys in every run.
  for (int i = 0; i < 1024; ++i) keys.push_back("graph\\E" + EntryName(int(rng() % kEntries)).substr(1));
  size_t k = 0;
  int index = 0;
  for (auto _ : state) {
    // 1023 is 1024 - 1, so the mask wraps k round the key list without a division.
    benchmark::DoNotOptimize(FindArchiveEntry(keys[k++ & 1023].c_str(), &index, 0));
  }
}
BENCHMARK(BM_FindArchiveEntry10000);

void BM_FileExistsHit10000(benchmark::State& state) {
  LookupFolder folder;
  std::string key = "Graph\\" + EntryName(4321);
  for (auto _ : state) benchmark::DoNotOptimize(FileExists(key.c_str()));
}
BENCHMARK(BM_FileExistsHit10000);

// The longest search there is: every Movie candidate misses in the archive
// and on disk.
void BM_LocateMissMovie(benchmark::State& state) {
  LookupFolder folder;
  char out[260];
  uint32_t found;
  for (auto _ : state) benchmark::DoNotOptimize(LocateResourceFile(out, 260, &found, "op01", "Movie", kLocateDefault));
}
BENCHMARK(BM_LocateMissMovie);

void BM_LocateHitGraph(benchmark::State& state) {
  LookupFolder folder;
  char out[260];
  uint32_t found;
  // The name is passed without its ".png", so the time includes finding the full file name.
  for (auto _ : state) benchmark::DoNotOptimize(LocateResourceFile(out, 260, &found, "e04321", "Graph", kLocateDefault));
}
BENCHMARK(BM_LocateHitGraph);

// Makes test bytes from a fixed seed, so each call with the same kind and size gives the same
// data. In the text kind the last word is cut off where the buffer ends.
std::vector<uint8_t> Sample(int kind, size_t size) {
  std::mt19937 rng(5);
  std::vector<uint8_t> b(size);
  if (kind == 0) {  // incompressible: literal runs
    for (auto& x : b) x = uint8_t(rng());
  } else {          // text-like: mostly references
    static const char* words[] = {"the ", "sprite ", "moves ", "left ", "and ", "fades ", "out\n", "slowly "};
    size_t at = 0;
    while (at < size) {
      const char* w = words[rng() % 8];
      for (const char* p = w; *p && at < size; ++p) b[at++] = uint8_t(*p);
    }
  }
  return b;
}

// Packing happens once, outside the timed loop. The output buffer has kPackedSlack bytes beyond
// the plain size. The rate counts unpacked bytes, so it compares directly with the memcpy
// benchmark below.
void BM_Unpack(benchmark::State& state) {
  std::vector<uint8_t> plain = Sample(int(state.range(0)), 8 << 20);
  std::vector<uint8_t> packed = PackFileBytes(plain.data(), plain.size(), "DAT");
  std::vector<uint8_t> out(plain.size() + kPackedSlack);
  for (auto _ : state) {
    benchmark::DoNotOptimize(UnpackFile(out.data(), out.size(), packed.data(), packed.size()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
  state.SetLabel(state.range(0) ? "text-like" : "random");
}
BENCHMARK(BM_Unpack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MemcpyUnpackedSize(benchmark::State& state) {
  std::vector<uint8_t> plain = Sample(0, 8 << 20), out(plain.size());
  for (auto _ : state) {
    std::memcpy(out.data(), plain.data(), plain.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
}
BENCHMARK(BM_MemcpyUnpackedSize)->Unit(benchmark::kMillisecond);

void BM_Unscramble(benchmark::State& state) {
  SetKeySeedMode(kSeedValue);
  MakeKeySeed(kStartupKeySeedValue);
  std::vector<uint8_t> block = Sample(0, 9633804);
  // Adds 12 bytes of room behind the data before scrambling in place. The size goes in by address,
  // and the value it holds afterwards is the one each pass below starts from.
  block.resize(block.size() + 12);
  uint32_t size = 9633804;
  ScrambleBuffer(block.data(), &size, 0);
  std::vector<uint8_t> work(block.size());
  for (auto _ : state) {
    // Unscrambling works in place, so each pass needs a fresh scrambled copy and a fresh n. The
    // time of this copy is part of the result.
    std::memcpy(work.data(), block.data(), block.size());
    uint32_t n = size;
    benchmark::DoNotOptimize(UnscrambleBuffer(work.data(), &n));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_Unscramble)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
