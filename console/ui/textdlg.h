// A long read-only text in a scrolling field (a terminal's or a template's
// configuration, the list of USB devices), optionally in a fixed-pitch
// font. The caller sets the caption, the label above the text, the text and
// the font flag, and runs it; Close ends it.
#pragma once

#include <wx/font.h>

#include <string>

#include "console/ui/harbixdialog.h"

class wxStaticText;
class wxTextCtrl;

class CTextDlg : public CHarbixDialog {
 public:
  enum : int {
    IDC_TEXT_BODY = 1011,
    IDC_TEXT_LABEL = 1421,
  };

  explicit CTextDlg(wxWindow* parent);

  // Empty keeps the default caption (label 530).
  std::string m_strCaption;
  std::string m_strLabel;
  std::string m_strText;
  int m_bFixedFont = 0;

  wxTextCtrl* Body() const { return m_body; }
  const wxFont& FixedFont() const { return m_fixedFont; }

 private:
  void OnInitDialog();

  wxStaticText* m_label = nullptr;
  wxTextCtrl* m_body = nullptr;
  wxFont m_fixedFont;
};
