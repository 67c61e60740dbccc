/*
 * Runs operations against a Linux terminal over SSH: merging a template into its configuration and
 * sending it, acting on packages, putting and removing files, and saving boot checksums. The short
 * ones go through RunRecorded, which begins the operation, opens a session, runs the routine,
 * records its failure text and closes the session before ending the operation. The template
 * update, the file put and the package-source update write that frame out themselves because they
 * have steps of their own inside it. Work reaches these functions through fields of the terminal
 * object, such as m_queuedFiles, m_packageName and m_templateConfig. Paths and package names are
 * checked here before they are built into a remote command.
 */
#include "console/operations/termworkers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/configtree.h"
#include "console/model/configvalues.h"
#include "console/model/shellquote.h"
#include "console/model/templatemerge.h"
#include "console/model/terminallog.h"
#include "console/model/termoperations.h"
#include "console/operations/certificatefiles.h"
#include "console/operations/operationframe.h"
#include "console/operations/remotecommands.h"
#include "console/operations/termcommand.h"
#include "console/operations/termconfig.h"
#include "console/operations/termconnection.h"
#include "console/operations/termfiles.h"
#include "console/operations/termpackages.h"
#include "console/operations/termpower.h"
#include "console/operations/termsession.h"
#include "logging/logfactory.h"

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during an operation does not distort the
// result. The cast drops fractions: 1.9 seconds is reported as 1.
unsigned ElapsedSeconds(Clock::time_point since) {
  return static_cast<unsigned>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - since).count());
}

// Gives one field more than there are semicolons and keeps empty ones: "0644;root;" becomes
// "0644", "root" and "". An empty text gives one empty field, so the result holds at least one
// entry.
std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t semi = text.find(';', start);
    fields.push_back(text.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return fields;
}

// The permission pair of a path from a "mode;owner;group" value: "" when the
// value has fewer than three fields; false when a field is refused.
bool PermissionPair(const std::string& path, const std::string& value, std::string& command, std::string& error) {
  // Cleared first, so that the early return below means "success, nothing to run" and not a
  // command left over from the caller.
  command.clear();
  // Fields after the third are ignored, so "0644;root;root;x" is treated like "0644;root;root".
  const std::vector<std::string> fields = SplitFields(UnquoteValue(value));
  if (fields.size() < 3) return true;
  return MakePermissionCommands(command, path, fields[0], fields[1], fields[2], &error);
}

// Joins with ";" between entries, without one at either end. Skipping empty commands matters
// because ";;" is a syntax error in a shell command list. The checksum code uses the same join for
// its error texts.
void Append(std::string& commands, const std::string& command) {
  if (command.empty()) return;
  if (!commands.empty()) commands += ";";
  commands += command;
}

// The terminal's folder of a terminal path ("/" for a file in the root).
std::string TerminalFolder(const std::string& path) {
  // "/etc/ssl/ca.pem" gives "/etc/ssl". "/ca.pem" has its slash at 0, where the substr below would
  // give an empty text, so "/" is returned instead; a path without a slash gets "/" too.
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// The files of the template folder in the order of their names.
std::vector<std::string> ListTemplateFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened sets `ec` and gives an empty loop, so the caller sees it as a
  // folder without files.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::error_code typeError;
    // The check follows symbolic links, so a link to a regular file is listed as well. Subfolders
    // are skipped and not descended into.
    if (entry.is_regular_file(typeError)) names.push_back(entry.path().filename().string());
  }
  // The directory gives its entries in no fixed order; sorting makes the order of copying, and the
  // order of the queue built from it, the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

// Removes a file; true when it is gone (or was never there).
bool RemoveIfPresent(const std::string& path, std::string& error) {
  // A missing file counts as success, because callers need it absent and do not care who removed
  // it. errno is read right after unlink, before another call can change it.
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  error = StrFormat("unable to remove '%s' (%s)", path.c_str(), std::strerror(errno));
  return false;
}

