// The Security page of a Linux terminal without its window: the Citrix
// certificate lists ("ica"), the Java key store ("java"), the QelKey
// configuration file and commands ("qelkey") and the SSOX client ("ssox").
// What the controls show for a configuration, what a store writes back,
// the enabling, the captions, and the names and paths the page's file
// buttons use. GUI-free, tested without a display; the page
// (console/ui/tabs/tabcertificates.h) puts a CTabCertificatesForm on its
// controls and reads it back.
//
// A store writes a value only when the controls bound to it changed since
// the load, so a value the page cannot show as stored (a third SSOX server,
// an unknown colour text, a quoted port) stays as it is.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commonlib/labeltext.h"
#include "commonlib/stringlist.h"
#include "console/ui/rules/tabstoreresult.h"

class CConfigurationTerminal;
class CConfigurationTerminalLinux;

// Dialog 204 and its controls.
enum TabCertificatesId {
  IDD_TAB_CERTIFICATES = 204,
  IDC_CERTS_COLOR_LABEL = 1295,
  IDC_CERTS_COLOR = 1386,
  IDC_CERTS_CA_LIST = 1418,
  IDC_CERTS_CA_ADD = 1419,
  IDC_CERTS_CA_DELETE = 1420,
  IDC_CERTS_SITES_LIST = 1421,
  IDC_CERTS_SITES_ADD = 1422,
  IDC_CERTS_SITES_DELETE = 1423,
  IDC_CERTS_CA_LABEL = 1526,
  IDC_CERTS_SITES_LABEL = 1527,
  IDC_CERTS_INT_LABEL = 1578,
  IDC_CERTS_INT_LIST = 1579,
  IDC_CERTS_INT_ADD = 1580,
  IDC_CERTS_INT_DELETE = 1581,
  IDC_CERTS_KEYSTORE_LABEL = 1600,
  IDC_CERTS_KEYSTORE = 1601,
  IDC_CERTS_KEYSTORE_BROWSE = 1602,
  IDC_CERTS_KEYSTORE_REMOVE = 1603,
  IDC_CERTS_QELKEY_BROWSE = 1605,
  IDC_CERTS_QELKEY_REMOVE = 1606,
  IDC_CERTS_SSOX_GROUP = 1631,
  IDC_CERTS_SERVER1_LABEL = 1632,
  IDC_CERTS_SERVER1 = 1633,
  IDC_CERTS_PORT_LABEL = 1634,
  IDC_CERTS_PORT = 1635,
  IDC_CERTS_DOMAINS_LABEL = 1636,
  IDC_CERTS_DOMAINS = 1637,
  IDC_CERTS_SERVER2_LABEL = 1638,
  IDC_CERTS_SERVER2 = 1639,
  IDC_CERTS_APPNAME = 1642,
  IDC_CERTS_DISABLE_LOGPWD = 1646,
  IDC_CERTS_ACTION_LABEL = 1648,
  IDC_CERTS_ACTION_SELFSERVICE = 1649,
  IDC_CERTS_ACTION_APPDESKTOP = 1650,
  IDC_CERTS_APPNAME_LABEL = 1651,
  IDC_CERTS_COLOR_NONE = 1652,
  IDC_CERTS_QELKEY_FILE_LABEL = 1685,
  IDC_CERTS_QELKEY_INSERT_LABEL = 1686,
  IDC_CERTS_QELKEY_REMOVECMD_LABEL = 1687,
  IDC_CERTS_QELKEY_INSERT = 1688,
  IDC_CERTS_QELKEY_FILE = 1689,
  IDC_CERTS_QELKEY_REMOVECMD = 1690,
  IDC_CERTS_QELKEY_GROUP = 1770,
};

// Labels the page shows beyond its captions.
enum TabCertificatesLabel {
  kLabelCertificateExists = 219,
  kLabelRemoveCertificates = 220,
  kLabelDepositFailed = 218,
  kLabelSendToApply = 223,
  kLabelBadCertificateName = 1091,
  kLabelRemoveSiteExceptions = 1092,
};

// The two certificate kinds: the folder below "/config/cert" on terminals
// that keep one per kind.
inline constexpr char kCertKindCA[] = "cacerts";
inline constexpr char kCertKindIntermediate[] = "intcerts";

// The side files of the page on a Linux terminal.
inline constexpr char kSiteExceptionsTerminalPath[] = "/config/cert/java/exception.sites";
inline constexpr char kQelKeyConfTerminalPath[] = "/config/trevalo/qelkey/qelkey-nm-host.json";
inline constexpr char kQelKeyConfFileName[] = "qelkey-nm-host.json";
// The QelKey browser extension's native-messaging host name: its manifest
// is "<name>.json" in the browsers' host folders.
inline constexpr char kQelKeyHostName[] = "net.trevalo.qelkey";

// A colour as the swatch keeps it: 0x00BBGGRR.
using CertsColorRef = std::uint32_t;

