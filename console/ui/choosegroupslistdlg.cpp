/*
 * Lets the user pick a template and check groups in a tree, or check groups only. The caller's
 * input members are loaded into m_templates and m_choice in OnInitDialog, and the controls are
 * filled from those two. Each toggle or select-all changes m_choice first and then has the tree
 * show its checks, so m_choice holds the true state and the tree is only its picture. OnOK alone
 * writes the result members.
 */
#include "console/ui/choosegroupslistdlg.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include "console/ui/consoleicons.h"
#include "console/ui/harbixdialog.h"

namespace {

constexpr UINT kGroupsListCaption = 315;
const DialogItemLabel kGroupsListItemLabels[] = {
    {IDOK, 238, 0},
    {IDCANCEL, 239, 0},
    {CChooseGroupsListDlg::IDC_REBOOT, 313, 0},
    {CChooseGroupsListDlg::IDC_TEMPLATE_LABEL, 316, 0},
    {CChooseGroupsListDlg::IDC_GROUPS_LABEL, 317, 0},
    {CChooseGroupsListDlg::IDC_SELECT_ALL, 318, 0},
    {CChooseGroupsListDlg::IDC_UNSELECT_ALL, 319, 0},
    {CChooseGroupsListDlg::IDC_NO_SUB_GROUPS, 321, 0},
    {CChooseGroupsListDlg::IDC_EXCLUSION_NOTE, 322, 0},
};

}  // namespace

// Builds the controls for both modes, because m_bGroupsOnly is set by the caller after
// construction. OnInitDialog then hides the ones that do not apply.
CChooseGroupsListDlg::CChooseGroupsListDlg(wxWindow* parent)
    : CHarbixDialog(parent, std::string(), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  m_templateLabel = new wxStaticText(this, IDC_TEMPLATE_LABEL, "Template");
  m_templateList = new wxChoice(this, IDC_TEMPLATES);
  top->Add(m_templateLabel, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  top->Add(m_templateList, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  top->Add(new wxStaticText(this, IDC_GROUPS_LABEL, "Groups"), 0, wxLEFT | wxRIGHT | wxTOP, 10);

  auto* middle = new wxBoxSizer(wxHORIZONTAL);
  m_tree = new CCheckTreeCtrl(this, IDC_GROUPS_TREE, wxSize(300, 240));
  middle->Add(m_tree, 1, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  buttons->Add(new wxButton(this, IDC_SELECT_ALL, "Select all"), 0, wxEXPAND | wxBOTTOM, 5);
  buttons->Add(new wxButton(this, IDC_UNSELECT_ALL, "Unselect all"), 0, wxEXPAND | wxBOTTOM, 10);
  m_noSubGroups = new wxCheckBox(this, IDC_NO_SUB_GROUPS, "No sub groups");
  buttons->Add(m_noSubGroups, 0);
  middle->Add(buttons, 0, wxLEFT, 10);
  top->Add(middle, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

  m_note = new wxStaticText(this, IDC_EXCLUSION_NOTE, "Note");
  top->Add(m_note, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  m_reboot = new wxCheckBox(this, IDC_REBOOT, "Reboot");
  top->Add(m_reboot, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  wxSizer* dialogButtons = CreateStdButtonRow();
  top->Add(dialogButtons, 0, wxEXPAND | wxALL, 10);
  SetSizer(top);

  // Assigned before OnInitDialog fills the tree, since Fill uses image numbers only when a list is
  // present. The tree owns the list from here on.
  m_tree->AssignImageList(MakeConsoleImageList({IDI_GROUP}).release());
  m_tree->SetToggleHandler([this](int item) { OnToggle(item); });
  Bind(wxEVT_INIT_DIALOG, &CChooseGroupsListDlg::OnInitDialog, this);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectAll(true); }, IDC_SELECT_ALL);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectAll(false); }, IDC_UNSELECT_ALL);
}

void CChooseGroupsListDlg::OnInitDialog(wxInitDialogEvent& event) {
  SetTitle(wxString::FromUTF8(Label(kGroupsListCaption)));
  SetItemLabels({std::begin(kGroupsListItemLabels), std::end(kGroupsListItemLabels)});
  // Exclusion mode: the groups take the template's place; the note says
  // what the checks mean.
  const bool groupsOnly = m_bGroupsOnly != 0;
  // Hidden controls take no room in a sizer, so the visible set must be settled before the size is
  // computed at the end of this method.
  m_templateLabel->Show(!groupsOnly);
  m_templateList->Show(!groupsOnly);
  m_noSubGroups->Show(!groupsOnly);
  m_reboot->Show(!groupsOnly);
  m_note->Show(groupsOnly);

  m_templates.Load(m_astrTemplates);
  m_templateList->Clear();
  // The rows are added in the order of Entries(), so a row number in the list is also a position
  // in m_templates. OnOK depends on this when it looks up the id.
  for (const CTemplateEntry& entry : m_templates.Entries()) m_templateList->Append(wxString::FromUTF8(entry.text));
  m_templateList->SetSelection(m_templates.InitialSelection());

  // Load must precede Fill, which copies the tree's structure and checks into the control.
  m_choice.Load(m_aGroups, groupsOnly);
  m_tree->Fill(m_choice.Tree());
  GetSizer()->SetSizeHints(this);
  Layout();
  event.Skip();
}

void CChooseGroupsListDlg::OnToggle(int item) {
  // The IsShown test makes the "no sub groups" option count as off in exclusion mode, where the
  // user cannot see or change it.
  m_choice.Toggle(item, m_noSubGroups->IsShown() && m_noSubGroups->IsChecked());
  m_tree->ShowChecks(m_choice.Tree());
}

void CChooseGroupsListDlg::OnSelectAll(bool checked) {
  // Select all and unselect all go straight to m_choice and ignore the "no sub groups" box.
  m_choice.SetAll(checked);
  m_tree->ShowChecks(m_choice.Tree());
}

// Runs in both modes without looking at m_bGroupsOnly, so the template id and the reboot flag are
// written in exclusion mode too, from controls that are hidden. A caller in that mode reads only
// the groups.
void CChooseGroupsListDlg::OnOK() {
  m_bReboot = m_reboot->IsChecked() ? 1 : 0;
  m_strTemplateId = m_templates.IdTextAt(m_templateList->GetSelection());
  m_aSelectedGroups = m_choice.CheckedGroups();
  EndDialog(IDOK);
}
