#include "console/operations/sidefiles.h"

#include "commonlib/base/cstringex.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/consoleglobals.h"
#include "console/model/menuprograms.h"
#include "console/model/shellquote.h"
#include "console/model/termworkdirs.h"
#include "console/operations/termcommand.h"
#include "console/operations/termconnection.h"
#include "console/operations/termfiles.h"
#include "logging/logfactory.h"
#include "platform/winfile.h"

namespace {

constexpr const char* kConfigDir = "/config";

std::string InvalidPathText(const std::string& path) { return StrFormat("invalid terminal path '%s'", path.c_str()); }

// The terminal path of a certificate of the given folder and file name.
std::string CertificatePath(const std::string& folder, const std::string& name) {
  return StrFormat("%s/%s", folder.c_str(), name.c_str());
}

// The terminal path of a certificate record: "/config/cert/<kind>/<name>" on
// the generic OS, "/config/<name>" otherwise. False when the name or the kind
// could make it another path, or the path is not a plain terminal path.
bool CertificateRecordPath(const CCertificateInfos& record, int genericOS, std::string& path) {
  return CertificateTerminalPath(record.first, record.second, genericOS != 0, path);
}

// Fetches one terminal file into its mirror file. A path that is not a plain
// terminal path is refused before anything reaches the terminal.
bool FetchMirrorFile(COperationContext& context, CConfigurationTerminal& terminal, const std::string& terminalPath,
                     std::string& localPath, std::string& errorText) {
  if (!IsSafeTerminalPath(terminalPath)) {
    SetAndLogErrorText(&errorText, InvalidPathText(terminalPath));
    return false;
  }
  return FetchTerminalMirrorFile(context, terminal, terminalPath, &errorText, &localPath);
}

// Fetches the named certificates from one folder, in order; the first
// failure ends the fetch.
bool FetchCertificates(COperationContext& context, CConfigurationTerminal& terminal, const CStringArray& names,
                       const std::string& folder, std::string* errorText) {
  for (const std::string& name : names) {
    if (name.empty()) continue;
    std::string local, error;
    if (!FetchMirrorFile(context, terminal, CertificatePath(folder, name), local, error)) {
      SetErrorText(errorText, error);
      return false;
    }
  }
  return true;
}

// Every word: the certificate lists have no limit.
CStringArray ValueWords(const CConfigurationTerminal& terminal, const char* ns, const char* variable) {
  CStringArray words;
  SplitWords(words, GetConfigValue(terminal, ns, variable, 0), 0);
  return words;
}

// The files of the local config folder matching the pattern, in name order,
// as local paths and terminal paths (mirror names with '~' written '/').
// `accept` may refuse a found name.
template <typename Accept>
void FindMirrorFiles(const std::string& folder, const char* pattern, Accept accept, CStringArray& locals,
                     CStringArray& remotes) {
  FileFind find;
  WIN32_FIND_DATA data{};
  for (BOOL more = find.First(MakePath(folder, pattern), &data); more; more = find.Next(&data)) {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!accept(data.cFileName)) continue;
    locals.push_back(MakePath(folder, data.cFileName));
    remotes.push_back(TerminalPathFromLocalName(data.cFileName));
  }
}

// Leaves out the files the terminal already holds with the same content:
// a send puts only what changed or what the terminal lacks.
void DropFilesTheTerminalHolds(const CConfigurationTerminal& terminal, CStringArray& locals, CStringArray& remotes) {
  CStringArray keptLocals, keptRemotes;
  for (size_t i = 0; i < locals.size(); ++i) {
    if (terminal.m_terminalCopies.HoldsCopy(remotes[i], locals[i])) continue;
    keptLocals.push_back(locals[i]);
    keptRemotes.push_back(remotes[i]);
  }
  locals.swap(keptLocals);
  remotes.swap(keptRemotes);
}

// Every terminal path of a send must be a plain terminal path: it goes into
// the copy's command on the terminal and into the commands around it.
bool CheckSendPaths(const CStringArray& remotes, std::string* errorText) {
  for (const std::string& remote : remotes) {
    if (IsSafeTerminalPath(remote)) continue;
    SetAndLogErrorText(errorText, InvalidPathText(remote));
    return false;
  }
  return true;
}

