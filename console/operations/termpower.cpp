// Power, identity and remote control of terminals.
#include "console/operations/termpower.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <utility>

#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "commonlib/datetimeex.h"
#include "commonlib/process.h"
#include "commonlib/workdir.h"
#include "console/model/configobjects.h"
#include "console/model/shellquote.h"
#include "console/model/termenvironment.h"
#include "console/model/termoperations.h"
#include "console/model/vncsession.h"
#include "console/operations/operationcontext.h"
#include "console/operations/operationframe.h"
#include "console/operations/sshproxysettings.h"
#include "console/operations/termcommand.h"
#include "console/operations/termconnection.h"
#include "console/operations/vncrelay.h"
#include "logging/logfactory.h"

namespace {

// The shell reports the status of its last command, here the echo, so a failure of pkg itself does
// not show in the status of the line.
constexpr const char* kVNCServerStartCommand = "pkg vncserv start>/dev/null 2>&1;echo 0";
// The fallback text is compared literally in ParseQelUSBDevices, so the two must stay identical.
constexpr const char* kUSBListCommand = R"([ -x /usr/bin/qelusb ] && /usr/bin/qelusb || echo "No QelUSB")";

// The attribute lets the compiler check the arguments from the third parameter on against the
// format in the second.
void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Log(int level, const char* format, ...) {
  CLogger* log = TerminalOperationsLogger();
  // Without a logger, or with the level switched off, the call returns before any formatting is
  // done.
  if (log == nullptr || !log->IsEnabledFor(level)) return;
  va_list args;
  va_start(args, format);
  log->LogFormatV(level, format, args);
  va_end(args);
}

// Starts a command worker for a fire-and-forget action and clears the
// terminal's status. The status is cleared first: once the worker runs it
// owns the Queued and Busy bits, and clearing after the start could wipe
// them (and the tree the worker may read). A terminal that is already taken
// by another operation is left alone; its operation goes on.
void StartActionWorker(CConfigurationTerminal& terminal, const std::string& command, bool agentCommand) {
  if (terminal.HasStatusBit(STATUS_BIT_BUSY) || terminal.HasStatusBit(STATUS_BIT_QUEUED)) {
    Log(LOG_LEVEL_WARN, "'%s' is busy: '%s' not started", terminal.GetDisplayLabel().c_str(), command.c_str());
    return;
  }
  terminal.ResetStatus();
  // The flag selects one of two ways to start the worker; among the callers here only
  // RebootWindows asks for the first. A failed start is logged but not handed back, so the callers
  // still return 1.
  const int started = agentCommand ? terminal.StartExecCommand(command) : terminal.StartExecCommandQuiet(command);
  if (!started) {
    Log(LOG_LEVEL_WARN, "'%s': '%s' could not be started", terminal.GetDisplayLabel().c_str(), command.c_str());
  }
}

// The alphabet of crypt salts and hashes. It has no colon and no quote, which matters when the
// hash is put into a shadow line inside single quotes.
bool IsCryptChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '/';
}

// The padding sign is left out on purpose of position: IsSSHPublicKeyLine counts it separately,
// since it may stand only at the end.
bool IsBase64Char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Puts a transport's error text and detail into the terminal's error texts
// as they are: the error bit and the restart-after flag stay as they were.
void StoreErrorTexts(CConfigurationTerminal& terminal, const std::string& text, const std::string& detail) {
  const bool hadError = terminal.HasStatusBit(STATUS_BIT_ERROR);
  const DWORD restart = terminal.m_operationArgument.load();
  terminal.SetError(text.c_str());
  terminal.SetErrorDetail(detail);
  // The bit is cleared only if it was clear on entry, so an earlier error stays flagged while its
  // texts are replaced.
  if (!hadError) terminal.SetStatusBit(STATUS_BIT_ERROR, 0);
  terminal.m_operationArgument = restart;
}

