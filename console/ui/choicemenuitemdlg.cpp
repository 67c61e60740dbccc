/*
 * Offers the kinds of menu item as radio buttons and builds the chosen one. The constructor,
 * OnInit and OnOK all walk CChoiceMenuItemRules::Choices(), whose pairs give a control id and a
 * label number, so a new kind is added there.
 */
#include "console/ui/choicemenuitemdlg.h"

#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "commonlib/labeltext.h"

CChoiceMenuItemDlg::CChoiceMenuItemDlg(wxWindow* parent) : CHarbixDialog(parent, Label(818), wxDEFAULT_DIALOG_STYLE) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* box = new wxStaticBoxSizer(new wxStaticBox(this, IDC_CHOICE_KIND_GROUP, ""), wxVERTICAL);
  bool first = true;
  for (const auto& [id, label] : CChoiceMenuItemRules::Choices()) {
    // wxRB_GROUP on the first button alone starts the group; the later ones join it, so one choice
    // excludes the others.
    box->Add(
        new wxRadioButton(box->GetStaticBox(), id, "radio", wxDefaultPosition, wxDefaultSize, first ? wxRB_GROUP : 0),
        0, wxALL, 4);
    first = false;
  }
  top->Add(box, 0, wxEXPAND | wxALL, 8);
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxALL, 4);
  SetSizer(top);
  Bind(wxEVT_INIT_DIALOG, &CChoiceMenuItemDlg::OnInit, this);
}

void CChoiceMenuItemDlg::OnInit(wxInitDialogEvent&) {
  SetItemLabels({{IDOK, 238, 0}, {IDCANCEL, 239, 0}});
  // The connection labels are menu texts: without their trailing "...".
  for (const auto& [id, label] : CChoiceMenuItemRules::Choices()) {
    std::string text = GetLabelText(GetInterfaceLanguage(), 0, label);
    // "Link..." becomes "Link", while a text that is just "..." is kept, as it would otherwise be
    // empty.
    if (text.size() > 3 && text.compare(text.size() - 3, 3, "...") == 0) text.resize(text.size() - 3);
    if (wxWindow* w = FindWindow(id)) w->SetLabel(wxString::FromUTF8(text));
  }
  // Preselecting a kind means OK finds a checked button even if the user changes nothing.
  SetChecked(IDC_CHOICE_APPLICATION, 1);
  Fit();
}

void CChoiceMenuItemDlg::OnOK() {
  for (const auto& choice : CChoiceMenuItemRules::Choices()) {
    if (Checked(choice.first)) m_pMenuItem = CChoiceMenuItemRules::Build(choice.first);
  }
  EndDialog(IDOK);
}
