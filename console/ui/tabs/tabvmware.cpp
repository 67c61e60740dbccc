/*
 * Builds the VMware page and carries its values between the controls and a CTabVMwareForm.
 * FormToControls shows a form, GetForm reads one back, and the rules class works out from that
 * form which controls are enabled. A click or typed text ends in EnableControls, which refreshes
 * the enabled states and then reports the changed control by name. Groups whose value may match no
 * visible button have a hidden one to take the check mark. m_area is null until CreateControls
 * runs; GetForm and UpdateControlStates test it so that they can be called earlier.
 */
#include "console/ui/tabs/tabvmware.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/tabicasettingsrules.h"
#include "console/ui/tabs/tabedits.h"

namespace {

struct VmwareClick {
  int id;
  const char* name;
};
// Each name goes unchanged to EnableControls when its button is clicked. The names are string
// literals, so the pointers that CreateControls captures in its handlers stay valid for the whole
// run.
constexpr VmwareClick kVmwareRadios[] = {
    {IDC_VMW_PCOIP, "RadioVmwareProtcolPcoip"},
    {IDC_VMW_RDP, "RadioVmwareProtcolRdp"},
    {IDC_VMW_H264_ON, "RadioVmwareH264Enabled"},
    {IDC_VMW_H264_OFF, "RadioVmwareH264Disabled"},
    {IDC_VMW_NETWORK_POOR, "RadioVmwareNetworkBad"},
    {IDC_VMW_NETWORK_TYPICAL, "RadioVmwareNetworkStandard"},
    {IDC_VMW_NETWORK_EXCELLENT, "RadioVmwareNetworkExcellent"},
    {IDC_VMW_MMR_ON, "RadioVmwareMMREnabled"},
    {IDC_VMW_MMR_OFF, "RadioVmwareMMRDisabled"},
    {IDC_VMW_LOGOFF_NONE, "RadioLogoffDoNothing"},
    {IDC_VMW_LOGOFF_POWEROFF, "RadioLogoffPoweroff"},
    {IDC_VMW_LOGOFF_REBOOT, "RadioLogoffReboot"},
};
// The position in this array is the form's log-off value: GetForm and FormToControls both go
// through it, so a new order would change what a value means. With the power-off button checked,
// the index is 1.
constexpr int kLogoffIds[] = {IDC_VMW_LOGOFF_NONE, IDC_VMW_LOGOFF_POWEROFF, IDC_VMW_LOGOFF_REBOOT};

// A group of radio buttons; `hidden`, when asked, gets a hidden button of
// the group that is checked when none of the others is.
wxStaticBoxSizer* RadioGroup(wxWindow* parent, int groupId, std::initializer_list<int> ids,
                             wxRadioButton** hidden = nullptr) {
  auto* group = new wxStaticBoxSizer(new wxStaticBox(parent, groupId, wxString()), wxVERTICAL);
  bool first = true;
  for (int id : ids) {
    // wxRB_GROUP on the first button starts a new group; the buttons made after it without the
    // flag join that group, so checking one clears the others.
    group->Add(new wxRadioButton(group->GetStaticBox(), id, wxString(), wxDefaultPosition, wxDefaultSize,
                                 first ? wxRB_GROUP : 0),
               0, wxALL, 3);
    first = false;
  }
  // Made last and without wxRB_GROUP, this button belongs to the same group, so checking it clears
  // the visible ones. It is not added to the sizer and takes no room.
  if (hidden != nullptr) {
    *hidden = new wxRadioButton(group->GetStaticBox(), wxID_ANY, wxString());
    (*hidden)->Hide();
  }
  return group;
}

}  // namespace

CTabVMWare::CTabVMWare() = default;
CTabVMWare::~CTabVMWare() = default;

