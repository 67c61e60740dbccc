// A fresh folder below the test temporary folder for each test, removed with
// everything in it when the test ends, small file helpers on it, and the
// test's environment changes, put back at the end (scopedenvironment.h).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "scopedenvironment.h"

namespace {

class ScratchFolderTest : public ::testing::Test {
 protected:
  // `prefix` names the folder ("<prefix>-XXXXXX").
  explicit ScratchFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    env_.emplace(prefix_);
    ASSERT_TRUE(env_->Made());
    root_ = env_->Root();
  }
  void TearDown() override { env_.reset(); }

  // The folder and the environment of the running test.
  ScopedTestEnvironment& Env() { return *env_; }

  std::string At(const std::string& relative) const { return root_ + "/" + relative; }
  void Write(const std::string& relative, const std::string& content) const {
    std::ofstream(At(relative), std::ios::binary) << content;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string prefix_;
  std::string root_;
  std::optional<ScopedTestEnvironment> env_;
};

}  // namespace