// Writes the one line of a checksum file through a temporary beside it.
bool WriteChecksumFile(const std::string& path, const std::string& sum, std::string& error) {
  // The temporary sits in the same folder so that the rename stays within one file system, where
  // it replaces the target in a single step. A reader sees either no new file or the whole line.
  const std::string temporary = path + ".tmp";
  // A temporary left by an interrupted run would make the O_EXCL open below fail. The result is
  // ignored, since the file is usually not there.
  unlink(temporary.c_str());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = StrFormat("unable to write '%s' (%s)", path.c_str(), std::strerror(errno));
    return false;
  }
  const std::string line = sum + "\r\n";
  // A short write counts as a failure too, so a truncated checksum is not renamed into place.
  const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  // Kept because close may overwrite errno, and the message below should name the reason of the
  // write.
  const int savedErrno = errno;
  // close can report a write error that was delayed, so its result decides as well before the
  // rename.
  const bool closed = close(fd) == 0;
  // The order of the tests matters: rename runs only when both the write and the close succeeded.
  // On a failure the temporary is removed and the target is left as it was.
  if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
    error = StrFormat("unable to write '%s' (%s)", path.c_str(), std::strerror(written ? errno : savedErrno));
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

// The frame of a short operation on a Linux terminal: one slot, one SSH
// connection, the routine's failure recorded.
template <typename Routine>
void RunRecorded(COperationContext& context, CConfigurationTerminal& terminal, Routine&& routine) {
  // The inner braces end the session's lifetime before EndOperation, so the connection object is
  // gone by the time the terminal is released. The routine's text is recorded only when it returns
  // false; a text left in `error` by a routine that returns true is dropped.
  terminal.BeginOperation();
  terminal.SetError(nullptr);
  {
    CTerminalSession session(context, terminal);
    std::string error;
    if (!routine(error)) terminal.SetError(error.c_str());
  }
  terminal.EndOperation();
}

}  // namespace

// Looks at direct children only and returns the first match, or null. The pointer leads into the
// tree itself, so it must not be used after the tree is changed or emptied.
const CConfigTreeItem* FindNamespaceNoCase(const CConfigTreeItem& tree, const std::string& name) {
  for (const CConfigTreeItem& child : tree.Children()) {
    if (child.IsNamespace() && strcasecmp(child.GetName().c_str(), name.c_str()) == 0) return &child;
  }
  return nullptr;
}

// Turns names into transfers: "~etc~ssl~ca.pem" stands for "/etc/ssl/ca.pem" and is queued as
// "<local folder>/~etc~ssl~ca.pem|/etc/ssl/ca.pem". Either permission tree may be null, which
// leaves out its commands. One refused entry does not stop the others.
CTemplateTransfers BuildTemplateTransfers(const std::vector<std::string>& names, const std::string& localConfigFolder,
                                          const CConfigTreeItem* filesPerms, const CConfigTreeItem* dirsPerms) {
  CTemplateTransfers out;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const std::string& name = *it;
    // A name without a leading "~" has no place on the terminal: it was copied into the local
    // mirror but is not queued.
    if (name.empty() || name[0] != '~') continue;
    std::string path = name;
    std::replace(path.begin(), path.end(), '~', '/');
    // The path ends up in the put's commands, run as root.
    if (!IsSafeTerminalPath(path)) {
      out.refused.push_back(StrFormat("invalid terminal path '%s' of template file '%s'", path.c_str(), name.c_str()));
      continue;
    }
    // The "|" separates the local from the terminal path; RunRemoveFiles takes the text after the
    // first one it finds.
    out.queuedFiles.push_back(StrFormat("%s/%s|%s", localConfigFolder.c_str(), name.c_str(), path.c_str()));
    // The lookup uses the translated path, so the variable must be named "/etc/ssl/ca.pem" and not
    // "~etc~ssl~ca.pem". Without a match the file is sent with no permission command.
    const CConfigTreeItem* perms = filesPerms ? filesPerms->FindOwnVariable(path) : nullptr;
    if (perms == nullptr) continue;
    std::string command, error;
    // The file is already queued at this point, so refused permissions drop the permission command
    // but not the transfer.
    if (!PermissionPair(path, perms->GetValue(), command, error)) {
      out.refused.push_back(error);
      continue;
    }
    Append(out.permissionCommands, command);
  }
  if (dirsPerms) {
    for (const CConfigTreeItem& variable : dirsPerms->Children()) {
      if (!variable.IsVariable()) continue;
      const std::string& folder = variable.GetName();
      std::string mkdir, permissions, error;
      // Both commands must be accepted before either is added, so a folder with a bad mode or
      // owner is not created either.
      if (!MakeRemoteMkdirCommand(mkdir, folder, &error) ||
          !PermissionPair(folder, variable.GetValue(), permissions, error)) {
        out.refused.push_back(error);
        continue;
      }
      // The folder is created before its permissions are set, as they need an existing folder. A
      // value with fewer than three fields adds the mkdir alone.
      Append(out.folderCommands, mkdir);
      Append(out.folderCommands, permissions);
    }
  }
  return out;
}

