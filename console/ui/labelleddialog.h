// The base of the console's settings and entry dialogs: buttons 1 (OK) and
// 2 (Cancel) with the system's result codes, control texts set from the
// label table by control id, small accessors by control id, and the message
// boxes a dialog shows, which go through a replaceable function (a test
// records them instead of showing them).
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/ui/rules/dialogmessage.h"
#include "platform/wintypes.h"

class wxButton;
class wxSizer;

// The system's result codes.
constexpr int kDialogIdOk = 1;
constexpr int kDialogIdCancel = 2;

class CLabelledDialog : public wxDialog {
 public:
  // Shows a message box for the dialog; by default a modal message box with
  // an OK button.
  using MessageFn = std::function<void(wxWindow* parent, const CDialogMessage& message)>;
  MessageFn m_showMessage;

  // Runs the dialog modally; kDialogIdOk, kDialogIdCancel or 0.
  virtual int DoModal() { return ShowModal(); }

 protected:
  CLabelledDialog(wxWindow* parent, const std::string& caption);

  // The OK and Cancel buttons in a row (right-aligned).
  wxSizer* MakeOkCancelRow(bool withCancel = true);
  // Sets each control's text (and the caption's) from the label table in
  // the interface language.
  void SetItemLabels(const std::vector<std::pair<int, UINT>>& rows);

  // By control id; a missing control reads as empty and ignores writes.
  std::string Text(int id) const;
  void SetText(int id, const std::string& text);  // no change event
  int Checked(int id) const;
  void SetChecked(int id, int checked);
  void ShowItem(int id, bool show);
  void EnableItem(int id, bool enable);
  bool IsItemShown(int id) const;

  void Message(const CDialogMessage& message);
  // Ends a modal run with the code, or hides a dialog that was shown
  // without one and keeps the code.
  void Finish(int code);

  // OK and Cancel; OnOK closes with kDialogIdOk, OnCancel with
  // kDialogIdCancel.
  virtual void OnOK() { Finish(kDialogIdOk); }
  virtual void OnCancel() { Finish(kDialogIdCancel); }
};

// The framework's message box for a dialog message.
void ShowDialogMessageBox(wxWindow* parent, const CDialogMessage& message);