// What the controls hold.
struct CTabCertificatesForm {
  CStringArray caCertificates;   // 1418
  CStringArray intCertificates;  // 1579
  CStringArray siteExceptions;   // 1421
  std::string keyStore;          // 1601
  std::string qelKeyFile;        // 1689
  std::string onInsert;          // 1688
  std::string onRemove;          // 1690
  std::string server1;           // 1633
  std::string server2;           // 1639
  std::string port;              // 1635
  std::string domains;           // 1637
  std::string appName;           // 1642
  bool disableLogPwd = true;     // 1646
  bool appDesktop = false;       // 1650 checked, else 1649
  bool noColor = true;           // 1652
  CertsColorRef color = 0;       // 1386

  bool operator==(const CTabCertificatesForm&) const = default;
};

// The rows selected in the three lists (the delete buttons follow them).
struct CTabCertificatesSelection {
  bool ca = false;
  bool intermediate = false;
  bool site = false;
};

class CTabCertificatesRules {
 public:
  // The page's reset: every list, edit, check box and the colour cleared.
  static void Reset(CTabCertificatesForm& form);

  // The form from the terminal's configuration (an editable load); the
  // intermediate list only on terminals with a folder per kind (the newer
  // generations). The site exceptions come from their mirror file
  // (ReadSiteExceptions).
  static void Load(CTabCertificatesForm& form, const CConfigurationTerminal& terminal);

  // What a store did: the "namespace/variable" names written, in order;
  // a port that is no port is refused (the stored value stays). The site
  // exceptions file is the page's to write (it is a mirror file): the
  // result says whether it changed.
  using StoreResult = CTabStoreResult;
  // Writes the values whose controls differ between `loaded` (what the
  // load showed) and `current`.
  static StoreResult Store(CConfigurationTerminal& terminal, const CTabCertificatesForm& loaded,
                           const CTabCertificatesForm& current);

  // The SSOX port the page cannot send (a number from 1 to 65535, never
  // empty): the message, with its control, or "".
  static std::string CheckPorts(const CTabCertificatesForm& form, int* controlId = nullptr);

  // The enabling EnableControls sets: {control, enabled}, each ANDed with
  // the editable flag.
  static std::vector<std::pair<int, bool>> Enabling(const CTabCertificatesForm& form,
                                                    const CTabCertificatesSelection& selection, bool editable);
  // The intermediate list's controls, shown on terminals with a folder per
  // kind only; and the eight certificate controls.
  static const std::vector<int>& IntermediateControls();
  static const std::vector<int>& CertificateControls();

  // Caption rows of the dialog: {control id, label id, no colon}; the CA
  // list's caption is its own (CaCaptionLabel).
  static const std::vector<DialogItemLabel>& CaptionRows();
  static int CaCaptionLabel(bool perKindFolders) { return perKindFolders ? 757 : 756; }

  // ---- certificates ----
  // The name a chosen file is kept and sent under: its file name with every
  // blank written "_". False when that is not a bare name of letters,
  // digits, '.', '_', '+' and '-' (not starting with '-' or '.'): such a
  // file is refused before anything is copied.
  static bool MakeCertificateName(const std::string& chosenPath, std::string& name);
  // The removal list of the next send: names (checked: a name that is not a
  // certificate name is left out and returned in `refused`) with their kind,
  // each once.
  static void RecordRemovals(CConfigurationTerminalLinux& terminal, const CStringArray& names, const std::string& kind,
                             CStringArray* refused = nullptr);
  // A name added back is no longer removed by the next send.
  static void DropRemoval(CConfigurationTerminalLinux& terminal, const std::string& name, const std::string& kind);
  // Whether the name (compared with case) is in the list.
  static bool Contains(const CStringArray& list, const std::string& name);

  // ---- values ----
  // The words of a certificate list, every one of them.
  static CStringArray SplitList(const std::string& value);
  static std::string JoinList(const CStringArray& names);
  // "ssox"/"server": unquoted, split at ','; the first two items.
  static void SplitServers(const std::string& value, std::string& first, std::string& second);
  static std::string JoinServers(const std::string& first, const std::string& second);
  // "ssox"/"backgroundcolor": empty or "none" is no colour (black); "#RRGGBB"
  // (hexadecimal, either case) a colour; anything else shows no colour
  // unchecked on black (and is kept, unless the colour is edited).
  static void ParseColor(const std::string& value, bool& none, CertsColorRef& color);
  static std::string FormatColor(bool none, CertsColorRef color);

  // ---- files ----
  // The lines of a site exceptions file (CR LF or LF), every one whole; an
  // empty list when the path is empty or the file does not open.
  static CStringArray ReadSiteExceptions(const std::string& path);
  // Where the QelKey host manifest is looked for on this machine, in order:
  // the user's Chrome and Chromium host folders, then the system's.
  static std::vector<std::string> QelKeyHostFolders();
  // The QelKey configuration file next to the first host manifest found in
  // the folders ("<folder of the manifest's real path>/qelkey-nm-host.json");
  // empty when no manifest is found.
  static std::string FindQelKeyHostConfigFile(const std::vector<std::string>& folders);
};
