// A script engine with a real glyph renderer (no device): the characters the
// text windows make are read back from the renderer's object table.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "script/support/script_fixture.h"
#include "script/textwin/textwin.h"

class TextWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScriptEngine(&world);
    renderer = new GlyphTextRenderer(256, 256, 16, 16, 10, 1, "", kTextWindowCount, 256);
    TheGlyphTextRenderer = renderer;
  }
  void TearDown() override {
    TheGlyphTextRenderer = nullptr;
    delete renderer;
    TheScriptTickHooks.runMessageText = nullptr;
    CellMatricesHook = nullptr;
    TearDownScriptEngine();
  }
  // Live characters in the order they were made.
  std::vector<CharObject> Chars() const {
    std::vector<CharObject> out;
    for (uint32_t i = 0; i < renderer->objectCount; ++i)
      if (renderer->objects[i].key[0]) out.push_back(renderer->objects[i]);
    std::sort(out.begin(), out.end(), [](const CharObject& a, const CharObject& b) { return a.sequence < b.sequence; });
    return out;
  }
  CellDrawParams* MakeSprite(int id) { return &AllocSpriteObject(id)->draw; }

  ScriptTestWorld world;
  GlyphTextRenderer* renderer = nullptr;
};
