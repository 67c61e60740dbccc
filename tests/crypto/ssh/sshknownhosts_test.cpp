#include "crypto/ssh/sshknownhosts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/peers/linux_terminal.h"

namespace HARBIX_TEST_FILE {

namespace {

class SSHKnownHostsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = peers::MakeTempFolder("harbix-knownhosts");
    ASSERT_FALSE(m_folder.empty());
    m_file = m_folder + "/sub/known_hosts";
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }
  std::string m_folder;
  std::string m_file;
};

TEST_F(SSHKnownHostsTest, FirstContactRecordsThenMatchesAndDetectsChange) {
  const std::string keyA(
      "\0\0\0\x0bssh-ed25519\0\0\0\x20"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
      51);
  const std::string keyB(
      "\0\0\0\x0bssh-ed25519\0\0\0\x20"
      "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
      51);
  std::string pinned, error;
  EXPECT_EQ(CheckSSHHostKey(m_file, "00:11:22:33:44:55/10.0.0.5", "ssh-ed25519", keyA, &pinned, &error),
            SSHHostKeyCheck::Recorded)
      << error;
  struct stat st {};
  ASSERT_EQ(stat(m_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((m_folder + "/sub").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  EXPECT_EQ(CheckSSHHostKey(m_file, "00:11:22:33:44:55/10.0.0.5", "ssh-ed25519", keyA, &pinned, &error),
            SSHHostKeyCheck::Matched);
  // Another terminal has its own pin.
  EXPECT_EQ(CheckSSHHostKey(m_file, "other", "ssh-ed25519", keyB, &pinned, &error), SSHHostKeyCheck::Recorded);
  EXPECT_EQ(CheckSSHHostKey(m_file, "00:11:22:33:44:55/10.0.0.5", "ssh-ed25519", keyB, &pinned, &error),
            SSHHostKeyCheck::Changed);
  EXPECT_EQ(pinned, keyA);

  ASSERT_TRUE(AcceptSSHHostKey(m_file, "00:11:22:33:44:55/10.0.0.5", "ssh-ed25519", keyB, &error)) << error;
  EXPECT_EQ(CheckSSHHostKey(m_file, "00:11:22:33:44:55/10.0.0.5", "ssh-ed25519", keyB, &pinned, &error),
            SSHHostKeyCheck::Matched);
  EXPECT_EQ(CheckSSHHostKey(m_file, "other", "ssh-ed25519", keyB, &pinned, &error), SSHHostKeyCheck::Matched);

  ASSERT_TRUE(ForgetSSHHostKey(m_file, "other", &error));
  EXPECT_EQ(CheckSSHHostKey(m_file, "other", "ssh-ed25519", keyA, &pinned, &error), SSHHostKeyCheck::Recorded);
}

TEST_F(SSHKnownHostsTest, UnreadableFileOrBadNameFailsClosed) {
  std::string error;
  EXPECT_EQ(CheckSSHHostKey(m_file, "has space", "ssh-ed25519", "x", nullptr, &error), SSHHostKeyCheck::Failed);
  EXPECT_NE(error.find("has space"), std::string::npos);
  // A folder where the file should be: nothing can be pinned, the check fails.
  std::filesystem::create_directories(m_file);
  error.clear();
  EXPECT_EQ(CheckSSHHostKey(m_file, "t", "ssh-ed25519", "x", nullptr, &error), SSHHostKeyCheck::Failed);
  EXPECT_EQ(error, "Unable to write known hosts file '" + m_file + "' (Is a directory)");
}

TEST_F(SSHKnownHostsTest, FingerprintIsOpenSSHForm) {
  // ssh-keygen prints the same text for the same key.
  std::string key = peers::MakeTempFolder("harbix-fp") + "/k";
  ASSERT_EQ(peers::RunProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key}), 0);
  std::string line = peers::ReadWholeFile(key + ".pub");
  std::string b64 = line.substr(line.find(' ') + 1);
  b64 = b64.substr(0, b64.find(' '));
  std::string blob;
  {
    std::string decoded;
    ASSERT_EQ(peers::RunProgram({"/usr/bin/openssl", "base64", "-d", "-A"}, b64, &decoded), 0);
    blob = decoded;
  }
  std::string printed;
  ASSERT_EQ(peers::RunProgram({"/usr/bin/ssh-keygen", "-l", "-E", "sha256", "-f", key + ".pub"}, {}, &printed), 0);
  EXPECT_NE(printed.find(SSHHostKeyFingerprint(blob)), std::string::npos) << printed;
  std::filesystem::remove_all(std::filesystem::path(key).parent_path());
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
