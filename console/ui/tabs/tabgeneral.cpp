/*
 * Builds the controls of a terminal's general settings page, moves values between them and a
 * CTabGeneralForm, and reports what the user changes. CreateControls must run first, because the
 * rest looks controls up by id or uses the pointers it sets. On a load the terminal kind decides
 * which controls show, FormToControls fills them silently, and AfterFormShown keeps the terminal's
 * facts for later enabling. A user's change runs through EnableControls, which recomputes the
 * control states and then notifies; typed text is filtered first, against the previous text kept
 * in m_editTexts.
 */
#include "console/ui/tabs/tabgeneral.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <functional>

#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"

namespace {

// CreateControls binds OnEditText to these ids; an edit missing here would be neither filtered nor
// reported when typed in.
constexpr int kEditIds[] = {IDC_GENERAL_HOSTNAME,    IDC_GENERAL_DOMAIN,     IDC_GENERAL_VNC_PASSWORD,
                            IDC_GENERAL_SSH_PORT,    IDC_GENERAL_NTP_SERVER, IDC_GENERAL_SNMP_COMMUNITY,
                            IDC_GENERAL_STARTUP_URL, IDC_GENERAL_SERVER_URL};

constexpr int kCheckIds[] = {IDC_GENERAL_WEBCAM_MICRO,         IDC_GENERAL_HDMI_SOUND,
                             IDC_GENERAL_HIDE_HARBIXLITE,      IDC_GENERAL_DISABLE_HARBIXLITE_KEYS,
                             IDC_GENERAL_DISABLE_OPTICAL_DISK, IDC_GENERAL_DISABLE_USB_DISK};

constexpr int kRadioIds[] = {IDC_GENERAL_MOUSE_PS2,      IDC_GENERAL_MOUSE_USB,     IDC_GENERAL_MOUSE_2BUTTONS,
                             IDC_GENERAL_MOUSE_3BUTTONS, IDC_GENERAL_KIOSK_NOTHING, IDC_GENERAL_KIOSK_SHUTDOWN,
                             IDC_GENERAL_KIOSK_RESTART};

// The control names the page's change lines give.
const char* ControlName(int id) {
  switch (id) {
    case IDC_GENERAL_HOSTNAME: return "EditHostName";
    case IDC_GENERAL_DOMAIN: return "EditDomain";
    case IDC_GENERAL_VNC_PASSWORD: return "EditVNCPassword";
    case IDC_GENERAL_SSH_PORT: return "EditSSHPort";
    case IDC_GENERAL_NTP_SERVER: return "EditNTPServer";
    case IDC_GENERAL_SNMP_COMMUNITY: return "EditSNMPCommunity";
    case IDC_GENERAL_STARTUP_URL: return "EditStartupURL";
    case IDC_GENERAL_SERVER_URL: return "EditServerURL";
    case IDC_GENERAL_KEYMAP: return "ComboKeymap";
    case IDC_GENERAL_LANGUAGE: return "ComboLanguage";
    case IDC_GENERAL_TIMEZONE: return "ComboTimeZone";
    default: return "Button";
  }
}

wxTextCtrl* AsEdit(wxWindow* w) { return dynamic_cast<wxTextCtrl*>(w); }

// A group box with a sizer for its controls; the controls are children of
// the box.
wxStaticBoxSizer* Group(wxWindow* parent, int id) {
  // WindowId brings ids the toolkit cannot take into range: 32837 is above 32767 and becomes 2837.
  // Smaller ids pass unchanged.
  auto* box = new wxStaticBox(parent, CTabGeneral::WindowId(id), wxString());
  return new wxStaticBoxSizer(box, wxVERTICAL);
}

// Label and control rows inside a group (or the page), the controls taking
// the width left.
wxFlexGridSizer* Rows() {
  auto* rows = new wxFlexGridSizer(2, wxSize(8, 6));
  rows->AddGrowableCol(1, 1);
  return rows;
}

// Adds exactly two cells, which keeps labels and controls in step in the two-column grid of Rows.
// The label id is used as it is, so it has to be one that WindowId would leave unchanged.
void AddRow(wxFlexGridSizer* rows, wxWindow* parent, int labelId, wxWindow* control) {
  rows->Add(new wxStaticText(parent, labelId, wxString()), 0, wxALIGN_CENTER_VERTICAL);
  rows->Add(control, 1, wxEXPAND);
}

wxTextCtrl* Edit(wxWindow* parent, int id, long style = 0) {
  return new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxSize(160, -1), style);
}