// Runs a synchronous form on a worker thread of its own.
bool StartOnWorker(std::function<void()> body, std::string* errorText) {
  // True says only that the thread was started. What the body achieves has to be reported by the
  // body itself, and errorText is written here only when no thread could be started.
  std::string error;
  if (StartWorkerThread(std::move(body), &error)) return true;
  SetErrorText(errorText, error);
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Identity

BOOL UpdateIdentFromScan(CConfigurationTerminal& terminal, const CConfigurationTerminal& other) {
  // Taken before any field is changed, so all the warnings below name the terminal by its old
  // label.
  const std::string label = terminal.GetDisplayLabel();
  // All comparisons are made before the copying below, which would make both sides equal and hide
  // the change.
  const bool ipChanged = terminal.m_ip1 != other.m_ip1;
  const bool netmaskChanged = terminal.m_netmask1 != other.m_netmask1;
  const bool portChanged = terminal.m_port != other.m_port;
  const bool typeChanged = terminal.m_modelId != other.m_modelId || terminal.m_osMajor != other.m_osMajor ||
                           terminal.m_osMinor != other.m_osMinor;
  const bool configToSendChanged = terminal.m_configToSend != other.m_configToSend;
  const bool heartbeatChanged = terminal.m_lastHeartbeat != other.m_lastHeartbeat;

  if (ipChanged) {
    Log(LOG_LEVEL_WARN, "'%s' terminal, IP address has changed %s --> %s.", label.c_str(), terminal.m_ip1.c_str(),
        other.m_ip1.c_str());
  }
  if (netmaskChanged) {
    Log(LOG_LEVEL_WARN, "'%s' terminal, IP netmask has changed %s --> %s.", label.c_str(), terminal.m_netmask1.c_str(),
        other.m_netmask1.c_str());
  }
  if (portChanged) {
    Log(LOG_LEVEL_WARN, "'%s' terminal, Comm. port has changed %d --> %d.", label.c_str(),
        static_cast<int>(terminal.m_port), static_cast<int>(other.m_port));
  }
  if (typeChanged) {
    Log(LOG_LEVEL_WARN, "'%s' terminal, type has changed %s --> %s, version %d.%d --> %d.%d.", label.c_str(),
        GetTerminalModelName(terminal.m_modelId).c_str(), GetTerminalModelName(other.m_modelId).c_str(),
        terminal.m_osMajor, terminal.m_osMinor, other.m_osMajor, other.m_osMinor);
  }

  terminal.m_ip1 = other.m_ip1;
  terminal.m_connectAddress = other.m_connectAddress;
  terminal.m_netmask1 = other.m_netmask1;
  terminal.m_port = other.m_port;
  // The scanned port becomes both the current and the configured port, so a configured port that
  // differed is overwritten.
  terminal.m_configuredPort = other.m_port;
  terminal.m_modelId = other.m_modelId;
  terminal.m_osMajor = other.m_osMajor;
  terminal.m_osMinor = other.m_osMinor;
  terminal.m_serialNumber = other.m_serialNumber;
  terminal.m_sessionKeyFile = other.m_sessionKeyFile;
  terminal.m_configToSend = other.m_configToSend;
  terminal.m_lastConfigUpdate = other.m_lastConfigUpdate;
  terminal.m_serverLastConfigMessage = other.m_serverLastConfigMessage;
  terminal.m_rebootAfter = other.m_rebootAfter;
  terminal.m_lastHeartbeat = other.m_lastHeartbeat;
  terminal.m_creationDate = other.m_creationDate;
  terminal.m_lastUpdate = other.m_lastUpdate;

  // A name containing "Terminal-" is rebuilt from the address, which is why this follows the
  // copying of the address fields. The name from the scan still wins further down if it differs
  // from the rebuilt one.
  if (terminal.GetName().find("Terminal-") != std::string::npos) {
    terminal.SetName(StrFormat("Terminal-%s", terminal.GetActiveIPAddress().c_str()));
  }

  // Only these differences count as a change. The connect address, serial number, session key
  // file, reboot setting and the dates other than the heartbeat are copied without affecting the
  // result.
  BOOL result = (ipChanged || netmaskChanged || portChanged || typeChanged || configToSendChanged || heartbeatChanged)
                    ? TRUE
                    : FALSE;
  if (other.m_templateName != terminal.m_templateName) {
    terminal.m_templateName = other.m_templateName;
    result = TRUE;
  }
  if (other.GetName() != terminal.GetName()) {
    terminal.SetName(other.GetName());
    result = TRUE;
    // Both branches set the bit, so every TRUE result comes with STATUS_BIT_SYS_CHANGED. The bit
    // is not cleared here when nothing changed.
    terminal.SetStatusBit(STATUS_BIT_SYS_CHANGED, 1);
  } else if (result) {
    terminal.SetStatusBit(STATUS_BIT_SYS_CHANGED, 1);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Power

int Shutdown(COperationContext& context, CConfigurationTerminal& terminal, int synchronous,
             std::string* /*errorText*/) {
  Log(LOG_LEVEL_INFO, "Shutting down terminal '%s'...", terminal.GetDisplayLabel().c_str());
  // Clears the restart-after flag, so a value left by an earlier operation does not outlive this
  // request.
  terminal.m_operationArgument = 0;
  if (synchronous) {
    CStringArray discarded;
    // The result is not looked at, and the reset that follows clears the status the command left
    // behind. The function returns 1 on both paths, so it tells that the request was made, not
    // that the terminal went down.
    ThreadExecCommand(context, terminal, "poweroff", &discarded, nullptr);
    terminal.ResetStatus();
  } else {
    StartActionWorker(terminal, "poweroff", false);
  }
  return 1;
}

int Reboot(COperationContext& context, CConfigurationTerminal& terminal, int synchronous, std::string* /*errorText*/) {
  Log(LOG_LEVEL_INFO, "Rebooting terminal '%s' (synchronous:%d).", terminal.GetDisplayLabel().c_str(), synchronous);
  terminal.m_operationArgument = 0;
  // The synchronous path blocks the caller until the command returns. The other path hands it to a
  // worker and does nothing if the terminal is busy or queued.
  if (synchronous) {
    CStringArray discarded;
    ThreadExecCommand(context, terminal, "reboot", &discarded, nullptr);
    terminal.ResetStatus();
  } else {
    StartActionWorker(terminal, "reboot", false);
  }
  return 1;
}

int RebootWindows(CConfigurationTerminal& terminal, std::string* /*errorText*/) {
  Log(LOG_LEVEL_INFO, "Rebooting terminal '%s'...", terminal.GetDisplayLabel().c_str());
  terminal.m_operationArgument = 0;
  // This word is passed on as an agent command and is not a shell command like the "reboot" used
  // in Reboot.
  StartActionWorker(terminal, "_reboot_", true);
  return 1;
}

std::string GetFactoryResetCommand(int osMajor) {
  // Below major version 5 the configuration is a single image file; from 5 on it is a file under
  // /config, and the configuration is locked again before the restart. Version 4 takes the first
  // form and version 5 the second.
  return osMajor < 5 ? "config unlock;rm /mnt/config.img;reboot"
                     : "config unlock;rm /config/configuration;config lock;reboot";
}

int ResetToFactorySettings(CConfigurationTerminal& terminal, std::string* /*errorText*/) {
  Log(LOG_LEVEL_INFO, "Reloading factory settings for '%s'...", terminal.GetName().c_str());
  terminal.m_operationArgument = 0;
  // The reset command ends in a reboot, so it runs on a worker without an answer being awaited. It
  // is skipped with a log entry when the terminal is already busy or queued.
  StartActionWorker(terminal, GetFactoryResetCommand(terminal.m_osMajor), false);
  return 1;
}

// ---------------------------------------------------------------------------
// Remote control and the USB list

BOOL StartVNCServer(COperationContext& context, CConfigurationTerminal& terminal, std::string* errorText) {
  // Other terminal types are refused before anything is sent.
  if (terminal.GetType() != CONFIG_TYPE_TERMINAL_LINUX) {
    SetErrorText(errorText, "Not a linux terminal");
    Log(LOG_LEVEL_ERROR, "%s is not a linux terminal", terminal.GetDisplayLabel().c_str());
    return FALSE;
  }
  CStringArray discarded;
  if (ThreadExecCommand(context, terminal, kVNCServerStartCommand, &discarded, nullptr)) return TRUE;
  // The command is run without an error string of its own, so the reason is read back from the
  // terminal's stored error text.
  SetErrorText(errorText, terminal.GetErrorText());
  return FALSE;
}

namespace {

// Starts the relay to the session's VNC proxy or gateway, for the terminal's
// "host:port"; its local port, 0 with the error text.
std::uint16_t StartRepeaterRelay(COperationContext& context, CConfigurationTerminal& terminal,
                                 const CVNCSessionRoute& route, std::string* errorText) {
  const std::string label = terminal.GetDisplayLabel();
  std::string text;
  CVncRelays* relays = context.VncRelays();
  // Assigned inside the condition below, and valid only in the branches after it.
  unsigned long repeaterPort = 0;
  // The order of the tests matters. The length and digit checks come before std::stoul, so it can
  // neither throw nor overflow: five digits give at most 99999. "70000" passes both checks and is
  // then refused as above 65535, and "0" is refused as well.
  if (route.proxyHost.empty()) {
    text = StrFormat("no VNC proxy or gateway address is set for %s", label.c_str());
  } else if (route.proxyPort.empty() || route.proxyPort.size() > 5 ||
             route.proxyPort.find_first_not_of("0123456789") != std::string::npos ||
             (repeaterPort = std::stoul(route.proxyPort)) == 0 || repeaterPort > 65535) {
    text = StrFormat("invalid VNC proxy or gateway port '%s' for %s", route.proxyPort.c_str(), label.c_str());
  } else if (relays == nullptr) {
    text = "the VNC relay is not available";
  } else {
    // The relay connects to the repeater, while the terminal's own "host:port" is handed over as
    // the target to ask it for.
    const std::uint16_t port =
        relays->Start(route.proxyHost, static_cast<std::uint16_t>(repeaterPort), route.host + ":" + route.port, &text);
    // Port 0 means the relay did not start; control then falls through to the common error end
    // with the text that Start was given to fill.
    if (port != 0) {
      Log(LOG_LEVEL_INFO, "Remote control of '%s' goes through the VNC relay 127.0.0.1:%u to %s:%s", label.c_str(),
          unsigned{port}, route.proxyHost.c_str(), route.proxyPort.c_str());
      return port;
    }
  }
  SetErrorText(errorText, text);
  Log(LOG_LEVEL_ERROR, "%s", text.c_str());
  return 0;
}

}  // namespace

// The steps run in a fixed order: start the server on the terminal, choose the route, open a relay
// if needed, write the session file, start the viewer. Each failure ends the sequence with an
// error text, and once the session file exists, each failing path removes it.
bool TakeRemoteControl(COperationContext& context, CConfigurationTerminal& terminal, std::string* errorText) {
  const std::string label = terminal.GetDisplayLabel();
  Log(LOG_LEVEL_INFO, "Trying to get remote control on '%s'...", label.c_str());
  terminal.CreateTerminalDirs();
  if (!StartVNCServer(context, terminal, errorText)) return false;

  const CSSHProxySettings settings = GetSSHProxySettings();
  const CVNCSessionProxies proxies{settings.vncProxyHost, settings.vncProxyPort, settings.gatewayHost,
                                   settings.gatewayPort};
  CVNCSessionRoute route = GetVNCSessionRoute(terminal, proxies);
  if (route.usesProxy) {
    // The viewer cannot speak to a VNC repeater: it connects to our relay on
    // 127.0.0.1, which opens the repeater's session for it.
    const std::uint16_t port = StartRepeaterRelay(context, terminal, route, errorText);
    if (port == 0) return false;
    // The whole route is replaced, not just host and port, so that no proxy field of the old route
    // reaches the session file.
    route = CVNCSessionRoute{};
    route.host = "127.0.0.1";
    route.port = std::to_string(port);
  }
  const std::string session = SaveVNCSessionForRoute(terminal, route);
  // An empty path is the sign that no session file was written, so there is nothing to remove
  // here.
  if (session.empty()) {
    SetErrorText(errorText, StrFormat("unable to write the VNC session file of %s", label.c_str()));
    Log(LOG_LEVEL_ERROR, "Unable to write the VNC session file of '%s'", label.c_str());
    return false;
  }
  // The path is placed between double quotes in the command line below, and a quote inside it
  // would end the argument early.
  if (session.find('"') != std::string::npos) {
    unlink(session.c_str());
    const std::string text = StrFormat("unusable VNC session file path '%s'", session.c_str());
    SetErrorText(errorText, text);
    Log(LOG_LEVEL_ERROR, "%s", text.c_str());
    return false;
  }

  std::string tool = GetVncToolPath();
  // Quoted only when the path has a blank, which would otherwise split it into two arguments:
  // /opt/my tool becomes "/opt/my tool".
  if (tool.find_first_of(" \t") != std::string::npos) tool = "\"" + tool + "\"";
  const std::string command = StrFormat("%s /config \"%s\"", tool.c_str(), session.c_str());
  Log(LOG_LEVEL_INFO, "Executing remote command '%s' on '%s'...", command.c_str(), label.c_str());
  const std::string folder = terminal.GetTerminalDir();
  // On success the session file stays in place, because the viewer was given its path and reads it
  // on its own.
  if (RunCommandLine(command, folder.c_str(), FALSE, SW_SHOWNORMAL, nullptr)) {
    Log(LOG_LEVEL_INFO, "Remote command has been succesfully executed on '%s'", label.c_str());
    return true;
  }
  // Must be read before the unlink below, which could replace the last error.
  const std::string reason = GetLastErrorText();
  // No viewer took the file over: it holds the password, so it goes.
  unlink(session.c_str());
  SetErrorText(errorText,
               StrFormat("unable to execute '%s' on %s (%s)", command.c_str(), label.c_str(), reason.c_str()));
  return false;
}

void ParseQelUSBDevices(const CStringArray& lines, CStringArray& devices) {
  devices.clear();
  // Both an empty answer and the lone fallback text of kUSBListCommand mean no devices. This also
  // keeps begin() + 1 below from being formed on an empty list.
  if (lines.empty() || (lines.size() == 1 && lines[0] == "No QelUSB")) return;
  // The first line is not a device and is dropped: three lines give two devices, and a single line
  // gives none.
  devices.assign(lines.begin() + 1, lines.end());
}

bool GetQelUSBDevices(COperationContext& context, CConfigurationTerminal& terminal, CStringArray& devices) {
  devices.clear();
  CStringArray lines;
  // On failure the list stays empty, so the return value is what separates a failed command from a
  // terminal without devices.
  if (!ThreadExecCommand(context, terminal, kUSBListCommand, &lines, nullptr)) return false;
  ParseQelUSBDevices(lines, devices);
  return true;
}

// ---------------------------------------------------------------------------
// Operations the console does not call

bool IsCryptPasswordHash(const std::string& hash) {
  // The traditional form has 13 characters, two of salt and eleven of hash, with no separators.
  if (hash.size() == 13) {
    for (char c : hash) {
      if (!IsCryptChar(c)) return false;
    }
    return true;
  }
  // "$id$[param$]salt$hash": at least the id, the salt and the hash.
  if (hash.size() < 4 || hash[0] != '$') return false;
  int fields = 0;
  size_t start = 1;
  // Running up to and including size() makes a trailing separator yield an empty field, which is
  // refused. "$6$ab$cd" gives the fields 6, ab and cd, then start becomes 9, past the size of 8,
  // and the count is 3.
  while (start <= hash.size()) {
    size_t end = hash.find('$', start);
    if (end == std::string::npos) end = hash.size();
    if (end == start) return false;
    for (size_t i = start; i < end; ++i) {
      // The equals sign is allowed for parameters such as "rounds=5000". Colons, quotes, blanks
      // and line ends are all refused, so the value cannot leave its field in the shadow line.
      if (!IsCryptChar(hash[i]) && hash[i] != '=') return false;
    }
    ++fields;
    start = end + 1;
  }
  return fields >= 3;
}

// Accepts a key type, one space, base64 data and an optional comment. The type must come first: in
// a line that begins with "no-pty ssh-rsa", the second word is read as the data and fails the
// checks.
bool IsSSHPublicKeyLine(const std::string& line) {
  const size_t typeEnd = line.find(' ');
  if (typeEnd == std::string::npos || typeEnd == 0) return false;
  for (size_t i = 0; i < typeEnd; ++i) {
    const char c = line[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '@')) return false;
  }
  // Without a comment, find returns npos and the minimum turns that into the end of the line. In
  // "ssh-rsa AAAA... me" typeEnd is 7, so the data starts at index 8.
  const size_t dataEnd = std::min(line.find(' ', typeEnd + 1), line.size());
  const std::string data = line.substr(typeEnd + 1, dataEnd - typeEnd - 1);
  size_t pad = 0;
  while (pad < data.size() && data[data.size() - 1 - pad] == '=') ++pad;
  // Base64 data never needs more than two padding signs. One standing anywhere but at the end is
  // not counted in pad and fails the character check below.
  if (data.size() < 16 || pad > 2) return false;
  for (size_t i = 0; i + pad < data.size(); ++i) {
    if (!IsBase64Char(data[i])) return false;
  }
  // The comment part may hold any text except control characters. A line end here would put a
  // second line into the authorized keys file.
  for (size_t i = dataEnd; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// Only hexadecimal digits pass, so UpdateAuthorizedKeys can put the text into a quoted grep
// pattern without escaping.
bool IsMD5Checksum(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!IsHexDigit(c)) return false;
  }
  return true;
}

// Writes the new root line to /config/shadow, then rebuilds /etc/shadow from that line followed by
// the existing entries without root, so only one root entry remains. A date of 1 January 1971 is
// written as day 365.
BOOL WriteRootShadowEntry(COperationContext& context, CConfigurationTerminal& terminal, const std::string& passwordHash,
                          const CDateTimeEx& date) {
  // The hash goes unescaped between single quotes and colons, so this check must stay ahead of the
  // building of the command.
  if (!IsCryptPasswordHash(passwordHash)) {
    terminal.SetError("the root password hash is not a crypt hash; the shadow entry is not written");
    return FALSE;
  }
  // The shadow file counts the last change in days since 1970.
  const std::string command =
      StrFormat("config unlock; echo 'root:%s:%u:0:99999:7:::'>%s/shadow; config lock;", passwordHash.c_str(),
                static_cast<unsigned>(date.GetDaysSince1970()), "/config") +
      "sed '/^root:/d' /etc/shadow > /tmp/shadow_wo_root;" + "cat /config/shadow /tmp/shadow_wo_root > /etc/shadow;";
  CStringArray discarded;
  // Has to be a named local: it then lives until the command below has returned, and the context
  // knows the hash as a secret for that whole time.
  const CScopedCommandSecret hidden(context, passwordHash);
  return ThreadExecCommand(context, terminal, command, &discarded, nullptr);
}

BOOL UpdateSSHInfosFile(COperationContext& context, CConfigurationTerminal& terminal, const std::string& request,
                        const std::string& text) {
  Log(LOG_LEVEL_INFO, "Updating 'sshinfos' for '%s' (req:%s)", terminal.GetDisplayLabel().c_str(), request.c_str());
  // The explicit length of 3 includes the NUL character, at which a plain string literal would
  // end.
  if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
    terminal.SetError("the 'sshinfos' text must be one line; the file is not sent");
    return FALSE;
  }
  terminal.CreateTerminalDirs();
  // The quotes around the text are already in the format, so QuoteForShell supplies only what goes
  // between them. The steps are joined with &&, so a failed unlock or write makes the whole line
  // fail.
  const std::string command =
      StrFormat("config unlock && echo '%s'>/config/sshinfos && config lock", QuoteForShell(text).c_str());
  std::string errorText, errorDetail;
  if (!ExecuteTerminalCommand(context, terminal, errorText, errorDetail, command.c_str())) {
    // Goes through the helper because a failure here should leave only its texts on the terminal,
    // not a new error state.
    StoreErrorTexts(terminal, errorText, errorDetail);
    return FALSE;
  }
  Log(LOG_LEVEL_INFO, "'sshinfos' file sent succesfully to '%s'.", terminal.GetDisplayLabel().c_str());
  return TRUE;
}

BOOL UpdateAuthorizedKeys(COperationContext& context, CConfigurationTerminal& terminal, const std::string& keyLine,
                          const CStringArray& checksumsToRemove, std::string* errorText) {
  // An empty key line is valid and means that keys are only removed. The key and all checksums are
  // checked before the command is built, so one bad item leaves the file untouched.
  if (!keyLine.empty() && !IsSSHPublicKeyLine(keyLine)) {
    SetErrorText(errorText, "the key to add is not one ssh public key line; the authorized keys are not changed");
    return FALSE;
  }
  for (const std::string& checksum : checksumsToRemove) {
    if (!IsMD5Checksum(checksum)) {
      SetErrorText(errorText, StrFormat("'%s' is not a key checksum (32 hexadecimal digits); the authorized keys are "
                                        "not changed",
                                        ShortenText(checksum).c_str()));
      return FALSE;
    }
  }
  std::string command = "config unlock;";
  // The checksum list is built anew for each checksum, because deleting a line shifts the numbers
  // of those after it. Each key's second field is hashed without a line end, one result per line,
  // and the line number of the match is used as the line to delete. If the second of three keys
  // matches, lineindex is 2 and sed runs "2d". At most one line is removed per checksum.
  for (const std::string& checksum : checksumsToRemove) {
    command += "keys_md5_file=/tmp/keys_md5_file;";
    // The list is written by appending, so a file left from before would shift the line numbers.
    command += "if [ -f $keys_md5_file ]; then rm $keys_md5_file; fi;";
    command +=
        "for line in `cat /config/authorized_keys | awk -F' ' '{ print $2 }'`; do sshkey_md5=`echo -n $line | md5sum "
        "| awk -F' ' '{ print $1 }'`; echo $sshkey_md5>>$keys_md5_file; done;";
    command += "lineindex=`grep -n '";
    command += checksum;
    command += "' $keys_md5_file | awk -F':' '{ print $1 }' | head -1`;";
    // The braces are needed: without them the shell would read the variable name as lineindexd. An
    // empty lineindex means no match, and sed is not run.
    command += R"(if [ ! -z $lineindex ]; then sed -i "${lineindex}d" /config/authorized_keys; fi;)";
    command += "rm $keys_md5_file;";
  }
  // Added after the removals, so a key whose checksum is also in the list ends up present, as the
  // last line.
  if (!keyLine.empty()) command += "echo '" + QuoteForShell(keyLine) + "'>>/config/authorized_keys;";
  command += "config lock;";
  const bool ok = WithTerminalErrorDetail(terminal, errorText, [&](std::string& error, std::string& detail) {
    return ExecuteTerminalCommand(context, terminal, error, detail, command.c_str());
  });
  return ok ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// The synchronous forms on a worker

bool StartTakeRemoteControl(IOperationServices* services, CConfigurationTerminal& terminal, TerminalActionDone done,
                            std::string* errorText) {
  // The worker keeps the services pointer and a reference to the terminal, so both must outlive
  // it. The callback runs on the worker thread, and errorText is not captured: it reports only a
  // failed start, while the operation's own error goes to the callback.
  return StartOnWorker(
      [services, &terminal, done = std::move(done)] {
        COperationContext context(services);
        std::string error;
        const bool ok = TakeRemoteControl(context, terminal, &error);
        if (done) done(ok, error);
      },
      errorText);
}

bool StartGetQelUSBDevices(IOperationServices* services, CConfigurationTerminal& terminal, TerminalUSBDevicesDone done,
                           std::string* errorText) {
  return StartOnWorker(
      [services, &terminal, done = std::move(done)] {
        COperationContext context(services);
        CStringArray devices;
        const bool ok = GetQelUSBDevices(context, terminal, devices);
        // GetQelUSBDevices has no error parameter, so on failure the text is taken from the
        // terminal.
        if (done) done(ok, devices, ok ? std::string() : terminal.GetErrorText());
      },
      errorText);
}

bool StartRebootSynchronous(IOperationServices* services, CConfigurationTerminal& terminal, TerminalActionDone done,
                            std::string* errorText) {
  return StartOnWorker(
      [services, &terminal, done = std::move(done)] {
        COperationContext context(services);
        std::string error;
        // Reboot returns 1 on both of its paths and leaves the error text alone, so the callback
        // tells that the attempt is over, not that the terminal restarted.
        const bool ok = Reboot(context, terminal, 1, &error) != 0;
        if (done) done(ok, error);
      },
      errorText);
}

bool StartShutdown(IOperationServices* services, CConfigurationTerminal& terminal, TerminalActionDone done,
                   std::string* errorText) {
  return StartOnWorker(
      [services, &terminal, done = std::move(done)] {
        COperationContext context(services);
        std::string error;
        // The synchronous form is used because this already runs on a worker: the caller is not
        // held up, and the callback comes only after the command has returned.
        const bool ok = Shutdown(context, terminal, 1, &error) != 0;
        if (done) done(ok, error);
      },
      errorText);
}
