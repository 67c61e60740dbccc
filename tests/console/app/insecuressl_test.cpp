// -insecureSSL turns the fleet server's certificate check off for the run,
// over whatever the settings say, and leaves the settings as they were.
#include <gtest/gtest.h>

#include "console/operations/restsessionsettings.h"
#include "console/settings/registrysettings.h"
#include "registryfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

class InsecureRun : public RegistryFolderTest {
 protected:
  InsecureRun() : RegistryFolderTest("harbix-insecure") {}
  void TearDown() override {
    SetRunInsecureSSL(false);
    RegistryFolderTest::TearDown();
  }
};

TEST_F(InsecureRun, RunSwitchOverridesTheSettingAndIsNotStored) {
  EXPECT_FALSE(RestTlsOptionsFromSettings().insecure);
  SetRunInsecureSSL(true);
  EXPECT_TRUE(RestTlsOptionsFromSettings().insecure);
  int stored = -1;
  EXPECT_FALSE(CRegistrySettings::QueryUserSSLEnableUnsecure(stored));
  SetRunInsecureSSL(false);
  ASSERT_TRUE(CRegistrySettings::SetUserSSLEnableUnsecure(1));
  EXPECT_TRUE(RestTlsOptionsFromSettings().insecure);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
