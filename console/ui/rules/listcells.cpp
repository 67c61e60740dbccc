/*
 * Keeps a list's cell records by row and column and works out how a cell is drawn. Reads and
 * writes of single cells go through Cell, which does the range checks; a setter answers 0 when
 * there is no such cell and 1 when it has written. Values that belong to a whole row, such as its
 * data and enabled state, are kept in the row's first cell. ListCheckBoxRect and ListCellColors
 * hold no state and work from their arguments alone.
 */
#include "console/ui/rules/listcells.h"

#include <algorithm>

int CListCellModel::InsertRow(int index, ListColor textColor, ListColor bkColor, std::uint64_t data, int image) {
  // A negative index appends as well, so -1 means "at the end".
  if (index < 0 || index > GetRowCount()) index = GetRowCount();
  // At least one cell is made even with no columns set, because the lines below write to cells[0].
  std::vector<ListCellInfo> cells(static_cast<size_t>(std::max(m_columns, 1)));
  cells[0].TextColor = textColor;
  cells[0].BkColor = bkColor;
  cells[0].Data = data;
  cells[0].Image = image;
  m_rows.insert(m_rows.begin() + index, std::move(cells));
  return index;
}

bool CListCellModel::DeleteRow(int row) {
  if (row < 0 || row >= GetRowCount()) return false;
  m_rows.erase(m_rows.begin() + row);
  return true;
}

bool CListCellModel::MoveRow(int from, int to) {
  if (from < 0 || from >= GetRowCount()) return false;
  std::vector<ListCellInfo> cells = std::move(m_rows[static_cast<size_t>(from)]);
  m_rows.erase(m_rows.begin() + from);
  // The range is checked after the removal: with rows A, B, C, moving 0 to 2 leaves B, C and then
  // appends, giving B, C, A.
  if (to < 0 || to > GetRowCount()) to = GetRowCount();
  m_rows.insert(m_rows.begin() + to, std::move(cells));
  return true;
}

ListCellInfo* CListCellModel::Cell(int row, int col) {
  if (row < 0 || row >= GetRowCount() || col < 0 || col >= m_columns) return nullptr;
  auto& cells = m_rows[static_cast<size_t>(row)];
  // A row keeps the number of cells it was inserted with, so it can be shorter than a column count
  // raised later.
  if (col >= static_cast<int>(cells.size())) return nullptr;
  return &cells[static_cast<size_t>(col)];
}

const ListCellInfo* CListCellModel::Cell(int row, int col) const {
  // The shared lookup changes nothing in the model, so dropping const here only avoids a second
  // copy of the range checks.
  return const_cast<CListCellModel*>(this)->Cell(row, col);
}

int CListCellModel::GetCellCheck(int row, int col) const {
  const ListCellInfo* cell = Cell(row, col);
  // -1 stands both for a missing cell and for a cell without a check box.
  return cell ? cell->Check : -1;
}

int CListCellModel::SetCellCheck(int row, int col, int checked) {
  ListCellInfo* cell = Cell(row, col);
  if (!cell) return 0;
  // Any non-zero value becomes 1, so this call can give a cell a box but cannot take it away;
  // SetRowCheck stores its value as it is, and -1 there removes the box.
  cell->Check = checked ? 1 : 0;
  return 1;
}

int CListCellModel::SetRowCheck(int row, int value) {
  ListCellInfo* cell = Cell(row, 0);
  if (!cell) return 0;
  cell->Check = value;
  return 1;
}

int CListCellModel::GetCellReadOnly(int row, int col) const {
  const ListCellInfo* cell = Cell(row, col);
  return cell ? cell->CheckReadOnly : 0;
}

int CListCellModel::SetCellReadOnly(int row, int col, int value) {
  ListCellInfo* cell = Cell(row, col);
  if (!cell) return 0;
  cell->CheckReadOnly = value;
  return 1;
}

int CListCellModel::SetCellBold(int row, int col, int bold) {
  ListCellInfo* cell = Cell(row, col);
  if (!cell) return 0;
  cell->Bold = bold;
  return 1;
}