// A group box at the bottom of `column` holding label and control rows;
// `fill` makes the rows, their controls children of the box.
void AddRowsGroup(wxSizer* column, wxWindow* parent, int groupId, int gap,
                  const std::function<void(wxWindow* box, wxFlexGridSizer* rows)>& fill) {
  wxStaticBoxSizer* group = Group(parent, groupId);
  wxFlexGridSizer* rows = Rows();
  // Called at once, before this function returns, so the callback may capture the caller's locals
  // by reference, as the loop over OneEditGroup does.
  fill(group->GetStaticBox(), rows);
  group->Add(rows, 0, wxEXPAND | wxALL, 4);
  column->Add(group, 0, wxEXPAND | wxBOTTOM, gap);
}

// A group box at the bottom of `column` holding two check boxes, one under
// the other.
void AddCheckPairGroup(wxSizer* column, wxWindow* parent, int groupId, int first, int second, int gap) {
  wxStaticBoxSizer* group = Group(parent, groupId);
  wxWindow* box = group->GetStaticBox();
  group->Add(new wxCheckBox(box, first, wxString()), 0, wxALL, 4);
  // No top border: the 4 pixels under the first box already separate the two, and wxALL would
  // double that to 8.
  group->Add(new wxCheckBox(box, second, wxString()), 0, wxLEFT | wxRIGHT | wxBOTTOM, 4);
  column->Add(group, 0, wxEXPAND | wxBOTTOM, gap);
}

}  // namespace

CTabGeneral::CTabGeneral() = default;

CTabGeneral::~CTabGeneral() = default;

