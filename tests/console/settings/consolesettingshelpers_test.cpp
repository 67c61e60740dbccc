/*
 * Checks where the logging configuration text is read from: the profile folder first, then the
 * installation folder set in the registry, and nowhere else. The fixture gives each test both
 * folders, empty, under one temporary root, and each test writes the files it needs before
 * reading.
 */
#include "console/settings/consolesettingshelpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "console/settings/registrysettings.h"
#include "scopedenvironment.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;

// A registry, a profile folder and an installation folder per test.
class LogConfigText : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.emplace("harbix-logconfigtext");
    // A fatal failure here keeps the test body from running without its folders.
    ASSERT_TRUE(env_->Made());
    dir_ = env_->Root();
    env_->UseRegistry("registry");
    env_->SetEnv("USERPROFILE", env_->MakeFolder("profile"));
    env_->MakeFolder("install");
    ASSERT_TRUE(CRegistrySettings::SetMachineInstallDir((dir_ / "install").string()));
  }
  void TearDown() override { env_.reset(); }
  void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::optional<ScopedTestEnvironment> env_;
  fs::path dir_;
};

TEST_F(LogConfigText, ProfileFirstThenInstallationFolder) {
  Write(dir_ / "install/Harbix.log4cpp.xml", "<install/>");
  std::string text = "stale";
  ASSERT_TRUE(ReadLogConfigText("Harbix", text));
  EXPECT_EQ(text, "<install/>");
  // The installation file stays in place, so this read proves precedence and not just presence.
  Write(dir_ / "profile/Harbix.log4cpp.xml", "<profile/>");
  ASSERT_TRUE(ReadLogConfigText("Harbix", text));
  EXPECT_EQ(text, "<profile/>");
}

TEST_F(LogConfigText, NeitherFileGivesFalseAndNoText) {
  std::string text = "stale";
  EXPECT_FALSE(ReadLogConfigText("Harbix", text));
  // The old text is cleared even when the read fails.
  EXPECT_EQ(text, "");
  // A folder of that name is not a file.
  fs::create_directories(dir_ / "profile/Harbix.log4cpp.xml");
  EXPECT_FALSE(ReadLogConfigText("Harbix", text));
}

TEST_F(LogConfigText, NoProfileNeverReadsTheCurrentFolder) {
  env_->UnsetEnv("USERPROFILE");
  fs::path before = fs::current_path();
  fs::current_path(dir_);
  // A bait file: an unset profile treated as an empty path would make the name relative and find
  // it here.
  Write(dir_ / "Harbix.log4cpp.xml", "<cwd/>");
  std::string text;
  BOOL read = ReadLogConfigText("Harbix", text);
  // The working folder belongs to the whole process, so it is restored before the result is
  // checked.
  fs::current_path(before);
  EXPECT_FALSE(read);
  Write(dir_ / "install/Harbix.log4cpp.xml", "<install/>");
  EXPECT_TRUE(ReadLogConfigText("Harbix", text));
  EXPECT_EQ(text, "<install/>");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
