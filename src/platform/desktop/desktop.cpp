/*
 * Answers each desktop call with failure or an empty list, clearing a passed icon vector so no
 * stale entries remain.
 */
#include "platform/desktop/desktop.h"

namespace desktop {

bool ReadIconPositions(std::vector<IconPosition>* icons) {
  if (icons) icons->clear();
  return false;
}

bool SetIconPosition(int, int, int) { return false; }

std::vector<WindowPlacement> ListVisibleWindows() { return {}; }

bool RestoreWindowPlacement(const WindowPlacement&, int) { return false; }

}  // namespace desktop
