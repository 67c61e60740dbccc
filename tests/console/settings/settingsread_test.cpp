// Reading a setting the store may refuse: the user's value over the
// machine's, a missing value taken as such, and a secret of the machine
// store that another user may not read named with its reason, never
// replaced by the default.
#include "console/settings/settingsread.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "commonlib/base/errortext.h"
#include "commonlib/labeltext.h"
#include "console/ui/labels/labeltable.h"
#include "otheruser.h"
#include "platform/winerror.h"
#include "scopedenvironment.h"

namespace HARBIX_TEST_FILE {

namespace {

class SettingsRead : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallLabelTable(); }
  void SetUp() override {
    SetInterfaceLanguage(kLanguageEnglish);
    const std::string folder = MakeOtherUserFolder("harbix-settingsread", &unreachable_);
    ASSERT_FALSE(folder.empty());
    dir_ = folder;
    std::filesystem::create_directory(dir_ / "registry");
    std::filesystem::create_directory(dir_ / "home");
    env_.Set("HARBIX_REGISTRY_DIR", (dir_ / "registry").string());
    env_.Set("HOME", (dir_ / "home").string());
    env_.Unset("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    env_.Restore();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::filesystem::path dir_;
  std::string unreachable_;
  ScopedEnvironmentVariables env_;
};

// Where each value lies, and what each read gives: the user's value first,
// the machine's next, the default last.
TEST_F(SettingsRead, TheUsersValueOverTheMachinesOverTheDefault) {
  const struct {
    const char* user;     // null: none
    const char* machine;  // null: none
    const char* combined;
    const char* machineOnly;
  } cases[] = {
      {nullptr, nullptr, "vermot", "vermot"}, {nullptr, "site-pw", "site-pw", "site-pw"},
      {"mine", "site-pw", "mine", "site-pw"}, {"mine", nullptr, "mine", "vermot"},
      {"", "site-pw", "", "site-pw"},
  };
  for (const auto& c : cases) {
    CRegistrySettings::DeleteUserClientCertPassword();
    CRegistrySettings::DeleteMachineClientCertPassword();
    if (c.user != nullptr) {
      ASSERT_TRUE(CRegistrySettings::SetUserClientCertPassword(c.user));
    }
    if (c.machine != nullptr) {
      ASSERT_TRUE(CRegistrySettings::SetMachineClientCertPassword(c.machine));
    }
    std::string value = "untouched";
    SettingReadError error;
    EXPECT_TRUE(ReadSettingText("ClientCertPassword", value, &error)) << error.text;
    EXPECT_EQ(value, c.combined);
    EXPECT_EQ(value, CRegistrySettings::GetClientCertPassword());
    EXPECT_TRUE(ReadMachineSettingText("ClientCertPassword", value, &error)) << error.text;
    EXPECT_EQ(value, c.machineOnly);
  }
  std::string value;
  SettingReadError error;
  EXPECT_FALSE(ReadSettingText("NoSuchSetting", value, &error));
  EXPECT_EQ(error.code, ERROR_INVALID_PARAMETER);
}

// Written by root, the machine's secrets are refused to the user 65534
// (error 5): the reads fail naming the setting and the reason, and the
// default never stands in; a readable setting of the same key still reads.
TEST_F(SettingsRead, AnotherUsersReadOfAMachineSecretIsNamedWithItsReason) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to read the settings as another user (CI runs as root)";
  if (!unreachable_.empty()) GTEST_SKIP() << unreachable_;
  ASSERT_TRUE(CRegistrySettings::SetMachineClientCertPassword("cert-pw"));
  ASSERT_TRUE(CRegistrySettings::SetMachineExpertModePassword("expert-pw"));
  ASSERT_TRUE(CRegistrySettings::SetMachineClientCertPath("/etc/harbix/client.pem"));
  chmod(dir_.c_str(), 0755);
  // The folder becomes the user's, so that their own store (HKCU) is theirs;
  // the machine's secrets file stays root's, private.
  ASSERT_EQ(chown((dir_ / "registry").c_str(), kOtherUserId, kOtherGroupId), 0);
  chmod((dir_ / "registry").c_str(), 0755);
  const std::string reason = FormatErrorText(ERROR_ACCESS_DENIED);
  const std::string key = "HKEY_LOCAL_MACHINE\\Software\\Trevalo\\Harbix\\";

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!BecomeOtherUser()) _exit(10);
    std::string text;
    if (!CRegistrySettings::QueryMachineClientCertPath(text)) _exit(11);
    const struct {
      bool machineOnly;
      const char* identifier;
      std::string text;
    } cases[] = {
        {false, "ClientCertPassword",
         "The setting " + key + "ClientCertPassword cannot be read: " + reason +
             "; a user keeps their own value as HKEY_CURRENT_USER\\Software\\Trevalo\\Harbix\\ClientCertPassword, "
             "which is read first"},
        {true, "ExpertModePassword", "The setting " + key + "ExpertModePassword cannot be read: " + reason},
    };
    for (const auto& c : cases) {
      std::string value = "untouched";
      SettingReadError error;
      const BOOL read = c.machineOnly ? ReadMachineSettingText(c.identifier, value, &error)
                                      : ReadSettingText(c.identifier, value, &error);
      if (read) _exit(12);
      if (value != "untouched") _exit(13);
      if (error.code != ERROR_ACCESS_DENIED) _exit(14);
      if (error.text != c.text) {
        std::fprintf(stderr, "read: %s\nwanted: %s\n", error.text.c_str(), c.text.c_str());
        _exit(15);
      }
    }
    // The user's own value is read first, and stands.
    if (!CRegistrySettings::SetUserClientCertPassword("mine")) _exit(17);
    std::string value;
    SettingReadError error;
    if (!ReadSettingText("ClientCertPassword", value, &error) || value != "mine") _exit(18);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "10 setresuid, 11 a readable setting did not read, 12 a secret read, "
         "13 a value stood in, 14 not error 5, 15 not the text naming it, 17 the user's value not "
         "written, 18 the user's value not read";
}

