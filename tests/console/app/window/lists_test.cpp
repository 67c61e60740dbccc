// The main window's terminals list and log files under Xvfb: a fleet of 200
// terminals exported through the dispatcher and imported back gives the
// same fleet; a file that cannot be read, a bad line, a No and client-server
// mode leave the fleet as it was; the log files open through recording
// programs first on PATH (nothing is really started), with a clear text
// when no viewer is installed. File dialogs and message boxes go to
// recorders.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/timer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/app/appglobals.h"
#include "console/app/appnotices.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/operations/terminallist.h"
#include "console/settings/registrysettings.h"
#include "console/ui/filedialogs.h"
#include "console/ui/questionbox.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"
#include "platform/winerror.h"
#include "tests/console/app/window/mainwindowtestbase.h"
#include "tests/support/textfiles.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;
using gui_test::PumpUntil;

using label_text::Label;

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Format(UINT id, const std::string& a, const std::string& b = std::string(),
                   const std::string& c = std::string()) {
  return FormatLabelText(GetInterfaceLanguage(), 0, id, a.c_str(), b.c_str(), c.c_str());
}
// The export's box: where the list is, then what it leaves out.
std::string ExportedBox(const std::string& file, unsigned windows) {
  return GetExeFileName() + ": " + Format(228, file) + (windows ? "\n" + Format(1141, std::to_string(windows)) : "") +
         "\n" + Label(1142);
}
// The import's question: how many terminals go and come.
std::string ImportQuestion(unsigned fleet, unsigned windows, unsigned listed) {
  return Label(122) + ": " + Format(1143, std::to_string(fleet), std::to_string(windows), std::to_string(listed)) +
         "\n" + Label(153);
}

