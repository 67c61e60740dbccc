// The proxy dialog's rules: which radio button shows a stored type, what a
// checked button stores, what each button enables, the stored password's
// placeholder, and the registry values behind the block (user name and
// password never in clear).
#include "console/ui/rules/proxyparametersdlgrules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "console/settings/registrysettings.h"
#include "console/ui/labels/labeltable.h"
#include "crypto/storedvalue.h"
#include "registryfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

// Runs the proxy page's rules over tables of cases first, then the registry side through a
// fixture. In the storage tests a block goes through StoreProxySettings into a CSettingsWrite, is
// looked at raw through the CRegistrySettings getters, and comes back decoded through
// LoadProxySettings. StoreProxySettings takes two blocks, the one loaded before and the one wanted
// now, so a load has to come before each store. The raw look matters because a load alone would
// show clear text whether or not the registry holds it encoded.
TEST(ProxyParametersRules, RadioButtonOfTheStoredTypeAndAuthentication) {
  struct Case {
    int type;
    int authentication;
    // Authentication counts only for type 1: 0 gives basic, 12 gives NTLM2, and others such as 2
    // or -1 fall back to no proxy. Types 4 and 5 ignore it, and types 2 and 3 have no button of
    // their own.
    int radio;
  } cases[] = {
      {0, 0, IDC_PROXY_NONE},  {1, 0, IDC_PROXY_HTTP_BASIC}, {1, 12, IDC_PROXY_HTTP_NTLM2}, {1, 2, IDC_PROXY_NONE},
      {1, -1, IDC_PROXY_NONE}, {4, 0, IDC_PROXY_SOCKS4},     {4, 12, IDC_PROXY_SOCKS4},     {5, 7, IDC_PROXY_SOCKS5},
      {2, 0, IDC_PROXY_NONE},  {3, 12, IDC_PROXY_NONE},      {-1, 0, IDC_PROXY_NONE},       {0, 12, IDC_PROXY_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.authentication));
    EXPECT_EQ(CProxyParametersRules::RadioForMembers(c.type, c.authentication), c.radio);
  }
}

TEST(ProxyParametersRules, CheckedButtonGivesTypeAndAuthentication) {
  struct Case {
    int radio;
    int type;
    int authentication;  // before: 7
  } cases[] = {
      {IDC_PROXY_NONE, 0, 7},   {IDC_PROXY_HTTP_BASIC, 1, 0}, {IDC_PROXY_HTTP_NTLM2, 1, 12},
      {IDC_PROXY_SOCKS4, 4, 7}, {IDC_PROXY_SOCKS5, 5, 7},     {0, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radio);
    // Type starts at 3, which no button gives, so a type left unwritten shows up. Authentication
    // starts at 7 and must still be 7 after every button but the two HTTP ones; radio 0, with
    // nothing checked, stores type 0.
    int type = 3, authentication = 7;
    CProxyParametersRules::MembersForRadio(c.radio, type, authentication);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(authentication, c.authentication);
  }
}

TEST(ProxyParametersRules, EnablingOfEachButton) {
  struct Case {
    int radio;
    const char* host;
    // Only a proxy button with an empty host makes ok false; without a proxy the host does not
    // matter. SOCKS4 takes a user but no password, and the domain belongs to NTLM2 alone.
    bool hostAndPort, user, password, domain, ok;
  } cases[] = {
      {IDC_PROXY_NONE, "", false, false, false, false, true},
      {IDC_PROXY_NONE, "proxy", false, false, false, false, true},
      {IDC_PROXY_HTTP_BASIC, "", true, true, true, false, false},
      {IDC_PROXY_HTTP_BASIC, "proxy", true, true, true, false, true},
      {IDC_PROXY_HTTP_NTLM2, "proxy", true, true, true, true, true},
      {IDC_PROXY_HTTP_NTLM2, "", true, true, true, true, false},
      {IDC_PROXY_SOCKS4, "proxy", true, true, false, false, true},
      {IDC_PROXY_SOCKS5, "proxy", true, true, true, false, true},
      {IDC_PROXY_SOCKS5, "", true, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.radio) + " '" + c.host + "'");
    auto e = CProxyParametersRules::Enable(c.radio, c.host);
    EXPECT_EQ(e.hostAndPort, c.hostAndPort);
    EXPECT_EQ(e.user, c.user);
    EXPECT_EQ(e.password, c.password);
    EXPECT_EQ(e.domain, c.domain);
    EXPECT_EQ(e.ok, c.ok);
  }
}

