// The Proxy and Welcome pages without a window: what the Proxy page reads
// from a terminal's configuration and writes back (checked on the
// configuration text itself, in the terminal's TCL form and in the JSON
// form), when it raises the terminal's proxy-changed flag, its enabling
// rules; the Welcome page's texts and double-click.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/tabproxyrules.h"
#include "console/ui/rules/tabwelcomerules.h"
#include "tests/console/ui/configtextdiff.h"

namespace HARBIX_TEST_FILE {

namespace {

// A Linux terminal's configuration as the terminal writes it (TCL form).
constexpr char kLinuxTcl[] = R"(# Terminal configuration
#

namespace eval basic {
    variable language en_US
    variable keyboard us
    variable preloadpkg {ssh vncserv citrix}
    variable morepkg firefox
}

namespace eval network {
    variable name T-tcl50
    variable dhcp y
    variable ip 192.168.50.22
    variable netmask 255.255.255.0
    variable sshd_port 22
    variable vncpasswd vnc-tcl50
    variable proxy_type 2
    variable proxy_http proxy.example.lan:3128
    variable proxy_ssl proxy.example.lan:3129
    variable proxy_ftp {}
    variable proxy_gopher {}
    variable proxy_socks socks.example.lan:1080
    variable proxy_except {localhost, 127.0.0.1, .example.lan}
    variable proxy_user "jdoe"
    variable proxy_password s3cr.t
    variable proxy_socks_version 5
    variable proxy_autoconfig_url {}
}

namespace eval icewm {
    variable desktopbackgroundimage /config/background_image.jpg
}

namespace eval openvpn {
    variable enabled n
    variable ca vpnca.crt
}
)";

// A Windows terminal's configuration (JSON form): the agent keeps the mode
// as a bit set, with a bit the page does not own (32).
constexpr char kWindowsJson[] = R"({
	"basic":	{
		"language":	"en_US",
		"keyboard":	"us"
	},
	"network":	{
		"name":	"W-office-12",
		"dhcp":	"y",
		"proxy_flags":	"53",
		"proxy_http":	"10.0.0.8:8080",
		"proxy_ssl":	"10.0.0.8:8080",
		"proxy_ftp":	"10.0.0.8:8080",
		"proxy_socks":	"10.0.0.8:8080",
		"proxy_except":	"*.corp.lan;<local>",
		"proxy_autoconfig_url":	"http://wpad.corp.lan/wpad.dat"
	}
})";

// A Linux terminal that never had a proxy.
constexpr char kLinuxNoProxyTcl[] = R"(namespace eval basic {
    variable language fr_FR
}

namespace eval network {
    variable name T-tcl4
    variable dhcp y
}
)";

// Builds a terminal whose configuration tree has not been read from any text. The cases marked
// "(missing)" count on this: a variable they do not set must be absent, which is a different state
// from a variable stored as an empty string.
std::unique_ptr<CConfigurationTerminal> MakeTerminal(bool linuxTerminal) {
  if (linuxTerminal)
    return std::make_unique<CConfigurationTerminalLinux>(1, "lx", "00:11:22:33:44:55", "", "", 0x0100007fu, 0, 0, 0, 0,
                                                         0, "", 22, "SN1", 5003, 5, 0);
  return std::make_unique<CConfigurationTerminalWindows>(2, "win", "00:11:22:33:44:66", "", "", 0x0100007fu, 0, 0, 0, 0,
                                                         0, 8443, WINDOWS_TERMINAL_MODEL, 10, 0);
}

// One configuration text together with how it must be read. The json flag picks the parser in
// Parse and the writer in Text, so it has to agree with the form of the text, and linuxTerminal
// decides which terminal class receives it.
struct Sample {
  const char* name;
  const char* text;
  bool linuxTerminal;
  bool json;
};
// The edit cases hold pointers to these three samples, and each test parses its own terminal from
// them, so an edit made in one test cannot reach another.
const Sample kLinux{"LinuxTcl", kLinuxTcl, true, false};
const Sample kWindows{"WindowsJson", kWindowsJson, false, true};
const Sample kLinuxNoProxy{"LinuxNoProxy", kLinuxNoProxyTcl, true, false};

// Reads a sample into a new terminal owned by the caller. The parsers report success as 1. The
// check does not stop the test, so after a failed parse the terminal is still returned and the
// reason is in the first failure printed.
std::unique_ptr<CConfigurationTerminal> Parse(const Sample& sample) {
  auto terminal = MakeTerminal(sample.linuxTerminal);
  std::string err;
  const int ok = sample.json ? SetConfigTreeFromJSON(&err, terminal->GetConfigTree(), sample.text)
                             : SetConfigTreeFromTCL(&err, terminal->GetConfigTree(), sample.text);
  EXPECT_EQ(ok, 1) << err;
  return terminal;
}