// Works in a fixed order: windows and sizers, captions, event bindings, then the first values.
// Captions are placed by looking a control up by id, so the windows must exist by then.
void CTabGeneral::CreateControls() {
  // The controls sit in an area that scrolls when the container gives the
  // page less room than it needs.
  m_area = CreateScrolledArea();
  wxScrolledWindow* area = m_area;

  auto* page = new wxBoxSizer(wxVERTICAL);
  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  auto* right = new wxBoxSizer(wxVERTICAL);
  const int gap = 6;

  // ---- left column: identity, keyboard, language, time zone, mouse, audio ----
  AddRowsGroup(left, area, IDC_GENERAL_FQDN_GROUP, gap, [](wxWindow* box, wxFlexGridSizer* rows) {
    AddRow(rows, box, IDC_GENERAL_HOSTNAME_LABEL, Edit(box, IDC_GENERAL_HOSTNAME));
    AddRow(rows, box, IDC_GENERAL_DOMAIN_LABEL, Edit(box, IDC_GENERAL_DOMAIN));
  });
  AddRowsGroup(left, area, IDC_GENERAL_KEYBOARD_GROUP, gap, [this](wxWindow* box, wxFlexGridSizer* rows) {
    // m_keymap doubles as the sign that the page has controls: HasControls, GetForm and
    // UpdateControlStates test it. GetForm then also uses m_language and m_timeZones, so nothing
    // may read the form between this line and the creation of those two.
    m_keymap = new CComboBoxKeymap(box, IDC_GENERAL_KEYMAP, true);
    AddRow(rows, box, IDC_GENERAL_KEYMAP_LABEL, m_keymap);
  });
  AddRowsGroup(left, area, IDC_GENERAL_LANGUAGE_GROUP, gap, [this](wxWindow* box, wxFlexGridSizer* rows) {
    m_language = new CComboBoxTermLang(box, IDC_GENERAL_LANGUAGE, true);
    AddRow(rows, box, IDC_GENERAL_LANGUAGE_LABEL, m_language);
  });
  AddRowsGroup(left, area, IDC_GENERAL_TIMEZONE_GROUP, gap, [this](wxWindow* box, wxFlexGridSizer* rows) {
    m_timeZones = new CComboBoxTimeZones(box, IDC_GENERAL_TIMEZONE);
    AddRow(rows, box, IDC_GENERAL_TIMEZONE_LABEL, m_timeZones);
  });

  wxStaticBoxSizer* mouse = Group(area, IDC_GENERAL_MOUSE_GROUP);
  wxWindow* box = mouse->GetStaticBox();
  auto* rows = new wxFlexGridSizer(3, wxSize(12, 6));
  rows->Add(new wxStaticText(box, WindowId(IDC_GENERAL_MOUSE_CONNECTION_LABEL), wxString()), 0,
            wxALIGN_CENTER_VERTICAL);
  rows->Add(new wxRadioButton(box, IDC_GENERAL_MOUSE_PS2, "PS/2", wxDefaultPosition, wxDefaultSize, wxRB_GROUP));
  rows->Add(new wxRadioButton(box, IDC_GENERAL_MOUSE_USB, "USB"));
  rows->Add(new wxStaticText(box, WindowId(IDC_GENERAL_MOUSE_BUTTONS_LABEL), wxString()), 0, wxALIGN_CENTER_VERTICAL);
  // wxRB_GROUP starts a second group. Without it the four mouse buttons would exclude one another,
  // and picking a button count would clear the PS/2 or USB choice.
  rows->Add(new wxRadioButton(box, IDC_GENERAL_MOUSE_2BUTTONS, "2", wxDefaultPosition, wxDefaultSize, wxRB_GROUP));
  rows->Add(new wxRadioButton(box, IDC_GENERAL_MOUSE_3BUTTONS, "3"));
  mouse->Add(rows, 0, wxALL, 4);
  left->Add(mouse, 0, wxEXPAND | wxBOTTOM, gap);

  AddCheckPairGroup(left, area, IDC_GENERAL_AUDIO_GROUP, IDC_GENERAL_WEBCAM_MICRO, IDC_GENERAL_HDMI_SOUND, gap);

  // ---- right column: remote control, ports and servers, options ----
  wxStaticBoxSizer* remote = Group(area, IDC_GENERAL_REMOTE_GROUP);
  box = remote->GetStaticBox();
  auto* vnc = new wxBoxSizer(wxHORIZONTAL);
  vnc->Add(new wxStaticText(box, IDC_GENERAL_VNC_PASSWORD_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  vnc->Add(Edit(box, IDC_GENERAL_VNC_PASSWORD, wxTE_PASSWORD), 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  vnc->Add(new wxButton(box, IDC_GENERAL_SHOW_VNC_PASSWORD, wxString()), 0, wxALIGN_CENTER_VERTICAL);
  remote->Add(vnc, 0, wxEXPAND | wxALL, 4);
  right->Add(remote, 0, wxEXPAND | wxBOTTOM, gap);

  struct OneEditGroup {
    int group, label, edit;
  };
  for (const OneEditGroup& g :
       {OneEditGroup{IDC_GENERAL_SCAN_PORT_GROUP, IDC_GENERAL_SSH_PORT_LABEL, IDC_GENERAL_SSH_PORT},
        OneEditGroup{IDC_GENERAL_NTP_GROUP, IDC_GENERAL_NTP_SERVER_LABEL, IDC_GENERAL_NTP_SERVER},
        OneEditGroup{IDC_GENERAL_SNMP_GROUP, IDC_GENERAL_SNMP_COMMUNITY_LABEL, IDC_GENERAL_SNMP_COMMUNITY}}) {
    AddRowsGroup(right, area, g.group, gap, [&g](wxWindow* groupBox, wxFlexGridSizer* groupRows) {
      AddRow(groupRows, groupBox, g.label, Edit(groupBox, g.edit));
    });
  }

  AddCheckPairGroup(right, area, IDC_GENERAL_HARBIXLITE_GROUP, IDC_GENERAL_HIDE_HARBIXLITE,
                    IDC_GENERAL_DISABLE_HARBIXLITE_KEYS, gap);

  // The kiosk action's three buttons side by side.
  wxStaticBoxSizer* kiosk = Group(area, IDC_GENERAL_KIOSK_GROUP);
  box = kiosk->GetStaticBox();
  // Created first, with wxRB_GROUP, so that the three visible buttons, which lack that style, join
  // its group; checking it then clears them. It is in no sizer and so takes no room.
  m_kioskNone = new wxRadioButton(box, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  m_kioskNone->Hide();
  auto* actions = new wxBoxSizer(wxHORIZONTAL);
  actions->Add(new wxRadioButton(box, IDC_GENERAL_KIOSK_NOTHING, wxString()), 0, wxRIGHT, 16);
  actions->Add(new wxRadioButton(box, IDC_GENERAL_KIOSK_SHUTDOWN, wxString()), 0, wxRIGHT, 16);
  actions->Add(new wxRadioButton(box, IDC_GENERAL_KIOSK_RESTART, wxString()), 0);
  kiosk->Add(actions, 0, wxALL, 4);
  right->Add(kiosk, 0, wxEXPAND | wxBOTTOM, gap);

  AddCheckPairGroup(right, area, IDC_GENERAL_DISK_GROUP, IDC_GENERAL_DISABLE_OPTICAL_DISK, IDC_GENERAL_DISABLE_USB_DISK,
                    gap);

  columns->Add(left, 1, wxEXPAND | wxRIGHT, 2 * gap);
  columns->Add(right, 1, wxEXPAND);
  page->Add(columns, 0, wxEXPAND | wxALL, 2 * gap);

  // ---- below: the two URLs ----
  rows = Rows();
  // `rows` now names a new grid; the mouse grid it held before belongs to its group's sizer. These
  // rows sit directly on the area and span both columns.
  AddRow(rows, area, IDC_GENERAL_STARTUP_URL_LABEL, Edit(area, IDC_GENERAL_STARTUP_URL));
  AddRow(rows, area, IDC_GENERAL_SERVER_URL_LABEL, Edit(area, IDC_GENERAL_SERVER_URL));
  page->Add(rows, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 2 * gap);
  m_area->SetSizer(page);

  const std::vector<DialogItemLabel>& labels = CTabGeneralRules::CaptionRows();
  SetDialogItemLabels(
      [this](int id, const std::string& text) {
        // FindPageControl lets caption rows use page ids above 32767. A row with no control on the
        // page is skipped, and SetLabelText shows an ampersand as a plain character, not as a
        // mnemonic mark.
        if (auto* control = dynamic_cast<wxControl*>(FindPageControl(id)))
          control->SetLabelText(wxString::FromUTF8(text));
      },
      labels.data(), static_cast<int>(labels.size()));

  for (int id : kEditIds) Bind(wxEVT_TEXT, &CTabGeneral::OnEditText, this, id);
  for (int id : kCheckIds)
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableControls("Button"); }, id);
  for (int id : kRadioIds)
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableControls("Button"); }, id);
  for (int id : {IDC_GENERAL_KEYMAP, IDC_GENERAL_LANGUAGE, IDC_GENERAL_TIMEZONE}) {
    Bind(
        wxEVT_CHOICE, [this, id](wxCommandEvent&) { EnableControls(ControlName(id)); }, id);
  }
  Bind(wxEVT_BUTTON, &CTabGeneral::OnShowPassword, this, IDC_GENERAL_SHOW_VNC_PASSWORD);

  ResetAllValues();
  Relayout();
}

