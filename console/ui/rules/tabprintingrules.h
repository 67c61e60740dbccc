// The Printing page of a Linux terminal and its printer properties dialog
// without their windows: the printers of the print daemon (variables
// "<key><n>" of namespace "dedudad", numbered from 0), the print-server
// client ("zudaded"), "ica/client"/"UsePrintcap", the type a printer's
// texts give, and the dialog's enabling, OK rule and the transform of the
// fourteen printer texts on OK. GUI-free, tested without a display.
//
// Every numbered printer is read, whatever its number and however many
// there are; a store that rewrites the printers numbers them 0, 1, 2 ... in
// list order. A store writes a key only when its control changed since the
// load. Printer passwords are kept as the terminal reads them (plain text)
// and never logged.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "commonlib/labeltext.h"
#include "commonlib/stringlist.h"
#include "console/ui/rules/dialogmessage.h"
#include "console/ui/rules/editfilters.h"
#include "console/ui/rules/tabstoreresult.h"

class CConfigurationObject;
class CConfigurationTerminal;
class CConfigurationTerminalLinux;

// Dialog 133 and its controls.
enum TabPrintingId {
  IDD_TAB_PRINTING = 133,
  IDC_PRINTING_LIST = 1149,
  IDC_PRINTING_ADD = 1151,
  IDC_PRINTING_DELETE = 1153,
  IDC_PRINTING_EDIT = 1156,
  IDC_PRINTING_GROUP = 1248,
  IDC_PRINTING_PORT = 1543,
  IDC_PRINTING_PORT_LABEL = 1544,
  IDC_PRINTING_SERVERS_LABEL = 1545,
  IDC_PRINTING_SERVERS = 1546,
  IDC_PRINTING_IDENT_LABEL = 1547,
  IDC_PRINTING_IDENT = 1548,
  IDC_PRINTING_INTERVAL_LABEL = 1549,
  IDC_PRINTING_INTERVAL = 1550,
  IDC_PRINTING_ENABLED = 1551,
};

// One printer: the fourteen texts, as stored (quotes kept).
struct CPrinter {
  std::string port, destination, filter, name, as400Host, deviceName, ibmModel, driver, server, printer, user, password,
      printServerHost, identifier;
  bool operator==(const CPrinter&) const = default;
};
using CPrinters = std::vector<CPrinter>;

// What the page's controls hold.
struct CTabPrintingForm {
  CPrinters printers;           // list 1149
  bool serviceEnabled = false;  // 1551
  std::string port;             // 1543
  std::string servers;          // 1546
  std::string identifier;       // 1548
  std::string interval;         // 1550

  bool operator==(const CTabPrintingForm&) const = default;
};

class CTabPrintingRules {
 public:
  // The local device names of model ids 1, 3, 4 and 5.
  static int DeviceNaming(unsigned modelId);
  // The printer's type (CComboBoxPrinterType::DeduceType on its texts).
  static int TypeOf(const CPrinter& printer, int naming);
  // ICA printers (4, 8, 9, 10) keep their name as ICA name.
  static bool IsIcaType(int type);

  // The page's reset: no printer, the service off, every text empty.
  static void Reset(CTabPrintingForm& form);
  // The form of an editable load.
  static void Load(CTabPrintingForm& form, const CConfigurationTerminal& terminal);
  // What a store did: the "namespace/variable" names written (printers:
  // "dedudad") and whether it set the print-daemon-restart flag.
  using StoreResult = CTabStoreResult;
  // Writes what changed between `loaded` and `current`, with the device
  // naming of the terminal's model. Changed printers clear "dedudad", write
  // the rows numbered from 0 (port and destination always, the other texts
  // when not empty), set or remove "UsePrintcap" and set the
  // print-daemon-restart flag. A terminal other than Linux has no printers:
  // nothing is written.
  static StoreResult Store(CConfigurationTerminal& terminal, const CTabPrintingForm& loaded,
                           const CTabPrintingForm& current);

  // The list's columns: header label and width (0: hidden); column 0 is
  // the type.
  struct Column {
    unsigned label;
    int width;
  };
  static const std::vector<Column>& Columns();
  // The texts of columns 1 to 14, and back.
  static std::vector<std::string> RowTexts(const CPrinter& printer);
  static CPrinter FromRowTexts(const std::vector<std::string>& texts);
  // The index in the list's image list of a type's icon, and the image
  // list's icons in order.
  static int TypeImage(int type);
  static const std::vector<int>& ImageIcons();

  // Listen ports of the rows, and the redirect entries ("%s - %s" of the
  // listen port and the type label).
  static CStringArray ListenPorts(const CPrinters& printers);
  static CStringArray RedirectEntries(const CPrinters& printers, int naming);

