// What a user would find wrong with a configuration page as the window
// shows it: a control of no size, a caption shorter than its text, a list
// column narrower than its heading, a one-column list whose rows it cuts,
// a list whose columns go past its edge with no scroll bar to say so,
// a list too low to show a few rows, a control outside what the page shows
// or scrolls to, a page that scrolls sideways or without a scroll bar in
// view. Hidden controls do not count.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "console/ui/scrollingarea.h"

namespace gui_test {

// A list shows at least this many pixels of rows.
inline constexpr int kListMinHeight = 60;

inline std::string ControlName(const wxWindow* control) {
  return wxString(control->GetClassInfo()->GetClassName()).utf8_string() + " " + std::to_string(control->GetId()) +
         " '" + control->GetLabel().utf8_string() + "'";
}

// The caption's text as drawn, without its mnemonic marks.
inline bool CaptionCut(wxWindow* control) {
  const bool captioned =
      dynamic_cast<wxCheckBox*>(control) != nullptr || dynamic_cast<wxRadioButton*>(control) != nullptr ||
      dynamic_cast<wxButton*>(control) != nullptr || dynamic_cast<wxStaticBox*>(control) != nullptr ||
      (dynamic_cast<wxStaticText*>(control) != nullptr &&
       !control->HasFlag(wxST_ELLIPSIZE_START | wxST_ELLIPSIZE_MIDDLE | wxST_ELLIPSIZE_END));
  if (!captioned) return false;
  const wxString text = wxControl::RemoveMnemonics(control->GetLabel());
  if (text.empty()) return false;
  // The text alone, then the toolkit's own measure of the whole control.
  return control->GetSize().x < control->GetTextExtent(text).x || control->GetSize().x < control->GetBestSize().x;
}

// The headings of a report list that its columns cut.
inline std::vector<std::string> HeadingsCut(wxListCtrl* list) {
  std::vector<std::string> cut;
  if (!list->InReportView() || list->HasFlag(wxLC_NO_HEADER)) return cut;
  for (int col = 0; col < list->GetColumnCount(); ++col) {
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH);
    if (!list->GetColumn(col, column)) continue;
    const wxString heading = column.GetText();
    // A column of no width is a hidden one (the printer password's).
    const int width = list->GetColumnWidth(col);
    if (width <= 0) continue;
    // The header draws its text with a margin on either side.
    if (!heading.empty() && width < list->GetTextExtent(heading).x + 8)
      cut.push_back("'" + heading.utf8_string() + "'");
  }
  return cut;
}

inline std::string RectText(const wxRect& rect) {
  return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) + "x" +
         std::to_string(rect.height);
}

// The rows of a one-column report list that its column, or the list's own
// width, cuts (a list of names, where a cut name is a lost one). Lists of
// several columns scroll sideways by design.
inline std::vector<std::string> RowsCut(wxListCtrl* list) {
  std::vector<std::string> cut;
  if (!list->InReportView() || list->GetColumnCount() != 1) return cut;
  const int room = std::min(list->GetColumnWidth(0), list->GetClientSize().x);
  const wxImageList* images = list->GetImageList(wxIMAGE_LIST_SMALL);
  int imageWidth = 0, imageHeight = 0;
  if (images != nullptr && images->GetImageCount() > 0) images->GetSize(0, imageWidth, imageHeight);
  for (long row = 0; row < list->GetItemCount(); ++row) {
    const wxString text = list->GetItemText(row);
    // The cell draws its text with a margin on either side, after its icon.
    if (!text.empty() && room < list->GetTextExtent(text).x + imageWidth + 12)
      cut.push_back("'" + text.utf8_string() + "'");
  }
  return cut;
}

// Whether the list's columns go on past its right edge.
inline bool ColumnsBeyondEdge(wxListCtrl* list) {
  if (!list->InReportView()) return false;
  int width = 0;
  for (int col = 0; col < list->GetColumnCount(); ++col) width += list->GetColumnWidth(col);
  return width > list->GetClientSize().x;
}