// Hidden controls take no room in a sizer, so after a show or hide the scroll range and the
// positions are stale. FitInside sets the virtual size from the sizer, which decides whether
// scroll bars are needed; the two Layout calls then place the area's contents and the area itself.
void CTabGeneral::Relayout() {
  m_area->FitInside();
  m_area->Layout();
  Layout();
}

// A page without a fleet tree answers false, so the password button stays hidden until a tree is
// set and a terminal is entered again.
bool CTabGeneral::IsAdministrator() const {
  return GetTreeGroupTerm() != nullptr && GetTreeGroupTerm()->IsAdministrator();
}

// Ids with no control are skipped. Nothing is laid out here; the caller runs Relayout once after
// its last change.
void CTabGeneral::ShowControls(const std::vector<int>& ids, bool show) {
  for (int id : ids) {
    if (wxWindow* control = FindPageControl(id)) control->Show(show);
  }
}

void CTabGeneral::ShowTerminalKind(bool isLinux) {
  // The Show button is set after the list, so its stricter condition, Linux and administrator, has
  // the last word even if the list names it too.
  ShowControls(GetTabGeneralLinuxOnlyControls(), isLinux);
  // The VNC password is shown in clear to an administrator only.
  if (wxWindow* show = FindControl(IDC_GENERAL_SHOW_VNC_PASSWORD)) show->Show(isLinux && IsAdministrator());
  Relayout();
}

