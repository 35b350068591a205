// Where the main window goes, and remembering where the player put it.
#include "platform/window/window.h"
#include "shell/app/app.h"
#include "shell/app/subsystems.h"

namespace {

// Both pointers are outputs only; the result is the outer size, borders included, as centring and
// edge alignment need.
void WindowSizeForClient(int* w, int* h) {
  window::Borders b = window::GetBorders();
  *w = kGameScreenWidth + b.left + b.right;
  *h = kGameScreenHeight + b.top + b.bottom;
}

}  // namespace

// The bias of 0x10000 lets a stored 0 mean that no position is known: x = 0 is kept as 65536 and x
// = -8 as 65528.
int StoreWindowPosition(int x, int y) {
  SetGlobalValue(13, x + 0x10000);
  SetGlobalValue(14, y + 0x10000);
  return 1;
}

int KeepWindowInWorkArea(int* outX, int* outY) {
  int ww, wh;
  WindowSizeForClient(&ww, &wh);
  // One missing coordinate discards both, and the centred position is stored first so that the
  // reads below decode it like any other.
  if (GetGlobalValue(13) == 0 || GetGlobalValue(14) == 0) {
    window::Rect screen = window::ScreenBounds();
    StoreWindowPosition(screen.x + (screen.w - ww) / 2, screen.y + (screen.h - wh) / 2);
  }
  int x = GetGlobalValue(13) - 0x10000;
  int y = GetGlobalValue(14) - 0x10000;
  window::Borders borders = window::GetBorders();
  const int b = borders.left;
  const int c = kGameScreenWidth;
  const int h = borders.top;  // the caption is the top border
  window::Rect work = window::WorkArea();
  const int workRight = work.x + work.w, workBottom = work.y + work.h;
  bool replaced = false;
  // The window moves only once the middle of its client area reaches or passes the edge; hanging
  // over by less is left alone.
  if (x + b + c / 2 <= work.x) {
    x = work.x;
    replaced = true;
  }
  if (x + b + c / 2 >= workRight) {
    x = workRight - ww;
    replaced = true;
  }
  // Vertically the caption's height decides, halved with rounding up here and down below: h = 31
  // adds 16 here and 15 in the bottom test.
  if (y + b + h - h / 2 <= work.y) {
    y = work.y;
    replaced = true;
  }
  if (y + b + h / 2 >= workBottom) {
    y = workBottom - wh;
    replaced = true;
  }
  // A position that needed no correction is already in the global values.
  if (replaced) StoreWindowPosition(x, y);
  if (outX) *outX = x;
  if (outY) *outY = y;
  return 1;
}

// In full screen, or without an application object, the window goes to 0, 0 and the remembered
// position stays untouched for the return to windowed mode.
void PlaceMainWindow(int centre) {
  int x = 0, y = 0;
  if (TheAppFrame && TheAppFrame->windowed_) {
    if (centre) {
      int ww, wh;
      WindowSizeForClient(&ww, &wh);
      window::Rect screen = window::ScreenBounds();
      x = screen.x + (screen.w - ww) / 2;
      y = screen.y + (screen.h - wh) / 2;
      StoreWindowPosition(x, y);
    } else {
      KeepWindowInWorkArea(&x, &y);
    }
    TheAppFrame->savedX_ = x;
    TheAppFrame->savedY_ = y;
  }
  // Full screen covers the desktop from its corner.  The window has no owned
  // windows to re-centre after the move.
  window::SetPosition(x, y);
}
