// RegLoad, RegCopy, RegFill and RegCalc.
#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>
#include <vector>

#include "script/registers/registers.h"
#include "script/vm/vm.h"
#include "shell/core/value_ops.h"

namespace {

// Clears *v first, then returns where CalcExpression stopped, so calls chain from one argument to
// the next.
const char* Num(const char* p, int32_t* v) {
  *v = 0;
  return CalcExpression(p, v);
}

// Reinterprets the bits instead of converting the number: 0x3F800000 becomes 1.0f. FloatBits is
// the reverse.
float AsFloat(int32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

int32_t FloatBits(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Float to integer toward zero, keeping the low 32 bits; values with no
// integer form give 0.
int32_t Trunc(double x) {
  // The range test must come before the cast, since converting NaN or a value beyond int64_t is
  // undefined. An infinity from a float division by zero also ends here as 0. In range, the high
  // bits drop off: 3000000000.0 gives -1294967296.
  if (std::isnan(x) || x >= 9.2233720368547758e18 || x <= -9.2233720368547758e18) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(x))));
}

// Storage of one RegCalc operand or target.
struct Cell {
  // 0 is a global register, 1 a work slot of the current context, 2 a local register and 3 an
  // immediate number held in n itself.
  int kind;
  int32_t n;
};

int32_t ReadCell(const Cell& c) {
  switch (c.kind) {
    case 1:
      if (!CurrentContext || c.n < 0 || c.n > 3) return 0;
      return CurrentContext->draw.work[c.n];
    case 2: return GetLocalRegister(c.n);
    case 3: return c.n;
    default: return GetGlobalRegister(c.n);
  }
}

void WriteCell(const Cell& c, int32_t v) {
  switch (c.kind) {
    case 1:
      if (CurrentContext && c.n >= 0 && c.n <= 3) CurrentContext->draw.work[c.n] = v;
      return;
    case 2: SetLocalRegister(c.n, v); return;
    case 3: return;
    default: SetGlobalRegister(c.n, v); return;
  }
}

int32_t Sign(double o) { return o > 0 ? 1 : (o < 0 ? -1 : 0); }

// CmdRegCalc passes only 240..245, so the default case is 245. A NaN satisfies code 241 alone.
int32_t Test(int code, double o) {
  switch (code) {
    case 240: return o == 0;
    case 241: return o != 0;
    case 242: return o > 0;
    case 243: return o >= 0;
    case 244: return o < 0;
    default: return o <= 0;
  }
}

}  // namespace

// dest must have room for maxBytes, or for the rest of the file from offset when maxBytes is 0 or
// less. An offset at or past the end gives 0 without an error report.
size_t LoadDataFile(uint8_t* dest, int64_t maxBytes, const char* fileName, size_t offset) {
  std::vector<char> bytes;
  std::string tried = fileName ? fileName : "";
  if (!TheScriptOutside.readFile || !TheScriptOutside.readFile(fileName, "Dat", &bytes, &tried)) {
    ScriptReportError(1, 0x1000, "Data Load Error:[%s]\n", tried.c_str());
    return 0;
  }
  size_t size = bytes.size();
  if (offset >= size) return 0;
  size_t n = size;
  if (maxBytes > 0) {
    uint64_t max = static_cast<uint64_t>(maxBytes);
    if (max + offset > size) max = size - offset;
    if (max < size) n = static_cast<size_t>(max);
  }
  if (n > size - offset) n = size - offset;
  std::memcpy(dest, bytes.data() + offset, n);
  return n;
}

void CmdRegLoad(const char* args) {
  int32_t reg = 0, count = 0;
  char file[260] = "";
  const char* p = Num(args, &reg);
  p = Num(p, &count);
  ParseStringArg(p, file, sizeof file);
  if (reg < 0 || reg >= kGlobalRegisterCount) return;
  // Never past the end of the register file, whatever the count.
  int64_t room = (kGlobalRegisterCount - int64_t{reg}) * 4;
  // The check on reg keeps room at 4 or more, so max is never 0, which LoadDataFile would take as
  // no limit.
  int64_t max = count > 0 ? std::min<int64_t>(int64_t{count} * 4, room) : room;
  std::vector<uint8_t> buf(static_cast<size_t>(max));
  size_t n = LoadDataFile(buf.data(), max, file, 0);
  // Stores only the bytes that were loaded; registers behind a short file keep their values.
  for (size_t i = 0; i < n; ++i) SetRegisterByte(reg, static_cast<int64_t>(i), buf[i]);
}

