/*
 * Lets the user choose parts of a configuration and files in two check trees, with two optional
 * filters. Both trees show m_choice, which is loaded from the input members in OnInitDialog. A
 * toggle changes m_choice, redraws the checks and queues a refresh, and the refresh decides
 * whether OK is enabled. OnOK refreshes once more and then has m_choice build the result.
 * m_treeConfig and m_astrFiles serve as input and output, so an accepted dialog overwrites what
 * the caller passed in.
 */
#include "console/ui/choosenamespacesdlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "commonlib/base/strformat.h"
#include "console/ui/consoleicons.h"
#include "console/ui/harbixdialog.h"

namespace {

constexpr UINT kNamespacesCaption = 323;
constexpr UINT kTypeFilterLabel = 68;
constexpr UINT kOSFilterLabel = 67;
// Both pairs of buttons share labels 64 and 65; their separate control ids tell which tree they
// act on.
const DialogItemLabel kNamespacesItemLabels[] = {
    {IDOK, 238, 0},
    {IDCANCEL, 239, 0},
    {CChooseNamespacesDlg::IDC_CONFIG_SELECT_ALL, 64, 0},
    {CChooseNamespacesDlg::IDC_CONFIG_UNSELECT_ALL, 65, 0},
    {CChooseNamespacesDlg::IDC_FILES_SELECT_ALL, 64, 0},
    {CChooseNamespacesDlg::IDC_FILES_UNSELECT_ALL, 65, 0},
};

}  // namespace

CChooseNamespacesDlg::CChooseNamespacesDlg(wxWindow* parent)
    : CHarbixDialog(parent, std::string(), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* filterBox = new wxStaticBoxSizer(wxVERTICAL, this, "Filter");
  filterBox->GetStaticBox()->SetId(IDC_FILTER_BOX);
  m_typeFilter = new wxCheckBox(filterBox->GetStaticBox(), IDC_TYPE_FILTER, "Type");
  m_osFilter = new wxCheckBox(filterBox->GetStaticBox(), IDC_OS_FILTER, "OS");
  filterBox->Add(m_typeFilter, 0, wxALL, 4);
  filterBox->Add(m_osFilter, 0, wxALL, 4);
  top->Add(filterBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

  auto* trees = new wxBoxSizer(wxHORIZONTAL);
  // Builds one column: title, tree and its two buttons. The title and tree parameters are
  // references to pointers, so the call also sets the matching members.
  auto column = [&](int titleId, int treeId, int selectId, int unselectId, wxStaticText*& title, CCheckTreeCtrl*& tree,
                    int width) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    title = new wxStaticText(this, titleId, "Title");
    tree = new CCheckTreeCtrl(this, treeId, wxSize(width, 320));
    sizer->Add(title, 0, wxBOTTOM, 4);
    sizer->Add(tree, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, selectId, "Select all"), 0, wxRIGHT, 5);
    buttons->Add(new wxButton(this, unselectId, "Unselect all"), 0);
    sizer->Add(buttons, 0, wxTOP, 5);
    return sizer;
  };
  // The proportions 3 and 2 share out the width: of 100 extra pixels, this column gets 60 and the
  // files column 40.
  trees->Add(column(IDC_CONFIG_TITLE, IDC_CONFIG_TREE, IDC_CONFIG_SELECT_ALL, IDC_CONFIG_UNSELECT_ALL, m_configTitle,
                    m_configTree, 360),
             3, wxEXPAND | wxRIGHT, 10);
  trees->Add(column(IDC_FILES_TITLE, IDC_FILES_TREE, IDC_FILES_SELECT_ALL, IDC_FILES_UNSELECT_ALL, m_filesTitle,
                    m_filesTree, 260),
             2, wxEXPAND);
  top->Add(trees, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

  wxSizer* dialogButtons = CreateStdButtonRow();
  top->Add(dialogButtons, 0, wxEXPAND | wxALL, 10);
  // Laid out now: the toolkit sizes the controls when the dialog is first
  // shown, which may come before its initialisation.
  SetSizer(top);
  Fit();

  // Each tree takes ownership of its list and deletes it, so the two cannot share one. The order
  // fixes the image numbers: 0 for the namespace icon, 1 for the variable icon.
  m_configTree->AssignImageList(MakeConsoleImageList({IDI_NAMESPACE, IDI_VARIABLE}).release());
  m_filesTree->AssignImageList(MakeConsoleImageList({IDI_NAMESPACE, IDI_VARIABLE}).release());
  m_configTree->SetToggleHandler([this](int item) {
    m_choice.ToggleConfigItem(item);
    ShowChecks();
    PostRefresh();
  });
  m_filesTree->SetToggleHandler([this](int item) {
    m_choice.ToggleFileItem(item);
    ShowChecks();
    PostRefresh();
  });
  // Captures only the dialog pointer, so the button handlers below can hold copies of it after the
  // constructor has returned.
  auto setAll = [this](bool config, bool checked) {
    if (config) {
      m_choice.SetAllConfig(checked);
    } else {
      m_choice.SetAllFiles(checked);
    }
    ShowChecks();
    PostRefresh();
  };
  Bind(
      wxEVT_BUTTON, [setAll](wxCommandEvent&) { setAll(true, true); }, IDC_CONFIG_SELECT_ALL);
  Bind(
      wxEVT_BUTTON, [setAll](wxCommandEvent&) { setAll(true, false); }, IDC_CONFIG_UNSELECT_ALL);
  Bind(
      wxEVT_BUTTON, [setAll](wxCommandEvent&) { setAll(false, true); }, IDC_FILES_SELECT_ALL);
  Bind(
      wxEVT_BUTTON, [setAll](wxCommandEvent&) { setAll(false, false); }, IDC_FILES_UNSELECT_ALL);
  // IDC_REFRESH_OK belongs to no button made here. The event comes from PostRefresh, which borrows
  // the button event type.
  Bind(wxEVT_BUTTON, &CChooseNamespacesDlg::OnRefreshOK, this, IDC_REFRESH_OK);
  Bind(wxEVT_INIT_DIALOG, &CChooseNamespacesDlg::OnInitDialog, this);
}

