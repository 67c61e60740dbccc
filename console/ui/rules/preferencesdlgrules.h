// The console's preferences: the values the preferences dialog shows and
// hands back, which controls each mode hides, the integer fields' exchange,
// the range checks of OK with their message, and the registry values the
// main window loads them from and stores them to. GUI-free.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/ui/rules/dialogmessage.h"
#include "console/ui/rules/proxyparametersdlgrules.h"
#include "platform/wintypes.h"

// Controls of the preferences dialog.
enum PreferencesDlgId {
  IDC_PREF_LANGUAGE = 1024,
  IDC_PREF_CONFIG_GROUP = 1359,
  IDC_PREF_INTERFACE_GROUP = 1360,
  IDC_PREF_PING_GROUP = 1361,
  IDC_PREF_LANGUAGE_GROUP = 1369,
  IDC_PREF_WARNING = 1397,
  IDC_PREF_PING = 1422,
  IDC_PREF_AUTOSAVE = 1423,
  IDC_PREF_AUTO_EXPAND = 1424,
  IDC_PREF_SUBGROUP_TOTAL = 1425,
  IDC_PREF_SERVER = 1459,
  IDC_PREF_VALIDATE = 1471,
  IDC_PREF_AUTOSAVE_LABEL = 1496,
  IDC_PREF_AUTOSAVE_NOTE = 1498,
  IDC_PREF_SERVER_LABEL = 1499,
  IDC_PREF_NOT_AVAILABLE = 1500,
  IDC_PREF_PROXY = 1510,
  IDC_PREF_SERVER_PROXY = 1511,
  IDC_PREF_WARNING_LABEL = 1539,
  IDC_PREF_HIDE_LABEL = 1695,
  IDC_PREF_HIDE = 1696,
  IDC_PREF_INTERVAL = 1699,
  IDC_PREF_INTERVAL_LABEL = 1714,
  IDC_PREF_SSL_UNSECURE = 1747,
};

// What the dialog shows and hands back; the proxy block comes first.
struct CPreferencesValues : CProxyParametersBlock {
  int m_bAdmin = 0;  // in only: the warning text may be edited
  int m_bTerminalsPing = 0;
  int m_bAutoExpand = 0;
  int m_nAutoSaveMinutes = 0;  // 0: no automatic save
  std::string m_strServerHost;
  std::string m_strWarningMessage;
  int m_bSubGroupTotalization = 0;
  UINT m_nHideTermsOlderThan = 0;
  UINT m_nQueryServerInterval = 0;
  int m_bSSLEnableUnsecure = 0;

  CPreferencesValues& Values() { return *this; }
  const CPreferencesValues& Values() const { return *this; }
};

// The bounds of the range checks of OK.
constexpr int kAutoSaveMinutesMin = 0, kAutoSaveMinutesMax = 10000;
constexpr int kHideTermsOlderThanMin = 0, kHideTermsOlderThanMax = 999;
constexpr int kQueryServerIntervalMin = 60, kQueryServerIntervalMax = 36000;
// How much shorter the dialog is in client-server mode.
constexpr int kPreferencesClientServerShrink = 50;

class CPreferencesRules {
 public:
  // Caption rows: {control id, label id}.
  static std::vector<DialogItemLabel> CaptionRows();
  // The controls a mode hides (client-server mode also hides the standalone
  // proxy button and makes the dialog shorter).
  static std::vector<int> HiddenControls(bool clientServerMode);

  // The framework's integer exchange: blanks around an optional sign and
  // digits; a number that does not fit is refused; an unsigned field
  // refuses a sign '-'. nullopt when the text is refused.
  static std::optional<long long> ParseInteger(const std::string& text, bool isSigned);
  // The prompt of a refused integer field.
  static std::string IntegerPrompt(bool isSigned, WORD language);

  // A range check's field name: its label text without one ':' when that is
  // the very last character, then without every '&'.
  static std::string FieldName(const std::string& labelText);
  // The range checks of OK, in order; the first failure's message (label 14
  // captioned with label 3, warning icon), or nullopt when all pass.
  static std::optional<CDialogMessage> CheckRanges(const CPreferencesValues& values, WORD language);
  // The message shown after a changed language was stored (label 13).
  static CDialogMessage LanguageChangedMessage(WORD language);
};

// ---- the registry values behind the preferences ----

// Loads every stored preference (not m_bAdmin nor m_nAutoSaveMinutes, which
// the main window owns) and the proxy block. SubGroupTotalization falls back
// to the machine value.
void LoadPreferenceSettings(CPreferencesValues& values);

struct CPreferencesStoreResult {
  bool subGroupTotalizationChanged = false;  // the main window asks for a restart
  bool serverHostChanged = false;            // client-server: parse and reload
  bool ok = true;                            // every write succeeded
};
// After OK: the values the user changed from `before` (as loaded), written
// for the current user (CSettingsWrite): an unchanged OK writes nothing.
// The server name only in client-server mode; the warning text only in
// standalone mode.
CPreferencesStoreResult StorePreferenceSettings(const CPreferencesValues& before, const CPreferencesValues& after,
                                                bool clientServerMode);
