/*
 * Edits a group's properties through public members that the caller fills before the dialog runs
 * and reads after IDOK. The constructor builds the controls and the typing filters, OnInitDialog
 * copies the members into the controls, and OnOK checks the input and copies it back.
 * m_bClientServer decides in both directions whether the server's settings take part: they are
 * hidden on the way in and left untouched on the way out when it is 0 or false. A refused OK
 * changes no member and leaves the dialog open.
 */
#include "console/ui/folderpropertiesdlg.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "console/model/configobjects.h"
#include "console/ui/editfilterfields.h"
#include "console/ui/passwordfield.h"
#include "console/ui/rules/folderpropertiesrules.h"

// The mode is a starting value taken from the console; since OnInitDialog and OnOK read the
// member, a caller can still set it before the dialog runs.
CFolderPropertiesDlg::CFolderPropertiesDlg(wxWindow* parent)
    : CHarbixDialog(parent, Label(885)), m_bClientServer(IsClientServerMode()) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, IDC_FOLDER_NAME_LABEL, wxString()), 0, wxLEFT | wxRIGHT | wxTOP, 10);
  m_name = new wxTextCtrl(this, IDC_FOLDER_NAME, wxString(), wxDefaultPosition, wxSize(420, -1));
  top->Add(m_name, 0, wxEXPAND | wxALL, 10);
  m_ignoreReassign = new wxCheckBox(this, IDC_FOLDER_IGNORE_REASSIGN, wxString());
  top->Add(m_ignoreReassign, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);

  auto* server = new wxBoxSizer(wxVERTICAL);
  auto* options = new wxStaticBoxSizer(new wxStaticBox(this, IDC_FOLDER_OPTIONS, wxString()), wxVERTICAL);
  // Adds exactly two items to the sizer, the label and then the text field; the border correction
  // for the IP ranges below counts on that.
  auto field = [this](wxSizer* sizer, int labelId, int fieldId) {
    sizer->Add(new wxStaticText(this, labelId, wxString()), 0, wxLEFT | wxRIGHT | wxTOP, 6);
    auto* text = new wxTextCtrl(this, fieldId);
    sizer->Add(text, 0, wxEXPAND | wxALL, 6);
    return text;
  };
  m_timeRange = field(options, IDC_FOLDER_TIME_LABEL, IDC_FOLDER_TIME);
  m_maxTerminals = field(options, IDC_FOLDER_MAXTERM_LABEL, IDC_FOLDER_MAXTERM);
  m_maxBandwidth = field(options, IDC_FOLDER_BANDWIDTH_LABEL, IDC_FOLDER_BANDWIDTH);
  server->Add(options, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
  // These are the last two items in the server sizer at this point, so count - 2 is the label and
  // count - 1 the field. Adding anything before the two SetBorder calls would move the wrong item.
  m_ipRanges = field(server, IDC_FOLDER_IPRANGES_LABEL, IDC_FOLDER_IPRANGES);
  // The ranges line up with the fields outside the box.
  server->GetItem(server->GetItemCount() - 2)->SetBorder(10);
  server->GetItem(server->GetItemCount() - 1)->SetBorder(10);
  server->Add(new wxStaticText(this, IDC_FOLDER_PASSWORD_LABEL, wxString()), 0, wxLEFT | wxRIGHT | wxTOP, 10);
  m_password = new CPasswordField(this, IDC_FOLDER_PASSWORD);
  server->Add(m_password, 0, wxEXPAND | wxALL, 10);
  top->Add(server, 0, wxEXPAND);
  // Kept so that OnInitDialog can show or hide the whole block, labels included, with one call.
  m_serverPart = server;
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
  SetSizerAndFit(top);

  // Text events travel up from the fields to the dialog, so the handlers are bound here and told
  // apart by control id.
  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { UpdateOkButton(); }, IDC_FOLDER_NAME);
  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { FilterEditTimeRanges(this, IDC_FOLDER_TIME); }, IDC_FOLDER_TIME);
  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { FilterEditNumberRange(this, IDC_FOLDER_MAXTERM, 0, 10000, 0); },
      IDC_FOLDER_MAXTERM);
  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { FilterEditNumberRange(this, IDC_FOLDER_BANDWIDTH, 0, 1000000, 0); },
      IDC_FOLDER_BANDWIDTH);
  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { FilterEditAddressRanges(this, IDC_FOLDER_IPRANGES); }, IDC_FOLDER_IPRANGES);
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
}