TEST(ProxyParametersRules, StoredPasswordShowsAsPlaceholderUntilTheFieldIsEntered) {
  EXPECT_EQ(CPasswordFieldRules::Shown(""), "");
  EXPECT_EQ(CPasswordFieldRules::Shown("pw"), kPasswordNotChanged);
  // Entering the field clears the placeholder and nothing else, so text typed earlier survives a
  // second visit.
  EXPECT_EQ(CPasswordFieldRules::OnFocus(kPasswordNotChanged), "");
  EXPECT_EQ(CPasswordFieldRules::OnFocus("typed"), "typed");
  // Untouched: the stored one; entered and left empty: empty; typed: typed.
  EXPECT_EQ(CPasswordFieldRules::Result(kPasswordNotChanged, "pw"), "pw");
  // An empty field is a real answer, a removed password. Only the placeholder text stands for
  // keeping the stored one.
  EXPECT_EQ(CPasswordFieldRules::Result("", "pw"), "");
  EXPECT_EQ(CPasswordFieldRules::Result("new", "pw"), "new");
}

class ProxySettings : public RegistryFolderTest {
 protected:
  ProxySettings() : RegistryFolderTest("harbix-proxy-settings") {}
  // The block as a dialog's OK stores it over what is stored now.
  static BOOL Store(const CProxyParametersBlock& block) {
    // Read afresh on each call, so a second Store in the same test is compared with what the first
    // one left in the registry.
    CProxyParametersBlock before;
    LoadProxySettings(before);
    CSettingsWrite write;
    StoreProxySettings(before, block, write);
    return write.Ok();
  }
};

TEST_F(ProxySettings, BlockRoundTripsAndSecretsAreNeverStoredInClear) {
  CProxyParametersBlock block;
  block.m_nProxyType = 1;
  block.m_nProxyHttpConnectionType = 12;
  block.m_strProxyHostName = "proxy.local";
  // The non-ASCII letter and the colon must survive encoding, while the plain start "p@ss" gives
  // the searches below something to look for.
  block.m_strProxyPassword = "p@ss:wörd";
  block.m_strProxyPort = "3128";
  block.m_strProxyUserName = "alice";
  block.m_strProxyDomainName = "CORP";
  block.m_strVNCRepeaterHostName = "rep.local";
  block.m_strVNCRepeaterPort = "5901";
  ASSERT_TRUE(Store(block));

  EXPECT_EQ(CRegistrySettings::GetUserProxyType(), 1u);
  EXPECT_EQ(CRegistrySettings::GetUserProxyHttpConnectionType(), 12u);
  EXPECT_EQ(CRegistrySettings::GetUserProxyPort(), "3128");
  const std::string storedPassword = CRegistrySettings::GetUserProxyPassword();
  const std::string storedUser = CRegistrySettings::GetUserProxyUserName();
  EXPECT_TRUE(IsCryptedValue(storedPassword)) << "the password is kept encoded";
  EXPECT_TRUE(IsCryptedValue(storedUser));
  // IsCryptedValue tells only the form of the value; this search shows that the clear text does
  // not stand inside it.
  EXPECT_EQ(storedPassword.find("p@ss"), std::string::npos);
  EXPECT_EQ(DecodeCryptedString(storedPassword), "p@ss:wörd");

  CProxyParametersBlock loaded;
  LoadProxySettings(loaded);
  // The whole block is compared, so fields not read singly above, such as the domain and the
  // repeater's host, are covered too.
  EXPECT_EQ(loaded, block);

  // The user's store is private, and nowhere in it stands the password.
  const std::string store = At("HKEY_CURRENT_USER.db");
  struct stat st {};
  ASSERT_EQ(stat(store.c_str(), &st), 0) << store;
  // The mask drops the file type bits of st_mode; 0600 leaves reading and writing to the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The store and its write-ahead log, if any.
  const std::string bytes = Read(store) + Read(store + "-wal");
  // The host name is kept in clear, so finding it proves that the right bytes were read. Without
  // this, an empty read would let the two searches below pass.
  EXPECT_NE(bytes.find("proxy.local"), std::string::npos) << "the store was read";
  EXPECT_EQ(bytes.find("p@ss"), std::string::npos);
  EXPECT_EQ(bytes.find("alice"), std::string::npos);
}

