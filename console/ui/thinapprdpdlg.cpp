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

enum {
  IDC_TITLE = 1209,
  IDC_GROUP = 1035,
  IDC_HOST = 1212,
  IDC_USER = 1218,
  IDC_DOMAIN = 1020,
  IDC_REPEATER = 1021,
  IDC_APPLICATION = 1383,
  IDC_WORKDIR = 1374,
  IDC_CONSOLE = 1061,
  IDC_LEGACY = 1054,
  IDC_DISPLAY = 1215,
  IDC_RESOLUTION = 1214,
  IDC_WIDTH = 1475,
  IDC_X = 1476,
  IDC_HEIGHT = 1477,
  IDC_COLOURS = 1217,
  IDC_SOUND = 1422,
  IDC_USB = 1423,
  IDC_AUTOSTART = 1070,
  IDC_ALWAYS_UP = 1074,
  IDC_POWER_OFF = 1583,
  IDC_REBOOT = 1584,
  IDC_GRAB = 1552,
  IDC_NO_CLIPBOARD = 1635,
  IDC_CERT_IGNORE = 1636,
  IDC_FONTS = 1637,
  IDC_SMARTCARD = 1424,
  IDC_NO_BAR = 1632,
  IDC_H264_GROUP = 1694,
  IDC_H264_OFF = 1691,
  IDC_H264_420 = 1692,
  IDC_H264_444 = 1693,
};

}  // namespace

CThinAppRDPDlg::CThinAppRDPDlg(const IAppUniqueIdList* list, int row, CConfigurationTerminal* terminal,
                               wxWindow* parent)
    : CThinAppDlgBase(parent, Label(895), wxDEFAULT_DIALOG_STYLE), m_pList(list), m_nRow(row), m_pTerminal(terminal) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* name = MakeGrid();
  auto* title = MakeEdit(IDC_TITLE);
  title->SetToolTip(wxString::FromUTF8(Label(775)));
  AddRow(name, 1338, title);
  auto* folder = MakeEdit(IDC_GROUP);
  folder->SetToolTip(wxString::FromUTF8(Label(887)));
  AddRow(name, 1180, folder);
  top->Add(name, 0, wxEXPAND | wxALL, 8);

  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  auto* right = new wxBoxSizer(wxVERTICAL);
  auto* connection = AddGroup(left, 1340);
  AddRow(connection, 1344, MakeEdit(IDC_HOST));
  AddRow(connection, 1345, MakeEdit(IDC_USER));
  AddRow(connection, 1308, MakeEdit(IDC_DOMAIN));
  AddRow(connection, 1309, MakeEdit(IDC_REPEATER));
  auto* appearance = AddGroup(left, 1346);
  m_cbDisplay = new CComboBoxDisplayScreen(this, IDC_DISPLAY);
  AddRow(appearance, 1354, m_cbDisplay);
  m_cbResolution = new CComboBoxResolution(this, IDC_RESOLUTION);
  AddRow(appearance, 1348, m_cbResolution);
  appearance->AddSpacer(0);
  auto* size = new wxBoxSizer(wxHORIZONTAL);
  size->Add(MakeEdit(IDC_WIDTH, 60));
  size->Add(new wxStaticText(this, IDC_X, "x"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
  size->Add(MakeEdit(IDC_HEIGHT, 60));
  appearance->Add(size);
  m_cbColours = new CComboBoxColourDepth(this, IDC_COLOURS);
  AddRow(appearance, 1347, m_cbColours);
  auto* h264 = new wxStaticBoxSizer(new wxStaticBox(this, IDC_H264_GROUP, "H264"), wxHORIZONTAL);
  h264->Add(new wxRadioButton(this, IDC_H264_OFF, "radio", wxDefaultPosition, wxDefaultSize, wxRB_GROUP), 0, wxALL, 3);
  h264->Add(new wxRadioButton(this, IDC_H264_420, "AVC420"), 0, wxALL, 3);
  h264->Add(new wxRadioButton(this, IDC_H264_444, "AVC444"), 0, wxALL, 3);
  left->Add(h264, 0, wxEXPAND | wxALL, 4);
  auto* server = AddGroup(left, 1350);
  AddRow(server, 1351, MakeEdit(IDC_APPLICATION));
  AddRow(server, 1352, MakeEdit(IDC_WORKDIR));
  auto* flags = new wxBoxSizer(wxVERTICAL);
  for (int id : {IDC_CONSOLE, IDC_LEGACY, IDC_NO_CLIPBOARD, IDC_CERT_IGNORE, IDC_FONTS, IDC_NO_BAR})
    flags->Add(new wxCheckBox(this, id, "check"), 0, wxALL, 3);
  right->Add(flags, 0, wxEXPAND | wxALL, 4);
  AddChecks(right, 1377, {IDC_SOUND, IDC_USB, IDC_SMARTCARD, IDC_GRAB});
  AddChecks(right, 1353, {IDC_AUTOSTART, IDC_ALWAYS_UP, IDC_POWER_OFF, IDC_REBOOT});
  columns->Add(left, 1, wxEXPAND);
  columns->Add(right, 0, wxEXPAND);
  top->Add(columns, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxALL, 4);
  SetSizer(top);

  for (int id : {IDC_TITLE, IDC_HOST})
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { UpdateControls(); }, id);
  Bind(
      wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateControls(); }, IDC_RESOLUTION);
  Bind(
      wxEVT_CHECKBOX,
      [this](wxCommandEvent&) {
        m_cbColours->Fill(m_cbColours->GetValue(), 1, Checked(IDC_LEGACY));
        UpdateControls();
      },
      IDC_LEGACY);
  Bind(wxEVT_INIT_DIALOG, &CThinAppRDPDlg::OnInit, this);
}

