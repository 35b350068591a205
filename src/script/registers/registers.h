// The register commands: strings, formatted numbers and data files into
// registers, copies, fills, string lengths and cuts, and one arithmetic step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

void CmdRegSetStr(const char* args);
void CmdRegSetNum(const char* args);
void CmdRegLoad(const char* args);
void CmdRegPrintf(const char* args);
void CmdRegCopy(const char* args);
void CmdRegFill(const char* args);
void CmdRegStrLen(const char* args);
void CmdRegStrCut(const char* args);
void CmdRegCalc(const char* args);

// Copies up to maxBytes (all when <= 0) of a "Dat" file from offset into dest;
// returns the bytes copied.  Reports "Data Load Error:[%s]\n" when missing.
size_t LoadDataFile(uint8_t* dest, int64_t maxBytes, const char* fileName, size_t offset);