// The configuration text that a send would carry.
std::string Text(const CConfigurationTerminal& terminal, bool json) {
  std::string err;
  // The date handed to the TCL writer is a fixed one, so two texts written from the same tree
  // cannot differ by the time of writing. The byte-for-byte comparisons below need that.
  const std::string text = json ? WriteJSONConfiguration(&err, terminal.GetConfigTree(), "\n")
                                : WriteTCLConfiguration(&err, terminal.GetConfigTree(), "\n", "2026/12/14 04:00:00");
  EXPECT_FALSE(text.empty()) << err;
  return text;
}

using config_text_test::ChangedVariables;

// The label table is installed once before the first test of a suite. The port messages, the
// captions and the Welcome texts are compared with real wording, so they need it in place.
class TabProxyRulesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallLabelTable(); }
};

// ---- load ----

TEST_F(TabProxyRulesTest, LoadsLinuxTerminal) {
  auto terminal = Parse(kLinux);
  CTabProxyForm form;
  // Reset comes before Load, the same order the page uses, so that a field Load might leave alone
  // starts from a known value.
  CTabProxyRules::Reset(form);
  CTabProxyRules::Load(form, *terminal);
  EXPECT_EQ(form.mode, kTabProxyModeManual);
  EXPECT_EQ(form.http, "proxy.example.lan:3128");
  EXPECT_EQ(form.ssl, "proxy.example.lan:3129");
  // An empty pair of braces in the TCL text is an empty value, and the braces around the exception
  // list below are likewise not part of what the form shows.
  EXPECT_EQ(form.ftp, "");
  EXPECT_EQ(form.socks, "socks.example.lan:1080");
  EXPECT_EQ(form.except, "localhost, 127.0.0.1, .example.lan");
  EXPECT_EQ(form.user, "jdoe");  // stored quoted
  EXPECT_EQ(form.password, "s3cr.t");
  EXPECT_TRUE(form.socksV5);
  // The servers differ (port 3128 for HTTP, 3129 for SSL, no FTP server), so the box that means
  // one server for all must stay unchecked.
  EXPECT_FALSE(form.sameForAll);
}

TEST_F(TabProxyRulesTest, LoadsWindowsTerminal) {
  auto terminal = Parse(kWindows);
  CTabProxyForm form;
  CTabProxyRules::Reset(form);
  CTabProxyRules::Load(form, *terminal);
  // 53 = 32 | 16 | 4 | 1
  EXPECT_TRUE(form.autoDetect);
  // Of the stored 53, bit 1 checks autoDetect and bit 4 checks lanProxy. Bits 2 and 8, which
  // belong to the script and bypass boxes, are not in 53, so those two are unchecked.
  EXPECT_FALSE(form.autoConfig);
  EXPECT_TRUE(form.lanProxy);
  EXPECT_FALSE(form.bypassLocal);
  // The sample has no proxy_gopher at all, and the box is still checked. On a Linux terminal an
  // empty Gopher server is enough to uncheck it, as the second case of the same-server test shows.
  EXPECT_TRUE(form.sameForAll);
  EXPECT_EQ(form.autoConfigUrl, "http://wpad.corp.lan/wpad.dat");
  EXPECT_FALSE(form.socksV5);  // missing version reads as "Socks V4"
}

// Pins how the stored text becomes a radio. Missing, empty and non-numeric texts count as 0, which
// is Direct. Quotes and a leading blank are ignored, so "2" in quotes is Manual and " 3" is
// AutoConfig. A number outside 0 to 3, such as 7 or -1, selects no radio.
TEST_F(TabProxyRulesTest, ModeOfTheStoredType) {
  struct Case {
    const char* stored;  // nullptr: missing
    int mode;
  } cases[] = {
      {nullptr, kTabProxyModeDirect}, {"", kTabProxyModeDirect},       {"0", kTabProxyModeDirect},
      {"1", kTabProxyModeAutoDetect}, {"2", kTabProxyModeManual},      {"3", kTabProxyModeAutoConfig},
      {"abc", kTabProxyModeDirect},   {"7", kTabProxyModeNone},        {"-1", kTabProxyModeNone},
      {"\"2\"", kTabProxyModeManual}, {" 3", kTabProxyModeAutoConfig},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(missing)");
    auto terminal = MakeTerminal(true);
    // A null pointer skips the write, which keeps the missing variable apart from the empty one in
    // the next case.
    if (c.stored) SetConfigValue(*terminal, "network", "proxy_type", c.stored);
    CTabProxyForm form;
    // There is no Reset here, so the expected mode has to come from Load alone, also when the
    // variable is missing.
    CTabProxyRules::Load(form, *terminal);
    EXPECT_EQ(form.mode, c.mode);
  }
}

