/*
 * Keeps one configuration in either of two stores, registry or XML file, and reaches the chosen
 * one through m_active, so loading, committing and the protocol backup work the same for both. A
 * session runs from LoadConfiguration to CloseConfiguration, which saves only when writing was
 * enabled at load or later by EnableWrite. Both calls wait and retry while the store reports a
 * sharing violation. The comparison methods open their own keys or files and leave the active
 * store alone, collecting differences as text in the caller's report. Registering a URL protocol
 * keeps the replaced settings in the active store so that unregistering can restore them.
 */
#include "commonlib/configfactory.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "commonlib/registry.h"
#include "commonlib/registrynames.h"
#include "logging/logfactory.h"
#include "platform/winerror.h"

namespace {

// Shared by every factory and filled by the first constructor; it is null until then, so logging
// code has to test it. The release store pairs with the acquire load in Log(), so a thread that
// sees the pointer also sees what was written before it was published.
std::atomic<CLogger*> s_logger{nullptr};

CLogger* Log() { return s_logger.load(std::memory_order_acquire); }

// The arguments are evaluated only when a logger exists and the level is enabled, so they must not
// have side effects the code relies on. The do/while form makes the macro a single statement that
// fits an unbraced if/else.
#define FLOG(level, ...)                                                  \
  do {                                                                    \
    CLogger* l_ = Log();                                                  \
    if (l_ && l_->IsEnabledFor(level)) l_->LogFormat(level, __VA_ARGS__); \
  } while (0)

const char* Text(const char* text) { return text ? text : ""; }

// Row order differs from the numeric codes: row 1 is XML (code 2) and row 2 is the registry (code
// 1). GetFormatEntry depends on this order, while ConfigFormatName searches by code.
const ConfigFormatEntry kFormats[] = {
    {CONFIG_FORMAT_UNKNOWN, "[UnknownConfigFormat]"},
    {CONFIG_FORMAT_XML, "Xml"},
    {CONFIG_FORMAT_REGISTRY, "Registry"},
};

// Process-wide counters of the first log lines of a load and a close.
std::atomic<int> s_loadCount{0};
std::atomic<int> s_closeCount{0};

// Suffixes of the stored value names, in the same order as the cases of BackupField; the two must
// change together. For the protocol "abc", index 2 is stored as "abc_DefaultIcon". Renaming a
// suffix would orphan backups already stored.
const char* const kBackupFields[] = {"URLProtocolName", "URLProtocol", "DefaultIcon", "ShellOpenCommand"};

// Maps an index of kBackupFields to the matching member. Indexes outside 0 to 2 all give
// ShellOpenCommand, so callers keep to 0 to 3.
std::string* BackupField(URLProtocolEntry& entry, int index) {
  switch (index) {
    case 0: return &entry.URLProtocolName;
    case 1: return &entry.URLProtocol;
    case 2: return &entry.DefaultIcon;
    default: return &entry.ShellOpenCommand;
  }
}

// Puts the line break before a line rather than after it, so the report has no trailing break and
// can be continued from text it already holds.
void AddLine(std::string& report, const std::string& line) {
  if (!report.empty()) report += "\n";
  report += line;
}

}  // namespace

// The registry store is active from the start. The logger is fetched once per process; if two
// threads build their first factories together, both may fetch and store it.
CConfigFactory::CConfigFactory(const char* keyName, const char* rootName) : m_active(&m_registry) {
  if (!s_logger.load(std::memory_order_acquire))
    s_logger.store(g_LogFactory.GetLogger("net.trevalo.common.Config.Factory"), std::memory_order_release);
  m_registry.SetKeyName(keyName, TRUE);
  m_xml.SetRootName(rootName);
}

// Any code other than CONFIG_FORMAT_XML, including the unknown one, selects the registry. Load and
// close act on the store active at that moment, so select the format before loading and keep it
// until the close.
void CConfigFactory::SelectFormat(UINT format) {
  m_active = format == CONFIG_FORMAT_XML ? static_cast<CPersistentConfig*>(&m_xml) : &m_registry;
}

