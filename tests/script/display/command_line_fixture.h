// Runs single command lines in the main context of a script engine in a box,
// with the input masks and the pointer set directly by the test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "script/support/script_fixture.h"
#include "core/core.h"

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScriptEngine(&world);
    world.files["Script\\_system.qvs"] = ":S\r\n";
    ASSERT_TRUE(StartWith("_system.qvs"));
    CurrentContext = MainContextObject();
    CurrentContextId = kMainContextId;
    ClearInput();
  }
  void TearDown() override { TearDownScriptEngine(); }
  static void ClearInput() {
    VirtualButtonMasks = {};
    RawButtonMasks = {};
    for (int i = 0; i < kKeySlotCount; ++i) KeyHeld[i] = KeyPressed[i] = KeyReleased[i] = 0;
  }
  // Runs one line (labels may follow it); returns the status it left.
  int32_t Line(const std::string& line, const std::string& more = "") {
    world.files["Script\\one.qvs"] = ":S\r\n" + line + "\r\n" + more;
    FreeScriptSlot(FindScriptSlot("one"));
    const int slot = LoadScript("one.qvs");
    EXPECT_GE(slot, 0);
    if (slot < 0) return -1;
    CurrentScriptSlot = slot;
    const char* start = ScriptSlotTable[slot].text;
    NextPc = nullptr;
    int32_t status = 0;
    lastPc = ExecCommandLines(start, &status);
    return status;
  }
  ScriptTestWorld world;
  const char* lastPc = nullptr;
};
