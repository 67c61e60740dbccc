// The command line: the option table, its error texts, the window rule and
// the batch commands it asks for.
#include "console/app/commandline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/settings/registrysettings.h"
#include "console/ui/labels/labeltable.h"
#include "registryfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

// One message given to ShowMessage, kept with its error flag. The equality operator lets a test
// compare a whole vector of messages in one check, so an extra message fails as a wrong text does.
struct Shown {
  std::string text;
  bool error;
  bool operator==(const Shown& o) const { return text == o.text && error == o.error; }
};

// One batch request as the parser made it. Both lists are compared with their order, so a name
// moved within a list counts as a difference.
struct Batch {
  CStringArray groups;
  CStringArray terminals;
  // Held as std::string although the host gets a const char*: the record does not depend on how
  // long the caller's buffer lives, and equality compares the text rather than the pointer.
  std::string command;
  bool operator==(const Batch& o) const {
    return groups == o.groups && terminals == o.terminals && command == o.command;
  }
};

// Stands in for the host that ParseCommandLine talks to. Messages, notes and batch requests go to
// separate vectors, so a test can tell a box from a note and can prove by an empty vector that
// nothing was asked for. Nothing is executed and no call fails.
class RecordingHost : public ICommandLineHost {
 public:
  void ShowMessage(const std::string& text, bool error) override { shown.push_back({text, error}); }
  void ShowNote(const std::string& text) override { notes.push_back(text); }
  void RunBatchCommand(const CStringArray& groups, const CStringArray& terminals, const char* command) override {
    batches.push_back({groups, terminals, command});
  }
  std::vector<Shown> shown;
  std::vector<Batch> batches;
  std::vector<std::string> notes;
};

// The tests share this fixture because the parse writes the server name to the user's settings.
// The label table is installed once, before the first test of the suite.
class CommandLine : public RegistryFolderTest {
 protected:
  CommandLine() : RegistryFolderTest("harbix-cmdline") {}
  static void SetUpTestSuite() { InstallLabelTable(); }
};

// Each refused line gives one message with the error flag set, no batch and no window. Where two
// complaints would fit, the missing value wins: "-WolTerminals -Groups" reports the group names,
// not the absence of terminals or groups. An argument without a prefix, the empty one included, is
// called "no option char", while a prefixed unknown name is a "bad option". The option is quoted
// as typed, prefix and case kept.
TEST_F(CommandLine, ErrorTexts) {
  struct Case {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {{"Server"}, "no option char 'Server'"},
      {{""}, "no option char ''"},
      {{"-Nope"}, "bad option '-Nope'"},
      {{"/bogus", "x"}, "bad option '/bogus'"},
      {{"-WolTerminals", "-Groups"}, "groups names are not specified"},
      {{"-WolTerminals", "-terminals"}, "terminals names are not specified"},
      {{"-VirtualTerm"}, "Virtual terminal root directory not specified"},
      {{"-HarbixServer"}, "The option '-HarbixServer' needs a value"},
      {{"/server"}, "The option '/server' needs a value"},
      {{"-Host"}, "The option '-Host' needs a value"},
      {{"-QueryServerInterval"}, "The option '-QueryServerInterval' needs a value"},
      {{"-GroupFilter"}, "The option '-GroupFilter' needs a value"},
      {{"-insecureSSL", "-GroupFilter"}, "The option '-GroupFilter' needs a value"},
      {{"-ShutdownTerminals"}, "No terminals or groups specified."},
      {{"-WolTerminals", "-DontDeleteWorkEnv"}, "No terminals or groups specified."},
  };
  for (const Case& c : cases) {
    CHarbixAppCommon app;
    RecordingHost host;
    EXPECT_FALSE(ParseCommandLine(app, c.args, "Harbix", host)) << c.text;
    // Has to be an ASSERT: the next line reads shown[0], which does not exist if no message came.
    ASSERT_EQ(host.shown.size(), 1u) << c.text;
    EXPECT_EQ(host.shown[0], (Shown{c.text, true}));
    EXPECT_TRUE(host.batches.empty()) << c.text;
    EXPECT_EQ(app.m_options.noUI, 1) << c.text;
  }
}

