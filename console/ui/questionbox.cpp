#include "console/ui/questionbox.h"

#include <wx/display.h>
#include <wx/textwrapper.h>

#include <algorithm>

#include "console/ui/harbixdialog.h"

namespace {

// A comfortable reading width, and what the box needs beside its text: the
// icon, the sizer borders and the window frame (device-independent pixels).
constexpr int kReadingWidth = 560;
constexpr int kBesideText = 160;
constexpr int kNarrowestText = 200;

// Collects the wrapped lines into one text.
class CWrappedLines : public wxTextWrapper {
 public:
  wxString text;

 protected:
  void OnOutputLine(const wxString& line) override { text += line; }
  void OnNewLine() override { text += '\n'; }
};

}  // namespace

wxString WrapTextToWidth(wxWindow* window, const wxString& text, int width) {
  CWrappedLines lines;
  lines.Wrap(window, text, width);
  return lines.text;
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
