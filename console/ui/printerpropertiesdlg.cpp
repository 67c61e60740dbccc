/*
 * Builds the form that edits one printer and keeps its controls in step with the chosen printer
 * type. The constructor only lays out controls and binds events; the values go in at
 * wxEVT_INIT_DIALOG, so the caller has to set the public members before the dialog is shown. After
 * that, changes lead to UpdateState, which reads the controls into a CPrinterDialogState and lets
 * CPrinterPropertiesRules decide what is enabled. OnOK reads the same kind of state and is the
 * only place here that writes m_printer and m_type back.
 */
#include "console/ui/printerpropertiesdlg.h"

#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "console/ui/editfilterfields.h"

namespace {

// Ties a text control to the string of the state it edits. The pointer to member lets one loop
// serve all these fields in both directions: OnInit copies state to control, ReadState copies
// control to state.
struct PrinterEdit {
  int id;
  std::string CPrinterDialogState::*member;
};
// A field without a row here is neither filled nor read, so a new edit needs one besides its place
// in the layout. The first row, for example, sends state.host to IDC_PRINTER_HOST on opening and
// brings it back in ReadState.
constexpr PrinterEdit kEdits[] = {
    {IDC_PRINTER_HOST, &CPrinterDialogState::host},
    {IDC_PRINTER_PORT, &CPrinterDialogState::portNumber},
    {IDC_PRINTER_ICA_NAME, &CPrinterDialogState::icaName},
    {IDC_PRINTER_DRIVER, &CPrinterDialogState::driver},
    {IDC_PRINTER_AS400_NAME, &CPrinterDialogState::as400Name},
    {IDC_PRINTER_DEVICE_NAME, &CPrinterDialogState::deviceName},
    {IDC_PRINTER_IBM, &CPrinterDialogState::ibmModel},
    {IDC_PRINTER_SERVER, &CPrinterDialogState::server},
    {IDC_PRINTER_PRINTER, &CPrinterDialogState::printer},
    {IDC_PRINTER_USER, &CPrinterDialogState::user},
    {IDC_PRINTER_PASSWORD, &CPrinterDialogState::password},
    {IDC_PRINTER_IDENT, &CPrinterDialogState::identifier},
    {IDC_PRINTER_QPS_HOST, &CPrinterDialogState::printServerHost},
};

// The controls UpdateState enables by the type.
constexpr int kTypedControls[] = {
    IDC_PRINTER_LISTEN_PORT, IDC_PRINTER_LOCAL,    IDC_PRINTER_REDIRECT,   IDC_PRINTER_HOST,        IDC_PRINTER_PORT,
    IDC_PRINTER_ICA_NAME,    IDC_PRINTER_DRIVER,   IDC_PRINTER_AS400_NAME, IDC_PRINTER_DEVICE_NAME, IDC_PRINTER_IBM,
    IDC_PRINTER_SERVER,      IDC_PRINTER_PRINTER,  IDC_PRINTER_USER,       IDC_PRINTER_PASSWORD,    IDC_PRINTER_FILTER,
    IDC_PRINTER_IDENT,       IDC_PRINTER_QPS_HOST,
};

}  // namespace