// Runs commands between "config unlock" and "config lock" when no file goes
// with them. A virtual terminal runs no command, as for its copies.
bool RunBracketedCommands(COperationContext& context, CConfigurationTerminal& terminal, std::string* errorText,
                          const std::string& commands) {
  if (!terminal.m_virtualFolder.empty()) return true;
  std::string command = MakeUnlockCommand(commands.c_str());
  if (command.back() != ';') command += ';';
  command += MakeLockCommand(nullptr);
  return RunTerminalCommand(context, terminal, command, errorText);
}

}  // namespace

bool HasConfigBackgroundImage(const CConfigurationTerminal& terminal) {
  std::string value;
  NormalizeBlanks(value, GetConfigValue(terminal, "icewm", "desktopbackgroundimage", 0));
  if (value.empty()) return false;
  CLogger* log = TerminalOperationsLogger();
  if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("DesktopBackgroundImage is '%s'", value.c_str());
  return value.rfind("/config/", 0) == 0;
}

bool GetBackgroundImageFile(COperationContext& context, CConfigurationTerminal& terminal, std::string* errorText) {
  std::string path;
  NormalizeBlanks(path, GetConfigValue(terminal, "icewm", "desktopbackgroundimage", 0));
  CLogger* log = TerminalOperationsLogger();
  if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("Getting background image file '%s'...", path.c_str());
  std::string local, error;
  if (!FetchMirrorFile(context, terminal, path, local, error)) {
    if (LogEnabled(log, LOG_LEVEL_ERROR)) {
      log->ErrorFormat("Error on '%s' while getting background image file '%s' (%s)",
                       terminal.GetDisplayLabel().c_str(), path.c_str(), error.c_str());
    }
    SetErrorText(errorText, error);
    return false;
  }
  if (LogEnabled(log, LOG_LEVEL_DEBUG)) log->DebugFormat("Get background image file '%s' OK!", local.c_str());
  return true;
}

bool GetCitrixCertificates(COperationContext& context, CConfigurationTerminal& terminal, int genericOS,
                           std::string* errorText) {
  CLogger* log = TerminalOperationsLogger();
  if (LogEnabled(log, LOG_LEVEL_INFO)) log->Info("Getting Citrix certificates...");
  const std::string rootFolder = genericOS ? "/config/cert/cacerts" : kConfigDir;
  const std::string intFolder = genericOS ? "/config/cert/intcerts" : kConfigDir;
  return FetchCertificates(context, terminal, ValueWords(terminal, "ica", "rootcertificates"), rootFolder, errorText) &&
         FetchCertificates(context, terminal, ValueWords(terminal, "ica", "intcertificates"), intFolder, errorText);
}

bool GetVPNCertificates(COperationContext& context, CConfigurationTerminal& terminal, int genericOS,
                        std::string* errorText) {
  CLogger* log = TerminalOperationsLogger();
  if (LogEnabled(log, LOG_LEVEL_INFO)) log->Info("Getting VPN certificates...");
  const std::string folder = genericOS ? "/config/cert/vpn" : kConfigDir;
  // Empty values are skipped.
  CStringArray names;
  for (const char* variable : {"ca", "cert", "key"}) names.push_back(GetConfigValue(terminal, "openvpn", variable, 0));
  return FetchCertificates(context, terminal, names, folder, errorText);
}

bool FetchRemoteConnectionFiles(COperationContext& context, CConfigurationTerminal& terminal, std::string* errorText) {
  CStringArray files;
  GetRemoteConnectionFiles(terminal, files);
  CLogger* log = TerminalOperationsLogger();
  for (const std::string& path : files) {
    std::string local, error;
    if (FetchMirrorFile(context, terminal, path, local, error)) continue;
    if (LogEnabled(log, LOG_LEVEL_ERROR)) {
      log->ErrorFormat("Error on '%s' while getting remote connection file '%s' (%s)",
                       terminal.GetDisplayLabel().c_str(), path.c_str(), error.c_str());
    }
    if (!GetForceLoadTerminalConfigOnError() && !terminal.m_tolerantRead) {
      SetErrorText(errorText, error);
      return false;
    }
  }
  return true;
}

int QueueCertificateFile(CConfigurationTerminalLinux& terminal, std::string* errorText, const std::string& localFile,
                         const std::string& kind) {
  terminal.m_queuedFiles.clear();
  const std::string name = GetPathPart(localFile, PATHPART_FILENAME);
  const bool generic = terminal.m_newGeneration != 0;
  // The terminal path ends up in the copy's command on the terminal.
  std::string remote;
  if (!CertificateTerminalPath(name, kind, generic, remote)) {
    SetAndLogErrorText(errorText,
                       InvalidPathText(generic ? StrFormat("%s/cert/%s/%s", kConfigDir, kind.c_str(), name.c_str())
                                               : CertificatePath(kConfigDir, name)));
    return 0;
  }
  terminal.m_queuedFiles.push_back(StrFormat("%s|%s", localFile.c_str(), remote.c_str()));
  return terminal.StartPutFiles();
}

