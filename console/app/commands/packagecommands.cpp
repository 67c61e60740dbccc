/*
 * Runs two package commands over a group's Linux terminals: sending a package file to them, and
 * giving them a packages update address. Both ask all their questions first, and only then gather
 * the terminals the filter keeps, attach them to the host and start a run that the window follows.
 * Leaving any dialog of choice early ends the command with no terminal contacted. Failures on
 * single terminals go to a shared PackageFailureLog, while a deployment that cannot start is told
 * in a box.
 */
#include "console/app/commands/packagecommands.h"

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/app/commands/handlersupport.h"
#include "console/model/configobjects.h"
#include "console/model/termpackages.h"
#include "console/operations/groupactions.h"
#include "console/operations/packagedeploy.h"
#include "console/settings/registrysettings.h"
#include "console/settings/settingswrite.h"
#include "console/ui/labels/labeltable.h"
#include "logging/logfactory.h"

using namespace handler_support;

namespace {

constexpr char kPackageFileFilter[] = "QelTerm packages (*.tpk)|*.tpk|All files|*.*||";

// The file name part of a local path ('/' or '\\').
std::string FileNameOf(const std::string& path) {
  // Both separators count, whatever the platform: "/tmp/a.tpk" and "C:\tmp\a.tpk" both give
  // "a.tpk". A path ending in a separator gives an empty name.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A terminal that failed is recorded on the terminal (error text and icon)
// and in the log; the command shows no box for it.
class PackageFailureLog final : public IGroupActionReporter {
 public:
  void TerminalFailed(const CGroupActionFailure& failure) override {
    if (Log()->IsEnabledFor(LOG_LEVEL_ERROR)) Log()->Error(failure.text.c_str());
  }
};

// The group's Linux terminals that the filter keeps, in tree order,
// attached to the window's host.
std::vector<CConfigurationTerminal*> PackageTerminals(ICommandWindow& window, CommandNode group,
                                                      const CPackageFilter& filter) {
  std::vector<CConfigurationTerminal*> terminals;
  // The filter's subGroups choice decides how far the window looks below the group;
  // PackageFilterKeeps then judges each terminal found.
  for (CommandNode child : window.TerminalsOf(group, filter.subGroups)) {
    if (window.KindOf(child) != CommandNodeKind::TerminalLinux) continue;
    auto* terminal = dynamic_cast<CConfigurationTerminal*>(window.ObjectOf(child));
    if (terminal == nullptr || !PackageFilterKeeps(filter, *terminal)) continue;
    // Only terminals that passed the filter are attached, and before the run gets their pointers.
    // The list does not own them.
    window.AttachToHost(*terminal);
    terminals.push_back(terminal);
  }
  return terminals;
}

}  // namespace

bool RunGroupDeployPackage(ICommandWindow& window, int /*command*/, CommandNode group) {
  if (!IsGroupNode(window, group)) return true;
  std::string path;
  if (!ChooseFileToOpen(window, kPackageFileFilter, path) || path.empty()) return true;
  const std::string fileName = FileNameOf(path);

  // The name travels into a command run as root on every terminal: a name
  // that cannot is refused before anything is asked or sent.
  std::string error;
  if (!CheckPackageFileName(fileName, &error)) {
    if (Log()->IsEnabledFor(LOG_LEVEL_ERROR)) Log()->Error(error.c_str());
    Tell(window, error, Label(120), CommandBoxIcon::Error);
    return true;
  }
  std::string packageName, author, info, md5;
  unsigned version = 0, headerVersion = 0;
  // Read before any question, because the questions show the header's name, author and versions. A
  // header that cannot be read ends the command here.
  if (!ReadTPKHeader(&error, path, packageName, author, info, version, headerVersion, md5)) {
    Tell(window, FormatLabelText(GetInterfaceLanguage(), 0, 84, error.c_str()), Label(120), CommandBoxIcon::Error);
    return true;
  }
  const WORD language = GetInterfaceLanguage();
  // Judged by the package name in the header, not by the file name, so renaming the file does not
  // change which questions are asked.
  const bool critical = IsCriticalPackage(packageName);
  bool restart = false;
  if (critical) {
    if (!ConfirmWarning(window,
                        FormatLabelText(language, 0, 85, packageName.c_str(), version, headerVersion, author.c_str(),
                                        info.c_str(), packageName.c_str()),
                        Label(123)))
      return true;
    // Unlike the question before it, a No here does not cancel: the deployment goes on with
    // `restart` false.
    restart = Confirm(window, FormatLabelText(language, 0, 198, packageName.c_str()), Label(122), true);
  } else {
    if (!Confirm(window,
                 FormatLabelText(language, 0, 197, packageName.c_str(), version, headerVersion, author.c_str(),
                                 info.c_str()),
                 Label(122), true))
      return true;
    restart = Confirm(window, FormatLabelText(language, 0, 202, packageName.c_str()), Label(122), false);
  }
  // The plan fixes the remote folder and command for the whole run, so every terminal gets the
  // same ones.
  const CPackageDeployPlan plan = MakePackageDeployPlan(fileName, critical, restart);

  CPackageFilter filter;
  if (!AskPackageFilter(window, group, filter)) return true;
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO)) Log()->Info(PackageFilterLogLine(filter, NameOf(window, group)).c_str());
  auto progress =
      StartPackageDeploy(window.OperationServices(), path, fileName, {plan.remoteFolder, plan.command},
                         PackageTerminals(window, group, filter), std::make_shared<PackageFailureLog>(), &error);
  // A null progress means that nothing was started, and `error` holds the reason.
  if (!progress) {
    if (Log()->IsEnabledFor(LOG_LEVEL_ERROR)) Log()->Error(error.c_str());
    Tell(window, error, Label(120), CommandBoxIcon::Error);
    return true;
  }
  window.FollowPackageRun(progress, StrFormat("Package '%s'", fileName.c_str()));
  return true;
}

