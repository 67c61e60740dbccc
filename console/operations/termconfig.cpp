#include "console/operations/termconfig.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "commonlib/base/errortext.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/process.h"
#include "commonlib/stringlist.h"
#include "commonlib/textforms.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/consoleglobals.h"
#include "console/model/shellquote.h"
#include "console/model/termoperations.h"
#include "console/model/termworkdirs.h"
#include "console/operations/configformat.h"
#include "console/operations/operationcontext.h"
#include "console/operations/operationframe.h"
#include "console/operations/remotecommands.h"
#include "console/operations/sidefiles.h"
#include "console/operations/termcommand.h"
#include "console/operations/termconnection.h"
#include "console/operations/termfiles.h"
#include "console/operations/terminfo.h"
#include "console/operations/termpackages.h"
#include "console/operations/termpower.h"
#include "console/operations/termsession.h"
#include "logging/logfactory.h"
#include "platform/winfile.h"

namespace {

constexpr const char* kConfigurationPath = "/config/configuration";
constexpr const char* kNewConfigurationFile = "configuration.new.txt";
constexpr const char* kSiteExceptionsPath = "/config/cert/java/exception.sites";
constexpr const char* kQelKeyFolder = "/config/trevalo/qelkey";
constexpr const char* kHookScript = "events/OnGetTerminalConfig.cmd";
constexpr const char* kBackupCommand =
    "if [ -f /config/configuration.old.harbix ]; then rm /config/configuration.old.harbix; fi;"
    "cp /config/configuration /config/configuration.old.harbix";
constexpr const char* kRemoveTrustedCerts =
    "if [ -f /config/cert/java/trusted.certs ]; then rm /config/cert/java/trusted.certs; fi;";
constexpr const char* kRemoveQelKeyConf =
    "if [ -f /config/trevalo/qelkey/qelkey-nm-host.json ]; then rm /config/trevalo/qelkey/qelkey-nm-host.json; fi;";
constexpr const char* kRemoveSiteExceptions =
    "if [ -f /config/cert/java/exception.sites ]; then rm /config/cert/java/exception.sites; fi;";

using Clock = std::chrono::steady_clock;

unsigned ElapsedMs(Clock::time_point since) {
  return static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}
unsigned ElapsedSeconds(Clock::time_point since) {
  return static_cast<unsigned>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - since).count());
}

