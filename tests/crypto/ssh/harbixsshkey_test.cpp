#include "crypto/ssh/harbixsshkey.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "commonlib/base/md5.h"
#include "commonlib/workdir.h"
#include "crypto/ssh/sshknownhosts.h"
#include "crypto/ssh/sshsession.h"
#include "scratchfolder.h"
#include "tests/support/toolkitdiagnostics.h"
#include "tests/peers/linux_terminal.h"

namespace HARBIX_TEST_FILE {

namespace {

class HarbixSSHKeyTest : public ScratchFolderTest {
 protected:
  HarbixSSHKeyTest() : ScratchFolderTest("harbix-sshkey") {}
  void SetUp() override {
    ScratchFolderTest::SetUp();
    m_root = root_;
    Env().SetEnv("TEMP", m_root + "/temp");
    Env().SetEnv("XDG_DATA_HOME", m_root + "/data");
    std::string error;
    ASSERT_TRUE(CreateWorkDir(&error)) << error;
    SetPublicKeyToolPath("");
  }

  // A public-key tool that writes `output` into its output file and exits
  // with `exitCode`.
  void UseFakeTool(const std::string& output, int exitCode) {
    std::string data = m_root + "/tool-output";
    ASSERT_TRUE(peers::WriteWholeFile(data, output));
    std::string tool = m_root + "/fake-tool";
    ASSERT_TRUE(peers::WriteWholeFile(
        tool, "#!/bin/sh\ncat '" + data + "' > \"$2\"\nexit " + std::to_string(exitCode) + "\n", 0755));
    SetPublicKeyToolPath(tool);
  }
  std::string MakePpk(const std::string& name) {
    std::string path = m_root + "/" + name;
    EXPECT_EQ(peers::RunProgram({"/usr/bin/puttygen", "-t", "ed25519", "-C", "fleet-key", "-o", path,
                                 "--new-passphrase", "/dev/null"}),
              0);
    return path;
  }

