/*
 * Edits one ICA application in a dialog that has the values as a base class, so the rules work on
 * the dialog object itself. SetFileAndRead fills the members before the dialog opens, OnInit
 * copies them to the controls, and the bound changes run UpdateControls, which reads the controls
 * back and then shows, hides and enables items. OnOK checks sizes and title, writes the file and
 * ends the dialog. The members change while the user types, so a caller can rely on them only
 * after IDOK.
 */
#include "console/ui/thinappicadlg.h"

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
  IDC_HOST = 1212,
  IDC_RESOLUTION = 1214,
  IDC_COLOURS = 1217,
  IDC_USER = 1218,
  IDC_PASSWORD = 1189,
  IDC_DOMAIN = 1020,
  IDC_WIDTH = 1475,
  IDC_X = 1476,
  IDC_HEIGHT = 1477,
  IDC_PERCENT = 1377,
  IDC_PERCENT_SIGN = 1382,
  IDC_APPLICATION = 1383,
  IDC_WORKDIR = 1374,
  IDC_BROWSER1 = 1375,
  IDC_BROWSER2 = 1376,
  IDC_BROWSER3 = 1378,
  IDC_PUBLISHED = 1379,
  IDC_DIRECT = 1380,
  IDC_ON_SERVER = 1381,
  IDC_ENCRYPTION = 1500,
  IDC_AUTOSTART = 1060,
  IDC_ALWAYS_UP = 1066,
  IDC_SEAMLESS = 1398,
  IDC_SERIAL = 1072,
  IDC_POWER_OFF = 1583,
  IDC_REBOOT = 1584,
};

}  // namespace

CThinAppICADlg::CThinAppICADlg(const IAppUniqueIdList* list, int row, CConfigurationTerminal& terminal,
                               wxWindow* parent)
    : CThinAppDlgBase(parent, Label(773), wxDEFAULT_DIALOG_STYLE), m_pList(list), m_nRow(row), m_terminal(terminal) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* name = MakeGrid();
  auto* title = MakeEdit(IDC_TITLE);
  title->SetToolTip(wxString::FromUTF8(Label(775)));
  AddRow(name, 1338, title);
  top->Add(name, 0, wxEXPAND | wxALL, 8);

  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  auto* right = new wxBoxSizer(wxVERTICAL);
  auto* type = new wxStaticBoxSizer(new wxStaticBox(this, 1339, "group"), wxVERTICAL);
  // wxRB_GROUP opens the group and the next two buttons join it, so picking one clears the others.
  type->Add(new wxRadioButton(this, IDC_PUBLISHED, "radio", wxDefaultPosition, wxDefaultSize, wxRB_GROUP), 0, wxALL, 3);
  type->Add(new wxRadioButton(this, IDC_ON_SERVER, "radio"), 0, wxALL, 3);
  type->Add(new wxRadioButton(this, IDC_DIRECT, "radio"), 0, wxALL, 3);
  left->Add(type, 0, wxEXPAND | wxALL, 4);
  auto* connection = AddGroup(left, 1340);
  AddRow(connection, 1341, MakeEdit(IDC_BROWSER1));
  AddRow(connection, 1342, MakeEdit(IDC_BROWSER2));
  AddRow(connection, 1343, MakeEdit(IDC_BROWSER3));
  AddRow(connection, 1344, MakeEdit(IDC_HOST));
  AddRow(connection, 1345, MakeEdit(IDC_USER));
  AddRow(connection, 1263, MakeEdit(IDC_PASSWORD, 220, wxTE_PASSWORD));
  AddRow(connection, 1308, MakeEdit(IDC_DOMAIN));
  m_cbEncryption = new CComboBoxICAEncryption(this, IDC_ENCRYPTION);
  AddRow(connection, 1508, m_cbEncryption);

  auto* appearance = AddGroup(right, 1346);
  m_cbColours = new CComboBoxColourDepth(this, IDC_COLOURS);
  AddRow(appearance, 1347, m_cbColours);
  m_cbResolution = new CComboBoxResolution(this, IDC_RESOLUTION);
  AddRow(appearance, 1348, m_cbResolution);
  // An empty cell in the label column puts the size row under the resolution box; the grid has two
  // columns and fills them in order.
  appearance->AddSpacer(0);
  auto* size = new wxBoxSizer(wxHORIZONTAL);
  size->Add(MakeEdit(IDC_PERCENT, 50));
  size->Add(new wxStaticText(this, IDC_PERCENT_SIGN, "%"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
  size->Add(MakeEdit(IDC_WIDTH, 60));
  size->Add(new wxStaticText(this, IDC_X, "x"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
  size->Add(MakeEdit(IDC_HEIGHT, 60));
  appearance->Add(size);
  appearance->AddSpacer(0);
  appearance->Add(new wxCheckBox(this, IDC_SEAMLESS, "check"));
  appearance->AddSpacer(0);
  appearance->Add(new wxStaticText(this, 1349, "label"));
  auto* server = AddGroup(right, 1350);
  AddRow(server, 1351, MakeEdit(IDC_APPLICATION));
  AddRow(server, 1352, MakeEdit(IDC_WORKDIR));
  AddChecks(right, 1353, {IDC_AUTOSTART, IDC_ALWAYS_UP, IDC_SERIAL, IDC_POWER_OFF, IDC_REBOOT});
  columns->Add(left, 1, wxEXPAND);
  columns->Add(right, 1, wxEXPAND);
  top->Add(columns, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxALL, 4);
  SetSizer(top);

  for (int id : {IDC_TITLE, IDC_HOST, IDC_DOMAIN, IDC_BROWSER1, IDC_BROWSER2, IDC_BROWSER3, IDC_PERCENT,
                 IDC_APPLICATION, IDC_WORKDIR, IDC_USER, IDC_PASSWORD})
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { UpdateControls(); }, id);
  Bind(
      wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateControls(); }, IDC_RESOLUTION);
  Bind(
      wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateControls(); }, IDC_SEAMLESS);
  Bind(
      wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateControls(); }, IDC_DIRECT);
  Bind(
      wxEVT_RADIOBUTTON,
      [this](wxCommandEvent&) {
        // The first call takes the new type, the second the rewritten application text. A bare
        // name gets a leading '#': "notepad" becomes "#notepad" and an empty text "#", while
        // "/opt/app" and "#notepad" stay as they are.
        UpdateControls();
        const std::string name = Text(IDC_APPLICATION);
        if (name.find_first_of("/\\") == std::string::npos && name.rfind('#', 0) != 0)
          SetText(IDC_APPLICATION, "#" + name);
        UpdateControls();
      },
      IDC_ON_SERVER);
  Bind(
      wxEVT_RADIOBUTTON,
      [this](wxCommandEvent&) {
        UpdateControls();
        const std::string name = Text(IDC_APPLICATION);
        // Undoes the mark of the server type: one leading '#' goes, so "#notepad" becomes
        // "notepad"; a path stays.
        if (name.rfind('#', 0) == 0) SetText(IDC_APPLICATION, name.substr(1));
        UpdateControls();
      },
      IDC_PUBLISHED);
  Bind(wxEVT_INIT_DIALOG, &CThinAppICADlg::OnInit, this);
}

