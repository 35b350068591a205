// Field input outside the panels: the pointer pulled to the centre on
// joystick use, scrolling at the screen edges or with the direction buttons,
// camera cycling between units, the scroll-arrow cursors and the battle
// command bar (GUI windows 30 and 31).
#include <cmath>

#include "battle/panels/gui_calls.h"
#include "battle/panels/panels.h"
#include "graphics/cursor/cursor.h"
#include "script/display/display.h"
#include "script/vm/vm.h"

using namespace slg;

namespace {

// The game screen the zones and the centre refer to.
constexpr int kScreenW = 800, kScreenH = 600;

struct Zone {
  int mask, cursor;
};

// The scroll zone under the pointer; the band y >= 480 holds the command bar.
Zone PointerZone(int x, int y) {
  if (x < 32 && y < 480) return y < 96 ? Zone{3, 2} : y < 384 ? Zone{1, 1} : Zone{9, 8};
  if (x >= 768 && y < 480) return y < 96 ? Zone{6, 4} : y < 384 ? Zone{4, 5} : Zone{12, 6};
  if (y < 48) return x < 96 ? Zone{3, 2} : x < 704 ? Zone{2, 3} : Zone{6, 4};
  if (y >= 448 && y < 480) return x < 96 ? Zone{9, 8} : x < 704 ? Zone{8, 7} : Zone{12, 6};
  return {0, 0};
}

bool In(int m, int a, int b, int c) { return m == a || m == b || m == c; }

bool Usable(const SlgUnit& u) { return Present(u); }

}  // namespace

