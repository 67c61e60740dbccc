// Agent installation without an agent: the generated script run with
// stand-in tools that record what they were given, the outcome parser, and
// the real impacket tools against a refused connection on 127.0.0.1.
#include "console/operations/agentinstall.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commonlib/workdir.h"
#include "operations_test_util.h"
#include "tests/peers/linux_terminal.h"
#include "tests/support/loopback.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;

// Mixes a single quote, double quotes, spaces and a command substitution, so any step that let a
// shell expand or re-quote it would change the line compared in the password check below. The leak
// checks search only for "S3cr", the part before the first quote, so they also match a copy whose
// quotes were escaped.
constexpr const char* kPassword = "S3cr'et \"pw\" $(x)";

// A request that passes validation; the tests change single fields of it. The folder and the local
// path both contain spaces, so quoting is exercised. The tool fields are left at their defaults.
CAgentInstallRequest Request() {
  CAgentInstallRequest r;
  r.address = "127.0.0.1";
  r.folder = "C:\\Program Files\\Qel Agent";
  r.user = "DOMAIN\\admin";
  r.localAgentPath = "/tmp/agent dir/QelTermAgentSvc.exe";
  return r;
}

TEST(AgentInstall, ShareForm) {
  // The drive colon becomes the administrative share "C$" behind one backslash, and the rest of
  // the path, spaces included, is kept as it is.
  EXPECT_EQ(AgentShareForm("C:\\Program Files\\X"), "\\C$\\Program Files\\X");
  const CAgentInstallFiles f = AgentInstallFiles("/w", "10.0.0.1");
  EXPECT_EQ(f.script, "/w/QelTermAgentUpdate/UpdateAgent_AgentLess-10.0.0.1.sh");
  EXPECT_EQ(f.error, "/w/QelTermAgentUpdate/UpdateAgent_AgentLess-10.0.0.1.err");
}

TEST(AgentInstall, UnsafeValuesAreRefused) {
  struct Case {
    const char* name;
    // Each lambda captures nothing, so it converts to a plain function pointer, and it breaks
    // exactly one field. A refusal can then be blamed on that field alone.
    void (*change)(CAgentInstallRequest&);
    const char* error;
  } cases[] = {
      {"address", [](CAgentInstallRequest& r) { r.address = "1.2.3.4;reboot"; }, "invalid terminal address"},
      {"address as an option", [](CAgentInstallRequest& r) { r.address = "-h"; }, "invalid terminal address"},
      {"user with '@'", [](CAgentInstallRequest& r) { r.user = "a@b"; }, "invalid user name"},
      {"user with a quote", [](CAgentInstallRequest& r) { r.user = "a'b"; }, "invalid user name"},
      {"folder without drive", [](CAgentInstallRequest& r) { r.folder = "\\x"; }, "invalid installation folder"},
      {"folder with a line break", [](CAgentInstallRequest& r) { r.folder = "C:\\a\nput x"; },
       "invalid installation folder"},
      {"folder going up", [](CAgentInstallRequest& r) { r.folder = "C:\\a\\..\\Windows"; },
       "invalid installation folder"},
  };
  for (const Case& c : cases) {
    CAgentInstallRequest r = Request();
    c.change(r);
    std::string script, error;
    EXPECT_FALSE(BuildAgentInstallScript(r, AgentInstallFiles("/w", "x"), script, &error)) << c.name;
    // rfind with position 0 is a "starts with" test: it gives 0 on a match at the front and npos
    // otherwise, so the message may carry more text after the expected prefix.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << ": " << error;
  }
}

// The second case has a "[-]" line and still counts as success, while the third adds an
// INSTALL_ERROR line and fails. Tool noise alone must not fail an installation.
TEST(AgentInstall, OutcomeTable) {
  ops_test::TempEnvironment env;
  const std::string file = env.Temp() + "/x.err";
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
    bool ok;
  } cases[] = {
      {"no error file", nullptr, true},
      {"tool warnings only", "GetPassWarning: Can not control echo\n[-] share not found\n", true},
      {"a failed step", "[-] Connection refused\nINSTALL_ERROR: Connect to terminal error 1\n", false},
  };
  for (const Case& c : cases) {
    // Clears what the previous case wrote, so a nullptr case really runs without a file. Removing
    // an absent file is not an error.
    fs::remove(file);
    if (c.content) {
      ASSERT_TRUE(peers::WriteWholeFile(file, c.content));
    }
    std::string error;
    EXPECT_EQ(ParseAgentInstallOutcome(file, &error), c.ok) << c.name;
    if (!c.ok) {
      // The whole file comes back as the error text, with each "\n" turned into "\r\n".
      EXPECT_EQ(error, "[-] Connection refused\r\nINSTALL_ERROR: Connect to terminal error 1\r\n");
    }
  }
}

