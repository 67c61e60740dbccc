/*
 * Moves the display, power, wallpaper, task bar and workspace settings of a terminal between its
 * configuration and a form, partly through combo box rule objects held in m_lists. Load takes a
 * snapshot of the terminal into m_facts, resets the form, selects values in the lists and finally
 * reads the lists back into the form. Store turns the loaded and the current form into key/value
 * lists with KeyValues and writes only the keys whose values differ. Store and OnResolutionChanged
 * rely on m_facts, so Load must have run before them, for the same terminal. Enabling and
 * PlanBackgroundImage work from their arguments and write nothing to the terminal.
 */
#include "console/ui/rules/tabicewmrules.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/shellquote.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/mirrorimage.h"
#include "console/ui/rules/tabdialogrules.h"

namespace {

constexpr int kIceWMLogInfo = 600;

// Each row gives a control id, a label id and the no-colon flag, which is 0 throughout this table.
const std::vector<DialogItemLabel> kIceWMLabels = {
    {IDC_ICEWM_SCREENS_GROUP, 452, 0},
    {IDC_ICEWM_RESOLUTION_LABEL, 453, 0},
    {IDC_ICEWM_REFRESH_LABEL, 454, 0},
    {IDC_ICEWM_ROTATION_LABEL, 455, 0},
    {IDC_ICEWM_COLOR_DEPTH_LABEL, 456, 0},
    {IDC_ICEWM_DUAL_SCREEN, 457, 0},
    {IDC_ICEWM_RESOLUTION2_LABEL, 458, 0},
    {IDC_ICEWM_REFRESH2_LABEL, 459, 0},
    {IDC_ICEWM_ROTATION2_LABEL, 460, 0},
    {IDC_ICEWM_SLEEP_GROUP, 531, 0},
    {IDC_ICEWM_SCREEN_IDLE_LABEL, 532, 0},
    {IDC_ICEWM_SYSTEM_IDLE_LABEL, 533, 0},
    {IDC_ICEWM_DESKTOP_GROUP, 534, 0},
    {IDC_ICEWM_VIRTUAL_DESKTOPS, 535, 0},
    {1285, 536, 0},
    {1286, 537, 0},
    {1287, 538, 0},
    {1288, 539, 0},
    {1289, 540, 0},
    {1290, 541, 0},
    {IDC_ICEWM_MENU_BAR_GROUP, 542, 0},
    {IDC_ICEWM_KEEP_BELOW, 543, 0},
    {IDC_ICEWM_BAR_UP, 544, 0},
    {IDC_ICEWM_AUTO_HIDE, 545, 0},
    {IDC_ICEWM_SHOW_BAR, 546, 0},
    {IDC_ICEWM_DUPLICATE, 572, 0},
    {IDC_ICEWM_WALLPAPER_GROUP, 549, 0},
    {IDC_ICEWM_IMAGE_LABEL, 550, 0},
    {IDC_ICEWM_COLOR_LABEL, 552, 0},
    {IDC_ICEWM_RESIZE_IMAGE, 553, 0},
    {IDC_ICEWM_CENTER_IMAGE, 554, 0},
    {IDC_ICEWM_PRIMARY_LABEL, 569, 0},
    {IDC_ICEWM_PRIMARY_FIRST, 570, 0},
    {IDC_ICEWM_PRIMARY_SECOND, 571, 0},
};

// Each row ties a control and a form member to a key, its namespace on Linux, and two flags:
// stored on Linux, stored on Windows. On Windows the namespace column is ignored and "basic" is
// used. Load reads all rows whatever the flags say; only KeyValues obeys them.
const std::vector<IceWMCheckRow> kCheckRows = {
    {IDC_ICEWM_SHOW_BAR, &CTabIceWMForm::showBar, "showtaskbar", "icewm", true, false},
    {IDC_ICEWM_BAR_UP, &CTabIceWMForm::barUp, "taskbarattop", "icewm", true, false},
    {IDC_ICEWM_KEEP_BELOW, &CTabIceWMForm::keepBelow, "taskbarkeepbelow", "icewm", true, false},
    {IDC_ICEWM_AUTO_HIDE, &CTabIceWMForm::autoHide, "taskbarautohide", "icewm", true, false},
    {IDC_ICEWM_VIRTUAL_DESKTOPS, &CTabIceWMForm::virtualDesktops, "taskbarshowworkspaces", "icewm", true, false},
    {IDC_ICEWM_RESIZE_IMAGE, &CTabIceWMForm::resizeImage, "desktopbackgroundscaled", "icewm", true, true},
    {IDC_ICEWM_CENTER_IMAGE, &CTabIceWMForm::centerImage, "desktopbackgroundcenter", "icewm", true, true},
    {IDC_ICEWM_DUAL_SCREEN, &CTabIceWMForm::dualScreen, "dualscreen", "basic", true, true},
    {IDC_ICEWM_DUPLICATE, &CTabIceWMForm::duplicate, "taskbarduplicate", "icewm", true, true},
};

// The namespace of the desktop keys: "icewm" on Linux, "basic" on Windows.
const char* IceWMNamespace(bool isLinux) { return isLinux ? "icewm" : "basic"; }

std::string Stored(const CConfigurationTerminal& t, const char* ns, const char* variable) {
  return GetConfigValue(t, ns, variable, 0);
}
// Quotes have to go before the text is split or matched: left on, they would end up in the
// resolution and rate that ParseVideoMode cuts out.
std::string IceWMUnquoted(const CConfigurationTerminal& t, const char* ns, const char* variable) {
  return UnquoteValue(Stored(t, ns, variable));
}

// A stored number as the C runtime's atoi reads it.
int ReadNumber(const std::string& text) {
  // Text that does not start with a number gives 0, and trailing text is ignored: "15min" reads as
  // 15.
  const long n = std::strtol(text.c_str(), nullptr, 10);
  // The bounds are tested on the long, before the cast, so the cast cannot lose digits: "200000"
  // gives -1, not a shortened number.
  return n > 100000 || n < -100000 ? -1 : static_cast<int>(n);
}

// The configuration pair a row binds to: row 1 is the primary output's.
const char* VideoModeKey(int row, bool secondPrimary) {
  // The suffix "2" belongs to the second output, not to the second row. With secondPrimary false,
  // row 0 uses "videomode" and row 1 "videomode2"; with it true, the two swap.
  return (row == 0) == secondPrimary ? "videomode2" : "videomode";
}
// Must follow the same rule as VideoModeKey, or a row would combine the mode of one output with
// the rotation of the other.
const char* RotationKey(int row, bool secondPrimary) {
  return (row == 0) == secondPrimary ? "screenrotation2" : "screenrotation";
}

// The label with its "%u" replaced by the numbers in turn (sizes are
// 64-bit: a printf "%u" would cut them).
std::string FormatLabelCounts(std::string label, std::initializer_list<std::uint64_t> numbers) {
  size_t from = 0;
  for (std::uint64_t n : numbers) {
    // With fewer placeholders than numbers the rest of the numbers are dropped; with more, the
    // surplus "%u" stay in the text.
    const size_t at = label.find("%u", from);
    if (at == std::string::npos) break;
    const std::string digits = std::to_string(n);
    label.replace(at, 2, digits);
    // The search goes on behind the inserted digits, so each number fills the next placeholder in
    // reading order.
    from = at + digits.size();
  }
  return label;
}

// Workspace names are stored in one value separated by blanks, so a blank inside a name would
// split it in two on the next load: "Desk 1" becomes "Desk1".
std::string KeepAlphanumeric(const std::string& text) {
  std::string out;
  for (char c : text) {
    // isalnum is undefined for negative values other than EOF, which a plain char above 127 can
    // be; the cast prevents that.
    if (std::isalnum(static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

// The values the form gives for each key, in the order a store writes them;
// none for a key the form leaves alone (a colour when the swatch holds none,
// "primaryscreen" when dual screen is off: that one is removed).
struct KeyValue {
  std::string ns;
  std::string variable;
  std::optional<std::string> value;  // none: removed (primaryscreen) or not written
  // Tells Store what a missing value means: true erases the stored key, false leaves it as it is.
  bool removeWhenNone = false;
};

// Depends only on the facts and the form, never on the stored configuration. Store calls it for
// both forms, so any default or clean-up applied here affects both sides alike and does not count
// as a change.
std::vector<KeyValue> KeyValues(const CTabIceWMFacts& facts, const CTabIceWMForm& f) {
  std::vector<KeyValue> out;
  auto add = [&](const char* ns, const char* variable, std::optional<std::string> value, bool remove = false) {
    out.push_back({ns, variable, std::move(value), remove});
  };
  // The primary output is stored by name, not by index, so the text depends on what
  // GetScreenOutputs gave for this terminal.
  add("basic", "primaryscreen",
      f.dualScreen ? std::optional<std::string>(f.outputs.name[f.secondPrimary ? 1 : 0]) : std::nullopt, true);
  // Both rows are produced even when dual screen is off, so the second output's mode and rotation
  // are kept in step with the form.
  for (int row = 0; row < 2; ++row) {
    add("basic", VideoModeKey(row, f.secondPrimary), FormatVideoMode(f.screen[row].resolution, f.screen[row].rate));
    // An empty rotation counts as "0", the same default Load uses for a missing key.
    add("basic", RotationKey(row, f.secondPrimary), f.screen[row].rotation.empty() ? "0" : f.screen[row].rotation);
  }
  add("basic", "screenposition", f.position);
  add("basic", "colordepth", f.colorDepth);
  // Without Intel graphics the key is not in the list at all, so Store neither writes nor removes
  // it.
  if (facts.intel) add("basic", "intel_accelmethod", f.intel);
  add("basic", "dpmsstdby", std::to_string(f.screenIdle));
  add("basic", "dpmsoff", std::to_string(f.systemIdle));
  const char* ns = IceWMNamespace(facts.isLinux);
  // The masks keep each part to two hex digits: red 255, green 128, blue 0 give "#FF8000", which
  // Load's sscanf reads back.
  add(ns, "desktopbackgroundcolor",
      f.colorSet ? std::optional<std::string>(StrFormat("#%02X%02X%02X", f.red & 0xFF, f.green & 0xFF, f.blue & 0xFF))
                 : std::nullopt);
  add(ns, "desktopbackgroundimage", ToConfigValue(f.imageValue));
  for (const IceWMCheckRow& row : kCheckRows) {
    if (!(facts.isLinux ? row.storedLinux : row.storedWindows)) continue;
    add(facts.isLinux ? row.linuxNamespace : "basic", row.variable, (f.*row.member) ? "1" : "0");
  }
  if (facts.isLinux) {
    CStringArray names;
    // A count of 0 or less stands for one desktop, the same rule as in Enabling; the loop also
    // stops at the six names the form holds.
    const int count = f.desktopCount <= 0 ? 1 : f.desktopCount;
    for (int k = 0; k < count && k < 6; ++k) {
      const std::string name = KeepAlphanumeric(f.desktopNames[static_cast<size_t>(k)]);
      // A name with no letter or digit is left out and the later ones move up: "Desk 1", "--" and
      // "Web" with a count of 3 give the names "Desk1" and "Web".
      if (!name.empty()) names.push_back(name);
    }
    add("icewm", "workspacenames", JoinWithBlanks(names));
  }
  return out;
}

// Fills one row's resolution and rate lists and selects the video mode.
void LoadScreenRow(int row, const CVideoMode& mode, const CTabIceWMFacts& facts, const CTabIceWMLists& lists,
                   std::vector<CTabLogLine>& log) {
  CComboBoxScreenResolutionRules& resolution = *lists.resolution[row];
  CComboBoxRefreshRules& rate = *lists.rate[row];
  const char* suffix = row == 0 ? "" : "2";
  resolution.FillDefault(facts.newer);
  // Row 0 needs one reported display and row 1 needs two. With a single display, row 1 therefore
  // still takes this branch and gets the terminal's resolution list or the default one.
  if (facts.displays.size() < static_cast<size_t>(row + 1)) {
    if (!facts.resolutions.empty()) {
      log.push_back({kIceWMLogInfo, StrFormat("  Dynamic resolutions for ScreeNResolution%s", suffix)});
      resolution.FillFromList(facts.resolutions);
    }
    // A missing mode is shown as 1024x768 at 60; the defaults for resolution and rate are applied
    // separately, so a stored "800x600" alone gets the rate 60.
    resolution.SelectValue(mode.resolution.empty() ? std::string("1024x768") : mode.resolution);
    rate.FillDefault();
    rate.SelectValue(mode.rate.empty() ? std::string("60") : mode.rate);
    return;
  }
  log.push_back({kIceWMLogInfo, StrFormat("  Dynamic displays for ScreeNResolution%s", suffix)});
  const CDynamicDisplay& display = facts.displays[static_cast<size_t>(row)];
  resolution.FillFromDisplay(display, mode.resolution == "auto");
  // The rates offered depend on the resolution chosen, so the resolution list must be filled
  // before this is read.
  const std::string selected = resolution.GetValue();
  rate.FillFrequencies(row == 0 ? facts.displays.GetFirstDisplayFrequences(selected)
                                : facts.displays.GetSecondDisplayFrequences(selected));
}

}  // namespace

// Copies what the page needs from the terminal, so that later events such as a resolution change
// can be handled without it. A later change to the terminal reaches the page only through another
// Load.
CTabIceWMFacts GetTabIceWMFacts(const CConfigurationTerminal& terminal) {
  CTabIceWMFacts facts;
  facts.isLinux = terminal.GetType() == CONFIG_TYPE_TERMINAL_LINUX;
  facts.modelId = terminal.m_modelId;
  facts.intel = terminal.m_intelGraphics != 0;
  facts.newer = terminal.m_newGeneration != 0;
  facts.displayNames = terminal.m_displayNames;
  facts.displays = terminal.m_displays;
  facts.resolutions = terminal.m_resolutions;
  facts.localImage = terminal.m_backgroundImageFile;
  return facts;
}

// Picks output names and captions by model and then lets reported names replace them. If only one
// name is reported, the second output keeps its model name. Model 5002 with the single name "DP-1"
// gives "DP-1" and "HDMI1".
CScreenOutputs GetScreenOutputs(DWORD modelId, const CStringArray& displayNames) {
  CScreenOutputs o;
  auto set = [&o](const char* n0, const char* c0, const char* n1, const char* c1) {
    o.name[0] = n0;
    o.caption[0] = c0;
    o.name[1] = n1;
    o.caption[1] = c1;
  };
  if (modelId >= 101 && modelId <= 109) {
    set("Virtual1", "Virtual 1", "Virtual2", "Virtual 2");
  } else if (modelId == 4002) {
    set("DVI-0", "DVI-I", "DisplayPort-0", "DisplayPort");
  } else if (modelId == 5002 || modelId == 5003 || modelId == 6001) {
    set("VGA1", "VGA", "HDMI1", "HDMI");
  } else {
    set("VGA", "VGA", "DVI", "DVI");
  }
  // Reported names come first, each output on its own.
  for (size_t i = 0; i < 2 && i < displayNames.size(); ++i) o.name[i] = o.caption[i] = displayNames[i];
  return o;
}

// Any output other than 1 means the first one; form 0 gives the name used in the configuration,
// any other form the caption.
std::string GetScreenOutputName(DWORD modelId, const CStringArray& displayNames, int output, int form) {
  const CScreenOutputs o = GetScreenOutputs(modelId, displayNames);
  const int i = output == 1 ? 1 : 0;
  return form == 0 ? o.name[i] : o.caption[i];
}

CVideoMode ParseVideoMode(const std::string& unquoted) {
  CVideoMode mode;
  const size_t dash = unquoted.find('-');
  // Without a dash, find returns npos and substr takes the whole text, so "auto" becomes the
  // resolution and the rate stays empty.
  mode.resolution = unquoted.substr(0, dash);
  if (dash != std::string::npos) {
    const size_t next = unquoted.find('-', dash + 1);
    // Only the part between the first two dashes is the rate: "1024x768-60-24" gives 1024x768 and
    // 60.
    mode.rate = unquoted.substr(dash + 1, next == std::string::npos ? std::string::npos : next - dash - 1);
  }
  return mode;
}

std::string FormatVideoMode(const std::string& resolution, const std::string& rate) {
  // Automatic mode has no rate, so whatever the rate list still holds is dropped; otherwise the
  // result has the form "1024x768-60".
  if (resolution == "auto") return "auto";
  return resolution + "-" + rate;
}

const std::vector<IceWMCheckRow>& CTabIceWMRules::CheckRows() { return kCheckRows; }

const std::vector<DialogItemLabel>& CTabIceWMRules::CaptionRows() { return kIceWMLabels; }

// The ids 1285 to 1290 are plain numbers here as in kIceWMLabels, so renumbering those controls
// means changing both tables.
const std::vector<int>& CTabIceWMRules::LinuxOnlyControls() {
  static const std::vector<int> ids = {IDC_ICEWM_DESKTOP_LINE,
                                       IDC_ICEWM_VIRTUAL_DESKTOPS,
                                       IDC_ICEWM_DESKTOPS1,
                                       IDC_ICEWM_DESKTOP_NAME1,
                                       IDC_ICEWM_DESKTOPS2,
                                       IDC_ICEWM_DESKTOP_NAME2,
                                       IDC_ICEWM_DESKTOPS3,
                                       IDC_ICEWM_DESKTOP_NAME3,
                                       IDC_ICEWM_DESKTOPS4,
                                       IDC_ICEWM_DESKTOP_NAME4,
                                       IDC_ICEWM_DESKTOPS5,
                                       IDC_ICEWM_DESKTOP_NAME5,
                                       IDC_ICEWM_DESKTOPS6,
                                       IDC_ICEWM_DESKTOP_NAME6,
                                       1285,
                                       1286,
                                       1287,
                                       1288,
                                       1289,
                                       1290,
                                       IDC_ICEWM_MENU_BAR_GROUP,
                                       IDC_ICEWM_KEEP_BELOW,
                                       IDC_ICEWM_BAR_UP,
                                       IDC_ICEWM_AUTO_HIDE,
                                       IDC_ICEWM_SHOW_BAR,
                                       IDC_ICEWM_DUPLICATE,
                                       IDC_ICEWM_SLEEP_GROUP,
                                       IDC_ICEWM_SCREEN_IDLE_LABEL,
                                       IDC_ICEWM_SCREEN_IDLE,
                                       IDC_ICEWM_SYSTEM_IDLE_LABEL,
                                       IDC_ICEWM_SYSTEM_IDLE};
  return ids;
}

// Sets the lists first and then replaces the whole form, ending with ReadLists so that both agree.
// List pointers that are null are skipped.
void CTabIceWMRules::Reset(CTabIceWMForm& form) const {
  const CTabIceWMLists& lists = m_lists;
  for (int row = 0; row < 2; ++row) {
    if (lists.resolution[row]) lists.resolution[row]->List().SetCurSel(-1);
    if (lists.rate[row]) lists.rate[row]->List().SetCurSel(-1);
    if (lists.rotation[row]) lists.rotation[row]->SelectValue("0");
  }
  if (lists.position) lists.position->SelectValue("RightOf");
  if (lists.colorDepth) lists.colorDepth->SelectValue("8");
  if (lists.screenIdle) {
    // Load selects idle times without filling these two lists itself, so it depends on Reset
    // having filled them.
    lists.screenIdle->Fill();
    lists.screenIdle->SelectValue(5);
  }
  if (lists.systemIdle) {
    lists.systemIdle->Fill();
    lists.systemIdle->SelectValue(15);
  }
  const CTabIceWMForm fresh;
  // Model 4001 without reported names falls through to the general case, VGA and DVI, until Load
  // puts in the terminal's own outputs.
  const CScreenOutputs outputs = GetScreenOutputs(4001, {});
  form = fresh;
  form.outputs = outputs;
  form.secondPrimary = false;
  ReadLists(form);
}

// The lists are the source for these fields: a value set directly in the form is overwritten here,
// while a field whose list is null keeps what it had.
void CTabIceWMRules::ReadLists(CTabIceWMForm& form) const {
  const CTabIceWMLists& lists = m_lists;
  for (int row = 0; row < 2; ++row) {
    if (lists.resolution[row]) form.screen[row].resolution = lists.resolution[row]->GetValue();
    if (lists.rate[row]) form.screen[row].rate = lists.rate[row]->GetValue();
    if (lists.rotation[row]) form.screen[row].rotation = lists.rotation[row]->GetValue();
  }
  if (lists.position) form.position = lists.position->GetValue();
  if (lists.colorDepth) form.colorDepth = lists.colorDepth->GetValue();
  if (lists.screenIdle) form.screenIdle = lists.screenIdle->GetValue();
  if (lists.systemIdle) form.systemIdle = lists.systemIdle->GetValue();
}

// Unlike Reset and ReadLists, this uses the list pointers without testing them, so all of them
// must be set beforehand.
void CTabIceWMRules::Load(CTabIceWMForm& f, const CConfigurationTerminal& t) {
  m_facts = GetTabIceWMFacts(t);
  m_loadLog.clear();
  const CTabIceWMFacts& facts = m_facts;
  const CTabIceWMLists& lists = m_lists;
  // Clears what an earlier terminal left behind; fields set only under a condition below, such as
  // the colour, would otherwise keep its values.
  Reset(f);

  // The outputs and which one is primary.
  f.outputs = GetScreenOutputs(facts.modelId, facts.displayNames);
  // Must be known before the rows are read, since it decides which key pair each row takes. A
  // missing key or an unknown name makes the first output primary.
  f.secondPrimary = cstr::EqualsNoCase(Stored(t, "basic", "primaryscreen"), f.outputs.name[1]);

  // The rows: row 1 the primary output's pair, row 2 the other.
  for (int row = 0; row < 2; ++row) {
    std::string rotation = IceWMUnquoted(t, "basic", RotationKey(row, f.secondPrimary));
    if (rotation.empty()) rotation = "0";
    lists.rotation[row]->SelectValue(rotation);
    const CVideoMode mode = ParseVideoMode(IceWMUnquoted(t, "basic", VideoModeKey(row, f.secondPrimary)));
    LoadScreenRow(row, mode, facts, lists, m_loadLog);
  }

  std::string depth = IceWMUnquoted(t, "basic", "colordepth");
  // A missing depth is shown as 16 here, while Reset alone selects 8.
  lists.colorDepth->SelectValue(depth.empty() ? "16" : depth);
  std::string position = IceWMUnquoted(t, "basic", "screenposition");
  lists.position->SelectValue(position.empty() ? "RightOf" : position);

  if (facts.intel) {
    const std::string method = IceWMUnquoted(t, "basic", "intel_accelmethod");
    // Matching ignores case and yields the lower case spelling; a missing or unknown method shows
    // as "sna". The stored text is not touched unless the choice is changed.
    f.intel = "sna";
    for (const char* value : {"blt", "uxa", "off"}) {
      if (cstr::EqualsNoCase(method, value)) f.intel = value;
    }
  }

  const std::string standby = Stored(t, "basic", "dpmsstdby");
  // A missing value gives the default of 5, but a stored text that is not a number goes through
  // ReadNumber and selects 0.
  lists.screenIdle->SelectValue(standby.empty() ? 5 : ReadNumber(standby));
  const std::string off = Stored(t, "basic", "dpmsoff");
  lists.systemIdle->SelectValue(off.empty() ? 15 : ReadNumber(off));

  const char* ns = IceWMNamespace(facts.isLinux);
  const std::string color = Stored(t, ns, "desktopbackgroundcolor");
  unsigned r = 0, g = 0, b = 0;
  // All three parts must be read. Otherwise colorSet stays false, KeyValues gives no value, and
  // Store leaves the stored text alone.
  if (!color.empty() && std::sscanf(color.c_str(), "#%02X%02X%02X", &r, &g, &b) == 3) {
    f.colorSet = true;
    f.red = r;
    f.green = g;
    f.blue = b;
  }
  f.imageValue = IceWMUnquoted(t, ns, "desktopbackgroundimage");
  f.imageShown = !facts.localImage.empty() ? facts.localImage : Stored(t, "icewm", "desktopbackgroundimage");

  for (const IceWMCheckRow& row : kCheckRows) {
    f.*row.member = IsCheckValueSet(Stored(t, facts.isLinux ? row.linuxNamespace : "basic", row.variable));
  }

  if (facts.isLinux) {
    CStringArray words;
    SplitWords(words, Stored(t, "icewm", "workspacenames"));
    for (size_t k = 0; k < words.size() && k < 6; ++k) f.desktopNames[k] = words[k];
    // More than six stored names set the count to 0, though the first six are still shown. As both
    // forms then give the same text, the longer stored list survives a Store in which the desktops
    // were not changed.
    f.desktopCount = words.empty() || words.size() > 6 ? 0 : static_cast<int>(words.size());
  }
  // Must come last: the form takes what the lists hold after selection, not the stored text, so a
  // value that a list shows differently is not mistaken for an edit.
  ReadLists(f);
}

void CTabIceWMRules::OnResolutionChanged(int row) const {
  // Without a reported display for this row, LoadScreenRow gave it the default rates, which do not
  // depend on the resolution.
  if (m_facts.displays.size() < static_cast<size_t>(row + 1)) return;
  const std::string selected = m_lists.resolution[row]->GetValue();
  // Only the rate list changes here; the form keeps its old rate until ReadLists runs.
  m_lists.rate[row]->FillFrequencies(row == 0 ? m_facts.displays.GetFirstDisplayFrequences(selected)
                                              : m_facts.displays.GetSecondDisplayFrequences(selected));
}

CTabStoreResult CTabIceWMRules::Store(CConfigurationTerminal& terminal, const CTabIceWMForm& loaded,
                                      const CTabIceWMForm& current) const {
  CTabStoreResult result;
  // The comparison base is the loaded form rather than the terminal, so a default shown for a
  // missing key is not written just because the page was stored.
  const std::vector<KeyValue> before = KeyValues(m_facts, loaded);
  const std::vector<KeyValue> now = KeyValues(m_facts, current);
  // Both lists hold the same keys in the same order, except the video-mode
  // and rotation pairs, which follow the primary output: compare by key.
  auto find = [&before](const KeyValue& kv) -> const KeyValue* {
    // Comparing by position would miss a swap of the primary output. With rows 1024x768-60 and
    // 800x600-75 left as they are, the values keep their places but "videomode" and "videomode2"
    // trade them, and both must be written.
    for (const KeyValue& b : before) {
      if (b.ns == kv.ns && b.variable == kv.variable) return &b;
    }
    return nullptr;
  };
  for (const KeyValue& kv : now) {
    const KeyValue* was = find(kv);
    // Two missing values are equal, so a "primaryscreen" stored while dual screen was already off
    // at load is left in place.
    if (was != nullptr && was->value == kv.value) continue;
    const std::string key = kv.ns + "/" + kv.variable;
    // A missing value with removeWhenNone false falls through both branches, so clearing the
    // colour leaves the stored one.
    if (kv.value) {
      SetConfigValue(terminal, kv.ns, kv.variable, *kv.value);
      result.written.push_back(key);
    } else if (kv.removeWhenNone) {
      terminal.RemoveConfigValue(kv.ns, kv.variable);
      result.removed.push_back(key);
    }
  }
  return result;
}

std::vector<std::pair<int, bool>> CTabIceWMRules::Enabling(const CTabIceWMForm& f, bool editable, bool administrator) {
  std::vector<std::pair<int, bool>> out;
  const int count = f.desktopCount <= 0 ? 1 : f.desktopCount;
  const bool desktops = editable && f.virtualDesktops;
  // Only the name fields within the count are enabled: with a count of 3 and virtual desktops on,
  // the first three are open and the other three closed.
  for (int k = 0; k < 6; ++k) out.emplace_back(kIceWMDesktopNameIds[static_cast<size_t>(k)], desktops && k < count);
  for (int id : kIceWMDesktopCountIds) out.emplace_back(id, desktops);
  const bool dual = editable && f.dualScreen;
  for (int id : {IDC_ICEWM_RESOLUTION2, IDC_ICEWM_REFRESH2, IDC_ICEWM_ROTATION2, IDC_ICEWM_POSITION,
                 IDC_ICEWM_PRIMARY_FIRST, IDC_ICEWM_PRIMARY_SECOND})
    out.emplace_back(id, dual);
  // FormatVideoMode drops the rate for "auto", so choosing one would have no effect.
  out.emplace_back(IDC_ICEWM_REFRESH, editable && !cstr::EqualsNoCase(f.screen[0].resolution, "auto"));
  // This control is already in the dual screen loop above. The stricter entry comes later, so
  // pairs must be applied in order for it to win.
  out.emplace_back(IDC_ICEWM_REFRESH2, dual && !cstr::EqualsNoCase(f.screen[1].resolution, "auto"));
  out.emplace_back(IDC_ICEWM_COLOR_DEPTH, editable);
  const bool bar = editable && f.showBar;
  for (int id : {IDC_ICEWM_BAR_UP, IDC_ICEWM_KEEP_BELOW, IDC_ICEWM_AUTO_HIDE, IDC_ICEWM_DUPLICATE})
    out.emplace_back(id, bar);
  // Being editable is not enough for the Intel controls; they also need an administrator.
  out.emplace_back(IDC_ICEWM_INTEL_GROUP, editable && administrator);
  for (int id : kIceWMIntelIds) out.emplace_back(id, editable && administrator);
  return out;
}

// Only works out names and paths and copies nothing. The value may be filled in even when the plan
// is refused, so callers must look at ok first.
CBackgroundImagePlan PlanBackgroundImage(const CConfigurationTerminal& terminal, bool isLinux,
                                         const std::string& chosenPath, bool administrator, std::int64_t size) {
  CBackgroundImagePlan plan;
  const WORD language = GetInterfaceLanguage();
  std::string name, extension;
  if (!SplitImageFileName(chosenPath, isLinux, &name, &extension)) {
    plan.message = BadImageFileMessage(language, name);
    return plan;
  }

  // The limit does not apply to administrators, and a negative size skips the check; a file
  // exactly at the limit passes.
  if (!administrator && size >= 0) {
    const std::uint64_t limit = terminal.GetMaxFileSize();
    if (static_cast<std::uint64_t>(size) > limit) {
      std::string text = GetLabelText(language, 0, 222);
      if (text.empty()) text = "File size is too large. Size limit is %u bytes (%uKB > %uKB)";
      // The order is limit in bytes, file size in KB, limit in KB. A limit of 1048576 and a file
      // of 3145728 bytes give "1048576 bytes (3072KB > 1024KB)".
      plan.message = FormatLabelCounts(text, {limit, static_cast<std::uint64_t>(size) / 1024, limit / 1024});
      return plan;
    }
  }

  if (isLinux) {
    // On Linux the image gets a fixed name and only the extension of the chosen file is kept, so a
    // picture with the same extension takes the place of the former one.
    plan.value = "/config/background_image." + extension;
    plan.localCopy = terminal.GetMirrorFilePath(plan.value);
  } else {
    // The send puts the file of the configuration folder that bears the
    // name the configuration gives.
    plan.value = std::string(kWindowsImageFolder) + "\\" + name;
    plan.localCopy = MakePath(terminal.GetLocalConfigDir(), name);
  }
  // An empty local path means there is nowhere to put the copy, so the choice is refused with the
  // same message as a bad file name.
  plan.ok = !plan.localCopy.empty();
  if (!plan.ok) plan.message = BadImageFileMessage(language, name);
  return plan;
}