  std::string m_root;
};

TEST_F(HarbixSSHKeyTest, ToolOutputIsReadByItsPublicKeyLine) {
  std::string key = m_root + "/_sk~0.ppk";
  ASSERT_TRUE(peers::WriteWholeFile(key, "not read by the fake tool"));
  struct Case {
    std::string output;
    int exitCode;
    std::string line;   // expected public key line, empty on failure
    std::string error;  // expected error on failure
  } cases[] = {
      {"fingerprint|x\r\npublickey|ssh-ed25519 AAAAC3Nza comment\r\n", 0, "ssh-ed25519 AAAAC3Nza comment", ""},
      {"publickey|first a\npublickey|ssh-ed25519 second c\n", 0, "ssh-ed25519 second c", ""},
      {"fingerprint|x\n", 0, "", "Unable to get pubkey string in '" + GetWorkDir() + "/_sk~0.txt'"},
      {"PublicKey|ssh-ed25519 AAAA c\n", 0, "", "Unable to get pubkey string in '" + GetWorkDir() + "/_sk~0.txt'"},
      {"publickey|ssh-ed25519 AAAA c\n", 1, "", "Unable to get public key from '" + key + "'"},
  };
  for (const Case& c : cases) {
    UseFakeTool(c.output, c.exitCode);
    std::string line, error;
    EXPECT_EQ(ExtractPublicKey(key, "", &line, &error), c.line.empty() ? 0 : 1) << c.output;
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(HarbixSSHKeyTest, LoadFailuresKeepWhatWasLearnt) {
  std::string key = m_root + "/_sk~1.ppk";
  ASSERT_TRUE(peers::WriteWholeFile(key, "x"));
  UseFakeTool("publickey|ssh-ed25519\n", 0);
  CHarbixSSHKey k(0);
  std::string error;
  EXPECT_EQ(k.LoadKeyFile(key, "", &error), 0);
  EXPECT_EQ(error, "Unable to determine key value. bad format");
  EXPECT_EQ(k.GetPrivateKeyFile(), key);
  EXPECT_EQ(k.GetAlgorithm(), "");

  SetPublicKeyToolPath(m_root + "/no-such-tool");
  CHarbixSSHKey k2(0);
  EXPECT_EQ(k2.LoadKeyFile(key, "", &error), 0);
  EXPECT_EQ(error.rfind("Unable to execute '\"" + m_root + "/no-such-tool\" \"" + key + "\" \"", 0), 0u) << error;
  std::string text;
  k2.ReadPrivateKeyText(text);
  EXPECT_EQ(text, "[Unable to read private key file]");
}

TEST_F(HarbixSSHKeyTest, RealKeyLoadsConvertsAndLogsIn) {
  std::string error;
  ASSERT_TRUE(ExtractEmbeddedTools(nullptr, 0, 0, 0, 0, RES_TOOL_KEYGEN, 0, RES_KEY_PRIVKEY, RES_KEY_PRIVKEY2, 0, 0, 0,
                                   RES_TOOL_PUBKEY, &error))
      << error;
  std::string ppk = MakePpk("_sk~2.ppk");
  CHarbixSSHKey key(0);
  ASSERT_EQ(key.LoadKeyFile(ppk, "", &error), 1) << error;
  EXPECT_EQ(key.GetAlgorithm(), "ssh-ed25519");
  EXPECT_EQ(key.IsEd25519OrEcdsa(), 1);
  std::string expected;
  ASSERT_EQ(peers::RunProgram({"/usr/bin/puttygen", ppk, "-O", "public-openssh"}, {}, &expected), 0);
  while (!expected.empty() && expected.back() == '\n') expected.pop_back();
  EXPECT_EQ(key.GetPublicKeyLine(), expected);
  std::string word = expected.substr(expected.find(' ') + 1);
  word = word.substr(0, word.find(' '));
  std::string md5;
  MD5HexOfString(word.c_str(), md5);
  EXPECT_EQ(key.GetKeyMD5(), md5);
  EXPECT_EQ(key.GetConvertedKeyFile(), m_root + "/_sk~2");
  std::string text;
  key.ReadPrivateKeyText(text);
  EXPECT_EQ(text.rfind("-----BEGIN OPENSSH PRIVATE KEY-----\n", 0), 0u);

  // A terminal that knows the public line lets the converted key in.
  HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
  peers::LinuxTerminal term;
  ASSERT_TRUE(term.Start(&error)) << error;
  ASSERT_TRUE(peers::WriteWholeFile(m_root + "/fleet.pub", key.GetPublicKeyLine() + "\n"));
  term.Authorize(m_root + "/fleet.pub");
  SetSSHKnownHostsFile(m_root + "/known_hosts");
  std::string keyUsed, output;
  ASSERT_TRUE(SSHExecCommandLine(nullptr, "127.0.0.1", term.PortText(), "root", "",
                                 {{m_root + "/missing", ""}, {key.GetConvertedKeyFile(), ""}}, &keyUsed, nullptr,
                                 "echo in", &output, &error))
      << error;
  EXPECT_EQ(output, "in\n");
  EXPECT_EQ(keyUsed, key.GetConvertedKeyFile());
}

// A key file puttygen cannot read, as a fleet server may hand one out:
// what the tool says is in the error (which the tree load logs), and
// nothing of it reaches the program's own standard error.
TEST_F(HarbixSSHKeyTest, ToolMessagesGoWithTheErrorNotToStandardError) {
  std::string error;
  ASSERT_TRUE(ExtractEmbeddedTools(nullptr, 0, 0, 0, 0, RES_TOOL_KEYGEN, 0, RES_KEY_PRIVKEY, RES_KEY_PRIVKEY2, 0, 0, 0,
                                   RES_TOOL_PUBKEY, &error))
      << error;
  const std::string key = m_root + "/_sk~4.ppk";
  ASSERT_TRUE(peers::WriteWholeFile(key, "not a key\n"));
  test_support::StandardErrorToFile standardError(m_root + "/stderr.txt");
  CHarbixSSHKey k(0);
  const int loaded = k.LoadKeyFile(key, "", &error);
  const std::string written = standardError.Stop();
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(written, "");
  const std::string expected = "Unable to get public key from '" + key + "' (puttygen: ";
  EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
  EXPECT_NE(error.find(key + "'", expected.size()), std::string::npos) << error;
  EXPECT_EQ(error.back(), ')') << error;
}

TEST_F(HarbixSSHKeyTest, AlgorithmNamesCountExactly) {
  for (const auto& [line, expected] : std::vector<std::pair<std::string, int>>{{"ssh-ed25519 AAAA c", 1},
                                                                               {"ecdsa-sha2-nistp256 AAAA c", 1},
                                                                               {"SSH-ED25519 AAAA c", 0},
                                                                               {"ssh-rsa AAAA c", 0}}) {
    UseFakeTool("publickey|" + line + "\n", 0);
    std::string key = m_root + "/_sk~3";  // no ".ppk": the conversion fails
    ASSERT_TRUE(peers::WriteWholeFile(key, "x"));
    CHarbixSSHKey k(0);
    std::string error;
    EXPECT_EQ(k.LoadKeyFile(key, "", &error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(k.GetConvertedKeyFile(), "");
    EXPECT_EQ(k.IsEd25519OrEcdsa(), expected) << line;
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