class MainWindowListsGui : public MainWindowTestBase {
 protected:
  MainWindowListsGui() : MainWindowTestBase("harbix-lists") {}

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    RegistryFolderTest::SetUp();
    ResetConsoleState();
  }
  void TearDown() override {
    MainWindowTestBase::TearDown();
    g_bClientServerMode = 0;
  }

  // The window with recorders; `launcher` false leaves the real launcher
  // (programs found on PATH).
  void Open(bool recordingLauncher = true) {
    CHarbixDlg::Options options;
    options.title = "Harbix - lists [window test]";
    options.notices = &notices_;
    // A standalone fleet: a test that switches the mode for a moment must
    // not meet a poll of the fleet server or its login.
    options.noServerSessionWork = true;
    RecordMessageBoxes(options);
    if (recordingLauncher) {
      options.launcher = [this](const std::vector<std::string>& argv, std::string*) {
        launched_.push_back(argv);
        return true;
      };
    }
    options.dialogRequest = [this](CommandDialogRequest& request) -> std::optional<bool> {
      auto* file = std::get_if<CommandFileRequest>(&request);
      if (file == nullptr) return std::nullopt;
      dialogFolders_.push_back(file->folder);
      dialogNames_.push_back(file->fileName);
      file->path = chosenFile_;
      return !chosenFile_.empty();
    };
    ASSERT_NO_FATAL_FAILURE(OpenWindow(std::move(options)));
    messages_.clear();
  }

  void Run(int command) {
    window_->OnCommand(command);
    Pump();
  }

  // A fleet of `count` Linux terminals with blanks, letters of several
  // scripts and the separator in their names, and one Windows terminal.
  void BuildFleet(unsigned count) {
    const char* const names[] = {"Salle de réunion", "Kasse Zürich", "Приёмная", "受付 端末", "Ωmega bar", "a;b"};
    for (unsigned i = 0; i < count; ++i) {
      const std::string ip = StrFormat("10.%u.%u.%u", i / 100, i % 100, 1 + i % 250);
      tree_->InsertTerminalItem(
          std::make_unique<CConfigurationTerminalLinux>(
              i + 1, StrFormat("%s %u", names[i % 6], i), StrFormat("00:11:22:33:%02x:%02x", i / 256, i % 256), "", "",
              inet_addr(ip.c_str()), 0, 0, inet_addr(i % 2 ? "255.255.0.0" : "255.255.255.0"), 0, 0, "",
              static_cast<WORD>(22 + i), StrFormat("SN %u é", i), i % 3, 6, 2),
          tree_->GetHomeItem());
    }
    tree_->InsertTerminalItem(std::make_unique<CConfigurationTerminalWindows>(
                                  5000, "Poste Windows", "00:aa:00:00:00:01", "", "", inet_addr("10.9.9.9"), 0, 0,
                                  inet_addr("255.0.0.0"), 0, 0, 7000, WINDOWS_TERMINAL_MODEL, 10, 0),
                              tree_->GetHomeItem());
  }

  // Every terminal of the tree as a line of its values, in MAC order
  // (';' in a name read as ',').
  std::vector<std::string> Fleet(bool commaForSeparator = false) const {
    std::vector<std::string> fleet;
    std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& parent) {
      wxTreeItemIdValue cookie;
      for (wxTreeItemId child = tree_->GetFirstChild(parent, cookie); child.IsOk();
           child = tree_->GetNextChild(parent, cookie)) {
        if (tree_->IsTerminal(child)) {
          const auto* t = static_cast<const CConfigurationTerminal*>(tree_->GetItemObject(child));
          std::string name = t->GetName();
          if (commaForSeparator) std::replace(name.begin(), name.end(), ';', ',');
          fleet.push_back(StrFormat("%s|%s|%s|%s|%s|%u|%s|%u|%s", tree_->IsTerminalLinux(child) ? "linux" : "windows",
                                    t->m_mac1.c_str(), name.c_str(), t->GetActiveIPAddress().c_str(),
                                    t->m_netmask1.c_str(), static_cast<unsigned>(t->m_port), t->m_serialNumber.c_str(),
                                    static_cast<unsigned>(t->m_modelId),
                                    tree_->IsHomeItem(parent) ? "Home" : "elsewhere"));
        }
        walk(child);
      }
    };
    walk(tree_->GetRootItem());
    std::sort(fleet.begin(), fleet.end());
    return fleet;
  }
  // What a recording program on PATH was started with: one entry per start
  // (its name, then its arguments), waited for.
  std::vector<std::vector<std::string>> Recorded(const std::string& folder, std::size_t count) {
    std::vector<std::vector<std::string>> runs;
    auto read = [&] {
      runs.clear();
      std::vector<std::string> files;
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".done") files.push_back(entry.path().string());
      std::sort(files.begin(), files.end());
      for (const std::string& file : files) {
        std::vector<std::string> argv;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) argv.push_back(line);
        runs.push_back(argv);
      }
      return runs.size() >= count;
    };
    PumpUntil(read);
    read();
    return runs;
  }
  // A folder of recording programs of these names, put first on PATH (and
  // alone: nothing else is found).
  std::string RecordingPath(const std::vector<std::string>& programs, const std::string& name) {
    const std::string bin = Env().MakeFolder(name + "-bin");
    const std::string records = Env().MakeFolder(name + "-runs");
    for (const std::string& program : programs) {
      const std::string script = bin + "/" + program;
      WriteText(script,
                "#!/bin/sh\n"
                "t=$(/usr/bin/mktemp \"" +
                    records +
                    "/run.XXXXXX\") || exit 1\n"
                    "printf '%s\\n' \"${0##*/}\" \"$@\" > \"$t\" && /bin/mv \"$t\" \"$t.done\"\n");
      chmod(script.c_str(), 0755);
    }
    Env().SetEnv("PATH", bin);
    return records;
  }

  CAppOperationNotices notices_;
  std::vector<std::vector<std::string>> launched_;
  std::vector<std::string> dialogFolders_, dialogNames_;
  std::string chosenFile_;
};

