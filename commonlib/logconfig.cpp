/*
 * Reads XML logging texts into logger and appender records and applies them to a log factory.
 * LoadConfiguration finds the user's file, LoadConfigurationStreams passes the built-in text and
 * then the file's text through one CLogConfigurationReader, which merges records by name, and
 * AttachAppenders creates appenders and layouts at their first reference. Errors are gathered as
 * lines of one string, so a bad file or appender does not stop the rest, while a built-in text
 * that fails ends the load. Appenders are started after loading, as StartConsoleLogging does. The
 * last part exports the logger catalogue as JSON and fills empty configuration documents.
 */
#include "commonlib/logconfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/environment.h"
#include "commonlib/jsonitem.h"
#include "commonlib/texthelpers.h"
#include "commonlib/xdoc.h"
#include "logging/logcatalog.h"
#include "logging/logfactory.h"
#include "logging/loghelpers.h"
#include "logging/loglevel.h"
#include "platform/registry.h"
#include "platform/writeall.h"

namespace {

// Follows the bare program name: a program "tool" looks for "tool.log4cpp.xml".
constexpr const char* kConfigSuffix = ".log4cpp.xml";
constexpr const char* kRegistryKey = "Software\\com\\Log4Cpp";
constexpr const char* kRegistryValue = "LogConfigPath";
// A longer TEMP value makes DumpReport give up before it builds a path.
constexpr size_t kMaxTempLength = 255;
constexpr DWORD kRegistryBuffer = 260;

// Appends one message, on a line of its own.
void AddError(std::string& errors, const std::string& message) {
  // The line break goes in front of a later message, so the text never ends in one: "a" and then
  // "b" give two lines. The message may itself hold several lines, as when the errors of one
  // logger are added to those of the load.
  if (!errors.empty()) errors += "\n";
  errors += message;
}

// A missing attribute equals nothing. This sets the defaults of the format: without "active" a
// text counts as active, without "replace" it merges, and without "additivity" a category is
// additive.
bool AttrEquals(const CXDocNode& node, const char* attr, const char* expected) {
  const std::string* value = node.GetAttrValue(attr);
  return value != nullptr && cstr::EqualsNoCase(*value, expected);
}

// A missing attribute reads as empty text, so a category or appender without a name still yields a
// record, filed under the empty name.
std::string AttrText(const CXDocNode& node, const char* attr) {
  const std::string* value = node.GetAttrValue(attr);
  return value != nullptr ? *value : std::string();
}

// "LogConfigPath" of the machine's "Software\com\Log4Cpp"; empty when
// missing or longer than its 259-character buffer.
std::string RegistryConfigFolder() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kRegistryKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::string();
  BYTE buffer[kRegistryBuffer] = {};
  DWORD size = kRegistryBuffer;
  DWORD type = 0;
  LONG rc = RegQueryValueEx(key, kRegistryValue, nullptr, &type, buffer, &size);
  // Closed before the result is looked at, so that the failure path does not leak the key.
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return std::string();
  // The stored size may or may not count a terminating NUL, so the length is found by scanning.
  // "C:\Log" stored with its NUL has size 7 and length 6; stored without it, size 6 and length 6.
  size_t length = 0;
  while (length < size && length < kRegistryBuffer && buffer[length] != 0) ++length;
  if (length >= kRegistryBuffer) return std::string();
  return std::string(reinterpret_cast<const char*>(buffer), length);
}

std::string JoinFolder(const std::string& folder, const std::string& fileName) { return folder + "/" + fileName; }