void Pause(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The optional side files do not fail a read when the user asked for it
// (setting, or the Alt key held when the read started).
bool TolerantRead(const CConfigurationTerminal& terminal) {
  return GetForceLoadTerminalConfigOnError() != 0 || terminal.m_tolerantRead != 0;
}

// A side file's terminal path from the configuration (quotes removed): a
// plain terminal path, since it becomes a file name on the terminal and a
// word of root commands; refused otherwise.
bool SideFileTerminalPath(const CConfigurationTerminal& terminal, const char* ns, const char* variable,
                          std::string& path, std::string* errorText) {
  path = UnquoteValue(GetConfigValue(terminal, ns, variable, 0));
  if (IsSafeTerminalPath(path)) return true;
  SetErrorText(errorText, StrFormat("invalid terminal file name '%s' in %s/%s", path.c_str(), ns, variable));
  return false;
}

bool KeyStoreTerminalPath(const CConfigurationTerminal& terminal, std::string& path, std::string* errorText) {
  const std::string name = GetConfigValue(terminal, "java", "key_store", 0);
  if (JavaKeyStoreTerminalPath(name, path)) return true;
  SetErrorText(errorText, StrFormat("invalid Java key store name '%s' in java/key_store", name.c_str()));
  return false;
}

// Runs the virtual terminal's hook script, then makes its load or reload
// pause.
void PrepareVirtualRead(COperationContext& context, CConfigurationTerminal& terminal) {
  const std::string script = MakePath(terminal.m_virtualFolder, kHookScript);
  if (FileExists(script)) {
    // The hook is a shell script of the folder's owner: running it is the job.
    DWORD exitCode = 0;
    if (!RunCommandLine("/bin/sh " + QuoteCommandLineArgument(script), nullptr, TRUE, SW_SHOWMINIMIZED, &exitCode)) {
      context.ShowMessage(StrFormat("Unable to execute '%s' (%s)", script.c_str(), GetLastErrorText()), "Harbix");
    }
  }
  if (terminal.m_firstReadPending) {
    terminal.m_firstReadPending = 0;
    Pause(terminal.m_firstReadDelay);
  } else {
    Pause(terminal.m_readDelay);
  }
}

// The side files of a read: any failure fails it, except the optional ones
// of a tolerant read.
bool GetSideFiles(COperationContext& context, CConfigurationTerminalLinux& terminal, int timeZonesAvailable,
                  std::string* errorText) {
  if (!terminal.m_virtualFolder.empty()) {
    if (HasConfigBackgroundImage(terminal) && !GetBackgroundImageFile(context, terminal, errorText) &&
        !TolerantRead(terminal))
      return false;
    if (!GetConfigValue(terminal, "java", "key_store", 0).empty()) {
      std::string keyStore;
      if (!KeyStoreTerminalPath(terminal, keyStore, errorText)) return false;
      if (!FetchTerminalMirrorFile(context, terminal, keyStore, errorText)) return false;
    }
  }
  if (!GetVPNCertificates(context, terminal, terminal.m_newGeneration, errorText)) return false;
  if (!GetCitrixCertificates(context, terminal, terminal.m_newGeneration, errorText)) return false;
  if (!FetchRemoteConnectionFiles(context, terminal, errorText) && !TolerantRead(terminal)) return false;
  if (!GetPackagesConfig(context, terminal, errorText)) return false;
  if (terminal.m_newGeneration && timeZonesAvailable && !LoadTimeZones(context, terminal, errorText, 0)) return false;
  return true;
}

// One side file put from its mirror, with the Info lines around it (the
// first one "Sending <what> to '<label>'..." unless told otherwise).
bool SendSideFile(COperationContext& context, CConfigurationTerminal& terminal, std::string* errorText,
                  const char* what, const std::string& terminalPath, const std::string& prePut,
                  const char* startFormat = "Sending %s to '%s'...") {
  CLogger* log = TerminalOperationsLogger();
  const std::string label = terminal.GetDisplayLabel();
  const std::string local = terminal.GetMirrorFilePath(terminalPath);
  if (local.empty()) {
    SetErrorText(errorText, StrFormat("invalid terminal file name '%s'", terminalPath.c_str()));
    return false;
  }
  if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat(startFormat, what, label.c_str());
  if (!PutTerminalFilesWithDetail(context, terminal, errorText, {local}, {terminalPath}, prePut)) return false;
  if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("End of sending %s to '%s'.", what, label.c_str());
  return true;
}

std::string RemoveAndMakeFolder(const char* remove, const char* folder, std::string* errorText, bool& ok) {
  std::string mkdir;
  ok = MakeRemoteMkdirCommand(mkdir, folder, errorText);
  return std::string(remove) + mkdir;
}

// The side files of a plain send, in order; the first failure ends it.
bool SendSideFiles(COperationContext& context, CConfigurationTerminalLinux& terminal, std::string* errorText) {
  CLogger* log = TerminalOperationsLogger();
  const std::string label = terminal.GetDisplayLabel();

  if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("Sending remote connection files to '%s'...", label.c_str());
  if (!SendRemoteConnectionFiles(context, terminal, errorText)) return false;
  LogIf(log, LOG_LEVEL_INFO, "End of sending remote connection files to '%s'.", label.c_str());

  if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("Sending CERT files to '%s'...", label.c_str());
  if (!ResendCertificateFiles(context, terminal, errorText)) return false;
  if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("End of sending CRT files to '%s'.", label.c_str());

  std::string path;
  bool ok = true;
  if (terminal.m_backgroundImagePending && HasConfigBackgroundImage(terminal)) {
    if (!SideFileTerminalPath(terminal, "icewm", "desktopbackgroundimage", path, errorText)) return false;
    if (!SendSideFile(context, terminal, errorText, "desktop background image file", path,
                      "rm -f /config/background_image.*"))
      return false;
  }
  if (terminal.m_storeLogoPending) {
    if (!SideFileTerminalPath(terminal, "ica", "store_logo", path, errorText)) return false;
    if (!SendSideFile(context, terminal, errorText, "ICA store logo image file", path, "rm -f /config/logo_store.*"))
      return false;
  }
  if (terminal.m_javaKeyStorePending) {
    if (GetConfigValue(terminal, "java", "key_store", 0).empty()) {
      if (!RunTerminalCommand(context, terminal, std::string("config unlock;") + kRemoveTrustedCerts + "config lock",
                              errorText))
        return false;
    } else {
      if (!KeyStoreTerminalPath(terminal, path, errorText)) return false;
      const std::string prePut = RemoveAndMakeFolder(kRemoveTrustedCerts, JAVA_CERT_FOLDER, errorText, ok);
      if (!ok || !SendSideFile(context, terminal, errorText, "Trusted certs store", path, prePut)) return false;
    }
  }
  if (terminal.m_siteExceptionsPending) {
    const std::string prePut = RemoveAndMakeFolder(kRemoveSiteExceptions, JAVA_CERT_FOLDER, errorText, ok);
    if (!ok || !SendSideFile(context, terminal, errorText, "Site exceptions file", kSiteExceptionsPath, prePut))
      return false;
  }
  if (terminal.m_keyConfigurationPending) {
    if (GetConfigValue(terminal, "qelkey", "conf_file", 0).empty()) {
      if (!RunTerminalCommand(context, terminal, std::string("config unlock;") + kRemoveQelKeyConf + "config lock",
                              errorText))
        return false;
    } else {
      if (!SideFileTerminalPath(terminal, "qelkey", "conf_file", path, errorText)) return false;
      const std::string prePut = RemoveAndMakeFolder(kRemoveQelKeyConf, kQelKeyFolder, errorText, ok);
      if (!ok || !SendSideFile(context, terminal, errorText, "QelKey config file", path, prePut, "Sending %s '%s'..."))
        return false;
    }
  }
  return true;
}

// The files the template update queued ("local|remote"), in one put with
// its folder and permission commands.
bool SendQueuedFiles(COperationContext& context, CConfigurationTerminalLinux& terminal, const std::string& restart,
                     std::string* errorText) {
  if (terminal.m_queuedFiles.empty()) return true;
  CStringArray locals, remotes;
  SplitFilePairs(terminal.m_queuedFiles, locals, remotes);
  // m_chmodCommands: the folder commands; m_chownCommands: the permission
  // commands of the files.
  std::string prePut = "config unlock";
  if (!terminal.m_chmodCommands.empty()) prePut += ";" + terminal.m_chmodCommands;
  std::string postPut = restart;
  if (!terminal.m_chownCommands.empty()) postPut += ";" + terminal.m_chownCommands;
  postPut += ";config lock";
  terminal.m_chmodCommands.clear();
  terminal.m_chownCommands.clear();
  return PutTerminalFilesWithDetail(context, terminal, errorText, locals, remotes, prePut, postPut);
}

// The leading decimal number of the text, 0 when it has none.
WORD LeadingPort(const std::string& text) {
  const std::string value = UnquoteValue(text);
  unsigned long n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') break;
    n = n * 10 + static_cast<unsigned long>(c - '0');
    if (n > 0xFFFF) return 0;
  }
  return static_cast<WORD>(n);
}

