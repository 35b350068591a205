// A fresh game folder per test for the save files, removed afterwards.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/host/host.h"
#include "script/save/save.h"

class SaveFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zv-save-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    host::SetGameFolder(dir_);
    host::ClearPathCache();
    ResetGlobalSaveState();
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string dir_;
};
