// The console's preferences: fleet server and its check, intervals, tree
// options, ping, language, the remote-control warning text and the proxy
// parameters. The caller fills the members (LoadPreferenceSettings gives the
// stored ones) and reads them back after OK (StorePreferenceSettings); the
// dialog stores only the interface language itself.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "console/operations/fleetserver.h"
#include "console/ui/harbixdialog.h"
#include "console/ui/proxyparametersdlg.h"
#include "console/ui/rules/preferencesdlgrules.h"
#include "console/ui/valuecomboboxes.h"

class CLogger;

class CPreferencesDlg : public CHarbixDialog, public CPreferencesValues {
 public:
  explicit CPreferencesDlg(wxWindow* parent);
  ~CPreferencesDlg() override;

  // In: the console's mode (client-server: fleet server section, no
  // automatic save).
  int m_bClientServerMode = 0;
  // In: the console's fleet server calls, whose session id the server check
  // sends when the typed name is that session's server; none: a session
  // without a login (and the system's certificate authorities).
  std::optional<CFleetServer> m_fleetServer;
  CLogger* m_pLogger = nullptr;

  // Runs the nested proxy dialog; by default modally.
  std::function<int(CProxyParametersDlg&)> m_runProxyDialog;

  CComboBoxLanguage* LanguageCombo() const { return m_language; }
  // Whether a server check is running.
  bool IsCheckingServer() const { return m_checking; }

 private:
  void OnInit(wxInitDialogEvent& event);
  void ShowMembers();
  // Stores the controls into the members; false (with the prompt shown and
  // the field focused) when an integer field holds no number.
  bool StoreControls();
  // The server check runs on a thread of its own (bounded in time); its
  // answer comes back to the GUI thread, which shows it (a dialog gone
  // meanwhile drops it).
  void OnValidate();
  void OnValidateDone(const CServerVersionReply& reply);
  void OnProxy();
  void OnOK() override;
  void OnCancel() override;

  CComboBoxLanguage* m_language = nullptr;
  CPreferencesValues m_shown;  // the members as the dialog opened
  bool m_checking = false;     // GUI thread only
  // Cleared when the dialog goes: a check's answer checks it first.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
