// The value lists of the configuration pages and dialogs: each maps a fixed
// table of readable rows to the short value texts the terminal's
// configuration holds. They work on an IComboList (the window's drop-down
// list, or one in memory), so every rule here runs without a display; the
// window classes of console/ui put them on a control.
//
// Row texts are label texts (in the interface language at the moment the
// list is filled) or literal texts. A value that no row has is handled by
// each list's own rule (no selection, selection kept, or a default entry);
// the pages rely on that to show a setting as unset and to keep a stored
// value they do not know.
#pragma once

#include <cstdint>
#include <string>

#include "commonlib/stringlist.h"
#include "console/model/dynamicdisplays.h"
#include "console/ui/rules/combolist.h"
#include "platform/wintypes.h"

// The value a remote-application list gives when its kind has no column or
// the entry matches no row, and the cell that keeps a row out of a column.
constexpr const char* kComboNoValue = "@NONVALUE@";
constexpr const char* kComboNotAvailable = "@NA@";

class CValueComboRules {
 public:
  explicit CValueComboRules(IComboList& list) : m_list(list) {}
  virtual ~CValueComboRules() = default;
  CValueComboRules(const CValueComboRules&) = delete;
  CValueComboRules& operator=(const CValueComboRules&) = delete;

  IComboList& List() const { return m_list; }
  // The label's text in the interface language.
  static std::string Label(UINT labelId);

 protected:
  IComboList& m_list;
};

// One row of a fixed table: a label (labelId > 0) or a literal text.
struct ComboRow {
  const char* value;
  UINT labelId;
  const char* literal;
};

// A fixed table whose GetValue compares the selected text exactly with the
// rows' texts, and whose SelectValue compares values by `noCase`; a value
// that no row has follows `unknown`.
class CTableValueCombo : public CValueComboRules {
 public:
  enum UnknownValue { ClearSelection, KeepSelection, SelectFirst, EmptySelectsFirstElseKeep };
  CTableValueCombo(IComboList& list, const ComboRow* rows, int count, bool noCase, UnknownValue unknown)
      : CValueComboRules(list), m_rows(rows), m_count(count), m_noCase(noCase), m_unknown(unknown) {}

  // Empties the list and adds the rows' texts; nothing is selected.
  void Fill();
  // Selects the entry at the row's index; returns 1 when a row had the value.
  int SelectValue(const std::string& value);
  // The selected row's value; the empty text when nothing is selected or no
  // row has the selected text.
  std::string GetValue() const;

  std::string RowText(int row) const;
  int RowCount() const { return m_count; }
  const char* RowValue(int row) const { return m_rows[row].value; }

 private:
  const ComboRow* m_rows;
  int m_count;
  bool m_noCase;
  UnknownValue m_unknown;
};

// Keyboard map and terminal language: literal names, codes compared without
// case; selection by text (the General page's lists are sorted).
class CCodeNameCombo : public CValueComboRules {
 public:
  CCodeNameCombo(IComboList& list, const ComboRow* rows, int count)
      : CValueComboRules(list), m_rows(rows), m_count(count) {}
  // Empties the list, adds the names and selects the code when one is given.
  void Fill(const char* code = nullptr);
  // Clears the selection, then selects the name of the code's row; 0 when no
  // row has the code (nothing selected).
  int SelectValue(const std::string& code);
  // The code of the selected name (compared without case); "" otherwise.
  std::string GetValue() const;

 protected:
  const ComboRow* m_rows;
  int m_count;
};

class CComboBoxKeymapRules : public CCodeNameCombo {
 public:
  explicit CComboBoxKeymapRules(IComboList& list);
  // The eleven codes in table order.
  void GetCodes(CStringArray& codes) const;
};

class CComboBoxTermLangRules : public CCodeNameCombo {
 public:
  explicit CComboBoxTermLangRules(IComboList& list);
};

class CComboBoxTimeZonesRules : public CValueComboRules {
 public:
  using CValueComboRules::CValueComboRules;
  void Fill(const CStringArray& names);
  // Selects the first entry equal to the name without case; 0 (nothing
  // selected) when none is, or when no name is given.
  int SelectName(const char* name);
  std::string GetSelectedText() const { return m_list.GetSelectedText(); }
};

