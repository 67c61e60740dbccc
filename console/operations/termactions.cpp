/*
 * Carries out single actions on a terminal: shows a message, sets the clock, restores default
 * settings or sends one file. The message and clock commands are built as shell text and pass
 * through RunOrStart, which picks between running now and handing over to the worker. File sends
 * meet in QueueOneFile, which checks the target path, fills the terminal's shared queue and starts
 * the put. The package and address helpers at the end only change data in memory and send nothing.
 */
#include "console/operations/termactions.h"

#include <algorithm>

#include "commonlib/base/errortext.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/datetimeex.h"
#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/model/shellquote.h"
#include "console/model/terminallog.h"
#include "console/model/termoperations.h"
#include "console/operations/operationframe.h"
#include "console/operations/privatefile.h"
#include "logging/logfactory.h"

namespace {

constexpr UINT kCloseLabel = 15;

// The command run at once with the wait flag (output discarded), else by
// the quiet command worker.
int RunOrStart(COperationContext& context, CConfigurationTerminal& terminal, const std::string& command, int wait) {
  // The waiting path reduces the outcome to 1 or 0, while the other path passes on whatever the
  // worker's start returned.
  if (wait) {
    CStringArray output;
    return ThreadExecCommand(context, terminal, command, &output, nullptr) ? 1 : 0;
  }
  return terminal.StartExecCommandQuiet(command);
}

// Returns 0 both for a refused path and for a busy terminal, but only the refused path sets an
// error text.
int QueueOneFile(CConfigurationTerminalLinux& terminal, std::string* errorText, const std::string& localFile,
                 const std::string& remote) {
  if (!IsSafeTerminalPath(remote)) {
    SetAndLogErrorText(errorText, StrFormat("invalid terminal path '%s'", remote.c_str()));
    return 0;
  }
  // The list belongs to the worker while the terminal is busy: a refused
  // start must not change what a running put is reading.
  if (terminal.GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) return 0;
  // Entries left from an earlier put are dropped, so this start covers just the one file, written
  // as "local|remote".
  terminal.m_queuedFiles.clear();
  terminal.m_queuedFiles.push_back(StrFormat("%s|%s", localFile.c_str(), remote.c_str()));
  return terminal.StartPutFiles();
}

}  // namespace

// The ":0" after the label makes xmessage exit with 0 when the button is pressed. The final "&"
// leaves the window in the background, so even a waiting caller gets control back before the user
// closes it.
std::string BuildTextMessageCommand(const std::string& buttonText) {
  return StrFormat("export DISPLAY=unix:0;xmessage -center -buttons '%s:0' -file %s 1>/dev/null 2>&1&",
                   QuoteForShell(buttonText).c_str(), kTextMessageTerminalPath);
}

// The message travels as a file that xmessage reads, so its text never becomes part of the shell
// command; only the button label does, and that is quoted.
int SendTextMessage(COperationContext& context, CConfigurationTerminalLinux& terminal, std::string* errorText,
                    const std::string& message, int wait) {
  CLogger* log = TerminalOperationsLogger();
  if (LogEnabled(log, LOG_LEVEL_INFO))
    log->InfoFormat("Sending message '%s' to '%s'...", message.c_str(), terminal.GetDisplayLabel().c_str());
  // The message file is written into the terminal's own folder, so the folders are created first.
  terminal.CreateTerminalDirs();
  const std::string local = MakePath(terminal.GetTerminalDir(), "xmessage.txt");
  std::string error;
  if (!WritePrivateFile(local, message, false, error)) {
    SetAndLogErrorText(errorText, StrFormat("Unable to create message file '%s' (%s)", local.c_str(), error.c_str()));
    return 0;
  }
  // Must be listed before the command starts, because the command reads this file on the terminal.
  terminal.m_filesBeforeCommand.push_back(StrFormat("%s|%s", local.c_str(), kTextMessageTerminalPath));
  return RunOrStart(context, terminal, BuildTextMessageCommand(TextMessageButtonText()), wait);
}

std::string TextMessageButtonText() {
  const WORD language = GetInterfaceLanguage();
  std::string button = GetLabelText(language, 0, kCloseLabel);
  // Without a label text the button would have no caption, so a built-in word stands in: "Fermer"
  // for language 12, "Close" for the others.
  if (button.empty()) button = language == 12 ? "Fermer" : "Close";
  return button;
}

std::string BuildSetDateTimeCommand(const CDateTimeEx& when, int osMajor) {
  SYSTEMTIME st;
  when.GetSystemTime(st);
  // The digits are month, day, hour, minute, year and seconds: 5 March 2024 14:07:09 gives
  // 030514072024.09. From major version 5 on they are set as UTC and copied to the hardware clock.
  // Older systems take them as local time first, and the last step reads the hardware clock back
  // as UTC, so the order of the three commands matters.
  const char* format = osMajor >= 5 ? "date %02u%02u%02u%02u%04u.%02u --utc;hwclock --utc --systohc"
                                    : "date %02u%02u%02u%02u%04u.%02u;hwclock --systohc;hwclock --utc --hctosys";
  return StrFormat(format, unsigned{st.wMonth}, unsigned{st.wDay}, unsigned{st.wHour}, unsigned{st.wMinute},
                   unsigned{st.wYear}, unsigned{st.wSecond});
}

