/*
 * Holds the page for the certificates, Java key store, site exceptions, QelKey file and SSOX
 * settings of a terminal. Its values travel as a CTabCertificatesForm: FormToControls writes one
 * into the controls, GetForm reads it back, and CTabCertificatesRules decides from it what is
 * enabled. The button handlers first ask ActingTerminal for the terminal they may change and do
 * nothing without one. They then ask the user through m_dialogs, change files, lists and pending
 * flags, and finish a change with EnableControls, which refreshes the controls and reports it. A
 * null m_caList means that CreateControls has not run yet.
 */
#include "console/ui/tabs/tabcertificates.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/colordlg.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <map>

#include "commonlib/base/errortext.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/model/termworkdirs.h"
#include "console/operations/mirrorfiles.h"
#include "console/operations/sidefiles.h"
#include "console/ui/consoleicons.h"
#include "console/ui/filedialogs.h"
#include "console/ui/gettextdlg.h"
#include "console/ui/harbixdialog.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/listctrlex.h"
#include "console/ui/rules/tabgeneralrules.h"
#include "console/ui/staticex.h"
#include "console/ui/tabs/tabedits.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"
#include "platform/winfile.h"

namespace {

constexpr char kCertificateFilter[] = "ICA Certificates (*.pem)|*.pem|All files (*.*)|*.*||";
constexpr char kKeyStoreFilter[] = "Certificates files (*.*)|*.*|All files (*.*)|*.*||";
constexpr char kQelKeyFilter[] =
    "QelKey configuration files (qelkey-nm-host.json)|qelkey-nm-host.json|All files (*.*)|*.*||";
// The folder a Windows terminal's agent resolves itself.
constexpr char kAgentInstallDir[] = "%RUZIDUROVIDEZIVIZID_INSTALL_DIR%";
constexpr int kListWidth = 190;
constexpr int kListHeight = 110;

using label_text::Label;

// Ties an edit's id to the name given with its change. kEdits drives both the change handlers and
// the reset of their remembered texts, so an edit missing there would report nothing when typed
// into. The read-only path edits are left out: their buttons report the change.
struct FilteredEdit {
  int id;
  const char* name;
};
// The edits whose change is reported, with the names their change lines give.
constexpr FilteredEdit kEdits[] = {
    {IDC_CERTS_SERVER1, "OnEnChangeEditSsoxServer1"},
    {IDC_CERTS_SERVER2, "OnEnChangeEditSsoxServer2"},
    {IDC_CERTS_PORT, "OnEnChangeEditSsoxPort"},
    {IDC_CERTS_DOMAINS, "OnEnChangeEditSsoxDomains"},
    {IDC_CERTS_APPNAME, "OnEnChangeEditSsoxAppName"},
    {IDC_CERTS_QELKEY_INSERT, "OnEnChangeEditQelKeyOnInsert"},
    {IDC_CERTS_QELKEY_REMOVECMD, "OnEnChangeEditQelKeyOnRemove"},
};

// The filter of what is typed into an edit; false for an edit without one.
bool EditFilterOf(int id, EditFilter& filter) {
  // The two QelKey command edits in kEdits fall to the default: their text is taken as typed, yet
  // its changes are still reported. On false the filter is left untouched.
  switch (id) {
    case IDC_CERTS_SERVER1:
    case IDC_CERTS_SERVER2:
    case IDC_CERTS_DOMAINS: filter.kind = EditFilterKind::URLChars; return true;
    case IDC_CERTS_PORT: filter.kind = EditFilterKind::Digits; return true;
    case IDC_CERTS_APPNAME: filter.kind = EditFilterKind::NameChars; return true;
    default: return false;
  }
}

CStringArray ListRows(const CListCtrlExLight* list) {
  CStringArray rows;
  if (list == nullptr) return rows;
  for (int i = 0; i < list->GetItemCount(); ++i) rows.push_back(list->GetItemText(i).utf8_string());
  return rows;
}

void FillList(CListCtrlExLight* list, const CStringArray& rows) {
  if (list == nullptr) return;
  list->DeleteAllItems();
  for (const std::string& row : rows) list->InsertItem(list->GetItemCount(), row, 0, 0);
}

// The selected rows' texts, deleted from the last row to the first.
CStringArray DeleteSelectedRows(CListCtrlExLight* list) {
  // Going upwards keeps the indices of the rows still to visit valid, as a deletion shifts only
  // the rows below it. Each text is put in front, which restores the list's order: with B and D
  // selected out of A, B, C, D, row D goes first, then B, and the result is B, D.
  CStringArray removed;
  for (int row = list->GetItemCount() - 1; row >= 0; --row) {
    if (!list->IsItemSelected(row)) continue;
    removed.insert(removed.begin(), list->GetItemText(row).utf8_string());
    list->DeleteItem(row);
  }
  return removed;
}

bool HasSelection(const CListCtrlExLight* list) { return list != nullptr && list->GetSelectedItemCount() > 0; }

// A list with a header of one column and the list's icon on every row.
CListCtrlExLight* MakeList(wxWindow* parent, int id, UINT headerLabel, int icon, bool multiple) {
  auto* list = new CListCtrlExLight(parent, id, wxDefaultPosition, wxSize(kListWidth + 24, kListHeight));
  list->SetSingleStyle(wxLC_NO_HEADER, false);
  if (multiple) list->SetSingleStyle(wxLC_SINGLE_SEL, false);
  // SetColumn below works on an existing column, so one is inserted when the list has none yet.
  if (list->GetColumnCount() == 0) list->InsertColumn(0, wxString());
  wxListItem column;
  column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
  column.SetText(wxString::FromUTF8(Label(headerLabel)));
  column.SetAlign(wxLIST_FORMAT_LEFT);
  list->SetColumn(0, column);
  list->SetColumnWidth(0, kListWidth);
  list->m_imageList.Add(LoadConsoleIcon(icon));
  return list;
}

}  // namespace

