// The battle update turn by turn: a small battle between a player unit and
// a computer unit driven through 0x2300 with injected input, the turn-start
// regeneration, step playback, and the player's choices and cancels.
#include <chrono>
#include <cstdlib>
#include <thread>
#include <map>
#include <tuple>
#include <vector>

#include "battle/battle_fixture.h"
#include "battle/panels/gui_calls.h"
#include "battle/panels/panels.h"

namespace {

// The GUI windows the battle reads and writes, as plain words.
std::map<std::tuple<int, int, int>, int32_t> GuiWords;
std::vector<int> MenuRequests;

int32_t Gui(int window, int control, int word) { return GuiWords[{window, control, word}]; }

int32_t Operate(int32_t& w, int32_t v, int32_t op) {
  if (op == 0) w = v;
  if (op == 1) w |= v;
  if (op == 2) w &= ~v;
  return w;
}

// The skill menu settles at once in the mode a request leads to.
void SettleMenu(int mode) {
  MenuRequests.push_back(mode);
  static const std::map<int, int> settles = {{1, 10}, {19, 10}, {21, 30}, {39, 30}, {41, 50},
                                             {59, 50}, {51, 60}, {71, 0}};
  const auto it = settles.find(mode);
  GuiWords[{31, -1, 77}] = it == settles.end() ? mode : it->second;
}

int32_t FakeGui(int32_t window, int32_t command, const int32_t* p, int) {
  if (command == 16) {
    const int32_t v = Operate(GuiWords[{window, -1, p[0]}], p[1], p[2]);
    // A request for a mode sets the skill menu's target word.
    if (window == 31 && p[0] == 78 && p[2] == 0) SettleMenu(p[1]);
    return v;
  }
  if (command == 0x1010) return Operate(GuiWords[{window, p[0], p[1]}], p[2], p[3]);
  return 0;
}

class TurnCycle : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    GuiWords.clear();
    MenuRequests.clear();
    GuiCommandHook = FakeGui;
    ButtonsPressed = ButtonsHeld = 0;
    InstallMap(FlatField(8, 4));
    BlowAndWait(0x400000 | 0x800000);  // strikes hostile units of either control
  }
  void TearDown() override {
    GuiCommandHook = nullptr;
    slg::GuiInputCopyHook = nullptr;
    ButtonsPressed = ButtonsHeld = 0;
    BattleTest::TearDown();
  }
  // A unit waiting for its turn at (x, y), knowing the blow.
  void Field(int i, int x, int y, int32_t flags) {
    Place(i, x, y, flags & 0x300);
    SlgUnit& u = Unit(i);
    u.words[kUnitFlags] |= flags;
    u.words[kUnitWorldX] = x * 48;
    u.words[kUnitWorldY] = y * 48;
    u.words[kUnitState] = 0x100;
    u.words[kUnitStepIndex] = -1;
    std::memcpy(slg::Block(u, 0), B4(i), sizeof(int32_t) * kStatBlockWords);
    slg::Block(u, 0)[33] = 30;
    sys_->ComputeEffectiveStats(i, 2, 3, 0);
  }
  void Update() {
    sys_->ExecuteCommand(0x2300, args_, nullptr, nullptr);
    sys_->AdvanceCameraMove();
  }
  int32_t State(int i) { return Unit(i).words[kUnitState]; }
  int32_t Menu() { return GuiWords[{31, -1, 77}]; }
  void Row(int control, int32_t chosen, int32_t value) {
    GuiWords[{31, control, 84}] = chosen;
    GuiWords[{31, control, 80}] = value;
  }
  // Points the cursor at a cell (and the unit on it, or -1).
  void Cursor(int x, int y, int unit) {
    sys_->cursorCell[0] = x;
    sys_->cursorCell[1] = y;
    sys_->cursorCell[2] = 0;
    sys_->cursorUnit = unit;
    sys_->pickedEntry = 0;
  }
  // Runs frames until the unit reaches `state` (at most `limit` frames).
  bool RunUntil(int unit, int32_t state, int limit = 400) {
    for (int f = 0; f < limit; ++f) {
      if (State(unit) == state) return true;
      Update();
    }
    return State(unit) == state;
  }
  // Frames through the camera move and the turn start to the move choice.
  void StartTurnOf(int unit) {
    sys_->turnOrder[0] = unit;
    sys_->turnOrderCount = 1;
    ASSERT_TRUE(RunUntil(unit, 0x10F));
  }
  int32_t args_[16] = {};
};

