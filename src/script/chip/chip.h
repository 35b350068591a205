// The chip commands (ChipMode, ChipAlloc, ChipPrm, ChipDel, ChipUpdate) and
// the sprite and snapshot hooks the particle chips need of the script engine.
#pragma once

void CmdChipMode(const char* args);
void CmdChipAlloc(const char* args);
void CmdChipPrm(const char* args);
void CmdChipDel(const char* args);
void CmdChipUpdate(const char* args);

// Installs the chips' sprite hooks and the page snapshot's chip block.
void InstallChips();
