/*
 * Both calls pack their parameters into a 16-word array and pass it to one settable hook,
 * returning 0 while none is set.
 */
#include "battle/panels/gui_calls.h"

int32_t (*GuiCommandHook)(int32_t, int32_t, const int32_t*, int) = nullptr;

namespace slg {

int32_t CallGuiCommand(int32_t window, int32_t command, std::initializer_list<int32_t> params) {
  if (!GuiCommandHook) return 0;
  int32_t p[16]{};
  int n = 0;
  for (int32_t v : params) {
    if (n == 16) break;
    p[n++] = v;
  }
  return GuiCommandHook(window, command, p, n);
}

int32_t CallGuiCommandTyped(int32_t window, int32_t control, int32_t command, std::initializer_list<int32_t> params) {
  if (!GuiCommandHook) return 0;
  // The control takes the first slot, leaving 15 for the caller's values; further ones are
  // dropped.
  int32_t p[16]{control};
  int n = 1;
  for (int32_t v : params) {
    if (n == 16) break;
    p[n++] = v;
  }
  return GuiCommandHook(window, command, p, n);
}

}  // namespace slg