// Player unit 1 walks up to computer unit 2 and strikes it; the computer
// strikes back; turns alternate until the computer unit falls.
TEST_F(TurnCycle, SmallBattleRunsTurnByTurnUntilOneSideFalls) {
  Field(1, 0, 1, 0x100);
  Field(2, 5, 1, 0x200 | 0x4);
  B4(2)[kStatPool1] = slg::Block(Unit(2), 0)[kStatPool1] = 30;
  sys_->unitWork[2].w[67] = 10;  // the computer weighs damage dealt
  std::vector<int> turns;
  std::vector<std::pair<int, int>> playerCells;
  std::vector<int32_t> enemyPool{B4(2)[kStatPool1]}, playerPool{B4(1)[kStatPool1]};
  int winner = 0;
  for (int round = 0; round < 12 && !winner; ++round) {
    sys_->turnOrder[0] = 2;  // the order is used from its end
    sys_->turnOrder[1] = 1;
    sys_->turnOrderCount = 2;
    for (int turn = 0; turn < 2 && !winner; ++turn) {
      // The turn starts in the first update that finds nobody acting.
      int actor = -1;
      for (int f = 0; f < 1000; ++f) {
        ButtonsPressed = 0;
        if (sys_->currentUnit() >= 0 && actor < 0) {
          actor = sys_->currentUnit();
          turns.push_back(actor);
        }
        if (actor >= 0 && sys_->currentUnit() < 0) break;
        SlgUnit& p = Unit(1);
        Row(1, 0, 0);
        if (actor == 1 && State(1) == 0x10F && Menu() == 10) {
          // Walk to the reachable cell nearest the enemy, or stay on its own.
          const int ex = Unit(2).words[kUnitCellX], ey = Unit(2).words[kUnitCellY];
          int gx = p.words[kUnitCellX], gy = p.words[kUnitCellY];
          auto dist = [&](int x, int y) { return std::abs(x - ex) + std::abs(y - ey); };
          for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
              if (sys_->reach.cell[y][x][2] && dist(x, y) >= 1 && dist(x, y) < dist(gx, gy)) gx = x, gy = y;
          const bool stay = gx == p.words[kUnitCellX] && gy == p.words[kUnitCellY];
          Cursor(gx, gy, stay ? 1 : -1);
          ButtonsPressed = 0x10;
        } else if (actor == 1 && State(1) == 0x180 && Menu() == 30) {
          const int ex = Unit(2).words[kUnitCellX], ey = Unit(2).words[kUnitCellY];
          Row(1, 1, sys_->range.cell[ey][ex][0] < 0 ? 30 : 301);
        } else if (actor == 1 && State(1) == 0x300 && Menu() == 50) {
          Cursor(Unit(2).words[kUnitCellX], Unit(2).words[kUnitCellY], 2);
          ButtonsPressed = 0x10;
        } else if (actor == 1 && State(1) == 0x110 && Menu() == 60) {
          int32_t s[5];
          sys_->ProjectToScreen(s, p.words[kUnitWorldX], p.words[kUnitWorldY], p.words[kUnitWorldH]);
          MousePosition.x = s[0] + 4;
          MousePosition.y = s[1] + 4;
          ButtonsPressed = 0x10;
        }
        Update();
        // The computer's search runs on its worker meanwhile.
        if (sys_->aiRunning.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_GE(actor, 1) << "no turn started";
      ASSERT_EQ(sys_->currentUnit(), -1) << "turn of " << actor << " stuck in state " << std::hex << State(actor);
      if (actor == 1) playerCells.push_back({Unit(1).words[kUnitCellX], Unit(1).words[kUnitCellY]});
      enemyPool.push_back(B4(2)[kStatPool1]);
      playerPool.push_back(B4(1)[kStatPool1]);
      // What the battle script does between turns: a unit at 0 is out.
      for (int u : {1, 2})
        if (B4(u)[kStatPool1] <= 0) {
          Unit(u).words[kUnitFlags] |= static_cast<int32_t>(0x80000000u);
          winner = u == 1 ? 2 : 1;
        }
    }
  }
  EXPECT_EQ(winner, 1);
  // Turns alternate, the player first.
  ASSERT_GE(turns.size(), 3u);
  for (size_t t = 0; t < turns.size(); ++t) EXPECT_EQ(turns[t], t % 2 == 0 ? 1 : 2) << t;
  // The player's first move is three cells toward the enemy (its movement points).
  ASSERT_FALSE(playerCells.empty());
  EXPECT_EQ(playerCells[0], std::make_pair(3, 1));
  // The player walks out of reach first; the computer closes in and strikes;
  // then each strikes in its turn for the same 15 points.
  EXPECT_EQ(enemyPool, (std::vector<int32_t>{30, 30, 30, 15, 15, 0}));
  EXPECT_EQ(playerPool, (std::vector<int32_t>{100, 100, 85, 85, 70, 70}));
  EXPECT_EQ(Unit(1).words[kUnitState], 0x100);
}

// The turn-start regeneration: the highest ability counts, a poisoned unit
// loses, a loss stops at 0, full pools skip the entries.
TEST_F(TurnCycle, TurnStartRegenerationByAbilitiesAndStates) {
  struct Case {
    std::vector<int32_t> passives;
    int32_t flagsA, pool1, pool2, wantPool1, wantPool2;
  };
  const Case cases[] = {
      {{201, 205}, 0, 50, 50, 75, 50},      // 25 %, not 28 %
      {{203}, 0x400000, 50, 50, 47, 50},    // -15 % + 12 % = -3 %
      {{}, 0x400000, 10, 50, 0, 50},        // a loss above the pool stops at 0
      {{205, 210}, 0, 90, 40, 100, 50},     // both pools capped at their maxima
  };
  for (const Case& c : cases) {
    std::memset(&Unit(1), 0, sizeof(SlgUnit));
    Field(1, 1, 1, 0x100 | 0x4);
    // Abilities come from the skills the unit knows.
    for (size_t k = 0; k < c.passives.size(); ++k) {
      Skill(c.passives[k]).w[1] = 0x10;
      slg::Block(Unit(1), 0)[34 + k] = c.passives[k];
    }
    slg::Block(Unit(1), 0)[kStatFlagsA] = c.flagsA;
    B4(1)[kStatFlagsA] = c.flagsA;
    B4(1)[kStatPool1] = c.pool1;
    B4(1)[kStatPool2] = c.pool2;
    sys_->ComputeEffectiveStats(1, 2, 3, 0);
    sys_->currentUnit() = 1;
    Update();
    EXPECT_EQ(B4(1)[kStatPool1], c.wantPool1) << c.pool1;
    EXPECT_EQ(B4(1)[kStatPool2], c.wantPool2) << c.pool2;
    Update();
    EXPECT_EQ(State(1), 0x107);
    sys_->currentUnit() = -1;
  }
}

TEST_F(TurnCycle, FullPoolsGoStraightToTheCommandChoice) {
  Field(1, 1, 1, 0x100);
  Skill(205).w[1] = 0x10;
  slg::Block(Unit(1), 0)[34] = 205;
  sys_->currentUnit() = 1;
  GuiWords[{31, -1, 77}] = 0;
  Update();
  EXPECT_EQ(State(1), 0x107);
  EXPECT_EQ(MenuRequests, std::vector<int>{1});
  EXPECT_EQ(sys_->actions[1].w[kActActor], 0);  // no record for a turn start without change
}

// Steps that a script queues for a unit outside its turn: 8 frames a cell
// (6 world units a frame), 2 with fast forward, and the return to waiting.
TEST_F(TurnCycle, ScriptedStepsPlayInOrderAndEndWaiting) {
  Field(3, 1, 1, 0x100);
  sys_->stateFlags |= 0x8000;
  int32_t a[16] = {3, 0x200, 8, 3, 0, 0, 1};
  sys_->ExecuteCommand(0x1311, a, nullptr, nullptr);
  int32_t start[16] = {-1};
  sys_->ExecuteCommand(0x131f, start, nullptr, nullptr);
  EXPECT_EQ(State(3), 0x200);
  EXPECT_EQ(sys_->stateFlags & 1, 1);
  Update();  // the start turns it toward +x and begins to walk
  EXPECT_EQ(State(3), 0x210);
  Update();
  EXPECT_EQ(Unit(3).words[kUnitWorldX], 48 + 6);
  for (int f = 0; f < 7; ++f) Update();
  EXPECT_EQ(Unit(3).words[kUnitWorldX], 96);
  EXPECT_EQ(Unit(3).words[kUnitCellX], 2);
  ButtonsHeld = 0x20;  // fast forward: the second cell in two frames
  Update();
  Update();
  EXPECT_EQ(Unit(3).words[kUnitCellX], 3);
  EXPECT_EQ(State(3), 0x211);  // the third step goes toward -y
  ButtonsHeld = 0;
  for (int f = 0; f < 8; ++f) Update();
  EXPECT_EQ(Unit(3).words[kUnitCellY], 0);
  EXPECT_EQ(Unit(3).words[kUnitFacing], 1);
  Update();
  EXPECT_EQ(State(3), 0x100);
  EXPECT_EQ(sys_->stateFlags & 1, 0);
  EXPECT_EQ(sys_->stepsRemaining, 0);
}

TEST_F(TurnCycle, StepsToAPositionAddTheFinalTurnOnlyWhenNeeded) {
  Field(1, 2, 1, 0x100);
  Unit(1).words[kUnitFacing] = 0;
  struct Case {
    int gx, facing;
    std::vector<int32_t> codes;
  };
  const Case cases[] = {
      {2, 0, {}},       // its own cell and facing: nothing
      {2, 3, {7}},      // its own cell: the turn only
      {0, 2, {2, 2}},   // the last move already faces -x
      {0, 3, {2, 2, 7}},
  };
  for (const Case& c : cases) {
    sys_->ExecuteCommand(0x1310, args_, nullptr, nullptr);
    int32_t a[16] = {1, 0x200, 8, c.gx * 48, 48, c.facing};
    sys_->ExecuteCommand(0x1312, a, nullptr, nullptr);
    std::vector<int32_t> got;
    for (int i = 0; i < sys_->stepCount; ++i) got.push_back(sys_->steps[i].code);
    EXPECT_EQ(got, c.codes) << c.gx << " " << c.facing;
  }
}

// The player's choices and cancels, one stage at a time.
class PlayerInput : public TurnCycle {
 protected:
  void SetUp() override {
    TurnCycle::SetUp();
    Field(1, 1, 1, 0x100);
    Field(2, 4, 1, 0x200 | 0x4);
    Unit(1).words[kUnitFacing] = 3;
    StartTurnOf(1);
    ASSERT_EQ(Menu(), 10);
  }
  void Press(uint32_t buttons) {
    ButtonsPressed = buttons;
    Update();
    ButtonsPressed = 0;
  }
};

TEST_F(PlayerInput, ClickOnAnotherUnitOrOnNoCellDoesNotMoveOrOpenTheSkills) {
  // The pointer over no usable cell: the field picked no entry.
  Cursor(3, 1, -1);
  sys_->pickedEntry = -1;
  Press(0x10);
  EXPECT_EQ(State(1), 0x10F);
  EXPECT_EQ(sys_->stepCount, 0);
  Cursor(4, 1, 2);
  Press(0x10);
  EXPECT_EQ(State(1), 0x10F);
  EXPECT_EQ(sys_->stepCount, 0);
  // The unit box followed the pointer onto the unit: state 2.
  EXPECT_EQ(Gui(18, -1, 75) & 0xF0000, 0x20000);
  EXPECT_EQ(sys_->turnState[3], 2);
  EXPECT_EQ(sys_->selectedMember, 2) << "the unit box shows the hovered unit";
  // Off the unit the box hides with the unit it showed.
  Cursor(3, 1, -1);
  Update();
  EXPECT_EQ(Gui(18, -1, 75) & 0xF0000, 0x50000);
  EXPECT_EQ(sys_->selectedMember, 2);
}

TEST_F(PlayerInput, DecideIsReadFromTheGuiInputCopy) {
  // The GUI layer's copy holds the press; the live input has none.
  slg::GuiInputCopyHook = [](slg::GuiInputView* v) { *v = {nullptr, 0, 0, 0, 0x10, 0}; };
  Cursor(3, 1, -1);
  Update();
  EXPECT_EQ(State(1), 0x200);
}

TEST_F(PlayerInput, CancellingTheSkillListUndoesTheMove) {
  Cursor(3, 1, -1);
  Press(0x10);
  EXPECT_EQ(State(1), 0x200);
  ASSERT_TRUE(RunUntil(1, 0x180));
  EXPECT_EQ(Unit(1).words[kUnitCellX], 3);
  EXPECT_EQ(Menu(), 30);
  Row(30, 0x02, 0);
  Update();
  Row(30, 0, 0);
  EXPECT_EQ(State(1), 0x107);
  EXPECT_EQ(Unit(1).words[kUnitCellX], 1);
  EXPECT_EQ(Unit(1).words[kUnitWorldX], 48);
  EXPECT_EQ(Unit(1).words[kUnitFacing], 3);
  EXPECT_TRUE(RunUntil(1, 0x10F));
  EXPECT_EQ(Menu(), 10);
}

TEST_F(PlayerInput, StayingLeadsToTheFacingChoiceAndBack) {
  Cursor(1, 1, 1);
  Press(0x10);  // the unit itself: no move
  EXPECT_EQ(State(1), 0x180);
  Row(1, 1, 301);
  Update();
  Row(1, 0, 0);
  EXPECT_EQ(State(1), 0x110);
  EXPECT_EQ(Menu(), 60);
  // Below the unit and past the bottom of the screen: no facing marked.
  int32_t s[5];
  sys_->ProjectToScreen(s, 48, 48, 0);
  MousePosition.x = s[0] + 10;
  MousePosition.y = 500;
  for (int k = 0; k < 4; ++k) GuiWords[{31, 4 + k, 74}] = 0x2000000;
  Press(0x10);
  EXPECT_EQ(State(1), 0x110);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Gui(31, 4 + k, 74), 0) << k;
  EXPECT_EQ(Unit(1).words[kUnitFacing], 3);
  // Up and to the left: facing 2, marked.
  MousePosition.x = s[0] - 10;
  MousePosition.y = s[1] - 10;
  Update();
  EXPECT_EQ(Unit(1).words[kUnitFacing], 2);
  EXPECT_EQ(Gui(31, 6, 74), 0x2000000);
  EXPECT_EQ(Gui(31, 4, 74), 0);
  // Cancel returns to the skill list.
  Row(30, 0x02, 0);
  Update();
  Row(30, 0, 0);
  EXPECT_EQ(State(1), 0x180);
  EXPECT_EQ(Menu(), 30);
}

TEST_F(PlayerInput, QuickActionStaysAtOnce) {
  Press(0x400000);
  EXPECT_EQ(State(1), 0x400);
  EXPECT_EQ(Unit(1).words[kUnitSkill], 301);
  EXPECT_EQ(Unit(1).words[kUnitCellX], 1);
  EXPECT_EQ(MenuRequests.back(), 71);
  Update();  // no effect script: the action ends and so does the turn
  Update();
  EXPECT_EQ(sys_->currentUnit(), -1);
  EXPECT_EQ(State(1), 0x100);
}

TEST_F(PlayerInput, SelfFacingSkillTurnsTowardCellsOnItsLineOnly) {
  Skill(30).w[85] |= 0x40000000;
  Skill(30).w[86] = 3;  // reaches further: cells off the line are in range too
  Cursor(1, 1, 1);
  Press(0x10);
  Row(1, 1, 30);
  Update();
  Row(1, 0, 0);
  ASSERT_EQ(State(1), 0x300);
  ASSERT_EQ(Menu(), 50);
  const int32_t facing = Unit(1).words[kUnitFacing];
  Cursor(2, 2, -1);  // off its row and column
  Update();
  EXPECT_EQ(Unit(1).words[kUnitFacing], facing);
  Cursor(2, 1, -1);
  Update();
  if (sys_->range.cell[1][2][0] < 0) {
    EXPECT_EQ(Unit(1).words[kUnitFacing], 0);
  }
  Cursor(1, 0, -1);
  Update();
  if (sys_->range.cell[0][1][0] < 0) {
    EXPECT_EQ(Unit(1).words[kUnitFacing], 1);
  }
}

}  // namespace

