// The main window's part of the package commands of a group
// (commands/packagecommands.h): the type and OS filter dialog over the
// group's terminals, and a run's progress in the status bar.
#include <wx/app.h>

#include "commonlib/base/strformat.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/operations/groupactions.h"
#include "console/operations/packagedeploy.h"
#include "console/ui/choosetermtypeosdlg.h"
#include "console/ui/treectrlgroupterm.h"

namespace {

constexpr int kPackageTimerMs = 500;

}  // namespace

void CHarbixDlg::FollowPackageRun(std::shared_ptr<CGroupActionProgress> progress, const std::string& what) {
  m_packageProgress = std::move(progress);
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
  const std::string text = StrFormat("%s: %s", m_packageRunText.c_str(), m_packageProgress->Text().c_str());
  if (GetStatusPartText(5) != text) SetStatusPartText(5, text);
  m_packageShownText = text;
  if (m_packageProgress->IsFinished()) m_packageTimer.Stop();
}

void CHarbixDlg::ClearEndedPackageRun() {
  if (!m_packageProgress || !m_packageProgress->IsFinished()) return;
  if (!m_packageShownText.empty() && GetStatusPartText(5) == m_packageShownText) SetStatusPartText(5, "");
  m_packageShownText.clear();
}
