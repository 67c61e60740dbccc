#include "console/settings/consolesettingshelpers.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "console/settings/registrysettings.h"

namespace {

namespace fs = std::filesystem;

// A registry, a profile folder and an installation folder per test.
class LogConfigText : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "harbix-logconfigtext-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "registry");
    fs::create_directories(dir_ / "profile");
    fs::create_directories(dir_ / "install");
    setenv("HARBIX_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
    setenv("USERPROFILE", (dir_ / "profile").c_str(), 1);
    ASSERT_TRUE(CRegistrySettings::SetMachineInstallDir((dir_ / "install").string()));
  }
  void TearDown() override {
    unsetenv("USERPROFILE");
    unsetenv("HARBIX_REGISTRY_DIR");
    fs::remove_all(dir_);
  }
  void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  fs::path dir_;
};

TEST_F(LogConfigText, ProfileFirstThenInstallationFolder) {
  Write(dir_ / "install/Harbix.log4cpp.xml", "<install/>");
  std::string text = "stale";
  ASSERT_TRUE(ReadLogConfigText("Harbix", text));
  EXPECT_EQ(text, "<install/>");
  Write(dir_ / "profile/Harbix.log4cpp.xml", "<profile/>");
  ASSERT_TRUE(ReadLogConfigText("Harbix", text));
  EXPECT_EQ(text, "<profile/>");
}

TEST_F(LogConfigText, NeitherFileGivesFalseAndNoText) {
  std::string text = "stale";
  EXPECT_FALSE(ReadLogConfigText("Harbix", text));
  EXPECT_EQ(text, "");
  // A folder of that name is not a file.
  fs::create_directories(dir_ / "profile/Harbix.log4cpp.xml");
  EXPECT_FALSE(ReadLogConfigText("Harbix", text));
}

TEST_F(LogConfigText, NoProfileNeverReadsTheCurrentFolder) {
  unsetenv("USERPROFILE");
  fs::path before = fs::current_path();
  fs::current_path(dir_);
  Write(dir_ / "Harbix.log4cpp.xml", "<cwd/>");
  std::string text;
  BOOL read = ReadLogConfigText("Harbix", text);
  fs::current_path(before);
  EXPECT_FALSE(read);
  Write(dir_ / "install/Harbix.log4cpp.xml", "<install/>");
  EXPECT_TRUE(ReadLogConfigText("Harbix", text));
  EXPECT_EQ(text, "<install/>");
}

}  // namespace
