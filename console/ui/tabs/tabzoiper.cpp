/*
 * Runs the page for the Zoiper accounts and the automatic answer. The rows of the account list are
 * the working copy: adding, editing and deleting change that list, and EnableControls then
 * refreshes the enabled states and reports the change. GetForm collects the rows, the check box
 * and the seconds, and FormToControls puts them back. The button handlers need an editable page
 * and an edited terminal, and they compare the terminal again once their dialog has closed. Both
 * the account dialog and the message box can be replaced by a function set from outside.
 */
#include "console/ui/tabs/tabzoiper.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/menuitem.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/ui/harbixdialog.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/tabs/tabedits.h"
#include "console/ui/zoiperparametersdlg.h"

namespace {

using label_text::Label;

}  // namespace

// The columns must stay in the order in which Texts returns its strings: user, password mask,
// context.
void CListCtrlZoiperAccounts::InitColumns() {
  EnableFullRowSelect(true);
  for (UINT label : {785u, 446u, 518u}) {
    // The labels may carry menu mnemonics, which have no use in a column heading, so the codes are
    // stripped.
    const wxString heading = wxStripMenuCodes(wxString::FromUTF8(Label(label)));
    InsertColumn(GetColumnCount(), heading, wxLIST_FORMAT_LEFT, 150);
  }
}

// Only the displayed text is masked; the account record in the row keeps the real password, which
// OnEdit needs to preset the dialog.
std::vector<std::string> CListCtrlZoiperAccounts::Texts(const CZoiperAccount& account) const {
  return {account.user, CTabZoiperRules::PasswordMask(), account.context};
}

CTabZoiper::CTabZoiper() = default;
CTabZoiper::~CTabZoiper() = default;

void CTabZoiper::CreateControls() {
  m_area = CreateScrolledArea();
  wxWindow* area = m_area;
  const int gap = 6;

  auto* accounts = new wxStaticBoxSizer(new wxStaticBox(area, IDC_ZOIPER_GROUP, wxString()), wxVERTICAL);
  wxWindow* box = accounts->GetStaticBox();
  m_accounts = new CListCtrlZoiperAccounts(box, IDC_ZOIPER_ACCOUNTS, wxDefaultPosition, wxSize(460, 160));
  accounts->Add(m_accounts, 1, wxEXPAND | wxALL, 4);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  for (int id : {IDC_ZOIPER_ADD, IDC_ZOIPER_EDIT, IDC_ZOIPER_DELETE})
    buttons->Add(new wxButton(box, id, wxString(), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT), 0, wxRIGHT, 4);
  accounts->Add(buttons, 0, wxALL, 4);

  auto* options = new wxStaticBoxSizer(new wxStaticBox(area, IDC_ZOIPER_OPTIONS, wxString()), wxHORIZONTAL);
  wxWindow* optionsBox = options->GetStaticBox();
  options->Add(new wxCheckBox(optionsBox, IDC_ZOIPER_AUTO_ANSWER, wxString()), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
  options->Add(new wxTextCtrl(optionsBox, IDC_ZOIPER_SECONDS, wxString(), wxDefaultPosition, wxSize(60, -1)), 0,
               wxALIGN_CENTER_VERTICAL | wxALL, 4);
  options->Add(new wxStaticText(optionsBox, IDC_ZOIPER_SECONDS_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL | wxALL,
               4);

  auto* page = new wxBoxSizer(wxVERTICAL);
  page->Add(accounts, 0, wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  page->Add(options, 0, wxALL, 2 * gap);
  m_area->SetSizer(page);

  const WORD language = GetInterfaceLanguage();
  for (const DialogItemLabel& row : CTabZoiperRules::CaptionRows()) {
    if (auto* control = dynamic_cast<wxControl*>(FindControl(row.controlId)))
      // "&" marks the mnemonic, as in "User &name".
      control->SetLabel(wxString::FromUTF8(GetLabelText(language, 0, row.labelId)));
  }
  m_accounts->InitColumns();

  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_ZOIPER_ADD);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnEdit(); }, IDC_ZOIPER_EDIT);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, IDC_ZOIPER_DELETE);
  Bind(
      wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableControls("CheckAutoAnswer"); }, IDC_ZOIPER_AUTO_ANSWER);
  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { CallAfter([this] { OnSecondsText(); }); }, IDC_ZOIPER_SECONDS);
  // Moving from one row to another can bring a deselect and a select event. The update waits until
  // the event is over, so that it reads the settled selection, and Skip lets the list's own
  // handling go on.
  m_accounts->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
    event.Skip();
    CallAfter([this] { UpdateControlStates(); });
  });
  m_accounts->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& event) {
    event.Skip();
    CallAfter([this] { UpdateControlStates(); });
  });
  m_accounts->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnEdit(); });

  ResetAllValues();
  UpdateControlStates();
  RelayoutArea(m_area);
}

CTabZoiperForm CTabZoiper::GetForm() const {
  CTabZoiperForm f;
  if (m_accounts == nullptr) return f;
  f.accounts = m_accounts->Rows();
  f.autoAnswer = GetCheckState(IDC_ZOIPER_AUTO_ANSWER) > 0;
  f.seconds = GetControlText(IDC_ZOIPER_SECONDS);
  return f;
}

