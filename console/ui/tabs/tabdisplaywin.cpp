/*
 * Builds a page of drop-down lists and one check box and moves their state to and from a form
 * struct. A choice by the user runs EnableControls, which reads a fresh form from the controls,
 * lets the rules class turn it into an enabled flag per control id, and then reports the change.
 * Loads and resets go the other way, through FormToControls. The control pointers are null until
 * CreateControls has run, and m_depth is the one tested for that.
 */
#include "console/ui/tabs/tabdisplaywin.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "commonlib/labeltext.h"

void CTabDisplayWin::CreateControls() {
  auto* box = new wxStaticBox(this, IDC_DISPLAYWIN_GROUP, wxString());
  auto* group = new wxStaticBoxSizer(box, wxVERTICAL);
  auto* grid = new wxFlexGridSizer(4, wxSize(8, 6));
  auto caption = [box](int id) { return new wxStaticText(box, id, wxString()); };
  m_resolution[0] = new CComboBoxScreenResolution(box, IDC_DISPLAYWIN_RESOLUTION);
  m_rate[0] = new CComboBoxRefresh(box, IDC_DISPLAYWIN_REFRESH);
  m_depth = new CComboBoxColorDepthMonitor(box, IDC_DISPLAYWIN_COLOR_DEPTH);
  m_resolution[1] = new CComboBoxScreenResolution(box, IDC_DISPLAYWIN_RESOLUTION2);
  m_rate[1] = new CComboBoxRefresh(box, IDC_DISPLAYWIN_REFRESH2);
  m_position = new CComboBoxScreenPosition(box, IDC_DISPLAYWIN_POSITION);

  grid->Add(caption(IDC_DISPLAYWIN_RESOLUTION_LABEL), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(m_resolution[0], 0, wxEXPAND);
  grid->Add(caption(IDC_DISPLAYWIN_REFRESH_LABEL), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
  grid->Add(m_rate[0], 0, wxEXPAND);
  grid->Add(caption(IDC_DISPLAYWIN_COLOR_DEPTH_LABEL), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(m_depth, 0, wxEXPAND);
  // The grid has four columns, so two empty cells finish the colour depth row and the check box
  // starts the next one.
  grid->AddSpacer(0);
  grid->AddSpacer(0);
  grid->Add(new wxCheckBox(box, IDC_DISPLAYWIN_DUAL_SCREEN, wxString()), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(m_position, 0, wxEXPAND);
  grid->AddSpacer(0);
  grid->AddSpacer(0);
  grid->Add(caption(IDC_DISPLAYWIN_RESOLUTION2_LABEL), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(m_resolution[1], 0, wxEXPAND);
  grid->Add(caption(IDC_DISPLAYWIN_REFRESH2_LABEL), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
  grid->Add(m_rate[1], 0, wxEXPAND);
  group->Add(grid, 0, wxALL, 6);
  auto* page = new wxBoxSizer(wxVERTICAL);
  page->Add(group, 0, wxALL, 12);
  SetSizer(page);

  // Captions are set by id through FindControl, so this must follow the creation of the controls,
  // which all start with empty text. An id without a control is passed over.
  const std::vector<DialogItemLabel>& labels = CTabDisplayWinRules::CaptionRows();
  SetDialogItemLabels(
      [this](int id, const std::string& text) {
        if (auto* control = dynamic_cast<wxControl*>(FindControl(id))) control->SetLabelText(wxString::FromUTF8(text));
      },
      labels.data(), static_cast<int>(labels.size()));
  for (int row = 0; row < 2; ++row) {
    m_resolution[row]->FillDefault(true);
    m_rate[row]->FillDefault();
  }
  m_position->Fill();
  m_depth->Fill();

  struct Handler {
    int id;
    const char* name;
  };
  for (const Handler& h :
       {Handler{IDC_DISPLAYWIN_REFRESH, "ComboRefresh"}, Handler{IDC_DISPLAYWIN_REFRESH2, "ComboRefresh2"},
        Handler{IDC_DISPLAYWIN_RESOLUTION, "ComboScreenResolution"},
        Handler{IDC_DISPLAYWIN_RESOLUTION2, "ComboScreenResolution2"},
        Handler{IDC_DISPLAYWIN_POSITION, "ComboScreenPosition"},
        Handler{IDC_DISPLAYWIN_COLOR_DEPTH, "ComboColorDepth"}}) {
    // The lambda captures this copy of the pointer, not h: the handler array is gone after the
    // loop, while the string literal lives on.
    const char* name = h.name;
    Bind(
        wxEVT_CHOICE, [this, name](wxCommandEvent&) { EnableControls(name); }, h.id);
  }
  Bind(
      wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableControls("CheckDualScreen"); }, IDC_DISPLAYWIN_DUAL_SCREEN);
  // Must come last: the reset reads every control through GetForm and then selects values in the
  // lists filled above.
  ResetAllValues();
}

CTabDisplayWinForm CTabDisplayWin::GetForm() const {
  CTabDisplayWinForm form;
  // Before the controls exist the caller gets a default form instead of a null dereference.
  if (m_depth == nullptr) return form;
  for (int row = 0; row < 2; ++row) {
    form.resolution[row] = m_resolution[row]->GetValue();
    form.rate[row] = m_rate[row]->GetValue();
  }
  form.position = m_position->GetValue();
  form.depth = m_depth->GetValue();
  // GetCheckState gives -1 when there is no check box, which must not count as checked.
  form.dualScreen = GetCheckState(IDC_DISPLAYWIN_DUAL_SCREEN) > 0;
  return form;
}

void CTabDisplayWin::FormToControls(const CTabDisplayWinForm& form) {
  for (int row = 0; row < 2; ++row) {
    // The selection is cleared first, so an empty value in the form leaves the list blank instead
    // of showing the previous terminal's choice.
    m_resolution[row]->List().SetCurSel(-1);
    if (!form.resolution[row].empty()) m_resolution[row]->SelectValue(form.resolution[row]);
    m_rate[row]->List().SetCurSel(-1);
    if (!form.rate[row].empty()) m_rate[row]->SelectValue(form.rate[row]);
  }
  m_position->SelectValue(form.position);
  m_depth->SelectValue(form.depth);
  SetCheckState(IDC_DISPLAYWIN_DUAL_SCREEN, form.dualScreen);
}

// Kept apart from EnableControls because the load entries call it too, and a load must not report
// a change.
void CTabDisplayWin::UpdateControlStates() {
  for (const auto& [id, enabled] : CTabDisplayWinRules::Enabling(GetForm(), IsEditable() != 0)) {
    if (wxWindow* control = FindControl(id)) control->Enable(enabled);
  }
}

void CTabDisplayWin::EnableControls(const char* /*controlName*/) {
  UpdateControlStates();
  NotifyConfigChanged(nullptr);
}
