// Services of the shell's core: fixed-point trigonometry and the random
// generators (more of the shell's lower half joins this header: the
// application timer, input and virtual buttons, IME control).
#pragma once

#include <cstdint>

// ---- Fixed-point trigonometry ---------------------------------------------
// Angles: 65536 units per turn, only the low 16 bits count.  Results 16.16.

int CosFixed(int angle);
int SinFixed(int angle);
// Angle of (x, y) in 0..65535 and its length × 256; either output may be null.
void Atan2LenFixed(int* outAngle, int* outLength, int x, int y);

// ---- Random numbers ---------------------------------------------------------

// The game generator's one word of state (0 until SeedRandom runs).  Some
// subsystems save and restore it around private sequences.
extern uint32_t RandomState;
void SeedRandom();
// 0..n-1 (0 when n is 0); always advances the state.
uint32_t Random(uint32_t n);
// MT19937 output modulo n (0 when n is 0, drawing nothing).  Seeded with the
// standard 5489 on first use and never from the clock.
uint32_t Random2(uint32_t n);
void SeedMt(uint32_t seed);
uint32_t NextMt();

// ---- Application timer -------------------------------------------------------
// The application clock in seconds.  Commands: 0 reset, 1 start, 2 stop,
// 3 advance a stopped clock by 0.1 s, 4 absolute time, 5 app time (stands
// still while stopped), 6 time since the previous command 6.  0..3 return 0;
// any other command returns -1.  Kept in double inside; the clock never runs
// backwards.
enum AppTimerCommand : int {
  kTimerReset = 0,
  kTimerStart = 1,
  kTimerStop = 2,
  kTimerAdvance = 3,
  kTimerAbsolute = 4,
  kTimerAppTime = 5,
  kTimerElapsed = 6,
};
float ControlAppTimer(int command);
// Back to the state before the first call (stopped, base 0), for tests.
void ResetAppTimerState();