CPrinterPropertiesDlg::CPrinterPropertiesDlg(wxWindow* parent)
    : CHarbixDialog(parent, Label(407), wxDEFAULT_DIALOG_STYLE) {
  auto* top = new wxBoxSizer(wxVERTICAL);

  // Type, listen port and filter.
  auto* head = new wxFlexGridSizer(2, wxSize(8, 6));
  // The combo boxes get their entries in OnInit, since these depend on members the caller sets
  // after construction.
  m_cbType = new CComboBoxPrinterType(this, IDC_PRINTER_TYPE);
  m_cbListenPort = new CComboBoxListenPort(this, IDC_PRINTER_LISTEN_PORT);
  m_cbFilter = new CComboBoxFilter(this, IDC_PRINTER_FILTER);
  head->Add(new wxStaticText(this, IDC_PRINTER_TYPE_LABEL, "label"), 0, wxALIGN_CENTER_VERTICAL);
  head->Add(m_cbType, 0, wxEXPAND);
  head->Add(new wxStaticText(this, IDC_PRINTER_LISTEN_PORT_LABEL, "label"), 0, wxALIGN_CENTER_VERTICAL);
  head->Add(m_cbListenPort, 0, wxEXPAND);
  head->Add(new wxStaticText(this, IDC_PRINTER_FILTER_LABEL, "label"), 0, wxALIGN_CENTER_VERTICAL);
  head->Add(m_cbFilter, 0, wxEXPAND);
  top->Add(head, 0, wxALL, 10);

  // A group of labelled edits.
  auto group = [this](int groupId, std::initializer_list<std::pair<int, int>> rows) {
    // The labels and edits are children of the static box, not of the dialog. Their command events
    // still reach the dialog's Bind calls, because wxWidgets passes command events up through the
    // parent windows.
    auto* box = new wxStaticBox(this, groupId, "group");
    auto* sizer = new wxStaticBoxSizer(box, wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 4));
    grid->AddGrowableCol(1);
    for (const auto& [label, edit] : rows) {
      grid->Add(new wxStaticText(box, label, "label"), 0, wxALIGN_CENTER_VERTICAL);
      grid->Add(new wxTextCtrl(box, edit, "", wxDefaultPosition, wxSize(170, -1),
                               edit == IDC_PRINTER_PASSWORD ? wxTE_PASSWORD : 0),
                1, wxEXPAND);
    }
    sizer->Add(grid, 1, wxEXPAND | wxALL, 4);
    return sizer;
  };
  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  auto* right = new wxBoxSizer(wxVERTICAL);

  auto* localBox = new wxStaticBox(this, IDC_PRINTER_LOCAL_GROUP, "group");
  auto* localSizer = new wxStaticBoxSizer(localBox, wxVERTICAL);
  m_cbLocal = new CComboBoxDestLocal(localBox, IDC_PRINTER_LOCAL);
  localSizer->Add(m_cbLocal, 0, wxEXPAND | wxALL, 4);
  left->Add(localSizer, 0, wxEXPAND | wxBOTTOM, 6);
  auto* redirectBox = new wxStaticBox(this, IDC_PRINTER_REDIRECT_GROUP, "group");
  auto* redirectSizer = new wxStaticBoxSizer(redirectBox, wxVERTICAL);
  m_cbRedirect = new CComboBoxRedirected(redirectBox, IDC_PRINTER_REDIRECT);
  redirectSizer->Add(m_cbRedirect, 0, wxEXPAND | wxALL, 4);
  left->Add(redirectSizer, 0, wxEXPAND | wxBOTTOM, 6);
  left->Add(group(IDC_PRINTER_NETWORK_GROUP,
                  {{IDC_PRINTER_HOST_LABEL, IDC_PRINTER_HOST}, {IDC_PRINTER_PORT_LABEL, IDC_PRINTER_PORT}}),
            0, wxEXPAND | wxBOTTOM, 6);
  left->Add(group(IDC_PRINTER_ICA_GROUP,
                  {{IDC_PRINTER_ICA_NAME_LABEL, IDC_PRINTER_ICA_NAME}, {IDC_PRINTER_DRIVER_LABEL, IDC_PRINTER_DRIVER}}),
            0, wxEXPAND);
  right->Add(group(IDC_PRINTER_AS400_GROUP, {{IDC_PRINTER_AS400_NAME_LABEL, IDC_PRINTER_AS400_NAME},
                                             {IDC_PRINTER_DEVICE_NAME_LABEL, IDC_PRINTER_DEVICE_NAME},
                                             {IDC_PRINTER_IBM_LABEL, IDC_PRINTER_IBM}}),
             0, wxEXPAND | wxBOTTOM, 6);
  right->Add(group(IDC_PRINTER_WINDOWS_GROUP, {{IDC_PRINTER_SERVER_LABEL, IDC_PRINTER_SERVER},
                                               {IDC_PRINTER_PRINTER_LABEL, IDC_PRINTER_PRINTER},
                                               {IDC_PRINTER_USER_LABEL, IDC_PRINTER_USER},
                                               {IDC_PRINTER_PASSWORD_LABEL, IDC_PRINTER_PASSWORD}}),
             0, wxEXPAND | wxBOTTOM, 6);
  right->Add(group(IDC_PRINTER_DAEMON_GROUP,
                   {{IDC_PRINTER_IDENT_LABEL, IDC_PRINTER_IDENT}, {IDC_PRINTER_QPS_HOST_LABEL, IDC_PRINTER_QPS_HOST}}),
             0, wxEXPAND);
  columns->Add(left, 1, wxEXPAND | wxRIGHT, 8);
  columns->Add(right, 1, wxEXPAND);
  top->Add(columns, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxALL, 6);
  SetSizer(top);

  for (int id :
       {IDC_PRINTER_TYPE, IDC_PRINTER_LISTEN_PORT, IDC_PRINTER_LOCAL, IDC_PRINTER_REDIRECT, IDC_PRINTER_FILTER})
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateState(); }, id);
  for (const PrinterEdit& e : kEdits) {
    if (e.id == IDC_PRINTER_IDENT) continue;
    const int id = e.id;
    // The filter runs through CallAfter, once the text event is finished, so the field is not
    // rewritten inside its own change event. OnEditText therefore sees the text the field holds by
    // then.
    Bind(
        wxEVT_TEXT, [this, id](wxCommandEvent&) { CallAfter([this, id] { OnEditText(id); }); }, id);
  }
  Bind(wxEVT_INIT_DIALOG, &CPrinterPropertiesDlg::OnInit, this);
}