// A machine store in a folder the user 65534 may not enter, or below one:
// every read of it is refused (5) and names the setting; no default stands
// in, as it would for a store that is not there. Where that user may enter
// the folder, only the secrets are refused.
TEST_F(SettingsRead, AStoreTheUserMayNotReachIsRefusedNotEmpty) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to read the settings as another user (CI runs as root)";
  if (!unreachable_.empty()) GTEST_SKIP() << unreachable_;
  const struct {
    const char* what;
    mode_t parent, folder;
    bool reached;  // the shared machine values read
  } cases[] = {
      {"folder 0755", 0755, 0755, true},
      {"folder 0711", 0755, 0711, true},
      {"folder 0700", 0755, 0700, false},
      {"parent 0700", 0700, 0755, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path parent = dir_ / ("case" + std::to_string(++n));
    const std::filesystem::path folder = parent / "registry";
    ASSERT_EQ(mkdir(parent.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    env_.Set("HARBIX_REGISTRY_DIR", folder.string());
    ASSERT_TRUE(CRegistrySettings::SetMachineExpertModePassword("expert-pw"));
    ASSERT_TRUE(CRegistrySettings::SetMachineClientCertPassword("cert-pw"));
    ASSERT_TRUE(CRegistrySettings::SetMachineStoredValueDesKey("0011223344556677"));
    ASSERT_EQ(chmod(folder.c_str(), c.folder), 0);
    ASSERT_EQ(chmod(parent.c_str(), c.parent), 0);

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (!BecomeOtherUser()) _exit(10);
      const struct {
        bool machineOnly;
        const char* identifier;
        const char* value;  // null: refused
      } reads[] = {
          {true, "ExpertModePassword", nullptr},
          {false, "ClientCertPassword", nullptr},  // the user's store is root's here
          {true, "StoredValueDesKey", c.reached ? "0011223344556677" : nullptr},
      };
      int failed = 0;
      for (const auto& r : reads) {
        std::string value = "untouched";
        SettingReadError error;
        const BOOL read = r.machineOnly ? ReadMachineSettingText(r.identifier, value, &error)
                                        : ReadSettingText(r.identifier, value, &error);
        const bool right = r.value != nullptr ? read && value == r.value
                                              : !read && value == "untouched" && error.code == ERROR_ACCESS_DENIED &&
                                                    error.text.find(r.identifier) != std::string::npos;
        if (!right) {
          std::fprintf(stderr, "%s: read %d, value '%s', code %ld, text '%s'\n", r.identifier, read ? 1 : 0,
                       value.c_str(), static_cast<long>(error.code), error.text.c_str());
          failed = 11;
        }
      }
      _exit(failed);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setresuid, 11 a read gave what it should not (see its output)";
    chmod(parent.c_str(), 0755);
    chmod(folder.c_str(), 0755);
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
