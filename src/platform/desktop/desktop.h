// The desktop module: the desktop's icon list and the other programs'
// top-level windows, which the game records before full screen and puts back
// afterwards.  On this system there is no desktop icon list the game could
// read and no way to move other programs' windows: every query answers "none".
#pragma once

#include <string>
#include <vector>

namespace desktop {

struct IconPosition {
  std::string text;  // the item text (CP932)
  int x = 0, y = 0;
};

// The desktop's icon list: false when there is none.
bool ReadIconPositions(std::vector<IconPosition>* icons);
// Moves icon `index` (in list order); false when it cannot.
bool SetIconPosition(int index, int x, int y);

struct WindowPlacement {
  unsigned long long handle = 0;
  unsigned long long nextBelow = 0;
  int showCommand = 0;
  int normalX = 0, normalY = 0, normalW = 0, normalH = 0;
  bool iconic = false, zoomed = false;
};
// The visible top-level windows of other programs (none here).
std::vector<WindowPlacement> ListVisibleWindows();
// Puts a window back; false when the window is gone or cannot be moved.
bool RestoreWindowPlacement(const WindowPlacement& placement, int showCommand);

}  // namespace desktop