// Derives the format from the pointer itself, so there is no separate format field to keep in step
// with m_active.
UINT CConfigFactory::GetFormat() const {
  if (m_active == &m_registry) return CONFIG_FORMAT_REGISTRY;
  if (m_active == &m_xml) return CONFIG_FORMAT_XML;
  return CONFIG_FORMAT_UNKNOWN;
}

std::string CConfigFactory::ConfigFormatName(UINT format) {
  for (const auto& row : kFormats)
    if (row.code == format) return row.name;
  return StrFormat("[Unkwnon Config Format:%u]", format);
}

// Index -1 gives the unknown row, 0 gives XML and 1 gives the registry. Other indexes return FALSE
// and leave the entry unchanged.
BOOL CConfigFactory::GetFormatEntry(int index, ConfigFormatEntry& entry) {
  if (index < -1 || index > 1) return FALSE;
  entry = kFormats[index + 1];
  return TRUE;
}

std::string CConfigFactory::GetConfigUrl() const {
  return StrFormat("%s://%s", GetFormatName().c_str(), m_active->GetLocation().c_str());
}

// Loads the active store, trying again only on a sharing violation; any other error ends the
// attempt at once. With 100 attempts and 99 pauses of 10 ms, the pauses alone can block the caller
// for about a second. On success writeEnable replaces the write flag, so an EnableWrite made
// before the load does not last.
BOOL CConfigFactory::LoadConfiguration(BOOL writeEnable, const char* who) {
  CLogger* log = Log();
  if (log && log->IsEnabledFor(LOG_LEVEL_INFO)) {
    // The count is logged before it is raised, so the first line shows 0. It advances only while
    // info logging is on, which makes it a number of log lines, not of loads.
    log->InfoFormat("Loading configuration (writeEnable:%d, count:%d, Who:%s)...", writeEnable, s_loadCount.load(),
                    who ? who : "[Unknwon]");
    ++s_loadCount;
  }
  m_loaded = FALSE;
  std::string error;
  for (int attempt = 1;; ++attempt) {
    FLOG(LOG_LEVEL_DEBUG, "Loading configuration from active config...");
    // Drops the text of the previous attempt, so the final log line describes only the last one.
    error.clear();
    if (m_active->LoadConfig(error)) {
      FLOG(LOG_LEVEL_DEBUG, "Configuration from active config has been loaded.");
      m_loaded = TRUE;
      m_writeEnabled = writeEnable;
      break;
    }
    // The last error decides between retrying and giving up, so no call that could change it may
    // be put between LoadConfig and this test.
    if (GetLastError() == ERROR_SHARING_VIOLATION) {
      if (attempt < kConfigAccessAttempts) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kConfigAccessRetryMs));
        continue;
      }
      error = "Max retries reached while accessing config.";
    }
    m_loaded = FALSE;
    FLOG(LOG_LEVEL_ERROR, "Unable to load configuration (%s).", error.c_str());
    break;
  }
  return m_loaded;
}