// The whole round: 200 terminals exported, then imported back after Yes,
// give the same fleet; the Windows terminal is not in the list, and the
// import replaces every terminal.
TEST_F(MainWindowListsGui, ExportThenImportGivesTheSameFleet) {
  ASSERT_NO_FATAL_FAILURE(Open());
  BuildFleet(200);
  const std::vector<std::string> before = Fleet(true);
  ASSERT_EQ(before.size(), 201u);

  chosenFile_ = At("fleet list.csv");
  Run(kCmdExportList);
  ASSERT_EQ(dialogNames_.size(), 1u);
  EXPECT_EQ(dialogNames_[0], "list_terms_" + tree_->GetHomeName() + ".csv");
  EXPECT_EQ(dialogFolders_[0], GetModuleFolder());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], ExportedBox(chosenFile_, 1));
  EXPECT_EQ(
      messages_[0].rfind(GetExeFileName() + ": Terminals list is now available in file '" + chosenFile_ + "'.\n", 0),
      0u);
  EXPECT_EQ(styles_[0], wxOK | wxICON_INFORMATION);
  const std::vector<std::string> lines = test_text::CrLfLines(test_text::ReadFile(chosenFile_));
  ASSERT_EQ(lines.size(), 201u);  // the header and the Linux terminals
  EXPECT_EQ(lines[0], kTerminalListHeader);
  for (const std::string& line : lines) EXPECT_EQ(SplitTerminalListLine(line).size(), 8u) << line;

  messages_.clear();
  styles_.clear();
  answers_ = {wxYES};
  Run(kCmdImportList);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0], ImportQuestion(201, 1, 200));
  EXPECT_EQ(styles_[0], wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
  EXPECT_EQ(messages_[1], Label(121) + ": " + Label(152));

  std::vector<std::string> expected;
  for (const std::string& terminal : before)
    if (terminal.rfind("linux|", 0) == 0) expected.push_back(terminal);
  const std::vector<std::string> after = Fleet();
  EXPECT_EQ(after.size(), 200u);
  EXPECT_EQ(after, expected);
  EXPECT_TRUE(tree_->GetDefaultGroupItemHandle().IsOk());
  const wxTreeItemId shown = tree_->FindTerminalByName("Приёмная 2");
  ASSERT_TRUE(shown.IsOk());
  tree_->SelectAndShow(shown);
  Pump();
  gui_test::SaveScreenshot(window_, "lists_imported_fleet");
}