namespace {

// The computer's choice once its worker is done: nearly equal candidates
// mean staying put; otherwise it walks to the best one's cell and turns
// toward its aimed cell.
TEST_F(TurnCycle, ComputerStaysWhenItsCandidatesScoreAlikeAndWalksOtherwise) {
  struct Case {
    int32_t worst;
    int32_t skill;
    std::vector<int32_t> codes;
  };
  const Case cases[] = {{9, 301, {}}, {8, 30, {0, 0, 4}}};
  for (const Case& c : cases) {
    std::memset(&Unit(2), 0, sizeof(SlgUnit));
    Field(2, 1, 1, 0x200 | 0x4);
    std::memset(sys_->actions, 0, sizeof(sys_->actions));
    sys_->currentUnit() = sys_->selectedUnit() = 2;
    sys_->RebuildMaps();
    SlgActionRecord& best = sys_->actions[5];
    best.w[kActActor] = 2;
    best.w[kActFrom] = 3;
    best.w[kActFrom + 1] = 1;
    best.w[kActAim] = 4;
    best.w[kActAim + 1] = 1;
    best.w[kActSkill] = 30;
    best.w[kActScore] = 10;
    sys_->actions[6].w[kActActor] = 2;
    sys_->actions[6].w[kActScore] = c.worst;
    SlgUnitWork& w = sys_->unitWork[2];
    w.w[kWorkCandidates] = 5;
    w.w[kWorkCandidates + 1] = 6;
    w.w[kWorkCandidateCount] = 2;
    Unit(2).words[kUnitState] = 0x10F;
    Update();
    EXPECT_EQ(State(2), 0x1FF);
    EXPECT_EQ(best.w[kActSkill], c.skill);
    std::vector<int32_t> got;
    for (int i = 0; i < sys_->stepCount; ++i) got.push_back(sys_->steps[i].code);
    EXPECT_EQ(got, c.codes) << c.worst;
  }
}

// What each waiting state shows of the interface (the bits it leaves clear).
TEST_F(TurnCycle, InterfaceBitsFollowTheStateAndTheSide) {
  struct Case {
    int32_t flags, state, menu;
    uint32_t want;
  };
  const Case cases[] = {
      {0x100, 0x10F, 10, 0x60000000u},        // player move choice: reach, windows, markers, cursor
      {0x100, 0x180, 0, 0x74200000u},         // skill choice sets its own mask
      {0x104, 0x1FF, 0, 0x6C000000u},         // computer pause before moving
      {0x104, 0x3FF, 0, 0x14000000u},         // computer pause before the effect
  };
  for (const Case& c : cases) {
    std::memset(&Unit(1), 0, sizeof(SlgUnit));
    Field(1, 1, 1, c.flags);
    sys_->currentUnit() = 1;
    Unit(1).words[kUnitState] = c.state;
    sys_->pauseTimer[0] = 60;
    sys_->pauseTimer[1] = 0;
    GuiWords[{31, -1, 77}] = c.menu;
    sys_->stateFlags = 0;
    Update();
    EXPECT_EQ(static_cast<uint32_t>(sys_->stateFlags) & 0x7E200000u, c.want) << std::hex << c.state;
  }
}

}  // namespace

