#include "commonlib/workdir.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "commonlib/process.h"
#include "loopback.h"
#include "programs.h"
#include "scratchfolder.h"
#include "toolkitdiagnostics.h"

namespace HARBIX_TEST_FILE {

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

bool ToolsInstalled() { return access("/usr/bin/puttygen", X_OK) == 0 && access("/usr/bin/ssh-keygen", X_OK) == 0; }

// A fresh user: TEMP and the data folder inside the test's own folder.
class WorkDir : public ScratchFolderTest {
 protected:
  WorkDir() : ScratchFolderTest("workdir_test") {}
  void SetUp() override {
    ScratchFolderTest::SetUp();
    Env().SetEnv("TEMP", root_ + "/temp");
    Env().SetEnv("XDG_DATA_HOME", root_ + "/data");
    Env().SetEnv("COMPUTERNAME", "testhost");
  }
};

TEST_F(WorkDir, FirstStartWritesEveryFileAndTheSecondReusesTheKeys) {
  if (!ToolsInstalled()) GTEST_SKIP() << "puttygen or ssh-keygen is missing";
  std::ofstream(root_ + "/root.pem") << "-----BEGIN CERTIFICATE-----\nroot\n";
  ToolCertificateSources certs{root_ + "/root.pem", root_ + "/no-client.pem"};
  std::string error;
  ASSERT_TRUE(ExtractConsoleTools(nullptr, &error, &certs)) << error;

  std::string work = root_ + "/temp/HarbixWorkDir";
  EXPECT_EQ(GetWorkDir(), work);
  EXPECT_EQ(ModeOf(work), 0700u);
  for (const char* name :
       {"_xcp.~tmp", "_xsh.~tmp", "_xwsh.exe", "_wsha.exe", "_xwkg.~tmp", "_xvnc.~tmp", "_xpse.~tmp", "_gpbfp.exe"}) {
    EXPECT_TRUE(fs::is_regular_file(work + "/" + name)) << name;
    EXPECT_EQ(ModeOf(work + "/" + name), 0700u) << name;
  }
  for (const char* name : {"_xpk.ppk", "_xpk2.ppk", "_xpk", "_xpk2", "_rootcert.pem"}) {
    EXPECT_TRUE(fs::is_regular_file(work + "/" + name)) << name;
    EXPECT_EQ(ModeOf(work + "/" + name) & 077, 0u) << name;
  }
  EXPECT_FALSE(fs::exists(work + "/_clientcert.pem"));  // not configured
  EXPECT_EQ(ReadAll(work + "/_rootcert.pem"), "-----BEGIN CERTIFICATE-----\nroot\n");
  EXPECT_EQ(ReadAll(work + "/_xpk.ppk").rfind("PuTTY-User-Key-File-", 0), 0u);
  EXPECT_EQ(ReadAll(work + "/_xpk").rfind("-----BEGIN OPENSSH PRIVATE KEY-----", 0), 0u);
  EXPECT_EQ(GetPrivKeyPath(), work + "/_xpk");
  EXPECT_EQ(GetPrivKey2Path(), work + "/_xpk2");
  EXPECT_EQ(GetSshToolPath(), work + "/_xsh.~tmp");
  EXPECT_EQ(GetPubKeyToolPath(), work + "/_gpbfp.exe");

  std::string keys = root_ + "/data/harbix/keys";
  EXPECT_EQ(ModeOf(keys), 0700u);
  EXPECT_EQ(ModeOf(keys + "/console_key1"), 0600u);
  std::string key1 = ReadAll(keys + "/console_key1");
  std::string key2 = ReadAll(keys + "/console_key2");
  EXPECT_NE(key1, key2);
  // The converted key is the per-installation key itself.
  EXPECT_EQ(ReadAll(keys + "/console_key1.pub").substr(0, 80).rfind("ssh-ed25519 ", 0), 0u);

  ASSERT_TRUE(ExtractConsoleTools(nullptr, &error, &certs)) << error;
  EXPECT_EQ(ReadAll(keys + "/console_key1"), key1);
  EXPECT_EQ(ReadAll(keys + "/console_key2"), key2);
}

// Which file a path names now: a conversion makes new files, renamed into
// place.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino};
}

