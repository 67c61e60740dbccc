/*
 * Shows a Linux terminal's FreeRDP arguments both as options and as raw text, next to the
 * Systancia connection settings. The two views are kept in step through m_args, the whole text,
 * and m_extra, the part without an option. Typing in the argument edit runs ParseFreerdpParam,
 * which sets the options; changing an option runs EnableControls, which works the options into
 * m_args and shows the result. Each direction writes the other view without raising events, so
 * neither sets off the other. GetForm and FormToControls carry the values of both groups to and
 * from the form.
 */
#include "console/ui/tabs/tabrds.h"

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
#include "console/ui/tabs/tabedits.h"
#include "console/ui/treectrlgroupterm.h"

namespace {

// A control and the name its handler reports when the control changes.
struct Click {
  int id;
  const char* name;
};
// These boxes share one handler, which goes straight to EnableControls, whether the box is a
// FreeRDP option or a Systancia setting.
constexpr Click kChecks[] = {
    {IDC_RDS_CLIPBOARD, "CheckClipboard"},
    {IDC_RDS_FONTS, "CheckFonts"},
    {IDC_RDS_DRIVES, "CheckFreerdpDriveUsb"},
    {IDC_RDS_SMARTCARD, "CheckFreerdpSmartcard"},
    {IDC_RDS_SOUND, "CheckSound"},
    {IDC_RDS_NO_BAR, "OnBnClickedCheckNoconnectionbar"},
    {IDC_SYST_SSL, "OnBnClickedCheckSystSsl"},
    {IDC_SYST_INSECURE, "OnBnClickedCheckSystForceInsecure"},
};
constexpr Click kRadios[] = {
    {IDC_RDS_H264_OFF, "RadioH264Deactivated"},
    {IDC_RDS_H264_420, "RadioH264Avc420"},
    {IDC_RDS_H264_444, "RadioH264Avc444"},
    {IDC_SYST_TYPE_LAST, "OnBnClickedRadioSystContypeLastUsed"},
    {IDC_SYST_TYPE_TS, "OnBnClickedRadioSystContypeTsDesktop"},
    {IDC_SYST_TYPE_VIRTUAL, "OnBnClickedRadioSystContypeVirtualDesktop"},
    {IDC_SYST_TYPE_PROGRAM, "OnBnClickedRadioSystContypeStartProgram"},
};
// The serial and argument edits are not listed here, because each needs its own handler: one
// filters what is typed, the other sets the options.
constexpr Click kSystanciaEdits[] = {
    {IDC_SYST_SERVER, "OnEnChangeEditSystServerAddress"}, {IDC_SYST_PORT, "OnEnChangeEditSystServerPort"},
    {IDC_SYST_PATH, "OnEnChangeEditSystPathUri"},         {IDC_SYST_USER, "OnEnChangeEditSystUsername"},
    {IDC_SYST_PASSWORD, "OnEnChangeEditSystPassword"},    {IDC_SYST_DOMAIN, "OnEnChangeEditSystDomain"},
};
// The position is the value of CTabRDSForm::connection, so the order must not change: 0 is
// IDC_SYST_TYPE_LAST and 3 is IDC_SYST_TYPE_PROGRAM.
constexpr int kConnectionIds[] = {IDC_SYST_TYPE_LAST, IDC_SYST_TYPE_TS, IDC_SYST_TYPE_VIRTUAL, IDC_SYST_TYPE_PROGRAM};

}  // namespace

CTabRDS::CTabRDS() = default;
CTabRDS::~CTabRDS() = default;