bool RunGroupPackagesAddress(ICommandWindow& window, int /*command*/, CommandNode group) {
  if (!IsGroupNode(window, group)) return true;
  const std::string shownUri = CRegistrySettings::GetUserPackageURI();
  // Reduced to 0 or 1 so that it compares with the answer stored below: a stored 5 counts as 1,
  // and a box left ticked is then no change.
  const int shownForce = CRegistrySettings::GetUserPackageForceUpdate() != 0 ? 1 : 0;
  std::string uri = shownUri;
  bool force = shownForce != 0;
  if (!AskPackageAddress(window, uri, force)) return true;
  CPackageFilter filter;
  if (!AskPackageFilter(window, group, filter)) return true;

  // Done before storing, so that the setting, the question and the run all use the same form of
  // the address.
  uri = NormalizePackageURI(uri);
  // Both stay stored whatever the next answer; only what the user changed.
  CSettingsWrite uriWrite, forceWrite;
  // The two settings are written separately, so one failing does not hold back the other. A
  // failure is only logged: the run uses the values entered, not the stored ones.
  uriWrite.Put(shownUri, uri, &CRegistrySettings::SetUserPackageURI);
  if (!uriWrite.Ok() && Log()->IsEnabledFor(LOG_LEVEL_WARN)) Log()->Warn("Unable to store the packages update URL");
  forceWrite.Put(shownForce, force ? 1 : 0, &CRegistrySettings::SetUserPackageForceUpdate);
  if (!forceWrite.Ok() && Log()->IsEnabledFor(LOG_LEVEL_WARN))
    Log()->Warn("Unable to store the packages force update flag");

  const std::string groupName = NameOf(window, group);
  if (!Confirm(window, FormatLabelText(GetInterfaceLanguage(), 0, 86, groupName.c_str(), uri.c_str()), Label(122),
               true))
    return true;
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO)) Log()->Info(PackageFilterLogLine(filter, groupName).c_str());
  // The terminals are gathered only now, so a No to the question above leaves them unattached.
  window.FollowPackageRun(
      StartPackageURIUpdate(window.OperationServices(), uri, force, PackageTerminals(window, group, filter),
                            std::make_shared<PackageFailureLog>()),
      "Packages update URL");
  return true;
}
