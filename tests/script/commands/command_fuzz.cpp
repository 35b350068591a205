// Sequences of script lines over the whole command table, with arguments
// drawn mostly from a dictionary of extreme values, run through the real
// executor on a prepared engine, mixed with frames and message text.  Every
// line must stay inside its tables, keep its arithmetic defined, and return
// within the line budget: 50 ms of thread CPU time in an optimised build (a
// multiple of it under the sanitizers), and ten times that of wall time.
#include <execinfo.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "command_templates.h"
#include "command_world.h"
#include "platform/host/host.h"
#include "script/vm/vm.h"

#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace {

const int64_t kValues[] = {0,          1,          -1,         2,          -2,         3,          INT32_MIN,
                           INT32_MAX,  INT32_MAX / 2, INT32_MIN / 2, INT32_MIN + 1, INT32_MAX - 1, 65535, 65536,
                           -65536,     65537,      32767,      32768,      -32768,     -32769,     255,
                           256,        -256,       1023,       1024,       4095,       4096,       4049,
                           4050,       1499,       1500,       1501,       31,         32,         63,
                           64,         127,        128,        999,        1000,       1001,       1031,
                           1032,       100000,     1000000,    0x7F800000, 0xFF800000, 0x7FC00000, 0x7F7FFFFF,
                           0x00800000, 0x3F800000, 0x4F000000, 0xCF000000, 0x8000,     0xFFFF,     0x10000000,
                           0x1000000,  0x20000000, 0x40000000, 0x10010000, 0x10020000, 0x10310000, 0x00FFFFFF};
constexpr int kValueCount = sizeof kValues / sizeof kValues[0];

const char* const kExpressions[] = {"@[4049]", "@[-1]", "@[4050]", "2147483647+1", "-2147483648/-1", "1/0",
                                    "7%0",     "1<<33", "-1>>40",  "@[100]",      "@L[63]",         "@L[64]",
                                    "#NOPE",   "(",     ")",       "--1",         "2147483647*2147483647"};
constexpr int kExpressionCount = sizeof kExpressions / sizeof kExpressions[0];

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

std::string StringArg(uint8_t k) {
  switch (k % 22) {
    case 0: return "\"\"";
    case 1: return Quoted("pic");
    case 2: return Quoted("fz");
    case 3: return Quoted("L0");
    case 4: return Quoted("L1");
    case 5: return Quoted("L2");
    case 6: return Quoted("NOPE");
    case 7: return Quoted(std::string(300, 'A'));
    case 8: return Quoted(std::string(9000, 'B'));
    case 9: return "\"unterminated";
    case 10: return Quoted("\x82");
    case 11: return Quoted("%d%s%n%x%2147483647d%.2147483647f");
    case 12: return Quoted("..\\..\\..\\etc\\passwd");
    case 13: return Quoted("C:\\Windows\\x");
    case 14: return Quoted("se1");
    case 15: return Quoted("db");
    case 16: return Quoted("fz2");
    case 17: return Quoted("M1");
    case 18: return Quoted("\x82\xa0\x82\xa2\x82");
    case 19: return Quoted("regs.dat");
    case 20: return Quoted("line");
    default: return Quoted("L3");
  }
}

struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  bool More() const { return p < end; }
  uint8_t Byte() { return p < end ? *p++ : 0; }
  int32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v | static_cast<uint32_t>(Byte()) << (8 * i);
    return static_cast<int32_t>(v);
  }
  std::string Number(int64_t v) { return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(v))); }

  std::string Arg() {
    const uint8_t sel = Byte();
    switch (sel >> 4) {
      case 0: case 1: case 2: case 3: case 4:
        return Number(kValues[Byte() % kValueCount]);
      case 5: case 6:
        return Number(static_cast<int32_t>(Byte()) - 16);
      case 7:
        return Number(cmdfuzz::kPreparedCells[Byte() % cmdfuzz::kPreparedCellCount]);
      case 8:
        return Number(cmdfuzz::kPreparedSurfaces[Byte() % cmdfuzz::kPreparedSurfaceCount]);
      case 9: case 10:
        return Number(Word());
      case 11:
        return Number(static_cast<int16_t>(Byte() | Byte() << 8));
      case 12:
        return StringArg(Byte());
      case 13:
        return kExpressions[Byte() % kExpressionCount];
      case 14:
        return "";  // an empty argument keeps the handler's default
      default: {
        // Raw bytes, as a hostile script could write them.
        std::string s;
        for (int n = Byte() % 24; n > 0 && More(); --n) {
          const char c = static_cast<char>(Byte());
          s += c == 0 || c == '\r' || c == '\n' ? ' ' : c;
        }
        return s;
      }
    }
  }
};