// The SSL, FTP, Gopher and SOCKS texts are compared with the HTTP text on a Linux terminal. One
// empty text breaks the match, five empty texts do not count as a match, and the comparison is
// case sensitive: "P:1" is not "p:1".
TEST_F(TabProxyRulesTest, SameServerForAllOnlyWhenAllFourEqualAndNotEmpty) {
  struct Case {
    const char *http, *ssl, *ftp, *gopher, *socks;
    bool same;
  } cases[] = {
      {"p:1", "p:1", "p:1", "p:1", "p:1", true},
      {"p:1", "p:1", "p:1", "", "p:1", false},
      {"", "", "", "", "", false},
      {"p:1", "P:1", "p:1", "p:1", "p:1", false},
  };
  for (const Case& c : cases) {
    auto terminal = MakeTerminal(true);
    SetConfigValue(*terminal, "network", "proxy_http", c.http);
    SetConfigValue(*terminal, "network", "proxy_ssl", c.ssl);
    SetConfigValue(*terminal, "network", "proxy_ftp", c.ftp);
    SetConfigValue(*terminal, "network", "proxy_gopher", c.gopher);
    SetConfigValue(*terminal, "network", "proxy_socks", c.socks);
    CTabProxyForm form;
    CTabProxyRules::Reset(form);
    CTabProxyRules::Load(form, *terminal);
    EXPECT_EQ(form.sameForAll, c.same) << c.http << "/" << c.ssl << "/" << c.ftp << "/" << c.gopher;
  }
}

// ---- store ----

// Load and store with nothing edited: the configuration text stays byte
// for byte what it was, and the terminal is not flagged.
TEST_F(TabProxyRulesTest, UnchangedFormLeavesTheTextByteIdentical) {
  // The three samples cover the TCL form, the JSON form and a configuration without any proxy
  // variable. In the last one a store must not create variables just because the form shows
  // defaults for them.
  for (const Sample* sample : {&kLinux, &kWindows, &kLinuxNoProxy}) {
    SCOPED_TRACE(sample->name);
    auto terminal = Parse(*sample);
    const std::string before = Text(*terminal, sample->json);
    CTabProxyForm form;
    CTabProxyRules::Reset(form);
    CTabProxyRules::Load(form, *terminal);
    // The same object is passed for both forms. Store can therefore not learn of an edit by
    // comparing its two form arguments; what it writes comes from comparing the form with the
    // values the terminal holds.
    const CTabProxyRules::StoreResult result = CTabProxyRules::Store(*terminal, form, form);
    EXPECT_TRUE(result.written.empty());
    EXPECT_FALSE(result.proxyChanged);
    // This counter on the terminal is the lasting trace of a proxy change, while
    // result.proxyChanged only tells the caller. The tests check both, because they have to agree.
    EXPECT_EQ(terminal->m_firefoxPrefsPending, 0);
    EXPECT_EQ(Text(*terminal, sample->json), before);
  }
}

// One user edit and all that it may cause. The changed set is checked twice, against the lines
// that differ in the text and against the names Store reports, so a variable written silently or
// reported without being written fails the case.
struct EditCase {
  const char* name;
  const Sample* sample;
  std::function<void(CTabProxyForm&)> edit;
  std::set<std::string> changed;  // variables whose lines change in the text
  bool proxyChanged;
  std::vector<std::pair<const char*, const char*>> values;  // stored afterwards
};

