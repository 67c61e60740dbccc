/*
 * Translates between the entries shown in a drop-down list and the short values held in the
 * configuration, working on an IComboList. A Fill method adds the rows of a constant table or
 * entries handed in by the caller, a select method turns a stored value into a selection, and
 * GetValue turns the selection back into a value. Reading back goes through the entry's text or
 * its item data rather than its index, so it still works where a sorted list has moved entries.
 * Label texts are looked up again at that moment, so the interface language must not change
 * between filling and reading. Lists that take an application kind or a naming in Fill remember it
 * for GetValue, so Fill has to come first.
 */
#include "console/ui/rules/valuecombos.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/labels/languagechoice.h"

namespace {

// The array bound is deduced at compile time, so a row added to a table is counted by itself; a
// plain pointer does not compile here.
template <size_t N>
constexpr int Count(const ComboRow (&)[N]) {
  return static_cast<int>(N);
}

// CCodeNameCombo reads the literal directly, without looking at labelId, so each row needs one.
// GetValue finds the row by its name without case, so two names must differ by more than case.
const ComboRow kKeymapRows[] = {
    {"fr", 0, "French (France)"},
    {"us", 0, "English (United states)"},
    {"gb", 0, "English (UK)"},
    {"es", 0, "Spanish"},
    {"it", 0, "Italian"},
    {"de", 0, "Deutsh"},
    {"fr_CH", 0, "Switzerland (French)"},
    {"de_CH", 0, "Switzerland (Germany)"},
    {"be", 0, "Belge"},
    {"nl", 0, "Nederlands"},
    {"ar", 0, "Arabic"},
};
const ComboRow kTermLangRows[] = {{"fr", 0, "French (France)"}, {"us", 0, "English (United states)"}};
// Rows with a label leave the literal null; RowText must therefore test labelId before it touches
// the literal.
const ComboRow kColorDepthMonitorRows[] = {
    {"8", 564, nullptr}, {"15", 565, nullptr}, {"16", 566, nullptr}, {"24", 567, nullptr}, {"32", 568, nullptr}};
const ComboRow kScreenPositionRows[] = {
    {"RightOf", 559, nullptr}, {"LeftOf", 560, nullptr}, {"Above", 561, nullptr}, {"Below", 562, nullptr}};
const ComboRow kCipherRows[] = {
    {"BF-CBC", 0, "Blowfish"}, {"AES-128-CBC", 0, "AES"}, {"DES-EDE3-CBC", 0, "Triple-DES"}};
const ComboRow kDeviceRows[] = {{"tun", 0, "TUN"}, {"tap", 0, "TAP"}};
const ComboRow kProtocolRows[] = {{"udp", 0, "UDP"}, {"tcp", 0, "TCP"}};
// The values have three parts joined by '!': key management, algorithm and a marker that may be
// empty. ValueFromSettings builds the same shape, so a change to a value here must be matched
// there or the stored setting no longer finds its row.
const ComboRow kWifiAuthRows[] = {
    {"NONE!NONE!NOKEY", 0, "WEP Open system and no encryption"},
    {"NONE!OPEN!WEPKEY", 0, "WEP Open system with encryption"},
    {"NONE!SHARED!", 0, "WEP Shared key"},
    {"WPA-PSK!auto!", 0, "WPA-PSK"},
    {"WPA2-PSK!auto!", 0, "WPA2-PSK"},
    {"WPA/WPA2-PSK!auto!", 0, "WPA/WPA2-PSK"},
};
// The value is the channel's centre frequency in MHz, as text. Channels 1 to 13 lie 5 MHz apart,
// so channel 6 is 2412 + 5 * 5 = 2437; channel 14 stands apart at 2484.
const ComboRow kWifiChannelRows[] = {
    {"auto", 0, "Auto"},          {"2412", 0, "1 / 2.412GHz"},  {"2417", 0, "2 / 2.417GHz"},
    {"2422", 0, "3 / 2.422GHz"},  {"2427", 0, "4 / 2.427GHz"},  {"2432", 0, "5 / 2.432GHz"},
    {"2437", 0, "6 / 2.437GHz"},  {"2442", 0, "7 / 2.442GHz"},  {"2447", 0, "8 / 2.447GHz"},
    {"2452", 0, "9 / 2.452GHz"},  {"2457", 0, "10 / 2.457GHz"}, {"2462", 0, "11 / 2.462GHz"},
    {"2467", 0, "12 / 2.467GHz"}, {"2472", 0, "13 / 2.472GHz"}, {"2484", 0, "14 / 2.484GHz"},
};
const ComboRow kWifiModeRows[] = {{"managed", 0, "managed mode"}, {"ad-hoc", 0, "ad-hoc mode"}};

// Each number serves both as the entry's text and as its item data.
const int kIdleMinutes[] = {0, 1, 3, 5, 10, 15, 20, 25, 30, 45, 60};

const char* const kDefaultRates[] = {"42", "56", "60", "75", "85"};
// Apart from "auto", an entry must have the form <width>x<height>, because DisplayText turns
// whatever it cannot parse into the "Auto" entry.
const char* const kDefaultResolutions[] = {"auto",      "640x480",   "800x600",   "1024x600",  "1024x640",
                                           "1024x768",  "1152x864",  "1280x720",  "1280x800",  "1280x1024",
                                           "1366x768",  "1400x1050", "1440x900",  "1440x1080", "1600x900",
                                           "1600x1000", "1600x1200", "1680x1050", "1920x1080", "1920x1200"};

// The angle is stored as item data, and its decimal text is the value that SelectValue and
// GetValue exchange.
struct RotationRow {
  UINT label;
  unsigned angle;
};
const RotationRow kRotationRows[] = {{461, 0}, {462, 90}, {463, 180}, {464, 270}};

// One row with a column per family of application kinds. GetValue finds the row again by its label
// text, so two rows must not show the same text.
struct ResolutionRow {
  UINT label;
  const char* option;   // kinds 1 and 9
  const char* keyword;  // kind 2
};
// "@NA@" keeps a row out of one column's lists: label 810 is missing for kind 2, and label 345 for
// kinds 1 and 9. A kind without a column gets all the rows.
const ResolutionRow kResolutionRows[] = {
    {344, "-f", "FULL_SCREEN"},      {810, "-workarea", "@NA@"},
    {345, "@NA@", "SCREEN_PERCENT"}, {343, "CUSTOM_RESOLUTION", "CUSTOM_RESOLUTION"},
    {346, "-g640x480", "640x480"},   {347, "-g800x600", "800x600"},
    {348, "-g1024x768", "1024x768"}, {349, "-g1280x1024", "1280x1024"},
};

// The resolution list's cell for a kind; null when the kind has no column.
const char* ResolutionCell(const ResolutionRow& row, int kind) {
  if (kind == 2) return row.keyword;
  if (kind == 1 || kind == 9) return row.option;
  return nullptr;
}

// The same depth is written differently per kind: the value "8" means label 564 in the bits column
// but label 567 in the ica column. A key other than 0 marks a row that is listed only when Fill
// gets a nonzero key.
struct DepthRow {
  UINT label;
  const char* bits;  // kinds 1, 4 and 9
  const char* ica;   // kind 2
  int key;
};
const DepthRow kDepthRows[] = {
    {563, "4", "1", 0}, {564, "8", "2", 0}, {566, "16", "4", 1}, {567, "24", "8", 1}, {568, "32", "16", 1}};

// Unlike in ResolutionCell, kind 4 has a column here. Callers must test for null before they
// compare or return the cell.
const char* DepthCell(const DepthRow& row, int kind) {
  if (kind == 2) return row.ica;
  if (kind == 1 || kind == 4 || kind == 9) return row.bits;
  return nullptr;
}

// A plain label and value pair, shared by the display screen, session opening and filter tables.
struct ScreenRow {
  UINT label;
  const char* value;
};
const ScreenRow kScreenRows[] = {{806, ""}, {807, "0"}, {808, "1"}, {809, "multi"}};

// The two driver names belong to the level and are handed out together with it by GetValue.
struct EncryptionRow {
  const char* value;
  const char* text;
  const char* driver16;
  const char* driver32;
};
const EncryptionRow kEncryptionRows[] = {
    {"", "Basic", "", ""},
    {"EncRC5-0", "RC5 (128 bit - Logon Only)", "pdc0w.dll", "pdc0n.dll"},
    {"EncRC5-40", "RC5 (40-bit)", "pdc40w.dll", "pdc40n.dll"},
    {"EncRC5-56", "RC5 (56-bit)", "pdc56w.dll", "pdc56n.dll"},
    {"EncRC5-128", "RC5 (128 bit)", "pdc128w.dll", "pdc128n.dll"},
};

const ScreenRow kSessionOpenRows[] = {{341, "sson"}, {342, "prompt"}};
const ScreenRow kFilterRows[] = {{430, ""}, {431, "/bin/gunzip -c"}};

// A label and a number, used for verification modes, drive access and printer types. The number is
// independent of the row's position.
struct ModeRow {
  UINT label;
  int mode;
};
const ModeRow kSslRows[] = {{669, 1}, {670, 2}, {671, 3}};
const ModeRow kAccessRows[] = {{300, 1}, {301, 0}, {302, 2}};
// The rows stand in display order, not in number order: label 415 is type 8 and label 418 is type
// 5. The type 0 row must stay first, because the printer list's Fill starts at the second row to
// leave it out.
const ModeRow kPrinterTypeRows[] = {{410, 0}, {411, 1},  {412, 2}, {413, 3}, {414, 4}, {415, 8},
                                    {416, 9}, {417, 10}, {418, 5}, {419, 6}, {420, 7}};

// Holds two namings of the same ports. Naming 1 uses device1 with the literal text1; any other
// naming uses device0 with the text of label0.
struct DestRow {
  const char* device1;
  const char* device0;
  const char* text1;
  UINT label0;
};
const DestRow kDestRows[] = {
    {"/dev/lp0", "/dev/lp0", "Parallel", 421}, {"/dev/usb/lp1", "/dev/lp1", "USB1", 422},
    {"/dev/usb/lp2", "/dev/lp2", "USB2", 423}, {"/dev/usb/lp3", "/dev/lp3", "USB3", 424},
    {"/dev/usb/lp4", "/dev/lp4", "USB4", 425},
};

// The ':'-separated first part of a destination.
std::string HostPart(const std::string& destination) {
  // Without a colon the whole text counts as the host, so "localhost" and "localhost:9100" both
  // give "localhost".
  size_t colon = destination.find(':');
  return colon == std::string::npos ? destination : destination.substr(0, colon);
}

}  // namespace