  // Which controls are enabled.
  static std::vector<std::pair<int, bool>> Enabling(bool serviceEnabled, int selectedPrinters, bool editable);
  static const std::vector<DialogItemLabel>& CaptionRows();
  // The delete question (label 46, caption 122, No by default).
  static CDialogMessage DeleteQuestion(WORD language);
  // Host-name characters, what the listen port may hold.
  static EditFilter HostFilter();
  static EditFilter DigitsFilter();
};

// ---- the printer properties dialog (146) ----

enum PrinterDlgId {
  IDD_PRINTER_PROPERTIES = 146,
  IDC_PRINTER_TYPE = 1154,
  IDC_PRINTER_LISTEN_PORT = 1157,
  IDC_PRINTER_LOCAL = 1159,
  IDC_PRINTER_REDIRECT = 1160,
  IDC_PRINTER_HOST = 1162,
  IDC_PRINTER_PORT = 1165,
  IDC_PRINTER_FILTER = 1169,
  IDC_PRINTER_ICA_NAME = 1171,
  IDC_PRINTER_DRIVER = 1174,
  IDC_PRINTER_SERVER = 1177,
  IDC_PRINTER_PRINTER = 1181,
  IDC_PRINTER_USER = 1185,
  IDC_PRINTER_PASSWORD = 1189,
  IDC_PRINTER_AS400_NAME = 1195,
  IDC_PRINTER_DEVICE_NAME = 1200,
  IDC_PRINTER_IBM = 1205,
  IDC_PRINTER_LISTEN_PORT_LABEL = 1249,
  IDC_PRINTER_TYPE_LABEL = 1250,
  IDC_PRINTER_FILTER_LABEL = 1251,
  IDC_PRINTER_LOCAL_GROUP = 1252,
  IDC_PRINTER_REDIRECT_GROUP = 1253,
  IDC_PRINTER_NETWORK_GROUP = 1254,
  IDC_PRINTER_HOST_LABEL = 1255,
  IDC_PRINTER_PORT_LABEL = 1256,
  IDC_PRINTER_ICA_GROUP = 1257,
  IDC_PRINTER_DRIVER_LABEL = 1258,
  IDC_PRINTER_WINDOWS_GROUP = 1259,
  IDC_PRINTER_SERVER_LABEL = 1260,
  IDC_PRINTER_PRINTER_LABEL = 1261,
  IDC_PRINTER_USER_LABEL = 1262,
  IDC_PRINTER_PASSWORD_LABEL = 1263,
  IDC_PRINTER_DAEMON_GROUP = 1264,
  IDC_PRINTER_IDENT_LABEL = 1265,
  IDC_PRINTER_QPS_HOST_LABEL = 1266,
  IDC_PRINTER_AS400_GROUP = 1267,
  IDC_PRINTER_DEVICE_NAME_LABEL = 1268,
  IDC_PRINTER_ICA_NAME_LABEL = 1391,
  IDC_PRINTER_AS400_NAME_LABEL = 1392,
  IDC_PRINTER_IBM_LABEL = 1393,
  IDC_PRINTER_IDENT = 1506,
  IDC_PRINTER_QPS_HOST = 1507,
};

// What the dialog's controls hold: the edits, and the choices of the
// combo boxes (the local device and the redirect target's listen port as
// their values; `targetSelected` whether a redirect entry is selected).
struct CPrinterDialogState {
  int type = 1;
  std::string listenPort, filter, localDevice, redirectPort;
  bool targetSelected = false;
  std::string host, portNumber, icaName, driver, as400Name, deviceName, ibmModel, server, printer, user, password,
      identifier, printServerHost;
};

class CPrinterPropertiesRules {
 public:
  // Whether the control is enabled for the type.
  static bool IsEnabled(int controlId, int type);
  // OK needs the type's required texts (never for type 0).
  static bool OkEnabled(const CPrinterDialogState& state);
  // The state the dialog opens with for a printer of the type: the
  // destination split by the type, quotes removed from the texts the
  // dialog edits; `name` is the ICA name (types 4, 8, 9, 10) or the AS400
  // name (the others). `redirectKey` receives the destination's text after
  // its first ":" (types 2, 6 and 8), which selects the redirect entry.
  static CPrinterDialogState Open(const CPrinter& printer, int type, std::string* redirectKey);
  // The fourteen texts of OK, by the chosen type: the destination set,
  // unused texts cleared.
  static CPrinter Apply(const CPrinterDialogState& state);
  static const std::vector<DialogItemLabel>& CaptionRows();
  // The input filter of an edit, by the type; false when it has none.
  static bool EditFilterFor(int controlId, int type, EditFilter* filter);
};
