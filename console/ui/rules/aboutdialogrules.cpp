/*
 * Supplies the texts, links and icon table of the about and help boxes. A link builder takes the
 * addresses and returns the visible text together with its target; mail targets carry the mailto:
 * scheme, while the text shows the bare address.
 */
#include "console/ui/rules/aboutdialogrules.h"

#include "commonlib/base/strformat.h"

namespace {

// Icon static, icon resource, the text's static and its label, in the order
// the legend shows them.
constexpr CIconLegendRow kLegend[kIconLegendRows] = {
    {1381, 183, 1329, 942}, {1374, 131, 1330, 944}, {1289, 134, 1331, 945}, {1375, 135, 1332, 946},
    {1376, 133, 1333, 947}, {1377, 132, 1334, 948}, {1378, 136, 1335, 949}, {1380, 174, 1336, 950},
    {1379, 151, 1337, 951}, {1382, 220, 1338, 953},
};

}  // namespace

std::string AboutVersionLine(const char* version) {
  return StrFormat("Harbix - QelTerm configuration version %s", version);
}

std::string AboutRightsLine() { return "Copyright (C) Trevalo. All rights reserved."; }

CLinkText AboutWebLink(const CProductAddresses& addresses) {
  return {StrFormat("Web site: %s", addresses.webSite.c_str()), addresses.webSite};
}

CLinkText AboutContactLink(const CProductAddresses& addresses) {
  return {StrFormat("Contact: %s", addresses.contactMail.c_str()),
          StrFormat("mailto:%s", addresses.contactMail.c_str())};
}

CLinkText HelpSupportMailLink(const CProductAddresses& addresses) {
  return {StrFormat("Email: %s", addresses.supportMail.c_str()), StrFormat("mailto:%s", addresses.supportMail.c_str())};
}

// Text and target come from two fields, so a change of the support site has to be made in both.
CLinkText HelpSupportWebLink(const CProductAddresses& addresses) {
  return {StrFormat("WebSite: %s", addresses.supportSiteShort.c_str()), addresses.supportSite};
}

// The table has static lifetime and no end marker, so callers count up to kIconLegendRows.
const CIconLegendRow* IconLegend() { return kLegend; }