CTabCertificates::CTabCertificates() {
  // The dialogs are held as functions so that SetDialogs can put others in their place; the
  // actions of this page go through them and name no dialog class themselves.
  m_dialogs.message = [](wxWindow* parent, const CDialogMessage& message) {
    return ShowDialogMessageBox(parent, message);
  };
  // An empty result means the user cancelled. A start file is split into its name, offered in the
  // dialog, and its folder, where the dialog opens; without one neither is given, and an empty
  // extension is passed as null.
  m_dialogs.chooseFile = [this](const std::string& filter, const std::string& defaultExt,
                                const std::string& startFile) {
    CMyFileDialog dialog(this, true, filter.c_str(), defaultExt.empty() ? nullptr : defaultExt.c_str(),
                         startFile.empty() ? nullptr : GetPathPart(startFile, PATHPART_FILENAME).c_str());
    if (!startFile.empty()) dialog.m_initialFolder = GetPathPart(startFile, PATHPART_FOLDER);
    return dialog.DoModal() == wxID_OK ? dialog.GetPathName() : std::string();
  };
  m_dialogs.askText = [this](const std::string& title, std::string& text) {
    CGetTextDlg dialog(this);
    dialog.m_strCaption = title;
    dialog.m_strPrompt = title;
    if (dialog.DoModal() != IDOK) return false;
    text = dialog.m_strText;
    return true;
  };
  // Opens on the colour passed in and writes to it only on OK, so a cancel leaves the caller's
  // value alone.
  m_dialogs.chooseColor = [this](CertsColorRef& color) {
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(ColourFromRef(color));
    wxColourDialog dialog(this, &data);
    if (dialog.ShowModal() != wxID_OK) return false;
    color = RefFromColour(dialog.GetColourData().GetColour());
    return true;
  };
}

CTabCertificates::~CTabCertificates() = default;

void CTabCertificates::SetDialogs(Dialogs dialogs) {
  // An empty member keeps the function already in place, so a caller may replace just one of them.
  if (dialogs.message) m_dialogs.message = std::move(dialogs.message);
  if (dialogs.chooseFile) m_dialogs.chooseFile = std::move(dialogs.chooseFile);
  if (dialogs.askText) m_dialogs.askText = std::move(dialogs.askText);
  if (dialogs.chooseColor) m_dialogs.chooseColor = std::move(dialogs.chooseColor);
}

// ---- creation ----

