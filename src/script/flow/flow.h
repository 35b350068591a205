// The flow-control commands: jumps, calls and returns on the per-context call
// stacks, reserved and forced jumps, waits, conditions, line-scanned blocks
// and counted loops.
#pragma once

void CmdConnect(const char* args);
void CmdJump(const char* args);
void CmdExtJump(const char* args);
void CmdForceJump(const char* args);
void CmdCall(const char* args);
void CmdExtCall(const char* args);
void CmdReturn(const char* args);
void CmdClrRet(const char* args);
void CmdGetLabel(const char* args);
void CmdGetExtLabel(const char* args);
void CmdCallSub(const char* args);
void CmdExtCallSub(const char* args);
void CmdCallPop(const char* args);
void CmdCallPush(const char* args);
void CmdReserveJump(const char* args);
void CmdWait(const char* args);
void CmdWaitR(const char* args);
void CmdIf(const char* args);
void CmdOn(const char* args);
void CmdIf2(const char* args);
void CmdElse(const char* args);
void CmdSwitch(const char* args);
void CmdCase(const char* args);
void CmdLoop(const char* args);
void CmdSkipReset(const char* args);

// Pushes a call into context id at a label of a file (WaitR's reserved
// calls); returns the start position or null.
const char* CallInContext(int id, const char* file, const char* label);
