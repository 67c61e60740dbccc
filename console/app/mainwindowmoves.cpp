// Moving a terminal, a template or a group under another group of the
// fleet tree, by drag and drop or through the group list dialog. In
// client-server mode the fleet server is asked first and the tree follows
// only when it agreed; the console does not reload the tree afterwards.
#include <wx/msgdlg.h>

#include <string>

#include "commonlib/jsonitem.h"
#include "commonlib/labeltext.h"
#include "console/app/appglobals.h"
#include "console/app/grouprules.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/ui/grouplistdlg.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"

namespace {

std::string Label(UINT id) { return GetLabelText(GetInterfaceLanguage(), 0, id); }

}  // namespace

wxTreeItemId CHarbixDlg::MoveTreeItem(const wxTreeItemId& item, const wxTreeItemId& destination) {
  if (m_tree == nullptr || !item.IsOk() || !destination.IsOk()) return wxTreeItemId();
  CConfigurationObject* moved = m_tree->GetItemObject(item);
  CConfigurationObject* target = m_tree->GetItemObject(destination);
  if (moved == nullptr || target == nullptr) return wxTreeItemId();
  // Only under a group, and never into its own branch: the copy would
  // never end.
  bool inside = m_tree->IsHomeItem(item);
  for (wxTreeItemId up = destination; up.IsOk() && !inside; up = m_tree->GetItemParent(up)) inside = up == item;
  if (!m_tree->IsGroup(destination) || inside) {
    if (m_log->IsEnabledFor(LOG_LEVEL_WARN))
      m_log->WarnFormat("'%s' cannot be moved to '%s'", moved->GetName().c_str(), target->GetName().c_str());
    return wxTreeItemId();
  }
  const FleetItemKind kind = m_tree->GetItemKind(item);
  const WORD language = GetInterfaceLanguage();
  if (kind == FleetItemKind::Template && m_tree->FindTemplateUnder(destination, moved->GetName()).IsOk()) {
    ShowMessage(FormatLabelText(language, 0, 52, moved->GetName().c_str()), Label(120), wxOK | wxICON_ERROR);
    return wxTreeItemId();
  }
  if (g_bClientServerMode != 0) {
    const std::string path = MoveRequestPath(kind, moved->GetId(), target->GetId());
    if (!path.empty()) {
      const CFleetServer server = FleetServer();
      const CFleetServerResult put = server.PutMove(path);
      if (!put.ok) {
        const std::string& error = put.error;
        if (!server.IsLoggedIn()) {
          PostCommand(kCommandLoginAgain);
          return wxTreeItemId();
        }
        const std::string text = MoveRefusedText(language, moved->GetName(), target->GetName(), error);
        if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error(text.c_str());
        ShowMessage(text, Label(121), wxOK | wxICON_WARNING);
        return wxTreeItemId();
      }
    }
  }
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("'%s' moved to '%s'", moved->GetName().c_str(), target->GetName().c_str());
  // The objects live on in the copied branch; the ping list follows their
  // new items.
  const wxTreeItemId copy = m_tree->MoveItem(item, destination, wxTreeItemId(), true);
  UpdatePingList();
  if (copy.IsOk()) m_tree->SelectItem(copy);
  return copy;
}

void CHarbixDlg::MoveToChosenGroup(const wxTreeItemId& node) {
  CGroupListDlg dialog(this);
  dialog.m_aGroups = FleetGroupRecords();
  if (RunDialog(dialog) != IDOK) return;
  // The chosen item while it still is one of the tree's groups (a sub-group
  // too), else the group of that name under Home.
  wxTreeItemId destination;
  for (const CFleetGroup& group : dialog.m_aGroups) {
    const wxTreeItemId item(reinterpret_cast<void*>(group.hItem));
    if (group.hItem == dialog.m_hGroupItem && m_tree->IsGroup(item)) destination = item;
  }
  if (!destination.IsOk()) {
    const std::string& path = dialog.m_strGroupPath;
    destination = m_tree->FindGroupChildByName(path.substr(path.rfind('\t') + 1));
  }
  if (destination.IsOk()) MoveTreeItem(node, destination);
}