void CTabCertificates::CreateControls() {
  // The controls sit in an area that scrolls when the container gives the
  // page less room than it needs.
  wxScrolledWindow* area = CreateScrolledArea();

  const int gap = 6;
  // Captions are created empty and get their texts further down from CaptionRows, once the
  // controls exist and can be found by id.
  auto label = [](wxWindow* parent, int id) { return new wxStaticText(parent, id, wxString()); };
  auto button = [](wxWindow* parent, int id, const char* text = "", bool narrow = false) {
    return new wxButton(parent, id, text, wxDefaultPosition, narrow ? wxSize(32, -1) : wxDefaultSize,
                        narrow ? wxBU_EXACTFIT : 0);
  };
  auto edit = [](wxWindow* parent, int id, long style = 0, int width = 100) {
    return new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxSize(width, -1), style);
  };

  // ---- left: the certificate lists, the key store, the site exceptions ----
  auto* left = new wxBoxSizer(wxVERTICAL);
  // The list is handed back through made, which fills the member that the handlers and GetForm use
  // later. The two certificate lists allow several selected rows, the site list only one, which is
  // what the multiple flag passes on to MakeList.
  auto listBlock = [&](int labelId, int listId, int addId, int deleteId, UINT header, int icon, bool multiple,
                       CListCtrlExLight** made) {
    left->Add(label(area, labelId), 0, wxBOTTOM, 3);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    *made = MakeList(area, listId, header, icon, multiple);
    row->Add(*made, 1, wxEXPAND | wxRIGHT, gap);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(button(area, addId), 0, wxEXPAND | wxBOTTOM, 4);
    buttons->Add(button(area, deleteId), 0, wxEXPAND);
    row->Add(buttons, 0);
    left->Add(row, 0, wxEXPAND | wxBOTTOM, 2 * gap);
  };
  listBlock(IDC_CERTS_CA_LABEL, IDC_CERTS_CA_LIST, IDC_CERTS_CA_ADD, IDC_CERTS_CA_DELETE, 656, IDI_CERTIFICATE, true,
            &m_caList);
  listBlock(IDC_CERTS_INT_LABEL, IDC_CERTS_INT_LIST, IDC_CERTS_INT_ADD, IDC_CERTS_INT_DELETE, 656, IDI_CERTIFICATE,
            true, &m_intList);

  left->Add(label(area, IDC_CERTS_KEYSTORE_LABEL), 0, wxBOTTOM, 3);
  auto* keyStore = new wxBoxSizer(wxHORIZONTAL);
  keyStore->Add(edit(area, IDC_CERTS_KEYSTORE, wxTE_READONLY, kListWidth), 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  keyStore->Add(button(area, IDC_CERTS_KEYSTORE_BROWSE, "...", true), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  keyStore->Add(button(area, IDC_CERTS_KEYSTORE_REMOVE, "-", true), 0, wxALIGN_CENTER_VERTICAL);
  left->Add(keyStore, 0, wxEXPAND | wxBOTTOM, 2 * gap);

  listBlock(IDC_CERTS_SITES_LABEL, IDC_CERTS_SITES_LIST, IDC_CERTS_SITES_ADD, IDC_CERTS_SITES_DELETE, 1085,
            IDI_WEB_SITE, false, &m_sitesList);

  // ---- right: QelKey, then SSOX ----
  auto* right = new wxBoxSizer(wxVERTICAL);
  auto* qelKeyBox = new wxStaticBoxSizer(new wxStaticBox(area, wxID_ANY, wxString()), wxVERTICAL);
  wxWindow* qbox = qelKeyBox->GetStaticBox();
  m_qelKeyCaption = new CStaticEx(qbox, IDC_CERTS_QELKEY_GROUP, "   QelKey");
  m_qelKeyCaption->SetBold(true);
  m_qelKeyCaption->SetTextColor(0x00C0FF);  // RGB(255, 192, 0)
  qelKeyBox->Add(m_qelKeyCaption, 0, wxLEFT | wxRIGHT | wxBOTTOM, 4);
  // The cells are filled row by row in pairs, a caption and then its control; a lone item would
  // shift the rows after it. The second column takes the spare width.
  auto* qrows = new wxFlexGridSizer(2, wxSize(8, 6));
  qrows->AddGrowableCol(1, 1);
  qrows->Add(label(qbox, IDC_CERTS_QELKEY_FILE_LABEL), 0, wxALIGN_CENTER_VERTICAL);
  auto* qfile = new wxBoxSizer(wxHORIZONTAL);
  qfile->Add(edit(qbox, IDC_CERTS_QELKEY_FILE, wxTE_READONLY), 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  qfile->Add(button(qbox, IDC_CERTS_QELKEY_BROWSE, "...", true), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  qfile->Add(button(qbox, IDC_CERTS_QELKEY_REMOVE, "-", true), 0, wxALIGN_CENTER_VERTICAL);
  qrows->Add(qfile, 1, wxEXPAND);
  qrows->Add(label(qbox, IDC_CERTS_QELKEY_INSERT_LABEL), 0, wxALIGN_CENTER_VERTICAL);
  qrows->Add(edit(qbox, IDC_CERTS_QELKEY_INSERT), 1, wxEXPAND);
  qrows->Add(label(qbox, IDC_CERTS_QELKEY_REMOVECMD_LABEL), 0, wxALIGN_CENTER_VERTICAL);
  qrows->Add(edit(qbox, IDC_CERTS_QELKEY_REMOVECMD), 1, wxEXPAND);
  qelKeyBox->Add(qrows, 0, wxEXPAND | wxALL, 4);
  right->Add(qelKeyBox, 0, wxEXPAND | wxBOTTOM, 2 * gap);

  auto* ssoxBox = new wxStaticBoxSizer(new wxStaticBox(area, IDC_CERTS_SSOX_GROUP, wxString()), wxVERTICAL);
  wxWindow* sbox = ssoxBox->GetStaticBox();
  auto* srows = new wxFlexGridSizer(2, wxSize(8, 6));
  srows->AddGrowableCol(1, 1);
  auto srow = [&](int labelId, wxWindow* control) {
    srows->Add(label(sbox, labelId), 0, wxALIGN_CENTER_VERTICAL);
    srows->Add(control, 1, wxEXPAND);
  };
  srow(IDC_CERTS_SERVER1_LABEL, edit(sbox, IDC_CERTS_SERVER1));
  srow(IDC_CERTS_SERVER2_LABEL, edit(sbox, IDC_CERTS_SERVER2));
  srow(IDC_CERTS_PORT_LABEL, edit(sbox, IDC_CERTS_PORT));
  srow(IDC_CERTS_DOMAINS_LABEL, edit(sbox, IDC_CERTS_DOMAINS));
  // Stands in for the caption, so that the check box lands in the second column.
  srows->AddSpacer(0);
  srows->Add(new wxCheckBox(sbox, IDC_CERTS_DISABLE_LOGPWD, wxString()));
  srows->Add(label(sbox, IDC_CERTS_ACTION_LABEL), 0, wxTOP, 2);
  // One above the other: side by side they make the page wider than the
  // window gives it.
  auto* actions = new wxBoxSizer(wxVERTICAL);
  // wxRB_GROUP opens the group and the next button joins it, so choosing one clears the other;
  // FormToControls relies on this.
  actions->Add(
      new wxRadioButton(sbox, IDC_CERTS_ACTION_SELFSERVICE, wxString(), wxDefaultPosition, wxDefaultSize, wxRB_GROUP),
      0, wxBOTTOM, 4);
  actions->Add(new wxRadioButton(sbox, IDC_CERTS_ACTION_APPDESKTOP, wxString()));
  srows->Add(actions);
  srow(IDC_CERTS_APPNAME_LABEL, edit(sbox, IDC_CERTS_APPNAME));
  srows->Add(label(sbox, IDC_CERTS_COLOR_LABEL), 0, wxALIGN_CENTER_VERTICAL);
  auto* colour = new wxBoxSizer(wxHORIZONTAL);
  m_color = new CStaticColor(sbox, IDC_CERTS_COLOR, wxDefaultPosition, wxSize(40, 20));
  colour->Add(m_color, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
  colour->Add(new wxCheckBox(sbox, IDC_CERTS_COLOR_NONE, wxString()), 0, wxALIGN_CENTER_VERTICAL);
  srows->Add(colour);
  ssoxBox->Add(srows, 0, wxEXPAND | wxALL, 4);
  right->Add(ssoxBox, 0, wxEXPAND);

  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  columns->Add(left, 0, wxEXPAND | wxRIGHT, 2 * gap);
  columns->Add(right, 1, wxEXPAND);
  auto* page = new wxBoxSizer(wxVERTICAL);
  page->Add(columns, 0, wxEXPAND | wxALL, 2 * gap);
  area->SetSizer(page);

  for (const DialogItemLabel& row : CTabCertificatesRules::CaptionRows()) {
    if (wxWindow* control = FindControl(row.controlId)) control->SetLabel(wxString::FromUTF8(Label(row.labelId)));
  }
  if (wxWindow* remove = FindControl(IDC_CERTS_KEYSTORE_REMOVE)) remove->SetToolTip(wxString::FromUTF8(Label(551)));

  // ---- handlers ----
  auto onButton = [this](int id, std::function<void()> act) {
    // Button events travel up from the box or the area to the page, so one Bind here with the id
    // is enough.
    Bind(
        wxEVT_BUTTON, [act = std::move(act)](wxCommandEvent&) { act(); }, id);
  };
  onButton(IDC_CERTS_CA_ADD, [this] { AddCertificate(kCertKindCA, m_caList); });
  onButton(IDC_CERTS_INT_ADD, [this] { AddCertificate(kCertKindIntermediate, m_intList); });
  onButton(IDC_CERTS_CA_DELETE, [this] { RemoveCertificates(kCertKindCA, m_caList); });
  onButton(IDC_CERTS_INT_DELETE, [this] { RemoveCertificates(kCertKindIntermediate, m_intList); });
  onButton(IDC_CERTS_KEYSTORE_BROWSE, [this] { BrowseKeyStore(); });
  onButton(IDC_CERTS_KEYSTORE_REMOVE, [this] { RemoveKeyStore(); });
  onButton(IDC_CERTS_QELKEY_BROWSE, [this] { BrowseQelKeyFile(); });
  onButton(IDC_CERTS_QELKEY_REMOVE, [this] { RemoveQelKeyFile(); });
  onButton(IDC_CERTS_SITES_ADD, [this] { AddSiteException(); });
  onButton(IDC_CERTS_SITES_DELETE, [this] { DeleteSiteExceptions(); });
  // Mouse events do not travel up to the parents as command events do, so this one is bound on the
  // control itself.
  m_color->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { ChooseColour(); });

  for (int id : {IDC_CERTS_CA_LIST, IDC_CERTS_INT_LIST, IDC_CERTS_SITES_LIST}) {
    // A selection changes which buttons can be used but not the configuration, so these call
    // UpdateControlStates and not EnableControls, which would also report a change.
    Bind(
        wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateControlStates(); }, id);
    Bind(
        wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateControlStates(); }, id);
  }
  Bind(
      wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableControls("OnBnClickedCheckDisableLogPwd"); },
      IDC_CERTS_DISABLE_LOGPWD);
  Bind(
      wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableControls("OnBnClickedCheckNoColor"); }, IDC_CERTS_COLOR_NONE);
  Bind(
      wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableControls("OnBnClickedRadioSelfService"); },
      IDC_CERTS_ACTION_SELFSERVICE);
  Bind(
      wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableControls("OnBnClickedRadioAppDesktop"); },
      IDC_CERTS_ACTION_APPDESKTOP);

  // What the user types passes the edit's filter; the text each edit held
  // before the change tells the typed part from what was there.
  auto texts = std::make_shared<std::map<int, std::wstring>>();
  for (const FilteredEdit& e : kEdits) {
    const int id = e.id;
    const char* name = e.name;
    Bind(
        wxEVT_TEXT,
        [this, id, name, texts](wxCommandEvent&) {
          // Deferred until the current event is done, so that the text and caret read are those
          // after the typing. When several changes are waiting, the first call takes them all, and
          // the later ones find the text equal to the remembered one and report nothing.
          CallAfter([this, id, name, texts] {
            auto* field = dynamic_cast<wxTextCtrl*>(FindControl(id));
            if (field == nullptr) return;
            const std::wstring before = (*texts)[id];
            std::wstring text = field->GetValue().ToStdWstring();
            EditFilter filter;
            if (EditFilterOf(id, filter)) {
              long from = 0, to = 0;
              field->GetSelection(&from, &to);
              // The port keeps what is typed: a number out of range is
              // refused, with a word, when the configuration is sent.
              EditFilterResult result = FilterTypedText(id, filter, before, text, to);
              if (result.changed) {
                text = result.text;
                // ChangeValue sends no wxEVT_TEXT, so the correction does not run this handler
                // again. The caret is then put where the filter says, as replacing the text loses
                // its place.
                field->ChangeValue(wxString(text));
                field->SetSelection(result.caret, result.caret);
              }
            }
            (*texts)[id] = text;
            // Typing that the filter takes out completely leaves the text as it was before, and no
            // change is reported.
            if (text != before) EnableControls(name);
          });
        },
        id);
  }
  // A load fills the edits without change events: the texts follow.
  m_editTextsReset = [this, texts] {
    // Without this, the first key typed after a load would be compared with the text of the
    // previous object, and the loaded text could pass for typed.
    for (const FilteredEdit& e : kEdits) {
      if (auto* field = dynamic_cast<wxTextCtrl*>(FindControl(e.id))) (*texts)[e.id] = field->GetValue().ToStdWstring();
    }
  };

  // Comes last, when the controls, the handlers and m_editTextsReset are all in place. FitInside
  // then works out the scrolled area's extent with the captions already set.
  ResetAllValues();
  area->FitInside();
  Layout();
}