// ---- load and store ----

void CTabGeneral::BeforeEntry(TabEntry entry, const CConfigurationTerminal& /*terminal*/, int /*direction*/) {
  ShowTerminalKind(entry == TabEntry::Linux);
}

void CTabGeneral::AfterFormShown(const CTabGeneralForm& /*form*/, const CConfigurationTerminal& terminal) {
  // Kept in a member because UpdateControlStates needs these facts again at later changes by the
  // user.
  m_facts = GetTabGeneralFacts(terminal);
  ShowControls(GetTabGeneralMouseControls(), m_facts.mouseOptions);
  Relayout();
}

std::string CTabGeneral::CheckValues(int* controlId) const {
  // A page that cannot be edited has nothing to check: the result is empty and *controlId stays
  // untouched.
  if (!IsEditable()) return std::string();
  return CTabGeneralRules::Check(GetLoadedForm(), GetForm(), controlId);
}

void CTabGeneral::SetEditText(int id, const std::string& text) {
  SetControlText(id, text);  // no change event
  // Records the text as the control holds it, read back after the set. Without this the filter
  // would compare the next typed character with the text of the terminal shown before.
  if (wxTextCtrl* edit = AsEdit(FindControl(id))) m_editTexts[id] = edit->GetValue().ToStdWstring();
}

