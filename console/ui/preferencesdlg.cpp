/*
 * Edits the preferences in the dialog's own members: opening takes a snapshot and fills the
 * controls, and StoreControls brings the controls back into the members for both OK and the server
 * check. Since the check stores before the user has confirmed anything, Cancel puts the snapshot
 * back. The check's answer comes later through the application's event queue; m_alive tells the
 * queued call whether the dialog still exists.
 */
#include "console/ui/preferencesdlg.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "commonlib/labeltext.h"
#include "console/ui/editfilterfields.h"
#include "console/ui/labels/languagechoice.h"
#include "console/ui/rules/serverversioncheck.h"

namespace {

// The fixed name serves when there is no application object or its display name is empty, so the
// messages built here still carry a name.
std::string ApplicationName() {
  if (wxTheApp != nullptr && !wxTheApp->GetAppDisplayName().empty()) return wxTheApp->GetAppDisplayName().utf8_string();
  return "Harbix";
}

}  // namespace

CPreferencesDlg::CPreferencesDlg(wxWindow* parent) : CHarbixDialog(parent, Label(822), wxDEFAULT_DIALOG_STYLE) {
  // Kept as a callable that OnProxy hands to EditProxyBlock, so the way the proxy dialog is run
  // can be replaced without changing OnProxy.
  m_runProxyDialog = [](CProxyParametersDlg& dialog) { return dialog.ShowModal(); };
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto label = [](wxWindow* p, int id) { return new wxStaticText(p, id, "label"); };
  auto edit = [](wxWindow* p, int id, int width, long style = 0) {
    return new wxTextCtrl(p, id, "", wxDefaultPosition, wxSize(width, -1), style);
  };

  // Configuration: automatic save, fleet server, proxies, request interval.
  auto* config = new wxStaticBoxSizer(new wxStaticBox(this, IDC_PREF_CONFIG_GROUP, "group"), wxVERTICAL);
  // The controls in a frame are children of its static box, not of the dialog. FindWindow on the
  // dialog still reaches them because it searches all descendants.
  wxWindow* c = config->GetStaticBox();
  auto* autosave = new wxBoxSizer(wxHORIZONTAL);
  autosave->Add(label(c, IDC_PREF_AUTOSAVE_LABEL), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  autosave->Add(edit(c, IDC_PREF_AUTOSAVE, 70), 0, wxRIGHT, 6);
  autosave->Add(label(c, IDC_PREF_AUTOSAVE_NOTE), 0, wxALIGN_CENTER_VERTICAL);
  config->Add(autosave, 0, wxALL, 4);
  auto* server = new wxBoxSizer(wxHORIZONTAL);
  server->Add(label(c, IDC_PREF_SERVER_LABEL), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  server->Add(edit(c, IDC_PREF_SERVER, 240), 1, wxRIGHT, 6);
  server->Add(new wxButton(c, IDC_PREF_VALIDATE, "button"));
  config->Add(server, 0, wxEXPAND | wxALL, 4);
  config->Add(label(c, IDC_PREF_NOT_AVAILABLE), 0, wxALL, 4);
  auto* serverOptions = new wxBoxSizer(wxHORIZONTAL);
  serverOptions->Add(new wxCheckBox(c, IDC_PREF_SSL_UNSECURE, "check"), 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  serverOptions->Add(new wxButton(c, IDC_PREF_SERVER_PROXY, "button"));
  config->Add(serverOptions, 0, wxEXPAND | wxALL, 4);
  auto* interval = new wxBoxSizer(wxHORIZONTAL);
  interval->Add(label(c, IDC_PREF_INTERVAL_LABEL), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  interval->Add(edit(c, IDC_PREF_INTERVAL, 70));
  config->Add(interval, 0, wxALL, 4);
  top->Add(config, 0, wxEXPAND | wxALL, 6);

  // Interface, ping and language side by side.
  auto* middle = new wxBoxSizer(wxHORIZONTAL);
  auto* face = new wxStaticBoxSizer(new wxStaticBox(this, IDC_PREF_INTERFACE_GROUP, "group"), wxVERTICAL);
  face->Add(new wxCheckBox(face->GetStaticBox(), IDC_PREF_AUTO_EXPAND, "check"), 0, wxALL, 4);
  face->Add(new wxCheckBox(face->GetStaticBox(), IDC_PREF_SUBGROUP_TOTAL, "check"), 0, wxALL, 4);
  middle->Add(face, 1, wxEXPAND | wxRIGHT, 6);
  auto* ping = new wxStaticBoxSizer(new wxStaticBox(this, IDC_PREF_PING_GROUP, "group"), wxVERTICAL);
  ping->Add(new wxCheckBox(ping->GetStaticBox(), IDC_PREF_PING, "check"), 0, wxALL, 4);
  auto* hide = new wxBoxSizer(wxHORIZONTAL);
  hide->Add(label(ping->GetStaticBox(), IDC_PREF_HIDE_LABEL), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  hide->Add(edit(ping->GetStaticBox(), IDC_PREF_HIDE, 60));
  ping->Add(hide, 0, wxALL, 4);
  middle->Add(ping, 1, wxEXPAND);
  top->Add(middle, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);

  auto* language = new wxStaticBoxSizer(new wxStaticBox(this, IDC_PREF_LANGUAGE_GROUP, "group"), wxVERTICAL);
  m_language = new CComboBoxLanguage(language->GetStaticBox(), IDC_PREF_LANGUAGE, true);
  language->Add(m_language, 0, wxALL, 4);
  top->Add(language, 0, wxEXPAND | wxALL, 6);

  top->Add(label(this, IDC_PREF_WARNING_LABEL), 0, wxLEFT | wxRIGHT, 10);
  top->Add(new wxTextCtrl(this, IDC_PREF_WARNING, "", wxDefaultPosition, wxSize(-1, 60), wxTE_MULTILINE), 0,
           wxEXPAND | wxALL, 6);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, IDC_PREF_PROXY, "button"), 0, wxALL, 4);
  buttons->Add(CreateOkCancelRow(), 1, wxEXPAND);
  top->Add(buttons, 0, wxEXPAND | wxALL, 4);
  // Laid out now, with the placeholder texts: the initialisation sets the
  // texts and fits the dialog to them before it is shown.
  SetSizer(top);
  Fit();

  // Bound on the dialog although the field sits inside a static box: command events travel up
  // through the parents.
  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { FilterEditURLChars(this, IDC_PREF_SERVER, 0, 0); }, IDC_PREF_SERVER);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnValidate(); }, IDC_PREF_VALIDATE);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnProxy(); }, IDC_PREF_PROXY);
  // Both proxy buttons edit the same block, so it does not matter which one was used.
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnProxy(); }, IDC_PREF_SERVER_PROXY);
  Bind(wxEVT_INIT_DIALOG, &CPreferencesDlg::OnInit, this);
}

