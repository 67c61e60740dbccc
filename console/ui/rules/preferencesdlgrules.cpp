/*
 * Holds the logic behind the preferences dialog without touching a window. Values are loaded from
 * the registry settings into one structure, the dialog's texts are parsed and checked against
 * ranges, and the difference between the loaded and the edited structure is written back. The
 * rules functions work on their arguments and the label table alone, while the load and store
 * functions reach the registry settings and pass the proxy part on to the proxy functions. Storing
 * needs the structure as it was loaded, since that is its measure of what changed.
 */
#include "console/ui/rules/preferencesdlgrules.h"

#include <cctype>
#include <climits>

#include "commonlib/labeltext.h"
#include "console/settings/registrysettings.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/serverparamsdlgrules.h"

std::vector<DialogItemLabel> CPreferencesRules::CaptionRows() {
  return {{1, 238, 0},
          {2, 239, 0},
          {IDC_PREF_CONFIG_GROUP, 823, 0},
          {IDC_PREF_AUTOSAVE_LABEL, 824, 0},
          {IDC_PREF_AUTOSAVE_NOTE, 825, 0},
          {IDC_PREF_SERVER_LABEL, 828, 0},
          {IDC_PREF_VALIDATE, 829, 0},
          {IDC_PREF_PROXY, 830, 0},
          {IDC_PREF_SSL_UNSECURE, 831, 0},
          {IDC_PREF_SERVER_PROXY, 830, 0},
          {IDC_PREF_WARNING_LABEL, 832, 0},
          {IDC_PREF_INTERFACE_GROUP, 833, 0},
          {IDC_PREF_AUTO_EXPAND, 834, 0},
          {IDC_PREF_SUBGROUP_TOTAL, 835, 0},
          {IDC_PREF_PING_GROUP, 836, 0},
          {IDC_PREF_PING, 837, 0},
          {IDC_PREF_HIDE_LABEL, 838, 0},
          {IDC_PREF_LANGUAGE_GROUP, 5, 0},
          {IDC_PREF_NOT_AVAILABLE, 845, 0},
          {IDC_PREF_INTERVAL_LABEL, 846, 0}};
}

// The autosave controls and IDC_PREF_PROXY are in both lists, so they are hidden in either mode;
// IDC_PREF_NOT_AVAILABLE is hidden only in client-server mode.
std::vector<int> CPreferencesRules::HiddenControls(bool clientServerMode) {
  if (clientServerMode)
    return {IDC_PREF_AUTOSAVE_LABEL, IDC_PREF_AUTOSAVE, IDC_PREF_AUTOSAVE_NOTE, IDC_PREF_NOT_AVAILABLE, IDC_PREF_PROXY};
  return {IDC_PREF_SERVER_LABEL, IDC_PREF_SERVER,         IDC_PREF_VALIDATE,    IDC_PREF_HIDE_LABEL,
          IDC_PREF_HIDE,         IDC_PREF_AUTOSAVE_LABEL, IDC_PREF_AUTOSAVE,    IDC_PREF_AUTOSAVE_NOTE,
          IDC_PREF_PROXY,        IDC_PREF_SERVER_PROXY,   IDC_PREF_SSL_UNSECURE};
}

std::optional<long long> CPreferencesRules::ParseInteger(const std::string& text, bool isSigned) {
  size_t i = 0;
  const size_t n = text.size();
  auto blank = [&](size_t at) { return at < n && std::isspace(static_cast<unsigned char>(text[at])); };
  while (blank(i)) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    // An unsigned field refuses the minus sign itself, so even "-0" fails, while "+5" is accepted.
    if (negative && !isSigned) return std::nullopt;
    ++i;
  }
  if (i >= n || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  // The limit applies to the digits without their sign: 2147483648 after a minus, 2147483647
  // otherwise, and 4294967295 for an unsigned field. INT_MIN is widened before it is negated
  // because its positive value does not fit an int.
  const long long limit = isSigned ? (negative ? -static_cast<long long>(INT_MIN) : INT_MAX) : UINT_MAX;
  long long value = 0;
  while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
    value = value * 10 + (text[i] - '0');
    // Testing after each digit keeps the value small: it was within the limit before the
    // multiplication, so even a very long row of digits cannot overflow the long long.
    if (value > limit) return std::nullopt;
    ++i;
  }
  while (blank(i)) ++i;
  // Anything left after the trailing blanks refuses the whole text, as in "12a" or "1 2".
  if (i != n) return std::nullopt;
  return negative ? -value : value;
}

std::string CPreferencesRules::IntegerPrompt(bool isSigned, WORD language) {
  // The framework's own prompts (not labels of the console's table).
  if (language == kLanguageFrench) return isSigned ? "Entrez un entier." : "Entrez un entier positif.";
  return isSigned ? "Please enter an integer." : "Please enter a positive integer.";
}

