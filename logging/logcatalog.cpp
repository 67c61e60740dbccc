/*
 * Holds the tables of known appenders and loggers and writes the built-in logging configurations
 * as XML-like text. The tables are read by row for listing and by id for names; the builders take
 * most of their names by id, so a name changed in a table changes in the configurations too. Each
 * builder fills a ConfigText in the order appenders, categories, root, and ends with Finish, which
 * hands the text over. Nothing here opens a log file or expands a variable: paths such as %TEMP%
 * stand in the text as they are.
 */
#include "logging/logcatalog.h"

#include <utility>
#include <vector>

#include "logging/logfactory.h"
#include "logging/loghelpers.h"
#include "logging/loglevel.h"

namespace {

// A row with id 0 and null texts is a gap in the listing. Lookups by id refuse 0, while reading by
// row gives empty texts for it.
struct AppenderRow {
  int id;
  const char* name;
  const char* description;
};

// The id, not the mask, tells a gap: real rows such as id 1 and id 24 also have mask 0. The mask
// is only handed out by GetLoggerCatalogIds; no lookup here depends on it.
struct LoggerRow {
  int mask;
  int id;
  const char* name;
  const char* description;
};

// The order is that of the listing and not of the ids, so rows may be moved without touching the
// builders, but a changed id changes which name they get. More rows than the constant do not
// compile; fewer leave zeroed rows at the end, which read as gaps.
const AppenderRow kAppenders[kAppenderCatalogRows] = {
    {1, "DefaultAppender", "Default appender"},
    {0, nullptr, nullptr},
    {6, "Terminals", "Harbix Client terminals appender"},
    {7, "LibSSH2", "Harbix LibSSH2 appender"},
    {0, nullptr, nullptr},
    {8, "HarbixMainD", "Harbix Server main appender"},
    {10, "HarbixTemplate", "Harbix Server template appender"},
    {9, "HarbixHTTPD", "Harbix Server HTTPD appender"},
    {11, "VNCRepeaterD", "Harbix Server VNCRepeaterD appender"},
    {12, "VNCRepeaterStats", "Harbix Server VNCRepeater Statistics appender"},
    {13, "TFTPServerD", "Harbix Server TFTPServerD appender"},
    {14, "HarbixSvcError", "Harbix Server error only appender"},
    {15, "HarbixAPIPerf", "Harbix API performance appender"},
    {16, "HarbixDBPerf", "Harbix DB performance appender"},
    {17, "HarbixDBCon", "Harbix DB connnection appender"},
    {0, nullptr, nullptr},
    {2, "QelTermMainD", "QelTerm Agent main appender"},
    {3, "QelTermAgentD", "QelTerm AgentD appender"},
    {0, nullptr, nullptr},
    {4, "HarbixUtil", "Harbix utility appender"},
    {5, "QelTermUtil", "QelTerm utility appender"},
};

// Each id must stay unique, as the lookups stop at the first match. The dotted names form a tree,
// on which the categories of the builders rely: a logger without a category of its own falls to
// the nearest listed name above it.
const LoggerRow kLoggers[kLoggerCatalogRows] = {
    {0, 1, "net.trevalo.Harbix", "Harbix base logger"},
    {0, 0, nullptr, nullptr},
    {1, 2, "net.trevalo.Harbix.Client", "Harbix client main"},
    {1, 5, "net.trevalo.Harbix.Client.GroupObject", "Harbix client groups config logger logger"},
    {1, 6, "net.trevalo.Harbix.Client.TemplateObject", "Harbix client templates config logger"},
    {1, 7, "net.trevalo.Harbix.Client.MainFrame", "Harbix client main window logger"},
    {1, 8, "net.trevalo.Harbix.Client.TabConfig", "Harbix client tabs config logger"},
    {1, 9, "net.trevalo.Harbix.Client.TreeGroupTerm", "Harbix client tree groups/terminals logger"},
    {1, 10, "net.trevalo.Harbix.Client.ScanTerminals", "Harbix client scan terminals logger"},
    {1, 11, "net.trevalo.Harbix.Client.TreeSearchTerm", "Harbix client tree search terminals logger"},
    {3, 3, "net.trevalo.Harbix.Client.TerminalObject", "Harbix terminals config logger"},
    {3, 4, "net.trevalo.Harbix.Client.LibSSH2", "Harbix LibSSH2 logger"},
    {0, 0, nullptr, nullptr},
    {2, 12, "net.trevalo.Harbix.Server.MainD", "Harbix service main logger"},
    {2, 13, "net.trevalo.Harbix.Server.Common", "Harbix service common logger"},
    {2, 16, "net.trevalo.Harbix.Server.Template", "Harbix service template logger"},
    {2, 14, "net.trevalo.Harbix.Server.HTTPD", "Harbix Server HTTPD logger"},
    {2, 15, "net.trevalo.Harbix.Server.HTTPSessions", "Harbix Server HTTP Sessions"},
    {2, 17, "net.trevalo.Harbix.Server.VNCRepeaterD", "Harbix Server VNCRepeaterD logger"},
    {2, 18, "net.trevalo.Harbix.Server.VNCRepeaterStats", "Harbix Server VNCRepeater Statistics logger"},
    {2, 20, "net.trevalo.Harbix.Server.VNCRepeaterD.SockVNCRepeater", "Harbix Server VNCRepeater socket logger"},
    {2, 19, "net.trevalo.Harbix.Server.TFTPServerD", "Harbix Server TFTPServerD logger"},
    {0, 0, nullptr, nullptr},
    {2, 21, "net.trevalo.Harbix.DBConnection", "Harbix DB connections logger"},
    {2, 23, "net.trevalo.Harbix.DBPerformance", "Harbix DB Performance logger"},
    {2, 22, "net.trevalo.Harbix.APIPerformance", "Harbix API Performance logger"},
    {0, 24, "net.trevalo.Harbix.SockSSL", "Harbix SSL Socket logger"},
    {0, 0, nullptr, nullptr},
    {8, 25, "net.trevalo.Harbix.QelTerm.MainD", "QelTerm service main logger"},
    {8, 26, "net.trevalo.Harbix.QelTerm.AgentD", "QelTerm Agent logger"},
    {8, 27, "net.trevalo.Harbix.QelTerm.WinTermSettings", "QelTerm settings manipulation"},
    {0, 0, nullptr, nullptr},
    {16, 28, "net.trevalo.Harbix.QelWOL", "Harbix WOL logger"},
    {0, 0, nullptr, nullptr},
    {4, 29, "net.trevalo.Harbix.HarbixUtil", "Harbix utility logger"},
    {4, 30, "net.trevalo.Harbix.QelTermUtil", "QelTerm utility logger"},
    {32, 31, "net.trevalo.Harbix.HarbixReport", "Harbix report logger"},
};

// A std::string must not be assigned from a null pointer, which is what the gap rows hold.
const char* Text(const char* text) { return text != nullptr ? text : ""; }

// Patterns of the built-in texts.
constexpr const char* kPatternMain = "%d [%-5p] [%-15c{1}-%8t] %m%n";
// The {1} keeps only the last part of the logger name: "net.trevalo.Harbix.Server.MainD" is
// written as [MainD].
constexpr const char* kPatternService = "%d [%-5p] [%4t]-[%c{1}] %m%n";
constexpr const char* kPatternShort = "%d [%-5p] %m%n";
constexpr const char* kPatternMessage = "%m%n";
// The quotes make the dot plain text in the file name, so that Harbix.log becomes
// Harbix.yyyy-MM-dd.log with the day's numbers.
constexpr const char* kDailyDatePattern = "'.'yyyy-MM-dd";
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

// One `param` element. Names are written unquoted unless `quoted` is set;
// values are always quoted.
struct Param {
  // Only the pointer is kept, so the name must outlive the Param; the callers here pass literals.
  const char* name;
  std::string value;
  bool quoted = false;
};

// An attribute value as the reader gives it back: the markup characters as
// references (a backslash stands as it is).
std::string Attr(const std::string& text) {
  std::string out;
  // Going character by character keeps the '&' of a reference just written from being replaced
  // again: a&<b becomes a&amp;&lt;b.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Builds a configuration text line by line, every line ending with "\r\n".
class ConfigText {
 public:
  // Opens the configuration element at once; Finish closes it, so every builder has to end there.
  ConfigText() {
    Line(0, kDeclaration);
    Blank();
    Line(0, "<logger:configuration replace=\"false\">");
  }

  void Line(int level, const std::string& text) {
    // Four blanks a level, so level 2 is indented by eight. A negative level would turn into a
    // huge count.
    m_text.append(static_cast<size_t>(level) * 4, ' ');
    m_text += text;
    m_text += "\r\n";
  }
  void Blank() { m_text += "\r\n"; }

  // Writes the whole element, with the layout closed in one line when it has no parameters. The
  // layout class is put in as it stands, unlike the other texts, so it must hold no markup
  // characters.
  void Appender(const char* name, const char* className, const std::vector<Param>& params, const char* layoutClass,
                const std::vector<Param>& layoutParams) {
    Line(1, "<appender name=\"" + Attr(name) + "\" class=\"" + Attr(className) + "\">");
    for (const Param& p : params) ParamLine(2, p);
    if (layoutParams.empty()) {
      Line(2, std::string("<layout class=\"") + layoutClass + "\"/>");
    } else {
      Line(2, std::string("<layout class=\"") + layoutClass + "\">");
      for (const Param& p : layoutParams) ParamLine(3, p);
      Line(2, "</layout>");
    }
    Line(1, "</appender>");
    Blank();
  }

  // The additivity is written without replacing markup characters; it is "true" or "false" in the
  // calls here.
  void Category(const std::string& name, const char* additivity, const std::string& priority,
                const std::vector<std::string>& refs) {
    Line(1, "<category name=\"" + Attr(name) + "\" additivity=\"" + additivity + "\">");
    Body(priority, refs);
    Line(1, "</category>");
  }

  void Root(const std::string& priority, const std::vector<std::string>& refs) {
    Line(1, "<root>");
    Body(priority, refs);
    Line(1, "</root>");
  }

  // The text is moved out, so this must be the last call on the object.
  std::string Finish() {
    Blank();
    Line(0, "</logger:configuration>");
    return std::move(m_text);
  }

 private:
  // Gives name="threshold" when quoted and name=File when not. A bare name is not strict XML, so
  // the text needs a reader that accepts it.
  void ParamLine(int level, const Param& p) {
    std::string name = p.quoted ? std::string("\"") + p.name + "\"" : std::string(p.name);
    Line(level, "<param name=" + name + " value=\"" + Attr(p.value) + "\"/>");
  }
  void Body(const std::string& priority, const std::vector<std::string>& refs) {
    Line(2, "<priority value=\"" + Attr(priority) + "\"/>");
    for (const std::string& ref : refs) Line(2, "<appender-ref ref=\"" + Attr(ref) + "\"/>");
  }

  std::string m_text;
};

std::vector<Param> DailyFile(const std::string& file) { return {{"File", file}, {"DatePattern", kDailyDatePattern}}; }

// Seven backups beside the live file make eight files for one log: about 80 MB at the default
// limit, about 4 MB at the agent's 512000. Both settings are written out, so the appender's own
// defaults do not apply.
std::vector<Param> RollingFile(const std::string& file, const char* maxSize = "10000000") {
  return {{"File", file}, {"MaxFileSize", maxSize}, {"MaxBackupIndex", "7"}};
}

std::vector<Param> Pattern(const char* pattern) { return {{"ConversionPattern", pattern}}; }

// The daily-file-only configuration of the administration and report tools.
std::string DailyToolConfiguration(const char* file, int categoryId) {
  ConfigText t;
  const char* appender = AppenderNameById(1);
  t.Appender(appender, "DailyFileAppender", DailyFile(file), "PatternLayout", Pattern(kPatternMain));
  // Id 0 stands for no category: the root alone takes the events. Without the test the placeholder
  // of LoggerNameById would be written as a category name.
  if (categoryId != 0) t.Category(LoggerNameById(categoryId), "false", "Info", {appender});
  t.Root("Info", {appender});
  return t.Finish();
}

// The command-line utilities: the console and one plain file.
std::string UtilityConfiguration(int appenderId, const char* file, int categoryId) {
  ConfigText t;
  // This name is not bound to one kind of appender: here it is the console, in the daily tool and
  // client texts a daily file.
  const char* console = AppenderNameById(1);
  const char* own = AppenderNameById(appenderId);
  t.Appender(console, "ConsoleAppender", {}, "PatternLayout", Pattern(kPatternMessage));
  t.Appender(own, "FileAppender", {{"File", file}}, "PatternLayout", Pattern(kPatternShort));
  // Category and root name the same two appenders, so additivity "false" is what keeps each line
  // from being written twice. The root lets only errors of other loggers through.
  t.Category(LoggerNameById(categoryId), "false", "Info", {console, own});
  t.Root("error", {console, own});
  return t.Finish();
}

}  // namespace

// Skips the search for 0, which would match a gap row and return its null name. An unknown id
// gives the bracketed placeholder, never null, so the builders can use the result as it is; a
// mistyped id shows up as that text in the configuration.
const char* AppenderNameById(int id) {
  if (id != 0) {
    for (const AppenderRow& row : kAppenders) {
      if (row.id == id) return row.name;
    }
  }
  return "[NoAppenderDefined]";
}

const char* LoggerNameById(int id) {
  if (id != 0) {
    for (const LoggerRow& row : kLoggers) {
      if (row.id == id) return row.name;
    }
  }
  return "[NoLoggerDefined]";
}

BOOL GetAppenderCatalogEntry(int row, std::string& name, std::string& description) {
  // The cast turns a negative row into a very large number, so one comparison refuses both ends.
  // The outputs keep their old values on FALSE.
  if (static_cast<unsigned>(row) >= static_cast<unsigned>(kAppenderCatalogRows)) return FALSE;
  name = Text(kAppenders[row].name);
  description = Text(kAppenders[row].description);
  return TRUE;
}

BOOL GetLoggerCatalogEntry(int row, std::string& name, std::string& description) {
  if (static_cast<unsigned>(row) >= static_cast<unsigned>(kLoggerCatalogRows)) return FALSE;
  name = Text(kLoggers[row].name);
  description = Text(kLoggers[row].description);
  return TRUE;
}

// A gap row also gives TRUE, with id 0; the caller has to test the id.
BOOL GetLoggerCatalogIds(int row, int& id, int& mask) {
  if (static_cast<unsigned>(row) >= static_cast<unsigned>(kLoggerCatalogRows)) return FALSE;
  id = kLoggers[row].id;
  mask = kLoggers[row].mask;
  return TRUE;
}

// TRUE says that the id is in the catalog. The level is passed on unchecked, and 0 is refused so
// that a gap row's null name never reaches GetLogger.
BOOL SetLoggerLevelById(CLogFactory& factory, int id, int level) {
  if (id == 0) return FALSE;
  for (const LoggerRow& row : kLoggers) {
    if (row.id == id) {
      factory.GetLogger(row.name)->SetLevel(level);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL SetLoggerLevelById(int id, int level) { return SetLoggerLevelById(g_LogFactory, id, level); }

const char* GetDefaultLogConfiguration() {
  // Built once, at the first call, and kept for the life of the process, so the returned pointer
  // stays valid and must not be freed. The language makes that first call thread-safe.
  static const std::string text = [] {
    ConfigText t;
    const char* appender = AppenderNameById(1);
    // The root lets every level through; it is this threshold on the appender that holds back what
    // is below info.
    t.Appender(appender, "ConsoleAppender", {{"Threshold", "info", true}}, "BasicLayout", {});
    t.Root("all", {appender});
    return t.Finish();
  }();
  return text.c_str();
}

std::string BuildClientLogConfiguration() {
  ConfigText t;
  const char* main = AppenderNameById(1);
  const char* terminals = AppenderNameById(6);
  const char* libssh2 = AppenderNameById(7);
  t.Appender(main, "DailyFileAppender", DailyFile("%TEMP%\\HarbixLogDir\\Harbix.log"), "PatternLayout",
             Pattern(kPatternMain));
  t.Appender(terminals, "DailyFileAppender", DailyFile("%TEMP%\\HarbixLogDir\\Harbix-Terminals.log"), "PatternLayout",
             Pattern(kPatternMain));
  t.Appender(libssh2, "DailyFileAppender", DailyFile("%TEMP%\\HarbixLogDir\\Harbix-LibSSH2.log"), "PatternLayout",
             Pattern(kPatternMain));
  // With additivity "true" a terminal event goes to its own file and on to the client category
  // above it, thus to the main file as well. That category has "false", so the event does not
  // reach the root, which would write it to the main file a second time.
  t.Category(LoggerNameById(3), "true", "Info", {terminals});
  t.Category(LoggerNameById(4), "true", "Error", {libssh2});
  t.Category(LoggerNameById(2), "false", "Info", {main});
  t.Root("Info", {main});
  return t.Finish();
}

std::string BuildAdminLogConfiguration() { return DailyToolConfiguration("%TEMP%\\HarbixLogDir\\HarbixAdm.log", 0); }

std::string BuildReportLogConfiguration() {
  return DailyToolConfiguration("%TEMP%\\HarbixLogDir\\HarbixReport.log", 31);
}

std::string BuildUtilityLogConfiguration() { return UtilityConfiguration(4, "%TEMP%\\HarbixUtil.log", 29); }

std::string BuildAgentUtilityLogConfiguration() { return UtilityConfiguration(5, "%TEMP%\\QelTermUtil.log", 30); }

std::string BuildAgentServiceLogConfiguration() {
  ConfigText t;
  const char* mainD = AppenderNameById(2);
  const char* agentD = AppenderNameById(3);
  t.Appender(mainD, "RollingFileAppender", RollingFile("%QELTERMSVCLOGDIR%\\QelTermSvcD.log", "512000"),
             "PatternLayout", Pattern(kPatternService));
  t.Appender(agentD, "RollingFileAppender", RollingFile("%QELTERMSVCLOGDIR%\\QelTermAgentD.log", "512000"),
             "PatternLayout", Pattern(kPatternService));
  t.Category(LoggerNameById(25), "false", "Info", {mainD});
  t.Category(LoggerNameById(26), "false", "Info", {agentD});
  // Shares the agent's file with the category before it.
  t.Category(LoggerNameById(27), "false", "Info", {agentD});
  // Takes the remaining loggers under net.trevalo.Harbix at Info. Those outside that name reach
  // the root, which lets through errors only.
  t.Category(LoggerNameById(1), "false", "Info", {mainD});
  t.Root("error", {mainD});
  return t.Finish();
}

std::string BuildServiceLogConfiguration() {
  ConfigText t;
  const std::string folder = "%HARBIXSVCLOGDIR%\\";
  // For the appenders that differ in nothing but id and file name. It appends to `t` at once, so
  // the order of the calls is the order in the text.
  auto rolling = [&](int id, const char* file) {
    t.Appender(AppenderNameById(id), "RollingFileAppender", RollingFile(folder + file), "PatternLayout",
               Pattern(kPatternService));
  };
  const char* libssh2 = AppenderNameById(7);
  t.Appender(libssh2, "RollingFileAppender", RollingFile(folder + "HarbixSvc-LibSSH2.log"), "PatternLayout",
             Pattern(kPatternMain));
  // No client category is written here, so these errors pass on to the one for net.trevalo.Harbix
  // and land in the main and error files too.
  t.Category(LoggerNameById(4), "true", "Error", {libssh2});
  t.Blank();
  std::vector<Param> errorParams = RollingFile(folder + "HarbixSvc-error.log");
  // The threshold sits on the appender, so categories at Info can name it freely: an Info event of
  // MainD goes to HarbixSvcD.log alone, an error to both files.
  errorParams.push_back({"threshold", "error", true});
  t.Appender(AppenderNameById(14), "RollingFileAppender", errorParams, "PatternLayout", Pattern(kPatternService));
  rolling(8, "HarbixSvcD.log");
  rolling(17, "HarbixSvcDBCon.log");
  rolling(16, "HarbixDBPerf.log");
  rolling(9, "HarbixHTTPD.log");
  rolling(15, "HarbixAPIPerf.log");
  rolling(10, "HarbixSvc-Template.log");
  rolling(11, "VNCRepeaterD.log");
  // The date pattern stops at the month, which makes one file a month. Of the seven header columns
  // the pattern's date fills the first, so the message must bring the other six, separated by
  // semicolons.
  t.Appender(AppenderNameById(12), "DailyFileAppender",
             {{"File", folder + "VNCRepeater.stats.csv"},
              {"AutoStart", "false", true},
              {"HeaderOnlyOnCreation", "true"},
              {"DatePattern", "'.'yyyy-MM"}},
             "CSVLayout",
             {{"Header", "DateStart;DateEnd;Duration;VNCClient;VNCServer;BytesClientToServer;BytesServerToClient"},
              {"ConversionPattern", "%d{YY_MM_dd_HH_mm_ss};%m%n"}});
  rolling(13, "TFTPServerD.log");

  const char* mainD = AppenderNameById(8);
  const char* error = AppenderNameById(14);
  const char* httpd = AppenderNameById(9);
  // Loggers without an entry go to the nearest one above: SockVNCRepeater to that of VNCRepeaterD,
  // SockSSL to net.trevalo.Harbix. The two performance loggers do not name the error file. Two
  // names are written out because the catalog has no row for them.
  const std::vector<std::pair<std::string, std::pair<const char*, std::vector<std::string>>>> categories = {
      {LoggerNameById(12), {"Info", {mainD, error}}},
      {LoggerNameById(13), {"Info", {mainD, error}}},
      {LoggerNameById(14), {"Info", {httpd, error}}},
      {LoggerNameById(15), {"Info", {httpd, error}}},
      {"net.trevalo.common.SockHTTPServer", {"Error", {httpd, error}}},
      {LoggerNameById(22), {"Info", {httpd, AppenderNameById(15)}}},
      {LoggerNameById(16), {"Info", {AppenderNameById(10), error}}},
      {LoggerNameById(17), {"Info", {AppenderNameById(11), error}}},
      {LoggerNameById(18), {"Info", {AppenderNameById(12), error}}},
      {LoggerNameById(19), {"Info", {AppenderNameById(13), error}}},
      {LoggerNameById(21), {"Info", {AppenderNameById(17), error}}},
      {LoggerNameById(23), {"Info", {AppenderNameById(16)}}},
      {"net.trevalo.common.ADS.ActiveDirectoryServices", {"Error", {httpd, error}}},
      {LoggerNameById(1), {"Info", {mainD, error}}},
  };
  // With "false" throughout, an event is written by its nearest category alone; otherwise the
  // entry for net.trevalo.Harbix would write most of them again into the main file.
  for (const auto& [name, body] : categories) t.Category(name, "false", body.first, body.second);
  t.Root("error", {mainD, error});
  return t.Finish();
}

std::string BuildUDPLogConfiguration(int rootLevel, const char* categories, int categoryLevel, BOOL withConsole) {
  ConfigText t;
  const char* udp = "LFDefaultUDPConsoleAppender";
  const char* console = "LFDefaultConsoleAppender";
  const char* pattern = "%d [%-5p][%-12c{1}] %m %n";
  t.Appender(udp, "UDPConsoleColorAppender", {{"Hosts", "localhost", true}, {"Port", "4899", true}}, "PatternLayout",
             Pattern(pattern));
  if (withConsole) t.Appender(console, "ConsoleAppender", {}, "PatternLayout", Pattern(pattern));
  // Categories and root share this list. The console joins it only if its appender was written
  // above, so no reference is left without its appender.
  std::vector<std::string> refs = {udp};
  if (withConsole) refs.emplace_back(console);

  std::string list = categories != nullptr ? categories : "";
  if (!list.empty()) {
    std::vector<std::string> pieces;
    SplitText(pieces, list, ",");
    for (const std::string& piece : pieces) {
      size_t colon = piece.find(':');
      // Without a colon the count is npos and the whole piece is the name. For
      // "net.a:debug:x,net.b" the first piece gives net.a with debug, as all from the second colon
      // on is cut off, and the second gives net.b with the name of `categoryLevel`.
      std::string name = piece.substr(0, colon);
      std::string priority = colon == std::string::npos ? LogLevelToName(categoryLevel) : piece.substr(colon + 1);
      size_t second = priority.find(':');
      if (second != std::string::npos) priority.resize(second);
      t.Category(name, "false", priority, refs);
    }
    t.Blank();
  }
  t.Root(LogLevelToName(rootLevel), refs);
  return t.Finish();
}

std::string BuildConsoleConfigDocument(const char* extra) {
  std::string text = kDeclaration;
  // Goes in unchanged between the declaration and the root element, so it must be something XML
  // allows there, such as a comment. Null adds nothing.
  if (extra != nullptr) text += extra;
  text += "<Harbix version=\"0.1\"></Harbix>";
  return text;
}

std::string BuildTerminalConfigDocument() {
  return std::string(kDeclaration) + "<QelTermConfiguration version=\"0.1\"></QelTermConfiguration>";
}