void CTabVMWare::CreateControls() {
  m_area = CreateScrolledArea();
  wxWindow* area = m_area;
  const int gap = 6;

  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->AddGrowableCol(1, 1);
  grid->Add(new wxStaticText(area, IDC_VMW_BROKER_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(new wxTextCtrl(area, IDC_VMW_BROKER, wxString(), wxDefaultPosition, wxSize(300, -1)), 1, wxEXPAND);
  grid->AddSpacer(0);
  grid->Add(new wxCheckBox(area, IDC_VMW_AUTO_CONNECT, wxString()));
  grid->Add(new wxStaticText(area, IDC_VMW_DESKTOP_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(new wxTextCtrl(area, IDC_VMW_DESKTOP, wxString(), wxDefaultPosition, wxSize(300, -1)), 1, wxEXPAND);
  grid->Add(new wxStaticText(area, IDC_VMW_SSL_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL);
  m_ssl = new CComboBoxSSLVerificationMode(area, IDC_VMW_SSL);
  grid->Add(m_ssl, 0);
  grid->AddSpacer(0);
  grid->Add(new wxCheckBox(area, IDC_VMW_NO_MENU_BAR, wxString()));

  auto* groups = new wxBoxSizer(wxHORIZONTAL);
  groups->Add(RadioGroup(area, IDC_VMW_PROTOCOL_LABEL, {IDC_VMW_PCOIP, IDC_VMW_RDP}, &m_noProtocol), 0,
              wxEXPAND | wxRIGHT, gap);
  // The form holds this setting as a plain yes or no, so one of the two buttons fits either value
  // and no hidden button is needed; the same goes for MMR below.
  groups->Add(RadioGroup(area, IDC_VMW_H264_LABEL, {IDC_VMW_H264_ON, IDC_VMW_H264_OFF}), 0, wxEXPAND | wxRIGHT, gap);
  groups->Add(RadioGroup(area, IDC_VMW_NETWORK_LABEL,
                         {IDC_VMW_NETWORK_POOR, IDC_VMW_NETWORK_TYPICAL, IDC_VMW_NETWORK_EXCELLENT}, &m_noNetwork),
              0, wxEXPAND | wxRIGHT, gap);
  // Five groups side by side are wider than the page: the last two go
  // under the first three.
  auto* moreGroups = new wxBoxSizer(wxHORIZONTAL);
  moreGroups->Add(RadioGroup(area, IDC_VMW_MMR_LABEL, {IDC_VMW_MMR_ON, IDC_VMW_MMR_OFF}), 0, wxEXPAND | wxRIGHT, gap);
  moreGroups->Add(RadioGroup(area, IDC_VMW_LOGOFF_LABEL,
                             {IDC_VMW_LOGOFF_NONE, IDC_VMW_LOGOFF_POWEROFF, IDC_VMW_LOGOFF_REBOOT}, &m_noLogoff),
                  0, wxEXPAND);

  auto* page = new wxBoxSizer(wxVERTICAL);
  page->Add(grid, 0, wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  page->Add(groups, 0, wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  page->Add(moreGroups, 0, wxALL, 2 * gap);
  m_area->SetSizer(page);

  const WORD language = GetInterfaceLanguage();
  for (const DialogItemLabel& row : CTabVMwareRules::CaptionRows()) {
    if (auto* control = dynamic_cast<wxControl*>(FindControl(row.controlId)))
      // "&" marks the mnemonic, as in "User &name".
      control->SetLabel(wxString::FromUTF8(GetLabelText(language, 0, row.labelId)));
  }
  // The least width of a group is its caption's text width plus 30 pixels, so that narrow buttons
  // do not cut a long caption off: a 120-pixel caption gives 150. The captions must be set before
  // this point.
  for (int id :
       {IDC_VMW_PROTOCOL_LABEL, IDC_VMW_H264_LABEL, IDC_VMW_NETWORK_LABEL, IDC_VMW_MMR_LABEL, IDC_VMW_LOGOFF_LABEL}) {
    wxWindow* group = FindControl(id);
    group->SetMinSize(wxSize(group->GetTextExtent(group->GetLabel()).x + 30, -1));
  }
  FindControl(IDC_VMW_PCOIP)->SetLabel("PCoIP(Blast)");
  FindControl(IDC_VMW_RDP)->SetLabel("RDP");
  m_ssl->Fill();

  Bind(
      wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableControls("VmwareAutoConnectDesktop"); }, IDC_VMW_AUTO_CONNECT);
  Bind(
      wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableControls("VmwareNomenubar"); }, IDC_VMW_NO_MENU_BAR);
  Bind(
      wxEVT_CHOICE, [this](wxCommandEvent&) { EnableControls("ComboVmwareSslVerificationMode"); }, IDC_VMW_SSL);
  // CallAfter puts the handler off until the text event has been dealt with, so the filter does
  // not work on the edit from inside the edit's own event.
  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { CallAfter([this] { OnBrokerText(); }); }, IDC_VMW_BROKER);
  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { EnableControls("EditVmwareDefaultDesktop"); }, IDC_VMW_DESKTOP);
  for (const VmwareClick& c : kVmwareRadios) {
    const char* name = c.name;
    Bind(
        wxEVT_RADIOBUTTON, [this, name](wxCommandEvent&) { EnableControls(name); }, c.id);
  }

  ResetAllValues();
  UpdateControlStates();
  RelayoutArea(m_area);
}

CTabVMwareForm CTabVMWare::GetForm() const {
  CTabVMwareForm f;
  if (m_area == nullptr) return f;
  f.broker = GetControlText(IDC_VMW_BROKER);
  f.autoConnect = GetCheckState(IDC_VMW_AUTO_CONNECT) > 0;
  f.desktop = GetControlText(IDC_VMW_DESKTOP);
  f.noMenuBar = GetCheckState(IDC_VMW_NO_MENU_BAR) > 0;
  // With neither visible button checked the result is kVMwareProtocolOther, the value
  // FormToControls shows through m_noProtocol. A protocol without a button thus comes back as
  // "other" and does not turn into PCoIP. The network and log-off values below follow the same
  // pattern.
  f.protocol = IsRadioChecked(IDC_VMW_PCOIP) ? kVMwarePCoIP
               : IsRadioChecked(IDC_VMW_RDP) ? kVMwareRDP
                                             : kVMwareProtocolOther;
  f.h264 = IsRadioChecked(IDC_VMW_H264_ON);
  f.network = IsRadioChecked(IDC_VMW_NETWORK_POOR)        ? kVMwarePoor
              : IsRadioChecked(IDC_VMW_NETWORK_TYPICAL)   ? kVMwareTypical
              : IsRadioChecked(IDC_VMW_NETWORK_EXCELLENT) ? kVMwareExcellent
                                                          : kVMwareNetworkOther;
  f.mmr = IsRadioChecked(IDC_VMW_MMR_ON);
  f.sslMode = CComboBoxSSLVerificationModeRules::TextToMode(m_ssl->GetValue());
  f.logoff = CheckedRadioIndex(kLogoffIds, kLogoffOther);
  return f;
}

void CTabVMWare::FormToControls(const CTabVMwareForm& f) {
  SetControlText(IDC_VMW_BROKER, f.broker);
  // OnBrokerText compares typed text with this copy, so it has to change together with the edit
  // whenever a form is shown.
  m_brokerText = wxString::FromUTF8(f.broker).ToStdWstring();
  SetCheckState(IDC_VMW_AUTO_CONNECT, f.autoConnect);
  SetControlText(IDC_VMW_DESKTOP, f.desktop);
  SetCheckState(IDC_VMW_NO_MENU_BAR, f.noMenuBar);
  if (f.protocol == kVMwareProtocolOther)
    m_noProtocol->SetValue(true);
  else
    AsRadio(FindControl(f.protocol == kVMwareRDP ? IDC_VMW_RDP : IDC_VMW_PCOIP))->SetValue(true);
  AsRadio(FindControl(f.h264 ? IDC_VMW_H264_ON : IDC_VMW_H264_OFF))->SetValue(true);
  switch (f.network) {
    case kVMwarePoor: AsRadio(FindControl(IDC_VMW_NETWORK_POOR))->SetValue(true); break;
    case kVMwareTypical: AsRadio(FindControl(IDC_VMW_NETWORK_TYPICAL))->SetValue(true); break;
    case kVMwareExcellent: AsRadio(FindControl(IDC_VMW_NETWORK_EXCELLENT))->SetValue(true); break;
    default: m_noNetwork->SetValue(true); break;
  }
  AsRadio(FindControl(f.mmr ? IDC_VMW_MMR_ON : IDC_VMW_MMR_OFF))->SetValue(true);
  m_ssl->SelectValue(CComboBoxSSLVerificationModeRules::ModeToText(f.sslMode));
  CheckRadioIndex(kLogoffIds, f.logoff, m_noLogoff);
}

void CTabVMWare::AfterFormShown(const CTabVMwareForm&, const CConfigurationTerminal&) { RelayoutArea(m_area); }

void CTabVMWare::UpdateControlStates() {
  if (m_area == nullptr) return;
  // The area itself stays enabled even on a read-only page, because disabling a parent window
  // disables its children too; the controls are greyed one by one below.
  m_area->Enable(true);
  const bool editable = IsEditable() != 0 && m_linux;
  // The current form is passed in because the enabled states may depend on values shown on the
  // page, not just on whether it is editable.
  for (const auto& [id, enabled] : CTabVMwareRules::Enabling(GetForm(), editable)) {
    if (wxWindow* control = FindControl(id)) control->Enable(enabled);
  }
}

void CTabVMWare::EnableControls(const char* controlName) {
  UpdateControlStates();
  NotifyConfigChanged(controlName);
}

void CTabVMWare::OnBrokerText() {
  auto* edit = dynamic_cast<wxTextCtrl*>(FindControl(IDC_VMW_BROKER));
  if (edit == nullptr) return;
  // When the filter returns false, the handler ends here and no change is reported.
  if (!FilterTypedEdit(*edit, m_brokerText,
                       [](const std::wstring& before, const std::wstring& after, long caret, EditFilterResult* result) {
                         return CTabVMwareRules::FilterTyped(IDC_VMW_BROKER, before, after, caret, result);
                       }))
    return;
  EnableControls("EditVmwareDefaultBroker");
}