// A valid line leaves noUI at 0 as soon as one window option is in it, even beside a batch
// command, as the last row shows: -WolTerminals alone gives 1, and adding -GroupFilter turns it to
// 0. What counts is that the option was given, not its value, so an empty -GroupFilter asks for
// the window too.
TEST_F(CommandLine, WindowRule) {
  struct Case {
    std::vector<std::string> args;
    int noUI;
  } cases[] = {
      // The window's flags ask for no window, alone or beside a batch
      // command.
      {{"-DontDeleteWorkEnv"}, 1},
      {{"-ExecOnLoadTreeScript"}, 1},
      {{"/dontdeleteworkenv", "-ExecOnLoadTreeScript"}, 1},
      {{"-WolTerminals", "-Groups", "All", "-DontDeleteWorkEnv"}, 1},
      {{"-ExecOnLoadTreeScript", "-ShutdownTerminals", "-Terminals", "Desk"}, 1},
      {{"-GroupFilter", ""}, 0},
      {{"-QueryServerInterval", "120"}, 0},
      {{"-ExecOnLoadTreeScript", "-VirtualTerm", "/srv/terms"}, 0},
      {{"-insecureSSL"}, 0},
      {{"/HOST", "server.example:8443"}, 0},
      {{"-WolTerminals", "-Groups", "All"}, 1},
      {{"-WolTerminals", "-Groups", "All", "-GroupFilter", "A*"}, 0},
  };
  for (const Case& c : cases) {
    CHarbixAppCommon app;
    RecordingHost host;
    EXPECT_TRUE(ParseCommandLine(app, c.args, "Harbix", host)) << c.args[0];
    EXPECT_EQ(app.m_options.noUI, c.noUI) << c.args[0];
    // The same answer before the toolkit starts, with nothing run.
    EXPECT_EQ(CommandLineOpensWindow(c.args), c.noUI == 0) << c.args[0];
  }
}

// -DontDeleteWorkEnv and -ExecOnLoadTreeScript alone (no window option, no
// batch command) are each said to do nothing, as given; beside a window
// option or a batch command nothing is said.
TEST_F(CommandLine, TheWindowsFlagsAloneAreSaidToDoNothing) {
  // Builds the expected note around the flag exactly as it was typed, so "/EXECONLOADTREESCRIPT"
  // must come back with its slash and capitals and not as the name in the option table.
  const auto alone = [](const std::string& flag) {
    return flag +
           " alone does nothing: it serves the window's run, and a line without a window option (-HarbixServer, "
           "-GroupFilter, -VirtualTerm, ...) or batch command opens no window and runs nothing";
  };
  // With both flags on the line there are two notes, in the order of the line. An empty notes list
  // means the flag has something to serve: a window option such as -insecureSSL, or a batch
  // command.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> notes;
  } cases[] = {
      {{"-DontDeleteWorkEnv"}, {alone("-DontDeleteWorkEnv")}},
      {{"/EXECONLOADTREESCRIPT"}, {alone("/EXECONLOADTREESCRIPT")}},
      {{"-ExecOnLoadTreeScript", "-DontDeleteWorkEnv"}, {alone("-ExecOnLoadTreeScript"), alone("-DontDeleteWorkEnv")}},
      {{"-ExecOnLoadTreeScript", "-VirtualTerm", "/srv/terms"}, {}},
      {{"-DontDeleteWorkEnv", "-insecureSSL"}, {}},
      {{"-DontDeleteWorkEnv", "-WolTerminals", "-Groups", "All"}, {}},
      {{"-ExecOnLoadTreeScript", "-ShutdownTerminals", "-Terminals", "Desk"}, {}},
  };
  for (const auto& c : cases) {
    CHarbixAppCommon app;
    RecordingHost host;
    // A line that does nothing is still a valid line: the parse returns true, and the remark goes
    // through ShowNote and not ShowMessage.
    EXPECT_TRUE(ParseCommandLine(app, c.args, "Harbix", host)) << c.args[0];
    EXPECT_EQ(host.notes, c.notes) << c.args[0];
    EXPECT_TRUE(host.shown.empty()) << c.args[0];
  }
}