// Each case parses a new terminal, edits the loaded form, stores it and compares the texts before
// and after. A new field on the page needs a case here, as this is where a write that spills over
// into a neighbouring variable shows up.
TEST_F(TabProxyRulesTest, EachEditChangesExactlyItsKeys) {
  const std::vector<EditCase> cases = {
      {"LinuxHttp",
       &kLinux,
       [](CTabProxyForm& f) { f.http = "proxy2.example.lan:8080"; },
       {"proxy_http"},
       true,
       {{"proxy_http", "proxy2.example.lan:8080"}}},
      {"LinuxModeOnly",
       &kLinux,
       [](CTabProxyForm& f) { f.mode = kTabProxyModeDirect; },
       {"proxy_type"},
       true,
       {{"proxy_type", "0"}}},
      {"LinuxSocksV4",
       &kLinux,
       [](CTabProxyForm& f) { f.socksV5 = false; },
       {"proxy_socks_version"},
       true,
       {{"proxy_socks_version", "4"}}},
      {"LinuxPassword",
       &kLinux,
       [](CTabProxyForm& f) { f.password = "n3w pass"; },
       {"proxy_password"},
       true,
       {{"proxy_password", "n3w pass"}}},
      {"LinuxExcept",
       &kLinux,
       [](CTabProxyForm& f) { f.except = "localhost"; },
       {"proxy_except"},
       true,
       {{"proxy_except", "localhost"}, {"proxy_user", "jdoe"}}},
      {"LinuxSameForAll",
       &kLinux,
       [](CTabProxyForm& f) {
         // The box is set first and the handler called afterwards, as with a real click: the
         // handler reads the new state of the box to choose between copying and emptying. The HTTP
         // variable is not expected to change, since it is the source of the copies.
         f.sameForAll = true;
         CTabProxyRules::OnSameForAllClicked(f);
       },
       {"proxy_ssl", "proxy_ftp", "proxy_gopher", "proxy_socks"},
       true,
       {{"proxy_gopher", "proxy.example.lan:3128"}, {"proxy_socks", "proxy.example.lan:3128"}}},
      {"LinuxScript",
       &kLinux,
       [](CTabProxyForm& f) {
         // The mode and the script address are two separate variables, so this edit changes two
         // lines. The manual servers stay stored although the mode no longer uses them, which lets
         // a user switch back without typing them again.
         f.mode = kTabProxyModeAutoConfig;
         f.autoConfigUrl = "http://wpad.example.lan/proxy.pac";
       },
       {"proxy_type", "proxy_autoconfig_url"},
       true,
       {{"proxy_autoconfig_url", "http://wpad.example.lan/proxy.pac"}}},
      {"LinuxNewProxy",
       &kLinuxNoProxy,
       [](CTabProxyForm& f) {
         // The terminal starts without proxy variables, and just the two that were edited are
         // created. The fields left empty must not appear in the text as empty variables.
         f.mode = kTabProxyModeManual;
         f.http = "10.1.1.1:3128";
       },
       // The SOCKS version is missing ("Socks V4" shown) and stays so.
       {"proxy_type", "proxy_http"},
       true,
       {{"proxy_type", "2"}, {"proxy_http", "10.1.1.1:3128"}}},
      {"LinuxMissingSocksVersionChosen",
       &kLinuxNoProxy,
       [](CTabProxyForm& f) { f.socksV5 = true; },
       {"proxy_socks_version"},
       true,
       {{"proxy_socks_version", "5"}}},
      {"WindowsLanBoxOnly",
       &kWindows,
       [](CTabProxyForm& f) { f.lanProxy = false; },
       // The box alone does not flag the terminal; bit 32 stays.
       {"proxy_flags"},
       false,
       {{"proxy_flags", "49"}}},
      {"WindowsBypassAndScript",
       &kWindows,
       [](CTabProxyForm& f) {
         // 53 is 32 + 16 + 4 + 1. Unchecking autoDetect takes away 1 and leaves 52; the bypass and
         // script boxes add 8 and 2, which gives 62. Bits 32, 16 and 4 pass through unchanged.
         f.bypassLocal = true;
         f.autoConfig = true;
         f.autoDetect = false;
       },
       {"proxy_flags"},
       false,
       {{"proxy_flags", "62"}}},
      {"WindowsHttp",
       &kWindows,
       [](CTabProxyForm& f) {
         f.http = "10.0.0.9:8080";
         // Changing the field does not copy anything by itself. The page's handler has to run
         // after the edit, and it copies here because loading the sample left sameForAll checked.
         CTabProxyRules::OnHttpChanged(f);
       },
       // Same server for all: the copies reach the hidden Gopher field too.
       {"proxy_http", "proxy_ssl", "proxy_ftp", "proxy_socks", "proxy_gopher"},
       true,
       {{"proxy_flags", "53"}, {"proxy_gopher", "10.0.0.9:8080"}}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto terminal = Parse(*c.sample);
    // The text has to be taken before the store, since Store changes the terminal's tree in place.
    const std::string before = Text(*terminal, c.sample->json);
    CTabProxyForm form;
    CTabProxyRules::Reset(form);
    CTabProxyRules::Load(form, *terminal);
    c.edit(form);
    const CTabProxyRules::StoreResult result = CTabProxyRules::Store(*terminal, form, form);
    EXPECT_EQ(ChangedVariables(before, Text(*terminal, c.sample->json)), c.changed);
    // Both sides are sets, so the order in which Store reports the variables is not part of what
    // is checked here.
    EXPECT_EQ(std::set<std::string>(result.written.begin(), result.written.end()), c.changed);
    EXPECT_EQ(result.proxyChanged, c.proxyChanged);
    // The samples start with the flag at 0, so after one store it is 1 exactly when a change other
    // than the Windows boxes was written.
    EXPECT_EQ(terminal->m_firefoxPrefsPending, c.proxyChanged ? 1 : 0);
    // The values are read without quotes. In the LinuxExcept case the sample has the user name in
    // quotes, and the value expected here is the bare jdoe, which also shows that a neighbouring
    // variable survived the edit.
    for (const auto& [variable, value] : c.values)
      EXPECT_EQ(GetConfigValue(*terminal, "network", variable, 1), value) << variable;
    // A second store of the same form finds nothing left to write.
    EXPECT_TRUE(CTabProxyRules::Store(*terminal, form, form).written.empty());
  }
}

// Store sees the form as it stands at the time of the call and keeps no record of the steps that
// led there. A text typed and then restored is therefore equal to the stored one, and the terminal
// must not be flagged.
TEST_F(TabProxyRulesTest, EditUndoneBeforeTheStoreWritesNothing) {
  auto terminal = Parse(kLinux);
  const std::string before = Text(*terminal, false);
  CTabProxyForm form;
  CTabProxyRules::Reset(form);
  CTabProxyRules::Load(form, *terminal);
  form.http = "other:1";
  form.http = "proxy.example.lan:3128";
  EXPECT_FALSE(CTabProxyRules::Store(*terminal, form, form).proxyChanged);
  EXPECT_EQ(Text(*terminal, false), before);
  EXPECT_EQ(terminal->m_firefoxPrefsPending, 0);
}

// A mode number the page does not know checks no radio; an edit elsewhere
// on the page keeps that number instead of turning the proxy off.
TEST_F(TabProxyRulesTest, UnknownModeIsKeptByAnOtherEdit) {
  auto terminal = Parse(kLinux);
  SetConfigValue(*terminal, "network", "proxy_type", "7");
  CTabProxyForm form;
  CTabProxyRules::Reset(form);
  CTabProxyRules::Load(form, *terminal);
  // The test stops here if the mode was recognised, because the checks below are about a stored
  // number that no radio stands for.
  ASSERT_EQ(form.mode, kTabProxyModeNone);
  form.user = "other";
  const auto result = CTabProxyRules::Store(*terminal, form, form);
  // The mode is left out of the written names: with no radio selected, Store has no number to
  // write and leaves the stored 7 in place.
  EXPECT_EQ(result.written, std::vector<std::string>{"proxy_user"});
  EXPECT_EQ(GetConfigValue(*terminal, "network", "proxy_type", 1), "7");
  // Choosing a mode writes it.
  form.mode = kTabProxyModeAutoDetect;
  EXPECT_EQ(CTabProxyRules::Store(*terminal, form, form).written, std::vector<std::string>{"proxy_type"});
  EXPECT_EQ(GetConfigValue(*terminal, "network", "proxy_type", 1), "1");
}

// The flags are changed bit by bit, never rebuilt from the boxes. With the LAN box (bit 4)
// checked, 32 becomes 36 and 4096 becomes 4100, and a missing value counts as 0 and becomes 4.
// 4100 already contains the bit, so nothing is written.
TEST_F(TabProxyRulesTest, WindowsFlagsKeepTheBitsThePageDoesNotOwn) {
  struct Case {
    const char* stored;
    bool lan;
    const char* written;  // nullptr: not written
  } cases[] = {
      {"32", true, "36"},      {"32", false, nullptr}, {nullptr, true, "4"},
      {"abc", false, nullptr}, {"4100", true, "4100"}, {"4096", true, "4100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(missing)");
    auto terminal = MakeTerminal(false);
    // The "abc" case reads as no bits set. With the box left unchecked the number does not change,
    // so the text must stay as it is and not be replaced by "0".
    if (c.stored) SetConfigValue(*terminal, "network", "proxy_flags", c.stored);
    CTabProxyForm form;
    CTabProxyRules::Reset(form);
    CTabProxyRules::Load(form, *terminal);
    form.lanProxy = c.lan;
    const auto result = CTabProxyRules::Store(*terminal, form, form);
    const bool written = std::count(result.written.begin(), result.written.end(), "proxy_flags") > 0;
    // A write is expected only if the case names a result and that result differs from the stored
    // text. This covers the 4100 case, where a value is named but is already the stored one.
    EXPECT_EQ(written, c.written != nullptr && std::string(c.written) != (c.stored ? c.stored : ""));
    if (c.written) {
      EXPECT_EQ(GetConfigValue(*terminal, "network", "proxy_flags", 1), c.written);
    }
    // Changing the LAN box alone does not raise the flag, whatever number was stored before.
    EXPECT_EQ(terminal->m_firefoxPrefsPending, 0);
  }
}

// An unchanged password is never rewritten, whatever it holds.
TEST_F(TabProxyRulesTest, StoredValuesTheFiltersWouldRefuseStayAsTheyAre) {
  auto terminal = Parse(kLinux);
  // Both values are put straight into the tree, past the page's fields. The form then carries them
  // from Load to Store, and neither may be altered or refused on the way when another field is
  // edited.
  SetConfigValue(*terminal, "network", "proxy_http", "http://user@[fd00::1]:3128/");
  SetConfigValue(*terminal, "network", "proxy_password", "p@ss:wörd");
  CTabProxyForm form;
  CTabProxyRules::Reset(form);
  CTabProxyRules::Load(form, *terminal);
  // An edit elsewhere makes Store do real work. Without it the test would show no more than the
  // unchanged-form test does.
  form.ftp = "ftp-proxy:21";
  EXPECT_EQ(CTabProxyRules::Store(*terminal, form, form).written, std::vector<std::string>{"proxy_ftp"});
  EXPECT_EQ(GetConfigValue(*terminal, "network", "proxy_http", 1), "http://user@[fd00::1]:3128/");
  EXPECT_EQ(GetConfigValue(*terminal, "network", "proxy_password", 1), "p@ss:wörd");
}

TEST_F(TabProxyRulesTest, ServerPortsMustBeOneTo65535) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"", true},
      {"proxy", true},
      {"proxy:3128", true},
      {"proxy:1", true},
      {"proxy:65535", true},
      {"10.0.0.1:08080", true},
      {"http://user@[fd00::1]:3128/", true},
      {"socks5://u:p@proxy:1080", true},
      {"[fd00::1]", true},
      {"fd00::1", true},
      {"proxy:abc", false},
      {"proxy:0", false},
      {"proxy:65536", false},
      {"proxy:", false},
      {"proxy:-1", false},
      {"http://proxy:abc/", false},
      {"[fd00::1]:x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CTabProxyRules::IsProxyPortValid(c.text), c.valid) << c.text;

  CTabProxyForm form;
  form.http = "proxy:3128";
  // An empty result means that all ports are in order. Otherwise the result is the message to
  // show, naming the proxy and quoting the text as typed.
  EXPECT_EQ(CTabProxyRules::CheckPorts(form), "");
  form.socks = "socks:abc";
  // The second argument is optional and receives the id of the field at fault, so the page can
  // lead the user to it.
  int control = 0;
  EXPECT_EQ(CTabProxyRules::CheckPorts(form, &control),
            "The SOCKS proxy 'socks:abc' has no valid port: the port must be a number from 1 to 65535.");
  EXPECT_EQ(control, IDC_TABPROXY_SOCKS);
  // The Gopher text is shown to Linux terminals only: a Windows terminal's
  // is not checked, as its user cannot see it.
  form.socks.clear();
  // The SOCKS text was cleared first, so the message below can only come from the Gopher text. The
  // third argument tells whether the terminal is a Linux one.
  form.gopher = "gopher:abc";
  EXPECT_EQ(CTabProxyRules::CheckPorts(form, &control, true),
            "The Gopher proxy 'gopher:abc' has no valid port: the port must be a number from 1 to 65535.");
  EXPECT_EQ(CTabProxyRules::CheckPorts(form, &control, false), "");
}