// A fleet of a Linux terminal with password use on and a Windows terminal:
// the export's box names what the list leaves out, the import's question
// how many terminals go; the Linux terminal comes back with its password
// settings and system version, a listed terminal the fleet did not hold
// without them, each marked unsaved, Home too.
TEST_F(MainWindowListsGui, RoundTripSaysWhatGoesAndMarksWhatChanged) {
  ASSERT_NO_FATAL_FAILURE(Open());
  auto linuxTerminal =
      std::make_unique<CConfigurationTerminalLinux>(1, "Linux1", "00:11:22:33:44:01", "", "", inet_addr("10.0.0.1"), 0,
                                                    0, inet_addr("255.255.255.0"), 0, 0, "", 22, "SN1", 1, 6, 2);
  linuxTerminal->m_useAuthentPassword = 1;
  linuxTerminal->m_rootPassword = "Root-pw1";
  tree_->InsertTerminalItem(std::move(linuxTerminal), tree_->GetHomeItem());
  tree_->InsertTerminalItem(std::make_unique<CConfigurationTerminalWindows>(
                                2, "Windows1", "00:aa:00:00:00:01", "", "", inet_addr("10.9.9.9"), 0, 0,
                                inet_addr("255.0.0.0"), 0, 0, 7000, WINDOWS_TERMINAL_MODEL, 10, 0),
                            tree_->GetHomeItem());
  Pump();
  const std::string homeCaption = tree_->GetItemText(tree_->GetHomeItem()).utf8_string();
  EXPECT_EQ(homeCaption.find('*'), std::string::npos) << homeCaption;

  chosenFile_ = At("both kinds.csv");
  Run(kCmdExportList);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], GetExeFileName() + ": Terminals list is now available in file '" + chosenFile_ +
                              "'.\nThe list holds the Linux terminals only: 1 Windows terminal(s) of the fleet are "
                              "not in it.\nA list holds no password settings (\"Use password authentication\", root "
                              "password): an import keeps them only for the terminals the fleet already holds (same "
                              "MAC address).");
  EXPECT_EQ(styles_[0], wxOK | wxICON_INFORMATION);
  const std::string exported = messages_[0];
  // The file keeps its format: the header and one line of eight fields.
  std::string text = test_text::ReadFile(chosenFile_);
  std::vector<std::string> lines = test_text::CrLfLines(text);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "00:11:22:33:44:01;Linux1;" + tree_->GetHomeName() + ";" + SplitTerminalListLine(lines[1])[3] +
                          ";10.0.0.1;255.255.255.0;22;SN1");
  // A second line the fleet does not hold.
  text += "00:11:22:33:44:02;Linux2;Home;lrp1;10.0.0.2;255.255.255.0;22;SN2\r\n";
  WriteText(chosenFile_, text);

  messages_.clear();
  styles_.clear();
  answers_ = {wxYES};
  Run(kCmdImportList);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0], Label(122) +
                              ": The import removes the 2 terminal(s) of the fleet (1 of them Windows terminals, "
                              "which a list cannot hold) and adds the 2 terminal(s) of the list.\n" +
                              Label(153));
  EXPECT_EQ(styles_[0], wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
  EXPECT_EQ(messages_[1], Label(121) + ": " + Label(152));
  const std::string question = messages_[0];
  Pump();

  const wxTreeItemId first = tree_->FindTerminalByName("Linux1");
  const wxTreeItemId second = tree_->FindTerminalByName("Linux2");
  ASSERT_TRUE(first.IsOk());
  ASSERT_TRUE(second.IsOk());
  EXPECT_FALSE(tree_->FindTerminalByName("Windows1").IsOk());
  const auto* kept = static_cast<const CConfigurationTerminalLinux*>(tree_->GetItemObject(first));
  const auto* added = static_cast<const CConfigurationTerminalLinux*>(tree_->GetItemObject(second));
  EXPECT_EQ(kept->m_useAuthentPassword, 1u);
  EXPECT_EQ(kept->m_rootPassword, "Root-pw1");
  EXPECT_EQ(kept->m_modelId, 1u);
  EXPECT_EQ(kept->GetOsMajor(), 6);
  EXPECT_EQ(kept->GetOsMinor(), 2);
  EXPECT_EQ(added->m_useAuthentPassword, 0u);
  EXPECT_EQ(added->m_rootPassword, "");
  EXPECT_EQ(added->GetOsMajor(), 0);
  // Marked unsaved: the terminals and Home.
  for (const wxTreeItemId& item : {first, second}) {
    EXPECT_NE(static_cast<const CConfigurationObject*>(tree_->GetItemObject(item))->m_modified, 0);
    const std::string caption = tree_->GetItemText(item).utf8_string();
    EXPECT_NE(caption.find('*'), std::string::npos) << caption;
  }
  const std::string markedHome = tree_->GetItemText(tree_->GetHomeItem()).utf8_string();
  EXPECT_NE(markedHome.find(" *"), std::string::npos) << markedHome;
  tree_->SelectAndShow(first);
  Pump();
  gui_test::SaveScreenshot(window_, "lists_round_trip_marked");
  // The two boxes as the console's box shows them, for review: each is
  // looked at from a timer once it is on the screen, then closed.
  const std::pair<std::string, std::string> boxes[] = {{exported, "lists_export_box"},
                                                       {question, "lists_import_question"}};
  for (const auto& [text, name] : boxes) {
    CQuestionBox box(window_, text.substr(text.find(": ") + 2), text.substr(0, text.find(": ")),
                     wxOK | wxICON_INFORMATION);
    wxTimer look;
    int ticks = 0;
    look.Bind(wxEVT_TIMER, [&, shot = name](wxTimerEvent&) {
      if (!box.IsModal() || !box.IsShownOnScreen() || ++ticks < 4) return;
      look.Stop();
      gui_test::SaveScreenArea(box.GetScreenRect(), shot);
      box.EndModal(wxID_OK);
    });
    look.Start(50);
    box.ShowModal();
  }
}