std::string CValueComboRules::Label(UINT labelId) { return label_text::Label(labelId); }

// ---- fixed tables ----

std::string CTableValueCombo::RowText(int row) const {
  // The row is not range-checked; it must lie between 0 and RowCount() - 1.
  const ComboRow& r = m_rows[row];
  return r.labelId ? Label(r.labelId) : std::string(r.literal);
}

void CTableValueCombo::Fill() {
  m_list.ResetContent();
  // Entries go in by table order, which SelectValue relies on when it uses the row number as the
  // list index.
  for (int i = 0; i < m_count; ++i) m_list.AddString(RowText(i));
}

// The first row with the value wins, and its row number is used directly as the list index, so the
// list must hold exactly this table in table order. A return of 0 says only that no row matched;
// an entry may still be selected, depending on m_unknown.
int CTableValueCombo::SelectValue(const std::string& value) {
  for (int i = 0; i < m_count; ++i) {
    bool equal = m_noCase ? cstr::EqualsNoCase(m_rows[i].value, value) : value == m_rows[i].value;
    if (equal) {
      m_list.SetCurSel(i);
      return 1;
    }
  }
  // No row has the value, so the policy given by the derived class decides what the user sees.
  switch (m_unknown) {
    case ClearSelection: m_list.SetCurSel(-1); break;
    case KeepSelection: break;
    case SelectFirst: m_list.SetCurSel(0); break;
    // An empty value falls back to the first entry, while an unknown non-empty one leaves the
    // selection as it was.
    case EmptySelectsFirstElseKeep:
      if (value.empty()) m_list.SetCurSel(0);
      break;
  }
  return 0;
}

