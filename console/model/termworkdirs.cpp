// The terminal's work folder, its local mirror of terminal files and the
// side files of its configuration.
#include "console/model/termworkdirs.h"

#include <filesystem>
#include <system_error>

#include "commonlib/base/errortext.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/fileex.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/shellquote.h"
#include "console/model/termenvironment.h"
#include "console/model/terminallog.h"
#include "logging/logfactory.h"

// The checks run on the flattened text, so "../x" is accepted as the single name "..~x" while ".."
// alone is refused. On false, `name` keeps its old value.
bool MirrorFileName(std::string_view terminalPath, std::string& name) {
  std::string flat(terminalPath);
  for (char& c : flat) {
    if (c == '/') c = '~';
  }
  if (flat.empty() || flat == "." || flat == "..") return false;
  // The length 2 is given explicitly because the set contains a NUL, at which a plain C string
  // would end.
  if (flat.find_first_of(std::string_view("\\\0", 2)) != std::string::npos) return false;
  name = std::move(flat);
  return true;
}

// Gives back the original path as long as that path had no '~' of its own: "/a~b" is mirrored as
// "~a~b" and comes back as "/a/b".
std::string TerminalPathFromLocalName(std::string_view localName) {
  std::string path(localName);
  for (char& c : path) {
    if (c == '~') c = '/';
  }
  return path;
}

// "00:11:22:33:44:55" becomes "00-11-22-33-44-55". The terminal's folder and its VNC session file
// are both named with this form, so a change here loses touch with the existing ones.
std::string CConfigurationTerminal::GetMACForPath() const {
  std::string mac = m_mac1;
  for (char& c : mac) {
    if (c == ':') c = '-';
  }
  return mac;
}

std::string CConfigurationTerminal::GetTerminalDir() const { return MakePath(EnvWorkDir(), GetMACForPath()); }

std::string CConfigurationTerminal::GetLocalConfigDir() const { return MakePath(GetTerminalDir(), "config"); }

std::string CConfigurationTerminal::GetAgentLogFile() const { return MakePath(GetTerminalDir(), "QelTermAgent.log"); }

// The terminal folder comes first and the config folder inside it second; when the first fails,
// the second is not tried.
BOOL CConfigurationTerminal::CreateTerminalDirs() {
  CLogger* log = TerminalOperationsLogger();
  if (log->IsEnabledFor(LOG_LEVEL_DEBUG)) {
    log->DebugFormat("Creating terminal dirs for MAC:%s IP:%s...", m_mac1.c_str(), m_ip1.c_str());
  }
  std::string error;
  if (!CreateDirectoryTree(GetTerminalDir(), &error) || !CreateDirectoryTree(GetLocalConfigDir(), &error)) {
    // The system's text is fetched first, before another call can replace the last error; `error`
    // holds the text from CreateDirectoryTree().
    SetErrorDetail(GetLastErrorText());
    SetError(error.c_str(), nullptr);
    return FALSE;
  }
  return TRUE;
}

BOOL CConfigurationTerminal::ClearLocalConfigDir() {
  std::string error;
  if (!DeleteFolderFiles(GetLocalConfigDir(), &error)) {
    SetErrorDetail(GetLastErrorText());
    SetError(error.c_str(), nullptr);
    return FALSE;
  }
  return TRUE;
}

// For "/config/configuration" the result is the file "~config~configuration" in the local config
// folder. An empty result means that the path has no mirror name, and callers have to test for it
// before they open anything.
std::string CConfigurationTerminal::GetMirrorFilePath(const std::string& terminalPath) const {
  std::string name;
  if (!MirrorFileName(terminalPath, name)) return std::string();
  return MakePath(GetLocalConfigDir(), name);
}

// An empty result can mean a refused path, a file that does not open or a file without text; the
// caller cannot tell these apart.
std::string CConfigurationTerminal::ReadLocalTerminalFile(const std::string& terminalPath) const {
  const std::string path = GetMirrorFilePath(terminalPath);
  if (path.empty()) return std::string();
  CFileText file;
  if (!file.Open(path, CFileEx::modeRead | CFileEx::typeText)) return std::string();
  std::string text;
  std::string line;
  while (file.Gets(line, 5000)) {
    text += line;
    // Each piece read gets its own "\r\n", the last one too, so the text can end in a line break
    // that the file did not have.
    text += "\r\n";
  }
  return text;
}

