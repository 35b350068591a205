// What the turn cycle needs of the field renderer and of the battle menus.
// Each is installed at start-up by the application; until then the battle
// behaves as it does without sprite sets and with the skill menu closed.
#pragma once

#include <cstdint>

// Binds the sprite set (character, animation) to a unit and sets its
// animation and facing; 1 when set, 0 when no such set exists.  Empty: the
// behaviour with no sets (only animation 0 is taken).
extern int (*SetUnitAnimationHook)(int unit, int character, int animation, int facing);
// Creates or replaces the sprite set (character, animation) from engine
// surface `surface`'s cell table.
extern void (*RegisterSpriteSetHook)(int character, int animation, const char* picture, int surface, int evictionBias,
                                     float firstFloat, float shadowSize, int headHeight);
// Writes words 1..10 of frame entry (facing, frame) of a set.
extern void (*SetSpriteFrameHook)(int character, int animation, int facing, int frame, const int32_t* words);
// The eleven words of frame entry (facing, frame) of the set bound to a
// unit; null when the unit has no bound set.
extern const int32_t* (*UnitFrameEntryHook)(int unit, int facing, int frame);
// Asks the skill menu for a mode change over `steps` frames.
extern void (*SlgSetListPanelModeHook)(int mode, int steps, int flag);
