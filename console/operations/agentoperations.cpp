/*
 * Carries out the console's work on a single Windows terminal through its agent: reading, sending
 * and merging the configuration, running commands, fetching the log, updating the agent, setting
 * the clock and shutting down. Each exchange opens its own connection and closes it when done. The
 * Thread functions and UpdateTerminalConfigWindows put the work between BeginOperation and
 * EndOperation and record failures on the terminal, while GetWinTerminalConfig and
 * SendWinTerminalConfig hand their fatal errors back as texts and rely on such a frame around
 * them. A requested restart begins only after EndOperation.
 */
#include "console/operations/agentoperations.h"

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "commonlib/base/strformat.h"
#include "commonlib/datetimeex.h"
#include "commonlib/folderfiles.h"
#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/templatemerge.h"
#include "console/model/termoperations.h"
#include "console/operations/agentclient.h"
#include "console/operations/configformat.h"
#include "console/operations/operationcontext.h"
#include "console/operations/termconnection.h"
#include "console/operations/termpower.h"
#include "console/settings/registrysettings.h"
#include "logging/logfactory.h"

// The do/while makes a call one statement, so it can stand without braces before an else, as in
// ThreadExecCommandWindows. The arguments after the level are evaluated only when that level is
// enabled, so they must not have side effects the code depends on.
#define OPLOG(level, ...)                                                             \
  do {                                                                                \
    CLogger* oplog_ = TerminalOperationsLogger();                                     \
    if (oplog_ && oplog_->IsEnabledFor(level)) oplog_->LogFormat(level, __VA_ARGS__); \
  } while (0)

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps the span right even if the system's time is set while an operation runs.
unsigned ElapsedMs(Clock::time_point since) {
  return static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// The break goes in front of a new line and not behind it, so the text neither begins nor ends
// with an empty line.
void AppendLine(std::string& text, const std::string& line) {
  if (!text.empty()) text += "\r\n";
  text += line;
}

using label_text::Label;

unsigned Megabytes(std::uint64_t bytes) { return static_cast<unsigned>(bytes / 1024000u); }

// 1 of 4 gives 25.0. A whole of zero, as a device without any space may report, gives 0.0 instead
// of a division by zero.
double Percent(std::uint64_t part, std::uint64_t whole) {
  return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole) * 100.0;
}

std::string LocalConfigFile(const CConfigurationTerminal& terminal, const char* name) {
  std::string path;
  return GetLocalConfigFilePath(terminal, path, name);
}