int32_t SlgSystem::ScrollCommand(int32_t code) {
  const GuiInputView in = CurrentGuiInput();
  if (code == 0x2000) {
    bool pad = false;
    for (int s = 272; s <= 285 && in.keyHeld; ++s) pad = pad || (in.keyHeld[s] & 0x80);
    if (pad) SetMousePos(kScreenW / 2, kScreenH / 2);
    return 0;
  }
  if (code != 0x2200) return 0;

  const int32_t oldCursor = scrollCursor;
  scrollCursor = edgeActive = 0;
  bool overControl = false;
  const int32_t mode = WindowWord(31, 77);
  const bool field = mode != 0 && mode % 10 == 0 && !(stateFlags & 0x01);
  const int controls = field ? 19 : 9;
  const int32_t state = field ? 3 : 6;
  if (((WindowWord(30, 75) >> 16) & 0xF) != state) SetWindowState(30, 0x800000 | state << 16);
  OpWindowWord(30, 75, 0x20, 2);
  for (int c = 1; c <= controls; ++c)
    if (ControlWord(30, c, 84) & 0x10000000) overControl = true;

  int32_t& focus = turnState[2];
  const bool scrolling = field && turnState[1] < 0 && !(stateFlags & 0x02);
  if (scrolling) {
    const Zone z = PointerZone(in.mouseX, in.mouseY);
    scrollCursor = z.cursor;
    edgeActive = z.cursor ? 1 : 0;
    int mask = 0;
    if (in.repeatA & (1u << 4)) {
      mask = z.mask;
    } else {
      // Buttons 0..3 are left, right, up, down.
      if (in.repeatA & 0x1) mask |= 1;
      if (in.repeatA & 0x4) mask |= 2;
      if (in.repeatA & 0x2) mask |= 4;
      if (in.repeatA & 0x8) mask |= 8;
    }
    const int q = view.quarterTurn & 3;  // the view keeps any int here
    int m = ((mask * 16 + mask) >> (4 - q)) & 15;
    if (in.mouseX < 0 || in.mouseX >= kScreenW || in.mouseY < 0 || in.mouseY >= kScreenH || overControl) {
      scrollCursor = edgeActive = 0;
      m = 0;
    }
    bool moved = false;
    const double tx = view.targetX, tz = view.targetZ;
    if (In(m, 1, 2, 3) && -tz < mapBounds[3] * 0.08) {
      view.targetZ = static_cast<float>(view.targetZ - 0.04);
      moved = true;
    }
    if (In(m, 2, 4, 6) && mapBounds[0] * 0.08 < tx) {
      view.targetX = static_cast<float>(view.targetX - 0.04);
      moved = true;
    }
    if (In(m, 4, 8, 12) && mapBounds[2] * 0.08 < -tz) {
      view.targetZ = static_cast<float>(view.targetZ + 0.04);
      moved = true;
    }
    if (In(m, 1, 8, 9) && mapBounds[1] * 0.08 > tx) {
      view.targetX = static_cast<float>(view.targetX + 0.04);
      moved = true;
    }
    if (moved) {
      // The view keeps to the ground: the first layer at or below its height.
      const int cx = FloatToInt(std::trunc(double(view.targetX) * 12.5));
      const int cy = FloatToInt(std::trunc(double(view.targetZ) * -12.5));
      const int32_t step = FloatToInt(std::trunc(double(view.targetY) * 37.5));
      if (OnField(cx, cy)) {
        const int n = std::min(layerCount[cy][cx], 4);
        int found = -1;
        for (int k = 0; k <= n - 2 && found < 0; ++k)
          if (cellHeight[cy][cx][k] <= step) found = k;
        if (found < 0 && n >= 1) found = n - 1;
        if (found >= 0) view.targetY = static_cast<float>(double(cellHeight[cy][cx][found]) * 16.0 / 600.0);
      }
      focus = -1;
    }

    // Camera cycling between the usable units, up first.
    const int32_t before = focus;
    auto cycle = [&](int delta) {
      if (focus < 0 || focus > 127) {
        focus = currentUnit();
        return;
      }
      for (int k = (focus + delta) & 127; k != focus; k = (k + delta) & 127)
        if (Usable(units[k])) {
          focus = k;
          return;
        }
    };
    if (in.repeatA & (1u << 30)) cycle(1);
    if (in.repeatA & (1u << 31)) cycle(127);
    if (focus != before && focus >= 0 && focus <= 127) {
      const SlgUnit& u = units[focus];
      cameraMove.from = ViewKey();
      cameraMove.to = cameraMove.from;
      cameraMove.to.w[0] = float(u.words[kUnitWorldX]) / 600.0f;
      cameraMove.to.w[1] = float(u.words[kUnitWorldH]) / 600.0f;
      cameraMove.to.w[2] = float(-int64_t(u.words[kUnitWorldY])) / 600.0f;
      cameraMove.duration = 15;
      cameraMove.elapsed = 0;
      stateFlags = (stateFlags & ~0x01) | 0xa0;
    }
  }

  // The command bar: the lowest clicked control that reports (4, 5 and 6
  // never do) goes to the script.
  for (int i = 1; i <= controls; ++i) {
    if (!((1 << (i - 1)) & 0x7ffc7) || !(ControlWord(30, i, 84) & 0x01)) continue;
    scrollCursor = 0;
    edgeActive = 1;
    if (oldCursor != 0 && TheCursorSystem) TheCursorSystem->SetAnimation(0, 0, 0);
    GlobalRegisters[476] = 1 << (i - 1);
    return 0;
  }
  if (scrollCursor != oldCursor && TheCursorSystem) {
    TheCursorSystem->UpdateCursor(1);
    TheCursorSystem->SetAnimation(0, scrollCursor, 0);
  }
  if (turnState[1] < 0) AdvanceCameraMove();
  return 0;
}

void SlgSystem::CommandBarVisibilityStep() {
  const int32_t status = WindowWord(30, 75);
  const int32_t shown = WindowWord(30, 81);
  // State 6 is the bar's menu look that the scroll step keeps while a menu
  // runs: it is a shown state too, or the two steps would restart the
  // window's state script in turn every frame.
  const int32_t nibble = (status >> 16) & 0xF;
  const bool showing = nibble == 3 || nibble == 6;
  if (!(stateFlags & 0x400000)) {
    if (!showing) SetWindowState(30, 0x830000);
    else if (shown & 0x400000) OpWindowWord(30, 75, 0x200000, 1);
  } else if (showing) {
    OpWindowWord(30, 75, 0x400000, 1);
  }
}
