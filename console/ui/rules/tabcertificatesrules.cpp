/*
 * Translates the certificates tab between a terminal's configuration values and a form that can be
 * edited. Load fills the form; Store compares the form as loaded with the current one and writes
 * only the variables that differ, so untouched values keep their stored text and defaults that
 * Load filled in are not written. The split, parse, join and format helpers serve these two
 * directions. Certificate removals take another path, as records of name and kind on the terminal.
 * The last methods read the site exceptions file and look for the QelKey configuration file
 * through the browsers' manifests on this machine.
 */
#include "console/ui/rules/tabcertificatesrules.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/termworkdirs.h"
#include "console/ui/rules/tabgeneralrules.h"

namespace {

std::string Unquoted(const CConfigurationTerminal& terminal, const char* ns, const char* variable) {
  return UnquoteValue(GetConfigValue(terminal, ns, variable, 0));
}

// Written as plain ranges, so that the locale has no say and bytes above 127 are refused. Slash
// and blank are not in the set, which keeps a name from being a path or from splitting in a list.
bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '+' || c == '-';
}

// A certificate name: a bare name of the characters a terminal path of the
// send may hold, not an option and not hidden.
bool IsCertificateName(const std::string& name) {
  // The test for a leading dot also rules out "." and "..".
  if (name.empty() || name.front() == '-' || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), IsNameCharacter);
}

// Gives -1 for anything else, which ParseColor tests for before it uses the digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value the app name is stored with: none for the SelfService action.
std::string StoredAppName(const CTabCertificatesForm& form) { return form.appDesktop ? form.appName : std::string(); }

// Writes a variable if it changed and notes it in the result as, for example, "ssox/domains". It
// holds references only, so it must not outlive the terminal or the result.
class CWriter {
 public:
  CWriter(CConfigurationTerminal& terminal, CTabCertificatesRules::StoreResult& result)
      : m_terminal(terminal), m_result(result) {}
  // The caller works out the value even when nothing changed, so the expressions passed in must
  // have no side effects.
  void WriteIf(bool changed, const char* ns, const char* variable, const std::string& value) {
    if (!changed) return;
    SetConfigValue(m_terminal, ns, variable, ToConfigValue(value));
    m_result.written.push_back(std::string(ns) + "/" + variable);
  }

 private:
  CConfigurationTerminal& m_terminal;
  CTabCertificatesRules::StoreResult& m_result;
};

}  // namespace

void CTabCertificatesRules::Reset(CTabCertificatesForm& form) { form = CTabCertificatesForm(); }

void CTabCertificatesRules::Load(CTabCertificatesForm& form, const CConfigurationTerminal& terminal) {
  const bool perKindFolders = terminal.m_newGeneration != 0;
  form.caCertificates = SplitList(GetConfigValue(terminal, "ica", "rootcertificates", 0));
  // Cleared even when the list is not read, so that a reused form does not keep another terminal's
  // names.
  form.intCertificates.clear();
  if (perKindFolders) form.intCertificates = SplitList(GetConfigValue(terminal, "ica", "intcertificates", 0));
  form.keyStore = Unquoted(terminal, "java", "key_store");
  form.qelKeyFile = Unquoted(terminal, "qelkey", "conf_file");
  form.onInsert = Unquoted(terminal, "qelkey", "oninsert_command");
  form.onRemove = Unquoted(terminal, "qelkey", "onremove_command");
  // Passed with its quotes, because SplitServers removes them itself.
  SplitServers(GetConfigValue(terminal, "ssox", "server", 0), form.server1, form.server2);
  form.port = Unquoted(terminal, "ssox", "port");
  // The default is in the loaded form too, so Store sees no difference and leaves the variable
  // missing until the user changes the port.
  if (form.port.empty()) form.port = "1777";
  form.domains = Unquoted(terminal, "ssox", "domains");
  const std::string disable = GetConfigValue(terminal, "ssox", "disablelogpwd", 0);
  // A missing value counts as "yes"; anything but "yes", in whatever case, clears the option.
  form.disableLogPwd = disable.empty() || cstr::EqualsNoCase(disable, "yes");
  // Only "2" selects the app desktop; a missing or different value shows SelfService.
  form.appDesktop = GetConfigValue(terminal, "ssox", "action", 0) == "2";
  form.appName = Unquoted(terminal, "ssox", "appname");
  ParseColor(GetConfigValue(terminal, "ssox", "backgroundcolor", 0), form.noColor, form.color);
  // The exceptions are lines of a file, read from the terminal's mirror copy, not a configuration
  // variable.
  form.siteExceptions = ReadSiteExceptions(terminal.GetMirrorFilePath(kSiteExceptionsTerminalPath));
}

