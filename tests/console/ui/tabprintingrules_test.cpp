/*
 * Checks the rules of the Printing page and of its printer dialog without a window. The page tests
 * read a fixture into a Linux terminal, load a form from it, edit a copy and give both forms to
 * Store, then look at the terminal's text, its variables and its restart flag. TypeOf works out a
 * printer's type number from its texts, and the dialog depends on that number: Open splits a
 * printer into dialog fields for a type, and Apply joins the fields into a printer again.
 */
#include "console/ui/rules/tabprintingrules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/labels/labeltable.h"
#include "tests/console/ui/tabpagefixtures.h"

namespace HARBIX_TEST_FILE {

namespace {

using tabpages_test::MakeTerminal;
using tabpages_test::Replaced;
using tabpages_test::Terminal;

// Loading does not use up the terminal, so a test can call this again after a store to see what a
// newly opened page would show.
CTabPrintingForm Loaded(const Terminal& term) {
  return tabpages_test::LoadedForm<CTabPrintingRules, CTabPrintingForm>(*term.t);
}

TEST(TabPrintingRules, StoringWhatWasLoadedLeavesTheTextByteIdentical) {
  for (const char* fixture : {"linux-os5.tcl", "linux-os6.json"}) {
    SCOPED_TRACE(fixture);
    Terminal term = MakeTerminal(fixture);
    // The fixture must survive reading and writing unchanged before anything is stored. Without
    // this check a difference made by the reader or the writer would look like a fault of Store.
    ASSERT_EQ(term.Text(), term.fixture);
    const CTabPrintingForm loaded = Loaded(term);
    const auto r = CTabPrintingRules::Store(*term.t, loaded, loaded);
    EXPECT_TRUE(r.written.empty());
    EXPECT_EQ(term.Text(), term.fixture);
    EXPECT_EQ(term.t->m_restartDedudad.load(), 0);
  }
}

TEST(TabPrintingRules, PrintersLoadInNumberOrderAsStored) {
  Terminal term = MakeTerminal("linux-os5.tcl");
  const CTabPrintingForm f = Loaded(term);
  ASSERT_EQ(f.printers.size(), 4u);
  EXPECT_EQ(f.printers[0].destination, "/dev/usb/lp1");
  EXPECT_EQ(f.printers[0].filter, "/bin/gunzip -c");
  EXPECT_EQ(f.printers[1].password, "Pr1nt-S3cret");
  EXPECT_EQ(f.printers[2].driver, "HP LaserJet");
  EXPECT_EQ(f.printers[3].identifier, "floor3");
  // 3 is the model MakeTerminal uses by default. The naming matters for local devices: the same
  // /dev/usb/lp2 is type 1 under naming 1 and type 0 under naming 0.
  const int naming = CTabPrintingRules::DeviceNaming(3);
  std::vector<int> types;
  for (const CPrinter& p : f.printers) types.push_back(CTabPrintingRules::TypeOf(p, naming));
  EXPECT_EQ(types, (std::vector<int>{1, 5, 4, 3}));
  EXPECT_TRUE(f.serviceEnabled);  // "TRUE"
  EXPECT_EQ(f.port, "4600");
  EXPECT_EQ(f.servers, "qps1.corp.example");
  EXPECT_EQ(f.identifier, "shop-12");
  EXPECT_EQ(f.interval, "15");  // empty shows the default

  // Numbers past 49 too.
  Terminal many = MakeTerminal("linux-os6.json");
  const CTabPrintingForm g = Loaded(many);
  ASSERT_EQ(g.printers.size(), 4u);
  EXPECT_EQ(g.printers[3].port, "9175");
  EXPECT_EQ(CTabPrintingRules::TypeOf(g.printers[3], 0), 8);
  EXPECT_EQ(g.printers[3].driver, "\"Generic PCL\"");  // as stored, quotes kept
  EXPECT_FALSE(g.serviceEnabled);
  EXPECT_EQ(g.interval, "20");
}

TEST(TabPrintingRules, ChangedPrintersAreRenumberedAndRestartTheDaemon) {
  Terminal term = MakeTerminal("linux-os5.tcl");
  const CTabPrintingForm loaded = Loaded(term);
  // Store needs both states here: the form as loaded and the edited one. The copy keeps the first
  // intact while the list is changed.
  CTabPrintingForm current = loaded;
  current.printers.erase(current.printers.begin() + 1);  // the Windows printer
  const auto r = CTabPrintingRules::Store(*term.t, loaded, current);
  EXPECT_TRUE(r.printDaemonRestart);
  EXPECT_EQ(term.t->m_restartDedudad.load(), 1);
  CStringArray names;
  term.t->GetConfigTree().FindNamespace("dedudad")->GetVariableNames(names);
  // The numbers close up after the removal: the former printers 2 and 3 are now 1 and 2, and no
  // variable of a number 3 is left. A text that is empty gets no variable, so filter appears for
  // printer 0 only.
  EXPECT_EQ(names, (CStringArray{"port0", "dest0", "filter0", "port1", "dest1", "lpname1", "driver1", "port2", "dest2",
                                 "qelprintshost2", "dedudadidentifier2"}));
  EXPECT_EQ(GetConfigValue(*term.t, "dedudad", "driver1", 1), "HP LaserJet");
  // One ICA printer left: the print cap stays on.
  EXPECT_EQ(GetConfigValue(*term.t, "ica/client", "UsePrintcap", 1), "True");
  // Reading the terminal again gives the edited list, so the renumbering lost nothing.
  EXPECT_EQ(Loaded(term).printers, current.printers);

  // Without ICA printers (types 4 and 8) it goes.
  CTabPrintingForm noIca = current;
  // Position 1 holds the ICA printer since the removal above moved it up.
  noIca.printers.erase(noIca.printers.begin() + 1);
  // The list stored last now serves as the loaded form, because that is what the terminal holds at
  // this point. The variable is then removed altogether, not set to a false value.
  CTabPrintingRules::Store(*term.t, current, noIca);
  EXPECT_EQ(term.t->GetConfigTree().FindVariable("ica/client", "UsePrintcap"), nullptr);
}

TEST(TabPrintingRules, PrintServerEditsChangeOnlyTheirKeys) {
  struct Case {
    const char* name;
    std::function<void(CTabPrintingForm&)> edit;
    std::vector<std::string> written;
    std::vector<std::pair<std::string, std::string>> text;
  };
  const std::vector<Case> cases = {
      {"service off",
       [](CTabPrintingForm& f) { f.serviceEnabled = false; },
       {"zudaded/enabled"},
       {{"enabled TRUE", "enabled false"}}},
      {"port", [](CTabPrintingForm& f) { f.port = "4700"; }, {"zudaded/port"}, {{"port 4600", "port 4700"}}},
      {"interval",
       [](CTabPrintingForm& f) { f.interval = "30"; },
       {"zudaded/qpinterval"},
       {{"qpinterval {}", "qpinterval 30"}}},
      {"identifier",
       [](CTabPrintingForm& f) { f.identifier = "shop-13"; },
       {"zudaded/qpident"},
       {{"qpident shop-12", "qpident shop-13"}}},
  };
  // Each case starts from a new terminal. The expected text is the fixture with one replacement,
  // so any other changed byte fails. These print server settings leave the restart flag at 0,
  // unlike a change to the printer list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal term = MakeTerminal("linux-os5.tcl");
    const CTabPrintingForm loaded = Loaded(term);
    CTabPrintingForm current = loaded;
    c.edit(current);
    const auto r = CTabPrintingRules::Store(*term.t, loaded, current);
    EXPECT_EQ(r.written, c.written);
    EXPECT_EQ(term.Text(), Replaced(term.fixture, c.text));
    EXPECT_EQ(term.t->m_restartDedudad.load(), 0);
  }
}

// The destination decides first, ignoring case: samba, localhost with a port, a device path, or
// another host. The other texts refine it. For localhost:9101, a device and IBM model give 6, a
// driver gives 8, and neither gives 2. With a name and driver, a listen port of [None] turns samba
// into 9 and a host into 10.
TEST(TabPrintingRules, TypeDeduction) {
  struct Case {
    const char* port;
    const char* dest;
    const char* name;
    const char* device;
    const char* ibm;
    const char* driver;
    int naming;
    int type;
  } cases[] = {
      {"9100", "samba", "", "", "", "", 1, 5},
      {"[None]", "SAMBA", "ICA1", "", "", "drv", 1, 9},
      {"9100", "samba", "ICA1", "", "", "", 1, 5},
      {"9100", "localhost:9101", "AS", "DEV", "IBM", "", 1, 6},
      {"9100", "localhost:9101", "ICA2", "", "", "drv", 1, 8},
      {"[none]", "host:9100", "ICA3", "", "", "drv", 1, 10},
      {"9100", "/dev/usb/lp2", "ICA4", "", "", "drv", 1, 4},
      {"9100", "/dev/usb/lp2", "", "", "", "", 1, 1},
      {"9100", "/dev/usb/lp2", "", "", "", "", 0, 0},
      {"9100", "/dev/lp1", "", "", "", "", 0, 1},
      {"9100", "LocalHost:9102", "", "", "", "", 1, 2},
      {"9100", "print:9100", "", "", "", "", 1, 3},
  };
  for (const Case& c : cases) {
    CPrinter p;
    p.port = c.port;
    p.destination = c.dest;
    p.name = c.name;
    p.deviceName = c.device;
    p.ibmModel = c.ibm;
    p.driver = c.driver;
    EXPECT_EQ(CTabPrintingRules::TypeOf(p, c.naming), c.type) << c.dest << " " << c.name;
  }
}

// The dialog's OK by type, from one state with every text filled.
TEST(PrinterPropertiesRules, OkTransformByType) {
  // Every text is filled, so a field that does not belong to a type shows up in the result if
  // Apply fails to drop it. Types 3 and 7 give the same printer, so the two cannot be told apart
  // from the stored texts afterwards. Types 9 and 10 ignore the listen port and write [None].
  CPrinterDialogState s;
  s.listenPort = "9105";
  s.filter = "/bin/gunzip -c";
  s.localDevice = "/dev/usb/lp2";
  s.redirectPort = "9101";
  s.targetSelected = true;
  s.host = "print.corp.example";
  s.portNumber = "9100";
  s.icaName = "ICA_P";
  s.driver = "PCL";
  s.as400Name = "AS_P";
  s.deviceName = "DEV";
  s.ibmModel = "IBM";
  s.server = "files";
  s.printer = "hp";
  s.user = "u";
  s.password = "pw";
  s.identifier = "id";
  s.printServerHost = "qps";
  struct Case {
    int type;
    CPrinter out;
  } cases[] = {
      {1, {"9105", "/dev/usb/lp2", "/bin/gunzip -c", "", "", "", "", "", "", "", "", "", "qps", "id"}},
      {2, {"9105", "localhost:9101", "/bin/gunzip -c", "", "", "", "", "", "", "", "", "", "qps", "id"}},
      {3, {"9105", "print.corp.example:9100", "/bin/gunzip -c", "", "", "", "", "", "", "", "", "", "qps", "id"}},
      {4, {"9105", "/dev/usb/lp2", "", "ICA_P", "", "", "", "PCL", "", "", "", "", "qps", "id"}},
      {5, {"9105", "samba", "", "", "", "", "", "", "files", "hp", "u", "pw", "qps", "id"}},
      {6,
       {"9105", "localhost:9101", "/bin/gunzip -c", "AS_P", "print.corp.example", "DEV", "IBM", "", "", "", "", "",
        "qps", "id"}},
      {7, {"9105", "print.corp.example:9100", "/bin/gunzip -c", "", "", "", "", "", "", "", "", "", "qps", "id"}},
      {8, {"9105", "localhost:9101", "", "ICA_P", "", "", "", "PCL", "", "", "", "", "qps", "id"}},
      {9, {"[None]", "samba", "", "ICA_P", "", "", "", "PCL", "files", "hp", "u", "pw", "qps", "id"}},
      {10, {"[None]", "print.corp.example:9100", "", "ICA_P", "", "", "", "PCL", "", "", "", "", "qps", "id"}},
  };
  for (const Case& c : cases) {
    s.type = c.type;
    EXPECT_EQ(CPrinterPropertiesRules::Apply(s), c.out) << "type " << c.type;
  }
}

TEST(PrinterPropertiesRules, OkRuleAndEnabledControls) {
  // With nothing filled in, type 1 alone can be confirmed, and 0 is not a type the dialog accepts.
  CPrinterDialogState empty;
  std::vector<int> okWhenEmpty;
  for (int type = 0; type <= 10; ++type) {
    empty.type = type;
    if (CPrinterPropertiesRules::OkEnabled(empty)) okWhenEmpty.push_back(type);
  }
  EXPECT_EQ(okWhenEmpty, std::vector<int>{1});
  CPrinterDialogState s;
  s.type = 8;
  s.icaName = "a";
  s.driver = "b";
  EXPECT_FALSE(CPrinterPropertiesRules::OkEnabled(s));
  s.targetSelected = true;
  EXPECT_TRUE(CPrinterPropertiesRules::OkEnabled(s));
  // The target is still selected from the step before, but type 10 sends to a host, so it needs
  // the host and the port number instead.
  s.type = 10;
  EXPECT_FALSE(CPrinterPropertiesRules::OkEnabled(s));
  s.host = "h";
  s.portNumber = "1";
  EXPECT_TRUE(CPrinterPropertiesRules::OkEnabled(s));

  // Turns the question round: for one control it lists the types that enable it, which makes each
  // expectation below a row of the dialog's table.
  auto enabledFor = [](int id) {
    std::vector<int> types;
    for (int type = 1; type <= 10; ++type)
      if (CPrinterPropertiesRules::IsEnabled(id, type)) types.push_back(type);
    return types;
  };
  EXPECT_EQ(enabledFor(IDC_PRINTER_LISTEN_PORT), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(enabledFor(IDC_PRINTER_LOCAL), (std::vector<int>{1, 4}));
  EXPECT_EQ(enabledFor(IDC_PRINTER_REDIRECT), (std::vector<int>{2, 6, 8}));
  EXPECT_EQ(enabledFor(IDC_PRINTER_HOST), (std::vector<int>{3, 6, 7, 10}));
  // Type 6 enables the host but not this port: its destination is localhost with the redirect
  // port, and the host is kept in a field of its own.
  EXPECT_EQ(enabledFor(IDC_PRINTER_PORT), (std::vector<int>{3, 7, 10}));
  EXPECT_EQ(enabledFor(IDC_PRINTER_DRIVER), (std::vector<int>{4, 8, 9, 10}));
  EXPECT_EQ(enabledFor(IDC_PRINTER_IBM), (std::vector<int>{6}));
  EXPECT_EQ(enabledFor(IDC_PRINTER_PASSWORD), (std::vector<int>{5, 9}));
  EXPECT_EQ(enabledFor(IDC_PRINTER_FILTER), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(enabledFor(IDC_PRINTER_IDENT).size(), 10u);
}

TEST(PrinterPropertiesRules, OpeningSplitsTheDestinationAndUnquotes) {
  CPrinter ica;
  ica.port = "9100";
  ica.destination = "/dev/usb/lp2";
  ica.name = "\"ICA P\"";
  ica.driver = "'PCL 5'";
  std::string key;
  // The key receives the port of a redirected destination, by which the dialog can find the target
  // printer. A device path has none, so it is empty. Both kinds of quotes are taken off the name
  // and the driver.
  CPrinterDialogState s = CPrinterPropertiesRules::Open(ica, 4, &key);
  EXPECT_EQ(s.localDevice, "/dev/usb/lp2");
  EXPECT_EQ(s.icaName, "ICA P");
  EXPECT_EQ(s.driver, "PCL 5");
  EXPECT_EQ(key, "");
  // OK without a change keeps the destination.
  EXPECT_EQ(CPrinterPropertiesRules::Apply(s).destination, "/dev/usb/lp2");

  CPrinter net;
  net.destination = "print.corp.example:9100";
  s = CPrinterPropertiesRules::Open(net, 3, &key);
  EXPECT_EQ(s.host, "print.corp.example");
  EXPECT_EQ(s.portNumber, "9100");

  CPrinter as400;
  as400.destination = "localhost:9101";
  as400.as400Host = "as400.corp";
  as400.name = "AS";
  s = CPrinterPropertiesRules::Open(as400, 6, &key);
  // For type 6 the destination localhost:9101 yields the key, the host comes from as400Host, and
  // the name goes to the AS/400 field and not to the ICA one.
  EXPECT_EQ(key, "9101");
  EXPECT_EQ(s.host, "as400.corp");
  EXPECT_EQ(s.as400Name, "AS");
  EXPECT_EQ(s.icaName, "");

  // The password stays as typed (the terminal reads it in plain text).
  CPrinter windows;
  windows.destination = "samba";
  windows.password = "p@ss word";
  EXPECT_EQ(CPrinterPropertiesRules::Open(windows, 5, &key).password, "p@ss word");
}

TEST(TabPrintingRules, RedirectEntriesAndImages) {
  // The entries contain words such as "Local" and "Network" from the label table, so the table and
  // the language have to be set before they are built.
  InstallLabelTable();
  SetInterfaceLanguage(kLanguageEnglish);
  CPrinter local;
  local.port = "4558";
  local.destination = "/dev/lp0";
  CPrinter network;
  network.port = "4559";
  network.destination = "print:9100";
  EXPECT_EQ(CTabPrintingRules::RedirectEntries({local, network}, 0), (CStringArray{"4558 - Local", "4559 - Network"}));
  EXPECT_EQ(CTabPrintingRules::ListenPorts({local, network}), (CStringArray{"4558", "4559"}));
  // TypeImage gives a position in the list of icons, not an icon id. Reordering ImageIcons without
  // adapting TypeImage would show the wrong picture, which these three checks catch.
  EXPECT_EQ(CTabPrintingRules::ImageIcons()[CTabPrintingRules::TypeImage(6)], 201);
  EXPECT_EQ(CTabPrintingRules::ImageIcons()[CTabPrintingRules::TypeImage(9)], 168);
  EXPECT_EQ(CTabPrintingRules::ImageIcons()[CTabPrintingRules::TypeImage(0)], 170);
  // The password column is there but has no width.
  EXPECT_EQ(CTabPrintingRules::Columns()[12].width, 0);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