// A server text with a bad port never reaches the configuration; the other
// edits of the page do.
TEST_F(TabProxyRulesTest, BadPortIsRefusedAndTheStoredValueKept) {
  auto terminal = Parse(kLinux);
  // Replaces the sample's server with a short known one, so the last check can tell a kept value
  // from a rewritten one.
  SetConfigValue(*terminal, "network", "proxy_http", "proxy:3128");
  CTabProxyForm form;
  CTabProxyRules::Reset(form);
  CTabProxyRules::Load(form, *terminal);
  form.http = "proxy:abc";
  form.user = "someone";
  // CheckPorts is not called before the store. Store refuses the bad port on its own, reports the
  // variable in refused and goes on with the remaining fields.
  const CTabProxyRules::StoreResult result = CTabProxyRules::Store(*terminal, form, form);
  EXPECT_EQ(result.written, std::vector<std::string>{"proxy_user"});
  EXPECT_EQ(result.refused, std::vector<std::string>{"proxy_http"});
  EXPECT_EQ(GetConfigValue(*terminal, "network", "proxy_http", 1), "proxy:3128");
}

// ---- handlers ----

TEST_F(TabProxyRulesTest, SameServerBoxCopiesAndEmpties) {
  // Walks through the life of the box: unchecked, checked, HTTP edited while checked, unchecked
  // again. The steps build on each other, so their order matters.
  CTabProxyForm form;
  form.http = "h:1";
  form.ssl = "s:2";
  form.ftp = "f:3";
  form.socks = "k:4";
  form.gopher = "g:5";
  form.except = "localhost";
  CTabProxyRules::OnHttpChanged(form);  // box unchecked: nothing copied
  EXPECT_EQ(form.ssl, "s:2");
  form.sameForAll = true;
  CTabProxyRules::OnSameForAllClicked(form);
  for (const std::string* text : {&form.ssl, &form.ftp, &form.socks, &form.gopher}) EXPECT_EQ(*text, "h:1");
  form.http = "h:9";
  CTabProxyRules::OnHttpChanged(form);
  for (const std::string* text : {&form.ssl, &form.ftp, &form.socks, &form.gopher}) EXPECT_EQ(*text, "h:9");
  // Unchecking empties the four copies; it does not bring back the earlier texts such as "s:2",
  // which were lost when the box was checked. The HTTP server and the exception list are not
  // touched.
  form.sameForAll = false;
  CTabProxyRules::OnSameForAllClicked(form);
  for (const std::string* text : {&form.ssl, &form.ftp, &form.socks, &form.gopher}) EXPECT_EQ(*text, "");
  EXPECT_EQ(form.http, "h:9");
  EXPECT_EQ(form.except, "localhost");
}

