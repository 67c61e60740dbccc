// What a user would find wrong with a configuration page as the window
// shows it: a control of no size, a caption shorter than its text, a list
// column narrower than its heading, a list too low to show a few rows, a
// page that scrolls without a scroll bar in view. Hidden controls do not
// count.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

#include <functional>
#include <string>
#include <vector>

#include "console/ui/scrollingarea.h"

namespace gui_test {

// A list shows at least this many pixels of rows.
inline constexpr int kListMinHeight = 60;

inline std::string ControlName(const wxWindow* control) {
  return wxString(control->GetClassInfo()->GetClassName()).utf8_string() + " " + std::to_string(control->GetId()) + " '" +
         control->GetLabel().utf8_string() + "'";
}

// The caption's text as drawn, without its mnemonic marks.
inline bool CaptionCut(wxWindow* control) {
  const bool captioned = dynamic_cast<wxCheckBox*>(control) != nullptr ||
                         dynamic_cast<wxRadioButton*>(control) != nullptr ||
                         dynamic_cast<wxButton*>(control) != nullptr ||
                         dynamic_cast<wxStaticBox*>(control) != nullptr ||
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

inline std::vector<std::string> PageLayoutProblems(wxWindow* page) {
  std::vector<std::string> problems;
  // The area that scrolls is the page's own child; controls that scroll
  // themselves (an HTML view) are not it.
  wxScrolledWindow* area = nullptr;
  for (wxWindow* child : page->GetChildren())
    if (area == nullptr && child->IsShown()) area = dynamic_cast<wxScrolledWindow*>(child);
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
      if (auto* list = dynamic_cast<wxListCtrl*>(child)) {
        for (const std::string& heading : HeadingsCut(list)) problems.push_back(name + " cuts its heading " + heading);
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
  }
  return problems;
}

}  // namespace gui_test
