/*
 * Copies files between this machine and a Linux terminal. GetTerminalFile and PutTerminalFiles
 * choose one of three routes: plain file copies when the terminal has a virtual folder, the script
 * transport when UseScriptTransport selects it, otherwise an SSH session. A put over SSH unlocks
 * the terminal, uploads to temporaries, then sends one command that moves them into place and
 * locks again. Both functions record the copy in the terminal's m_terminalCopies, and only after
 * success. Other functions wrap these two or build the commands, paths and backups they need.
 */
#include "console/operations/termfiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "commonlib/base/errortext.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/shellquote.h"
#include "console/operations/operationcontext.h"
#include "console/operations/sshproxysettings.h"
#include "console/operations/sshtransport.h"
#include "console/operations/termcommand.h"
#include "console/operations/termconnection.h"
#include "console/operations/termsession.h"
#include "crypto/ssh/sshsession.h"
#include "logging/logfactory.h"
#include "platform/winerror.h"
#include "platform/winfile.h"

namespace {

constexpr const char* kNoScriptTransport = "the script transport is not available";
constexpr const char* kOutsideVirtualFolder = "path outside the virtual terminal folder";
// Backups are numbered .01 to .10; one more pushes the oldest out.
constexpr unsigned kVirtualBackupCount = 10;

// The steady clock keeps a change of the system time from distorting the measured duration.
unsigned FilesElapsedMs(std::chrono::steady_clock::time_point since) {
  return static_cast<unsigned>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

// Whether a terminal file holds secrets: the configuration (passwords) and
// private keys, known by their name or their text.
bool HoldsSecrets(const std::string& terminalPath, const std::string& localPath) {
  // Searching backwards from position 0 can match only at the start, so this is a prefix test:
  // "/config/configuration.xml" and "/config/configuration.bak" both count, whatever they contain.
  if (terminalPath.rfind("/config/configuration", 0) == 0) return true;
  std::string extension = GetPathPart(terminalPath, PATHPART_EXTENSION);
  // Lower case first, so "CERT.P12" is caught like "cert.p12". The lambda takes unsigned char
  // because tolower is undefined for negative char values.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == "key" || extension == "p12" || extension == "pfx") return true;
  std::ifstream in(localPath, std::ios::binary);
  // At most the first 64 KB are searched. The buffer is then cut to the bytes really read, so a
  // short file is not searched together with its zero padding.
  std::string head(64 * 1024, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  return head.find("PRIVATE KEY-----") != std::string::npos || head.find("OpenVPN Static key") != std::string::npos;
}

// The local copy of a terminal file is private when it holds secrets and
// readable otherwise: a put sends the local file's mode, so the copy's mode
// is the one the file gets when it goes back to the terminal.
void SetLocalCopyMode(const std::string& terminalPath, const std::string& localPath) {
  const mode_t mode = HoldsSecrets(terminalPath, localPath) ? 0600 : 0644;
  // A failure is only logged: the file itself has arrived, and the get still reports success.
  if (::chmod(localPath.c_str(), mode) != 0) {
    CLogger* log = TerminalOperationsLogger();
    if (LogEnabled(log, LOG_LEVEL_WARN))
      log->WarnFormat("Unable to set the mode of '%s' (%s)", localPath.c_str(), strerror(errno));
  }
}

// The permission bits a put gives the terminal's file: the local file's.
int LocalFileMode(const std::string& localPath) {
  struct stat info {};
  if (::stat(localPath.c_str(), &info) != 0) return SSH_FILE_MODE_SECRET;  // the put then fails to open it
  // Keeps the nine rwx bits and drops the file type, set-id and sticky bits: 0100644 becomes 0644.
  return static_cast<int>(info.st_mode & 0777);
}

// Copies the source beside the target and renames the copy over it, so the
// target is either the old file or the whole new one. `beforeReplace` runs
// once the copy is complete (the backups of a virtual terminal's file).
template <typename BeforeReplace>
BOOL ReplaceFileByCopy(const std::string& source, const std::string& target, BeforeReplace&& beforeReplace) {
  // The temporary lies in the target's own folder, so the last step can be a rename instead of a
  // second copy.
  const std::string temp = target + ".part";
  DeleteFile(temp);  // a stale copy, or a link planted at its name
  // TRUE makes the copy fail when the name already exists, so if the delete above did not clear
  // it, nothing is written into what is there.
  if (!CopyFile(source, temp, TRUE)) {
    // Saved first because DeleteFile may change the last error, and the callers build their
    // message from it.
    const DWORD error = GetLastError();
    DeleteFile(temp);
    SetLastError(error);
    return FALSE;
  }
  // Placed between the finished copy and the rename: a source that cannot be copied leaves the
  // target and its backups untouched.
  beforeReplace();
  if (!MoveFileEx(temp, target, MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = GetLastError();
    DeleteFile(temp);
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

// The permission entries of a file got from a virtual terminal: each parent
// folder once, the file itself on every get.
void AddVirtualPermissionEntries(CConfigurationTerminal& terminal, const std::string& terminalPath) {
  // Walks up from the file, deepest folder first. "/config/cert/store" adds "/config/cert", then
  // "/config", and then the file's own entry.
  CStringArray& entries = terminal.m_filePermissions;
  std::string folder = terminalPath;
  for (;;) {
    const size_t slash = folder.rfind('/');
    // Stops before the root: in "/config" the last slash is at 0, so "/" never gets an entry.
    if (slash == std::string::npos || slash < 2) break;
    folder.resize(slash);
    const std::string entry = StrFormat("%s;drw-r--r--;root;root", folder.c_str());
    bool present = false;
    for (const std::string& e : entries) {
      if (e == entry) {
        present = true;
        break;
      }
    }
    // The comparison is on the whole entry text, so a folder listed with other rights or another
    // owner does not count as present and gets this entry as well.
    if (!present) entries.push_back(entry);
  }
  entries.push_back(StrFormat("%s;-rw-r--r--;root;root", terminalPath.c_str()));
}

// Serves a get from the virtual folder, with no connection. Returns 1 or 0; on 0 the error text
// names the source path and the reason, and no permission entry was added.
int GetVirtualFile(CConfigurationTerminal& terminal, std::string& errorText, const std::string& terminalPath,
                   const std::string& localPath) {
  std::string source;
  const char* reason = kOutsideVirtualFolder;
  if (VirtualTerminalFilePath(terminal.m_virtualFolder, terminalPath, source)) {
    if (ReplaceFileByCopy(source, localPath, [] {})) {
      AddVirtualPermissionEntries(terminal, terminalPath);
      return 1;
    }
    reason = GetLastErrorText();
  } else {
    // The check cleared `source`, so the path is joined again, only for the message.
    source = terminal.m_virtualFolder + terminalPath;
  }
  SetAndLogErrorText(&errorText, StrFormat("Unable to get terminal file '%s' (%s)", source.c_str(), reason));
  return 0;
}

// Copies the files one by one and stops at the first failure; files copied before it stay in
// place. Both lists must have the same length, which PutTerminalFiles checks before calling.
int PutVirtualFiles(CConfigurationTerminal& terminal, const std::string& label, std::string& errorText,
                    const CStringArray& localFiles, const CStringArray& terminalFiles) {
  CLogger* log = TerminalOperationsLogger();
  for (size_t i = 0; i < localFiles.size(); ++i) {
    const std::string& local = localFiles[i];
    std::string target;
    if (!VirtualTerminalFilePath(terminal.m_virtualFolder, terminalFiles[i], target)) {
      SetAndLogErrorText(&errorText,
                         StrFormat("Unable to copy file '%s' to '%s' (%s)", local.c_str(),
                                   (terminal.m_virtualFolder + terminalFiles[i]).c_str(), kOutsideVirtualFolder));
      return 0;
    }
    if (LogEnabled(log, LOG_LEVEL_INFO))
      log->InfoFormat("Terminal '%s', copying file %s --> %s", label.c_str(), local.c_str(), target.c_str());
    // The callback moves the present target into "_backup" just before the new copy takes its
    // name. A backup that fails is logged as a warning and does not stop the put.
    const BOOL copied = ReplaceFileByCopy(local, target, [&] {
      if (!RotateBackupFiles(target, "_backup", kVirtualBackupCount) && LogEnabled(log, LOG_LEVEL_WARN))
        log->WarnFormat("Terminal '%s', unable to keep a backup of %s (%s)", label.c_str(), target.c_str(),
                        GetLastErrorText());
    });
    if (!copied) {
      SetAndLogErrorText(&errorText, StrFormat("Unable to copy file '%s' to '%s' (%s)", local.c_str(), target.c_str(),
                                               GetLastErrorText()));
      return 0;
    }
  }
  return 1;
}

// Gets one file over SSH. On failure errorText says which file and host, while errorDetail carries
// the session's own error.
int GetThroughLibrary(COperationContext& context, CConfigurationTerminal& terminal, const std::string& label,
                      std::string& errorText, std::string& errorDetail, const std::string& terminalPath,
                      const std::string& localPath) {
  CLogger* log = context.Log();
  CTerminalSession* session = context.SessionOf(terminal);
  std::unique_ptr<CTerminalSession> own;
  // A session the context already holds for this terminal is reused. Otherwise `own` keeps a new
  // one alive until the function returns, and `session` merely points to it.
  if (session == nullptr) session = (own = std::make_unique<CTerminalSession>(context, terminal)).get();
  std::string error;
  if (!session->Get(terminalPath, localPath, error)) {
    errorText = StrFormat("unable to get file '%s' from '%s' on %s:%d", localPath.c_str(), terminalPath.c_str(),
                          session->Connection().host.c_str(), static_cast<int>(terminal.GetConfiguredPort())) +
                session->ConnectionLostSuffix();
    errorDetail = error;
    if (LogEnabled(log, LOG_LEVEL_ERROR)) log->ErrorFormat("%s - %s", errorText.c_str(), errorDetail.c_str());
    return 0;
  }
  if (LogEnabled(log, LOG_LEVEL_DEBUG))
    log->DebugFormat("Terminal '%s' - private key file used: '%s'", label.c_str(), session->KeyUsed().c_str());
  return 1;
}

// Puts all files or none: each goes up under its temporary name, and the closing command either
// moves them all into place or removes them. A failed upload still leads to that command, so the
// terminal does not stay unlocked.
int PutThroughLibrary(COperationContext& context, CConfigurationTerminal& terminal, const std::string& label,
                      std::string& errorText, std::string& errorDetail, const CStringArray& localFiles,
                      const CStringArray& terminalFiles, const std::string& unlock, const std::string& lock) {
  CLogger* log = TerminalOperationsLogger();
  const auto started = std::chrono::steady_clock::now();
  if (LogEnabled(log, LOG_LEVEL_INFO)) {
    log->InfoFormat("Terminal '%s' - Executing preput command '%s'...", label.c_str(), ShortenText(unlock).c_str());
    log->InfoFormat("Terminal '%s' - HBGIP:%s HBGWHost:%s", label.c_str(), terminal.GetGatewayAddress().c_str(),
                    GetSSHProxySettings().gatewayHost.c_str());
  }
  // The unlock command, the files and the lock command share the
  // operation's connection (or one of their own).
  CTerminalSession session(context, terminal);
  auto step = std::chrono::steady_clock::now();
  // When the unlock fails nothing has been uploaded yet, so there are no temporaries to clear and
  // the put ends here.
  if (!ExecuteTerminalCommand(context, terminal, errorText, errorDetail, unlock.c_str())) return 0;
  if (LogEnabled(log, LOG_LEVEL_INFO))
    log->InfoFormat("Terminal '%s' - Preput command executed (%u ms).", label.c_str(), FilesElapsedMs(step));

  const std::string host = session.Connection().host;
  bool allSent = true;
  size_t startedFiles = 0;  // the temporaries that may exist on the terminal
  for (size_t i = 0; i < localFiles.size(); ++i) {
    const std::string& local = localFiles[i];
    const std::string& remote = terminalFiles[i];
    if (LogEnabled(log, LOG_LEVEL_INFO))
      log->InfoFormat("Terminal '%s' - Putting file %s --> %s", label.c_str(), local.c_str(), remote.c_str());
    step = std::chrono::steady_clock::now();
    std::string error;
    if (remote.empty()) {
      // No target: its temporary could only be moved onto nothing, and the
      // file would be reported put.
      errorText = StrFormat("unable to put file '%s' to '%s' on %s:%d", local.c_str(), remote.c_str(), host.c_str(),
                            static_cast<int>(terminal.GetConfiguredPort()));
      errorDetail = "no terminal file name";
      if (LogEnabled(log, LOG_LEVEL_ERROR)) log->ErrorFormat("%s - %s", errorText.c_str(), errorDetail.c_str());
      allSent = false;
      break;
    }
    // Counted before the upload, because a failed one may leave a partial temporary. If the second
    // of three files fails, startedFiles is 2: the first two temporaries are removed, the third
    // was never begun.
    startedFiles = i + 1;
    // The mode is read from the local file for each put, so what SetLocalCopyMode chose at the get
    // goes back to the terminal.
    if (!session.Put(local, TerminalPartFilePath(remote), LocalFileMode(local), error)) {
      errorText = StrFormat("unable to put file '%s' to '%s' on %s:%d", local.c_str(), remote.c_str(),
                            session.Connection().host.c_str(), static_cast<int>(terminal.GetConfiguredPort())) +
                  session.ConnectionLostSuffix();
      errorDetail = error;
      if (LogEnabled(log, LOG_LEVEL_ERROR)) log->ErrorFormat("%s - %s", errorText.c_str(), errorDetail.c_str());
      allSent = false;
      break;
    }
    if (LogEnabled(log, LOG_LEVEL_DEBUG))
      log->DebugFormat("Terminal '%s' - private key file used: '%s'", label.c_str(), session.KeyUsed().c_str());
    if (LogEnabled(log, LOG_LEVEL_INFO))
      log->InfoFormat("Terminal '%s' - file %s --> %s put (%u ms).", label.c_str(), local.c_str(), remote.c_str(),
                      FilesElapsedMs(step));
  }

  // The terminal is locked again whatever happened to the files. The files
  // move into place there only when every one of them came whole; otherwise
  // their temporaries go and the terminal keeps its previous files.
  CStringArray parts(terminalFiles.begin(), terminalFiles.begin() + static_cast<std::ptrdiff_t>(startedFiles));
  // For one file "/config/a" that arrived, this gives, quoting aside: _harbix_moved=0;mv -f
  // /config/a.part /config/a || _harbix_moved=1;config lock && [ "$_harbix_moved" = 0 ]. After a
  // failed upload the front part is "rm -f /config/a.part;" and there is no check at the end.
  const std::string lockStep = MakePartFilesCommand(parts, allSent) + lock + MakePartFilesCheck(parts, allSent);
  if (LogEnabled(log, LOG_LEVEL_INFO))
    log->InfoFormat("Terminal '%s' - Executing postput command '%s'...", label.c_str(), ShortenText(lockStep).c_str());
  step = std::chrono::steady_clock::now();
  if (!ExecuteTerminalCommand(context, terminal, errorText, errorDetail, lockStep.c_str())) return 0;
  if (LogEnabled(log, LOG_LEVEL_INFO)) {
    log->InfoFormat("Terminal '%s' - Postput command executed (%u ms).", label.c_str(), FilesElapsedMs(step));
    log->InfoFormat("Terminal '%s' - put (Total %u ms).", label.c_str(), FilesElapsedMs(started));
  }
  // Locking again does not turn a failed upload into a success: the result stays 0, and the caller
  // then records no copies.
  return allSent ? 1 : 0;
}

}  // namespace

// Uploads the terminal's package file into its remote folder and runs m_packageCommands
// afterwards. Name and folder are checked first because they form the remote path; if either is
// refused, nothing is sent.
BOOL PutPackageFile(COperationContext& context, CConfigurationTerminalLinux& terminal, std::string& errorText) {
  if (!IsSafePackageName(terminal.m_packageName)) {
    errorText = StrFormat("invalid package name '%s'", terminal.m_packageName.c_str());
    return FALSE;
  }
  if (!IsSafeTerminalPath(terminal.m_remoteFolder)) {
    errorText = StrFormat("invalid terminal folder '%s'", terminal.m_remoteFolder.c_str());
    return FALSE;
  }
  const std::string remote = StrFormat("%s/%s", terminal.m_remoteFolder.c_str(), terminal.m_packageName.c_str());
  // The empty argument is the pre-put command. The package commands go in as the post-put command,
  // so they run once the file has its final name and before the terminal is locked.
  return PutTerminalFilesWithDetail(context, terminal, &errorText, {terminal.m_localFile}, {remote}, {},
                                    terminal.m_packageCommands)
             ? TRUE
             : FALSE;
}

// Splits "local|remote" entries at the first bar: "a|b|c" gives "a" and "b|c". Both lists get one
// element per entry, keeping the equal lengths PutTerminalFiles requires.
void SplitFilePairs(const CStringArray& entries, CStringArray& localFiles, CStringArray& remoteFiles) {
  localFiles.clear();
  remoteFiles.clear();
  for (const std::string& entry : entries) {
    const size_t bar = entry.find('|');
    localFiles.push_back(entry.substr(0, bar));
    // An entry without a bar is taken whole as the local file and gets an empty remote name. The
    // SSH and virtual folder routes both refuse an empty name.
    remoteFiles.push_back(bar == std::string::npos ? std::string() : entry.substr(bar + 1));
  }
}

// The upload, the move and the removal all take the temporary's name from here, so they must keep
// agreeing on it.
std::string TerminalPartFilePath(const std::string& terminalPath) { return terminalPath + ".part"; }

// Builds the shell text that goes in front of the lock command, ending in ";" so that the lock
// runs whatever happened before it. An empty list gives an empty string.
std::string MakePartFilesCommand(const CStringArray& terminalFiles, bool allSent) {
  std::string command;
  if (terminalFiles.empty()) return command;
  if (allSent) {
    // Each failed mv sets the variable and the next one still runs. A plain chain would report
    // only the last command's status, so the variable carries a failure past the lock to
    // MakePartFilesCheck.
    command = "_harbix_moved=0;";
    for (const std::string& file : terminalFiles)
      command += "mv -f " + ShellQuote(TerminalPartFilePath(file)) + " " + ShellQuote(file) + " || _harbix_moved=1;";
    return command;
  }
  // With -f, a temporary that was never created is no error.
  command = "rm -f";
  for (const std::string& file : terminalFiles) command += " " + ShellQuote(TerminalPartFilePath(file));
  return command + ";";
}

// Must be called with the same arguments as MakePartFilesCommand, which sets the variable tested
// here. Appended after "config lock", it makes the whole command succeed only when the lock and
// every move did.
std::string MakePartFilesCheck(const CStringArray& terminalFiles, bool allSent) {
  return allSent && !terminalFiles.empty() ? " && [ \"$_harbix_moved\" = 0 ]" : "";
}

// Gets a terminal file into its mirror path, which the terminal determines from the file's name.
bool FetchTerminalMirrorFile(COperationContext& context, CConfigurationTerminal& terminal,
                             const std::string& terminalPath, std::string* errorText, std::string* localPath) {
  std::string local;
  const bool got = WithTerminalErrorDetail(terminal, errorText, [&](std::string& error, std::string& detail) {
    return GetTerminalFile(context, terminal, error, detail, terminalPath.c_str(), local, 1);
  });
  // Set on failure too: empty when the name cannot be mirrored, otherwise the mirror path, where
  // an earlier copy may still lie. Callers must go by the result, not by the path.
  if (localPath) *localPath = local;
  return got;
}

// Like PutTerminalFiles, but the error detail is taken from the terminal and stored back there.
// Empty commands are passed on as null, meaning none.
bool PutTerminalFilesWithDetail(COperationContext& context, CConfigurationTerminal& terminal, std::string* errorText,
                                const CStringArray& localFiles, const CStringArray& terminalFiles,
                                const std::string& prePutCommand, const std::string& postPutCommand) {
  return WithTerminalErrorDetail(terminal, errorText, [&](std::string& error, std::string& detail) {
    return PutTerminalFiles(context, terminal, error, detail, localFiles, terminalFiles,
                            prePutCommand.empty() ? nullptr : prePutCommand.c_str(),
                            postPutCommand.empty() ? nullptr : postPutCommand.c_str());
  });
}

// The extra command comes after the unlock, so it already runs on an unlocked terminal: "mkdir
// /config/x" gives "config unlock;mkdir /config/x". Null and empty both mean no command.
std::string MakeUnlockCommand(const char* prePutCommand) {
  std::string command = "config unlock";
  if (prePutCommand && *prePutCommand) {
    command += ";";
    command += prePutCommand;
  }
  return command;
}

// The mirror image of MakeUnlockCommand: the extra command runs while the terminal is still
// unlocked. The ";" lets the lock follow even when that command fails.
std::string MakeLockCommand(const char* postPutCommand) {
  std::string command;
  if (postPutCommand && *postPutCommand) {
    command = postPutCommand;
    command += ";";
  }
  command += "config lock";
  return command;
}

// Maps a terminal path to a file below the virtual folder, and refuses one that ends up elsewhere.
// On false `path` is empty.
bool VirtualTerminalFilePath(const std::string& folder, const std::string& terminalPath, std::string& path) {
  namespace fs = std::filesystem;
  path.clear();
  if (folder.empty() || terminalPath.empty()) return false;
  std::error_code ec;
  // Resolves links and ".." in the part that exists and accepts a missing rest, so the target of a
  // put need not exist yet. Both paths are resolved alike, or the comparison below would mean
  // nothing.
  const fs::path base = fs::weakly_canonical(fs::path(ToLocalPath(folder)), ec);
  if (ec) return false;
  // Joined as text, since the path operator "/" would drop the folder in front of an absolute
  // terminal path.
  const fs::path file = fs::weakly_canonical(fs::path(ToLocalPath(folder) + terminalPath), ec);
  if (ec) return false;
  const fs::path inside = file.lexically_relative(base);
  // With folder "/v", "/config/a" gives "config/a" and passes, while "/../etc/a" gives "../etc/a"
  // and is refused. "." is the folder itself, not a file in it. The first path component is
  // compared, so a file called "..a" is still accepted.
  if (inside.empty() || inside == "." || *inside.begin() == "..") return false;
  path = file.string();
  return true;
}

// Moves the file to backup number 1 after shifting the older ones up. On success the file is gone
// from its own place, so the caller must put a new one there. A missing file or a count of 0 is a
// success with nothing done.
BOOL RotateBackupFiles(const std::string& file, const std::string& backupFolderName, unsigned count) {
  if (count == 0) return TRUE;
  if (!FileExists(file)) return TRUE;
  const std::string folder = MakePath(GetPathPart(file, PATHPART_FOLDER), backupFolderName);
  if (!DirectoryExists(folder) && !CreateDirectory(folder)) return FALSE;
  const std::string name = GetPathPart(file, PATHPART_NAME);
  const std::string extension = GetPathPart(file, PATHPART_EXTENSION);
  // The number goes before the extension: name "vpn" with extension "key" and number 1 gives
  // "vpn.01.key", without an extension "vpn.01".
  auto backup = [&](unsigned number) {
    std::string n = StrFormat("%s.%02u", name.c_str(), number);
    if (!extension.empty()) n += "." + extension;
    return MakePath(folder, n);
  };
  DeleteFile(backup(count));
  // Runs from the highest number down, so each move goes to a place already vacated: with 10,
  // first 9 to 10, at last 1 to 2. Gaps are skipped. With a count of 1 the loop does not run, and
  // n stops at 0 without wrapping round.
  for (unsigned n = count - 1; n >= 1; --n) {
    const std::string from = backup(n);
    if (FileExists(from) && !MoveFileEx(from, backup(n + 1), MOVEFILE_REPLACE_EXISTING)) return FALSE;
  }
  return MoveFileEx(file, backup(1), MOVEFILE_REPLACE_EXISTING);
}

// With `mirror` set, localPath is an output and any value in it is replaced; without it, the
// caller must name the local file. A null terminalPath counts as an empty name.
int GetTerminalFile(COperationContext& context, CConfigurationTerminal& terminal, std::string& errorText,
                    std::string& errorDetail, const char* terminalPath, std::string& localPath, int mirror) {
  CLogger* log = TerminalOperationsLogger();
  const std::string remote = terminalPath ? terminalPath : "";
  const std::string label = terminal.GetDisplayLabel();
  if (LogEnabled(log, LOG_LEVEL_INFO))
    log->InfoFormat("Terminal '%s' - Getting file '%s'...", label.c_str(), remote.c_str());

  if (mirror) {
    localPath = terminal.GetMirrorFilePath(remote);
    if (localPath.empty()) {
      SetAndLogErrorText(&errorText,
                         StrFormat("GetTerminalFile: terminal file name '%s' cannot be mirrored.", remote.c_str()));
      return 0;
    }
  } else if (localPath.empty()) {
    SetAndLogErrorText(&errorText, "GetTerminalFile: local file name not specified.");
    return 0;
  }
  // The local copy is replaced only by a whole new file, so a failed get
  // keeps the previous one and its result says it failed.

  if (!terminal.m_virtualFolder.empty()) {
    if (!GetVirtualFile(terminal, errorText, remote, localPath)) return 0;
    SetLocalCopyMode(remote, localPath);
    terminal.m_terminalCopies.NoteCopy(remote, localPath);
    return 1;
  }

  const auto started = std::chrono::steady_clock::now();
  int result;
  if (UseScriptTransport()) {
    ITerminalScriptFileTransport* scripts = context.ScriptFileTransport();
    if (scripts == nullptr) {
      errorText = kNoScriptTransport;
      return 0;
    }
    result = scripts->GetFile(context, terminal, errorText, errorDetail, remote, localPath);
  } else {
    result = GetThroughLibrary(context, terminal, label, errorText, errorDetail, remote, localPath);
  }
  if (!result) return 0;
  // The mode is set once the content is there, because HoldsSecrets may have to read the local
  // file to decide.
  SetLocalCopyMode(remote, localPath);
  terminal.m_terminalCopies.NoteCopy(remote, localPath);
  if (LogEnabled(log, LOG_LEVEL_INFO))
    log->InfoFormat("Terminal '%s' - File '%s' got successfully (%u ms).", label.c_str(), remote.c_str(),
                    FilesElapsedMs(started));
  return 1;
}

// Both lists are matched by index and must be equally long. The two commands may be null; they are
// wrapped into the unlock and lock commands, which a virtual terminal does not use.
int PutTerminalFiles(COperationContext& context, CConfigurationTerminal& terminal, std::string& errorText,
                     std::string& errorDetail, const CStringArray& localFiles, const CStringArray& terminalFiles,
                     const char* prePutCommand, const char* postPutCommand) {
  CLogger* log = TerminalOperationsLogger();
  const std::string label = terminal.GetDisplayLabel();
  if (LogEnabled(log, LOG_LEVEL_DEBUG))
    log->DebugFormat("PutTerminalFiles '%s' (PrePutCommand:'%s',PostPutCommand:'%s')...", label.c_str(),
                     prePutCommand ? prePutCommand : "[NoPrePutCommand]",
                     postPutCommand ? postPutCommand : "[NoPostPutCommand]");
  if (localFiles.size() != terminalFiles.size()) {
    if (LogEnabled(log, LOG_LEVEL_ERROR))
      log->ErrorFormat("Local files count (%u) != remote files count (%u)", static_cast<unsigned>(localFiles.size()),
                       static_cast<unsigned>(terminalFiles.size()));
    return 0;
  }
  // No files counts as success, and neither the pre-put nor the post-put command is run.
  if (localFiles.empty()) return 1;

  int result = 0;
  if (!terminal.m_virtualFolder.empty()) {
    result = PutVirtualFiles(terminal, label, errorText, localFiles, terminalFiles);
  } else {
    const std::string unlock = MakeUnlockCommand(prePutCommand);
    const std::string lock = MakeLockCommand(postPutCommand);
    if (UseScriptTransport()) {
      ITerminalScriptFileTransport* scripts = context.ScriptFileTransport();
      if (scripts == nullptr) {
        errorText = kNoScriptTransport;
        return 0;
      }
      result =
          scripts->PutFiles(context, terminal, errorText, errorDetail, localFiles, terminalFiles, unlock, lock) ? 1 : 0;
    } else {
      result =
          PutThroughLibrary(context, terminal, label, errorText, errorDetail, localFiles, terminalFiles, unlock, lock);
    }
  }
  // The terminal now holds these contents: a later send need not put them
  // again.
  if (result)
    for (size_t i = 0; i < localFiles.size(); ++i) terminal.m_terminalCopies.NoteCopy(terminalFiles[i], localFiles[i]);
  // After a failed put nothing was noted, not even files that did reach a virtual folder, so a
  // later send does not take them as already there.
  return result;
}

// The form for callers outside this file, with nothing to do before the replacement. The three
// arguments select the template above, so it does not call itself.
BOOL ReplaceFileByCopy(const std::string& source, const std::string& target) {
  return ReplaceFileByCopy(source, target, [] {});
}
