/*
 * Turns the printer and print-server settings of a terminal's configuration into a form the page
 * can edit, and writes the changed parts back. Load fills the form, the page's rows travel through
 * RowTexts and FromRowTexts, and Store compares the loaded form with the current one to decide
 * what to write. A printer's type is not stored: TypeOf derives it from the printer's texts, and
 * icons, redirect entries and the printcap setting follow from it. For editing one printer, Open
 * spreads its texts over the dialog state, IsEnabled and OkEnabled steer the controls, and Apply
 * builds the texts again for the chosen type.
 */
#include "console/ui/rules/tabprintingrules.h"

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/numberedkeys.h"
#include "console/ui/rules/valuecombos.h"

namespace {

constexpr char kDedudad[] = "dedudad";
constexpr char kZudaded[] = "zudaded";
// The listen port text of a printer without one. Apply writes it for types 9 and 10, and TypeOf
// compares it without regard to case.
constexpr char kNoListenPort[] = "[None]";

// The printer's keys after port and destination, in the order a store
// writes them (each only when not empty).
struct PrinterKey {
  // The printer's number is appended to this to form the variable name, so "filter" becomes
  // "filter0" for the first row.
  const char* prefix;
  std::string CPrinter::*member;
};
// Load and Store both walk this table, so a text added here is read and written without further
// code. Port and destination stay out because Store writes them even when empty.
constexpr PrinterKey kOptionalKeys[] = {
    {"filter", &CPrinter::filter},
    {"lpname", &CPrinter::name},
    {"devname", &CPrinter::deviceName},
    {"ibmmfrtypmdl", &CPrinter::ibmModel},
    {"AS400", &CPrinter::as400Host},
    {"driver", &CPrinter::driver},
    {"server", &CPrinter::server},
    {"printer", &CPrinter::printer},
    {"user", &CPrinter::user},
    {"password", &CPrinter::password},
    {"qelprintshost", &CPrinter::printServerHost},
    {"dedudadidentifier", &CPrinter::identifier},
};

// Columns 1 to 14 of the list.
constexpr std::string CPrinter::*kColumns[] = {&CPrinter::port,
                                               &CPrinter::destination,
                                               &CPrinter::filter,
                                               &CPrinter::name,
                                               &CPrinter::as400Host,
                                               &CPrinter::deviceName,
                                               &CPrinter::ibmModel,
                                               &CPrinter::driver,
                                               &CPrinter::server,
                                               &CPrinter::printer,
                                               &CPrinter::user,
                                               &CPrinter::password,
                                               &CPrinter::printServerHost,
                                               &CPrinter::identifier};

// Without a colon, find gives npos and substr returns the whole text, so "host1" stays "host1" and
// "host1:9100" gives "host1".
std::string HostPart(const std::string& destination) { return destination.substr(0, destination.find(':')); }

std::string AfterColon(const std::string& destination) {
  // Only the first colon splits: "a:b:c" gives "b:c". The npos test is needed because npos + 1
  // wraps to 0, which would return the whole text instead of an empty one.
  const size_t colon = destination.find(':');
  return colon == std::string::npos ? std::string() : destination.substr(colon + 1);
}

}  // namespace

// The result is only a selector, 0 or 1, handed on to DeduceType. Store takes it from the
// terminal's model, so a caller of TypeOf or RedirectEntries must use the same model's value to
// get the same types.
int CTabPrintingRules::DeviceNaming(unsigned modelId) {
  return modelId == 1 || modelId == 3 || modelId == 4 || modelId == 5 ? 1 : 0;
}

// Since the type exists only as a deduction from these texts, the destinations and the port marker
// that Apply writes have to stay in step with what DeduceType recognises.
int CTabPrintingRules::TypeOf(const CPrinter& p, int naming) {
  return CComboBoxPrinterTypeRules::DeduceType(cstr::EqualsNoCase(p.port, kNoListenPort), p.destination, p.name,
                                               p.deviceName, p.ibmModel, naming, p.driver);
}