void CTabGeneral::FormToControls(const CTabGeneralForm& f) {
  SetEditText(IDC_GENERAL_HOSTNAME, f.hostName);
  SetEditText(IDC_GENERAL_DOMAIN, f.domain);
  SetEditText(IDC_GENERAL_VNC_PASSWORD, f.vncPassword);
  SetEditText(IDC_GENERAL_SSH_PORT, f.sshPort);
  SetEditText(IDC_GENERAL_NTP_SERVER, f.ntpServer);
  SetEditText(IDC_GENERAL_SNMP_COMMUNITY, f.snmpCommunity);
  SetEditText(IDC_GENERAL_STARTUP_URL, f.startupUrl);
  SetEditText(IDC_GENERAL_SERVER_URL, f.serverUrl);

  // Emptied in every case, so that rows of the previous terminal do not survive a form whose lists
  // are not filled.
  m_keymap->ResetContent();
  m_language->ResetContent();
  m_timeZones->ResetContent();
  if (f.listsFilled) {
    m_keymap->Fill();
    m_keymap->SelectValue(f.keymap);
    // On a Windows terminal the language and time zone lists stay empty; the keymap alone is
    // offered.
    if (m_linux) {
      m_language->Fill();
      m_language->SelectValue(f.language);
      // Unlike the other two lists, this one gets its rows from the form, which is why GetForm
      // copies them back out.
      m_timeZones->Fill(f.timeZones);
      m_timeZones->SelectName(f.timeZone.c_str());
    }
  }

  // Checking one button clears its partner through the radio group, and SetValue raises no event.
  // The result of AsRadio is used untested, so the controls must exist.
  AsRadio(FindControl(f.mousePs2 ? IDC_GENERAL_MOUSE_PS2 : IDC_GENERAL_MOUSE_USB))->SetValue(true);
  AsRadio(FindControl(f.mouseTwoButtons ? IDC_GENERAL_MOUSE_2BUTTONS : IDC_GENERAL_MOUSE_3BUTTONS))->SetValue(true);
  switch (f.kiosk) {
    case kKioskNothing: AsRadio(FindControl(IDC_GENERAL_KIOSK_NOTHING))->SetValue(true); break;
    case kKioskShutdown: AsRadio(FindControl(IDC_GENERAL_KIOSK_SHUTDOWN))->SetValue(true); break;
    case kKioskRestart: AsRadio(FindControl(IDC_GENERAL_KIOSK_RESTART))->SetValue(true); break;
    // A kiosk value outside the three shows no visible choice. GetForm then finds none of the
    // three checked and returns kKioskUnchecked, whatever the value was.
    default: m_kioskNone->SetValue(true); break;
  }

  SetCheckState(IDC_GENERAL_WEBCAM_MICRO, f.webcamMicro);
  SetCheckState(IDC_GENERAL_HDMI_SOUND, f.hdmiSound);
  SetCheckState(IDC_GENERAL_HIDE_HARBIXLITE, f.hideHarbixLite);
  SetCheckState(IDC_GENERAL_DISABLE_HARBIXLITE_KEYS, f.disableHarbixLiteKeys);
  SetCheckState(IDC_GENERAL_DISABLE_OPTICAL_DISK, f.disableOpticalDisk);
  SetCheckState(IDC_GENERAL_DISABLE_USB_DISK, f.disableUsbDisk);
}