// The configuration's background image value, without its quotes.
std::string BackgroundImageValue(const CConfigurationTerminal& terminal) {
  return UnquoteValue(GetConfigValue(terminal, "basic", "desktopbackgroundimage", 1));
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading and sending the configuration

BOOL GetWinTerminalConfig(CConfigurationTerminal& terminal, std::string& errorText, std::string& errorDetail) {
  // The downloads further down write into these directories, so they have to exist first.
  terminal.CreateTerminalDirs();
  const auto started = Clock::now();
  // Cleared at the start and set again only at the end, so after an early return the configuration
  // counts as not loaded.
  terminal.SetStatusBit(STATUS_BIT_CONFIG_LOADED, 0);
  const std::string label = terminal.GetDisplayLabel();
  OPLOG(LOG_LEVEL_INFO, "Getting terminal's configuration for '%s'...", label.c_str());

  const std::string address = terminal.GetAddressAndPort();
  CSockWinAgent agent;
  if (!agent.Open(address)) {
    errorText = StrFormat("Unable to establish SSL connection to '%s'", address.c_str());
    errorDetail = agent.GetLastErrorText();
    return FALSE;
  }
  OPLOG(LOG_LEVEL_INFO, "Connected to %s.", address.c_str());
  // For failures after a successful Open. The agent's error text is taken before the connection is
  // closed, and the format must hold exactly one %s, for the address. It returns FALSE, so that
  // each step below can fail in a single return statement.
  auto fail = [&](const char* format) {
    errorText = StrFormat(format, address.c_str());
    errorDetail = agent.GetLastErrorText();
    agent.CloseConnection(FALSE);
    return FALSE;
  };

  std::string info;
  CAgentIdentity id;
  if (!agent.GetSystemQelIdent(id)) return fail("Unable to get system Ident from '%s'");
  AppendLine(info, StrFormat("OS : %s (%s)", id.systemName.c_str(), id.systemVersion.c_str()));
  AppendLine(info, StrFormat("Processor archi.: %s / %s / %s", id.architecture.c_str(), id.level.c_str(),
                             id.revision.c_str()));
  AppendLine(info, StrFormat("Processor ident.: %s", id.identifier.c_str()));
  // Stored again after each step and not once at the end, so a request that fails halfway still
  // leaves the lines gathered so far on the terminal. The text starts empty, so this first
  // assignment replaces what an earlier run had left.
  terminal.m_sshInfos = info;

  double average = 0, current = 0;
  if (!agent.GetSystemCPU(average, current)) return fail("Unable to get system CPU from '%s'");
  AppendLine(info, StrFormat("%s:%0.2lf%%, %s:%0.2lf%%", Label(400).c_str(), average, Label(401).c_str(), current));
  terminal.m_sshInfos = info;

  std::uint64_t total = 0, available = 0;
  if (!agent.GetSystemMemory(total, available)) return fail("Unable to get system memory from '%s'");
  AppendLine(info, StrFormat("%s : %u/%u MB (%0.2lf%% free)", Label(402).c_str(), Megabytes(available),
                             Megabytes(total), Percent(available, total)));
  terminal.m_sshInfos = info;

  std::vector<CAgentDisk> disks;
  if (!agent.GetSystemDisks(disks)) return fail("Unable to get system disks from '%s'");
  // An empty list adds no line and is not an error.
  for (const CAgentDisk& disk : disks)
    AppendLine(info, StrFormat("Device %s %u/%u MB (%0.2lf%% free)", disk.device.c_str(), Megabytes(disk.freeSpace),
                               Megabytes(disk.totalSpace), Percent(disk.freeSpace, disk.totalSpace)));
  terminal.m_sshInfos = info;

  CDateTimeEx date;
  if (!agent.GetDateTime(date)) return fail("Unable to get system date from '%s'");
  AppendLine(info, StrFormat("%s : %s", Label(399).c_str(), date.Format(52, "+").c_str()));
  terminal.m_sshInfos = info;

  std::string version, buildDate, installPath;
  if (!agent.GetVersion(version, buildDate, installPath)) return fail("Unable to get agent's version from '%s'");
  AppendLine(info, StrFormat("%s : %s [%s]", Label(403).c_str(), version.c_str(), buildDate.c_str()));
  AppendLine(info, StrFormat("%s : %s", Label(404).c_str(), installPath.c_str()));
  terminal.m_sshInfos = info;

  std::string uptimeText;
  std::uint64_t uptime = 0;
  // The uptime goes into a field of its own and not into the info text; the numeric value is not
  // used further here.
  if (!agent.GetSystemUptimeText(uptimeText, Label(364), uptime)) return fail("Unable to get system uptime from '%s'");
  terminal.m_uptime = uptimeText;

  const std::string configFile = LocalConfigFile(terminal, "configuration.txt");
  std::uint64_t fileSize = 0, transferSize = 0;
  std::uint32_t elapsed = 0;
  // The transfer of the configuration passes TRUE, FALSE and no remote path. Other files, such as
  // the image below, pass FALSE, TRUE and the path on the machine. SendWinTerminalConfig follows
  // the same pattern for its uploads.
  if (!agent.PostFileDownload(TRUE, FALSE, "", configFile, fileSize, transferSize, elapsed))
    return fail("Unable to get config file from '%s'");

  SetConfigFormatFromOSVersion(terminal);
  std::string parseError;
  // A parse failure is recorded on the terminal but does not end the function: the return value
  // speaks for the exchange with the agent, and a caller that cares about the content has to look
  // at the terminal's error too.
  if (!ParseConfigurationFile(terminal, &parseError, configFile, 0)) {
    OPLOG(LOG_LEVEL_ERROR, "Unable to parse config file '%s' (%s)", configFile.c_str(), parseError.c_str());
    terminal.SetError(parseError.c_str());
  }

  // The image is a file of its own, named by a value of the configuration, so it can be asked for
  // only after the parse.
  const std::string image = BackgroundImageValue(terminal);
  if (!image.empty()) {
    const std::string name = AgentBareFileName(image);
    // The copy keeps the bare name of the remote file: an image "C:\Pics\logo.bmp" lands as
    // "logo.bmp" in the local configuration directory. Without a name the path would be the
    // directory itself, so it is left empty and the download is not tried.
    const std::string local = name.empty() ? std::string() : terminal.GetLocalConfigDir() + "/" + name;
    OPLOG(LOG_LEVEL_INFO, "Trying to get file '%s' from '%s' on '%s'...", local.c_str(), image.c_str(), label.c_str());
    if (name.empty() || !agent.PostFileDownload(FALSE, TRUE, image, local, fileSize, transferSize, elapsed)) {
      const std::string text =
          StrFormat("Unable to get file '%s' from '%s' on '%s'", local.c_str(), image.c_str(), address.c_str());
      const std::string detail =
          name.empty() ? std::string("the image's path names no file") : agent.GetLastErrorText();
      // A missing image is noted on the terminal, yet the configuration still counts as loaded and
      // the function returns TRUE.
      terminal.SetError(text.c_str(), detail.c_str());
    }
  }

  agent.Close();
  terminal.SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  OPLOG(LOG_LEVEL_INFO, "Terminal's configuration for '%s' got (%u ms).", label.c_str(), ElapsedMs(started));
  return TRUE;
}

BOOL SendWinTerminalConfig(CConfigurationTerminal& terminal, std::string& errorText, std::string& errorDetail) {
  const std::string label = terminal.GetDisplayLabel();
  OPLOG(LOG_LEVEL_INFO, "Sending terminal's configuration to '%s'...", label.c_str());
  terminal.CreateTerminalDirs();
  // The outgoing file has a name of its own, so configuration.txt, the copy last read from the
  // machine, is not replaced by one that may never arrive there.
  const std::string newFile = LocalConfigFile(terminal, "configuration.new.txt");
  if (!WriteConfigurationFile(terminal, newFile, &errorText, 0)) {
    // Removes what a failed write may have left. The overload with an error code does not throw,
    // and a failure of the removal is ignored so that the write's error stays the one reported.
    std::error_code ignored;
    std::filesystem::remove(newFile, ignored);
    return FALSE;
  }
  const std::string address = terminal.GetAddressAndPort();
  CSockWinAgent agent;
  if (!agent.Open(address)) {
    errorText = StrFormat("Unable to establish SSL connection to '%s'.", address.c_str());
    errorDetail = agent.GetLastErrorText();
    return FALSE;
  }
  OPLOG(LOG_LEVEL_INFO, "Connected to %s.", address.c_str());
  std::uint64_t fileSize = 0, transferSize = 0;
  std::uint32_t elapsed = 0;
  // The image goes ahead of the configuration that names it, so the machine does not receive a
  // reference to a file it lacks. If the image cannot be sent, the configuration is not sent
  // either.
  if (terminal.m_backgroundImagePending) {
    const std::string image = BackgroundImageValue(terminal);
    const std::string name = AgentBareFileName(image);
    const std::string local = name.empty() ? std::string() : terminal.GetLocalConfigDir() + "/" + name;
    OPLOG(LOG_LEVEL_INFO, "Trying to send file '%s' to '%s' on '%s'...", local.c_str(), image.c_str(), label.c_str());
    if (name.empty() || !agent.PostFileUpload(FALSE, TRUE, local, image, fileSize, transferSize, elapsed)) {
      errorText = StrFormat("Unable to put file '%s' to '%s' on '%s'", local.c_str(), image.c_str(), address.c_str());
      errorDetail = name.empty() ? std::string("the image's path names no file") : agent.GetLastErrorText();
      agent.CloseConnection(FALSE);
      return FALSE;
    }
    // Cleared as soon as the image has arrived: should the configuration fail next, a new attempt
    // does not send the image again.
    terminal.m_backgroundImagePending = 0;
  }
  if (!agent.PostFileUpload(TRUE, FALSE, newFile, "", fileSize, transferSize, elapsed)) {
    errorText = StrFormat("Unable to put config file to '%s'", address.c_str());
    errorDetail = agent.GetLastErrorText();
    agent.CloseConnection(FALSE);
    return FALSE;
  }
  // Reached only when the agent has taken the configuration. An earlier return leaves these marks,
  // and the bit for a changed configuration, as they were, so the changes still count as unsent.
  terminal.m_storeLogoPending = 0;
  terminal.m_javaKeyStorePending = 0;
  terminal.m_siteExceptionsPending = 0;
  terminal.m_keyConfigurationPending = 0;
  agent.Close();
  terminal.SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 0);
  OPLOG(LOG_LEVEL_INFO, "End of sending configuration to '%s'.", label.c_str());
  return TRUE;
}

