// The main window's command helpers under Xvfb: the template chooser and
// the loading of the chosen template's configuration, the agent log of a
// Windows terminal written to its copy and opened, the agent update with
// its file dialog, a scanned agent's configuration read, changed on the
// General page and sent (against the stand-in agent), and the wake-up of a
// virtual terminal through its hook script. Message boxes, dialogs and the
// program launcher go to recorders.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/app/appglobals.h"
#include "console/app/appnotices.h"
#include "console/app/commandhelpers.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/model/configtree.h"
#include "console/model/configvalues.h"
#include "console/operations/agentclient.h"
#include "console/operations/configformat.h"
#include "console/operations/operationshost.h"
#include "console/settings/registrysettings.h"
#include "console/ui/choosetemplatedlg.h"
#include "console/ui/filedialogs.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/operationnoticeadapter.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/rules/tabcontainerrules.h"
#include "console/ui/rules/tabgeneralrules.h"
#include "console/ui/tabs/tabgeneral.h"
#include "console/ui/treectrlgroupterm.h"
#include "platform/winerror.h"
#include "tests/console/app/window/mainwindowtestbase.h"
#include "tests/peers/windows_agent.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;
using gui_test::PumpUntil;

using label_text::Label;

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class MainWindowHelpersGui : public MainWindowTestBase {
 protected:
  MainWindowHelpersGui() : MainWindowTestBase("harbix-helpers") {}
  static void SetUpTestSuite() {
    MainWindowTestBase::SetUpTestSuite();
    StartSuiteAgent("harbix-helpers-agent", s_agent, s_agentFolder);
  }
  static void TearDownTestSuite() { StopSuiteAgent(s_agent, s_agentFolder); }

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    RegistryFolderTest::SetUp();
    ResetConsoleState();
    ASSERT_TRUE(CRegistrySettings::SetUserTemplatesConfigDir(Env().MakeFolder("templates")));
    SetClientServerMode(false);
    g_bQelTermAdmin = 1;
  }
  void TearDown() override {
    MainWindowTestBase::TearDown();
    g_bClientServerMode = 0;
    SetClientServerMode(false);
    g_bQelTermAdmin = 0;
  }

  void Open() {
    host_ = std::make_unique<COperationsHost>(adapter_, COperationsHostParts());
    CHarbixDlg::Options options;
    options.title = "Harbix - helpers [window test]";
    options.operationsHost = host_.get();
    // A case may switch to client-server mode without a server: no login
    // and no poll of the fleet server meanwhile.
    options.noServerSessionWork = true;
    options.notices = &notices_;
    RecordMessageBoxes(options);
    options.launcher = [this](const std::vector<std::string>& argv, std::string* error) {
      launched_.push_back(argv);
      if (!launchSucceeds_ && error != nullptr) *error = "no viewer here";
      return launchSucceeds_;
    };
    options.dialogRequest = [this](CommandDialogRequest& request) -> std::optional<bool> {
      if (auto* choice = std::get_if<CommandTemplateChoice>(&request)) return templateChoice_(*choice);
      if (auto* file = std::get_if<CommandFileRequest>(&request)) {
        fileDialogFolders_.push_back(file->folder);
        file->path = chosenFile_;
        return !chosenFile_.empty();
      }
      return std::nullopt;
    };
    ASSERT_NO_FATAL_FAILURE(OpenWindow(std::move(options)));
  }
  wxTreeItemId AddTemplate(DWORD id, const std::string& name, const std::string& configuration) {
    auto templ = std::make_unique<CConfigurationTemplate>(id, name);
    if (!configuration.empty()) {
      std::filesystem::create_directories(templ->GetTemplateDir());
      WriteText(templ->GetConfigurationFile(), configuration);
    }
    return tree_->InsertTemplateItem(std::move(templ), tree_->GetHomeItem());
  }
  wxTreeItemId AddWindows(const std::string& kind) {
    auto terminal = std::make_unique<CConfigurationTerminalWindows>(
        7, "W1", "00:11:22:33:44:55", "", "", inet_addr("127.0.0.1"), 0, 0, inet_addr("255.0.0.0"), 0, 0,
        s_agent->Port(kind), WINDOWS_TERMINAL_MODEL, 10, 0);
    return tree_->InsertTerminalItem(std::move(terminal), tree_->GetHomeItem());
  }
  CConfigurationTerminal* Terminal(const wxTreeItemId& item) const {
    return dynamic_cast<CConfigurationTerminal*>(tree_->GetItemObject(item));
  }
  static bool Free(const CConfigurationTerminal* terminal) {
    return (terminal->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0;
  }
  // The stand-in agent's settings for the console's TLS client.
  bool UseAgent() {
    if (s_agent == nullptr || !s_agent->Started()) return false;
    CAgentTlsSettings settings;
    settings.rootCertFile = s_agent->CaFile();
    settings.clientCertFile = s_agent->ClientFile();
    settings.keyPassword = s_agent->ClientPassword();
    SetAgentTlsSettings(settings);
    s_agent->ClearBehaviours();
    s_agent->ClearRequests();
    return CRegistrySettings::SetUserQelTermAgentUpdateTimeOut(0) != 0;
  }

  // Scans the stand-in agent's port from the window: the Windows terminal
  // the scan entered into the tree, or null.
  CConfigurationTerminalWindows* ScanAgent() {
    window_->Scanner().Cancel();
    if (!window_->Scanner().WaitIdle(std::chrono::seconds(60))) return nullptr;
    if (!window_->StartScan(0, htonl(INADDR_LOOPBACK), 1, std::to_string(s_agent->Port()))) return nullptr;
    auto found = [&]() -> CConfigurationTerminalWindows* {
      for (CConfigurationObject* object : tree_->Objects().Objects())
        if (auto* terminal = dynamic_cast<CConfigurationTerminalWindows*>(object))
          if (terminal->GetName() == "WINTERM01") return terminal;
      return nullptr;
    };
    if (!PumpUntil([&] { return window_->Scanner().IsIdle() && found() != nullptr; })) return nullptr;
    return found();
  }
  static wxTreeItemId ItemOf(const CConfigurationTerminal& terminal) {
    return wxTreeItemId(reinterpret_cast<void*>(terminal.m_treeItem));
  }
  // Puts a Windows 10 terminal's configuration holding the values on the
  // agent, for the console to read.
  static void StoreAgentConfiguration(const std::map<std::pair<std::string, std::string>, std::string>& values) {
    CConfigurationTerminalWindows stored(7, "W1", "00:11:22:33:44:55", "", "", inet_addr("127.0.0.1"), 0, 0,
                                         inet_addr("255.0.0.0"), 0, 0, s_agent->Port(), WINDOWS_TERMINAL_MODEL, 10, 0);
    SetConfigFormatFromOSVersion(stored);
    for (const auto& [key, value] : values) SetConfigValue(stored, key.first, key.second, value);
    std::string error;
    ASSERT_TRUE(WriteConfigurationFile(stored, s_agent->StoredFilePath(""), &error, 0)) << error;
  }

  static inline WindowsAgentPeer* s_agent = nullptr;
  static inline std::string* s_agentFolder = nullptr;
  CAppOperationNotices notices_;
  COperationNoticeAdapter adapter_{notices_};
  std::unique_ptr<COperationsHost> host_;
  std::vector<std::vector<std::string>> launched_;
  bool launchSucceeds_ = true;
  // Answers the template chooser (nothing: the real one opens); Cancel by
  // default.
  std::function<std::optional<bool>(CommandTemplateChoice&)> templateChoice_ = [](CommandTemplateChoice&) {
    return std::optional<bool>(false);
  };
  std::string chosenFile_;
  std::vector<std::string> fileDialogFolders_;
};

