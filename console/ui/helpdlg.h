// The help box (dialog 138): the legend of the fleet tree's icons, the
// template status letters (client-server mode only) and two support links,
// which open through the control shell (staticex.h).
#pragma once

#include "console/ui/harbixdialog.h"
#include "console/ui/rules/aboutdialogrules.h"
#include "console/ui/staticex.h"

class CHelpDlg : public CHarbixDialog {
 public:
  enum {
    IDC_LEGEND_BOX = 1328,
    IDC_TEMPLATE_LETTERS = 1697,
    IDC_SUPPORT_MAIL = 1757,
    IDC_SUPPORT_BOX = 1758,
    IDC_SUPPORT_WEB = 1759,
  };

  explicit CHelpDlg(wxWindow* parent);

  // Client-server mode shows the template status letters; the console's
  // mode by default.
  bool m_clientServer;
  CProductAddresses m_addresses;

  CStaticEx* SupportMail() const { return m_supportMail; }
  CStaticEx* SupportWeb() const { return m_supportWeb; }

 private:
  void OnInitDialog(wxInitDialogEvent& event);

  CStaticEx* m_supportMail;
  CStaticEx* m_supportWeb;
};
