// The logging configuration: XML texts turned into the log factory's loggers,
// appenders and layouts.
//
// A configuration text has a root element (conventionally
// "logger:configuration", attributes "active" and "replace"), one `root`
// element, and any number of `category` and `appender` elements:
//
//   <logger:configuration replace="false">
//     <appender name="Main" class="DailyFileAppender">
//       <param name=File value="%TEMP%\\HarbixLogDir\\Harbix.log"/>
//       <layout class="PatternLayout"><param name=ConversionPattern value="%m%n"/></layout>
//     </appender>
//     <category name="net.trevalo.Harbix.Client" additivity="false">
//       <priority value="Info"/><appender-ref ref="Main"/>
//     </category>
//     <root><priority value="Info"/><appender-ref ref="Main"/></root>
//   </logger:configuration>
//
// The built-in text is read first, then the user's file
// "<program>.log4cpp.xml" (searched in $LOG4CPP_CONFIG_PATH, $USERPROFILE,
// the program's folder and the registry value "LogConfigPath" under
// HKEY_LOCAL_MACHINE "Software\com\Log4Cpp"), whose records are merged into
// the built-in ones by name. A file that cannot be read, whatever it says,
// leaves the built-in configuration whole.
//
// This sits in commonlib, above the logging framework, because it reads the
// XML model and the registry; the framework itself knows nothing of it.
// Loads run on the main thread at start-up, before other threads log.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

class CLogFactory;
class CLogger;
class CXDocNode;
class CXDocDocument;
class CJSonItem;

struct CNodeParam {
  std::string name;
  std::string value;
};

class CAppenderConfiguration {
 public:
  void Reset();
  // Name, class, threshold and layout class are replaced; parameters of
  // `newer` are appended after the existing ones.
  void Merge(const CAppenderConfiguration& newer);

  std::string name;
  std::string className;
  int threshold = 900;
  std::string layoutClassName;
  std::vector<CNodeParam> layoutParams;
  std::vector<CNodeParam> params;
};

class CLoggerConfiguration {
 public:
  // Name, level and additivity are replaced; references of `newer` are
  // appended unless already listed (case-insensitive).
  void Merge(const CLoggerConfiguration& newer);

  std::string name;
  int level = 600;
  std::vector<std::string> appenderRefs;
  BOOL additivity = TRUE;
};

using CAppenderConfigurationArray = std::vector<CAppenderConfiguration>;
using CLoggerConfigurationArray = std::vector<CLoggerConfiguration>;

class CLogConfigurationReader {
 public:
  CLogConfigurationReader();
  ~CLogConfigurationReader();
  CLogConfigurationReader(const CLogConfigurationReader&) = delete;
  CLogConfigurationReader& operator=(const CLogConfigurationReader&) = delete;

  // Parses one text and merges it into the records read so far. A text
  // that fails (XML error, no or two `root` elements) changes nothing, even
  // when it asks to replace what was read before: "replace" is applied only
  // once the whole text was read.
  BOOL LoadStream(const char* text);

  // Read the children of a parsed root element into the records of this
  // reader; only ReadRoot can fail.
  BOOL ReadRoot(const CXDocNode& root);
  BOOL ReadCategories(const CXDocNode& root);
  BOOL ReadAppenders(const CXDocNode& root);
  static BOOL ReadAppenderRefs(const CXDocNode* element, CLoggerConfiguration& configuration);
  static BOOL ReadParams(const CXDocNode* element, std::vector<CNodeParam>& params);
  // The first `priority` child; FALSE (level unchanged) when its value is
  // missing or not a level name, TRUE otherwise and when there is none.
  static BOOL ReadPriority(const CXDocNode* element, int& level);

  void BuildReport(std::string& out) const;

  int GetLoggerConfigurationCount() const { return static_cast<int>(m_loggers.size()); }
  CLoggerConfiguration* GetLoggerConfiguration(int index);
  int GetAppenderConfigurationCount() const { return static_cast<int>(m_appenders.size()); }
  CAppenderConfiguration* GetAppenderConfiguration(int index);
  CLoggerConfiguration* FindLoggerConfiguration(const char* name);
  CAppenderConfiguration* FindAppenderConfiguration(const char* name);
  const std::string& GetErrorText() const { return m_errorText; }

  // Folds every record of `other` into this reader's (by name).
  void MergeFrom(const CLogConfigurationReader& other);
  void Clear();

 private:
  // One `root` or `category` element, merged into the record of its name.
  void ReadLogger(const CXDocNode& element, const std::string& name, BOOL additivity);

  std::string m_errorText;
  CLoggerConfigurationArray m_loggers;
  CAppenderConfigurationArray m_appenders;
};

// Reads the configuration file (`explicitFile`, or the searched
// "<program>.log4cpp.xml" when it is not given or cannot be read and
// `search` is set), then LoadConfigurationStreams. TRUE when no error was
// collected; `errors` lists the messages one per line.
BOOL LoadConfiguration(CLogFactory& factory, const char* appName, const char* builtInText, std::string& errors,
                       BOOL search, const char* explicitFile);
BOOL LoadConfiguration(const char* appName, const char* builtInText, std::string& errors, BOOL search,
                       const char* explicitFile);
// Reads the built-in text (null: the default text), then `fileText` when it
// is not empty, and applies the result to the factory.
BOOL LoadConfigurationStreams(CLogFactory& factory, const char* appName, const char* builtInText, std::string& errors,
                              const char* fileText);
// Attaches the category's appenders to `logger` (creating them at their
// first reference), then those of its ancestors while additive.
BOOL AttachAppenders(CLogFactory& factory, CLogConfigurationReader* reader, CLogger* logger, const char* category,
                     std::string& errors);

// The console's logging start-up: loads its built-in configuration (and the
// user's file) under the application name "Harbix", raises the terminal
// object loggers to DEBUG when `terminalTrace` (the console's
// TerminalTraceActivated setting) is set, and starts the appenders. FALSE
// when the load or a start failed; `errors` holds the messages one per
// line (the caller shows them as a warning).
BOOL StartConsoleLogging(CLogFactory& factory, std::string& errors, BOOL terminalTrace = FALSE);

// The catalogue loggers as a JSON array of {id, name, description, level,
// levelValue}: rows whose mask holds every bit of `mask` and whose name
// contains `filter` (case-insensitive; any when empty). The loggers are
// created when needed.
void LoggerCatalogToJson(CJSonItem& array, const std::string& filter, int mask);
void LoggerCatalogToJson(CLogFactory& factory, CJSonItem& array, const std::string& filter, int mask);

// Load the empty console or terminal configuration document into `document`;
// "Unable to create XML document (%s)." on failure.
BOOL CreateConsoleConfigDocument(CXDocDocument& document, std::string& errors);
BOOL CreateTerminalConfigDocument(CXDocDocument& document, std::string& errors);
