// SEKWaitSet: the key-wait voice flags and the channel of each voice slot.
#include "script/message/message.h"

#include "sound/sound.h"

void CmdSEKWaitSet(const char* args) {
  int32_t v[6] = {0, 0, -1, -1, -1, -1};
  const char* p = SkipBlanks(args ? args : "");
  for (int32_t& x : v) {
    if (!*p) break;
    p = SkipBlanks(CalcExpression(p, &x));
  }
  if (InReplay()) return;
  ApplyValueOpCode(&KeyWaitVoiceFlags, v[1], v[0]);
  for (int k = 0; k < 4; ++k) KeyWaitVoiceChannels[k] = v[2 + k];
}