// The public key ("type base64") that the program prints first, or "".
std::string PrintedPublicKey(const std::vector<std::string>& program, const std::string& outputFile) {
  if (test_support::RunProgramToFile(program, outputFile, "/dev/null") != 0) return "";
  const std::string out = ReadAll(outputFile);
  return out.substr(0, out.find_first_of(" \n", out.find(' ') + 1));
}

// A start finds the converted keys as the last one left them and converts
// nothing; a key form that is missing or changed, or a key file that
// changed, is converted again, the other key's forms left as they are.
TEST_F(WorkDir, AStartConvertsOnlyWhatChanged) {
  if (!ToolsInstalled()) GTEST_SKIP() << "puttygen or ssh-keygen is missing";
  std::string error;
  ASSERT_TRUE(ExtractConsoleTools(nullptr, &error)) << error;
  const std::string work = root_ + "/temp/HarbixWorkDir", keys = root_ + "/data/harbix/keys";
  const std::string forms[2][2] = {{work + "/_xpk.ppk", work + "/_xpk"}, {work + "/_xpk2.ppk", work + "/_xpk2"}};
  auto identities = [&](int key) { return std::pair{IdentityOf(forms[key][0]), IdentityOf(forms[key][1])}; };

  const struct {
    const char* name;
    int key;  // the key whose forms are made again; -1: none
    std::function<void()> change;
  } cases[] = {
      {"nothing changed", -1, [] {}},
      {"key file 1 replaced by another key", 0,
       [&] {
         std::filesystem::remove(keys + "/console_key1");
         ASSERT_EQ(test_support::RunProgram(
                       {"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", keys + "/console_key1"}),
                   0);
       }},
      {"PuTTY form of key 2 missing", 1, [&] { std::filesystem::remove(forms[1][0]); }},
      {"OpenSSH form of key 1 damaged", 0, [&] { std::ofstream(forms[0][1], std::ios::app) << "x"; }},
      {"record of key 2 missing", 1, [&] { std::filesystem::remove(forms[1][0] + ".digests"); }},
  };
  // A second link to every form keeps its inode in use through the case: a
  // form removed and made again could otherwise get the number back.
  const std::string held = root_ + "/held";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(held);
    std::filesystem::create_directory(held);
    for (int key = 0; key < 2; ++key)
      for (int form = 0; form < 2; ++form)
        ASSERT_EQ(::link(forms[key][form].c_str(), (held + "/" + std::to_string(key) + std::to_string(form)).c_str()),
                  0)
            << forms[key][form];
    const auto before = std::array{identities(0), identities(1)};
    c.change();
    ASSERT_TRUE(ExtractConsoleTools(nullptr, &error)) << error;
    for (int key = 0; key < 2; ++key) {
      const auto now = identities(key);
      if (key == c.key) {
        EXPECT_NE(now.first, before[key].first) << key;
        EXPECT_NE(now.second, before[key].second) << key;
      } else {
        EXPECT_EQ(now, before[key]) << key;
      }
      for (const std::string& form : forms[key]) EXPECT_EQ(ModeOf(form), 0600u) << form;
      EXPECT_EQ(ModeOf(forms[key][0] + ".digests"), 0600u);
      // Each form holds the key file's key.
      const std::string keyFile = keys + "/console_key" + std::to_string(key + 1), out = root_ + "/public.txt";
      const std::string expected = PrintedPublicKey({"/usr/bin/ssh-keygen", "-y", "-f", keyFile}, out);
      EXPECT_NE(expected, "");
      EXPECT_EQ(PrintedPublicKey({"/usr/bin/ssh-keygen", "-y", "-f", forms[key][1]}, out), expected) << key;
      EXPECT_EQ(PrintedPublicKey({"/usr/bin/puttygen", forms[key][0], "-O", "public-openssh"}, out), expected) << key;
    }
    EXPECT_EQ(GetPrivKeyPath(), forms[0][1]);
    EXPECT_EQ(GetPrivKey2Path(), forms[1][1]);
  }
  // Nothing of a conversion is left behind under a name of its own.
  for (const auto& entry : std::filesystem::directory_iterator(work))
    EXPECT_EQ(entry.path().filename().string().find(".new"), std::string::npos) << entry.path();
}