bool CThinAppICADlg::SetFileAndRead(std::string& error, const std::string& fileName) {
  // Stored first, because the reader gets the dialog's values and no separate name.
  m_strFileName = fileName;
  return CThinAppICARules::ReadIcaFile(*this, m_terminal, error);
}

std::vector<std::pair<int, std::string*>> CThinAppICADlg::TextBindings() {
  // Width, height and percent are numbers and are not bound; OnInit and OnOK convert them. The
  // type and the combo box values are handled apart too.
  return {{IDC_TITLE, &m_strTitle},           {IDC_HOST, &m_strHost},
          {IDC_USER, &m_strUserName},         {IDC_PASSWORD, &m_strPassword},
          {IDC_DOMAIN, &m_strDomain},         {IDC_APPLICATION, &m_strApplication},
          {IDC_WORKDIR, &m_strWorkDir},       {IDC_BROWSER1, &m_strHttpBrowser1},
          {IDC_BROWSER2, &m_strHttpBrowser2}, {IDC_BROWSER3, &m_strHttpBrowser3}};
}

std::vector<std::pair<int, int*>> CThinAppICADlg::FlagBindings() {
  return {{IDC_AUTOSTART, &m_bAutostart}, {IDC_ALWAYS_UP, &m_bAlwaysUp}, {IDC_SEAMLESS, &m_bSeamless},
          {IDC_SERIAL, &m_bSerial},       {IDC_POWER_OFF, &m_bPowerOff}, {IDC_REBOOT, &m_bReboot}};
}

