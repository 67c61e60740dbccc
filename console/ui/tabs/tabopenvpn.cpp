/*
 * Builds the OpenVPN page and carries its values between the widgets and a CTabOpenVPNForm.
 * CreateControls makes the widgets once; FormToControls fills them and GetForm reads them back,
 * with the text fields handled through one shared table. A user's change ends in EnableControls,
 * which works out afresh what is enabled and then reports the configuration as changed. Browsing
 * for a file also queues that file on the terminal before the change is reported. m_editTexts
 * holds the last accepted text of each field, so whatever sets a field from code must update it
 * too.
 */
#include "console/ui/tabs/tabopenvpn.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/operations/termactions.h"
#include "console/ui/filedialogs.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/tabs/tabedits.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"

namespace {

// Ties a text control to its form string and to the name handed to EnableControls. The pointer to
// member lets GetForm and FormToControls run over the same rows, so a new text field needs a row
// here as well as its control in CreateControls.
struct OpenVpnTextControl {
  int id;
  std::string CTabOpenVPNForm::*member;
  const char* name;
};
const OpenVpnTextControl kOpenVpnTextControls[] = {
    {IDC_OPENVPN_HOST, &CTabOpenVPNForm::server, "EditOpenvpnHostname"},
    {IDC_OPENVPN_PORT, &CTabOpenVPNForm::port, "EditOpenvpnPort"},
    {IDC_OPENVPN_CA, &CTabOpenVPNForm::ca, "BrowsePublicServerCertificate"},
    {IDC_OPENVPN_CERT, &CTabOpenVPNForm::cert, "BrowsePublicClientCertificate"},
    {IDC_OPENVPN_KEY, &CTabOpenVPNForm::key, "BrowsePrivateClientKey"},
    {IDC_OPENVPN_GATEWAY_HOST, &CTabOpenVPNForm::gatewayHost, "EditHarbixGatewayHost"},
    {IDC_OPENVPN_GATEWAY_PORT, &CTabOpenVPNForm::gatewayPort, "EditHarbixGatewayPort"},
    {IDC_OPENVPN_GATEWAY_KEY, &CTabOpenVPNForm::gatewayKey, "EditHarbixGatewayKey"},
};

// Finds the name by a linear search. The edit handlers are bound from the same table, so their ids
// are found; the fallback serves an id outside it.
const char* OpenVpnEditName(int id) {
  for (const OpenVpnTextControl& t : kOpenVpnTextControls)
    if (t.id == id) return t.name;
  return "Edit";
}

// The base for the other widths: the gateway key takes 3/2 of it (330) and the drop-down lists at
// least half (110).
constexpr int kEditWidth = 220;

}  // namespace

CTabOpenVPN::CTabOpenVPN() = default;
CTabOpenVPN::~CTabOpenVPN() = default;