// Reads the terminal's configuration, merges the stored template into it, mirrors the template's
// files, queues their transfer and sends the result. A failed read skips the rest; a failed merge
// skips the copies and the send; a failed file copy is recorded but the send still goes ahead. The
// result comes from the terminal's Error bit, not from a single step.
BOOL UpdateTerminalConfigLinux(COperationContext& context, CConfigurationTerminalLinux& terminal) {
  CLogger* log = TerminalOperationsLogger();
  terminal.ResetStatus();
  terminal.SetError(nullptr);
  terminal.BeginOperation();
  const auto started = Clock::now();
  const std::string label = terminal.GetDisplayLabel();
  // Used for the log line alone. The decision to restart reads the argument again at the end, so a
  // change made while the update runs counts.
  const bool restartAsked = terminal.m_operationArgument.load() != 0;
  if (LogEnabled(log, LOG_LEVEL_INFO))
    log->InfoFormat("Trying to update terminal config for '%s' (rebootAfter:%d)...", label.c_str(),
                    restartAsked ? 1 : 0);
  terminal.CreateTerminalDirs();
  if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("Getting current terminal config for '%s'...", label.c_str());

  {
    // One connection for the read, the files and the send.
    CTerminalSession session(context, terminal);
    std::string error;
    // The template is merged into the tree that this read refreshes, so without it there is
    // nothing sound to send. The template fields are left in place on this path.
    if (!GetTerminalConfig(context, terminal, 1, &error)) {
      terminal.SetError(error.c_str());
    } else {
      if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("Updating terminal config for '%s'...", label.c_str());
      CConfigTreeItem filesPerms, dirsPerms;
      const CConfigTreeItem* files = FindNamespaceNoCase(terminal.m_templateConfig, "NSFilesPerms");
      const CConfigTreeItem* dirs = FindNamespaceNoCase(terminal.m_templateConfig, "NSDirsPerms");
      // `files` and `dirs` point into the template's tree, so the permissions are copied out
      // before the merge works with it. A namespace that is absent leaves its copy empty.
      if (files) filesPerms.Copy(*files);
      if (dirs) dirsPerms.Copy(*dirs);
      bool merged = ApplyTemplateNamespaces(terminal.GetConfigTree(), terminal.m_templateConfig, &error) != FALSE;
      if (!merged) terminal.SetError(error.c_str());

      // Files: copied into the local mirror one by one, so that each one
      // that fails is known; the others are still sent.
      const std::string localFolder = terminal.GetLocalConfigDir();
      const std::string templateFolder = terminal.m_templateFilesFolder;
      if (LogEnabled(log, LOG_LEVEL_INFO))
        log->InfoFormat("Copying files from template to terminal directory for '%s' ('%s' --> '%s')...", label.c_str(),
                        templateFolder.c_str(), localFolder.c_str());
      std::vector<std::string> copied;
      // An empty folder name means a template with configuration only: the merge is still sent,
      // with no files.
      if (merged && !templateFolder.empty()) {
        for (const std::string& name : ListTemplateFiles(templateFolder)) {
          const std::string source = templateFolder + "/" + name;
          if (ReplaceFileByCopy(source, localFolder + "/" + name)) {
            copied.push_back(name);
            continue;
          }
          const std::string text = StrFormat("Unable to copy file '%s' from '%s' to '%s' (%s)", name.c_str(),
                                             templateFolder.c_str(), localFolder.c_str(), GetLastErrorText());
          if (LogEnabled(log, LOG_LEVEL_ERROR)) log->Error(text.c_str());
          terminal.SetError(text.c_str());
        }
      }
      CTemplateTransfers transfers = BuildTemplateTransfers(copied, localFolder, &filesPerms, &dirsPerms);
      for (const std::string& text : transfers.refused) {
        if (LogEnabled(log, LOG_LEVEL_ERROR)) log->Error(text.c_str());
        terminal.SetError(text.c_str());
      }
      // The names mislead here: m_chmodCommands receives the mkdir and permission commands of
      // folders, m_chownCommands the permission commands of files. The three fields are
      // overwritten even after a failed merge, when no file was copied and the queue becomes
      // empty.
      terminal.m_queuedFiles = std::move(transfers.queuedFiles);
      terminal.m_chmodCommands = std::move(transfers.folderCommands);
      terminal.m_chownCommands = std::move(transfers.permissionCommands);

      if (merged) {
        // The template is used up once merged, and is cleared before the send, so it does not
        // remain stored if the send fails. The transfers were built from separate copies and do
        // not depend on it.
        terminal.m_templateFilesFolder.clear();
        terminal.m_templateConfig.RemoveAll();
        if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("Putting terminal config for '%s'...", label.c_str());
        std::string sendError;
        if (!SendTerminalConfig(context, terminal, 1, &sendError)) terminal.SetError(sendError.c_str());
      }
    }
  }
  // Taken while the terminal is still this operation's.
  const bool restartAfter = terminal.m_operationArgument.load() != 0 && !terminal.HasStatusBit(STATUS_BIT_ERROR);
  terminal.EndOperation();
  if (LogEnabled(log, LOG_LEVEL_INFO)) {
    log->InfoFormat("'%s': update config spent %u seconds.", label.c_str(), ElapsedSeconds(started));
    log->InfoFormat("End of update config for '%s'.", label.c_str());
  }
  // The restart comes after EndOperation and after the session above has closed, so it does not
  // run inside the update's operation.
  if (restartAfter) {
    std::string rebootError;
    Reboot(context, terminal, 1, &rebootError);
  }
  return terminal.HasStatusBit(STATUS_BIT_ERROR) ? FALSE : TRUE;
}

