/*
 * Edits one remote-desktop application whose values are a base class of the dialog, so the rules
 * work on the dialog object. SetFileAndParse fills the members first, OnInit shows them, and the
 * bound changes run UpdateControls, which reads the controls back before it shows or enables
 * items. OnOK checks title and sizes, builds the command line and, given a terminal, has the
 * profile written; the new command line is stored only if nothing failed. Other members change
 * during editing, so they count only after IDOK.
 */
#include "console/ui/thinapprdpdlg.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"

namespace {

// Ids need to be unique within one dialog only: 1377 is the percent field of the ICA editor and a
// group box here.
enum {
  IDC_RDP_TITLE = 1209,
  IDC_RDP_GROUP = 1035,
  IDC_RDP_HOST = 1212,
  IDC_RDP_USER = 1218,
  IDC_RDP_DOMAIN = 1020,
  IDC_RDP_REPEATER = 1021,
  IDC_RDP_APPLICATION = 1383,
  IDC_RDP_WORKDIR = 1374,
  IDC_RDP_CONSOLE = 1061,
  IDC_RDP_LEGACY = 1054,
  IDC_RDP_DISPLAY = 1215,
  IDC_RDP_RESOLUTION = 1214,
  IDC_RDP_WIDTH = 1475,
  IDC_RDP_X = 1476,
  IDC_RDP_HEIGHT = 1477,
  IDC_RDP_COLOURS = 1217,
  IDC_RDP_SOUND = 1422,
  IDC_RDP_USB = 1423,
  IDC_RDP_AUTOSTART = 1070,
  IDC_RDP_ALWAYS_UP = 1074,
  IDC_RDP_POWER_OFF = 1583,
  IDC_RDP_REBOOT = 1584,
  IDC_RDP_GRAB = 1552,
  IDC_RDP_NO_CLIPBOARD = 1635,
  IDC_RDP_CERT_IGNORE = 1636,
  IDC_RDP_FONTS = 1637,
  IDC_RDP_SMARTCARD = 1424,
  IDC_RDP_NO_BAR = 1632,
  IDC_RDP_H264_GROUP = 1694,
  IDC_RDP_H264_OFF = 1691,
  IDC_RDP_H264_420 = 1692,
  IDC_RDP_H264_444 = 1693,
};

}  // namespace

CThinAppRDPDlg::CThinAppRDPDlg(const IAppUniqueIdList* list, int row, CConfigurationTerminal* terminal,
                               wxWindow* parent)
    : CThinAppDlgBase(parent, Label(895), wxDEFAULT_DIALOG_STYLE), m_pList(list), m_nRow(row), m_pTerminal(terminal) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* name = MakeGrid();
  auto* title = MakeEdit(IDC_RDP_TITLE);
  title->SetToolTip(wxString::FromUTF8(Label(775)));
  AddRow(name, 1338, title);
  auto* folder = MakeEdit(IDC_RDP_GROUP);
  folder->SetToolTip(wxString::FromUTF8(Label(887)));
  AddRow(name, 1180, folder);
  top->Add(name, 0, wxEXPAND | wxALL, 8);

  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  auto* right = new wxBoxSizer(wxVERTICAL);
  auto* connection = AddGroup(left, 1340);
  AddRow(connection, 1344, MakeEdit(IDC_RDP_HOST));
  AddRow(connection, 1345, MakeEdit(IDC_RDP_USER));
  AddRow(connection, 1308, MakeEdit(IDC_RDP_DOMAIN));
  AddRow(connection, 1309, MakeEdit(IDC_RDP_REPEATER));
  auto* appearance = AddGroup(left, 1346);
  m_cbDisplay = new CComboBoxDisplayScreen(this, IDC_RDP_DISPLAY);
  AddRow(appearance, 1354, m_cbDisplay);
  m_cbResolution = new CComboBoxResolution(this, IDC_RDP_RESOLUTION);
  AddRow(appearance, 1348, m_cbResolution);
  appearance->AddSpacer(0);
  auto* size = new wxBoxSizer(wxHORIZONTAL);
  size->Add(MakeEdit(IDC_RDP_WIDTH, 60));
  size->Add(new wxStaticText(this, IDC_RDP_X, "x"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
  size->Add(MakeEdit(IDC_RDP_HEIGHT, 60));
  appearance->Add(size);
  m_cbColours = new CComboBoxColourDepth(this, IDC_RDP_COLOURS);
  AddRow(appearance, 1347, m_cbColours);
  auto* h264 = new wxStaticBoxSizer(new wxStaticBox(this, IDC_RDP_H264_GROUP, "H264"), wxHORIZONTAL);
  h264->Add(new wxRadioButton(this, IDC_RDP_H264_OFF, "radio", wxDefaultPosition, wxDefaultSize, wxRB_GROUP), 0, wxALL,
            3);
  h264->Add(new wxRadioButton(this, IDC_RDP_H264_420, "AVC420"), 0, wxALL, 3);
  h264->Add(new wxRadioButton(this, IDC_RDP_H264_444, "AVC444"), 0, wxALL, 3);
  left->Add(h264, 0, wxEXPAND | wxALL, 4);
  auto* server = AddGroup(left, 1350);
  AddRow(server, 1351, MakeEdit(IDC_RDP_APPLICATION));
  AddRow(server, 1352, MakeEdit(IDC_RDP_WORKDIR));
  auto* flags = new wxBoxSizer(wxVERTICAL);
  for (int id :
       {IDC_RDP_CONSOLE, IDC_RDP_LEGACY, IDC_RDP_NO_CLIPBOARD, IDC_RDP_CERT_IGNORE, IDC_RDP_FONTS, IDC_RDP_NO_BAR})
    flags->Add(new wxCheckBox(this, id, "check"), 0, wxALL, 3);
  right->Add(flags, 0, wxEXPAND | wxALL, 4);
  AddChecks(right, 1377, {IDC_RDP_SOUND, IDC_RDP_USB, IDC_RDP_SMARTCARD, IDC_RDP_GRAB});
  AddChecks(right, 1353, {IDC_RDP_AUTOSTART, IDC_RDP_ALWAYS_UP, IDC_RDP_POWER_OFF, IDC_RDP_REBOOT});
  columns->Add(left, 1, wxEXPAND);
  columns->Add(right, 0, wxEXPAND);
  top->Add(columns, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxALL, 4);
  SetSizer(top);

  // Title and host are the two texts OkEnabled is given, so the other edits need no handler; OnOK
  // reads them.
  for (int id : {IDC_RDP_TITLE, IDC_RDP_HOST})
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { UpdateControls(); }, id);
  Bind(
      wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateControls(); }, IDC_RDP_RESOLUTION);
  Bind(
      wxEVT_CHECKBOX,
      [this](wxCommandEvent&) {
        // The list depends on the legacy flag. GetValue runs before Fill changes the box, which
        // hands the chosen depth over to the new list.
        m_cbColours->Fill(m_cbColours->GetValue(), 1, Checked(IDC_RDP_LEGACY));
        UpdateControls();
      },
      IDC_RDP_LEGACY);
  Bind(wxEVT_INIT_DIALOG, &CThinAppRDPDlg::OnInit, this);
}

