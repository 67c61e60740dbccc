// A fresh registry store for each test: every root lives in a scratch folder
// named by HARBIX_REGISTRY_DIR while the test runs; the variable is put back
// afterwards.
#pragma once

#include <string>

#include "scratchfolder.h"

namespace {

class RegistryFolderTest : public ScratchFolderTest {
 protected:
  explicit RegistryFolderTest(std::string prefix) : ScratchFolderTest(std::move(prefix)) {}

  void SetUp() override {
    ScratchFolderTest::SetUp();
    Env().UseRegistry("");
  }
};

}  // namespace