CTabCertificatesRules::StoreResult CTabCertificatesRules::Store(CConfigurationTerminal& terminal,
                                                                const CTabCertificatesForm& loaded,
                                                                const CTabCertificatesForm& current) {
  const bool perKindFolders = terminal.m_newGeneration != 0;
  StoreResult result;
  CWriter w(terminal, result);
  w.WriteIf(loaded.caCertificates != current.caCertificates, "ica", "rootcertificates",
            JoinList(current.caCertificates));
  // The same condition as in Load: without it, a list that was never read could be written to a
  // terminal that does not use it.
  if (perKindFolders)
    w.WriteIf(loaded.intCertificates != current.intCertificates, "ica", "intcertificates",
              JoinList(current.intCertificates));
  w.WriteIf(loaded.keyStore != current.keyStore, "java", "key_store", current.keyStore);
  // Only reported: no file is written here.
  result.siteExceptionsChanged = loaded.siteExceptions != current.siteExceptions;
  w.WriteIf(loaded.qelKeyFile != current.qelKeyFile, "qelkey", "conf_file", current.qelKeyFile);
  w.WriteIf(loaded.onInsert != current.onInsert, "qelkey", "oninsert_command", current.onInsert);
  w.WriteIf(loaded.onRemove != current.onRemove, "qelkey", "onremove_command", current.onRemove);
  // Two fields share one variable, so a change in either writes both.
  w.WriteIf(loaded.server1 != current.server1 || loaded.server2 != current.server2, "ssox", "server",
            JoinServers(current.server1, current.server2));
  // A changed port that fails the check is listed as refused and its stored value stays, while the
  // other fields are still written. An unchanged port is not checked, so an old value cannot cause
  // a refusal.
  if (loaded.port != current.port && !CheckPorts(current).empty())
    result.refused.emplace_back("ssox/port");
  else
    w.WriteIf(loaded.port != current.port, "ssox", "port", current.port);
  w.WriteIf(loaded.domains != current.domains, "ssox", "domains", current.domains);
  w.WriteIf(loaded.disableLogPwd != current.disableLogPwd, "ssox", "disablelogpwd",
            current.disableLogPwd ? "yes" : "no");
  w.WriteIf(loaded.appDesktop != current.appDesktop, "ssox", "action", current.appDesktop ? "2" : "1");
  // Compares what would be stored, not what is typed. Going from app desktop with "Calc" to
  // SelfService writes an empty name; editing the name while SelfService stays selected writes
  // nothing.
  w.WriteIf(StoredAppName(loaded) != StoredAppName(current), "ssox", "appname", StoredAppName(current));
  // A colour that differs under "none" is no change, since "none" would be stored either way.
  const bool colorChanged = loaded.noColor != current.noColor || (!current.noColor && loaded.color != current.color);
  w.WriteIf(colorChanged, "ssox", "backgroundcolor", FormatColor(current.noColor, current.color));
  return result;
}

// An empty result means that the port is accepted. The control id is set only on a refusal and
// otherwise keeps its value, so the caller should test the text first.
std::string CTabCertificatesRules::CheckPorts(const CTabCertificatesForm& form, int* controlId) {
  std::string refusal = PortFieldRefusal("SSOX port", form.port, true);
  if (!refusal.empty() && controlId) *controlId = IDC_CERTS_PORT;
  return refusal;
}

// Lists just the controls that depend on a selection or on another field as well as on `editable`;
// a read-only form disables them all.
std::vector<std::pair<int, bool>> CTabCertificatesRules::Enabling(const CTabCertificatesForm& form,
                                                                  const CTabCertificatesSelection& selection,
                                                                  bool editable) {
  return {
      {IDC_CERTS_CA_DELETE, editable && selection.ca},
      {IDC_CERTS_INT_DELETE, editable && selection.intermediate},
      {IDC_CERTS_SITES_DELETE, editable && selection.site},
      {IDC_CERTS_KEYSTORE_REMOVE, editable && !form.keyStore.empty()},
      {IDC_CERTS_QELKEY_REMOVE, editable && !form.qelKeyFile.empty()},
      {IDC_CERTS_APPNAME, editable && form.appDesktop},
      {IDC_CERTS_COLOR, editable && !form.noColor},
  };
}

