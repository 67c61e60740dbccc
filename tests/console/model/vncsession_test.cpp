// The VNC viewer's session file of a terminal: address, port, proxy or
// gateway lines, the password line, the folder and the file's privacy.
#include "console/model/vncsession.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "crypto/des.h"
#include "model_test_util.h"
#include "tests/support/textfiles.h"

namespace HARBIX_TEST_FILE {

namespace {

// These 26 lines are expected in every session file, whatever the terminal's connection is. The
// test compares them in this order, so a reordered line counts as a difference.
const std::vector<std::string> kOptionLines = {
    "use_encoding_0=1",     "use_encoding_1=1", "use_encoding_2=1",
    "use_encoding_3=0",     "use_encoding_4=1", "use_encoding_5=1",
    "use_encoding_6=1",     "use_encoding_7=1", "use_encoding_8=1",
    "preferred_encoding=5", "restricted=0",     "viewonly=0",
    "fullscreen=0",         "8bit=1",           "shared=1",
    "swapmouse=0",          "belldeiconify=0",  "emulate3=1",
    "emulate3timeout=100",  "emulate3fuzz=4",   "disableclipboard=0",
    "localcursor=1",        "scale_den=1",      "scale_num=1",
    "cursorshape=0",        "noremotecursor=0",
};

// The colons of the hardware address become dashes in the session file's name. The folders are
// created here because SaveVNCSession gives an empty path without them. Each caller has a
// TempEnvironment in place first.
std::unique_ptr<CConfigurationTerminalLinux> MakeTerminal(const std::string& connectAddress) {
  auto terminal = std::make_unique<CConfigurationTerminalLinux>(
      1, "T1", "00:11:22:33:44:55", "", "", inet_addr("192.168.1.10"), 0, 0, inet_addr("255.255.255.0"), 0, 0,
      connectAddress, 22, "SN1", 0, 6, 2);
  terminal->CreateTerminalDirs();
  return terminal;
}

using test_text::CrLfLines;
using test_text::ReadFile;

// Uses the program's own encoder, so the session cases check that the line holds its result; the
// form of that result has a test of its own below.
std::string Encoded(const std::string& password) {
  std::string out;
  CVNCPassword().Encode(password, out);
  return out;
}

// One row of input and expected output. The four proxy texts are, in order, the VNC proxy's host
// and port and the gateway's host and port.
struct SessionCase {
  const char* name;
  std::string connectAddress;
  CVNCSessionProxies proxies;
  std::string password;
  // With 1 the password line is left out of the file even though a password is configured.
  int passwordChanged;
  // The entry "password" is a placeholder, which the test replaces with the full line holding the
  // encoded value.
  std::vector<std::string> connection;  // lines after "[connection]"
  // Stands for two results: the flag SaveVNCSession hands back and the "UseProxy=1" line.
  bool useProxy;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of SessionCase. Failure messages then show the case's name instead of the raw bytes of the
// struct.
void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.name; }

class VNCSessionFile : public ::testing::TestWithParam<SessionCase> {
 protected:
  model_test::TempEnvironment env_;
};

TEST_P(VNCSessionFile, HoldsTheConnectionLinesAndTheFixedOptions) {
  const SessionCase& c = GetParam();
  auto terminal = MakeTerminal(c.connectAddress);
  // For an empty password the value is not set at all, which is the state of a terminal that was
  // never given one.
  if (!c.password.empty()) SetConfigValue(*terminal, "network", "vncpasswd", c.password);
  terminal->m_vncPasswordChanged = c.passwordChanged;

  // Starts as the opposite of the expected value, so the check fails if SaveVNCSession does not
  // write it.
  bool usesProxy = !c.useProxy;
  const std::string path = SaveVNCSession(*terminal, c.proxies, &usesProxy);
  ASSERT_EQ(path, terminal->GetTerminalDir() + "/PV_00-11-22-33-44-55.vnc");
  EXPECT_EQ(usesProxy, c.useProxy);

  // "UseProxy=1" belongs to the options, directly after their heading and before the fixed lines.
  std::vector<std::string> expected = {"[connection]"};
  for (const std::string& line : c.connection)
    expected.push_back(line == "password" ? "password=" + Encoded(c.password) : line);
  expected.push_back("[options]");
  if (c.useProxy) expected.push_back("UseProxy=1");
  expected.insert(expected.end(), kOptionLines.begin(), kOptionLines.end());
  // Whole lists are compared, so a missing, added or moved line fails.
  EXPECT_EQ(CrLfLines(ReadFile(path)), expected);
}

// The connect address decides the rest. When it is set, it becomes the host in upper case with its
// colon turned into a dot ("ab:cd" gives "AB.CD"), and the gateway pair is used even if empty,
// which yields bare "proxyhost=" and "proxyport=" lines. When it is empty, the host is the
// terminal's IP address, the VNC proxy pair is used if given, and the gateway pair is ignored. The
// port stays 5900 in each case.
INSTANTIATE_TEST_SUITE_P(
    Cases, VNCSessionFile,
    ::testing::Values(
        SessionCase{"DirectNoPassword", "", {}, "", 0, {"host=192.168.1.10", "port=5900"}, false},
        SessionCase{"GatewayUpperCasedAddress",
                    "ab:cd",
                    {"", "", "10.0.0.9", "5500"},
                    "",
                    0,
                    {"host=AB.CD", "port=5900", "proxyhost=10.0.0.9", "proxyport=5500"},
                    true},
        SessionCase{"ConnectAddressWithoutGatewayHost",
                    "ab:cd",
                    {"10.1.1.1", "5901", "", ""},
                    "",
                    0,
                    {"host=AB.CD", "port=5900", "proxyhost=", "proxyport="},
                    true},
        SessionCase{"VNCProxy",
                    "",
                    {"10.1.1.1", "5901", "10.0.0.9", "5500"},
                    "",
                    0,
                    {"host=192.168.1.10", "port=5900", "proxyhost=10.1.1.1", "proxyport=5901"},
                    true},
        SessionCase{"Password", "", {}, "s3cret", 0, {"host=192.168.1.10", "port=5900", "password"}, false},
        SessionCase{"PasswordChangedNotYetSent", "", {}, "s3cret", 1, {"host=192.168.1.10", "port=5900"}, false}),
    [](const ::testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

TEST(VNCSession, PasswordLineIsSixteenHexDigits) {
  model_test::TempEnvironment env;
  const std::string encoded = Encoded("s3cret");
  // Sixteen digits are eight bytes, one DES block, although "s3cret" has just six characters.
  ASSERT_EQ(encoded.size(), 16u);
  EXPECT_EQ(encoded.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(VNCSession, FileIsPrivateAndAnOldOneIsTruncated) {
  model_test::TempEnvironment env;
  auto terminal = MakeTerminal("");
  const std::string path = terminal->GetTerminalDir() + "/PV_00-11-22-33-44-55.vnc";
  {
    // The old file is longer than the new one, so without truncation some of its x characters
    // would remain at the end.
    std::ofstream old(path);
    old << std::string(5000, 'x');
  }
  // The mode passed when opening a file counts only for a new one, so this existing file must have
  // its 0644 tightened explicitly.
  chmod(path.c_str(), 0644);
  ASSERT_EQ(SaveVNCSession(*terminal, {}), path);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits together with the set-id and sticky
  // bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // No line of a direct session contains the letter x. A session with a proxy would, in "UseProxy"
  // and "proxyhost".
  EXPECT_EQ(ReadFile(path).find('x'), std::string::npos);
  ASSERT_EQ(stat(terminal->GetTerminalDir().c_str(), &st), 0);
  // The group and other users must have no rights on the terminal's folder either.
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(VNCSession, LinkAtTheFilePlaceIsNotFollowed) {
  model_test::TempEnvironment env;
  auto terminal = MakeTerminal("");
  const std::string target = std::string(getenv("TEMP")) + "/elsewhere";
  // The temporary stream closes at the end of the statement, so "keep" is on disk before the link
  // is made.
  std::ofstream(target) << "keep";
  const std::string path = terminal->GetTerminalDir() + "/PV_00-11-22-33-44-55.vnc";
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  // The save is refused with an empty path, and the target must be neither truncated nor
  // overwritten.
  EXPECT_EQ(SaveVNCSession(*terminal, {}), "");
  EXPECT_EQ(ReadFile(target), "keep");
}

TEST(VNCSession, WindowsTerminalWritesIntoTemp) {
  model_test::TempEnvironment env;
  // No folder is created for this terminal: its session goes straight into TEMP, under a name
  // built the same way from the hardware address.
  CConfigurationTerminalWindows terminal(2, "W1", "00:11:22:33:44:66", "", "", inet_addr("192.168.1.11"), 0, 0,
                                         inet_addr("255.255.255.0"), 0, 0, 4000, WINDOWS_TERMINAL_MODEL, 10, 0);
  const std::string path = SaveVNCSession(terminal, {});
  EXPECT_EQ(path, std::string(getenv("TEMP")) + "/PV_00-11-22-33-44-66.vnc");
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(VNCSession, MissingFolderGivesAnEmptyPath) {
  model_test::TempEnvironment env;
  // CreateTerminalDirs is left out on purpose. SaveVNCSession does not create the folder itself
  // and reports the failure through its empty result.
  CConfigurationTerminalLinux terminal(1, "T1", "00:11:22:33:44:77", "", "", inet_addr("192.168.1.10"), 0, 0,
                                       inet_addr("255.255.255.0"), 0, 0, "", 22, "SN1", 0, 6, 2);
  EXPECT_EQ(SaveVNCSession(terminal, {}), "");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
