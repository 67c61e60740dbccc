// The box that asks the user a worker's question (whether to accept a
// terminal's changed host key): the toolkit's own message box, which the
// window can end when the worker stops waiting, with its text broken into
// lines that fit the screen the box is shown on. The toolkit's box lays
// each line of its text out whole, however wide.
#pragma once

#include <wx/msgdlg.h>
// After the message box's declarations, which it uses.
#include <wx/generic/msgdlgg.h>

#include <string>

class CQuestionBox : public wxGenericMessageDialog {
 public:
  CQuestionBox(wxWindow* parent, const std::string& text, const std::string& caption, long style);

  // Shown at the size of its inside, as the console's dialogs are
  // (SizeByInsideBeforeShow).
  bool Show(bool show = true) override;
};

// `text` with each of its lines broken at blanks so that none is wider than
// `width` pixels in `window`'s font (a window already shown). A word wider
// than `width` alone (a long terminal name) is broken between characters:
// every character is shown (WrapTextLines).
wxString WrapTextToWidth(wxWindow* window, const wxString& text, int width);

// The widest a box's text may be on the screen that `window` is on (the
// first screen for none): a comfortable reading width, narrower on a small
// screen so that the icon, the borders and the frame fit beside it.
int BoxTextWidthFor(const wxWindow* window);