// Checks the paths while it builds the command, and runs it after the loop, so one bad path means
// that no file is removed. An empty list still runs the unlock and lock pair.
BOOL RemoveTerminalFiles(COperationContext& context, CConfigurationTerminal& terminal, std::string& errorText,
                         std::string& errorDetail, const CStringArray& paths) {
  std::string command = "config unlock";
  for (const std::string& path : paths) {
    if (!IsSafeTerminalPath(path)) {
      errorText = StrFormat("invalid terminal path '%s'", path.c_str());
      return FALSE;
    }
    command += ";rm " + ShellQuote(path);
  }
  // The parts are joined by ";" and not "&&", so the lock still runs when an rm before it fails.
  command += ";config lock";
  return ExecuteTerminalCommand(context, terminal, errorText, errorDetail, command.c_str()) ? TRUE : FALSE;
}

// The name is checked first because it becomes the last part of the path given to rm. FALSE does
// not prove that the file is still there: it is also returned when the removal worked but reading
// the package list again failed.
BOOL RemovePackageFile(COperationContext& context, CConfigurationTerminalLinux& terminal, std::string* errorText) {
  if (!IsSafePackageName(terminal.m_packageName)) {
    SetErrorText(errorText, StrFormat("invalid package name '%s'", terminal.m_packageName.c_str()));
    return FALSE;
  }
  const CStringArray paths = {StrFormat("%s/%s", "/mnt/pkg", terminal.m_packageName.c_str())};
  const bool removed = WithTerminalErrorDetail(terminal, errorText, [&](std::string& error, std::string& detail) {
    return RemoveTerminalFiles(context, terminal, error, detail, paths);
  });
  if (!removed) return FALSE;
  return GetPackagesConfig(context, terminal, errorText) ? TRUE : FALSE;
}

std::string BuildBootChecksumCommand() {
  // md5sum prints the sum followed by the path, and awk keeps the first field, giving a line such
  // as "INITSUM=<sum>". When md5sum prints no sum the line is just "INITSUM=", which the parser
  // turns into an empty value.
  return "echo INITSUM=`md5sum /mnt/boot/rootfs.cpio.gz | awk -F' ' '{ print $1 }'`;"
         "echo KERNELSUM=`md5sum /mnt/boot/bzImage | awk -F' ' '{ print $1 }'`;";
}