bool CThinAppRDPDlg::SetFileAndParse(std::string& error, const std::string& connectionFile) {
  // Stored first, as the parser is given the dialog's values and no separate name. The terminal is
  // passed on as it is, null included.
  m_strConnectionFile = connectionFile;
  return CThinAppRDPRules::ParseCommandLine(*this, m_pTerminal, error);
}

std::vector<std::pair<int, std::string*>> CThinAppRDPDlg::TextBindings() {
  // The H264 mode, the sizes and the combo box values are not bound; they need a conversion or a
  // check and are moved by hand in OnInit, TakeControls and OnOK.
  return {{IDC_RDP_TITLE, &m_strLinkName},  {IDC_RDP_GROUP, &m_strGroup},
          {IDC_RDP_HOST, &m_strHost},       {IDC_RDP_USER, &m_strUser},
          {IDC_RDP_DOMAIN, &m_strDomain},   {IDC_RDP_APPLICATION, &m_strApplication},
          {IDC_RDP_WORKDIR, &m_strWorkDir}, {IDC_RDP_REPEATER, &m_strVNCRepeater}};
}

std::vector<std::pair<int, int*>> CThinAppRDPDlg::FlagBindings() {
  return {{IDC_RDP_CONSOLE, &m_bConsole},
          {IDC_RDP_LEGACY, &m_bLegacy},
          {IDC_RDP_SOUND, &m_bSound},
          {IDC_RDP_USB, &m_bUSB},
          {IDC_RDP_AUTOSTART, &m_bAutostart},
          {IDC_RDP_ALWAYS_UP, &m_bAlwaysUp},
          {IDC_RDP_POWER_OFF, &m_bPowerOff},
          {IDC_RDP_REBOOT, &m_bReboot},
          {IDC_RDP_GRAB, &m_bKeyboardGrab},
          {IDC_RDP_NO_CLIPBOARD, &m_bDisableClipboard},
          {IDC_RDP_CERT_IGNORE, &m_bIgnoreCertificates},
          {IDC_RDP_FONTS, &m_bClearTypeFonts},
          {IDC_RDP_SMARTCARD, &m_bSmartcard},
          {IDC_RDP_NO_BAR, &m_bNoConnectionBar}};
}