// The real chooser, run modally from 32842 on a Windows terminal: it lists
// the fleet's templates without its sub-groups box, and the chosen one's
// configuration and folder go to the terminal (a Linux template starts no
// update there: a box says so).
TEST_F(MainWindowHelpersGui, TheChosenTemplatesConfigurationIsLoaded) {
  Open();
  const wxTreeItemId kiosk = AddTemplate(12, "Kiosk", "{\"network\": {\"name\": \"kiosk\"}}");
  AddTemplate(3, "Office", "{\"network\": {\"name\": \"office\"}}");
  const wxTreeItemId item =
      tree_->InsertTerminalItem(std::make_unique<CConfigurationTerminalWindows>(
                                    8, "W8", "00:11:22:33:44:58", "", "", inet_addr("127.0.0.1"), 0, 0,
                                    inet_addr("255.0.0.0"), 0, 0, 1, WINDOWS_TERMINAL_MODEL, 10, 0),
                                tree_->GetHomeItem());
  std::vector<std::string> listed;
  templateChoice_ = [&](CommandTemplateChoice&) -> std::optional<bool> {
    wxTheApp->CallAfter([&] {
      auto* shown = ShownDialog<CChooseTemplateDlg>();
      ASSERT_NE(shown, nullptr);
      CChooseTemplateDlg& dialog = *shown;
      for (unsigned i = 0; i < dialog.TemplateList()->GetCount(); ++i)
        listed.push_back(dialog.TemplateList()->GetString(i).utf8_string());
      EXPECT_FALSE(dialog.FindWindow(CChooseTemplateDlg::IDC_SUB_GROUPS)->IsShown());
      dialog.TemplateList()->SetSelection(0);  // "Kiosk [Home]", sorted first
      static_cast<wxCheckBox*>(dialog.FindWindow(CChooseTemplateDlg::IDC_REBOOT))->SetValue(false);
      gui_test::SaveScreenshot(&dialog, "main_window_choose_template");
      wxCommandEvent ok(wxEVT_BUTTON, IDOK);
      ok.SetEventObject(dialog.FindWindow(IDOK));
      dialog.FindWindow(IDOK)->ProcessWindowEvent(ok);
    });
    return std::nullopt;  // the real chooser
  };
  answers_ = {wxYES};
  window_->SetCommandItem(item);
  window_->OnCommand(kCmdApplyTemplate);
  Pump();
  EXPECT_EQ(listed, (std::vector<std::string>{"Kiosk [Home]", "Office [Home]"}));
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_NE(messages_[0].find("<b>'Kiosk'</b> on terminal <b>'W8'</b>"), std::string::npos) << messages_[0];
  EXPECT_EQ(messages_[1], Label(120) + ": Targeted terminal type is not Windows for 'Kiosk' template (TerminalLinux)");
  const CConfigurationTerminal* terminal = Terminal(item);
  EXPECT_EQ(terminal->m_templateConfig.GetVariableValue("network", "name"), "kiosk");
  EXPECT_EQ(terminal->m_templateFilesFolder,
            dynamic_cast<CConfigurationTemplate*>(tree_->GetItemObject(kiosk))->GetTemplateDir());
  std::string error = "kept";
  EXPECT_TRUE(window_->CheckTemplateNamespaces(terminal->m_templateConfig, error));
  EXPECT_EQ(error, "kept");
}

