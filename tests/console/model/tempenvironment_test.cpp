// The per-test folders of the model and operations suites leave nothing in
// the temporary folder, whatever the test's name holds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "model_test_util.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;

// The folder made directly in the test temporary folder that holds `path`.
std::string TopFolderOf(const std::string& path) {
  const fs::path relative = fs::path(path).lexically_relative(::testing::TempDir());
  if (relative.empty() || *relative.begin() == "..") return {};
  return (fs::path(::testing::TempDir()) / *relative.begin()).string();
}

class TempEnvironmentCleanup : public ::testing::TestWithParam<int> {};

// The test's name here is "Names/TempEnvironmentCleanup.RemovesItsWholeFolder/0":
// its slashes become folders below the one made for the test.
TEST_P(TempEnvironmentCleanup, RemovesItsWholeFolder) {
  std::string top;
  {
    model_test::TempEnvironment env;
    ASSERT_FALSE(env.Root().empty());
    top = TopFolderOf(env.Root());
    ASSERT_FALSE(top.empty()) << env.Root() << " is not below " << ::testing::TempDir();
    const char* temp = std::getenv("TEMP");
    EXPECT_EQ(std::string(temp ? temp : ""), env.Temp());
    std::ofstream(env.Temp() + "/work.txt") << "work";
    // Private to the user, like every folder the programs work in.
    struct stat st {};
    ASSERT_EQ(stat(top.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
  }
  EXPECT_FALSE(fs::exists(top)) << top;
  EXPECT_EQ(std::getenv("TEMP"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Names, TempEnvironmentCleanup, ::testing::Values(0, 1));

}  // namespace

}  // namespace HARBIX_TEST_FILE
