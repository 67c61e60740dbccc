// The console's preferences: fleet server and its check, intervals, tree
// options, ping, language, the remote-control warning text and the proxy
// parameters. The caller fills the members (LoadPreferenceSettings gives the
// stored ones) and reads them back after OK (StorePreferenceSettings); the
// dialog stores only the interface language itself.
#pragma once

#include <functional>
#include <thread>

#include "console/ui/harbixdialog.h"
#include "console/ui/proxyparametersdlg.h"
#include "console/ui/rules/preferencesdlgrules.h"
#include "console/ui/valuecomboboxes.h"

class CLogger;
class CRestSession;

class CPreferencesDlg : public CHarbixDialog, public CPreferencesValues {
 public:
  explicit CPreferencesDlg(wxWindow* parent);
  ~CPreferencesDlg() override;

  // In: the console's mode (client-server: fleet server section, no
  // automatic save).
  int m_bClientServerMode = 0;
  // In: the console's REST session, whose session id the server check sends
  // when the typed name is that session's server; may be null.
  const CRestSession* m_pRestSession = nullptr;
  CLogger* m_pLogger = nullptr;

  // Runs the nested proxy dialog; by default modally.
  std::function<int(CProxyParametersDlg&)> m_runProxyDialog;

  CComboBoxLanguage* LanguageCombo() const { return m_language; }
  // Whether a server check is running.
  bool IsCheckingServer() const { return m_check.joinable() && !m_checkDone; }

 private:
  void OnInit(wxInitDialogEvent& event);
  void ShowMembers();
  // Stores the controls into the members; false (with the prompt shown and
  // the field focused) when an integer field holds no number.
  bool StoreControls();
  // The server check runs on a thread of its own (bounded in time); its
  // answer comes back to the GUI thread, which shows it.
  void OnValidate();
  void OnValidateDone(bool ok, const std::string& version, const std::string& error);
  void OnProxy();
  void OnOK() override;
  void OnCancel() override;

  CComboBoxLanguage* m_language = nullptr;
  CPreferencesValues m_shown;  // the members as the dialog opened
  std::thread m_check;
  bool m_checkDone = false;  // GUI thread only
};
