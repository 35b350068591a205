// GameEnd, MsgBox, WinMenu and SysReset.
#include <string>

#include "files/files.h"
#include "platform/host/host.h"
#include "script/display/display.h"
#include "script/popup/popup.h"
#include "script/system/system.h"

// Carries out commands that reach outside the script: ending the program, showing a message box
// and resetting the cursor and pop-up events. Application services come through this table, whose
// members start out null and are tested before a call. Message boxes pass through three helpers,
// which translate the kind word, the text and the pressed button.
SystemHookTable SystemHooks;

namespace {

const char* Title() { return SystemHooks.gameTitle ? SystemHooks.gameTitle() : ""; }

}  // namespace

unsigned MessageBoxTypeForKind(int32_t kind) {
  const uint32_t k = static_cast<uint32_t>(kind);
  const uint32_t icon = k & 0xFF, buttons = (k >> 8) & 0xFF, def = (k >> 16) & 0xFF;
  // Kind 0x010203 splits into icon 3, buttons 2 and default 1, giving 0x30 | 0x1 | 0x100 = 0x131.
  // Unlisted byte values add nothing.
  unsigned type = 0;
  if (icon == 1 || icon == 2) type |= 0x40;
  else if (icon == 3) type |= 0x30;
  if (buttons == 2) type |= 0x1;
  else if (buttons == 3) type |= 0x4;
  else if (buttons == 4) type |= 0x3;
  if (def == 1) type |= 0x100;
  else if (def == 2) type |= 0x200;
  return type;
}

void ResolveMessageBoxText(const char* in, char* out, int cap) {
  int n = 0;
  // One byte of cap is kept for the terminator.
  const int limit = cap - 1 < 1023 ? cap - 1 : 1023;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(in); *p && n < limit;) {
    // Two-byte characters are tested before the backslash, because a Shift-JIS second byte can
    // itself be 0x5C.
    if (IsSjisLead(*p) && p[1]) {
      // Stops early rather than cut a character in half.
      if (n + 2 > limit) break;
      out[n++] = static_cast<char>(*p++);
      out[n++] = static_cast<char>(*p++);
    } else if (*p == '\\') {
      if (!p[1]) break;
      if (p[1] == 'n' || p[1] == 'N' || p[1] == '\\') {
        out[n++] = p[1] == '\\' ? '\\' : '\n';
        p += 2;
      } else {
        // The character after it is copied on the next round, so \q becomes q.
        ++p;  // the backslash alone is dropped
      }
    } else {
      out[n++] = static_cast<char>(*p++);
    }
  }
  out[n] = 0;
}

int32_t MessageBoxResultCode(int button) {
  switch (button) {
    case host::kIdOk: return 0x1000000;
    case host::kIdCancel: return 0x2000000;
    case host::kIdYes: return 0x3000000;
    case host::kIdNo: return 0x4000000;
    default: return 0;
  }
}

void CmdGameEnd(const char* args) {
  int32_t ask = 0;
  ReadNumberArgs(args, &ask, 1);
  // Since the line repeats, this keeps the question from being asked again once the request is
  // recorded.
  if (GlobalRegisters[kQuitRequestRegister] == 0) {
    if (ask != 0) {
      static const std::string text = host::Utf8ToCp932("ゲームを終了します\nよろしいですか？");
      if (ShowMessageBox(nullptr, text.c_str(), Title(), kMbOkCancel | kMbIconWarning) == host::kIdCancel) return;
    }
    GlobalRegisters[kQuitRequestRegister] = 1;
  }
  // The line runs again every step until the program has closed.
  VmStatus |= StatusWait;
}

void CmdMsgBox(const char* args) {
  int32_t v[3] = {0, -1, -1};
  ReadNumberArgs(args, v, 3);
  char raw[4 * 1024];
  ReadRegisterString(v[1], raw, sizeof raw);
  char text[1024];
  // The register text may be up to four times larger than the box text; the excess is cut here.
  ResolveMessageBoxText(raw, text, sizeof text);
  const int button = ShowMessageBox(nullptr, text, Title(), MessageBoxTypeForKind(v[0]));
  SetGlobalRegister(v[2], MessageBoxResultCode(button));
}

// This platform's windows have no system menu, and a command posted from it
// reached no handler of the window anyway: the walk has nothing to post.
void CmdWinMenu(const char* args) {
  int32_t v[9] = {0, -1, -1, -1, 0, 0, 0, 0, 0};
  ReadNumberArgs(args, v, 9);
}

void CmdSysReset(const char*) {
  if (InReplay()) return;
  // The existence test runs first, so reset is called only when a cursor system is reported.
  if (TheCursorHooks.cursorSystemExists && TheCursorHooks.cursorSystemExists() && TheCursorHooks.reset)
    TheCursorHooks.reset();
  OperatePopupMenus(16, -1, 0, nullptr);
}
