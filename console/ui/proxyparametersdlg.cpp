/*
 * Edits a proxy block that the dialog itself inherits, so the members OnInit shows and
 * StoreControls writes are the block. The constructor builds the controls, and radio and host
 * changes then run ApplyEnabling, which asks CProxyParametersRules what may be used. OnOK checks
 * the same rule, stores the texts and closes. The proxy type is stored apart from the texts, so
 * that a type with no button of its own can survive an OK. EditProxyBlock wraps the run for an
 * owner that holds a block.
 */
#include "console/ui/proxyparametersdlg.h"

#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "commonlib/labeltext.h"
#include "console/ui/editfilterfields.h"
#include "console/ui/passwordfield.h"

namespace {

// The order on screen, and the order in which CheckedRadio looks. The constructor makes the first
// entry the start of the radio group.
const int kRadios[] = {IDC_PROXY_NONE, IDC_PROXY_HTTP_BASIC, IDC_PROXY_HTTP_NTLM2, IDC_PROXY_SOCKS4, IDC_PROXY_SOCKS5};

EditFilter UrlCharsFilter() {
  EditFilter f;
  f.kind = EditFilterKind::URLChars;
  return f;
}

// Limits the characters of the two port fields; a port stays text throughout, so an empty field is
// stored as an empty string.
EditFilter DigitsFilter() {
  EditFilter f;
  f.kind = EditFilterKind::Digits;
  return f;
}

}  // namespace