CTabGeneralForm CTabGeneral::GetForm() const {
  CTabGeneralForm f;
  if (m_keymap == nullptr) return f;
  f.hostName = GetControlText(IDC_GENERAL_HOSTNAME);
  f.domain = GetControlText(IDC_GENERAL_DOMAIN);
  f.vncPassword = GetControlText(IDC_GENERAL_VNC_PASSWORD);
  f.sshPort = GetControlText(IDC_GENERAL_SSH_PORT);
  f.ntpServer = GetControlText(IDC_GENERAL_NTP_SERVER);
  f.snmpCommunity = GetControlText(IDC_GENERAL_SNMP_COMMUNITY);
  f.startupUrl = GetControlText(IDC_GENERAL_STARTUP_URL);
  f.serverUrl = GetControlText(IDC_GENERAL_SERVER_URL);

  // The keymap list stands for all three, as FormToControls fills it for both terminal kinds while
  // the others stay empty on Windows.
  f.listsFilled = m_keymap->GetEntryCount() > 0;
  f.keymap = m_keymap->GetValue();
  f.language = m_language->GetValue();
  for (int i = 0, n = m_timeZones->GetEntryCount(); i < n; ++i) f.timeZones.push_back(m_timeZones->GetLBText(i));
  f.timeZone = static_cast<const IComboList*>(m_timeZones)->GetSelectedText();

  auto checked = [this](int id) {
    const wxRadioButton* radio = AsRadio(FindControl(id));
    return radio != nullptr && radio->GetValue();
  };
  // One button of each pair tells enough: PS/2 unchecked reads as USB, two buttons unchecked as
  // three.
  f.mousePs2 = checked(IDC_GENERAL_MOUSE_PS2);
  f.mouseTwoButtons = checked(IDC_GENERAL_MOUSE_2BUTTONS);
  f.kiosk = checked(IDC_GENERAL_KIOSK_NOTHING)    ? kKioskNothing
            : checked(IDC_GENERAL_KIOSK_SHUTDOWN) ? kKioskShutdown
            : checked(IDC_GENERAL_KIOSK_RESTART)  ? kKioskRestart
                                                  : kKioskUnchecked;

  // A state counts as checked when it is positive; zero and negative results read as false.
  f.webcamMicro = GetCheckState(IDC_GENERAL_WEBCAM_MICRO) > 0;
  f.hdmiSound = GetCheckState(IDC_GENERAL_HDMI_SOUND) > 0;
  f.hideHarbixLite = GetCheckState(IDC_GENERAL_HIDE_HARBIXLITE) > 0;
  f.disableHarbixLiteKeys = GetCheckState(IDC_GENERAL_DISABLE_HARBIXLITE_KEYS) > 0;
  f.disableOpticalDisk = GetCheckState(IDC_GENERAL_DISABLE_OPTICAL_DISK) > 0;
  f.disableUsbDisk = GetCheckState(IDC_GENERAL_DISABLE_USB_DISK) > 0;
  return f;
}

// ---- enabling and change handlers ----

void CTabGeneral::EnableControls(const char* /*controlName*/) {
  // States first, so that whoever is notified finds the controls already in line with the new
  // value.
  UpdateControlStates();
  NotifyConfigChanged(nullptr);
}

void CTabGeneral::UpdateControlStates() {
  if (m_keymap == nullptr) return;
  // The area stays enabled, so that a greyed page still scrolls; its
  // controls keep their own states.
  m_area->Enable(true);
  // The states are worked out afresh from the whole form, so no handler needs to know which
  // controls depend on its own.
  for (const auto& [id, enabled] :
       CTabGeneralRules::Enabling(m_facts, GetForm(), IsEditable() != 0, IsAdministrator())) {
    if (wxWindow* control = FindPageControl(id)) control->Enable(enabled);
  }
}

void CTabGeneral::OnEditText(wxCommandEvent& event) {
  // Copied now, because the event object is gone when the deferred code runs.
  const int id = event.GetId();
  // The caret has its place once the edit has taken the typed text in.
  CallAfter([this, id] {
    auto* edit = AsEdit(FindControl(id));
    if (edit == nullptr) return;
    const auto filter = [id](const std::wstring& before, const std::wstring& after, long caret,
                             EditFilterResult* result) {
      return CTabGeneralRules::FilterTyped(id, before, after, caret, result);
    };
    // An edit with no recorded text yet gets an empty one from operator[]. When FilterTypedEdit
    // returns false, neither new states nor a notification follow.
    if (FilterTypedEdit(*edit, m_editTexts[id], filter)) EnableControls(ControlName(id));
  });
}

// Tests the same two conditions that make the button visible. The text comes from the control, so
// a password typed but not stored yet is what appears.
void CTabGeneral::OnShowPassword(wxCommandEvent& /*event*/) {
  // Nothing is logged: the box is the only place the password appears.
  if (!m_linux || !IsAdministrator()) return;
  const std::string password = GetControlText(IDC_GENERAL_VNC_PASSWORD);
  const std::string caption = wxTheApp != nullptr ? wxTheApp->GetAppDisplayName().utf8_string() : std::string();
  if (m_message) {
    m_message(password, caption);
  } else {
    wxMessageBox(wxString::FromUTF8(password), wxString::FromUTF8(caption), wxOK, this);
  }
}
