// MovieS: the script's movie command.
#include "movie/movie_internal.h"
#include "script/vm/vm.h"

// Runs one script command: it parses a sub-command number, a channel, a name and eight integers,
// then hands them to the movie layer in the order each call expects. Sub-commands 128 to 130 read
// channel state back into a global register.
void CmdMovieS(const char* args) {
  int32_t sub = 0, channel = 0;
  char name[kMoviePathSize] = {};
  int32_t m[8] = {-1, -1, 0, 0, 0, 0, 0, -1};
  const char* p = CalcExpression(args, &sub);
  p = CalcExpression(p, &channel);
  p = ParseStringArg(p, name, sizeof name);
  for (int32_t& v : m) p = CalcExpression(p, &v);
  // Comes after the parsing, so a replay still evaluates each argument expression.
  if (InReplay()) return;
  // Stop, close and pause also take -1 for every channel; nothing else runs
  // for a channel outside 0..7.
  const bool valid = channel >= 0 && channel < kMovieChannelCount;
  if (!valid && !(channel == -1 && (sub == 1 || sub == 4))) return;
  switch (sub) {
    case 0:
      LoadMovie(channel, name, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], -1);
      break;
    case 1:
      StopMovie(channel);
      CloseMovie(channel);
      break;
    case 2:
      SetMovieDisplay(channel, m[0], m[1], m[2], m[3], m[4], m[5]);
      break;
    case 3:
      SetMovieLoop(channel, m[0]);
      break;
    case 4:
      PauseMovie(channel, m[0]);
      break;
    case 16:
      // Unlike case 0 this does not start playback; sub-command 32 does.
      LoadMovieSource(channel, name, m[0], m[1], m[2], m[3], m[4], m[5], m[6]);
      break;
    case 32:
      PlayMovie(channel, m[0], m[1]);
      break;
    case 128:
    case 129:
    case 130: {
      const MovieChannel& ch = MovieChannelTable[channel];
      const int32_t value = sub == 128 ? ch.playing : sub == 129 ? ch.loop : ch.paused;
      // m[0] starts at -1, which this range test turns away, so nothing is written.
      if (m[0] >= 0 && m[0] < kGlobalRegisterCount) GlobalRegisters[m[0]] = value;
      break;
    }
    default:
      break;
  }
}