// Open uses this to decide which edit receives the printer's name, and EditFilterFor to decide
// whether that edit is filtered. The printcap test in Store covers only types 4 and 8, so it
// cannot be replaced by this one.
bool CTabPrintingRules::IsIcaType(int type) { return type == 4 || type == 8 || type == 9 || type == 10; }

void CTabPrintingRules::Reset(CTabPrintingForm& form) { form = CTabPrintingForm(); }

void CTabPrintingRules::Load(CTabPrintingForm& form, const CConfigurationTerminal& object) {
  form = CTabPrintingForm();
  // Rows come from the "port" variables found, so gaps in the numbering are no obstacle: "port1"
  // and "port4" give two rows. They keep their stored numbers until a change of the printers makes
  // Store write them as 0 and 1.
  for (const CNumberedKey& key : FindNumberedKeys(object.GetConfigTree().FindNamespace(kDedudad), "port", false)) {
    const std::string n = std::to_string(key.number);
    // Builds the sibling key from the same number, for example "dest" and "4" for the row of
    // "port4".
    auto value = [&](const char* prefix) { return GetConfigValue(object, kDedudad, prefix + n, 0); };
    CPrinter p;
    p.port = GetConfigValue(object, kDedudad, key.name, 0);
    // A printer exists only through its port text; with an empty one its other keys are ignored.
    if (p.port.empty()) continue;
    p.destination = value("dest");
    for (const PrinterKey& k : kOptionalKeys) p.*k.member = value(k.prefix);
    form.printers.push_back(std::move(p));
  }
  // These texts lose their quotes on loading, while the printer texts above keep theirs until Open
  // removes them.
  auto text = [&](const char* variable) { return UnquoteValue(GetConfigValue(object, kZudaded, variable, 0)); };
  form.serviceEnabled = cstr::EqualsNoCase(GetConfigValue(object, kZudaded, "enabled", 0), "true");
  form.port = text("port");
  // The default goes into the form only. Loaded and current form both hold it, so Store does not
  // write "port" until the administrator changes it; the interval's default of "15" works the same
  // way.
  if (form.port.empty()) form.port = "4558";
  form.servers = text("qpserver");
  form.identifier = text("qpident");
  form.interval = text("qpinterval");
  if (form.interval.empty()) form.interval = "15";
}