int CListCellModel::SetRowBold(int row, int bold) {
  // The lookup serves as the range check for the row; the loop then reaches the cells directly.
  if (!Cell(row, 0)) return 0;
  for (auto& cell : m_rows[static_cast<size_t>(row)]) cell.Bold = bold;
  return 1;
}

int CListCellModel::SetCellColors(int row, int col, ListColor textColor, ListColor bkColor) {
  ListCellInfo* cell = Cell(row, col);
  if (!cell) return 0;
  cell->TextColor = textColor;
  cell->BkColor = bkColor;
  return 1;
}

int CListCellModel::SetRowColors(int row, ListColor textColor, ListColor bkColor) {
  if (!Cell(row, 0)) return 0;
  for (auto& cell : m_rows[static_cast<size_t>(row)]) {
    cell.TextColor = textColor;
    cell.BkColor = bkColor;
  }
  return 1;
}

int CListCellModel::SetCellImage(int row, int col, int image) {
  ListCellInfo* cell = Cell(row, col);
  if (!cell) return 0;
  cell->Image = image;
  return 1;
}

int CListCellModel::SetRowEnabled(int row, int enabled) {
  ListCellInfo* cell = Cell(row, 0);
  if (!cell) return 0;
  cell->Enabled = enabled;
  return 1;
}

int CListCellModel::IsRowEnabled(int row) const {
  const ListCellInfo* cell = Cell(row, 0);
  return cell ? cell->Enabled : 0;
}

int CListCellModel::SetRowData(int row, std::uint64_t data) {
  ListCellInfo* cell = Cell(row, 0);
  if (!cell) return 0;
  cell->Data = data;
  return 1;
}

std::uint64_t CListCellModel::GetRowData(int row) const {
  const ListCellInfo* cell = Cell(row, 0);
  return cell ? cell->Data : 0;
}

bool CListCellModel::ClickCheckBox(int row, int col) {
  ListCellInfo* cell = Cell(row, col);
  // Only the value 1 blocks the click; another non-zero read-only value still lets the box toggle.
  if (!cell || cell->Check == -1 || cell->CheckReadOnly == 1) return false;
  cell->Check = cell->Check == 1 ? 0 : 1;
  return true;
}

ListRect ListCheckBoxRect(const ListRect& cell, bool emptyText) {
  int side = (cell.bottom - cell.top) - 2;
  ListRect box;
  box.top = cell.top + 1;
  // For a cell from (0,0) to (100,20) the side is 18: centred, the box starts at 0 - 1 + 50 - 9 =
  // 40, and beside text it starts at 5.
  box.left = emptyText ? cell.left - 1 + (cell.right - cell.left) / 2 - side / 2 : cell.left + 5;
  box.right = box.left + side;
  box.bottom = box.top + side;
  return box;
}

ListCellPaint ListCellColors(const ListCellInfo& cell, bool rowEnabled, int column, const ListPalette& p,
                             bool listEnabled, bool rowSelected, bool fullRowSelect, bool listFocused,
                             bool showSelAlways) {
  // The default marker is resolved here, before any state is applied, so cells with their own
  // colours keep them until a later step overrides them.
  ListColor text = cell.TextColor == kListDefaultColor ? p.windowText : cell.TextColor;
  ListColor back = cell.BkColor == kListDefaultColor ? p.window : cell.BkColor;
  if (!rowEnabled) text = p.grayText;
  // A disabled list wins over selection and cell colours, hence the early return.
  if (!listEnabled) return {p.grayText, p.buttonFace};
  if (rowSelected && (fullRowSelect || column == 0)) {
    if (listFocused) {
      text = p.highlightText;
      back = p.highlight;
    } else if (showSelAlways) {
      text = p.windowText;
      back = p.buttonFace;
    }
    // The selection has just replaced the text colour, so the grey of a disabled row must be set
    // again.
    if (!rowEnabled) text = p.grayText;
  }
  return {text, back};
}
