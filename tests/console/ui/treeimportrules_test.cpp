// The tree import's rules without a window: the version check, the names and
// log texts it writes (secrets never shown), the key a terminal gets from
// its signs, the heart-beat filter, the terminal object built from a tree
// record and the names the received keys are stored under.
#include "console/ui/rules/treeimportrules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "commonlib/base/base64.h"
#include "commonlib/base/inetaddress.h"
#include "commonlib/base/md5.h"
#include "commonlib/jsonitem.h"
#include "console/model/configobjects.h"
#include "console/ui/rules/fleettreerules.h"
#include "net/serverentities.h"
#include "scratchfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

// Passes the length along with the data, so the whole string is encoded even if it holds a zero
// byte.
std::string Base64Encode(const std::string& bytes) {
  return Base64EncodeToString(bytes.data(), static_cast<int>(bytes.size()));
}

TEST(TreeImportRules, VersionTable) {
  // Only the first two numbers count: a server is accepted when they are not above the console's,
  // so 3.3.9999 passes where 3.4 does not. They are compared as numbers, which puts 9.10 above 9.9
  // and 9.9 below 10.0. A version without a second number is refused on either side.
  struct Case {
    const char* server;
    const char* console;
    BOOL compatible;
  } cases[] = {
      {"2.9", kConsoleVersion, TRUE},
      {"3.3", kConsoleVersion, TRUE},
      {"3.3.9999", kConsoleVersion, TRUE},
      {"3.3.0001.7", kConsoleVersion, TRUE},
      {"3.2.1", kConsoleVersion, TRUE},
      {"3.4", kConsoleVersion, FALSE},
      {"4.0", kConsoleVersion, FALSE},
      {"5.2.1", kConsoleVersion, FALSE},
      {"10.1", "9.9", FALSE},
      {"9.10", "9.9", FALSE},
      {"9.9", "10.0", TRUE},
      {"", kConsoleVersion, FALSE},
      {"3", kConsoleVersion, FALSE},
      {"2.9", "3", FALSE},
      {"2.9", "", FALSE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsClientVersionCompatible(c.server, c.console), c.compatible) << c.server << " / " << c.console;
  }
}

TEST(TreeImportRules, ResponseFileName) {
  // Without the flag the name is fixed, and the date and time are ignored. With it they are added,
  // padded with zeros to two digits so that the names sort by time.
  EXPECT_EQ(TreeResponseFileName(false, 2024, 5, 1, 9, 8, 7), "Client-Response-Content.json");
  EXPECT_EQ(TreeResponseFileName(true, 2024, 5, 1, 9, 8, 7), "Client-Response-Content-20240501-090807.json");
}

