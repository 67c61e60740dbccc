/*
 * Sorts a report list by one column and moves columns by rebuilding them. The wxWidgets sort
 * callback sees nothing but item data, so Resort lends that field to row numbers while sorting and
 * then restores the real values. The sort setters only store their value, which counts from the
 * next Resort.
 */
#include "console/ui/listctrlex2.h"

#include <utility>

#include "console/ui/rules/listsort.h"

namespace {

struct SortRecord {
  wxUIntPtr data;
  std::string text;
};

// Points into Resort's local records, so it is valid only during the SortItems call.
struct SortContext {
  const std::vector<SortRecord>* records;
  int type;
  bool ascending;
  std::optional<long long> reference;
};

// The two items are row numbers from before the sort, not the owner's data.
int wxCALLBACK CompareRows(wxIntPtr item1, wxIntPtr item2, wxIntPtr sortData) {
  const auto* context = reinterpret_cast<const SortContext*>(sortData);
  const auto& records = *context->records;
  return ListSortCompare(context->type, records[static_cast<size_t>(item1)].text,
                         records[static_cast<size_t>(item2)].text, context->ascending, context->reference);
}

}  // namespace

CListCtrlEx2::CListCtrlEx2(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxListCtrl(parent, id, pos, size, style), CListSelection(static_cast<wxListCtrl&>(*this)) {
  Bind(wxEVT_LIST_COL_CLICK, &CListCtrlEx2::OnColumnClick, this);
}

int CListCtrlEx2::SetHighlightMode(int mode) {
  int previous = m_highlightMode;
  if (mode < 0 || mode > 2) return previous;
  m_highlightMode = mode;
  Refresh();
  return previous;
}

bool CListCtrlEx2::EnableSort(bool on) { return std::exchange(m_sortEnabled, on); }

int CListCtrlEx2::SetColumnSortTypes(const unsigned char* types, int count) {
  m_sortTypes.clear();
  for (int i = 0; i < count; ++i) {
    // One bad type drops the whole list, earlier settings included: 1, 2, 9 leaves no types and
    // returns 0.
    if (types[i] > 6) {
      m_sortTypes.clear();
      return 0;
    }
    m_sortTypes.push_back(types[i]);
  }
  return 1;
}

int CListCtrlEx2::SetSortReferenceDate(const std::string& text) {
  auto date = ParseListDate(text);
  if (!date) return 0;
  m_referenceDate = date;
  return 1;
}

int CListCtrlEx2::SetSortColumn(int column) { return std::exchange(m_sortColumn, column); }
bool CListCtrlEx2::SetSortAscending(bool on) { return std::exchange(m_ascending, on); }
bool CListCtrlEx2::SetReadOnly(bool on) { return std::exchange(m_readOnly, on); }
bool CListCtrlEx2::EnableColumnDrag(bool on) { return std::exchange(m_columnDrag, on); }

void CListCtrlEx2::OnColumnClick(wxListEvent& event) {
  if (!m_sortEnabled) {
    event.Skip();
    return;
  }
  int column = event.GetColumn();
  // Needs the previous sort column, so it must run before m_sortColumn is overwritten.
  m_ascending = ListSortAscendingAfterClick(m_sortColumn, m_ascending, column);
  m_sortColumn = column;
  Resort();
}

void CListCtrlEx2::Resort() {
  if (m_sortColumn < 0 || m_sortColumn >= GetColumnCount()) return;
  std::vector<SortRecord> records;
  for (long row = 0; row < GetItemCount(); ++row) {
    // The owner's data is saved here before the next line replaces it with the row number.
    records.push_back({GetItemData(row), GetItemText(row, m_sortColumn).utf8_string()});
    SetItemPtrData(row, static_cast<wxUIntPtr>(row));
  }
  // A column without a stored type sorts as type 0.
  int type = m_sortColumn < static_cast<int>(m_sortTypes.size()) ? m_sortTypes[static_cast<size_t>(m_sortColumn)] : 0;
  SortContext context{&records, type, m_ascending, m_referenceDate};
  SortItems(CompareRows, reinterpret_cast<wxIntPtr>(&context));
  for (long row = 0; row < GetItemCount(); ++row) {
    // If old row 1 comes first, the first row holds 1 and gets back the data of records[1].
    SetItemPtrData(row, records[static_cast<size_t>(GetItemData(row))].data);
  }
}

void CListCtrlEx2::MoveColumn(int from, int to) {
  int columns = GetColumnCount();
  if (from < 0 || from >= columns || to < 0 || to > columns) return;
  wxListItem column;
  column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH | wxLIST_MASK_FORMAT);
  GetColumn(from, column);
  InsertColumn(to, column);
  // Inserting at or before the old column pushes it right: moving 2 to 0 leaves the source at 3.
  // The target counts columns before the removal, so in A B C moving 0 to 3 gives B C A.
  int source = from > to ? from + 1 : from;
  for (long row = 0; row < GetItemCount(); ++row) SetItem(row, to, GetItemText(row, source));
  DeleteColumn(source);
  Refresh();
}