CTabPrintingRules::StoreResult CTabPrintingRules::Store(CConfigurationTerminal& object, const CTabPrintingForm& loaded,
                                                        const CTabPrintingForm& current) {
  StoreResult result;
  auto* linuxTerminal = dynamic_cast<CConfigurationTerminalLinux*>(&object);
  if (linuxTerminal == nullptr) return result;
  CConfigurationTerminalLinux& terminal = *linuxTerminal;
  const int naming = DeviceNaming(terminal.m_modelId);
  // The comparison covers every text and the row order, so moving a row rewrites the whole
  // namespace. So can confirming the dialog without an edit, because Open drops quotes that the
  // loaded row still has.
  if (current.printers != loaded.printers) {
    CConfigTreeItem& tree = terminal.GetConfigTree();
    // Clearing first removes keys that the loop below would not overwrite. Going from three
    // printers to two would otherwise leave "port2" behind, and an emptied filter would keep its
    // old value, since empty optional texts are skipped.
    if (tree.FindNamespace(kDedudad) != nullptr) tree.ClearNamespace(kDedudad);
    bool printcap = false;
    int number = 0;
    for (const CPrinter& p : current.printers) {
      const std::string n = std::to_string(number++);
      SetConfigValue(terminal, kDedudad, "port" + n, ToConfigValue(p.port));
      SetConfigValue(terminal, kDedudad, "dest" + n, ToConfigValue(p.destination));
      for (const PrinterKey& k : kOptionalKeys) {
        const std::string& text = p.*k.member;
        if (!text.empty()) SetConfigValue(terminal, kDedudad, k.prefix + n, ToConfigValue(text));
      }
      const int type = TypeOf(p, naming);
      // One printer of type 4 or 8 is enough to turn the setting on for the terminal.
      printcap = printcap || type == 4 || type == 8;
    }
    result.written.emplace_back(kDedudad);
    if (printcap) {
      SetConfigValue(terminal, "ica/client", "UsePrintcap", "True");
    } else {
      // With no such printer left the variable is removed rather than set to false. It is reported
      // as written in either case.
      terminal.RemoveConfigValue("ica/client", "UsePrintcap");
    }
    result.written.emplace_back("ica/client/UsePrintcap");
    // Only a change of the printers asks for this restart; the print-server keys written below do
    // not.
    terminal.m_restartDedudad = 1;
    result.printDaemonRestart = true;
  }
  // Each key is handled by itself, so changing the interval leaves a stored port untouched. Unlike
  // a printer's optional texts, a text that was emptied is still written.
  auto write = [&](bool changed, const char* variable, const std::string& value) {
    if (!changed) return;
    SetConfigValue(terminal, kZudaded, variable, ToConfigValue(value));
    result.written.push_back(std::string(kZudaded) + "/" + variable);
  };
  write(current.serviceEnabled != loaded.serviceEnabled, "enabled", current.serviceEnabled ? "true" : "false");
  write(current.port != loaded.port, "port", current.port);
  write(current.servers != loaded.servers, "qpserver", current.servers);
  write(current.identifier != loaded.identifier, "qpident", current.identifier);
  write(current.interval != loaded.interval, "qpinterval", current.interval);
  return result;
}

const std::vector<CTabPrintingRules::Column>& CTabPrintingRules::Columns() {
  // Column 0 is the type, so entry i + 1 here belongs to entry i of kColumns and both orders must
  // change together. The entry of width 0 is column 12, the password, which is kept in the row but
  // not shown.
  static const std::vector<Column> columns = {
      {270, 90},  {271, 70},  {272, 120}, {273, 150}, {274, 80}, {275, 80}, {276, 80}, {277, 80},
      {278, 150}, {279, 150}, {280, 150}, {281, 80},  {282, 0},  {283, 80}, {284, 80},
  };
  return columns;
}

std::vector<std::string> CTabPrintingRules::RowTexts(const CPrinter& printer) {
  std::vector<std::string> texts;
  for (auto member : kColumns) texts.push_back(printer.*member);
  return texts;
}

// The inverse of RowTexts, taking the texts without the type column. Missing texts stay empty and
// surplus ones are ignored.
CPrinter CTabPrintingRules::FromRowTexts(const std::vector<std::string>& texts) {
  CPrinter p;
  for (size_t i = 0; i < std::size(kColumns) && i < texts.size(); ++i) p.*kColumns[i] = texts[i];
  return p;
}

// The result indexes ImageIcons, so the two must be changed together: type 8 gives index 3, which
// is icon 168. Types without a case of their own, such as 1 and 7, share index 0.
int CTabPrintingRules::TypeImage(int type) {
  switch (type) {
    case 2: return 1;
    case 3: return 2;
    case 4:
    case 8:
    case 9:
    case 10: return 3;
    case 5: return 4;
    case 6: return 5;
    default: return 0;
  }
}

const std::vector<int>& CTabPrintingRules::ImageIcons() {
  static const std::vector<int> icons = {170, 169, 171, 168, 167, 201, 171};
  return icons;
}

CStringArray CTabPrintingRules::ListenPorts(const CPrinters& printers) {
  CStringArray ports;
  for (const CPrinter& p : printers) ports.push_back(p.port);
  return ports;
}

// Entries follow the order of the rows, as in ListenPorts, so the same index means the same
// printer in both lists.
CStringArray CTabPrintingRules::RedirectEntries(const CPrinters& printers, int naming) {
  CStringArray entries;
  for (const CPrinter& p : printers)
    entries.push_back(
        CComboBoxRedirectedRules::FormatEntry(p.port, CComboBoxPrinterTypeRules::TypeToLabel(TypeOf(p, naming))));
  return entries;
}