std::string CPreferencesRules::FieldName(const std::string& labelText) {
  std::string name = labelText;
  // The colon goes first and only from the very end: "&Server:" becomes "Server", but "Server: "
  // with a blank after it keeps its colon.
  if (!name.empty() && name.back() == ':') name.pop_back();
  std::string out;
  for (char c : name) {
    if (c != '&') out += c;
  }
  return out;
}

// No mode is passed in, so a value whose control is hidden has to be within its range too.
std::optional<CDialogMessage> CPreferencesRules::CheckRanges(const CPreferencesValues& values, WORD language) {
  struct Check {
    UINT label;
    // Wide enough for the unsigned fields: a UINT above INT_MAX stays a large positive number here
    // and fails the maximum instead of turning negative.
    long long value;
    int minimum;
    int maximum;
  };
  const Check checks[] = {
      {824, values.m_nAutoSaveMinutes, kAutoSaveMinutesMin, kAutoSaveMinutesMax},
      {838, values.m_nHideTermsOlderThan, kHideTermsOlderThanMin, kHideTermsOlderThanMax},
      {846, values.m_nQueryServerInterval, kQueryServerIntervalMin, kQueryServerIntervalMax},
  };
  for (const Check& check : checks) {
    // Both bounds are allowed values: a query interval of 60 passes and 59 is reported.
    if (check.value >= check.minimum && check.value <= check.maximum) continue;
    CDialogMessage message;
    std::string name = FieldName(GetLabelText(language, 0, check.label));
    message.text =
        FormatLabelText(language, 0, 14, name.c_str(), check.minimum, check.maximum, static_cast<int>(check.value));
    message.caption = GetLabelText(language, 0, 3);
    message.icon = CDialogMessage::Warning;
    return message;
  }
  return std::nullopt;
}

CDialogMessage CPreferencesRules::LanguageChangedMessage(WORD language) {
  return {GetLabelText(language, 0, 13), GetLabelText(language, 0, 3), CDialogMessage::Warning};
}

void LoadPreferenceSettings(CPreferencesValues& values) {
  // A flag shows as a check box, which gives 0 or 1 back: any other stored
  // value is taken as the box shows it, so an unchanged OK writes nothing.
  values.m_bTerminalsPing = CRegistrySettings::GetTerminalsPing() != 0;
  values.m_bAutoExpand = CRegistrySettings::GetListGroupTermAutoExpand() != 0;
  values.m_strServerHost = ConfiguredServerHostName();
  values.m_strWarningMessage = CRegistrySettings::GetRemoteControlWarningMessage();
  values.m_bSubGroupTotalization = CRegistrySettings::GetSubGroupTotalization() != 0;
  values.m_nHideTermsOlderThan = CRegistrySettings::GetHideTermsOlderThan();
  values.m_nQueryServerInterval = CRegistrySettings::GetQueryServerInterval();
  values.m_bSSLEnableUnsecure = CRegistrySettings::GetSSLEnableUnsecure() != 0;
  LoadProxySettings(values.ProxyBlock());
}

// Both structures must come from the same load, with only the user's edits in `after`. A field
// that differs for another reason would be taken as a change and written.
CPreferencesStoreResult StorePreferenceSettings(const CPreferencesValues& before, const CPreferencesValues& after,
                                                bool clientServerMode) {
  CPreferencesStoreResult result;
  CSettingsWrite write;
  write.Put(before.m_bTerminalsPing, after.m_bTerminalsPing, &CRegistrySettings::SetUserTerminalsPing);
  write.Put(before.m_bAutoExpand, after.m_bAutoExpand, &CRegistrySettings::SetUserListGroupTermAutoExpand);
  // The server's name only in client-server mode, the warning text only in
  // standalone mode.
  if (clientServerMode)
    result.serverHostChanged =
        write.Put(before.m_strServerHost, after.m_strServerHost, &CRegistrySettings::SetUserServerHostName);
  else
    write.Put(before.m_strWarningMessage, after.m_strWarningMessage,
              &CRegistrySettings::SetUserRemoteControlWarningMessage);
  // What Put returns is kept for this value and for the server name, because the caller has to act
  // on those two changes.
  result.subGroupTotalizationChanged = write.Put(before.m_bSubGroupTotalization, after.m_bSubGroupTotalization,
                                                 &CRegistrySettings::SetUserSubGroupTotalization);
  write.Put(before.m_nHideTermsOlderThan, after.m_nHideTermsOlderThan, &CRegistrySettings::SetUserHideTermsOlderThan);
  write.Put(before.m_nQueryServerInterval, after.m_nQueryServerInterval,
            &CRegistrySettings::SetUserQueryServerInterval);
  write.Put(before.m_bSSLEnableUnsecure, after.m_bSSLEnableUnsecure, &CRegistrySettings::SetUserSSLEnableUnsecure);
  // The proxy values go through the same write object, so their failures count in the result as
  // well.
  StoreProxySettings(before.ProxyBlock(), after.ProxyBlock(), write);
  // Has to stay after the last Put; read earlier, it would miss the writes that follow.
  result.ok = write.Ok() != FALSE;
  return result;
}