void CmdRegCopy(const char* args) {
  int32_t dst = 0, src = 0, count = 0;
  const char* p = Num(args, &dst);
  p = Num(p, &src);
  Num(p, &count);
  // Leaves out indexes whose target is outside the register file, which also bounds a huge count:
  // dst -2 with count 5 runs i over 2..4 and writes registers 0..2.
  int64_t from = std::max<int64_t>(0, -int64_t{dst});
  int64_t to = std::min<int64_t>(count, kGlobalRegisterCount - int64_t{dst});
  for (int64_t i = from; i < to; ++i) SetGlobalRegister(dst + i, GetGlobalRegister(src + i));
}

void CmdRegFill(const char* args) {
  int32_t reg = 0, count = 0, value = 0;
  const char* p = Num(args, &reg);
  p = Num(p, &count);
  Num(p, &value);
  int64_t from = std::max<int64_t>(0, -int64_t{reg});
  int64_t to = std::min<int64_t>(count, kGlobalRegisterCount - int64_t{reg});
  for (int64_t i = from; i < to; ++i) SetGlobalRegister(reg + i, value);
}

void CmdRegCalc(const char* args) {
  int32_t target = 0, operand = 0, flags = 0;
  const char* p = Num(args, &target);
  p = Num(p, &operand);
  Num(p, &flags);
  uint32_t f = static_cast<uint32_t>(flags);
  // Bits 0-7 hold the code, 16-19 the operand kind and 20 its float mark, 24-27 the target kind
  // and 28 its float mark. So 0x10100010 is code 16 on two global registers holding floats.
  int code = static_cast<int>(f & 0xFF);
  int okind = static_cast<int>((f >> 16) & 0xF), tkind = static_cast<int>((f >> 24) & 0xF);
  if (okind > 3) okind = 0;
  if (tkind > 3) tkind = 0;
  bool ofloat = f & (1u << 20), tfloat = f & (1u << 28);
  Cell tc{tkind, target}, oc{okind, operand};
  int32_t traw = ReadCell(tc), oraw = ReadCell(oc);
  // Immediates are numbers, so a float immediate is the number converted.
  double o = ofloat ? (okind == 3 ? static_cast<float>(oraw) : AsFloat(oraw)) : oraw;
  double t = tfloat ? (tkind == 3 ? static_cast<float>(traw) : AsFloat(traw)) : traw;

  bool resultFloat = false;
  double rf = 0;
  int32_t ri = 0;
  // Code 128 and the tests look only at the operand; the target's old value plays no part in the
  // result.
  if (code == 128) ri = Sign(o);
  else if (code >= 240 && code <= 245) ri = Test(code, o);
  else if (!tfloat && !ofloat) {
    ri = valueop::Apply(code, traw, oraw);
  } else if (!tfloat) {
    // Codes 16 to 19 compute in float and truncate the result, while the others use the operand
    // already truncated. For target 7 and operand 2.5, code 18 gives 17, but code 34 multiplies 7
    // by 2.
    float of = static_cast<float>(o), tf = static_cast<float>(traw);
    int32_t ot = Trunc(of);
    switch (code) {
      case 0: ri = ot; break;
      case 1: case 2: case 3: case 4: ri = valueop::Apply(code, traw, ot); break;
      case 16: ri = Trunc(tf + of); break;
      case 17: ri = Trunc(tf - of); break;
      case 18: ri = Trunc(tf * of); break;
      case 19: ri = Trunc(tf / of); break;
      case 20: ri = checked::Rem32(traw, ot); break;
      case 34: ri = checked::WrapMul(traw, ot); break;
      case 35: ri = checked::UDiv32(traw, ot); break;
      default: ri = traw; break;
    }
  } else {
    float of = static_cast<float>(o), tf = static_cast<float>(t);
    int32_t tt = Trunc(tf), ot = Trunc(of);
    resultFloat = true;
    switch (code) {
      case 0: rf = of; break;
      case 1: case 2: case 3: case 4: resultFloat = false; ri = valueop::Apply(code, tt, ot); break;
      case 16: rf = tf + of; break;
      case 17: rf = tf - of; break;
      case 18: rf = tf * of; break;
      case 19: rf = tf / of; break;
      case 20: resultFloat = false; ri = checked::Rem32(tt, ot); break;
      // The integer result is read as unsigned before it becomes a float, so a result with the top
      // bit set turns into a large positive number.
      case 34: rf = static_cast<float>(static_cast<uint32_t>(checked::WrapMul(tt, ot))); break;
      case 35: rf = static_cast<float>(static_cast<uint32_t>(checked::UDiv32(tt, ot))); break;
      default: rf = tf; break;
    }
  }
  int32_t stored;
  // A float target receives a bit pattern even for integer results: a test that holds stores
  // 0x3F800000, not 1.
  if (tfloat) stored = FloatBits(resultFloat ? static_cast<float>(rf) : static_cast<float>(ri));
  else stored = resultFloat ? Trunc(rf) : ri;
  WriteCell(tc, stored);
}