// ---- form <-> controls ----

CTabCertificatesForm CTabCertificates::GetForm() const {
  CTabCertificatesForm f;
  // Before CreateControls has run there is nothing to read, and the form keeps its default values.
  if (m_caList == nullptr) return f;
  f.caCertificates = ListRows(m_caList);
  f.intCertificates = ListRows(m_intList);
  f.siteExceptions = ListRows(m_sitesList);
  f.keyStore = GetControlText(IDC_CERTS_KEYSTORE);
  f.qelKeyFile = GetControlText(IDC_CERTS_QELKEY_FILE);
  f.onInsert = GetControlText(IDC_CERTS_QELKEY_INSERT);
  f.onRemove = GetControlText(IDC_CERTS_QELKEY_REMOVECMD);
  f.server1 = GetControlText(IDC_CERTS_SERVER1);
  f.server2 = GetControlText(IDC_CERTS_SERVER2);
  f.port = GetControlText(IDC_CERTS_PORT);
  f.domains = GetControlText(IDC_CERTS_DOMAINS);
  f.appName = GetControlText(IDC_CERTS_APPNAME);
  f.disableLogPwd = GetCheckState(IDC_CERTS_DISABLE_LOGPWD) > 0;
  auto* appDesktop = dynamic_cast<wxRadioButton*>(FindControl(IDC_CERTS_ACTION_APPDESKTOP));
  f.appDesktop = appDesktop != nullptr && appDesktop->GetValue();
  f.noColor = GetCheckState(IDC_CERTS_COLOR_NONE) > 0;
  // An unset colour reads as 0, the same value as black; whether a colour is wanted at all is
  // carried by noColor.
  f.color = m_color->IsColorUnset() ? 0 : m_color->GetColor();
  return f;
}

