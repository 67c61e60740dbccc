// The former settings key copied once under the console's key.
#include "console/app/registrymigration.h"

#include <gtest/gtest.h>

#include <string>

#include "commonlib/registry.h"
#include "registryfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

// Each test seeds registry keys under HKEY_CURRENT_USER through Write, runs MigrateRegistryKey,
// and checks the outcome through Read. Both helpers open a CRegistry of their own for each call,
// so a check reads back from the registry and not from an object the seeding left open. Seeding
// has to come before the migration call, since the keys present at that moment decide the result.
class RegistryMigration : public RegistryFolderTest {
 protected:
  RegistryMigration() : RegistryFolderTest("harbix-migrate") {}
  static bool Write(const std::string& key, const char* name, const char* value) {
    CRegistry reg(HKEY_CURRENT_USER, key.c_str(), nullptr, KEY_ALL_ACCESS);
    return reg.Open(TRUE) && reg.SetValue(name, value);
  }
  static std::string Read(const std::string& key, const char* name) {
    CRegistry reg(HKEY_CURRENT_USER, key.c_str(), nullptr, KEY_READ);
    // Stays as the result when the key does not open, so an absent key cannot pass for an empty
    // value.
    std::string value = "<missing>";
    if (reg.Open(FALSE)) reg.QueryValue(name, value);
    return value;
  }
};

TEST_F(RegistryMigration, FormerTreeIsCopiedAndStays) {
  ASSERT_TRUE(Write(kFormerSettingsKey, "ServerHostName", "old.example"));
  // Two levels below the settings key, so copying only the top key's values would fail the test.
  ASSERT_TRUE(Write(std::string(kFormerSettingsKey) + "\\ConfigMap\\Hall", "Note", "n"));
  EXPECT_TRUE(MigrateRegistryKey(nullptr));
  EXPECT_EQ(Read(kClientSettingsKey, "ServerHostName"), "old.example");
  EXPECT_EQ(Read(std::string(kClientSettingsKey) + "\\ConfigMap\\Hall", "Note"), "n");
  EXPECT_EQ(Read(kFormerSettingsKey, "ServerHostName"), "old.example");
}

TEST_F(RegistryMigration, ExistingKeyIsLeftAlone) {
  ASSERT_TRUE(Write(kFormerSettingsKey, "ServerHostName", "old.example"));
  ASSERT_TRUE(Write(kClientSettingsKey, "ServerHostName", "new.example"));
  EXPECT_TRUE(MigrateRegistryKey(nullptr));
  // The two host names differ, so an overwrite by the former value would show here.
  EXPECT_EQ(Read(kClientSettingsKey, "ServerHostName"), "new.example");
}

TEST_F(RegistryMigration, NothingToMigrate) {
  EXPECT_TRUE(MigrateRegistryKey(nullptr));
  // The call also returns true with nothing to copy, so only this check shows that no key was
  // created.
  EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, kClientSettingsKey));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
