/*
 * Builds the proxy page and moves its values between the controls and a CTabProxyForm, leaving the
 * decisions to CTabProxyRules. CreateControls makes both sets of mode controls and binds the
 * handlers; BeforeEntry then picks the set to show for the kind of terminal being entered. A
 * change to the HTTP server or to "same for all" is a round trip: GetForm reads the controls, the
 * rules change the form, and FormToControls writes it back. The handlers end in EnableControls,
 * which refreshes the enabled states before it reports the change.
 */
#include "console/ui/tabs/tabproxy.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "console/model/configobjects.h"
#include "console/ui/editfilterfields.h"
#include "logging/logfactory.h"

namespace {

// Indexed by the mode value itself in GetForm and FormToControls, so the order here must follow
// the kTabProxyMode constants from Direct to AutoConfig.
constexpr int kRadioModes[] = {IDC_TABPROXY_RADIO_DIRECT, IDC_TABPROXY_RADIO_AUTODETECT, IDC_TABPROXY_RADIO_MANUAL,
                               IDC_TABPROXY_RADIO_AUTOCONFIG};

// Ties an edit to the form member it shows. The member pointer lets one table serve both
// directions, reading in GetForm and filling in FormToControls.
struct ProxyTextControl {
  int id;
  std::string CTabProxyForm::*member;
};
// An edit left out of this table would still appear on the page, but its text would neither reach
// the form nor be filled from it.
constexpr ProxyTextControl kProxyTextControls[] = {
    {IDC_TABPROXY_HTTP, &CTabProxyForm::http},
    {IDC_TABPROXY_SSL, &CTabProxyForm::ssl},
    {IDC_TABPROXY_FTP, &CTabProxyForm::ftp},
    {IDC_TABPROXY_GOPHER, &CTabProxyForm::gopher},
    {IDC_TABPROXY_SOCKS, &CTabProxyForm::socks},
    {IDC_TABPROXY_EXCEPT, &CTabProxyForm::except},
    {IDC_TABPROXY_AUTOCONFIG_URL, &CTabProxyForm::autoConfigUrl},
    {IDC_TABPROXY_USER, &CTabProxyForm::user},
    {IDC_TABPROXY_PASSWORD, &CTabProxyForm::password},
};

// The same pairing for check boxes, with a bool member.
struct CheckControl {
  int id;
  bool CTabProxyForm::*member;
};
// Holds the Windows mode boxes together with the boxes for "same for all" and local bypass, so
// GetForm reads the mode boxes on a Linux page too, where they are hidden.
constexpr CheckControl kCheckControls[] = {
    {IDC_TABPROXY_SAME_FOR_ALL, &CTabProxyForm::sameForAll},
    {IDC_TABPROXY_CHECK_AUTODETECT, &CTabProxyForm::autoDetect},
    {IDC_TABPROXY_CHECK_AUTOCONFIG, &CTabProxyForm::autoConfig},
    {IDC_TABPROXY_CHECK_LAN_PROXY, &CTabProxyForm::lanProxy},
    {IDC_TABPROXY_CHECK_BYPASS_LOCAL, &CTabProxyForm::bypassLocal},
};

constexpr int kEditWidth = 260;

}  // namespace

