// The main window's configuration template commands: apply a template to a
// terminal, to a group's terminals or to a list of groups. (The template
// file commands are handlers: commands/templatefilecommands.cpp.)
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <chrono>
#include <memory>
#include <thread>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/errortext.h"
#include "commonlib/base/htmltext.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/environment.h"
#include "commonlib/folderfiles.h"
#include "commonlib/jsonitem.h"
#include "commonlib/labeltext.h"
#include "console/app/appglobals.h"
#include "console/app/commandhelpers.h"
#include "console/app/mainwindow.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configtree.h"
#include "console/model/configvalues.h"
#include "console/model/menuprograms.h"
#include "console/model/termenvironment.h"
#include "console/operations/privatefile.h"
#include "console/operations/templatefiles.h"
#include "console/operations/termfiles.h"
#include "console/ui/choosegroupslistdlg.h"
#include "console/ui/choosenamespacesdlg.h"
#include "console/ui/filedialogs.h"
#include "console/ui/gettextdlg.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/treectrlgroupterm.h"
#include "console/ui/wndtip.h"
#include "logging/logfactory.h"

namespace {

std::string Label(UINT id) { return GetLabelText(GetInterfaceLanguage(), 0, id); }
std::string Escaped(const std::string& text) { return HtmlEscapeText(text); }

// The terminal's model name, as the filter compares it.
std::string ModelNameOf(const CConfigurationTerminal& terminal) { return GetTerminalModelName(terminal.m_modelId); }

// A box of HTML text with Yes and No, No the default.
int ShowHtmlQuestionBox(wxWindow* parent, const std::string& html, const std::string& caption) {
  wxDialog dialog(parent, wxID_ANY, wxString::FromUTF8(caption), wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* text = new wxHtmlWindow(&dialog, wxID_ANY, wxDefaultPosition, wxSize(460, 120), wxHW_SCROLLBAR_AUTO);
  std::string body;
  for (const char c : html) body += c == '\n' ? std::string("<br>") : std::string(1, c);
  text->SetPage(wxString::FromUTF8("<html><body>" + body + "</body></html>"));
  sizer->Add(text, 1, wxEXPAND | wxALL, 10);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* yes = new wxButton(&dialog, wxID_YES, "&Yes");
  auto* no = new wxButton(&dialog, wxID_NO, "&No");
  buttons->Add(yes, 0, wxRIGHT, 8);
  buttons->Add(no);
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  no->SetDefault();
  no->SetFocus();
  yes->Bind(wxEVT_BUTTON, [&dialog](wxCommandEvent&) { dialog.EndModal(wxID_YES); });
  no->Bind(wxEVT_BUTTON, [&dialog](wxCommandEvent&) { dialog.EndModal(wxID_NO); });
  dialog.SetEscapeId(wxID_NO);
  dialog.SetSizerAndFit(sizer);
  dialog.CentreOnParent();
  return dialog.ShowModal() == wxID_YES ? wxYES : wxNO;
}

}  // namespace

// ---- common parts ----

bool CHarbixDlg::RunTemplateCommand(int command, const wxTreeItemId& node) {
  switch (command) {
    case kCmdApplyTemplate: ApplyTemplate(node); return true;
    case kCmdGroupApplyTemplate: ApplyTemplateToGroup(node); return true;
    case kCmdGroupsListApplyTemplate: ApplyTemplateToGroups(); return true;
    default: return false;
  }
}

int CHarbixDlg::ShowHtmlQuestion(const std::string& html, const std::string& caption) {
  if (m_options.messageBox) return m_options.messageBox(html, caption, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
  return ShowHtmlQuestionBox(this, html, caption);
}

void CHarbixDlg::ReloadTreeAfterTemplates() {
  if (m_options.treeReload) {
    m_options.treeReload();
    return;
  }
  if (m_tree != nullptr) m_tree->ReloadTree(&m_initialLoad);
}

bool CHarbixDlg::ApplyTemplateOnServer(const CConfigurationTemplate& templ, const CConfigurationTerminal& terminal,
                                       BOOL restart) {
  const CFleetServerResult applied = FleetServer().ApplyTemplate(static_cast<unsigned>(terminal.GetId()),
                                                                 static_cast<unsigned>(templ.GetId()), restart != 0);
  if (applied.ok) return true;
  ReportServerFailure(FormatLabelText(GetInterfaceLanguage(), 3, 128, templ.GetName().c_str(),
                                      terminal.GetName().c_str(), applied.error.c_str()));
  return false;
}

void CHarbixDlg::UpdateTerminalFromTemplate(CConfigurationTerminal& terminal, const CConfigTreeItem& tree,
                                            const CConfigurationTemplate& templ, int templateKind, BOOL restart) {
  terminal.m_templateConfig.Copy(tree);
  terminal.m_templateFilesFolder = templ.GetTemplateDir();
  AttachToHost(terminal);
  if (terminal.GetType() == CONFIG_TYPE_TERMINAL_LINUX && templateKind == kTemplateForLinux)
    terminal.StartUpdateConfigLinux(restart ? 1 : 0);
  else if (terminal.GetType() == CONFIG_TYPE_TERMINAL_WINDOWS && templateKind == kTemplateForWindows)
    terminal.StartUpdateConfigWindows(restart ? 1 : 0);
}

// ---- one terminal ----

void CHarbixDlg::ApplyTemplate(const wxTreeItemId& item) {
  if (m_tree == nullptr || !(m_tree->IsTerminalLinux(item) || m_tree->IsTerminalWindows(item))) return;
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(item));
  if (terminal == nullptr) return;
  CConfigTreeItem tree;
  CConfigurationTemplate* templ = nullptr;
  BOOL restart = FALSE, subGroups = FALSE;
  if (!ChooseTemplate(TRUE, tree, templ, restart, subGroups) || templ == nullptr) return;
  const CTemplateFilter filter = ReadTemplateFilter(templ->GetConfigTree());
  if (!TemplateFitsTerminal(filter, ModelNameOf(*terminal), terminal->GetOsMajor(), terminal->GetOsMinor())) {
    if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
      m_log->InfoFormat("PV '%s' doesn't match type:'%s', OSVersMajor:'%s', OSVersionMinor:'%s'",
                        terminal->GetDisplayLabel().c_str(), filter.termType.c_str(), filter.osMajor.c_str(),
                        filter.osMinor.c_str());
    return;
  }
  const int kind = GetTemplateTerminalType(*templ);
  const std::string question = FormatLabelText(GetInterfaceLanguage(), 0, 77, Escaped(templ->GetName()).c_str(),
                                               Escaped(terminal->GetName()).c_str());
  if (ShowHtmlQuestion(question, Label(122)) != wxYES) return;
  if (g_bClientServerMode != 0) {
    if (ApplyTemplateOnServer(*templ, *terminal, restart)) ReloadTreeAfterTemplates();
    return;
  }
  const bool isLinux = terminal->GetType() == CONFIG_TYPE_TERMINAL_LINUX;
  UpdateTerminalFromTemplate(*terminal, tree, *templ, kind, restart);
  if ((isLinux && kind != kTemplateForLinux) || (!isLinux && kind != kTemplateForWindows)) {
    const char* format = isLinux ? "Targeted terminal type is not Linux for '%s' template (%s)"
                                 : "Targeted terminal type is not Windows for '%s' template (%s)";
    ShowMessage(StrFormat(format, templ->GetName().c_str(),
                          ConfigTypeName(kind == kTemplateForWindows ? CONFIG_TYPE_TERMINAL_WINDOWS
                                                                     : CONFIG_TYPE_TERMINAL_LINUX)),
                Label(121), wxOK | wxICON_ERROR);
  }
}

// ---- groups ----

void CHarbixDlg::ApplyTemplateToGroup(const wxTreeItemId& item) {
  if (m_tree == nullptr || !(m_tree->IsGroup(item) || m_tree->IsHomeItem(item))) return;
  CConfigurationObject* group = m_tree->GetItemObject(item);
  const std::string groupName = group != nullptr ? group->GetName() : m_tree->GetItemText(item).utf8_string();
  CConfigTreeItem tree;
  CConfigurationTemplate* templ = nullptr;
  BOOL restart = FALSE, subGroups = FALSE;
  if (!ChooseTemplate(FALSE, tree, templ, restart, subGroups) || templ == nullptr) return;
  const std::string question = FormatLabelText(GetInterfaceLanguage(), 0, 78, Escaped(templ->GetName()).c_str(),
                                               Escaped(groupName).c_str(), subGroups ? Label(79).c_str() : "");
  if (ShowHtmlQuestion(question, Label(122)) != wxYES) return;
  ApplyTemplateToGroupTerminals(0, item, groupName, subGroups, tree, *templ, restart);
  if (g_bClientServerMode != 0) ReloadTreeAfterTemplates();
}

BOOL CHarbixDlg::ApplyTemplateToGroupTerminals(int depth, const wxTreeItemId& group, const std::string& groupName,
                                               BOOL subGroups, const CConfigTreeItem& tree,
                                               CConfigurationTemplate& templ, BOOL restart) {
  const std::string indent(static_cast<size_t>(std::min(2 * depth, 212)), ' ');
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("%sUpdating configuration for terminals in group '%s'...", indent.c_str(), groupName.c_str());
  if (!m_tree->ItemHasChildren(group)) return TRUE;
  const int kind = GetTemplateTerminalType(templ);
  const CTemplateFilter filter = ReadTemplateFilter(templ.GetConfigTree());
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = m_tree->GetFirstChild(group, cookie); child.IsOk();
       child = m_tree->GetNextChild(group, cookie)) {
    if (m_tree->IsGroup(child)) {
      if (!subGroups) continue;
      CConfigurationObject* sub = m_tree->GetItemObject(child);
      if (!ApplyTemplateToGroupTerminals(depth + 1, child, sub != nullptr ? sub->GetName() : std::string(), subGroups,
                                         tree, templ, restart))
        return FALSE;
      continue;
    }
    if (!m_tree->IsTerminalLinux(child) && !m_tree->IsTerminalWindows(child)) continue;
    auto* terminal = dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(child));
    if (terminal == nullptr) continue;
    if (!TemplateFitsTerminal(filter, ModelNameOf(*terminal), terminal->GetOsMajor(), terminal->GetOsMinor())) {
      if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
        m_log->InfoFormat(
            "%sTemplate(s) won't be applied to '%s' as it doesn't match type:'%s', OSVersMajor:'%s', "
            "OSVersionMinor:'%s'",
            indent.c_str(), terminal->GetDisplayLabel().c_str(), filter.termType.c_str(), filter.osMajor.c_str(),
            filter.osMinor.c_str());
      continue;
    }
    if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
      m_log->InfoFormat("%sTemplate(s) will be applied to '%s'...", indent.c_str(),
                        terminal->GetDisplayLabel().c_str());
    if (g_bClientServerMode != 0) {
      if (!ApplyTemplateOnServer(templ, *terminal, restart)) return FALSE;
    } else {
      UpdateTerminalFromTemplate(*terminal, tree, templ, kind, restart);
    }
  }
  return TRUE;
}