// Runs GetWinTerminalConfig as one operation of the terminal. The old status and error are cleared
// before it begins, so that what stands there afterwards comes from this run.
void ThreadGetWinConfig(CConfigurationTerminal& terminal) {
  terminal.ResetStatus();
  terminal.SetError(nullptr);
  terminal.BeginOperation();
  const auto started = Clock::now();
  const std::string label = terminal.GetDisplayLabel();
  OPLOG(LOG_LEVEL_INFO, "Getting terminal config for '%s'...", label.c_str());
  std::string error, detail;
  // On success the error is left alone, because GetWinTerminalConfig may have recorded one itself,
  // for a failed parse or a missing image.
  if (!GetWinTerminalConfig(terminal, error, detail)) terminal.SetError(error.c_str(), detail.c_str());
  // Read while the terminal still belongs to this operation, as another one may change the status
  // after EndOperation. The busy bit is masked out, so the log shows the state that remains once
  // this operation is over.
  const DWORD status = terminal.GetStatus() & ~static_cast<DWORD>(1u << STATUS_BIT_BUSY);
  terminal.EndOperation();
  OPLOG(LOG_LEVEL_INFO, "'%s': get config spent %u seconds (Status:%s).", label.c_str(), ElapsedMs(started) / 1000,
        StatusFlagsToText(status, FALSE).c_str());
  OPLOG(LOG_LEVEL_INFO, "End of getting config for '%s'.", label.c_str());
}

