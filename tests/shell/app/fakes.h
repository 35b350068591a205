// Recording doubles of every subsystem the game application calls, so the
// tests see the order of the calls and can steer their results.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace d3d {
class Surface;
}

namespace fakes {

extern std::vector<std::string> CallLog;
extern std::vector<uint32_t> PopupEvents;
extern int RunScriptsFrameResult;
extern uint32_t PopupMenuStatus;      // what OperatePopupMenus answers
extern uint32_t UpdatePopupResult;
extern int SysVoicePlaying;           // IsSysVoicePlaying answers this
extern int ProbeTextureResult;
extern int MovieSupportResult;
extern int SoftwarePassCells;         // CountRenderPass(0)
extern int LoadStartScriptResult;
extern int SetMouseX, SetMouseY;
extern uint32_t DrawColour;
extern std::map<int, ::d3d::Surface*> Slots;  // the device's surfaces as registered

// Back to the start state: empty log, default answers, zero registers and
// global save.
void Reset();
// The log without the calls that repeat every step or frame.
std::vector<std::string> LogWithout(const std::vector<std::string>& names);
// Index of the first entry equal to `name`, -1 when absent.
int IndexOf(const std::string& name);

}  // namespace fakes
