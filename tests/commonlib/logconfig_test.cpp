// The logging configuration: the XML format, the search for the user's
// file, the merge rules, the dump of the report, the built-in texts and the
// catalogues, and the console's logging start-up.
#include "commonlib/logconfig.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "commonlib/base/paths.h"
#include "commonlib/jsonitem.h"
#include "commonlib/xdoc.h"
#include "logging/logcatalog.h"
#include "logging/logfactory.h"
#include "backslashvalues.h"
#include "loopback.h"
#include "platform/registry.h"
#include "scratchfolder.h"

namespace HARBIX_TEST_FILE {

namespace fs = std::filesystem;

namespace {

// A missing file reads as an empty string, so a failed read shows up in the comparison that
// follows.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the parent folders too, so a test can name a file in a folder that does not exist yet.
// The stream closes on return, which puts the text on disk before the next load.
void WriteAll(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A private folder per test holding TEMP, the user's profile, a folder for
// LOG4CPP_CONFIG_PATH and the registry store.
class LogConfigFixture : public ScratchFolderTest {
 protected:
  LogConfigFixture() : ScratchFolderTest("logconfig") {}
  void SetUp() override {
    ScratchFolderTest::SetUp();
    m_dir = root_;
    m_temp = m_dir / "temp";
    m_profile = m_dir / "profile";
    m_configDir = m_dir / "config";
    fs::create_directories(m_temp);
    fs::create_directories(m_profile);
    fs::create_directories(m_configDir);
    // The report dump refuses a TEMP that others can write into, so the mode is set here and not
    // left to the umask.
    chmod(m_temp.c_str(), 0700);
    Env().SetEnv("TEMP", m_temp.string());
    Env().SetEnv("USERPROFILE", m_profile.string());
    Env().SetEnv("HARBIX_REGISTRY_DIR", (m_dir / "registry").string());
    // Both variables steer the code under test. A value from the environment of the person running
    // the tests would otherwise change which file is found or write a dump.
    Env().UnsetEnv("LOG4CPP_CONFIG_PATH");
    Env().UnsetEnv("LOG4CPP_DUMP_CONFIG");
  }

  // The searched name is derived from the running executable, so it has to be computed and cannot
  // be written out in the tests.
  static std::string ConfigFileName() { return GetExeFileName() + ".log4cpp.xml"; }

  fs::path m_dir;
  fs::path m_temp;
  fs::path m_profile;
  fs::path m_configDir;
};

// rootAttrs goes straight behind the element name and has to start with a space when it is not
// empty.
std::string Wrap(const std::string& body, const std::string& rootAttrs = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<logger:configuration" + rootAttrs + ">\r\n" + body +
         "</logger:configuration>\r\n";
}

// The arguments are pasted in without escaping, so callers pass text that is already valid XML. An
// empty layout leaves the element out, which the merge tests use to take a layout away.
std::string Appender(const std::string& name, const std::string& cls, const std::string& params,
                     const std::string& layout = "<layout class=\"SimpleLayout\"/>") {
  return "<appender name=\"" + name + "\" class=\"" + cls + "\">" + params + layout + "</appender>\r\n";
}

std::string Refs(std::initializer_list<const char*> refs) {
  std::string out;
  for (const char* r : refs) out += std::string("<appender-ref ref=\"") + r + "\"/>";
  return out;
}

// As with Wrap, attrs needs its own leading space.
std::string Category(const std::string& name, const std::string& attrs, const std::string& body) {
  return "<category name=\"" + name + "\"" + attrs + ">" + body + "</category>\r\n";
}

std::string Root(const std::string& body) { return "<root>" + body + "</root>\r\n"; }

// A built-in text of three file appenders, two categories and the root.
std::string SmallBuiltIn() {
  // The root refers to Main and both categories refer to Side. a.b is not additive and so keeps to
  // Side, while a.c also receives the root's appender. Several tests below count on this
  // difference.
  return Wrap(Appender("Main", "FileAppender", "<param name=File value=\"/nonexistent/main.log\"/>") +
              Appender("Side", "FileAppender", "<param name=File value=\"/nonexistent/side.log\"/>") +
              Category("a.b", " additivity=\"false\"", "<priority value=\"Warn\"/>" + Refs({"Side"})) +
              Category("a.c", "", "<priority value=\"Debug\"/>" + Refs({"Side"})) +
              Root("<priority value=\"Info\"/>" + Refs({"Main"})));
}

// Names come in the order of attachment and repeats are kept, so a comparison checks both order
// and duplicates.
std::vector<std::string> AppenderNames(CLogger* logger) {
  std::vector<std::string> names;
  for (int i = 0; i < logger->GetAppenderCount(); ++i) names.emplace_back(logger->GetAppenderName(i));
  return names;
}

// Drops one carriage return per line, so both styles of line end compare equal. A final line end
// adds no empty last entry, which makes size() the number of lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Uses local time, in the same form as the date the daily appender puts into its file names.
std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local);
  return buffer;
}

// A set is used because the order of a directory listing is not defined.
std::set<std::string> FolderNames(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// ---------------------------------------------------------------------------
// The console's start-up

using BuiltinLogConfigStartup = LogConfigFixture;

TEST_F(BuiltinLogConfigStartup, ConsoleStartupWritesItsThreeDailyFiles) {
  CLogFactory factory;
  std::string errors;
  ASSERT_TRUE(StartConsoleLogging(factory, errors)) << errors;
  EXPECT_EQ(errors, "");
  // An empty name says that no user file was found and the built-in text alone applies.
  EXPECT_EQ(factory.GetConfigurationFile(), "");
  EXPECT_EQ(factory.GetAppenderCount(), 3);
  // The root is not part of this count, while the report below includes it and therefore says 4.
  EXPECT_EQ(factory.GetLoggerCount(), 3);

  // The report shows parameters as configured: %TEMP% stays unexpanded here, although the files
  // are written to the real folder.
  const std::string expectedReport =
      "Loggers(4):\r\n-----------\r\n"
      "Logger: root, threshold:INFO, additivity:no\r\n"
      "      appender-ref: DefaultAppender\r\n"
      "Logger: net.trevalo.Harbix.Client.TerminalObject, threshold:INFO, additivity:yes\r\n"
      "      appender-ref: Terminals\r\n"
      "Logger: net.trevalo.Harbix.Client.LibSSH2, threshold:ERROR, additivity:yes\r\n"
      "      appender-ref: LibSSH2\r\n"
      "Logger: net.trevalo.Harbix.Client, threshold:INFO, additivity:no\r\n"
      "      appender-ref: DefaultAppender\r\n"
      "Appenders(3):\r\n-------------\r\n"
      "Appender name: DefaultAppender, class:DailyFileAppender, threshold:NOTSET, layout:PatternLayout\r\n"
      "   appender-param: File                 value:%TEMP%\\HarbixLogDir\\Harbix.log\r\n"
      "   appender-param: DatePattern          value:'.'yyyy-MM-dd\r\n"
      "   layout-param  : ConversionPattern    value:%d [%-5p] [%-15c{1}-%8t] %m%n\r\n"
      "Appender name: Terminals, class:DailyFileAppender, threshold:NOTSET, layout:PatternLayout\r\n"
      "   appender-param: File                 value:%TEMP%\\HarbixLogDir\\Harbix-Terminals.log\r\n"
      "   appender-param: DatePattern          value:'.'yyyy-MM-dd\r\n"
      "   layout-param  : ConversionPattern    value:%d [%-5p] [%-15c{1}-%8t] %m%n\r\n"
      "Appender name: LibSSH2, class:DailyFileAppender, threshold:NOTSET, layout:PatternLayout\r\n"
      "   appender-param: File                 value:%TEMP%\\HarbixLogDir\\Harbix-LibSSH2.log\r\n"
      "   appender-param: DatePattern          value:'.'yyyy-MM-dd\r\n"
      "   layout-param  : ConversionPattern    value:%d [%-5p] [%-15c{1}-%8t] %m%n\r\n";
  EXPECT_EQ(factory.GetConfigurationReport(), expectedReport);

  // Loggers of the console copy their configured ancestors.
  CLogger* frame = factory.GetLogger(LoggerNameById(7));
  // A new logger collects appenders upwards from its nearest configured ancestor. TerminalObject
  // gives Terminals and is additive, so Client adds DefaultAppender. Client is not additive, which
  // ends the walk before the root could attach DefaultAppender a second time.
  CLogger* terminal = factory.GetLogger("net.trevalo.Harbix.Client.TerminalObject.T42");
  CLogger* ssh = factory.GetLogger(LoggerNameById(4));
  CLogger* common = factory.GetLogger("net.trevalo.common.FileText");
  EXPECT_EQ(AppenderNames(frame), std::vector<std::string>({"DefaultAppender"}));
  EXPECT_EQ(AppenderNames(terminal), std::vector<std::string>({"Terminals", "DefaultAppender"}));
  EXPECT_EQ(AppenderNames(ssh), std::vector<std::string>({"LibSSH2", "DefaultAppender"}));
  EXPECT_EQ(AppenderNames(common), std::vector<std::string>({"DefaultAppender"}));
  // A smaller number is more severe: 300 is ERROR, 400 WARN, 600 INFO, 700 DEBUG and 800 TRACE. A
  // message passes when its own number is not above the logger's level, so a warning to this
  // logger is dropped.
  EXPECT_EQ(ssh->GetLevel(), 300);
  EXPECT_EQ(terminal->GetLevel(), 600);

  frame->Info("main window opened");
  frame->Debug("not written");
  terminal->Info("terminal configured");
  ssh->Warn("not written either");
  ssh->Error("handshake failed");

  const fs::path logDir = m_temp / "HarbixLogDir";
  struct stat st {};
  // lstat does not follow links, so a symbolic link in place of the folder would fail the
  // directory check.
  ASSERT_EQ(lstat(logDir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::string day = Today();
  const std::set<std::string> expectedFiles = {"Harbix." + day + ".log", "Harbix-Terminals." + day + ".log",
                                               "Harbix-LibSSH2." + day + ".log"};
  EXPECT_EQ(FolderNames(logDir), expectedFiles);
  // Nothing else may appear in TEMP; a report dump, for instance, would show up here.
  EXPECT_EQ(FolderNames(m_temp), std::set<std::string>({"HarbixLogDir"}));

  std::string err;
  // The appenders are stopped before the files are read, so that the contents are complete.
  factory.StopAppenders(err);
  const std::string main = ReadAll(logDir / ("Harbix." + day + ".log"));
  const std::string terminals = ReadAll(logDir / ("Harbix-Terminals." + day + ".log"));
  const std::string libssh2 = ReadAll(logDir / ("Harbix-LibSSH2." + day + ".log"));
  // The three lines are the window, terminal and handshake messages: the terminal and SSH loggers
  // write to their own file and, being additive, to this one as well.
  EXPECT_EQ(Lines(main).size(), 3u) << main;
  EXPECT_NE(main.find("main window opened"), std::string::npos);
  EXPECT_EQ(main.find("not written"), std::string::npos);
  EXPECT_EQ(Lines(terminals).size(), 1u);
  // %-15c{1} prints the last part of the logger name, padded on the right: T42 is followed by
  // twelve spaces before the dash.
  EXPECT_NE(terminals.find("] [T42            -"), std::string::npos) << terminals;
  EXPECT_EQ(Lines(libssh2).size(), 1u);
  EXPECT_TRUE(std::regex_search(libssh2, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} \[ERROR\] \[LibSSH2 )")))
      << libssh2;
}

// A malformed user file is reported with the parser's reason, and the
// built-in configuration still works whole.
TEST_F(BuiltinLogConfigStartup, MalformedUserFileKeepsTheBuiltInConfiguration) {
  Env().SetEnv("LOG4CPP_CONFIG_PATH", m_configDir.string());
  // The param tag is never closed. The replace attribute comes before the error, so a reader that
  // acted on it right away would already have thrown the built-in configuration out.
  WriteAll(m_configDir / ConfigFileName(),
           Wrap("<appender name=\"x\" class=\"FileAppender\"><param name=\"File\" value=\"/tmp/x\"</appender>",
                " replace=\"true\""));
  CLogFactory factory;
  std::string errors;
  EXPECT_FALSE(StartConsoleLogging(factory, errors));
  // The built-in text is XMLStream1 and the user's text is XMLStream2. The check is for a prefix,
  // as the rest of the message comes from the parser.
  EXPECT_EQ(errors.rfind("unable to load configuration [XMLStream2] (Load XML file stream:", 0), 0u) << errors;
  // Messages are joined with line feeds, so a text without one holds a single message.
  EXPECT_EQ(errors.find('\n'), std::string::npos) << errors;
  // The name is recorded even though the file was refused, so the user can be told which file to
  // look at.
  EXPECT_EQ(factory.GetConfigurationFile(), (m_configDir / ConfigFileName()).string());
  EXPECT_EQ(factory.GetAppenderCount(), 3);
  EXPECT_EQ(AppenderNames(factory.GetRootLogger()), std::vector<std::string>({"DefaultAppender"}));
  factory.GetLogger(LoggerNameById(2))->Info("still logging");
  std::string err;
  factory.StopAppenders(err);
  EXPECT_NE(ReadAll(m_temp / "HarbixLogDir" / ("Harbix." + Today() + ".log")).find("still logging"), std::string::npos);
}

// The terminal trace setting raises the terminal loggers to DEBUG, the
// configured one and those made from it before.
TEST_F(BuiltinLogConfigStartup, TerminalTraceRaisesTerminalLoggers) {
  CLogFactory factory;
  // This logger exists before the configuration is loaded and is not named in it. It must still be
  // raised to 700 together with the configured one.
  CLogger* early = factory.GetLogger("net.trevalo.Harbix.Client.TerminalObject.Early");
  std::string errors;
  ASSERT_TRUE(StartConsoleLogging(factory, errors, TRUE)) << errors;
  EXPECT_EQ(factory.FindLogger(LoggerNameById(3))->GetLevel(), 700);
  EXPECT_EQ(early->GetLevel(), 700);
  // The logger with id 2 stays at INFO: the trace setting is limited to the terminal loggers.
  EXPECT_EQ(factory.FindLogger(LoggerNameById(2))->GetLevel(), 600);
  std::string err;
  factory.StopAppenders(err);
}

// ---------------------------------------------------------------------------
// A user file adds the UDP colour console.

TEST_F(BuiltinLogConfigStartup, UserFileAddsUdpColourConsole) {
  // The listener comes first because its port number has to be written into the configuration
  // text.
  LoopbackUdpPeer listener;
  Env().SetEnv("LOG4CPP_CONFIG_PATH", m_configDir.string());
  const std::string user =
      Wrap(Appender("Udp", "UDPConsoleColorAppender",
                    "<param name=Hosts value=\"127.0.0.1\"/><param name=Port value=\"" +
                        std::to_string(listener.Port()) + "\"/>",
                    "<layout class=\"PatternLayout\"><param name=ConversionPattern value=\"%m%n\"/></layout>") +
           Root("<priority value=\"Info\"/>" + Refs({"Udp"})));
  WriteAll(m_configDir / ConfigFileName(), user);
  // A file in the profile folder comes after the one LOG4CPP_CONFIG_PATH names.
  WriteAll(m_profile / ConfigFileName(), Wrap(Root(""), " active=\"false\""));

  CLogFactory factory;
  std::string errors;
  ASSERT_TRUE(StartConsoleLogging(factory, errors)) << errors;
  EXPECT_EQ(factory.GetConfigurationFile(), (m_configDir / ConfigFileName()).string());
  // The three built-in appenders plus the one from the file. The file's root element adds its
  // reference behind the existing one, so DefaultAppender stays first.
  EXPECT_EQ(factory.GetAppenderCount(), 4);
  CLogger* logger = factory.GetLogger("net.trevalo.common.Registry");
  EXPECT_EQ(AppenderNames(logger), std::vector<std::string>({"DefaultAppender", "Udp"}));

  // Every "\n" is sent as "\r\n", also the one of the layout's own "\r\n"
  // line end: the viewers read that form.
  logger->Info("hello\nworld");
  // The colour code is sent before the text and the reset after it. The pattern turns the message
  // into "hello\nworld\r\n", and replacing each line feed gives the "\r\r\n" at the end.
  EXPECT_EQ(listener.Receive(), std::optional<std::string>("\x1b[01;37mhello\r\nworld\r\r\n\x1b[0m"));

  std::string big;
  for (int i = 0; i < 2500; ++i) big += static_cast<char>('a' + i % 26);
  logger->Error(big.c_str());
  const std::string whole = "\x1b[01;31m" + big + "\r\r\n\x1b[0m";
  std::string joined;
  std::vector<size_t> sizes;
  // A long message arrives in several datagrams, so pieces are collected until the expected length
  // is reached. A missing piece fails the test instead of keeping the loop running.
  while (joined.size() < whole.size()) {
    std::optional<std::string> piece = listener.Receive();
    ASSERT_TRUE(piece.has_value());
    sizes.push_back(piece->size());
    joined += *piece;
  }
  // The colour code has 8 bytes, the text 2500, the line end 3 and the reset 4, which makes 2515.
  // Split at 1024 bytes, that leaves 467 for the last datagram, so the escape codes count towards
  // the limit too.
  EXPECT_EQ(sizes, std::vector<size_t>({1024, 1024, whole.size() - 2048}));
  EXPECT_EQ(joined, whole);

  // The built-in daily file got both lines too.
  std::string err;
  factory.StopAppenders(err);
  // The first message contains a line feed and fills two lines; the long one is not split in the
  // file and adds the third.
  EXPECT_EQ(Lines(ReadAll(m_temp / "HarbixLogDir" / ("Harbix." + Today() + ".log"))).size(), 3u);
}

// The UDP appender of the built-in UDP template stays on localhost.
TEST(BuiltinLogConfig, UdpTemplateStaysOnLocalhost) {
  // An entry of the list may carry its own level after a colon: "a:Debug" gets 700, while the bare
  // "b" ends up at 600. FALSE leaves the console appender out.
  const std::string text = BuildUDPLogConfiguration(600, "a:Debug,b", 600, FALSE);
  CLogConfigurationReader reader;
  ASSERT_TRUE(reader.LoadStream(text.c_str())) << reader.GetErrorText();
  CAppenderConfiguration* udp = reader.FindAppenderConfiguration("LFDefaultUDPConsoleAppender");
  ASSERT_NE(udp, nullptr);
  EXPECT_EQ(udp->className, "UDPConsoleColorAppender");
  ASSERT_EQ(udp->params.size(), 2u);
  EXPECT_EQ(udp->params[0].name, "Hosts");
  EXPECT_EQ(udp->params[0].value, "localhost");
  EXPECT_EQ(udp->params[1].value, "4899");
  EXPECT_EQ(reader.FindAppenderConfiguration("LFDefaultConsoleAppender"), nullptr);
  EXPECT_EQ(reader.FindLoggerConfiguration("a")->level, 700);
  EXPECT_EQ(reader.FindLoggerConfiguration("b")->level, 600);
  EXPECT_FALSE(reader.FindLoggerConfiguration("b")->additivity);
  // A level from the list is written as the caller spelled it, while a numeric level is turned
  // into its upper-case name.
  EXPECT_NE(text.find("<priority value=\"Debug\"/>"), std::string::npos);
  EXPECT_NE(text.find("<priority value=\"INFO\"/>"), std::string::npos);

  const std::string withConsole = BuildUDPLogConfiguration(300, "", 600, TRUE);
  CLogConfigurationReader second;
  ASSERT_TRUE(second.LoadStream(withConsole.c_str()));
  // Unlike the factory's logger count, the reader's count includes the root, so an empty list
  // still gives 1.
  EXPECT_EQ(second.GetLoggerConfigurationCount(), 1);
  EXPECT_EQ(second.FindLoggerConfiguration("root")->level, 300);
  EXPECT_EQ(second.FindLoggerConfiguration("root")->appenderRefs,
            std::vector<std::string>({"LFDefaultUDPConsoleAppender", "LFDefaultConsoleAppender"}));
}

// ---------------------------------------------------------------------------
// Merge rules and "replace"

TEST(LogConfig, CategoryRedefinitionChangesLevelAndAppendsNewReferences) {
  CLogFactory factory;
  std::string errors;
  const std::string user =
      Wrap(Category("a.b", " additivity=\"false\"", "<priority value=\"Trace\"/>" + Refs({"side", "Main", "Side"})) +
           Root(Refs({"Main"})));
  ASSERT_TRUE(LoadConfigurationStreams(factory, "T", SmallBuiltIn().c_str(), errors, user.c_str())) << errors;
  CLogger* ab = factory.FindLogger("a.b");
  ASSERT_NE(ab, nullptr);
  EXPECT_EQ(ab->GetLevel(), 800);
  // "side" and "Side" match the reference that is already there without regard to case and add
  // nothing. Main is new and goes to the end.
  EXPECT_EQ(AppenderNames(ab), std::vector<std::string>({"Side", "Main"}));
  // The root element without priority brings the level back to INFO.
  EXPECT_EQ(factory.GetRootLogger()->GetLevel(), 600);
  EXPECT_EQ(AppenderNames(factory.GetRootLogger()), std::vector<std::string>({"Main"}));
}

TEST(LogConfig, MergeRulesAsReported) {
  CLogFactory factory;
  std::string errors;
  // The file changes the appender's class defaults and adds a parameter that
  // the built-in text set already: both are applied, the newer one last.
  const std::string user =
      Wrap(Appender("main", "FileAppender", "<param name=File value=\"/nonexistent/user.log\"/>", "") +
           Category("a.c", "", "") + Root("<priority value=\"Error\"/>"));
  ASSERT_TRUE(LoadConfigurationStreams(factory, "T", SmallBuiltIn().c_str(), errors, user.c_str())) << errors;
  const std::vector<std::string> report = Lines(factory.GetConfigurationReport());
  const std::vector<std::string> expected = {
      "Loggers(3):",
      "-----------",
      "Logger: root, threshold:ERROR, additivity:no",
      "      appender-ref: Main",
      "Logger: a.b, threshold:WARN, additivity:no",
      "      appender-ref: Side",
      "Logger: a.c, threshold:INFO, additivity:yes",
      "      appender-ref: Side",
      "Appenders(2):",
      "-------------",
      "Appender name: main, class:FileAppender, threshold:NOTSET, layout:[NoLayout]",
      "   appender-param: File                 value:/nonexistent/main.log",
      "   appender-param: File                 value:/nonexistent/user.log",
      "Appender name: Side, class:FileAppender, threshold:NOTSET, layout:SimpleLayout",
      "   appender-param: File                 value:/nonexistent/side.log",
  };
  EXPECT_EQ(report, expected);
  CAppenderSkeleton* main = factory.FindAppender("Main");
  ASSERT_NE(main, nullptr);
  // Both File parameters are kept and applied in order, so the value the live appender ends up
  // with is the one from the file.
  EXPECT_EQ(main->GetParam("File"), "/nonexistent/user.log");
  EXPECT_EQ(main->GetLayout(), nullptr);
  // a.c is additive and its parent "a" is not configured: it also gets the
  // root's appender.
  // The live appender carries the newer spelling of its name.
  EXPECT_EQ(AppenderNames(factory.FindLogger("a.c")), std::vector<std::string>({"Side", "main"}));
  EXPECT_EQ(factory.FindLogger("a.c")->GetLevel(), 600);
}

TEST(LogConfig, ReplaceAppliesOnlyToAFileReadWhole) {
  // error is compared as a prefix of the reported text, because the XML parser's own detail
  // follows the part that is fixed here.
  struct Case {
    const char* what;
    std::string user;
    const char* error;  // empty: the file applies
  } cases[] = {
      {"replace with a root", Wrap(Appender("Only", "FileAppender", "") + Root(Refs({"Only"})), " replace=\"TRUE\""),
       ""},
      {"replace without root", Wrap(Appender("Only", "FileAppender", ""), " replace=\"true\""),
       "unable to load configuration [XMLStream2] (unable to find root configuration in XML stream)"},
      {"replace with two roots", Wrap(Root("") + Root(""), " replace=\"true\""),
       "unable to load configuration [XMLStream2] (more than one root configuration defined in XML stream)"},
      {"replace, then broken XML", Wrap(Root("") + "<appender name=\"x\" class=\"y\" </appender>", " replace=\"true\""),
       "unable to load configuration [XMLStream2] (Load XML file stream:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CLogFactory factory;
    std::string errors;
    BOOL ok = LoadConfigurationStreams(factory, "T", SmallBuiltIn().c_str(), errors, c.user.c_str());
    if (*c.error == '\0') {
      EXPECT_TRUE(ok) << errors;
      // Main and Side are gone along with the built-in loggers. The file's own appender and the
      // root, counted as one logger in the report, are all that is left.
      EXPECT_EQ(factory.GetAppenderCount(), 1);
      EXPECT_EQ(factory.GetLoggerCount(), 0);
      EXPECT_EQ(AppenderNames(factory.GetRootLogger()), std::vector<std::string>({"Only"}));
      EXPECT_EQ(Lines(factory.GetConfigurationReport())[0], "Loggers(1):");
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(errors.rfind(c.error, 0), 0u) << errors;
      // Everything the built-in text says is still applied.
      EXPECT_EQ(factory.GetAppenderCount(), 2);
      EXPECT_EQ(factory.GetLoggerCount(), 2);
      EXPECT_EQ(AppenderNames(factory.GetRootLogger()), std::vector<std::string>({"Main"}));
      EXPECT_EQ(AppenderNames(factory.FindLogger("a.b")), std::vector<std::string>({"Side"}));
    }
  }
}

TEST(LogConfig, InactiveFileChangesNothing) {
  CLogFactory factory;
  std::string errors;
  // Two root elements would normally be refused, and replace would drop the built-in text. Neither
  // happens, so the active attribute has to be looked at before both.
  const std::string user = Wrap("<root/><root/>", " active=\"FALSE\" replace=\"true\"");
  ASSERT_TRUE(LoadConfigurationStreams(factory, "T", SmallBuiltIn().c_str(), errors, user.c_str())) << errors;
  EXPECT_EQ(factory.GetAppenderCount(), 2);
  EXPECT_EQ(Lines(factory.GetConfigurationReport())[0], "Loggers(3):");
}

TEST(LogConfig, BrokenBuiltInTextAppliesNothing) {
  CLogFactory factory;
  factory.SetConfigurationReport("earlier");
  std::string errors;
  // The built-in text is the broken one here, as it has no root element. The user text is valid on
  // its own but must not be applied either, and the earlier report stays in place.
  EXPECT_FALSE(LoadConfigurationStreams(factory, "T", Wrap("").c_str(), errors, SmallBuiltIn().c_str()));
  EXPECT_EQ(errors, "unable to load configuration [XMLStream1] (unable to find root configuration in XML stream)");
  EXPECT_EQ(factory.GetConfigurationReport(), "earlier");
  EXPECT_EQ(factory.GetAppenderCount(), 0);
  EXPECT_EQ(factory.GetLoggerCount(), 0);
}

TEST(LogConfig, AppenderErrorsAreListedAndTheLoadGoesOn) {
  CLogFactory factory;
  std::string errors;
  const std::string text =
      Wrap(Appender("Nul", "NullAppender", "") +
           Appender("Odd", "FileAppender", "<param name=\"Colour\" value=\"red\"/>",
                    "<layout class=\"PatternLayout\"><param name=Size value=\"1\"/></layout>") +
           Appender("NoLayoutClass", "FileAppender", "", "<layout class=\"FancyLayout\"/>") +
           Category("x", " additivity=\"false\"", Refs({"Nul", "Missing", "Odd", "NoLayoutClass", "Odd"})) +
           Root("<priority value=\"nonsense\"/>"));
  EXPECT_FALSE(LoadConfigurationStreams(factory, "T", text.c_str(), errors, nullptr));
  // The errors follow the order of the references in category x, since appenders are made when a
  // reference needs them. They are separated by line feeds with none at the end. Nul and Missing
  // give no appender, yet the load goes on to the next reference.
  EXPECT_EQ(errors,
            "Unable to add appender 'Nul' in factory (Appender class 'NullAppender' not supported).\n"
            "Unable to find 'Missing' appender configuration\n"
            "Unrecognized param 'Colour' for appender [class:FileAppender]:Odd.\n"
            "Unrecognized param 'Size' for layout 'PatternLayout'.\n"
            "Unable to add layout 'FancyLayout' for appender 'NoLayoutClass' in factory (Layout class 'FancyLayout' "
            "not supported).");
  // The appender is made once; the second reference attaches it again.
  EXPECT_EQ(AppenderNames(factory.FindLogger("x")), std::vector<std::string>({"Odd", "Odd"}));
  // An unknown priority leaves the default.
  EXPECT_EQ(factory.GetRootLogger()->GetLevel(), 600);
}

TEST(LogConfig, AdditiveCategoryGetsTheRootAppenderTwice) {
  CLogFactory factory;
  std::string errors;
  const std::string text =
      Wrap(Appender("Main", "FileAppender", "") + Category("k", "", Refs({"Main"})) + Root(Refs({"Main"})));
  ASSERT_TRUE(LoadConfigurationStreams(factory, "T", text.c_str(), errors, nullptr)) << errors;
  // The category's own reference comes first, then the root's through additivity. The two are not
  // merged although they name the same appender.
  EXPECT_EQ(AppenderNames(factory.FindLogger("k")), std::vector<std::string>({"Main", "Main"}));
}

TEST(LogConfig, LoggerCreatedEarlierKeepsItsLevel) {
  CLogFactory factory;
  CLogger* early = factory.GetLogger("a.b");
  // 100 is a level set by code before the load. The configuration would give a.b WARN, but it must
  // leave this level alone and just attach the appender. The pointer handed out earlier also has
  // to stay the factory's logger.
  early->SetLevel(100);
  std::string errors;
  ASSERT_TRUE(LoadConfigurationStreams(factory, "T", SmallBuiltIn().c_str(), errors, nullptr)) << errors;
  EXPECT_EQ(factory.FindLogger("a.b"), early);
  EXPECT_EQ(early->GetLevel(), 100);
  EXPECT_EQ(AppenderNames(early), std::vector<std::string>({"Side"}));
}

TEST(LogConfig, ValueSyntax) {
  // The reader accepts attribute values in single or double quotes and attribute names' values
  // without any quotes. The parameter without a value is dropped, which is why four are written
  // and three are expected.
  const std::string text = Wrap(Appender("A", "FileAppender",
                                         "<param name=Single value=\"C:\\Logs\\x.log\"/>"
                                         "<param name=Double value=\"C:\\\\Logs\\\\x.log\"/>"
                                         "<param name='Quoted' value='a &amp; &lt;b&gt; &quot;c&quot;'/>"
                                         "<param name=NoValue />") +
                                Root(""));
  CLogConfigurationReader reader;
  ASSERT_TRUE(reader.LoadStream(text.c_str())) << reader.GetErrorText();
  const std::vector<CNodeParam>& params = reader.FindAppenderConfiguration("a")->params;
  ASSERT_EQ(params.size(), 3u);
  // A backslash stands as it is; a doubled one (older files) stays doubled,
  // which a path reads as one separator.
  EXPECT_EQ(params[0].value, "C:\\Logs\\x.log");
  EXPECT_EQ(params[1].value, "C:\\\\Logs\\\\x.log");
  EXPECT_EQ(params[2].name, "Quoted");
  EXPECT_EQ(params[2].value, "a & <b> \"c\"");
}

TEST(LogConfig, BackslashesReadBackAsWritten) {
  // A parameter written by the XML writer, as a stored file is.
  for (const std::string& value : BackslashValues()) {
    SCOPED_TRACE(value);
    CXDocNode param;
    param.m_name = "param";
    param.AppendAttr("name", "File");
    param.AppendAttr("value", value.c_str());
    // The text goes through the XML writer and back through the configuration reader, so the two
    // have to agree on how a backslash is stored. The values come from a shared list of difficult
    // cases.
    const std::string text =
        Wrap(Appender("A", "FileAppender", param.GetXmlText(XDocDefaultWriteOptions())) + Root(""));
    CLogConfigurationReader reader;
    ASSERT_TRUE(reader.LoadStream(text.c_str())) << reader.GetErrorText();
    const std::vector<CNodeParam>& params = reader.FindAppenderConfiguration("a")->params;
    ASSERT_EQ(params.size(), 1u) << text;
    EXPECT_EQ(params[0].value, value) << text;
  }
}

TEST(LogConfig, DefaultTextWhenNoBuiltInText) {
  CLogFactory factory;
  std::string errors;
  ASSERT_TRUE(LoadConfigurationStreams(factory, "T", nullptr, errors, nullptr)) << errors;
  ASSERT_EQ(factory.GetAppenderCount(), 1);
  CAppenderSkeleton* appender = factory.GetAppender(0);
  EXPECT_STREQ(appender->GetName(), "DefaultAppender");
  EXPECT_STREQ(appender->GetClassName(), "ConsoleAppender");
  // The root lets everything up to 1000 through, so with this default text it is the appender's
  // threshold of 600 that holds back DEBUG and TRACE.
  EXPECT_EQ(appender->GetThreshold(), 600);
  EXPECT_STREQ(appender->GetLayout()->GetClassName(), "BasicLayout");
  EXPECT_EQ(factory.GetRootLogger()->GetLevel(), 1000);
}

// ---------------------------------------------------------------------------
// Finding the file

TEST_F(LogConfigFixture, SearchOrder) {
  const std::string name = ConfigFileName();
  const fs::path regDir = m_dir / "regconf";
  const std::string user = Wrap(Root("<priority value=\"Trace\"/>"));
  auto setRegistry = [&](const std::string& folder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "Software\\com\\Log4Cpp", &key), 0);
    // A REG_SZ value is stored with its terminating NUL, hence the size plus one.
    ASSERT_EQ(RegSetValueEx(key, "LogConfigPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                            static_cast<DWORD>(folder.size() + 1)),
              0);
    RegCloseKey(key);
  };
  // Every call starts with a fresh factory and returns the recorded file with the root level. 600
  // means the built-in text alone, 800 means that a user file was applied.
  auto load = [&](std::string* errorsOut = nullptr) {
    CLogFactory factory;
    std::string errors;
    EXPECT_TRUE(LoadConfiguration(factory, "T", SmallBuiltIn().c_str(), errors, TRUE, nullptr)) << errors;
    if (errorsOut) *errorsOut = errors;
    return std::make_pair(factory.GetConfigurationFile(), factory.GetRootLogger()->GetLevel());
  };

  // Nothing anywhere: the built-in text alone, no file recorded.
  EXPECT_EQ(load(), std::make_pair(std::string(), 600));

  // The places are filled from the lowest priority to the highest: registry folder, profile,
  // LOG4CPP_CONFIG_PATH. Earlier files stay where they are, so every new one has to win over them.
  setRegistry(regDir.string());
  WriteAll(regDir / name, user);
  EXPECT_EQ(load(), std::make_pair((regDir / name).string(), 800));

  WriteAll(m_profile / name, user);
  EXPECT_EQ(load(), std::make_pair((m_profile / name).string(), 800));

  Env().SetEnv("LOG4CPP_CONFIG_PATH", m_configDir.string());
  WriteAll(m_configDir / name, user);
  EXPECT_EQ(load(), std::make_pair((m_configDir / name).string(), 800));

  // An empty file ends the search and is ignored.
  WriteAll(m_configDir / name, "");
  // The file in the profile is still there but is not used: an empty file in a place of higher
  // priority is enough to switch user settings off.
  EXPECT_EQ(load(), std::make_pair(std::string(), 600));

  // A name that cannot be opened as a file counts as missing: a folder, a
  // pipe (which must not block the start either).
  fs::remove(m_configDir / name);
  fs::create_directories(m_configDir / name);
  EXPECT_EQ(load(), std::make_pair((m_profile / name).string(), 800));
  fs::remove(m_configDir / name);
  // Opening a pipe for reading normally waits for a writer, so a search that simply opened the
  // name would hang here.
  ASSERT_EQ(mkfifo((m_configDir / name).c_str(), 0600), 0);
  EXPECT_EQ(load(), std::make_pair((m_profile / name).string(), 800));
}

TEST_F(LogConfigFixture, ExplicitFile) {
  const fs::path explicitFile = m_dir / "given" / "special.xml";
  WriteAll(explicitFile, Wrap(Root("<priority value=\"Debug\"/>")));
  CLogFactory factory;
  std::string errors;
  ASSERT_TRUE(LoadConfiguration(factory, "T", SmallBuiltIn().c_str(), errors, TRUE, explicitFile.c_str()));
  EXPECT_EQ(factory.GetRootLogger()->GetLevel(), 700);
  // The recorded name is for files found by the search. A file the caller named itself is applied
  // without being recorded.
  EXPECT_EQ(factory.GetConfigurationFile(), "");

  // A missing explicit file: its name is searched for.
  WriteAll(m_profile / "special.xml", Wrap(Root("<priority value=\"Warn\"/>")));
  CLogFactory second;
  ASSERT_TRUE(LoadConfiguration(second, "T", SmallBuiltIn().c_str(), errors, TRUE, (m_dir / "none.xml").c_str()));
  // No folder in the search holds a none.xml, so the built-in level remains.
  EXPECT_EQ(second.GetRootLogger()->GetLevel(), 600);
  CLogFactory third;
  ASSERT_TRUE(
      LoadConfiguration(third, "T", SmallBuiltIn().c_str(), errors, TRUE, (m_dir / "x" / "special.xml").c_str()));
  // The folder part of the missing path is dropped and special.xml is found in the profile, whose
  // WARN is 400.
  EXPECT_EQ(third.GetRootLogger()->GetLevel(), 400);
  EXPECT_EQ(third.GetConfigurationFile(), (m_profile / "special.xml").string());
  // Without search nothing else is read.
  CLogFactory fourth;
  ASSERT_TRUE(
      LoadConfiguration(fourth, "T", SmallBuiltIn().c_str(), errors, FALSE, (m_dir / "x" / "special.xml").c_str()));
  // The same missing path with the search switched off: the copy in the profile is ignored and the
  // built-in INFO stays.
  EXPECT_EQ(fourth.GetRootLogger()->GetLevel(), 600);
}

// ---------------------------------------------------------------------------
// The dump of the report

TEST_F(LogConfigFixture, DumpGoesToThePrivateTemp) {
  // The program name passed to LoadConfiguration becomes part of the file name.
  const fs::path dump = m_temp / "Log4CppConfigDump_Harbix.log";
  struct Case {
    const char* value;
    mode_t tempMode;
    bool written;
  } cases[] = {
      {"1", 0700, true},
      {"true", 0700, false},
      {"1 ", 0700, false},
      {"1", 0777, false},  // a folder others can write into is not used
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Removes the dump of the round before, so that an existing file can only come from this one.
    fs::remove(dump);
    chmod(m_temp.c_str(), c.tempMode);
    Env().SetEnv("LOG4CPP_DUMP_CONFIG", c.value);
    CLogFactory factory;
    std::string errors;
    ASSERT_TRUE(LoadConfiguration(factory, "Harbix", SmallBuiltIn().c_str(), errors, TRUE, nullptr));
    ASSERT_EQ(fs::exists(dump), c.written);
    if (c.written) {
      EXPECT_EQ(ReadAll(dump), "Log4Cpp configuration for 'Harbix'\r\n\r\n" + factory.GetConfigurationReport());
      struct stat st {};
      ASSERT_EQ(stat(dump.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
  }
  // The last case left the folder at 0777. Without this line the next part would pass because of
  // the mode, not because the link was refused.
  chmod(m_temp.c_str(), 0700);

  // A link planted under the dump's name is not followed.
  const fs::path target = m_dir / "elsewhere.txt";
  WriteAll(target, "keep");
  fs::create_symlink(target, dump);
  Env().SetEnv("LOG4CPP_DUMP_CONFIG", "1");
  CLogFactory factory;
  std::string errors;
  ASSERT_TRUE(LoadConfiguration(factory, "Harbix", SmallBuiltIn().c_str(), errors, TRUE, nullptr));
  // The target must keep its text even though all other conditions for writing the dump are met.
  EXPECT_EQ(ReadAll(target), "keep");
}

// ---------------------------------------------------------------------------
// Malformed inputs: every one either loads or is refused with a message, and
// the built-in configuration stays applied.

TEST(LogConfig, MalformedCorpusUnderSanitizers) {
  // The starting text uses most of the format at once: both quote styles, a comment, a CDATA
  // section, a reference to an undefined appender and the replace attribute. Damage to it
  // therefore reaches many branches of the reader.
  const std::string valid =
      Wrap(Appender("Udp", "UDPConsoleColorAppender", "<param name=Hosts value=\"127.0.0.1\"/>",
                    "<layout class=\"PatternLayout\"><param name=ConversionPattern value=\"%d %-5p %m%n\"/></layout>") +
               Category("a.b.c", " additivity=\"false\"", "<priority value=\"Debug\"/>" + Refs({"Udp", "Missing"})) +
               "<!-- comment --><![CDATA[x]]>" + Root("<priority value='Warn'/>" + Refs({"Udp"})),
           " replace=\"true\"");
  std::vector<std::string> corpus;
  // Cuts the text at every position, beginning with the empty string.
  for (size_t n = 0; n < valid.size(); ++n) corpus.push_back(valid.substr(0, n));
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(20240229);
  const std::string specials = "<>/=\"'\\&!?-[] \r\n\t\x80\xff";
  for (int i = 0; i < 400; ++i) {
    std::string text = valid;
    int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits; ++e) {
      // text must not be empty here, since its size is the divisor. The check at the end of the
      // loop puts a character back if an erase removed everything.
      size_t pos = random() % text.size();
      switch (random() % 3) {
        case 0: text[pos] = specials[random() % specials.size()]; break;
        case 1: text.erase(pos, 1 + random() % 8); break;
        default: text.insert(pos, 1, specials[random() % specials.size()]); break;
      }
      if (text.empty()) text = "<";
    }
    corpus.push_back(text);
  }
  corpus.push_back(std::string(100000, '<'));
  corpus.push_back(Wrap(std::string(5000, '<') + "a" + Root("")));
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "<x>";
  // The 2000 elements are never closed, which tests deep nesting and a missing end together.
  corpus.push_back(Wrap(Root("") + deep));
  std::string dots(50000, '.');
  // A dot separates the levels of a logger name, so this one has tens of thousands of empty levels
  // for the search for a parent to walk through.
  corpus.push_back(Wrap(Category("a" + dots + "b", "", Refs({"Main"})) + Root("")));
  corpus.push_back(Wrap(Root("") + "<appender name=\"" + std::string(70000, 'n') + "\" class=\"FileAppender\">" +
                        "<param name=File value=\"\\\\\\\\\\\"/></appender>"));
  // A single backslash stands right before the closing quote. It must not escape the quote, and
  // the text also ends inside an unquoted attribute value.
  corpus.push_back("<logger:configuration replace=true><root><priority value=\"\\\"/><appender-ref ref=Main");
  corpus.push_back("<a b=\"&amp\"><root/></a>");
  corpus.push_back("<?xml <root/>");
  corpus.push_back("<!--");
  corpus.push_back("<![CDATA[");

  for (const std::string& text : corpus) {
    CLogFactory factory;
    std::string errors;
    // The result is not checked, as some damaged texts still load. What matters is that nothing
    // crashes and that the conditions below hold.
    LoadConfigurationStreams(factory, "T", SmallBuiltIn().c_str(), errors, text.c_str());
    // The built-in root appender is attached whatever the file said, unless
    // the file replaced the configuration and was read whole.
    CLogger* root = factory.GetRootLogger();
    // An error naming XMLStream2 means that the user's text was refused as a whole. The built-in
    // Main must then be attached, and in first place.
    if (!errors.empty() && errors.find("XMLStream2") != std::string::npos) {
      ASSERT_GE(root->GetAppenderCount(), 1) << text;
      ASSERT_STREQ(root->GetAppenderName(0), "Main") << text;
    }
    // Writes through whatever was configured, so that damaged patterns and parameters are used and
    // not just stored.
    root->Info("x");
  }
}

// ---------------------------------------------------------------------------
// Built-in texts and catalogues

TEST(BuiltinLogConfig, CatalogueLookups) {
  EXPECT_STREQ(LoggerNameById(27), "net.trevalo.Harbix.QelTerm.WinTermSettings");
  EXPECT_STREQ(LoggerNameById(1), "net.trevalo.Harbix");
  // Lookups by id give a bracketed text for an unknown id, never a null pointer. 0 counts as
  // unknown.
  EXPECT_STREQ(LoggerNameById(32), "[NoLoggerDefined]");
  EXPECT_STREQ(LoggerNameById(0), "[NoLoggerDefined]");
  EXPECT_STREQ(AppenderNameById(17), "HarbixDBCon");
  EXPECT_STREQ(AppenderNameById(18), "[NoAppenderDefined]");
  EXPECT_STREQ(AppenderNameById(0), "[NoAppenderDefined]");

  std::string name = "x";
  std::string description = "y";
  // These calls take a row number, not an id. Row 1 exists but is blank, so the call succeeds and
  // has to clear both strings, which is why they are filled beforehand.
  EXPECT_TRUE(GetLoggerCatalogEntry(1, name, description));
  EXPECT_EQ(name, "");
  EXPECT_EQ(description, "");
  // 36 is the last logger row and 37 the first one past the end; the same call with -1 covers the
  // other side.
  EXPECT_FALSE(GetLoggerCatalogEntry(37, name, description));
  EXPECT_FALSE(GetLoggerCatalogEntry(-1, name, description));
  EXPECT_TRUE(GetLoggerCatalogEntry(36, name, description));
  EXPECT_EQ(name, "net.trevalo.Harbix.HarbixReport");
  EXPECT_EQ(description, "Harbix report logger");
  EXPECT_TRUE(GetAppenderCatalogEntry(14, name, description));
  EXPECT_EQ(description, "Harbix DB connnection appender");
  EXPECT_FALSE(GetAppenderCatalogEntry(21, name, description));
  EXPECT_FALSE(GetAppenderCatalogEntry(-5, name, description));

  // Every named row has an id of its own.
  std::set<int> ids;
  for (int row = 0; row < kLoggerCatalogRows; ++row) {
    int id = 0;
    int mask = 0;
    ASSERT_TRUE(GetLoggerCatalogIds(row, id, mask));
    GetLoggerCatalogEntry(row, name, description);
    // A blank row is marked by id 0 and an empty name together; one without the other would be an
    // error in the table.
    EXPECT_EQ(id == 0, name.empty()) << row;
    if (id != 0) {
      EXPECT_TRUE(ids.insert(id).second) << id;
    }
  }
  // With 31 distinct ids the named rows match the range of the id lookup, where 32 is already
  // unknown.
  EXPECT_EQ(ids.size(), 31u);
}

TEST(BuiltinLogConfig, CatalogueToJsonAndLevels) {
  CLogFactory factory;
  // FindLogger looks a logger up without creating it. It is null now, and the check after the
  // listing shows that building the JSON created the logger.
  EXPECT_EQ(factory.FindLogger("net.trevalo.Harbix.Server.VNCRepeaterD"), nullptr);
  CJSonItem array;
  // The text filter ignores case, and the last argument selects rows by their mask.
  LoggerCatalogToJson(factory, array, "vnc", 2);
  ASSERT_EQ(array.GetCount(), 3);
  std::vector<int> ids;
  for (int i = 0; i < array.GetCount(); ++i) {
    CJSonItem item;
    // item borrows the element from array, so it has to be used while array is still alive.
    ASSERT_TRUE(item.RefArrayItem(array, i));
    ids.push_back(item.GetInt("id"));
    EXPECT_EQ(item.GetString("level"), "INFO");
    EXPECT_EQ(item.GetInt("levelValue"), 600);
  }
  EXPECT_EQ(ids, std::vector<int>({17, 18, 20}));
  EXPECT_NE(factory.FindLogger("net.trevalo.Harbix.Server.VNCRepeaterD"), nullptr);

  // Raises the logger with id 4 to 800, which the listing further down has to report as TRACE.
  EXPECT_TRUE(SetLoggerLevelById(factory, 4, 800));
  EXPECT_FALSE(SetLoggerLevelById(factory, 0, 800));
  EXPECT_FALSE(SetLoggerLevelById(factory, 99, 800));
  CJSonItem all;
  LoggerCatalogToJson(factory, all, "", 0);
  // An empty filter and a mask of 0 select everything: all 31 named rows, with the blank ones left
  // out.
  EXPECT_EQ(all.GetCount(), 31);
  CJSonItem ssh;
  LoggerCatalogToJson(factory, ssh, "LIBSSH2", 1);
  ASSERT_EQ(ssh.GetCount(), 1);
  CJSonItem item;
  ASSERT_TRUE(item.RefArrayItem(ssh, 0));
  EXPECT_EQ(item.GetString("level"), "TRACE");
  EXPECT_EQ(item.GetString("description"), "Harbix LibSSH2 logger");
}

TEST(BuiltinLogConfig, EveryBuiltInTextApplies) {
  struct Case {
    const char* name;
    std::string text;
    int appenders;
    int loggers;  // categories, the root not counted
  } cases[] = {
      {"client", BuildClientLogConfiguration(), 3, 3},
      {"admin", BuildAdminLogConfiguration(), 1, 0},
      {"report", BuildReportLogConfiguration(), 1, 1},
      {"utility", BuildUtilityLogConfiguration(), 2, 1},
      {"agent utility", BuildAgentUtilityLogConfiguration(), 2, 1},
      {"agent service", BuildAgentServiceLogConfiguration(), 2, 4},
      {"service", BuildServiceLogConfiguration(), 11, 15},
      {"udp", BuildUDPLogConfiguration(600, "x,y:Error", 700, TRUE), 2, 2},
      {"default", GetDefaultLogConfiguration(), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // rfind with position 0 checks that the text begins with the declaration; nothing may stand
    // before it in an XML document.
    EXPECT_EQ(c.text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n", 0), 0u);
    EXPECT_NE(c.text.find("<logger:configuration replace=\"false\">\r\n"), std::string::npos);
    CLogFactory factory;
    std::string errors;
    // No user text is given, so an error here can only come from the built-in text itself. This
    // also catches a reference to an appender the text does not define.
    EXPECT_TRUE(LoadConfigurationStreams(factory, "T", c.text.c_str(), errors, nullptr)) << errors;
    EXPECT_EQ(factory.GetAppenderCount(), c.appenders);
    EXPECT_EQ(factory.GetLoggerCount(), c.loggers);
  }

  // The server's statistics file is not started with the others.
  CLogFactory factory;
  std::string errors;
  ASSERT_TRUE(LoadConfigurationStreams(factory, "T", BuildServiceLogConfiguration().c_str(), errors, nullptr));
  EXPECT_FALSE(factory.FindAppender("VNCRepeaterStats")->IsAutoStart());
  // 300 is ERROR: both appenders hang on the root, but this one takes errors and worse, so they
  // show up in a file of their own.
  EXPECT_EQ(factory.FindAppender("HarbixSvcError")->GetThreshold(), 300);
  EXPECT_EQ(AppenderNames(factory.GetRootLogger()), std::vector<std::string>({"HarbixMainD", "HarbixSvcError"}));
  EXPECT_EQ(factory.FindAppender("HarbixMainD")->GetParam("MaxBackupIndex"), "7");
}

TEST(BuiltinLogConfig, EmptyConfigurationDocuments) {
  EXPECT_EQ(BuildConsoleConfigDocument(nullptr),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><Harbix version=\"0.1\"></Harbix>");
  // The caller's text goes between the declaration and the root element, where XML allows
  // comments. A null pointer inserts nothing.
  EXPECT_EQ(BuildConsoleConfigDocument("<!-- x -->"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><!-- x --><Harbix version=\"0.1\"></Harbix>");
  CXDocDocument console;
  std::string errors;
  ASSERT_TRUE(CreateConsoleConfigDocument(console, errors)) << errors;
  // Stops the test when there is no root element, because the lines below dereference it.
  ASSERT_NE(console.GetRootElement(), nullptr);
  EXPECT_EQ(console.GetRootElement()->m_name, "Harbix");
  EXPECT_EQ(*console.GetRootElement()->GetAttrValue("version"), "0.1");
  CXDocDocument terminal;
  ASSERT_TRUE(CreateTerminalConfigDocument(terminal, errors));
  EXPECT_EQ(terminal.GetRootElement()->m_name, "QelTermConfiguration");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
