// What the files of the page folder share among themselves.
#pragma once

#include <cstdint>

#include "script/save/snapshot.h"

int32_t HistoryPageNumber(uint32_t entry);

void CaptureHistoryBlock(uint32_t* snapshot);
bool ValidateHistoryBlock(const uint32_t* snapshot);
void RestoreHistoryBlock(const uint32_t* snapshot);
void ResetPageHistoryState();

void ResetMusicRecord();

void InstallQuickSaveRing();
void ResetQuickSaveRing();
void ResetHistoryWindow();

// One-shot auto and skip modes end: their bits and the keys that started
// them are taken out of this step's input.
void EndOneShotModes();
// The running context's call stack gets {current script, NextPc}; false
// (with the "Call stack over" box and a halt) when it is full.
bool PushReturnToNextLine();
// Makes a loaded script slot the running one (name, slot, context).
void EnterScriptSlot(int slot);