void CChooseNamespacesDlg::OnInitDialog(wxInitDialogEvent& event) {
  SetTitle(wxString::FromUTF8(Label(kNamespacesCaption)));
  SetItemLabels({std::begin(kNamespacesItemLabels), std::end(kNamespacesItemLabels)});
  if (wxWindow* box = FindWindow(IDC_FILTER_BOX)) box->SetLabel(wxString::FromUTF8(Label(66)));
  // Fills m_choice from the caller's members; both trees are then built from it, so this call has
  // to come first.
  m_choice.Load(GetInterfaceLanguage(), m_treeConfig, m_astrFiles);
  m_configTree->Fill(m_choice.ConfigTree());
  m_filesTree->Fill(m_choice.FilesTree());
  // Shown as plain text: a "&" in a type name is not a mnemonic.
  m_typeFilter->SetLabelText(
      wxString::FromUTF8(StrFormat("%s '%s'", Label(kTypeFilterLabel).c_str(), m_strTermType.c_str())));
  // A major version "5" and a minor version "1" are shown as '5.1' after the label.
  m_osFilter->SetLabelText(wxString::FromUTF8(
      StrFormat("%s '%s.%s'", Label(kOSFilterLabel).c_str(), m_strOSMajor.c_str(), m_strOSMinor.c_str())));
  // Both filters start off each time the dialog is initialised, so a restriction applies only if
  // the user asks for it.
  m_typeFilter->SetValue(false);
  m_osFilter->SetValue(false);
  m_configTitle->SetLabelText(wxString::FromUTF8(m_strConfigTitle));
  m_filesTitle->SetLabelText(wxString::FromUTF8(m_strFilesTitle));
  // The first state of OK is set directly, as no refresh has been queued yet.
  FindWindow(IDOK)->Enable(m_choice.IsOkEnabled());
  GetSizer()->SetSizeHints(this);
  Layout();
  event.Skip();
}

// Redraws both trees whichever one was changed, so a change that reaches the other tree's items is
// shown too.
void CChooseNamespacesDlg::ShowChecks() {
  m_configTree->ShowChecks(m_choice.ConfigTree());
  m_filesTree->ShowChecks(m_choice.FilesTree());
}

// Queues the refresh instead of running it, so the tree's click or key handler returns before the
// work is done. wxQueueEvent takes ownership of the event, so it must not be deleted here.
void CChooseNamespacesDlg::PostRefresh() { wxQueueEvent(this, new wxCommandEvent(wxEVT_BUTTON, IDC_REFRESH_OK)); }

void CChooseNamespacesDlg::OnRefreshOK(wxCommandEvent&) {
  const bool ok = m_choice.Refresh();
  // The checks are shown again after Refresh, so the trees match m_choice even if the refresh
  // altered it.
  ShowChecks();
  FindWindow(IDOK)->Enable(ok);
}

void CChooseNamespacesDlg::OnOK() {
  // A change still queued is settled first, so OK takes what is shown.
  if (!m_choice.Refresh()) {
    ShowChecks();
    FindWindow(IDOK)->Enable(false);
    return;
  }
  // The filters are read only at this point; ticking them does not change the trees. The result is
  // built completely in a local value before the first member is overwritten.
  CChosenConfiguration chosen =
      m_choice.Build(m_typeFilter->IsChecked(), m_osFilter->IsChecked(), m_strTermType, m_strOSMajor, m_strOSMinor);
  m_treeConfig.Copy(chosen.tree);
  m_astrFiles = chosen.files;
  m_bHasIcewm = chosen.hasIcewm;
  m_bHasIca = chosen.hasIca;
  m_bHasOpenVPN = chosen.hasOpenVPN;
  EndDialog(IDOK);
}