// Runs SendWinTerminalConfig as one operation and then restarts the terminal if
// m_operationArgument is not zero.
void ThreadSendWinConfig(CConfigurationTerminal& terminal) {
  terminal.BeginOperation();
  terminal.SetError(nullptr);
  const auto started = Clock::now();
  const std::string label = terminal.GetDisplayLabel();
  OPLOG(LOG_LEVEL_INFO, "Sending terminal config to '%s'...", label.c_str());
  std::string error, detail;
  if (!SendWinTerminalConfig(terminal, error, detail)) terminal.SetError(error.c_str(), detail.c_str());
  // Taken before EndOperation, because the field belongs to whichever operation comes next;
  // ShutdownWindows, for one, sets it to 0.
  const bool restartAfter = terminal.m_operationArgument.load() != 0;
  DWORD status = terminal.GetStatus() & ~static_cast<DWORD>(1u << STATUS_BIT_BUSY);
  terminal.EndOperation();
  OPLOG(LOG_LEVEL_INFO, "'%s': send config spent %u seconds.", label.c_str(), ElapsedMs(started) / 1000);
  OPLOG(LOG_LEVEL_INFO, "End of send terminal config to '%s'.", label.c_str());
  if (restartAfter) {
    OPLOG(LOG_LEVEL_INFO, "Rebooting terminal '%s'...", label.c_str());
    std::string rebootError;
    // The restart is a request of its own and must find the terminal free, which is why it comes
    // after EndOperation. ShutdownWindows shows the rule: it starts nothing on a terminal that is
    // busy or queued.
    RebootWindows(terminal, &rebootError);
    // The restart may have changed the status, so the value for the last log line is read anew.
    status = terminal.GetStatus();
  }
  OPLOG(LOG_LEVEL_DEBUG, "After sending terminal config, terminal status is :%08lX",
        static_cast<unsigned long>(status));
}