// The order matters at the end: the edits are filled first and their remembered texts taken
// afterwards, or those would still hold the old values.
void CTabCertificates::FormToControls(const CTabCertificatesForm& f) {
  if (m_caList == nullptr) return;
  FillList(m_caList, f.caCertificates);
  FillList(m_intList, f.intCertificates);
  FillList(m_sitesList, f.siteExceptions);
  SetControlText(IDC_CERTS_KEYSTORE, f.keyStore);
  SetControlText(IDC_CERTS_QELKEY_FILE, f.qelKeyFile);
  SetControlText(IDC_CERTS_QELKEY_INSERT, f.onInsert);
  SetControlText(IDC_CERTS_QELKEY_REMOVECMD, f.onRemove);
  SetControlText(IDC_CERTS_SERVER1, f.server1);
  SetControlText(IDC_CERTS_SERVER2, f.server2);
  SetControlText(IDC_CERTS_PORT, f.port);
  SetControlText(IDC_CERTS_DOMAINS, f.domains);
  SetControlText(IDC_CERTS_APPNAME, f.appName);
  SetCheckState(IDC_CERTS_DISABLE_LOGPWD, f.disableLogPwd);
  const int action = f.appDesktop ? IDC_CERTS_ACTION_APPDESKTOP : IDC_CERTS_ACTION_SELFSERVICE;
  if (auto* radio = dynamic_cast<wxRadioButton*>(FindControl(action))) radio->SetValue(true);
  SetCheckState(IDC_CERTS_COLOR_NONE, f.noColor);
  m_color->SetColor(f.color);
  if (m_editTextsReset) m_editTextsReset();
}

CTabCertificatesSelection CTabCertificates::GetSelection() const {
  return {HasSelection(m_caList), HasSelection(m_intList), HasSelection(m_sitesList)};
}

