#include "console/ui/choicemenuitemdlg.h"

#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "commonlib/labeltext.h"

CChoiceMenuItemDlg::CChoiceMenuItemDlg(wxWindow* parent)
    : CLabelledDialog(parent, GetLabelText(GetInterfaceLanguage(), 0, 818)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* box = new wxStaticBoxSizer(new wxStaticBox(this, IDC_CHOICE_KIND_GROUP, ""), wxVERTICAL);
  bool first = true;
  for (const auto& [id, label] : CChoiceMenuItemRules::Choices()) {
    box->Add(
        new wxRadioButton(box->GetStaticBox(), id, "radio", wxDefaultPosition, wxDefaultSize, first ? wxRB_GROUP : 0),
        0, wxALL, 4);
    first = false;
  }
  top->Add(box, 0, wxEXPAND | wxALL, 8);
  top->Add(MakeOkCancelRow(), 0, wxEXPAND | wxALL, 4);
  SetSizer(top);
  Bind(wxEVT_INIT_DIALOG, &CChoiceMenuItemDlg::OnInit, this);
}

void CChoiceMenuItemDlg::OnInit(wxInitDialogEvent&) {
  std::vector<std::pair<int, UINT>> rows = {{1, 238}, {2, 239}};
  for (const auto& choice : CChoiceMenuItemRules::Choices()) rows.push_back(choice);
  SetItemLabels(rows);
  SetChecked(IDC_CHOICE_APPLICATION, 1);
  Fit();
}

void CChoiceMenuItemDlg::OnOK() {
  for (const auto& choice : CChoiceMenuItemRules::Choices()) {
    if (Checked(choice.first)) m_pMenuItem = CChoiceMenuItemRules::Build(choice.first);
  }
  Finish(kDialogIdOk);
}
