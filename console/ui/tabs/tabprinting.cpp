/*
 * Shows a terminal's printers as list rows and its print service settings as a check box and four
 * text fields, and reads both back into a form. The list rows are the page's only store of the
 * printers: the dialog gets a printer rebuilt from its row, and an accepted result is written back
 * there. The device naming must be set before rows are filled, because a printer's type is worked
 * out from it. Changes by the user end in EnableControls, which refreshes the enabled states and
 * reports the change.
 */
#include "console/ui/tabs/tabprinting.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/ui/consoleicons.h"
#include "console/ui/editfilterfields.h"
#include "console/ui/harbixdialog.h"
#include "console/ui/printerpropertiesdlg.h"
#include "console/ui/rules/tabgeneralrules.h"
#include "console/ui/rules/valuecombos.h"
#include "logging/logfactory.h"

namespace {

using label_text::Label;

struct TextControl {
  int id;
  std::string CTabPrintingForm::*member;
};
// This table drives loading, reading back and change events alike. A new field also needs its
// label and edit in CreateControls.
constexpr TextControl kTexts[] = {
    {IDC_PRINTING_PORT, &CTabPrintingForm::port},
    {IDC_PRINTING_SERVERS, &CTabPrintingForm::servers},
    {IDC_PRINTING_IDENT, &CTabPrintingForm::identifier},
    {IDC_PRINTING_INTERVAL, &CTabPrintingForm::interval},
};

}  // namespace

// ---- the printer list ----

CListCtrlPrinters::CListCtrlPrinters(wxWindow* parent, wxWindowID id)
    : CListCtrlEx(parent, id, wxDefaultPosition, wxSize(-1, 200)) {}

void CListCtrlPrinters::InitList() {
  EnableFullRowSelect(true);
  EnableHeaderDragDrop(true);
  EnableGridLines(true);
  SetEmptyText(Label(269).c_str());
  const std::vector<int>& icons = CTabPrintingRules::ImageIcons();
  auto images = std::make_unique<wxImageList>(16, 16, true, static_cast<int>(icons.size()));
  // An image's index is its position in ImageIcons, so reordering that list changes which picture
  // an index shows.
  for (int icon : icons) images->Add(LoadConsoleIcon(icon, 16));
  SetCellImages(*images);
  int col = 0;
  for (const CTabPrintingRules::Column& c : CTabPrintingRules::Columns())
    InsertColumn(col++, wxString::FromUTF8(Label(c.label)), wxLIST_FORMAT_LEFT, c.width);
}

int CListCtrlPrinters::AddPrinter(const CPrinter& printer) {
  const int row = InsertItem(Cells().GetRowCount(), std::string());
  SetPrinterRow(row, printer);
  return row;
}

// Used for new and edited rows alike. Column 0 holds the derived type, so the stored texts are
// shifted by one: texts[0] goes to column 1, texts[1] to column 2.
void CListCtrlPrinters::SetPrinterRow(int row, const CPrinter& printer) {
  const int type = CTabPrintingRules::TypeOf(printer, m_naming);
  SetItemText(row, 0, CComboBoxPrinterTypeRules::TypeToLabel(type));
  SetCellImage(row, 0, CTabPrintingRules::TypeImage(type));
  const std::vector<std::string> texts = CTabPrintingRules::RowTexts(printer);
  for (size_t i = 0; i < texts.size(); ++i) SetItemText(row, static_cast<int>(i) + 1, texts[i]);
}

// Undoes the shift of SetPrinterRow: with six columns it would read columns 1 to 5 into texts[0]
// to texts[4]. Column 0 is skipped because the type can be derived again. RowTexts and
// FromRowTexts must agree on the order, and a printer value that gets no column is lost here.
CPrinter CListCtrlPrinters::GetPrinter(int row) const {
  std::vector<std::string> texts;
  for (size_t col = 1; col < CTabPrintingRules::Columns().size(); ++col)
    texts.push_back(GetItemText(row, static_cast<int>(col)));
  return CTabPrintingRules::FromRowTexts(texts);
}

CPrinters CListCtrlPrinters::ReadPrinters() const {
  CPrinters printers;
  for (int row = 0; row < Cells().GetRowCount(); ++row) printers.push_back(GetPrinter(row));
  return printers;
}

// ---- the page ----

