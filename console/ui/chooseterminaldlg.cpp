/*
 * Lists terminals by text and returns the tree item behind the selected row. The init event
 * resolves each item through the caller's lookup, sorts the rows and stores the item in the row's
 * data, from which OnOK reads it back. Selection changes drive the OK button, and a double click
 * is queued as an ordinary OK press, so both ways of confirming end in OnOK.
 */
#include "console/ui/chooseterminaldlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "console/ui/harbixdialog.h"
#include "console/ui/rules/choosetemplaterules.h"
#include "console/ui/rules/chooseterminalrules.h"

namespace {

constexpr UINT kChooseTerminalCaption = 324;
constexpr UINT kColumnLabel = 1057;
const DialogItemLabel kChooseTerminalItemLabels[] = {
    {IDOK, 238, 0},
    {IDCANCEL, 239, 0},
    {CChooseTerminalDlg::IDC_TERMINALS_LABEL, 325, 0},
};

}  // namespace

CChooseTerminalDlg::CChooseTerminalDlg(wxWindow* parent)
    : CHarbixDialog(parent, std::string(), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, IDC_TERMINALS_LABEL, "Terminals"), 0, wxLEFT | wxRIGHT | wxTOP, 10);
  m_list = new CListCtrlEx2(this, IDC_TERMINALS, wxDefaultPosition, wxSize(420, 220),
                            wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
  top->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  wxSizer* dialogButtons = CreateStdButtonRow();
  top->Add(dialogButtons, 0, wxEXPAND | wxALL, 10);
  SetSizer(top);
  Bind(wxEVT_INIT_DIALOG, &CChooseTerminalDlg::OnInitDialog, this);
  // Both selecting and deselecting refresh OK, so it is also disabled when the selection is
  // cleared.
  Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
    UpdateOK();
    event.Skip();
  });
  Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& event) {
    UpdateOK();
    event.Skip();
  });
  // A double click is an OK.
  Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { wxQueueEvent(this, new wxCommandEvent(wxEVT_BUTTON, IDOK)); });
}

void CChooseTerminalDlg::OnInitDialog(wxInitDialogEvent& event) {
  SetTitle(wxString::FromUTF8(Label(kChooseTerminalCaption)));
  SetItemLabels({std::begin(kChooseTerminalItemLabels), std::end(kChooseTerminalItemLabels)});
  m_list->DeleteAllItems();
  // The columns go too, or a second opening would add another one.
  m_list->DeleteAllColumns();
  m_list->InsertColumn(0, wxString::FromUTF8(Label(kColumnLabel)), wxLIST_FORMAT_LEFT, 200);
  std::vector<CTerminalChoiceRow> rows;
  for (std::uintptr_t item : m_aItems) {
    const CConfigurationTerminal* terminal = m_terminalOf ? m_terminalOf(item) : nullptr;
    // An unset lookup leaves the list empty in the same way as items without a terminal.
    if (terminal == nullptr) continue;
    CTerminalChoiceRow row = MakeTerminalChoiceRow(*terminal);
    // The item travels with its text, so sorting cannot separate them.
    row.hItem = item;
    rows.push_back(row);
  }
  // Stable, so terminals that compare equal keep their order in m_aItems.
  std::stable_sort(rows.begin(), rows.end(), [](const CTerminalChoiceRow& a, const CTerminalChoiceRow& b) {
    return SortedListLess(a.text, b.text);
  });
  for (const CTerminalChoiceRow& row : rows) {
    const long index = m_list->InsertItem(m_list->GetItemCount(), wxString::FromUTF8(row.text));
    m_list->SetItemPtrData(index, static_cast<wxUIntPtr>(row.hItem));
  }
  // Nearly fills the list but never goes below 200: a client width of 404 gives 400, one of 180
  // gives 200.
  m_list->SetColumnWidth(0, std::max(200, m_list->GetClientSize().x - 4));
  m_list->EnableSort(true);
  UpdateOK();
  GetSizer()->SetSizeHints(this);
  Layout();
  event.Skip();
}

void CChooseTerminalDlg::UpdateOK() { FindWindow(IDOK)->Enable(m_list->GetSelectedItem() >= 0); }

void CChooseTerminalDlg::OnOK() {
  const int row = m_list->GetSelectedItem();
  // Without a selected row the dialog stays open and m_hSelItem is untouched.
  if (row < 0) return;
  m_hSelItem = static_cast<std::uintptr_t>(m_list->GetItemData(row));
  EndDialog(IDOK);
}