// Works in a fixed order: widgets and sizers first, then captions looked up by control id, then
// the list entries, then the handlers. The reset and the first enabling come last because they
// need the finished page.
void CTabOpenVPN::CreateControls() {
  auto edit = [](wxWindow* parent, int id, long style = 0) {
    return new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxSize(kEditWidth, -1), style);
  };
  auto label = [](wxWindow* parent, int id) { return new wxStaticText(parent, id, wxString()); };
  // Two columns, 8 pixels apart with 6 between rows. Column index 1, the field column, takes the
  // spare width.
  auto rows = [] {
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
    grid->AddGrowableCol(1, 1);
    return grid;
  };

  // The controls sit in an area that scrolls when the container gives the
  // page less room than it needs.
  m_area = CreateScrolledArea();
  wxWindow* area = m_area;

  auto* page = new wxBoxSizer(wxVERTICAL);
  page->Add(new wxCheckBox(area, IDC_OPENVPN_ENABLED, wxString()), 0, wxALL, 10);

  // The OpenVPN settings.
  auto* settings = rows();
  settings->Add(label(area, IDC_OPENVPN_HOST_LABEL), 0, wxALIGN_CENTER_VERTICAL);
  settings->Add(edit(area, IDC_OPENVPN_HOST), 0);
  settings->Add(label(area, IDC_OPENVPN_PORT_LABEL), 0, wxALIGN_CENTER_VERTICAL);
  settings->Add(edit(area, IDC_OPENVPN_PORT), 0);
  m_cipher = new CComboBoxOpenVPNCipher(area, IDC_OPENVPN_CIPHER);
  settings->Add(label(area, IDC_OPENVPN_CIPHER_LABEL), 0, wxALIGN_CENTER_VERTICAL);
  settings->Add(m_cipher, 0);
  auto* lzo = new wxBoxSizer(wxHORIZONTAL);
  // wxRB_GROUP opens a new radio group and the next button joins it, so switching one on switches
  // the other off.
  lzo->Add(new wxRadioButton(area, IDC_OPENVPN_LZO_ON, wxString(), wxDefaultPosition, wxDefaultSize, wxRB_GROUP), 0,
           wxRIGHT, 16);
  lzo->Add(new wxRadioButton(area, IDC_OPENVPN_LZO_OFF, wxString()));
  settings->Add(label(area, IDC_OPENVPN_LZO_LABEL), 0, wxALIGN_CENTER_VERTICAL);
  settings->Add(lzo, 0);
  m_protocol = new CComboBoxOpenVPNProtocol(area, IDC_OPENVPN_PROTOCOL);
  settings->Add(label(area, IDC_OPENVPN_PROTOCOL_LABEL), 0, wxALIGN_CENTER_VERTICAL);
  settings->Add(m_protocol, 0);
  m_device = new CComboBoxOpenVPNDevice(area, IDC_OPENVPN_DEVICE);
  settings->Add(label(area, IDC_OPENVPN_DEVICE_LABEL), 0, wxALIGN_CENTER_VERTICAL);
  settings->Add(m_device, 0);
  // An empty cell in the label column. Without it the check box would land there and shift each
  // later label and field by one cell.
  settings->AddSpacer(0);
  settings->Add(new wxCheckBox(area, IDC_OPENVPN_NSCERTTYPE, wxString()), 0);
  // The three files: a read-only name and its "..." button.
  for (const OpenVPNFileRow& row : CTabOpenVPNRules::FileRows()) {
    // The label's id is taken as one below the edit's id, so the two must stay adjacent when ids
    // are renumbered.
    settings->Add(label(area, row.edit - 1), 0, wxALIGN_CENTER_VERTICAL);
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    // Read-only stops typing, but code can still set the text, which is how OnBrowse enters the
    // name.
    line->Add(edit(area, row.edit, wxTE_READONLY), 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    line->Add(new wxButton(area, row.button, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT), 0,
              wxALIGN_CENTER_VERTICAL);
    settings->Add(line, 1, wxEXPAND);
  }
  page->Add(settings, 0, wxLEFT | wxRIGHT | wxBOTTOM, 25);

  // The console gateway.
  auto* gateway = new wxStaticBoxSizer(new wxStaticBox(area, IDC_OPENVPN_GATEWAY_GROUP, wxString()), wxVERTICAL);
  // The gateway controls are children of the static box rather than of the scrolled area, as
  // wxWidgets recommends for a wxStaticBoxSizer.
  wxWindow* box = gateway->GetStaticBox();
  auto* gatewayRows = rows();
  gatewayRows->Add(label(box, IDC_OPENVPN_GATEWAY_HOST_LABEL), 0, wxALIGN_CENTER_VERTICAL);
  gatewayRows->Add(edit(box, IDC_OPENVPN_GATEWAY_HOST), 0);
  gatewayRows->Add(label(box, IDC_OPENVPN_GATEWAY_PORT_LABEL), 0, wxALIGN_CENTER_VERTICAL);
  gatewayRows->Add(edit(box, IDC_OPENVPN_GATEWAY_PORT), 0);
  gatewayRows->Add(label(box, IDC_OPENVPN_GATEWAY_KEY_LABEL), 0, wxALIGN_CENTER_VERTICAL);
  auto* key = new wxTextCtrl(box, IDC_OPENVPN_GATEWAY_KEY, wxString(), wxDefaultPosition,
                             wxSize(kEditWidth * 3 / 2, -1), wxTE_PASSWORD);
  gatewayRows->Add(key, 0);
  gateway->Add(gatewayRows, 0, wxEXPAND | wxALL, 6);
  page->Add(gateway, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  m_area->SetSizer(page);
  // Sets the scrollable size from the sizer's needs; it has to follow SetSizer.
  m_area->FitInside();

  const WORD language = GetInterfaceLanguage();
  for (const DialogItemLabel& row : CTabOpenVPNRules::CaptionRows()) {
    // A caption row whose id has no control on the page is skipped.
    if (auto* control = dynamic_cast<wxControl*>(FindControl(row.controlId)))
      control->SetLabel(wxString::FromUTF8(GetLabelText(language, 0, row.labelId)));  // "&" marks the mnemonic
  }
  for (wxWindow* list : std::initializer_list<wxWindow*>{m_cipher, m_protocol, m_device})
    list->SetMinSize(wxSize(kEditWidth / 2, -1));
  m_cipher->Fill();
  m_protocol->Fill();
  m_device->Fill();

  // ---- handlers ----
  for (const OpenVpnTextControl& t : kOpenVpnTextControls) Bind(wxEVT_TEXT, &CTabOpenVPN::OnEditText, this, t.id);
  struct Click {
    int id;
    const char* name;
  };
  // Each lambda keeps its own copy of the name pointer. It points to a string literal, so it is
  // still valid when the event arrives long after this loop.
  for (const Click& c :
       {Click{IDC_OPENVPN_ENABLED, "CheckOpenvpnActivate"}, Click{IDC_OPENVPN_NSCERTTYPE, "NSCertType"}})
    Bind(
        wxEVT_CHECKBOX, [this, name = c.name](wxCommandEvent&) { EnableControls(name); }, c.id);
  for (const Click& c : {Click{IDC_OPENVPN_LZO_ON, "RadioLZOCompressionEnable"},
                         Click{IDC_OPENVPN_LZO_OFF, "RadioLZOCompressionDisable"}})
    Bind(
        wxEVT_RADIOBUTTON, [this, name = c.name](wxCommandEvent&) { EnableControls(name); }, c.id);
  for (const Click& c : {Click{IDC_OPENVPN_CIPHER, "ComboCipher"}, Click{IDC_OPENVPN_DEVICE, "ComboTunnelDevice"},
                         Click{IDC_OPENVPN_PROTOCOL, "ComboTunnelProtocol"}})
    Bind(
        wxEVT_CHOICE, [this, name = c.name](wxCommandEvent&) { EnableControls(name); }, c.id);
  for (const OpenVPNFileRow& row : CTabOpenVPNRules::FileRows())
    Bind(wxEVT_BUTTON, &CTabOpenVPN::OnBrowse, this, row.button);

  ResetAllValues();
  EnableControls("Create");
}

// ---- form <-> controls ----

CTabOpenVPNForm CTabOpenVPN::GetForm() const {
  CTabOpenVPNForm f;
  // Before CreateControls has made the lists there is nothing to read, so the caller gets a
  // default form.
  if (m_cipher == nullptr) return f;
  f.enabled = GetCheckState(IDC_OPENVPN_ENABLED) > 0;
  f.nsCertType = GetCheckState(IDC_OPENVPN_NSCERTTYPE) > 0;
  const wxRadioButton* on = AsRadio(FindControl(IDC_OPENVPN_LZO_ON));
  // Reading the "on" button is enough, since the other one is its opposite.
  f.lzo = on != nullptr && on->GetValue();
  for (const OpenVpnTextControl& t : kOpenVpnTextControls) f.*t.member = GetControlText(t.id);
  f.cipher = m_cipher->GetValue();
  f.device = m_device->GetValue();
  f.protocol = m_protocol->GetValue();
  return f;
}

// Shows a form and makes its texts the starting point for filtering: m_editTexts is rebuilt so
// that the next typed change is compared with the loaded text and not with one from an earlier
// form.
void CTabOpenVPN::FormToControls(const CTabOpenVPNForm& f) {
  SetCheckState(IDC_OPENVPN_ENABLED, f.enabled);
  SetCheckState(IDC_OPENVPN_NSCERTTYPE, f.nsCertType);
  AsRadio(FindControl(f.lzo ? IDC_OPENVPN_LZO_ON : IDC_OPENVPN_LZO_OFF))->SetValue(true);
  m_editTexts.clear();
  for (const OpenVpnTextControl& t : kOpenVpnTextControls) {
    SetControlText(t.id, f.*t.member);  // no change event
    // The form holds UTF-8, while the typing filter compares wide strings.
    m_editTexts[t.id] = wxString::FromUTF8(f.*t.member).ToStdWstring();
  }
  m_cipher->SelectValue(f.cipher);
  m_device->SelectValue(f.device);
  m_protocol->SelectValue(f.protocol);
}

// ---- load and store ----

std::string CTabOpenVPN::CheckValues(int* controlId) const {
  // A page that cannot be edited is not checked, and the empty string is returned.
  if (!IsEditable()) return std::string();
  return CTabOpenVPNRules::CheckPorts(GetForm(), controlId);
}

// ---- enabling and handlers ----

void CTabOpenVPN::EnableControls(const char* controlName) {
  CLogger* log = Logger();
  LogIf(log, LOG_LEVEL_TRACE, "CTabOpenVPN::EnableControls(%s) IsChangeNotityEnable=%d, CanDisplayConfig=%d",
        controlName ? controlName : "", IsChangeNotifyEnable(), IsEditable());
  // The name serves the trace line alone; the states are worked out from the whole form. They are
  // refreshed before the change is reported.
  UpdateControlStates();
  NotifyConfigChanged(nullptr);
}

// Applies the rules' list of ids and states to the controls. For a terminal that is not Linux
// everything is greyed first, which also covers controls the rules do not list, and the rules are
// then asked with false even if the page is editable.
void CTabOpenVPN::UpdateControlStates() {
  if (m_cipher == nullptr) return;
  if (!m_linux) EnableAllControls(false);
  // The area stays enabled, so that a greyed page still scrolls.
  m_area->Enable(true);
  for (const auto& [id, enabled] : CTabOpenVPNRules::Enabling(GetForm(), IsEditable() != 0 && m_linux)) {
    if (wxWindow* control = FindControl(id)) control->Enable(enabled);
  }
}

// Filters typed text once the text event is over. The id is copied because the event object no
// longer exists when the deferred call runs.
void CTabOpenVPN::OnEditText(wxCommandEvent& event) {
  const int id = event.GetId();
  CallAfter([this, id] {
    auto* edit = dynamic_cast<wxTextCtrl*>(FindControl(id));
    if (edit == nullptr) return;
    // m_editTexts[id] is the text before this change. Controls are refreshed and the change
    // reported when the filter call returns true.
    if (FilterTypedEdit(
            *edit, m_editTexts[id],
            [id](const std::wstring& before, const std::wstring& after, long caret, EditFilterResult* result) {
              return CTabOpenVPNRules::FilterTyped(id, before, after, caret, result);
            }))
      EnableControls(OpenVpnEditName(id));
  });
}

CConfigurationTerminalLinux* CTabOpenVPN::ActionTerminal() const {
  if (IsEditable() == 0 || GetTreeGroupTerm() == nullptr) return nullptr;
  CConfigurationObject* selected = GetTreeGroupTerm()->GetSelectedObject();
  auto* terminal = dynamic_cast<CConfigurationTerminalLinux*>(selected);
  if (terminal == nullptr || State().GetEditedObject().IsNone() ||
      !(State().GetEditedObject() == TabObjectKey::Of(selected)))
    return nullptr;
  // Either bit is enough to refuse: an operation that is running or one still waiting.
  if ((terminal->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) != 0) return nullptr;
  return terminal;
}

void CTabOpenVPN::Error(const std::string& text) {
  const std::string caption = GetLabelText(GetInterfaceLanguage(), 0, 120);
  if (m_message) {
    m_message(text, caption);
  } else {
    wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK | wxICON_ERROR, this);
  }
}

