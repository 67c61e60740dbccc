// File transfer with Linux terminals: one file from a terminal, a list of
// files to a terminal between "config unlock" and "config lock", and the
// virtual terminals that exist only as a local folder and are served by
// plain file copies (with rotating backups of every replaced file).
//
// Both calls follow the transport choice of the command execution
// (termconnection.h): the SSH library in this process, or the generated
// scripts of the external tools, which a later module installs behind
// ITerminalScriptFileTransport. They run on the caller's thread, every SSH
// session bounded in time (crypto/ssh/sshsession.h), and report through
// their result, an error text, an error detail and the terminal log. Through
// the SSH library they use the connection of the operation's
// CTerminalSession (termsession.h); a put made outside one opens one
// connection for its unlock command, its files and its lock command.
#pragma once

#include <string>

#include "commonlib/stringlist.h"
#include "platform/wintypes.h"

class CConfigurationTerminal;
class CConfigurationTerminalLinux;
class COperationContext;

// The generated-script transport of the copies, selected by NoLibSSH2; a part
// of the operations host (COperationsHostParts), reached through the
// context. Without one, a copy under
// that selection fails with "the script transport is not available".
class ITerminalScriptFileTransport {
 public:
  virtual ~ITerminalScriptFileTransport() = default;
  // localPath is set and not empty; the call must not destroy a previous good
  // copy when it fails.
  virtual int GetFile(COperationContext& context, CConfigurationTerminal& terminal, std::string& errorText,
                      std::string& errorDetail, const std::string& terminalPath, const std::string& localPath) = 0;
  // Like the library's put, the files must replace the terminal's only when
  // every one of them arrived whole.
  virtual int PutFiles(COperationContext& context, CConfigurationTerminal& terminal, std::string& errorText,
                       std::string& errorDetail, const CStringArray& localFiles, const CStringArray& terminalFiles,
                       const std::string& unlockCommand, const std::string& lockCommand) = 0;
};

// Copies one terminal file to the local path (with `mirror`, to the
// terminal's mirror file, whose path is written back to localPath). The
// file arrives in a temporary file and replaces the local copy only once it
// came whole: a failed get keeps the previous copy. The copy is private
// (0600) when the file holds secrets (the configuration, private keys), else
// 0644: a put sends it back with that mode. 1 on success, 0 with errorText
// (and errorDetail for transport failures).
int GetTerminalFile(COperationContext& context, CConfigurationTerminal& terminal, std::string& errorText,
                    std::string& errorDetail, const char* terminalPath, std::string& localPath, int mirror);

// Puts localFiles[i] to terminalFiles[i], in order, between the unlock
// command ("config unlock", then the pre-put command) and the lock command
// (the post-put command, then "config lock"); the lock command runs even
// when a file failed. Each file gets its local file's permission bits. Through the SSH library each file is first
// written to its temporary name beside the target (TerminalPartFilePath); the lock step moves them all into place only
// when every file came whole, and otherwise removes them, so a transfer cut short leaves the terminal's files as they
// were. Empty lists: 1 at once, nothing run. Lists of
// different length: 0 with the texts untouched. A virtual terminal runs no
// command and keeps 10 backups of every file it replaces.
int PutTerminalFiles(COperationContext& context, CConfigurationTerminal& terminal, std::string& errorText,
                     std::string& errorDetail, const CStringArray& localFiles, const CStringArray& terminalFiles,
                     const char* prePutCommand = nullptr, const char* postPutCommand = nullptr);

// GetTerminalFile into the mirror, and PutTerminalFiles, with the terminal's
// own error detail as their detail (WithTerminalErrorDetail): true, or false
// with *errorText (when given) set to the error text. The mirror file's path
// goes to *localPath when given. An empty pre- or post-put command is none.
bool FetchTerminalMirrorFile(COperationContext& context, CConfigurationTerminal& terminal,
                             const std::string& terminalPath, std::string* errorText, std::string* localPath = nullptr);
bool PutTerminalFilesWithDetail(COperationContext& context, CConfigurationTerminal& terminal, std::string* errorText,
                                const CStringArray& localFiles, const CStringArray& terminalFiles,
                                const std::string& prePutCommand = {}, const std::string& postPutCommand = {});

// Puts the package file of the package-upload starter (local file, package
// name, remote folder, post-put command) to "<remote folder>/<package name>";
// the error detail goes to the terminal's. A package name or folder that is
// not a plain name or terminal path is refused ("invalid package name '%s'",
// "invalid terminal folder '%s'").
BOOL PutPackageFile(COperationContext& context, CConfigurationTerminalLinux& terminal, std::string& errorText);

// The temporary name of a terminal file while it is being put: the path
// followed by ".part".
std::string TerminalPartFilePath(const std::string& terminalPath);
// The commands that begin the lock step of a put: each temporary moved onto
// its target ("mv -f '<path>.part' '<path>' || _harbix_moved=1;" each, after
// "_harbix_moved=0;") when every file came whole, else one "rm -f" of the
// temporaries and ";". Empty for no files.
std::string MakePartFilesCommand(const CStringArray& terminalFiles, bool allSent);
// What ends the lock step after "config lock" when files were moved: the
// step fails when a move failed (` && [ "$_harbix_moved" = 0 ]`), else "".
std::string MakePartFilesCheck(const CStringArray& terminalFiles, bool allSent);

// Splits "local|remote" entries at their first '|' into two lists of the
// same order (an entry without '|' gives an empty remote path).
void SplitFilePairs(const CStringArray& entries, CStringArray& localFiles, CStringArray& remoteFiles);

// "config unlock", with ";" and the pre-put command when one is given.
std::string MakeUnlockCommand(const char* prePutCommand);
// The post-put command and ";" when one is given, then "config lock".
std::string MakeLockCommand(const char* postPutCommand);

// The file of a virtual terminal for a terminal path: the folder followed by
// the path, resolved (symbolic links and ".." included) and required to lie
// inside the folder. False, with the path empty, otherwise.
bool VirtualTerminalFilePath(const std::string& folder, const std::string& terminalPath, std::string& path);

// Keeps at most `count` numbered backups of the file in the folder
// `backupFolderName` beside it ("<name>.NN.<ext>", 01 the newest): the
// oldest is deleted, the others move up one number and the file itself
// becomes 01. A missing file rotates nothing. FALSE (with the last error)
// when the folder cannot be made or a move fails.
BOOL RotateBackupFiles(const std::string& file, const std::string& backupFolderName, unsigned count);

// Copies `source` to `target` through a copy beside the target that is then
// renamed over it: the target is either the old file or the whole new one.
// FALSE (with the last error, no copy left) when the copy or the rename fails.
BOOL ReplaceFileByCopy(const std::string& source, const std::string& target);
