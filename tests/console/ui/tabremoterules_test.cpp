// The RDS, VMware and Softphone pages without a window, on real
// configurations of Linux terminals (TCL of an OS 4 terminal with values
// no control shows, JSON of an OS 6 terminal): the FreeRDP argument text and
// its options both ways, what a load shows, that a store of an unchanged
// page leaves the text byte for byte, that each edit changes exactly its
// keys, the accounts' renumbering without a limit and the other variables
// of "zoiper" kept, and the input filters.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/tabrdsrules.h"
#include "console/ui/rules/tabvmwarerules.h"
#include "console/ui/rules/tabicasettingsrules.h"
#include "console/ui/rules/tabzoiperrules.h"
#include "tests/console/ui/configtextdiff.h"
#include "tests/console/ui/tabgeneralfixtures.h"

namespace HARBIX_TEST_FILE {

namespace {

using config_text_test::ChangedVariables;
using tabgeneral_test::ConfigText;
using tabgeneral_test::FixtureTerminal;

constexpr const char* kOs4 = "linux-os4.tcl";
constexpr const char* kOs6 = "linux-os6.json";

// Store changes its terminal in place, so the tests build a new one wherever they compare with a
// text taken before the edit. A shared terminal would carry one edit's keys into the next
// comparison.
FixtureTerminal Make(const char* fixture) {
  return tabgeneral_test::MakeFixtureTerminal(fixture, CONFIG_TYPE_TERMINAL_LINUX, 3, "tabremote");
}

// Reads the value at index 0. A variable that is not stored reads as "", so an expected "" below
// also means that a store did not write a default the page had shown.
std::string Value(const CConfigurationTerminal& t, const std::string& ns, const std::string& variable) {
  return GetConfigValue(t, ns, variable, 0);
}

// Each edit of the table, on a fresh terminal of each fixture, changes
// exactly its keys; the edit that changes nothing leaves the text byte for
// byte.
template <class Rules, class Form, class Edit, size_t N>
void ExpectEditsChangeTheirKeys(const Edit (&edits)[N]) {
  // Both fixtures run the whole table, so an edit must hold for the TCL text and for the JSON text
  // alike.
  for (const char* fixture : {kOs4, kOs6}) {
    for (const Edit& e : edits) {
      FixtureTerminal t = Make(fixture);
      const std::string before = ConfigText(*t.t, t.json);
      Form loaded;
      Rules::Load(loaded, *t.t);
      // Store takes the form as loaded and the form as edited, and the difference between them
      // decides what is written. The copy must therefore be taken after Load, or defaults filled
      // in by Load would count as edits.
      Form current = loaded;
      e.edit(current);
      Rules::Store(*t.t, loaded, current);
      // The set holds bare variable names without their namespace: an edit of the domain shows up
      // as "Domain", not as "systancia/applidis/Domain".
      EXPECT_EQ(ChangedVariables(before, ConfigText(*t.t, t.json)), e.changed) << fixture << " " << e.name;
      // An empty set of changed variables says nothing about layout, so the edits that write
      // nothing also compare the whole text.
      if (e.changed.empty()) EXPECT_EQ(ConfigText(*t.t, t.json), before) << fixture;
    }
  }
}

class TabRemoteRulesTest : public ::testing::Test {
 protected:
  // Runs once before the first test. The port test compares a whole English sentence, so the
  // labels and the language must be in place before a rule builds a message.
  static void SetUpTestSuite() {
    InstallLabelTable();
    SetInterfaceLanguage(kLanguageEnglish);
  }
};

// ---- FreeRDP arguments ----

TEST_F(TabRemoteRulesTest, ArgumentTextToOptionsAndBack) {
  // One argument text, the options it parses to, and the text built back from them. The last two
  // differ from a plain round trip because building uses a fixed order and drops repeats.
  struct Case {
    std::string text;
    CFreerdpOptions options;
    std::string rebuilt;
  };
  // Starts from default options and lets the case set only what it names, so any other option the
  // parser switched on by mistake breaks the equality.
  auto opts = [](auto set) {
    CFreerdpOptions o;
    set(o);
    return o;
  };
  // Rebuilt texts list smartcard, clipboard, drives, fonts, sound, connection bar, H.264, serial
  // port and then the extra arguments. Text splits at single blanks: "  /x  /y" gives two empty
  // tokens, "/x", an empty one and "/y". The leading two vanish because there are no extra
  // arguments yet; the third joins as an empty piece and so keeps the double blank. "/serial:"
  // without a port counts as no option at all.
  const Case cases[] = {
      {"", {}, ""},
      {"/sound +fonts /foo bar", opts([](auto& o) { o.sound = o.fonts = true, o.extra = "/foo bar"; }),
       "+fonts /sound /foo bar"},
      {"/smartcard +clipboard /drive:USB,/media +fonts /sound -floatbar /gfx-h264:AVC444 /serial:ttyS0",
       opts([](auto& o) {
         o.smartcard = o.clipboard = o.drives = o.fonts = o.sound = o.noConnectionBar = true;
         // The number is that of the AVC mode in the argument, 420 or 444; 0 means that no H.264
         // argument is wanted.
         o.h264 = 444;
         o.serial = "ttyS0";
       }),
       "/smartcard +clipboard /drive:USB,/media +fonts /sound -floatbar /gfx-h264:AVC444 /serial:ttyS0"},
      // The last serial port and H.264 choice win.
      {"/serial:a /gfx-h264:AVC444 /serial:b /gfx-h264:AVC420", opts([](auto& o) { o.serial = "b", o.h264 = 420; }),
       "/gfx-h264:AVC420 /serial:b"},
      // Case matters.
      {"/Sound +Clipboard", opts([](auto& o) { o.extra = "/Sound +Clipboard"; }), "/Sound +Clipboard"},
      // An empty token keeps its blank only after other extra arguments.
      {"  /x  /y", opts([](auto& o) { o.extra = "/x  /y"; }), "/x  /y"},
      {"/sound  /x", opts([](auto& o) { o.sound = true, o.extra = "/x"; }), "/sound /x"},
      {"/serial:", {}, ""},
  };
  for (const Case& c : cases) {
    const CFreerdpOptions parsed = ParseFreerdpParam(c.text);
    EXPECT_EQ(parsed, c.options) << c.text;
    // Compared with the expected text, not with the input, since "/sound +fonts" comes back as
    // "+fonts /sound".
    EXPECT_EQ(BuildFreerdpParam(parsed), c.rebuilt) << c.text;
    // The rebuilt text is a fixed point.
    EXPECT_EQ(ParseFreerdpParam(c.rebuilt), parsed) << c.text;
  }
}

TEST_F(TabRemoteRulesTest, SerialPortEditKeepsOneArgument) {
  struct Case {
    std::wstring before, after, kept;
  };
  // The third row loses the tab, plus sign, semicolon, dollar sign and brackets; the fourth shows
  // that commas and slashes stay, which lists of ports and device paths need. A blank has to go
  // because ParseFreerdpParam would start a new token there.
  const Case cases[] = {
      {L"", L"/dev/ttyS0", L"/dev/ttyS0"},
      {L"COM", L"COM1 /exec:rm", L"COM1/exec:rm"},  // the blank goes: no second argument
      {L"x", L"x\t+y;$(z)", L"xyz"},
      {L"ttyUSB0,/dev/ttyUSB0", L"ttyUSB0,/dev/ttyUSB0,Serial", L"ttyUSB0,/dev/ttyUSB0,Serial"},
  };
  for (const Case& c : cases) {
    EditFilterResult r;
    ASSERT_TRUE(CTabRDSRules::FilterTyped(IDC_RDS_SERIAL, c.before, c.after, static_cast<long>(c.after.size()), &r));
    EXPECT_EQ(r.text, c.kept);
  }
  EditFilterResult r;
  // False means that the field has no filter. The arguments field must accept blanks, as they
  // separate one argument from the next.
  EXPECT_FALSE(CTabRDSRules::FilterTyped(IDC_RDS_ARGS, L"", L"a b", 3, &r));
}

// ---- RDS page ----

TEST_F(TabRemoteRulesTest, RdsLoadsBothTerminals) {
  FixtureTerminal os4 = Make(kOs4);
  // The same form takes both loads, so the second one also shows that Load replaces what the first
  // terminal left in it.
  CTabRDSForm f;
  CTabRDSRules::Load(f, *os4.t);
  // The stored text begins "/sound +fonts"; building it from the options puts it in the fixed
  // order. This checks the parsed options, while the raw text stays in args.
  EXPECT_EQ(BuildFreerdpParam(f.freerdp), "+fonts /sound /foo bar");
  EXPECT_EQ(f.server, "applidis.example.com");
  // A default: pathSRV itself reads as "" on this terminal, and the store test below checks that
  // this path is not written back.
  EXPECT_EQ(f.path, "/applidisXML/ApplidisServer.asp");
  EXPECT_EQ(f.user, "jdoe");
  EXPECT_EQ(f.password, "s3cret");
  // An unknown type loads as -1, no choice, which keeps it apart from an empty one, loaded as 1.
  EXPECT_EQ(f.connection, -1);  // "7"
  EXPECT_TRUE(f.ssl);
  EXPECT_FALSE(f.forceInsecure);

  FixtureTerminal os6 = Make(kOs6);
  CTabRDSRules::Load(f, *os6.t);
  // "/Sound" is an extra argument because of its capital letter, so it comes last and does not
  // switch sound on.
  EXPECT_EQ(BuildFreerdpParam(f.freerdp), "/smartcard /gfx-h264:AVC444 /serial:/dev/ttyS0 /Sound");
  EXPECT_EQ(f.server, "srv.example.org");
  EXPECT_EQ(f.connection, 1);  // empty: TS Desktop
  EXPECT_TRUE(f.ssl);
  EXPECT_FALSE(f.forceInsecure);  // "true" is not "1"
}

// One row for ExpectEditsChangeTheirKeys. The edit is a plain function pointer, so its lambda
// cannot capture anything.
struct RdsEdit {
  const char* name;
  void (*edit)(CTabRDSForm&);
  std::set<std::string> changed;
};

TEST_F(TabRemoteRulesTest, RdsStoresExactlyTheChangedKeys) {
  // Each new value must differ from what both fixtures load, or the store would rightly write
  // nothing: type 3, for example, differs from -1 on one terminal and from 1 on the other. The
  // port 70000 is above 65535, so it expects no change.
  const RdsEdit edits[] = {
      {"none", [](CTabRDSForm&) {}, {}},
      {"clipboard", [](CTabRDSForm& f) { f.freerdp.clipboard = true; }, {"param"}},
      {"server", [](CTabRDSForm& f) { f.server = "other.example.com"; }, {"urlSRV"}},
      {"password", [](CTabRDSForm& f) { f.password = "n3w"; }, {"password"}},
      {"ssl", [](CTabRDSForm& f) { f.ssl = false; }, {"SSL"}},
      {"insecure", [](CTabRDSForm& f) { f.forceInsecure = true; }, {"forceInsecure"}},
      {"type", [](CTabRDSForm& f) { f.connection = 3; }, {"cnectType"}},
      {"path", [](CTabRDSForm& f) { f.path = "/x.asp"; }, {"pathSRV"}},
      {"port", [](CTabRDSForm& f) { f.port = "3389"; }, {"portSRV"}},
      {"port out of range", [](CTabRDSForm& f) { f.port = "70000"; }, {}},
  };
  ExpectEditsChangeTheirKeys<CTabRDSRules, CTabRDSForm>(edits);
  FixtureTerminal t = Make(kOs4);
  CTabRDSForm loaded;
  CTabRDSRules::Load(loaded, *t.t);
  CTabRDSForm current = loaded;
  current.freerdp.clipboard = true;
  current.connection = 3;
  CTabRDSRules::Store(*t.t, loaded, current);
  // The stored arguments keep their order; the new option goes last.
  EXPECT_EQ(Value(*t.t, "freerdp", "param"), "/sound +fonts /foo bar +clipboard");
  EXPECT_EQ(Value(*t.t, "systancia/applidis", "cnectType"), "3");
  EXPECT_EQ(Value(*t.t, "systancia/applidis", "pathSRV"), "");  // not touched
}

// Switching one option changes only that option's tokens: arguments the
// user did not touch keep their place and count.
TEST_F(TabRemoteRulesTest, RdsSwitchingAnOptionLeavesTheOtherArgumentsAsStored) {
  // Removing an option removes all its tokens: dropping only "/serial:COM2" would let the earlier
  // COM1 take effect. Changing a value rewrites the last token, the one that wins, so COM1 stays
  // and COM2 becomes COM3. Options that had no token go to the end in the fixed order, as in "/x
  // /y /sound /gfx-h264:AVC444 /serial:ttyS0", where the double blank survives.
  const struct {
    const char* stored;
    void (*edit)(CFreerdpOptions&);
    const char* written;
  } cases[] = {
      {"/serial:COM1 /sound /serial:COM2 /foo", [](CFreerdpOptions& o) { o.sound = false; },
       "/serial:COM1 /serial:COM2 /foo"},
      {"/serial:COM1 /sound /serial:COM2 /foo", [](CFreerdpOptions& o) { o.serial = "COM3"; },
       "/serial:COM1 /sound /serial:COM3 /foo"},
      {"/serial:COM1 /sound /serial:COM2 /foo", [](CFreerdpOptions& o) { o.serial.clear(); }, "/sound /foo"},
      {"/sound /sound +fonts /x /x", [](CFreerdpOptions& o) { o.clipboard = true; },
       "/sound /sound +fonts /x /x +clipboard"},
      {"/sound /sound +fonts", [](CFreerdpOptions& o) { o.sound = false; }, "+fonts"},
      {"/gfx-h264:AVC420 /x /gfx-h264:AVC444", [](CFreerdpOptions& o) { o.fonts = true; },
       "/gfx-h264:AVC420 /x /gfx-h264:AVC444 +fonts"},
      {"/gfx-h264:AVC420 /x /gfx-h264:AVC444", [](CFreerdpOptions& o) { o.h264 = 420; },
       "/gfx-h264:AVC420 /x /gfx-h264:AVC420"},
      {"/gfx-h264:AVC420 /x /gfx-h264:AVC444", [](CFreerdpOptions& o) { o.h264 = 0; }, "/x"},
      {"/x  /y", [](CFreerdpOptions& o) { o.sound = true, o.h264 = 444, o.serial = "ttyS0"; },
       "/x  /y /sound /gfx-h264:AVC444 /serial:ttyS0"},
      {"", [](CFreerdpOptions& o) { o.smartcard = true; }, "/smartcard"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    FixtureTerminal t = Make(kOs4);
    SetConfigValue(*t.t, "freerdp", "param", c.stored);
    CTabRDSForm loaded;
    CTabRDSRules::Load(loaded, *t.t);
    EXPECT_EQ(loaded.args, c.stored);
    CTabRDSForm current = loaded;
    // Only the options change here; args still holds the stored text. Store therefore edits that
    // text token by token and does not rebuild it.
    c.edit(current.freerdp);
    const CTabStoreResult result = CTabRDSRules::Store(*t.t, loaded, current);
    // The result names each written key with its namespace, and one entry shows that nothing else
    // was written.
    EXPECT_EQ(result.written, (std::vector<std::string>{"freerdp/param"}));
    EXPECT_EQ(Value(*t.t, "freerdp", "param"), c.written);
    // Applying the same options again changes nothing.
    EXPECT_EQ(ApplyFreerdpOptions(c.written, current.freerdp), c.written);
  }
  // A NUL byte in the stored text ends nothing: every byte after it stays.
  {
    // The length is given because a string built from the literal alone would end at the NUL: 12
    // bytes up to "tail", 7 for " /sound" and 3 for " /x" make 22.
    const std::string stored("/v:host\0tail /sound /x", 22);
    FixtureTerminal t = Make(kOs6);
    SetConfigValue(*t.t, "freerdp", "param", stored);
    CTabRDSForm loaded;
    CTabRDSRules::Load(loaded, *t.t);
    ASSERT_EQ(loaded.args, stored);
    CTabRDSForm current = loaded;
    current.freerdp.sound = false;
    current.freerdp.fonts = true;
    CTabRDSRules::Store(*t.t, loaded, current);
    // Again 22 bytes: 7 go with " /sound" and 7 come with " +fonts" at the end.
    EXPECT_EQ(Value(*t.t, "freerdp", "param"), std::string("/v:host\0tail /x +fonts", 22));
  }
  // Typed arguments are stored as typed.
  FixtureTerminal t = Make(kOs4);
  CTabRDSForm loaded;
  CTabRDSRules::Load(loaded, *t.t);
  CTabRDSForm current = loaded;
  // Now args differs from the loaded form, and the options are parsed from it so that the two
  // agree. The double blank and the second "/sound" must survive; a rebuild would fold the
  // repeated argument into one.
  current.args = "/v:x  /sound /sound";
  current.freerdp = ParseFreerdpParam(current.args);
  CTabRDSRules::Store(*t.t, loaded, current);
  EXPECT_EQ(Value(*t.t, "freerdp", "param"), "/v:x  /sound /sound");
}

// The AppliDis server port, when given, is a number from 1 to 65535: the
// page names it before anything is sent, and a store keeps the stored port.
TEST_F(TabRemoteRulesTest, RdsServerPortOutsideOneTo65535IsRefused) {
  const auto refusal = [](const char* port) {
    return std::string("The AppliDis server port '") + port +
           "' is not a valid port: the port must be a number from 1 to 65535.";
  };
  // The rows stand on both sides of each limit, 0 and 1, 65535 and 65536. An empty port passes
  // because the port is optional, while letters, an inner blank and a sign are refused.
  const struct {
    const char* port;
    std::string message;  // "" when the page can be sent
  } cases[] = {
      {"", ""},
      {"1", ""},
      {"443", ""},
      {"65535", ""},
      {"0", refusal("0")},
      {"65536", refusal("65536")},
      {"70000", refusal("70000")},
      {"abc", refusal("abc")},
      {"8 0", refusal("8 0")},
      {"-1", refusal("-1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    CTabRDSForm form;
    form.port = c.port;
    // CheckPorts sets this to the field at fault and leaves it alone when the port is accepted, so
    // 0 has to be put in first.
    int control = 0;
    EXPECT_EQ(CTabRDSRules::CheckPorts(form, &control), c.message);
    EXPECT_EQ(control, c.message.empty() ? 0 : IDC_SYST_PORT);
  }

  for (const char* fixture : {kOs4, kOs6}) {
    SCOPED_TRACE(fixture);
    FixtureTerminal t = Make(fixture);
    // Gives the refused store a port to keep. The text for comparison is taken afterwards, so this
    // change is not counted as one made by Store.
    SetConfigValue(*t.t, "systancia/applidis", "portSRV", "443");
    const std::string before = ConfigText(*t.t, t.json);
    CTabRDSForm loaded;
    CTabRDSRules::Load(loaded, *t.t);
    // Both ports use the same terminal and the same loaded form. On the second pass "CORP2" is
    // already stored, yet Domain is reported as written again, because the edit is measured
    // against the loaded form.
    for (const char* port : {"70000", "abc"}) {
      CTabRDSForm current = loaded;
      current.port = port;
      // A second, valid edit shows that a refused port holds back only its own key and not the
      // rest of the page.
      current.domain = "CORP2";
      const CTabStoreResult result = CTabRDSRules::Store(*t.t, loaded, current);
      EXPECT_EQ(result.written, std::vector<std::string>{"systancia/applidis/Domain"});
      EXPECT_EQ(result.refused, std::vector<std::string>{"systancia/applidis/portSRV"});
      EXPECT_EQ(ChangedVariables(before, ConfigText(*t.t, t.json)), (std::set<std::string>{"Domain"}));
      EXPECT_EQ(Value(*t.t, "systancia/applidis", "portSRV"), "443");
    }
  }
}

TEST_F(TabRemoteRulesTest, RdsRawArgumentsAndInsecureSslNeedAnAdministrator) {
  for (bool admin : {false, true}) {
    for (bool editable : {false, true}) {
      for (const auto& [id, enabled] : CTabRDSRules::Enabling(editable, admin)) {
        // For a user who may edit but is no administrator, these two controls are off and the
        // others on. Without the right to edit, an administrator gets nothing enabled either.
        const bool adminOnly = id == IDC_RDS_ARGS || id == IDC_SYST_INSECURE;
        EXPECT_EQ(enabled, editable && (admin || !adminOnly)) << id;
      }
    }
  }
}

// ---- VMware page ----

TEST_F(TabRemoteRulesTest, VMwareLoadsBothTerminals) {
  FixtureTerminal os4 = Make(kOs4);
  CTabVMwareForm f;
  CTabVMwareRules::Load(f, *os4.t);
  EXPECT_EQ(f.broker, "view.example.com");
  EXPECT_TRUE(f.autoConnect);
  EXPECT_EQ(f.desktop, "Desk Pool");
  EXPECT_EQ(f.protocol, kVMwareProtocolOther);  // "Blast"
  EXPECT_FALSE(f.h264);
  EXPECT_EQ(f.network, kVMwarePoor);
  EXPECT_FALSE(f.mmr);      // missing
  // The SSL mode has no "other" value as the protocol and the logoff action have, so an unknown
  // "7" looks just like a real 1. Only the comparison with the loaded form keeps the store from
  // replacing it.
  EXPECT_EQ(f.sslMode, 1);  // "7"
  EXPECT_TRUE(f.noMenuBar);
  EXPECT_EQ(f.logoff, kLogoffOther);  // "hibernate"

  FixtureTerminal os6 = Make(kOs6);
  // The form still holds the first terminal's protocol and H.264 setting, so Load must set the
  // defaults itself for keys that are missing here.
  CTabVMwareRules::Load(f, *os6.t);
  EXPECT_EQ(f.protocol, kVMwarePCoIP);  // missing
  EXPECT_TRUE(f.h264);                  // missing
  EXPECT_EQ(f.network, kVMwareExcellent);
  EXPECT_TRUE(f.mmr);
  EXPECT_EQ(f.sslMode, 3);
  EXPECT_EQ(f.logoff, kLogoffReboot);
}

struct VMwareEdit {
  const char* name;
  void (*edit)(CTabVMwareForm&);
  std::set<std::string> changed;
};

TEST_F(TabRemoteRulesTest, VMwareStoresExactlyTheChangedKeysAndKeepsUnknownValues) {
  // H.264 is flipped, not set, because it loads as off on one fixture and on on the other; a fixed
  // value would be no edit on one of them.
  const VMwareEdit edits[] = {
      {"none", [](CTabVMwareForm&) {}, {}},
      {"broker", [](CTabVMwareForm& f) { f.broker = "b.example.com"; }, {"defaultBroker"}},
      {"rdp", [](CTabVMwareForm& f) { f.protocol = kVMwareRDP; }, {"defaultProtocole"}},
      {"h264", [](CTabVMwareForm& f) { f.h264 = !f.h264; }, {"enableH264"}},
      {"network", [](CTabVMwareForm& f) { f.network = kVMwareTypical; }, {"connectionUserMode"}},
      {"ssl", [](CTabVMwareForm& f) { f.sslMode = 2; }, {"sslVerificationMode"}},
      {"logoff", [](CTabVMwareForm& f) { f.logoff = kLogoffPowerOff; }, {"logoff_action"}},
      {"menubar", [](CTabVMwareForm& f) { f.noMenuBar = !f.noMenuBar; }, {"noMenuBar"}},
  };
  ExpectEditsChangeTheirKeys<CTabVMwareRules, CTabVMwareForm>(edits);
  // An edit elsewhere keeps "Blast", "hibernate", "7" and the case of "true".
  FixtureTerminal t = Make(kOs4);
  CTabVMwareForm loaded;
  CTabVMwareRules::Load(loaded, *t.t);
  CTabVMwareForm current = loaded;
  current.broker = "b.example.com";
  CTabVMwareRules::Store(*t.t, loaded, current);
  EXPECT_EQ(Value(*t.t, "vmware/view", "defaultProtocole"), "Blast");
  EXPECT_EQ(Value(*t.t, "vmware", "logoff_action"), "hibernate");
  EXPECT_EQ(Value(*t.t, "vmware/view", "sslVerificationMode"), "7");
  EXPECT_EQ(Value(*t.t, "vmware/view", "autoConnectDesktop"), "true");
  // The loaded form stays the first one, so this store still sees the broker as edited and adds
  // two more edits to it.
  current.noMenuBar = false;
  current.protocol = kVMwareRDP;
  CTabVMwareRules::Store(*t.t, loaded, current);
  // A switch that is edited is written in capitals, while the untouched autoConnectDesktop above
  // keeps its lower-case "true".
  EXPECT_EQ(Value(*t.t, "vmware/view", "noMenuBar"), "FALSE");
  EXPECT_EQ(Value(*t.t, "vmware/view", "defaultProtocole"), "RDP");
}

TEST_F(TabRemoteRulesTest, VMwareDesktopFollowsAutoConnectAndBrokerIsFiltered) {
  CTabVMwareForm f;
  for (bool autoConnect : {false, true}) {
    f.autoConnect = autoConnect;
    for (const auto& [id, enabled] : CTabVMwareRules::Enabling(f, true))
      if (id == IDC_VMW_DESKTOP) EXPECT_EQ(enabled, autoConnect);
    // When the page cannot be edited, every listed control is off, whatever the automatic
    // connection says.
    for (const auto& [id, enabled] : CTabVMwareRules::Enabling(f, false)) EXPECT_FALSE(enabled) << id;
  }
  EditFilterResult r;
  // The blank and the comma are dropped; the colon and digits stay, so a port can follow the
  // broker's name.
  ASSERT_TRUE(CTabVMwareRules::FilterTyped(IDC_VMW_BROKER, L"view", L"view a,b:443", 12, &r));
  EXPECT_EQ(r.text, L"viewab:443");
}

// ---- Softphone page ----

TEST_F(TabRemoteRulesTest, ZoiperReadsEveryAccountWithoutLimit) {
  FixtureTerminal t = Make(kOs4);
  CTabZoiperForm f;
  CTabZoiperRules::Load(f, *t.t);
  EXPECT_EQ(f.accounts, (std::vector<CZoiperAccount>{
                            {"alice", "pw-alice", "office"}, {"bob", "pw-bob", "lab"}, {"carol", "pw-carol", "far"}}));
  EXPECT_TRUE(f.autoAnswer);
  // The page shows 5 for a missing delay; the next test checks that storing another edit does not
  // write this default.
  EXPECT_EQ(f.seconds, "5");  // missing

  FixtureTerminal os6 = Make(kOs6);
  CTabZoiperRules::Load(f, *os6.t);
  EXPECT_TRUE(f.accounts.empty());
  EXPECT_FALSE(f.autoAnswer);
  EXPECT_EQ(f.seconds, "12");
}

TEST_F(TabRemoteRulesTest, ZoiperRenumbersAndKeepsOtherVariables) {
  FixtureTerminal t = Make(kOs4);
  const std::string before = ConfigText(*t.t, t.json);
  CTabZoiperForm loaded;
  CTabZoiperRules::Load(loaded, *t.t);
  // The same form on both sides means no edit, so the accounts must not be renumbered or rewritten
  // either.
  CTabZoiperRules::Store(*t.t, loaded, loaded);
  EXPECT_EQ(ConfigText(*t.t, t.json), before);

  CTabZoiperForm current = loaded;
  // The list counts from 0 and the stored accounts from 1, so this is zoiper_account2.
  current.accounts[1].context = "lab2";
  CTabZoiperRules::Store(*t.t, loaded, current);
  EXPECT_EQ(Value(*t.t, "zoiper/zoiper_account1", "username"), "alice");
  EXPECT_EQ(Value(*t.t, "zoiper/zoiper_account2", "username"), "bob");
  EXPECT_EQ(Value(*t.t, "zoiper/zoiper_account2", "context"), "lab2");
  EXPECT_EQ(Value(*t.t, "zoiper/zoiper_account3", "username"), "carol");
  // Three accounts take the numbers 1 to 3; one left under a higher number would be read back as
  // an extra account.
  EXPECT_EQ(t.t->GetConfigTree().FindNamespace("zoiper/zoiper_account150"), nullptr);
  EXPECT_EQ(Value(*t.t, "zoiper", "template_note"), "kept");
  EXPECT_EQ(Value(*t.t, "zoiper", "autoanswer"), "1");
  EXPECT_EQ(Value(*t.t, "zoiper", "autoanswer_seconds"), "");  // not changed, not written

  // More than a hundred accounts: all are stored and read back.
  CTabZoiperForm many = current;
  many.accounts.clear();
  // The names u1 to u130 differ, so the comparison below also checks the order: reading by name as
  // text would put account 10 before account 2.
  for (int i = 1; i <= 130; ++i) many.accounts.push_back({"u" + std::to_string(i), "p", "c"});
  // The form stored last serves as the loaded one, since it describes what the terminal now holds.
  CTabZoiperRules::Store(*t.t, current, many);
  CTabZoiperForm again;
  CTabZoiperRules::Load(again, *t.t);
  EXPECT_EQ(again.accounts, many.accounts);

  // Deleting every account leaves the other variables of "zoiper".
  CTabZoiperForm none = again;
  none.accounts.clear();
  none.autoAnswer = false;
  none.seconds = "30";
  CTabZoiperRules::Store(*t.t, again, none);
  CStringArray names;
  t.t->GetConfigTree().GetChildNames("zoiper", names);
  std::vector<std::string> got(names.begin(), names.end());
  // Compared whole and in order: the two variables already there keep their places, and
  // autoanswer_seconds, written here for the first time, goes last.
  EXPECT_EQ(got, (std::vector<std::string>{"autoanswer", "template_note", "autoanswer_seconds"}));
  EXPECT_EQ(Value(*t.t, "zoiper", "autoanswer"), "0");
  EXPECT_EQ(Value(*t.t, "zoiper", "autoanswer_seconds"), "30");
}

TEST_F(TabRemoteRulesTest, ZoiperAutoAnswerStoresOnlyItsKeys) {
  FixtureTerminal t = Make(kOs6);
  const std::string before = ConfigText(*t.t, t.json);
  CTabZoiperForm loaded;
  CTabZoiperRules::Load(loaded, *t.t);
  CTabZoiperForm current = loaded;
  current.autoAnswer = true;
  CTabZoiperRules::Store(*t.t, loaded, current);
  // The delay and the empty account list were not edited, so switching the automatic answer on may
  // touch only its own variable.
  EXPECT_EQ(ChangedVariables(before, ConfigText(*t.t, t.json)), (std::set<std::string>{"autoanswer"}));

  struct Case {
    std::wstring before, after, kept;
  };
  // 59 passes as typed. 601 does not fall back to the earlier 60 but becomes 0, and "1a" loses
  // only its letter.
  for (const Case& c : {Case{L"5", L"59", L"59"}, Case{L"60", L"601", L"0"}, Case{L"1", L"1a", L"1"}}) {
    EditFilterResult r;
    ASSERT_TRUE(CTabZoiperRules::FilterTyped(IDC_ZOIPER_SECONDS, c.before, c.after, 3, &r));
    // When the filter reports no change, the typed text itself is what the field keeps, so that is
    // compared in place of the result's text.
    EXPECT_EQ(r.changed ? r.text : c.after, c.kept) << c.after;
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