void CHarbixDlg::ApplyTemplateToGroups() {
  if (m_tree == nullptr) return;
  CChooseGroupsListDlg dialog(this);
  m_tree->ListTemplates(dialog.m_astrTemplates, m_tree->GetHomeItem());
  dialog.m_aGroups = FleetGroupRecords();
  const int answer = m_options.groupsListDialog ? m_options.groupsListDialog(dialog) : dialog.DoModal();
  if (answer != IDOK) return;
  const wxTreeItemId templItem = m_tree->FindTemplateByIdText(dialog.m_strTemplateId, false);
  auto* templ = templItem.IsOk() ? dynamic_cast<CConfigurationTemplate*>(m_tree->GetItemObject(templItem)) : nullptr;
  if (templ == nullptr) {
    ShowMessage(Label(73), "Harbix", wxOK | wxICON_ERROR);
    return;
  }
  CConfigTreeItem tree;
  const CTemplateLoadResult loaded = LoadChosenTemplate(templ, g_bClientServerMode != 0, tree);
  if (!loaded.ok) {
    ShowMessage(TemplateLoadMessage(loaded, GetInterfaceLanguage()), Label(120), wxOK | wxICON_ERROR);
    return;
  }
  const BOOL restart = dialog.m_bReboot ? TRUE : FALSE;
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("%u group(s) selected", static_cast<unsigned>(dialog.m_aSelectedGroups.size()));
  std::string list;
  for (const CFleetGroup& group : dialog.m_aSelectedGroups) {
    if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->InfoFormat("Group:'%s'", group.strPath.c_str());
    if (!list.empty()) list += ", ";
    list += group.strPath;
  }
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->InfoFormat("Groups list: %s", list.c_str());
  const std::string question = FormatLabelText(GetInterfaceLanguage(), 0, 76, Escaped(templ->GetName()).c_str(),
                                               Escaped(CutGroupListText(list)).c_str());
  if (ShowHtmlQuestion(question, Label(122)) != wxYES) return;
  const CTemplateFilter filter = ReadTemplateFilter(templ->GetConfigTree());
  for (const CFleetGroup& group : dialog.m_aSelectedGroups) {
    const wxTreeItemId groupItem(reinterpret_cast<void*>(group.hItem));
    if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
      m_log->InfoFormat("Updating configuration for terminals in group '%s'...", group.strPath.c_str());
    if (!groupItem.IsOk()) continue;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_tree->GetFirstChild(groupItem, cookie); child.IsOk();
         child = m_tree->GetNextChild(groupItem, cookie)) {
      if (!m_tree->IsTerminalLinux(child)) continue;
      auto* terminal = dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(child));
      if (terminal == nullptr) continue;
      if (!TemplateFitsTerminal(filter, ModelNameOf(*terminal), terminal->GetOsMajor(), terminal->GetOsMinor())) {
        if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
          m_log->InfoFormat(
              "Template(s) won't be applied to '%s' as it doesn't match type:'%s', OSVersMajor:'%s', "
              "OSVersionMinor:'%s'",
              terminal->GetDisplayLabel().c_str(), filter.termType.c_str(), filter.osMajor.c_str(),
              filter.osMinor.c_str());
        continue;
      }
      if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
        m_log->InfoFormat("Template(s) will be applied to '%s'...", terminal->GetDisplayLabel().c_str());
      if (g_bClientServerMode != 0) {
        if (!ApplyTemplateOnServer(*templ, *terminal, restart)) return;
      } else {
        UpdateTerminalFromTemplate(*terminal, tree, *templ, kTemplateForLinux, restart);
      }
    }
  }
  if (g_bClientServerMode != 0) ReloadTreeAfterTemplates();
}
