// The sortable list of the terminal chooser: a report list whose rows sort
// on a header click by the column's sort type (text with or without case,
// integer, date, date relative to a reference, real number), with the
// selection helpers of the console's lists.
#pragma once

#include <wx/listctrl.h>

#include <optional>
#include <string>
#include <vector>

#include "console/ui/listctrlex.h"

class CListCtrlEx2 : public wxListCtrl, public CListSelection {
 public:
  CListCtrlEx2(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = wxLC_REPORT | wxLC_SINGLE_SEL);

  // Modes 0 to 2; a larger one is refused (the mode stays). Returns the
  // previous mode.
  int SetHighlightMode(int mode);
  bool EnableSort(bool on);
  // Any type above 6 empties the table and gives 0.
  int SetColumnSortTypes(const unsigned char* types, int count);
  // 0 (date unchanged) when the text is not a date.
  int SetSortReferenceDate(const std::string& text);
  int SetSortColumn(int column);
  bool SetSortAscending(bool on);
  void Resort();
  bool SetReadOnly(bool on);
  bool EnableColumnDrag(bool on);
  // Moves a column with its rows' texts to another place.
  void MoveColumn(int from, int to);

  int GetSortColumn() const { return m_sortColumn; }
  bool IsSortAscending() const { return m_ascending; }

 private:
  void OnColumnClick(wxListEvent& event);
  int m_highlightMode = 0;
  bool m_sortEnabled = false;
  std::vector<unsigned char> m_sortTypes;
  std::optional<long long> m_referenceDate;
  int m_sortColumn = -1;
  bool m_ascending = true;
  bool m_readOnly = false;
  bool m_columnDrag = false;
};
