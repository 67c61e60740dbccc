/*
 * Edits a block of values that the dialog itself inherits, so the caller, the nested proxy step
 * and the controls work on one set of members. The host and the SSL box are copied to the controls
 * on opening and back on OK, while the proxy step is handed the members directly.
 */
#include "console/ui/serverparamsdlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "commonlib/labeltext.h"
#include "console/ui/editfilterfields.h"

CServerParamsDlg::CServerParamsDlg(wxWindow* parent) : CHarbixDialog(parent, Label(822), wxDEFAULT_DIALOG_STYLE) {
  m_runProxyDialog = [](CProxyParametersDlg& dialog) { return dialog.ShowModal(); };
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* server = new wxBoxSizer(wxHORIZONTAL);
  server->Add(new wxStaticText(this, IDC_SERVERPARAMS_SERVER_LABEL, "label"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  server->Add(new wxTextCtrl(this, IDC_SERVERPARAMS_SERVER, "", wxDefaultPosition, wxSize(260, -1)), 1);
  top->Add(server, 0, wxEXPAND | wxALL, 8);
  top->Add(new wxCheckBox(this, IDC_SERVERPARAMS_SSL_UNSECURE, "check"), 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, IDC_SERVERPARAMS_PROXY, "button"), 0, wxALL, 4);
  buttons->Add(CreateOkCancelRow(), 1, wxEXPAND);
  top->Add(buttons, 0, wxEXPAND | wxALL, 4);
  SetSizer(top);

  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { FilterEditURLChars(this, IDC_SERVERPARAMS_SERVER, 0, 0); },
      IDC_SERVERPARAMS_SERVER);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnProxy(); }, IDC_SERVERPARAMS_PROXY);
  Bind(wxEVT_INIT_DIALOG, &CServerParamsDlg::OnInit, this);
}

void CServerParamsDlg::OnInit(wxInitDialogEvent&) {
  SetItemLabels(CServerParamsRules::CaptionRows());
  // Slices off just the value part of the dialog. It is taken before the user can start an edit,
  // since OnCancel restores from it.
  m_shown = *this;
  SetText(IDC_SERVERPARAMS_SERVER, m_strServerHost);
  SetChecked(IDC_SERVERPARAMS_SSL_UNSECURE, m_bSSLEnableUnsecure);
  Fit();
}

void CServerParamsDlg::OnProxy() { EditProxyBlock(*this, ProxyBlock(), m_runProxyDialog); }

void CServerParamsDlg::OnOK() {
  m_strServerHost = Text(IDC_SERVERPARAMS_SERVER);
  m_bSSLEnableUnsecure = Checked(IDC_SERVERPARAMS_SSL_UNSECURE);
  EndDialog(IDOK);
}

void CServerParamsDlg::OnCancel() {
  // The proxy step may have changed members while this dialog was still open, so skipping the copy
  // from the controls would not undo everything: the whole block goes back to the snapshot.
  static_cast<CServerParamsValues&>(*this) = m_shown;
  EndDialog(IDCANCEL);
}
