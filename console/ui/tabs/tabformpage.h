// A configuration page over a form and its GUI-free rules. The rules class
// keeps the one contract of the pages:
//
//   void Reset(Form& form);  // `form` holds what the controls show
//   void Load(Form& form, const CConfigurationTerminal& terminal);
//   CTabStoreResult Store(CConfigurationTerminal& terminal, const Form& loaded, const Form& current);
//
// static where the rules need nothing but the form; rules that keep state
// between the verbs (the Display page's lists and what the last load read,
// the Menus page's lists over the container's menu model) are one object of
// the page, reached with GetRules(). The terminal a load gets is writable:
// rules may take it so (the Menus load records a start-menu entry it lacks
// on the terminal).
//
// The page does the rest once: the Linux entry through RunLoadProtocol (the
// form shown, then kept as what a store compares with; a store writes the
// keys of the controls changed since and logs them with LogTabStore), the
// Windows entry (no values: the page stays greyed; a page whose rules read
// Windows terminals too says so with LoadsWindowsValues and gets the Linux
// entry's work) and the reset (every control, so that nothing of the
// previous terminal stays on screen).
//
// A page supplies its controls (CreateControls), GetForm, FormToControls,
// HasControls, what follows a shown form (AfterFormShown, a relayout) and
// its enabling (UpdateControlStates), plus its own buttons; BeforeEntry is
// for what a page sets from the terminal before either entry, AfterStore
// for what a store leaves to the page, StoreInPlace for a button that acts
// at once.
#pragma once

#include "console/model/configobjects.h"
#include "console/ui/rules/tabstoreresult.h"
#include "console/ui/tabs/tabdialog.h"
#include "console/ui/tabs/tabedits.h"

template <typename Form, typename Rules>
class CTabFormPage : public CTabDialog {
 public:
  void LoadConfigTerminalLinux(CConfigurationTerminal* terminal, int direction) override {
    if (terminal == nullptr) return;
    RunFormEntry(terminal, direction);
    UpdateControlStates();
  }

  void LoadConfigTerminalWindows(CConfigurationTerminal* terminal, int direction) override {
    if (LoadsWindowsValues()) {
      if (terminal == nullptr) return;
      RunFormEntry(TabEntry::Windows, terminal, direction);
    } else {
      m_linux = false;
      if (terminal != nullptr) BeforeEntry(TabEntry::Windows, *terminal, direction);
      CTabDialog::LoadConfigTerminalWindows(terminal, direction);
    }
    UpdateControlStates();
  }

  void ResetAllValues() override {
    if (!HasControls()) return;
    // From what the controls show: a page whose reset leaves some controls
    // as they are (General, Proxy) keeps them.
    Form form = GetForm();
    m_rules.Reset(form);
    FormToControls(form);
  }

  // What the controls show now, and after the last editable load.
  virtual Form GetForm() const = 0;
  const Form& GetLoadedForm() const { return m_loaded; }

 protected:
  Rules& GetRules() { return m_rules; }
  const Rules& GetRules() const { return m_rules; }

  // The Linux entry without the enabling that follows it.
  void RunFormEntry(CConfigurationTerminal* terminal, int direction) {
    RunFormEntry(TabEntry::Linux, terminal, direction);
  }
  // Either entry of a page that shows values for it.
  void RunFormEntry(TabEntry entry, CConfigurationTerminal* terminal, int direction) {
    m_linux = entry == TabEntry::Linux;
    BeforeEntry(entry, *terminal, direction);
    RunLoadProtocol(
        entry, terminal, direction,
        [&] {
          Form form;
          m_rules.Load(form, *terminal);
          FormToControls(form);
          // What the controls show is what a store compares with.
          m_loaded = GetForm();
          AfterFormShown(form, *terminal);
        },
        [&] { StoreForm(*terminal); });
  }

  // The store step alone, and only after a change since an editable load
  // of `terminal`: for a control that acts at once while the page stays
  // loaded.
  void StoreInPlace(CConfigurationTerminal& terminal) {
    if (ValueStepFor(kTabControlsToConfig, &terminal) == TabValueStep::StoreValues) StoreForm(terminal);
  }

  // Whether the Windows entry shows and stores values as the Linux one does.
  virtual bool LoadsWindowsValues() const { return false; }
  // Before the protocol of either entry.
  virtual void BeforeEntry(TabEntry /*entry*/, const CConfigurationTerminal& /*terminal*/, int /*direction*/) {}
  // Whether CreateControls has run (a reset before it does nothing).
  virtual bool HasControls() const = 0;
  // Shows a form without change events.
  virtual void FormToControls(const Form& form) = 0;
  // After an editable load showed `form` read from `terminal`.
  virtual void AfterFormShown(const Form& form, const CConfigurationTerminal& terminal) = 0;
  // The enabling of the controls (IsEditable() and the Linux entry ANDed in).
  virtual void UpdateControlStates() = 0;

  // After a store wrote `current` into `terminal` (what the rules leave to
  // the page: a mirror file, a status line).
  virtual void AfterStore(CConfigurationTerminal& /*terminal*/, const Form& /*current*/,
                          const CTabStoreResult& /*result*/) {}

  // Whether the last terminal entry was the Linux one.
  bool m_linux = true;

 private:
  void StoreForm(CConfigurationTerminal& terminal) {
    const Form current = GetForm();
    const CTabStoreResult result = m_rules.Store(terminal, m_loaded, current);
    // What the configuration now holds is what a later store compares with;
    // a store that wrote nothing (notStored) leaves the form it had.
    if (result.notStored.empty()) m_loaded = current;
    AfterStore(terminal, current, result);
    LogTabStore(GetTabName(), terminal.GetName(), result);
  }

  Rules m_rules;
  Form m_loaded;
};
