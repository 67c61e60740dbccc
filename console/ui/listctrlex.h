// The console's lists. CListCtrlEx: rows with per-cell colours, bold text,
// check boxes and images, reporting check-box clicks to its parent with a
// CListCheckBoxEvent (wxEVT_LISTCTRLEX_CHECKBOX_CLICKED, row and column).
// The cells live in a CListCellModel; the control is a virtual report list
// that draws them, so a row's cells go with the row whichever way it is
// deleted. CListCtrlExLight: the plain one-column list with images and item
// data.
#pragma once

#include <wx/event.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <cstdint>
#include <memory>
#include <string>

#include "console/ui/rules/listcells.h"

class CListCheckBoxEvent : public wxCommandEvent {
 public:
  CListCheckBoxEvent(wxEventType type, int id, int row, int column)
      : wxCommandEvent(type, id), m_row(row), m_column(column) {}
  int GetRow() const { return m_row; }
  int GetColumn() const { return m_column; }
  wxEvent* Clone() const override { return new CListCheckBoxEvent(*this); }

 private:
  int m_row;
  int m_column;
};
wxDECLARE_EVENT(wxEVT_LISTCTRLEX_CHECKBOX_CLICKED, CListCheckBoxEvent);
// The name the owners compare with.
#define WM_LISTCTRLEX_CHECKBOX_CLICKED wxEVT_LISTCTRLEX_CHECKBOX_CLICKED

// The selection helpers every list of the console offers.
class CListSelection {
 public:
  explicit CListSelection(wxListCtrl& list) : m_list(list) {}
  int GetSelectedItem() const { return GetNextSelectedItem(0); }
  int GetNextSelectedItem(int start) const;
  void SelectItem(int row);
  void SetItemSelected(int row, bool on);
  int SelectOnly(int row);
  int IsItemSelected(int row) const;
  long SetExtendedStyleFlag(long bits, bool on);
  void EnableGridLines(bool on) { SetExtendedStyleFlag(wxLC_HRULES | wxLC_VRULES, on); }

 private:
  wxListCtrl& m_list;
};

// The width a column of `list` needs to show its heading whole: at least
// `width`; a hidden column (0), wxLIST_AUTOSIZE and wxLIST_AUTOSIZE_USEHEADER
// keep their width.
int ColumnWidthForHeading(const wxListCtrl& list, const wxString& heading, int width);

class CListCtrlEx : public wxListCtrl, public CListSelection {
 public:
  CListCtrlEx(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);
  ~CListCtrlEx() override;

  // Columns go in before the first row, at least as wide as their heading.
  long InsertColumn(long col, const wxString& heading, int format = wxLIST_FORMAT_LEFT, int width = -1);

  // Rows: position 10000 (or any past the end) appends; colours of
  // kListDefaultColor are the list's own. Returns the row index.
  int InsertItem(int index, const std::string& text, std::uint64_t data = 0, ListColor textColor = kListDefaultColor,
                 ListColor bkColor = kListDefaultColor);
  int InsertItemWithImage(int index, const std::string& text, int image, std::uint64_t data = 0,
                          ListColor textColor = kListDefaultColor, ListColor bkColor = kListDefaultColor);
  // Deletes one row with its cells.
  bool DeleteItem(int row);
  void DeleteAllItemsAndCells();
  int DeleteSelectedItems();
  bool MoveItem(int from, int to);

  void SetItemText(int row, int col, const std::string& text);
  std::string GetItemText(int row, int col) const;
  int FindItemText(int col, const std::string& text) const;
  int FindItemTextNoCase(int col, const std::string& text) const;
  long GetItemInt(int row, int col) const;
  long SetItemInt(int row, int col, long value);

