// The REST session's TLS options as the console's settings give them.
#include "console/operations/restsessionsettings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "console/settings/registrysettings.h"
#include "registryfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

// Each test stores values through CRegistrySettings and checks what RestTlsOptionsFromSettings
// makes of them. The first one stores nothing, so it holds only while no root certificate path or
// insecure switch is left over from elsewhere.
class RestTlsSettings : public RegistryFolderTest {
 protected:
  RestTlsSettings() : RegistryFolderTest("harbix-resttls") {}
};

TEST_F(RestTlsSettings, WithoutSettingsTheCertificateIsCheckedAgainstTheDefaultFile) {
  CRestTlsOptions options = RestTlsOptionsFromSettings();
  EXPECT_EQ(options.caFile, CRegistrySettings::GetRootCertPath());
  // The comparison above would also pass if both paths were empty, so the default must be shown to
  // name a file.
  EXPECT_FALSE(options.caFile.empty());
  EXPECT_FALSE(options.insecure);
}

TEST_F(RestTlsSettings, TheSettingsGiveTheFileAndTheInsecureSwitch) {
  struct Case {
    int unsecure;
    // Only 0 keeps the check on; 2 and -1 show that the switch is not compared with 1 alone.
    bool insecure;
  } cases[] = {{0, false}, {1, true}, {2, true}, {-1, true}};
  for (const Case& c : cases) {
    ASSERT_TRUE(CRegistrySettings::SetUserRootCertPath("/srv/ca/fleet.pem"));
    ASSERT_TRUE(CRegistrySettings::SetUserSSLEnableUnsecure(c.unsecure));
    CRestTlsOptions options = RestTlsOptionsFromSettings();
    EXPECT_EQ(options.caFile, "/srv/ca/fleet.pem");
    EXPECT_EQ(options.insecure, c.insecure) << c.unsecure;
  }
}

TEST_F(RestTlsSettings, TheUsersValueWinsOverTheMachines) {
  ASSERT_TRUE(CRegistrySettings::SetMachineRootCertPath("/etc/harbix/machine.pem"));
  ASSERT_TRUE(CRegistrySettings::SetMachineSSLEnableUnsecure(1));
  // With no user values stored yet, the machine's path and switch apply.
  CRestTlsOptions options = RestTlsOptionsFromSettings();
  EXPECT_EQ(options.caFile, "/etc/harbix/machine.pem");
  EXPECT_TRUE(options.insecure);
  ASSERT_TRUE(CRegistrySettings::SetUserRootCertPath("/home/me/ca.pem"));
  // A stored 0 counts as a choice, not as a missing value: it must beat the machine's 1, where
  // OR-ing the two would leave insecure true.
  ASSERT_TRUE(CRegistrySettings::SetUserSSLEnableUnsecure(0));
  options = RestTlsOptionsFromSettings();
  EXPECT_EQ(options.caFile, "/home/me/ca.pem");
  EXPECT_FALSE(options.insecure);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
