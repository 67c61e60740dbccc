// Per-test folders and environment for the model suites.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scopedenvironment.h"

namespace model_test {

// A fresh private folder (mkdtemp, under the test temporary folder) for the
// running test, with TEMP and HARBIX_REGISTRY_DIR pointing into it while the
// test runs and put back afterwards; removed whole, with everything in it, at
// the end. The test's name only names a folder inside it, so a parameterised
// name ("Set/Test/0") never decides what is removed.
class TempEnvironment {
 public:
  TempEnvironment() : env_("harbix-model") {
    if (!env_.Made()) return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = env_.At(info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("test"));
    std::filesystem::create_directories(root_ + "/temp");
    std::filesystem::create_directories(root_ + "/registry");
    env_.SetEnv("TEMP", root_ + "/temp");
    env_.SetEnv("HARBIX_REGISTRY_DIR", root_ + "/registry");
  }
  TempEnvironment(const TempEnvironment&) = delete;
  TempEnvironment& operator=(const TempEnvironment&) = delete;

  const std::string& Root() const { return root_; }
  std::string Temp() const { return root_ + "/temp"; }

 private:
  ScopedTestEnvironment env_;
  std::string root_;
};

}  // namespace model_test
