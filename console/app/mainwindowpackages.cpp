// The package commands of a group: a TPK package deployed to the group's
// Linux terminals (32845) and the package update address set on them
// (32805). The questions are asked here, on the GUI thread; the uploads and
// configuration changes run on the terminals' workers, one per terminal,
// within the operation slots, and their progress shows in the status bar
// and the tree's icons.
#include <wx/app.h>
#include <wx/msgdlg.h>

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/model/termpackages.h"
#include "console/operations/groupactions.h"
#include "console/operations/operationshost.h"
#include "console/operations/packagedeploy.h"
#include "console/settings/registrysettings.h"
#include "console/ui/choosetermtypeosdlg.h"
#include "console/ui/filedialogs.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/pkguridlg.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"

namespace {

constexpr char kPackageFileFilter[] = "QelTerm packages (*.tpk)|*.tpk|All files|*.*||";
constexpr long kConfirm = wxYES_NO | wxICON_QUESTION;
constexpr long kConfirmNoDefault = wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION;
constexpr int kPackageTimerMs = 500;

std::string Label(UINT id) { return GetLabelText(GetInterfaceLanguage(), 0, id); }

// The file name part of a local path ('/' or '\\').
std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A terminal that failed is recorded on the terminal (error text and icon)
// and in the log; the command shows no box for it.
class PackageFailureLog final : public IGroupActionReporter {
 public:
  explicit PackageFailureLog(CLogger* log) : m_log(log) {}
  void TerminalFailed(const CGroupActionFailure& failure) override {
    if (m_log && m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error(failure.text.c_str());
  }

 private:
  CLogger* m_log;
};

}  // namespace

bool CHarbixDlg::RunPackageCommand(int command, const wxTreeItemId& node) {
  if (command != kCmdGroupDeployPackage && command != kCmdGroupPackagesUrl) return false;
  const DispatchNode kind = NodeKind(node);
  if (kind != DispatchNode::Group && kind != DispatchNode::Home) return true;
  if (command == kCmdGroupDeployPackage)
    DeployGroupPackage(node);
  else
    SetGroupPackageURI(node);
  return true;
}

bool CHarbixDlg::AskPackageFilter(const wxTreeItemId& group, CPackageFilter& filter) {
  CChooseTermTypeOSDlg dialog(this);
  m_tree->CollectModelsAndVersions(dialog.m_astrTypes, dialog.m_astrOSVersions, group);
  const int result = m_options.packageFilterDialog ? m_options.packageFilterDialog(dialog) : dialog.DoModal();
  if (result != IDOK) return false;
  filter.model = dialog.m_strTermType;
  filter.major = dialog.m_strOSMajor;
  filter.minor = dialog.m_strOSMinor;
  filter.subGroups = dialog.m_bSubGroups != 0;
  return true;
}

std::vector<CConfigurationTerminal*> CHarbixDlg::PackageTerminals(const wxTreeItemId& group,
                                                                  const CPackageFilter& filter) {
  std::vector<CConfigurationTerminal*> terminals;
  std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& parent) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_tree->GetFirstChild(parent, cookie); child.IsOk();
         child = m_tree->GetNextChild(parent, cookie)) {
      if (m_tree->IsTerminalLinux(child)) {
        auto* terminal = dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(child));
        if (terminal != nullptr && PackageFilterKeeps(filter, *terminal)) {
          if (m_options.operationsHost != nullptr && terminal->GetOperationWorkers() == nullptr)
            m_options.operationsHost->Attach(*terminal);
          terminals.push_back(terminal);
        }
      } else if (m_tree->IsGroup(child) && filter.subGroups) {
        walk(child);
      }
    }
  };
  walk(group);
  return terminals;
}

void CHarbixDlg::DeployGroupPackage(const wxTreeItemId& group) {
  CMyFileDialog fileDialog(this, true, kPackageFileFilter);
  std::string path;
  if (RunFileDialog(fileDialog, path) != wxID_OK || path.empty()) return;
  const std::string fileName = FileNameOf(path);

  // The name travels into a command run as root on every terminal: a name
  // that cannot is refused before anything is asked or sent.
  std::string error;
  if (!CheckPackageFileName(fileName, &error)) {
    if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error(error.c_str());
    ShowMessage(error, Label(120), wxOK | wxICON_ERROR);
    return;
  }

  std::string packageName, author, info, md5;
  unsigned version = 0, headerVersion = 0;
  if (!ReadTPKHeader(&error, path, packageName, author, info, version, headerVersion, md5)) {
    ShowMessage(FormatLabelText(GetInterfaceLanguage(), 0, 84, error.c_str()), Label(120), wxOK | wxICON_ERROR);
    return;
  }

  const bool critical = IsCriticalPackage(packageName);
  const std::string question = critical
                                   ? FormatLabelText(GetInterfaceLanguage(), 0, 85, packageName.c_str(), version,
                                                     headerVersion, author.c_str(), info.c_str(), packageName.c_str())
                                   : FormatLabelText(GetInterfaceLanguage(), 0, 197, packageName.c_str(), version,
                                                     headerVersion, author.c_str(), info.c_str());
  if (ShowMessage(question, Label(critical ? 123 : 122),
                  critical ? wxYES_NO | wxNO_DEFAULT | wxICON_WARNING : kConfirmNoDefault) != wxYES)
    return;

  bool restart = false;
  if (critical) {
    restart = ShowMessage(FormatLabelText(GetInterfaceLanguage(), 0, 198, packageName.c_str()), Label(122),
                          kConfirmNoDefault) == wxYES;
  } else {
    restart = ShowMessage(FormatLabelText(GetInterfaceLanguage(), 0, 202, packageName.c_str()), Label(122),
                          kConfirm | wxYES_DEFAULT) == wxYES;
  }
  const CPackageDeployPlan plan = MakePackageDeployPlan(fileName, critical, restart);

  CPackageFilter filter;
  if (!AskPackageFilter(group, filter)) return;
  PutPackageToGroupTerminals(group, path, fileName, plan.remoteFolder, plan.command, filter);
}