std::string CTableValueCombo::GetValue() const {
  if (m_list.GetCurSel() < 0) return {};
  std::string selected = m_list.GetSelectedText();
  // Maps the text back to a row by exact comparison. Two rows with equal texts would both read
  // back as the first one's value.
  for (int i = 0; i < m_count; ++i) {
    if (RowText(i) == selected) return m_rows[i].value;
  }
  return {};
}

CComboBoxColorDepthMonitorRules::CComboBoxColorDepthMonitorRules(IComboList& list)
    : CTableValueCombo(list, kColorDepthMonitorRows, Count(kColorDepthMonitorRows), false, ClearSelection) {}
CComboBoxScreenPositionRules::CComboBoxScreenPositionRules(IComboList& list)
    : CTableValueCombo(list, kScreenPositionRows, Count(kScreenPositionRows), false, ClearSelection) {}
// The three OpenVPN lists compare without case, so a stored "aes-128-cbc" selects the AES row, and
// they treat an empty value and an unknown one differently.
CComboBoxOpenVPNCipherRules::CComboBoxOpenVPNCipherRules(IComboList& list)
    : CTableValueCombo(list, kCipherRows, Count(kCipherRows), true, EmptySelectsFirstElseKeep) {}
CComboBoxOpenVPNDeviceRules::CComboBoxOpenVPNDeviceRules(IComboList& list)
    : CTableValueCombo(list, kDeviceRows, Count(kDeviceRows), true, EmptySelectsFirstElseKeep) {}
CComboBoxOpenVPNProtocolRules::CComboBoxOpenVPNProtocolRules(IComboList& list)
    : CTableValueCombo(list, kProtocolRows, Count(kProtocolRows), true, EmptySelectsFirstElseKeep) {}
// Values match without case here, but an unknown combination leaves nothing selected, so GetValue
// then gives the empty text.
CComboBoxWifiAuthenticationModeRules::CComboBoxWifiAuthenticationModeRules(IComboList& list)
    : CTableValueCombo(list, kWifiAuthRows, Count(kWifiAuthRows), true, ClearSelection) {}
CComboBoxWifiChannelRules::CComboBoxWifiChannelRules(IComboList& list)
    : CTableValueCombo(list, kWifiChannelRows, Count(kWifiChannelRows), false, ClearSelection) {}
// An unknown mode falls back to the first row, "managed", although SelectValue still returns 0.
CComboBoxWifiModeRules::CComboBoxWifiModeRules(IComboList& list)
    : CTableValueCombo(list, kWifiModeRows, Count(kWifiModeRows), false, SelectFirst) {}

std::string CComboBoxWifiAuthenticationModeRules::ValueFromSettings(const std::string& keyMgmt,
                                                                    const std::string& authAlg) {
  // The marker stays empty for the other combinations, which is what the table expects: "NONE"
  // with "SHARED" gives "NONE!SHARED!", and "WPA-PSK" with "auto" gives "WPA-PSK!auto!".
  std::string marker;
  if (keyMgmt == "NONE" && authAlg == "NONE") {
    marker = "NOKEY";
  } else if (keyMgmt == "NONE" && authAlg == "OPEN") {
    marker = "WEPKEY";
  }
  return keyMgmt + "!" + authAlg + "!" + marker;
}

// ---- code and name lists ----

void CCodeNameCombo::Fill(const char* code) {
  m_list.ResetContent();
  for (int i = 0; i < m_count; ++i) m_list.AddString(m_rows[i].literal);
  // A null code leaves the fresh list without a selection; an unknown code does the same through
  // SelectValue.
  if (code) SelectValue(code);
}

int CCodeNameCombo::SelectValue(const std::string& code) {
  m_list.SetCurSel(-1);
  for (int i = 0; i < m_count; ++i) {
    if (cstr::EqualsNoCase(m_rows[i].value, code)) {
      // The entry is looked up by its name because in a sorted list the row number i is not the
      // entry's index.
      m_list.SetCurSel(m_list.FindStringExact(m_rows[i].literal));
      return 1;
    }
  }
  return 0;
}

std::string CCodeNameCombo::GetValue() const {
  if (m_list.GetCurSel() < 0) return {};
  std::string selected = m_list.GetSelectedText();
  for (int i = 0; i < m_count; ++i) {
    // The comparison without case mirrors the lookup of codes, but it runs on the names: "Spanish"
    // gives "es".
    if (cstr::EqualsNoCase(m_rows[i].literal, selected)) return m_rows[i].value;
  }
  return {};
}

CComboBoxKeymapRules::CComboBoxKeymapRules(IComboList& list) : CCodeNameCombo(list, kKeymapRows, Count(kKeymapRows)) {}

void CComboBoxKeymapRules::GetCodes(CStringArray& codes) const {
  // The caller's array is emptied first, so earlier contents are lost.
  codes.clear();
  for (int i = 0; i < m_count; ++i) codes.emplace_back(m_rows[i].value);
}

