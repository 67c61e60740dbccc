// The Security page's rules without a display: what a load shows of real
// TCL and JSON configurations of both terminal generations, what a store
// writes back (nothing for an untouched page, exactly its keys for each
// edit), the certificate names and terminal paths, the removal list, lists
// beyond 50 names, the SSOX servers and colour, the key store's two forms,
// the site exceptions file and where the QelKey host file is found.
#include "console/ui/rules/tabcertificatesrules.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/termworkdirs.h"
#include "testpaths.h"
#include "tests/console/ui/tabgeneralfixtures.h"

namespace HARBIX_TEST_FILE {

namespace {

using tabgeneral_test::kDate;

// Builds terminals from fixture texts and drives CTabCertificatesRules on them without a window.
// Linux parses a fixture into a terminal, Loaded gives the form the page would show, and a test
// edits a copy of that form. Store gets both forms and writes what differs between them, after
// which ConfigText turns the tree back into text for comparison with the fixture. The smaller
// rules, for lists, names, paths, servers, colours and ports, are run over tables of cases. The
// last fixture works in a temporary folder, for the rules that look at files.
std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(HARBIX_SOURCE_DIR) + "/tests/console/ui/data/tabcertificates/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The ending of the file name alone picks the parser, the writer and the terminal generation of a
// fixture.
bool IsJson(const std::string& name) { return name.ends_with(".json"); }

struct Terminal {
  std::unique_ptr<CConfigurationTerminalLinux> t;
  // The text as read, kept as the reference for what ConfigText gives after a store.
  std::string fixture;
  bool json = false;
  // True when each kind of certificate has its own folder on the terminal; in these fixtures it
  // goes together with JSON.
  bool perKind = false;
};

// A read Linux terminal: "linux-os4.tcl" of an older generation (one
// folder for every certificate), "linux-os6.json" of a newer one.
Terminal Linux(const std::string& fixture) {
  Terminal r;
  r.fixture = ReadFixture(fixture);
  r.json = IsJson(fixture);
  r.perKind = r.json;
  r.t = std::make_unique<CConfigurationTerminalLinux>(1, "Accueil 1", "00:11:22:33:44:01", "", "",
                                                      inet_addr("10.0.0.1"), 0, 0, inet_addr("255.255.255.0"), 0, 0, "",
                                                      22, "SN-1", 3, r.json ? 6 : 4, 0);
  // Has to be in place before the first Load or Store, which treat intermediate certificates
  // according to the generation.
  r.t->m_newGeneration = r.perKind ? 1 : 0;
  std::string err;
  const int ok = r.json ? SetConfigTreeFromJSON(&err, r.t->GetConfigTree(), r.fixture)
                        : SetConfigTreeFromTCL(&err, r.t->GetConfigTree(), r.fixture);
  // EXPECT rather than ASSERT, because googletest's fatal assertions can only be used in functions
  // returning void.
  EXPECT_EQ(ok, 1) << fixture << ": " << err;
  return r;
}

// Writes the tree in the format it was read from. The TCL writer gets the fixed date kDate, since
// a current date would make a byte by byte comparison with the fixture fail.
std::string ConfigText(const Terminal& term) {
  std::string err;
  std::string text = term.json ? WriteJSONConfiguration(&err, term.t->GetConfigTree(), "\n")
                               : WriteTCLConfiguration(&err, term.t->GetConfigTree(), "\n", kDate);
  EXPECT_FALSE(text.empty()) << err;
  return text;
}

// A newline at the very end adds no empty line: "a\nb" and "a\nb\n" both give two lines. Where
// that difference matters, the tests compare the whole text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of `after` that `before` does not hold at the same place.
std::vector<std::string> ChangedLines(const std::string& before, const std::string& after) {
  const std::vector<std::string> a = Lines(before), b = Lines(after);
  std::vector<std::string> changed;
  // Compared by position, so an inserted line makes those after it count as changed too: a, b
  // against a, x, b gives x and b. Lines missing at the end are not reported.
  for (size_t i = 0; i < b.size(); ++i)
    if (i >= a.size() || a[i] != b[i]) changed.push_back(b[i]);
  return changed;
}

CTabCertificatesForm Loaded(const Terminal& term) {
  CTabCertificatesForm form;
  CTabCertificatesRules::Load(form, *term.t);
  return form;
}

// Numbered names, cert1.pem, cert2.pem and so on, so that a lost or swapped one shows in a
// comparison.
CStringArray Names(int count) {
  CStringArray names;
  for (int i = 1; i <= count; ++i) names.push_back("cert" + std::to_string(i) + ".pem");
  return names;
}

// ------------------------------------------------------------------ load

TEST(TabCertificatesLoad, OlderGenerationShowsItsConfiguration) {
  const Terminal term = Linux("linux-os4.tcl");
  const CTabCertificatesForm f = Loaded(term);
  // Order and upper case are kept as configured.
  EXPECT_EQ(f.caCertificates, (CStringArray{"corp-root.pem", "Old_CA.crt"}));
  // One folder for every certificate: no intermediate list.
  EXPECT_TRUE(f.intCertificates.empty());
  // Shown in the short form in which it is stored; the page does not expand it to the full path.
  EXPECT_EQ(f.keyStore, "trusted.certs");
  EXPECT_EQ(f.qelKeyFile, "/config/trevalo/qelkey/qelkey-nm-host.json");
  EXPECT_EQ(f.onInsert, "/usr/bin/logger key in");
  EXPECT_EQ(f.onRemove, "");
  // Three servers: the first two are shown.
  EXPECT_EQ(f.server1, "sso1.corp.example");
  EXPECT_EQ(f.server2, "sso2.corp.example");
  // The form holds values the configuration lacks: an empty port shows as 1777 and a missing login
  // setting as a checked box. Store must therefore compare with the loaded form, or it would write
  // these defaults from an untouched page.
  EXPECT_EQ(f.port, "1777");  // empty
  EXPECT_EQ(f.domains, "CORP");
  EXPECT_TRUE(f.disableLogPwd);  // missing
  EXPECT_FALSE(f.appDesktop);
  EXPECT_EQ(f.appName, "Desktop");
  EXPECT_FALSE(f.noColor);
  EXPECT_EQ(f.color, 0x0080FFu);  // red 255, green 128, blue 0
}

TEST(TabCertificatesLoad, NewerGenerationShowsItsConfiguration) {
  const Terminal term = Linux("linux-os6.json");
  const CTabCertificatesForm f = Loaded(term);
  EXPECT_EQ(f.caCertificates, (CStringArray{"corp-root.pem"}));
  EXPECT_EQ(f.intCertificates, (CStringArray{"corp-int1.pem", "corp-int2.pem"}));
  // The full path is shown as stored too; both forms name a file of the same folder.
  EXPECT_EQ(f.keyStore, "/config/cert/java/trusted.certs");
  EXPECT_EQ(f.qelKeyFile, "/config/trevalo/qelkey/qelkey-nm-host.json");  // quotes removed
  EXPECT_EQ(f.server1, "sso.corp.example");
  EXPECT_EQ(f.server2, "");
  EXPECT_EQ(f.port, "1888");
  EXPECT_FALSE(f.disableLogPwd);
  EXPECT_TRUE(f.appDesktop);
  EXPECT_EQ(f.appName, "Citrix Desktop");
  EXPECT_TRUE(f.noColor);
  // With no colour chosen the colour value is still set, to 0, so that two loads compare equal.
  EXPECT_EQ(f.color, 0u);
}

// ----------------------------------------------------------------- store

class TabCertificatesFixtures : public ::testing::TestWithParam<const char*> {};

TEST_P(TabCertificatesFixtures, StoringWhatWasLoadedLeavesTheTextByteIdentical) {
  Terminal term = Linux(GetParam());
  // Checked before the store: if parsing and writing alone altered the text, the comparison at the
  // end would blame Store for it.
  ASSERT_EQ(ConfigText(term), term.fixture);  // the fixture is in the console's form
  const CTabCertificatesForm loaded = Loaded(term);
  // The same form is passed twice, so no field differs and no key may be written, not even for the
  // defaults that the load filled in.
  const auto r = CTabCertificatesRules::Store(*term.t, loaded, loaded);
  EXPECT_TRUE(r.written.empty());
  EXPECT_FALSE(r.siteExceptionsChanged);
  EXPECT_EQ(ConfigText(term), term.fixture);
  EXPECT_EQ(Loaded(term), loaded);
}

INSTANTIATE_TEST_SUITE_P(RealConfigurations, TabCertificatesFixtures,
                         ::testing::Values("linux-os4.tcl", "linux-os6.json"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // Googletest allows only letters, digits and underscores in a
                           // parameter's name, so the file name with its dash and dot cannot
                           // serve.
                           return IsJson(info.param) ? std::string("json") : std::string("tcl");
                         });

struct EditCase {
  const char* name;
  // Applied to a copy of the loaded form, as a user would change the page.
  std::function<void(CTabCertificatesForm&)> edit;
  // In any order, since the test sorts both sides.
  std::vector<std::string> written;  // "ns/variable"
  // In the order of the text, since these are compared as they stand.
  std::vector<std::string> lines;    // the changed lines of the TCL text
};

TEST(TabCertificatesStore, EachEditChangesExactlyItsKeys) {
  // The expected lines follow TCL's list quoting: several certificates stand in braces, a single
  // one stands bare, and an emptied value is written as {}. Two keys with only one changed line
  // mean that the second was written with the text it already had.
  const std::vector<EditCase> cases = {
      {"CA added",
       [](CTabCertificatesForm& f) { f.caCertificates.push_back("new_root.pem"); },
       {"ica/rootcertificates"},
       {"    variable rootcertificates {corp-root.pem Old_CA.crt new_root.pem}"}},
      {"CA removed",
       [](CTabCertificatesForm& f) { f.caCertificates.erase(f.caCertificates.begin()); },
       {"ica/rootcertificates"},
       {"    variable rootcertificates Old_CA.crt"}},
      {"key store chosen",
       [](CTabCertificatesForm& f) { f.keyStore = JAVA_KEY_STORE_PATH; },
       {"java/key_store"},
       {"    variable key_store /config/cert/java/trusted.certs"}},
      {"key store removed",
       [](CTabCertificatesForm& f) { f.keyStore.clear(); },
       {"java/key_store"},
       {"    variable key_store {}"}},
      {"QelKey file removed",
       [](CTabCertificatesForm& f) { f.qelKeyFile.clear(); },
       {"qelkey/conf_file"},
       {"    variable conf_file {}"}},
      {"OnInsert",
       [](CTabCertificatesForm& f) { f.onInsert = "/bin/true"; },
       {"qelkey/oninsert_command"},
       {"    variable oninsert_command /bin/true"}},
      {"OnRemove",
       [](CTabCertificatesForm& f) { f.onRemove = "/bin/false"; },
       {"qelkey/onremove_command"},
       {"    variable onremove_command /bin/false"}},
      {"server 2 emptied: server 1 alone, without a comma",
       [](CTabCertificatesForm& f) { f.server2.clear(); },
       {"ssox/server"},
       {"    variable server sso1.corp.example"}},
      {"port", [](CTabCertificatesForm& f) { f.port = "1999"; }, {"ssox/port"}, {"    variable port 1999"}},
      {"domains",
       [](CTabCertificatesForm& f) { f.domains = "CORP2"; },
       {"ssox/domains"},
       {"    variable domains CORP2"}},
      {"login box unchecked: created",
       [](CTabCertificatesForm& f) { f.disableLogPwd = false; },
       {"ssox/disablelogpwd"},
       {"    variable disablelogpwd no"}},
      // With SelfService the app name is kept as stored; choosing
      // App/Desktop writes it with the action.
      {"action App/Desktop",
       [](CTabCertificatesForm& f) { f.appDesktop = true; },
       {"ssox/action", "ssox/appname"},
       {"    variable action 2"}},
      {"App/Desktop with a new app name",
       [](CTabCertificatesForm& f) { f.appDesktop = true, f.appName = "Apps"; },
       {"ssox/action", "ssox/appname"},
       {"    variable action 2", "    variable appname Apps"}},
      {"colour",
       [](CTabCertificatesForm& f) { f.color = 0x00FF00; },
       {"ssox/backgroundcolor"},
       {"    variable backgroundcolor #00FF00"}},
      {"no colour",
       [](CTabCertificatesForm& f) { f.noColor = true; },
       {"ssox/backgroundcolor"},
       {"    variable backgroundcolor none"}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new terminal for each case, so that one edit cannot show up in the next.
    Terminal term = Linux("linux-os4.tcl");
    const CTabCertificatesForm loaded = Loaded(term);
    CTabCertificatesForm current = loaded;
    c.edit(current);
    const auto r = CTabCertificatesRules::Store(*term.t, loaded, current);
    // The order in which Store lists its keys is not part of the rule, so both lists are sorted
    // before the comparison.
    std::vector<std::string> written = r.written;
    std::sort(written.begin(), written.end());
    std::vector<std::string> expected = c.written;
    std::sort(expected.begin(), expected.end());
    // "ssox/appname" is written by the action case with its text unchanged.
    EXPECT_EQ(written, expected);
    const std::string text = ConfigText(term);
    std::vector<std::string> changed = ChangedLines(term.fixture, text);
    // A created variable is one more line: compare the lines that differ.
    std::vector<std::string> wanted = c.lines;
    // Drops lines that only moved. Creating disablelogpwd pushes everything below it down by one,
    // and ChangedLines then reports lines the fixture already holds. Wanted lines are never
    // dropped, and a line found in neither place stays and fails the comparison.
    std::erase_if(changed, [&](const std::string& line) {
      return std::find(wanted.begin(), wanted.end(), line) == wanted.end() &&
             term.fixture.find(line + "\n") != std::string::npos;
    });
    EXPECT_EQ(changed, wanted) << text;
    EXPECT_FALSE(r.siteExceptionsChanged);
  }
}

TEST(TabCertificatesLoad, ActionIsAppDesktopForExactly2) {
  // The value is compared as text and not as a number, so a blank before or after the 2 already
  // means the other action.
  for (const auto& [value, appDesktop] : std::vector<std::pair<std::string, bool>>{
           {"2", true}, {" 2", false}, {"2 ", false}, {"1", false}, {"", false}, {"x", false}}) {
    Terminal term = Linux("linux-os6.json");
    // Set in the tree directly, past Store, to reach values that the page itself would not write.
    SetConfigValue(*term.t, "ssox", "action", value);
    EXPECT_EQ(Loaded(term).appDesktop, appDesktop) << "'" << value << "'";
  }
}

TEST(TabCertificatesStore, SelfServiceEmptiesTheAppNameWhenChosen) {
  Terminal term = Linux("linux-os6.json");
  const CTabCertificatesForm loaded = Loaded(term);
  CTabCertificatesForm current = loaded;
  // The fixture starts as App/Desktop with the name "Citrix Desktop". The form still holds that
  // name when it is stored, so it is the change of action that empties it in the configuration.
  current.appDesktop = false;
  CTabCertificatesRules::Store(*term.t, loaded, current);
  EXPECT_EQ(GetConfigValue(*term.t, "ssox", "action", 0), "1");
  EXPECT_EQ(GetConfigValue(*term.t, "ssox", "appname", 0), "");
}

TEST(TabCertificatesStore, IntermediateListOnlyWithAFolderPerKind) {
  Terminal older = Linux("linux-os4.tcl");
  CTabCertificatesForm loaded = Loaded(older);
  CTabCertificatesForm current = loaded;
  // The older terminal shows no intermediate list, so a name is put into the form by hand. Store
  // has to ignore it and leave the configured value as it was.
  current.intCertificates = {"x.pem"};
  CTabCertificatesRules::Store(*older.t, loaded, current);
  EXPECT_EQ(GetConfigValue(*older.t, "ica", "intcertificates", 0), "kept-int.pem");

  Terminal newer = Linux("linux-os6.json");
  loaded = Loaded(newer);
  current = loaded;
  // Takes corp-int2.pem off the end, so corp-int1.pem alone must remain.
  current.intCertificates.pop_back();
  const auto r = CTabCertificatesRules::Store(*newer.t, loaded, current);
  EXPECT_EQ(r.written, (std::vector<std::string>{"ica/intcertificates"}));
  EXPECT_EQ(GetConfigValue(*newer.t, "ica", "intcertificates", 0), "corp-int1.pem");
}

TEST(TabCertificatesStore, SiteExceptionsChangeIsReported) {
  Terminal term = Linux("linux-os6.json");
  const CTabCertificatesForm loaded = Loaded(term);
  CTabCertificatesForm current = loaded;
  current.siteExceptions = {"https://app.corp.example"};
  const auto r = CTabCertificatesRules::Store(*term.t, loaded, current);
  // The exceptions are no configuration value: the change is reported by this flag alone, no key
  // is listed as written and the text stays the same.
  EXPECT_TRUE(r.siteExceptionsChanged);
  EXPECT_TRUE(r.written.empty());
  EXPECT_EQ(ConfigText(term), term.fixture);
}

// ------------------------------------------------------------- lists

TEST(TabCertificatesLists, MoreThanFiftyNamesAreReadAndWrittenWhole) {
  // 0 and 1 are the smallest lists, 50 and 51 stand on either side of the limit of SplitWords, and
  // 120 is well past it.
  for (int count : {0, 1, 50, 51, 120}) {
    SCOPED_TRACE(count);
    const CStringArray names = Names(count);
    const std::string joined = CTabCertificatesRules::JoinList(names);
    // Splitting must undo joining exactly, with the order kept and no empty name made from an
    // empty list.
    EXPECT_EQ(CTabCertificatesRules::SplitList(joined), names);

    Terminal term = Linux("linux-os6.json");
    SetConfigValue(*term.t, "ica", "rootcertificates", joined);
    CTabCertificatesForm loaded = Loaded(term);
    EXPECT_EQ(loaded.caCertificates.size(), static_cast<size_t>(count));
    CTabCertificatesForm current = loaded;
    // One more name makes Store write the list anew, so names dropped by the load would be missing
    // from the configuration afterwards: 50 must become 51, and 120 must become 121.
    current.caCertificates.push_back("last.pem");
    CTabCertificatesRules::Store(*term.t, loaded, current);
    EXPECT_EQ(CTabCertificatesRules::SplitList(GetConfigValue(*term.t, "ica", "rootcertificates", 0)).size(),
              static_cast<size_t>(count + 1));
  }
  // Blanks of every kind separate; the old limit of other callers stays.
  EXPECT_EQ(CTabCertificatesRules::SplitList("  a.pem\tb.pem \n c.pem "), (CStringArray{"a.pem", "b.pem", "c.pem"}));
  CStringArray limited;
  // Shows why the page needs its own SplitList: SplitWords stops at 50 of these 60 names.
  SplitWords(limited, CTabCertificatesRules::JoinList(Names(60)));
  EXPECT_EQ(limited.size(), 50u);
}

// ------------------------------------------------------ certificate names

TEST(TabCertificatesNames, NameOfAChosenFile) {
  struct Case {
    const char* chosen;
    bool ok;
    const char* name;
  };
  // The name is what follows the last slash or backslash. Blanks become underscores, because the
  // stored list is separated by blanks: "Old CA.crt" would come back as two names. A leading dash
  // or dot, a tab, quotes, shell signs and non-ASCII letters are refused, as is a path that ends
  // in a slash.
  const Case cases[] = {
      {"/home/admin/certs/corp-root.pem", true, "corp-root.pem"},
      {"/home/admin/My Root CA.pem", true, "My_Root_CA.pem"},
      {"C:\\certs\\Old CA.crt", true, "Old_CA.crt"},
      {"/tmp/a+b_c-1.2.cer", true, "a+b_c-1.2.cer"},
      {"/tmp/root;rm -rf ~.pem", false, ""},
      {"/tmp/$(reboot).pem", false, ""},
      {"/tmp/quote'd.pem", false, ""},
      {"/tmp/-rf.pem", false, ""},
      {"/tmp/.hidden.pem", false, ""},
      {"/tmp/tab\there.pem", false, ""},
      {"/tmp/é.pem", false, ""},
      {"/tmp/", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    std::string name;
    EXPECT_EQ(CTabCertificatesRules::MakeCertificateName(c.chosen, name), c.ok);
    // After a refusal only the result counts; what the name then holds is not checked.
    if (c.ok) {
      EXPECT_EQ(name, c.name);
    }
  }
}

TEST(TabCertificatesNames, TerminalPathByKindAndGeneration) {
  struct Case {
    const char* name;
    const char* kind;
    bool perKind;
    const char* path;  // "" refused
  };
  // A folder per kind gives cacerts or intcerts below /config/cert, while the older layout puts
  // both kinds straight into /config. Names are checked here as well, since they can come from a
  // configuration and not only from a chosen file, and a kind outside the known ones is refused.
  const Case cases[] = {
      {"root.pem", kCertKindCA, true, "/config/cert/cacerts/root.pem"},
      {"int.pem", kCertKindIntermediate, true, "/config/cert/intcerts/int.pem"},
      {"root.pem", kCertKindCA, false, "/config/root.pem"},
      {"int.pem", kCertKindIntermediate, false, "/config/int.pem"},
      {"../shadow", kCertKindCA, true, ""},
      {"a/b.pem", kCertKindCA, false, ""},
      {"a b.pem", kCertKindCA, true, ""},
      {"root.pem", "../..", true, ""},
      {"", kCertKindCA, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.kind);
    std::string path;
    // An empty expected path stands for a refusal, so one column gives both the result and the
    // path, which must be empty then.
    EXPECT_EQ(CertificateTerminalPath(c.name, c.kind, c.perKind, path), *c.path != '\0');
    EXPECT_EQ(path, c.path);
  }
}

TEST(TabCertificatesNames, RemovalListHoldsCheckedNamesOnceAndForgetsAddedOnes) {
  Terminal term = Linux("linux-os6.json");
  CStringArray refused;
  // Two of the four names cannot be file names on the terminal; they go to the refused list while
  // the other two are still recorded.
  CTabCertificatesRules::RecordRemovals(*term.t, {"a.pem", "../../etc/passwd", "b.pem", "x;reboot"}, kCertKindCA,
                                        &refused);
  // The same name and kind again must not add a second entry. The list of refused names is
  // optional and left out here.
  CTabCertificatesRules::RecordRemovals(*term.t, {"a.pem"}, kCertKindCA);
  // The same name of another kind is a different file and gets its own entry.
  CTabCertificatesRules::RecordRemovals(*term.t, {"a.pem"}, kCertKindIntermediate);
  EXPECT_EQ(refused, (CStringArray{"../../etc/passwd", "x;reboot"}));
  // Reads the terminal's list at each call, so the second use sees what DropRemoval left. Each
  // pair is joined into one text, such as "a.pem|cacerts", in the order of recording.
  auto pairs = [&] {
    std::vector<std::string> out;
    for (const auto& r : term.t->m_certificates.certificates) out.push_back(r.first + "|" + r.second);
    return out;
  };
  EXPECT_EQ(pairs(), (std::vector<std::string>{"a.pem|cacerts", "b.pem|cacerts", "a.pem|intcerts"}));
  // Added back as a CA: only that kind's removal goes.
  CTabCertificatesRules::DropRemoval(*term.t, "a.pem", kCertKindCA);
  EXPECT_EQ(pairs(), (std::vector<std::string>{"b.pem|cacerts", "a.pem|intcerts"}));
}

// ------------------------------------------------------------ key store

TEST(TabCertificatesKeyStore, BothFormsNameAFileOfTheJavaFolder) {
  struct Case {
    const char* value;
    const char* path;  // "" refused
  };
  // A bare name is placed in the Java folder, a full path must already lie directly in it, and
  // surrounding quotes of either kind are removed first. Subfolders, steps upwards, other folders,
  // the folder alone and an empty value are refused.
  const Case cases[] = {
      {"trusted.certs", "/config/cert/java/trusted.certs"},
      {"/config/cert/java/trusted.certs", "/config/cert/java/trusted.certs"},
      {"\"/config/cert/java/store.jks\"", "/config/cert/java/store.jks"},
      {"'store.jks'", "/config/cert/java/store.jks"},
      {"/config/cert/java/sub/store.jks", ""},
      {"/config/cert/java/../../../etc/shadow", ""},
      {"/etc/shadow", ""},
      {"../../etc/shadow", ""},
      {"/config/cert/java/", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string path;
    // As with the certificate paths, an empty expected path means that the call must return false.
    EXPECT_EQ(JavaKeyStoreTerminalPath(c.value, path), *c.path != '\0');
    EXPECT_EQ(path, c.path);
  }
}

// ------------------------------------------------------------- SSOX

TEST(TabCertificatesSsox, ServersSplitAndJoin) {
  struct Case {
    const char* value;
    const char* first;
    const char* second;
    const char* joined;  // what a store of the two writes
  };
  // Surrounding quotes go, and a third server is lost when the two are joined: "a,b,c" is written
  // as "a,b". The comma stays when only the second is filled, as in ",b", or the next load would
  // show that server as the first.
  const Case cases[] = {
      {"", "", "", ""},
      {"sso.corp.example", "sso.corp.example", "", "sso.corp.example"},
      {"a.example,b.example", "a.example", "b.example", "a.example,b.example"},
      {"\"a.example,b.example\"", "a.example", "b.example", "a.example,b.example"},
      {"a,b,c", "a", "b", "a,b"},
      {",b", "", "b", ",b"},
      {"a,", "a", "", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string first, second;
    CTabCertificatesRules::SplitServers(c.value, first, second);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
    // Joins what the split gave and not the original text, so the column shows what a store of the
    // shown fields would write.
    EXPECT_EQ(CTabCertificatesRules::JoinServers(first, second), c.joined);
  }
}

TEST(TabCertificatesSsox, ColourParseAndFormat) {
  struct Case {
    const char* value;
    bool none;
    CertsColorRef color;
    const char* written;  // FormatColor of what was read
  };
  // The text runs red, green, blue, while the number has red in its lowest byte: "#0A0B0C" is read
  // as 0x0C0B0A. Empty text and "none" mean no colour. Anything else that is not a # with six hex
  // digits is read as black, even "NONE" in capitals.
  const Case cases[] = {
      {"", true, 0, "none"},
      {"none", true, 0, "none"},
      {"#FF8000", false, 0x0080FF, "#FF8000"},
      {"#ff8000", false, 0x0080FF, "#FF8000"},
      {"#000000", false, 0, "#000000"},
      {"#0A0B0C", false, 0x0C0B0A, "#0A0B0C"},
      {"NONE", false, 0, "#000000"},
      {"#FF80", false, 0, "#000000"},
      {"#GG8000", false, 0, "#000000"},
      {"red", false, 0, "#000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Both start with values that no case expects, so ParseColor has to set each of them every
    // time, also for text it cannot read.
    bool none = !c.none;
    CertsColorRef color = 0xFFFFFF;
    CTabCertificatesRules::ParseColor(c.value, none, color);
    EXPECT_EQ(none, c.none);
    EXPECT_EQ(color, c.color);
    // Hex digits are written in capitals, so "#ff8000" comes back as "#FF8000".
    EXPECT_EQ(CTabCertificatesRules::FormatColor(none, color), c.written);
  }
}

TEST(TabCertificatesSsox, UnknownColourTextStaysUntilTheColourIsEdited) {
  Terminal term = Linux("linux-os6.json");
  // The page reads this as black. Formatting the unedited colour again would put #000000 in its
  // place.
  SetConfigValue(*term.t, "ssox", "backgroundcolor", "lightblue");
  const CTabCertificatesForm loaded = Loaded(term);
  CTabCertificatesForm current = loaded;
  // Another field is edited, so that Store has something to write and still must leave the colour
  // alone.
  current.port = "1999";
  CTabCertificatesRules::Store(*term.t, loaded, current);
  EXPECT_EQ(GetConfigValue(*term.t, "ssox", "backgroundcolor", 0), "lightblue");
}

// The SSOX port is a number from 1 to 65535, never empty: out of range it
// is named before anything is sent (not cut to fewer digits), and a store
// keeps the stored port.
TEST(TabCertificatesSsox, PortOutsideOneTo65535IsRefused) {
  // An empty message means that the port is accepted. The refused text is quoted in full in the
  // message, so the user sees what was typed.
  const std::pair<const char*, const char*> cases[] = {
      {"1777", ""},
      {"65535", ""},
      {"70000", "The SSOX port '70000' is not a valid port: the port must be a number from 1 to 65535."},
      {"0", "The SSOX port '0' is not a valid port: the port must be a number from 1 to 65535."},
      {"", "The SSOX port is empty: the port must be a number from 1 to 65535."},
  };
  for (const auto& [port, message] : cases) {
    SCOPED_TRACE(port);
    CTabCertificatesForm form;
    form.port = port;
    int control = 0;
    EXPECT_EQ(CTabCertificatesRules::CheckPorts(form, &control), message);
    // The control stays 0 when nothing is wrong; otherwise it names the field at fault.
    EXPECT_EQ(control, *message ? IDC_CERTS_PORT : 0);
  }

  Terminal term = Linux("linux-os6.json");
  const CTabCertificatesForm loaded = Loaded(term);
  CTabCertificatesForm current = loaded;
  // One bad and one good edit together: the bad port is listed as refused and keeps its stored
  // 1888, and the domains are written all the same.
  current.port = "70000";
  current.domains = "CORP2";
  const auto r = CTabCertificatesRules::Store(*term.t, loaded, current);
  EXPECT_EQ(r.written, std::vector<std::string>{"ssox/domains"});
  EXPECT_EQ(r.refused, std::vector<std::string>{"ssox/port"});
  EXPECT_EQ(GetConfigValue(*term.t, "ssox", "port", 0), "1888");
}

// ------------------------------------------------------------ enabling

TEST(TabCertificatesEnabling, ButtonsFollowTheirControlsAndTheEditableFlag) {
  CTabCertificatesForm form;
  form.keyStore = JAVA_KEY_STORE_PATH;
  form.qelKeyFile = "";
  form.appDesktop = true;
  form.noColor = false;
  // The three flags say whether a CA, an intermediate certificate and a site are selected; the
  // delete buttons checked below follow them in that order.
  const CTabCertificatesSelection selected{true, false, true};
  // Sorted by control id, so the order of the returned list does not matter. A control missing
  // from that list makes at() throw, which fails the test.
  std::map<int, bool> on;
  for (const auto& [id, enabled] : CTabCertificatesRules::Enabling(form, selected, true)) on[id] = enabled;
  EXPECT_TRUE(on.at(IDC_CERTS_CA_DELETE));
  EXPECT_FALSE(on.at(IDC_CERTS_INT_DELETE));
  EXPECT_TRUE(on.at(IDC_CERTS_SITES_DELETE));
  // A remove button needs something to remove: the key store is set, the QelKey file is empty.
  EXPECT_TRUE(on.at(IDC_CERTS_KEYSTORE_REMOVE));
  EXPECT_FALSE(on.at(IDC_CERTS_QELKEY_REMOVE));
  // The name needs App/Desktop chosen, and the colour button needs the box for no colour to be
  // unchecked.
  EXPECT_TRUE(on.at(IDC_CERTS_APPNAME));
  EXPECT_TRUE(on.at(IDC_CERTS_COLOR));
  // A page that is not editable enables none of them, whatever it shows.
  for (const auto& [id, enabled] : CTabCertificatesRules::Enabling(form, selected, false)) EXPECT_FALSE(enabled) << id;
}

// --------------------------------------------------------------- files

class TabCertificatesFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the folder's real name over
    // the six X characters.
    char pattern[] = "/tmp/harbix-certsrules-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  // Removes symbolic links themselves and does not follow them to their targets.
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::string root_;
};

TEST_F(TabCertificatesFiles, SiteExceptionsAreReadWhole) {
  const std::string path = root_ + "/~config~cert~java~exception.sites";
  // Over 3000 characters on one line, which a reader with a fixed line buffer would cut or split.
  const std::string longSite = "https://" + std::string(3000, 'a') + ".example";
  // Mixes both line endings, and no carriage return may stay in a site's name. The stream is a
  // temporary, closed at the end of this statement, so the file is complete before it is read.
  std::ofstream(path, std::ios::binary) << "https://a.example\r\nhttp://b.example:8080\n" << longSite << "\r\n";
  EXPECT_EQ(CTabCertificatesRules::ReadSiteExceptions(path),
            (CStringArray{"https://a.example", "http://b.example:8080", longSite}));
  // A file that cannot be found counts as no exceptions, and so does an empty path.
  EXPECT_TRUE(CTabCertificatesRules::ReadSiteExceptions(root_ + "/missing").empty());
  EXPECT_TRUE(CTabCertificatesRules::ReadSiteExceptions("").empty());
}

TEST_F(TabCertificatesFiles, QelKeyHostFileIsFoundBesideTheManifest) {
  namespace fs = std::filesystem;
  // Only the first two folders are searched; the third plays the installation, reached through a
  // link alone.
  const std::string user = root_ + "/user", system = root_ + "/system", install = root_ + "/opt/qelkey";
  for (const std::string& folder : {user, system, install}) fs::create_directories(folder);
  const std::vector<std::string> folders = {user, system};
  // Folders that exist but hold no manifest give an empty path.
  EXPECT_EQ(CTabCertificatesRules::FindQelKeyHostConfigFile(folders), "");

  // The system's manifest, linked from the installation.
  std::ofstream(install + "/net.trevalo.qelkey.json") << "{}";
  // The link is followed: the result lies beside the manifest's real file and not beside the link.
  // The host file itself is never created here, so the returned path does not promise that it
  // exists.
  fs::create_symlink(install + "/net.trevalo.qelkey.json", system + "/net.trevalo.qelkey.json");
  EXPECT_EQ(CTabCertificatesRules::FindQelKeyHostConfigFile(folders), install + "/qelkey-nm-host.json");

  // The user's own comes first.
  std::ofstream(user + "/net.trevalo.qelkey.json") << "{}";
  // The system's manifest is still in place, so it is the order of the folders that decides.
  EXPECT_EQ(CTabCertificatesRules::FindQelKeyHostConfigFile(folders), user + "/qelkey-nm-host.json");

  // The places on this machine: the user's folders, then the system's.
  const std::vector<std::string> places = CTabCertificatesRules::QelKeyHostFolders();
  // Stops the test on a shorter list, since back() on an empty vector is undefined.
  ASSERT_GE(places.size(), 2u);
  EXPECT_EQ(places.back(), "/etc/chromium/native-messaging-hosts");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
