// CurCtrl: the script's access to the cursor system.
#include <cstring>

#include "script/display/display.h"
#include "shell/core/value_ops.h"

namespace {

// Turns one script command into calls on the cursor system. CmdCurCtrl reads a register number and
// a code, then that code's own arguments, and either calls one of the TheCursorHooks callbacks or
// writes directly into a slot's fields through SetInt and SetFloat. Hooks are tested before use,
// so without a cursor system the arguments are parsed and nothing more happens. Codes that change
// what is drawn end in Tail, which builds the images before it updates the cursor; 531 and 532
// return without it.
bool HaveCursorSystem() { return TheCursorHooks.cursorSystemExists && TheCursorHooks.cursorSystemExists(); }

void Tail() {
  if (!HaveCursorSystem()) return;
  if (TheCursorHooks.buildCursorImages) TheCursorHooks.buildCursorImages();
  if (TheCursorHooks.updateCursor) TheCursorHooks.updateCursor(1);
}

void* Field(int32_t slot, int32_t field) {
  return HaveCursorSystem() && TheCursorHooks.slotField ? TheCursorHooks.slotField(slot, field) : nullptr;
}
void SetInt(int32_t slot, int32_t field, int32_t value) {
  // A field may hold an int or a float, so its four bytes are copied instead of written through a
  // cast pointer. A null field drops the write.
  if (void* f = Field(slot, field)) std::memcpy(f, &value, 4);
}
void SetFloat(int32_t slot, int32_t field, float value) {
  if (void* f = Field(slot, field)) std::memcpy(f, &value, 4);
}

// The value operations without xor: code 4, like every code outside the
// table, keeps the state.
int32_t OperateStateWord(int32_t w, int32_t value, int32_t op) {
  return op == valueop::kXor ? w : valueop::Apply(op, w, value);
}

}  // namespace

int32_t CursorStateOp(int32_t w, int32_t value, int32_t op) { return OperateStateWord(w, value, op); }

void CmdCurCtrl(const char* args) {
  int32_t head[2] = {-1, 0};
  const char* p = ReadNumberArgs(args, head, 2);
  // Leaves before the code's own arguments are read, so a replay reaches no hook, slot or
  // register.
  if (InReplay()) return;
  const int32_t reg = head[0];
  // ReadNumberArgs leaves omitted arguments untouched, so these zeros are the defaults for every
  // code below.
  int32_t v[9] = {};
  switch (head[1]) {
    case 257: {
      p = ReadNumberArgs(p, v, 1);
      char picture[260] = "", script[260] = "", label[260] = "";
      p = ParseStringArg(p, picture, sizeof picture);
      p = ParseStringArg(p, script, sizeof script);
      ParseStringArg(p, label, sizeof label);
      if (HaveCursorSystem() && TheCursorHooks.loadCursorSurface)
        TheCursorHooks.loadCursorSurface(v[0], picture, script, label);
      Tail();
      return;
    }
    case 258:
      ReadNumberArgs(p, v, 2);
      if (HaveCursorSystem() && TheCursorHooks.setCursorMode) TheCursorHooks.setCursorMode(v[0], v[1]);
      Tail();
      return;
    case 259: {
      ReadNumberArgs(p, v, 9);
      // Fields 4 to 7 are fixed at zero and have no argument; the last three arguments land in
      // fields 8 to 10.
      const int32_t fields[11] = {v[2], v[3], v[4], v[5], 0, 0, 0, 0, v[6], v[7], v[8]};
      if (HaveCursorSystem() && TheCursorHooks.setAnimationFrame) TheCursorHooks.setAnimationFrame(v[0], v[1], fields);
      Tail();
      return;
    }
    case 513:
      ReadNumberArgs(p, v, 5);
      if (HaveCursorSystem() && TheCursorHooks.setBehaviours) TheCursorHooks.setBehaviours(v[0], v + 1);
      Tail();
      return;
    case 514: {
      ReadNumberArgs(p, v, 3);
      int32_t* state = HaveCursorSystem() && TheCursorHooks.slotState ? TheCursorHooks.slotState(v[0]) : nullptr;
      // Without a state word the register keeps its old value and Tail is not run.
      if (!state) return;
      // With state 6, value 2 and operation 2 (and-not), both the slot and the register receive 4.
      const int32_t w = OperateStateWord(*state, v[1], v[2]);
      *state = w;
      Tail();
      SetGlobalRegister(reg, w);
      return;
    }
    case 515:
      ReadNumberArgs(p, v, 3);
      if (HaveCursorSystem() && TheCursorHooks.setAnimation) TheCursorHooks.setAnimation(v[0], v[1], v[2]);
      Tail();
      return;
    case 528:
      ReadNumberArgs(p, v, 2);
      SetInt(v[0], 26, v[1]);
      Tail();
      return;
    case 529: {
      ReadNumberArgs(p, v, 5);
      // One divisor serves all three values: 1, 2, 4 over 4 are stored as 0.25, 0.5 and 1.
      const float d = static_cast<float>(v[4]);
      for (int i = 0; i < 3; ++i) SetFloat(v[0], 39 + i, static_cast<float>(v[1 + i]) / d);
      Tail();
      return;
    }
    case 530:
      ReadNumberArgs(p, v, 4);
      // 16384 is stored as about 1.5708 and 65536 as about 6.2832.
      for (int i = 0; i < 3; ++i) SetFloat(v[0], 48 + i, static_cast<float>(v[1 + i]) * 0.0000958738f);
      Tail();
      return;
    case 531:
      ReadNumberArgs(p, v, 5);
      // The fields are written in swapped pairs: the arguments go to 58, 57, 60 and 59, in that
      // order.
      SetInt(v[0], 58, v[1]);
      SetInt(v[0], 57, v[2]);
      SetInt(v[0], 60, v[3]);
      SetInt(v[0], 59, v[4]);
      return;
    case 532:
      // The second argument counts from field 10, so 18 writes field 28; a number outside 0..50
      // writes nothing.
      ReadNumberArgs(p, v, 3);
      // The behaviour parameters are fields 10..60 of the slot.
      if (v[1] >= 0 && v[1] <= 50) SetInt(v[0], 10 + v[1], v[2]);
      return;
    default: return;
  }
}