TEST(TreeImportRules, SecretParametersAreNeverLoggedAsTheyCame) {
  // The parameter's name decides whether it is a secret, not its value. HomeRootPasswordChangeDate
  // therefore shows only a length although it holds a date, while the proxy's host and user are
  // logged in full. An empty secret is told apart from one that is set.
  struct Case {
    const char* name;
    const char* value;
    const char* logged;
  } cases[] = {
      {"QelTermSSHProxyPwd", "0123ABCDEF", "[set, 10 characters]"},
      {"QelTermSSHProxyPwd", "", "[not set]"},
      {"HomeRootPassword", "homepw", "[set, 6 characters]"},
      {"QelTermSSHProxyHost", "proxy.example", "proxy.example"},
      {"QelTermSSHProxyUser", "someone", "someone"},
      {"HomeRootPasswordChangeDate", "2024/01/01", "[set, 10 characters]"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoggedParameterValue(c.name, c.value), c.logged) << c.name;
}

TEST(TreeImportRules, TerminalKeyComesFromTheFirstSignWithAConvertedFile) {
  // Maps each sign to its private key file and its converted file.
  const std::map<std::string, std::pair<std::string, std::string>> keys = {
      {"aaa", {"/w/_sk~a.ppk", "/w/_sk~a"}},
      {"bbb", {"/w/_sk~b.ppk", "/w/_sk~b"}},
      {"ccc", {"/w/_sk~c.ppk", ""}},  // its conversion failed
  };
  // Like a real lookup, this returns true for "ccc" although its converted file is empty. The
  // caller has to check the converted name itself and go on to the next sign.
  const SSHKeyFinder find = [&](const std::string& sign, std::string* priv, std::string* converted) {
    auto found = keys.find(sign);
    if (found == keys.end()) return false;
    *priv = found->second.first;
    *converted = found->second.second;
    return true;
  };
  // The signs are tried from left to right: "aaa_bbb" takes aaa, while "ccc_bbb" passes over ccc,
  // which has no converted file, and takes bbb. Unknown signs and stray underscores are skipped.
  struct Case {
    const char* signs;
    bool found;
    const char* sign;
  } cases[] = {
      {"zzz_bbb", true, "bbb"}, {"aaa_bbb", true, "aaa"}, {"ccc_bbb", true, "bbb"}, {"ccc", false, ""},
      {"", false, ""},          {"_bbb_", true, "bbb"},   {"zzz_yyy", false, ""},
  };
  for (const Case& c : cases) {
    CTerminalKeyFiles files;
    EXPECT_EQ(ChooseTerminalKeyFiles(c.signs, find, &files), c.found) << c.signs;
    // When no key is found the sign must stay empty.
    EXPECT_EQ(files.sign, c.sign) << c.signs;
    // keys.at would throw for the empty sign of a case without a key, so the file names are
    // compared only when one was found.
    if (c.found) {
      EXPECT_EQ(files.privateKeyFile, keys.at(c.sign).first);
      EXPECT_EQ(files.convertedKeyFile, keys.at(c.sign).second);
    }
  }
  EXPECT_EQ(SplitSSHKeySigns("a_b__c"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(TreeImportRules, HeartbeatFilter) {
  const DWORD now = HeartbeatSeconds("2024/05/04 10:00:00");
  // 0 is what a missing date gives, so this makes sure the text was understood before the checks
  // below rely on it.
  ASSERT_NE(now, 0u);
  // Zero days means no filter, expressed as reference 0, which no heart-beat can be older than.
  EXPECT_EQ(HeartbeatFilterReference(now, 0), 0u);
  // Two days are 172800 seconds, so the reference is 2024/05/02 10:00:00 for the time used here.
  EXPECT_EQ(HeartbeatFilterReference(now, 2), now - 2 * 86400);
  struct Case {
    const char* heartbeat;
    int days;
    bool hidden;
  } cases[] = {
      {"2024/05/01 10:00:00", 0, false},  // no filter
      {"2024/05/01 10:00:00", 2, true},   // three days old
      {"2024/05/03 10:00:00", 2, false},  // one day old
      {"2024/05/02 10:00:00", 2, false},  // exactly at the reference
      {"", 2, true},                      // no date: 1970
      {"", 0, false},
  };
  // A terminal is hidden only when its heart-beat is earlier than the reference, so one exactly at
  // it stays visible. An empty date counts as 0 and is hidden by any filter, but not when the
  // filter is off.
  for (const Case& c : cases) {
    EXPECT_EQ(IsHiddenByHeartbeat(c.heartbeat, HeartbeatFilterReference(now, c.days)), c.hidden)
        << c.heartbeat << " " << c.days;
  }
}

TEST(TreeImportRules, TerminalObjectFromTheTreeRecord) {
  // Nearly every member gets a value of its own, so a field copied to the wrong place shows up in
  // the checks below.
  CTerminalEntity record;
  record.terminalId = 42;
  record.groupId = 11;
  record.aliasName = "Kiosk-42";
  record.networkName = "kiosk42";
  record.userName = "kiosk";
  record.macAddress[0] = "00:11:22:33:44:2a";
  record.macAddress[1] = "00:00:00:00:00:00";
  record.ipAddress[0] = "10.0.0.42";
  record.ipAddress[1] = "192.168.1.42";
  record.ipNetmask[0] = "255.255.255.0";
  record.ipNetmask[1] = "255.255.0.0";
  record.commPort = "2222";
  record.type = 4;
  record.termFw = "fw-v2.1-x";
  record.serialNumber = "SN42";
  record.configToSend = "cfg";
  record.lastConfigUpdate = "2024/04/01 00:00:00";
  record.lastConfigMessage = "failed";
  record.rebootAfterCs = true;
  record.lastHeartbeat = "2024/05/01 10:00:00";
  record.creationDate = "2024/01/01 00:00:00";
  record.lastUpdate = "2024/04/02 00:00:00";
  record.templateName = "Kiosk";
  record.hbgIp = "10.0.0.254";
  // This and the flag after it are set only to show that they do not reach the terminal object.
  record.sshRootPwd = "never kept";
  record.useAuthentPwd = true;

  std::unique_ptr<CConfigurationTerminalLinux> t = BuildServerTerminal(record);
  EXPECT_EQ(t->GetId(), 42u);
  EXPECT_EQ(t->GetName(), "Kiosk-42");
  EXPECT_EQ(t->GetMACAddress(), "00:11:22:33:44:2a");
  EXPECT_EQ(t->GetIPAddress(), "10.0.0.42");
  EXPECT_EQ(t->GetIPAddress2(), "192.168.1.42");
  EXPECT_EQ(t->GetNetmask2(), "255.255.0.0");
  EXPECT_EQ(t->GetActiveIPAddress(), "192.168.1.42");  // MAC 2 is the zero MAC
  EXPECT_EQ(t->GetGatewayAddress(), "10.0.0.254");
  // The record holds the port as text, and the terminal as a number.
  EXPECT_EQ(t->GetPort(), 2222);
  EXPECT_EQ(t->GetSerialNumber(), "SN42");
  EXPECT_EQ(t->m_modelId, 4u);
  // The version is picked out of the surrounding text: "fw-v2.1-x" gives major 2 and minor 1.
  EXPECT_EQ(t->GetOsMajor(), 2);
  EXPECT_EQ(t->GetOsMinor(), 1);
  EXPECT_EQ(t->m_configToSend, "cfg");
  EXPECT_EQ(t->m_lastConfigUpdate, "2024/04/01 00:00:00");
  EXPECT_EQ(t->m_serverLastConfigMessage, "failed");
  EXPECT_EQ(t->GetLastConfigMessage(), "failed");
  EXPECT_EQ(t->m_rebootAfter, 1);
  EXPECT_EQ(t->m_lastHeartbeat, "2024/05/01 10:00:00");
  EXPECT_EQ(t->m_creationDate, "2024/01/01 00:00:00");
  EXPECT_EQ(t->m_lastUpdate, "2024/04/02 00:00:00");
  EXPECT_EQ(t->m_networkName, "kiosk42");
  EXPECT_EQ(t->GetUserName(), "kiosk");
  EXPECT_EQ(t->GetTemplateName(), "Kiosk");
  // The root password is not taken from the tree.
  EXPECT_EQ(t->m_rootPassword, "");
  EXPECT_EQ(t->m_useAuthentPassword, 0u);

  // No firmware text, a port that is no number or out of range.
  for (const char* port : {"", "ssh", "70000", "-5"}) {
    // The rest of the record stays valid, so the zeros below come from these two members alone.
    record.termFw.clear();
    record.commPort = port;
    t = BuildServerTerminal(record);
    EXPECT_EQ(t->GetOsMajor(), 0);
    EXPECT_EQ(t->GetOsMinor(), 0);
    // A port that cannot be used becomes 0 instead of being cut to fit: 70000 is above 65535, and
    // -5 is below zero.
    EXPECT_EQ(t->GetPort(), 0) << port;
  }
}

// Gives each test a scratch folder of its own, reached through root_ and At, where the received
// keys are stored.
class ReceivedKeyFiles : public ScratchFolderTest {
 protected:
  ReceivedKeyFiles() : ScratchFolderTest("harbix-received-keys") {}
};

// A key is stored under the MD5 of its bytes, whatever the server calls it
// or where it stands in the list; private; a link at its place is replaced,
// never followed.
TEST_F(ReceivedKeyFiles, NamedByDigestPrivateAndNeverThroughALink) {
  const std::string bytes = "PuTTY-User-Key-File-3: ssh-ed25519\nnot a real key\n";
  // The digest is taken over the decoded bytes, not over the Base64 text. Both the sum the server
  // sends and the file name depend on this.
  const std::string digest = GetMD5Hex(bytes.data(), static_cast<int>(bytes.size()));
  CJSonItem key;
  // This name would lead out of the folder. It has to be present, but the path checked below is
  // built from the digest only.
  key.AddString("sshKeyFile", "../../etc/evil.ppk");
  key.AddString("contentBase64", Base64Encode(bytes).c_str());
  key.AddString("sum", digest.c_str());
  EXPECT_EQ(ReceivedSSHKeyFileName(Base64Encode(bytes)), "_sk~" + digest + ".ppk");

  const std::string victim = At("victim");
  Write("victim", "keep me");
  const std::string expected = At("_sk~" + digest + ".ppk");
  // The link is put exactly where the key will be stored, so a plain open for writing would
  // overwrite the victim.
  ASSERT_EQ(::symlink(victim.c_str(), expected.c_str()), 0);
  std::string path, error;
  ASSERT_TRUE(ReadSSHKeyJsonIntoFolder(key, root_, &path, &error)) << error;
  EXPECT_EQ(path, expected);
  EXPECT_EQ(Read(path), bytes);
  // The key can be read at its path while the victim keeps its text, so the link was replaced and
  // not written through.
  EXPECT_EQ(Read(victim), "keep me");
  struct stat st {};
  // lstat does not follow links, so the type and mode checked here are those of the entry itself.
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A wrong sum writes nothing and says why; the missing members too.
  key.ReplaceString("sum", "00000000000000000000000000000000");
  // The content changes as well, so this key would be stored under a different name from the first
  // one.
  key.ReplaceString("contentBase64", Base64Encode("other").c_str());
  EXPECT_FALSE(ReadSSHKeyJsonIntoFolder(key, root_, &path, &error));
  // Only the start is compared; the sum computed from the content follows it.
  EXPECT_EQ(error.rfind("MD5 sums differs '00000000000000000000000000000000' != ", 0), 0u) << error;
  CJSonItem empty;
  EXPECT_FALSE(ReadSSHKeyJsonIntoFolder(empty, root_, &path, &error));
  EXPECT_EQ(error, "SSHKey file name not provided. Unable to find attribute 'sshKeyFile'");
  // The members are checked in order: with the file name now present, the missing content is
  // reported next.
  empty.AddString("sshKeyFile", "k.ppk");
  EXPECT_FALSE(ReadSSHKeyJsonIntoFolder(empty, root_, &path, &error));
  EXPECT_EQ(error, "Bad format in Json stream. Unable to find 'contentBase64' for SSHKey.");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