// Asked before the start: the same window rule as the parse, and nothing
// of the command line takes effect (no setting written, no batch run).
TEST_F(CommandLine, WindowRuleAskedBeforeTheStartChangesNothing) {
  // The empty line opens the window, although a line holding nothing but a flag does not. Help
  // closes it wherever it stands, before or after a window option. A faulty line gives false even
  // when a good window option comes first, as in "-HarbixServer server.example -bad".
  const struct {
    std::vector<std::string> args;
    bool window;
  } cases[] = {
      {{}, true},
      {{"-?"}, false},
      {{"-?", "-HarbixServer", "x"}, false},
      {{"-HarbixServer", "x", "-?"}, false},
      {{"-GroupFilter", "A*", "/HELP"}, false},
      {{"-bad"}, false},
      {{"-HarbixServer", "server.example", "-bad"}, false},
      {{"-GroupFilter", "A*", "-QueryServerInterval"}, false},
      {{"-WolTerminals"}, false},
      {{"-Groups"}, false},
      {{"-ShutdownTerminals", "-Terminals", "All"}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CommandLineOpensWindow(c.args), c.window) << (c.args.empty() ? "(none)" : c.args[0]);
  // CommandLineOpensWindow is given neither an app nor a host, so the stored settings are the
  // place where a side effect would show. The rows above include one that names this server.
  EXPECT_NE(CRegistrySettings::GetUserServerHostName(), "server.example");
}

// "-Kiosk*|Hall" starts with the option prefix but is no option name, so it is taken as the
// filter. A repeated -VirtualTerm adds to the roots in the order given instead of replacing the
// first one. The two flags at the end take no value and set their fields to 1.
TEST_F(CommandLine, ValuesTakeTheNextArgument) {
  CHarbixAppCommon app;
  RecordingHost host;
  ASSERT_TRUE(ParseCommandLine(app,
                               {"-groupfilter", "-Kiosk*|Hall", "-QueryServerInterval", "120", "-VirtualTerm", "/a",
                                "-virtualterm", "/b", "-ExecOnLoadTreeScript", "-DontDeleteWorkEnv"},
                               "Harbix", host));
  EXPECT_EQ(app.m_options.groupFilter, "-Kiosk*|Hall");
  EXPECT_EQ(app.m_options.queryServerInterval, 120);
  EXPECT_EQ(app.m_options.virtualTermRoots, (CStringArray{"/a", "/b"}));
  EXPECT_EQ(app.m_options.execOnLoadTreeScript, 1);
  EXPECT_EQ(app.m_dontDeleteWorkEnv, 1);
  EXPECT_TRUE(host.shown.empty());

  // The options dialog's range, in whole seconds.
  struct Case {
    // Both ends of the range are tried, 60 and 36000. A leading zero does not mean octal: "0300"
    // must give 300, where an octal reading would give 192.
    const char* text;
    int value;
  } intervals[] = {{"60", 60}, {"300", 300}, {"36000", 36000}, {"0300", 300}};
  for (const Case& c : intervals) {
    // A new app for each row, so that an interval left by the row before cannot pass for this
    // one's.
    CHarbixAppCommon other;
    ASSERT_TRUE(ParseCommandLine(other, {"-QueryServerInterval", c.text}, "Harbix", host));
    EXPECT_EQ(other.m_options.queryServerInterval, c.value) << c.text;
  }
}

// A value the console cannot use is refused as an unknown option is: the
// parse stops there, before the window option takes effect or a batch runs.
TEST_F(CommandLine, UnusableValuesAreRefused) {
  // Ends with an opening quote; each row adds the value as typed and the closing quote. The values
  // are chosen against a lenient number parser: strtol would read "  +120s" as 120 and "1e3" as 1.
  // "0" and "36001" lie one step outside the range, and "99999999999" does not fit in a 32-bit
  // int.
  const std::string interval =
      "-QueryServerInterval takes a whole number of seconds from 1 to 36000 (under 60 counts as 60), not '";
  // A list is split at its commas, and an empty piece at the start, in the middle or at the end
  // refuses it: "Desk," would be "Desk" and "". The message quotes the whole value of the option
  // at fault, so after "-Groups Hall -Groups ,Office" it shows ",Office" without the valid "Hall".
  const std::string group = "-Groups holds an empty group name: '";
  const std::string terminal = "-Terminals holds an empty terminal name: '";
  const struct {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {{"-QueryServerInterval", "abc"}, interval + "abc'"},
      {{"-QueryServerInterval", ""}, interval + "'"},
      {{"-QueryServerInterval", "  +120s"}, interval + "  +120s'"},
      {{"-QueryServerInterval", "-1"}, interval + "-1'"},
      {{"-QueryServerInterval", "0"}, interval + "0'"},
      {{"-QueryServerInterval", "36001"}, interval + "36001'"},
      {{"-QueryServerInterval", "99999999999"}, interval + "99999999999'"},
      {{"-QueryServerInterval", "1e3"}, interval + "1e3'"},
      {{"-WolTerminals", "-Terminals", ""}, terminal + "'"},
      {{"-WolTerminals", "-Terminals", "Desk,"}, terminal + "Desk,'"},
      {{"-ShutdownTerminals", "-Terminals", "Desk,,Kiosk1"}, terminal + "Desk,,Kiosk1'"},
      {{"-WolTerminals", "-Groups", ""}, group + "'"},
      {{"-WolTerminals", "-Groups", "Hall", "-Groups", ",Office"}, group + ",Office'"},
  };
  for (const auto& c : cases) {
    CHarbixAppCommon app;
    RecordingHost host;
    EXPECT_FALSE(ParseCommandLine(app, c.args, "Harbix", host)) << c.text;
    EXPECT_EQ(host.shown, (std::vector<Shown>{{c.text, true}}));
    EXPECT_TRUE(host.batches.empty()) << c.text;
    EXPECT_EQ(app.m_options.noUI, 1) << c.text;
    // -1 is what the interval holds while no option has set it, so the refused value was neither
    // stored nor clamped into the range.
    EXPECT_EQ(app.m_options.queryServerInterval, -1) << c.text;
    EXPECT_FALSE(CommandLineOpensWindow(c.args)) << c.text;
  }
}

// The parse itself writes the server to the user's settings, and later starts read it from there.
// It is read back through CRegistrySettings, not through the app.
TEST_F(CommandLine, ServerIsStoredForLaterStarts) {
  CHarbixAppCommon app;
  RecordingHost host;
  ASSERT_TRUE(ParseCommandLine(app, {"/SERVER", "fleet.example:8443"}, "Harbix", host));
  EXPECT_EQ(CRegistrySettings::GetUserServerHostName(), "fleet.example:8443");
  // An empty value given as such is stored as given.
  CHarbixAppCommon second;
  ASSERT_TRUE(ParseCommandLine(second, {"-HarbixServer", ""}, "Harbix", host));
  // The starting text differs from the empty string, so the check below proves that the query
  // filled it in. Its true result tells a stored empty value from no stored value at all.
  std::string stored = "unset";
  EXPECT_TRUE(CRegistrySettings::QueryUserServerHostName(stored));
  EXPECT_EQ(stored, "");
}

// A refused line is read whole before any of it takes effect: the stored
// server stays, no batch runs, no window is asked for and the options keep
// what they held.
TEST_F(CommandLine, ARefusedLineChangesNothing) {
  // A known server is stored first, so a write by any row shows as a changed name. In most rows
  // the fault comes after a valid server option: a parser that applied options as it read them
  // would have stored evil.example:1 before reaching it. The last row puts the other options in
  // front of -Nope, so the field checks below have something to catch.
  ASSERT_TRUE(CRegistrySettings::SetUserServerHostName("fleet.example:8443"));
  const struct {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {{"-HarbixServer"}, "The option '-HarbixServer' needs a value"},
      {{"-HarbixServer", "evil.example:1", "-Bogus"}, "bad option '-Bogus'"},
      {{"-Host", "evil.example:1", "stray"}, "no option char 'stray'"},
      {{"-Server", "evil.example:1", "-QueryServerInterval", "0"},
       "-QueryServerInterval takes a whole number of seconds from 1 to 36000 (under 60 counts as 60), not '0'"},
      {{"-HarbixServer", "evil.example:1", "-GroupFilter"}, "The option '-GroupFilter' needs a value"},
      {{"-HarbixServer", "evil.example:1", "-WolTerminals"}, "No terminals or groups specified."},
      {{"-WolTerminals", "-Groups", "All", "-HarbixServer", "evil.example:1", "-Terminals"},
       "terminals names are not specified"},
      {{"-GroupFilter", "A*", "-VirtualTerm", "/srv", "-insecureSSL", "-DontDeleteWorkEnv", "-ExecOnLoadTreeScript",
        "-QueryServerInterval", "120", "-Nope"},
       "bad option '-Nope'"},
  };
  // App and host are new for each row, but the stored server is shared by all of them and not set
  // again: once a row changes it, the rows after it fail as well.
  for (const auto& c : cases) {
    CHarbixAppCommon app;
    RecordingHost host;
    EXPECT_FALSE(ParseCommandLine(app, c.args, "Harbix", host)) << c.text;
    EXPECT_EQ(host.shown, (std::vector<Shown>{{c.text, true}}));
    EXPECT_TRUE(host.batches.empty()) << c.text;
    EXPECT_TRUE(host.notes.empty()) << c.text;
    EXPECT_EQ(CRegistrySettings::GetUserServerHostName(), "fleet.example:8443") << c.text;
    EXPECT_EQ(app.m_options.noUI, 1) << c.text;
    // From here on the expected values are those of a new app: no interval (-1), an empty filter,
    // no roots and the flags off.
    EXPECT_EQ(app.m_options.queryServerInterval, -1) << c.text;
    EXPECT_EQ(app.m_options.groupFilter, "") << c.text;
    EXPECT_TRUE(app.m_options.virtualTermRoots.empty()) << c.text;
    EXPECT_EQ(app.m_options.execOnLoadTreeScript, 0) << c.text;
    EXPECT_EQ(app.m_dontDeleteWorkEnv, 0) << c.text;
    EXPECT_FALSE(app.m_insecureSSL) << c.text;
    EXPECT_FALSE(CommandLineOpensWindow(c.args)) << c.text;
  }
}

// An interval under the options dialog's least is raised to it, with a
// note (never a box): launchers written for shorter intervals still start.
TEST_F(CommandLine, ShortIntervalsAreRaisedWithANote) {
  // The limit itself is not raised: 60 passes without a note, 30 becomes 60 with one. "059" is
  // read as decimal 59 and so is raised; the note repeats it as typed, with its zero.
  const struct {
    const char* text;
    bool raised;
  } cases[] = {{"1", true}, {"30", true}, {"059", true}, {"60", false}, {"61", false}};
  for (const auto& c : cases) {
    CHarbixAppCommon app;
    RecordingHost host;
    // A raised interval is an accepted one: the parse returns true and, as with an interval in
    // range, the window opens.
    ASSERT_TRUE(ParseCommandLine(app, {"-QueryServerInterval", c.text}, "Harbix", host)) << c.text;
    EXPECT_TRUE(host.shown.empty()) << c.text;
    EXPECT_EQ(app.m_options.noUI, 0) << c.text;
    if (c.raised) {
      EXPECT_EQ(app.m_options.queryServerInterval, 60) << c.text;
      EXPECT_EQ(host.notes, (std::vector<std::string>{"-QueryServerInterval " + std::string(c.text) +
                                                      " is less than 60 seconds: the server is queried every 60 "
                                                      "seconds"}));
    } else {
      EXPECT_EQ(app.m_options.queryServerInterval, std::stoi(c.text)) << c.text;
      EXPECT_TRUE(host.notes.empty()) << c.text;
    }
  }
}

// The option sets a member of this app and is not written to the settings, unlike the server name.
// A later start without it goes by the stored setting again.
TEST_F(CommandLine, InsecureSSLIsForThisRunOnly) {
  CHarbixAppCommon app;
  RecordingHost host;
  ASSERT_TRUE(ParseCommandLine(app, {"-insecureSSL"}, "Harbix", host));
  EXPECT_TRUE(app.m_insecureSSL);
  int stored = -1;
  // False means that the user has no stored value, which a stored 0 would not show. The line after
  // it reads the effective setting, which stays at 0.
  EXPECT_FALSE(CRegistrySettings::QueryUserSSLEnableUnsecure(stored));
  EXPECT_EQ(CRegistrySettings::GetSSLEnableUnsecure(), 0);
}

// Help is a success and not an error: the parse returns true and the usage is shown with the error
// flag off. The program name given to the parser is the one in the usage text. The -Server behind
// the help option must not be stored.
TEST_F(CommandLine, HelpStopsParsing) {
  for (const char* help : {"-?", "/h", "-HELP"}) {
    CHarbixAppCommon app;
    RecordingHost host;
    ASSERT_TRUE(ParseCommandLine(app, {help, "-Server", "never.example"}, "HarbixClient", host));
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0], (Shown{BuildUsageText("HarbixClient"), false}));
    EXPECT_EQ(app.m_options.noUI, 1);
  }
  // "Localhost" is the answer when no server is stored, so none of the three passes wrote one.
  EXPECT_EQ(CRegistrySettings::GetUserServerHostName(), "Localhost");
}