// Reset puts the mode, the SOCKS version, the same-server box and the texts back to their
// defaults, but not the four Windows boxes. A form used again after Reset alone still shows the
// boxes of its previous terminal.
TEST_F(TabProxyRulesTest, ResetKeepsTheWindowsBoxes) {
  CTabProxyForm form;
  form.mode = kTabProxyModeManual;
  form.socksV5 = false;
  form.sameForAll = true;
  form.autoConfig = form.lanProxy = form.autoDetect = form.bypassLocal = true;
  form.http = form.password = form.autoConfigUrl = "x";
  CTabProxyRules::Reset(form);
  EXPECT_EQ(form.mode, kTabProxyModeDirect);
  EXPECT_TRUE(form.socksV5);
  EXPECT_FALSE(form.sameForAll);
  EXPECT_TRUE(form.autoConfig && form.lanProxy && form.autoDetect && form.bypassLocal);
  // The three texts are joined, so the check passes only if each of them is empty.
  EXPECT_EQ(form.http + form.password + form.autoConfigUrl, "");
}

// ---- enabling and showing ----

bool EnabledIn(const std::vector<std::pair<int, bool>>& enabling, int id, bool* listed = nullptr) {
  // Looks up one control in the list that Enabling returns. An absent control gives false just
  // like a disabled one, so a caller that must tell them apart passes listed.
  for (const auto& [control, enabled] : enabling)
    if (control == id) {
      if (listed) *listed = true;
      return enabled;
    }
  if (listed) *listed = false;
  return false;
}

