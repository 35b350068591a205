// The cell commands: sprites made, placed and drawn from scripts, their own
// script contexts, cell tables built from script lines, work values, copies
// and the pixel under the mouse.  The command table installs the handlers;
// other subsystems call the operations below.
#pragma once

#include <cstdint>

#include "script/vm/vm.h"

// Loads `fileName` (its extension replaced by ".qvs") and gives the cell a
// running context at `label` (null: the script's first label).  Returns the
// label's position or null; with report != 0 a missing label shows its box.
// CurrentScriptSlot is left as it was.
const char* StartCellScript(int32_t cellId, const char* fileName, const char* label, int32_t report);

// The cell's source pixel under the mouse minus its colour key; 0 when the
// mouse is not over the cell (or the cell is mirrored, or it has no picture).
uint32_t GetCellPixelUnderMouse(int32_t cellId);

// Shows, hides or restores every existing cell whose group masks meet `mask`
// (selector 0: mask 1, 1: mask 2, other: every cell); push keeps the old
// visible count on the cell's three-deep hide stack.
void ApplyCellShowGroup(int32_t selector, uint32_t mask, int32_t value, int32_t push);

// Gives the cell the shared clip rectangle equal to `rect`, adding it to the
// table when there is room; all zero = no clip (-1).
void SetCellClipRect(int32_t cellId, const RECT& rect);

// Entries of ClipRectTable in use; starts at 1 (entry 0, the whole screen).
extern int32_t ClipRectUsed;

// Opens a cell-table definition for `surface`: the CellI lines that run next
// fill it, and the terminating CellI installs it and returns (what CellTSet
// does before it calls its label; the cursor system runs the lines itself).
void BeginCellTableBuild(int32_t surface);

// Back to the start-up state: clip table count, the open cell-table
// definition.
void ResetCellCommands();

// Command handlers.
void CmdCellTSet(const char* args);
void CmdCellI(const char* args);
void CmdCellTReset(const char* args);
void CmdCMake(const char* args);
void CmdCErase(const char* args);
void CmdCInit(const char* args);
void CmdCChk(const char* args);
void CmdCAnime(const char* args);
void CmdCExtAnime(const char* args);
void CmdCAStop(const char* args);
void CmdCAChk(const char* args);
void CmdCDrawSurf(const char* args);
void CmdCSurf(const char* args);
void CmdCGroup(const char* args);
void CmdCDrawMode(const char* args);
void CmdCPos(const char* args);
void CmdCPosM(const char* args);
void CmdCShow(const char* args);
void CmdCShowGroup(const char* args);
void CmdCUpdate(const char* args);
void CmdCSrcC(const char* args);
void CmdCCell(const char* args);
void CmdCCellA(const char* args);
void CmdCReduct(const char* args);
void CmdCReductXY(const char* args);
void CmdCReductR(const char* args);
void CmdCRotate(const char* args);
void CmdCToneC(const char* args);
void CmdCAlphaM(const char* args);
void CmdCCKey(const char* args);
void CmdCClip(const char* args);
void CmdCExtDraw(const char* args);
void CmdCExtPrm(const char* args);
void CmdCRedraw(const char* args);
void CmdCCopy(const char* args);
void CmdCCopyReg(const char* args);
void CmdCWrk(const char* args);
void CmdCLWrk(const char* args);
void CmdWrite(const char* args);
void CmdDispOff(const char* args);
void CmdMChkChr(const char* args);
void CmdRedrawWait(const char* args);