// Message text: tags with extreme arguments between ordinary characters.
const char* const kTags[] = {"T",   "X",    "V",     "VA",   "N",      "E",     "M",     "MS",     "MD",
                             "MR",  "W",    "WA",    "I",    "F",      "S",     "P",     "R(",     "RA(",
                             "NAME(", "NAMER(", "FACE(", "COL(", "COLF(", "DIFTBL(", "CPOS(", "CSCL(", "SHADOW(",
                             "FONTCOL(", "EFC(", "VOICE(", "NAMEGET(", "CCELL(", "FACEMODE(", "PAGEKIND(", "_"};
constexpr int kTagCount = sizeof kTags / sizeof kTags[0];

std::string MessageText(Reader& r) {
  std::string s = std::to_string(40);
  for (int n = r.Byte() % 12; n > 0 && r.More(); --n) {
    const uint8_t k = r.Byte();
    if (k < 96) {
      const std::string tag = kTags[k % kTagCount];
      s += "\\" + tag;
      const bool paren = tag.back() == '(';
      for (int a = r.Byte() % 8; a > 0; --a) {
        s += r.Arg();
        if (a > 1) s += ",";
      }
      s += paren ? ")" : ";";
    } else if (k < 160) {
      s += "\x82\xa0";  // a full-width character
    } else if (k < 200) {
      s += static_cast<char>('a' + k % 26);
    } else {
      s += std::string(r.Byte() % 2 ? 600 : 40, 'x');
    }
  }
  return s;
}

void Fail(const char* what, const std::string& line, const cmdfuzz::Cost& c) {
  std::fprintf(stderr, "%s took %.1f ms cpu, %.1f ms wall: %.300s\n", what, c.cpu * 1e3, c.wall * 1e3, line.c_str());
  std::abort();
}

bool g_verbose = false;

void Check(const char* what, const std::string& line, const cmdfuzz::Cost& c, double budget) {
  if (g_verbose) std::fprintf(stderr, "[%s %.2f ms] %.200s\n", what, c.cpu * 1e3, line.c_str());
  if (c.cpu > budget || c.wall > budget * 10) Fail(what, line, c);
}

// Where a line over its budget spends the time: a timer on the thread's CPU
// clock, armed with the budget around every line and frame, prints the
// stack once when it runs out.  A find that shows only after a long series
// (state an earlier input left) then names its loop, though the input alone
// does not repeat it.
timer_t g_watch;
bool g_watchReady = false;

void WatchFired(int) {
  static const char kHead[] = "command fuzzer: over the budget, now at:\n";
  if (write(2, kHead, sizeof kHead - 1) < 0) return;
  if (__sanitizer_print_stack_trace) {
    __sanitizer_print_stack_trace();
  } else {
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
  }
}

void StartWatch() {
  struct sigaction a {};
  a.sa_handler = WatchFired;
  a.sa_flags = SA_RESTART;
  const int sig = SIGRTMIN + 2;
  if (sigaction(sig, &a, nullptr) != 0) return;
  sigevent ev{};
  ev.sigev_notify = SIGEV_THREAD_ID;
  ev.sigev_signo = sig;
  ev.sigev_notify_thread_id = gettid();
  g_watchReady = timer_create(CLOCK_THREAD_CPUTIME_ID, &ev, &g_watch) == 0;
}

void Watch(double seconds) {
  if (!g_watchReady) return;
  itimerspec t{};
  t.it_value.tv_sec = static_cast<time_t>(seconds);
  t.it_value.tv_nsec = static_cast<long>((seconds - static_cast<double>(t.it_value.tv_sec)) * 1e9);
  timer_settime(g_watch, 0, &t, nullptr);
}

bool g_ready = false;
int g_commandCount = 0;

// The ordinary arguments of a command, split at the commas, or null.
const std::vector<std::string>* OrdinaryArgs(const std::string& name) {
  static const auto* byName = [] {
    auto* m = new std::vector<std::pair<std::string, std::vector<std::string>>>;
    for (const cmdfuzz::CommandTemplate& t : cmdfuzz::kCommandTemplates) {
      std::vector<std::string> args;
      std::string rest = t.args;
      while (!rest.empty()) {
        const size_t comma = rest.find(", ");
        args.push_back(rest.substr(0, comma));
        rest = comma == std::string::npos ? "" : rest.substr(comma + 2);
      }
      m->emplace_back(t.name, std::move(args));
    }
    return m;
  }();
  for (const auto& [n, args] : *byName)
    if (n == name) return &args;
  return nullptr;
}

// One input: its script entries and, in order, what to run.  An op is an
// entry number, or -1 for a frame.
struct Plan {
  std::vector<std::string> entries;
  std::vector<int> ops;
  void Add(std::string entry) {
    ops.push_back(static_cast<int>(entries.size()));
    entries.push_back(std::move(entry));
  }
  void Frame() { ops.push_back(-1); }
};