void CTabZoiper::FormToControls(const CTabZoiperForm& f) {
  m_accounts->SetRows(f.accounts);
  SetCheckState(IDC_ZOIPER_AUTO_ANSWER, f.autoAnswer);
  SetControlText(IDC_ZOIPER_SECONDS, f.seconds);
  // This is the "before" text for the filter in OnSecondsText and has to match what the edit
  // shows.
  m_secondsText = wxString::FromUTF8(f.seconds).ToStdWstring();
}

void CTabZoiper::AfterFormShown(const CTabZoiperForm&, const CConfigurationTerminal&) { RelayoutArea(m_area); }

void CTabZoiper::UpdateControlStates() {
  if (m_accounts == nullptr) return;
  m_area->Enable(true);
  const bool editable = CanEdit();
  for (const auto& [id, enabled] : CTabZoiperRules::Enabling(GetForm(), m_accounts->GetSelectedItem(), editable)) {
    if (wxWindow* control = FindControl(id)) control->Enable(enabled);
  }
  // The static boxes are the parents of the list, the buttons and the option controls, so
  // disabling a box greys everything in it whatever the loop above has set.
  for (int id : {IDC_ZOIPER_GROUP, IDC_ZOIPER_OPTIONS}) FindControl(id)->Enable(editable);
}

void CTabZoiper::EnableControls(const char* controlName) {
  UpdateControlStates();
  NotifyConfigChanged(controlName);
}

bool CTabZoiper::CanEdit() const { return IsEditable() != 0 && m_linux; }

void CTabZoiper::OnSecondsText() {
  auto* edit = dynamic_cast<wxTextCtrl*>(FindControl(IDC_ZOIPER_SECONDS));
  if (edit == nullptr) return;
  if (!FilterTypedEdit(*edit, m_secondsText,
                       [](const std::wstring& before, const std::wstring& after, long caret, EditFilterResult* result) {
                         return CTabZoiperRules::FilterTyped(IDC_ZOIPER_SECONDS, before, after, caret, result);
                       }))
    return;
  EnableControls("EditAutoAnswerSeconds");
}

// Returns false on cancel and, with the built-in dialog, leaves the account as it was passed in. A
// function set in m_accountDialog takes the place of that dialog.
bool CTabZoiper::OpenAccountDialog(CZoiperAccount& account) {
  if (m_accountDialog) return m_accountDialog(this, account);
  CZoiperParametersDlg dialog(this);
  dialog.m_strUser = account.user;
  dialog.m_strPassword = account.password;
  dialog.m_strContext = account.context;
  if (dialog.DoModal() != IDOK) return false;
  // The braces fill the account by position, so the order user, password, context must agree with
  // CZoiperAccount.
  account = {dialog.m_strUser, dialog.m_strPassword, dialog.m_strContext};
  return true;
}

void CTabZoiper::OnAdd() {
  CConfigurationTerminal* terminal = CanEdit() ? GetEditedTerminal() : nullptr;
  if (terminal == nullptr) return;
  CZoiperAccount account;
  // Another terminal may have become the edited one while the dialog was open; the new account
  // would then land in the wrong list, so it is discarded.
  if (!OpenAccountDialog(account) || terminal != GetEditedTerminal()) return;
  const int row = m_accounts->AppendRow(account);
  // Leaves the new row as the only selected one, so that a following edit or delete acts on it.
  // With three accounts before, the new row is 3 and rows 0 to 2 are deselected.
  for (int i = 0; i < m_accounts->GetItemCount(); ++i) m_accounts->SetItemSelected(i, i == row);
  EnableControls("ButtonAddZoiperAccount");
}

void CTabZoiper::OnEdit() {
  CConfigurationTerminal* terminal = CanEdit() ? GetEditedTerminal() : nullptr;
  const int row = m_accounts->GetSelectedItem();
  CZoiperAccount account;
  // GetRow fills a local account, so the list stays untouched until SetRow, and cancelling the
  // dialog needs no undoing.
  if (terminal == nullptr || !m_accounts->GetRow(row, &account)) return;
  if (!OpenAccountDialog(account) || terminal != GetEditedTerminal()) return;
  m_accounts->SetRow(row, account);
  EnableControls("ButtonEditZoiperAccount");
}

void CTabZoiper::OnDelete() {
  CConfigurationTerminal* terminal = CanEdit() ? GetEditedTerminal() : nullptr;
  const int row = m_accounts->GetSelectedItem();
  CZoiperAccount account;
  if (terminal == nullptr || !m_accounts->GetRow(row, &account)) return;
  CDialogMessage question;
  question.text = StrFormat("Are you sure you want to delete the Zoiper account '%s/%s' ?", account.user.c_str(),
                            account.context.c_str());
  question.caption = "Harbix";
  question.icon = CDialogMessage::Question;
  question.buttons = CDialogMessage::YesNo;
  const int answer = m_message ? m_message(this, question) : ShowDialogMessageBox(this, question);
  // Any answer but Yes keeps the account, and so does a change of the edited terminal while the
  // question was open, since the row number belongs to the earlier list.
  if (answer != IDYES || terminal != GetEditedTerminal()) return;
  m_accounts->DeleteRow(row);
  EnableControls("ButtonDeleteZoiperAccount");
}