// The http column stands for the controls that any manual proxy uses, and ssl for those that the
// same-server box takes over. The first group needs the Manual mode, the second also needs that
// box unchecked, and the script address needs the AutoConfig mode. A page that is not editable
// disables them all, whatever the mode.
TEST_F(TabProxyRulesTest, LinuxEnablingFollowsTheMode) {
  struct Case {
    int mode;
    bool same;
    bool editable;
    bool http, ssl, url;
  } cases[] = {
      {kTabProxyModeManual, false, true, true, true, false},
      {kTabProxyModeManual, true, true, true, false, false},
      {kTabProxyModeDirect, false, true, false, false, false},
      {kTabProxyModeNone, false, true, false, false, false},
      {kTabProxyModeAutoDetect, false, true, false, false, false},
      {kTabProxyModeAutoConfig, false, true, false, false, true},
      {kTabProxyModeManual, false, false, false, false, false},
      {kTabProxyModeAutoConfig, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.same ? " same" : "") + (c.editable ? " editable" : ""));
    CTabProxyForm form;
    form.mode = c.mode;
    form.sameForAll = c.same;
    const auto enabling = CTabProxyRules::Enabling(form, true, c.editable);
    for (int id : {IDC_TABPROXY_HTTP, IDC_TABPROXY_SAME_FOR_ALL, IDC_TABPROXY_EXCEPT, IDC_TABPROXY_USER,
                   IDC_TABPROXY_PASSWORD, IDC_TABPROXY_PASSWORD_LABEL})
      EXPECT_EQ(EnabledIn(enabling, id), c.http) << id;
    // The SOCKS version radios go with this group: when one server is used for all, they are
    // disabled together with the SOCKS server text.
    for (int id : {IDC_TABPROXY_SSL, IDC_TABPROXY_FTP, IDC_TABPROXY_GOPHER, IDC_TABPROXY_SOCKS, IDC_TABPROXY_SOCKS_V4,
                   IDC_TABPROXY_SOCKS_V5})
      EXPECT_EQ(EnabledIn(enabling, id), c.ssl) << id;
    EXPECT_EQ(EnabledIn(enabling, IDC_TABPROXY_AUTOCONFIG_URL), c.url);
  }
}

