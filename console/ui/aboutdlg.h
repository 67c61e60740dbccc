// The about box (dialog 190): the console's name and version, the rights
// line, a link to the product's web site and a contact link. The links open
// through the control shell (staticex.h), which tests replace.
#pragma once

#include "console/ui/harbixdialog.h"
#include "console/ui/rules/aboutdialogrules.h"
#include "console/ui/staticex.h"

class CAboutDlg : public CHarbixDialog {
 public:
  enum {
    IDC_VERSION = 1385,
    IDC_RIGHTS = 1386,
    IDC_WEB_LINK = 1487,
    IDC_CONTACT_LINK = 1488,
    IDC_ICON = 1489,
  };

  explicit CAboutDlg(wxWindow* parent);

  // The addresses shown (the product's own by default).
  CProductAddresses m_addresses;

  CHyperlink* WebLink() const { return m_webLink; }
  CHyperlink* ContactLink() const { return m_contactLink; }

 private:
  void OnInitDialog(wxInitDialogEvent& event);

  CHyperlink* m_webLink;
  CHyperlink* m_contactLink;
};