// Ends the session. Without a successful load it returns FALSE; a read-only session ends with TRUE
// and no save; otherwise the store is saved with the same retry rule as in LoadConfiguration.
BOOL CConfigFactory::CloseConfiguration(const char* who) {
  CLogger* log = Log();
  if (log && log->IsEnabledFor(LOG_LEVEL_INFO)) {
    log->InfoFormat("Closing configuration (write:%d, count:%d, who:%s)", m_writeEnabled, s_closeCount.load(),
                    who ? who : "[Unknown]");
    ++s_closeCount;
  }
  if (!m_loaded) {
    FLOG(LOG_LEVEL_ERROR, "Unable to close configuration. Configuration has not been loaded.");
    return FALSE;
  }
  if (!m_writeEnabled) {
    FLOG(LOG_LEVEL_INFO, "Nothing to save.");
    m_loaded = FALSE;
    return TRUE;
  }
  BOOL saved = FALSE;
  std::string error;
  for (int attempt = 1;; ++attempt) {
    error.clear();
    if (m_active->SaveConfig(error)) {
      FLOG(LOG_LEVEL_INFO, "Configuration has been committed.");
      saved = TRUE;
      break;
    }
    if (GetLastError() == ERROR_SHARING_VIOLATION) {
      if (attempt < kConfigAccessAttempts) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kConfigAccessRetryMs));
        continue;
      }
      error = "Max retries reached while trying to save config.";
    }
    FLOG(LOG_LEVEL_ERROR, "Unable to save configuration (%s).", error.c_str());
    break;
  }
  // The session ends even when the save failed, so a second close cannot repeat the commit; the
  // caller has to load again first.
  m_loaded = FALSE;
  m_writeEnabled = FALSE;
  return saved;
}

// Turns a session loaded read-only into one that CloseConfiguration will save. It changes only the
// flag and does not touch the store.
void CConfigFactory::EnableWrite() {
  FLOG(LOG_LEVEL_INFO, "Write now enabled.");
  m_writeEnabled = TRUE;
}

// Compares the save time now found in the store with the one the active store object holds as its
// own. If the stored time cannot be read, or either time is the maximum value, the answer is
// FALSE. Equal times also count as unmodified.
BOOL CConfigFactory::IsModifiedSinceLoad() {
  CDateTimeEx persisted;
  if (!m_active->GetLastSave(persisted) || persisted.IsMaxValue()) return FALSE;
  const CDateTimeEx& own = m_active->GetOwnLastSave();
  if (own.IsMaxValue()) return FALSE;
  return persisted.IsGreater(own);
}

// Opens both keys read-only before comparing. A key that cannot be opened replaces the whole
// report with its error, whereas differences are appended to what the caller passed in.
BOOL CConfigFactory::CompareRegistryTrees(HKEY root1, const char* key1, HKEY root2, const char* key2,
                                          std::string& report) {
  CRegistry first(root1, Text(key1), nullptr, KEY_READ);
  CRegistry second(root2, Text(key2), nullptr, KEY_READ);
  for (CRegistry* key : {&first, &second}) {
    if (!key->Open(FALSE)) {
      report =
          StrFormat("Unable to open registry key '%s' (%s)", key->GetSubKey().c_str(), key->GetErrorText().c_str());
      FLOG(LOG_LEVEL_ERROR, "%s", report.c_str());
      return FALSE;
    }
  }
  const BOOL equal = CompareRegistryKeys(first, Text(key1), second, Text(key2), report);
  if (equal) {
    FLOG(LOG_LEVEL_INFO, "Registry key '%s' equals to '%s'.", Text(key1), Text(key2));
  } else {
    FLOG(LOG_LEVEL_INFO, "Registry key '%s' not equals to '%s'\r\n%s.", Text(key1), Text(key2), report.c_str());
  }
  return equal;
}

