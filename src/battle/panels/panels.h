// The battle's panels, menus, scroll and command bar: the row builders that
// fill GUI controls, the stamping helpers of the status displays, and the
// hooks through which the panels reach what other layers own.
#pragma once

#include <cstdint>

#include "battle/battle.h"
#include "battle/rules/rules.h"

namespace slg {

// ---- What the panels read of other layers -----------------------------------

// This frame's input: the GUI layer's copy (GuiInputCopyHook, battle.h), or
// the live input while none is installed.
GuiInputView CurrentGuiInput();

// Draws a cell into a surface; the panels stamp all their pictures through it.
// Default: DrawCell.
extern void (*PanelDrawCellHook)(int32_t dstSurface, int32_t cell);
// Draws a message text into the text window bound to a cell; the panels
// write all their texts through it.  Default: DrawTextAt.
extern int (*PanelDrawTextHook)(int32_t cell, int32_t x, int32_t y, const char* text);

// ---- GUI words ----------------------------------------------------------------

int32_t WindowWord(int32_t window, int32_t word);
int32_t OpWindowWord(int32_t window, int32_t word, int32_t value, int32_t op);
int32_t ControlWord(int32_t window, int32_t control, int32_t word);
int32_t OpControlWord(int32_t window, int32_t control, int32_t word, int32_t value, int32_t op);
// Clears the window's state nibble and sets `bits` (a state with its flags).
void SetWindowState(int32_t window, int32_t bits);

// ---- Row builders (each does nothing without a battle object) -----------------

void SlgFillActionRowA(int row, int show, int skill);
void SlgFillActionRowB(int row, int show, int skill);
void SlgFillCommandRow(int row, int show, int command);
void SlgPlaceActionRowA(int row, int x, int y);
void SlgPlaceActionRowB(int row, int x, int y);
void SlgPlaceCommandRow(int row, int x, int y);
void SlgFillMemberRows(int row);
void SlgFillListRow(int row, int show, int id, int type);
void SlgMoveRowOnCircle(int row, int angleTo, int angleFrom, int xTo, int xFrom, int depth, int steps, int step);
void SlgFillItemRow(int row, int base, int type);
void SlgSlideRow(int row, int xTo, int xFrom, int yTo, int yFrom, int depth, int steps, int step);
void SlgSetListPanelMode(int a, int b, int sw);
void SlgSetItemPanelMode(int a, int b, int sw);

// ---- Unit values the panels show ----------------------------------------------
// The unit record names no icon number or affinities of its own: the icon is
// the character number, the six affinities are the first six rate words, and
// the two small values the movement points and the highest height step.
inline int32_t UnitCharacter(const SlgUnit& u) { return u.words[kUnitClass]; }
inline int32_t UnitIcon(const SlgUnit& u) { return u.words[kUnitClass]; }
inline int32_t UnitStateBits(const SlgUnit& u) { return B4(u)[kStatFlagsA]; }
inline int32_t UnitStat(const SlgUnit& u, int k) { return B4(u)[kStatAttackA + k]; }  // k 0..3
inline int32_t UnitSmallValue(const SlgUnit& u, int k) { return B4(u)[k ? kStatHighStep : kStatMovePoints]; }
inline int32_t UnitAffinity(const SlgUnit& u, int k) { return B4(u)[kStatRates + k]; }  // k 0..5
// Skill list A (the action list) and B (the passive list), entries 0..9.
inline int32_t UnitSkillA(const SlgUnit& u, int k) { return u.words[kUnitActions + 2 * k]; }
inline int32_t UnitSkillB(const SlgUnit& u, int k) { return u.words[kUnitPassives + k]; }

}  // namespace slg