namespace {

// Looks up a configuration value that names a terminal file and maps it to its mirror file.
// `value` returns the configured text as it was read; `localPath`, which is also the return value,
// is empty when that text has no mirror name, as with an empty value.
std::string SideFile(CConfigurationTerminal& terminal, const char* ns, const char* variable, std::string& localPath,
                     std::string& value) {
  value = GetConfigValue(terminal, ns, variable, 0);
  localPath = terminal.GetMirrorFilePath(value);
  return localPath;
}

}  // namespace

std::string CConfigurationTerminal::GetLocalBackgroundImageFile(std::string& localPath, std::string& value) {
  return SideFile(*this, "icewm", "desktopbackgroundimage", localPath, value);
}

std::string CConfigurationTerminal::GetLocalStoreLogoFile(std::string& localPath, std::string& value) {
  return SideFile(*this, "ica", "store_logo", localPath, value);
}

// `path` is cleared before `name` is read, so `name` must not be a view of the same string.
bool JavaKeyStoreTerminalPath(std::string_view name, std::string& path) {
  path.clear();
  std::string bare = UnquoteValue(name);
  // The terminal's own form names the file by its full path in the folder.
  const std::string folder = std::string(JAVA_CERT_FOLDER) + "/";
  // Once the folder is removed both forms look alike: "/config/cert/java/my.certs" and "my.certs"
  // each leave "my.certs". A path in another folder keeps its slashes and fails the bare name
  // check.
  if (bare.compare(0, folder.size(), folder) == 0) bare.erase(0, folder.size());
  if (!IsBareFileName(bare)) return false;
  std::string joined = StrFormat("%s/%s", JAVA_CERT_FOLDER, bare.c_str());
  if (!IsSafeTerminalPath(joined)) return false;
  path = std::move(joined);
  return true;
}

bool CertificateTerminalPath(std::string_view name, std::string_view kind, bool perKindFolders, std::string& path) {
  path.clear();
  // The kind is checked just when it becomes part of the path; without folders per kind its
  // content has no effect.
  if (!IsBareFileName(name) || (perKindFolders && !IsBareFileName(kind))) return false;
  std::string joined = perKindFolders
                           ? StrFormat("/config/cert/%s/%s", std::string(kind).c_str(), std::string(name).c_str())
                           : StrFormat("/config/%s", std::string(name).c_str());
  if (!IsSafeTerminalPath(joined)) return false;
  path = std::move(joined);
  return true;
}

// The value is the key store's name in the Java certificate folder.
std::string CConfigurationTerminal::GetLocalJavaKeyStoreFile(std::string& localPath, std::string& value) {
  value = GetConfigValue(*this, "java", "key_store", 0);
  std::string terminalPath;
  // A refused value gives an empty local path, while `value` still returns the configured text.
  localPath = JavaKeyStoreTerminalPath(value, terminalPath) ? GetMirrorFilePath(terminalPath) : std::string();
  return localPath;
}

std::string CConfigurationTerminal::GetLocalQelKeyConfFile(std::string& localPath, std::string& value) {
  return SideFile(*this, "qelkey", "conf_file", localPath, value);
}

// Returns the lowest free number without creating a file, so a second call gives the same name
// until a mirror file for the first one exists. The result has no folder and no extension.
std::string CConfigurationTerminal::GetNewConfFileName() {
  // The mirror names of "/config/confile*".
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code overload a folder that cannot be opened counts as an empty one, and the
  // result is then "confile1".
  for (const auto& entry : std::filesystem::directory_iterator(GetLocalConfigDir(), ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("~config~confile", 0) == 0) names.push_back(std::move(name));
  }
  // Every listed name takes at most one number, so a free one is found
  // within names.size() + 1 tries.
  for (unsigned n = 1;; ++n) {
    // The dot ends the number, so "~config~confile10.ini" does not occupy number 1. With
    // "~config~confile1.ini" and "~config~confile3.ini" present, the result is "confile2".
    const std::string prefix = StrFormat("~config~confile%u.", n);
    bool taken = false;
    for (const std::string& name : names) {
      if (name.compare(0, prefix.size(), prefix) == 0) {
        taken = true;
        break;
      }
    }
    if (!taken) return StrFormat("confile%u", n);
  }
}
