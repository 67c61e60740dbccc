#include "console/settings/builtinvalues.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "commonlib/termmodels.h"
#include "console/settings/registrysettings.h"

namespace {

TEST(BuiltInValueSettings, RootPasswordComesFromItsSetting) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "harbix-builtin-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  setenv("HARBIX_REGISTRY_DIR", tmpl.c_str(), 1);
  UseSettingsForBuiltInValues();

  EXPECT_EQ(GetDefaultRootPassword(), "korvu");  // the default terminals ship with
  ASSERT_TRUE(CRegistrySettings::SetMachineTerminalDefaultRootPassword("site-wide"));
  EXPECT_EQ(GetDefaultRootPassword(), "site-wide");
  ASSERT_TRUE(CRegistrySettings::SetUserTerminalDefaultRootPassword("mine"));
  EXPECT_EQ(GetDefaultRootPassword(), "mine");

  SetDefaultRootPasswordReader(nullptr);
  unsetenv("HARBIX_REGISTRY_DIR");
  std::filesystem::remove_all(tmpl);
}

}  // namespace