void CTabPrinting::CreateControls() {
  auto* page = new wxBoxSizer(wxVERTICAL);
  auto* box = new wxStaticBox(this, IDC_PRINTING_GROUP, wxString());
  auto* boxSizer = new wxStaticBoxSizer(box, wxVERTICAL);
  // HasControls and UpdateControlStates take a non-null m_printers as the sign that the controls
  // exist.
  m_printers = new CListCtrlPrinters(box, IDC_PRINTING_LIST);
  m_printers->InitList();
  boxSizer->Add(m_printers, 1, wxEXPAND | wxALL, 4);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  for (int id : {IDC_PRINTING_ADD, IDC_PRINTING_DELETE, IDC_PRINTING_EDIT})
    buttons->Add(new wxButton(box, id, wxString()), 0, wxRIGHT, 6);
  boxSizer->Add(buttons, 0, wxALL, 4);

  boxSizer->Add(new wxCheckBox(box, IDC_PRINTING_ENABLED, wxString()), 0, wxALL, 6);
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  const std::pair<int, int> rows[] = {{IDC_PRINTING_PORT_LABEL, IDC_PRINTING_PORT},
                                      {IDC_PRINTING_SERVERS_LABEL, IDC_PRINTING_SERVERS},
                                      {IDC_PRINTING_IDENT_LABEL, IDC_PRINTING_IDENT},
                                      {IDC_PRINTING_INTERVAL_LABEL, IDC_PRINTING_INTERVAL}};
  for (const auto& [label, edit] : rows) {
    grid->Add(new wxStaticText(box, label, wxString()), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(
        new wxTextCtrl(box, edit, wxString(), wxDefaultPosition, wxSize(edit == IDC_PRINTING_SERVERS ? 320 : 160, -1)));
  }
  boxSizer->Add(grid, 0, wxLEFT | wxBOTTOM, 24);
  page->Add(boxSizer, 1, wxEXPAND | wxALL, 8);
  SetSizer(page);

  const WORD language = GetInterfaceLanguage();
  // The controls were created with empty captions; this fills them in the interface language, and
  // must come after creation because it finds them by id.
  for (const DialogItemLabel& row : CTabPrintingRules::CaptionRows()) {
    if (wxWindow* control = FindControl(row.controlId))
      control->SetLabel(wxString::FromUTF8(GetLabelText(language, 0, row.labelId)));
  }
  m_printersChanged = 0;

  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddPrinter(); }, IDC_PRINTING_ADD);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeletePrinter(); }, IDC_PRINTING_DELETE);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnEditPrinter(); }, IDC_PRINTING_EDIT);
  Bind(
      wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnEditPrinter(); }, IDC_PRINTING_LIST);
  for (auto type : {wxEVT_LIST_ITEM_SELECTED, wxEVT_LIST_ITEM_DESELECTED}) {
    Bind(
        type,
        [this](wxListEvent& e) {
          e.Skip();
          // Deferred until the current event is done. Moving the selection can send a deselect and
          // a select, and an immediate update could see the state between them.
          CallAfter([this] { UpdateControlStates(); });
        },
        IDC_PRINTING_LIST);
  }
  Bind(
      wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableControls("OnBnClickedCheckQelPrintD"); }, IDC_PRINTING_ENABLED);
  for (const TextControl& t : kTexts) {
    const int id = t.id;
    // The id is captured by value because the handler outlives the loop. The filter runs after the
    // text event has finished, so it does not alter the field in the middle of its own event.
    Bind(
        wxEVT_TEXT, [this, id](wxCommandEvent&) { CallAfter([this, id] { OnEditText(id); }); }, id);
  }
}

// ---- form <-> controls ----

CTabPrintingForm CTabPrinting::GetForm() const {
  CTabPrintingForm form;
  form.printers = m_printers->ReadPrinters();
  form.serviceEnabled = GetCheckState(IDC_PRINTING_ENABLED) > 0;
  for (const TextControl& t : kTexts) form.*t.member = GetControlText(t.id);
  return form;
}

void CTabPrinting::FormToControls(const CTabPrintingForm& form) {
  // Freezing avoids a repaint for each row. The naming is passed on before the first AddPrinter,
  // which already uses it to choose the type label and image.
  m_printers->Freeze();
  m_printers->DeleteAllItemsAndCells();
  m_printers->SetDeviceNaming(m_naming);
  for (const CPrinter& printer : form.printers) m_printers->AddPrinter(printer);
  m_printers->Thaw();
  SetCheckState(IDC_PRINTING_ENABLED, form.serviceEnabled);
  for (const TextControl& t : kTexts) {
    SetControlText(t.id, form.*t.member);
    // Keeps the loaded text as the starting point for OnEditText, so that typing is not measured
    // against the previous form's text.
    m_editTexts[t.id] = wxString::FromUTF8(form.*t.member).ToStdWstring();
  }
}

