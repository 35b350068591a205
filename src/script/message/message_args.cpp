/*
 * Cuts the argument list of an escape or tag into separate strings and evaluates them one at a
 * time on request. ReadMessageArgs has to succeed before the other functions are used on the
 * struct. The argument pointers lead into that struct's own text buffer, so a plain copy would
 * still point at the original.
 */
#include "script/message/message_args.h"

#include "script/vm/vm.h"

const char* ReadMessageArgs(const char* p, char terminator, MessageArgs* out) {
  out->count = 0;
  size_t n = 0;
  int depth = 0;
  bool quoted = false;
  const size_t cap = kMessageArgText - 1;
  out->arg[out->count++] = out->text;
  for (;; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (!c) return nullptr;
    if (!quoted && depth == 0 && c == static_cast<unsigned char>(terminator)) break;
    if (IsSjisLead(c) && p[1]) {
      // A two-byte character goes in whole or not at all, so a full buffer never ends in half of
      // one.
      if (n + 2 < cap) {
        out->text[n++] = *p;
        out->text[n++] = p[1];
      }
      ++p;
      continue;
    }
    if (c == '"') quoted = !quoted;
    else if (!quoted && c == '(') ++depth;
    else if (!quoted && c == ')') --depth;
    if (!quoted && depth == 0 && c == ',') {
      if (n < cap) out->text[n++] = 0;
      // Once the buffer is full, further arguments point at its closing 0 and read as empty.
      // Scanning goes on to the terminator regardless.
      if (out->count < kMessageArgMax) out->arg[out->count++] = out->text + (n < cap ? n : cap);
      continue;
    }
    if (c == '\r' || c == '\n') continue;
    if (n < cap) out->text[n++] = static_cast<char>(c);
  }
  out->text[n < cap ? n : cap] = 0;
  // A lone empty argument means no arguments at all.
  if (out->count == 1 && !*SkipBlanks(out->arg[0])) out->count = 0;
  return p + 1;
}

bool ArgGiven(const MessageArgs& a, int i) { return i >= 0 && i < a.count && *SkipBlanks(a.arg[i]); }

int32_t ArgValue(const MessageArgs& a, int i, int32_t def) {
  if (!ArgGiven(a, i)) return def;
  int32_t v = def;
  CalcExpression(SkipBlanks(a.arg[i]), &v);
  return v;
}

void ArgString(const MessageArgs& a, int i, char* out, size_t cap) {
  if (cap) out[0] = 0;
  if (!ArgGiven(a, i)) return;
  ParseStringArg(SkipBlanks(a.arg[i]), out, cap);
}
