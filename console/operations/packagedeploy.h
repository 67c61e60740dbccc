// Package updates of a group's Linux terminals: a TPK package uploaded to
// every terminal and installed there with the terminal's `pkg` command, and
// the package update address set on every terminal.
//
// The rules (which name may travel, where the package goes, which command
// installs it, which terminals the filter keeps) are plain functions; the
// runs go through the group-action machinery (StartGroupAction), so each
// terminal is claimed at once, waits for an operation slot
// (MaxConcurrentTerms) and reports its failure through the reporter, while
// the progress counts "n of m done".
//
// The package file name ends up in a command run as root on the terminal:
// only a plain file name of safe characters ending in ".tpk" is accepted,
// and it is quoted for the shell all the same.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/operations/groupactions.h"

class CConfigurationTerminal;
class CConfigurationTerminalLinux;
class COperationContext;
class IOperationServices;

// ---- the package file ----

// The name of a package file that may be sent: a bare file name (no folder,
// no ".."), made of [A-Za-z0-9._+-], not beginning with '-' (the terminal's
// pkg would read an option), ending in ".tpk" (any case) with a name before
// it. False with a text saying why.
bool CheckPackageFileName(const std::string& fileName, std::string* errorText);
// The file name without its last extension ("vncserv.tpk" -> "vncserv").
std::string PackageBaseName(const std::string& fileName);
// A package that the terminal boots from: its name holds "initrd" or
// "kernel" (case counts).
bool IsCriticalPackage(const std::string& packageName);

// Where the package goes on the terminal and what runs after the upload.
struct CPackageDeployPlan {
  std::string remoteFolder;  // "/tmp" (critical) or "/mnt/pkg"
  std::string command;       // empty: none
};
// A critical package is started from "/tmp" ("; reboot" when the terminal
// restarts afterwards); another goes to "/mnt/pkg" and, when asked, is
// stopped and started again (`restart`, an update) or started once
// installed (`start`, a new package). The name must have passed
// CheckPackageFileName; every name in the command is quoted.
CPackageDeployPlan MakePackageDeployPlan(const std::string& fileName, bool critical, bool restart, bool start = false);

// ---- the filter of the terminals ----

struct CPackageFilter {
  std::string model;  // empty: any
  std::string major;  // empty: any version
  std::string minor;  // empty counts as 0 when major is set
  bool subGroups = false;
};
// A terminal the command reaches: a Linux terminal whose model and version
// fit the filter and that no operation holds (Busy).
bool PackageFilterKeeps(const CPackageFilter& filter, const CConfigurationTerminal& terminal);
// "Update package for Model:'%s', Version:'%s.%s' in group '%s'
// (subgroups:%d)".
std::string PackageFilterLogLine(const CPackageFilter& filter, const std::string& groupName);

// The address as stored and sent: a final "/" added to a non-empty address
// without one.
std::string NormalizePackageURI(const std::string& uri);

// ---- the runs ----

// Uploads the local file as remoteFolder/fileName to every terminal of the
// list and runs the plan's command after it; then reads each terminal's
// package list again. A name that CheckPackageFileName refuses starts
// nothing (null, with the text).
std::shared_ptr<CGroupActionProgress> StartPackageDeploy(IOperationServices* services, const std::string& localFile,
                                                         const std::string& fileName, const CPackageDeployPlan& plan,
                                                         const std::vector<CConfigurationTerminal*>& terminals,
                                                         std::shared_ptr<IGroupActionReporter> reporter,
                                                         std::string* errorText);
// Sets the package update address and the force flag in the configuration
// of every terminal of the list.
std::shared_ptr<CGroupActionProgress> StartPackageURIUpdate(IOperationServices* services, const std::string& uri,
                                                            bool force,
                                                            const std::vector<CConfigurationTerminal*>& terminals,
                                                            std::shared_ptr<IGroupActionReporter> reporter);

// The steps of one terminal, on its worker's context and connection (the
// runs' packageStep). False with the error text.
bool DeployPackageOn(COperationContext& context, CConfigurationTerminalLinux& terminal,
                     const CGroupActionRequest& request, std::string& error);
bool SetPackageURIOn(COperationContext& context, CConfigurationTerminalLinux& terminal,
                     const CGroupActionRequest& request, std::string& error);