// ---- load and store ----

void CTabPrinting::BeforeEntry(TabEntry entry, const CConfigurationTerminal& terminal, int /*direction*/) {
  // Other entries leave the naming as it was.
  if (entry == TabEntry::Linux) m_naming = CTabPrintingRules::DeviceNaming(terminal.m_modelId);
}

// Filling the list is not a user's change, so the flag counts only additions, edits and deletions
// made after the form was shown.
void CTabPrinting::AfterFormShown(const CTabPrintingForm&, const CConfigurationTerminal&) { m_printersChanged = 0; }

// ---- enabling ----

void CTabPrinting::UpdateControlStates() {
  // Does nothing until CreateControls has made the list.
  if (m_printers == nullptr) return;
  const int selected = static_cast<int>(m_printers->GetSelectedItemCount());
  for (const auto& [id, enabled] :
       CTabPrintingRules::Enabling(GetCheckState(IDC_PRINTING_ENABLED) > 0, selected, IsEditable() != 0)) {
    if (wxWindow* control = FindControl(id)) control->Enable(enabled);
  }
}

// The control name is ignored: a change of any control recomputes all states before the change is
// reported.
void CTabPrinting::EnableControls(const char* /*controlName*/) {
  UpdateControlStates();
  NotifyConfigChanged(nullptr);
}

void CTabPrinting::OnEditText(int id) {
  // The send interval takes any text; the port digits, the others host names.
  const EditFilter filter =
      id == IDC_PRINTING_PORT ? CTabPrintingRules::DigitsFilter() : CTabPrintingRules::HostFilter();
  // A null filter lets the interval through unfiltered. The change is reported only when the call
  // returns true.
  if (ApplyTypedFilterToField(this, id, id == IDC_PRINTING_INTERVAL ? nullptr : &filter, m_editTexts[id]))
    EnableControls("OnEnChangeEdit");
}

// ---- printers ----

bool CTabPrinting::RunPrinterDialog(CPrinterPropertiesDlg& dialog) {
  // The caller sets the type, and for an edit the printer, beforehand. The ports and redirect
  // entries are collected afresh from the rows at each opening, so they include unsaved changes.
  // The caller may use dialog.m_printer only when this returns true.
  dialog.m_naming = m_naming;
  const CPrinters printers = m_printers->ReadPrinters();
  dialog.m_usedPorts = CTabPrintingRules::ListenPorts(printers);
  dialog.m_redirectEntries = CTabPrintingRules::RedirectEntries(printers, m_naming);
  const int result = m_hooks.printerDialog ? m_hooks.printerDialog(dialog) : dialog.DoModal();
  return result == IDOK;
}

void CTabPrinting::OnAddPrinter() {
  if (IsEditable() == 0) return;
  CPrinterPropertiesDlg dialog(this);
  dialog.m_type = 1;
  if (!RunPrinterDialog(dialog)) return;
  // Selecting just the new row makes a following edit or delete act on it.
  m_printers->SelectOnly(m_printers->AddPrinter(dialog.m_printer));
  m_printersChanged = 1;
  EnableControls("OnBnClickedButtonAddPrinter");
}

void CTabPrinting::OnEditPrinter() {
  const int row = m_printers->GetSelectedItem();
  // Activating a list row also leads here, without the Edit button, so its enabled state is not
  // enough of a guard. A negative row means that nothing is selected.
  if (IsEditable() == 0 || row < 0) return;
  CPrinterPropertiesDlg dialog(this);
  dialog.m_printer = m_printers->GetPrinter(row);
  dialog.m_type = CTabPrintingRules::TypeOf(dialog.m_printer, m_naming);
  if (!RunPrinterDialog(dialog)) return;
  // Rewrites the row in place, keeping its position, and derives the type again in case the dialog
  // changed it.
  m_printers->SetPrinterRow(row, dialog.m_printer);
  m_printersChanged = 1;
  EnableControls("OnBnClickedButtonEditPrinter");
}

void CTabPrinting::OnDeletePrinter() {
  const int row = m_printers->GetSelectedItem();
  if (IsEditable() == 0 || row < 0) return;
  const CDialogMessage question = CTabPrintingRules::DeleteQuestion(GetInterfaceLanguage());
  const int answer = m_hooks.message ? m_hooks.message(question) : ShowDialogMessageBox(this, question);
  // Any answer but IDYES, such as closing the box, leaves the row and the changed flag untouched.
  if (answer != IDYES) return;
  m_printers->DeleteItem(row);
  m_printersChanged = 1;
  EnableControls("OnBnClickedButtonDeletePrinter");
}
