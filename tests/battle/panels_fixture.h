// The battle panels in a box: a fake GUI layer that keeps window and control
// words in tables, a stamp recorder in place of DrawCell, and surfaces whose
// cell tables hold pictures and layout data.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "battle/battle_fixture.h"
#include "battle/panels/gui_calls.h"
#include "battle/panels/panels.h"
#include "graphics/graphics.h"
#include "script/save/save.h"

// Lets panel tests run without a real GUI: SetUp routes the GUI, cell-drawing, text and input
// hooks to the fakes below, and TearDown unhooks them again. Code under test then changes words in
// the fake tables through FakeGuiHook, while drawing only appends to the Stamps and Texts lists.
// Tests prepare and read the same words through Win, Ctl and Anim. The hooks are plain functions,
// so they reach the current test's state through globals, which SetUp must set or empty for each
// test.
struct FakeGui {
  int32_t win[64][128]{};
  int32_t ctl[64][65][320]{};
  int restarts[64][65]{};
};

struct StampRecord {
  int32_t dst, entry, srcX, width, x, y;
};

struct TextRecord {
  int32_t cell, x, y;
  std::string text;
  bool operator==(const TextRecord&) const = default;
};

inline FakeGui* TheFakeGui = nullptr;
inline std::vector<StampRecord> Stamps;
inline std::vector<TextRecord> Texts;

// Returns the word after the change; an unlisted op leaves it as it was. With w = 6 and v = 2, op
// 2 clears the bit and gives 4.
inline int32_t FakeOp(int32_t& w, int32_t v, int32_t op) {
  switch (op) {
    case 0: w = v; break;
    case 1: w |= v; break;
    case 2: w &= ~v; break;
    case 3: w &= v; break;
    case 4: w ^= v; break;
    case 16: w += v; break;
    case 17: w -= v; break;
  }
  return w;
}

inline int32_t FakeGuiHook(int32_t window, int32_t command, const int32_t* p, int) {
  FakeGui& g = *TheFakeGui;
  if (window < 0 || window > 63) return 0;
  auto control = [&](int c) { return c >= 0 && c <= 64; };
  switch (command) {
    case 16:
      if (p[0] < 0 || p[0] >= 128) return 0;
      return FakeOp(g.win[window][p[0]], p[1], p[2]);
    case 0x1010:
      if (!control(p[0]) || p[1] < 0 || p[1] >= 320) return 0;
      return FakeOp(g.ctl[window][p[0]][p[1]], p[2], p[3]);
    case 0x1011:
      if (!control(p[0])) return 0;
      // Copies at most 13 words, p[3] to p[15]; a target index outside the control's 320 words is
      // skipped while the rest are still written.
      for (int i = 0; i < p[2] && i < 13; ++i)
        if (p[1] + i >= 0 && p[1] + i < 320) g.ctl[window][p[0]][p[1] + i] = p[3 + i];
      return 0;
    case 0x1020:
      if (control(p[0])) ++g.restarts[window][p[0]];
      return 0;
  }
  return 0;
}

// The source row serves as the entry number because Table puts default entry n at row n; an entry
// given its own rectangle is recorded under that rectangle's row.
inline void RecordStamp(int32_t dst, int32_t cell) {
  const CellDrawParams* c = LookupSpriteCell(cell);
  if (c) Stamps.push_back({dst, c->srcY, c->srcX, c->width, c->x, c->y});
}

inline int RecordText(int32_t cell, int32_t x, int32_t y, const char* text) {
  Texts.push_back({cell, x, y, text});
  return 1;
}

class PanelTest : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    // On the heap because the control table alone takes 64 x 65 x 320 x 4 bytes, about 5.3 MB;
    // make_unique also zeroes it.
    gui_ = std::make_unique<FakeGui>();
    // Must precede the hook, which dereferences this pointer unchecked.
    TheFakeGui = gui_.get();
    GuiCommandHook = FakeGuiHook;
    savedDraw_ = slg::PanelDrawCellHook;
    slg::PanelDrawCellHook = RecordStamp;
    savedText_ = slg::PanelDrawTextHook;
    slg::PanelDrawTextHook = RecordText;
    Texts.clear();
    // Copies TheInput at each call, so a test can change it between commands.
    slg::GuiInputCopyHook = [](slg::GuiInputView* v) { *v = TheInput; };
    TheInput = {nullptr, 400, 300, 0, 0, 0};
    Stamps.clear();
    GlobalValues[63] = 0;
  }
  void TearDown() override {
    GuiCommandHook = nullptr;
    slg::PanelDrawCellHook = savedDraw_;
    slg::PanelDrawTextHook = savedText_;
    slg::GuiInputCopyHook = nullptr;
    for (int s : surfaces_) FreeSurfaceSlot(s);
    TheFakeGui = nullptr;
    BattleTest::TearDown();
  }
  // A surface without pixels whose table entry n is the picture {0, n, 1, 1}
  // unless given.
  void Table(int surface, const std::map<int, CellRect>& set, int count = 700) {
    ASSERT_TRUE(NewSurfaceSlot(surface));
    surfaces_.push_back(surface);
    std::vector<CellRect> t(count + 1);
    for (int n = 0; n < count; ++n) t[n] = {0, n, 1, 1, 0, 0};
    // Keys must lie in 0 to count - 1: the zero terminator overwrites key count, and a larger key
    // writes past the vector.
    for (const auto& [n, r] : set) t[n] = r;
    t[count] = {0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(SetCellTable(surface, t.data(), true));
  }
  CellDrawParams* Cell(int id, int src = 0) {
    SpriteObject* o = AllocSpriteObject(id);
    o->draw.srcSurface = src;
    return &o->draw;
  }
  // Control c of window w, defined and bound to a new cell.
  CellDrawParams* Bind(int w, int c, int cell, int src = 0) {
    gui_->ctl[w][c][74] |= 0x1;
    gui_->ctl[w][c][109] = cell;
    return Cell(cell, src);
  }
  int32_t& Win(int w, int word) { return gui_->win[w][word]; }
  int32_t& Ctl(int w, int c, int word) { return gui_->ctl[w][c][word]; }
  // Slot 2 reads word 175; slots 0 to 6 stay within the control's 320 words.
  int32_t Anim(int w, int c, int slot) { return gui_->ctl[w][c][111 + 32 * slot]; }
  // The entries stamped, in order.
  static std::vector<int32_t> Entries() {
    std::vector<int32_t> e;
    for (const StampRecord& s : Stamps) e.push_back(s.entry);
    return e;
  }
  int32_t Panel(int code, int arg) {
    const int32_t a[16] = {arg};
    return sys_->ExecuteCommand(code, a, nullptr, nullptr);
  }

  static inline slg::GuiInputView TheInput{};
  std::unique_ptr<FakeGui> gui_;
  std::vector<int> surfaces_;
  void (*savedDraw_)(int32_t, int32_t) = nullptr;
  int (*savedText_)(int32_t, int32_t, int32_t, const char*) = nullptr;
};
