/*
 * Enters a program as the handler of a URL scheme in the registry and takes it out again, for all
 * users or for the current one. Register checks whether the program is already entered, saves the
 * entry it is about to replace, writes its own and then installs the desktop's handler for the
 * current user. Unregister removes the desktop's handler and writes the saved entry back, so the
 * caller has to keep what Register filled in and pass it on with the same operation. The log
 * pointer is shared by all objects.
 */
#include "commonlib/urlprotocol.h"

#include <atomic>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/desktopurlhandler.h"
#include "commonlib/registry.h"
#include "logging/logfactory.h"

namespace {

// Null until the first CURLProtocolRegistering is constructed; until then ULOG writes nothing.
std::atomic<CLogger*> s_logger{nullptr};

// Loads the pointer once, so the test and the call use the same logger. The text arguments are
// evaluated only when the level is enabled, so nothing may depend on their side effects. The
// do/while form lets the macro stand as the single statement of an `if`.
#define ULOG(level, ...)                                                  \
  do {                                                                    \
    CLogger* l_ = s_logger.load(std::memory_order_acquire);               \
    if (l_ && l_->IsEnabledFor(level)) l_->LogFormat(level, __VA_ARGS__); \
  } while (0)

const char* Text(const char* text) { return text ? text : ""; }

HKEY Root(BOOL allUsers) { return allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

std::string ProtocolKey(const char* protocol) { return StrFormat("Software\\Classes\\%s", Text(protocol)); }

}  // namespace

std::string URLProtocolEntry::GetText() const {
  return StrFormat("'%s':'%s':'%s':'%s'", URLProtocolName.c_str(), URLProtocol.c_str(), DefaultIcon.c_str(),
                   ShellOpenCommand.c_str());
}

void URLProtocolEntry::Clear() {
  URLProtocolName.clear();
  URLProtocol.clear();
  DefaultIcon.clear();
  ShellOpenCommand.clear();
}

CURLProtocolRegistering::CURLProtocolRegistering() {
  if (!s_logger.load(std::memory_order_acquire))
    s_logger.store(g_LogFactory.GetLogger("net.trevalo.common.URLProtocolRegistering"), std::memory_order_release);
}

// Looks for the program's file name within the command text, not for the full path, so a program
// entered from another folder counts as registered too.
BOOL CURLProtocolRegistering::IsRegistered(BOOL allUsers, const char* protocol, const char* programPath,
                                           const char* operation) {
  ULOG(LOG_LEVEL_INFO, "Is URL registered for '%s'...", Text(protocol));
  const std::string keyPath = ProtocolKey(protocol) + "\\shell\\" + Text(operation) + "\\command";
  CRegistry key(Root(allUsers), keyPath.c_str(), nullptr, KEY_READ);
  if (!key.Open(FALSE)) {
    ULOG(LOG_LEVEL_INFO, "Unable to open registry key '%s' (%s)", keyPath.c_str(), key.GetErrorText().c_str());
    return FALSE;
  }
  std::string command;
  if (!key.QueryValue("", command)) return FALSE;
  const std::string fileName = GetPathPart(Text(programPath), PATHPART_FILENAME);
  // An empty file name would be found in any command, so it is ruled out first.
  if (!fileName.empty() && command.find(fileName) != std::string::npos) {
    ULOG(LOG_LEVEL_INFO, "Our program is already registered (%s)", command.c_str());
    return TRUE;
  }
  ULOG(LOG_LEVEL_INFO, "Our program is not already registered (%s)", command.c_str());
  return FALSE;
}

// The machine-wide entry is asked first and wins when both exist. `allUsers` becomes 0 also when
// neither exists, so it says something only together with TRUE.
BOOL CURLProtocolRegistering::IsRegisteredAnyUser(BOOL& allUsers, const char* protocol, const char* programPath,
                                                  const char* operation) {
  if (IsRegistered(TRUE, protocol, programPath, operation)) {
    allUsers = 1;
    return TRUE;
  }
  allUsers = 0;
  return IsRegistered(FALSE, protocol, programPath, operation);
}

BOOL CURLProtocolRegistering::GetProtocolEntry(BOOL allUsers, const char* protocol, URLProtocolEntry& entry,
                                               std::string& errorText, const char* operation) {
  ULOG(LOG_LEVEL_INFO, "Getting URL parameters for '%s'...", Text(protocol));
  const std::string keyPath = ProtocolKey(protocol);
  CRegistry key(Root(allUsers), keyPath.c_str(), nullptr, KEY_READ);
  // A missing key is no failure: the reason goes into `errorText`, `entry` stays as the caller
  // passed it, and the result is TRUE. An entry passed in empty thus stays empty, which later
  // makes SetProtocolEntry remove the key.
  if (!key.Open(FALSE)) {
    errorText = StrFormat("Unable to open registry for protocol '%s' (%s)", Text(protocol), key.GetErrorText().c_str());
    ULOG(LOG_LEVEL_INFO, "%s", errorText.c_str());
    return TRUE;
  }
  key.QueryValue("", entry.URLProtocolName);
  key.QueryValue("URL Protocol", entry.URLProtocol);
  // Icon and command live in subkeys of their own. When one cannot be opened, its field keeps the
  // value it had, and the result does not change.
  CRegistry icon(Root(allUsers), (keyPath + "\\DefaultIcon").c_str(), nullptr, KEY_READ);
  if (icon.Open(FALSE)) {
    icon.QueryValue("", entry.DefaultIcon);
    ULOG(LOG_LEVEL_DEBUG, "Current DefaultIcon entry: %s", entry.DefaultIcon.c_str());
  }
  CRegistry command(Root(allUsers), StrFormat("%s\\Shell\\%s\\Command", keyPath.c_str(), Text(operation)).c_str(),
                    nullptr, KEY_READ);
  if (command.Open(FALSE)) {
    command.QueryValue("", entry.ShellOpenCommand);
    ULOG(LOG_LEVEL_DEBUG, "Current ShellOpenCommand entry: %s", entry.ShellOpenCommand.c_str());
  }
  return TRUE;
}

BOOL CURLProtocolRegistering::SetProtocolEntry(BOOL allUsers, const char* protocol, const char* name,
                                               const char* urlProtocol, const char* icon, const char* command,
                                               std::string& errorText, const char* operation) {
  ULOG(LOG_LEVEL_INFO, "Setting URL parameters for '%s' (%s,%s)...", Text(protocol), Text(name), Text(urlProtocol));
  const std::string keyPath = ProtocolKey(protocol);
  CRegistry key(Root(allUsers), keyPath.c_str(), nullptr, KEY_ALL_ACCESS);
  if (!key.Open(TRUE)) {
    errorText =
        StrFormat("Unable to open %s registry entry '%s': %s", allUsers ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER",
                  keyPath.c_str(), key.GetErrorText().c_str());
    ULOG(LOG_LEVEL_ERROR, "%s", errorText.c_str());
    return FALSE;
  }
  // An empty name together with an empty command asks for removal. Unregister gets here when the
  // saved entry is empty because the scheme had no handler before.
  if (!*Text(name) && !*Text(command)) {
    ULOG(LOG_LEVEL_INFO, "Removing all values.");
    // The protocol had no handler before: its key goes as a whole, so that
    // giving the protocol up leaves nothing behind.
    key.Close();
    // The key is deleted by name through its parent, which is why the classes key is opened here.
    CRegistry classes(Root(allUsers), "Software\\Classes", nullptr, KEY_ALL_ACCESS);
    if (!classes.Open(FALSE) || !classes.DeleteKeyAndSubKeys(Text(protocol))) {
      // A handler left half removed is no removal.
      errorText =
          StrFormat("Unable to remove the values of '%s' (%s)", keyPath.c_str(), classes.GetErrorText().c_str());
      ULOG(LOG_LEVEL_ERROR, "%s", errorText.c_str());
      return FALSE;
    }
    return TRUE;
  }
  if (!key.SetValue("", Text(name))) {
    errorText = StrFormat("Unable to set default registry value %s", key.GetErrorText().c_str());
    ULOG(LOG_LEVEL_ERROR, "%s", errorText.c_str());
    return FALSE;
  }
  // Windows recognises a URL scheme by the presence of this value, so it is written even when its
  // text is empty, as it is when Register calls.
  if (!key.SetValue("URL Protocol", Text(urlProtocol))) {
    errorText = StrFormat("Unable to set registry value %s %s", "URL Protocol", key.GetErrorText().c_str());
    ULOG(LOG_LEVEL_ERROR, "%s", errorText.c_str());
    return FALSE;
  }
  BOOL result = TRUE;
  const struct {
    std::string subKey;
    const char* value;
  } parts[] = {{"DefaultIcon", Text(icon)}, {StrFormat("shell\\%s\\command", Text(operation)), Text(command)}};
  // A failed part does not stop the other one; `errorText` then holds the last failure and the
  // result is FALSE. Values already written stay.
  for (const auto& part : parts) {
    std::unique_ptr<CRegistry> sub = key.OpenSubKey(part.subKey.c_str());
    if (!sub || !sub->IsOpen() || !sub->SetValue("", part.value)) {
      errorText = StrFormat("Unable to open sub registry entry '%s' : %s", part.subKey.c_str(),
                            sub ? sub->GetErrorText().c_str() : key.GetErrorText().c_str());
      ULOG(LOG_LEVEL_ERROR, "%s", errorText.c_str());
      result = FALSE;
    }
  }
  if (!result) return FALSE;
  ULOG(LOG_LEVEL_INFO, "Parameters succesfully set for '%s'.", Text(protocol));
  return TRUE;
}

BOOL CURLProtocolRegistering::Register(BOOL allUsers, const char* protocol, const char* programPath,
                                       const char* arguments, URLProtocolEntry& replaced, std::string& errorText,
                                       const char* operation) {
  ULOG(LOG_LEVEL_INFO, "Registering protocol '%s' (Operation:%s,AllUsers:%u)...", Text(protocol), Text(operation),
       static_cast<unsigned>(allUsers));
  // Asked before anything is written, as the answer decides whether `replaced` is filled. When the
  // program is already entered, `replaced` is left alone, so a second call does not save the
  // program's own entry as the one to restore.
  const BOOL registered = IsRegistered(allUsers, protocol, programPath, operation);
  ULOG(LOG_LEVEL_INFO, "Is protocol '%s' registered: %d", Text(protocol), registered);
  // Only the registry part depends on the answer; for the current user the desktop handler below
  // is installed on a repeated call as well.
  if (!registered) {
    // Must come before SetProtocolEntry, which overwrites the values saved here.
    GetProtocolEntry(allUsers, protocol, replaced, errorText, operation);
    const std::string name = StrFormat("URL:%s Protocol", Text(protocol));
    const std::string icon = StrFormat("%s,0", Text(programPath));
    // For "/opt/app" and "-x" this gives "/opt/app" -x "-@:%1" with the quotes included. The
    // doubled percent sign leaves %1, where Windows puts the URL, and the quotes keep a path or
    // URL with blanks in one piece.
    const std::string command = StrFormat("\"%s\" %s \"-@:%%1\"", Text(programPath), Text(arguments));
    if (!SetProtocolEntry(allUsers, protocol, name.c_str(), "", icon.c_str(), command.c_str(), errorText, operation)) {
      ULOG(LOG_LEVEL_ERROR, "Error while setting registry parameters for '%s' (%s)", Text(protocol), errorText.c_str());
      return FALSE;
    }
  }
  // The desktop's handler of the scheme, for the current user.
  if (!allUsers && !InstallDesktopUrlHandler(Text(protocol), Text(programPath), Text(arguments), errorText)) {
    ULOG(LOG_LEVEL_ERROR, "Error while setting the desktop handler of '%s' (%s)", Text(protocol), errorText.c_str());
    return FALSE;
  }
  if (!registered) ULOG(LOG_LEVEL_INFO, "Protocol '%s' succesfully registered.", Text(protocol));
  return TRUE;
}

BOOL CURLProtocolRegistering::Unregister(BOOL allUsers, const char* protocol, const char* programPath,
                                         const URLProtocolEntry& previous, std::string& errorText,
                                         const char* operation) {
  ULOG(LOG_LEVEL_INFO, "Unregistering protocol '%s' (Operation:%s,AllUsers:%u)...", Text(protocol), Text(operation),
       static_cast<unsigned>(allUsers));
  const BOOL registered = IsRegistered(allUsers, protocol, programPath, operation);
  ULOG(LOG_LEVEL_INFO, "Is protocol '%s' registered: %d", Text(protocol), registered);
  if (!allUsers && !RemoveDesktopUrlHandler(Text(protocol), Text(programPath), errorText)) {
    ULOG(LOG_LEVEL_ERROR, "Error while removing the desktop handler of '%s' (%s)", Text(protocol), errorText.c_str());
    return FALSE;
  }
  // The command found names another program, or there is none, so the registry is left as it is
  // and this counts as success. The desktop handler of the current user has been removed by then.
  if (!registered) return TRUE;
  // Puts the former handler back; with an empty name and command in `previous`, the same call
  // removes the whole key instead.
  if (!SetProtocolEntry(allUsers, protocol, previous.URLProtocolName.c_str(), previous.URLProtocol.c_str(),
                        previous.DefaultIcon.c_str(), previous.ShellOpenCommand.c_str(), errorText, operation)) {
    ULOG(LOG_LEVEL_ERROR, "Error while setting registry parameters for '%s' (%s)", Text(protocol), errorText.c_str());
    return FALSE;
  }
  ULOG(LOG_LEVEL_INFO, "Protocol '%s' succesfully unregistered.", Text(protocol));
  return TRUE;
}