// ---- load and store ----

void CTabCertificates::ShowCertificateControls(bool linuxTerminal, bool perKindFolders) {
  for (int id : CTabCertificatesRules::CertificateControls()) {
    if (wxWindow* control = FindControl(id)) control->Show(linuxTerminal);
  }
  // The intermediate controls are decided in a second pass, which wins for a control found in both
  // tables: they show only for a Linux terminal that has a folder per kind of certificate.
  for (int id : CTabCertificatesRules::IntermediateControls()) {
    if (wxWindow* control = FindControl(id)) control->Show(linuxTerminal && perKindFolders);
  }
  if (wxWindow* caption = FindControl(IDC_CERTS_CA_LABEL))
    caption->SetLabel(wxString::FromUTF8(Label(CTabCertificatesRules::CaCaptionLabel(perKindFolders))));
  Layout();
}

// The direction is ignored, so a load and a store are treated alike. The mirror folder noted here
// is where BrowseSideFile later puts the files of a Windows terminal. For an entry other than
// Linux the certificate controls are hidden and m_perKindFolders keeps its last value.
void CTabCertificates::BeforeEntry(TabEntry entry, const CConfigurationTerminal& terminal, int /*direction*/) {
  m_mirrorFolder = terminal.GetLocalConfigDir();
  if (entry == TabEntry::Linux) {
    m_perKindFolders = terminal.m_newGeneration != 0;
    ShowCertificateControls(true, m_perKindFolders);
  } else {
    ShowCertificateControls(false, false);
  }
}

void CTabCertificates::AfterStore(CConfigurationTerminal& terminal, const CTabCertificatesForm& current,
                                  const CTabStoreResult& result) {
  // The mirror file is rewritten only when the site exceptions changed, and the terminal's folders
  // are created before the write. An empty result from WriteMirrorFileLines counts as a failure,
  // which is shown but does not undo the store.
  if (!result.siteExceptionsChanged) return;
  terminal.CreateTerminalDirs();
  std::string local;
  if (WriteMirrorFileLines(terminal, local, kSiteExceptionsTerminalPath, current.siteExceptions).empty()) {
    const std::string path = terminal.GetMirrorFilePath(kSiteExceptionsTerminalPath);
    Message(StrFormat("Unable to create file '%s' (%s)", path.c_str(), GetLastErrorText()), "Harbix",
            CDialogMessage::Error);
  }
}

// A page that cannot be edited refuses nothing. Otherwise an empty text means the ports are
// accepted; for a refusal, CTabCtrlConf::CheckPages focuses the control whose id comes back
// through controlId.
std::string CTabCertificates::CheckValues(int* controlId) const {
  if (!IsEditable()) return std::string();
  return CTabCertificatesRules::CheckPorts(GetForm(), controlId);
}

void CTabCertificates::ResetAllValues() {
  LogIf(Logger(), LOG_LEVEL_INFO, "TabCertificates::ResetAllValues");
  CTabFormPage::ResetAllValues();
}

// ---- enabling ----

void CTabCertificates::EnableControls(const char* /*controlName*/) {
  // The name given by the caller is not used. The controls are refreshed before the change is
  // reported, so the page is already up to date when the report goes out.
  UpdateControlStates();
  NotifyConfigChanged(nullptr);
}

// Works the states out afresh from the present form, the selected rows and the editable flag, so
// nothing has to be remembered between calls. Before the controls exist it does nothing.
void CTabCertificates::UpdateControlStates() {
  if (m_caList != nullptr) {
    // The scrolled area stays enabled, so that a greyed page still scrolls.
    if (wxWindow* area = m_caList->GetParent()) area->Enable(true);
    for (const auto& [id, enabled] : CTabCertificatesRules::Enabling(GetForm(), GetSelection(), IsEditable() != 0)) {
      if (wxWindow* control = FindControl(id)) control->Enable(enabled);
    }
  }
}

// ---- actions ----

CConfigurationTerminalLinux* CTabCertificates::ActingTerminal() const {
  // The gate for the actions that change a terminal. The page must be editable, and the object
  // selected in the tree must be the one loaded here, or a click could change another terminal. A
  // terminal that is busy or queued is refused too. On null the callers return without a message.
  if (IsEditable() == 0 || GetTreeGroupTerm() == nullptr) return nullptr;
  auto* terminal = dynamic_cast<CConfigurationTerminalLinux*>(GetTreeGroupTerm()->GetSelectedObject());
  if (terminal == nullptr || !(State().GetEditedObject() == TabObjectKey::Of(terminal))) return nullptr;
  if ((terminal->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) != 0) return nullptr;
  return terminal;
}

int CTabCertificates::Message(const std::string& text, const std::string& caption, CDialogMessage::Icon icon,
                              CDialogMessage::Buttons buttons) {
  CDialogMessage message;
  message.text = text;
  message.caption = caption;
  message.icon = icon;
  message.buttons = buttons;
  // A question starts on No, and without a message function the answer is No as well, so nothing
  // is removed unless the user says yes.
  message.noByDefault = buttons == CDialogMessage::YesNo;
  return m_dialogs.message ? m_dialogs.message(this, message) : IDNO;
}

