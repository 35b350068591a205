// Replay driver for fuzz targets in the ordinary build: feeds the target the
// files named on the command line, or else a fixed series of pseudo-random
// inputs (with a bias to short ones), so that every target is compiled and
// exercised under the sanitizers by the normal test run.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      std::ifstream f(argv[i], std::ios::binary);
      std::vector<uint8_t> buf((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(buf.data(), buf.size());
    }
    return 0;
  }
  std::mt19937 rng(12345);
  std::vector<uint8_t> buf;
  for (int i = 0; i < 3000; ++i) {
    size_t n = (i % 10 == 0) ? rng() % 65536 : rng() % 300;
    buf.resize(n);
    for (auto& b : buf) b = static_cast<uint8_t>(rng());
    LLVMFuzzerTestOneInput(buf.data(), buf.size());
  }
  std::printf("replayed 3000 inputs\n");
  return 0;
}