CComboBoxTermLangRules::CComboBoxTermLangRules(IComboList& list)
    : CCodeNameCombo(list, kTermLangRows, Count(kTermLangRows)) {}

// ---- time zones, idle time, refresh, resolution, rotation ----

void CComboBoxTimeZonesRules::Fill(const CStringArray& names) {
  m_list.ResetContent();
  for (const std::string& name : names) m_list.AddString(name);
}

int CComboBoxTimeZonesRules::SelectName(const char* name) {
  // Clearing comes before the null test, so a missing name also removes an earlier selection.
  m_list.SetCurSel(-1);
  if (!name) return 0;
  for (int i = 0, n = m_list.GetEntryCount(); i < n; ++i) {
    std::string text = m_list.GetLBText(i);
    if (cstr::EqualsNoCase(text, name)) {
      // Searches with the list's own spelling of the text, not the caller's, so a difference in
      // case cannot defeat the exact search.
      m_list.SetCurSel(m_list.FindStringExact(text));
      return 1;
    }
  }
  return 0;
}

void CComboBoxIdleTimeRules::Fill() {
  m_list.ResetContent();
  for (int minutes : kIdleMinutes) {
    int at = m_list.AddString(std::to_string(minutes));
    // AddString returns the place where the entry landed, so the number is attached to the right
    // entry even if the list sorts the texts, which would put "10" before "3".
    m_list.SetItemData(at, minutes);
  }
}

void CComboBoxIdleTimeRules::SelectValue(int minutes) {
  for (int i = 0, n = m_list.GetEntryCount(); i < n; ++i) {
    if (m_list.GetItemData(i) == minutes) {
      m_list.SetCurSel(i);
      return;
    }
  }
}

int CComboBoxIdleTimeRules::GetValue() const {
  int selected = m_list.GetCurSel();
  // The result 0 is ambiguous: it stands both for the selected "0" entry and for no selection.
  return selected < 0 ? 0 : static_cast<int>(m_list.GetItemData(selected));
}

// Keeps its own copy of the rates, because SelectValue and GetValue later translate between an
// entry's text and the rate record through m_rates. The list and m_rates must therefore be filled
// together.
void CComboBoxRefreshRules::FillFrequencies(const CFrequences& rates) {
  m_list.ResetContent();
  m_rates = rates;
  for (const auto& rate : m_rates) {
    int at = m_list.AddString(rate.GetText());
    if (rate.preferred || rate.current) m_list.SetCurSel(at);
  }
  // Neither a preferred nor a current rate was found; an empty list is left without a selection.
  if (m_list.GetCurSel() < 0 && m_list.GetEntryCount() > 0) m_list.SetCurSel(0);
}

void CComboBoxRefreshRules::FillDefault() {
  CFrequences rates;
  for (const char* text : kDefaultRates) {
    CDynamicDisplay::CDefinition::CFrequence rate;
    // A text that ParseRate rejects is left out of the list. The record is created anew for each
    // text, so nothing carries over from the previous one.
    if (rate.ParseRate(text)) rates.push_back(rate);
  }
  FillFrequencies(rates);
}

void CComboBoxRefreshRules::SelectValue(const std::string& rate) {
  for (size_t i = 0; i < m_rates.size(); ++i) {
    // Compares the stored rate text exactly, not the displayed text from GetText; the displayed
    // text is used only to find the entry.
    if (m_rates[i].rate == rate) {
      m_list.SetCurSel(m_list.FindStringExact(m_rates[i].GetText()));
      return;
    }
  }
  m_list.SetCurSel(-1);
}

std::string CComboBoxRefreshRules::GetValue() const {
  if (m_list.GetCurSel() < 0) return {};
  std::string selected = m_list.GetSelectedText();
  for (const auto& rate : m_rates) {
    if (rate.GetText() == selected) return rate.rate;
  }
  return {};
}

// Packs the size into one number, height in the upper 16 bits and width in the lower 16:
// "1920x1080" gives 1080 * 65536 + 1920 = 70780800 and the text "1920 x 1080 pixels". "auto" and
// texts without two numbers give 0 and "Auto". Each side must fit in 16 bits for ValueOf to get it
// back; data may be null when only the text is wanted.
std::string CComboBoxScreenResolutionRules::DisplayText(const std::string& resolution, std::intptr_t* data) {
  int width = 0;
  int height = 0;
  if (resolution == "auto" || std::sscanf(resolution.c_str(), "%dx%d", &width, &height) != 2) {
    // A text such as "800" sets the width before the parse stops, so both numbers are reset to
    // keep half a size from being shown.
    width = height = 0;
  }
  // The height is made unsigned before the shift, so a value of 32768 or more does not shift into
  // the sign bit of an int.
  if (data) *data = static_cast<std::intptr_t>((static_cast<unsigned>(height) << 16) | (width & 0xFFFF));
  if (width == 0 && height == 0) return "Auto";
  return StrFormat("%d x %d pixels", width, height);
}

int CComboBoxScreenResolutionRules::Add(const std::string& resolution) {
  std::intptr_t data = 0;
  int at = m_list.AddString(DisplayText(resolution, &data));
  m_list.SetItemData(at, data);
  return at;
}

void CComboBoxScreenResolutionRules::FillFromDisplay(const CDynamicDisplay& display, bool selectAuto) {
  m_list.ResetContent();
  for (const auto& definition : display.definitions) {
    int at = Add(definition.resolution);
    // Item data 0 marks the automatic entry. With selectAuto it replaces a selection made earlier
    // in the loop; a current resolution is taken only while nothing is selected, so the first
    // current one wins and cannot displace the automatic entry.
    if (selectAuto && m_list.GetItemData(at) == 0) {
      m_list.SetCurSel(at);
    } else if (definition.frequences.HasCurrent() && m_list.GetCurSel() < 0) {
      m_list.SetCurSel(at);
    }
  }
}

