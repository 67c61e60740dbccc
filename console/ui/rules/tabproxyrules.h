// The Proxy page of a terminal: how the terminal reaches the Internet (the
// proxy mode, the proxy servers per protocol, the addresses that bypass the
// proxy, the proxy user and password, the SOCKS version and the address of
// an automatic configuration script), all in namespace "network".
//
// Linux terminals keep the mode as a number in "proxy_type" (radio buttons
// 1370-1373); Windows terminals keep a bit set in "proxy_flags" (check boxes
// 1563, 1564, 1565, 1551 and the "same server" box 1495), whose other bits
// stay as they were. The texts, the SOCKS version and the script address are
// kept for both kinds.
//
// This is the page's form state and what it reads and writes, without a
// window: the page copies its controls into a CTabProxyForm and back.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/ui/rules/tabstoreresult.h"

class CConfigurationObject;
class CConfigurationTerminal;

// Dialog 196 and its controls.
enum TabProxyId {
  IDD_TAB_PROXY = 196,
  IDC_TABPROXY_HTTP = 1026,
  IDC_TABPROXY_FTP = 1029,
  IDC_TABPROXY_SSL = 1034,
  IDC_TABPROXY_GOPHER = 1036,
  IDC_TABPROXY_SOCKS = 1039,
  IDC_TABPROXY_EXCEPT = 1041,
  IDC_TABPROXY_GROUP = 1315,
  IDC_TABPROXY_HTTP_LABEL = 1317,
  IDC_TABPROXY_SSL_LABEL = 1318,
  IDC_TABPROXY_FTP_LABEL = 1319,
  IDC_TABPROXY_GOPHER_LABEL = 1320,
  IDC_TABPROXY_SOCKS_LABEL = 1321,
  IDC_TABPROXY_EXCEPT_LABEL = 1322,
  IDC_TABPROXY_EXAMPLES = 1323,
  IDC_TABPROXY_RADIO_DIRECT = 1370,
  IDC_TABPROXY_RADIO_AUTODETECT = 1371,
  IDC_TABPROXY_RADIO_MANUAL = 1372,
  IDC_TABPROXY_RADIO_AUTOCONFIG = 1373,
  IDC_TABPROXY_AUTOCONFIG_URL = 1374,
  IDC_TABPROXY_USER_LABEL = 1401,
  IDC_TABPROXY_SOCKS_V4 = 1493,
  IDC_TABPROXY_SOCKS_V5 = 1494,
  IDC_TABPROXY_SAME_FOR_ALL = 1495,
  IDC_TABPROXY_USER = 1496,
  IDC_TABPROXY_PASSWORD_LABEL = 1497,
  IDC_TABPROXY_PASSWORD = 1498,
  IDC_TABPROXY_CHECK_BYPASS_LOCAL = 1551,
  IDC_TABPROXY_CHECK_AUTODETECT = 1563,
  IDC_TABPROXY_CHECK_LAN_PROXY = 1564,
  IDC_TABPROXY_CHECK_AUTOCONFIG = 1565,
};

// Linux proxy modes (the value of "proxy_type", the radio buttons).
enum TabProxyMode {
  kTabProxyModeNone = -1,  // no radio checked (a stored number the page does not know)
  kTabProxyModeDirect = 0,
  kTabProxyModeAutoDetect = 1,
  kTabProxyModeManual = 2,
  kTabProxyModeAutoConfig = 3,
};

// Windows bits of "proxy_flags".
enum TabProxyFlag : unsigned {
  kTabProxyFlagAutoDetect = 1,   // 1563
  kTabProxyFlagAutoConfig = 2,   // 1565
  kTabProxyFlagLanProxy = 4,     // 1564
  kTabProxyFlagBypassLocal = 8,  // 1551
  kTabProxyFlagSameForAll = 16,  // 1495
  kTabProxyFlagsOfPage = 31,     // the bits the page owns
};

// What the controls hold.
struct CTabProxyForm {
  int mode = kTabProxyModeDirect;  // Linux radios
  bool socksV5 = true;             // 1494 checked (else 1493)
  bool sameForAll = false;         // 1495
  bool autoDetect = false;         // 1563
  bool autoConfig = false;         // 1565
  bool lanProxy = false;           // 1564
  bool bypassLocal = false;        // 1551
  std::string http, ssl, ftp, gopher, socks, except, autoConfigUrl, user, password;

  bool operator==(const CTabProxyForm&) const = default;
};

class CTabProxyRules {
 public:
  // The page's reset: the nine texts emptied, 1495 unchecked, "Socks V5"
  // and "direct" checked; the Windows check boxes keep their states.
  static void Reset(CTabProxyForm& form);

  // The form from the terminal's configuration (the page is editable): the
  // mode of a Linux terminal, the check boxes of the others. Fields the
  // terminal's kind does not read keep their values.
  static void Load(CTabProxyForm& form, const CConfigurationTerminal& terminal);

  // What a store did: the variables written (names only), the server texts
  // with a bad port (kept as stored) and whether the terminal's
  // proxy-changed flag was set.
  using StoreResult = CTabStoreResult;
  // Writes the form into the terminal's configuration (the page was
  // changed). Only values of `current` that differ from what is stored are
  // written, so an untouched value keeps its stored text (`loaded` is not
  // needed). The proxy-changed flag of the terminal is set when a server
  // text, the no-proxy list, the user, the password, the SOCKS version, the
  // script address or (Linux) the mode differs from what is stored; it is
  // never cleared here.
  static StoreResult Store(CConfigurationTerminal& terminal, const CTabProxyForm& loaded, const CTabProxyForm& current);

  // A proxy server text's port: "host", "host:port", "[v6]:port",
  // "scheme://user@host:port/" all pass while a port, when given, is a
  // number from 1 to 65535; "host:abc", "host:0" or "host:" do not. An
  // empty text passes.
  static bool IsProxyPortValid(const std::string& text);
  // The first server text of the form (HTTP, SSL, FTP, Gopher, SOCKS) whose
  // port is not valid, with its control: a message that names it, or "".
  // Only the texts the page shows for the terminal are checked: a Windows
  // terminal's hidden Gopher text is sent only as a copy of the HTTP one.
  static std::string CheckPorts(const CTabProxyForm& form, int* controlId = nullptr, bool linuxTerminal = true);

  // Text change of the HTTP edit: with 1495 checked, the HTTP text goes into
  // the SSL, FTP, SOCKS and Gopher texts.
  static void OnHttpChanged(CTabProxyForm& form);
  // Click on 1495 (form.sameForAll already holds the new state): when it is
  // now unchecked the SSL, FTP, SOCKS and Gopher texts are emptied; then as
  // a change of the HTTP text.
  static void OnSameForAllClicked(CTabProxyForm& form);

  // The controls shown for the kind of terminal, in the page's order; the
  // others of the same list are hidden.
  static const std::vector<int>& PageControls();
  static bool IsShown(int controlId, bool linuxTerminal);
  // The enabling that the page's EnableControls sets: {control, enabled}.
  // Controls not listed keep the state the load gave them.
  static std::vector<std::pair<int, bool>> Enabling(const CTabProxyForm& form, bool linuxTerminal, bool editable);

  // Caption rows of the dialog: {control id, label id, no colon}.
  static const std::vector<DialogItemLabel>& CaptionRows();
};
