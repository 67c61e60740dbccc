/*
 * Turns label-table texts from UTF-8 into wxString and gives each dialog built on the base class
 * one closing path, to which Cancel is bound here.
 */
#include "console/ui/choosercommon.h"

wxString ChooserLabel(UINT labelId) { return wxString::FromUTF8(GetLabelText(GetInterfaceLanguage(), 0, labelId)); }

void SetChooserItemLabels(wxWindow* dialog, const DialogItemLabel* rows, int count) {
  SetDialogItemLabels(
      [dialog](int controlId, const std::string& text) {
        if (wxWindow* control = dialog->FindWindow(controlId)) control->SetLabel(wxString::FromUTF8(text));
      },
      rows, count);
}

CChooserDialog::CChooserDialog(wxWindow* parent, long style)
    : wxDialog(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, style) {
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(wxID_CANCEL); }, wxID_CANCEL);
}

// EndDialog only hides a dialog that is not modal, so the result is stored first.
void CChooserDialog::Finish(int result) {
  SetReturnCode(result);
  EndDialog(result);
}
