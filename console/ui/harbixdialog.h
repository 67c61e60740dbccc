// The base of the console's dialogs. OK is control IDOK (1) and Cancel
// control IDCANCEL (2), as the dialogs' control tables number them; Escape
// presses Cancel; DoModal returns the system's codes IDOK or IDCANCEL (0
// when the dialog did not run). Control texts come from the label table in
// the interface language. Message boxes go through a replaceable function,
// so that a test answers them without a person.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/ui/rules/dialogmessage.h"
#include "platform/wintypes.h"

class wxButton;
class wxSizer;
class wxTopLevelWindow;

// Makes the size of a window's inside the size the toolkit keeps when the
// window is next shown; called just before a first show (or a show after a
// hide). Under a window manager the toolkit holds back the first show of a
// window whose frame it does not know yet (and after the manager has let go
// of a window of the same kind, it takes that kind's frame to be empty):
// once the manager tells the frame, it keeps the window's outer size by
// taking the frame off the inside, squeezing the controls at the bottom,
// and the window comes up in the screen's top-left corner. A window whose
// inside size was set last is shown at once, over its parent, whole.
// Its stock buttons are labelled in the interface language first
// (LabelStockButtons).
void SizeByInsideBeforeShow(wxTopLevelWindow& window);

class CHarbixDialog : public wxDialog {
 public:
  // Shows a message box for the dialog and returns the button pressed
  // (IDOK, IDYES or IDNO); ShowDialogMessageBox by default.
  using MessageFunction = std::function<int(wxWindow* parent, const CDialogMessage& message)>;
  MessageFunction m_showMessage;

  CHarbixDialog(wxWindow* parent, const std::string& caption, long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);

  // Runs the dialog modally: IDOK when it was confirmed, IDCANCEL when not.
  virtual int DoModal() { return ShowModal(); }
  // A show, modal or not, initialises the dialog before the toolkit shows
  // it (its texts and values decide its size, as the system's dialogs are
  // initialised before they appear), then keeps that size as the size of
  // its inside (SizeByInsideBeforeShow).
  bool Show(bool show = true) override;
  void InitDialog() override;
  // Ends the dialog with `code`, modal or not (a test shows it without a
  // modal loop; the code is kept and the dialog hidden).
  void EndDialog(int code);

  // Shows a message box through m_showMessage; the button pressed.
  int Message(const CDialogMessage& message);

  // The label text in the interface language.
  static std::string Label(UINT labelId);

 protected:
  // Sets the texts of the controls from label rows (control id, label,
  // " :" flag); a missing control is passed over.
  void SetItemLabels(const std::vector<DialogItemLabel>& rows);
  // A right-aligned row with OK (label 238) and Cancel (label 239).
  wxSizer* CreateOkCancelRow(bool withCancel = true);
  // OK and Cancel in the toolkit's own order and spacing.
  wxSizer* CreateStdButtonRow();
  wxButton* OkButton() const;
  void EnableOk(bool enable);
  // Fits the dialog to the controls in view, smaller too (after some were
  // shown or hidden).
  void Refit();
  // Widens the dialog, when needed, so that its whole title shows beside
  // the frame's buttons.
  void KeepTitleVisible();

  // By control id; a missing control reads as empty and ignores writes.
  std::string Text(int id) const;
  void SetText(int id, const std::string& text);  // no change event
  int Checked(int id) const;
  void SetChecked(int id, int checked);
  void ShowItem(int id, bool show);
  void EnableItem(int id, bool enable);
  bool IsItemShown(int id) const;

  // The buttons IDOK and IDCANCEL: OnOK ends with IDOK (dialogs override it
  // with their checks), OnCancel with IDCANCEL.
  virtual void OnOK();
  virtual void OnCancel();

 private:
  // Set while a show runs whose initialisation was done before it.
  bool m_initialisedForShow = false;
};

// The toolkit's message box for a dialog message; the button pressed.
int ShowDialogMessageBox(wxWindow* parent, const CDialogMessage& message);