TEST_F(TabProxyRulesTest, WindowsEnablingFollowsTheBoxes) {
  CTabProxyForm form;
  form.autoConfig = true;
  form.mode = kTabProxyModeManual;  // radios do not count on Windows
  // The second argument tells Linux from Windows and the third whether the page may be edited.
  // With Manual set and the LAN box unchecked, the HTTP field stays disabled, which shows that the
  // boxes decide here.
  auto enabling = CTabProxyRules::Enabling(form, false, true);
  EXPECT_TRUE(EnabledIn(enabling, IDC_TABPROXY_AUTOCONFIG_URL));
  EXPECT_FALSE(EnabledIn(enabling, IDC_TABPROXY_HTTP));
  // Not editable (busy terminal) with the script box left checked.
  EXPECT_FALSE(EnabledIn(CTabProxyRules::Enabling(form, false, false), IDC_TABPROXY_AUTOCONFIG_URL));
  form.lanProxy = true;
  enabling = CTabProxyRules::Enabling(form, false, true);
  for (int id : {IDC_TABPROXY_HTTP, IDC_TABPROXY_SSL, IDC_TABPROXY_CHECK_BYPASS_LOCAL, IDC_TABPROXY_EXCEPT})
    EXPECT_TRUE(EnabledIn(enabling, id)) << id;
  // Starts as true so that the false expected below must have been written by EnabledIn.
  bool listed = true;
  EnabledIn(enabling, IDC_TABPROXY_GOPHER, &listed);
  EXPECT_FALSE(listed);  // hidden on Windows, left alone
  // As on Linux, the box leaves the HTTP server editable and disables the fields that receive its
  // copies.
  form.sameForAll = true;
  enabling = CTabProxyRules::Enabling(form, false, true);
  EXPECT_TRUE(EnabledIn(enabling, IDC_TABPROXY_HTTP));
  EXPECT_FALSE(EnabledIn(enabling, IDC_TABPROXY_SOCKS));
}

// Pins the split of the page between the two kinds of terminal. With 30 controls, 12 for Linux
// alone and 4 for Windows alone, the other 14 do not depend on the kind. Adding a control to the
// page means adjusting these numbers.
TEST_F(TabProxyRulesTest, ControlsShownPerKindOfTerminal) {
  EXPECT_EQ(CTabProxyRules::PageControls().size(), 30u);
  int linuxOnly = 0, windowsOnly = 0;
  for (int id : CTabProxyRules::PageControls()) {
    const bool l = CTabProxyRules::IsShown(id, true), w = CTabProxyRules::IsShown(id, false);
    linuxOnly += l && !w;
    windowsOnly += w && !l;
  }
  EXPECT_EQ(linuxOnly, 12);
  EXPECT_EQ(windowsOnly, 4);
  EXPECT_FALSE(CTabProxyRules::IsShown(IDC_TABPROXY_PASSWORD, false));
  EXPECT_TRUE(CTabProxyRules::IsShown(IDC_TABPROXY_AUTOCONFIG_URL, false));
}

TEST_F(TabProxyRulesTest, CaptionsAreLabelTexts) {
  // A label id without a text would show as an empty caption, so each row is looked up. No row
  // asks for an added colon, since a label such as the one for the password brings its own.
  for (const DialogItemLabel& row : CTabProxyRules::CaptionRows()) {
    EXPECT_FALSE(GetLabelText(9, 0, row.labelId).empty()) << row.labelId;
    EXPECT_EQ(row.addColon, 0);
  }
  EXPECT_EQ(GetLabelText(9, 0, 643), "Proxy password: ");
}

// ---- Welcome page ----

using TabWelcomeRulesTest = TabProxyRulesTest;

TEST_F(TabWelcomeRulesTest, InformationText) {
  // Language 9 gives the English texts and 12 the French ones. The hint about the search button is
  // added only when the second argument is false.
  EXPECT_EQ(CTabWelcomeRules::InformationText(9, true), "QelTerm Terminal Management Software.\n");
  EXPECT_EQ(CTabWelcomeRules::InformationText(9, false),
            "QelTerm Terminal Management Software.\n\nTo start, click on the \"Search for new terminals\" button");
  EXPECT_EQ(CTabWelcomeRules::InformationText(12, true), "Logiciel de gestion des terminaux QelTerm.\n");
  for (const DialogItemLabel& row : CTabWelcomeRules::CaptionRows())
    EXPECT_FALSE(GetLabelText(9, 0, row.labelId).empty()) << row.labelId;
}

// On the root node a double-click starts a search if one is available. On other nodes the MAC
// address decides: with an address the terminal is selected, even while no search is available,
// and without one nothing happens.
TEST_F(TabWelcomeRulesTest, DoubleClick) {
  using D = CTabWelcomeRules::DoubleClick;
  struct Case {
    bool root, searchAvailable;
    const char* mac;
    D result;
  } cases[] = {
      {true, true, "", D::StartSearch},
      {true, false, "", D::Nothing},  // a search runs, or client-server mode
      {false, true, "", D::Nothing},  // a search node
      {false, true, "00:11:22:33:44:55", D::SelectTerminal},
      {false, false, "00:11:22:33:44:55", D::SelectTerminal},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CTabWelcomeRules::OnDoubleClick(c.root, c.searchAvailable, c.mac), c.result) << c.root << c.mac;
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
