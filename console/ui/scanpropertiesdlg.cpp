/*
 * Lets the user enter an address range, as first and last address or as first address and count,
 * together with ports or a broadcast choice. The constructor builds the controls and event
 * bindings, and the init event later loads the members into them. Changes to the choices or
 * addresses run the enabling rules again, which take their decisions from CScanPropertiesRules. On
 * OK the control contents go through the same rules class, and the members change only once the
 * input is accepted, so the caller's values survive a refusal.
 */
#include "console/ui/scanpropertiesdlg.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "console/ui/editfilterfields.h"
#include "console/ui/ipv4field.h"
#include "console/ui/rules/ipv4text.h"
#include "console/ui/rules/scanpropertiesrules.h"

CScanPropertiesDlg::CScanPropertiesDlg(wxWindow* parent) : CHarbixDialog(parent, Label(859)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  m_broadcast = new wxCheckBox(this, IDC_SCAN_BROADCAST, wxString());
  top->Add(m_broadcast, 0, wxALL, 10);
  // Two choices that stay hidden.
  auto* linuxChoice = new wxRadioButton(this, IDC_SCAN_LINUX, wxString(), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  auto* windows = new wxRadioButton(this, IDC_SCAN_WINDOWS, wxString());
  linuxChoice->Hide();
  windows->Hide();

  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->Add(new wxStaticText(this, IDC_SCAN_FIRST_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL);
  m_first = new CIPv4Field(this, IDC_SCAN_FIRST);
  grid->Add(m_first, 0);
  // wxRB_GROUP starts a new group here. Without it these two choices would join the hidden pair
  // above, and checking one would clear the others.
  m_choiceTo = new wxRadioButton(this, IDC_SCAN_CHOICE_TO, wxString(), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  grid->Add(m_choiceTo, 0, wxALIGN_CENTER_VERTICAL);
  m_last = new CIPv4Field(this, IDC_SCAN_LAST);
  grid->Add(m_last, 0);
  m_choiceCount = new wxRadioButton(this, IDC_SCAN_CHOICE_COUNT, wxString());
  grid->Add(m_choiceCount, 0, wxALIGN_CENTER_VERTICAL);
  m_count = new wxTextCtrl(this, IDC_SCAN_COUNT, wxString(), wxDefaultPosition, wxSize(90, -1));
  // Ten digits are enough for the largest 32-bit unsigned number, 4294967295.
  m_count->SetMaxLength(10);
  grid->Add(m_count, 0);
  grid->Add(new wxStaticText(this, IDC_SCAN_PORTS_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL);
  m_ports = new wxTextCtrl(this, IDC_SCAN_PORTS, wxString(), wxDefaultPosition, wxSize(150, -1));
  grid->Add(m_ports, 0);
  // Fills the label column, so that the example text lands below the ports field.
  grid->AddSpacer(0);
  grid->Add(new wxStaticText(this, IDC_SCAN_EXAMPLE, wxString()), 0);
  top->Add(grid, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
  SetSizerAndFit(top);

  // Command events travel up from the controls to the dialog, so binding here by id is enough.
  for (int id : {IDC_SCAN_CHOICE_TO, IDC_SCAN_CHOICE_COUNT}) {
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { ApplyEnablingRules(); }, id);
  }
  Bind(
      wxEVT_CHECKBOX, [this](wxCommandEvent&) { ApplyEnablingRules(); }, IDC_SCAN_BROADCAST);
  for (int id : {IDC_SCAN_FIRST, IDC_SCAN_LAST}) {
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { ApplyEnablingRules(); }, id);
  }
  // The count is not an input of the enabling rules, so typing here just filters the text and does
  // not run them.
  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { FilterEditDigits(this, IDC_SCAN_COUNT); }, IDC_SCAN_COUNT);
  // Loading waits for this event, so members set between construction and showing the dialog still
  // reach the controls.
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
}

void CScanPropertiesDlg::OnInitDialog() {
  SetTitle(wxString::FromUTF8(Label(859)));
  SetItemLabels({{IDC_SCAN_LINUX, 860, 0},
                 {IDC_SCAN_WINDOWS, 861, 0},
                 {IDC_SCAN_FIRST_LABEL, 862, 0},
                 {IDC_SCAN_CHOICE_TO, 863, 0},
                 {IDC_SCAN_CHOICE_COUNT, 864, 0},
                 {IDC_SCAN_PORTS_LABEL, 865, 0},
                 {IDC_SCAN_BROADCAST, 866, 0}});
  if (m_bChoiceTo) {
    m_choiceTo->SetValue(true);
  } else {
    m_choiceCount->SetValue(true);
  }
  // The members hold addresses in network byte order, while the fields take host order.
  m_first->SetAddress(IPv4NetworkToHost(m_dwFirstIP));
  m_last->SetAddress(IPv4NetworkToHost(m_dwLastIP));
  // ChangeValue sends no text event, unlike SetValue, so loading the number does not start the
  // digit filter.
  m_count->ChangeValue(wxString::Format("%u", m_nIPCount));
  // The ports the caller saved last time, not a fixed port.
  m_ports->ChangeValue(wxString::FromUTF8(m_strPorts));
  m_broadcast->SetValue(m_bBroadcast != 0);
  if (auto* example = FindWindow(IDC_SCAN_EXAMPLE)) {
    example->SetLabel(wxString::FromUTF8(CScanPropertiesRules::PortsExample()));
  }
  // Setting radio buttons and check boxes from code sends no events, so the rules must be run by
  // hand after loading. The refit follows because the labels were empty when the constructor sized
  // the dialog.
  ApplyEnablingRules();
  Refit();
}

// Brings visibility, enabling and the OK button in line with the current input. It can be run
// repeatedly, since it derives everything from the controls.
void CScanPropertiesDlg::ApplyEnablingRules() {
  ScanControlStates states = CScanPropertiesRules::States(m_broadcast->GetValue(), m_choiceTo->GetValue(),
                                                          m_first->GetText(), m_last->GetText());
  // Must be read before the loop changes it. The first field stands for the whole group, which is
  // shown or hidden together; the dialog is resized only when that state flips, not at each
  // keystroke.
  bool wasShown = m_first->IsShown();
  for (int id : {IDC_SCAN_FIRST_LABEL, IDC_SCAN_FIRST, IDC_SCAN_CHOICE_TO, IDC_SCAN_CHOICE_COUNT, IDC_SCAN_LAST,
                 IDC_SCAN_COUNT, IDC_SCAN_PORTS_LABEL, IDC_SCAN_PORTS, IDC_SCAN_EXAMPLE}) {
    if (wxWindow* control = FindWindow(id)) control->Show(states.rangeShown);
  }
  if (wasShown != states.rangeShown) Refit();
  m_last->Enable(states.lastEnabled);
  m_count->Enable(states.countEnabled);
  EnableOk(states.okEnabled);
  Layout();
}

// Collects the controls and the present members, lets Check decide, and then either returns with
// the dialog still open or stores the result and closes.
void CScanPropertiesDlg::OnOK() {
  ScanFields fields;
  fields.broadcast = m_broadcast->GetValue();
  fields.choiceTo = m_choiceTo->GetValue();
  fields.firstText = m_first->GetText();
  fields.lastText = m_last->GetText();
  fields.countText = m_count->GetValue().ToStdString();
  fields.ports = m_ports->GetValue().utf8_string();
  // The values are matched to the ScanMembers fields by position, so this order must follow the
  // order of their declaration.
  ScanMembers before{m_bChoiceTo, m_nIPCount, m_dwFirstIP, m_dwLastIP, m_strPorts, m_bBroadcast};
  ScanCheckResult result = CScanPropertiesRules::Check(fields, before, GetInterfaceLanguage());
  switch (result.verdict) {
    // This refusal shows no message; the dialog just stays open.
    case ScanVerdict::RefuseAddress: return;
    case ScanVerdict::RefuseOrder:
    case ScanVerdict::RefuseTooMany:
    case ScanVerdict::RefuseCount:
    case ScanVerdict::RefusePort: Message({result.text, Label(121), CDialogMessage::Warning}); return;
    case ScanVerdict::AskHuge:
      // A huge range needs a clear Yes. Any other answer returns to the dialog with the members
      // unchanged.
      if (Message({result.text, Label(122), CDialogMessage::Question, CDialogMessage::YesNo, true}) != IDYES) return;
      break;
    case ScanVerdict::Accept: break;
  }
  // Reached on Accept or after a Yes. The values come from the result of the check, not from the
  // controls, and are stored before EndDialog so they are in place when the caller sees IDOK.
  m_bChoiceTo = result.members.bChoiceTo;
  m_nIPCount = result.members.nIPCount;
  m_dwFirstIP = result.members.dwFirstIP;
  m_dwLastIP = result.members.dwLastIP;
  m_strPorts = result.members.strPorts;
  m_bBroadcast = result.members.bBroadcast;
  EndDialog(IDOK);
}
