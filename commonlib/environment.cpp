/*
 * Reads, sets and expands environment variables, and derives the user's folders and Windows-style
 * variables from them and the password database. Both public expansions and the reference search
 * run through FindReference, which asks LookUpVariable for the value, so they agree on what a
 * reference is. GetSpecialFolderPath builds on XdgFolder and GetHomeFolder, and
 * SupplyWindowsEnvironment uses these results to fill in what is absent. Lookups read the live
 * process environment through getenv, so it must not be changed while another thread reads it.
 */
#include "commonlib/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/errortext.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/registry.h"
#include "platform/winerror.h"

namespace {

constexpr size_t kEnvValueLimit = 3000;  // values of 3000 characters or more read as empty

std::string PasswdField(bool home) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit, hence the fixed size. The strings of `pw` lie in this
  // buffer, so the field is copied into a std::string on return.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw;
  passwd* result = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || result == nullptr) return {};
  const char* field = home ? result->pw_dir : result->pw_name;
  return field ? field : "";
}

// An XDG base folder: the variable when it holds an absolute path, else the
// fallback below the home folder.
std::string XdgFolder(const char* variable, const char* belowHome) {
  const char* value = std::getenv(variable);
  // A relative value is ignored like an unset one: with XDG_CONFIG_HOME=conf and HOME=/home/u the
  // result is /home/u/.config.
  if (value != nullptr && value[0] == '/') return value;
  std::string home = GetHomeFolder();
  if (home.empty()) return {};
  return home + "/" + belowHome;
}

bool IsAbsent(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr || *value == '\0';
}

}  // namespace

std::string GetEnvVar(const char* name) {
  if (name == nullptr) return {};
  const char* value = std::getenv(name);
  if (value == nullptr || std::strlen(value) >= kEnvValueLimit) return {};
  return value;
}

BOOL SetEnvVar(const char* name, const char* value) {
  if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Null removes the variable, while an empty text leaves it set with an empty value.
  int rc = value == nullptr ? unsetenv(name) : setenv(name, value, 1);
  if (rc != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

BOOL SetUserEnvVar(const char* name, const char* value) {
  CRegistry reg(HKEY_CURRENT_USER, "Environment", nullptr, KEY_ALL_ACCESS);
  if (!reg.Open(FALSE)) return FALSE;
  return reg.SetValue(name, value ? value : "");
}

namespace {

// The value of a variable: from `variables` when it is there, else from the
// process's environment.
const char* LookUpVariable(const std::string& name, const std::map<std::string, std::string>* variables) {
  if (name.empty()) return nullptr;
  if (variables != nullptr) {
    const auto found = variables->find(name);
    // An entry of the map hides the process's variable even when its value is empty, which then
    // stops the expansion.
    if (found != variables->end()) return found->second.c_str();
  }
  return std::getenv(name.c_str());
}

BOOL FindReference(const std::string& text, std::string& value, int* start, int* length,
                   const std::map<std::string, std::string>* variables) {
  size_t first = text.find('%');
  if (first == std::string::npos) return FALSE;
  size_t second = text.find('%', first + 1);
  if (second == std::string::npos) return FALSE;
  // Set before the lookup, so the caller learns the position of a reference even if its variable
  // is missing. For a%X%b they become 1 and 3.
  if (start) *start = static_cast<int>(first);
  if (length) *length = static_cast<int>(second - first + 1);
  const char* found = LookUpVariable(text.substr(first + 1, second - first - 1), variables);
  if (found == nullptr || *found == '\0') {
    value.clear();
    return FALSE;
  }
  value = found;
  return TRUE;
}

// Copies the text up to a reference, then the value, and goes on behind the closing percent sign.
// Positions from FindReference count from `pos`, since each round searches only the rest. With A=1
// and B unset, %A%-%B% becomes 1-%B%.
std::string Expand(const std::string& text, BOOL matchCase, const std::map<std::string, std::string>* variables) {
  std::string out;
  size_t pos = 0;
  for (;;) {
    std::string rest = text.substr(pos);
    std::string value;
    int start = 0;
    int length = 0;
    if (!FindReference(rest, value, &start, &length, variables)) {
      out += rest;
      return out;
    }
    if (matchCase) {
      std::string reference = rest.substr(static_cast<size_t>(start), static_cast<size_t>(length));
      // %temp% gives a lower-case value, %TEMP% an upper-case one, and %Temp% leaves it as it is;
      // a name without letters, such as %1%, passes the first test and its value is lowered.
      if (IsAllLower(reference))
        value = cstr::MakeLower(value);
      else if (IsAllUpper(reference))
        value = cstr::MakeUpper(value);
    }
    out.append(rest, 0, static_cast<size_t>(start));
    out += value;
    pos += static_cast<size_t>(start + length);
  }
}

}  // namespace

BOOL FindEnvVarReference(const std::string& text, std::string& value, int* start, int* length) {
  return FindReference(text, value, start, length, nullptr);
}

std::string ExpandEnvVars(const std::string& text, BOOL matchCase) { return Expand(text, matchCase, nullptr); }

std::string ExpandEnvVars(const std::string& text, const std::map<std::string, std::string>& variables,
                          BOOL matchCase) {
  return Expand(text, matchCase, &variables);
}

BOOL IsAllLower(const std::string& text) {
  for (unsigned char c : text)
    if (std::isupper(c)) return FALSE;
  return TRUE;
}

BOOL IsAllUpper(const std::string& text) {
  for (unsigned char c : text)
    if (std::islower(c)) return FALSE;
  return TRUE;
}

std::string GetHomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  return PasswdField(true);
}

std::string GetSpecialFolderPath(int csidl) {
  switch (csidl) {
    case CSIDL_APPDATA: return XdgFolder("XDG_CONFIG_HOME", ".config");
    case CSIDL_LOCAL_APPDATA: return XdgFolder("XDG_DATA_HOME", ".local/share");
    case CSIDL_PROFILE:
    case CSIDL_PERSONAL: return GetHomeFolder();
    default: return {};
  }
}

BOOL SupplyWindowsEnvironment(std::string* errorText) {
  BOOL ok = TRUE;
  if (IsAbsent("TEMP")) {
    // With TEMP absent this is the private per-user folder, made and checked.
    std::string temp = GetTempDir();
    if (temp.empty()) {
      if (errorText) *errorText = StrFormat("unable to make the private temporary folder (%s)", GetLastErrorText());
      ok = FALSE;
    } else {
      // A lone slash is kept, as dropping it would leave an empty folder name.
      if (temp.size() > 1 && temp.back() == '/') temp.pop_back();
      setenv("TEMP", temp.c_str(), 1);
    }
  }
  if (IsAbsent("USERPROFILE")) {
    std::string home = GetHomeFolder();
    if (!home.empty()) setenv("USERPROFILE", home.c_str(), 1);
  }
  if (IsAbsent("COMPUTERNAME")) {
    // The array is zeroed and its last byte withheld from gethostname, so the name ends with a
    // zero in any case.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') setenv("COMPUTERNAME", host, 1);
  }
  if (IsAbsent("USERNAME")) {
    std::string user = PasswdField(false);
    // The password database is asked first, so USER counts only when that has no answer.
    if (user.empty()) user = GetEnvVar("USER");
    if (!user.empty()) setenv("USERNAME", user.c_str(), 1);
  }
  if (IsAbsent("APPDATA")) {
    std::string appData = GetSpecialFolderPath(CSIDL_APPDATA);
    if (!appData.empty()) setenv("APPDATA", appData.c_str(), 1);
  }
  return ok;
}