// The restarts of the services whose settings changed; the side-file flags
// are cleared here.
void RestartChangedServices(COperationContext& context, CConfigurationTerminalLinux& terminal) {
  CLogger* log = TerminalOperationsLogger();
  const std::string label = terminal.GetDisplayLabel();
  if (terminal.m_vncPasswordChanged) {
    const CTermPackage* vnc = terminal.m_packages.FindByName("vncserv");
    if (vnc != nullptr && vnc->m_started) {
      if (LogEnabled(log, LOG_LEVEL_WARN))
        log->WarnFormat("VNC password has changed for '%s' and package is started, restarting it...", label.c_str());
      std::string error;
      if (!RunPackageCommand(context, terminal, "vncserv", PACKAGE_ACTION_STOP, &error)) {
        if (LogEnabled(log, LOG_LEVEL_ERROR))
          log->ErrorFormat("Unable to stop package '%s' on '%s'", "vncserv", label.c_str());
      } else if (!RunPackageCommand(context, terminal, "vncserv", PACKAGE_ACTION_START, &error)) {
        if (LogEnabled(log, LOG_LEVEL_ERROR))
          log->ErrorFormat("Unable to start package '%s' on '%s'", "vncserv", label.c_str());
      } else {
        terminal.m_vncPasswordChanged = 0;
      }
    } else if (vnc != nullptr) {
      terminal.m_vncPasswordChanged = 0;
    }
  }
  if (terminal.m_sshPortChanged) {
    if (LogEnabled(log, LOG_LEVEL_WARN))
      log->WarnFormat("SSH port has changed for '%s', restarting ssh package...", label.c_str());
    std::string error;
    RunPackageCommand(context, terminal, "ssh", PACKAGE_ACTION_RESTART, &error);
    terminal.m_sshPortChanged = 0;
    const WORD port = LeadingPort(GetConfigValue(terminal, "network", "sshd_port", 0));
    terminal.m_port = port;
    terminal.m_configuredPort = port;
    terminal.SetStatusBit(STATUS_BIT_SYS_CHANGED, 1);
  }
  terminal.m_backgroundImagePending = 0;
  terminal.m_storeLogoPending = 0;
  terminal.m_javaKeyStorePending = 0;
  terminal.m_siteExceptionsPending = 0;
  terminal.m_keyConfigurationPending = 0;
}

