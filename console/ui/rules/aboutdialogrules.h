// The texts of the about box (dialog 190) and the help box (dialog 138):
// the version and rights lines, the product, contact and support links, and
// the icon legend of the fleet tree.
#pragma once

#include <string>

#include "platform/wintypes.h"

// The console's version text.
inline constexpr const char kConsoleVersionText[] = "3.3.0148";

// The addresses the two boxes show and open.
struct CProductAddresses {
  std::string webSite = "https://www.trevalo.net/harbix";
  std::string contactMail = "harbix@trevalo.net";
  std::string supportMail = "support@trevalo.net";
  std::string supportSiteShort = "www.trevalo.net/support";
  std::string supportSite = "https://www.trevalo.net/support/harbix";
};

// A text with a link target.
struct CLinkText {
  std::string text;
  std::string target;
};

// "Harbix - QelTerm configuration version %s" (not a label: the same in
// every language).
std::string AboutVersionLine(const char* version = kConsoleVersionText);
// The rights line.
std::string AboutRightsLine();
// "Web site: %s" opening the address.
CLinkText AboutWebLink(const CProductAddresses& addresses);
// "Contact: %s" opening "mailto:%s".
CLinkText AboutContactLink(const CProductAddresses& addresses);
// "Email: %s" opening "mailto:%s".
CLinkText HelpSupportMailLink(const CProductAddresses& addresses);
// "WebSite: %s" of the short address, opening the full one.
CLinkText HelpSupportWebLink(const CProductAddresses& addresses);

// One line of the icon legend: the icon static, the icon resource and the
// label of its text.
struct CIconLegendRow {
  int controlId;
  int iconId;
  int textControlId;
  UINT labelId;
};
inline constexpr int kIconLegendRows = 10;
const CIconLegendRow* IconLegend();

// The template status letters (label 943) are shown in client-server mode
// only.
inline bool HelpShowsTemplateLetters(bool clientServer) { return clientServer; }