// An option in the place of a value is a missing value, whatever option
// takes the value and whatever kind of option follows; the option names are
// compared without case and with either prefix. The line is refused.
TEST_F(CommandLine, AnOptionInThePlaceOfAValueIsAMissingValue) {
  // Stored so that a parser taking the next option as the value would be seen: "-HarbixServer
  // -WolTerminals" would otherwise leave "-WolTerminals" as the server name.
  ASSERT_TRUE(CRegistrySettings::SetUserServerHostName("fleet.example:8443"));
  // The server options, the interval and the group filter share one text that quotes the option as
  // typed. The two lists and -VirtualTerm each have a fixed text of their own.
  const struct {
    const char* option;
    std::string text;
  } takingValues[] = {
      {"-HarbixServer", "The option '-HarbixServer' needs a value"},
      {"/Server", "The option '/Server' needs a value"},
      {"-host", "The option '-host' needs a value"},
      {"-QueryServerInterval", "The option '-QueryServerInterval' needs a value"},
      {"-GroupFilter", "The option '-GroupFilter' needs a value"},
      {"-Groups", "groups names are not specified"},
      {"-Terminals", "terminals names are not specified"},
      {"-VirtualTerm", "Virtual terminal root directory not specified"},
  };
  // Each kind: a batch command, a list, a window option with and without a
  // value, a flag.
  const std::vector<std::vector<std::string>> following = {
      {"-WolTerminals", "-Groups", "All"},
      {"/SHUTDOWNTERMINALS", "-Terminals", "Desk"},
      {"-groups", "Hall"},
      {"-terminals", "Desk"},
      {"-HarbixServer", "x"},
      {"-QueryServerInterval", "120"},
      {"-GroupFilter", "A*"},
      {"-VirtualTerm", "/srv"},
      {"-Server", "x"},
      {"/host", "x"},
      {"-insecureSSL"},
      {"-DontDeleteWorkEnv"},
      {"-ExecOnLoadTreeScript"},
  };
  // Every option that takes a value is tried before every kind of option, 8 times 13 or 104 lines.
  // The trace names the pair, since the loops would otherwise not tell which one failed.
  for (const auto& taking : takingValues) {
    for (const auto& next : following) {
      // The line starts with a complete batch command on purpose. There is then a batch that could
      // run, and the empty batches list below proves that the later fault stopped it. The
      // following option is appended right behind the one under test, so its name stands in the
      // place of the value.
      std::vector<std::string> args{"-WolTerminals", "-Groups", "Office", taking.option};
      args.insert(args.end(), next.begin(), next.end());
      const std::string trace = std::string(taking.option) + " " + next[0];
      CHarbixAppCommon app;
      RecordingHost host;
      EXPECT_FALSE(ParseCommandLine(app, args, "Harbix", host)) << trace;
      EXPECT_EQ(host.shown, (std::vector<Shown>{{taking.text, true}})) << trace;
      EXPECT_TRUE(host.batches.empty()) << trace;
      EXPECT_EQ(app.m_options.noUI, 1) << trace;
      EXPECT_FALSE(CommandLineOpensWindow(args)) << trace;
    }
  }
  // Checked once after all the pairs: a server name written by any of them would still be there.
  EXPECT_EQ(CRegistrySettings::GetUserServerHostName(), "fleet.example:8443");
  // Values, not options: "" given as such, a text that only begins with the
  // prefix.
  CHarbixAppCommon app;
  RecordingHost host;
  // Option names are compared whole, so "/WolTerminals2" is a root folder although it begins like
  // -WolTerminals. The empty server is a value that was given and replaces the stored one.
  ASSERT_TRUE(ParseCommandLine(app, {"-HarbixServer", "", "-GroupFilter", "-Hall*", "-VirtualTerm", "/WolTerminals2"},
                               "Harbix", host));
  EXPECT_EQ(app.m_options.groupFilter, "-Hall*");
  EXPECT_EQ(app.m_options.virtualTermRoots, CStringArray{"/WolTerminals2"});
  EXPECT_EQ(CRegistrySettings::GetUserServerHostName(), "");
}

