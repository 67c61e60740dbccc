/*
 * Prepares and runs package deployments and changes of the package source on groups of Linux
 * terminals. A plan turns the file name and the chosen options into a target folder and a shell
 * command; the start functions pack these into a request and hand it to the group action together
 * with the step to run. The step copies the request into the terminal's fields, from which the
 * transfer works. Because the file name becomes part of a shell command, it is checked both before
 * the start and again in the step.
 */
#include "console/operations/packagedeploy.h"

#include <cstdlib>
#include <utility>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/shellquote.h"
#include "console/model/terminallog.h"
#include "console/operations/termfiles.h"
#include "console/operations/termpackages.h"
#include "console/operations/termworkers.h"
#include "logging/logfactory.h"

namespace {

constexpr const char* kPackageExtension = ".tpk";
constexpr const char* kCriticalFolder = "/tmp";
constexpr const char* kPackageFolder = "/mnt/pkg";

// Gives false in every case, so that a check can refuse and return in one statement; a null
// errorText only loses the reason.
bool Refuse(std::string* errorText, std::string text) {
  if (errorText) *errorText = std::move(text);
  return false;
}

}  // namespace

// Each test relies on the ones before it, and the first that fails gives the reason.
// "tool-1.2.tpk" has the right ending and leaves "tool-1.2" as its package name; "TOOL.TPK" has it
// too, since case is ignored there.
bool CheckPackageFileName(const std::string& fileName, std::string* errorText) {
  if (!IsBareFileName(fileName))
    return Refuse(errorText, StrFormat("Invalid package file name '%s' (not a plain file name)", fileName.c_str()));
  if (!IsSafePackageName(fileName))
    return Refuse(errorText, StrFormat("Invalid package file name '%s' (only letters, digits and . _ + - are allowed)",
                                       fileName.c_str()));
  // The terminal's pkg would take such a name for one of its options.
  if (fileName[0] == '-')
    return Refuse(errorText, StrFormat("Invalid package file name '%s' (it may not begin with '-')", fileName.c_str()));
  const size_t extension = std::char_traits<char>::length(kPackageExtension);
  // The length test comes first because the subtraction would wrap for a shorter name: "a.b" has 3
  // characters against the extension's 4. Equality is refused too, as ".tpk" leaves no package
  // name.
  if (fileName.size() <= extension ||
      !cstr::EqualsNoCase(std::string_view(fileName).substr(fileName.size() - extension), kPackageExtension))
    return Refuse(errorText, StrFormat("Invalid package file name '%s' (a package file ends in '%s')", fileName.c_str(),
                                       kPackageExtension));
  // The pkg commands use the name without its extension on its own, so that part has to pass as
  // well.
  if (!IsSafePackageName(PackageBaseName(fileName)))
    return Refuse(errorText, StrFormat("Invalid package file name '%s' (no package name)", fileName.c_str()));
  return true;
}