// A check may still be running when the dialog goes. Its queued answer then finds the flag false
// or already released, and does not call into the destroyed object.
CPreferencesDlg::~CPreferencesDlg() { *m_alive = false; }

void CPreferencesDlg::OnInit(wxInitDialogEvent&) {
  SetItemLabels(CPreferencesRules::CaptionRows());
  // Taken before anything can write to the members; OnCancel relies on it.
  m_shown = Values();
  const WORD language = GetInterfaceLanguage();
  m_language->Fill(language, language);
  for (int id : CPreferencesRules::HiddenControls(m_bClientServerMode != 0)) ShowItem(id, false);
  // StoreControls also reads this field while it is disabled, and so gets back the text that
  // ShowMembers put there.
  EnableItem(IDC_PREF_WARNING, m_bAdmin != 0);
  ShowMembers();
  Layout();
  Fit();
}

// Hidden controls are filled too, because StoreControls reads them all: a number field left empty
// here could make it refuse the input.
void CPreferencesDlg::ShowMembers() {
  SetText(IDC_PREF_AUTOSAVE, std::to_string(m_nAutoSaveMinutes));
  SetText(IDC_PREF_SERVER, m_strServerHost);
  SetChecked(IDC_PREF_SSL_UNSECURE, m_bSSLEnableUnsecure);
  SetText(IDC_PREF_INTERVAL, std::to_string(m_nQueryServerInterval));
  SetChecked(IDC_PREF_AUTO_EXPAND, m_bAutoExpand);
  SetChecked(IDC_PREF_SUBGROUP_TOTAL, m_bSubGroupTotalization);
  SetChecked(IDC_PREF_PING, m_bTerminalsPing);
  SetText(IDC_PREF_HIDE, std::to_string(m_nHideTermsOlderThan));
  SetText(IDC_PREF_WARNING, m_strWarningMessage);
}

// Works in two passes so that a refused number changes no member: the three numbers are parsed
// into a local array first, and the members are assigned only when all have passed. With 10 in the
// first field and a text in the second that ParseInteger rejects, values[0] is 10 but
// m_nAutoSaveMinutes keeps its old value. Ranges are not checked here; OnOK does that afterwards.
bool CPreferencesDlg::StoreControls() {
  const WORD language = GetInterfaceLanguage();
  struct Field {
    int id;
    bool isSigned;
  };
  long long values[3] = {};
  // The order counts twice: it decides which bad field is reported first, and the assignments
  // below pick their values by the same index.
  const Field fields[] = {{IDC_PREF_AUTOSAVE, true}, {IDC_PREF_HIDE, false}, {IDC_PREF_INTERVAL, false}};
  for (int i = 0; i < 3; ++i) {
    auto value = CPreferencesRules::ParseInteger(Text(fields[i].id), fields[i].isSigned);
    if (!value) {
      Message(
          {CPreferencesRules::IntegerPrompt(fields[i].isSigned, language), ApplicationName(), CDialogMessage::Warning});
      // The field may be one that OnInit hid, and a hidden control must not take the focus.
      if (wxWindow* w = FindWindow(fields[i].id); w != nullptr && w->IsShown()) w->SetFocus();
      return false;
    }
    values[i] = *value;
  }
  m_nAutoSaveMinutes = static_cast<int>(values[0]);
  m_nHideTermsOlderThan = static_cast<UINT>(values[1]);
  m_nQueryServerInterval = static_cast<UINT>(values[2]);
  m_strServerHost = Text(IDC_PREF_SERVER);
  m_bSSLEnableUnsecure = Checked(IDC_PREF_SSL_UNSECURE);
  m_bAutoExpand = Checked(IDC_PREF_AUTO_EXPAND);
  m_bSubGroupTotalization = Checked(IDC_PREF_SUBGROUP_TOTAL);
  m_bTerminalsPing = Checked(IDC_PREF_PING);
  m_strWarningMessage = Text(IDC_PREF_WARNING);
  return true;
}

