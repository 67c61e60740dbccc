// The scan properties dialog: a discovery broadcast, or an address range
// given as first and last address or as first address and a count, and the
// ports to probe. The caller presets the members (addresses in network
// byte order) and reads them back after IDOK.
#pragma once

#include <cstdint>
#include <string>

#include "console/ui/harbixdialog.h"

class CIPv4Field;
class wxCheckBox;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

class CScanPropertiesDlg : public CHarbixDialog {
 public:
  enum : int {
    IDC_SCAN_FIRST = 1043,
    IDC_SCAN_CHOICE_TO = 1044,
    IDC_SCAN_CHOICE_COUNT = 1045,
    IDC_SCAN_LAST = 1046,
    IDC_SCAN_COUNT = 1047,
    IDC_SCAN_PORTS = 1048,
    IDC_SCAN_FIRST_LABEL = 1362,
    IDC_SCAN_PORTS_LABEL = 1363,
    IDC_SCAN_LINUX = 1500,
    IDC_SCAN_WINDOWS = 1501,
    IDC_SCAN_EXAMPLE = 1502,
    IDC_SCAN_BROADCAST = 1762,
  };

  explicit CScanPropertiesDlg(wxWindow* parent);

  int m_bChoiceTo = 1;
  std::uint32_t m_nIPCount = 10;
  std::uint32_t m_dwFirstIP = 0;  // network byte order
  std::uint32_t m_dwLastIP = 0;   // network byte order
  std::string m_strPorts;
  int m_bBroadcast = 0;

  void ApplyEnablingRules();

 private:
  void OnInitDialog();
  void OnOK() override;

  wxCheckBox* m_broadcast = nullptr;
  CIPv4Field* m_first = nullptr;
  CIPv4Field* m_last = nullptr;
  wxRadioButton* m_choiceTo = nullptr;
  wxRadioButton* m_choiceCount = nullptr;
  wxTextCtrl* m_count = nullptr;
  wxTextCtrl* m_ports = nullptr;
};
