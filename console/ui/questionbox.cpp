#include "console/ui/questionbox.h"

#include <wx/display.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "console/ui/rules/textwrap.h"

#include "console/ui/harbixdialog.h"

namespace {

// A comfortable reading width, and what the box needs beside its text: the
// icon, the sizer borders and the window frame (device-independent pixels).
constexpr int kReadingWidth = 560;
constexpr int kBesideText = 160;
constexpr int kNarrowestText = 200;

}  // namespace

wxString WrapTextToWidth(wxWindow* window, const wxString& text, int width) {
  const std::string wrapped = WrapTextLines(text.utf8_string(), width, [window](std::string_view piece) {
    return window->GetTextExtent(wxString::FromUTF8(piece.data(), piece.size())).x;
  });
  return wxString::FromUTF8(wrapped);
}

int BoxTextWidthFor(const wxWindow* window) {
  int screen = window != nullptr ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
  if (screen == wxNOT_FOUND) screen = 0;
  const wxRect area = wxDisplay(static_cast<unsigned>(screen)).GetClientArea();
  const int reading = wxWindow::FromDIP(kReadingWidth, window);
  const int room = area.width - wxWindow::FromDIP(kBesideText, window);
  return std::max(std::min(reading, room), wxWindow::FromDIP(kNarrowestText, window));
}

CQuestionBox::CQuestionBox(wxWindow* parent, const std::string& text, const std::string& caption, long style)
    : wxGenericMessageDialog(parent, wxString(), wxString::FromUTF8(caption), style) {
  // Measured in the window it belongs to, which is shown and has the same
  // default font (the box itself cannot measure before it is shown), for
  // the screen that window is on.
  wxWindow* measure = parent != nullptr ? parent : this;
  SetMessage(WrapTextToWidth(measure, wxString::FromUTF8(text), BoxTextWidthFor(measure)));
}

bool CQuestionBox::Show(bool show) {
  if (show) SizeByInsideBeforeShow(*this);
  return wxGenericMessageDialog::Show(show);
}