class CComboBoxColorDepthMonitorRules : public CTableValueCombo {
 public:
  explicit CComboBoxColorDepthMonitorRules(IComboList& list);
};

class CComboBoxScreenPositionRules : public CTableValueCombo {
 public:
  explicit CComboBoxScreenPositionRules(IComboList& list);
};

class CComboBoxIdleTimeRules : public CValueComboRules {
 public:
  using CValueComboRules::CValueComboRules;
  void Fill();
  // A number that no row has keeps the selection.
  void SelectValue(int minutes);
  // The selected number, 0 when nothing is selected.
  int GetValue() const;
};

class CComboBoxRefreshRules : public CValueComboRules {
 public:
  using CValueComboRules::CValueComboRules;
  using CFrequences = CDynamicDisplay::CDefinition::CFrequences;
  // One entry per rate; the last preferred or current one is selected, else
  // the first entry.
  void FillFrequencies(const CFrequences& rates);
  // The default rates (55, 60, 75 and 85 Hz).
  void FillDefault();
  // A rate that no record has clears the selection.
  void SelectValue(const std::string& rate);
  std::string GetValue() const;

 private:
  CFrequences m_rates;
};

class CComboBoxScreenResolutionRules : public CValueComboRules {
 public:
  using CValueComboRules::CValueComboRules;
  void FillFromDisplay(const CDynamicDisplay& display, bool selectAuto);
  void FillFromList(const CStringArray& resolutions);
  void FillDefault(bool withAuto);
  // "", "auto" or "<width>x<height>".
  const std::string& GetValue();
  // Exact comparison; no match clears the selection.
  void SelectValue(const std::string& value);
  bool IsAuto();

  // The text and item number of a resolution value.
  static std::string DisplayText(const std::string& resolution, std::intptr_t* data);

 private:
  int Add(const std::string& resolution);
  std::string ValueOf(int index) const;
  std::string m_value;
};

class CComboBoxScreenRotationRules : public CValueComboRules {
 public:
  using CValueComboRules::CValueComboRules;
  void Fill();
  // A text that no angle has keeps the selection.
  void SelectValue(const std::string& angle);
  // The selected angle; the first entry's when nothing is selected.
  std::string GetValue() const;
};

class CComboBoxZeroConfigAppRules : public CValueComboRules {
 public:
  using CValueComboRules::CValueComboRules;
  void Fill(const CStringArray& titles);
  // Selects the first entry that begins with the text without case; the
  // selection is kept when none does.
  void SelectText(const std::string& text);
  std::string GetSelectedText() const { return m_list.GetSelectedText(); }
};

// Remote-application lists: the column follows the application kind (1
// rdesktop, 2 ICA client, 4 VMware View client, 9 xfreerdp).
class CComboBoxResolutionRules : public CValueComboRules {
 public:
  using CValueComboRules::CValueComboRules;
  void Fill(const std::string& value, int kind);
  std::string GetValue() const;
  int IsCustomizedSelected() const;
  int IsFullScreenSelected() const;
  int IsWorkAreaSelected() const;
  int IsScreenPercentSelected() const;
  int Kind() const { return m_kind; }

 private:
  int m_kind = 0;
};

class CComboBoxColourDepthRules : public CValueComboRules {
 public:
  using CValueComboRules::CValueComboRules;
  // key 0 lists the two base rows only.
  void Fill(const std::string& value, int kind, int key);
  std::string GetValue() const;
  int IsBaseRowSelected() const;

 private:
  int m_kind = 0;
};

class CComboBoxDisplayScreenRules : public CValueComboRules {
 public:
  using CValueComboRules::CValueComboRules;
  // Adds the four rows (without emptying the list first).
  void Fill(const std::string& value);
  // The selected row's value; the empty text (the current screen) when
  // nothing is selected.
  std::string GetValue() const;
};

class CComboBoxICAEncryptionRules : public CValueComboRules {
 public:
  using CValueComboRules::CValueComboRules;
  void Fill(const std::string& level);
  // The selected level and its two driver names; nothing selected or no row
  // gives the empty text with the drivers untouched.
  std::string GetValue(std::string& driver16, std::string& driver32) const;
};