// What each ending of the choice of 32832 shows; client-server mode never
// reads a template file and goes on to the question.
TEST_F(MainWindowHelpersGui, TemplateChoiceFailuresAndClientServerMode) {
  Open();
  AddTemplate(5, "NoFile", "");
  AddTemplate(6, "Broken", "{ \"network\": ");
  const std::string templates = CRegistrySettings::GetUserTemplatesConfigDir();
  const std::string home = tree_->GetItemObject(tree_->GetHomeItem())->GetName();
  struct Case {
    const char* what;
    int answer;
    const char* idText;
    bool clientServer;
    std::string message;  // "" none
  };
  const Case cases[] = {
      {"cancel", IDCANCEL, "000005", false, ""},
      {"unknown id", IDOK, "000099", false, "Harbix: " + Label(73)},
      {"no selection", IDOK, "4294967295", false, "Harbix: " + Label(73)},
      {"no file", IDOK, "000005", false,
       Label(120) + ": The configuration file '" + templates +
           "/000005/template_configuration' doesn't exist in the "
           "template directory."},
      {"unparsable", IDOK, "000006", false,
       Label(120) + ": Unable to parse configuration file '" + templates + "/000006/template_configuration'."},
      {"client-server: nothing read", IDOK, "000005", true,
       Label(122) + ": " + FormatLabelText(GetInterfaceLanguage(), 0, 78, "NoFile", home.c_str(), "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.clear();
    styles_.clear();
    g_bClientServerMode = c.clientServer ? 1 : 0;
    templateChoice_ = [&](CommandTemplateChoice& choice) -> std::optional<bool> {
      EXPECT_EQ(choice.templates.size(), 2u);
      EXPECT_TRUE(choice.offerSubGroups);
      EXPECT_FALSE(choice.subGroups);
      choice.templateNode = TemplateNodeOf(*tree_, c.idText);
      choice.restart = true;
      choice.subGroups = false;
      return c.answer == IDOK;
    };
    window_->SetCommandItem(tree_->GetHomeItem());
    window_->OnCommand(kCmdGroupApplyTemplate);
    Pump();
    if (c.message.empty()) {
      EXPECT_TRUE(messages_.empty()) << messages_[0];
    } else {
      ASSERT_EQ(messages_.size(), 1u);
      EXPECT_EQ(messages_[0], c.message);
      EXPECT_EQ(styles_.back() & (c.clientServer ? wxNO_DEFAULT : wxICON_ERROR),
                c.clientServer ? wxNO_DEFAULT : wxICON_ERROR);
    }
  }
}

// 32854 fetches the agent's log; its arrival (32855) writes the copy and
// opens it in the viewer; a viewer that cannot start shows the system's
// text.
TEST_F(MainWindowHelpersGui, TheAgentLogIsWrittenAndOpened) {
  if (!UseAgent()) GTEST_SKIP() << "stand-in agent: " << (s_agent ? s_agent->Problem() : "none");
  Open();
  const wxTreeItemId item = AddWindows("good");
  CConfigurationTerminal* terminal = Terminal(item);
  tree_->SelectItem(item);
  Pump();
  window_->OnCommand(kCmdAgentLog);
  ASSERT_TRUE(PumpUntil([&] { return !launched_.empty() || !messages_.empty(); })) << terminal->GetErrorText();
  ASSERT_TRUE(messages_.empty()) << messages_[0];
  const std::string copy = terminal->GetAgentLogFile();
  ASSERT_EQ(launched_.size(), 1u);
  // A log opens read-only in a pager.
  EXPECT_EQ(launched_[0], (std::vector<std::string>{"x-terminal-emulator", "-e", "env", "LESSSECURE=1",
                                                    "LESSHISTFILE=-", "less", "--", copy}));
  EXPECT_EQ(ReadText(copy), "line 1\r\nline 2\r\n");
  // Again, with a viewer that does not start: the copy is rewritten, the
  // failure shown.
  ASSERT_TRUE(PumpUntil([&] { return Free(terminal); }));
  WriteText(copy, std::string(1000, 'x'));
  launchSucceeds_ = false;
  window_->OnCommand(kCmdAgentLog);
  ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); }));
  EXPECT_EQ(messages_[0],
            Label(1) + ": Unable to execute associated appplication to log files extension (no viewer here)");
  EXPECT_EQ(styles_[0] & wxICON_ERROR, wxICON_ERROR);
  EXPECT_EQ(ReadText(copy), "line 1\r\nline 2\r\n");
  // The notification names a Windows terminal or nothing.
  messages_.clear();
  launched_.clear();
  window_->OnCommand(kCmdAgentLogArrived, 12345);
  EXPECT_TRUE(launched_.empty());
  EXPECT_TRUE(messages_.empty());
}

