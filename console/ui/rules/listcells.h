// The cells of the console's lists with per-cell colours, bold text, check
// boxes and images: one record per column and row, kept apart from the
// window so that every rule (range checks, defaults, the check-box click,
// freeing a row's cells when the row goes) is tested without a display.
#pragma once

#include <cstdint>
#include <vector>

// A colour as the system keeps it: 0x00BBGGRR; kListDefaultColor stands for
// the list's own text or background colour.
using ListColor = std::uint32_t;
constexpr ListColor kListDefaultColor = 0xFFFFFFFFu;

#include <string>

struct ListCellInfo {
  std::string Text;  // the cell's text
  ListColor TextColor = kListDefaultColor;
  ListColor BkColor = kListDefaultColor;
  int Enabled = 1;  // the row's; only the first cell counts
  int Bold = 0;
  int Check = -1;          // -1 no check box, 0 unchecked, 1 checked
  int CheckReadOnly = 0;   // 1: a click does not toggle; non-zero: drawn red
  std::uint64_t Data = 0;  // the row's; only the first cell counts
  int Image = -1;
};

class CListCellModel {
 public:
  // The columns; set before the first row.
  void SetColumnCount(int columns) { m_columns = columns; }
  int GetColumnCount() const { return m_columns; }
  int GetRowCount() const { return static_cast<int>(m_rows.size()); }

  // Inserts a row of one cell per column at index (clamped to the end);
  // the first cell takes the colours, data and image. Returns the index.
  int InsertRow(int index, ListColor textColor, ListColor bkColor, std::uint64_t data, int image);
  // Removes the row and its cells; false out of range.
  bool DeleteRow(int row);
  void DeleteAll() { m_rows.clear(); }
  // Moves a row with its cells (to counted after the removal).
  bool MoveRow(int from, int to);

  // The cell, or null out of range (row count, column count, row's cells).
  ListCellInfo* Cell(int row, int col);
  const ListCellInfo* Cell(int row, int col) const;

  int GetCellCheck(int row, int col) const;
  int IsCellChecked(int row, int col) const { return GetCellCheck(row, col) == 1; }
  int SetCellCheck(int row, int col, int checked);
  int SetRowCheck(int row, int value);
  int GetCellReadOnly(int row, int col) const;
  int SetCellReadOnly(int row, int col, int value);
  int SetCellBold(int row, int col, int bold);
  int SetRowBold(int row, int bold);
  int SetCellColors(int row, int col, ListColor textColor, ListColor bkColor);
  int SetRowColors(int row, ListColor textColor, ListColor bkColor);
  int SetCellImage(int row, int col, int image);
  int SetRowEnabled(int row, int enabled);
  int IsRowEnabled(int row) const;
  int SetRowData(int row, std::uint64_t data);
  std::uint64_t GetRowData(int row) const;

  // A click inside a cell's check box: toggles it unless it is read-only
  // (value 1). True when the state changed (the owner is then told).
  bool ClickCheckBox(int row, int col);

 private:
  int m_columns = 0;
  std::vector<std::vector<ListCellInfo>> m_rows;
};

// Where a cell's check box lies, from the cell's rectangle: a square of
// side height - 2, one pixel below the top, 5 pixels in from the left, or
// centred when the cell's text is empty.
struct ListRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};
ListRect ListCheckBoxRect(const ListRect& cell, bool emptyText);

// The colours a cell is drawn with. `rowSelected`/`listFocused`/... describe
// the list; the cell's defaults are resolved by the caller.
struct ListCellPaint {
  ListColor text;
  ListColor back;
};
struct ListPalette {
  ListColor windowText, window, grayText, highlight, highlightText, buttonFace;
};
ListCellPaint ListCellColors(const ListCellInfo& cell, bool rowEnabled, int column, const ListPalette& palette,
                             bool listEnabled, bool rowSelected, bool fullRowSelect, bool listFocused,
                             bool showSelAlways);