CProxyParametersDlg::CProxyParametersDlg(wxWindow* parent) : CHarbixDialog(parent, Label(847), wxDEFAULT_DIALOG_STYLE) {
  auto* top = new wxBoxSizer(wxVERTICAL);

  auto* typeBox = new wxStaticBoxSizer(new wxStaticBox(this, IDC_PROXY_TYPE_GROUP, "Type"), wxVERTICAL);
  wxWindow* typeParent = typeBox->GetStaticBox();
  auto* radios = new wxBoxSizer(wxHORIZONTAL);
  bool first = true;
  for (int id : kRadios) {
    // wxRB_GROUP on the first button only puts the ones created after it into the same group, so
    // checking one clears the others. The flag on a later button would split the choice in two.
    auto* radio = new wxRadioButton(typeParent, id, "radio", wxDefaultPosition, wxDefaultSize, first ? wxRB_GROUP : 0);
    first = false;
    radios->Add(radio, 0, wxALL, 4);
    radio->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
      m_radioChosen = true;
      ApplyEnabling();
    });
  }
  typeBox->Add(radios);
  // The fleet server's requests take an HTTP proxy only: said beside the
  // SOCKS choices, which serve the terminals' connections.
  auto* socksNote = new wxStaticText(typeParent, IDC_PROXY_SOCKS_NOTE, Label(1144));
  // Without the wrap the note would be one long line and widen the whole dialog.
  socksNote->Wrap(FromDIP(460));
  typeBox->Add(socksNote, 0, wxLEFT | wxRIGHT | wxBOTTOM, 4);
  auto* hostRow = new wxFlexGridSizer(4, wxSize(6, 4));
  hostRow->AddGrowableCol(1);
  hostRow->Add(new wxStaticText(typeParent, IDC_PROXY_HOST_LABEL, "Host"), 0, wxALIGN_CENTER_VERTICAL);
  hostRow->Add(new wxTextCtrl(typeParent, IDC_PROXY_HOST, "", wxDefaultPosition, wxSize(220, -1)), 1, wxEXPAND);
  hostRow->Add(new wxStaticText(typeParent, IDC_PROXY_PORT_LABEL, "Port"), 0, wxALIGN_CENTER_VERTICAL);
  hostRow->Add(new wxTextCtrl(typeParent, IDC_PROXY_PORT, "", wxDefaultPosition, wxSize(70, -1)));
  typeBox->Add(hostRow, 0, wxEXPAND | wxALL, 4);
  top->Add(typeBox, 0, wxEXPAND | wxALL, 6);

  auto* authBox = new wxStaticBoxSizer(new wxStaticBox(this, IDC_PROXY_AUTH_GROUP, "Authentication"), wxVERTICAL);
  wxWindow* authParent = authBox->GetStaticBox();
  auto* auth = new wxFlexGridSizer(2, wxSize(6, 4));
  auth->AddGrowableCol(1);
  auth->Add(new wxStaticText(authParent, IDC_PROXY_USER_LABEL, "User"), 0, wxALIGN_CENTER_VERTICAL);
  auth->Add(new wxTextCtrl(authParent, IDC_PROXY_USER, ""), 1, wxEXPAND);
  auth->Add(new wxStaticText(authParent, IDC_PROXY_PASSWORD_LABEL, "Password"), 0, wxALIGN_CENTER_VERTICAL);
  auto* password = new CPasswordField(authParent, IDC_PROXY_PASSWORD);
  auth->Add(password, 1, wxEXPAND);
  auth->Add(new wxStaticText(authParent, IDC_PROXY_DOMAIN_LABEL, "Domain"), 0, wxALIGN_CENTER_VERTICAL);
  auth->Add(new wxTextCtrl(authParent, IDC_PROXY_DOMAIN, ""), 1, wxEXPAND);
  authBox->Add(auth, 0, wxEXPAND | wxALL, 4);
  // Stays empty and hidden unless OnInit finds values to name.
  authBox->Add(new wxStaticText(authParent, IDC_PROXY_UNREADABLE, wxString()), 0, wxEXPAND | wxALL, 4);
  top->Add(authBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);

  auto* vncBox = new wxStaticBoxSizer(new wxStaticBox(this, IDC_PROXY_VNC_GROUP, "VNC"), wxVERTICAL);
  wxWindow* vncParent = vncBox->GetStaticBox();
  auto* vnc = new wxFlexGridSizer(4, wxSize(6, 4));
  vnc->AddGrowableCol(1);
  vnc->Add(new wxStaticText(vncParent, IDC_PROXY_VNC_HOST_LABEL, "Host"), 0, wxALIGN_CENTER_VERTICAL);
  vnc->Add(new wxTextCtrl(vncParent, IDC_PROXY_VNC_HOST, "", wxDefaultPosition, wxSize(220, -1)), 1, wxEXPAND);
  vnc->Add(new wxStaticText(vncParent, IDC_PROXY_VNC_PORT_LABEL, "Port"), 0, wxALIGN_CENTER_VERTICAL);
  vnc->Add(new wxTextCtrl(vncParent, IDC_PROXY_VNC_PORT, "", wxDefaultPosition, wxSize(70, -1)));
  vncBox->Add(vnc, 0, wxEXPAND | wxALL, 4);
  top->Add(vncBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);

  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxALL, 4);
  SetSizer(top);

  // Filters, and the enabling on every change of the two host fields.
  for (int id : {IDC_PROXY_HOST, IDC_PROXY_VNC_HOST}) {
    Bind(
        wxEVT_TEXT,
        [this, id](wxCommandEvent&) {
          ApplyEditFilterToField(this, id, UrlCharsFilter());
          ApplyEnabling();
          // Again once the filter has rewritten the field.
          CallAfter([this] { ApplyEnabling(); });
        },
        id);
  }
  // The ports need no ApplyEnabling, since the rule looks only at the radio button and the proxy
  // host.
  for (int id : {IDC_PROXY_PORT, IDC_PROXY_VNC_PORT})
    Bind(
        wxEVT_TEXT, [this, id](wxCommandEvent&) { ApplyEditFilterToField(this, id, DigitsFilter()); }, id);
  Bind(wxEVT_INIT_DIALOG, &CProxyParametersDlg::OnInit, this);
}

int CProxyParametersDlg::CheckedRadio() const {
  for (int id : kRadios) {
    if (Checked(id)) return id;
  }
  return 0;
}