// 32790: the file dialog starts in the program's folder; the chosen agent
// goes to the terminal and its end (32856) is told; Cancel and a file that
// is not there start nothing.
// A scan of the stand-in agent from the window: the Windows terminal that
// enters the tree has the agent's model, OS version, adapters and
// addresses, so its configuration is read and written as a Windows
// terminal's.
TEST_F(MainWindowHelpersGui, AScanOfTheAgentEntersItsWindowsTerminal) {
  if (!UseAgent()) GTEST_SKIP() << "stand-in agent: " << (s_agent ? s_agent->Problem() : "none");
  Open();
  CConfigurationTerminalWindows* terminal = ScanAgent();
  ASSERT_NE(terminal, nullptr) << (messages_.empty() ? "" : messages_.back());
  EXPECT_TRUE(tree_->IsTerminalWindows(ItemOf(*terminal)));
  EXPECT_EQ(terminal->GetModelName(), "lrpwin");
  EXPECT_EQ(terminal->GetOsMajor(), 10);
  EXPECT_EQ(terminal->GetOsMinor(), 0);
  EXPECT_EQ(terminal->m_kernel, "10.0.19045-lrpwin.10-x86_64");
  EXPECT_EQ(terminal->GetMACAddress(), "00:11:22:33:44:55");
  EXPECT_EQ(terminal->m_ip2, "10.1.2.3");
  EXPECT_EQ(terminal->m_netmask2, "255.255.0.0");
}