// The commands that give the configuration file back the mode, owner and
// group the read found ("/config/configuration;-rw-r--r--;root;root"):
// the put writes a new file, private to the console's copy. Empty when the
// read found no usable entry.
std::string KeepConfigurationPermissions(const CConfigurationTerminal& terminal) {
  const CStringArraySplit fields(terminal.m_configurationPermission, ';');
  if (fields.size() != 4 || fields[0] != kConfigurationPath) return {};
  const std::string& mode = fields[1];
  if (mode.size() != 10 || mode[0] != '-' || mode.find_first_not_of("-rwxsStT", 1) != std::string::npos) return {};
  std::string commands = "chmod " + PermissionTextToOctal(mode) + " " + ShellQuote(kConfigurationPath);
  auto plainName = [](const std::string& name) {
    return !name.empty() && name[0] != '-' &&
           name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") ==
               std::string::npos;
  };
  if (plainName(fields[2]) && plainName(fields[3]))
    commands += ";chown " + ShellQuote(fields[2] + ":" + fields[3]) + " " + ShellQuote(kConfigurationPath);
  return commands;
}

CConfigurationTerminalLinux* AsLinux(CConfigurationTerminal& terminal, std::string* errorText) {
  auto* linuxTerminal = dynamic_cast<CConfigurationTerminalLinux*>(&terminal);
  if (linuxTerminal == nullptr) SetErrorText(errorText, "Not a linux terminal");
  return linuxTerminal;
}

}  // namespace

std::string BuildRestartCommands(const CConfigurationTerminal& terminal) {
  const auto* linuxTerminal = dynamic_cast<const CConfigurationTerminalLinux*>(&terminal);
  CStringArray items;
  if (linuxTerminal && linuxTerminal->m_restartCron)
    items.push_back("pkg cron stop>/dev/null 2>&1;pkg cron start>/dev/null 2>&1");
  if (linuxTerminal && linuxTerminal->m_restartDedudad)
    items.push_back("pkg dedudad stop>/dev/null 2>&1;pkg dedudad start>/dev/null 2>&1");
  if (terminal.m_firefoxPrefsPending) items.push_back("/pkg/firefox/makepref");
  if (!GetConfigValue(terminal, "icewm", "menu", 0).empty() && terminal.m_newGeneration == 0)
    items.push_back("/pkg/icewm/bin/icewm_makemenu");
  items.push_back("export DISPLAY=unix:0");
  items.push_back("[ -x /bin/setMonitor.sh ] && /bin/setMonitor.sh");
  std::string list;
  for (const std::string& item : items) {
    if (!list.empty()) list += ";";
    list += item;
  }
  return list;
}

