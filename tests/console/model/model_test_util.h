// Per-test folders and environment for the model suites.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace model_test {

// A fresh private folder (mkdtemp, under the test temporary folder) for the
// running test, with TEMP and HARBIX_REGISTRY_DIR pointing into it while the
// test runs; removed whole, with everything in it, at the end. The test's
// name only names a folder inside it, so a parameterised name ("Set/Test/0")
// never decides what is removed.
class TempEnvironment {
 public:
  TempEnvironment() {
    std::string pattern = ::testing::TempDir() + "harbix-model-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "no temporary folder could be made from " << pattern;
      return;
    }
    base_ = pattern;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = base_ + "/" + (info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("test"));
    std::filesystem::create_directories(root_ + "/temp");
    std::filesystem::create_directories(root_ + "/registry");
    setenv("TEMP", (root_ + "/temp").c_str(), 1);
    setenv("HARBIX_REGISTRY_DIR", (root_ + "/registry").c_str(), 1);
  }
  ~TempEnvironment() {
    unsetenv("HARBIX_REGISTRY_DIR");
    unsetenv("TEMP");
    std::error_code ec;
    if (!base_.empty()) std::filesystem::remove_all(base_, ec);
  }
  TempEnvironment(const TempEnvironment&) = delete;
  TempEnvironment& operator=(const TempEnvironment&) = delete;

  const std::string& Root() const { return root_; }
  std::string Temp() const { return root_ + "/temp"; }

 private:
  std::string base_;
  std::string root_;
};

}  // namespace model_test