// The steps are ordered so that the list stays untouched until the file lies in the terminal's
// folder. Only then does the name get its row; the configuration is stored next and the file
// queued last.
void CTabCertificates::AddCertificate(const char* kind, CListCtrlExLight* list) {
  CConfigurationTerminalLinux* terminal = ActingTerminal();
  if (terminal == nullptr || list == nullptr) return;
  const std::string chosen = m_dialogs.chooseFile(kCertificateFilter, ".pem", std::string());
  if (chosen.empty()) return;
  const WORD language = GetInterfaceLanguage();
  // The name becomes a file of this machine and a word of the terminal's
  // commands: it is checked, and a name already listed is refused, before
  // anything is copied.
  std::string name;
  if (!CTabCertificatesRules::MakeCertificateName(chosen, name)) {
    Message(FormatLabelText(language, 0, kLabelBadCertificateName, name.c_str()), Label(120), CDialogMessage::Error);
    return;
  }
  if (CTabCertificatesRules::Contains(ListRows(list), name)) {
    Message(FormatLabelText(language, 0, kLabelCertificateExists, name.c_str()), Label(120), CDialogMessage::Error);
    EnableControls("AddCertificateFile");
    return;
  }
  terminal->CreateTerminalDirs();
  const std::string local = MakePath(terminal->GetTerminalDir(), name);
  if (!CopyFileByChunks(local, chosen)) {
    Message(StrFormat("Unable to copy '%s' to '%s' (%s)", chosen.c_str(), local.c_str(), GetLastErrorText()),
            Label(120), CDialogMessage::Error);
    return;
  }
  list->InsertItem(list->GetItemCount(), name, 0, 0);
  // Added back: the next send must not delete it.
  CTabCertificatesRules::DropRemoval(*terminal, name, kind);
  NotifyConfigChanged("AddCertificateFile");
  // Stored before the file is queued. When the queueing then fails, the row stays in the list and
  // the failure is only shown.
  StoreInPlace(*terminal);

  std::string error;
  if (!QueueCertificateFile(*terminal, &error, local, kind)) {
    Message(FormatLabelText(language, 0, kLabelDepositFailed, local.c_str(), error.c_str()), Label(120),
            CDialogMessage::Error);
  } else {
    Message(Label(kLabelSendToApply), Label(121), CDialogMessage::Warning);
  }
  EnableControls("AddCertificateFile");
}

// The rows are deleted first and their names then recorded, so that the next send removes the
// files. A name that RecordRemovals refuses is only logged: its row is gone from the list, while
// nothing is removed from the terminal for it.
void CTabCertificates::RemoveCertificates(const char* kind, CListCtrlExLight* list) {
  CConfigurationTerminalLinux* terminal = ActingTerminal();
  if (terminal == nullptr || list == nullptr || !HasSelection(list)) return;
  if (Message(Label(kLabelRemoveCertificates), Label(122), CDialogMessage::Question, CDialogMessage::YesNo) != IDYES)
    return;
  const CStringArray removed = DeleteSelectedRows(list);
  if (!removed.empty()) {
    CStringArray refused;
    CTabCertificatesRules::RecordRemovals(*terminal, removed, kind, &refused);
    CLogger* log = Logger();
    for (const std::string& name : refused) {
      LogIf(log, LOG_LEVEL_WARN, "Certificate name '%s' of '%s' is not a file name: not removed from the terminal",
            name.c_str(), terminal->GetName().c_str());
    }
    NotifyConfigChanged("RemoveCertificateFiles");
    StoreInPlace(*terminal);
  }
  EnableControls("RemoveCertificateFiles");
}

bool CTabCertificates::CopyIntoMirror(const std::string& chosen, const std::string& local) {
  CLogger* log = Logger();
  LogIf(log, LOG_LEVEL_INFO, "Trying to copy '%s' --> '%s'...", chosen.c_str(), local.c_str());
  // The copy replaces the mirror file only once it is whole.
  const std::string part = local + ".part";
  bool copied = !local.empty() && CopyFileByChunks(part, chosen);
  // The error text is taken at once, before logging or deleting the partial file can replace the
  // last error.
  std::string error = copied ? std::string() : GetLastErrorText();
  if (copied && !MoveFileEx(part, local, MOVEFILE_REPLACE_EXISTING)) {
    copied = false;
    error = GetLastErrorText();
  }
  if (copied) return true;
  // Whichever step failed, the partial copy goes, and a mirror file that was there before stays as
  // it was.
  DeleteFile(part);
  const std::string text = StrFormat("Unable to copy file to terminal config directory (%s --> %s) (%s)",
                                     chosen.c_str(), local.c_str(), error.c_str());
  LogIf(log, LOG_LEVEL_ERROR, "%s", text.c_str());
  Message(text, "Error", CDialogMessage::Error);
  return false;
}

