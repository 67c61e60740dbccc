// What the chooser, about and help dialogs share: their texts from the
// label table in the interface language, the captions of their controls
// set from rows of {control id, label id, append " :"}, and their ending.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>
#include <wx/window.h>

#include "commonlib/labeltext.h"
#include "platform/wintypes.h"

// The label's text in the interface language.
wxString ChooserLabel(UINT labelId);
// Sets the text of each listed control of `dialog` from its label.
void SetChooserItemLabels(wxWindow* dialog, const DialogItemLabel* rows, int count);
// A UTF-8 text as a wxString.
inline wxString ChooserText(const std::string& text) { return wxString::FromUTF8(text); }

// The base of these dialogs: OK and Cancel end it with wxID_OK and
// wxID_CANCEL as its result, whether it runs modally or not.
class CChooserDialog : public wxDialog {
 public:
  explicit CChooserDialog(wxWindow* parent, long style = wxDEFAULT_DIALOG_STYLE);

 protected:
  // Ends the dialog with this result.
  void Finish(int result);
};
