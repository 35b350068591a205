// The desktop layout around full-screen play: icon positions and the other
// windows' placements are recorded before full screen and put back after.
// The window placements are kept only when the icons could be recorded.
#include <vector>

#include "platform/desktop/desktop.h"
#include "shell/app/app.h"

namespace {

std::vector<desktop::IconPosition> g_icons;
std::vector<desktop::WindowPlacement> g_windows;
bool g_iconsSaved = false;

int SaveDesktopIconPositions() {
  g_icons.clear();
  g_iconsSaved = false;
  if (!desktop::ReadIconPositions(&g_icons)) {
    g_icons.clear();
    return 0;
  }
  g_iconsSaved = true;
  return 1;
}

int RestoreDesktopIconPositions() {
  if (!g_iconsSaved || g_icons.empty()) return 1;
  std::vector<desktop::IconPosition> now;
  if (!desktop::ReadIconPositions(&now)) {
    g_icons.clear();
    g_iconsSaved = false;
    return 0;
  }
  // Icons are matched by their text, so re-ordered icons get their own
  // positions back and renamed or deleted ones stay where they are.
  for (size_t i = 0; i < now.size(); ++i)
    for (const desktop::IconPosition& saved : g_icons)
      if (saved.text == now[i].text) {
        desktop::SetIconPosition(static_cast<int>(i), saved.x, saved.y);
        break;
      }
  return 1;
}

int SaveWindowPlacements() {
  g_windows = desktop::ListVisibleWindows();
  return 1;
}

int RestoreWindowPlacements() {
  for (const desktop::WindowPlacement& w : g_windows) {
    int show = w.iconic ? 7 : w.zoomed ? 3 : 8;
    desktop::RestoreWindowPlacement(w, show);
  }
  return 1;
}

}  // namespace

int SaveDesktopLayout() {
  if (!SaveDesktopIconPositions()) return 0;
  return SaveWindowPlacements();
}

int RestoreDesktopLayout() {
  if (!RestoreDesktopIconPositions()) return 0;
  return RestoreWindowPlacements();
}

int LoadRemoteMemoryProcs() {
  UnloadRemoteMemoryProcs();
  return 1;
}

int UnloadRemoteMemoryProcs() {
  g_icons.clear();
  g_windows.clear();
  g_iconsSaved = false;
  return 1;
}
