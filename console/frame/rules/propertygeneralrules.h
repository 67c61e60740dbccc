// The General property grid of a terminal frame without its window: the
// option lists of its choice items, the information items, which work a
// call does (load, store or neither) and what a store writes.
//
// The grid edits seven values of the General page (host name, domain, VNC
// password, listen port, kiosk action, keyboard, language) and keeps the
// page's rules: a store writes only the values the user changed since the
// load (a keyboard map or kiosk value the lists do not know stays as
// stored), the listen port must be 1-65535 and a changed one makes the next
// send restart sshd. A store needs a load of the same terminal first, never
// runs while the terminal is Busy or Queued, and writes each change once.
#pragma once

#include <string>
#include <vector>

#include "console/ui/rules/tabgeneralrules.h"
#include "platform/wintypes.h"

class CConfigurationTerminal;

struct CGridIntOption {
  std::string text;
  int value = -1;
};
class CGridIntOptions : public std::vector<CGridIntOption> {
 public:
  // The text of the first option whose value is the number the text starts
  // with (0 when it does not start with one); empty for an empty text or
  // when no option has it.
  std::string GetTextOfValue(const std::string& text) const;
  // "%u" of the value of the first option with this text (case-sensitive);
  // empty when none.
  std::string GetValueOfText(const std::string& text) const;
};

struct CGridStrOption {
  std::string text;
  std::string value;
};
class CGridStrOptions : public std::vector<CGridStrOption> {
 public:
  // Empty for an empty value or when no option has it (case-sensitive).
  std::string GetTextOfValue(const std::string& value) const;
  // Empty when no option has the text (case-sensitive).
  std::string GetValueOfText(const std::string& text) const;
};

// The kiosk choices in the interface language ("Nothing to do" 0,
// "Shutdown" 1, "Restart" 2), and the keyboard and language choices of the
// General page's lists, in their order.
CGridIntOptions GetGridKioskOptions(WORD language);
CGridStrOptions GetGridKeyboardOptions();
CGridStrOptions GetGridLanguageOptions();

// The information items, in grid order.
struct CPropertyGeneralInfo {
  std::string terminalType;
  std::string ipAddress;
  std::string commPort;
  std::string upTime;
  std::string sshInfo;
  std::string macAddress;
  std::string serialNumber;
  bool operator==(const CPropertyGeneralInfo&) const = default;
};
CPropertyGeneralInfo GetPropertyGeneralInfo(const CConfigurationTerminal& terminal);

// The seven editable items as the grid shows them (choice items by text).
struct CPropertyGeneralValues {
  std::string hostName;
  std::string domain;
  std::string vncPassword;
  std::string sshPort;
  std::string kiosk;
  std::string keyboard;
  std::string language;
  bool operator==(const CPropertyGeneralValues&) const = default;
};

enum class PropertyGeneralWork { kNone, kLoad, kStore };

// What one call of the grid's load entry does for this terminal: with
// ConfigChanged set a store, provided the grid was loaded from this
// terminal and the terminal is neither Busy nor Queued (a grid not loaded
// yet loads instead on flag 0, so the frame shows the values); with
// ConfigChanged clear a load on flag 0, nothing on another flag.
PropertyGeneralWork ChoosePropertyGeneralWork(DWORD status, int flag, bool loadedFromTerminal);

// The editable items' enabling: when the terminal's configuration is loaded.
bool PropertyGeneralItemsEnabled(DWORD status);

// The grid's memory of its last load: which terminal, what the page rules
// read, what the grid showed.
class CPropertyGeneralState {
 public:
  explicit CPropertyGeneralState(WORD language);

  const CGridIntOptions& KioskOptions() const { return m_kiosk; }
  const CGridStrOptions& KeyboardOptions() const { return m_keyboard; }
  const CGridStrOptions& LanguageOptions() const { return m_language; }

  bool IsLoadedFrom(const CConfigurationTerminal& terminal) const { return m_terminal == &terminal; }

  // The values to show for the terminal; remembers them as the reference of
  // the next store. A value no choice has shows as the default choice
  // ("Shutdown", "French (France)").
  CPropertyGeneralValues Load(CConfigurationTerminal& terminal);

  // Writes the values of `current` that differ from what the grid showed,
  // with the General page's rules; the written keys and log lines. Nothing
  // for a terminal the grid was not loaded from. A listen port that is not
  // 1-65535 is not written and goes back in `current` to the shown one.
  // What was written becomes the reference: a second store of the same
  // values writes nothing.
  CTabStoreResult Store(CConfigurationTerminal& terminal, CPropertyGeneralValues& current);

  // Forget the load (the grid shows another terminal or nothing).
  void Reset();

 private:
  CGridIntOptions m_kiosk;
  CGridStrOptions m_keyboard;
  CGridStrOptions m_language;
  const CConfigurationTerminal* m_terminal = nullptr;
  CTabGeneralForm m_loadedForm;
  CPropertyGeneralValues m_shown;
};