void CPreferencesDlg::OnValidate() {
  if (IsCheckingServer()) return;
  // The request is built from the members, so they must hold what is typed now. They stay
  // overwritten while the dialog remains open.
  if (!StoreControls()) return;
  const WORD language = GetInterfaceLanguage();
  // Tested before the button is disabled, so this return has nothing to undo.
  if (m_strServerHost.empty()) {
    Message(CServerVersionCheck::EmptyServerMessage(language, ApplicationName()));
    return;
  }
  CServerVersionRequest request;
  request.typedServer = m_strServerHost;
  request.insecure = m_bSSLEnableUnsecure != 0;
  const CProxyParametersBlock& proxy = ProxyBlock();
  request.proxyType = proxy.m_nProxyType;
  request.proxyHttpConnectionType = proxy.m_nProxyHttpConnectionType;
  request.proxyHost = proxy.m_strProxyHostName;
  request.proxyPort = proxy.m_strProxyPort;
  request.proxyUser = proxy.m_strProxyUserName;
  request.proxyPassword = proxy.m_strProxyPassword;
  request.proxyDomain = proxy.m_strProxyDomainName;
  request.proxySettingsError = proxy.m_strProxySettingsError;
  request.proxyAccountError = proxy.m_strProxyAccountError;
  // Set before the start, so that the answer cannot come first; OnValidateDone undoes both.
  m_checking = true;
  EnableItem(IDC_PREF_VALIDATE, false);
  // Uses the server object the dialog was given, or else one with a new session.
  const CFleetServer server = m_fleetServer ? *m_fleetServer : CFleetServer(CFleetServer::NewSession(), m_pLogger);
  std::weak_ptr<bool> alive = m_alive;
  server.StartGetServerVersion(
      request,
      [alive](std::function<void()> body) {
        // The body runs later on the GUI thread, where the dialog is also destroyed, so the dialog
        // cannot go between the test and the call. The weak pointer does not prolong the flag's
        // life.
        wxTheApp->CallAfter([alive, body = std::move(body)] {
          const std::shared_ptr<bool> still = alive.lock();
          if (still && *still) body();
        });
      },
      [this](const CServerVersionReply& reply) { OnValidateDone(reply); });
}

void CPreferencesDlg::OnValidateDone(const CServerVersionReply& reply) {
  // Reset before the test for a closed dialog, so that a dialog shown again can start another
  // check.
  m_checking = false;
  EnableItem(IDC_PREF_VALIDATE, true);
  // A dialog closed in the meantime says nothing more.
  if (!IsShown()) return;
  const WORD language = GetInterfaceLanguage();
  if (reply.result.ok)
    Message(CServerVersionCheck::VersionMessage(language, ApplicationName(), reply.version));
  else
    Message(CServerVersionCheck::FailureMessage(language, reply.result.error));
}

void CPreferencesDlg::OnProxy() { EditProxyBlock(*this, ProxyBlock(), m_runProxyDialog); }

// Each refusal leaves the dialog open with the typed values already in the members; Cancel can
// still restore them. The language is stored last, because it goes outside the members and the
// snapshot could not take it back.
void CPreferencesDlg::OnOK() {
  if (!StoreControls()) return;
  const WORD language = GetInterfaceLanguage();
  if (auto failure = CPreferencesRules::CheckRanges(*this, language)) {
    Message(*failure);
    return;
  }
  const WORD chosen = m_language->GetValue();
  if (chosen != language) {
    bool changed = false;
    StoreInterfaceLanguageChoice(chosen, &changed);
    // The message uses the language read before the new choice was stored, and is left out when
    // the store reports no change.
    if (changed) Message(CPreferencesRules::LanguageChangedMessage(language));
  }
  EndDialog(IDOK);
}

void CPreferencesDlg::OnCancel() {
  // The server check and the proxy dialog may have stored into the members:
  // Cancel hands back what the caller gave.
  Values() = m_shown;
  EndDialog(IDCANCEL);
}