  int GetCellCheck(int row, int col) const { return m_cells.GetCellCheck(row, col); }
  int IsCellChecked(int row, int col) const { return m_cells.IsCellChecked(row, col); }
  int SetCellCheck(int row, int col, int checked) { return Redraw(row, m_cells.SetCellCheck(row, col, checked)); }
  int SetCellCheckFlag(int row, int col, int flag) { return SetCellCheck(row, col, flag); }
  int SetRowCheck(int row, int value) { return Redraw(row, m_cells.SetRowCheck(row, value)); }
  int GetCellReadOnly(int row, int col) const { return m_cells.GetCellReadOnly(row, col); }
  int SetCellReadOnly(int row, int col, int value) { return Redraw(row, m_cells.SetCellReadOnly(row, col, value)); }
  int SetCellCheckLock(int row, int col, int value) { return SetCellReadOnly(row, col, value); }
  int SetCellBold(int row, int col, int bold) { return Redraw(row, m_cells.SetCellBold(row, col, bold)); }
  int SetRowBold(int row, int bold) { return Redraw(row, m_cells.SetRowBold(row, bold)); }
  int SetCellColors(int row, int col, ListColor text, ListColor back) {
    return Redraw(row, m_cells.SetCellColors(row, col, text, back));
  }
  int SetRowColors(int row, ListColor text, ListColor back) {
    return Redraw(row, m_cells.SetRowColors(row, text, back));
  }
  int SetCellImage(int row, int col, int image) { return Redraw(row, m_cells.SetCellImage(row, col, image)); }
  int SetRowEnabled(int row, int enabled) { return Redraw(row, m_cells.SetRowEnabled(row, enabled)); }
  int IsRowEnabled(int row) const { return m_cells.IsRowEnabled(row); }
  int SetRowData(int row, std::uint64_t data) { return m_cells.SetRowData(row, data); }
  std::uint64_t GetRowData(int row) const { return m_cells.GetRowData(row); }
  const CListCellModel& Cells() const { return m_cells; }

  // The owner's small images (all 16 by 16); copied.
  void SetCellImages(const wxImageList& images);
  void SetEmptyText(const char* text);
  std::string GetEmptyText() const { return m_emptyText; }
  bool IsEmptyTextShown() const;

  // A selected row is drawn highlighted across all its cells, else in its
  // first cell only.
  void EnableFullRowSelect(bool on);
  bool IsFullRowSelect() const { return m_fullRowSelect; }
  // Columns reordered by dragging their headers, where the platform's list
  // can (the generic list of GTK cannot: the wish is kept, nothing moves).
  void EnableHeaderDragDrop(bool on);
  bool IsHeaderDragDrop() const { return m_headerDragDrop; }

  // A cell's rectangle (wxLIST_RECT_BOUNDS, _ICON or _LABEL) in the rows
  // window's coordinates, where its mouse events come; empty out of range.
  wxRect CellRect(int row, int col, int code) const;
  // Where a cell's check box lies (empty for a cell without one).
  wxRect CheckBoxRect(int row, int col) const;
  // The window that receives the rows' mouse events.
  wxWindow* GetRowsWindow() const;
  // The colours a cell is drawn with (as the list shows it now).
  wxColour CellTextColour(int row, int col) const;
  wxColour CellBackColour(int row, int col) const;

 protected:
  wxString OnGetItemText(long item, long column) const override;
  int OnGetItemColumnImage(long item, long column) const override;
  wxItemAttr* OnGetItemColumnAttr(long item, long column) const override;

 private:
  int Redraw(int row, int result);
  void SyncRows();
  void BuildImages();
  void OnRowsLeftDown(wxMouseEvent& event);
  void OnRowsPaint(wxPaintEvent& event);
  void PlaceEmptyText();

  CListCellModel m_cells;
  bool m_fullRowSelect = false;
  bool m_headerDragDrop = false;
  wxImageList m_images;
  int m_ownerImages = 0;
  mutable wxItemAttr m_attr;
  std::string m_emptyText = "No item to display";
  wxStaticText* m_emptyLabel = nullptr;
};

class CListCtrlExLight : public wxListCtrl, public CListSelection {
 public:
  CListCtrlExLight(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);
  // Position 10000 (or past the end) appends; returns the row index.
  int InsertItem(int index, const std::string& text, int image, std::uint64_t data);
  int MoveItem(int from, int to);
  int DeleteSelectedItems();
  wxImageList m_imageList;
};