// A help option anywhere shows the usage alone; -Groups and -Terminals
// without a batch command are refused.
TEST_F(CommandLine, HelpAnywhereAndListsWithoutABatchCommand) {
  ASSERT_TRUE(CRegistrySettings::SetUserServerHostName("fleet.example:8443"));
  // Help also outranks faults, before or after it: an unknown option, an interval out of range, or
  // a server option whose value is missing because -help stands in its place. The usage is then
  // the sole message, and neither the valid server nor the valid batch in these lines takes
  // effect.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-HarbixServer", "x", "-?"},
                                             {"-WolTerminals", "-Groups", "All", "/h"},
                                             {"-HarbixServer", "-help"},
                                             {"-Nope", "-?"},
                                             {"-QueryServerInterval", "0", "-?"}}) {
    CHarbixAppCommon app;
    RecordingHost host;
    EXPECT_TRUE(ParseCommandLine(app, args, "Harbix", host)) << args[0];
    EXPECT_EQ(host.shown, (std::vector<Shown>{{BuildUsageText("Harbix"), false}})) << args[0];
    EXPECT_TRUE(host.batches.empty()) << args[0];
    EXPECT_EQ(app.m_options.noUI, 1) << args[0];
  }
  EXPECT_EQ(CRegistrySettings::GetUserServerHostName(), "fleet.example:8443");
  // With both lists on the line one message is shown, and it names -Groups even where -Terminals
  // comes first, as in the third row. A window option or a flag beside the list does not make up
  // for the missing batch command.
  const struct {
    std::vector<std::string> args;
    std::string list;
  } lists[] = {
      {{"-Groups", "All"}, "-Groups"},
      {{"-Terminals", "Desk"}, "-Terminals"},
      {{"-GroupFilter", "A*", "-Terminals", "Desk", "-Groups", "Hall"}, "-Groups"},
      {{"-DontDeleteWorkEnv", "-Terminals", "All"}, "-Terminals"},
  };
  for (const auto& c : lists) {
    CHarbixAppCommon app;
    RecordingHost host;
    EXPECT_FALSE(ParseCommandLine(app, c.args, "Harbix", host)) << c.args[0];
    EXPECT_EQ(
        host.shown,
        (std::vector<Shown>{
            {c.list + " chooses the terminals of a batch command: add -WolTerminals or -ShutdownTerminals", true}}))
        << c.args[0];
    EXPECT_EQ(app.m_options.noUI, 1) << c.args[0];
    EXPECT_FALSE(CommandLineOpensWindow(c.args)) << c.args[0];
  }
}

