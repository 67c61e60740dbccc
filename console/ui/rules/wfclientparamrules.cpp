/*
 * Drives a parameter dialog from one fixed table, without touching any window. A row's index ties
 * the steps together: the initial selection finds it by name, the list shows one entry for each
 * row in the same order, and selecting an entry turns its row into a view of controls and values.
 * When the dialog is confirmed, the row's kind decides how the button states or the edit text
 * become the stored value. The functions keep no state between calls.
 */
#include "console/ui/rules/wfclientparamrules.h"

#include <strings.h>

namespace {

bool SameIgnoringCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace

// The order of the rows matters, because their indexes serve as list positions. Heading rows carry
// empty strings for name and default, and nullptr for the description.
const std::vector<WFClientParamRow>& WFClientParamCatalogue() {
  static const std::vector<WFClientParamRow> rows = {
      {"Display", "", WFPARAM_HEADING, "", nullptr},
      {nullptr, "H264Enabled", WFPARAM_TRUE_FALSE, "True", "Deep Compression"},
      {nullptr, "TextTrackingEnabled", WFPARAM_TRUE_FALSE, "True", "Text Tracking"},
      {nullptr, "SmallFramesEnabled", WFPARAM_TRUE_FALSE, "True", "Small Frame support"},
      {nullptr, "HDXFlashUseFlashRemoting", WFPARAM_ALWAYS_NEVER_ASK, "Ask", "Flash Optimization"},
      {nullptr, "DisableXRender", WFPARAM_TRUE_FALSE, "False", "Disable XRender"},
      {nullptr, "ConnectionBar", WFPARAM_ON_ONLY, "1", "Desktop Viewer"},
      {"HDX MediaStream", "", WFPARAM_HEADING, "", nullptr},
      {nullptr, "SpeedScreenMMAVerbose", WFPARAM_TRUE_FALSE, "False", "Log HDX"},
      {"HDX RealTime Webcam", "", WFPARAM_HEADING, "", nullptr},
      {nullptr, "HDXWebCamWidth", WFPARAM_VALUE, "352", nullptr},
      {nullptr, "HDXWebCamHeight", WFPARAM_VALUE, "288", nullptr},
      {nullptr, "HDXWebCamFramesPerSec", WFPARAM_VALUE, "15", nullptr},
      {nullptr, "HDXH264EnableNative", WFPARAM_TRUE_FALSE, "False",
       "Activate H264 native support on compatible webcams"},
      {"Audio Input", "", WFPARAM_HEADING, "", nullptr},
      {nullptr, "AllowAudioInput", WFPARAM_TRUE_FALSE, "False", "Activate microphone and webcam"},
      {"Flow Control", "", WFPARAM_HEADING, "", nullptr},
      {nullptr, "FlowControlEnabled", WFPARAM_TRUE_FALSE, "True", "True:XD7.1/False:XD7.0"},
      {"Mouse control", "", WFPARAM_HEADING, "", nullptr},
      {nullptr, "MouseSendsControlV", WFPARAM_TRUE_FALSE, "False", "True:Paste/False:Windows behavior"},
      {"USB Disk", "", WFPARAM_HEADING, "", nullptr},
      {nullptr, "DynamicCDM", WFPARAM_TRUE_FALSE, "False", nullptr},
      {"Network", "", WFPARAM_HEADING, "", nullptr},
      {nullptr, "ProxyFallback", WFPARAM_TRUE_FALSE, "False", "Proxy Fallback"},
  };
  return rows;
}

// Headings get an entry too, so a list position equals the catalogue index. Skipping them here
// would shift the positions that InitialSelection returns and Select expects.
std::vector<WFClientParamEntry> CWFClientParamRules::Entries(bool expert) {
  std::vector<WFClientParamEntry> entries;
  const auto& rows = WFClientParamCatalogue();
  for (size_t i = 0; i < rows.size(); ++i) {
    const WFClientParamRow& row = rows[i];
    if (row.kind == WFPARAM_HEADING) {
      entries.push_back({std::string("-- ") + row.heading + " --", -1});
      continue;
    }
    // A row without a description shows its name. Expert mode adds the name in brackets: "   Text
    // Tracking (TextTrackingEnabled)".
    std::string text = std::string("   ") + (row.description ? row.description : row.name);
    if (expert) text += std::string(" (") + row.name + ")";
    entries.push_back({text, static_cast<int>(i)});
  }
  return entries;
}

// "connectionbar" gives 6, the index of ConnectionBar. Without a match the result is 0, the
// "Display" heading, for which Select leaves OK disabled.
int CWFClientParamRules::InitialSelection(const std::string& givenName) {
  const auto& rows = WFClientParamCatalogue();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].kind != WFPARAM_HEADING && SameIgnoringCase(givenName, rows[i].name)) return static_cast<int>(i);
  }
  return 0;
}

