// The Security page of a Linux terminal: the certificate authorities and
// intermediate certificates its Citrix client trusts, the Java key store and
// site exceptions, the QelKey configuration file and commands, and the SSOX
// single-sign-on client. What the controls show and what a store writes are
// the rules of console/ui/rules/tabcertificatesrules.h.
//
// The certificate buttons act on the terminal at once: an added certificate
// is copied into the terminal's folder and put on the terminal by a worker;
// a removed one is deleted from the terminal by the next send. The key
// store, the site exceptions and the QelKey file are copied into the
// terminal's local mirror and go with the next send, through the terminal's
// side-file flags. Every button acts only while the page holds an editable
// load of the selected terminal.
#pragma once

#include <functional>
#include <string>

#include "console/ui/rules/dialogmessage.h"
#include "console/ui/rules/tabcertificatesrules.h"
#include "console/ui/tabs/tabformpage.h"

class CConfigurationTerminalLinux;
class CListCtrlExLight;
class CStaticColor;
class CStaticEx;

class CTabCertificates : public CTabFormPage<CTabCertificatesForm, CTabCertificatesRules> {
 public:
  // The questions and choices the page asks of the user; each has a window
  // of its own by default, and tests answer them.
  struct Dialogs {
    // IDOK, IDYES or IDNO.
    std::function<int(wxWindow* parent, const CDialogMessage& message)> message;
    // The chosen file's path, empty on Cancel.
    std::function<std::string(const std::string& filter, const std::string& defaultExt, const std::string& startFile)>
        chooseFile;
    // A one-line text (the site exception); false on Cancel.
    std::function<bool(const std::string& title, std::string& text)> askText;
    // A colour, starting from the swatch's; false on Cancel.
    std::function<bool(CertsColorRef& color)> chooseColor;
  };

  CTabCertificates();
  ~CTabCertificates() override;

  void ResetAllValues() override;
  void EnableControls(const char* controlName) override;
  const char* GetTabName() const override { return "TabCertificates"; }
  std::string CheckValues(int* controlId) const override;

  void SetDialogs(Dialogs dialogs);

  // What the controls show now.
  CTabCertificatesForm GetForm() const override;
  CTabCertificatesSelection GetSelection() const;

 protected:
  void CreateControls() override;

 private:
  // The terminal the buttons act on: the selected Linux terminal, when the
  // page holds an editable load of it and no operation runs on it.
  CConfigurationTerminalLinux* ActingTerminal() const;
  // The enabling rules (a list's selection changes only these).
  void UpdateControlStates() override;
  bool HasControls() const override { return m_caList != nullptr; }
  void BeforeEntry(TabEntry entry, const CConfigurationTerminal& terminal, int direction) override;
  void FormToControls(const CTabCertificatesForm& form) override;
  void AfterFormShown(const CTabCertificatesForm& /*form*/, const CConfigurationTerminal& /*terminal*/) override {}
  // Writes the site exceptions' mirror file when they changed.
  void AfterStore(CConfigurationTerminal& terminal, const CTabCertificatesForm& current,
                  const CTabStoreResult& result) override;
  void ShowCertificateControls(bool linuxTerminal, bool perKindFolders);
  int Message(const std::string& text, const std::string& caption, CDialogMessage::Icon icon,
              CDialogMessage::Buttons buttons = CDialogMessage::Ok);

  void AddCertificate(const char* kind, CListCtrlExLight* list);
  void RemoveCertificates(const char* kind, CListCtrlExLight* list);
  // Copies a chosen file over a mirror file (replaced only once fully
  // written); false with the error shown and logged.
  bool CopyIntoMirror(const std::string& chosen, const std::string& local);
  struct SideFile {
    const char* filter;
    std::string startFile;
    const char* terminalPath;      // its place on a Linux terminal
    const char* windowsLocalName;  // its mirror name for other terminals
    const char* windowsFolder;     // below the agent's folder
    int CConfigurationTerminal::*flag;
    int editId;
    const char* name;
  };
  void BrowseSideFile(const SideFile& side);
  void RemoveSideFile(int CConfigurationTerminal::*flag, int editId, const char* name);
  void BrowseKeyStore();
  void RemoveKeyStore();
  void BrowseQelKeyFile();
  void RemoveQelKeyFile();
  void AddSiteException();
  void DeleteSiteExceptions();
  void ChooseColour();

  CListCtrlExLight* m_caList = nullptr;
  CListCtrlExLight* m_intList = nullptr;
  CListCtrlExLight* m_sitesList = nullptr;
  CStaticColor* m_color = nullptr;
  CStaticEx* m_qelKeyCaption = nullptr;
  std::string m_mirrorFolder;
  bool m_perKindFolders = true;
  Dialogs m_dialogs;
  // Notes the edits' texts after a fill, so that the filters tell what the
  // user types from what was there.
  std::function<void()> m_editTextsReset;
};