namespace {

// Steps a script starts for a unit outside any turn end with the unit
// waiting even without the state bit for it: no skill choice opens for it.
TEST_F(TurnCycle, StepsOutsideAnyTurnEndWaitingWithoutTheBit) {
  Field(3, 1, 1, 0x100);
  int32_t a[16] = {3, 0x200, 2, 1, 3};
  sys_->ExecuteCommand(0x1311, a, nullptr, nullptr);
  int32_t start[16] = {-1};
  sys_->ExecuteCommand(0x131f, start, nullptr, nullptr);
  GuiWords[{31, -1, 77}] = 10;
  EXPECT_TRUE(RunUntil(3, 0x100, 10));
  EXPECT_EQ(Unit(3).words[kUnitCellY], 2);
  EXPECT_TRUE(MenuRequests.empty());
  EXPECT_EQ(sys_->stateFlags & 1, 0);
}

}  // namespace

namespace {

// A unit that the scripts walk while the computer searches keeps every step
// it takes: the search works on its own copy of the battle and hands over
// only its candidates.  The script holds the turn (state bit 0x200) until
// the walk is over, so that the walk lies between the search's start and
// the moment its result is taken, however fast the worker is.
TEST_F(TurnCycle, AUnitWalkedWhileTheComputerSearchesEndsOnItsCellWithAllItsSteps) {
  // A whole field and a crowd of the computer's friends, whose distance
  // maps the search builds one by one: it outlasts the walk by far.
  InstallMap(FlatField(64, 64));
  Field(2, 30, 30, 0x200 | 0x4);
  SlgUnitWork& profile = sys_->unitWork[2];
  profile.w[67] = 10;
  // Heading for a cell: the search plans that walk in the step table too
  // (its own copy of it).
  profile.w[1] = 2;
  profile.w[3] = 100;
  profile.w[5] = 33;
  profile.w[6] = 30;
  for (int i = 10; i < 26; ++i) Field(i, 20 + (i % 4) * 6, 10 + (i / 4) * 6, 0x200);
  Field(3, 2, 50, 0x100);
  Ctrl("-1, 0x1310");
  Ctrl("-1, 0x1311, 3, 0x200, 8, 6, 0, 0, 0, 0, 0, 0");
  Ctrl("-1, 0x131f, -1");
  ASSERT_EQ(State(3), 0x200);
  sys_->turnOrder[0] = 2;
  sys_->turnOrderCount = 1;
  ASSERT_TRUE(RunUntil(2, 0x10F));
  ASSERT_TRUE(sys_->aiRunning.load()) << "the search ended before the walk began";
  Ctrl("-1, 0x1211, " + std::to_string(sys_->stateFlags | 0x200));
  std::vector<int32_t> cells;
  for (int f = 0; f < 200 && State(3) != 0x100; ++f) {
    Update();
    if (cells.empty() || cells.back() != Unit(3).words[kUnitCellX]) cells.push_back(Unit(3).words[kUnitCellX]);
    ASSERT_EQ(State(2), 0x10F) << "the held turn went on";
  }
  EXPECT_EQ(cells, (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8}));
  // Let the turn go on: the computer's choice is taken and carried out.
  Ctrl("-1, 0x1211, " + std::to_string(sys_->stateFlags & ~0x200));
  const auto start = std::chrono::steady_clock::now();
  while (State(2) == 0x10F) {
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(State(2), 0x1FF);
  EXPECT_GT(sys_->unitWork[2].w[kWorkCandidateCount], 0);
  ASSERT_TRUE(RunUntil(2, 0x100, 2000));
  EXPECT_EQ(sys_->currentUnit(), -1);
  // The walker stands on its cell, exactly, with all six steps played.
  const SlgUnit& w = Unit(3);
  EXPECT_EQ(w.words[kUnitCellX], 8);
  EXPECT_EQ(w.words[kUnitCellY], 50);
  EXPECT_EQ(w.words[kUnitWorldX], 8 * 48);
  EXPECT_EQ(w.words[kUnitWorldY], 50 * 48);
  EXPECT_EQ(State(3), 0x100);
  EXPECT_EQ(sys_->stepsRemaining, 0);
}

}  // namespace