void CComboBoxScreenResolutionRules::FillFromList(const CStringArray& resolutions) {
  m_list.ResetContent();
  for (const std::string& resolution : resolutions) Add(resolution);
}

void CComboBoxScreenResolutionRules::FillDefault(bool withAuto) {
  CStringArray list;
  for (const char* resolution : kDefaultResolutions) {
    if (!withAuto && cstr::EqualsNoCase(resolution, "auto")) continue;
    list.emplace_back(resolution);
  }
  FillFromList(list);
}

std::string CComboBoxScreenResolutionRules::ValueOf(int index) const {
  // Reverses the packing of DisplayText: 70780800 gives 1920 from the lower 16 bits and 1080 from
  // the upper ones, hence "1920x1080". The cast to 32 bits drops any sign extension of the stored
  // number.
  auto data = static_cast<unsigned>(m_list.GetItemData(index));
  if (data == 0) return "auto";
  return StrFormat("%ux%u", data & 0xFFFF, data >> 16);
}

// Returns a reference to m_value, which the next call overwrites, including the call made by
// IsAuto. A caller that needs the text for longer must copy it.
const std::string& CComboBoxScreenResolutionRules::GetValue() {
  int selected = m_list.GetCurSel();
  m_value = selected < 0 ? std::string() : ValueOf(selected);
  return m_value;
}

void CComboBoxScreenResolutionRules::SelectValue(const std::string& value) {
  for (int i = 0, n = m_list.GetEntryCount(); i < n; ++i) {
    // Compares with the rebuilt value, so only the plain form matches: "800x600" is found,
    // "0800x600" is not.
    if (ValueOf(i) == value) {
      m_list.SetCurSel(i);
      return;
    }
  }
  m_list.SetCurSel(-1);
}

// No selection gives an empty value and so counts as not automatic.
bool CComboBoxScreenResolutionRules::IsAuto() { return cstr::EqualsNoCase(GetValue(), "auto"); }

void CComboBoxScreenRotationRules::Fill() {
  m_list.ResetContent();
  for (const RotationRow& row : kRotationRows) {
    int at = m_list.AddString(Label(row.label));
    m_list.SetItemData(at, row.angle);
  }
}

void CComboBoxScreenRotationRules::SelectValue(const std::string& angle) {
  for (int i = 0, n = m_list.GetEntryCount(); i < n; ++i) {
    // The angle is compared as decimal text without leading zeros: "90" is found, "090" is not.
    if (std::to_string(static_cast<unsigned>(m_list.GetItemData(i))) == angle) {
      m_list.SetCurSel(i);
      return;
    }
  }
}

std::string CComboBoxScreenRotationRules::GetValue() const {
  int selected = m_list.GetCurSel();
  // With nothing selected this reads entry 0, so the list must have been filled before.
  return std::to_string(static_cast<unsigned>(m_list.GetItemData(selected < 0 ? 0 : selected)));
}

void CComboBoxZeroConfigAppRules::Fill(const CStringArray& titles) {
  m_list.ResetContent();
  for (const std::string& title : titles) m_list.AddString(title);
}

void CComboBoxZeroConfigAppRules::SelectText(const std::string& text) {
  int found = m_list.FindStringPrefixNoCase(text);
  if (found >= 0) m_list.SetCurSel(found);
}

// ---- remote-application lists ----

void CComboBoxResolutionRules::Fill(const std::string& value, int kind) {
  m_kind = kind;
  m_list.ResetContent();
  for (const ResolutionRow& row : kResolutionRows) {
    if (kind == 2 && cstr::EqualsNoCase(row.keyword, kComboNotAvailable)) continue;
    if ((kind == 1 || kind == 9) && cstr::EqualsNoCase(row.option, kComboNotAvailable)) continue;
    int at = m_list.AddString(Label(row.label));
    const char* cell = ResolutionCell(row, kind);
    // The null test also covers kinds without a column, for which no row can match and the
    // fallback below decides.
    if (cell && value == cell) m_list.SetCurSel(at);
  }
  // A value that no row has, such as "1000x700", is shown as the customized entry, label 343.
  // Index 2 is used only if that entry is not found; it is the same row's place in table order for
  // kinds 1, 2 and 9.
  if (m_list.GetCurSel() < 0) {
    int customized = m_list.FindStringExact(Label(343));
    m_list.SetCurSel(customized >= 0 ? customized : 2);
  }
}

std::string CComboBoxResolutionRules::GetValue() const {
  int selected = m_list.GetCurSel();
  // With nothing selected the first entry is read, so the result is that entry's value and not an
  // empty text.
  std::string text = m_list.GetLBText(selected < 0 ? 0 : selected);
  for (const ResolutionRow& row : kResolutionRows) {
    if (Label(row.label) == text) {
      const char* cell = ResolutionCell(row, m_kind);
      return cell ? cell : kComboNoValue;
    }
  }
  return kComboNoValue;
}

int CComboBoxResolutionRules::IsCustomizedSelected() const {
  return m_list.GetCurSel() >= 0 && m_list.GetSelectedText() == Label(343);
}
int CComboBoxResolutionRules::IsFullScreenSelected() const {
  return m_list.GetCurSel() >= 0 && m_list.GetSelectedText() == Label(344);
}
int CComboBoxResolutionRules::IsWorkAreaSelected() const {
  return m_list.GetCurSel() >= 0 && m_list.GetSelectedText() == Label(810);
}
// The row is recognised by its keyword cell instead of a label number, so the test does not depend
// on the kind given to Fill.
int CComboBoxResolutionRules::IsScreenPercentSelected() const {
  if (m_list.GetCurSel() < 0) return 0;
  std::string selected = m_list.GetSelectedText();
  for (const ResolutionRow& row : kResolutionRows) {
    if (std::string(row.keyword) == "SCREEN_PERCENT" && Label(row.label) == selected) return 1;
  }
  return 0;
}