// Reads, merges, sends and reads again. The first read makes sure that the template's namespaces
// are laid over what the machine has now and not over an old local copy; the second leaves the
// terminal holding what the machine holds after the change. A failed read or merge ends the chain
// before anything is sent.
BOOL UpdateTerminalConfigWindows(CConfigurationTerminal& terminal) {
  terminal.ResetStatus();
  terminal.SetError(nullptr);
  terminal.BeginOperation();
  const auto started = Clock::now();
  const std::string label = terminal.GetDisplayLabel();
  OPLOG(LOG_LEVEL_INFO, "Trying to update terminal config for '%s' (rebootAfter:%d)...", label.c_str(),
        static_cast<int>(terminal.m_operationArgument.load()));
  terminal.CreateTerminalDirs();
  OPLOG(LOG_LEVEL_INFO, "Getting current terminal config for '%s'...", label.c_str());
  std::string error, detail;
  if (!GetWinTerminalConfig(terminal, error, detail)) {
    terminal.SetError(error.c_str(), detail.c_str());
  } else {
    OPLOG(LOG_LEVEL_INFO, "Updating terminal config for '%s'...", label.c_str());
    std::string mergeError;
    if (!ApplyTemplateNamespaces(terminal.GetConfigTree(), terminal.m_templateConfig, &mergeError)) {
      terminal.SetError(mergeError.c_str());
    } else {
      // Each row ties a configuration value that names a file to the terminal's flag saying that
      // this file is pending. The values are looked up after the merge, so one that came with the
      // template counts.
      struct Side {
        const char* ns;
        const char* variable;
        int* flag;
      } sides[] = {{"basic", "desktopbackgroundimage", &terminal.m_backgroundImagePending},
                   {"java", "key_store", &terminal.m_javaKeyStorePending},
                   {"qelkey", "conf_file", &terminal.m_keyConfigurationPending}};
      for (const Side& side : sides) {
        const std::string value = UnquoteValue(GetConfigValue(terminal, side.ns, side.variable, 1));
        // No value means no file to bring along, and the flag keeps its state.
        if (value.empty()) continue;
        *side.flag = 1;
        // Only the bare name is used: the file is expected directly in the template's folder and
        // is copied under the same name into the local configuration directory, where
        // SendWinTerminalConfig looks for the image.
        const std::string name = AgentBareFileName(value);
        std::string copyError;
        // The order of the tests matters: CopyFolderFiles is called only with a name and a source
        // folder. When either is missing it has not run and copyError is empty, so the lines below
        // supply the reason.
        if (name.empty() || terminal.m_templateFilesFolder.empty() ||
            !CopyFolderFiles(terminal.GetLocalConfigDir(), terminal.m_templateFilesFolder, name, &copyError)) {
          if (name.empty())
            copyError = "the value names no file";
          else if (terminal.m_templateFilesFolder.empty())
            copyError = "no template files folder";
          const std::string text = StrFormat("Unable to copy file '%s' from '%s' to '%s' (%s)", name.c_str(),
                                             terminal.m_templateFilesFolder.c_str(),
                                             terminal.GetLocalConfigDir().c_str(), copyError.c_str());
          // A failed copy is recorded and the loop goes on, so one missing file does not keep the
          // other files from being prepared.
          terminal.SetError(text.c_str());
        }
      }
      // The template has been merged by now. Dropping it and its folder keeps a later update from
      // applying it a second time.
      terminal.m_templateFilesFolder.clear();
      terminal.m_templateConfig.RemoveAll();
      OPLOG(LOG_LEVEL_INFO, "Putting terminal config for '%s'...", label.c_str());
      error.clear();
      detail.clear();
      // The second read is tried only after a successful send. Both use the same two strings, so
      // the texts are those of the step that failed.
      if (!SendWinTerminalConfig(terminal, error, detail) || !GetWinTerminalConfig(terminal, error, detail))
        terminal.SetError(error.c_str(), detail.c_str());
    }
  }
  // Taken before EndOperation for the same reason as in ThreadSendWinConfig.
  const bool restartAfter = terminal.m_operationArgument.load() != 0;
  terminal.EndOperation();
  OPLOG(LOG_LEVEL_INFO, "'%s': update config spent %u seconds.", label.c_str(), ElapsedMs(started) / 1000);
  OPLOG(LOG_LEVEL_INFO, "End of update terminal config for '%s'.", label.c_str());
  if (restartAfter) {
    std::string rebootError;
    RebootWindows(terminal, &rebootError);
  }
  // The result comes from the terminal's error bit and not from the steps' return values, so
  // problems that were only recorded on the way, such as a side file that could not be copied,
  // count as well.
  return terminal.HasStatusBit(STATUS_BIT_ERROR) ? FALSE : TRUE;
}

// ---------------------------------------------------------------------------
// Agent commands, log and update

