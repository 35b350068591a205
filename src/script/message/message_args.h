// Bounded argument reading for escapes (up to ';') and tags (up to ')'):
// the argument text is copied out first, so no expression parser ever sees
// the text behind the terminator, and a missing terminator is found before
// anything runs.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kMessageArgMax = 40;
constexpr size_t kMessageArgText = 1024;

struct MessageArgs {
  char text[kMessageArgText];   // the argument text, each argument 0-ended
  const char* arg[kMessageArgMax];
  int count;
};

// Scans from `p` to the first `terminator` outside quotes and brackets.
// Returns the position after the terminator, or null when the text ends
// first.  Empty arguments are kept (an empty string).
const char* ReadMessageArgs(const char* p, char terminator, MessageArgs* out);
// Value of argument i, or def when it is missing or empty.
int32_t ArgValue(const MessageArgs& a, int i, int32_t def);
// True when argument i is present and not empty.
bool ArgGiven(const MessageArgs& a, int i);
// A string argument as ParseStringArg reads it ("" when missing).
void ArgString(const MessageArgs& a, int i, char* out, size_t cap);