void CTabProxy::CreateControls() {
  // The controls sit in an area that scrolls when the container gives the
  // page less room than it needs.
  m_area = CreateScrolledArea();
  // The controls below are children of this box and not of the page. Their command events travel
  // up through the parents, which is why the handlers can be bound on the page by id.
  auto* box = new wxStaticBox(m_area, IDC_TABPROXY_GROUP, wxString());
  auto* boxSizer = new wxStaticBoxSizer(box, wxVERTICAL);
  auto text = [box](int id, long style = 0) {
    return new wxTextCtrl(box, id, wxString(), wxDefaultPosition, wxSize(kEditWidth, -1), style);
  };
  auto label = [box](int id, const char* caption = "") { return new wxStaticText(box, id, caption); };
  auto check = [box](int id) { return new wxCheckBox(box, id, wxString()); };

  // The radio buttons of one group are made one after the other: GTK puts
  // a radio button in the group of the one made before it.
  auto* direct =
      new wxRadioButton(box, IDC_TABPROXY_RADIO_DIRECT, wxString(), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  auto* autoDetect = new wxRadioButton(box, IDC_TABPROXY_RADIO_AUTODETECT, wxString());
  auto* manual = new wxRadioButton(box, IDC_TABPROXY_RADIO_MANUAL, wxString());
  auto* script = new wxRadioButton(box, IDC_TABPROXY_RADIO_AUTOCONFIG, wxString());
  // The hidden fifth button of the mode group. It has to be made before the Socks V4 button, whose
  // wxRB_GROUP style starts a new group; made later, it would join the Socks group and could not
  // clear the four modes.
  m_noMode = new wxRadioButton(box, wxID_ANY, wxString());
  m_noMode->Hide();
  // wxRB_GROUP starts a second group here, so choosing a Socks version leaves the chosen mode
  // alone.
  auto* socksV4 =
      new wxRadioButton(box, IDC_TABPROXY_SOCKS_V4, "Socks V4", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  auto* socksV5 = new wxRadioButton(box, IDC_TABPROXY_SOCKS_V5, "Socks V5");

  auto* checkAutoDetect = check(IDC_TABPROXY_CHECK_AUTODETECT);
  auto* checkLan = check(IDC_TABPROXY_CHECK_LAN_PROXY);
  auto* checkScript = check(IDC_TABPROXY_CHECK_AUTOCONFIG);

  // The servers, below the manual mode.
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  // Fills one line of the two-column grid: the label in the first cell, the edit in the second.
  // Anything passed as extra goes to the right of the edit in that same cell, so the column count
  // stays right.
  auto row = [&](int labelId, int editId, wxSizer* extra = nullptr) {
    grid->Add(label(labelId), 0, wxALIGN_CENTER_VERTICAL);
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    line->Add(text(editId, editId == IDC_TABPROXY_PASSWORD ? wxTE_PASSWORD : 0), 0, wxALIGN_CENTER_VERTICAL);
    if (extra) line->Add(extra, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 10);
    grid->Add(line);
  };
  row(IDC_TABPROXY_HTTP_LABEL, IDC_TABPROXY_HTTP);
  // An empty first cell, so that the check box lands in the second column under the edits. Without
  // it every later label and edit would shift by one cell.
  grid->AddSpacer(0);
  grid->Add(check(IDC_TABPROXY_SAME_FOR_ALL));
  row(IDC_TABPROXY_SSL_LABEL, IDC_TABPROXY_SSL);
  row(IDC_TABPROXY_FTP_LABEL, IDC_TABPROXY_FTP);
  row(IDC_TABPROXY_GOPHER_LABEL, IDC_TABPROXY_GOPHER);
  auto* versions = new wxBoxSizer(wxHORIZONTAL);
  versions->Add(socksV4, 0, wxRIGHT, 10);
  versions->Add(socksV5);
  row(IDC_TABPROXY_SOCKS_LABEL, IDC_TABPROXY_SOCKS, versions);
  row(IDC_TABPROXY_EXCEPT_LABEL, IDC_TABPROXY_EXCEPT);
  grid->AddSpacer(0);
  grid->Add(label(IDC_TABPROXY_EXAMPLES));
  grid->AddSpacer(0);
  grid->Add(check(IDC_TABPROXY_CHECK_BYPASS_LOCAL));
  row(IDC_TABPROXY_USER_LABEL, IDC_TABPROXY_USER);
  row(IDC_TABPROXY_PASSWORD_LABEL, IDC_TABPROXY_PASSWORD);

  // Each Linux radio button and its Windows check box share a place: only
  // one of the two is shown.
  auto place = [](wxWindow* a, wxWindow* b) {
    // A hidden window takes no room in a sizer, so whichever of the two is shown stands at the
    // same spot. Either pointer may be null: "direct" has no check box beside it.
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    if (a) sizer->Add(a);
    if (b) sizer->Add(b);
    return sizer;
  };
  boxSizer->Add(place(direct, nullptr), 0, wxALL, 5);
  boxSizer->Add(place(autoDetect, checkAutoDetect), 0, wxALL, 5);
  boxSizer->Add(place(manual, checkLan), 0, wxALL, 5);
  boxSizer->Add(grid, 0, wxLEFT | wxBOTTOM, 25);
  boxSizer->Add(place(script, checkScript), 0, wxALL, 5);
  boxSizer->Add(text(IDC_TABPROXY_AUTOCONFIG_URL), 0, wxLEFT | wxBOTTOM, 25);
  // The script address gets twice the width of the other edits, 2 * 260 = 520.
  FindControl(IDC_TABPROXY_AUTOCONFIG_URL)->SetMinSize(wxSize(kEditWidth * 2, -1));

  auto* page = new wxBoxSizer(wxVERTICAL);
  page->Add(boxSizer, 0, wxALL | wxEXPAND, 10);
  m_area->SetSizer(page);

  const WORD language = GetInterfaceLanguage();
  // Sets the captions in the interface language. A row whose control is not found is passed over.
  for (const DialogItemLabel& row : CTabProxyRules::CaptionRows()) {
    if (wxWindow* control = FindControl(row.controlId))
      control->SetLabel(wxString::FromUTF8(GetLabelText(language, 0, row.labelId)));
  }

  // ---- handlers ----
  auto onText = [this](int id, const char* name, int filter) {
    // A filter of 0 or 1 is handed to FilterEditURLChars before the change is reported; -1 leaves
    // the typed text alone, as for the user name and password. The name is kept as a bare pointer,
    // so callers must pass text that outlives the page, such as the literals below.
    Bind(
        wxEVT_TEXT,
        [this, id, name, filter](wxCommandEvent&) {
          if (filter >= 0) FilterEditURLChars(this, id, filter, 0);
          EnableControls(name);
        },
        id);
  };
  // The HTTP edit has a handler of its own because its text may have to be copied to other
  // servers. EnableControls is not called here, as OnHttpChanged does so at its end.
  Bind(
      wxEVT_TEXT,
      [this](wxCommandEvent&) {
        FilterEditURLChars(this, IDC_TABPROXY_HTTP, 0, 0);
        // The copies take the text once the filter has run.
        CallAfter([this] { OnHttpChanged(); });
      },
      IDC_TABPROXY_HTTP);
  onText(IDC_TABPROXY_SSL, "OnEnChangeEditProxySsl", 0);
  onText(IDC_TABPROXY_FTP, "OnEnChangeEditProxyFtp", 0);
  onText(IDC_TABPROXY_GOPHER, "OnEnChangeEditProxyGopher", 0);
  onText(IDC_TABPROXY_SOCKS, "OnEnChangeEditProxySocks", 0);
  onText(IDC_TABPROXY_EXCEPT, "OnEnChangeEditProxyExcept", -1);
  onText(IDC_TABPROXY_USER, "OnEnChangeEditProxyUser", -1);
  onText(IDC_TABPROXY_PASSWORD, "OnEnChangeEditProxyPassword", -1);
  onText(IDC_TABPROXY_AUTOCONFIG_URL, "OnEnChangeEditAutoConfigUrl", 1);

  auto onClick = [this](const wxEventTypeTag<wxCommandEvent>& type, int id, const char* name) {
    // The name is captured by value because the handler runs long after this helper has returned.
    Bind(
        type, [this, name](wxCommandEvent&) { EnableControls(name); }, id);
  };
  onClick(wxEVT_RADIOBUTTON, IDC_TABPROXY_RADIO_DIRECT, "OnBnClickedRadioProxyDirectConnection");
  onClick(wxEVT_RADIOBUTTON, IDC_TABPROXY_RADIO_AUTODETECT, "OnBnClickedRadioProxyAutoDetection");
  onClick(wxEVT_RADIOBUTTON, IDC_TABPROXY_RADIO_MANUAL, "OnBnClickedRadioProxyManualConfig");
  onClick(wxEVT_RADIOBUTTON, IDC_TABPROXY_RADIO_AUTOCONFIG, "OnBnClickedRadioProxyAutoConfig");
  onClick(wxEVT_RADIOBUTTON, IDC_TABPROXY_SOCKS_V4, "OnBnClickedRadioNetworkSocksv4");
  onClick(wxEVT_RADIOBUTTON, IDC_TABPROXY_SOCKS_V5, "OnBnClickedRadioNetworkSocksv5");
  onClick(wxEVT_CHECKBOX, IDC_TABPROXY_CHECK_AUTODETECT, "OnBnClickedCheckProxyAutoDetection");
  onClick(wxEVT_CHECKBOX, IDC_TABPROXY_CHECK_LAN_PROXY, "OnBnClickedCheckProxyManualConfig");
  onClick(wxEVT_CHECKBOX, IDC_TABPROXY_CHECK_AUTOCONFIG, "OnBnClickedCheckProxyAutoconfig");
  onClick(wxEVT_CHECKBOX, IDC_TABPROXY_CHECK_BYPASS_LOCAL, "OnBnClickedCheckProxyBypassForLocalAddresses");
  // This box can change other fields as well, so it goes through the rules instead of the plain
  // onClick path.
  Bind(
      wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnSameForAllClicked(); }, IDC_TABPROXY_SAME_FOR_ALL);

  // The page starts as a Linux page with a default form. This comes after SetSizer because
  // ShowControlsFor fits the scrolled area to its sizer.
  ShowControlsFor(true);
  CTabProxyForm empty;
  FormToControls(empty);
}

// ---- form <-> controls ----

CTabProxyForm CTabProxy::GetForm() const {
  CTabProxyForm form;
  // Stays at "none" when no visible mode button is on, which is the case while m_noMode is
  // checked, as that button is not in kRadioModes.
  form.mode = kTabProxyModeNone;
  for (int mode = kTabProxyModeDirect; mode <= kTabProxyModeAutoConfig; ++mode) {
    auto* radio = dynamic_cast<wxRadioButton*>(FindControl(kRadioModes[mode]));
    if (radio != nullptr && radio->GetValue()) form.mode = mode;
  }
  auto* v5 = dynamic_cast<wxRadioButton*>(FindControl(IDC_TABPROXY_SOCKS_V5));
  // One bool stands for the pair of buttons: false means V4, also when the V5 button is not found.
  form.socksV5 = v5 != nullptr && v5->GetValue();
  for (const CheckControl& c : kCheckControls) form.*c.member = GetCheckState(c.id) > 0;
  for (const ProxyTextControl& t : kProxyTextControls) form.*t.member = GetControlText(t.id);
  return form;
}

// The reverse of GetForm. Handlers call it on a form they have just read, so it has to write back
// every field that GetForm reads.
void CTabProxy::FormToControls(const CTabProxyForm& form) {
  if (form.mode >= kTabProxyModeDirect && form.mode <= kTabProxyModeAutoConfig) {
    if (auto* radio = dynamic_cast<wxRadioButton*>(FindControl(kRadioModes[form.mode]))) radio->SetValue(true);
  } else if (m_noMode != nullptr) {
    // Checking the hidden button switches off the four visible ones, since they share a group.
    // GetForm then reads the mode back as "none" and not as one of the four.
    m_noMode->SetValue(true);
  }
  const int socks = form.socksV5 ? IDC_TABPROXY_SOCKS_V5 : IDC_TABPROXY_SOCKS_V4;
  if (auto* radio = dynamic_cast<wxRadioButton*>(FindControl(socks))) radio->SetValue(true);
  for (const CheckControl& c : kCheckControls) SetCheckState(c.id, form.*c.member);
  // ChangeValue: filling the edits is not an edit (and the input filters
  // leave a stored value as it is stored).
  for (const ProxyTextControl& t : kProxyTextControls) SetControlText(t.id, form.*t.member);
}

// ---- load and store ----

bool CTabProxy::IsLinuxPage() const { return GetObjectType() == CONFIG_TYPE_TERMINAL_LINUX; }

void CTabProxy::ShowControlsFor(bool linuxTerminal) {
  for (int id : CTabProxyRules::PageControls()) {
    if (wxWindow* control = FindControl(id)) control->Show(CTabProxyRules::IsShown(id, linuxTerminal));
  }
  // Showing the other set changes the height of the content, so the scrollable size is worked out
  // again before the page is laid out.
  m_area->FitInside();
  Layout();
}

// The direction is used only for the trace line. Any entry other than Linux brings up the Windows
// check boxes.
void CTabProxy::BeforeEntry(TabEntry entry, const CConfigurationTerminal& terminal, int direction) {
  LogIf(Logger(), LOG_LEVEL_TRACE, "TermCanDisplayConfig=%s", TabYesNo(IsTabEditable(direction, terminal.GetStatus())));
  ShowControlsFor(entry == TabEntry::Linux);
}

std::string CTabProxy::CheckValues(int* controlId) const {
  // A page that cannot be edited is not checked: the result is an empty text and controlId is left
  // as it was.
  if (!IsEditable()) return std::string();
  return CTabProxyRules::CheckPorts(GetForm(), controlId, m_linux);
}

// ---- handlers ----

void CTabProxy::OnHttpChanged() {
  CTabProxyForm form = GetForm();
  // Without "same for all" the other servers keep their own text and only the enabling and the
  // notice follow. Writing the form back raises no text events, so this does not call itself
  // again.
  if (form.sameForAll) {
    CTabProxyRules::OnHttpChanged(form);
    FormToControls(form);
  }
  EnableControls("ProxyHTTP");
}

// Runs both when the box is ticked and when it is cleared; the rules see the new state in
// form.sameForAll, as the control has already changed.
void CTabProxy::OnSameForAllClicked() {
  CTabProxyForm form = GetForm();
  CTabProxyRules::OnSameForAllClicked(form);
  FormToControls(form);
  EnableControls("ProxyHTTP");
}

// The name goes to the trace only; the change is reported without one.
void CTabProxy::EnableControls(const char* controlName) {
  CLogger* log = Logger();
  LogIf(log, LOG_LEVEL_TRACE, "CTabProxy::EnableControls(%s) IsChangeNotityEnable=%d", controlName ? controlName : "",
        IsChangeNotifyEnable());
  UpdateControlStates();
  NotifyConfigChanged(nullptr);
}

void CTabProxy::UpdateControlStates() {
  // Enabling depends on what is chosen on the page, so the controls are read afresh each time and
  // no earlier form is kept.
  const CTabProxyForm form = GetForm();
  for (const auto& [id, enabled] : CTabProxyRules::Enabling(form, IsLinuxPage(), IsEditable() != 0)) {
    if (wxWindow* control = FindControl(id)) control->Enable(enabled);
  }
}