// Walks the values and subkeys of the source, looks each one up by name in the destination, and
// calls itself for subkeys present in both. It carries on after a difference, so one run reports
// as many as it finds; the paths are passed along only for the messages.
BOOL CConfigFactory::CompareRegistryKeys(CRegistry& source, const std::string& sourcePath, CRegistry& destination,
                                         const std::string& destinationPath, std::string& report) {
  FLOG(LOG_LEVEL_DEBUG, "Comparing '%s' to '%s'...", sourcePath.c_str(), destinationPath.c_str());
  BOOL result = TRUE;
  std::string text;
  for (DWORD i = 0;; ++i) {
    DWORD type = REG_NONE;
    if (!EnumValueName(source, i, text, &type, nullptr, nullptr)) break;
    // Points into text, which the next enumeration call overwrites, so the name is valid for this
    // pass only.
    const char* name = text.c_str();
    if (type == REG_SZ) {
      std::string sourceText, destinationText;
      if (!source.QueryValue(name, sourceText)) {
        report += StrFormat("Unable to read source value '%s' in '%s' (%s)\r\n", name, sourcePath.c_str(),
                            source.GetErrorText().c_str());
        result = FALSE;
      } else if (!destination.QueryValue(name, destinationText)) {
        report += StrFormat("Unable to find destination value '%s' in '%s'.\r\n", name, destinationPath.c_str());
        result = FALSE;
      } else if (sourceText != destinationText) {
        report += StrFormat("Value for '%s' differs from source '%s' and dest '%s'.\r\n", name, sourcePath.c_str(),
                            destinationPath.c_str());
        result = FALSE;
      }
    } else if (type != REG_DWORD) {
      report += StrFormat("Unable to convert '%s' in '%s', unknown type:%d\r\n", name, sourcePath.c_str(),
                          static_cast<int>(type));
    }
  }
  // Reusing text here is possible because each recursive call has its own buffer; the name stays
  // intact while a subtree is compared.
  for (DWORD i = 0; EnumKeyName(source, i, text); ++i) {
    const char* name = text.c_str();
    CRegistry sourceSub(source.GetKey(), name, nullptr, KEY_READ);
    if (!sourceSub.Open(FALSE)) {
      report += StrFormat("Unable to open source key '%s' in '%s' (%s)\r\n", name, sourcePath.c_str(),
                          sourceSub.GetErrorText().c_str());
      result = FALSE;
      continue;
    }
    CRegistry destinationSub(destination.GetKey(), name, nullptr, KEY_READ);
    if (!destinationSub.Open(FALSE)) {
      report += StrFormat("Key '%s' doesn't exist in destination '%s' \r\n", name, destinationPath.c_str());
      result = FALSE;
      continue;
    }
    if (!CompareRegistryKeys(sourceSub, StrFormat("%s\\%s", sourcePath.c_str(), name), destinationSub,
                             StrFormat("%s\\%s", destinationPath.c_str(), name), report))
      result = FALSE;
  }
  return result;
}

// Loads both files into temporary stores, so the factory's own XML store and its session are not
// affected. When a load fails, the report holds what LoadConfig put there and no comparison is
// made.
BOOL CConfigFactory::CompareXmlFiles(const std::string& path1, const std::string& path2, std::string& report) {
  CPersistentConfigXMLFile first, second;
  first.SetFilePath(path1);
  second.SetFilePath(path2);
  if (!first.LoadConfig(report) || !second.LoadConfig(report)) return FALSE;
  HCONFIGNODE top1 = nullptr, top2 = nullptr;
  BOOL equal = FALSE;
  const BOOL open1 = first.OpenNode(top1, nullptr, "", FALSE);
  const BOOL open2 = second.OpenNode(top2, nullptr, "", FALSE);
  if (open1 && open2) {
    equal = CompareXmlNodes(first, top1, second, top2, report);
  } else {
    AddLine(report, open1 ? "Unable to open node '' in second config" : "Unable to open node '' in first config");
  }
  if (equal) {
    FLOG(LOG_LEVEL_INFO, "Xml file '%s' equals to '%s'.", path1.c_str(), path2.c_str());
  } else {
    FLOG(LOG_LEVEL_INFO, "Xml file '%s' not equals to '%s'\r\n%s.", path1.c_str(), path2.c_str(), report.c_str());
  }
  // Each node is closed only if its own open succeeded, since one may be open while the other is
  // not.
  if (open1) first.CloseNode(top1);
  if (open2) second.CloseNode(top2);
  return equal;
}