// Checks that the terminal may be acted on, gets a path, checks again, then queues the file.
// Cancelling or failing at any step leaves the page's fields as they were.
void CTabOpenVPN::OnBrowse(wxCommandEvent& event) {
  const OpenVPNFileRow* row = CTabOpenVPNRules::FileRowOfButton(event.GetId());
  if (row == nullptr || ActionTerminal() == nullptr || GetCheckState(IDC_OPENVPN_ENABLED) <= 0) return;
  std::string path;
  if (m_chooseFile) {
    if (!m_chooseFile(row->filter, &path)) return;
  } else {
    CMyFileDialog dialog(this, true, row->filter);
    if (dialog.DoModal() != wxID_OK) return;
    path = dialog.GetPathName();
  }
  // The dialog ran its own event loop: the selection or the terminal's
  // state may have changed meanwhile.
  CConfigurationTerminalLinux* terminal = ActionTerminal();
  if (terminal == nullptr) return;
  const WORD language = GetInterfaceLanguage();
  std::string name;
  std::string error;
  // The name is checked before queuing, so a file with an unusable name is never sent.
  if (!CTabOpenVPNRules::FileNameOfChoice(path, &name)) {
    Error(FormatLabelText(language, 0, 218, path.c_str(), "invalid file name"));
    return;
  }
  if (!QueueVPNCertificateFile(*terminal, &error, path)) {
    Error(FormatLabelText(language, 0, 218, path.c_str(), error.c_str()));
    return;
  }
  // The name reaches the configuration with the next store.
  SetControlText(row->edit, name);
  // Setting the text raises no change event, so the remembered text is updated by hand and
  // EnableControls is called directly to report the change.
  m_editTexts[row->edit] = wxString::FromUTF8(name).ToStdWstring();
  EnableControls(row->controlName);
}