std::vector<std::pair<int, bool>> CTabPrintingRules::Enabling(bool serviceEnabled, int selectedPrinters,
                                                              bool editable) {
  std::vector<std::pair<int, bool>> out = {
      {IDC_PRINTING_ADD, editable},
      {IDC_PRINTING_DELETE, editable && selectedPrinters == 1},
      {IDC_PRINTING_EDIT, editable && selectedPrinters == 1},
      {IDC_PRINTING_ENABLED, editable},
  };
  // The print-server fields and their labels need the service switched on as well as an editable
  // page. The check box itself depends only on the latter, so the service can be switched on
  // again.
  for (int id : {IDC_PRINTING_PORT, IDC_PRINTING_PORT_LABEL, IDC_PRINTING_SERVERS_LABEL, IDC_PRINTING_SERVERS,
                 IDC_PRINTING_IDENT_LABEL, IDC_PRINTING_IDENT, IDC_PRINTING_INTERVAL_LABEL, IDC_PRINTING_INTERVAL})
    out.emplace_back(id, editable && serviceEnabled);
  return out;
}

const std::vector<DialogItemLabel>& CTabPrintingRules::CaptionRows() {
  static const std::vector<DialogItemLabel> rows = {
      {IDC_PRINTING_GROUP, 252, 0},         {IDC_PRINTING_ADD, 253, 0},         {IDC_PRINTING_DELETE, 254, 0},
      {IDC_PRINTING_EDIT, 255, 0},          {IDC_PRINTING_ENABLED, 256, 0},     {IDC_PRINTING_PORT_LABEL, 257, 0},
      {IDC_PRINTING_SERVERS_LABEL, 258, 0}, {IDC_PRINTING_IDENT_LABEL, 259, 0}, {IDC_PRINTING_INTERVAL_LABEL, 260, 0},
  };
  return rows;
}

CDialogMessage CTabPrintingRules::DeleteQuestion(WORD language) {
  CDialogMessage m;
  m.text = GetLabelText(language, 0, 46);
  m.caption = GetLabelText(language, 0, 122);
  m.icon = CDialogMessage::Question;
  m.buttons = CDialogMessage::YesNo;
  m.noByDefault = true;
  return m;
}

EditFilter CTabPrintingRules::HostFilter() {
  EditFilter filter;
  filter.kind = EditFilterKind::URLChars;
  return filter;
}

EditFilter CTabPrintingRules::DigitsFilter() {
  EditFilter filter;
  filter.kind = EditFilterKind::Digits;
  return filter;
}

// ---- the printer properties dialog ----

bool CPrinterPropertiesRules::IsEnabled(int id, int type) {
  auto in = [type](std::initializer_list<int> types) {
    for (int t : types)
      if (t == type) return true;
    return false;
  };
  // The groups match the texts Apply takes for each type. The host edit serves type 6 too, where
  // it holds the AS400 host and not part of the destination. Controls not listed stay enabled for
  // every type.
  switch (id) {
    case IDC_PRINTER_LISTEN_PORT: return !in({9, 10});
    case IDC_PRINTER_LOCAL: return in({1, 4});
    case IDC_PRINTER_REDIRECT: return in({2, 6, 8});
    case IDC_PRINTER_HOST: return in({3, 6, 7, 10});
    case IDC_PRINTER_PORT: return in({3, 7, 10});
    case IDC_PRINTER_ICA_NAME:
    case IDC_PRINTER_DRIVER: return in({4, 8, 9, 10});
    case IDC_PRINTER_AS400_NAME:
    case IDC_PRINTER_DEVICE_NAME:
    case IDC_PRINTER_IBM: return type == 6;
    case IDC_PRINTER_SERVER:
    case IDC_PRINTER_PRINTER:
    case IDC_PRINTER_USER:
    case IDC_PRINTER_PASSWORD: return in({5, 9});
    case IDC_PRINTER_FILTER: return in({1, 2, 3});
    default: return true;
  }
}

