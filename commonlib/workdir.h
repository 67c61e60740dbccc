// The console's private work folder and the tools, keys and certificates it
// places there at start-up under their fixed names.
//
// The work folder is "<TEMP>/HarbixWorkDir", created 0700 and checked: a
// symbolic link or a folder of another user at its place stops the start and
// nothing is written through it. The tools are small wrappers (resources of
// type "RES_FILE") around the programs of Debian packages. The console's two
// SSH keys are made once per installation (ed25519, OpenSSH form, 0600) in
// the user's data folder and written to the work folder in PuTTY form; the
// key tool then converts each back beside it (the name without ".ppk"), the
// form the SSH library reads. A record beside them (".ppk.digests": digests
// of the key file and of both forms) lets a later start keep forms made
// from the same key file as they are; a form missing, changed or made from
// another key file is made again. The agent's certificates are copied from the
// files the certificate settings name. Nothing private is inside the program.
//
// Several runs of the user may start at once: each folder has a lock file
// (".lock") through which they take turns, so the keys and their forms are
// made once, by the first, and the others find them made. A key is made
// under a name of its own and put in place only where none is; no tool run
// here reads its standard input.
#pragma once

#include <string>

#include "platform/wintypes.h"

class CLogger;

// Resource numbers of the start-up extraction, in its parameter order.
enum : int {
  RES_TOOL_SCP = 140,
  RES_TOOL_SSH = 141,
  RES_TOOL_WINSSH = 142,
  RES_TOOL_SSHAGENT = 218,
  RES_TOOL_KEYGEN = 233,
  RES_TOOL_VNC = 145,
  RES_KEY_PRIVKEY = 144,
  RES_KEY_PRIVKEY2 = 215,
  RES_TOOL_PSEXEC = 143,
  RES_CERT_ROOT = 1576,
  RES_CERT_CLIENT = 1577,
  RES_TOOL_PUBKEY = 1578,
};

// "<TEMP>/HarbixWorkDir" (the private temporary folder when TEMP is unset);
// neither created nor checked.
std::string GetWorkDir();
std::string GetWorkDirFilePath(const std::string& name);
// Creates the work folder (and TEMP above it) private to the user; FALSE with
// a text when it is a symbolic link, not a folder, owned by another user, or
// cannot be made private.
BOOL CreateWorkDir(std::string* errorText);
BOOL DeleteWorkDir();

// The user's key folder "${XDG_DATA_HOME:-~/.local/share}/harbix/keys" and
// the two keys in it ("console_key1", "console_key2", OpenSSH form, with
// their ".pub"), made with ssh-keygen when missing and reused afterwards.
std::string GetConsoleKeysDir();
std::string GetConsoleKeyPath(int index);  // 1 or 2
BOOL EnsureConsoleKeys(CLogger* logger, std::string* errorText);

// Writes the "RES_FILE" resource into the file (0700, never through a
// symbolic link). A file held by a running program (32) keeps its copy and
// counts as success, with its text left in errorText.
BOOL ExtractResourceFile(CLogger* logger, int resourceId, const std::string& path, std::string* errorText);

// Where the agent's certificates come from (the certificate settings); an
// empty or missing file is not written and logged as not configured.
struct ToolCertificateSources {
  std::string rootCertificate;
  std::string clientCertificate;
};

// Fills the tool path table, creates the work folder, writes each tool whose
// number is above 0, the two keys in PuTTY form (their numbers above 0) and
// the certificates, then converts the two keys. FALSE with a text at the first
// failure; the console does not start then.
BOOL ExtractEmbeddedTools(CLogger* logger, int scpId, int sshId, int winSshId, int sshAgentId, int keyGenId, int vncId,
                          int privKeyId, int privKey2Id, int psExecId, int rootCertId, int clientCertId,
                          int pubKeyToolId, std::string* errorText,
                          const ToolCertificateSources* certificates = nullptr);
// The console's start-up call with the fixed numbers.
BOOL ExtractConsoleTools(CLogger* logger, std::string* errorText, const ToolCertificateSources* certificates = nullptr);

// Runs the key tool ("<tool>" "<source>") and sets `target` to the source cut
// before its first ".ppk" when that file then exists.
BOOL ConvertPpkKeyFile(const std::string& source, std::string& target, std::string* errorText);

// Deletes the chosen files; FALSE at the first failed deletion.
BOOL DeleteEmbeddedTools(int scp, int ssh, int winSsh, int vnc, int privKey, int privKey2, int psExec, int rootCert,
                         int clientCert);

// The tool path table; placeholders until the extraction runs.
std::string GetScpToolPath();
std::string GetSshToolPath();
std::string GetWinSshToolPath();
std::string GetWinSshAgentToolPath();
std::string GetVncToolPath();
std::string GetPsExecToolPath();
std::string GetPubKeyToolPath();
std::string GetPrivKeyPpkPath();
std::string GetPrivKey2PpkPath();
std::string GetPrivKeyPath();
std::string GetPrivKey2Path();
std::string GetRootCertFilePath();
std::string GetClientCertFilePath();
std::string GetKeyGenToolPath();

// Remote execution on Windows hosts (PsExec) has no tool on this system.
BOOL IsPsExecAvailable();
const char* GetPsExecUnavailableText();