void CComboBoxColourDepthRules::Fill(const std::string& value, int kind, int key) {
  m_kind = kind;
  m_list.ResetContent();
  for (const DepthRow& row : kDepthRows) {
    // With key 0 only labels 563 and 564 are listed. A stored "24" for kind 1 then finds no row
    // and ends at the default below.
    if (key == 0 && row.key != 0) continue;
    int at = m_list.AddString(Label(row.label));
    const char* cell = DepthCell(row, kind);
    if (cell && value == cell) m_list.SetCurSel(at);
  }
  // Index 1 exists for either key, since the two base rows are listed in both cases; in table
  // order it is label 564.
  if (m_list.GetCurSel() < 0) m_list.SetCurSel(1);
}

std::string CComboBoxColourDepthRules::GetValue() const {
  int selected = m_list.GetCurSel();
  std::string text = m_list.GetLBText(selected < 0 ? 0 : selected);
  for (const DepthRow& row : kDepthRows) {
    if (Label(row.label) == text) {
      const char* cell = DepthCell(row, m_kind);
      return cell ? cell : kComboNoValue;
    }
  }
  return kComboNoValue;
}

int CComboBoxColourDepthRules::IsBaseRowSelected() const {
  // No selection counts as a base row, whereas a selected text that no row has gives 0.
  if (m_list.GetCurSel() < 0) return 1;
  std::string selected = m_list.GetSelectedText();
  for (const DepthRow& row : kDepthRows) {
    if (Label(row.label) == selected) return row.key == 0;
  }
  return 0;
}

void CComboBoxDisplayScreenRules::Fill(const std::string& value) {
  for (int row = 0; row < static_cast<int>(std::size(kScreenRows)); ++row) {
    int at = m_list.AddString(Label(kScreenRows[row].label));
    // The row number travels with the entry as item data, so the value can be found without
    // comparing texts.
    m_list.SetItemData(at, row);
  }
  // A sorted list moves entries as they come: find them again by row.
  for (int i = 0, n = m_list.GetEntryCount(); i < n; ++i) {
    std::intptr_t row = m_list.GetItemData(i);
    // The range is tested first because the list is not emptied here and may hold entries whose
    // data is no row number.
    if (row >= 0 && row < static_cast<std::intptr_t>(std::size(kScreenRows)) && value == kScreenRows[row].value) {
      m_list.SetCurSel(i);
      return;
    }
  }
  m_list.SetCurSel(0);
}

std::string CComboBoxDisplayScreenRules::GetValue() const {
  int selected = m_list.GetCurSel();
  if (selected < 0) return {};
  std::intptr_t row = m_list.GetItemData(selected);
  if (row < 0 || row >= static_cast<std::intptr_t>(std::size(kScreenRows))) return {};
  return kScreenRows[row].value;
}

void CComboBoxICAEncryptionRules::Fill(const std::string& level) {
  m_list.ResetContent();
  for (const EncryptionRow& row : kEncryptionRows) {
    int at = m_list.AddString(row.text);
    // An unknown level selects nothing, and GetValue then leaves the caller's driver names as they
    // were.
    if (cstr::EqualsNoCase(row.value, level)) m_list.SetCurSel(at);
  }
}

std::string CComboBoxICAEncryptionRules::GetValue(std::string& driver16, std::string& driver32) const {
  if (m_list.GetCurSel() < 0) return {};
  std::string selected = m_list.GetSelectedText();
  for (const EncryptionRow& row : kEncryptionRows) {
    if (cstr::EqualsNoCase(row.text, selected)) {
      driver16 = row.driver16;
      driver32 = row.driver32;
      return row.value;
    }
  }
  return {};
}

void CComboBoxIcaSessionOpenModeRules::Fill() {
  m_list.ResetContent();
  for (const ScreenRow& row : kSessionOpenRows) m_list.AddString(Label(row.label));
  // The first entry is the default; a stored mode has to be applied with SelectValue after this
  // call, not before it.
  m_list.SetCurSel(0);
}

std::string CComboBoxIcaSessionOpenModeRules::GetValue() const {
  if (m_list.GetCurSel() < 0) return {};
  std::string selected = m_list.GetSelectedText();
  for (const ScreenRow& row : kSessionOpenRows) {
    if (Label(row.label) == selected) return row.value;
  }
  return {};
}

void CComboBoxIcaSessionOpenModeRules::SelectValue(const std::string& value) {
  if (!value.empty()) {
    for (const ScreenRow& row : kSessionOpenRows) {
      if (value == row.value) {
        int at = m_list.FindStringExact(Label(row.label));
        // A known value whose entry is not in the list ends at the first entry, like an unknown or
        // empty value.
        if (at >= 0) {
          m_list.SetCurSel(at);
          return;
        }
      }
    }
  }
  m_list.SetCurSel(0);
}

void CComboBoxSSLVerificationModeRules::Fill() {
  for (const ModeRow& row : kSslRows) {
    int at = m_list.AddString(Label(row.label));
    m_list.SetItemData(at, row.mode);
  }
  // The list is not emptied and an existing selection is kept; the first entry is chosen only when
  // there is none.
  if (m_list.GetCurSel() < 0) m_list.SetCurSel(0);
}

std::string CComboBoxSSLVerificationModeRules::GetValue() const {
  int selected = m_list.GetCurSel();
  // Nothing selected counts as mode 1, the same default that ModeToText and TextToMode use for
  // what they do not know.
  return ModeToText(selected < 0 ? 1 : static_cast<int>(m_list.GetItemData(selected)));
}

