// The proxies in use, read-only: one line per entry "<name>!<host>:<port>"
// of m_astrProxies, which the caller fills (CInfoProxyRules::Entries).
#pragma once

#include <string>
#include <vector>

#include "console/ui/harbixdialog.h"
#include "console/ui/rules/infoproxydlgrules.h"

class CInfoProxyDlg : public CHarbixDialog {
 public:
  explicit CInfoProxyDlg(wxWindow* parent);

  std::vector<std::string> m_astrProxies;

 private:
  void OnInit(wxInitDialogEvent& event);
};