BOOL GetTerminalConfig(COperationContext& context, CConfigurationTerminal& terminal, int skipSideFiles,
                       std::string* errorText) {
  CLogger* log = TerminalOperationsLogger();
  CConfigurationTerminalLinux* linuxTerminal = AsLinux(terminal, errorText);
  if (linuxTerminal == nullptr) return FALSE;
  const auto started = Clock::now();
  terminal.SetStatusBit(STATUS_BIT_CONFIG_LOADED, 0);
  terminal.m_macMismatch = 0;
  terminal.ClearLocalConfigDir();
  terminal.m_terminalCopies.Clear();
  linuxTerminal->m_certificates = CConfigurationTerminalLinux::CCertificatesInfos();
  // The Alt-held flag (m_tolerantRead) stays as the starter of the read set
  // it: no key is sampled on a worker here.

  if (!terminal.m_virtualFolder.empty()) PrepareVirtualRead(context, terminal);

  if (LogEnabled(log, LOG_LEVEL_DEBUG)) log->DebugFormat("IPNetMask:%s", terminal.GetNetmask().c_str());

  // One connection serves the whole read; reading changes nothing on the
  // terminal, so a step whose connection dropped is run again once.
  CTerminalSession session(context, terminal);
  int timeZonesAvailable = 0, siteExceptionsAvailable = 0;
  {
    CTerminalStep step(context, terminal, kStepReadingInformation, true);
    if (!LoadTerminalInfos(context, terminal, errorText, &timeZonesAvailable, &siteExceptionsAvailable)) return FALSE;
  }

  std::string local;
  {
    CTerminalStep step(context, terminal, kStepReadingConfiguration, true);
    if (!FetchTerminalMirrorFile(context, terminal, kConfigurationPath, errorText, &local)) return FALSE;
  }
  SetConfigFormatFromOSVersion(terminal);
  if (!ParseConfigurationFile(terminal, errorText, local, terminal.m_newGeneration)) return FALSE;
  DeleteFile(local);

  CTerminalStep sideFiles(context, terminal, kStepReadingSideFiles, true);
  if (!skipSideFiles && !GetSideFiles(context, *linuxTerminal, timeZonesAvailable, errorText)) return FALSE;

  if (siteExceptionsAvailable) {
    std::string siteError;
    if (!FetchTerminalMirrorFile(context, terminal, kSiteExceptionsPath, &siteError))
      LogIf(log, LOG_LEVEL_ERROR, "Unable to get Java site exceptions (%s)", siteError.c_str());
  }

  terminal.SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("Terminal config got in %u ms", ElapsedMs(started));
  return TRUE;
}

BOOL SendTerminalConfig(COperationContext& context, CConfigurationTerminal& terminal, int templateUpdate,
                        std::string* errorText) {
  CLogger* log = TerminalOperationsLogger();
  CConfigurationTerminalLinux* linuxTerminal = AsLinux(terminal, errorText);
  if (linuxTerminal == nullptr) return FALSE;
  const std::string label = terminal.GetDisplayLabel();
  if (LogEnabled(log, LOG_LEVEL_INFO))
    log->InfoFormat("Sending configuration to '%s' (conf. file format:%s)...", label.c_str(),
                    terminal.m_fileFormat == CONFIG_FORMAT_JSON ? "JSON" : "TCL");

  std::string path;
  GetLocalConfigFilePath(terminal, path, kNewConfigurationFile);
  if (!WriteConfigurationFile(terminal, path, errorText, terminal.m_newGeneration)) {
    DeleteFile(path);
    return FALSE;
  }
  // The restarts this send asks for (the browser's preferences included):
  // their flags are cleared once the restart has run, so that a later send
  // does not run them again; a failed send keeps them.
  const bool restartCron = linuxTerminal->m_restartCron != 0;
  const bool restartDedudad = linuxTerminal->m_restartDedudad != 0;
  const bool firefoxPrefs = terminal.m_firefoxPrefsPending != 0;
  const std::string restart = BuildRestartCommands(terminal);

  // One connection serves the whole send. Its steps change the terminal
  // (the configuration put ends with the restarts), so none is repeated on
  // a new connection: a dropped one fails the step and names it.
  CTerminalSession session(context, terminal);
  if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("Sending new configuration file to '%s'...", label.c_str());
  {
    CTerminalStep step(context, terminal, kStepSendingConfiguration, false);
    const std::string keep = KeepConfigurationPermissions(terminal);
    const std::string postPut = keep.empty() ? restart : keep + ";" + restart;
    if (!PutTerminalFilesWithDetail(context, terminal, errorText, {path}, {kConfigurationPath}, kBackupCommand,
                                    postPut))
      return FALSE;
  }
  if (restartCron) linuxTerminal->m_restartCron = 0;
  if (restartDedudad) linuxTerminal->m_restartDedudad = 0;
  if (firefoxPrefs) terminal.m_firefoxPrefsPending = 0;

  if (templateUpdate) {
    CTerminalStep step(context, terminal, kStepSendingQueuedFiles, false);
    if (!SendQueuedFiles(context, *linuxTerminal, restart, errorText)) return FALSE;
  } else {
    CTerminalStep step(context, terminal, kStepSendingSideFiles, false);
    if (!SendSideFiles(context, *linuxTerminal, errorText)) return FALSE;
  }

  {
    CTerminalStep step(context, terminal, kStepRestartingServices, false);
    RestartChangedServices(context, *linuxTerminal);
  }
  if (!terminal.m_virtualFolder.empty()) Pause(terminal.m_sendDelay);

  if (!ParseConfigurationFile(terminal, errorText, path, terminal.m_newGeneration)) return FALSE;
  terminal.SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 0);
  if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("End of sending configuration to '%s'.", label.c_str());
  return TRUE;
}