TEST_F(WorkDir, ThePublicKeyToolWritesTheKeyLine) {
  if (!ToolsInstalled()) GTEST_SKIP() << "puttygen or ssh-keygen is missing";
  std::string error;
  ASSERT_TRUE(ExtractConsoleTools(nullptr, &error)) << error;
  std::string out = root_ + "/pub.txt";
  DWORD exitCode = 1;
  ASSERT_TRUE(RunCommandLine("\"" + GetPubKeyToolPath() + "\" \"" + GetPrivKeyPpkPath() + "\" \"" + out + "\"", nullptr,
                             TRUE, SW_HIDE, &exitCode));
  EXPECT_EQ(exitCode, 0u);
  std::string text = ReadAll(out);
  std::string pub = ReadAll(root_ + "/data/harbix/keys/console_key1.pub");
  std::string keyWords = pub.substr(0, pub.find(' ', pub.find(' ') + 1));
  EXPECT_EQ(text.rfind("publickey|" + keyWords, 0), 0u) << text;
  EXPECT_NE(text.find("\nfingerprint|"), std::string::npos);
}

TEST_F(WorkDir, APlantedSymbolicLinkStopsTheStart) {
  fs::create_directories(root_ + "/temp");
  fs::create_directories(root_ + "/elsewhere");
  fs::create_directory_symlink(root_ + "/elsewhere", root_ + "/temp/HarbixWorkDir");
  std::string error;
  EXPECT_FALSE(ExtractConsoleTools(nullptr, &error));
  EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_empty(root_ + "/elsewhere"));
  EXPECT_FALSE(fs::exists(root_ + "/data/harbix/keys/console_key1"));
}

TEST_F(WorkDir, AFolderOfAnotherUserStopsTheStart) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  std::string work = root_ + "/temp/HarbixWorkDir";
  fs::create_directories(work);
  ASSERT_EQ(chown(work.c_str(), 65534, 65534), 0);
  chmod(work.c_str(), 0777);
  std::string error;
  EXPECT_FALSE(ExtractConsoleTools(nullptr, &error));
  EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_empty(work));
  EXPECT_EQ(ModeOf(work), 0777u);
}

TEST_F(WorkDir, AKeyFolderLinkIsRefused) {
  fs::create_directories(root_ + "/data/harbix");
  fs::create_directories(root_ + "/other");
  fs::create_directory_symlink(root_ + "/other", root_ + "/data/harbix/keys");
  std::string error;
  EXPECT_FALSE(EnsureConsoleKeys(nullptr, &error));
  EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_empty(root_ + "/other"));
}

TEST_F(WorkDir, ConversionRules) {
  if (!ToolsInstalled()) GTEST_SKIP() << "puttygen or ssh-keygen is missing";
  std::string error;
  ASSERT_TRUE(ExtractConsoleTools(nullptr, &error)) << error;
  // A capital ending is no ".ppk": FALSE without a text.
  fs::copy_file(GetPrivKeyPpkPath(), root_ + "/k.PPK");
  std::string target = "unchanged", text = "untouched";
  EXPECT_FALSE(ConvertPpkKeyFile(root_ + "/k.PPK", target, &text));
  EXPECT_EQ(target, "unchanged");
  EXPECT_EQ(text, "untouched");
  // A file that is no key leaves no converted file; what the tool said is
  // in the error, not on the program's own standard error.
  std::ofstream(root_ + "/bad.ppk") << "not a key";
  test_support::StandardErrorToFile standardError(root_ + "/stderr.txt");
  EXPECT_FALSE(ConvertPpkKeyFile(root_ + "/bad.ppk", target, &text));
  EXPECT_EQ(standardError.Stop(), "");
  const std::string expected = "Unable to convert '" + root_ + "/bad.ppk' to '" + root_ + "/bad' (puttygen: ";
  EXPECT_EQ(text.substr(0, expected.size()), expected) << text;
  EXPECT_NE(text.find(root_ + "/bad.ppk", expected.size()), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(root_ + "/bad"));
  // A good one converts beside itself; a stale old target is removed first.
  fs::copy_file(GetPrivKeyPpkPath(), root_ + "/good.ppk");
  std::ofstream(root_ + "/stale") << "old";
  target = root_ + "/stale";
  ASSERT_TRUE(ConvertPpkKeyFile(root_ + "/good.ppk", target, &text));
  EXPECT_EQ(target, root_ + "/good");
  EXPECT_FALSE(fs::exists(root_ + "/stale"));
}

