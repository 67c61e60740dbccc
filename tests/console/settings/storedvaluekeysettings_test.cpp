/*
 * Checks which key encodes stored values as the settings change. The fixture installs a key
 * provider that reads the settings, and each lookup or encoding then takes effect at once, with no
 * reload between a setter and the next call. The user's setting beats the machine's, and a
 * malformed one yields the built-in key.
 */
#include "console/settings/storedvaluekeysettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/settings/registrysettings.h"
#include "crypto/storedvalue.h"
#include "registryfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

class StoredValueKeySettings : public RegistryFolderTest {
 protected:
  StoredValueKeySettings() : RegistryFolderTest("harbix-keys") {}
  void SetUp() override {
    RegistryFolderTest::SetUp();
    UseStoredValueKeySettings();
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the provider goes before the base class tears down the
    // store it reads from.
    SetStoredValueKeyProvider(nullptr);
    RegistryFolderTest::TearDown();
  }
};

TEST_F(StoredValueKeySettings, DefaultsAreTheKeysTerminalsKnow) {
  for (StoredValueKeyId id : {StoredValueKeyId::HexDes, StoredValueKeyId::CryptedValue, StoredValueKeyId::StringCipher,
                              StoredValueKeyId::VncPasswordFile}) {
    EXPECT_EQ(GetStoredValueKey(id), DefaultStoredValueKey(id)) << static_cast<int>(id);
  }
}

TEST_F(StoredValueKeySettings, ChangedSettingChangesTheEncoding) {
  const std::string withDefault = EncodeHexPassword("secret");
  ASSERT_TRUE(CRegistrySettings::SetMachineStoredValueDesKey("0011223344556677"));
  const std::string withOther = EncodeHexPassword("secret");
  EXPECT_NE(withOther, withDefault);
  EXPECT_EQ(DecodeHexPassword(withOther), "secret");

  // The user's value wins over the machine's.
  ASSERT_TRUE(CRegistrySettings::SetUserStoredValueDesKey("a7d03fb2916ec84b"));
  EXPECT_EQ(EncodeHexPassword("secret"), withDefault);
}

TEST_F(StoredValueKeySettings, MalformedSettingFallsBackToTheBuiltInKey) {
  // The setter accepts malformed text, so the check happens when the key is looked up. The full
  // key is 16 hex digits; these include one of 14, one of 18 and one with characters that are not
  // hex.
  struct Case {
    const char* text;
  } cases[] = {{""}, {"a7d03fb2916ec8"}, {"zz d03fb2916ec84b"}, {"a7d03fb2916ec84b00"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(CRegistrySettings::SetUserStoredValueDesKey(c.text));
    EXPECT_EQ(GetStoredValueKey(StoredValueKeyId::HexDes), DefaultStoredValueKey(StoredValueKeyId::HexDes)) << c.text;
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