class CComboBoxIcaSessionOpenModeRules : public CValueComboRules {
 public:
  using CValueComboRules::CValueComboRules;
  void Fill();
  std::string GetValue() const;
  void SelectValue(const std::string& value);
};

class CComboBoxSSLVerificationModeRules : public CValueComboRules {
 public:
  using CValueComboRules::CValueComboRules;
  void Fill();
  std::string GetValue() const;
  void SelectValue(const std::string& text);
  static std::string ModeToText(int mode);
  static int TextToMode(const std::string& text);
};

class CComboBoxDriveAccessRules : public CValueComboRules {
 public:
  using CValueComboRules::CValueComboRules;
  void Fill();
  int GetValue() const;
  static int AccessFromLabel(const std::string& text);
  static std::string AccessToLabel(int access);
  int m_access = 0;  // the current access number (0 authorized)
};

class CComboBoxOpenVPNCipherRules : public CTableValueCombo {
 public:
  explicit CComboBoxOpenVPNCipherRules(IComboList& list);
};
class CComboBoxOpenVPNDeviceRules : public CTableValueCombo {
 public:
  explicit CComboBoxOpenVPNDeviceRules(IComboList& list);
};
class CComboBoxOpenVPNProtocolRules : public CTableValueCombo {
 public:
  explicit CComboBoxOpenVPNProtocolRules(IComboList& list);
};
class CComboBoxWifiAuthenticationModeRules : public CTableValueCombo {
 public:
  explicit CComboBoxWifiAuthenticationModeRules(IComboList& list);
  // The value rebuilt from the stored key management and algorithm.
  static std::string ValueFromSettings(const std::string& keyMgmt, const std::string& authAlg);
};
class CComboBoxWifiChannelRules : public CTableValueCombo {
 public:
  explicit CComboBoxWifiChannelRules(IComboList& list);
};
class CComboBoxWifiModeRules : public CTableValueCombo {
 public:
  explicit CComboBoxWifiModeRules(IComboList& list);
};

class CComboBoxWifiCryptingModeRules : public CValueComboRules {
 public:
  using CValueComboRules::CValueComboRules;
  std::string GetSelectedText() const { return m_list.GetSelectedText(); }
  void ClearSelection() { m_list.SetCurSel(-1); }
};

class CComboBoxPrinterTypeRules : public CValueComboRules {
 public:
  using CValueComboRules::CValueComboRules;
  void Fill(int type);
  int GetValue() const;
  int IsICAType() const;
  static std::string TypeToLabel(int type);
  static int LabelToType(const std::string& text);
  static int DeduceType(bool noListenPort, const std::string& destination, const std::string& lpName,
                        const std::string& as400Device, const std::string& as400Model, int naming,
                        const std::string& driver);
};

class CComboBoxDestLocalRules : public CValueComboRules {
 public:
  using CValueComboRules::CValueComboRules;
  void Fill(const std::string& device, int naming);
  std::string GetValue() const;
  static bool IsLocalDevice(const std::string& destination, int naming);

 private:
  std::string RowText(int row) const;
  int m_naming = 0;
};

class CComboBoxFilterRules : public CValueComboRules {
 public:
  using CValueComboRules::CValueComboRules;
  void Fill(const std::string& command);
  std::string GetValue() const;
};

class CComboBoxListenPortRules : public CValueComboRules {
 public:
  using CValueComboRules::CValueComboRules;
  void Fill(const CStringArray& usedPorts, const std::string& current);
  std::string GetSelectedText() const { return m_list.GetSelectedText(); }
};

class CComboBoxRedirectedRules : public CValueComboRules {
 public:
  using CValueComboRules::CValueComboRules;
  void Fill(const CStringArray& entries, const std::string& current, const std::string& excluded);
  // The first word of the selected entry (the target's listen port).
  std::string GetValue() const;
  static std::string FormatEntry(const std::string& value, const std::string& description);
};

// The interface language choice of the preferences.
class CComboBoxLanguageRules : public CValueComboRules {
 public:
  using CValueComboRules::CValueComboRules;
  void Fill(WORD textLanguage, WORD selectLanguage);
  int AddItem(const std::string& text, std::intptr_t value);
  // 0xFFFF when nothing is selected or no row matches.
  WORD GetValue() const;
  WORD GetValueAt(int index) const;
  void SelectItemData(std::intptr_t value);
};