inline std::vector<std::string> PageLayoutProblems(wxWindow* page) {
  std::vector<std::string> problems;
  // The area that scrolls is the page's own child; controls that scroll
  // themselves (an HTML view) are not it.
  wxScrolledWindow* area = nullptr;
  for (wxWindow* child : page->GetChildren())
    if (area == nullptr && child->IsShown()) area = dynamic_cast<wxScrolledWindow*>(child);
  // What a control may cover: the scrolling area's whole extent, or the
  // page's own client area, on screen.
  auto inside = [&](wxWindow* control) {
    wxWindow* holder = control->GetParent();
    while (holder != nullptr && holder != page && holder != area) holder = holder->GetParent();
    wxRect room;
    if (holder == area && area != nullptr) {
      int x = 0, y = 0;
      area->CalcScrolledPosition(0, 0, &x, &y);
      room = wxRect(area->ClientToScreen(wxPoint(x, y)), area->GetVirtualSize());
    } else {
      room = wxRect(page->ClientToScreen(wxPoint(0, 0)), page->GetClientSize());
    }
    // A box's screen rectangle starts under its label, where its children
    // do; its place in its parent is where it is drawn.
    const wxRect rect = dynamic_cast<wxStaticBox*>(control) != nullptr
                            ? wxRect(control->GetParent()->ClientToScreen(control->GetPosition()), control->GetSize())
                            : control->GetScreenRect();
    return room.Contains(rect) ? std::string() : " (" + RectText(rect) + " in " + RectText(room) + ")";
  };
  std::function<void(wxWindow*)> walk = [&](wxWindow* parent) {
    for (wxWindow* child : parent->GetChildren()) {
      if (!child->IsShown() || child->IsTopLevel()) continue;
      const wxRect rect = child->GetScreenRect();
      const std::string name = ControlName(child);
      if (rect.width <= 0 || rect.height <= 0) {
        problems.push_back(name + " has no size");
        continue;
      }
      if (CaptionCut(child)) problems.push_back(name + " cuts its caption");
      const std::string outside = inside(child);
      if (!outside.empty()) problems.push_back(name + " lies outside what the page shows or scrolls to" + outside);
      if (auto* list = dynamic_cast<wxListCtrl*>(child)) {
        for (const std::string& heading : HeadingsCut(list)) problems.push_back(name + " cuts its heading " + heading);
        for (const std::string& row : RowsCut(list)) problems.push_back(name + " cuts its row " + row);
        if (ColumnsBeyondEdge(list) && !ScrollBarsAlwaysDrawn(list))
          problems.push_back(name + " has columns beyond its edge without a scroll bar in view");
        if (rect.height < kListMinHeight) problems.push_back(name + " is too low to show its rows");
      } else if (dynamic_cast<wxTreeCtrl*>(child) != nullptr && rect.height < kListMinHeight) {
        problems.push_back(name + " is too low to show its rows");
      }
      // A list's or a field's own parts are its business.
      if (dynamic_cast<wxListCtrl*>(child) == nullptr && dynamic_cast<wxTreeCtrl*>(child) == nullptr) walk(child);
    }
  };
  walk(page);
  if (area != nullptr) {
    const wxSize virtualSize = area->GetVirtualSize();
    const wxSize client = area->GetClientSize();
    if ((virtualSize.x > client.x || virtualSize.y > client.y) && !ScrollBarsAlwaysDrawn(area))
      problems.push_back("the page scrolls without a scroll bar in view");
    // Its best width, not what the scrolled sizer was stretched to.
    const int needed = area->GetSizer() != nullptr ? area->GetSizer()->GetMinSize().x : virtualSize.x;
    if (needed > client.x)
      problems.push_back("the page scrolls sideways (" + std::to_string(needed) + " wide in " +
                         std::to_string(client.x) + ")");
  }
  return problems;
}

}  // namespace gui_test
