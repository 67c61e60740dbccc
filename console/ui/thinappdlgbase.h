// What the remote application editors share: the rows and groups of their
// layouts, and their edits and check boxes bound to the members they show.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "console/ui/harbixdialog.h"

class wxFlexGridSizer;
class wxTextCtrl;

class CThinAppDlgBase : public CHarbixDialog {
 public:
  using CHarbixDialog::CHarbixDialog;

 protected:
  wxTextCtrl* MakeEdit(int id, int width = 220, long style = 0);
  // A two-column grid of labelled rows.
  wxFlexGridSizer* MakeGrid();
  void AddRow(wxFlexGridSizer* grid, int labelId, wxWindow* control);
  // A group box holding a grid, added to `into`.
  wxFlexGridSizer* AddGroup(wxSizer* into, int id);
  // A group box of check boxes, added to `into`.
  void AddChecks(wxSizer* into, int id, std::initializer_list<int> ids);

  // The edits and check boxes and the members they show.
  virtual std::vector<std::pair<int, std::string*>> TextBindings() = 0;
  virtual std::vector<std::pair<int, int*>> FlagBindings() = 0;
  void PutFields();
  void TakeFields();
};