void CThinAppRDPDlg::OnInit(wxInitDialogEvent&) {
  SetItemLabels(RdpCaptionRows());
  SetText(IDC_RDP_H264_GROUP, "H264");
  SetText(IDC_RDP_H264_420, "AVC420");
  SetText(IDC_RDP_H264_444, "AVC444");
  // In the old menu the console box is enabled only with legacy on. A stored console flag with
  // legacy 0 would sit in a disabled box, so legacy is raised to 1 before the colour list and the
  // boxes are filled from it.
  if (m_bConsole) m_bLegacy = 1;
  m_cbDisplay->ResetContent();
  m_cbDisplay->Fill(m_strDisplayScreen);
  m_cbResolution->Fill(m_strResolution, 1);
  m_cbColours->Fill(m_strColourDepth, 1, 1);
  // A value other than 420 and 444 selects off, and TakeControls then stores it as 0.
  SetChecked(IDC_RDP_H264_OFF, m_nH264 != 420 && m_nH264 != 444);
  SetChecked(IDC_RDP_H264_420, m_nH264 == 420);
  SetChecked(IDC_RDP_H264_444, m_nH264 == 444);
  if (!m_bNewMenu) {
    ShowItem(IDC_RDP_POWER_OFF, false);
    ShowItem(IDC_RDP_REBOOT, false);
  }
  // Must precede UpdateControls, which would otherwise read blank controls into the members.
  PutFields();
  SetText(IDC_RDP_WIDTH, std::to_string(m_nWidth));
  SetText(IDC_RDP_HEIGHT, std::to_string(m_nHeight));
  UpdateControls();
  Fit();
}

void CThinAppRDPDlg::TakeControls() {
  TakeFields();
  m_nH264 = Checked(IDC_RDP_H264_420) ? 420 : Checked(IDC_RDP_H264_444) ? 444 : 0;
}

void CThinAppRDPDlg::UpdateControls() {
  TakeControls();
  // The Remmina-only fields (folder, keyboard grab, VNC repeater) stay
  // hidden: the client type is always the RDP client.
  for (int id : {1180, int(IDC_RDP_GROUP), int(IDC_RDP_GRAB), 1309, int(IDC_RDP_REPEATER)}) ShowItem(id, false);
  // The certificate check can be turned off where the client has one.
  ShowItem(IDC_RDP_CERT_IGNORE, m_strClient != "rdesktop");
  // The old menu shows legacy and sound and ties the console box to legacy; the new one hides both
  // and leaves the console box open. Hidden boxes keep their check marks, which TakeFields still
  // reads.
  ShowItem(IDC_RDP_LEGACY, !m_bNewMenu);
  ShowItem(IDC_RDP_SOUND, !m_bNewMenu);
  EnableItem(IDC_RDP_CONSOLE, m_bNewMenu || m_bLegacy);
  const bool custom = m_cbResolution->IsCustomizedSelected();
  for (int id : {IDC_RDP_WIDTH, IDC_RDP_X, IDC_RDP_HEIGHT}) ShowItem(id, custom);
  EnableOk(CThinAppRDPRules::OkEnabled(m_strLinkName, m_strHost));
  Layout();
}

void CThinAppRDPDlg::OnOK() {
  TakeControls();
  if (!CThinAppRDPRules::OkEnabled(m_strLinkName, m_strHost)) return;
  const WORD language = GetInterfaceLanguage();
  if (auto bad = CheckThinAppTitle(m_strLinkName, m_pList, m_nRow, language)) {
    Message(*bad);
    return;
  }
  // Locals take the numbers, so a refused size leaves the members as they were.
  int width = 0, height = 0;
  if (auto refusal = CheckThinAppSize(Text(IDC_RDP_WIDTH), Text(IDC_RDP_HEIGHT), width, height)) {
    Message(*refusal);
    return;
  }
  m_nWidth = width;
  m_nHeight = height;
  // The combo box values are not in the bindings and reach the members only here, ahead of the
  // build that needs them.
  m_strDisplayScreen = m_cbDisplay->GetValue();
  m_strResolution = m_cbResolution->GetValue();
  m_strColourDepth = m_cbColours->GetValue();
  CThinAppRDPBuild build;
  std::string error;
  // Without a terminal the command line is still built, with a fixed name in place of a fresh one
  // from the terminal, and no profile is written.
  const std::string newName = m_pTerminal ? m_pTerminal->GetNewConfFileName() : std::string("confile1");
  // The order matters: BuildCommandLine fills the build object and WriteProfile works from it. The
  // condition stops at the first failure and skips the profile when there is no terminal.
  if (!CThinAppRDPRules::BuildCommandLine(*this, build, error, newName) ||
      (m_pTerminal && !CThinAppRDPRules::WriteProfile(*m_pTerminal, *this, build, error))) {
    Message(ThinAppError(error, language));
    return;
  }
  // Reached only when nothing failed, so a failed OK keeps the old command line. An empty profile
  // path leaves the stored one in place.
  m_strCommandLine = build.commandLine;
  if (!build.profileTerminalPath.empty()) m_strProfileTerminalPath = build.profileTerminalPath;
  EndDialog(IDOK);
}