std::string PackageBaseName(const std::string& fileName) {
  // Only the last dot counts: "tool-1.2.tpk" gives "tool-1.2". A name without a dot comes back
  // whole, and ".tpk" gives an empty one.
  const size_t dot = fileName.rfind('.');
  return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

// Matches anywhere in the name but minds the case: "my-kernel-6" is critical, "Kernel-6" is not.
bool IsCriticalPackage(const std::string& packageName) {
  return packageName.find("initrd") != std::string::npos || packageName.find("kernel") != std::string::npos;
}

// Does not check the name itself; StartPackageDeploy does so before the plan is used. A critical
// package is started in every case, so start has no effect on it.
CPackageDeployPlan MakePackageDeployPlan(const std::string& fileName, bool critical, bool restart, bool start) {
  CPackageDeployPlan plan;
  if (critical) {
    plan.remoteFolder = kCriticalFolder;
    // Started by its full path, quoted together with the folder as one word.
    plan.command =
        StrFormat("pkg %s start>/dev/null 2>&1", ShellQuote(std::string(kCriticalFolder) + "/" + fileName).c_str());
    // After ";" the reboot follows even when the package failed to start.
    if (restart) plan.command += ";reboot";
    return plan;
  }
  plan.remoteFolder = kPackageFolder;
  // Restart takes precedence over start; with neither, the command stays empty.
  if (restart) {
    const std::string name = ShellQuote(PackageBaseName(fileName));
    // Joined by ";" so that the start is tried even if the stop fails, for instance because the
    // package was not running. The pause leaves the package 10 seconds to end.
    plan.command =
        StrFormat("pkg %s stop>/dev/null 2>&1;sleep 10;pkg %s start>/dev/null 2>&1", name.c_str(), name.c_str());
  } else if (start) {
    plan.command = StrFormat("pkg %s start>/dev/null 2>&1", ShellQuote(PackageBaseName(fileName)).c_str());
  }
  return plan;
}

bool PackageFilterKeeps(const CPackageFilter& filter, const CConfigurationTerminal& terminal) {
  if (terminal.GetType() != CONFIG_TYPE_TERMINAL_LINUX) return false;
  // A look at this moment only: the terminal may become busy after it was kept.
  if ((terminal.GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) != 0) return false;
  if (!filter.model.empty() && filter.model != terminal.GetModelName()) return false;
  // Without a major version the minor one is ignored. An empty minor counts as 0, so major "11"
  // alone keeps 11.0 but not 11.2.
  if (!filter.major.empty()) {
    const int major = std::atoi(filter.major.c_str());
    const int minor = filter.minor.empty() ? 0 : std::atoi(filter.minor.c_str());
    if (terminal.GetOsMajor() != major || terminal.GetOsMinor() != minor) return false;
  }
  return true;
}

std::string PackageFilterLogLine(const CPackageFilter& filter, const std::string& groupName) {
  return StrFormat("Update package for Model:'%s', Version:'%s.%s' in group '%s' (subgroups:%d)", filter.model.c_str(),
                   filter.major.c_str(), filter.minor.c_str(), groupName.c_str(), filter.subGroups ? 1 : 0);
}

// An empty address stays empty instead of becoming "/", and a second call changes nothing.
// StartPackageURIUpdate passes its address on as given, so this has to be applied before it.
std::string NormalizePackageURI(const std::string& uri) {
  if (!uri.empty() && uri.back() != '/') return uri + "/";
  return uri;
}

std::shared_ptr<CGroupActionProgress> StartPackageDeploy(IOperationServices* services, const std::string& localFile,
                                                         const std::string& fileName, const CPackageDeployPlan& plan,
                                                         const std::vector<CConfigurationTerminal*>& terminals,
                                                         std::shared_ptr<IGroupActionReporter> reporter,
                                                         std::string* errorText) {
  // A null result means that nothing was started on any terminal; the reason is then in errorText.
  if (!CheckPackageFileName(fileName, errorText)) return nullptr;
  // The plan comes from the caller, so its folder need not be one that MakePackageDeployPlan
  // chose.
  if (!IsSafeTerminalPath(plan.remoteFolder)) {
    Refuse(errorText, StrFormat("Invalid terminal folder '%s'", plan.remoteFolder.c_str()));
    return nullptr;
  }
  CGroupActionRequest request;
  request.action = GroupAction::DeployPackage;
  request.packageStep = DeployPackageOn;
  request.packageFile = localFile;
  request.packageName = fileName;
  request.packageFolder = plan.remoteFolder;
  request.packageCommand = plan.command;
  return StartGroupAction(services, request, terminals, std::move(reporter));
}

std::shared_ptr<CGroupActionProgress> StartPackageURIUpdate(IOperationServices* services, const std::string& uri,
                                                            bool force,
                                                            const std::vector<CConfigurationTerminal*>& terminals,
                                                            std::shared_ptr<IGroupActionReporter> reporter) {
  CGroupActionRequest request;
  request.action = GroupAction::SetPackageURI;
  request.packageStep = SetPackageURIOn;
  request.packageURI = uri;
  request.forceUpdate = force;
  return StartGroupAction(services, request, terminals, std::move(reporter));
}

bool DeployPackageOn(COperationContext& context, CConfigurationTerminalLinux& terminal,
                     const CGroupActionRequest& request, std::string& error) {
  // Checked again here: this step is what puts the name into the command.
  if (!CheckPackageFileName(request.packageName, &error)) return false;
  // PutPackageFile gets no request, so these fields have to be set before the call.
  terminal.m_localFile = request.packageFile;
  terminal.m_packageName = request.packageName;
  terminal.m_remoteFolder = request.packageFolder;
  terminal.m_packageCommands = request.packageCommand;
  if (!PutPackageFile(context, terminal, error)) return false;
  // The list read again is a courtesy: its failure is only logged.
  std::string readError;
  // Uses an error text of its own, so that a failed read leaves the caller's error untouched and
  // the deployment still counts as done.
  if (!GetPackagesConfig(context, terminal, &readError)) {
    CLogger* log = TerminalOperationsLogger();
    if (log && log->IsEnabledFor(LOG_LEVEL_WARN))
      log->WarnFormat("Unable to read the packages of '%s' again (%s)", terminal.GetDisplayLabel().c_str(),
                      readError.c_str());
  }
  return true;
}

bool SetPackageURIOn(COperationContext& context, CConfigurationTerminalLinux& terminal,
                     const CGroupActionRequest& request, std::string& error) {
  // The configuration is read afresh for the change (the claim stays).
  terminal.ResetStatus();
  // Cleared so that a value left by an earlier operation does not apply to this change.
  terminal.m_rebootAfter = 0;
  terminal.m_packageURI = request.packageURI;
  terminal.m_forceUpdate = request.forceUpdate ? 1 : 0;
  // A failure returns before the second reset, which would otherwise follow a change that was not
  // made.
  if (!SendPackagesSource(context, terminal, request.packageURI, request.forceUpdate ? 1 : 0, &error)) return false;
  // The console reads the terminal again before showing its configuration.
  terminal.ResetStatus();
  return true;
}