// Types 8, 9 and 10 combine two conditions: type 10 with host and port filled but no driver fails
// on the ICA part. User and password are not required for the Windows printers of types 5 and 9.
bool CPrinterPropertiesRules::OkEnabled(const CPrinterDialogState& s) {
  const bool network = !s.host.empty() && !s.portNumber.empty();
  const bool ica = !s.icaName.empty() && !s.driver.empty();
  const bool windows = !s.server.empty() && !s.printer.empty();
  switch (s.type) {
    case 1: return true;
    case 2: return s.targetSelected;
    case 3:
    case 7: return network;
    case 4: return ica;
    case 5: return windows;
    case 6: return !s.as400Name.empty() && !s.deviceName.empty() && !s.ibmModel.empty();
    case 8: return ica && s.targetSelected;
    case 9: return ica && windows;
    case 10: return ica && network;
    default: return false;
  }
}

// Does not set redirectPort or targetSelected. The caller has to fill them from the entry that
// redirectKey selects, or OkEnabled refuses types 2 and 8 and Apply builds a destination without a
// port.
CPrinterDialogState CPrinterPropertiesRules::Open(const CPrinter& p, int type, std::string* redirectKey) {
  CPrinterDialogState s;
  s.type = type;
  s.listenPort = p.port;
  s.identifier = p.identifier;
  s.printServerHost = p.printServerHost;
  switch (type) {
    case 1:
    case 4: s.localDevice = p.destination; break;
    case 3:
    case 10:
      s.host = HostPart(p.destination);
      s.portNumber = AfterColon(p.destination);
      break;
    default: break;
  }
  // Apply writes "localhost:9101" for a redirect to listen port 9101, and the key taken back from
  // it is "9101". Other types get an empty key, so no earlier value lingers; a null pointer is
  // accepted.
  if (redirectKey != nullptr)
    *redirectKey = type == 2 || type == 6 || type == 8 ? AfterColon(p.destination) : std::string();
  // For type 6 the destination holds the redirect, so the host comes from its own text.
  if (type == 6) s.host = p.as400Host;
  s.filter = UnquoteValue(p.filter);
  (CTabPrintingRules::IsIcaType(type) ? s.icaName : s.as400Name) = UnquoteValue(p.name);
  s.driver = UnquoteValue(p.driver);
  s.deviceName = UnquoteValue(p.deviceName);
  s.ibmModel = UnquoteValue(p.ibmModel);
  s.server = UnquoteValue(p.server);
  s.printer = UnquoteValue(p.printer);
  s.user = UnquoteValue(p.user);
  s.password = UnquoteValue(p.password);
  return s;
}

// Starts from an empty printer and copies only what the type uses, so texts typed for a previously
// chosen type do not reach the configuration. Listen port, identifier and print-server host are
// taken first, whatever the type.
CPrinter CPrinterPropertiesRules::Apply(const CPrinterDialogState& s) {
  CPrinter p;
  p.port = s.listenPort;
  p.identifier = s.identifier;
  p.printServerHost = s.printServerHost;
  const std::string network = s.host + ":" + s.portNumber;
  const std::string redirected = "localhost:" + s.redirectPort;
  // Used by types 1, 2, 3, 6 and 7; the other types end with an empty filter.
  auto keepFilter = [&] { p.filter = s.filter; };
  auto keepIca = [&] {
    p.name = s.icaName;
    p.driver = s.driver;
  };
  auto keepWindows = [&] {
    p.server = s.server;
    p.printer = s.printer;
    p.user = s.user;
    p.password = s.password;
  };
  switch (s.type) {
    case 1:
      p.destination = s.localDevice;
      keepFilter();
      break;
    case 2:
      p.destination = redirected;
      keepFilter();
      break;
    case 3:
    case 7:
      p.destination = network;
      keepFilter();
      break;
    case 4:
      p.destination = s.localDevice;
      keepIca();
      break;
    case 5:
      p.destination = "samba";
      keepWindows();
      break;
    case 6:
      p.destination = redirected;
      p.as400Host = s.host;
      p.name = s.as400Name;
      p.deviceName = s.deviceName;
      p.ibmModel = s.ibmModel;
      keepFilter();
      break;
    case 8:
      p.destination = redirected;
      keepIca();
      break;
    case 9:
      p.destination = "samba";
      // Replaces the listen port copied above, whatever the dialog held. Type 5 has the same
      // "samba" destination but keeps its port; types 3 and 10 differ in the same way.
      p.port = kNoListenPort;
      keepIca();
      keepWindows();
      break;
    case 10:
      p.destination = network;
      p.port = kNoListenPort;
      keepIca();
      break;
    default: break;
  }
  return p;
}