// Writes an output only when its key is seen, so the caller must pass in empty strings to be able
// to tell a missing line. If a key occurs twice, the later line wins.
void ParseBootChecksums(const CStringArray& lines, std::string& initrdSum, std::string& kernelSum) {
  for (const std::string& line : lines) {
    const size_t equal = line.find('=');
    if (equal == std::string::npos) continue;
    const std::string key = line.substr(0, equal);
    std::string value = line.substr(equal + 1);
    // Cuts the value at a second "=", so "KERNELSUM=abc=def" gives "abc". Carriage returns and
    // spaces at the end are then stripped, as they would fail the checksum test later.
    const size_t next = value.find('=');
    if (next != std::string::npos) value.resize(next);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
    // The key must match exactly. If the output also held the command itself, its key would be
    // "echo INITSUM" and the line would be passed over.
    if (key == "INITSUM") initrdSum = value;
    if (key == "KERNELSUM") kernelSum = value;
  }
}

// Works in two passes: both old files are removed before either new one is written, and a failed
// removal ends the call with nothing written. In the second pass a failure of one file does not
// stop the other.
BOOL WriteBootChecksumFiles(const std::string& folder, const std::string& initrdSum, const std::string& kernelSum,
                            std::string* errorText) {
  std::string errors;
  // The entries hold references to the two parameters, not copies, so the table must not outlive
  // this call.
  const struct {
    const char* name;
    const std::string& sum;
  } files[] = {{"initrd.sum", initrdSum}, {"kernel.sum", kernelSum}};
  // Neither file of an earlier run may stay beside this run's.
  for (const auto& f : files) {
    std::string error;
    if (!RemoveIfPresent(folder + "/" + f.name, error)) Append(errors, error);
  }
  if (!errors.empty()) {
    SetErrorText(errorText, errors);
    return FALSE;
  }
  for (const auto& f : files) {
    std::string error;
    // With an empty initrd sum and a good kernel sum, "kernel.sum" is written, "initrd.sum" stays
    // absent, and the call returns FALSE with "no checksum for 'initrd.sum'".
    if (f.sum.empty()) {
      error = StrFormat("no checksum for '%s'", f.name);
    } else if (!IsMD5Checksum(f.sum)) {
      error = StrFormat("bad checksum for '%s'", f.name);
    } else if (WriteChecksumFile(folder + "/" + f.name, f.sum, error)) {
      continue;
    }
    Append(errors, error);
  }
  // errorText is left untouched on success, so a caller should go by the result and not by the
  // text.
  if (!errors.empty()) SetErrorText(errorText, errors);
  return errors.empty() ? TRUE : FALSE;
}

void RunInstallPackage(COperationContext& context, CConfigurationTerminalLinux& terminal) {
  RunRecorded(context, terminal, [&](std::string& error) {
    // The flag on the terminal picks the direction, so it must be set together with m_packageName
    // before the worker starts.
    const int action = terminal.m_packageInstall ? PACKAGE_ACTION_INSTALL : PACKAGE_ACTION_UNINSTALL;
    return RunPackageCommand(context, terminal, terminal.m_packageName, action, &error) != FALSE;
  });
}

void RunStartStopPackage(COperationContext& context, CConfigurationTerminalLinux& terminal) {
  RunRecorded(context, terminal, [&](std::string& error) {
    const int action = terminal.m_packageStart ? PACKAGE_ACTION_START : PACKAGE_ACTION_STOP;
    return RunPackageCommand(context, terminal, terminal.m_packageName, action, &error) != FALSE;
  });
}

void RunRemovePackageFile(COperationContext& context, CConfigurationTerminalLinux& terminal) {
  RunRecorded(context, terminal,
              [&](std::string& error) { return RemovePackageFile(context, terminal, &error) != FALSE; });
}

void RunGetPackageFile(COperationContext& context, CConfigurationTerminalLinux& terminal) {
  RunRecorded(context, terminal, [&](std::string& error) { return DownloadPackageFile(context, terminal, &error); });
}

void RunPutPackage(COperationContext& context, CConfigurationTerminalLinux& terminal) {
  RunRecorded(context, terminal, [&](std::string& error) {
    // Ends the routine before the list is read, so a failed put is reported with its own reason.
    if (!PutPackageFile(context, terminal, error)) return false;
    // The list read again is a courtesy: its failure is only logged.
    std::string readError;
    // Uses a text of its own, so that a failed read does not touch the `error` that belongs to the
    // put.
    if (!GetPackagesConfig(context, terminal, &readError)) {
      CLogger* log = TerminalOperationsLogger();
      if (LogEnabled(log, LOG_LEVEL_WARN))
        log->WarnFormat("Unable to read the packages of '%s' again (%s)", terminal.GetDisplayLabel().c_str(),
                        readError.c_str());
    }
    return true;
  });
}

