// The base of the console's small modal dialogs: OK is control 1 and Cancel
// control 2, as the dialogs' control tables number them; the dialog ends
// with wxID_OK or wxID_CANCEL. Message boxes go through a replaceable
// function, so that a test answers them without a person.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"

class wxButton;
class wxSizer;

enum : int {
  IDC_DIALOG_OK = 1,
  IDC_DIALOG_CANCEL = 2,
};

class CHarbixDialog : public wxDialog {
 public:
  // text, caption, wx message-box style (wxOK, wxYES_NO, wxICON_*, wxNO_DEFAULT)
  // -> wxOK, wxYES, wxNO or wxCANCEL.
  using MessageBoxFunction = std::function<int(const std::string& text, const std::string& caption, long style)>;

  CHarbixDialog(wxWindow* parent, const std::string& caption);

  // Runs the dialog modally: wxID_OK when it was confirmed.
  int DoModal() { return ShowModal(); }
  // Ends the dialog, modal or not (a test shows it without a modal loop).
  void EndDialog(int code);

  // The message boxes the dialog shows; wxMessageBox by default.
  MessageBoxFunction m_messageBox;
  int MessageBox(const std::string& text, const std::string& caption, long style);

  // The label text of the interface language.
  static std::string Label(UINT labelId);

 protected:
  // Sets the texts of the controls from label rows (control id, label, " :" flag).
  void SetItemLabels(const std::vector<DialogItemLabel>& rows);
  // A row with OK (1, label 238) and Cancel (2, label 239) buttons; OK runs
  // OnOK, Cancel ends with wxID_CANCEL.
  wxSizer* CreateOkCancelRow();
  wxButton* OkButton() const;
  void EnableOk(bool enable);
  // Fits the dialog to the controls in view, smaller too (after some were
  // shown or hidden).
  void Refit();
  // Ends with wxID_OK; dialogs override it with their checks.
  virtual void OnOK();
  virtual void OnCancel();
};