void CProxyParametersDlg::OnInit(wxInitDialogEvent&) {
  auto rows = CProxyParametersRules::CaptionRows();
  SetItemLabels(rows);
  const int radio = CProxyParametersRules::RadioForMembers(m_nProxyType, m_nProxyHttpConnectionType);
  // When the stored type matches no button, every button is set to unchecked.
  for (int id : kRadios) SetChecked(id, id == radio);
  m_shownRadio = radio;
  // Cleared after the buttons are set, so that only what happens from here on counts as the user's
  // choice.
  m_radioChosen = false;
  SetText(IDC_PROXY_HOST, m_strProxyHostName);
  SetText(IDC_PROXY_PORT, m_strProxyPort);
  SetText(IDC_PROXY_USER, m_strProxyUserName);
  SetText(IDC_PROXY_PASSWORD, CPasswordFieldRules::Shown(m_strProxyPassword));
  SetText(IDC_PROXY_DOMAIN, m_strProxyDomainName);
  SetText(IDC_PROXY_VNC_HOST, m_strVNCRepeaterHostName);
  SetText(IDC_PROXY_VNC_PORT, m_strVNCRepeaterPort);
  // The values that could not be read are named, in lines as wide as the
  // dialog's other rows; their fields stay empty.
  const std::string unreadable = CProxyParametersRules::UnreadableNote(m_unreadable, GetInterfaceLanguage());
  // Hidden for the first Fit, so that the width measured below is that of the other rows and not
  // of the note.
  ShowItem(IDC_PROXY_UNREADABLE, false);
  Fit();
  if (auto* note = dynamic_cast<wxStaticText*>(FindWindow(IDC_PROXY_UNREADABLE)); note && !unreadable.empty()) {
    // At a scale of 100 %, a minimum width of 500 gives max(460, 300) = 460, and one of 320 gives
    // max(280, 300) = 300.
    const int width = std::max(GetSizer()->GetMinSize().x - FromDIP(40), FromDIP(300));
    note->SetLabel(wxString::FromUTF8(unreadable));
    note->Wrap(width);
    // The size cached before the wrap would be too low for several lines, so it is dropped before
    // the height is taken.
    note->InvalidateBestSize();
    note->SetMinSize(wxSize(width, note->GetBestSize().y));
    note->Show();
  }
  ApplyEnabling();
  Layout();
  // Fits a second time, because a note shown above needs more height.
  Fit();
}

// Needs the radio buttons and the host to be set already. The VNC repeater's fields are not
// touched, so they stay usable with any proxy choice.
void CProxyParametersDlg::ApplyEnabling() {
  const auto e = CProxyParametersRules::Enable(CheckedRadio(), Text(IDC_PROXY_HOST));
  // The authentication group is the parent window of the account fields, so disabling it disables
  // them too, whatever their own flags below say.
  for (int id : {IDC_PROXY_HOST_LABEL, IDC_PROXY_HOST, IDC_PROXY_PORT_LABEL, IDC_PROXY_PORT, IDC_PROXY_AUTH_GROUP})
    EnableItem(id, e.hostAndPort);
  EnableItem(IDC_PROXY_USER_LABEL, e.user);
  EnableItem(IDC_PROXY_USER, e.user);
  EnableItem(IDC_PROXY_PASSWORD_LABEL, e.password);
  EnableItem(IDC_PROXY_PASSWORD, e.password);
  EnableItem(IDC_PROXY_DOMAIN_LABEL, e.domain);
  EnableItem(IDC_PROXY_DOMAIN, e.domain);
  EnableItem(IDOK, e.ok);
}

void CProxyParametersDlg::StoreControls() {
  m_strProxyHostName = Text(IDC_PROXY_HOST);
  m_strProxyPort = Text(IDC_PROXY_PORT);
  m_strProxyUserName = Text(IDC_PROXY_USER);
  // The old password is passed in as well, since the field may still hold the placeholder instead
  // of a typed text.
  m_strProxyPassword = CPasswordFieldRules::Result(Text(IDC_PROXY_PASSWORD), m_strProxyPassword);
  m_strProxyDomainName = Text(IDC_PROXY_DOMAIN);
  m_strVNCRepeaterHostName = Text(IDC_PROXY_VNC_HOST);
  m_strVNCRepeaterPort = Text(IDC_PROXY_VNC_PORT);
}

void CProxyParametersDlg::OnOK() {
  // The enabling rule holds for a keyboard Enter too.
  if (!CProxyParametersRules::Enable(CheckedRadio(), Text(IDC_PROXY_HOST)).ok) return;
  StoreControls();
  // Leaves the type members alone unless the user chose a button. With a stored type 10, no button
  // is shown; if only the repeater is then edited, m_radioChosen is false and the checked button
  // equals m_shownRadio, so type 10 is kept.
  if (m_radioChosen || CheckedRadio() != m_shownRadio)
    CProxyParametersRules::MembersForRadio(CheckedRadio(), m_nProxyType, m_nProxyHttpConnectionType);
  EndDialog(IDOK);
}

void EditProxyBlock(CHarbixDialog& owner, CProxyParametersBlock& block,
                    const std::function<int(CProxyParametersDlg&)>& run) {
  CProxyParametersDlg dialog(&owner);
  dialog.ProxyBlock() = block;
  dialog.m_showMessage = owner.m_showMessage;
  // Any result but IDOK returns before the owner's block is touched.
  if (run(dialog) != IDOK) return;
  CProxyParametersBlock changed = dialog.ProxyBlock();
  // Takes the old and the new block together, so it has to run before the old one is overwritten.
  KeepProxyReadErrors(block, changed);
  block = changed;
}