void ThreadExecCommandWindows(CConfigurationTerminal& terminal) {
  terminal.BeginOperation();
  terminal.SetError(nullptr);
  const std::string command = terminal.m_command;
  OPLOG(LOG_LEVEL_DEBUG, "ThreadExecCommand '%s' is executing...", command.c_str());
  const std::string address = terminal.GetAddressAndPort();
  const std::string label = terminal.GetDisplayLabel();
  {
    // The inner block destroys the agent before EndOperation, so this connection is gone by the
    // time another operation may start on the terminal.
    CSockWinAgent agent;
    if (!agent.Open(address)) {
      OPLOG(LOG_LEVEL_ERROR, "Unable to establish SSL connection to '%s'.", address.c_str());
      terminal.SetError("Unable to establish SSL connection", agent.GetLastErrorText().c_str());
    } else {
      OPLOG(LOG_LEVEL_INFO, "Connected to %s.", address.c_str());
      std::string failure;
      // Two reserved words ask for a restart or a shutdown; "_shutdown_" is the one
      // ShutdownWindows passes to StartExecCommand. Any other text goes to the agent as a command
      // to execute.
      if (command == "_reboot_") {
        if (agent.PostSystemReboot(0xFFFFFFFFu))
          OPLOG(LOG_LEVEL_INFO, "Terminal '%s' has been succesfully rebooted.", label.c_str());
        else
          failure = StrFormat("Unable to reboot terminal '%s' (%s)", label.c_str(), agent.GetLastErrorText().c_str());
      } else if (command == "_shutdown_") {
        if (agent.PostSystemShutdown(0xFFFFFFFFu))
          OPLOG(LOG_LEVEL_INFO, "Terminal '%s' has been succesfully shutted down.", label.c_str());
        else
          failure = StrFormat("Unable to shutdown terminal '%s' (%s)", label.c_str(), agent.GetLastErrorText().c_str());
      } else {
        std::string output;
        // The command's output goes to the log only and is not kept on the terminal.
        if (agent.PostSystemExec(command, "%temp%", output))
          OPLOG(LOG_LEVEL_INFO, "Exec output : '%s'.", output.c_str());
        else
          failure =
              StrFormat("Unable to execute command on '%s' (%s)", label.c_str(), agent.GetLastErrorText().c_str());
      }
      // The three branches only fill in the text, so it is logged and recorded in one place. It is
      // logged through "%s" because a percent sign in it would otherwise be taken for a
      // conversion.
      if (!failure.empty()) {
        OPLOG(LOG_LEVEL_ERROR, "%s", failure.c_str());
        terminal.SetError(failure.c_str());
      }
      agent.Close();
    }
  }
  OPLOG(LOG_LEVEL_DEBUG, "ThreadExecCommand '%s' finished.", command.c_str());
  terminal.EndOperation();
}

namespace {

// Tests the block before its terminal is used: the pointer first, then the magic, then the
// terminal. No operation has begun at this point, so the caller can simply return, and with no
// terminal to hold an error the log is the only place to report it.
bool CheckBlock(const CNotifyParams* params) {
  if (params == nullptr || params->magic != CNotifyParams::kMagic || params->terminal == nullptr) {
    OPLOG(LOG_LEVEL_ERROR, "%s", "Thread configuration error (magic doesn't match)");
    return false;
  }
  return true;
}

}  // namespace

// Takes over the parameter block, which is therefore freed on every return. The window's command
// is posted only when the log was fetched; after a failure the terminal's error is the sign.
void ThreadGetLog(COperationContext& context, std::unique_ptr<CNotifyParams> params) {
  if (!CheckBlock(params.get())) return;
  CConfigurationTerminal& terminal = *params->terminal;
  terminal.BeginOperation();
  terminal.SetError(nullptr);
  const std::string label = terminal.GetDisplayLabel();
  const std::string address = terminal.GetAddressAndPort();
  OPLOG(LOG_LEVEL_INFO, "Getting log for '%s'...", label.c_str());
  bool succeeded = false;
  {
    CSockWinAgent agent;
    // The log fields belong to the Windows class. The cast gives null for another kind of
    // terminal, which is turned away before a connection is opened.
    auto* windows = dynamic_cast<CConfigurationTerminalWindows*>(&terminal);
    if (windows == nullptr) {
      terminal.SetError("Not a Windows terminal");
    } else if (!agent.Open(address)) {
      const std::string text = StrFormat("Unable to establish SSL connection to '%s'.", address.c_str());
      OPLOG(LOG_LEVEL_ERROR, "%s", text.c_str());
      terminal.SetError(text.c_str(), agent.GetLastErrorText().c_str());
    } else {
      OPLOG(LOG_LEVEL_INFO, "Connected to %s.", address.c_str());
      std::string file, text;
      // The agent fills local strings, and they are copied to the terminal only on success, so a
      // failed request leaves the log fetched before in place.
      if (agent.PostFileLog(file, text, static_cast<std::uint32_t>(windows->m_maxLogLines))) {
        windows->m_agentLogFile = file;
        windows->m_agentLogText = text;
        OPLOG(LOG_LEVEL_INFO, "Log dump for '%s' : %u bytes.", label.c_str(), static_cast<unsigned>(text.size()));
        succeeded = true;
      } else {
        const std::string failure =
            StrFormat("Unable to get log on '%s' (%s)", label.c_str(), agent.GetLastErrorText().c_str());
        OPLOG(LOG_LEVEL_ERROR, "%s", failure.c_str());
        terminal.SetError(failure.c_str());
      }
      agent.Close();
    }
  }
  // Posted while the terminal is still this operation's, so that the window
  // reads the log before another operation may change it.
  if (succeeded) context.PostWindowCommand(params->window, params->commandId, params->value);
  terminal.EndOperation();
  OPLOG(LOG_LEVEL_DEBUG, "ThreadGetLog '%s' finished.", label.c_str());
}