const std::vector<int>& CTabCertificatesRules::IntermediateControls() {
  static const std::vector<int> ids = {IDC_CERTS_INT_LABEL, IDC_CERTS_INT_LIST, IDC_CERTS_INT_ADD,
                                       IDC_CERTS_INT_DELETE};
  return ids;
}

// Repeats the ids of IntermediateControls, so a control added there belongs here too.
const std::vector<int>& CTabCertificatesRules::CertificateControls() {
  static const std::vector<int> ids = {IDC_CERTS_CA_LABEL,  IDC_CERTS_CA_LIST,   IDC_CERTS_CA_ADD,
                                       IDC_CERTS_CA_DELETE, IDC_CERTS_INT_LABEL, IDC_CERTS_INT_LIST,
                                       IDC_CERTS_INT_ADD,   IDC_CERTS_INT_DELETE};
  return ids;
}

const std::vector<DialogItemLabel>& CTabCertificatesRules::CaptionRows() {
  static const std::vector<DialogItemLabel> rows = {
      {IDC_CERTS_CA_LABEL, 757, 0},
      {IDC_CERTS_CA_ADD, 713, 0},
      {IDC_CERTS_CA_DELETE, 715, 0},
      {IDC_CERTS_INT_LABEL, 758, 0},
      {IDC_CERTS_INT_ADD, 713, 0},
      {IDC_CERTS_INT_DELETE, 715, 0},
      {IDC_CERTS_KEYSTORE_LABEL, 759, 0},
      {IDC_CERTS_SITES_LABEL, 760, 0},
      {IDC_CERTS_SITES_ADD, 713, 0},
      {IDC_CERTS_SITES_DELETE, 715, 0},
      {IDC_CERTS_SSOX_GROUP, 761, 0},
      {IDC_CERTS_SERVER1_LABEL, 442, 0},
      {IDC_CERTS_SERVER2_LABEL, 443, 0},
      {IDC_CERTS_PORT_LABEL, 369, 0},
      {IDC_CERTS_DOMAINS_LABEL, 603, 0},
      {IDC_CERTS_DISABLE_LOGPWD, 762, 0},
      {IDC_CERTS_ACTION_LABEL, 763, 0},
      {IDC_CERTS_ACTION_SELFSERVICE, 764, 0},
      {IDC_CERTS_ACTION_APPDESKTOP, 765, 0},
      {IDC_CERTS_APPNAME_LABEL, 766, 0},
      {IDC_CERTS_COLOR_LABEL, 552, 0},
      {IDC_CERTS_COLOR_NONE, 767, 0},
      {IDC_CERTS_QELKEY_FILE_LABEL, 768, 0},
      {IDC_CERTS_QELKEY_INSERT_LABEL, 769, 0},
      {IDC_CERTS_QELKEY_REMOVECMD_LABEL, 770, 0},
  };
  return rows;
}

// ---- certificates ----

bool CTabCertificatesRules::MakeCertificateName(const std::string& chosenPath, std::string& name) {
  name = GetPathPart(chosenPath, PATHPART_FILENAME);
  // Lists are stored separated by blanks, so a blank inside a name would split it: "My Root"
  // becomes "My_Root". The name is filled in even when the result is false and must not be used
  // then.
  std::replace(name.begin(), name.end(), ' ', '_');
  return IsCertificateName(name);
}

void CTabCertificatesRules::RecordRemovals(CConfigurationTerminalLinux& terminal, const CStringArray& names,
                                           const std::string& kind, CStringArray* refused) {
  auto& records = terminal.m_certificates.certificates;
  for (const std::string& name : names) {
    // A bad name is skipped and reported if the caller asked for it; the names after it are still
    // recorded.
    if (!IsCertificateName(name)) {
      if (refused != nullptr) refused->push_back(name);
      continue;
    }
    // Name and kind together identify a record, so repeating a removal adds nothing, but the same
    // name under another kind gets its own record.
    const bool listed = std::any_of(records.begin(), records.end(),
                                    [&](const CCertificateInfos& r) { return r.first == name && r.second == kind; });
    if (!listed) records.push_back({name, kind});
  }
}

