#pragma once
// The start of the app and imaging tests: a program folder of its own for
// each test and a window side that records what would be shown.

#include <gtest/gtest.h>

#include <string>

#include "app/gui_handler.h"
#include "app/settings.h"
#include "core/files.h"
#include "support/recording_gui_handler.h"
#include "support/test_support.h"

namespace testsupport {

template <class THandler = TRecordingGuiHandler>
class TProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramDir(dir_.Path());
    SetGuiHandler(&handler_);
  }
  void TearDown() override {
    FreeProgramInfo();
    SetGuiHandler(nullptr);
    SetProgramDir("");
  }
  const std::string& Dir() const { return dir_.Path(); }

  TempDir dir_;
  THandler handler_;
};

}  // namespace testsupport