void CThinAppICADlg::OnInit(wxInitDialogEvent&) {
  SetItemLabels(IcaCaptionRows());
  // The boxes need their rows before UpdateControls asks which one is selected.
  m_cbResolution->Fill(m_strResolutionValue, 2);
  m_cbColours->Fill(m_strColourValue, 2, 1);
  m_cbEncryption->Fill(m_strEncryptionLevel);
  CThinAppICARules::SetTypeFromApplication(*this);
  SetChecked(IDC_PUBLISHED, m_nType == 0);
  SetChecked(IDC_ON_SERVER, m_nType == 1);
  SetChecked(IDC_DIRECT, m_nType == 2);
  // The hidden boxes stay in FlagBindings, so their flags still go to the controls and back.
  if (!m_bNewMenu) {
    ShowItem(IDC_POWER_OFF, false);
    ShowItem(IDC_REBOOT, false);
  }
  // UpdateControls begins by reading the controls, so the radio buttons and fields must be set
  // before it, or blank controls would replace what was read from the file.
  PutFields();
  SetText(IDC_WIDTH, std::to_string(m_nWidth));
  SetText(IDC_HEIGHT, std::to_string(m_nHeight));
  SetText(IDC_PERCENT, std::to_string(m_nScreenPercent));
  UpdateControls();
  Fit();
}

void CThinAppICADlg::TakeControls() {
  TakeFields();
  // On-server is the fallback: with neither of the other two checked the type is 1.
  m_nType = Checked(IDC_PUBLISHED) ? 0 : Checked(IDC_DIRECT) ? 2 : 1;
}

// Type 0 (published) opens the browser and application fields, type 1 (on server) the host,
// application and working directory, and type 2 (direct) of all these the host alone. User,
// password and domain do not depend on the type. The members are refreshed first, since OkEnabled
// is given them and not the controls.
void CThinAppICADlg::UpdateControls() {
  TakeControls();
  const bool published = m_nType == 0;
  for (int id : {IDC_BROWSER1, IDC_BROWSER2, IDC_BROWSER3}) EnableItem(id, published);
  EnableItem(IDC_HOST, !published);
  EnableItem(IDC_WORKDIR, m_nType == 1);
  EnableItem(IDC_APPLICATION, m_nType != 2);
  // Seamless mode disables the resolution box, so the percent field goes away with it even if its
  // row is still selected.
  const bool percent = m_cbResolution->IsScreenPercentSelected() && !m_bSeamless;
  ShowItem(IDC_PERCENT, percent);
  ShowItem(IDC_PERCENT_SIGN, percent);
  EnableItem(IDC_RESOLUTION, !m_bSeamless);
  const bool custom = m_cbResolution->IsCustomizedSelected();
  for (int id : {IDC_WIDTH, IDC_X, IDC_HEIGHT}) ShowItem(id, custom);
  EnableOk(CThinAppICARules::OkEnabled(*this));
  Layout();
}

void CThinAppICADlg::OnOK() {
  TakeControls();
  if (!CThinAppICARules::OkEnabled(*this)) return;
  const std::string percent = Text(IDC_PERCENT);
  int width = 0, height = 0;
  // The numbers go into locals, so a refusal leaves m_nWidth and m_nHeight alone.
  auto refusal = CheckThinAppSize(Text(IDC_WIDTH), Text(IDC_HEIGHT), width, height);
  // One to six digits and nothing else, which keeps atoi below within int: "75" passes, while "",
  // "-5", "7.5" and "1000000" are refused. The field is checked also while hidden.
  if (!refusal &&
      (percent.empty() || percent.size() > 6 || percent.find_first_not_of("0123456789") != std::string::npos))
    refusal = CDialogMessage{"Please enter an integer.", "Harbix", CDialogMessage::Warning};
  if (refusal) {
    Message(*refusal);
    return;
  }
  const WORD language = GetInterfaceLanguage();
  if (auto bad = CheckThinAppTitle(m_strTitle, m_pList, m_nRow, language)) {
    Message(*bad);
    return;
  }
  // WriteIcaFile gets the dialog itself, so the members must hold the new sizes and combo box
  // values before the call.
  m_nWidth = width;
  m_nHeight = height;
  m_nScreenPercent = std::atoi(percent.c_str());
  m_strResolutionValue = m_cbResolution->GetValue();
  m_strColourValue = m_cbColours->GetValue();
  m_strEncryptionLevel = m_cbEncryption->GetValue(m_strDriver16, m_strDriver32);
  std::string error;
  if (!CThinAppICARules::WriteIcaFile(*this, m_terminal, error)) {
    Message(ThinAppError(error, language));
    return;
  }
  EndDialog(IDOK);
}
