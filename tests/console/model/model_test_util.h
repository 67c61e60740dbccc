// Per-test folders and environment for the model suites.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace model_test {

// A fresh folder for the running test, with TEMP and HARBIX_REGISTRY_DIR
// pointing into it while the test runs.
class TempEnvironment {
 public:
  TempEnvironment() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    char pattern[] = "/tmp/harbix-model-XXXXXX";
    root_ = mkdtemp(pattern);
    root_ += std::string("/") + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(root_ + "/temp");
    std::filesystem::create_directories(root_ + "/registry");
    setenv("TEMP", (root_ + "/temp").c_str(), 1);
    setenv("HARBIX_REGISTRY_DIR", (root_ + "/registry").c_str(), 1);
  }
  ~TempEnvironment() {
    unsetenv("HARBIX_REGISTRY_DIR");
    unsetenv("TEMP");
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(root_).parent_path(), ec);
  }
  const std::string& Root() const { return root_; }
  std::string Temp() const { return root_ + "/temp"; }

 private:
  std::string root_;
};

}  // namespace model_test