// A Windows terminal's road from the window: the scanned agent's
// configuration is read, its NTP server changed on the General page and
// sent with the button (answered Yes). No page its tabs grey stops the send:
// the agent receives the upload holding the new value, the rest kept.
TEST_F(MainWindowHelpersGui, TheScannedAgentGetsItsChangedConfiguration) {
  if (!UseAgent()) GTEST_SKIP() << "stand-in agent: " << (s_agent ? s_agent->Problem() : "none");
  ASSERT_NO_FATAL_FAILURE(StoreAgentConfiguration({{{"network", "name"}, "W-accueil-02"},
                                                   {{"network", "ntpserv"}, "ntp.old.example"},
                                                   {{"ssox", "port"}, "1777"}}));
  Open();
  CConfigurationTerminalWindows* terminal = ScanAgent();
  ASSERT_NE(terminal, nullptr) << (messages_.empty() ? "" : messages_.back());
  const wxTreeItemId item = ItemOf(*terminal);
  tree_->SelectItem(item);
  Pump();
  window_->OnCommand(kCmdLoadConfig);
  ASSERT_TRUE(PumpUntil([&] { return Free(terminal) && terminal->HasStatusBit(STATUS_BIT_CONFIG_LOADED); }))
      << terminal->GetErrorText() << " " << terminal->GetErrorDetail();
  window_->OnTimerTick();

  auto* general = dynamic_cast<CTabGeneral*>(window_->Tabs()->GetPage(TabPage::General));
  ASSERT_NE(general, nullptr);
  window_->Tabs()->SetSelection(TabIndexOf(TabPage::General));
  EXPECT_EQ(general->GetForm().ntpServer, "ntp.old.example");
  auto* ntp = dynamic_cast<wxTextCtrl*>(general->FindPageControl(IDC_GENERAL_NTP_SERVER));
  ASSERT_NE(ntp, nullptr);
  ntp->SetValue("ntp.road.example");  // as typed: a change event
  ASSERT_TRUE(PumpUntil([&] { return terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED); }));
  window_->OnTimerTick();
  ASSERT_TRUE(window_->SendButton()->IsEnabled());

  s_agent->ClearRequests();
  answers_ = {wxYES};
  wxCommandEvent click(wxEVT_BUTTON, kIdSendButton);
  click.SetEventObject(window_->SendButton());
  window_->SendButton()->ProcessWindowEvent(click);
  ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); }));
  EXPECT_EQ(messages_[0], Label(122) + ": " + ReplaceNamePlaceholder(Label(189), terminal->GetName()));
  const std::string sending = "send configuration '" + terminal->GetName() + "'";
  ASSERT_TRUE(PumpUntil([&] { return Free(terminal) && window_->GetStatusPartText(5) == sending + ": done"; }))
      << window_->GetStatusPartText(5) << " " << terminal->GetErrorText() << " " << terminal->GetErrorDetail();
  EXPECT_EQ(messages_.size(), 1u) << messages_.back();
  EXPECT_FALSE(terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
  EXPECT_NE(s_agent->Requests().find("\"path\": \"/file/upload/config\""), std::string::npos) << s_agent->Requests();
  const std::string onAgent = WindowsAgentPeer::ReadText(s_agent->StoredFilePath(""));
  EXPECT_NE(onAgent.find("ntp.road.example"), std::string::npos) << onAgent;
  EXPECT_EQ(onAgent.find("ntp.old.example"), std::string::npos) << onAgent;
  EXPECT_NE(onAgent.find("W-accueil-02"), std::string::npos) << onAgent;
  window_->OnTimerTick();
  EXPECT_EQ(window_->Tabs()->GetCurrentPage(), general);
  EXPECT_EQ(general->GetForm().ntpServer, "ntp.road.example");
  EXPECT_FALSE(gui_test::SaveScreenshot(window_, "windows_road_sent").empty());
}

