/*
 * Turns a page identifier into a newly allocated page object and hands its ownership to the
 * caller. Nothing is cached, so two calls with the same identifier give two independent pages with
 * separate state. The classes are needed only here, because callers hold the result through the
 * common CTabDialog base.
 */
#include "console/ui/tabs/tabpages.h"

#include "console/ui/tabs/tabcertificates.h"
#include "console/ui/tabs/tabgeneral.h"
#include "console/ui/tabs/tabicasettings.h"
#include "console/ui/tabs/tabicewm.h"
#include "console/ui/tabs/tabmenus.h"
#include "console/ui/tabs/tabnetwork.h"
#include "console/ui/tabs/tabopenvpn.h"
#include "console/ui/tabs/tabpackages.h"
#include "console/ui/tabs/tabprinting.h"
#include "console/ui/tabs/tabproxy.h"
#include "console/ui/tabs/tabrds.h"
#include "console/ui/tabs/tabremoteconnections.h"
#include "console/ui/tabs/tabvmware.h"
#include "console/ui/tabs/tabwelcome.h"
#include "console/ui/tabs/tabzoiper.h"

// The pages are default-constructed, so whatever a page needs from a terminal or a parent window
// must reach it after this call.
std::unique_ptr<CTabDialog> MakeTabPage(TabPage page) {
  switch (page) {
    case TabPage::Welcome: return std::make_unique<CTabWelcome>();
    case TabPage::General: return std::make_unique<CTabGeneral>();
    case TabPage::Proxy: return std::make_unique<CTabProxy>();
    case TabPage::Menus: return std::make_unique<CTabMenus>();
    case TabPage::RemoteConnections: return std::make_unique<CTabRemoteConnections>();
    case TabPage::Packages: return std::make_unique<CTabPackages>();
    case TabPage::Printing: return std::make_unique<CTabPrinting>();
    case TabPage::IceWM: return std::make_unique<CTabIceWM>();
    case TabPage::Network: return std::make_unique<CTabNetwork>();
    case TabPage::OpenVPN: return std::make_unique<CTabOpenVPN>();
    case TabPage::VMware: return std::make_unique<CTabVMWare>();
    case TabPage::RDS: return std::make_unique<CTabRDS>();
    case TabPage::ICASettings: return std::make_unique<CTabICASettings>();
    case TabPage::Certificates: return std::make_unique<CTabCertificates>();
    case TabPage::Zoiper: return std::make_unique<CTabZoiper>();
  }
  // Reached when the value matches no case, so callers must allow for null. A new page needs both
  // its include and its case above.
  return nullptr;
}