// The tools are stand-ins (run by /bin/sh) that record their arguments and
// the password line they read; they fail when asked to by a marker file.
class AgentInstallRun : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for every test, so the recordings and the fail-* markers start
  // out empty each time.
  void SetUp() override {
    folder_ = env_.Temp() + "/tools";
    fs::create_directories(folder_);
    // The call is recorded before the markers are looked at, so a failing call still shows up in
    // "calls". A file passed with -file is copied there too, indented by two spaces; the sed
    // pattern takes its path up to the first space. A marker's content is matched as a substring
    // of the arguments, and a match prints a "[-]" line but exits 0, so the failure shows only in
    // the output. With no markers the glob stays literal and the -e test skips it.
    const std::string tool =
        "IFS= read -r pw\n"
        "printf '%s\\n' \"$(basename \"$0\") $*\" >>'" +
        folder_ +
        "/calls'\n"
        "printf '%s\\n' \"$pw\" >>'" +
        folder_ +
        "/passwords'\n"
        "case \"$*\" in *-file*) sed 's/^/  /' \"$(echo \"$*\" | sed 's/.*-file \\([^ ]*\\).*/\\1/')\" >>'" +
        folder_ +
        "/calls';; esac\n"
        "for f in '" +
        folder_ +
        "'/fail-*; do\n"
        "  [ -e \"$f\" ] || continue\n"
        "  case \"$*\" in *\"$(cat \"$f\")\"*) echo '[-] stand-in failure'; exit 0;; esac\n"
        "done\n"
        "echo '[*] done'\n";
    ASSERT_TRUE(peers::WriteWholeFile(folder_ + "/psexec.py", tool, 0755));
    ASSERT_TRUE(peers::WriteWholeFile(folder_ + "/smbclient.py", tool, 0755));
    request_ = Request();
    // The shell takes the place of the Python interpreter, which is why shell text works in files
    // named *.py.
    request_.python = "/bin/sh";
    request_.psexecTool = folder_ + "/psexec.py";
    request_.smbClientTool = folder_ + "/smbclient.py";
  }
  std::string Read(const std::string& name) { return peers::ReadWholeFile(folder_ + "/" + name); }
  // Worked out anew on each call from the work directory and the address, so it matches a run only
  // while both stay unchanged.
  CAgentInstallFiles Files() { return AgentInstallFiles(GetWorkDir(), request_.address); }

  ops_test::TempEnvironment env_;
  std::string folder_;
  CAgentInstallRequest request_;
};

