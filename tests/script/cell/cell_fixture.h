// The script engine with a device for surface slots, for the cell tests.
#pragma once

#include <string>

#include "platform/d3d/d3d.h"
#include "script/cell/cell.h"
#include "script/support/script_fixture.h"
#include "support/slot_pixels.h"
#include "support/test_device.h"

struct CellWorld {
  ScriptTestWorld world;
  testsupport::TestDevice device;

  // Fresh engine, clip table and cell-command state, and a device so that
  // slots can be made.
  void Start();
  void Stop();
  // Loads (afresh) text (after ":S\r\n") as the start script; lines after it end in an
  // idle loop.
  bool Load(const std::string& lines);
  // A w x h 32-bit slot whose pixel (x, y) is 0xFF000000 + x + 256 y + 0x10000.
  bool MakeSlot(int32_t number, int32_t w, int32_t h);
};

constexpr const char* kIdle = ":IDLE\r\nWait 1\r\nJump \"IDLE\"\r\n";
