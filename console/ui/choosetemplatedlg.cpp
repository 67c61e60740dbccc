/*
 * Offers a list of templates and hands back the id text of the chosen one with two options. The
 * constructor only builds controls with placeholder texts; the init event sets the labels and
 * loads the caller's members into them, so the members must be filled before the dialog is shown.
 * OnOK is the one place that copies the controls back.
 */
#include "console/ui/choosetemplatedlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "console/ui/harbixdialog.h"

namespace {

constexpr UINT kChooseTemplateCaption = 311;
const DialogItemLabel kChooseTemplateItemLabels[] = {
    {IDOK, 238, 0},
    {IDCANCEL, 239, 0},
    {CChooseTemplateDlg::IDC_TEMPLATES_LABEL, 312, 0},
    {CChooseTemplateDlg::IDC_REBOOT, 313, 0},
    {CChooseTemplateDlg::IDC_SUB_GROUPS, 314, 0},
};

}  // namespace

CChooseTemplateDlg::CChooseTemplateDlg(wxWindow* parent)
    : CHarbixDialog(parent, std::string(), wxDEFAULT_DIALOG_STYLE) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, IDC_TEMPLATES_LABEL, "Templates"), 0, wxLEFT | wxRIGHT | wxTOP, 10);
  m_templateList = new wxChoice(this, IDC_TEMPLATES, wxDefaultPosition, wxSize(360, -1));
  top->Add(m_templateList, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  m_reboot = new wxCheckBox(this, IDC_REBOOT, "Reboot");
  top->Add(m_reboot, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  m_subGroups = new wxCheckBox(this, IDC_SUB_GROUPS, "Sub groups");
  top->Add(m_subGroups, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  wxSizer* dialogButtons = CreateStdButtonRow();
  top->Add(dialogButtons, 0, wxEXPAND | wxALL, 10);
  SetSizer(top);
  Bind(wxEVT_INIT_DIALOG, &CChooseTemplateDlg::OnInitDialog, this);
}

void CChooseTemplateDlg::OnInitDialog(wxInitDialogEvent& event) {
  SetTitle(wxString::FromUTF8(Label(kChooseTemplateCaption)));
  SetItemLabels({std::begin(kChooseTemplateItemLabels), std::end(kChooseTemplateItemLabels)});
  // A hidden box still takes the caller's value below and is read on OK, so that value comes back
  // as 0 or 1.
  m_subGroups->Show(m_bHideSubGroups == 0);
  m_templates.Load(m_astrTemplates);
  m_templateList->Clear();
  // The list keeps the order of Entries(), because OnOK passes the bare list position to IdTextAt.
  for (const CTemplateEntry& entry : m_templates.Entries()) m_templateList->Append(wxString::FromUTF8(entry.text));
  m_templateList->SetSelection(m_templates.InitialSelection());
  // Reboot starts ticked whatever the caller set, unlike the sub-groups box.
  m_bReboot = 1;
  m_reboot->SetValue(true);
  m_subGroups->SetValue(m_bSubGroups != 0);
  // Sized after the labels are set, since their lengths decide the smallest size.
  GetSizer()->SetSizeHints(this);
  Layout();
  event.Skip();
}

void CChooseTemplateDlg::OnOK() {
  m_strTemplateId = m_templates.IdTextAt(m_templateList->GetSelection());
  m_bReboot = m_reboot->IsChecked() ? 1 : 0;
  m_bSubGroups = m_subGroups->IsChecked() ? 1 : 0;
  EndDialog(IDOK);
}