TEST_F(AgentInstallRun, StepsRunInOrderAndThePasswordStaysOutOfFilesAndArguments) {
  std::string error;
  ASSERT_TRUE(InstallAgentWithoutAgent(request_, kPassword, &error)) << error;
  const std::string calls = Read("calls");
  // The user went in as DOMAIN\admin and must reach the tools as DOMAIN/admin.
  const std::string expectedStart = "smbclient.py -port 445 -file " + Files().smbCommands + " DOMAIN/admin@127.0.0.1";
  EXPECT_EQ(calls.rfind(expectedStart, 0), 0u) << calls;
  for (const char* step : {"\" -stop", "cd \\Program Files\\Qel Agent", "put /tmp/agent dir/QelTermAgentSvc.exe",
                           "\" -install", "\" -start", "\" -status"})
    EXPECT_NE(calls.find(step), std::string::npos) << step << "\n" << calls;
  EXPECT_LT(calls.find("-install"), calls.find("-start"));
  // The quotes around the program path are part of the recorded argument itself, which keeps the
  // space in "Program Files" from splitting the remote command.
  EXPECT_NE(
      calls.find("psexec.py -port 445 DOMAIN/admin@127.0.0.1 \"C:\\Program Files\\Qel Agent\\QelTermAgentSvc.exe\" "
                 "-install"),
      std::string::npos)
      << calls;
  // Every tool got the password on its standard input, and only there.
  std::ifstream passwords(folder_ + "/passwords");
  std::string line;
  int count = 0;
  while (std::getline(passwords, line)) {
    EXPECT_EQ(line, kPassword);
    ++count;
  }
  // Without a minimum count, an absent or empty passwords file would skip the loop and pass
  // unnoticed.
  EXPECT_GE(count, 6);
  EXPECT_EQ(calls.find("S3cr"), std::string::npos);
  for (const std::string& file : {Files().script, Files().log, Files().error})
    EXPECT_EQ(peers::ReadWholeFile(file).find("S3cr"), std::string::npos) << file;
  EXPECT_EQ(peers::ReadWholeFile(Files().error).find("INSTALL_ERROR"), std::string::npos);
  EXPECT_NE(peers::ReadWholeFile(Files().log).find("Starting agent installation..."), std::string::npos);
}

// The first failing step ends the script with its INSTALL_ERROR line; a
// failing "-stop" does not.
TEST_F(AgentInstallRun, FirstFailingStepEndsTheInstallation) {
  // The file's content selects the failing call; its name only has to start with "fail-".
  ASSERT_TRUE(peers::WriteWholeFile(folder_ + "/fail-stop", "-stop"));
  ASSERT_TRUE(peers::WriteWholeFile(folder_ + "/fail-start", "-start"));
  std::string error;
  EXPECT_FALSE(InstallAgentWithoutAgent(request_, kPassword, &error));
  EXPECT_NE(error.find("INSTALL_ERROR: Start agent error 1"), std::string::npos) << error;
  EXPECT_NE(error.find("[-] stand-in failure"), std::string::npos) << error;
  // Has to be checked before the second run, because "calls" is only ever appended to.
  EXPECT_EQ(Read("calls").find("-status"), std::string::npos);
  // A second run starts from clean outcome files.
  fs::remove(folder_ + "/fail-start");
  // The fail-stop marker is still in place, so this run also shows that a failing "-stop" alone
  // leaves the result a success.
  EXPECT_TRUE(InstallAgentWithoutAgent(request_, kPassword, &error)) << error;
  EXPECT_EQ(peers::ReadWholeFile(Files().error).find("INSTALL_ERROR"), std::string::npos);
}

TEST_F(AgentInstallRun, MissingToolNamesThePackage) {
  request_.psexecTool = folder_ + "/absent.py";
  std::string error;
  EXPECT_FALSE(InstallAgentWithoutAgent(request_, kPassword, &error));
  EXPECT_NE(error.find("python3-impacket"), std::string::npos) << error;
}

// The real tools against 127.0.0.1, where nothing answers on the SMB port.
TEST(AgentInstall, RefusedConnectionIsAClearError) {
  const CAgentInstallRequest defaults;
  if (access(defaults.psexecTool.c_str(), R_OK) != 0 || access(defaults.python.c_str(), X_OK) != 0)
    GTEST_SKIP() << "python3-impacket is not installed";
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = test_support::LoopbackAddress(445);
  // A successful connect means a real service would answer, and the refusal expected below could
  // not happen. The socket is closed before the skip, which returns from the test.
  const bool listening = connect(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(probe);
  if (listening) GTEST_SKIP() << "something listens on 127.0.0.1:445";
  ops_test::TempEnvironment env;
  CAgentInstallRequest r = Request();
  r.localAgentPath = env.Temp() + "/QelTermAgentSvc.exe";
  std::string error;
  EXPECT_FALSE(InstallAgentWithoutAgent(r, kPassword, &error));
  EXPECT_NE(error.find("INSTALL_ERROR: Connect to terminal error"), std::string::npos) << error;
  // The tool's own reason must reach the caller along with the INSTALL_ERROR line.
  EXPECT_NE(error.find("Connection refused"), std::string::npos) << error;
  EXPECT_EQ(error.find("S3cr"), std::string::npos);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
