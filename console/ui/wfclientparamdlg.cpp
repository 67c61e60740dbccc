/*
 * Lets the user pick one row of a parameter catalogue and edit its value with the controls that
 * suit the row's kind. The constructor builds the controls for all kinds at once; OnInitDialog
 * then fills captions and list, and OnSelChange shows, hides and checks controls according to the
 * view that CWFClientParamRules::Select returns. The caller must set the name, value and expert
 * mode before the dialog is shown. The list row doubles as the catalogue index, so both must keep
 * the same order. Name and value are written back only when OnOK accepts them.
 */
#include "console/ui/wfclientparamdlg.h"

#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

CWFClientParamDlg::CWFClientParamDlg(wxWindow* parent) : CHarbixDialog(parent, Label(928)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* listRow = new wxBoxSizer(wxHORIZONTAL);
  listRow->Add(new wxStaticText(this, IDC_WFPARAM_LIST_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  m_list = new wxChoice(this, IDC_WFPARAM_LIST, wxDefaultPosition, wxSize(420, -1));
  listRow->Add(m_list, 1, wxEXPAND);
  top->Add(listRow, 0, wxEXPAND | wxALL, 10);

  auto* valueRow = new wxBoxSizer(wxHORIZONTAL);
  m_valueLabel = new wxStaticText(this, IDC_WFPARAM_VALUE_LABEL, wxString());
  valueRow->Add(m_valueLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  m_value = new wxTextCtrl(this, IDC_WFPARAM_VALUE, wxString(), wxDefaultPosition, wxSize(160, -1));
  valueRow->Add(m_value, 0);
  // wxRB_GROUP starts a new radio group, here True and False. The second wxRB_GROUP at m_always
  // separates the next buttons; without it, checking Always would uncheck True.
  m_true = new wxRadioButton(this, IDC_WFPARAM_TRUE, wxString(), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  m_false = new wxRadioButton(this, IDC_WFPARAM_FALSE, wxString());
  valueRow->Add(m_true, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 16);
  valueRow->Add(m_false, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 16);
  m_always = new wxRadioButton(this, IDC_WFPARAM_ALWAYS, wxString(), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  m_never = new wxRadioButton(this, IDC_WFPARAM_NEVER, wxString());
  m_ask = new wxRadioButton(this, IDC_WFPARAM_ASK, wxString());
  // It must be created right after the other three, before any further wxRB_GROUP, to belong to
  // their group.
  m_noChoice = new wxRadioButton(this, wxID_ANY, wxString());
  m_noChoice->Hide();
  valueRow->Add(m_always, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 16);
  valueRow->Add(m_never, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 16);
  valueRow->Add(m_ask, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 16);
  top->Add(valueRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
  top->SetItemMinSize(valueRow, wxSize(-1, 32));

  m_expertLine = new wxStaticText(this, IDC_WFPARAM_EXPERT, wxString());
  top->Add(m_expertLine, 0, wxEXPAND | wxALL, 10);
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
  SetSizerAndFit(top);

  Bind(
      wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelChange(); }, IDC_WFPARAM_LIST);
  Bind(
      wxEVT_TEXT,
      [this](wxCommandEvent&) {
        // Typing decides the OK button only for a row with a free value. For other kinds the state
        // set by OnSelChange stands.
        if (m_kind == WFPARAM_VALUE)
          EnableOk(CWFClientParamRules::OkEnabledForValue(m_value->GetValue().utf8_string()));
      },
      IDC_WFPARAM_VALUE);
  // The event comes when the dialog is about to be shown, by which time the caller has set the
  // public members that OnInitDialog reads.
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
}

// The order matters: expert mode is settled before the list is filled from it, and the list is
// filled before a row can be selected.
void CWFClientParamDlg::OnInitDialog() {
  SetTitle(wxString::FromUTF8(Label(928)));
  SetItemLabels({{IDC_WFPARAM_LIST_LABEL, 929, 0},
                 {IDC_WFPARAM_VALUE_LABEL, 930, 0},
                 {IDC_WFPARAM_TRUE, 931, 0},
                 {IDC_WFPARAM_FALSE, 932, 0},
                 {IDC_WFPARAM_ALWAYS, 727, 0},
                 {IDC_WFPARAM_NEVER, 728, 0},
                 {IDC_WFPARAM_ASK, 729, 0}});
  m_expert = m_nExpertMode < 0 ? wxGetKeyState(WXK_SHIFT) : m_nExpertMode != 0;
  m_expertLine->Show(m_expert);
  m_list->Clear();
  // OnOK looks up the chosen row number directly in WFClientParamCatalogue(), so the entries must
  // match the catalogue row for row, headings included.
  for (const WFClientParamEntry& entry : CWFClientParamRules::Entries(m_expert)) {
    m_list->Append(wxString::FromUTF8(entry.text));
  }
  // Selecting from code sends no wxEVT_CHOICE, which is why OnSelChange is called explicitly next.
  m_list->SetSelection(CWFClientParamRules::InitialSelection(m_strName));
  OnSelChange();
  Fit();
}

// Gives -1 (wxNOT_FOUND) when nothing is selected.
int CWFClientParamDlg::SelectedRow() const { return m_list->GetSelection(); }

// The view is worked out from the stored name and value, not from what is in the controls. Text
// typed for one row is therefore replaced when another value row is selected.
void CWFClientParamDlg::OnSelChange() {
  WFClientParamView view = CWFClientParamRules::Select(SelectedRow(), m_strName, m_strValue);
  m_kind = view.kind;
  m_always->Show(view.showAlwaysNeverAsk);
  m_never->Show(view.showAlwaysNeverAsk);
  m_ask->Show(view.showAlwaysNeverAsk);
  m_true->Show(view.showTrue);
  m_false->Show(view.showFalse);
  m_valueLabel->Show(view.showValue);
  m_value->Show(view.showValue);
  if (view.showAlwaysNeverAsk) {
    m_always->SetValue(view.checkedAlwaysNeverAsk == IDC_WFPARAM_ALWAYS);
    m_never->SetValue(view.checkedAlwaysNeverAsk == IDC_WFPARAM_NEVER);
    m_ask->SetValue(view.checkedAlwaysNeverAsk == IDC_WFPARAM_ASK);
    // Checking the hidden button unchecks the three visible ones, which a radio group does not
    // reliably allow by SetValue(false). OnOK then finds neither Always nor Never checked.
    if (view.checkedAlwaysNeverAsk == 0) m_noChoice->SetValue(true);
  }
  if (view.showTrue) {
    if (view.checkedTrue) {
      m_true->SetValue(true);
    } else {
      m_false->SetValue(true);
    }
  }
  // ChangeValue, unlike SetValue, sends no wxEVT_TEXT, so the text handler does not run and
  // view.okEnabled below decides the button.
  if (view.showValue) m_value->ChangeValue(wxString::FromUTF8(view.value));
  m_strExpert = view.expertLine;
  m_expertLine->SetLabelText(wxString::FromUTF8(m_strExpert));
  EnableOk(view.okEnabled);
  Layout();
}

// Every early return leaves the dialog open and the caller's members as they were: no selection, a
// heading row, a row past the catalogue, or an empty free value.
void CWFClientParamDlg::OnOK() {
  int row = SelectedRow();
  if (row < 0) return;
  const auto& rows = WFClientParamCatalogue();
  if (row >= static_cast<int>(rows.size()) || rows[row].kind == WFPARAM_HEADING) return;
  int checked = m_always->GetValue() ? IDC_WFPARAM_ALWAYS : m_never->GetValue() ? IDC_WFPARAM_NEVER : 0;
  std::string value =
      CWFClientParamRules::ResultValue(rows[row].kind, checked, m_true->GetValue(), m_value->GetValue().utf8_string());
  if (rows[row].kind == WFPARAM_VALUE && value.empty()) return;
  m_strName = rows[row].name;
  m_strValue = value;
  EndDialog(IDOK);
}
