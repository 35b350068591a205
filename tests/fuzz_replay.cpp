// Replay driver for fuzz targets in the ordinary build: feeds the target every
// file named on the command line (a folder: every file in it, in name order,
// the corpus the target keeps in the suite), then a fixed series of
// pseudo-random inputs (with a bias to short ones), so that every target is
// compiled and exercised under the sanitizers by the normal test run.
// "--random=N" sets the length of the series (default 3000), "--seed=N" its
// seed and "--seconds=N" a time after which it stops early (for long runs of
// a build libFuzzer cannot link, such as GCC's); with files named and no
// folder the series is left out.  An input that aborts or crashes the target
// is written to "replay-failure.bin" in the folder the driver started in, so
// that a finding of the series can be replayed by hand.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

// The input being run, for the failure handler.
const uint8_t* g_input = nullptr;
size_t g_inputSize = 0;
std::string g_failurePath;
// The number of pseudo-random inputs run so far, the failing one included,
// or -1 while the named files run: reported with a failure, so that a long
// run stopped by a finding still gives its count.
long g_seriesCount = -1;

void WriteCount() {
  if (g_seriesCount < 0) return;
  char buf[64];
  char digits[24];
  int n = 0;
  unsigned long v = static_cast<unsigned long>(g_seriesCount);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v && n < 24);
  static const char kHead[] = "replay: stopped at pseudo-random input ";
  size_t len = sizeof kHead - 1;
  std::memcpy(buf, kHead, len);
  while (n > 0) buf[len++] = digits[--n];
  buf[len++] = '\n';
  if (write(2, buf, len) < 0) return;
}

// Signal-safe: only open, write and close.
void WriteFailure(int sig) {
  WriteCount();
  const int fd = open(g_failurePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    for (size_t done = 0; done < g_inputSize;) {
      const ssize_t n = write(fd, g_input + done, g_inputSize - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void Run(const uint8_t* data, size_t size) {
  g_input = data;
  g_inputSize = size;
  LLVMFuzzerTestOneInput(data, size);
}

void ReplayFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) {
    std::fprintf(stderr, "replay: cannot read %s\n", p.c_str());
    std::exit(2);
  }
  std::vector<uint8_t> buf((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  Run(buf.data(), buf.size());
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path started = std::filesystem::current_path();
  g_failurePath = (started / "replay-failure.bin").string();
  signal(SIGABRT, WriteFailure);
  signal(SIGSEGV, WriteFailure);
  // A target may change the working folder while it starts (the engine
  // moves into its game folder): relative names are taken from here.
  std::vector<std::string> named;
  for (int i = 1; i < argc; ++i) named.push_back(argv[i][0] == '-' ? argv[i] : (started / argv[i]).string());
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  long series = 3000, seconds = 0;
  unsigned long seed = 12345;
  bool files = false, folders = false;
  size_t replayed = 0;
  for (const std::string& arg : named) {
    const char* a = arg.c_str();
    if (std::strncmp(a, "--random=", 9) == 0) {
      series = std::strtol(a + 9, nullptr, 10);
      continue;
    }
    if (std::strncmp(a, "--seed=", 7) == 0) {
      seed = std::strtoul(a + 7, nullptr, 10);
      continue;
    }
    if (std::strncmp(a, "--seconds=", 10) == 0) {
      seconds = std::strtol(a + 10, nullptr, 10);
      continue;
    }
    const std::filesystem::path p(arg);
    if (std::filesystem::is_directory(p)) {
      folders = true;
      std::vector<std::filesystem::path> inputs;
      for (const auto& e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file()) inputs.push_back(e.path());
      std::sort(inputs.begin(), inputs.end());
      for (const auto& q : inputs) ReplayFile(q);
      replayed += inputs.size();
    } else {
      files = true;
      ReplayFile(p);
      ++replayed;
    }
  }
  if (files && !folders) return 0;
  std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
  std::vector<uint8_t> buf;
  const auto start = std::chrono::steady_clock::now();
  long i = 0;
  for (; i < series; ++i) {
    if (seconds > 0 && std::chrono::steady_clock::now() - start >= std::chrono::seconds(seconds)) break;
    size_t n = (i % 10 == 0) ? rng() % 65536 : rng() % 300;
    buf.resize(n);
    for (auto& b : buf) b = static_cast<uint8_t>(rng());
    g_seriesCount = i + 1;
    Run(buf.data(), buf.size());
  }
  std::printf("replayed %zu corpus inputs and %ld pseudo-random ones\n", replayed, i);
  return 0;
}
