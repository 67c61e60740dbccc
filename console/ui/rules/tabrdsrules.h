// The RDS page of a Linux terminal without its window: the extra arguments
// the terminal gives its FreeRDP client ("param" of namespace "freerdp"),
// shown both as options and as the raw argument text, and the connection
// of the Systancia AppliDis client (namespace "systancia/applidis").
//
// A store writes a value only when the administrator changed the control
// bound to it since the load: a connection type no radio button shows and
// the case of a stored "TRUE" stay as stored.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/ui/rules/editfilters.h"
#include "console/ui/rules/tabstoreresult.h"

class CConfigurationTerminal;

// Dialog 1720 and its controls.
enum TabRDSId {
  IDD_TAB_RDS = 1720,
  IDC_RDS_SERIAL_LABEL = 1020,
  IDC_RDS_REDIRECTION = 1623,
  IDC_RDS_CLIPBOARD = 1624,
  IDC_RDS_FONTS = 1625,
  IDC_RDS_SERIAL = 1627,
  IDC_RDS_SOUND = 1629,
  IDC_RDS_DRIVES = 1630,
  IDC_RDS_SMARTCARD = 1631,
  IDC_RDS_NO_BAR = 1632,
  IDC_RDS_GROUP = 1653,
  IDC_RDS_H264_OFF = 1691,
  IDC_RDS_H264_420 = 1692,
  IDC_RDS_H264_444 = 1693,
  IDC_RDS_H264_LABEL = 1694,
  IDC_RDS_ARGS_LABEL = 1708,
  IDC_RDS_ARGS = 1709,
  IDC_SYST_SERVER = 1721,
  IDC_SYST_PATH_LABEL = 1723,
  IDC_SYST_PATH = 1724,
  IDC_SYST_USER_LABEL = 1725,
  IDC_SYST_USER = 1726,
  IDC_SYST_PASSWORD_LABEL = 1727,
  IDC_SYST_PASSWORD = 1728,
  IDC_SYST_DOMAIN_LABEL = 1729,
  IDC_SYST_DOMAIN = 1730,
  IDC_SYST_TYPE_GROUP = 1731,
  IDC_SYST_TYPE_LAST = 1732,
  IDC_SYST_TYPE_TS = 1733,
  IDC_SYST_TYPE_VIRTUAL = 1734,
  IDC_SYST_TYPE_PROGRAM = 1735,
  IDC_SYST_SSL = 1736,
  IDC_SYST_INSECURE = 1737,
  IDC_SYST_PORT = 1738,
  IDC_SYST_GROUP = 1739,
  IDC_SYST_SERVER_LABEL = 1740,
  IDC_SYST_PORT_LABEL = 1741,
};

// The FreeRDP arguments as the page's options show them. `h264`: 0 none,
// 420 or 444; `extra`: the arguments no option shows, in their order,
// separated by single blanks.
struct CFreerdpOptions {
  bool smartcard = false;
  bool clipboard = false;
  bool drives = false;
  bool fonts = false;
  bool sound = false;
  bool noConnectionBar = false;
  int h264 = 0;
  std::string serial;
  std::string extra;
  bool operator==(const CFreerdpOptions&) const = default;
};

// The argument text of the options: the known options in a fixed order,
// then the extra arguments.
std::string BuildFreerdpParam(const CFreerdpOptions& options);
// The options of an argument text split at every single blank; tokens are
// compared with case; the last "/serial:" and H.264 token win.
CFreerdpOptions ParseFreerdpParam(const std::string& text);
// The argument text changed only where the options differ from what it
// says: a switched-on option is appended, a switched-off one loses its
// tokens, a new H.264 mode or serial port replaces the token that is in
// force (all H.264 tokens go when it is deactivated, all "/serial:" tokens
// when the port is emptied). Every other token keeps its place, count and
// every byte (a NUL included); `extra` is not used.
std::string ApplyFreerdpOptions(const std::string& text, const CFreerdpOptions& options);

// What the page's controls show. `connection`: 0 to 3, -1 when no radio
// button is checked (a stored number none of them shows).
struct CTabRDSForm {
  CFreerdpOptions freerdp;
  std::string args;      // 1709: the argument text as stored or typed
  std::string server;    // 1721
  std::string port;      // 1738
  std::string path;      // 1724
  std::string user;      // 1726
  std::string password;  // 1728
  std::string domain;    // 1730
  int connection = 0;
  bool ssl = false;
  bool forceInsecure = false;
  bool operator==(const CTabRDSForm&) const = default;
};

class CTabRDSRules {
 public:
  static constexpr const char* kDefaultPath = "/applidisXML/ApplidisServer.asp";

  // Every control empty, connection type "Last used option".
  static void Reset(CTabRDSForm& form);
  static void Load(CTabRDSForm& form, const CConfigurationTerminal& terminal);
  // Writes the values whose controls differ between `loaded` and `current`;
  // a server port that is no port is refused (the stored value stays).
  static CTabStoreResult Store(CConfigurationTerminal& terminal, const CTabRDSForm& loaded, const CTabRDSForm& current);
  // The AppliDis server port, when it is given, is a number from 1 to
  // 65535: the message that names it, with its control, or "".
  static std::string CheckPorts(const CTabRDSForm& form, int* controlId = nullptr);

  // {control, enabled}: every control follows `editable`; the raw argument
  // edit and "Force insecure SSL" need an administrator as well.
  static std::vector<std::pair<int, bool>> Enabling(bool editable, bool administrator);

  // The serial port edit keeps device-name characters (letters, digits and
  // "/", "_", "-", ".", ",", ":"), so that its text stays one argument;
  // false for another control.
  static bool FilterTyped(int controlId, const std::wstring& before, const std::wstring& after, long selectionEnd,
                          EditFilterResult* result);

  static const std::vector<DialogItemLabel>& CaptionRows();
};
