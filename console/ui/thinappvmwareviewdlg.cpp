/*
 * Edits one VMware View application, whose values are a base class of the dialog. ParseCommandLine
 * fills the members before the dialog opens and OnInit shows them. While the user edits,
 * UpdateControls looks at the controls alone and leaves the members as they were. OnOK checks the
 * input, collects it in a copy, builds the command line from the copy and assigns it back on
 * success, so after Cancel or a failed build the members still hold the opening values.
 */
#include "console/ui/thinappvmwareviewdlg.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "commonlib/labeltext.h"

namespace {

enum {
  IDC_VIEW_TITLE = 1209,
  IDC_VIEW_SERVER = 1212,
  IDC_VIEW_RESOLUTION = 1214,
  IDC_VIEW_COLOURS = 1217,
  IDC_VIEW_USER = 1218,
  IDC_VIEW_PASSWORD = 1189,
  IDC_VIEW_DOMAIN = 1020,
  IDC_VIEW_WIDTH = 1475,
  IDC_VIEW_X = 1476,
  IDC_VIEW_HEIGHT = 1477,
  IDC_VIEW_DESKTOP = 1386,
  IDC_VIEW_AUTOSTART = 1070,
  IDC_VIEW_ALWAYS_UP = 1074,
};

}  // namespace

CThinAppVMWareViewDlg::CThinAppVMWareViewDlg(const IAppUniqueIdList* list, int row, wxWindow* parent)
    : CThinAppDlgBase(parent, Label(912), wxDEFAULT_DIALOG_STYLE), m_pList(list), m_nRow(row) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* name = MakeGrid();
  AddRow(name, 1338, MakeEdit(IDC_VIEW_TITLE, 260));
  top->Add(name, 0, wxEXPAND | wxALL, 8);

  auto* connection = AddGroup(top, 1340);
  AddRow(connection, 1344, MakeEdit(IDC_VIEW_SERVER, 260));
  AddRow(connection, 1345, MakeEdit(IDC_VIEW_USER, 260));
  AddRow(connection, 1263, MakeEdit(IDC_VIEW_PASSWORD, 260, wxTE_PASSWORD));
  AddRow(connection, 1308, MakeEdit(IDC_VIEW_DOMAIN, 260));
  auto* parameters = AddGroup(top, 1384);
  AddRow(parameters, 1385, MakeEdit(IDC_VIEW_DESKTOP, 260));
  auto* appearance = AddGroup(top, 1346);
  m_cbColours = new CComboBoxColourDepth(this, IDC_VIEW_COLOURS);
  AddRow(appearance, 1347, m_cbColours);
  // Resolution box, width and height share one cell. AddRow takes a window and not a sizer, so the
  // label and this sizer are added to the grid separately.
  auto* size = new wxBoxSizer(wxHORIZONTAL);
  m_cbResolution = new CComboBoxResolution(this, IDC_VIEW_RESOLUTION);
  size->Add(m_cbResolution, 1, wxRIGHT, 6);
  size->Add(new wxTextCtrl(this, IDC_VIEW_WIDTH, "", wxDefaultPosition, wxSize(FromDIP(60), -1)), 0);
  size->Add(new wxStaticText(this, IDC_VIEW_X, "x"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
  size->Add(new wxTextCtrl(this, IDC_VIEW_HEIGHT, "", wxDefaultPosition, wxSize(FromDIP(60), -1)), 0);
  appearance->Add(new wxStaticText(this, 1348, "label"), 0, wxALIGN_CENTER_VERTICAL);
  appearance->Add(size, 1, wxEXPAND);
  auto* options = new wxStaticBoxSizer(new wxStaticBox(this, 1353, "group"), wxHORIZONTAL);
  options->Add(new wxCheckBox(this, IDC_VIEW_AUTOSTART, "check"), 0, wxALL, 4);
  options->Add(new wxCheckBox(this, IDC_VIEW_ALWAYS_UP, "check"), 0, wxALL, 4);
  top->Add(options, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxALL, 4);
  SetSizer(top);

  // These two texts decide whether OK is enabled; the other edits are read at OK and need no
  // handler.
  for (int id : {IDC_VIEW_TITLE, IDC_VIEW_SERVER})
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { UpdateControls(); }, id);
  Bind(
      wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateControls(); }, IDC_VIEW_RESOLUTION);
  Bind(wxEVT_INIT_DIALOG, &CThinAppVMWareViewDlg::OnInit, this);
}