// Reads each value of the first node from both stores and compares the texts, then tries to open
// each subnode name in both. Differences do not stop the walk; they add a line and turn the result
// to FALSE.
BOOL CConfigFactory::CompareXmlNodes(CPersistentConfig& first, HCONFIGNODE firstNode, CPersistentConfig& second,
                                     HCONFIGNODE secondNode, std::string& report) {
  BOOL result = TRUE;
  char name[200];
  for (int i = 0; first.EnumValues(firstNode, i, name, sizeof name); ++i) {
    std::string secondValue, firstValue;
    if (!second.QueryValue(secondNode, name, secondValue)) {
      AddLine(report, StrFormat("Unable to query value '%s' in second config (maybe doesn't exist)", name));
      result = FALSE;
      continue;
    }
    first.QueryValue(firstNode, name, firstValue);
    if (firstValue != secondValue) {
      AddLine(report,
              StrFormat("Value '%s' is not equal: '%s' != '%s'", name, firstValue.c_str(), secondValue.c_str()));
      result = FALSE;
    }
  }
  for (int i = 0; first.EnumSubNodes(firstNode, i, name, sizeof name); ++i) {
    // Comments appear in the enumeration as nodes with this name; they are not configuration and
    // are left out.
    if (cstr::EqualsNoCase(name, "#COMMENT")) continue;
    HCONFIGNODE sub1 = nullptr, sub2 = nullptr;
    if (first.OpenNode(sub1, firstNode, name, FALSE)) {
      first.CloseNode(sub1);
    } else {
      AddLine(report, StrFormat("Unable to open node '%s' in first config", name));
      result = FALSE;
    }
    if (second.OpenNode(sub2, secondNode, name, FALSE)) {
      second.CloseNode(sub2);
    } else {
      AddLine(report, StrFormat("Unable to open node '%s' in second config", name));
      result = FALSE;
    }
  }
  return result;
}

// Splits at the first backslash: "ROOT\A\B" looks up "ROOT" and gives the subkey "A\B". Without a
// backslash both outputs stay as they were; with an unknown root name, root becomes null and
// subKey is still set.
BOOL CConfigFactory::SplitRegistryPath(const std::string& text, HKEY& root, std::string& subKey) {
  const size_t slash = text.find('\\');
  if (slash == std::string::npos) return FALSE;
  root = GetRootKeyFromName(text.substr(0, slash).c_str());
  subKey = text.substr(slash + 1);
  return root != nullptr;
}

// A tab (code 9) becomes "^I", since 9 + 64 is the code of "I". Zero bytes, codes from 27 up and
// carets already in the text pass unchanged, so the result cannot always be turned back.
void CConfigFactory::CaretEscape(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const unsigned char code = static_cast<unsigned char>(c);
    if (code >= 1 && code <= 26) {
      out += '^';
      out += static_cast<char>(code + 64);
    } else {
      out += c;
    }
  }
  text = std::move(out);
}

// Registering fills entry with the settings to keep; unregistering reads them back, hands them
// over for restoring and then blanks the backup. If unregistering fails, the backup stays for
// another try.
BOOL CConfigFactory::RegisterURLProtocol(BOOL allUsers, BOOL doRegister, const char* protocol, const char* programPath,
                                         const char* arguments, std::string& errorText) {
  CURLProtocolRegistering registering;
  URLProtocolEntry entry;
  if (doRegister) {
    if (!registering.Register(allUsers, protocol, programPath, arguments, entry, errorText, "open")) {
      FLOG(LOG_LEVEL_ERROR, "Unable to register our program for protocol '%s' (%s)", Text(protocol), errorText.c_str());
      return FALSE;
    }
    FLOG(LOG_LEVEL_DEBUG, "Register: parameters to save:%s", entry.GetText().c_str());
    URLProtocolEntry backup;
    ReadProtocolBackup(protocol, backup);
    // An existing open command means a backup was already taken. Saving again on a repeated
    // registration could replace the earlier settings with those of our own program.
    if (backup.ShellOpenCommand.empty()) {
      FLOG(LOG_LEVEL_INFO, "No value already saved for '%s', saving...", Text(protocol));
      WriteProtocolBackup(protocol, entry);
    }
    return TRUE;
  }
  ReadProtocolBackup(protocol, entry);
  if (!registering.Unregister(allUsers, protocol, programPath, entry, errorText, "open")) {
    FLOG(LOG_LEVEL_DEBUG, "Unregister: parameters to restore:%s", entry.GetText().c_str());
    return FALSE;
  }
  entry.Clear();
  WriteProtocolBackup(protocol, entry);
  return TRUE;
}

