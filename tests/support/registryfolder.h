// A fresh registry store for each test: every root lives in a scratch folder
// named by HARBIX_REGISTRY_DIR while the test runs.
#pragma once

#include <cstdlib>
#include <string>

#include "scratchfolder.h"

namespace {

class RegistryFolderTest : public ScratchFolderTest {
 protected:
  explicit RegistryFolderTest(std::string prefix) : ScratchFolderTest(std::move(prefix)) {}

  void SetUp() override {
    ScratchFolderTest::SetUp();
    ::setenv("HARBIX_REGISTRY_DIR", root_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("HARBIX_REGISTRY_DIR");
    ScratchFolderTest::TearDown();
  }
};

}  // namespace