TEST_F(CommandLine, UsageText) {
  const std::string usage = BuildUsageText("HarbixClient");
  // rfind with position 0 can match at the very start alone, so this checks that the usage begins
  // with the text, tabs and line ends included.
  EXPECT_EQ(usage.rfind("Harbix Version 3.3.0148\nUsage: HarbixClient [Options]\n   Options:\n     -?\t\t\t: Display "
                        "this screen\n",
                        0),
            0u);
  EXPECT_NE(usage.find("(default: 300 seconds)\n"), std::string::npos);
  EXPECT_NE(usage.find("Jokers can be specified (eg: \"MyGroups*\" or \"*MyGroups*\")\n"), std::string::npos);
  EXPECT_NE(usage.find("ou \"All\" for all terminals\n"), std::string::npos);
  const std::string tail =
      "     -VirtualTerm <ConfTermDir>\t: Virtual Terminal root directory (can be specified several times)\n\n e.g: "
      "To shutdown all terminals for all groups:\n   HarbixClient -ShutdownTerminals -Groups All\n\n";
  // Needed before the subtraction below: with a usage shorter than the tail the unsigned
  // difference would wrap around, and substr would throw instead of giving a readable failure.
  ASSERT_GE(usage.size(), tail.size());
  EXPECT_EQ(usage.substr(usage.size() - tail.size()), tail);
  size_t lines = 0;
  // The comparison adds 1 for each line end, so the blank lines count too. The start checked above
  // holds 4 and the tail 5, which leaves 8 for the options between them. Adding or removing a
  // usage line changes the total.
  for (char c : usage) lines += c == '\n';
  EXPECT_EQ(lines, 17u);
}