int SetDateTime(COperationContext& context, CConfigurationTerminal& terminal, const CDateTimeEx& when, int wait) {
  CLogger* log = TerminalOperationsLogger();
  if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("Setting date/time '%s'...", when.Format(0).c_str());
  const std::string command = BuildSetDateTimeCommand(when, terminal.m_osMajor);
  if (LogEnabled(log, LOG_LEVEL_DEBUG)) log->DebugFormat("Set Date/time command: '%s'", command.c_str());
  return RunOrStart(context, terminal, command, wait);
}

int SetDateTimeNow(COperationContext& context, CConfigurationTerminal& terminal, int wait) {
  CDateTimeEx now;
  // The time has to be in UTC, as the command built from it treats the digits that way.
  now.SetNowUtc();
  return SetDateTime(context, terminal, now, wait);
}

int SetDefaultSettings(CConfigurationTerminal& terminal) {
  terminal.m_rebootAfter = 0;
  terminal.StartExecCommandQuiet("config setdefaults");
  return 1;
}

int QueueConfigArchive(CConfigurationTerminalLinux& terminal, std::string* errorText, const std::string& localFile) {
  // The target name is fixed, whatever the local archive is called.
  return QueueOneFile(terminal, errorText, localFile, StrFormat("%s/%s", "/mnt", "config.tgz"));
}

int QueueVPNCertificateFile(CConfigurationTerminalLinux& terminal, std::string* errorText,
                            const std::string& localFile) {
  // Only the last part of the local path is kept and must be a bare name, so it cannot lead out of
  // the target folder. On a new generation terminal "client.crt" goes to
  // "/config/cert/vpn/client.crt", otherwise to "/config/client.crt".
  const std::string name = GetPathPart(localFile, PATHPART_FILENAME);
  if (!IsBareFileName(name)) {
    SetAndLogErrorText(errorText, StrFormat("invalid file name '%s'", name.c_str()));
    return 0;
  }
  const char* folder = terminal.m_newGeneration ? "/config/cert/vpn" : "/config";
  return QueueOneFile(terminal, errorText, localFile, StrFormat("%s/%s", folder, name.c_str()));
}

int SendSSHInfosFile(CConfigurationTerminalLinux& terminal, std::string* errorText, const std::string& localFile) {
  CLogger* log = TerminalOperationsLogger();
  if (LogEnabled(log, LOG_LEVEL_INFO))
    log->InfoFormat("Sending SSH infos file to %s...", terminal.GetDisplayLabel().c_str());
  const std::string name = GetPathPart(localFile, PATHPART_FILENAME);
  // Stays 0 when the name is refused, so that outcome reaches the closing log line too.
  int result = 0;
  if (!IsBareFileName(name))
    SetAndLogErrorText(errorText, StrFormat("invalid file name '%s'", name.c_str()));
  else
    result = QueueOneFile(terminal, errorText, localFile, StrFormat("%s/%s", "/config", name.c_str()));
  if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("Send SSH infos return %d", result);
  return result;
}

// A name is kept when it equals, with case, a package's file name up to the first dot: "viewer"
// matches "viewer.1.2.pkg", but "viewer.1" does not. File names without a dot, or starting with
// one, match nothing. The order of the kept names does not change, and a terminal without packages
// empties the list.
void KeepKnownPackages(const CConfigurationTerminalLinux& terminal, CStringArray& names) {
  auto known = [&](const std::string& name) {
    for (const CTermPackage& p : terminal.m_packages) {
      const size_t dot = p.m_fileName.find('.');
      if (dot == std::string::npos || dot == 0) continue;
      if (p.m_fileName.compare(0, dot, name) == 0 && name.size() == dot) return true;
    }
    return false;
  };
  names.erase(std::remove_if(names.begin(), names.end(), [&](const std::string& n) { return !known(n); }), names.end());
}

void MarkPackagesFromLists(CConfigurationTerminalLinux& terminal, const CStringArray& preloaded,
                           const CStringArray& loaded) {
  auto holds = [](const CStringArray& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  // Both flags are rewritten for every package, so a package absent from a list loses its old
  // mark. The match is on the whole package name here, not on the file name.
  for (CTermPackage& p : terminal.m_packages) {
    p.m_preloaded = holds(preloaded, p.m_packageName) ? 1 : 0;
    p.m_loaded = holds(loaded, p.m_packageName) ? 1 : 0;
  }
}

// A null text clears the name, since a std::string must not be assigned from a null pointer.
void SetTemplateName(CConfigurationTerminal& terminal, const char* text) { terminal.m_templateName = text ? text : ""; }

// The returned reference is the terminal's own field: it shows later changes and must not outlive
// the terminal.
const std::string& SetIPAddress(CConfigurationTerminal& terminal, const std::string& address) {
  terminal.m_ip1 = address;
  return terminal.m_ip1;
}

const std::string& SetGatewayIP(CConfigurationTerminal& terminal, const std::string& address) {
  terminal.m_connectAddress = address;
  return terminal.m_connectAddress;
}