WFClientParamView CWFClientParamRules::Select(int entry, const std::string& givenName, const std::string& givenValue) {
  WFClientParamView view;
  const auto& rows = WFClientParamCatalogue();
  // A heading or an index outside the table keeps the view's initial state: heading kind, empty
  // name and default, no controls shown.
  if (entry >= 0 && entry < static_cast<int>(rows.size()) && rows[entry].kind != WFPARAM_HEADING) {
    const WFClientParamRow& row = rows[entry];
    view.kind = row.kind;
    view.name = row.name;
    view.defaultValue = row.defaultValue;
  }
  // The caller's value belongs to the parameter it came with. Given HDXWebCamWidth with "640", the
  // width row shows 640, but the height row shows its default 288. An empty value also falls back
  // to the default.
  view.value = (view.name != givenName || givenValue.empty()) ? view.defaultValue : givenValue;
  switch (view.kind) {
    case WFPARAM_ALWAYS_NEVER_ASK:
      view.showAlwaysNeverAsk = true;
      // A value that is none of the three words leaves the checked id at 0, so no button is
      // marked; ResultValue turns that state into "Ask".
      if (SameIgnoringCase(view.value, "Always")) view.checkedAlwaysNeverAsk = 1571;
      if (SameIgnoringCase(view.value, "Never")) view.checkedAlwaysNeverAsk = 1572;
      if (SameIgnoringCase(view.value, "Ask")) view.checkedAlwaysNeverAsk = 1573;
      view.okEnabled = true;
      break;
    case WFPARAM_TRUE_FALSE:
      view.showTrue = view.showFalse = true;
      view.checkedTrue = SameIgnoringCase(view.value, "True");
      // Everything other than "True" counts as false, so exactly one of the two buttons is
      // checked.
      view.checkedFalse = !view.checkedTrue;
      view.okEnabled = true;
      break;
    case WFPARAM_ON_ONLY:
      view.showTrue = true;
      // This kind has a single choice, checked whatever the value is; ResultValue stores "1" for
      // it.
      view.checkedTrue = true;
      view.okEnabled = true;
      break;
    case WFPARAM_VALUE:
      view.showValue = true;
      // Sets the starting state of OK; OkEnabledForValue applies the same rule to text typed
      // later.
      view.okEnabled = !view.value.empty();
      break;
    default: break;
  }
  // For example, ConnectionBar with "1" given and DisableXRender selected reads "ConnectionBar/1,
  // Sel:DisableXRender/False".
  view.expertLine = givenName + "/" + givenValue + ", Sel:" + view.name + "/" + view.defaultValue;
  return view;
}

// The reverse of Select: `kind` decides which of the other arguments count, and the rest are
// ignored. A heading gives an empty string.
std::string CWFClientParamRules::ResultValue(int kind, int checkedAlwaysNeverAsk, bool checkedTrue,
                                             const std::string& editText) {
  switch (kind) {
    case WFPARAM_ALWAYS_NEVER_ASK:
      if (checkedAlwaysNeverAsk == 1571) return "Always";
      if (checkedAlwaysNeverAsk == 1572) return "Never";
      return "Ask";
    case WFPARAM_TRUE_FALSE: return checkedTrue ? "True" : "False";
    case WFPARAM_ON_ONLY: return "1";
    case WFPARAM_VALUE: return editText;
    default: return std::string();
  }
}
