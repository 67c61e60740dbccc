// The terminal's information page: the rows the fleet tree's tip (HTML), the
// main window's information text (plain lines) and the information dialog
// (aligned lines) show.
#include "commonlib/base/htmltext.h"
#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/model/terminalhelpers.h"

namespace {

constexpr const char* kInfoZeroMAC = "00:00:00:00:00:00";

// The ids are handed to label_text::Label, which supplies the wording; a changed number shows
// another label.
enum : UINT {
  kLabelUpTime = 366,
  kLabelTerminalType = 367,
  kLabelCommPort = 369,
  kLabelIPAddress = 370,
  kLabelGatewayAddress = 371,
  kLabelMACAddress = 373,
  kLabelSSHInfo = 375,
  kLabelSerialNumber = 376,
  kLabelUserName = 377,
  kLabelTemplate = 384,
  kLabelUpToDate = 385,
  kLabelConfigToSend = 386,
  kLabelRebootAfter = 387,
  kLabelNo = 388,
  kLabelYes = 389,
  kLabelLastHeartbeat = 390,
  kLabelCreationDate = 391,
  kLabelLastUpdate = 392,
  kLabelKernel = 394,
  kLabelServerError = 395,
  kLabelOtherInfo = 396,
  kLabelNone = 397,
};

// Characters of a UTF-8 text (continuation bytes not counted).
size_t CharacterCount(const std::string& text) {
  // Continuation bytes have the bit pattern 10xxxxxx, so the two bytes C3 A9 of an "é" count as
  // one character.
  size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

// Collects the page in one string, row by row, in the form fixed at construction: 1 gives HTML
// table rows, 2 plain "label: value" lines, and another value lines aligned with tabs. The callers
// add rows without knowing the form.
class CInfoPage {
 public:
  explicit CInfoPage(int form) : m_form(form) {}

  void Row(const std::string& label, const std::string& value) {
    if (m_form == 1) {
      // Both cells are escaped, so a value holding "<" or "&" can't break the markup. The
      // surrounding table tags are not added here.
      m_text += "<tr><td>" + HtmlEscapeText(label) + "</td><td>" + HtmlEscapeText(value) + "</td></tr>";
      return;
    }
    // Blank passes two empty texts, which skips the ": " and leaves a bare line end. In the HTML
    // form it has already become a row of two empty cells.
    if (!label.empty() || !value.empty()) {
      if (m_form == 2)
        m_text += label + ": " + value;
      else
        m_text += label + std::string(TabCount(label), '\t') + ": " + value;
    }
    m_text += "\r\n";
  }
  // A literal such as "/config" converts to std::string and takes the other overload, so only
  // numeric ids are looked up.
  void Row(UINT label, const std::string& value) { Row(Label(label), value); }
  void Blank() { Row(std::string(), std::string()); }

  static std::string Label(UINT id) { return label_text::Label(id); }
  // 1 + floor((25 - L) / 5.1) tabs for a label of L characters up to 25,
  // one tab for a longer one.
  static size_t TabCount(const std::string& label) {
    const size_t length = CharacterCount(label);
    // This test must come before the subtraction, which is unsigned and would wrap to a huge
    // number for a longer label.
    if (length > 25) return 1;
    // A label of 10 characters gives 15 / 5.1 = 2.94, cut to 2, so 3 tabs; one of 25 characters
    // gives 1 tab.
    return 1 + static_cast<size_t>(static_cast<double>(25 - length) / 5.1);
  }

  // Moves the text out, so it is called once, after the last row.
  std::string Take() { return std::move(m_text); }

 private:
  const int m_form;
  std::string m_text;
};

std::string MacText(const std::string& mac) { return mac == kInfoZeroMAC ? "[TUN]" : mac; }

std::string AddressText(const std::string& ip, const std::string& netmask) {
  // Either of these addresses shows as the "none" label without a netmask. The first interface
  // doesn't pass through here and shows its address as stored.
  if (ip == "255.255.255.255" || ip == "0.0.0.0") return CInfoPage::Label(kLabelNone);
  return StrFormat("%s/%s", ip.c_str(), netmask.c_str());
}

}  // namespace

std::string CConfigurationTerminal::GetTerminalInfoHTML(int admin, int form) const {
  CInfoPage page(form);
  if (!m_uptime.empty()) page.Row(kLabelUpTime, m_uptime);
  page.Row(kLabelTerminalType, GetModelName());
  // The version row is left out while the major version is below 1.
  if (m_osMajor >= 1)
    page.Row("ZazOD", StrFormat("%u.%u", static_cast<unsigned>(m_osMajor), static_cast<unsigned>(m_osMinor)));
  page.Row(kLabelCommPort, StrFormat("%u", static_cast<unsigned>(m_configuredPort)));
  page.Row(kLabelMACAddress, MacText(m_mac1));
  page.Row(kLabelIPAddress, StrFormat("%s/%s", m_ip1.c_str(), m_netmask1.c_str()));
  if (!m_connectAddress.empty()) page.Row(kLabelGatewayAddress, m_connectAddress);
  // The second and third interfaces appear only when they have a MAC address; their IP address
  // alone does not bring up a row.
  if (!m_mac2.empty()) {
    page.Row(kLabelMACAddress, MacText(m_mac2));
    page.Row(kLabelIPAddress, AddressText(m_ip2, m_netmask2));
  }
  if (!m_mac3.empty()) {
    page.Row(kLabelMACAddress, MacText(m_mac3));
    page.Row(kLabelIPAddress, AddressText(m_ip3, m_netmask3));
  }
  if (!m_serialNumber.empty()) page.Row(kLabelSerialNumber, m_serialNumber);
  if (!m_userName.empty()) page.Row(kLabelUserName, m_userName);
  if (!m_sshInfos.empty()) page.Row(kLabelSSHInfo, m_sshInfos);
  if (!m_templateName.empty()) page.Row(kLabelTemplate, m_templateName);
  page.Blank();
  if (IsClientServerMode()) {
    page.Row(kLabelConfigToSend,
             m_configToSend.empty() ? CInfoPage::Label(kLabelUpToDate) : FormatDateText(m_configToSend));
    page.Row(kLabelRebootAfter, CInfoPage::Label(m_rebootAfter ? kLabelYes : kLabelNo));
    page.Row(kLabelLastHeartbeat, FormatDateText(m_lastHeartbeat));
    page.Row(kLabelCreationDate, FormatDateText(m_creationDate));
    page.Row(kLabelLastUpdate, FormatDateText(m_lastUpdate));
    // The server's message wins, and GetLastConfigMessage is asked only when there is none.
    const std::string message = m_serverLastConfigMessage.empty() ? GetLastConfigMessage() : m_serverLastConfigMessage;
    if (!message.empty()) page.Row(kLabelServerError, message);
  }
  if (admin && !m_kernel.empty()) page.Row(kLabelKernel, m_kernel);
  // The package figure decides for both rows, so a known /config usage is not shown without it.
  if (!m_packageSpaceUsed.empty()) {
    page.Blank();
    page.Row("/config", StrFormat("%s (%s)", m_configSpaceUsed.c_str(), m_configSpacePercent.c_str()));
    page.Row("/pkg", StrFormat("%s (%s)", m_packageSpaceUsed.c_str(), m_packageSpacePercent.c_str()));
  }
  if (!m_runningPrograms.empty()) {
    page.Blank();
    page.Row(kLabelOtherInfo, m_runningPrograms);
  }
  return page.Take();
}