TEST_F(ProxySettings, EmptyAndPrefixLookingPasswords) {
  CProxyParametersBlock block;
  // A store that took the prefix as a sign of finished encoding would write this text as it is,
  // and the load would then try to decode it.
  block.m_strProxyPassword = "{CRYPTED_VALUE}ABCD";
  ASSERT_TRUE(Store(block));
  // Encoded like any other text, so that it reads back as typed.
  EXPECT_NE(CRegistrySettings::GetUserProxyPassword(), "{CRYPTED_VALUE}ABCD");
  CProxyParametersBlock loaded;
  LoadProxySettings(loaded);
  EXPECT_EQ(loaded.m_strProxyPassword, "{CRYPTED_VALUE}ABCD");

  block.m_strProxyPassword.clear();
  ASSERT_TRUE(Store(block));
  // An emptied password is stored as empty text, not as an encoded empty string.
  EXPECT_EQ(CRegistrySettings::GetUserProxyPassword(), "");
  LoadProxySettings(loaded);
  EXPECT_EQ(loaded.m_strProxyPassword, "");
}

// A stored account that does not decode is listed as not read, named in
// the dialog's note, and shown empty; storing the block as loaded writes
// nothing, a value typed over it is written, and the other values' changes
// leave it alone.
TEST_F(ProxySettings, AnAccountThatDoesNotDecodeIsNamedAndNeverWrittenBack) {
  InstallLabelTable();
  SetInterfaceLanguage(kLanguageEnglish);
  constexpr char kUndecodable[] = "{CRYPTED_VALUE}ABC";
  // Set directly, because StoreProxySettings would encode the text and make it readable.
  ASSERT_TRUE(CRegistrySettings::SetUserProxyUserName(kUndecodable));
  ASSERT_TRUE(CRegistrySettings::SetUserProxyPassword(EncodeCryptedString("pw")));
  CProxyParametersBlock loaded;
  LoadProxySettings(loaded);
  EXPECT_EQ(loaded.m_strProxyUserName, "");
  EXPECT_EQ(loaded.m_strProxyPassword, "pw");
  // One failing value is listed and the load goes on: the password above was still read.
  ASSERT_EQ(loaded.m_unreadable.size(), 1u);
  EXPECT_EQ(loaded.m_unreadable[0].identifier, "ProxyUserName");
  const std::string note = CProxyParametersRules::UnreadableNote(loaded.m_unreadable, kLanguageEnglish);
  // Searching backwards from position 0 can match only at the start, so this checks a prefix and
  // leaves the reason in the parentheses open.
  EXPECT_EQ(note.rfind("Not read: ProxyUserName (", 0), 0u) << note;
  EXPECT_EQ(CProxyParametersRules::UnreadableNote({}, kLanguageEnglish), "");

  struct Case {
    const char* name;
    std::function<void(CProxyParametersBlock&)> edit;
    std::string storedUser;  // empty: the undecodable value kept
    int written;
  } cases[] = {
      {"unchanged", [](CProxyParametersBlock&) {}, "", 0},
      {"another value changed", [](CProxyParametersBlock& b) { b.m_strProxyPort = "3129"; }, "", 1},
      {"a new user name typed", [](CProxyParametersBlock& b) { b.m_strProxyUserName = "bob"; }, "bob", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Put back for each case, so that a case which replaced the name does not affect another.
    ASSERT_TRUE(CRegistrySettings::SetUserProxyUserName(kUndecodable));
    CProxyParametersBlock before;
    LoadProxySettings(before);
    // The copy carries the empty user name shown for the unreadable account. Being equal in both
    // blocks, it is no edit, and the stored text stays.
    CProxyParametersBlock after = before;
    c.edit(after);
    CSettingsWrite write;
    StoreProxySettings(before, after, write);
    EXPECT_TRUE(write.Ok());
    // The count tells a value left alone from one written back with the same text, which the
    // registry's content could not show.
    EXPECT_EQ(write.Written(), c.written);
    if (c.storedUser.empty())
      EXPECT_EQ(CRegistrySettings::GetUserProxyUserName(), kUndecodable);
    else
      EXPECT_EQ(DecodeCryptedString(CRegistrySettings::GetUserProxyUserName()), c.storedUser);
    EXPECT_EQ(DecodeCryptedString(CRegistrySettings::GetUserProxyPassword()), "pw");
  }
}

TEST_F(ProxySettings, NothingStoredLoadsTheDefaults) {
  CProxyParametersBlock loaded;
  // Filled beforehand, so that a load which only sets the values it finds would leave this text
  // behind and fail.
  loaded.m_strProxyHostName = "left over";
  LoadProxySettings(loaded);
  EXPECT_EQ(loaded, CProxyParametersBlock());
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
