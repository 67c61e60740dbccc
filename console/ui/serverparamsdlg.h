// The server parameters the login dialog offers before the console logs in:
// the fleet server's name, the unsecured-SSL option and the proxy
// parameters. The caller fills the members (LoadServerParamsSettings) and
// after OK stores them (StoreServerParamsSettings) and parses the name.
#pragma once

#include <functional>

#include "console/ui/harbixdialog.h"
#include "console/ui/proxyparametersdlg.h"
#include "console/ui/rules/serverparamsdlgrules.h"

class CServerParamsDlg : public CHarbixDialog, public CServerParamsValues {
 public:
  explicit CServerParamsDlg(wxWindow* parent);

  // Runs the nested proxy dialog; by default modally.
  std::function<int(CProxyParametersDlg&)> m_runProxyDialog;

 private:
  void OnInit(wxInitDialogEvent& event);
  void OnProxy();
  void OnOK() override;
  void OnCancel() override;

  CServerParamsValues m_shown;
};