// The password settings go back to the terminal they were read from:
// terminals sharing a MAC address each keep their own (the same name
// first), and a MAC address written with "-" or in capitals is the same.
TEST_F(MainWindowListsGui, KeptPasswordsFollowTheirOwnTerminal) {
  ASSERT_NO_FATAL_FAILURE(Open());
  struct Row {
    const char* name;
    const char* mac;
    DWORD usePassword;
    const char* rootPassword;
  };
  const Row rows[] = {{"Shared A", "00:11:22:33:44:05", 1, "pw-A"},
                      {"Shared B", "00:11:22:33:44:05", 0, ""},
                      {"Dashed", "00:11:22:33:44:0a", 1, "pw-D"},
                      {"Capitals", "00:11:22:33:44:0b", 1, "pw-C"}};
  DWORD id = 1;
  for (const Row& row : rows) {
    auto terminal = std::make_unique<CConfigurationTerminalLinux>(
        id, row.name, row.mac, "", "", inet_addr(StrFormat("10.0.0.%u", id).c_str()), 0, 0, inet_addr("255.255.255.0"),
        0, 0, "", 22, "SN", 1, 6, 2);
    terminal->m_useAuthentPassword = row.usePassword;
    terminal->m_rootPassword = row.rootPassword;
    tree_->InsertTerminalItem(std::move(terminal), tree_->GetHomeItem());
    ++id;
  }
  Pump();
  chosenFile_ = At("shared macs.csv");
  Run(kCmdExportList);
  std::string text = test_text::ReadFile(chosenFile_);
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"00:11:22:33:44:0a;", "00-11-22-33-44-0a;"},
                                 {"00:11:22:33:44:0b;", "00:11:22:33:44:0B;"}}) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  WriteText(chosenFile_, text);
  messages_.clear();
  answers_ = {wxYES};
  Run(kCmdImportList);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1], Label(121) + ": " + Label(152));
  for (const Row& row : rows) {
    const wxTreeItemId item = tree_->FindTerminalByName(row.name);
    ASSERT_TRUE(item.IsOk()) << row.name;
    const auto* terminal = static_cast<const CConfigurationTerminalLinux*>(tree_->GetItemObject(item));
    EXPECT_EQ(terminal->m_useAuthentPassword, row.usePassword) << row.name;
    EXPECT_EQ(terminal->m_rootPassword, row.rootPassword) << row.name;
  }
}

// The model ids come back through their names: those of the model table
// as they were, the unknown model as 0.
TEST_F(MainWindowListsGui, ModelsComeBackByName) {
  ASSERT_NO_FATAL_FAILURE(Open());
  BuildFleet(6);
  chosenFile_ = At("models.csv");
  Run(kCmdExportList);
  answers_ = {wxYES};
  Run(kCmdImportList);
  std::vector<std::string> models;
  for (const std::string& t : Fleet()) {
    const std::size_t last = t.rfind('|');
    const std::size_t model = t.rfind('|', last - 1);
    models.push_back(t.substr(model + 1, last - model - 1));
  }
  EXPECT_EQ(models, (std::vector<std::string>{"0", "1", "2", "0", "1", "2"}));
}

