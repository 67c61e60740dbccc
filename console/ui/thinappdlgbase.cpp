/*
 * Lays out the labelled rows and groups of the application editors and copies their texts and
 * flags between controls and members. The copying runs over id and pointer pairs that the derived
 * dialog returns, so PutFields and TakeFields need no change for a new edit or check box.
 */
#include "console/ui/thinappdlgbase.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

wxTextCtrl* CThinAppDlgBase::MakeEdit(int id, int width, long style) {
  return new wxTextCtrl(this, id, "", wxDefaultPosition, wxSize(FromDIP(width), -1), style);
}

wxFlexGridSizer* CThinAppDlgBase::MakeGrid() {
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 5));
  // The second column takes the spare width, so the controls grow and the labels do not.
  grid->AddGrowableCol(1);
  return grid;
}

void CThinAppDlgBase::AddRow(wxFlexGridSizer* grid, int labelId, wxWindow* control) {
  grid->Add(new wxStaticText(this, labelId, "label"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(control, 1, wxEXPAND);
}

wxFlexGridSizer* CThinAppDlgBase::AddGroup(wxSizer* into, int id) {
  auto* box = new wxStaticBoxSizer(new wxStaticBox(this, id, "group"), wxVERTICAL);
  auto* grid = MakeGrid();
  box->Add(grid, 1, wxEXPAND | wxALL, 4);
  into->Add(box, 0, wxEXPAND | wxALL, 4);
  return grid;
}

void CThinAppDlgBase::AddChecks(wxSizer* into, int id, std::initializer_list<int> ids) {
  auto* box = new wxStaticBoxSizer(new wxStaticBox(this, id, "group"), wxVERTICAL);
  for (int check : ids) box->Add(new wxCheckBox(this, check, "check"), 0, wxALL, 3);
  into->Add(box, 0, wxEXPAND | wxALL, 4);
}

void CThinAppDlgBase::PutFields() {
  for (const auto& [id, text] : TextBindings()) SetText(id, *text);
  for (const auto& [id, flag] : FlagBindings()) SetChecked(id, *flag);
}

void CThinAppDlgBase::TakeFields() {
  // Overwrites the bound members, so PutFields has to run first, or they take the blank state of
  // the controls.
  for (const auto& [id, text] : TextBindings()) *text = Text(id);
  for (const auto& [id, flag] : FlagBindings()) *flag = Checked(id);
}