void ThreadGetConfig(COperationContext& context, std::unique_ptr<CGetConfigParams> params) {
  CLogger* log = TerminalOperationsLogger();
  if (params == nullptr || params->magic != CGetConfigParams::kMagic || params->terminal == nullptr) {
    if (LogEnabled(log, LOG_LEVEL_ERROR)) log->Error("Thread configuration error (magic doesn't match)");
    return;
  }
  CConfigurationTerminal& terminal = *params->terminal;
  terminal.ResetStatus();
  terminal.SetError(nullptr);
  terminal.BeginOperation();
  const auto started = Clock::now();
  const std::string label = terminal.GetDisplayLabel();
  if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("Getting terminal config for '%s'...", label.c_str());

  std::string error;
  if (!GetTerminalConfig(context, terminal, 0, &error)) {
    terminal.SetError(error.c_str());
    // The window that asked hears of a read that found another machine
    // before the terminal stops being busy.
    if (terminal.m_macMismatch && params->window.IsSet())
      context.PostWindowCommand(params->window, params->commandId, params->value);
  }
  // What the closing lines say is taken while the terminal is still this
  // operation's: once it is free, its owner may drop it. The label is the one
  // the read left (model and system version); the status is the word as the
  // end of the operation leaves it.
  const std::string after = terminal.GetDisplayLabel();
  const DWORD status = terminal.GetStatus() & ~static_cast<DWORD>(STATUS_BUSY);
  terminal.EndOperation();

  if (LogEnabled(log, LOG_LEVEL_INFO)) {
    log->InfoFormat("'%s': get config spent %u seconds (Status:%s).", after.c_str(), ElapsedSeconds(started),
                    StatusFlagsToText(status, FALSE).c_str());
    log->InfoFormat("End of getting config for '%s'.", after.c_str());
  }
}

void ThreadSendConfig(COperationContext& context, CConfigurationTerminal& terminal) {
  CLogger* log = TerminalOperationsLogger();
  terminal.BeginOperation();
  terminal.SetError(nullptr);
  const auto started = Clock::now();
  const std::string label = terminal.GetDisplayLabel();
  if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("Sending terminal config to '%s'...", label.c_str());

  std::string error;
  if (!SendTerminalConfig(context, terminal, 0, &error)) terminal.SetError(error.c_str());
  // Taken while the terminal is still this operation's: once it is free, a
  // new starter may store its own restart flag.
  const bool restartAfter = terminal.m_operationArgument.load() != 0;
  DWORD status = terminal.GetStatus() & ~static_cast<DWORD>(STATUS_BUSY);
  terminal.EndOperation();

  if (LogEnabled(log, LOG_LEVEL_INFO)) {
    log->InfoFormat("'%s': send config spent %u seconds.", label.c_str(), ElapsedSeconds(started));
    log->InfoFormat("End of send terminal config to '%s'.", label.c_str());
  }
  if (restartAfter) {
    // The reboot claims the terminal again for its own operation.
    std::string rebootError;
    Reboot(context, terminal, 0, &rebootError);
    status = terminal.GetStatus();
  }
  if (LogEnabled(log, LOG_LEVEL_DEBUG))
    log->DebugFormat("After sending terminal config, terminal status is :%08lX", static_cast<unsigned long>(status));
}