void CFolderPropertiesDlg::OnInitDialog() {
  SetTitle(wxString::FromUTF8(Label(885)));
  SetItemLabels({{IDC_FOLDER_NAME_LABEL, 886, 0},
                 {IDC_FOLDER_OPTIONS, 888, 0},
                 {IDC_FOLDER_TIME_LABEL, 889, 0},
                 {IDC_FOLDER_MAXTERM_LABEL, 890, 0},
                 {IDC_FOLDER_BANDWIDTH_LABEL, 891, 0},
                 {IDC_FOLDER_IPRANGES_LABEL, 892, 0},
                 {IDC_FOLDER_PASSWORD_LABEL, 893, 0},
                 {IDC_FOLDER_IGNORE_REASSIGN, 894, 0}});
  // A read-only name still goes through the CanConfirm test, so the caller has to preset one that
  // passes it.
  m_name->SetEditable(m_bNameReadOnly == 0);
  // Standalone: only the name, the check box and the buttons.
  GetSizer()->Show(m_serverPart, m_bClientServer, true);
  // ChangeValue sends no text event, so neither the filters nor the OK button react while the
  // fields are being filled; that is why UpdateOkButton is called at the end.
  m_name->ChangeValue(wxString::FromUTF8(m_strName));
  m_ignoreReassign->SetValue(m_bIgnoreReassignIP != 0);
  m_timeRange->ChangeValue(wxString::FromUTF8(m_strTimeRange));
  m_maxTerminals->ChangeValue(wxString::Format("%u", m_nMaxTerminals));
  m_maxBandwidth->ChangeValue(wxString::Format("%u", m_nMaxBandwidth));
  m_ipRanges->ChangeValue(wxString::FromUTF8(m_strIPRanges));
  m_password->ShowStored(m_strRootPassword);
  // Has to follow the new labels and the hiding of the server block, as both change the size the
  // dialog needs.
  Refit();
  UpdateOkButton();
}

void CFolderPropertiesDlg::UpdateOkButton() {
  EnableOk(CFolderPropertiesRules::CanConfirm(m_name->GetValue().utf8_string()));
}

void CFolderPropertiesDlg::OnOK() {
  std::string name = m_name->GetValue().utf8_string();
  // Tested again here, so that OK does not depend on the button's state alone.
  if (!CFolderPropertiesRules::CanConfirm(name)) return;
  if (!m_bClientServer) {
    // The server's settings are not in view: they stay as they came, and a
    // value out of range there cannot hold the dialog open.
    m_strName = name;
    m_bIgnoreReassignIP = m_ignoreReassign->GetValue() ? 1 : 0;
    EndDialog(IDOK);
    return;
  }
  FolderFields fields{name, m_timeRange->GetValue().utf8_string(), m_maxTerminals->GetValue().ToStdString(),
                      m_maxBandwidth->GetValue().ToStdString(), m_ipRanges->GetValue().utf8_string()};
  // Check judges the raw texts and also returns the converted values; the members are written
  // after it accepts, so a refusal leaves the caller's data whole.
  FolderCheckResult result = CFolderPropertiesRules::Check(fields, GetInterfaceLanguage());
  if (!result.accepted) {
    Message({result.text, Label(121), CDialogMessage::Warning});
    // The result names the refused field by control id, and the focus goes there so that the user
    // can correct it.
    if (wxWindow* refused = FindWindow(result.refusedControl)) refused->SetFocus();
    return;
  }
  m_strName = name;
  m_strTimeRange = fields.timeRange;
  // The two numbers and the IP ranges come from the check's result, while the time range is stored
  // as typed.
  m_nMaxTerminals = result.maxTerminals;
  m_nMaxBandwidth = result.maxBandwidth;
  m_strIPRanges = result.ipRanges;
  // The previous value goes in as well, because the field's result depends on what was stored
  // before.
  m_strRootPassword = m_password->Result(m_strRootPassword);
  m_bIgnoreReassignIP = m_ignoreReassign->GetValue() ? 1 : 0;
  EndDialog(IDOK);
}