// Sends the queued files one after another over one session and stops at the first failure. Files
// sent before it stay on the terminal, and those after it are not tried.
void RunPutFiles(COperationContext& context, CConfigurationTerminal& terminal) {
  CLogger* log = TerminalOperationsLogger();
  auto* linuxTerminal = dynamic_cast<CConfigurationTerminalLinux*>(&terminal);
  const std::string label = terminal.GetDisplayLabel();
  terminal.BeginOperation();
  terminal.SetError(nullptr);
  if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("Putting files to '%s'...", label.c_str());
  {
    CTerminalSession session(context, terminal);
    CTerminalStep step(context, terminal, kStepSendingQueuedFiles, false);
    CStringArray locals, remotes;
    // For a terminal of another type both lists stay empty, so the operation begins and ends
    // without sending anything or recording an error.
    if (linuxTerminal) SplitFilePairs(linuxTerminal->m_queuedFiles, locals, remotes);
    for (size_t i = 0; i < locals.size(); ++i) {
      std::string mkdir, error;
      // The folder is made first because the file needs it: for "/etc/ssl/ca.pem" the mkdir is for
      // "/etc/ssl". The file's path is checked separately, as an acceptable folder does not vouch
      // for the name in it.
      if (!MakeRemoteMkdirCommand(mkdir, TerminalFolder(remotes[i]), &error) || !IsSafeTerminalPath(remotes[i])) {
        // The path check gives no text of its own, so an empty `error` shows that it was this
        // check, not the mkdir one, that refused.
        if (error.empty()) error = StrFormat("invalid terminal path '%s'", remotes[i].c_str());
        terminal.SetError(error.c_str());
        break;
      }
      if (LogEnabled(log, LOG_LEVEL_DEBUG)) log->Debug("Calling _PutTerminalFiles...");
      // The transfer adds its own unlock and lock around these.
      if (!PutTerminalFilesWithDetail(context, terminal, &error, {locals[i]}, {remotes[i]}, "config unlock;" + mkdir,
                                      "config lock")) {
        terminal.SetError(error.c_str());
        break;
      }
      if (LogEnabled(log, LOG_LEVEL_DEBUG))
        log->DebugFormat("Calling _PutTerminalFiles %s --> %s ended.", locals[i].c_str(), remotes[i].c_str());
    }
  }
  terminal.EndOperation();
  if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("Putting files to '%s' ended.", label.c_str());
}

// Opens no operation or session here, unlike its neighbours; it hands straight over to the
// certificate fetch.
void RunGetFiles(COperationContext& context, CConfigurationTerminalLinux& terminal) {
  FetchCertificateFilesNow(context, terminal);
}

// Removes the terminal side of the queued entries; the local copies are not touched.
void RunRemoveFiles(COperationContext& context, CConfigurationTerminalLinux& terminal) {
  CLogger* log = TerminalOperationsLogger();
  const std::string label = terminal.GetDisplayLabel();
  RunRecorded(context, terminal, [&](std::string& error) {
    if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("Removing file(s) to '%s'...", label.c_str());
    CStringArray paths;
    for (const std::string& entry : terminal.m_queuedFiles) {
      const size_t bar = entry.find('|');
      // Takes the terminal path out of "local|terminal", so "/tmp/x|/etc/x" gives "/etc/x". An
      // entry without a "|" is taken whole as a terminal path.
      paths.push_back(bar == std::string::npos ? entry : entry.substr(bar + 1));
    }
    std::string detail;
    const bool removed = RemoveTerminalFiles(context, terminal, error, detail, paths) != FALSE;
    if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("Removing files to '%s' ended.", label.c_str());
    return removed;
  });
}

