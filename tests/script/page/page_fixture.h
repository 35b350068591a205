// A script engine with the page commands and a fresh game folder for the
// save files, removed afterwards.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/host/host.h"
#include "script/catalog/catalog.h"
#include "script/message/message.h"
#include "script/page/page.h"
#include "script/save/save.h"
#include "script/support/script_fixture.h"
#include "script/textwin/textwin.h"
#include "shell/core/core.h"

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zv-page-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    host::SetGameFolder(dir_);
    host::ClearPathCache();
    // The families start as the engine's start-up leaves them.
    ResetScriptEngine(&world_);
    InstallPages();
    ButtonsRepeatB = ButtonsRepeatA = ButtonsPressed = ButtonsHeld = ButtonsReleased = 0;
  }
  void TearDown() override {
    TearDownScriptEngine();
    ButtonsRepeatB = ButtonsRepeatA = ButtonsPressed = ButtonsHeld = ButtonsReleased = 0;
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Starts "main.qvs" holding the lines (CRLF) after a start label, with an
  // idle loop behind them; the script is catalogued as key 1.
  bool Start(const std::string& lines) {
    std::string text = ":S\r\n" + lines + ":IDLE\r\nWait 1\r\nJump \"IDLE\"\r\n";
    world_.files["Script\\main.qvs"] = text;
    CmdIFileSet("0, \"main.qvs\"");
    return StartWith("main.qvs");
  }
  ScriptTestWorld world_;
  std::string dir_;
};
