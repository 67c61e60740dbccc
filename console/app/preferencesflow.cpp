/*
 * Fills a preferences dialog before it runs, from the stored settings, the global flags and the
 * caller's values.
 */
#include "console/app/preferencesflow.h"

#include "console/app/appglobals.h"
#include "console/ui/preferencesdlg.h"

void PreparePreferencesDialog(CPreferencesDlg& dialog, const CPreferencesWindowValues& values, CRestSession* session,
                              CLogger* logger) {
  LoadPreferenceSettings(dialog.Values());
  dialog.m_bAdmin = g_bQelTermAdmin != 0 ? 1 : 0;
  dialog.m_strWarningMessage = values.remoteControlWarning;
  dialog.m_nAutoSaveMinutes = values.autoSaveMinutes;
  dialog.m_bTerminalsPing = values.terminalsPing;
  dialog.m_bAutoExpand = values.autoExpand;
  dialog.m_bClientServerMode = g_bClientServerMode != 0 ? 1 : 0;
  // The dialog reads the session later, so the session must outlive it; with null, no server
  // object is made.
  if (session != nullptr) dialog.m_fleetServer.emplace(*session, logger);
  dialog.m_pLogger = logger;
}