// Nothing is lost: a Cancel, a No, a file that cannot be read and a file
// with a bad line leave the fleet as it was; a bad file asks nothing.
TEST_F(MainWindowListsGui, FailedImportsLeaveTheFleet) {
  ASSERT_NO_FATAL_FAILURE(Open());
  BuildFleet(3);
  const std::vector<std::string> before = Fleet();

  chosenFile_.clear();
  Run(kCmdImportList);
  EXPECT_TRUE(messages_.empty());

  chosenFile_ = At("list.csv");
  WriteText(chosenFile_, std::string(kTerminalListHeader) + "\r\n00:11:22:33:44:55;new;Home;lrp1;10.0.0.5\r\n");
  answers_ = {wxNO};
  Run(kCmdImportList);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], ImportQuestion(4, 1, 1));
  EXPECT_EQ(Fleet(), before);

  struct Case {
    std::string file;
    std::string content;  // none: no file
    std::string message;
  } cases[] = {
      {At("missing.csv"), "",
       "Error: Unable to open file '" + At("missing.csv") + "' (" + GetSystemMessageText(ERROR_FILE_NOT_FOUND) + ")"},
      {At("four.csv"),
       std::string(kTerminalListHeader) + "\r\n00:11:22:33:44:55;new;Home;lrp1;10.0.0.5\r\n;four;fields;only\r\n",
       "Error: Bad file format for file '" + At("four.csv") + "'\n(line 3: fewer than 5 fields)"},
      {At("empty-line.csv"), std::string(kTerminalListHeader) + "\r\n\r\n00:11:22:33:44:55;new;Home;lrp1;10.0.0.5\r\n",
       "Error: Bad file format for file '" + At("empty-line.csv") + "'\n(line 2: fewer than 5 fields)"},
      {At("one-line.csv"), std::string(kTerminalListMaxLineLength + 1, 'x'),
       "Error: Bad file format for file '" + At("one-line.csv") + "'\n(line 1: the line is longer than 65536 bytes)"},
      {At("fifo.csv"), "", "Error: Unable to open file '" + At("fifo.csv") + "' (it is no regular file)"},
  };
  ASSERT_EQ(mkfifo(At("fifo.csv").c_str(), 0600), 0);
  for (const Case& c : cases) {
    if (!c.content.empty()) WriteText(c.file, c.content);
    chosenFile_ = c.file;
    messages_.clear();
    answers_ = {wxYES};
    Run(kCmdImportList);
    ASSERT_EQ(messages_.size(), 1u) << c.file;
    EXPECT_EQ(messages_[0], c.message);
    EXPECT_EQ(styles_.back(), wxOK | wxICON_ERROR);
    EXPECT_EQ(Fleet(), before) << c.file;
  }
}

// A list of the header alone, after Yes, leaves no terminal and the
// default group.
TEST_F(MainWindowListsGui, HeaderOnlyEmptiesTheFleet) {
  ASSERT_NO_FATAL_FAILURE(Open());
  BuildFleet(2);
  chosenFile_ = At("header.csv");
  WriteText(chosenFile_, std::string(kTerminalListHeader) + "\r\n");
  answers_ = {wxYES};
  Run(kCmdImportList);
  EXPECT_TRUE(Fleet().empty());
  EXPECT_TRUE(tree_->GetDefaultGroupItemHandle().IsOk());
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back(), Label(121) + ": " + Label(152));

  // An empty fleet exports the header alone.
  chosenFile_ = At("empty-fleet.csv");
  Run(kCmdExportList);
  EXPECT_EQ(test_text::ReadFile(chosenFile_), std::string(kTerminalListHeader) + "\r\n");
}