void CHarbixDlg::PutPackageToGroupTerminals(const wxTreeItemId& group, const std::string& localPath,
                                            const std::string& fileName, const std::string& remoteFolder,
                                            const std::string& command, const CPackageFilter& filter) {
  CConfigurationObject* object = m_tree->GetItemObject(group);
  const std::string groupName = object != nullptr ? object->GetName() : std::string();
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->Info(PackageFilterLogLine(filter, groupName).c_str());
  std::string error;
  auto progress = StartPackageDeploy(localPath, fileName, {remoteFolder, command}, PackageTerminals(group, filter),
                                     std::make_shared<PackageFailureLog>(m_log), &error);
  if (!progress) {
    if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error(error.c_str());
    ShowMessage(error, Label(120), wxOK | wxICON_ERROR);
    return;
  }
  m_packageProgress = progress;
  FollowPackageRun(StrFormat("Package '%s'", fileName.c_str()));
}

void CHarbixDlg::SetGroupPackageURI(const wxTreeItemId& group) {
  CPkgURIDlg dialog(this);
  dialog.m_strURL = CRegistrySettings::GetUserPackageURI();
  dialog.m_bForce = CRegistrySettings::GetUserPackageForceUpdate();
  const int result = m_options.packageURIDialog ? m_options.packageURIDialog(dialog) : dialog.DoModal();
  if (result != IDOK) return;
  CPackageFilter filter;
  if (!AskPackageFilter(group, filter)) return;

  const std::string uri = NormalizePackageURI(dialog.m_strURL);
  const bool force = dialog.m_bForce != 0;
  // Both stay stored whatever the next answer.
  if (!CRegistrySettings::SetUserPackageURI(uri) && m_log->IsEnabledFor(LOG_LEVEL_WARN))
    m_log->Warn("Unable to store the packages update URL");
  if (!CRegistrySettings::SetUserPackageForceUpdate(force ? 1 : 0) && m_log->IsEnabledFor(LOG_LEVEL_WARN))
    m_log->Warn("Unable to store the packages force update flag");

  CConfigurationObject* object = m_tree->GetItemObject(group);
  const std::string groupName = object != nullptr ? object->GetName() : std::string();
  if (ShowMessage(FormatLabelText(GetInterfaceLanguage(), 0, 86, groupName.c_str(), uri.c_str()), Label(122),
                  kConfirmNoDefault) != wxYES)
    return;
  SetPackageURIForGroupTerminals(group, uri, force, filter);
}

void CHarbixDlg::SetPackageURIForGroupTerminals(const wxTreeItemId& group, const std::string& uri, bool force,
                                                const CPackageFilter& filter) {
  CConfigurationObject* object = m_tree->GetItemObject(group);
  const std::string groupName = object != nullptr ? object->GetName() : std::string();
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->Info(PackageFilterLogLine(filter, groupName).c_str());
  m_packageProgress =
      StartPackageURIUpdate(uri, force, PackageTerminals(group, filter), std::make_shared<PackageFailureLog>(m_log));
  FollowPackageRun("Packages update URL");
}

void CHarbixDlg::FollowPackageRun(const std::string& what) {
  m_packageRunText = what;
  // One handler, however many runs were followed.
  m_packageTimer.Unbind(wxEVT_TIMER, &CHarbixDlg::OnPackageTimer, this);
  m_packageTimer.Bind(wxEVT_TIMER, &CHarbixDlg::OnPackageTimer, this);
  wxTimerEvent first(m_packageTimer);
  OnPackageTimer(first);
  if (m_packageProgress && !m_packageProgress->IsFinished() && !m_packageTimer.IsRunning())
    m_packageTimer.Start(kPackageTimerMs);
}

void CHarbixDlg::OnPackageTimer(wxTimerEvent&) {
  if (!m_packageProgress) return;
  std::string text = StrFormat("%s: %s", m_packageRunText.c_str(), m_packageProgress->Text().c_str());
  if (m_packageProgress->Failed() > 0) text += StrFormat(", %d failed", m_packageProgress->Failed());
  if (GetStatusPartText(5) != text) SetStatusPartText(5, text);
  if (m_packageProgress->IsFinished()) m_packageTimer.Stop();
}
