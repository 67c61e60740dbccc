/*
 * Checks that the default root password follows the registry settings at each call: the user's
 * value wins over the machine's, and the built-in one applies when neither is set.
 */
#include "console/settings/builtinvalues.h"

#include <gtest/gtest.h>

#include <string>

#include "commonlib/termmodels.h"
#include "console/settings/registrysettings.h"
#include "scopedenvironment.h"

namespace HARBIX_TEST_FILE {

namespace {

TEST(BuiltInValueSettings, RootPasswordComesFromItsSetting) {
  ScopedTestEnvironment env("harbix-builtin");
  ASSERT_TRUE(env.Made());
  env.UseRegistry("");
  UseSettingsForBuiltInValues();

  EXPECT_EQ(GetDefaultRootPassword(), "korvu");  // the default terminals ship with
  ASSERT_TRUE(CRegistrySettings::SetMachineTerminalDefaultRootPassword("site-wide"));
  EXPECT_EQ(GetDefaultRootPassword(), "site-wide");
  ASSERT_TRUE(CRegistrySettings::SetUserTerminalDefaultRootPassword("mine"));
  EXPECT_EQ(GetDefaultRootPassword(), "mine");

  // The reader outlives this test's environment, so it is cleared before later tests run.
  SetDefaultRootPasswordReader(nullptr);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
