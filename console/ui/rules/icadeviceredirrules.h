// The device redirection of the ICA client without its windows: the COM
// port mappings ("ComPort<n>" and "LastComPortNum" of "ica/client") and the
// USB redirection rules (one namespace "ica/usb/icausb<n>" per rule), with
// the rules of their two dialogs. GUI-free, tested without a display; the
// Citrix page (console/ui/tabs/tabicasettings.h) runs the load and store
// steps here at fixed places of its own.
//
// Every "ComPort<n>" the terminal holds is read; the USB rules up to
// kMaxUsbRules (a longer list is shown in part and never written back).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/ui/rules/dialogmessage.h"
#include "console/ui/rules/editfilters.h"
#include "console/ui/rules/tabstoreresult.h"
#include "platform/wintypes.h"

class CConfigurationObject;

// The COM port dialog (177) and the USB rule dialog (222).
enum ICADeviceDlgId {
  IDD_COM_PORT = 177,
  IDD_ICA_USB = 222,
  IDC_COMPORT_PORT_LABEL = 1256,
  IDC_COMPORT_DEVICE_LABEL = 1393,
  IDC_COMPORT_PORT = 1406,
  IDC_COMPORT_DEVICE = 1407,
  IDC_ICAUSB_ALLOW = 1665,
  IDC_ICAUSB_DENY = 1666,
  IDC_ICAUSB_CLASS_LABEL = 1667,
  IDC_ICAUSB_CLASS = 1668,
  IDC_ICAUSB_SUBCLASS_LABEL = 1669,
  IDC_ICAUSB_SUBCLASS = 1670,
  IDC_ICAUSB_PROT_LABEL = 1671,
  IDC_ICAUSB_PROT = 1672,
  IDC_ICAUSB_VID_LABEL = 1673,
  IDC_ICAUSB_VID = 1674,
  IDC_ICAUSB_PID_LABEL = 1675,
  IDC_ICAUSB_PID = 1676,
  IDC_ICAUSB_REL_LABEL = 1677,
  IDC_ICAUSB_REL = 1678,
};

// One COM port mapping: the port number (1 to 4 when chosen in the dialog,
// any number when read) and the local device it maps to.
struct CICAComPort {
  int port = 0;
  std::string device;
  bool operator==(const CICAComPort&) const = default;
};

// One USB redirection rule: action, class, subclass, prot, vid, pid, rel,
// in that order (the order of the list's columns and of the variables).
struct CICAUsbRule {
  std::array<std::string, 7> fields;
  const std::string& Action() const { return fields[0]; }
  bool operator==(const CICAUsbRule&) const = default;
};

// The variable names of a rule's seven fields.
inline constexpr std::array<const char*, 7> kICAUsbVariables = {"action", "class", "subclass", "prot",
                                                                "vid",    "pid",   "rel"};
// The USB dialog's six edits (class to rel) and their longest texts.
inline constexpr std::array<int, 6> kICAUsbEditIds = {IDC_ICAUSB_CLASS, IDC_ICAUSB_SUBCLASS, IDC_ICAUSB_PROT,
                                                      IDC_ICAUSB_VID,   IDC_ICAUSB_PID,      IDC_ICAUSB_REL};
inline constexpr std::array<int, 6> kICAUsbEditLengths = {2, 2, 2, 4, 4, 4};

// The most USB redirection rules the page reads.
inline constexpr size_t kMaxUsbRules = 2000;

class CICADeviceRedirRules {
 public:
  // The mappings of "ica/client", by ascending port number (the ports 0 to
  // 4 and every other "ComPort<n>" the terminal holds), each whose value is
  // not empty, unquoted.
  static std::vector<CICAComPort> LoadPorts(const CConfigurationObject& object);
  // The rules from the highest number down to 1, the list's order (its
  // bottom row is rule 1); each whose "action" is not empty, texts as they
  // stand. Missing numbers leave no gap.
  // With more than kMaxUsbRules numbers, the lowest kMaxUsbRules are read
  // and *truncated is set.
  static std::vector<CICAUsbRule> LoadRules(const CConfigurationObject& object, bool* truncated = nullptr);
  // What the page tells when the rules were too many to read whole.
  static std::string TooManyRulesMessage(const std::string& terminal);

  // Writes the mappings when they differ from the loaded ones: a port's
  // variable only where its device changed, a port no longer listed
  // removed, "LastComPortNum" the greatest port number (removed with the
  // last mapping).
  static void StorePorts(CConfigurationObject& object, const std::vector<CICAComPort>& loaded,
                         const std::vector<CICAComPort>& current, CTabStoreResult& result);
  // Writes the rules when they differ from the loaded ones: every
  // "icausb<n>" namespace goes, then the rows are written from the last to
  // the first as rules 1, 2, ... with the six hexadecimal fields in lower
  // case. Other content of "ica/usb" stays.
  static void StoreRules(CConfigurationObject& object, const std::vector<CICAUsbRule>& loaded,
                         const std::vector<CICAUsbRule>& current, CTabStoreResult& result);

  // A rule as the store writes it (hexadecimal fields in lower case).
  static CICAUsbRule Lowered(CICAUsbRule rule);
  // The row that moves one place up (-1) or down (+1) in a list of `count`
  // rows: false when it cannot.
  static bool CanMove(int row, int delta, int count);
};

class CComPortDlgRules {
 public:
  static std::vector<DialogItemLabel> CaptionRows();
  // The dialog's title (label 307).
  static std::string Title(WORD language);
  // The ports 1 to 4 that are not in `used`; *selected is the index of
  // `port` among them, -1 when it is not one of them.
  static std::vector<int> OfferedPorts(const std::vector<int>& used, int port, int* selected);
  // OK needs a device and a selected port.
  static bool OkEnabled(const std::string& device, int selectedIndex);
  // Shown when no port is left (label 310, caption label 121, warning icon).
  static CDialogMessage NoPortsLeftMessage(WORD language);
};

class CICAUsbDlgRules {
 public:
  static std::vector<DialogItemLabel> CaptionRows();
  // The dialog's title (label 743).
  static std::string Title(WORD language);
  // Allow is checked for "ALLOW" in any case, Deny for anything else.
  static bool IsAllow(const std::string& action);
  // The filter of what is typed into one of the six edits: hexadecimal
  // digits only, a text longer than the field's length refused (the text
  // goes back to `before`). False for another control.
  static bool FilterTyped(int controlId, const std::wstring& before, const std::wstring& after, long selectionEnd,
                          EditFilterResult* result);
  // The rule OK gives: "ALLOW" or "DENY" and the six texts in lower case.
  static CICAUsbRule Result(bool allow, const std::array<std::string, 6>& texts);
};

// The Yes/No question (question icon, No by default, caption label 122)
// before rows of a list are deleted; `textLabel` is the question's label.
CDialogMessage DeleteRowsQuestion(WORD language, UINT textLabel);
