// The preferences dialog as the console's windows open it: the stored
// settings first (LoadPreferenceSettings), then what the window itself
// holds. The window runs the dialog and stores its values after OK
// (StorePreferenceSettings).
#pragma once

#include <string>

class CLogger;
class CPreferencesDlg;
class CRestSession;

// What the window holds of the preferences.
struct CPreferencesWindowValues {
  std::string remoteControlWarning;
  int autoSaveMinutes = 0;
  int terminalsPing = 0;
  int autoExpand = 1;
};

// `session`, the window's fleet server session (may be null), is read when
// the dialog's server check starts.
void PreparePreferencesDialog(CPreferencesDlg& dialog, const CPreferencesWindowValues& values, CRestSession* session,
                              CLogger* logger);