void CTabRDS::CreateControls() {
  // GetForm, HasControls and UpdateControlStates take a null m_area to mean that the page has no
  // controls yet.
  m_area = CreateScrolledArea();
  wxWindow* area = m_area;
  const int gap = 6;

  // ---- FreeRDP ----
  auto* rdp = new wxStaticBoxSizer(new wxStaticBox(area, IDC_RDS_GROUP, wxString()), wxVERTICAL);
  wxWindow* rdpBox = rdp->GetStaticBox();
  auto* redirection = new wxStaticBoxSizer(new wxStaticBox(rdpBox, IDC_RDS_REDIRECTION, wxString()), wxVERTICAL);
  wxWindow* redirBox = redirection->GetStaticBox();
  auto* checks = new wxFlexGridSizer(3, wxSize(16, 4));
  // "Smartcard" is given as fixed text, while the boxes in the loop start empty and get their text
  // from the caption rows further down.
  checks->Add(new wxCheckBox(redirBox, IDC_RDS_SMARTCARD, "Smartcard"));
  for (int id : {IDC_RDS_CLIPBOARD, IDC_RDS_DRIVES, IDC_RDS_FONTS, IDC_RDS_SOUND, IDC_RDS_NO_BAR})
    checks->Add(new wxCheckBox(redirBox, id, wxString()));
  redirection->Add(checks, 0, wxALL, 4);
  auto* h264 = new wxBoxSizer(wxHORIZONTAL);
  h264->Add(new wxStaticText(redirBox, IDC_RDS_H264_LABEL, "H264"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
  // Starts the H264 group. It needs no hidden button as the connection types do, because "off" is
  // a choice of its own and stands for any value other than 420 and 444.
  h264->Add(new wxRadioButton(redirBox, IDC_RDS_H264_OFF, wxString(), wxDefaultPosition, wxDefaultSize, wxRB_GROUP), 0,
            wxRIGHT, 12);
  h264->Add(new wxRadioButton(redirBox, IDC_RDS_H264_420, "AVC420"), 0, wxRIGHT, 12);
  h264->Add(new wxRadioButton(redirBox, IDC_RDS_H264_444, "AVC444"));
  redirection->Add(h264, 0, wxALL, 4);
  auto* serial = new wxBoxSizer(wxHORIZONTAL);
  serial->Add(new wxStaticText(redirBox, IDC_RDS_SERIAL_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  serial->Add(new wxTextCtrl(redirBox, IDC_RDS_SERIAL, wxString(), wxDefaultPosition, wxSize(200, -1)));
  redirection->Add(serial, 0, wxALL, 4);
  rdp->Add(redirection, 0, wxEXPAND | wxALL, 4);
  rdp->Add(new wxStaticText(rdpBox, IDC_RDS_ARGS_LABEL, wxString()), 0, wxLEFT | wxRIGHT | wxTOP, 4);
  rdp->Add(new wxTextCtrl(rdpBox, IDC_RDS_ARGS, wxString(), wxDefaultPosition, wxSize(520, -1)), 0, wxEXPAND | wxALL,
           4);

  // ---- Systancia AppliDis ----
  auto* syst = new wxStaticBoxSizer(new wxStaticBox(area, IDC_SYST_GROUP, "Systancia"), wxVERTICAL);
  wxWindow* systBox = syst->GetStaticBox();
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 4));
  grid->AddGrowableCol(1, 1);
  // Label and edit of each grid line, in the order they appear on screen.
  const std::pair<int, int> rows[] = {
      {IDC_SYST_SERVER_LABEL, IDC_SYST_SERVER},     {IDC_SYST_PORT_LABEL, IDC_SYST_PORT},
      {IDC_SYST_PATH_LABEL, IDC_SYST_PATH},         {IDC_SYST_USER_LABEL, IDC_SYST_USER},
      {IDC_SYST_PASSWORD_LABEL, IDC_SYST_PASSWORD}, {IDC_SYST_DOMAIN_LABEL, IDC_SYST_DOMAIN}};
  for (const auto& [label, edit] : rows) {
    grid->Add(new wxStaticText(systBox, label, wxString()), 0, wxALIGN_CENTER_VERTICAL);
    // The password is masked: it is never shown on screen.
    grid->Add(new wxTextCtrl(systBox, edit, wxString(), wxDefaultPosition, wxSize(260, -1),
                             edit == IDC_SYST_PASSWORD ? wxTE_PASSWORD : 0),
              1, wxEXPAND);
  }
  auto* type = new wxStaticBoxSizer(new wxStaticBox(systBox, IDC_SYST_TYPE_GROUP, wxString()), wxVERTICAL);
  bool first = true;
  for (int id : kConnectionIds) {
    // Only the first button carries wxRB_GROUP; the others join its group by being made after it.
    type->Add(new wxRadioButton(type->GetStaticBox(), id, wxString(), wxDefaultPosition, wxDefaultSize,
                                first ? wxRB_GROUP : 0),
              0, wxALL, 2);
    first = false;
  }
  // Made straight after the four connection buttons, and so in their group. Checking it is how the
  // page shows that none of the four is chosen, since a radio group cannot simply be emptied on
  // every platform.
  m_noConnection = new wxRadioButton(type->GetStaticBox(), wxID_ANY, wxString());
  m_noConnection->Hide();
  auto* right = new wxBoxSizer(wxVERTICAL);
  right->Add(type, 0, wxEXPAND | wxBOTTOM, 4);
  right->Add(new wxCheckBox(systBox, IDC_SYST_SSL, "SSL"), 0, wxALL, 2);
  right->Add(new wxCheckBox(systBox, IDC_SYST_INSECURE, wxString()), 0, wxALL, 2);
  auto* systRow = new wxBoxSizer(wxHORIZONTAL);
  systRow->Add(grid, 1, wxEXPAND | wxALL, 4);
  systRow->Add(right, 0, wxALL, 4);
  syst->Add(systRow, 0, wxEXPAND);

  auto* page = new wxBoxSizer(wxVERTICAL);
  page->Add(rdp, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  page->Add(syst, 0, wxEXPAND | wxALL, 2 * gap);
  m_area->SetSizer(page);

  const WORD language = GetInterfaceLanguage();
  for (const DialogItemLabel& row : CTabRDSRules::CaptionRows()) {
    if (auto* control = dynamic_cast<wxControl*>(FindControl(row.controlId)))
      // "&" marks the mnemonic, as in "User &name".
      control->SetLabel(wxString::FromUTF8(GetLabelText(language, 0, row.labelId)));
  }

  for (const Click& c : kChecks) {
    // Copied out of the loop variable so that the handler holds the pointer itself and no
    // reference to something that ends with the loop.
    const char* name = c.name;
    Bind(
        wxEVT_CHECKBOX, [this, name](wxCommandEvent&) { EnableControls(name); }, c.id);
  }
  for (const Click& c : kRadios) {
    const char* name = c.name;
    Bind(
        wxEVT_RADIOBUTTON, [this, name](wxCommandEvent&) { EnableControls(name); }, c.id);
  }
  for (const Click& c : kSystanciaEdits) {
    const char* name = c.name;
    Bind(
        wxEVT_TEXT, [this, name](wxCommandEvent&) { OnSystanciaText(name); }, c.id);
  }
  // The serial text is handled after the event is over, because the filter may rewrite the edit.
  // The argument text below is only read, so it is handled at once.
  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { CallAfter([this] { OnSerialText(); }); }, IDC_RDS_SERIAL);
  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { OnArgumentsText(); }, IDC_RDS_ARGS);

  // These come last because they work on the finished page: the values and enabled states need the
  // controls, and the layout needs the captions, whose lengths depend on the language.
  ResetAllValues();
  UpdateControlStates();
  RelayoutArea(m_area);
}

// ---- the two views of the arguments ----

std::string CTabRDS::BuildFreerdpParam() const { return ::BuildFreerdpParam(GetForm().freerdp); }

// Sets the option controls and m_extra from a text. It leaves m_args and the argument edit alone,
// so each caller has to keep those in step with the text it passes.
void CTabRDS::ParseFreerdpParam(const std::string& text) {
  // The leading :: picks the free function; without it the name would mean this method.
  const CFreerdpOptions o = ::ParseFreerdpParam(text);
  SetCheckState(IDC_RDS_SMARTCARD, o.smartcard);
  SetCheckState(IDC_RDS_CLIPBOARD, o.clipboard);
  SetCheckState(IDC_RDS_DRIVES, o.drives);
  SetCheckState(IDC_RDS_FONTS, o.fonts);
  SetCheckState(IDC_RDS_SOUND, o.sound);
  SetCheckState(IDC_RDS_NO_BAR, o.noConnectionBar);
  // Any value other than 420 or 444 selects "off".
  AsRadio(FindControl(o.h264 == 420   ? IDC_RDS_H264_420
                      : o.h264 == 444 ? IDC_RDS_H264_444
                                      : IDC_RDS_H264_OFF))
      ->SetValue(true);
  SetControlText(IDC_RDS_SERIAL, o.serial);
  // The next typed change is compared with this text, so it has to follow whenever the program
  // fills the serial edit. If it kept the old text, the filter would take the loaded value for
  // something typed.
  m_serialText = wxString::FromUTF8(o.serial).ToStdWstring();
  m_extra = o.extra;
}

void CTabRDS::OnArgumentsText() {
  // Typing in the argument text sets the options; the text stays as typed.
  m_args = GetControlText(IDC_RDS_ARGS);
  // Also refreshes m_extra, so that a later option change starts from the options and remaining
  // arguments of the text just typed.
  ParseFreerdpParam(m_args);
  // Reports directly instead of through EnableControls, which would apply the options to the text
  // again and rewrite the edit under the typist's cursor.
  if (IsChangeNotifyEnable() != 0) NotifyConfigChanged("EditRdpCommandLineArguments");
}

void CTabRDS::OnSerialText() {
  auto* edit = dynamic_cast<wxTextCtrl*>(FindControl(IDC_RDS_SERIAL));
  if (edit == nullptr) return;
  // When the filter returns false, nothing further happens: the argument text stays as it is and
  // no change is reported.
  if (!FilterTypedEdit(*edit, m_serialText,
                       [](const std::wstring& before, const std::wstring& after, long caret, EditFilterResult* result) {
                         return CTabRDSRules::FilterTyped(IDC_RDS_SERIAL, before, after, caret, result);
                       }))
    return;
  EnableControls("EnChangeEditSerial");
}

void CTabRDS::OnSystanciaText(const char* name) {
  // Filling the edits is no change: loads use ChangeValue.
  EnableControls(name);
}

// ---- form <-> controls ----

CTabRDSForm CTabRDS::GetForm() const {
  CTabRDSForm f;
  // Before CreateControls there is nothing to read, so the caller gets a default form.
  if (m_area == nullptr) return f;
  auto radio = [this](int id) {
    const wxRadioButton* r = AsRadio(FindControl(id));
    return r != nullptr && r->GetValue();
  };
  f.freerdp.smartcard = GetCheckState(IDC_RDS_SMARTCARD) > 0;
  f.freerdp.clipboard = GetCheckState(IDC_RDS_CLIPBOARD) > 0;
  f.freerdp.drives = GetCheckState(IDC_RDS_DRIVES) > 0;
  f.freerdp.fonts = GetCheckState(IDC_RDS_FONTS) > 0;
  f.freerdp.sound = GetCheckState(IDC_RDS_SOUND) > 0;
  f.freerdp.noConnectionBar = GetCheckState(IDC_RDS_NO_BAR) > 0;
  // The reverse of the choice in ParseFreerdpParam: 420 or 444 when that button is on, otherwise
  // 0.
  f.freerdp.h264 = radio(IDC_RDS_H264_420) ? 420 : radio(IDC_RDS_H264_444) ? 444 : 0;
  f.freerdp.serial = GetControlText(IDC_RDS_SERIAL);
  // The remaining arguments have no control of their own, so they come from the member and not
  // from the page.
  f.freerdp.extra = m_extra;
  f.args = m_args;
  f.server = GetControlText(IDC_SYST_SERVER);
  f.port = GetControlText(IDC_SYST_PORT);
  f.path = GetControlText(IDC_SYST_PATH);
  f.user = GetControlText(IDC_SYST_USER);
  f.password = GetControlText(IDC_SYST_PASSWORD);
  f.domain = GetControlText(IDC_SYST_DOMAIN);
  // Stays -1 while the hidden button is on. With the TS desktop button on, the loop stops matching
  // after i = 1 and the result is 1.
  f.connection = -1;
  for (int i = 0; i < 4; ++i) {
    if (radio(kConnectionIds[i])) f.connection = i;
  }
  f.ssl = GetCheckState(IDC_SYST_SSL) > 0;
  f.forceInsecure = GetCheckState(IDC_SYST_INSECURE) > 0;
  return f;
}

void CTabRDS::FormToControls(const CTabRDSForm& f) {
  // The argument text as stored: the options show what it says.
  ParseFreerdpParam(f.args);
  m_args = f.args;
  // Sets the edit without a text event. Otherwise OnArgumentsText would replace m_args with what
  // the edit returns, which may be shorter than the stored text.
  SetControlText(IDC_RDS_ARGS, f.args);
  SetControlText(IDC_SYST_SERVER, f.server);
  SetControlText(IDC_SYST_PORT, f.port);
  SetControlText(IDC_SYST_PATH, f.path);
  SetControlText(IDC_SYST_USER, f.user);
  SetControlText(IDC_SYST_PASSWORD, f.password);
  SetControlText(IDC_SYST_DOMAIN, f.domain);
  // 0 to 3 index kConnectionIds; any other value, such as the -1 from GetForm, checks the hidden
  // button and so clears the four visible ones.
  if (f.connection >= 0 && f.connection <= 3)
    AsRadio(FindControl(kConnectionIds[f.connection]))->SetValue(true);
  else
    m_noConnection->SetValue(true);
  SetCheckState(IDC_SYST_SSL, f.ssl);
  SetCheckState(IDC_SYST_INSECURE, f.forceInsecure);
}

// ---- load and store ----

std::string CTabRDS::CheckValues(int* controlId) const {
  // The port is checked only where it can be edited, on an editable page of a Linux terminal.
  // Otherwise the result is an empty text and controlId is not set.
  if (!IsEditable() || !m_linux) return std::string();
  return CTabRDSRules::CheckPorts(GetForm(), controlId);
}

void CTabRDS::AfterFormShown(const CTabRDSForm&, const CConfigurationTerminal&) { RelayoutArea(m_area); }

// ---- enabling ----

bool CTabRDS::IsAdministrator() const { return GetTreeGroupTerm() != nullptr && GetTreeGroupTerm()->IsAdministrator(); }

void CTabRDS::UpdateControlStates() {
  if (m_area == nullptr) return;
  // A child of a disabled window takes no input whatever its own state, so the area has to be
  // enabled before the controls are set one by one.
  m_area->Enable(true);
  const bool editable = IsEditable() != 0 && m_linux;
  // The rules get the editable state and the administrator right separately, because some controls
  // need both.
  for (const auto& [id, enabled] : CTabRDSRules::Enabling(editable, IsAdministrator())) {
    if (wxWindow* control = FindControl(id)) control->Enable(enabled);
  }
  // Labels and boxes follow the editable state alone. The other controls are children of these
  // boxes, so disabling a box also disables what is inside it.
  for (int id : {IDC_RDS_GROUP, IDC_RDS_REDIRECTION, IDC_RDS_H264_LABEL, IDC_RDS_SERIAL_LABEL, IDC_RDS_ARGS_LABEL,
                 IDC_SYST_GROUP, IDC_SYST_SERVER_LABEL, IDC_SYST_PORT_LABEL, IDC_SYST_PATH_LABEL, IDC_SYST_USER_LABEL,
                 IDC_SYST_PASSWORD_LABEL, IDC_SYST_DOMAIN_LABEL, IDC_SYST_TYPE_GROUP}) {
    if (wxWindow* control = FindControl(id)) control->Enable(editable);
  }
}

void CTabRDS::EnableControls(const char* controlName) {
  // An option changed: the argument text follows (without a change event),
  // changed only where that option stands.
  if (IsChangeNotifyEnable() != 0) {
    // Starts from m_args and not from a text built anew, so arguments without an option keep their
    // place. GetForm supplies the options as they stand after the click. While notices are off,
    // during a load for instance, m_args stays untouched.
    m_args = ApplyFreerdpOptions(m_args, GetForm().freerdp);
    SetControlText(IDC_RDS_ARGS, m_args);
  }
  UpdateControlStates();
  // The notice comes last, when the argument text and the enabled states already match the change.
  NotifyConfigChanged(controlName);
}