// Wol comes before Shutdown although the line names -ShutdownTerminals first. Both commands get
// the same complete lists, with what is given after them on the line included: "A,B" and the later
// "C" become A, B, C. Names are handed on as typed, so "all" keeps its case and the hardware
// address is one more terminal entry.
TEST_F(CommandLine, BatchCommandsRunInOrderWithTheirLists) {
  CHarbixAppCommon app;
  RecordingHost host;
  ASSERT_TRUE(ParseCommandLine(app,
                               {"-ShutdownTerminals", "-Terminals", "all,T2", "-WolTerminals", "-groups", "A,B",
                                "-GROUPS", "C", "-terminals", "00:11:22:33:44:55"},
                               "Harbix", host));
  const CStringArray groups{"A", "B", "C"};
  const CStringArray terminals{"all", "T2", "00:11:22:33:44:55"};
  // Stops the test before the two indexed reads if a batch is missing.
  ASSERT_EQ(host.batches.size(), 2u);
  EXPECT_EQ(host.batches[0], (Batch{groups, terminals, "Wol"}));
  EXPECT_EQ(host.batches[1], (Batch{groups, terminals, "Shutdown"}));
  EXPECT_TRUE(host.shown.empty());
  EXPECT_EQ(app.m_options.noUI, 1);
}

TEST_F(CommandLine, OptionsCopiedFieldByField) {
  CCommandLineOptions from;
  from.execOnLoadTreeScript = 1;
  from.queryServerInterval = 60;
  from.groupFilter = "A*";
  from.virtualTermRoots = {"/x"};
  CCommandLineOptions to;
  // The target starts with two roots of its own, to show that CopyFrom replaces the list:
  // appending would leave three entries, and overwriting by index would leave "/old2" behind.
  to.virtualTermRoots = {"/old1", "/old2"};
  to.CopyFrom(from);
  EXPECT_EQ(to.execOnLoadTreeScript, 1);
  EXPECT_EQ(to.queryServerInterval, 60);
  EXPECT_EQ(to.groupFilter, "A*");
  EXPECT_EQ(to.virtualTermRoots, (CStringArray{"/x"}));
  // Nothing in this test has set the entry, so GetInt gives back the default passed to it, 17.
  EXPECT_EQ(CHarbixAppCommon::GetInt("Section", "Entry", 17), 17);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