std::vector<std::pair<int, std::string*>> CThinAppVMWareViewDlg::TextBindings() {
  // In this dialog the pairs serve PutFields alone. OnOK reads the controls by id, so a new field
  // needs its line both here and there.
  return {{IDC_VIEW_TITLE, &m_strTitle},   {IDC_VIEW_SERVER, &m_strServerURL},
          {IDC_VIEW_USER, &m_strUserName}, {IDC_VIEW_PASSWORD, &m_strPassword},
          {IDC_VIEW_DOMAIN, &m_strDomain}, {IDC_VIEW_DESKTOP, &m_strDesktopName}};
}

std::vector<std::pair<int, int*>> CThinAppVMWareViewDlg::FlagBindings() {
  return {{IDC_VIEW_AUTOSTART, &m_bAutostart}, {IDC_VIEW_ALWAYS_UP, &m_bAlwaysUp}};
}

void CThinAppVMWareViewDlg::OnInit(wxInitDialogEvent&) {
  SetItemLabels(VMwareViewCaptionRows());
  m_cbResolution->Fill(m_strResolutionValue, 1);
  // Must run first, since IsBaseRowSelected asks about the row this call selected.
  m_cbColours->Fill(m_strColourValue, 4, 1);
  // 16 or 256 colours (or none): only those two rows.
  if (m_cbColours->IsBaseRowSelected()) m_cbColours->Fill(m_strColourValue, 4, 0);
  PutFields();
  SetText(IDC_VIEW_WIDTH, std::to_string(m_nWidth));
  SetText(IDC_VIEW_HEIGHT, std::to_string(m_nHeight));
  // Hides the size fields that are not needed before Fit works out the dialog's size.
  UpdateControls();
  Fit();
}

void CThinAppVMWareViewDlg::UpdateControls() {
  // Width and height keep their text while hidden, and OnOK checks them then too.
  const bool custom = m_cbResolution->IsCustomizedSelected();
  for (int id : {IDC_VIEW_WIDTH, IDC_VIEW_X, IDC_VIEW_HEIGHT}) ShowItem(id, custom);
  EnableOk(CThinAppVMWareViewRules::OkEnabled(Text(IDC_VIEW_TITLE), Text(IDC_VIEW_SERVER)));
  Layout();
}

void CThinAppVMWareViewDlg::OnOK() {
  if (!CThinAppVMWareViewRules::OkEnabled(Text(IDC_VIEW_TITLE), Text(IDC_VIEW_SERVER))) return;
  int width = m_nWidth, height = m_nHeight;
  if (auto refusal = CheckThinAppSize(Text(IDC_VIEW_WIDTH), Text(IDC_VIEW_HEIGHT), width, height)) {
    Message(*refusal);
    return;
  }
  const WORD language = GetInterfaceLanguage();
  if (auto refusal = CheckThinAppTitle(Text(IDC_VIEW_TITLE), m_pList, m_nRow, language)) {
    Message(*refusal);
    return;
  }
  // Copies the values part of the dialog, so fields without a control here keep what they held,
  // and the assignments below do not touch the members yet.
  CThinAppVMWareViewValues v = *this;
  v.m_strTitle = Text(IDC_VIEW_TITLE);
  v.m_strServerURL = Text(IDC_VIEW_SERVER);
  v.m_strUserName = Text(IDC_VIEW_USER);
  v.m_strPassword = Text(IDC_VIEW_PASSWORD);
  v.m_strDomain = Text(IDC_VIEW_DOMAIN);
  v.m_strDesktopName = Text(IDC_VIEW_DESKTOP);
  v.m_nWidth = width;
  v.m_nHeight = height;
  v.m_strResolutionValue = m_cbResolution->GetValue();
  v.m_strColourValue = m_cbColours->GetValue();
  v.m_bAutostart = Checked(IDC_VIEW_AUTOSTART);
  v.m_bAlwaysUp = Checked(IDC_VIEW_ALWAYS_UP);
  std::string error;
  // A failed build drops v, and the dialog stays open for another try.
  if (!CThinAppVMWareViewRules::BuildCommandLine(v, error)) {
    Message(ThinAppError(error, language));
    return;
  }
  // The cast picks the assignment of the values base alone; the window part of the dialog is not
  // involved. Whatever the build stored in v comes over with it.
  static_cast<CThinAppVMWareViewValues&>(*this) = v;
  EndDialog(IDOK);
}
