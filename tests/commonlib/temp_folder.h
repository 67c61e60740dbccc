// A fresh folder below the test temporary folder for one test, removed with
// everything in it when the test ends; small file helpers on it under the
// names these suites use (the shared scratch folder underneath).
#pragma once

#include <string>

#include "scratchfolder.h"

namespace {

class TempFolderTest : public ScratchFolderTest {
 protected:
  TempFolderTest() : ScratchFolderTest("commonlib") {}

  void SetUp() override {
    ScratchFolderTest::SetUp();
    m_dir = root_;
  }

  std::string PathOf(const std::string& name) const { return At(name); }
  // Writes the bytes into the file `name` of the folder; returns its path.
  std::string Make(const std::string& name, const std::string& bytes) const {
    Write(name, bytes);
    return At(name);
  }
  static std::string ContentsOf(const std::string& path) { return Read(path); }

  std::string m_dir;
};

}  // namespace
