// The value lists on the window: a drop-down list control (wxChoice) that
// implements IComboList, with the rules of console/ui/rules/valuecombos.h on
// top. Each list keeps the class name the pages use.
#pragma once

#include <wx/choice.h>

#include "console/ui/rules/valuecombos.h"

// The value rules reach the control through the IComboList half alone, while window code uses the
// wxChoice half. Both act on the same entries, so a change made through one is seen through the
// other.
class CComboListChoice : public wxChoice, public IComboList {
 public:
  // Makes no window yet: Create has to run before the other methods are used.
  CComboListChoice() = default;
  // `sorted`: the entries are kept in alphabetical order.
  CComboListChoice(wxWindow* parent, wxWindowID id, bool sorted = false);
  // Hides the wxChoice overloads of the same name, so a call through this class takes just these
  // three arguments.
  bool Create(wxWindow* parent, wxWindowID id, bool sorted = false);

  // Removes the item data along with the entries. The data are plain integers, so nothing they
  // might refer to is freed.
  void ResetContent() override;
  int AddString(const std::string& text) override;
  int GetEntryCount() const override;
  std::string GetLBText(int index) const override;
  // Data belongs to the entry and not to the position: in a sorted list it moves along when a
  // later insertion shifts the entry.
  void SetItemData(int index, std::intptr_t data) override;
  // A result of 0 is ambiguous: the index may be out of range, or the entry may hold 0 or no data.
  std::intptr_t GetItemData(int index) const override;
  // Gives wxNOT_FOUND (-1) when nothing is selected; SetCurSel accepts that value back and clears
  // the selection.
  int GetCurSel() const override;
  // With three entries, 2 selects the last one, while 3 or -1 leaves none selected. No selection
  // event is sent, so handlers of user choices do not run.
  void SetCurSel(int index) override;
};

// A list control with the rules of one value list.
template <class Rules>
class CValueComboBox : public CComboListChoice, public Rules {
 public:
  // Bases are built in the order they are declared, so the list window exists before Rules
  // receives the reference to it. Putting Rules first would hand it a list that is not constructed
  // yet.
  CValueComboBox(wxWindow* parent, wxWindowID id, bool sorted = false)
      : CComboListChoice(parent, id, sorted), Rules(static_cast<IComboList&>(*this)) {}
};

using CComboBoxKeymap = CValueComboBox<CComboBoxKeymapRules>;
using CComboBoxTermLang = CValueComboBox<CComboBoxTermLangRules>;
using CComboBoxTimeZones = CValueComboBox<CComboBoxTimeZonesRules>;
using CComboBoxColorDepthMonitor = CValueComboBox<CComboBoxColorDepthMonitorRules>;
using CComboBoxIdleTime = CValueComboBox<CComboBoxIdleTimeRules>;
using CComboBoxRefresh = CValueComboBox<CComboBoxRefreshRules>;
using CComboBoxScreenPosition = CValueComboBox<CComboBoxScreenPositionRules>;
using CComboBoxScreenResolution = CValueComboBox<CComboBoxScreenResolutionRules>;
using CComboBoxScreenRotation = CValueComboBox<CComboBoxScreenRotationRules>;
using CComboBoxZeroConfigApp = CValueComboBox<CComboBoxZeroConfigAppRules>;
using CComboBoxResolution = CValueComboBox<CComboBoxResolutionRules>;
using CComboBoxColourDepth = CValueComboBox<CComboBoxColourDepthRules>;
using CComboBoxDisplayScreen = CValueComboBox<CComboBoxDisplayScreenRules>;
using CComboBoxICAEncryption = CValueComboBox<CComboBoxICAEncryptionRules>;
using CComboBoxIcaSessionOpenMode = CValueComboBox<CComboBoxIcaSessionOpenModeRules>;
using CComboBoxSSLVerificationMode = CValueComboBox<CComboBoxSSLVerificationModeRules>;
using CComboBoxDriveAccess = CValueComboBox<CComboBoxDriveAccessRules>;
using CComboBoxOpenVPNCipher = CValueComboBox<CComboBoxOpenVPNCipherRules>;
using CComboBoxOpenVPNDevice = CValueComboBox<CComboBoxOpenVPNDeviceRules>;
using CComboBoxOpenVPNProtocol = CValueComboBox<CComboBoxOpenVPNProtocolRules>;
using CComboBoxWifiAuthenticationMode = CValueComboBox<CComboBoxWifiAuthenticationModeRules>;
using CComboBoxWifiChannel = CValueComboBox<CComboBoxWifiChannelRules>;
using CComboBoxWifiMode = CValueComboBox<CComboBoxWifiModeRules>;
using CComboBoxWifiCryptingMode = CValueComboBox<CComboBoxWifiCryptingModeRules>;
using CComboBoxPrinterType = CValueComboBox<CComboBoxPrinterTypeRules>;
using CComboBoxDestLocal = CValueComboBox<CComboBoxDestLocalRules>;
using CComboBoxFilter = CValueComboBox<CComboBoxFilterRules>;
using CComboBoxListenPort = CValueComboBox<CComboBoxListenPortRules>;
using CComboBoxRedirected = CValueComboBox<CComboBoxRedirectedRules>;
using CComboBoxLanguage = CValueComboBox<CComboBoxLanguageRules>;