const std::vector<DialogItemLabel>& CPrinterPropertiesRules::CaptionRows() {
  // Ids 1 and 2 are the dialog's standard OK and Cancel buttons. Label 435 appears twice because
  // the ICA name and the AS400 name share one caption.
  static const std::vector<DialogItemLabel> rows = {
      {1, 238, 0},
      {2, 239, 0},
      {IDC_PRINTER_LISTEN_PORT_LABEL, 408, 0},
      {IDC_PRINTER_TYPE_LABEL, 409, 0},
      {IDC_PRINTER_FILTER_LABEL, 429, 0},
      {IDC_PRINTER_LOCAL_GROUP, 426, 0},
      {IDC_PRINTER_REDIRECT_GROUP, 427, 0},
      {IDC_PRINTER_NETWORK_GROUP, 428, 0},
      {IDC_PRINTER_HOST_LABEL, 432, 0},
      {IDC_PRINTER_PORT_LABEL, 433, 0},
      {IDC_PRINTER_ICA_GROUP, 434, 0},
      {IDC_PRINTER_ICA_NAME_LABEL, 435, 0},
      {IDC_PRINTER_DRIVER_LABEL, 436, 0},
      {IDC_PRINTER_AS400_GROUP, 438, 0},
      {IDC_PRINTER_AS400_NAME_LABEL, 435, 0},
      {IDC_PRINTER_DEVICE_NAME_LABEL, 437, 0},
      {IDC_PRINTER_IBM_LABEL, 439, 0},
      {IDC_PRINTER_WINDOWS_GROUP, 440, 0},
      {IDC_PRINTER_SERVER_LABEL, 441, 0},
      {IDC_PRINTER_PRINTER_LABEL, 444, 0},
      {IDC_PRINTER_USER_LABEL, 445, 0},
      {IDC_PRINTER_PASSWORD_LABEL, 446, 0},
      {IDC_PRINTER_DAEMON_GROUP, 447, 0},
      {IDC_PRINTER_IDENT_LABEL, 448, 0},
      {IDC_PRINTER_QPS_HOST_LABEL, 449, 0},
  };
  return rows;
}

// The type matters only for the ICA name edit, so its filter has to be asked for again when the
// type changes. When the result is false, the filter passed in is left as it was.
bool CPrinterPropertiesRules::EditFilterFor(int controlId, int type, EditFilter* filter) {
  switch (controlId) {
    case IDC_PRINTER_HOST:
    case IDC_PRINTER_SERVER:
    case IDC_PRINTER_QPS_HOST: *filter = CTabPrintingRules::HostFilter(); return true;
    case IDC_PRINTER_PORT: *filter = CTabPrintingRules::DigitsFilter(); return true;
    case IDC_PRINTER_ICA_NAME:
      if (!CTabPrintingRules::IsIcaType(type)) return false;
      *filter = EditFilter();
      filter->kind = EditFilterKind::NoSpaces;
      return true;
    default: return false;
  }
}