// Order matters here: the listen port is filled before the redirect list, which needs its selected
// text, and everything is filled before UpdateState reads the controls back. Each combo is emptied
// first, so that showing the dialog again does not add the entries twice.
void CPrinterPropertiesDlg::OnInit(wxInitDialogEvent&) {
  SetItemLabels(CPrinterPropertiesRules::CaptionRows());
  std::string redirectKey;
  const CPrinterDialogState state = CPrinterPropertiesRules::Open(m_printer, m_type, &redirectKey);
  m_cbListenPort->ResetContent();
  m_cbListenPort->Fill(m_usedPorts, state.listenPort);
  m_cbType->ResetContent();
  m_cbType->Fill(m_type);
  m_cbFilter->ResetContent();
  m_cbFilter->Fill(state.filter);
  m_cbLocal->ResetContent();
  m_cbLocal->Fill(state.localDevice, m_naming);
  m_cbRedirect->ResetContent();
  // A printer is never offered as its own target.
  m_cbRedirect->Fill(m_redirectEntries, redirectKey, m_cbListenPort->CComboBoxListenPortRules::GetSelectedText());
  for (const PrinterEdit& e : kEdits) {
    SetText(e.id, state.*e.member);
    // The text just shown is the starting point that OnEditText hands to the filter at the next
    // change.
    m_editTexts[e.id] = wxString::FromUTF8(state.*e.member).ToStdWstring();
  }
  UpdateState();
  // The real captions have replaced the placeholder ones by now, so only here can the size be
  // right.
  Fit();
}

CPrinterDialogState CPrinterPropertiesDlg::ReadState() const {
  CPrinterDialogState s;
  s.type = m_cbType->GetValue();
  // The qualified name fixes the call to the version of CComboBoxListenPortRules, with no virtual
  // dispatch.
  s.listenPort = m_cbListenPort->CComboBoxListenPortRules::GetSelectedText();
  s.filter = m_cbFilter->GetValue();
  s.localDevice = m_cbLocal->GetValue();
  // An empty list or an index of -1 (nothing selected) means no target; the combo is then not
  // asked for a value and redirectPort stays empty.
  s.targetSelected = m_cbRedirect->GetEntryCount() > 0 && m_cbRedirect->GetCurSel() >= 0;
  s.redirectPort = s.targetSelected ? m_cbRedirect->GetValue() : std::string();
  for (const PrinterEdit& e : kEdits) s.*e.member = Text(e.id);
  return s;
}

// The enabling of the controls follows from the type alone, while OK is judged on the whole state.
// The type combo is not in kTypedControls, so it stays usable whatever is chosen.
void CPrinterPropertiesDlg::UpdateState() {
  const CPrinterDialogState state = ReadState();
  for (int id : kTypedControls) EnableItem(id, CPrinterPropertiesRules::IsEnabled(id, state.type));
  EnableOk(CPrinterPropertiesRules::OkEnabled(state));
}

void CPrinterPropertiesDlg::OnEditText(int id) {
  EditFilter filter;
  // The filter depends on the field and on the type chosen now. Without one the call below gets a
  // null pointer, so the content of `filter` counts only when the rule returned true.
  const bool filtered = CPrinterPropertiesRules::EditFilterFor(id, m_cbType->GetValue(), &filter);
  ApplyTypedFilterToField(this, id, filtered ? &filter : nullptr, m_editTexts[id]);
  // Comes after the filter, so that OK is judged on the text that remains.
  UpdateState();
}

void CPrinterPropertiesDlg::OnOK() {
  const CPrinterDialogState state = ReadState();
  // Checked again on a fresh reading: the text handler is deferred, so the button's state can lag
  // behind the fields for a moment.
  if (!CPrinterPropertiesRules::OkEnabled(state)) return;
  m_printer = CPrinterPropertiesRules::Apply(state);
  m_type = state.type;
  EndDialog(IDOK);
}