void RunGetModulesSignature(COperationContext& context, CConfigurationTerminalLinux& terminal) {
  CLogger* log = TerminalOperationsLogger();
  const std::string name = terminal.GetName();
  RunRecorded(context, terminal, [&](std::string& error) {
    const std::string folder = terminal.m_signaturesFolder;
    // Neither file of an earlier run may stay, whatever this one gives.
    std::string removeError;
    // WriteBootChecksumFiles removes the files as well, but it is reached only after the remote
    // command has succeeded. Removing them here covers a command that fails, when old sums could
    // pass for this run's.
    for (const char* file : {"initrd.sum", "kernel.sum"}) {
      std::string one;
      if (!RemoveIfPresent(folder + "/" + file, one)) Append(removeError, one);
    }
    if (!removeError.empty()) {
      error = removeError;
      return false;
    }
    CStringArray lines;
    // Starts from the detail already stored and is written back before the result is tested, so it
    // is kept for a success as well as a failure.
    std::string detail = terminal.GetErrorDetail();
    const int ran =
        ExecuteTerminalCommand(context, terminal, error, detail, BuildBootChecksumCommand().c_str(), &lines);
    terminal.SetErrorDetail(detail);
    if (!ran) {
      if (LogEnabled(log, LOG_LEVEL_ERROR))
        log->ErrorFormat("Error while getting modules signature for '%s' (%s)", name.c_str(), error.c_str());
      return false;
    }
    for (const std::string& line : lines)
      if (LogEnabled(log, LOG_LEVEL_DEBUG)) log->DebugFormat("%s-modulesign:'%s'", name.c_str(), line.c_str());
    // These start empty, so a sum missing from the output reaches the writer as empty and is
    // reported as missing.
    std::string initrdSum, kernelSum, writeError;
    ParseBootChecksums(lines, initrdSum, kernelSum);
    if (WriteBootChecksumFiles(folder, initrdSum, kernelSum, &writeError)) return true;
    error = StrFormat("Error while writing modules signature for '%s' (%s)", name.c_str(), writeError.c_str());
    if (LogEnabled(log, LOG_LEVEL_ERROR)) log->Error(error.c_str());
    return false;
  });
}

// Changes two values in a configuration that is sent back as a whole, so it has to be read first:
// otherwise an outdated copy could overwrite the terminal's settings. A failed read returns before
// either value is set.
BOOL SendPackagesSource(COperationContext& context, CConfigurationTerminalLinux& terminal, const std::string& uri,
                        int force, std::string* errorText) {
  if (!GetTerminalConfig(context, terminal, 0, errorText)) return FALSE;
  SetConfigValue(terminal, "network", "pkguri", uri);
  SetConfigValue(terminal, "network", "forceupdate", force ? "y" : "n");
  return SendTerminalConfig(context, terminal, 0, errorText) != FALSE ? TRUE : FALSE;
}

// Writes out the frame instead of using RunRecorded, because a successful send needs one more step
// between closing the session and ending the operation. After a failure that reset is skipped, so
// the recorded error remains.
void RunUpdatePackages(COperationContext& context, CConfigurationTerminalLinux& terminal) {
  terminal.ResetStatus();
  terminal.SetError(nullptr);
  terminal.BeginOperation();
  bool sent = false;
  {
    CTerminalSession session(context, terminal);
    std::string error;
    sent = SendPackagesSource(context, terminal, terminal.m_packageURI, terminal.m_forceUpdate, &error) != FALSE;
    if (!sent) terminal.SetError(error.c_str());
  }
  // The console reads the terminal again before showing its configuration:
  // its copy is emptied before the terminal is free, so that no window
  // shows a configuration that is no longer the terminal's.
  if (sent) terminal.ResetStatus();
  terminal.EndOperation();
}

int StartPackagesUpdate(CConfigurationTerminalLinux& terminal, const std::string& uri, int force) {
  // Cleared before the worker starts, since it may already be running when the starter returns.
  // Any nonzero `force` is passed on as 1.
  terminal.m_rebootAfter = 0;
  return terminal.StartUpdatePackagesFromURI(uri, force ? 1 : 0);
}

void RunUpdateConfigLinux(COperationContext& context, CConfigurationTerminal& terminal) {
  auto* linuxTerminal = dynamic_cast<CConfigurationTerminalLinux*>(&terminal);
  // The refusal gets an operation of its own, so the error is recorded the same way as that of a
  // real run. The Linux path below is not wrapped, because UpdateTerminalConfigLinux begins and
  // ends its own operation.
  if (linuxTerminal == nullptr) {
    terminal.BeginOperation();
    terminal.SetError("Not a linux terminal");
    terminal.EndOperation();
    return;
  }
  UpdateTerminalConfigLinux(context, *linuxTerminal);
}