// Uploads the program named by params->text, has the agent update itself from it, waits, and then
// fetches the update log. Being able to fetch that log is what counts as success; its content is
// not examined. The parameter block is owned here, as in ThreadGetLog.
void ThreadUpdateAgent(COperationContext& context, std::unique_ptr<CNotifyParams> params) {
  if (!CheckBlock(params.get())) return;
  CConfigurationTerminal& terminal = *params->terminal;
  terminal.BeginOperation();
  terminal.SetError(nullptr);
  // Read once, so the time written to the log is also the time waited.
  const unsigned waitSeconds = static_cast<unsigned>(CRegistrySettings::GetUserQelTermAgentUpdateTimeOut());
  const std::string label = terminal.GetDisplayLabel();
  const std::string address = terminal.GetAddressAndPort();
  OPLOG(LOG_LEVEL_INFO, "Updating agent for '%s' (update time out:%u sec.)...", label.c_str(), waitSeconds);
  bool succeeded = false;
  {
    CSockWinAgent agent;
    if (!agent.Open(address)) {
      terminal.SetError(StrFormat("Unable to establish SSL connection to '%s'.", address.c_str()).c_str(),
                        agent.GetLastErrorText().c_str());
    } else {
      OPLOG(LOG_LEVEL_INFO, "Connected to %s.", address.c_str());
      OPLOG(LOG_LEVEL_INFO, "Uploading new version of '%s' on '%s'...", "QelAgentWin.exe", label.c_str());
      // The variable is not expanded here but sent as it stands. PostUpdate gets the same string,
      // so upload and update refer to one file.
      const std::string remote = "%TEMP%\\QelAgentWin.exe";
      std::uint64_t fileSize = 0, transferSize = 0;
      std::uint32_t elapsed = 0;
      std::string logPath;
      if (!agent.PostFileUpload(FALSE, TRUE, params->text, remote, fileSize, transferSize, elapsed)) {
        terminal.SetError(StrFormat("Unable to put file '%s' to '%s' on '%s' (%s)", params->text.c_str(),
                                    remote.c_str(), label.c_str(), agent.GetLastErrorText().c_str())
                              .c_str());
      } else if (!agent.PostUpdate(remote, logPath)) {
        terminal.SetError(
            StrFormat("Unable to update agent on '%s' (%s)", label.c_str(), agent.GetLastErrorText().c_str()).c_str());
      } else {
        // The agent may leave the path of its log empty; then a file in its installation folder is
        // assumed.
        if (logPath.empty()) {
          // The variable is handed over as an argument and is not part of the format, where its
          // percent signs would be read as conversions.
          logPath = StrFormat("%s\\update_log.txt", "%RUZIDUROVIDEZIVIZID_INSTALL_DIR%");
          OPLOG(LOG_LEVEL_INFO, "Setting update log file to '%s' as none is specified.", logPath.c_str());
        }
        OPLOG(LOG_LEVEL_INFO, "Waiting for %u seconds before getting update log file '%s' on '%s'...", waitSeconds,
              logPath.c_str(), label.c_str());
        // A fixed wait for the update to finish. It holds the calling thread and keeps the
        // terminal occupied for its whole length, and the connection opened before it is used
        // again for the download.
        std::this_thread::sleep_for(std::chrono::seconds(waitSeconds));
        const std::string name = AgentBareFileName(logPath);
        // The update log is kept in the terminal's own directory and not with the configuration
        // files. As with the image, a path without a file name is a failure and no download is
        // tried.
        const std::string local = name.empty() ? std::string() : terminal.GetTerminalDir() + "/" + name;
        if (!name.empty() && agent.PostFileDownload(FALSE, TRUE, logPath, local, fileSize, transferSize, elapsed)) {
          OPLOG(LOG_LEVEL_INFO, "Update log file : %s", local.c_str());
          OPLOG(LOG_LEVEL_INFO, "Agent updated successfully on '%s'.", label.c_str());
          succeeded = true;
        } else {
          terminal.SetError(StrFormat("Unable to get file '%s' from '%s' on '%s' (%s)", local.c_str(), logPath.c_str(),
                                      label.c_str(),
                                      name.empty() ? "the log's path names no file" : agent.GetLastErrorText().c_str())
                                .c_str());
        }
      }
      agent.Close();
    }
  }
  OPLOG(LOG_LEVEL_DEBUG, "ThreadUpdateAgent '%s' finished.", label.c_str());
  // Posted before EndOperation, as in ThreadGetLog. A failed update posts nothing and shows in the
  // terminal's error.
  if (succeeded) context.PostWindowCommand(params->window, params->commandId, params->value);
  terminal.EndOperation();
}