// The fleet tree has no group items: an import places every terminal under
// Home whatever group its line names, and the export writes "Home" as each
// terminal's group. The group objects made for the names it meets are not
// kept (a second import leaves as many group objects as the first), and
// the window's end leaves no group object behind when the program's exit
// counts them (it logs every object still alive as an allocation error).
TEST_F(MainWindowListsGui, ImportPlacesEveryTerminalUnderHomeAndLeavesNoGroupObject) {
  const int groupsBefore = GetLiveGroupObjectCount();
  ASSERT_NO_FATAL_FAILURE(Open());
  chosenFile_ = At("groups.csv");
  WriteText(chosenFile_, std::string(kTerminalListHeader) +
                             "\r\n00:11:22:33:44:01;one;Salle A;lrp1;10.0.0.1"
                             "\r\n00:11:22:33:44:02;two;Salle B;lrp1;10.0.0.2"
                             "\r\n00:11:22:33:44:03;three;Salle A;lrp1;10.0.0.3"
                             "\r\n00:11:22:33:44:04;four;Home;lrp1;10.0.0.4\r\n");
  // The import ends by saying so, in either language.
  const std::pair<WORD, std::string> endings[] = {
      {kLanguageEnglish, "The terminals list has been successfully imported."},
      {kLanguageFrench, "La liste des terminaux a été importée avec succès."}};
  const WORD language = GetInterfaceLanguage();
  std::vector<int> groupsAfterImport;
  for (const auto& [shownIn, ending] : endings) {
    SetInterfaceLanguage(shownIn);
    messages_.clear();
    answers_ = {wxYES};
    Run(kCmdImportList);
    EXPECT_EQ(messages_.empty() ? "" : messages_.back(), Label(121) + ": " + ending);
    EXPECT_EQ(styles_.empty() ? 0 : styles_.back(), wxOK | wxICON_INFORMATION);
    groupsAfterImport.push_back(GetLiveGroupObjectCount());
  }
  SetInterfaceLanguage(language);
  EXPECT_EQ(groupsAfterImport[1], groupsAfterImport[0]);
  const std::vector<std::string> fleet = Fleet();
  ASSERT_EQ(fleet.size(), 4u);
  for (const std::string& terminal : fleet) EXPECT_EQ(terminal.substr(terminal.rfind('|') + 1), "Home") << terminal;

  chosenFile_ = At("exported.csv");
  Run(kCmdExportList);
  const std::vector<std::string> lines = test_text::CrLfLines(test_text::ReadFile(chosenFile_));
  ASSERT_EQ(lines.size(), 5u);
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(SplitTerminalListLine(lines[i])[2], "Home") << lines[i];

  int groupsAtEnd = -1;
  int terminalsAtEnd = -1;
  onEnd_ = [&] {
    groupsAtEnd = GetLiveGroupObjectCount();
    terminalsAtEnd = GetLiveTerminalObjectCount();
  };
  answers_ = {wxYES};
  Run(kCmdQuit);
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  EXPECT_EQ(groupsAtEnd, groupsBefore);
  EXPECT_EQ(terminalsAtEnd, 0);
}

// The ping passes stop while the fleet is replaced and run again after,
// as the switch was; the new terminals are on the ping list (loopback
// addresses: nothing leaves the machine).
TEST_F(MainWindowListsGui, PingRunsAgainAsItWas) {
  for (const bool ping : {true, false}) {
    ASSERT_TRUE(CRegistrySettings::SetUserTerminalsPing(ping ? 1 : 0));
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(window_->IsTerminalPingOn(), ping);
    chosenFile_ = At("loopback.csv");
    WriteText(chosenFile_, std::string(kTerminalListHeader) +
                               "\r\n00:11:22:33:44:01;one;Home;lrp1;127.0.0.1;255.0.0.0;22;S1\r\n"
                               "00:11:22:33:44:02;two;Home;lrp1;127.0.0.2;255.0.0.0;22;S2\r\n");
    answers_ = {wxYES};
    Run(kCmdImportList);
    EXPECT_EQ(Fleet().size(), 2u);
    EXPECT_EQ(window_->IsTerminalPingOn(), ping);
    window_->Close(true);
    PumpUntil([&] { return ended_; });
    ended_ = false;
  }
}

// Client-server mode has no import: the command is not offered, and the
// import itself says so once, before any dialog; the fleet stays.
TEST_F(MainWindowListsGui, ClientServerModeRefusesTheImport) {
  ASSERT_NO_FATAL_FAILURE(Open());
  BuildFleet(2);
  const std::vector<std::string> before = Fleet();
  g_bClientServerMode = 1;
  chosenFile_ = At("list.csv");
  WriteText(chosenFile_, std::string(kTerminalListHeader) + "\r\n");
  answers_ = {wxYES, wxYES};
  Run(kCmdImportList);
  EXPECT_TRUE(messages_.empty());
  window_->ImportTerminalsList();
  g_bClientServerMode = 0;
  EXPECT_TRUE(dialogNames_.empty());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Harbix: Fonctionality not implemented in C/S mode.");
  EXPECT_EQ(Fleet(), before);
}

// A file that cannot be created is named with the system's reason.
TEST_F(MainWindowListsGui, ExportToAFolderThatIsNotThere) {
  ASSERT_NO_FATAL_FAILURE(Open());
  BuildFleet(1);
  chosenFile_ = At("no/such/folder/list.csv");
  Run(kCmdExportList);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            "Error: Unable to create file '" + chosenFile_ + "' (" + GetSystemMessageText(ERROR_PATH_NOT_FOUND) + ")");
  EXPECT_EQ(styles_[0], wxOK | wxICON_ERROR);
}

