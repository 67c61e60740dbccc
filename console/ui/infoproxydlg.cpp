#include "console/ui/infoproxydlg.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "commonlib/labeltext.h"

CInfoProxyDlg::CInfoProxyDlg(wxWindow* parent) : CHarbixDialog(parent, Label(954), wxDEFAULT_DIALOG_STYLE) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, IDC_INFOPROXY_LABEL, "label"), 0, wxLEFT | wxRIGHT | wxTOP, 8);
  top->Add(
      new wxTextCtrl(this, IDC_INFOPROXY_LIST, "", wxDefaultPosition, wxSize(360, 120), wxTE_MULTILINE | wxTE_READONLY),
      1, wxEXPAND | wxALL, 8);
  top->Add(CreateOkCancelRow(false), 0, wxEXPAND | wxALL, 4);
  SetSizer(top);
  // Only OK: Escape and the close box end the dialog like it.
  SetEscapeId(IDOK);
  Bind(wxEVT_INIT_DIALOG, &CInfoProxyDlg::OnInit, this);
}

void CInfoProxyDlg::OnInit(wxInitDialogEvent&) {
  SetItemLabels({{IDOK, 238, 0}, {IDC_INFOPROXY_LABEL, 955, 0}});
  // The text control ends lines with '\n' on this platform.
  std::string text = CInfoProxyRules::ListText(m_astrProxies);
  std::string shown;
  for (char c : text) {
    if (c != '\r') shown += c;
  }
  SetText(IDC_INFOPROXY_LIST, shown);
  Fit();
}