// ---------------------------------------------------------------------------
// Clock and shutdown

int SetWindowsDateTime(CConfigurationTerminal& terminal, std::string* errorText) {
  CDateTimeEx now;
  // The time is sent as UTC, so the console and the machine may be in different time zones.
  now.SetNowUtc();
  const std::string label = terminal.GetDisplayLabel();
  OPLOG(LOG_LEVEL_INFO, "Setting date/time(system) '%s' for terminal '%s'...", now.Format(0).c_str(), label.c_str());
  const std::string address = terminal.GetAddressAndPort();
  CSockWinAgent agent;
  if (!agent.Open(address)) {
    OPLOG(LOG_LEVEL_ERROR, "Unable to establish SSL connection to '%s'.", address.c_str());
    terminal.SetError("Unable to establish SSL connection", agent.GetLastErrorText().c_str());
    // The caller's pointer may be null; the failure is on the terminal in either case. No
    // CloseConnection is needed, as nothing was opened.
    if (errorText) *errorText = StrFormat("Unable to establish SSL connection (%s)", agent.GetLastErrorText().c_str());
    return 0;
  }
  OPLOG(LOG_LEVEL_INFO, "Connected to %s.", address.c_str());
  // Returns 1 once the agent has accepted the time and 0 for a failed connection or request.
  if (agent.PostDateTimeUpdate(now)) {
    OPLOG(LOG_LEVEL_INFO, "Terminal '%s' has been succesfully set with new date/time(system) %s .", label.c_str(),
          now.Format(0).c_str());
    agent.Close();
    return 1;
  }
  OPLOG(LOG_LEVEL_ERROR, "Unable to set date/time for terminal '%s' (%s)", label.c_str(),
        agent.GetLastErrorText().c_str());
  // Both error texts are fetched before CloseConnection, the same order as in the other functions
  // here.
  terminal.SetError("Unable to set date/time", agent.GetLastErrorText().c_str());
  if (errorText) *errorText = StrFormat("Unable set date/time (%s)", agent.GetLastErrorText().c_str());
  agent.CloseConnection(FALSE);
  return 0;
}

// Only starts the shutdown: StartExecCommand gets the reserved word that ThreadExecCommandWindows
// turns into the agent's request. The return value therefore does not say that the machine went
// down; a later failure appears on the terminal.
int ShutdownWindows(CConfigurationTerminal& terminal, std::string* /*errorText*/) {
  OPLOG(LOG_LEVEL_INFO, "Shutting down terminal '%s'...", terminal.GetDisplayLabel().c_str());
  terminal.m_operationArgument = 0;
  // A queued operation counts like a running one, since both have a claim on the terminal's status
  // and command.
  if (terminal.HasStatusBit(STATUS_BIT_BUSY) || terminal.HasStatusBit(STATUS_BIT_QUEUED)) {
    OPLOG(LOG_LEVEL_WARN, "'%s' is busy: '%s' not started", terminal.GetDisplayLabel().c_str(), "_shutdown_");
    return 1;
  }
  // Must stay behind the test above, as it would wipe the status of an operation that is still
  // running or waiting.
  terminal.ResetStatus();
  terminal.StartExecCommand("_shutdown_");
  return 1;
}