// "Show logs...": the console's two log files read-only in a terminal
// window (the pager, or with Alt or Shift a window following them); the
// pager really runs (here without a terminal, where it copies the file out)
// and leaves nothing in the log folder; without a terminal emulator, one
// box per file naming the package.
TEST_F(MainWindowListsGui, LogFilesOpenReadOnly) {
  const std::string logs = Env().MakeFolder("logs");
  const std::string mainLog = logs + "/harbix.log";
  const std::string terminalsLog = logs + "/terminals log.log";
  // The suite's process has no log configuration: the two appenders are
  // made here (the factory keeps them to the end of the process).
  for (const auto& [name, file] : {std::pair<const char*, std::string>{"DefaultAppender", mainLog},
                                   std::pair<const char*, std::string>{"Terminals", terminalsLog}}) {
    CAppenderSkeleton* appender = g_LogFactory.FindAppender(name);
    if (appender == nullptr) appender = g_LogFactory.CreateAppender("FileAppender", name, LOG_LEVEL_ALL);
    ASSERT_NE(appender, nullptr);
    ASSERT_TRUE(appender->SetParam("File", file.c_str()));
  }
  WriteText(mainLog, "first line\n");
  WriteText(terminalsLog, "terminal line\n");
  ASSERT_NO_FATAL_FAILURE(Open(false));

  std::string records = RecordingPath({"x-terminal-emulator"}, "terminal");
  Run(kCmdShowLogs);
  std::vector<std::vector<std::string>> runs = Recorded(records, 2);
  std::sort(runs.begin(), runs.end());
  EXPECT_EQ(runs, (std::vector<std::vector<std::string>>{BuildLogViewerCommand(mainLog, false),
                                                         BuildLogViewerCommand(terminalsLog, false)}));
  for (const auto& entry : std::filesystem::directory_iterator(records)) std::filesystem::remove(entry.path());
  EXPECT_TRUE(window_->OpenLogFile(terminalsLog, true));
  EXPECT_EQ(Recorded(records, 1),
            (std::vector<std::vector<std::string>>{{"x-terminal-emulator", "-e", "tail", "-f", terminalsLog}}));
  EXPECT_TRUE(messages_.empty());

  // The pager itself, run by a terminal emulator that has no screen to
  // give it: it shows the file and writes nothing beside it.
  const std::string bin = Env().MakeFolder("pager-bin");
  const std::string shown = At("shown.txt");
  WriteText(bin + "/x-terminal-emulator",
            "#!/bin/sh\n[ \"$1\" = -e ] && shift\nPATH=/usr/bin:/bin \"$@\" </dev/null >\"" + shown +
                ".part\" 2>&1\n/bin/mv \"" + shown + ".part\" \"" + shown + "\"\n");
  chmod((bin + "/x-terminal-emulator").c_str(), 0755);
  Env().SetEnv("PATH", bin);
  EXPECT_TRUE(window_->OpenLogFile(mainLog, false));
  ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(shown); }));
  EXPECT_EQ(test_text::ReadFile(shown), "first line\n");
  std::set<std::string> inFolder;
  for (const auto& entry : std::filesystem::directory_iterator(logs)) inFolder.insert(entry.path().filename());
  EXPECT_EQ(inFolder, (std::set<std::string>{"harbix.log", "terminals log.log"}));

  RecordingPath({}, "none");
  EXPECT_FALSE(window_->OpenLogFile(mainLog, true));
  EXPECT_FALSE(window_->OpenLogFile(mainLog, false));
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0], GetExeFileName() + ": Unable to open tail program for '" + mainLog +
                              "' (The program 'x-terminal-emulator' is missing (Debian package 'xterm')).");
  EXPECT_EQ(messages_[1], GetExeFileName() + ": Unable to open log file '" + mainLog +
                              "' (The program 'x-terminal-emulator' is missing (Debian package 'xterm'))");
  EXPECT_EQ(styles_[0], wxOK | wxICON_ERROR);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