void CComboBoxSSLVerificationModeRules::SelectValue(const std::string& text) {
  // Unknown text has already become mode 1 here, so "7" selects the entry of mode 1. The last line
  // is reached only when no entry carries the mode, for example in an unfilled list.
  int mode = TextToMode(text);
  for (int i = 0, n = m_list.GetEntryCount(); i < n; ++i) {
    if (m_list.GetItemData(i) == mode) {
      m_list.SetCurSel(i);
      return;
    }
  }
  m_list.SetCurSel(0);
}

std::string CComboBoxSSLVerificationModeRules::ModeToText(int mode) {
  return (mode >= 1 && mode <= 3) ? std::to_string(mode) : "1";
}

int CComboBoxSSLVerificationModeRules::TextToMode(const std::string& text) {
  for (const ModeRow& row : kSslRows) {
    if (cstr::EqualsNoCase(std::to_string(row.mode), text)) return row.mode;
  }
  return 1;
}

// m_access must be set before this call, as it chooses the entry. If no row has that number, the
// selection is left alone.
void CComboBoxDriveAccessRules::Fill() {
  for (const ModeRow& row : kAccessRows) {
    int at = m_list.AddString(Label(row.label));
    if (row.mode == m_access) m_list.SetCurSel(at);
  }
}

int CComboBoxDriveAccessRules::GetValue() const {
  if (m_list.GetCurSel() < 0) return 1;
  return AccessFromLabel(m_list.GetSelectedText());
}

// Works only with label texts of the current interface language. Text that matches no label gives
// 1, so the "[Unknown access]" text from AccessToLabel does not convert back to its number.
int CComboBoxDriveAccessRules::AccessFromLabel(const std::string& text) {
  for (const ModeRow& row : kAccessRows) {
    if (cstr::EqualsNoCase(Label(row.label), text)) return row.mode;
  }
  return 1;
}

std::string CComboBoxDriveAccessRules::AccessToLabel(int access) {
  for (const ModeRow& row : kAccessRows) {
    if (row.mode == access) return Label(row.label);
  }
  return "[Unknown access]";
}

// ---- printing ----

void CComboBoxPrinterTypeRules::Fill(int type) {
  int selected = -1;
  // Starts at 1 to leave out the type 0 row. Type 0 therefore selects the first entry, and
  // GetValue then reports that entry's type.
  for (size_t i = 1; i < std::size(kPrinterTypeRows); ++i) {
    int at = m_list.AddString(Label(kPrinterTypeRows[i].label));
    if (kPrinterTypeRows[i].mode == type) selected = at;
  }
  // The index noted in the loop may be out of date once later entries were sorted in, so the entry
  // is searched again by its text after all are added.
  if (selected >= 0) selected = m_list.FindStringExact(TypeToLabel(type));
  m_list.SetCurSel(selected >= 0 ? selected : 0);
}

int CComboBoxPrinterTypeRules::GetValue() const {
  if (m_list.GetCurSel() < 0) return 0;
  std::string selected = m_list.GetSelectedText();
  for (const ModeRow& row : kPrinterTypeRows) {
    if (Label(row.label) == selected) return row.mode;
  }
  return 0;
}

int CComboBoxPrinterTypeRules::IsICAType() const {
  int type = GetValue();
  // These are also the types that DeduceType gives when lpName is set and neither the AS/400 case
  // nor the "samba" fallback to 5 applies.
  return type == 4 || type == 8 || type == 9 || type == 10;
}

std::string CComboBoxPrinterTypeRules::TypeToLabel(int type) {
  for (const ModeRow& row : kPrinterTypeRows) {
    if (row.mode == type) return Label(row.label);
  }
  return Label(410);
}

int CComboBoxPrinterTypeRules::LabelToType(const std::string& text) {
  for (const ModeRow& row : kPrinterTypeRows) {
    if (cstr::EqualsNoCase(Label(row.label), text)) return row.mode;
  }
  return 0;
}

// Works out the printer type from stored settings; the order of the tests matters, as earlier
// cases take precedence. With lpName empty, "localhost:9100" gives 2, "printsrv:9100" gives 3, and
// a text without a colon that is no local device gives 0. With lpName set and no AS/400 names,
// "localhost:9100" gives 8, and "printsrv:9100" gives 10 or 4 depending on noListenPort. Type 7 is
// not a possible result.
int CComboBoxPrinterTypeRules::DeduceType(bool noListenPort, const std::string& destination, const std::string& lpName,
                                          const std::string& as400Device, const std::string& as400Model, int naming,
                                          const std::string& driver) {
  if (cstr::EqualsNoCase(destination, "samba")) return (!lpName.empty() && !driver.empty()) ? 9 : 5;
  // Must come before the next test, which returns for any non-empty lpName and would hide this
  // case.
  if (!lpName.empty() && !as400Device.empty() && !as400Model.empty()) return 6;
  if (!lpName.empty()) {
    if (cstr::EqualsNoCase(HostPart(destination), "localhost")) return 8;
    return noListenPort ? 10 : 4;
  }
  // Device paths hold no colon, so without this test ahead of the colon test they would be
  // reported as type 0.
  if (CComboBoxDestLocalRules::IsLocalDevice(destination, naming)) return 1;
  if (destination.find(':') == std::string::npos) return 0;
  return cstr::EqualsNoCase(HostPart(destination), "localhost") ? 2 : 3;
}

std::string CComboBoxDestLocalRules::RowText(int row) const {
  return m_naming == 1 ? std::string(kDestRows[row].text1) : Label(kDestRows[row].label0);
}

void CComboBoxDestLocalRules::Fill(const std::string& device, int naming) {
  // Set before the first RowText call, which reads it to choose between the literal and the label;
  // GetValue uses it later for the device column.
  m_naming = naming;
  int selected = -1;
  for (int row = 0; row < static_cast<int>(std::size(kDestRows)); ++row) {
    m_list.AddString(RowText(row));
    const char* rowDevice = naming == 1 ? kDestRows[row].device1 : kDestRows[row].device0;
    if (selected < 0 && device == rowDevice) selected = m_list.FindStringExact(RowText(row));
  }
  m_list.SetCurSel(selected >= 0 ? selected : 0);
}

