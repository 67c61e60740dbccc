// The bodies of the Linux terminal operations that the operation frame's
// workers run: the update from a template, the package actions, the put and
// removal of terminal files, the boot checksums and the package-source
// update. Each runs on the worker's thread inside one operation (one slot,
// one SSH connection) and records its failure on the terminal.
#pragma once

#include <string>
#include <vector>

#include "commonlib/stringlist.h"
#include "platform/wintypes.h"

class CConfigTreeItem;
class CConfigurationTerminal;
class CConfigurationTerminalLinux;
class COperationContext;

// What a template update queues for the terminal: the "local|terminal"
// entries of the template's mirror-named files (in the reverse of the
// listing's order), the folder commands of "NSDirsPerms" and the permission
// commands of "NSFilesPerms". Every path, mode and owner is checked before it
// goes into a command (remotecommands.h); an entry that fails the check is
// left out and its error text added to `refused`.
struct CTemplateTransfers {
  CStringArray queuedFiles;
  std::string folderCommands;
  std::string permissionCommands;
  std::vector<std::string> refused;
};
// `names`: the files copied into `localConfigFolder`, in the listing's order.
CTemplateTransfers BuildTemplateTransfers(const std::vector<std::string>& names, const std::string& localConfigFolder,
                                          const CConfigTreeItem* filesPerms, const CConfigTreeItem* dirsPerms);
// The namespace of the tree whose name matches without regard to case.
const CConfigTreeItem* FindNamespaceNoCase(const CConfigTreeItem& tree, const std::string& name);

// The whole template update of a Linux terminal (its own operation): TRUE
// when the terminal's Error bit is clear at the end.
BOOL UpdateTerminalConfigLinux(COperationContext& context, CConfigurationTerminalLinux& terminal);

// "config unlock", ";rm '<path>'" for each path, ";config lock"; a path that
// is not a plain terminal path is refused (FALSE, nothing run).
BOOL RemoveTerminalFiles(COperationContext& context, CConfigurationTerminal& terminal, std::string& errorText,
                         std::string& errorDetail, const CStringArray& paths);
// Removes "/mnt/pkg/<stored package name>" and reads the package list again.
BOOL RemovePackageFile(COperationContext& context, CConfigurationTerminalLinux& terminal, std::string* errorText);

// The boot checksum command and the parse of its output.
std::string BuildBootChecksumCommand();
void ParseBootChecksums(const CStringArray& lines, std::string& initrdSum, std::string& kernelSum);
// Writes "initrd.sum" and "kernel.sum" (the checksum and "\r\n") into the
// folder after removing both, so that no file of an earlier run stays. A
// checksum that is missing or not 32 hexadecimal digits leaves its file
// absent. FALSE with errorText naming each file that could not be written.
BOOL WriteBootChecksumFiles(const std::string& folder, const std::string& initrdSum, const std::string& kernelSum,
                            std::string* errorText);

// The main window's package-source update: clears the restart-after flag
// and starts the update worker with the source and the force flag; the
// starter's result.
int StartPackagesUpdate(CConfigurationTerminalLinux& terminal, const std::string& uri, int force);
// The update itself, on the caller's connection: reads the terminal's
// configuration, sets "network"/"pkguri" to the source and
// "network"/"forceupdate" to "y" or "n", and sends it back.
BOOL SendPackagesSource(COperationContext& context, CConfigurationTerminalLinux& terminal, const std::string& uri,
                        int force, std::string* errorText);

// Worker bodies (the frame's Linux workers call them).
void RunInstallPackage(COperationContext& context, CConfigurationTerminalLinux& terminal);
void RunStartStopPackage(COperationContext& context, CConfigurationTerminalLinux& terminal);
void RunRemovePackageFile(COperationContext& context, CConfigurationTerminalLinux& terminal);
void RunGetPackageFile(COperationContext& context, CConfigurationTerminalLinux& terminal);
void RunPutPackage(COperationContext& context, CConfigurationTerminalLinux& terminal);
void RunPutFiles(COperationContext& context, CConfigurationTerminal& terminal);
void RunGetFiles(COperationContext& context, CConfigurationTerminalLinux& terminal);
void RunRemoveFiles(COperationContext& context, CConfigurationTerminalLinux& terminal);
void RunGetModulesSignature(COperationContext& context, CConfigurationTerminalLinux& terminal);
void RunUpdatePackages(COperationContext& context, CConfigurationTerminalLinux& terminal);
void RunUpdateConfigLinux(COperationContext& context, CConfigurationTerminal& terminal);