// A side file chosen on this machine: copied into the mirror, its flag set
// for the next send and its terminal path shown (a Windows terminal's agent
// resolves its own folder).
void CTabCertificates::BrowseSideFile(const SideFile& side) {
  CConfigurationTerminalLinux* terminal = ActingTerminal();
  if (terminal == nullptr) return;
  const std::string chosen = m_dialogs.chooseFile(side.filter, std::string(), side.startFile);
  if (chosen.empty()) return;
  terminal->CreateTerminalDirs();
  const bool linuxTerminal = terminal->GetType() == CONFIG_TYPE_TERMINAL_LINUX;
  // A Linux terminal's copy goes to the mirror of its terminal path, a Windows terminal's to a
  // fixed name in the folder noted by BeforeEntry. The type is asked because the class
  // CConfigurationTerminalLinux is used here for both.
  const std::string local =
      linuxTerminal ? terminal->GetMirrorFilePath(side.terminalPath) : MakePath(m_mirrorFolder, side.windowsLocalName);
  if (CopyIntoMirror(chosen, local)) {
    // The flag and the shown path change only after a complete copy, so a failed one leaves the
    // previous choice. For a Windows terminal, choosing D:\tmp\my.certs as the key store shows the
    // agent's folder followed by \certs\my.certs.
    terminal->*side.flag = 1;
    SetControlText(side.editId, linuxTerminal ? std::string(side.terminalPath)
                                              : StrFormat("%s\\%s\\%s", kAgentInstallDir, side.windowsFolder,
                                                          GetPathPart(chosen, PATHPART_FILENAME).c_str()));
  }
  EnableControls(side.name);
}

// Removing sets the same flag as choosing a file; the emptied edit is what tells the two apart.
// The copy in the mirror is not touched here.
void CTabCertificates::RemoveSideFile(int CConfigurationTerminal::*flag, int editId, const char* name) {
  CConfigurationTerminalLinux* terminal = ActingTerminal();
  if (terminal == nullptr) return;
  terminal->*flag = 1;
  SetControlText(editId, std::string());
  EnableControls(name);
}

// The key store and the QelKey file differ only in the values handed to BrowseSideFile. The empty
// second value is the start file: the dialog then opens without a given folder or name.
void CTabCertificates::BrowseKeyStore() {
  BrowseSideFile({kKeyStoreFilter, "", JAVA_KEY_STORE_PATH, "trusted.certs", "certs",
                  &CConfigurationTerminal::m_javaKeyStorePending, IDC_CERTS_KEYSTORE,
                  "OnBnClickedButtonBrowseKeyStore"});
}

void CTabCertificates::RemoveKeyStore() {
  RemoveSideFile(&CConfigurationTerminal::m_javaKeyStorePending, IDC_CERTS_KEYSTORE, "OnBnClickedButtonRemoveKeyStore");
}

void CTabCertificates::BrowseQelKeyFile() {
  // The search for a host configuration on this machine is made only when the action is allowed,
  // and what it finds becomes the dialog's start file. BrowseSideFile asks ActingTerminal again
  // and returns when there is none.
  const std::string start =
      ActingTerminal() != nullptr
          ? CTabCertificatesRules::FindQelKeyHostConfigFile(CTabCertificatesRules::QelKeyHostFolders())
          : std::string();
  BrowseSideFile({kQelKeyFilter, start, kQelKeyConfTerminalPath, kQelKeyConfFileName, "qelkey",
                  &CConfigurationTerminal::m_keyConfigurationPending, IDC_CERTS_QELKEY_FILE,
                  "OnBnClickedButtonBrowseQelKeyConf"});
}

void CTabCertificates::RemoveQelKeyFile() {
  RemoveSideFile(&CConfigurationTerminal::m_keyConfigurationPending, IDC_CERTS_QELKEY_FILE,
                 "OnBnClickedButtonRemoveQelKeyConf");
}

void CTabCertificates::AddSiteException() {
  CConfigurationTerminalLinux* terminal = ActingTerminal();
  if (terminal == nullptr) return;
  std::string site;
  if (!m_dialogs.askText(Label(1085), site) || site.empty()) return;
  m_sitesList->InsertItem(m_sitesList->GetItemCount(), site, 0, 0);
  // Marks the list as pending; the mirror file itself is written by AfterStore, once a store finds
  // the site exceptions changed.
  terminal->m_siteExceptionsPending = 1;
  EnableControls("OnBnClickedButtonAddSite");
}

void CTabCertificates::DeleteSiteExceptions() {
  CConfigurationTerminalLinux* terminal = ActingTerminal();
  if (terminal == nullptr || !HasSelection(m_sitesList)) return;
  if (Message(Label(kLabelRemoveSiteExceptions), Label(122), CDialogMessage::Question, CDialogMessage::YesNo) != IDYES)
    return;
  if (DeleteSelectedRows(m_sitesList).empty()) return;
  terminal->m_siteExceptionsPending = 1;
  EnableControls("OnBnClickedButtonDeleteSite");
}

void CTabCertificates::ChooseColour() {
  // The colour field does not react while the box for no colour is checked, so a choice cannot
  // contradict it. An unset colour opens the dialog on 0, black, and a cancel leaves the field
  // unset.
  if (ActingTerminal() == nullptr || GetCheckState(IDC_CERTS_COLOR_NONE) > 0) return;
  CertsColorRef colour = m_color->IsColorUnset() ? 0 : m_color->GetColor();
  if (!m_dialogs.chooseColor(colour)) return;
  m_color->SetColor(colour);
  EnableControls("OnStnClickedStaticColor");
}