void CTabCertificatesRules::DropRemoval(CConfigurationTerminalLinux& terminal, const std::string& name,
                                        const std::string& kind) {
  auto& records = terminal.m_certificates.certificates;
  // Takes back what RecordRemovals noted for this name and kind; having no such record is not an
  // error.
  std::erase_if(records, [&](const CCertificateInfos& r) { return r.first == name && r.second == kind; });
}

bool CTabCertificatesRules::Contains(const CStringArray& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// ---- values ----

CStringArray CTabCertificatesRules::SplitList(const std::string& value) {
  CStringArray words;
  SplitWords(words, value, 0);
  return words;
}

std::string CTabCertificatesRules::JoinList(const CStringArray& names) { return JoinWithBlanks(names); }

void CTabCertificatesRules::SplitServers(const std::string& value, std::string& first, std::string& second) {
  const std::string text = UnquoteValue(value);
  // Both are cleared first, so that a value with one server does not leave an old second one
  // behind. Items after the second are not returned.
  first.clear();
  second.clear();
  if (text.empty()) return;
  const CStringArraySplit items(text, ',');
  if (!items.empty()) first = items[0];
  if (items.size() > 1) second = items[1];
}

std::string CTabCertificatesRules::JoinServers(const std::string& first, const std::string& second) {
  return second.empty() ? first : first + "," + second;
}

void CTabCertificatesRules::ParseColor(const std::string& value, bool& none, CertsColorRef& color) {
  // Set before the text is examined, so that malformed text such as "red" or "#12G456" gives black
  // with `none` false, never a half-read colour.
  color = 0;
  none = value.empty() || value == "none";
  if (none || value.size() != 7 || value[0] != '#') return;
  CertsColorRef parts[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const int high = HexDigit(value[1 + 2 * i]);
    const int low = HexDigit(value[2 + 2 * i]);
    if (high < 0 || low < 0) return;
    parts[i] = static_cast<CertsColorRef>(high * 16 + low);
  }
  // Red goes into the lowest byte: "#FF8000" becomes 0x0080FF.
  color = parts[0] | (parts[1] << 8) | (parts[2] << 16);
}

std::string CTabCertificatesRules::FormatColor(bool none, CertsColorRef color) {
  if (none) return "none";
  // The reverse of ParseColor: 0x0080FF gives "#FF8000". Digits are written in upper case, though
  // lower case is read too.
  return StrFormat("#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// ---- files ----

CStringArray CTabCertificatesRules::ReadSiteExceptions(const std::string& path) {
  CStringArray lines;
  if (path.empty()) return lines;
  // A file that cannot be opened gives an empty list, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  if (!in) return lines;
  std::string line;
  while (std::getline(in, line)) {
    // Binary mode keeps the carriage return of Windows line ends, so it is removed here. Blank
    // lines stay in the list.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> CTabCertificatesRules::QelKeyHostFolders() {
  std::string config;
  // A relative XDG_CONFIG_HOME is ignored and HOME is used instead; with neither, only the system
  // folders are searched.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    config = std::string(home) + "/.config";
  }
  std::vector<std::string> folders;
  if (!config.empty()) {
    folders.push_back(config + "/google-chrome/NativeMessagingHosts");
    folders.push_back(config + "/chromium/NativeMessagingHosts");
  }
  // The system folders come after the user's, because FindQelKeyHostConfigFile stops at the first
  // manifest it finds.
  folders.push_back("/etc/opt/chrome/native-messaging-hosts");
  folders.push_back("/etc/chromium/native-messaging-hosts");
  return folders;
}

std::string CTabCertificatesRules::FindQelKeyHostConfigFile(const std::vector<std::string>& folders) {
  namespace fs = std::filesystem;
  for (const std::string& folder : folders) {
    const fs::path manifest = fs::path(folder) / (std::string(kQelKeyHostName) + ".json");
    // With an error code the file system calls do not throw, so a missing or unreadable folder is
    // just passed over.
    std::error_code ec;
    if (!fs::is_regular_file(manifest, ec)) continue;
    // An installation links its manifest into the browser's folder: the
    // configuration file lies beside the real one.
    const fs::path real = fs::canonical(manifest, ec);
    // If the link cannot be resolved, the folder where the manifest was found is used.
    const fs::path where = ec ? manifest.parent_path() : real.parent_path();
    // The path is put together without testing that the file exists, and later folders are not
    // tried.
    return (where / kQelKeyConfFileName).string();
  }
  return std::string();
}