bool ResendCertificateFiles(COperationContext& context, CConfigurationTerminalLinux& terminal, std::string* errorText) {
  CLogger* log = TerminalOperationsLogger();
  const int generic = terminal.m_newGeneration;
  const auto& removed = terminal.m_certificates.certificates;

  // Every removal is checked before a local file is deleted or a command
  // sent: the names go into "rm" commands run as root.
  std::string removals;
  CStringArray removedPaths;
  for (const CCertificateInfos& record : removed) {
    std::string path;
    if (!CertificateRecordPath(record, generic, path)) {
      SetAndLogErrorText(errorText,
                         StrFormat("invalid certificate name '%s' (%s)", record.first.c_str(), record.second.c_str()));
      return false;
    }
    removals += "rm " + ShellQuote(path) + ";";
    removedPaths.push_back(path);
  }

  if (!removed.empty() && LogEnabled(log, LOG_LEVEL_INFO)) log->Info("Removing certificate files before resending...");
  for (const std::string& path : removedPaths) {
    const std::string local = terminal.GetMirrorFilePath(path);
    if (local.empty()) continue;
    if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("Removing file '%s'...", local.c_str());
    DeleteFile(local);
  }

  const std::string folder = terminal.GetLocalConfigDir();
  CStringArray locals, remotes;
  const auto any = [](const std::string&) { return true; };
  FindMirrorFiles(folder, "*.pem", any, locals, remotes);
  FindMirrorFiles(folder, "*.crt", any, locals, remotes);
  FindMirrorFiles(
      folder, "*.cer",
      [](const std::string& name) { return cstr::CompareNoCase(GetPathPart(name, PATHPART_EXTENSION), "cer") == 0; },
      locals, remotes);
  if (!CheckSendPaths(remotes, errorText)) return false;
  DropFilesTheTerminalHolds(terminal, locals, remotes);

  const std::string prePut = "echo 0;" + removals;
  bool sent = true;
  if (!locals.empty()) {
    sent = PutTerminalFilesWithDetail(context, terminal, errorText, locals, remotes, prePut);
  } else if (!removals.empty()) {
    // Nothing left to send: the removals still run.
    sent = RunBracketedCommands(context, terminal, errorText, prePut);
  }
  // Removed once: a later send must not delete a file of that name again
  // (a certificate added back since, for one).
  if (sent) terminal.m_certificates.certificates.clear();
  return sent;
}

bool SendRemoteConnectionFiles(COperationContext& context, CConfigurationTerminal& terminal, std::string* errorText) {
  const std::string folder = terminal.GetLocalConfigDir();
  CStringArray locals, remotes;
  const auto any = [](const std::string&) { return true; };
  FindMirrorFiles(folder, "*.ica", any, locals, remotes);
  FindMirrorFiles(folder, "*.remmina", any, locals, remotes);
  if (!CheckSendPaths(remotes, errorText)) return false;
  DropFilesTheTerminalHolds(terminal, locals, remotes);
  // A file an edit replaced by one of another name goes once the new one
  // is in place, unless a mirror file of its own name is there again.
  std::vector<std::string> replaced;
  for (const std::string& path : terminal.m_terminalCopies.Replaced()) {
    const std::string local = terminal.GetMirrorFilePath(path);
    if (IsSafeTerminalPath(path) && !local.empty() && !FileExists(local)) replaced.push_back(path);
  }
  if (locals.empty() && replaced.empty()) return true;
  std::string postPut;
  for (const std::string& remote : remotes) {
    if (!postPut.empty()) postPut += ';';
    postPut += "chmod 644 " + ShellQuote(remote);
  }
  for (const std::string& path : replaced) {
    if (!postPut.empty()) postPut += ';';
    postPut += "rm -f " + ShellQuote(path);
  }
  bool sent;
  if (locals.empty())
    sent = RunBracketedCommands(context, terminal, errorText, "echo 0;" + postPut);
  else
    sent = PutTerminalFilesWithDetail(context, terminal, errorText, locals, remotes, "echo 0", postPut);
  if (sent) terminal.m_terminalCopies.ClearReplaced(replaced);
  return sent;
}
