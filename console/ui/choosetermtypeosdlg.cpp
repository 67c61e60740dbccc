/*
 * Lets the user narrow an operation by terminal type and OS version. The init event fills both
 * lists from the caller's arrays through TypeOrOSListEntries, and OnOK gives the selected texts to
 * TypeOSFilterOf, which splits them into the type, major and minor members. The two rule functions
 * thus have to agree on the wording of the entries.
 */
#include "console/ui/choosetermtypeosdlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "console/ui/harbixdialog.h"
#include "console/ui/rules/choosetermtypeosrules.h"

namespace {

constexpr UINT kTermTypeOsCaption = 956;
const DialogItemLabel kTermTypeOsItemLabels[] = {
    {IDOK, 238, 0},
    {IDCANCEL, 239, 0},
    {CChooseTermTypeOSDlg::IDC_FILTER_BOX, 957, 0},
    {CChooseTermTypeOSDlg::IDC_TYPE_LABEL, 367, 0},
    {CChooseTermTypeOSDlg::IDC_OS_LABEL, 368, 0},
    {CChooseTermTypeOSDlg::IDC_SUB_GROUPS, 314, 0},
};

// Starts from an empty list, so reopening the dialog does not double the entries, and preselects
// the first one.
void FillList(wxChoice* list, const CStringArray& texts) {
  list->Clear();
  for (const std::string& entry : TypeOrOSListEntries(texts)) list->Append(wxString::FromUTF8(entry));
  list->SetSelection(0);
}

}  // namespace

CChooseTermTypeOSDlg::CChooseTermTypeOSDlg(wxWindow* parent)
    : CHarbixDialog(parent, std::string(), wxDEFAULT_DIALOG_STYLE) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Filters");
  // The sizer creates the box without a chosen id; the label row for IDC_FILTER_BOX needs this one
  // to find it.
  box->GetStaticBox()->SetId(IDC_FILTER_BOX);
  auto* grid = new wxFlexGridSizer(2, 8, 10);
  grid->AddGrowableCol(1);
  // The controls inside the frame are children of the static box, not of the dialog; lookup by id
  // still reaches them because FindWindow searches descendants.
  wxWindow* boxWindow = box->GetStaticBox();
  grid->Add(new wxStaticText(boxWindow, IDC_TYPE_LABEL, "Type"), 0, wxALIGN_CENTER_VERTICAL);
  m_types = new wxChoice(boxWindow, IDC_TYPES, wxDefaultPosition, wxSize(200, -1));
  grid->Add(m_types, 1, wxEXPAND);
  grid->Add(new wxStaticText(boxWindow, IDC_OS_LABEL, "OS"), 0, wxALIGN_CENTER_VERTICAL);
  m_versions = new wxChoice(boxWindow, IDC_OS_VERSIONS, wxDefaultPosition, wxSize(200, -1));
  grid->Add(m_versions, 1, wxEXPAND);
  box->Add(grid, 1, wxEXPAND | wxALL, 6);
  top->Add(box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  m_subGroups = new wxCheckBox(this, IDC_SUB_GROUPS, "Sub groups");
  top->Add(m_subGroups, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  wxSizer* dialogButtons = CreateStdButtonRow();
  top->Add(dialogButtons, 0, wxEXPAND | wxALL, 10);
  SetSizer(top);
  Bind(wxEVT_INIT_DIALOG, &CChooseTermTypeOSDlg::OnInitDialog, this);
}

void CChooseTermTypeOSDlg::OnInitDialog(wxInitDialogEvent& event) {
  SetTitle(wxString::FromUTF8(Label(kTermTypeOsCaption)));
  SetItemLabels({std::begin(kTermTypeOsItemLabels), std::end(kTermTypeOsItemLabels)});
  FillList(m_types, m_astrTypes);
  FillList(m_versions, m_astrOSVersions);
  // The member is preset along with the box, so a value the caller put there is overwritten even
  // if the dialog is then cancelled.
  m_bSubGroups = 1;
  m_subGroups->SetValue(true);
  GetSizer()->SetSizeHints(this);
  Layout();
  event.Skip();
}

void CChooseTermTypeOSDlg::OnOK() {
  m_bSubGroups = m_subGroups->IsChecked() ? 1 : 0;
  // The filter is made from the displayed texts, not from list positions, so added or reordered
  // entries need no change here.
  const CTypeOSFilter filter =
      TypeOSFilterOf(m_types->GetStringSelection().utf8_string(), m_versions->GetStringSelection().utf8_string());
  m_strTermType = filter.termType;
  m_strOSMajor = filter.osMajor;
  m_strOSMinor = filter.osMinor;
  EndDialog(IDOK);
}
