/*
 * Translates a terminal's general settings into the texts shown in a property grid and back. The
 * option tables pair each choice text with its stored code. Load keeps both the form read from the
 * terminal and the texts shown for it; Store compares the edited texts with those shown and
 * carries only the differences into the form, so it needs an earlier Load from the same terminal.
 */
#include "console/frame/rules/propertygeneralrules.h"

#include <cstdlib>

#include "commonlib/labeltext.h"
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/ui/rules/combolist.h"
#include "console/ui/rules/valuecombos.h"

namespace {

// The rows of one of the page's code lists, as (text, code) options.
CGridStrOptions OptionsOf(CCodeNameCombo& combo, CComboListMemory& list) {
  // The combo reports the code of the selected row, so each row is selected in the list before its
  // value is read.
  combo.Fill();
  CGridStrOptions options;
  for (int i = 0, n = list.GetEntryCount(); i < n; ++i) {
    list.SetCurSel(i);
    options.push_back({list.GetLBText(i), combo.GetValue()});
  }
  return options;
}

// The option text of a code, or of "fr" when no option has it.
std::string TextOrFrench(const CGridStrOptions& options, const std::string& code) {
  std::string text = options.GetTextOfValue(code);
  return text.empty() ? options.GetTextOfValue("fr") : text;
}

}  // namespace

std::string CGridIntOptions::GetTextOfValue(const std::string& text) const {
  // Without this test atoi would read empty text as 0 and the option for 0 would be returned.
  if (text.empty()) return {};
  const int value = std::atoi(text.c_str());
  for (const CGridIntOption& o : *this)
    if (o.value == value) return o.text;
  return {};
}

std::string CGridIntOptions::GetValueOfText(const std::string& text) const {
  // The number is returned as text so that an empty result can mean no match, while the code 0
  // gives "0".
  for (const CGridIntOption& o : *this)
    if (o.text == text) return StrFormat("%u", static_cast<unsigned>(o.value));
  return {};
}

std::string CGridStrOptions::GetTextOfValue(const std::string& value) const {
  if (value.empty()) return {};
  for (const CGridStrOption& o : *this)
    if (o.value == value) return o.text;
  return {};
}

std::string CGridStrOptions::GetValueOfText(const std::string& text) const {
  for (const CGridStrOption& o : *this)
    if (o.text == text) return o.value;
  return {};
}

CGridIntOptions GetGridKioskOptions(WORD language) {
  CGridIntOptions options;
  for (int value = 0; value <= 2; ++value) options.push_back({GetLabelText(language, 0, 620 + value), value});
  return options;
}

CGridStrOptions GetGridKeyboardOptions() {
  CComboListMemory list;
  CComboBoxKeymapRules combo(list);
  return OptionsOf(combo, list);
}

CGridStrOptions GetGridLanguageOptions() {
  CComboListMemory list;
  CComboBoxTermLangRules combo(list);
  return OptionsOf(combo, list);
}

CPropertyGeneralInfo GetPropertyGeneralInfo(const CConfigurationTerminal& t) {
  CPropertyGeneralInfo info;
  // A major version of 0 or less shows the model name alone; otherwise versions 10 and 2, for
  // example, add " [10.2]".
  info.terminalType = t.GetOsMajor() <= 0
                          ? t.GetModelName()
                          : StrFormat("%s [%u.%u]", t.GetModelName().c_str(), static_cast<unsigned>(t.GetOsMajor()),
                                      static_cast<unsigned>(t.GetOsMinor()));
  info.ipAddress = t.GetActiveIPAddress();
  info.commPort = StrFormat("%u", static_cast<unsigned>(t.GetPort()));
  info.upTime = t.GetUpTime();
  info.sshInfo = t.GetSSHInfos();
  info.macAddress = t.GetMACAddress();
  info.serialNumber = t.GetSerialNumber();
  return info;
}