// A missing node or value counts as nothing saved: the field stays empty and the result is TRUE
// all the same, so callers must look at the fields.
BOOL CConfigFactory::ReadProtocolBackup(const char* protocol, URLProtocolEntry& entry) {
  entry.Clear();
  HCONFIGNODE node = nullptr;
  if (!m_active->OpenNode(node, nullptr, kURLProtocolBackupNode, FALSE)) {
    FLOG(LOG_LEVEL_INFO, "Unable to open node '%s'.", kURLProtocolBackupNode);
    return TRUE;
  }
  for (int i = 0; i < 4; ++i) {
    std::string value;
    if (m_active->QueryValue(node, StrFormat("%s_%s", Text(protocol), kBackupFields[i]).c_str(), value))
      *BackupField(entry, i) = value;
  }
  m_active->CloseNode(node);
  return TRUE;
}

// Creates the node if needed and writes all four fields, empty ones included; this is how a
// cleared entry blanks an old backup. One failed field does not stop the others.
BOOL CConfigFactory::WriteProtocolBackup(const char* protocol, const URLProtocolEntry& entry) {
  HCONFIGNODE node = nullptr;
  if (!m_active->OpenNode(node, nullptr, kURLProtocolBackupNode, TRUE)) {
    FLOG(LOG_LEVEL_INFO, "Unable to create node '%s'.", kURLProtocolBackupNode);
    return FALSE;
  }
  // BackupField needs a non-const entry, hence the copy.
  URLProtocolEntry copy = entry;
  BOOL result = TRUE;
  for (int i = 0; i < 4; ++i) {
    if (!m_active->SetValue(node, StrFormat("%s_%s", Text(protocol), kBackupFields[i]).c_str(), *BackupField(copy, i)))
      result = FALSE;
  }
  m_active->CloseNode(node);
  return result;
}

// Lists the values of every protocol in the node under their full stored names, in the form
// WriteProtocolBackups takes back. A missing node gives an empty list and TRUE.
BOOL CConfigFactory::ReadProtocolBackups(ConfigNameValueList& list) {
  list.clear();
  HCONFIGNODE node = nullptr;
  if (!m_active->OpenNode(node, nullptr, kURLProtocolBackupNode, FALSE)) {
    FLOG(LOG_LEVEL_INFO, "Unable to open node '%s'.", kURLProtocolBackupNode);
    return TRUE;
  }
  char name[1024];
  for (int i = 0; m_active->EnumValues(node, i, name, sizeof name); ++i) {
    std::string value;
    m_active->QueryValue(node, name, value);
    list.emplace_back(name, value);
  }
  m_active->CloseNode(node);
  return TRUE;
}

BOOL CConfigFactory::WriteProtocolBackups(const ConfigNameValueList& list) {
  HCONFIGNODE node = nullptr;
  if (!m_active->OpenNode(node, nullptr, kURLProtocolBackupNode, TRUE)) {
    FLOG(LOG_LEVEL_INFO, "Unable to create node '%s'.", kURLProtocolBackupNode);
    return FALSE;
  }
  // The list is the complete new content: values not in it are gone afterwards, and an empty list
  // empties the node.
  BOOL result = m_active->DeleteAllValues(node);
  for (const auto& pair : list)
    if (!m_active->SetValue(node, pair.first.c_str(), pair.second)) result = FALSE;
  m_active->CloseNode(node);
  return result;
}