// An input that starts with "#lines" is script text, one entry a line:
// "{...}" is message text, "(frame)" a frame.  Readable inputs for the
// corpus, and a way to replay a line by hand.
bool ParseText(const uint8_t* data, size_t size, Plan* plan) {
  static const char kMark[] = "#lines\n";
  if (size < sizeof kMark - 1 || std::memcmp(data, kMark, sizeof kMark - 1) != 0) return false;
  const std::string all(reinterpret_cast<const char*>(data) + sizeof kMark - 1, size - (sizeof kMark - 1));
  int frames = 0;
  size_t at = 0;
  while (at < all.size() && plan->ops.size() < 64) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(at, end - at);
    at = end + 1;
    for (char& c : line)
      if (c == '\r' || c == 0) c = ' ';
    if (line.empty()) continue;
    if (line == "(frame)") {
      if (frames++ < 8) plan->Frame();
    } else {
      plan->Add(line);
    }
  }
  return true;
}

void ParseBinary(const uint8_t* data, size_t size, Plan* plan) {
  const ScriptCommandEntry* table = InstalledScriptCommandTable();
  Reader r{data, data + size};
  // Frames cost a hundred lines each: two an input are enough to draw what
  // the lines before them set up.
  int frames = 0;
  for (int ops = 0; r.More() && ops < 24; ++ops) {
    const uint8_t kind = r.Byte();
    if (kind < 0xE8) {
      const int index = (kind << 8 | r.Byte()) % g_commandCount;
      std::string line = table[index].name;
      const uint8_t shape = r.Byte();
      const std::vector<std::string>* ordinary = OrdinaryArgs(line);
      if (ordinary && (shape & 1)) {
        // The command's ordinary arguments with extreme values in some
        // places: deep paths with values near the edges.
        for (size_t a = 0; a < ordinary->size(); ++a)
          line += (a ? ", " : " ") + (r.Byte() < 160 ? (*ordinary)[a] : r.Arg());
        for (int extra = (shape >> 1) % 4 == 0 ? r.Byte() % 4 : 0; extra > 0; --extra) line += ", " + r.Arg();
      } else {
        const int argc = (shape >> 1) % 14;
        for (int a = 0; a < argc; ++a) line += (a ? ", " : " ") + r.Arg();
      }
      plan->Add(line);
    } else if (kind < 0xF4) {
      // An assignment with an extreme expression.
      plan->Add("@[" + r.Arg() + "]=" + r.Arg() + (r.Byte() & 1 ? "+" : "*") + r.Arg() + ";");
    } else if (kind < 0xFA) {
      plan->Add("{" + MessageText(r) + "}");
    } else if (frames++ < 2) {
      plan->Frame();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // ZV_CMDFUZZ_VERBOSE=1 lists every line with its cost (to read a find).
  g_verbose = std::getenv("ZV_CMDFUZZ_VERBOSE") != nullptr;
  g_ready = cmdfuzz::StartWorld();
  StartWatch();
  if (!g_ready) std::fprintf(stderr, "command fuzzer: the engine did not start\n");
  const ScriptCommandEntry* table = InstalledScriptCommandTable();
  while (table && table[g_commandCount].name) ++g_commandCount;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_ready || g_commandCount == 0) std::abort();
  // The engine takes SIGTERM and SIGINT as a request to close, which the
  // world's reset would clear with the rest of a closing: the run ends here.
  if (host::TerminationRequested()) {
    std::fprintf(stderr, "command fuzzer: stopped by a signal\n");
    std::exit(1);
  }
  const cmdfuzz::Cost reset = cmdfuzz::TimeReset();
  if (g_verbose) std::fprintf(stderr, "[reset %.2f ms]\n", reset.cpu * 1e3);
  Plan plan;
  if (!ParseText(data, size, &plan)) ParseBinary(data, size, &plan);
  cmdfuzz::LoadInput(plan.entries);
  for (int op : plan.ops) {
    if (op < 0) {
      Watch(cmdfuzz::FrameBudget());
      const cmdfuzz::Cost c = cmdfuzz::RunFrame();
      Watch(0);
      Check("frame", "(frame)", c, cmdfuzz::FrameBudget());
      continue;
    }
    const std::string& entry = plan.entries[static_cast<size_t>(op)];
    // A message block is timed a step at a time and watched as a whole: its
    // stack may show with no step over the budget.
    const bool message = entry.front() == '{';
    Watch(cmdfuzz::LineBudget());
    cmdfuzz::Cost c;
    if (message)
      cmdfuzz::RunMessage(static_cast<size_t>(op), &c);
    else
      c = cmdfuzz::RunLine(static_cast<size_t>(op));
    Watch(0);
    Check(message ? "message step" : "line", entry, c, cmdfuzz::LineBudget());
  }
  return 0;
}
