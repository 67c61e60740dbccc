/*
 * Checks how terminal configuration objects keep status and error state, look up values with
 * fallbacks, and derive addresses, labels and local file names. Most tests build a Linux terminal
 * through one helper with fixed addresses, port and version, so the expected strings trace back to
 * its arguments. Tests that reach the terminal folders or template settings create a temporary
 * environment before they build the terminal. The default objects and the registered terminal
 * environment outlive a single test, so a test that changes them clears them again before it ends.
 */
#include "console/model/configobjects.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commonlib/termmodels.h"
#include "console/model/configvalues.h"
#include "console/model/termenvironment.h"
#include "console/model/termworkdirs.h"
#include "model_test_util.h"

namespace HARBIX_TEST_FILE {

namespace {

// inet_addr yields the address in network byte order, which is the form the terminal constructor
// is given here.
std::uint32_t Ip(const char* text) { return inet_addr(text); }

// The second and third addresses are always passed, but they become active only when mac2 or mac3
// is non-empty. With the defaults the terminal therefore answers at 192.168.1.10.
std::unique_ptr<CConfigurationTerminalLinux> MakeLinux(const std::string& name, const std::string& mac1,
                                                       const std::string& mac2 = "", const std::string& mac3 = "",
                                                       const std::string& connect = "") {
  return std::make_unique<CConfigurationTerminalLinux>(1, name, mac1, mac2, mac3, Ip("192.168.1.10"), Ip("10.8.0.6"),
                                                       Ip("10.9.0.7"), Ip("255.255.255.0"), 0, 0, connect, 22, "SN1", 0,
                                                       6, 2);
}

// Creates the file or truncates an existing one. The temporary stream closes at the end of the
// statement, so the file is on disk on return. The folder must already exist, hence
// CreateTerminalDirs comes first in the callers.
void Touch(const std::string& path) { std::ofstream(path) << "x\n"; }

// The names come out in the function's own order, not in the order the flags were combined. "None"
// stands for a zero word only: 0x8000000 has a bit set that carries no name and gives an empty
// text. The hex form is padded to eight digits.
TEST(ConfigObjects, StatusFlagsText) {
  struct {
    DWORD flags;
    BOOL hex;
    const char* text;
  } const cases[] = {
      {0x80000003, TRUE, "80000003h New ConfigLoaded Busy"},
      {0, FALSE, "None"},
      {0, TRUE, "00000000h None"},
      {0x8000000, FALSE, ""},
      {STATUS_QUEUED | STATUS_ERROR | STATUS_PING | STATUS_SYS_CHANGED | STATUS_UP, FALSE,
       "SysChanged Ping Up Error Queued"},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusFlagsToText(c.flags, c.hex), c.text) << c.flags;
  EXPECT_STREQ(ConfigTypeName(7), "[UnknownConfType]");
  EXPECT_STREQ(ConfigTypeName(5), "Template");
}

TEST(ConfigObjects, NewTerminalStartsClean) {
  auto t = MakeLinux("T1", "00:11:22:33:44:55");
  EXPECT_EQ(t->GetStatus(), 0u);
  EXPECT_STREQ(t->GetConfigFormatName(), "[UnknownFormat]");
  EXPECT_EQ(t->m_lastRead.GetSecondsSince1970(), 0);
  EXPECT_EQ(t->GetPort(), t->GetConfiguredPort());
  EXPECT_EQ(t->GetConfiguredPortText(), "22");
  EXPECT_EQ(t->GetIPAddress(), "192.168.1.10");
  EXPECT_EQ(t->GetIdText(), "000001");
  // Other terminal objects may be alive at this point, so the count is compared with its earlier
  // value instead of a fixed number.
  const int live = GetLiveTerminalObjectCount();
  t.reset();
  EXPECT_EQ(GetLiveTerminalObjectCount(), live - 1);
}

// Each thread toggles its own bit in the one shared status word. If SetStatusBit were not an
// atomic read-modify-write, one thread could write back a stale word and lose another's bit.
TEST(ConfigObjects, StatusBitsFromManyThreads) {
  auto t = MakeLinux("T1", "00:11:22:33:44:55");
  std::vector<std::thread> threads;
  for (int bit : {0, 1, 2, 25, 28, 29, 30}) {
    threads.emplace_back([&t, bit] {
      for (int i = 0; i < 2000; ++i) t->SetStatusBit(bit, i % 2 == 0);
      // The loop ends with i = 1999, which clears the bit, so this last call decides the expected
      // result.
      t->SetStatusBit(bit, 1);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(t->GetStatus(), STATUS_NEW | STATUS_CONFIG_LOADED | STATUS_CONFIG_CHANGED | STATUS_UP | STATUS_SYS_CHANGED |
                                STATUS_PING | STATUS_ERROR);
}

TEST(ConfigObjects, ErrorRecord) {
  auto t = MakeLinux("T1", "00:11:22:33:44:55");
  // Starts non-zero so that the zero below proves SetError resets it.
  t->m_operationArgument = 1;
  t->SetError("first", "detail");
  EXPECT_TRUE(t->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_EQ(t->m_operationArgument.load(), 0u);
  // An empty detail keeps the previous one while the text is replaced. Only a null text, as below,
  // clears the text, the detail and the error bit together.
  t->SetError("second", "");
  EXPECT_EQ(t->GetErrorText(), "second");
  EXPECT_EQ(t->GetErrorDetail(), "detail");
  t->SetError(nullptr);
  EXPECT_FALSE(t->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_EQ(t->GetErrorText(), "");
  EXPECT_EQ(t->GetErrorDetail(), "");
}

TEST(ConfigObjects, UsbLinesAndPairs) {
  CUSBDeviceArray devices;
  AddUSBDeviceLine(devices, "a,b");
  // A fifth part does not spill into the fourth field, which stays "d"; fields absent from a short
  // line stay empty, as with "a,b".
  AddUSBDeviceLine(devices, "a,b,c,d,e");
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].field2, "b");
  EXPECT_EQ(devices[0].field3, "");
  EXPECT_EQ(devices[1].field4, "d");
  CStringPairArray pairs;
  AppendStringPairs(pairs, {"x", "y"}, "s");
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[1], std::make_pair(std::string("y"), std::string("s")));
}

TEST(ConfigValues, FallbackByType) {
  // A template reads its folder from the settings: the store is the test's
  // own, whichever test ran before.
  model_test::TempEnvironment env;
  auto t = MakeLinux("T1", "00:11:22:33:44:55");
  EXPECT_EQ(GetConfigValue(*t, "vnc", "password", 0), "");
  // A last argument of 1 restricts the lookup to the object's own tree; 0 also asks the defaults.
  EXPECT_EQ(GetConfigValue(*t, "vnc", "password", 1), "");
  CConfigurationObject generic(CONFIG_TYPE_GENERIC, 1, "g");
  EXPECT_EQ(GetConfigValue(generic, "a", "b", 0), "[value_not_found]");
  CConfigurationTemplate tpl(3, "tpl");
  EXPECT_EQ(GetConfigValue(tpl, "a", "b", 0), "");

  // The type's default object first, then the generic one.
  GetGenericDefault().GetConfigTree().SetVariable("net", "dns", "1.1.1.1");
  // "ntp" exists only in the Linux default and "dns" only in the generic one, so each lookup below
  // proves one step of the fallback. Group names match without regard to case.
  GetTerminalLinuxDefault().GetConfigTree().SetVariable("net", "ntp", "pool");
  EXPECT_EQ(GetConfigValue(*t, "NET", "ntp", 0), "pool");
  EXPECT_EQ(GetConfigValue(*t, "net", "dns", 0), "1.1.1.1");
  EXPECT_EQ(GetConfigValue(*t, "net", "dns", 1), "");
  // Both default objects are shared by the whole process; entries left here would show up as
  // fallback values in later tests.
  GetGenericDefault().GetConfigTree().RemoveAll();
  GetTerminalLinuxDefault().GetConfigTree().RemoveAll();
}

TEST(ConfigValues, SetUpdatesOrCreates) {
  auto t = MakeLinux("T1", "00:11:22:33:44:55");
  // Returns 1 when the variable is created and 0 when an existing one is updated. The second call
  // differs only in case, so it finds the same entry, and the first spelling of the name stays.
  // Neither call touches the status bits.
  EXPECT_EQ(SetConfigValue(*t, "Network", "IP", "1"), 1);
  EXPECT_EQ(SetConfigValue(*t, "network", "ip", "2"), 0);
  EXPECT_EQ(t->GetConfigTree().GetChildCount(), 1);
  EXPECT_EQ(t->GetConfigTree().GetChild(0)->GetName(), "Network");
  EXPECT_EQ(GetConfigValue(*t, "network", "ip", 1), "2");
  EXPECT_EQ(t->GetStatus(), 0u);
}

TEST(ConfigValues, WordHelpers) {
  CStringArray words;
  SplitWords(words, "prog \"My App\"   x\t y");
  EXPECT_EQ(words, (CStringArray{"prog", "\"My App\"", "x", "y"}));
  EXPECT_EQ(JoinWithBlanks({}), "");
  std::string out;
  NormalizeBlanks(out, "  a   b ");
  EXPECT_EQ(out, "a b");
  EXPECT_EQ(UnquoteValue("'abc'"), "abc");
  // The opening quote alone decides: the first and last characters are then dropped, whatever the
  // last one is, so "ab behind a quote becomes a.
  EXPECT_EQ(UnquoteValue("\"ab"), "a");
  EXPECT_EQ(UnquoteValue("\""), "");
  EXPECT_EQ(UnquoteValue("abc"), "abc");
  std::string q = "'x\"";
  UnquoteInPlace(q);
  EXPECT_EQ(q, "x");
  // A lone quote is left as it is here, whereas UnquoteValue turns it into an empty string.
  std::string one = "'";
  UnquoteInPlace(one);
  EXPECT_EQ(one, "'");
}

TEST(ConfigValues, SplitWordsWithALimitOfItsOwn) {
  std::string many;
  for (int i = 1; i <= 120; ++i) many += "w" + std::to_string(i) + " ";
  CStringArray words;
  // Without a third argument the list stops at 50 words; 0 lifts the limit.
  SplitWords(words, many);
  EXPECT_EQ(words.size(), 50u);
  SplitWords(words, many, 0);
  ASSERT_EQ(words.size(), 120u);
  EXPECT_EQ(words.back(), "w120");
  SplitWords(words, many, 3);
  EXPECT_EQ(words, (CStringArray{"w1", "w2", "w3"}));
  // A brace that stops the scan ends an unlimited list where it stands.
  SplitWords(words, "a b{c", 0);
  EXPECT_LE(words.size(), 3u);
  // Under the default limit the same text ends with 50 entries, so the size of the list must not
  // be read as the number of words.
  SplitWords(words, "a b{c");
  EXPECT_EQ(words.size(), 50u);
}

TEST(ConfigValues, NumLock) {
  auto t = MakeLinux("T1", "00:11:22:33:44:55");
  SetConfigValue(*t, "icewm", "startup", "a b");
  // Switching on appends a word to the startup list and adds the program entry it refers to;
  // switching off must undo both and keep the other words.
  SetNumLockAtStartup(*t, 1);
  EXPECT_EQ(GetConfigValue(*t, "icewm", "startup", 1), "a b numlock");
  EXPECT_EQ(GetConfigValue(*t, "icewm", "numlock", 1), "{prog numlock numlock numlockx on}");
  SetNumLockAtStartup(*t, 0);
  EXPECT_EQ(GetConfigValue(*t, "icewm", "startup", 1), "a b");
  // GetConfigValue gives an empty string for a missing variable too, so the tree is asked directly
  // to prove the entry is gone.
  EXPECT_EQ(t->GetConfigTree().FindVariable("icewm", "numlock"), nullptr);
}

// Any non-empty third MAC selects the third address, otherwise a non-empty second MAC selects the
// second; even all zeros count. A connect address changes only GetConnectAddress, while
// GetAddressAndPort stays with the active address.
TEST(TerminalIdentity, ActiveAndConnectAddress) {
  const char* zero = "00:00:00:00:00:00";
  struct {
    const char *mac2, *mac3, *connect, *active, *connectTo;
  } const cases[] = {
      {zero, "", "", "10.8.0.6", "10.8.0.6"},
      {"00:11:22:33:44:55", zero, "", "10.9.0.7", "10.9.0.7"},
      {"", "", "", "192.168.1.10", "192.168.1.10"},
      {zero, "", "10.99.0.7", "10.8.0.6", "10.99.0.7"},
  };
  for (const auto& c : cases) {
    auto t = MakeLinux("T1", "00:11:22:33:44:55", c.mac2, c.mac3, c.connect);
    EXPECT_EQ(t->GetActiveIPAddress(), c.active);
    EXPECT_EQ(t->GetConnectAddress(), c.connectTo);
    EXPECT_EQ(t->GetAddressAndPort(), std::string(c.active) + ":22");
  }
}

TEST(TerminalIdentity, BroadcastLabelAndCredentials) {
  auto t = MakeLinux("T1", "00:11:22:33:44:55");
  std::string broadcast;
  t->GetBroadcastAddress(broadcast);
  EXPECT_EQ(broadcast, "192.168.1.255");
  // Without a netmask the host part cannot be computed, so the limited broadcast replaces
  // 192.168.1.255.
  t->m_netmask1.clear();
  t->GetBroadcastAddress(broadcast);
  EXPECT_EQ(broadcast, "255.255.255.255");
  // At 0.0.0.0 a terminal has no subnet: the limited broadcast whatever
  // its netmask, never 0.0.0.x.
  for (const char* mask : {"255.255.255.0", "255.0.0.0", "255.255.255.255", "0.0.0.0", ""}) {
    auto unspecified = MakeLinux("T2", "00:11:22:33:44:66");
    unspecified->m_ip1 = unspecified->m_ip2 = unspecified->m_ip3 = "0.0.0.0";
    unspecified->m_netmask1 = mask;
    ASSERT_EQ(unspecified->GetActiveIPAddress(), "0.0.0.0");
    unspecified->GetBroadcastAddress(broadcast);
    EXPECT_EQ(broadcast, "255.255.255.255") << mask;
  }
  EXPECT_EQ(t->GetDisplayLabel(), "T1/192.168.1.10/00:11:22:33:44:55/Unknown/6.2");
  // Without a password of its own the terminal takes the default root
  // password setting (its built-in default until the settings are read).
  EXPECT_EQ(t->GetRootPassword(), GetDefaultRootPassword());
  EXPECT_FALSE(t->GetRootPassword().empty());
  CTerminalEnvironment env;
  env.defaultRootPassword = [] { return std::string("korvu"); };
  // The environment is registered by pointer and lives on this stack, so it must be unregistered
  // before the test returns. The same terminal now reports the new password, which shows that the
  // setting is read at each call.
  SetTerminalEnvironment(&env);
  EXPECT_EQ(t->GetRootPassword(), "korvu");
  SetTerminalEnvironment(nullptr);
  t->m_rootPassword = "x";
  EXPECT_EQ(t->GetRootPassword(), "x");
  EXPECT_EQ(t->GetTreeTextColor(), t->GetTreeTextColor());
  t->m_connectAddress = "10.99.0.7";
  EXPECT_EQ(t->GetTreeTextColor(), 0xB44096u);
  // A stored configuration message outranks the connect address in the choice of colour.
  t->SetLastConfigMessage("pending");
  EXPECT_EQ(t->GetTreeTextColor(), 0x0000FFu);
  t->SetLastConfigMessage(nullptr);
  EXPECT_FALSE(t->HasStatusBit(STATUS_BIT_LAST_CONFIG_MESSAGE));
}

TEST(TerminalWorkDirs, FoldersAndMirror) {
  model_test::TempEnvironment env;
  auto t = MakeLinux("T1", "00:1a:2B:3c:4D:5e");
  // Colons in the MAC become dashes and the letter case is kept.
  EXPECT_EQ(t->GetTerminalDir(), env.Temp() + "/HarbixWorkDir/00-1a-2B-3c-4D-5e");
  EXPECT_EQ(t->GetLocalConfigDir(), t->GetTerminalDir() + "/config");
  EXPECT_EQ(t->GetAgentLogFile(), t->GetTerminalDir() + "/QelTermAgent.log");
  ASSERT_TRUE(t->CreateTerminalDirs());
  EXPECT_TRUE(std::filesystem::is_directory(t->GetLocalConfigDir()));
  // The mirror is flat: each slash turns into a tilde, so the terminal path can be rebuilt from
  // the file name alone.
  EXPECT_EQ(t->GetMirrorFilePath("/config/cert/ca.pem"), t->GetLocalConfigDir() + "/~config~cert~ca.pem");
  EXPECT_EQ(TerminalPathFromLocalName("~config~cert~ca.pem"), "/config/cert/ca.pem");

  SetConfigValue(*t, "icewm", "desktopbackgroundimage", "/config/bg.jpg");
  std::string local, value;
  EXPECT_EQ(t->GetLocalBackgroundImageFile(local, value), t->GetLocalConfigDir() + "/~config~bg.jpg");
  EXPECT_EQ(value, "/config/bg.jpg");

  // One bare line feed and one CR LF: reading converts the first and must not double the carriage
  // return of the second.
  std::ofstream(t->GetMirrorFilePath("/config/app.ica")) << "line1\nline2\r\n";
  EXPECT_EQ(t->ReadLocalTerminalFile("/config/app.ica"), "line1\r\nline2\r\n");
  EXPECT_EQ(t->ReadLocalTerminalFile("/config/missing"), "");

  // Clearing removes the mirrored files but leaves subfolders in place.
  std::filesystem::create_directories(t->GetLocalConfigDir() + "/sub");
  EXPECT_TRUE(t->ClearLocalConfigDir());
  EXPECT_FALSE(std::filesystem::exists(t->GetMirrorFilePath("/config/app.ica")));
  EXPECT_TRUE(std::filesystem::is_directory(t->GetLocalConfigDir() + "/sub"));
}

TEST(TerminalWorkDirs, MirrorNamesFromTerminalPathsAreRefusedWhenUnsafe) {
  std::string name;
  for (const char* bad : {"", ".", "..", "..\\x", "a\\b"}) EXPECT_FALSE(MirrorFileName(bad, name)) << bad;
  // The slash becomes a tilde, so the result is an ordinary file name and no longer a step to the
  // parent folder.
  EXPECT_TRUE(MirrorFileName("/..", name));
  EXPECT_EQ(name, "~..");
  model_test::TempEnvironment env;
  auto t = MakeLinux("T1", "00:11:22:33:44:55");
  // A refused name yields an empty path, and reading it gives empty text just as a missing file
  // does.
  EXPECT_EQ(t->GetMirrorFilePath(".."), "");
  EXPECT_EQ(t->ReadLocalTerminalFile(".."), "");
  std::string local, value;
  EXPECT_EQ(t->GetLocalStoreLogoFile(local, value), "");
}

TEST(TerminalWorkDirs, NewConfFileName) {
  model_test::TempEnvironment env;
  auto t = MakeLinux("T1", "00:11:22:33:44:55");
  ASSERT_TRUE(t->CreateTerminalDirs());
  const std::string dir = t->GetLocalConfigDir() + "/";
  EXPECT_EQ(t->GetNewConfFileName(), "confile1");
  Touch(dir + "~config~confile2.ica");
  EXPECT_EQ(t->GetNewConfFileName(), "confile1");
  // "confile10" begins with "confile1", so this shows that the whole number is compared, not a
  // prefix.
  Touch(dir + "~config~confile10.ica");
  EXPECT_EQ(t->GetNewConfFileName(), "confile1");
  Touch(dir + "~config~confile1.ica");
  // The lowest free number is taken: with 1, 2 and 10 in use that is 3, not 11.
  EXPECT_EQ(t->GetNewConfFileName(), "confile3");
  for (int n = 1; n <= 49; ++n) Touch(dir + "~config~confile" + std::to_string(n) + ".ica");
  // Never hands out a name that is already in use.
  EXPECT_EQ(t->GetNewConfFileName(), "confile50");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