// When changes are pending on the terminal the grid was loaded from, the grid's values are stored
// whatever the flag, or left alone while the terminal is busy or queued; a load would overwrite
// the edits. In the other cases flag 0 loads and any other flag does nothing.
PropertyGeneralWork ChoosePropertyGeneralWork(DWORD status, int flag, bool loadedFromTerminal) {
  if (status & STATUS_CONFIG_CHANGED) {
    if (!loadedFromTerminal) return flag == 0 ? PropertyGeneralWork::kLoad : PropertyGeneralWork::kNone;
    if (status & (STATUS_BUSY | STATUS_QUEUED)) return PropertyGeneralWork::kNone;
    return PropertyGeneralWork::kStore;
  }
  return flag == 0 ? PropertyGeneralWork::kLoad : PropertyGeneralWork::kNone;
}

bool PropertyGeneralItemsEnabled(DWORD status) { return (status & STATUS_CONFIG_LOADED) != 0; }

CPropertyGeneralState::CPropertyGeneralState(WORD language)
    : m_kiosk(GetGridKioskOptions(language)),
      m_keyboard(GetGridKeyboardOptions()),
      m_language(GetGridLanguageOptions()) {}

CPropertyGeneralValues CPropertyGeneralState::Load(CConfigurationTerminal& t) {
  CTabGeneralRules::Load(m_loadedForm, t);
  m_terminal = &t;
  CPropertyGeneralValues v;
  v.hostName = m_loadedForm.hostName;
  v.domain = m_loadedForm.domain;
  v.vncPassword = m_loadedForm.vncPassword;
  v.sshPort = m_loadedForm.sshPort;
  v.kiosk = m_kiosk.GetTextOfValue(std::to_string(m_loadedForm.kiosk));
  // The fallback changes only the text shown. A stored kiosk value of 7 appears as the option for
  // 1, but m_loadedForm keeps 7, and Store leaves it so unless another option is chosen.
  if (v.kiosk.empty()) v.kiosk = m_kiosk.GetTextOfValue("1");
  v.keyboard = TextOrFrench(m_keyboard, m_loadedForm.keymap);
  v.language = TextOrFrench(m_language, m_loadedForm.language);
  m_shown = v;
  return v;
}

CTabStoreResult CPropertyGeneralState::Store(CConfigurationTerminal& t, CPropertyGeneralValues& current) {
  if (!IsLoadedFrom(t)) return {};
  CTabGeneralForm form = m_loadedForm;
  const CPropertyGeneralValues& s = m_shown;
  if (current.hostName != s.hostName) form.hostName = current.hostName;
  if (current.domain != s.domain) form.domain = current.domain;
  if (current.vncPassword != s.vncPassword) form.vncPassword = current.vncPassword;
  if (current.sshPort != s.sshPort) {
    // A port that does not parse is put back to the shown text in the caller's values too, so the
    // caller can display what was kept.
    if (ParseListenPort(current.sshPort, nullptr))
      form.sshPort = current.sshPort;
    else
      current.sshPort = s.sshPort;
  }
  // A choice text that is none of the options (never offered by the grid)
  // leaves the stored value alone.
  if (current.kiosk != s.kiosk && !m_kiosk.GetValueOfText(current.kiosk).empty())
    form.kiosk = std::atoi(m_kiosk.GetValueOfText(current.kiosk).c_str());
  if (current.keyboard != s.keyboard && !m_keyboard.GetValueOfText(current.keyboard).empty())
    form.keymap = m_keyboard.GetValueOfText(current.keyboard);
  if (current.language != s.language && !m_language.GetValueOfText(current.language).empty())
    form.language = m_language.GetValueOfText(current.language);

  // The loaded form serves as the baseline for the edited one, so m_loadedForm is replaced only
  // afterwards. The next Store then starts from the new values.
  CTabStoreResult result = CTabGeneralRules::Store(t, m_loadedForm, form);
  m_loadedForm = form;
  m_shown = current;
  return result;
}

// The option tables stay, since Load does not rebuild them.
void CPropertyGeneralState::Reset() {
  m_terminal = nullptr;
  m_loadedForm = {};
  m_shown = {};
}