std::string CComboBoxDestLocalRules::GetValue() const {
  std::string selected = m_list.GetCurSel() < 0 ? std::string() : m_list.GetSelectedText();
  for (int row = 0; row < static_cast<int>(std::size(kDestRows)); ++row) {
    if (m_list.GetCurSel() >= 0 && RowText(row) == selected) {
      return m_naming == 1 ? kDestRows[row].device1 : kDestRows[row].device0;
    }
  }
  // The default for no selection or an unknown text is the first port, whose path is the same in
  // both namings.
  return "/dev/lp0";
}

// Tests one naming only: "/dev/usb/lp1" is local for naming 1 but not for another naming, where
// the same port is "/dev/lp1".
bool CComboBoxDestLocalRules::IsLocalDevice(const std::string& destination, int naming) {
  for (const DestRow& row : kDestRows) {
    if (cstr::EqualsNoCase(destination, naming == 1 ? row.device1 : row.device0)) return true;
  }
  return false;
}

void CComboBoxFilterRules::Fill(const std::string& command) {
  int selected = -1;
  for (const ScreenRow& row : kFilterRows) {
    int at = m_list.AddString(Label(row.label));
    if (!command.empty() && command == row.value) selected = at;
  }
  // A command that no row has shows as the first entry, so reading the list back gives that row's
  // value and not the unknown command.
  m_list.SetCurSel(selected >= 0 ? selected : 0);
}

std::string CComboBoxFilterRules::GetValue() const {
  if (m_list.GetCurSel() < 0) return {};
  std::string selected = m_list.GetSelectedText();
  for (const ScreenRow& row : kFilterRows) {
    if (Label(row.label) == selected) return row.value;
  }
  return {};
}

// Offers 4558 to 4560 and 9100 to 9199, 103 ports in all, without those in use. The current port
// stays even when it is in use, as it may be this printer's own: with 9100 and 9101 used and 9101
// current, 9100 is left out and 9101 is selected.
void CComboBoxListenPortRules::Fill(const CStringArray& usedPorts, const std::string& current) {
  CStringArray candidates = {"4558", "4559", "4560"};
  for (int port = 9100; port <= 9199; ++port) candidates.push_back(std::to_string(port));
  int selected = -1;
  for (const std::string& candidate : candidates) {
    bool used = false;
    for (const std::string& port : usedPorts) used = used || port == candidate;
    if (used && candidate != current) continue;
    int at = m_list.AddString(candidate);
    if (candidate == current) selected = at;
  }
  m_list.SetCurSel(selected >= 0 ? selected : 0);
}

void CComboBoxRedirectedRules::Fill(const CStringArray& entries, const std::string& current,
                                    const std::string& excluded) {
  // The first entry that holds the key is selected, else the first entry.
  int selected = -1;
  for (const std::string& entry : entries) {
    // The test for an empty key is needed because find("") succeeds at position 0 and would drop
    // every entry. The key may occur anywhere in the entry, the description included.
    if (!excluded.empty() && entry.find(excluded) != std::string::npos) continue;
    int at = m_list.AddString(entry);
    if (selected < 0 && !current.empty() && entry.find(current) != std::string::npos) selected = at;
  }
  m_list.SetCurSel(selected >= 0 ? selected : 0);
}

std::string CComboBoxRedirectedRules::GetValue() const {
  std::string selected = m_list.GetSelectedText();
  // Without a space, find gives npos and the whole text is returned.
  return selected.substr(0, selected.find(' '));
}

std::string CComboBoxRedirectedRules::FormatEntry(const std::string& value, const std::string& description) {
  // The space after the value is what GetValue cuts at, so "9100 - Laser" reads back as "9100".
  // The value itself must not contain a space.
  return value + " - " + description;
}

// ---- interface language ----

void CComboBoxLanguageRules::Fill(WORD textLanguage, WORD selectLanguage) {
  m_list.ResetContent();
  for (const LanguageChoiceEntry& entry : LanguageChoiceEntries(textLanguage)) AddItem(entry.text, entry.itemData);
  // The two languages are independent: textLanguage is the one passed on for the entries' texts,
  // selectLanguage the one to select. A negative number means no entry fits, and the list then
  // stays without a selection.
  int row = LanguageChoiceItemData(selectLanguage);
  m_list.SetCurSel(-1);
  if (row >= 0) SelectItemData(row);
}

int CComboBoxLanguageRules::AddItem(const std::string& text, std::intptr_t value) {
  int at = m_list.AddString(text);
  m_list.SetItemData(at, value);
  return at;
}

WORD CComboBoxLanguageRules::GetValue() const { return GetValueAt(m_list.GetCurSel()); }

WORD CComboBoxLanguageRules::GetValueAt(int index) const {
  // An existing selection is required even when a valid index is given, so entries cannot be read
  // from a list in which nothing is selected. GetValue passes -1 in that case and gets the same
  // default.
  if (m_list.GetCurSel() < 0 || index < 0 || index >= m_list.GetEntryCount()) return kLanguageDefault;
  return LanguageForItemData(static_cast<int>(m_list.GetItemData(index)));
}

// When no entry carries the number, the selection is left as it was; Fill clears it beforehand for
// that reason.
void CComboBoxLanguageRules::SelectItemData(std::intptr_t value) {
  for (int i = 0, n = m_list.GetEntryCount(); i < n; ++i) {
    if (m_list.GetItemData(i) == value) {
      m_list.SetCurSel(i);
      return;
    }
  }
}