// TRUE when `folder` is a real folder of this user that nobody else can
// write into (the private TEMP), so that a file made there cannot be
// planted or read by another user.
bool IsPrivateFolder(const std::string& folder) {
  // lstat describes a symbolic link itself, so a link to a folder fails S_ISDIR. On the mode bits,
  // 0755 passes (0755 & 022 is 0) while 0775 is refused (0775 & 022 is 020).
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Writes the report to "<TEMP>/Log4CppConfigDump_<app>.log" when
// LOG4CPP_DUMP_CONFIG is "1". Silent when the file cannot be made.
void DumpReport(const char* appName, const std::string& report) {
  std::string temp = GetEnvironmentText("TEMP");
  if (temp.empty() || temp.size() > kMaxTempLength) return;
  if (GetEnvironmentText("LOG4CPP_DUMP_CONFIG") != "1") return;
  while (temp.size() > 1 && (temp.back() == '/' || temp.back() == '\\')) temp.pop_back();
  // Done after the trailing separators of both kinds were cut, so the folder ends without a slash,
  // except when it is a single character.
  for (char& c : temp) {
    if (c == '\\') c = '/';
  }
  // The check needs the trimmed path: with a trailing slash, lstat would follow a link to the
  // folder it names instead of reporting the link.
  if (!IsPrivateFolder(temp)) return;
  std::string path = StrFormat("%s/Log4CppConfigDump_%s.log", temp.c_str(), appName != nullptr ? appName : "");
  // O_TRUNC drops the report of an earlier run, and O_NOFOLLOW makes the open fail when the file
  // name is a symbolic link. The mode 0600 applies only when the file is created here.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string text = StrFormat("Log4Cpp configuration for '%s'\r\n\r\n", appName != nullptr ? appName : "") + report;
  WriteAll(fd, text.data(), text.size());
  close(fd);
}

// Linear search for the first record of that name, ignoring case; null when the name is null or
// not found. The result points into the vector, so it must not be kept across a push_back.
template <typename Record>
Record* FindByName(std::vector<Record>& records, const char* name) {
  if (name == nullptr) return nullptr;
  for (Record& record : records) {
    if (cstr::EqualsNoCase(record.name, name)) return &record;
  }
  return nullptr;
}

// Keeps names unique within a list, ignoring case. A record "MAIN" arriving after "Main" changes
// the existing one in place: it keeps its position and takes the newer spelling through Merge.
template <typename Record>
void MergeOrAppend(std::vector<Record>& records, const Record& newer) {
  if (Record* existing = FindByName(records, newer.name.c_str())) {
    existing->Merge(newer);
  } else {
    records.push_back(newer);
  }
}

// Creates and configures the appender of one reference, or reports why it
// cannot. Null when the appender is not to be attached.
CAppenderSkeleton* MakeConfiguredAppender(CLogFactory& factory, CLogConfigurationReader& reader, const std::string& ref,
                                          std::string& errors) {
  // Loggers that refer to the same name share one appender. One that the factory already holds is
  // returned as it is, without applying its parameters a second time.
  if (CAppenderSkeleton* existing = factory.FindAppender(ref.c_str())) return existing;
  // The pointer leads into the reader's vector; it stays good here because nothing in this
  // function adds records to the reader.
  const CAppenderConfiguration* config = reader.FindAppenderConfiguration(ref.c_str());
  if (config == nullptr) {
    AddError(errors, StrFormat("Unable to find '%s' appender configuration", ref.c_str()));
    return nullptr;
  }
  CAppenderSkeleton* appender =
      factory.CreateAppender(config->className.c_str(), config->name.c_str(), config->threshold);
  if (appender == nullptr) {
    AddError(errors, StrFormat("Unable to add appender '%s' in factory (%s).", config->name.c_str(),
                               factory.GetErrorText().c_str()));
    return nullptr;
  }
  // An unknown parameter is reported, but the appender is still used with the parameters it did
  // accept.
  for (const CNodeParam& param : config->params) {
    if (!appender->SetParam(param.name.c_str(), param.value.c_str())) {
      AddError(errors, StrFormat("Unrecognized param '%s' for appender [class:%s]:%s.", param.name.c_str(),
                                 appender->GetClassName(), appender->GetName()));
    }
  }
  // No layout class means that the merged record named none. That is an error only for an appender
  // that says it requires a layout; another one is returned without it.
  if (config->layoutClassName.empty()) {
    if (appender->RequiresLayout()) {
      AddError(errors, StrFormat("Unable to find a layout for appender '%s'", appender->GetName()));
      return nullptr;
    }
    return appender;
  }
  CLayoutSkeleton* layout = factory.CreateLayout(config->layoutClassName.c_str());
  if (layout == nullptr) {
    AddError(errors, StrFormat("Unable to add layout '%s' for appender '%s' in factory (%s).",
                               config->layoutClassName.c_str(), appender->GetName(), factory.GetErrorText().c_str()));
    return nullptr;
  }
  // The layout gets its parameters before it is handed to the appender. As above, an unknown name
  // is reported and does not stop the set-up.
  for (const CNodeParam& param : config->layoutParams) {
    if (!layout->SetParam(param.name.c_str(), param.value.c_str())) {
      AddError(errors,
               StrFormat("Unrecognized param '%s' for layout '%s'.", param.name.c_str(), layout->GetClassName()));
    }
  }
  appender->SetLayout(layout);
  return appender;
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

void CAppenderConfiguration::Reset() { *this = CAppenderConfiguration(); }

// Appended parameters reach SetParam after the older ones, so a file's value for a name is applied
// last. The other fields are replaced even when the newer text left them out: an appender without
// a priority brings the record's default threshold 900 with it.
void CAppenderConfiguration::Merge(const CAppenderConfiguration& newer) {
  name = newer.name;
  className = newer.className;
  threshold = newer.threshold;
  layoutClassName = newer.layoutClassName;
  layoutParams.insert(layoutParams.end(), newer.layoutParams.begin(), newer.layoutParams.end());
  params.insert(params.end(), newer.params.begin(), newer.params.end());
}

// A newer text can add references but not remove them: [Main] merged with [main, Audit] gives
// [Main, Audit]. The level is replaced even if the newer text gave none, in which case the default
// 600 arrives. Dropping references takes a text with "replace" set.
void CLoggerConfiguration::Merge(const CLoggerConfiguration& newer) {
  name = newer.name;
  level = newer.level;
  additivity = newer.additivity;
  for (const std::string& ref : newer.appenderRefs) {
    bool listed = false;
    for (const std::string& existing : appenderRefs) {
      if (cstr::EqualsNoCase(existing, ref)) {
        listed = true;
        break;
      }
    }
    if (!listed) appenderRefs.push_back(ref);
  }
}

// ---------------------------------------------------------------------------
// CLogConfigurationReader

CLogConfigurationReader::CLogConfigurationReader() = default;
CLogConfigurationReader::~CLogConfigurationReader() = default;

// Parses the text, reads it into a separate reader and merges that one into this one at the end. A
// null text is parsed as an empty one. m_errorText is set on failure and not cleared by a later
// success, so it is meaningful only after FALSE.
BOOL CLogConfigurationReader::LoadStream(const char* text) {
  // A fresh node and a fresh parse record for every text: the error of an
  // earlier parse never stands for this one.
  CXDocNode root;
  CXDocParseInfo info = XDocDefaultParseInfo();
  if (root.ParseElement(text != nullptr ? text : "", &info) == nullptr) {
    m_errorText = StrFormat("Load XML file stream:%s", info.errorText.c_str());
    return FALSE;
  }
  // An inactive text succeeds without contributing anything. It must still be well-formed XML, but
  // its `root` element is not checked.
  if (AttrEquals(root, "active", "false")) return TRUE;

  // The text is read on its own first; only a text read whole may replace
  // or change what earlier texts said.
  CLogConfigurationReader stream;
  if (!stream.ReadRoot(root) || !stream.ReadCategories(root) || !stream.ReadAppenders(root)) {
    m_errorText = stream.m_errorText;
    return FALSE;
  }
  // The clearing must come before the merge, or it would drop the records just read.
  if (AttrEquals(root, "replace", "true")) Clear();
  MergeFrom(stream);
  return TRUE;
}

// Fails unless there is exactly one `root` element, and sets the error text that LoadStream copies
// from its temporary reader.
BOOL CLogConfigurationReader::ReadRoot(const CXDocNode& root) {
  std::vector<CXDocNode*> roots = root.GetChilds("root");
  if (roots.empty()) {
    m_errorText = "unable to find root configuration in XML stream";
    return FALSE;
  }
  if (roots.size() > 1) {
    m_errorText = "more than one root configuration defined in XML stream";
    return FALSE;
  }
  // The root has no ancestor to pass on to, hence additivity FALSE. The name "root" is found later
  // under "Root" because names are compared without case.
  ReadLogger(*roots[0], "root", FALSE);
  return TRUE;
}

// Only the value "false", in whatever case, turns additivity off; another value or none leaves the
// category additive.
BOOL CLogConfigurationReader::ReadCategories(const CXDocNode& root) {
  for (const CXDocNode* category : root.GetChilds("category")) {
    ReadLogger(*category, AttrText(*category, "name"), AttrEquals(*category, "additivity", "false") ? FALSE : TRUE);
  }
  return TRUE;
}

// The result of ReadPriority is not needed: a missing or unreadable level leaves the record at its
// default of 600.
void CLogConfigurationReader::ReadLogger(const CXDocNode& element, const std::string& name, BOOL additivity) {
  CLoggerConfiguration record;
  record.name = name;
  record.additivity = additivity;
  ReadPriority(&element, record.level);
  ReadAppenderRefs(&element, record);
  MergeOrAppend(m_loggers, record);
}

// Parameters directly under the appender and those under its layout go into separate lists, since
// they are later given to different objects. Without a layout element the layout class stays
// empty, which MakeConfiguredAppender reads as "no layout".
BOOL CLogConfigurationReader::ReadAppenders(const CXDocNode& root) {
  for (const CXDocNode* element : root.GetChilds("appender")) {
    CAppenderConfiguration record;
    record.name = AttrText(*element, "name");
    record.className = AttrText(*element, "class");
    ReadPriority(element, record.threshold);
    if (const CXDocNode* layout = element->GetChild("layout")) {
      record.layoutClassName = AttrText(*layout, "class");
      ReadParams(layout, record.layoutParams);
    }
    ReadParams(element, record.params);
    MergeOrAppend(m_appenders, record);
  }
  return TRUE;
}

// Keeps document order, which is the order in which AttachAppenders attaches them. A reference
// without a "ref" attribute is skipped.
BOOL CLogConfigurationReader::ReadAppenderRefs(const CXDocNode* element, CLoggerConfiguration& configuration) {
  for (const CXDocNode* ref : element->GetChilds("appender-ref")) {
    const std::string* value = ref->GetAttrValue("ref");
    if (value != nullptr) configuration.appenderRefs.push_back(*value);
  }
  return TRUE;
}

// A parameter lacking its name or its value is left out without an error; an empty value is still
// a value and is kept.
BOOL CLogConfigurationReader::ReadParams(const CXDocNode* element, std::vector<CNodeParam>& params) {
  for (const CXDocNode* param : element->GetChilds("param")) {
    const std::string* name = param->GetAttrValue("name");
    const std::string* value = param->GetAttrValue("value");
    if (name != nullptr && value != nullptr) params.push_back({*name, *value});
  }
  return TRUE;
}

// `level` must hold its default beforehand, since it is written only when a known level name was
// read.
BOOL CLogConfigurationReader::ReadPriority(const CXDocNode* element, int& level) {
  const CXDocNode* priority = element->GetChild("priority");
  if (priority == nullptr) return TRUE;
  const std::string* value = priority->GetAttrValue("value");
  if (value == nullptr) return FALSE;
  int read = LogLevelFromName(value->c_str());
  if (read == LOG_LEVEL_UNDEFINED) return FALSE;
  level = read;
  return TRUE;
}

// Replaces `out` with a listing of the merged state, so it shows what the built-in text and the
// file gave together. Parameter names are padded to 20 columns to line up the values.
void CLogConfigurationReader::BuildReport(std::string& out) const {
  out = StrFormat("Loggers(%u):\r\n-----------\r\n", static_cast<unsigned>(m_loggers.size()));
  for (const CLoggerConfiguration& logger : m_loggers) {
    out += StrFormat("Logger: %s, threshold:%s, additivity:%s\r\n", logger.name.c_str(), LogLevelToName(logger.level),
                     logger.additivity ? "yes" : "no");
    for (const std::string& ref : logger.appenderRefs) out += StrFormat("      appender-ref: %s\r\n", ref.c_str());
  }
  out += StrFormat("Appenders(%u):\r\n-------------\r\n", static_cast<unsigned>(m_appenders.size()));
  for (const CAppenderConfiguration& appender : m_appenders) {
    out += StrFormat("Appender name: %s, class:%s, threshold:%s, layout:%s\r\n", appender.name.c_str(),
                     appender.className.c_str(), LogLevelToName(appender.threshold),
                     appender.layoutClassName.empty() ? "[NoLayout]" : appender.layoutClassName.c_str());
    for (const CNodeParam& p : appender.params) {
      out += StrFormat("   appender-param: %-20s value:%s\r\n", p.name.c_str(), p.value.c_str());
    }
    for (const CNodeParam& p : appender.layoutParams) {
      out += StrFormat("   layout-param  : %-20s value:%s\r\n", p.name.c_str(), p.value.c_str());
    }
  }
}

// Null outside 0 to count - 1. The pointer leads into the vector and does not survive a later load
// or Clear.
CLoggerConfiguration* CLogConfigurationReader::GetLoggerConfiguration(int index) {
  if (index < 0 || index >= GetLoggerConfigurationCount()) return nullptr;
  return &m_loggers[static_cast<size_t>(index)];
}

CAppenderConfiguration* CLogConfigurationReader::GetAppenderConfiguration(int index) {
  if (index < 0 || index >= GetAppenderConfigurationCount()) return nullptr;
  return &m_appenders[static_cast<size_t>(index)];
}

CLoggerConfiguration* CLogConfigurationReader::FindLoggerConfiguration(const char* name) {
  return FindByName(m_loggers, name);
}

// The parameter is the text of an appender-ref, so a reference may differ in case from the
// appender's name.
CAppenderConfiguration* CLogConfigurationReader::FindAppenderConfiguration(const char* name) {
  return FindByName(m_appenders, name);
}

// The records of `other` count as the newer ones, in their own order, so its values win over those
// already here.
void CLogConfigurationReader::MergeFrom(const CLogConfigurationReader& other) {
  for (const CLoggerConfiguration& record : other.m_loggers) MergeOrAppend(m_loggers, record);
  for (const CAppenderConfiguration& record : other.m_appenders) MergeOrAppend(m_appenders, record);
}

void CLogConfigurationReader::Clear() {
  m_loggers.clear();
  m_appenders.clear();
}

// ---------------------------------------------------------------------------
// Loading

BOOL AttachAppenders(CLogFactory& factory, CLogConfigurationReader* reader, CLogger* logger, const char* category,
                     std::string& errors) {
  // Cleared at the start, so a caller that gathers errors over several loggers must pass a
  // separate string and add it afterwards.
  errors.clear();
  if (reader == nullptr || logger == nullptr) return FALSE;
  // The category, then each ancestor while the one before was additive,
  // ending at the root. Walked as a loop: a name of many parts costs no
  // stack.
  std::string current = category != nullptr ? category : "";
  for (;;) {
    // For "a.b.c" the loop looks at "a.b.c", "a.b", "a" and then "Root". A name without a record
    // of its own counts as additive, so the walk goes on through gaps in the hierarchy.
    const CLoggerConfiguration* config = reader->FindLoggerConfiguration(current.c_str());
    BOOL additivity = config != nullptr ? config->additivity : TRUE;
    if (config != nullptr) {
      for (const std::string& ref : config->appenderRefs) {
        if (CAppenderSkeleton* appender = MakeConfiguredAppender(factory, *reader, ref, errors)) {
          logger->AddAppender(appender);
        }
      }
    }
    // The root ends the walk whatever its additivity says; without this test "Root", having no
    // dot, would be looked up again forever.
    if (cstr::EqualsNoCase(current, "Root") || !additivity) break;
    size_t dot = current.rfind('.');
    if (dot == std::string::npos) {
      current = "Root";
    } else {
      current.resize(dot);
    }
  }
  return errors.empty() ? TRUE : FALSE;
}

// A failure of the built-in text returns before the factory is touched. A failure of the file text
// only adds a message: the reader still holds the built-in records, and these are applied.
BOOL LoadConfigurationStreams(CLogFactory& factory, const char* appName, const char* builtInText, std::string& errors,
                              const char* fileText) {
  errors.clear();
  CLogConfigurationReader reader;
  if (builtInText == nullptr) builtInText = GetDefaultLogConfiguration();
  if (!reader.LoadStream(builtInText)) {
    errors = StrFormat("unable to load configuration [XMLStream1] (%s)", reader.GetErrorText().c_str());
    return FALSE;
  }
  if (fileText != nullptr && *fileText != '\0' && !reader.LoadStream(fileText)) {
    AddError(errors, StrFormat("unable to load configuration [XMLStream2] (%s)", reader.GetErrorText().c_str()));
  }

  // Built before the records are applied, so the report and its dump are there even when an
  // appender fails below.
  std::string report;
  reader.BuildReport(report);
  factory.SetConfigurationReport(report);
  DumpReport(appName, report);
  // Empties the factory's error text, so that messages built from GetErrorText below do not show
  // an error from before this load.
  factory.SetError("%s", "");

  for (int i = 0; i < reader.GetLoggerConfigurationCount(); ++i) {
    // A copy of the record, so the loop holds no pointer into the reader while AttachAppenders
    // works with it.
    const CLoggerConfiguration config = *reader.GetLoggerConfiguration(i);
    CLogger* logger = nullptr;
    // The root logger belongs to the factory already and is only adjusted; other names go through
    // CreateLogger.
    if (cstr::EqualsNoCase(config.name, "Root")) {
      logger = factory.GetRootLogger();
      logger->SetLevel(config.level);
      logger->SetAdditivity(config.additivity);
    } else {
      logger = factory.CreateLogger(config.name.c_str(), config.level, config.additivity);
    }
    std::string scratch;
    if (!AttachAppenders(factory, &reader, logger, config.name.c_str(), scratch)) AddError(errors, scratch);
  }
  return errors.empty() ? TRUE : FALSE;
}

// Tries the explicit file first and searches only if that was not read and `search` is set. With
// no file found the text stays empty and the built-in configuration is used alone.
BOOL LoadConfiguration(CLogFactory& factory, const char* appName, const char* builtInText, std::string& errors,
                       BOOL search, const char* explicitFile) {
  std::string fileText;
  const bool haveExplicit = explicitFile != nullptr && *explicitFile != '\0';
  bool read = haveExplicit && ReadFileToString(explicitFile, fileText);

  if (!read && search) {
    fileText.clear();
    const std::string modulePath = GetModulePath();
    CLogPathParts program;
    SplitPath(modulePath.c_str(), program);
    std::string fileName;
    if (haveExplicit) {
      CLogPathParts given;
      SplitPath(explicitFile, given);
      // An explicit file that could not be read is searched for by its bare name: "/x/my.xml"
      // becomes "my.xml" in the candidate folders.
      fileName = given.extension.empty() ? given.name : given.name + "." + given.extension;
    } else {
      fileName = program.name + kConfigSuffix;
    }
    std::string programCandidate;
    if (!modulePath.empty()) {
      CLogPathParts candidate = program;
      SetNameAndExtension(candidate, fileName.c_str());
      programCandidate = ComposePath(candidate);
    }

    // A folder variable that is not set names no candidate (never the
    // file system's root).
    std::vector<std::string> candidates;
    // With this variable set, its folder and then the program's folder come before the user
    // profile. The program's folder is listed again below; the second try is reached only when the
    // first could not be read.
    std::string configPath = GetEnvironmentText("LOG4CPP_CONFIG_PATH");
    if (!configPath.empty()) {
      candidates.push_back(JoinFolder(configPath, fileName));
      candidates.push_back(programCandidate);
    }
    std::string profile = GetEnvironmentText("USERPROFILE");
    if (!profile.empty()) candidates.push_back(JoinFolder(profile, fileName));
    candidates.push_back(programCandidate);
    std::string registryFolder = RegistryConfigFolder();
    if (!registryFolder.empty()) candidates.push_back(JoinFolder(registryFolder, fileName));

    for (const std::string& candidate : candidates) {
      if (candidate.empty()) continue;
      // The first file that can be read ends the search, even an empty one, but only a file with
      // content is recorded as the configuration file.
      if (ReadFileToString(candidate.c_str(), fileText)) {
        if (!fileText.empty()) factory.SetConfigurationFile(candidate);
        break;
      }
      // Drops what a failed read may have left, so it cannot pass for the user's configuration.
      fileText.clear();
    }
  }
  return LoadConfigurationStreams(factory, appName, builtInText, errors, fileText.c_str());
}

// The same load for the process-wide factory.
BOOL LoadConfiguration(const char* appName, const char* builtInText, std::string& errors, BOOL search,
                       const char* explicitFile) {
  return LoadConfiguration(g_LogFactory, appName, builtInText, errors, search, explicitFile);
}

BOOL StartConsoleLogging(CLogFactory& factory, std::string& errors, BOOL terminalTrace) {
  // The log files go to %TEMP%: make sure it names the private folder when
  // nothing set it.
  if (GetEnvVar("TEMP").empty()) SupplyWindowsEnvironment(nullptr);
  std::string configuration = BuildClientLogConfiguration();
  BOOL loaded = LoadConfiguration(factory, "Harbix", configuration.c_str(), errors, TRUE, nullptr);
  // Must follow the load, which sets the levels from the configuration and would otherwise
  // override this one.
  if (terminalTrace) factory.SetLevelByPrefix(LoggerNameById(3), LOG_LEVEL_DEBUG, 0);
  std::string startErrors;
  // Runs even when the load reported errors, so the appenders that were configured still start;
  // their errors are added to those of the load.
  if (!factory.StartAppenders(startErrors)) {
    AddError(errors, startErrors);
    loaded = FALSE;
  }
  factory.GetLogger(LoggerNameById(2));
  return loaded;
}

// ---------------------------------------------------------------------------
// Catalogue export and empty documents

void LoggerCatalogToJson(CLogFactory& factory, CJSonItem& array, const std::string& filter, int mask) {
  array.CreateArray();
  for (int row = 0; row < kLoggerCatalogRows; ++row) {
    int id = 0;
    int rowMask = 0;
    std::string name;
    std::string description;
    GetLoggerCatalogIds(row, id, rowMask);
    GetLoggerCatalogEntry(row, name, description);
    // A row needs all the bits asked for: with mask 6, a row mask of 7 passes (7 & 6 is 6) and 2
    // does not. Mask 0 lets rows with a non-zero id through. The tests come before GetLogger, so
    // no logger is created for a skipped row.
    if (id == 0 || (rowMask & mask) != mask) continue;
    if (!filter.empty() && FindSubStringNoCase(name.c_str(), filter.c_str()) == nullptr) continue;
    CLogger* logger = factory.GetLogger(name.c_str());
    CJSonItem item;
    item.AddInt("id", id);
    item.AddString("name", name.c_str());
    if (!description.empty()) item.AddString("description", description.c_str());
    item.AddString("level", LogLevelToName(logger->GetLevel()));
    item.AddInt("levelValue", logger->GetLevel());
    array.AppendItem(item);
  }
}

void LoggerCatalogToJson(CJSonItem& array, const std::string& filter, int mask) {
  LoggerCatalogToJson(g_LogFactory, array, filter, mask);
}

namespace {

// Shared by the two functions below, which differ only in the text they pass. `errors` is written
// on failure only.
BOOL CreateConfigDocument(CXDocDocument& document, const std::string& text, std::string& errors) {
  CXDocParseInfo info = XDocBuilderParseInfo();
  if (document.Load(text.c_str(), &info) == nullptr) {
    errors = StrFormat("Unable to create XML document (%s).", info.errorText.c_str());
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL CreateConsoleConfigDocument(CXDocDocument& document, std::string& errors) {
  return CreateConfigDocument(document, BuildConsoleConfigDocument(nullptr), errors);
}

BOOL CreateTerminalConfigDocument(CXDocDocument& document, std::string& errors) {
  return CreateConfigDocument(document, BuildTerminalConfigDocument(), errors);
}
