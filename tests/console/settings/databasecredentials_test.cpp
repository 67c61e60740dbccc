/*
 * Checks how GetDatabaseCredentials fills in a database's name, user and password. Non-empty
 * arguments win over the stored machine settings, and those win over the defaults. A name starting
 * with "@" is an alias instead, looked up as "HarbixDB.<alias>.*" values under the service key.
 * Each test stores what it needs, makes the call and compares the three output strings.
 */
#include "console/settings/databasecredentials.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "commonlib/registry.h"
#include "console/settings/registrysettings.h"
#include "crypto/storedvalue.h"
#include "registryfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

class DatabaseCredentials : public RegistryFolderTest {
 protected:
  DatabaseCredentials() : RegistryFolderTest("harbix-dbcred") {}
  // A failed ASSERT here returns only from this helper, so the calling test records the failure
  // but carries on.
  static void SetServiceValue(const char* name, const std::string& value) {
    CRegistry key(HKEY_LOCAL_MACHINE, kSettingsKey_Svc);
    ASSERT_TRUE(key.Open(TRUE));
    ASSERT_TRUE(key.SetValue(name, value));
  }
};

TEST_F(DatabaseCredentials, GivenValuesElseSettingsElseDefaults) {
  std::string user, password, name;
  GetDatabaseCredentials(user, password, name, "", "", "");
  EXPECT_EQ(name, "Harbix");
  EXPECT_EQ(user, "Harbix");
  EXPECT_EQ(password, "plumtor");
  // Stored settings, the password in its stored-value form.
  ASSERT_TRUE(CRegistrySettings::SetMachineHarbixDBName("Fleet"));
  ASSERT_TRUE(CRegistrySettings::SetMachineHarbixDBUser("admin"));
  // The password is stored encoded and expected back in clear, so the call has to decode it.
  ASSERT_TRUE(CRegistrySettings::SetMachineHarbixDBPwd(EncodeCryptedString("s3cret")));
  GetDatabaseCredentials(user, password, name, "", "", "");
  EXPECT_EQ(name, "Fleet");
  EXPECT_EQ(user, "admin");
  EXPECT_EQ(password, "s3cret");
  // Given values win.
  GetDatabaseCredentials(user, password, name, "me", "mine", "Other");
  EXPECT_EQ(name, "Other");
  EXPECT_EQ(user, "me");
  EXPECT_EQ(password, "mine");
}

TEST_F(DatabaseCredentials, AliasReadsTheServiceKey) {
  SetServiceValue("HarbixDB.prod.Name", "HarbixProd");
  SetServiceValue("HarbixDB.prod.User", EncodeCryptedString("svc"));
  SetServiceValue("HarbixDB.prod.Pwd", EncodeCryptedString("pa55"));
  std::string user, password, name;
  // The "@" is dropped to build names such as "HarbixDB.prod.User"; the user and password
  // arguments are not used.
  GetDatabaseCredentials(user, password, name, "ignored", "ignored", "@prod");
  EXPECT_EQ(name, "HarbixProd");
  EXPECT_EQ(user, "svc");
  EXPECT_EQ(password, "pa55");
  // An alias without a name of its own is the name; values in clear stay.
  SetServiceValue("HarbixDB.test.User", "plainuser");
  GetDatabaseCredentials(user, password, name, "", "", "@test");
  EXPECT_EQ(name, "test");
  EXPECT_EQ(user, "plainuser");
  // No "HarbixDB.test.Pwd" is stored: the password becomes empty, replacing "pa55" from the
  // earlier call, and not the default.
  EXPECT_EQ(password, "");
  // The alias may come from the setting.
  ASSERT_TRUE(CRegistrySettings::SetMachineHarbixDBName("@prod"));
  GetDatabaseCredentials(user, password, name, "", "", "");
  EXPECT_EQ(name, "HarbixProd");
}

TEST_F(DatabaseCredentials, AliasWithoutServiceKeyChangesNothingElse) {
  // The "before" values show that neither output is written, not even with "u" and "p".
  std::string user = "before", password = "before", name;
  GetDatabaseCredentials(user, password, name, "u", "p", "@missing");
  EXPECT_EQ(name, "@missing");
  EXPECT_EQ(user, "before");
  EXPECT_EQ(password, "before");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