TEST_F(MainWindowHelpersGui, TheAgentUpdateTakesTheChosenFile) {
  if (!UseAgent()) GTEST_SKIP() << "stand-in agent: " << (s_agent ? s_agent->Problem() : "none");
  Open();
  const wxTreeItemId item = AddWindows("good");
  CConfigurationTerminal* terminal = Terminal(item);
  tree_->SelectItem(item);
  Pump();
  // Cancel.
  window_->OnCommand(kCmdUpdateAgent);
  ASSERT_EQ(fileDialogFolders_.size(), 1u);
  EXPECT_FALSE(fileDialogFolders_[0].empty());
  Pump();
  EXPECT_TRUE(Free(terminal));
  EXPECT_TRUE(messages_.empty());
  // A file that is not there.
  chosenFile_ = At("gone/QelAgentWin.exe");
  window_->OnCommand(kCmdUpdateAgent);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], Label(121) + ": Error while executing command on terminal '" +
                              tree_->GetItemText(item).utf8_string() + "' (Unable to read the agent file '" +
                              chosenFile_ + "')");
  EXPECT_TRUE(s_agent->Requests().empty());
  // The agent's file.
  messages_.clear();
  styles_.clear();
  chosenFile_ = At("QelAgentWin.exe");
  WriteText(chosenFile_, "MZ agent from the window");
  window_->OnCommand(kCmdUpdateAgent);
  ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); })) << terminal->GetErrorText();
  EXPECT_EQ(messages_[0], Label(121) + ": " + ReplaceNamePlaceholder(Label(88), terminal->GetDisplayLabel()));
  EXPECT_EQ(styles_[0] & wxICON_INFORMATION, wxICON_INFORMATION);
  EXPECT_EQ(WindowsAgentPeer::ReadText(s_agent->StoredFilePath("%TEMP%\\QelAgentWin.exe")), "MZ agent from the window");
  EXPECT_EQ(window_->GetCommandItem(), 0u);
}

// The wake-up of a virtual terminal runs its hook script (after the
// question) with the folder's variables, then reads the terminal; a
// missing script is told and the read still starts; No does nothing.
TEST_F(MainWindowHelpersGui, WakingAVirtualTerminalRunsItsHookScript) {
  Open();
  const std::string folder = Env().MakeFolder("virtual/Till 3");
  Env().MakeFolder("virtual/Till 3/events");
  const std::string script = folder + "/events/OnLoadTree.sh";
  auto terminal =
      std::make_unique<CConfigurationTerminalLinux>(4, "V1", "00:11:22:33:44:66", "", "", inet_addr("127.0.0.1"), 0, 0,
                                                    inet_addr("255.0.0.0"), 0, 0, "", 22, "", 0, 6, 2);
  terminal->m_virtualFolder = folder;
  terminal->m_virtualIndex = 3;
  const wxTreeItemId item = tree_->InsertTerminalItem(std::move(terminal), tree_->GetHomeItem());
  CConfigurationTerminal* virtualTerminal = Terminal(item);
  tree_->SelectItem(item);
  Pump();
  const std::string question = Label(122) + ": Are you sure you want to execute '" + script + "' ?";
  // No: nothing runs, nothing is read.
  WriteText(script, "printf '%s|%s|%s' \"$CD\" \"$CDREL\" \"$TERM_INDEX\" > \"$CD/woken.txt\"\n");
  answers_ = {wxNO};
  window_->OnCommand(kCmdWakeUp);
  ASSERT_EQ(messages_, std::vector<std::string>{question});
  EXPECT_FALSE(std::filesystem::exists(folder + "/woken.txt"));
  EXPECT_TRUE(Free(virtualTerminal));
  // Yes: the script has run when the command returns, then the read runs.
  messages_.clear();
  answers_ = {wxYES};
  window_->OnCommand(kCmdWakeUp);
  EXPECT_EQ(ReadText(folder + "/woken.txt"), folder + "|Till 3|03");
  ASSERT_TRUE(PumpUntil([&] {
    return Free(virtualTerminal) && window_->GetStatusPartText(5).rfind("get configuration 'V1'", 0) == 0;
  })) << window_->GetStatusPartText(5);
  ASSERT_GE(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], question);
  // A missing script: told with the system's text, and the read goes on.
  std::filesystem::remove(script);
  messages_.clear();
  styles_.clear();
  window_->SetStatusPartText(5, "");
  answers_ = {wxYES};
  window_->OnCommand(kCmdWakeUp);
  ASSERT_GE(messages_.size(), 2u);
  EXPECT_EQ(messages_[1],
            "Harbix: Unable to execute '" + script + "' (" + GetSystemMessageText(ERROR_FILE_NOT_FOUND) + ")");
  EXPECT_EQ(styles_[1] & wxICON_ERROR, wxICON_ERROR);
  ASSERT_TRUE(PumpUntil([&] {
    return Free(virtualTerminal) && window_->GetStatusPartText(5).rfind("get configuration 'V1'", 0) == 0;
  })) << window_->GetStatusPartText(5);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
