// The start-of-process state of every command family, reached through one
// list: the application's start-up and the test fixtures both put the
// families in this state by the same call, so no test runs a reset the
// engine never runs.
#include "script/catalog/catalog.h"
#include "script/cell/cell.h"
#include "script/datatable/datatable.h"
#include "script/display/display.h"
#include "script/excalc/excalc.h"
#include "script/gui/gui.h"
#include "script/hover/hover.h"
#include "script/menu/menu.h"
#include "script/message/message.h"
#include "script/page/page.h"
#include "script/save/save.h"
#include "script/surface/surface.h"
#include "script/table/table.h"
#include "script/textinput/textinput.h"
#include "script/textwin/textwin.h"
#include "script/thumb/thumb.h"

namespace {
void ResetSurfaceNames() { ClearSurfaceFileNames(-1); }
}  // namespace

// The global save comes first: the start-up sets its defaults and reads the
// file over the reset state.  Text windows come before the message settings
// and the pages, whose state they share.
const ScriptFamilyReset ScriptFamilyResets[] = {
    {"save", ResetGlobalSaveState},      {"catalog", ResetFileCatalog},
    {"textwin", ResetTextWindows},       {"message", ResetMessageSettings},
    {"page", ResetPageState},            {"cell", ResetCellCommands},
    {"display", ResetCursorState},       {"menu", ResetChoiceMenus},
    {"thumb", ResetThumbnails},          {"textinput", ResetTextInputFields},
    {"hover", ResetHoverButtons},        {"gui", ResetGuiWindows},
    {"surface", ResetSurfaceNames},      {"datatable", FreeAllDataTables},
    {"excalc", FreeAllExCalcTables},
};
const int ScriptFamilyResetCount = static_cast<int>(sizeof ScriptFamilyResets / sizeof ScriptFamilyResets[0]);

void ResetScriptFamilies() {
  for (const ScriptFamilyReset& f : ScriptFamilyResets) f.reset();
}