bool CThinAppRDPDlg::SetFileAndParse(std::string& error, const std::string& connectionFile) {
  m_strConnectionFile = connectionFile;
  return CThinAppRDPRules::ParseCommandLine(*this, m_pTerminal, error);
}

std::vector<std::pair<int, std::string*>> CThinAppRDPDlg::TextBindings() {
  return {{IDC_TITLE, &m_strLinkName},  {IDC_GROUP, &m_strGroup},         {IDC_HOST, &m_strHost},
          {IDC_USER, &m_strUser},       {IDC_DOMAIN, &m_strDomain},       {IDC_APPLICATION, &m_strApplication},
          {IDC_WORKDIR, &m_strWorkDir}, {IDC_REPEATER, &m_strVNCRepeater}};
}

std::vector<std::pair<int, int*>> CThinAppRDPDlg::FlagBindings() {
  return {{IDC_CONSOLE, &m_bConsole},
          {IDC_LEGACY, &m_bLegacy},
          {IDC_SOUND, &m_bSound},
          {IDC_USB, &m_bUSB},
          {IDC_AUTOSTART, &m_bAutostart},
          {IDC_ALWAYS_UP, &m_bAlwaysUp},
          {IDC_POWER_OFF, &m_bPowerOff},
          {IDC_REBOOT, &m_bReboot},
          {IDC_GRAB, &m_bKeyboardGrab},
          {IDC_NO_CLIPBOARD, &m_bDisableClipboard},
          {IDC_CERT_IGNORE, &m_bIgnoreCertificates},
          {IDC_FONTS, &m_bClearTypeFonts},
          {IDC_SMARTCARD, &m_bSmartcard},
          {IDC_NO_BAR, &m_bNoConnectionBar}};
}

void CThinAppRDPDlg::OnInit(wxInitDialogEvent&) {
  SetItemLabels(RdpCaptionRows());
  SetText(IDC_H264_GROUP, "H264");
  SetText(IDC_H264_420, "AVC420");
  SetText(IDC_H264_444, "AVC444");
  if (m_bConsole) m_bLegacy = 1;
  m_cbDisplay->ResetContent();
  m_cbDisplay->Fill(m_strDisplayScreen);
  m_cbResolution->Fill(m_strResolution, 1);
  m_cbColours->Fill(m_strColourDepth, 1, 1);
  SetChecked(IDC_H264_OFF, m_nH264 != 420 && m_nH264 != 444);
  SetChecked(IDC_H264_420, m_nH264 == 420);
  SetChecked(IDC_H264_444, m_nH264 == 444);
  if (!m_bNewMenu) {
    ShowItem(IDC_POWER_OFF, false);
    ShowItem(IDC_REBOOT, false);
  }
  PutFields();
  SetText(IDC_WIDTH, std::to_string(m_nWidth));
  SetText(IDC_HEIGHT, std::to_string(m_nHeight));
  UpdateControls();
  Fit();
}

void CThinAppRDPDlg::TakeControls() {
  TakeFields();
  m_nH264 = Checked(IDC_H264_420) ? 420 : Checked(IDC_H264_444) ? 444 : 0;
}

void CThinAppRDPDlg::UpdateControls() {
  TakeControls();
  // The Remmina-only fields (folder, keyboard grab, VNC repeater) stay
  // hidden: the client type is always the RDP client.
  for (int id : {1180, int(IDC_GROUP), int(IDC_GRAB), 1309, int(IDC_REPEATER)}) ShowItem(id, false);
  // The certificate check can be turned off where the client has one.
  ShowItem(IDC_CERT_IGNORE, m_strClient != "rdesktop");
  ShowItem(IDC_LEGACY, !m_bNewMenu);
  ShowItem(IDC_SOUND, !m_bNewMenu);
  EnableItem(IDC_CONSOLE, m_bNewMenu || m_bLegacy);
  const bool custom = m_cbResolution->IsCustomizedSelected();
  for (int id : {IDC_WIDTH, IDC_X, IDC_HEIGHT}) ShowItem(id, custom);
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
  int width = 0, height = 0;
  if (auto refusal = CheckThinAppSize(Text(IDC_WIDTH), Text(IDC_HEIGHT), width, height)) {
    Message(*refusal);
    return;
  }
  m_nWidth = width;
  m_nHeight = height;
  m_strDisplayScreen = m_cbDisplay->GetValue();
  m_strResolution = m_cbResolution->GetValue();
  m_strColourDepth = m_cbColours->GetValue();
  CThinAppRDPBuild build;
  std::string error;
  const std::string newName = m_pTerminal ? m_pTerminal->GetNewConfFileName() : std::string("confile1");
  if (!CThinAppRDPRules::BuildCommandLine(*this, build, error, newName) ||
      (m_pTerminal && !CThinAppRDPRules::WriteProfile(*m_pTerminal, *this, build, error))) {
    Message(ThinAppError(error, language));
    return;
  }
  m_strCommandLine = build.commandLine;
  if (!build.profileTerminalPath.empty()) m_strProfileTerminalPath = build.profileTerminalPath;
  EndDialog(IDOK);
}
