/*
 * Edits one mapping of a port number to a device text. OfferedPorts works out the choosable ports
 * from those in use and the mapping's own port; DoModal uses it only to see whether any are left,
 * and OnInit uses it again to fill the list. The offered ports are kept in m_offered, which OnOK
 * needs to turn the selected row back into a number.
 */
#include "console/ui/comportdlg.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "console/ui/valuecomboboxes.h"

CComPortDlg::CComPortDlg(wxWindow* parent)
    : CHarbixDialog(parent, CComPortDlgRules::Title(GetInterfaceLanguage()), wxDEFAULT_DIALOG_STYLE) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->AddGrowableCol(1);
  grid->Add(new wxStaticText(this, IDC_COMPORT_PORT_LABEL, "label"), 0, wxALIGN_CENTER_VERTICAL);
  m_port = new CComboListChoice(this, IDC_COMPORT_PORT);
  grid->Add(m_port);
  grid->Add(new wxStaticText(this, IDC_COMPORT_DEVICE_LABEL, "label"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(new wxTextCtrl(this, IDC_COMPORT_DEVICE, "", wxDefaultPosition, wxSize(260, -1)), 1, wxEXPAND);
  top->Add(grid, 0, wxEXPAND | wxALL, 10);
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxALL, 4);
  SetSizer(top);

  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { UpdateOkButton(); }, IDC_COMPORT_DEVICE);
  Bind(
      wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateOkButton(); }, IDC_COMPORT_PORT);
  Bind(wxEVT_INIT_DIALOG, &CComPortDlg::OnInit, this);
}

int CComPortDlg::DoModal() {
  // Required by OfferedPorts but not used here; OnInit asks for the row again.
  int selected = -1;
  if (CComPortDlgRules::OfferedPorts(m_anUsedPorts, m_nPort, &selected).empty()) {
    Message(CComPortDlgRules::NoPortsLeftMessage(GetInterfaceLanguage()));
    return 0;
  }
  return ShowModal();
}

void CComPortDlg::OnInit(wxInitDialogEvent&) {
  SetItemLabels(CComPortDlgRules::CaptionRows());
  int selected = -1;
  m_offered = CComPortDlgRules::OfferedPorts(m_anUsedPorts, m_nPort, &selected);
  if (m_offered.empty()) {
    // Shown without DoModal: the same message, and the dialog ends with 0.
    Message(CComPortDlgRules::NoPortsLeftMessage(GetInterfaceLanguage()));
    // Put off until the event loop runs, because the dialog is still being shown during its init
    // event.
    CallAfter([this] { EndDialog(0); });
    return;
  }
  m_port->ResetContent();
  // Rows are added in the order of m_offered, so a row number is also an index into it.
  for (int port : m_offered) m_port->AddString(std::to_string(port));
  m_port->SetCurSel(selected);
  // A mapping's port cannot change.
  EnableItem(IDC_COMPORT_PORT, m_nPort == -1);
  SetText(IDC_COMPORT_DEVICE, m_strDevice);
  // Needs the port and device already in place, since the rule reads both controls.
  UpdateOkButton();
  Fit();
}

void CComPortDlg::UpdateOkButton() {
  EnableItem(IDOK, CComPortDlgRules::OkEnabled(Text(IDC_COMPORT_DEVICE), m_port->GetCurSel()));
}

void CComPortDlg::OnOK() {
  // The enabling rule holds for a keyboard Enter too.
  const int selected = m_port->GetCurSel();
  // The upper bound guards the index below, for a list that does not match m_offered; a refused OK
  // changes no member.
  if (!CComPortDlgRules::OkEnabled(Text(IDC_COMPORT_DEVICE), selected) ||
      selected >= static_cast<int>(m_offered.size()))
    return;
  // With ports 3, 5 and 6 offered, row 1 gives port 5.
  m_nPort = m_offered[static_cast<size_t>(selected)];
  m_strDevice = Text(IDC_COMPORT_DEVICE);
  EndDialog(IDOK);
}
