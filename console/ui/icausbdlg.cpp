/*
 * Edits one USB rule held in m_rule. OnInit copies the rule into the controls, OnEditText filters
 * each edit while it is typed in, and OnOK builds a new rule from the controls. Cancel goes
 * through the base and leaves m_rule as the caller set it. The filter compares an edit with its
 * previous text, so m_texts has to follow the edits from initialisation on.
 */
#include "console/ui/icausbdlg.h"

#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "console/ui/tabs/tabedits.h"

namespace {

constexpr int kLabelIds[] = {IDC_ICAUSB_CLASS_LABEL, IDC_ICAUSB_SUBCLASS_LABEL, IDC_ICAUSB_PROT_LABEL,
                             IDC_ICAUSB_VID_LABEL,   IDC_ICAUSB_PID_LABEL,      IDC_ICAUSB_REL_LABEL};

}  // namespace

CICAUsbDlg::CICAUsbDlg(wxWindow* parent)
    : CHarbixDialog(parent, CICAUsbDlgRules::Title(GetInterfaceLanguage()), wxDEFAULT_DIALOG_STYLE) {
  // A caller that sets no rule gets a new one that allows.
  m_rule.fields[0] = "ALLOW";
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* actions = new wxBoxSizer(wxHORIZONTAL);
  // wxRB_GROUP starts the group and the deny button joins it, so checking one clears the other.
  actions->Add(new wxRadioButton(this, IDC_ICAUSB_ALLOW, "allow", wxDefaultPosition, wxDefaultSize, wxRB_GROUP), 0,
               wxRIGHT, 16);
  actions->Add(new wxRadioButton(this, IDC_ICAUSB_DENY, "deny"));
  top->Add(actions, 0, wxALL, 10);
  // Three short fields, then three longer ones, each under its caption.
  auto* grid = new wxFlexGridSizer(6, wxSize(8, 2));
  // The six captions fill the grid's first row and the six edits its second. Both arrays must keep
  // the same order, or a caption stands over the wrong edit.
  for (int label : kLabelIds) grid->Add(new wxStaticText(this, label, "label"), 0, wxALIGN_BOTTOM);
  for (size_t i = 0; i < kICAUsbEditIds.size(); ++i) {
    // An edit of length 2 is 56 wide, the others 72.
    const int width = kICAUsbEditLengths[i] == 2 ? 56 : 72;
    grid->Add(new wxTextCtrl(this, kICAUsbEditIds[i], "", wxDefaultPosition, wxSize(width, -1)), 0, wxEXPAND);
  }
  top->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxALL, 4);
  SetSizer(top);

  for (int id : kICAUsbEditIds) {
    Bind(
        wxEVT_TEXT,
        [this, id](wxCommandEvent&) {
          // The caret has its place once the edit has taken the typed text in.
          CallAfter([this, id] { OnEditText(id); });
        },
        id);
  }
  Bind(wxEVT_INIT_DIALOG, &CICAUsbDlg::OnInit, this);
}

void CICAUsbDlg::OnInit(wxInitDialogEvent&) {
  SetItemLabels(CICAUsbDlgRules::CaptionRows());
  SetChecked(CICAUsbDlgRules::IsAllow(m_rule.Action()) ? IDC_ICAUSB_ALLOW : IDC_ICAUSB_DENY, 1);
  for (size_t i = 0; i < kICAUsbEditIds.size(); ++i) {
    // fields[0] is the action, so edit i shows fields[i + 1]: edit 0 shows fields[1] and edit 5
    // shows fields[6].
    SetText(kICAUsbEditIds[i], m_rule.fields[i + 1]);
    // SetText raises no change event, so the starting text is recorded here; otherwise the first
    // typed character would be compared with an empty text.
    m_texts[kICAUsbEditIds[i]] = wxString::FromUTF8(m_rule.fields[i + 1]).ToStdWstring();
  }
  Fit();
}

void CICAUsbDlg::OnEditText(int id) {
  auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(id));
  if (edit == nullptr) return;
  // The id is captured because the rules filter by field, and m_texts[id] supplies the text before
  // the change.
  FilterTypedEdit(*edit, m_texts[id],
                  [id](const std::wstring& before, const std::wstring& after, long caret, EditFilterResult* result) {
                    return CICAUsbDlgRules::FilterTyped(id, before, after, caret, result);
                  });
}

void CICAUsbDlg::OnOK() {
  std::array<std::string, 6> texts;
  for (size_t i = 0; i < kICAUsbEditIds.size(); ++i) texts[i] = Text(kICAUsbEditIds[i]);
  m_rule = CICAUsbDlgRules::Result(Checked(IDC_ICAUSB_ALLOW) != 0, texts);
  EndDialog(IDOK);
}
