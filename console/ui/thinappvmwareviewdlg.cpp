#include "console/ui/thinappvmwareviewdlg.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "commonlib/labeltext.h"

namespace {

enum {
  IDC_TITLE = 1209, IDC_SERVER = 1212, IDC_RESOLUTION = 1214, IDC_COLOURS = 1217, IDC_USER = 1218,
  IDC_PASSWORD = 1189, IDC_DOMAIN = 1020, IDC_WIDTH = 1475, IDC_X = 1476, IDC_HEIGHT = 1477, IDC_DESKTOP = 1386,
  IDC_AUTOSTART = 1070, IDC_ALWAYS_UP = 1074,
};

}  // namespace

CThinAppVMWareViewDlg::CThinAppVMWareViewDlg(const IAppUniqueIdList* list, int row, wxWindow* parent)
    : CHarbixDialog(parent, Label(912), wxDEFAULT_DIALOG_STYLE), m_pList(list), m_nRow(row) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto row2 = [this](wxFlexGridSizer* grid, int labelId, wxWindow* control) {
    grid->Add(new wxStaticText(this, labelId, "label"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 1, wxEXPAND);
  };
  auto edit = [this](int id, long style = 0) {
    return new wxTextCtrl(this, id, "", wxDefaultPosition, wxSize(FromDIP(260), -1), style);
  };
  auto* name = new wxFlexGridSizer(2, wxSize(8, 6));
  name->AddGrowableCol(1);
  row2(name, 1338, edit(IDC_TITLE));
  top->Add(name, 0, wxEXPAND | wxALL, 8);

  auto group = [this, top](int id) {
    auto* box = new wxStaticBoxSizer(new wxStaticBox(this, id, "group"), wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
    grid->AddGrowableCol(1);
    box->Add(grid, 1, wxEXPAND | wxALL, 4);
    top->Add(box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    return grid;
  };
  auto* connection = group(1340);
  row2(connection, 1344, edit(IDC_SERVER));
  row2(connection, 1345, edit(IDC_USER));
  row2(connection, 1263, edit(IDC_PASSWORD, wxTE_PASSWORD));
  row2(connection, 1308, edit(IDC_DOMAIN));
  auto* parameters = group(1384);
  row2(parameters, 1385, edit(IDC_DESKTOP));
  auto* appearance = group(1346);
  m_cbColours = new CComboBoxColourDepth(this, IDC_COLOURS);
  row2(appearance, 1347, m_cbColours);
  auto* size = new wxBoxSizer(wxHORIZONTAL);
  m_cbResolution = new CComboBoxResolution(this, IDC_RESOLUTION);
  size->Add(m_cbResolution, 1, wxRIGHT, 6);
  size->Add(new wxTextCtrl(this, IDC_WIDTH, "", wxDefaultPosition, wxSize(FromDIP(60), -1)), 0);
  size->Add(new wxStaticText(this, IDC_X, "x"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
  size->Add(new wxTextCtrl(this, IDC_HEIGHT, "", wxDefaultPosition, wxSize(FromDIP(60), -1)), 0);
  appearance->Add(new wxStaticText(this, 1348, "label"), 0, wxALIGN_CENTER_VERTICAL);
  appearance->Add(size, 1, wxEXPAND);
  auto* options = new wxStaticBoxSizer(new wxStaticBox(this, 1353, "group"), wxHORIZONTAL);
  options->Add(new wxCheckBox(this, IDC_AUTOSTART, "check"), 0, wxALL, 4);
  options->Add(new wxCheckBox(this, IDC_ALWAYS_UP, "check"), 0, wxALL, 4);
  top->Add(options, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxALL, 4);
  SetSizer(top);

  for (int id : {IDC_TITLE, IDC_SERVER})
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateControls(); }, id);
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateControls(); }, IDC_RESOLUTION);
  Bind(wxEVT_INIT_DIALOG, &CThinAppVMWareViewDlg::OnInit, this);
}

void CThinAppVMWareViewDlg::OnInit(wxInitDialogEvent&) {
  SetItemLabels(VMwareViewCaptionRows());
  m_cbResolution->Fill(m_strResolutionValue, 1);
  m_cbColours->Fill(m_strColourValue, 4, 1);
  // 16 or 256 colours (or none): only those two rows.
  if (m_cbColours->IsBaseRowSelected()) m_cbColours->Fill(m_strColourValue, 4, 0);
  SetText(IDC_TITLE, m_strTitle);
  SetText(IDC_SERVER, m_strServerURL);
  SetText(IDC_USER, m_strUserName);
  SetText(IDC_PASSWORD, m_strPassword);
  SetText(IDC_DOMAIN, m_strDomain);
  SetText(IDC_DESKTOP, m_strDesktopName);
  SetText(IDC_WIDTH, std::to_string(m_nWidth));
  SetText(IDC_HEIGHT, std::to_string(m_nHeight));
  SetChecked(IDC_AUTOSTART, m_bAutostart);
  SetChecked(IDC_ALWAYS_UP, m_bAlwaysUp);
  UpdateControls();
  Fit();
}

void CThinAppVMWareViewDlg::UpdateControls() {
  const bool custom = m_cbResolution->IsCustomizedSelected();
  for (int id : {IDC_WIDTH, IDC_X, IDC_HEIGHT}) ShowItem(id, custom);
  EnableOk(CThinAppVMWareViewRules::OkEnabled(Text(IDC_TITLE), Text(IDC_SERVER)));
  Layout();
}

void CThinAppVMWareViewDlg::OnOK() {
  if (!CThinAppVMWareViewRules::OkEnabled(Text(IDC_TITLE), Text(IDC_SERVER))) return;
  int width = m_nWidth, height = m_nHeight;
  if (auto refusal = CheckThinAppSize(Text(IDC_WIDTH), Text(IDC_HEIGHT), width, height)) {
    Message(*refusal);
    return;
  }
  const WORD language = GetInterfaceLanguage();
  if (auto refusal = CheckThinAppTitle(Text(IDC_TITLE), m_pList, m_nRow, language)) {
    Message(*refusal);
    return;
  }
  CThinAppVMWareViewValues v = *this;
  v.m_strTitle = Text(IDC_TITLE);
  v.m_strServerURL = Text(IDC_SERVER);
  v.m_strUserName = Text(IDC_USER);
  v.m_strPassword = Text(IDC_PASSWORD);
  v.m_strDomain = Text(IDC_DOMAIN);
  v.m_strDesktopName = Text(IDC_DESKTOP);
  v.m_nWidth = width;
  v.m_nHeight = height;
  v.m_strResolutionValue = m_cbResolution->GetValue();
  v.m_strColourValue = m_cbColours->GetValue();
  v.m_bAutostart = Checked(IDC_AUTOSTART);
  v.m_bAlwaysUp = Checked(IDC_ALWAYS_UP);
  std::string error;
  if (!CThinAppVMWareViewRules::BuildCommandLine(v, error)) {
    Message(ThinAppError(error, language));
    return;
  }
  static_cast<CThinAppVMWareViewValues&>(*this) = v;
  EndDialog(IDOK);
}
