// The REST session's TLS options as the console's settings give them.
#include "console/operations/restsessionsettings.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "console/settings/registrysettings.h"

namespace {

class RestTlsSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "harbix-resttls-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    setenv("HARBIX_REGISTRY_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("HARBIX_REGISTRY_DIR");
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

TEST_F(RestTlsSettings, WithoutSettingsTheCertificateIsCheckedAgainstTheDefaultFile) {
  CRestTlsOptions options = RestTlsOptionsFromSettings();
  EXPECT_EQ(options.caFile, CRegistrySettings::GetRootCertPath());
  EXPECT_FALSE(options.caFile.empty());
  EXPECT_FALSE(options.insecure);
}

TEST_F(RestTlsSettings, TheSettingsGiveTheFileAndTheInsecureSwitch) {
  struct Case {
    int unsecure;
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
  CRestTlsOptions options = RestTlsOptionsFromSettings();
  EXPECT_EQ(options.caFile, "/etc/harbix/machine.pem");
  EXPECT_TRUE(options.insecure);
  ASSERT_TRUE(CRegistrySettings::SetUserRootCertPath("/home/me/ca.pem"));
  ASSERT_TRUE(CRegistrySettings::SetUserSSLEnableUnsecure(0));
  options = RestTlsOptionsFromSettings();
  EXPECT_EQ(options.caFile, "/home/me/ca.pem");
  EXPECT_FALSE(options.insecure);
}

}  // namespace
