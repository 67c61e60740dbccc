/*
 * Lets the user pick one group from a flat list, built as a tree with a hidden root. OnInitDialog
 * turns the caller's groups into rows and attaches each group's item handle to its row. Selection
 * changes drive the OK button, and OnOK returns both the path and the handle of the selected row.
 */
#include "console/ui/grouplistdlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "console/ui/consoleicons.h"
#include "console/ui/harbixdialog.h"

namespace {

constexpr UINT kGroupListCaption = 405;
const DialogItemLabel kGroupListItemLabels[] = {
    {IDOK, 238, 0},
    {IDCANCEL, 239, 0},
    {CGroupListDlg::IDC_GROUPS_LABEL, 406, 0},
};

// A path as the list shows it: the names joined by tabs, which a tree item
// draws as blanks.
wxString ShownPath(const std::string& path) { return wxString::FromUTF8(path); }

}  // namespace

CGroupListDlg::CGroupListDlg(wxWindow* parent)
    : CHarbixDialog(parent, std::string(), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, IDC_GROUPS_LABEL, "Groups"), 0, wxLEFT | wxRIGHT | wxTOP, 10);
  m_tree = new CTreeCtrlDragDrop(this, IDC_GROUPS_TREE, wxDefaultPosition, wxSize(340, 240),
                                 wxTR_HIDE_ROOT | wxTR_SINGLE | wxTR_NO_LINES | wxBORDER_SUNKEN);
  top->Add(m_tree, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  wxSizer* dialogButtons = CreateStdButtonRow();
  top->Add(dialogButtons, 0, wxEXPAND | wxALL, 10);
  SetSizer(top);
  // The tree takes ownership of the list, hence the release. The group icon is its single entry,
  // index 0, which the rows use.
  m_tree->AssignImageList(MakeConsoleImageList({IDI_GROUP}).release());
  Bind(wxEVT_INIT_DIALOG, &CGroupListDlg::OnInitDialog, this);
  m_tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& event) {
    UpdateOK();
    event.Skip();
  });
}

void CGroupListDlg::OnInitDialog(wxInitDialogEvent& event) {
  SetTitle(wxString::FromUTF8(Label(kGroupListCaption)));
  SetItemLabels({std::begin(kGroupListItemLabels), std::end(kGroupListItemLabels)});
  // Clears the rows of an earlier run, which would otherwise appear twice when the dialog is
  // initialised again.
  m_tree->DeleteChildren(m_tree->RootItem());
  for (const CFleetGroup& group : m_aGroups) {
    const wxTreeItemId item = m_tree->AppendItem(m_tree->RootItem(), ShownPath(group.strPath), 0, 0);
    // The handle identifies the group where the row's text alone could not, for example with two
    // equal paths.
    m_tree->SetItemValue(item, group.hItem);
  }
  UpdateOK();
  GetSizer()->SetSizeHints(this);
  Layout();
  event.Skip();
}

void CGroupListDlg::UpdateOK() {
  const wxTreeItemId selected = m_tree->GetSelection();
  // No selection and the hidden root both count as no choice.
  FindWindow(IDOK)->Enable(selected.IsOk() && selected != m_tree->RootItem());
}

void CGroupListDlg::OnOK() {
  const wxTreeItemId selected = m_tree->GetSelection();
  if (!selected.IsOk() || selected == m_tree->RootItem()) return;
  // The path is read back from the row's text, so ShownPath must stay a plain conversion: any
  // decoration added there would end up in the result.
  m_strGroupPath = m_tree->GetItemText(selected).utf8_string();
  m_hGroupItem = m_tree->GetItemValue(selected);
  EndDialog(IDOK);
}