TEST_F(WorkDir, ExtractResourceFileErrors) {
  std::string error;
  EXPECT_FALSE(ExtractResourceFile(nullptr, 4242, root_ + "/x", &error));
  EXPECT_EQ(error.rfind("Unable to load resource for '" + root_ + "/x'", 0), 0u) << error;
  EXPECT_FALSE(ExtractResourceFile(nullptr, RES_TOOL_SCP, root_ + "/no/such/x", &error));
  EXPECT_EQ(error.rfind("Unable to create file '" + root_ + "/no/such/x'", 0), 0u) << error;
  // Never through a link.
  std::ofstream(root_ + "/target") << "keep";
  fs::create_symlink(root_ + "/target", root_ + "/link");
  EXPECT_FALSE(ExtractResourceFile(nullptr, RES_TOOL_SCP, root_ + "/link", &error));
  EXPECT_EQ(ReadAll(root_ + "/target"), "keep");
  EXPECT_FALSE(IsPsExecAvailable());
}

// A real OpenSSH server on a free loopback port that authorises the
// console's first public key.
TEST_F(WorkDir, TheConvertedKeyLogsInToAnOpenSshServer) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run sshd";
  if (access("/usr/sbin/sshd", X_OK) != 0 || access("/usr/bin/ssh", X_OK) != 0)
    GTEST_SKIP() << "sshd or ssh is missing";
  if (!ToolsInstalled()) GTEST_SKIP() << "puttygen or ssh-keygen is missing";
  std::string error;
  ASSERT_TRUE(ExtractConsoleTools(nullptr, &error)) << error;

  std::string sshd = root_ + "/sshd";
  fs::create_directories(sshd);
  DWORD exitCode = 1;
  ASSERT_TRUE(RunCommandLine("/usr/bin/ssh-keygen -q -t ed25519 -N \"\" -f \"" + sshd + "/host_key\"", nullptr, TRUE,
                             SW_HIDE, &exitCode));
  ASSERT_EQ(exitCode, 0u);
  fs::copy_file(root_ + "/data/harbix/keys/console_key1.pub", sshd + "/authorized_keys");

  const int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  sockaddr_in addr = LoopbackAddress(static_cast<std::uint16_t>(port));

  std::ofstream(sshd + "/sshd_config") << "Port " << port << "\nListenAddress 127.0.0.1\n"
                                       << "HostKey " << sshd << "/host_key\n"
                                       << "AuthorizedKeysFile " << sshd << "/authorized_keys\n"
                                       << "PidFile none\nStrictModes no\nPermitRootLogin prohibit-password\n"
                                       << "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                                       << "UsePAM no\n";
  fs::create_directories("/run/sshd");
  pid_t server = fork();
  ASSERT_GE(server, 0);
  if (server == 0) {
    execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", (sshd + "/sshd_config").c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait until it listens (bounded number of tries).
  bool listening = false;
  for (int i = 0; i < 200 && !listening && waitpid(server, nullptr, WNOHANG) == 0; ++i) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    listening = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(s);
    if (!listening) usleep(50000);
  }
  std::string command = "/usr/bin/ssh -i \"" + GetPrivKeyPath() +
                        "\" -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o BatchMode=yes"
                        " -o IdentitiesOnly=yes -o ConnectTimeout=20 -p " +
                        std::to_string(port) + " root@127.0.0.1 true";
  exitCode = 1;
  bool started = listening && RunCommandLine(command, nullptr, TRUE, SW_HIDE, &exitCode);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  ASSERT_TRUE(listening) << "sshd did not start";
  ASSERT_TRUE(started);
  EXPECT_EQ(exitCode, 0u);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
