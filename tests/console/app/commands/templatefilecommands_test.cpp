// The template file commands without a display: export, import and a
// template made from a terminal, through a recording window, on real
// template folders and archives, against the stand-in fleet server and the
// stand-in terminal (one of each for the suite). The fleet server's answers
// reach the handlers only through the window's posted bodies.
#include "console/app/commands/templatefilecommands.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commonlib/jsonitem.h"
#include "commonlib/labeltext.h"
#include "console/app/commands/commandhandlers.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configtree.h"
#include "console/operations/templatefiles.h"
#include "console/settings/registrysettings.h"
#include "console/ui/labels/labeltable.h"
#include "fleetserversuite.h"
#include "recordingcommandwindow.h"
#include "scopedenvironment.h"
#include "tests/console/operations/terminal_peer_util.h"
#include "tests/peers/fleet_server.h"
#include "tests/peers/linux_terminal.h"

namespace HARBIX_TEST_FILE {

namespace {

using commands_test::CRecordingCommandWindow;
namespace fs = std::filesystem;

using label_text::Label;
std::string LabelFormat(UINT id, const std::string& first, const std::string& second = std::string()) {
  return FormatLabelText(GetInterfaceLanguage(), 0, id, first.c_str(), second.c_str());
}
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// The error text of a request the stand-in refuses.
constexpr char kRefused[] = " [Internal/refused by test returns 500]";

class TemplateFileCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InstallLabelTable();
    s_server = fleet_test::StartSuiteFleetServer("harbix-templatefiles", s_folder);
    peers::SharedLinuxTerminal::Open();
  }
  static void TearDownTestSuite() {
    peers::SharedLinuxTerminal::Close();
    fleet_test::StopSuiteFleetServer(s_server, s_folder);
  }
  void SetUp() override {
    SetInterfaceLanguage(kLanguageEnglish);
    folder_ = fleet_test::MakeTestFolder(s_folder, env_);
    env_.Set("APPDATA", folder_);
    ASSERT_TRUE(CRegistrySettings::SetUserTemplatesConfigDir(folder_ + "/templates"));
    SetClientServerMode(false);
    for (const char* name : {"refuse.txt", "hold.txt", "template.json", "templatepost.json"})
      fs::remove(ServerFile(name));
    site_ =
        window_.Add(CommandNodeKind::Group, std::make_unique<CConfigurationGroup>(10, "Site A", "", 0, 0, "", "", 0));
    templ_ = window_.Add(CommandNodeKind::Template, std::make_unique<CConfigurationTemplate>(3, "Kiosk"), site_);
  }
  void TearDown() override {
    SetClientServerMode(false);
    env_.Restore();
  }

  static std::string ServerFile(const std::string& name) { return s_folder + "/server/" + name; }
  std::string At(const std::string& name) const { return folder_ + "/" + name; }
  std::string TemplatesFolder() const { return folder_ + "/templates"; }

  // Client-server mode, the window's session logged in to the stand-in.
  void ClientServer() {
    if (!s_server->Started()) GTEST_SKIP() << "fleet server stand-in unavailable: " << s_server->Problem();
    window_.clientServer = true;
    SetClientServerMode(true);
    std::string error;
    ASSERT_TRUE(fleet_test::LogInToFleetServer(*window_.session, *s_server, &error)) << error;
    seen_ = s_server->Requests().size();
  }
  // The requests the stand-in received since the last call, as "METHOD
  // path", and the body of the last one.
  std::vector<std::string> NewRequests() {
    const std::string fresh = fleet_test::RequestsSince(*s_server, seen_);
    std::vector<std::string> requests;
    lastBody_.clear();
    std::istringstream lines(fresh);
    for (std::string line; std::getline(lines, line);) {
      CJSonItem item(line.c_str());
      requests.push_back(item.GetString("method") + " " + item.GetString("path"));
      lastBody_ = item.GetString("body");
    }
    return requests;
  }
  // The stand-in terminal, put back as it started, reached with no proxy
  // and the test's known hosts.
  peers::LinuxTerminal* ReadyPeer() {
    std::string error;
    const bool ready = peers::SharedLinuxTerminal::Ready(&error);
    EXPECT_TRUE(ready) << error;
    if (!ready) return nullptr;
    SetSSHKnownHostsFile(folder_ + "/known_hosts");
    SetSSHAndVNCProxies(0, "", "", "", "", "", "");
    SetConsoleGateway("", "");
    SetScriptTransportSelected(false);
    return &peers::SharedLinuxTerminal::Get();
  }
  // The answer of the handler's request, run as the window's thread would.
  void RunAnswer() {
    ASSERT_TRUE(window_.WaitForPosted());
    EXPECT_EQ(window_.RunPosted(), 1);
  }
  bool Run(int command, CommandNode node) { return FindCommandHandler(command)->handler(window_, command, node); }

  // An archive of a template folder holding these files.
  std::string MakeArchive(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string source = At("src-" + name);
    fs::create_directories(source);
    for (const auto& [file, text] : files) std::ofstream(source + "/" + file) << text;
    std::string error;
    EXPECT_TRUE(ZipTemplateFolder(source, At(name), &error)) << error;
    return At(name);
  }
  static std::string ConfigurationText() {
    CConfigTreeItem config;
    config.SetVariable("network", "dns", "10.0.0.1");
    std::string error;
    const std::string path = s_folder + "/config.json";
    EXPECT_TRUE(SaveConfigTreeJSON(&error, config, path, 1)) << error;
    return ReadText(path);
  }
  // The names of the folders left in the client-server work folder's place.
  std::vector<std::string> WorkFolders() const {
    std::vector<std::string> names;
    const std::string root = folder_ + "/temp/Harbix/TemplatesConfig";
    if (!fs::exists(root)) return names;
    for (const auto& entry : fs::directory_iterator(root)) names.push_back(entry.path().filename().string());
    return names;
  }
  std::string SaveDialog(const std::string& proposed) const {
    return "save dialog Zip files (*.zip)|*.zip|All files|*.*|| .zip in " + folder_ + " as " + proposed;
  }

  static inline std::string s_folder;
  static inline FleetServerPeer* s_server = nullptr;
  ScopedEnvironmentVariables env_;
  CRecordingCommandWindow window_;
  std::string folder_;
  std::string lastBody_;
  size_t seen_ = 0;
  CommandNode site_ = 0, templ_ = 0;
};

TEST_F(TemplateFileCommands, TheFileCommandsAreTemplateHandlers) {
  for (int command : {kCmdExportTemplate, kCmdImportTemplate, kCmdCreateTemplate}) {
    const CommandHandlerRow* row = FindCommandHandler(command);
    ASSERT_NE(row, nullptr) << command;
    EXPECT_EQ(row->family, CommandFamily::Template) << command;
    EXPECT_NE(row->handler, nullptr) << command;
  }
  // Nodes of another kind: nothing asked.
  for (const auto& [command, node] : {std::pair{kCmdExportTemplate, site_}, std::pair{kCmdImportTemplate, templ_},
                                      std::pair{kCmdCreateTemplate, site_}}) {
    EXPECT_TRUE(Run(command, node));
    EXPECT_TRUE(window_.calls.empty()) << command << ": " << window_.calls[0];
  }
}

// Standalone: the template's folder is the template; its archive holds its
// files (an empty one as a line feed), and a long name is cut in the
// proposed file name.
TEST_F(TemplateFileCommands, StandaloneExportArchivesTheFolder) {
  const std::string source = TemplatesFolder() + "/000003";
  fs::create_directories(source);
  std::ofstream(source + "/template_configuration") << ConfigurationText();
  std::ofstream(source + "/termtype.txt") << "linux\n";
  std::ofstream(source + "/empty.txt").flush();
  // Cancel: nothing written.
  EXPECT_TRUE(Run(kCmdExportTemplate, templ_));
  EXPECT_EQ(window_.calls, std::vector<std::string>{SaveDialog("Kiosk.zip")});

  window_.calls.clear();
  window_.fileAnswers = {{true, At("out.zip")}};
  EXPECT_TRUE(Run(kCmdExportTemplate, templ_));
  EXPECT_EQ(window_.calls,
            (std::vector<std::string>{SaveDialog("Kiosk.zip"), "box " + Label(122) + ": " + LabelFormat(50, "Kiosk")}));
  EXPECT_EQ(window_.PostedCount(), 0);
  fs::create_directories(At("back"));
  std::string error;
  ASSERT_TRUE(UnzipTemplateArchive(At("out.zip"), At("back"), &error)) << error;
  EXPECT_EQ(ReadText(At("back/termtype.txt")), "linux\n");
  EXPECT_EQ(ReadText(At("back/empty.txt")), "\n");
  EXPECT_TRUE(fs::exists(At("back/template_configuration")));
  // The standalone template keeps its folder.
  EXPECT_TRUE(fs::exists(source + "/termtype.txt"));

  window_.calls.clear();
  const std::string longName(120, 'n');
  const CommandNode longOne =
      window_.Add(CommandNodeKind::Template, std::make_unique<CConfigurationTemplate>(4, longName), site_);
  EXPECT_TRUE(Run(kCmdExportTemplate, longOne));
  EXPECT_EQ(window_.calls, std::vector<std::string>{SaveDialog(std::string(96, 'n') + ".zip")});
}

// Client-server: the folder is filled from the server on a worker, archived
// and removed; the template takes the server's configuration; a refusal is
// reported as the server's failure.
TEST_F(TemplateFileCommands, ClientServerExportFetchesTheServerTemplate) {
  ClientServer();
  if (IsSkipped() || HasFatalFailure()) return;
  std::ofstream(ServerFile("template.json")) << R"({"data": {"templateId": 3, "templateName": "Kiosk",
      "content": "{\"network\": {\"vncpasswd\": \"{ENC}00\"}}",
      "TemplateObjects": [{"type": 0, "templateObjectName": "termtype.txt", "content": "bGludXgK",
                           "sum": "5bb062356cddb5d2c0ef41eb2660cb06"}]}})";
  window_.fileAnswers = {{true, At("out.zip")}};
  EXPECT_TRUE(Run(kCmdExportTemplate, templ_));
  EXPECT_EQ(window_.calls, std::vector<std::string>{SaveDialog("Kiosk.zip")});
  RunAnswer();
  EXPECT_EQ(NewRequests(), std::vector<std::string>{"GET /api/v2/templates/3"});
  ASSERT_EQ(window_.calls.size(), 2u);
  EXPECT_EQ(window_.calls[1], "box " + Label(122) + ": " + LabelFormat(50, "Kiosk") + "\n" + kTemplatePasswordNotice);
  fs::create_directories(At("back"));
  std::string error;
  ASSERT_TRUE(UnzipTemplateArchive(At("out.zip"), At("back"), &error)) << error;
  EXPECT_EQ(ReadText(At("back/termtype.txt")), "linux\n");
  EXPECT_TRUE(fs::exists(At("back/template_configuration")));
  EXPECT_TRUE(WorkFolders().empty());
  EXPECT_NE(window_.Object<CConfigurationTemplate>(templ_)->GetConfigTree().FindNamespace("network"), nullptr);

  // Refused: the server's failure with its text, no archive.
  window_.calls.clear();
  std::ofstream(ServerFile("refuse.txt")) << "GET /templates/3\n";
  window_.fileAnswers = {{true, At("refused.zip")}};
  EXPECT_TRUE(Run(kCmdExportTemplate, templ_));
  RunAnswer();
  ASSERT_EQ(window_.calls.size(), 2u);
  EXPECT_EQ(window_.calls[1], "server failure: " + FormatLabelText(GetInterfaceLanguage(), 3, 136, "Kiosk", kRefused));
  EXPECT_FALSE(fs::exists(At("refused.zip")));

  // The node left the tree meanwhile (its object with it): the archive is
  // written and told all the same.
  fs::remove(ServerFile("refuse.txt"));
  window_.calls.clear();
  window_.fileAnswers = {{true, At("late.zip")}};
  EXPECT_TRUE(Run(kCmdExportTemplate, templ_));
  ASSERT_TRUE(window_.WaitForPosted());
  window_.Remove(templ_);
  EXPECT_EQ(window_.RunPosted(), 1);
  EXPECT_TRUE(fs::exists(At("late.zip")));
  EXPECT_EQ(window_.calls.back(),
            "box " + Label(122) + ": " + LabelFormat(50, "Kiosk") + "\n" + kTemplatePasswordNotice);
}

// The request runs on a worker: while the stand-in holds it, the handler
// has returned and nothing was posted; its answer comes only through the
// window's posted body.
TEST_F(TemplateFileCommands, TheServerRequestRunsAwayFromTheCallingThread) {
  ClientServer();
  if (IsSkipped() || HasFatalFailure()) return;
  std::ofstream(ServerFile("hold.txt")) << "GET /templates/3\n";
  window_.fileAnswers = {{true, At("held.zip")}};
  EXPECT_TRUE(Run(kCmdExportTemplate, templ_));
  EXPECT_EQ(window_.PostedCount(), 0);
  EXPECT_EQ(window_.calls, std::vector<std::string>{SaveDialog("Kiosk.zip")});
  EXPECT_FALSE(fs::exists(At("held.zip")));
  std::string error;
  ASSERT_TRUE(fleet_test::ReleaseHeldRequests(*s_server, ServerFile("hold.txt"), &error)) << error;
  ASSERT_TRUE(window_.WaitForPosted());
  // Posted, not yet run: the window has not been told.
  EXPECT_EQ(window_.calls.size(), 1u);
  EXPECT_EQ(window_.RunPosted(), 1);
  ASSERT_EQ(window_.calls.size(), 2u);
  EXPECT_EQ(window_.calls[1], "box " + Label(122) + ": " + LabelFormat(50, "Kiosk"));
}

// Standalone: the archive becomes a new template folder with an id no
// template holds, its node under the group, selected; Yes opens the folder.
// A refused archive leaves no folder and no node.
TEST_F(TemplateFileCommands, StandaloneImportMakesANewTemplateFolder) {
  const std::string archive =
      MakeArchive("abc.zip", {{"template_configuration", ConfigurationText()}, {"termtype.txt", "linux\n"}});
  window_.fileAnswers = {{true, archive}};
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdImportTemplate, site_));
  const std::string folder = TemplatesFolder() + "/000004";
  EXPECT_EQ(window_.calls, (std::vector<std::string>{
                               "open dialog Zip files (*.zip)|*.zip|All files|*.*|| .zip in " + folder_ + " as ",
                               "add template abc (000004) under Site A", "select abc",
                               "confirm " + Label(122) + ": " + LabelFormat(54, "Site A", folder), "open " + folder}));
  EXPECT_EQ(ReadText(folder + "/termtype.txt"), "linux\n");
  const CommandNode added = window_.ChildrenOf(site_).back();
  const auto* templ = window_.Object<CConfigurationTemplate>(added);
  ASSERT_NE(templ, nullptr);
  EXPECT_EQ(templ->GetConfigTree().GetVariableValueOrEmpty("network", "dns"), "10.0.0.1");

  // Archives that are refused: without a configuration, with an entry that
  // leaves the folder.
  zip_t* hostile = zip_open(At("hostile.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
  ASSERT_NE(hostile, nullptr);
  static const char kData[] = "x";
  zip_file_add(hostile, "../escape.txt", zip_source_buffer(hostile, kData, 1, 0), 0);
  ASSERT_EQ(zip_close(hostile), 0);
  for (const std::string& bad : {MakeArchive("noconf.zip", {{"readme.txt", "x"}}), At("hostile.zip")}) {
    window_.calls.clear();
    window_.fileAnswers = {{true, bad}};
    EXPECT_TRUE(Run(kCmdImportTemplate, site_));
    ASSERT_EQ(window_.calls.size(), 2u) << bad;
    std::string told = LabelFormat(53, bad, "\x01");
    told = "box " + Label(120) + ": " + told.substr(0, told.find('\x01'));
    EXPECT_EQ(window_.calls[1].rfind(told, 0), 0u) << window_.calls[1];
    EXPECT_FALSE(fs::exists(TemplatesFolder() + "/000005")) << bad;
  }
  EXPECT_FALSE(fs::exists(TemplatesFolder() + "/escape.txt"));
  EXPECT_EQ(window_.ChildrenOf(site_).size(), 2u);
}

// Client-server: the archive is uploaded to the group from a folder of its
// own, the template takes the server's id; a name the server knows and a
// refusal leave no node; no work folder stays.
TEST_F(TemplateFileCommands, ClientServerImportUploadsTheTemplate) {
  ClientServer();
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string archive = MakeArchive(
      "abc.zip",
      {{"template_configuration", ConfigurationText()}, {"termtype.txt", "linux\n"}, {"~config~bg.png", "png"}});
  window_.fileAnswers = {{true, archive}};
  EXPECT_TRUE(Run(kCmdImportTemplate, site_));
  EXPECT_EQ(window_.calls.size(), 1u);
  RunAnswer();
  EXPECT_EQ(NewRequests(), std::vector<std::string>{"POST /api/v2/templates"});
  const CJSonItem body(lastBody_.c_str());
  EXPECT_EQ(body.GetInt("templateId"), -1);
  EXPECT_EQ(body.GetInt("groupId"), 10);
  EXPECT_EQ(body.GetString("templateName"), "abc");
  EXPECT_NE(body.GetString("content").find("10.0.0.1"), std::string::npos);
  EXPECT_EQ(CJSonItem(body, "TemplateObjects").GetCount(), 2);
  EXPECT_EQ(std::vector<std::string>(window_.calls.begin() + 1, window_.calls.end()),
            (std::vector<std::string>{"add template abc (000077) under Site A", "select abc"}));
  EXPECT_TRUE(WorkFolders().empty());

  const struct {
    const char* refuse;
    const char* answer;
    std::string told;
  } cases[] = {
      {"", R"({"id": 0, "alreadyExists": true})", "box " + Label(121) + ": " + LabelFormat(58, "abc")},
      {"POST /templates\n", "", "server failure: " + FormatLabelText(GetInterfaceLanguage(), 3, 135, "abc", kRefused)},
  };
  for (const auto& c : cases) {
    std::ofstream(ServerFile("refuse.txt")) << c.refuse;
    std::ofstream(ServerFile("templatepost.json")) << c.answer;
    if (*c.answer == '\0') fs::remove(ServerFile("templatepost.json"));
    window_.calls.clear();
    window_.fileAnswers = {{true, archive}};
    EXPECT_TRUE(Run(kCmdImportTemplate, site_));
    RunAnswer();
    EXPECT_EQ(NewRequests(), std::vector<std::string>{"POST /api/v2/templates"});
    ASSERT_EQ(window_.calls.size(), 2u);
    EXPECT_EQ(window_.calls[1], c.told);
    EXPECT_TRUE(WorkFolders().empty());
  }
  EXPECT_EQ(window_.ChildrenOf(site_).size(), 2u);

  // The group left the tree while the upload ran: no node.
  fs::remove(ServerFile("refuse.txt"));
  fs::remove(ServerFile("templatepost.json"));
  window_.calls.clear();
  window_.fileAnswers = {{true, archive}};
  const CommandNode gone =
      window_.Add(CommandNodeKind::Group, std::make_unique<CConfigurationGroup>(12, "Gone", "", 0, 0, "", "", 0));
  EXPECT_TRUE(Run(kCmdImportTemplate, gone));
  ASSERT_TRUE(window_.WaitForPosted());
  window_.Remove(gone);
  EXPECT_EQ(window_.RunPosted(), 1);
  EXPECT_EQ(window_.calls.size(), 1u) << window_.calls.back();
}

// The work folder moved aside keeps its files; its place is free.
TEST_F(TemplateFileCommands, TheUploadFolderIsMovedAside) {
  const std::string work = At("work/000000");
  fs::create_directories(work);
  std::ofstream(work + "/termtype.txt") << "linux\n";
  std::string error;
  const std::string aside = MoveTemplateFolderAside(work, &error);
  ASSERT_FALSE(aside.empty()) << error;
  EXPECT_EQ(aside.rfind(work + ".upload-", 0), 0u) << aside;
  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(ReadText(aside + "/termtype.txt"), "linux\n");
  EXPECT_TRUE(MoveTemplateFolderAside(At("missing"), &error).empty());
  EXPECT_FALSE(error.empty());
}

// A template from the stand-in terminal: the file its VPN setting refers
// to is fetched under the tip, copied into the new folder under its
// mirrored name with its permissions and its folders'; in client-server
// mode the folder is uploaded to the terminal's group.
TEST_F(TemplateFileCommands, TemplateFromTheStandInTerminal) {
  HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
  peers::LinuxTerminal* ready = ReadyPeer();
  ASSERT_NE(ready, nullptr);
  peers::LinuxTerminal& peer = *ready;
  std::string error;
  fs::create_directories(peer.HostPath("/config/cert/vpn"));
  std::ofstream(peer.HostPath("/config/cert/vpn/ca.crt")) << "CA CERT";
  for (const bool clientServer : {false, true}) {
    if (clientServer) {
      ClientServer();
      if (IsSkipped() || HasFatalFailure()) break;
    }
    auto made = termcmds_test::MakePeerTerminal(peer, clientServer ? 2 : 1);
    made->m_newGeneration = 1;
    made->m_filePermissions = {"/config/cert;drwxr-xr-x;root;root", "/config/cert/vpn;drwx------;root;root",
                               "/config/cert/vpn/ca.crt;-rw-------;root;root", "/config/other;-rw-r--r--;root;root"};
    made->GetConfigTree().SetVariable("openvpn", "ca", "ca.crt");
    made->GetConfigTree().SetVariable("network", "ip", "10.0.0.7");
    ASSERT_TRUE(made->CreateTerminalDirs());
    auto* terminal = made.get();
    const CommandNode node = window_.Add(CommandNodeKind::TerminalLinux, std::move(made), site_);
    // Nothing ticked: the referenced file comes all the same.
    window_.namespacesAnswer = [](CConfigTreeItem&, CStringArray& files) { files.clear(); };
    const std::string templateName = clientServer ? "Server made" : "From terminal";
    window_.textAnswers = {{true, "kiosk"}, {true, templateName}};
    window_.calls.clear();
    EXPECT_TRUE(Run(kCmdCreateTemplate, node));
    const std::string name = terminal->GetName();
    std::vector<std::string> asked = {
        "save tabs " + name,
        "namespaces chooser " + name,
        "text dialog " + Label(37) + " / " + Label(38) + " []",
        "box " + Label(120) + ": " + LabelFormat(58, "kiosk"),
        "text dialog " + Label(37) + " / " + Label(38) + " [kiosk]",
        "tip " + FormatLabelText(GetInterfaceLanguage(), 0, 41, 1u),
    };
    // The files are fetched on a worker: the tip stands until its answer.
    EXPECT_EQ(window_.calls, asked);
    RunAnswer();
    asked.push_back("tip hidden");
    std::string folder = TemplatesFolder() + "/000004";
    if (clientServer) {
      EXPECT_EQ(window_.calls, asked);
      // The folder the upload read is gone with it.
      RunAnswer();
      EXPECT_EQ(NewRequests(), std::vector<std::string>{"POST /api/v2/templates"});
      const CJSonItem body(lastBody_.c_str());
      EXPECT_EQ(body.GetInt("groupId"), 10);
      EXPECT_EQ(body.GetString("templateName"), templateName);
      const CJSonItem objects(body, "TemplateObjects");
      std::vector<std::string> names;
      for (int i = 0; i < objects.GetCount(); ++i) {
        CJSonItem object;
        object.RefArrayItem(objects, i);
        names.push_back(object.GetString("templateObjectName"));
      }
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, (std::vector<std::string>{"termtype.txt", "~config~cert~vpn~ca.crt"}));
      CConfigTreeItem sent;
      ASSERT_TRUE(ParseJSONConfiguration(&error, sent, body.GetString("content"))) << error;
      EXPECT_EQ(sent.GetVariableValueOrEmpty("NSFilesPerms", "/config/cert/vpn/ca.crt"), "600;root;root");
      EXPECT_EQ(sent.GetVariableValueOrEmpty("network", "ip"), "$0");
      EXPECT_EQ(std::vector<std::string>(window_.calls.begin() + static_cast<long>(asked.size()), window_.calls.end()),
                (std::vector<std::string>{"add template Server made (000077) under Site A", "select Server made"}));
      EXPECT_TRUE(WorkFolders().empty());
    } else {
      std::vector<std::string> all = asked;
      all.push_back("add template From terminal (000004) under Site A");
      all.push_back("select From terminal");
      EXPECT_EQ(window_.calls, all);
      EXPECT_EQ(ReadText(folder + "/~config~cert~vpn~ca.crt"), "CA CERT");
      EXPECT_EQ(ReadText(folder + "/termtype.txt"), "linux\n");
      EXPECT_FALSE(fs::exists(folder + "/~config~other"));
      CConfigTreeItem saved;
      ASSERT_TRUE(LoadConfigFile(&error, saved, folder + "/template_configuration", 1)) << error;
      EXPECT_EQ(saved.GetVariableValueOrEmpty("NSFilesPerms", "/config/cert/vpn/ca.crt"), "600;root;root");
      EXPECT_EQ(saved.GetVariableValueOrEmpty("NSDirsPerms", "/config/cert"), "755;root;root");
      EXPECT_EQ(saved.GetVariableValueOrEmpty("NSDirsPerms", "/config/cert/vpn"), "700;root;root");
      EXPECT_EQ(saved.GetVariableValueOrEmpty("network", "ip"), "$0");
    }
    // The certificates' fetch that follows ends before the terminal goes.
    ASSERT_TRUE(termcmds_test::WaitUntil([&] { return (terminal->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0; }));
  }
}

// The terminal left the tree before the fetch's answer ran: the template
// is made all the same, the terminal is not asked for anything more.
TEST_F(TemplateFileCommands, ATerminalGoneBeforeTheFetchsAnswerIsLeftAlone) {
  HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
  peers::LinuxTerminal* ready = ReadyPeer();
  ASSERT_NE(ready, nullptr);
  peers::LinuxTerminal& peer = *ready;
  std::ofstream(peer.HostPath("/config/kiosk.conf")) << "kiosk";
  auto made = termcmds_test::MakePeerTerminal(peer, 3);
  made->m_filePermissions = {"/config/kiosk.conf;-rw-r--r--;root;root"};
  ASSERT_TRUE(made->CreateTerminalDirs());
  const CommandNode node = window_.Add(CommandNodeKind::TerminalLinux, std::move(made), site_);
  window_.namespacesAnswer = [](CConfigTreeItem&, CStringArray&) {};  // the file ticked
  window_.textAnswers = {{true, "Left"}};
  EXPECT_TRUE(Run(kCmdCreateTemplate, node));
  // Once the worker posted its answer it no longer touches the terminal.
  ASSERT_TRUE(window_.WaitForPosted());
  window_.Remove(node);
  window_.calls.clear();
  EXPECT_EQ(window_.RunPosted(), 1);
  EXPECT_EQ(window_.calls,
            (std::vector<std::string>{"tip hidden", "add template Left (000004) under Site A", "select Left"}));
  EXPECT_EQ(ReadText(TemplatesFolder() + "/000004/~config~kiosk.conf"), "kiosk");
}

// A Windows terminal's template takes its background image from the
// terminal's local copy, no file from the terminal; an image whose name is
// no file name is refused.
TEST_F(TemplateFileCommands, AWindowsTerminalGivesItsBackgroundImage) {
  auto made =
      std::make_unique<CConfigurationTerminalWindows>(42, "W42", "00:11:22:33:44:42", "", "", inet_addr("127.0.0.1"), 0,
                                                      0, inet_addr("255.0.0.0"), 0, 0, 443, 0, 10, 0);
  made->GetConfigTree().SetVariable("basic", "desktopbackgroundimage", "\"/images/bg.png\"");
  made->m_filePermissions = {"/config/a.conf;-rw-r--r--;root;root"};
  const std::string mirror = made->GetTerminalDir() + "/config";
  fs::create_directories(mirror);
  std::ofstream(mirror + "/bg.png") << "PNG";
  const CommandNode node = window_.Add(CommandNodeKind::TerminalWindows, std::move(made), site_);
  window_.namespacesAnswer = [](CConfigTreeItem&, CStringArray&) {};
  window_.textAnswers = {{true, "Desk"}};
  EXPECT_TRUE(Run(kCmdCreateTemplate, node));
  EXPECT_EQ(window_.calls.back(), "select Desk");
  const std::string folder = TemplatesFolder() + "/000004";
  EXPECT_EQ(ReadText(folder + "/bg.png"), "PNG");
  EXPECT_EQ(ReadText(folder + "/termtype.txt"), "windows\n");
  EXPECT_FALSE(fs::exists(folder + "/~config~a.conf"));
  CConfigTreeItem saved;
  std::string error;
  ASSERT_TRUE(LoadConfigFile(&error, saved, folder + "/template_configuration", 1)) << error;
  EXPECT_EQ(saved.FindNamespace("NSFilesPerms"), nullptr);

  auto refused =
      std::make_unique<CConfigurationTerminalWindows>(43, "W43", "00:11:22:33:44:43", "", "", inet_addr("127.0.0.1"), 0,
                                                      0, inet_addr("255.0.0.0"), 0, 0, 443, 0, 10, 0);
  refused->GetConfigTree().SetVariable("basic", "desktopbackgroundimage", "\"..\"");
  const CommandNode refusedNode = window_.Add(CommandNodeKind::TerminalWindows, std::move(refused), site_);
  window_.calls.clear();
  window_.textAnswers = {{true, "Desk 2"}};
  EXPECT_TRUE(Run(kCmdCreateTemplate, refusedNode));
  EXPECT_EQ(window_.calls.back(), "box " + Label(120) + ": " + LabelFormat(59, "invalid file name '..'"));
  // Kiosk, W42, Desk, W43: no template from the refused one.
  EXPECT_EQ(window_.ChildrenOf(site_).size(), 4u);
}

// Cancel in the choice or in the name: nothing made.
TEST_F(TemplateFileCommands, ACancelledTemplateFromATerminalMakesNothing) {
  auto made =
      std::make_unique<CConfigurationTerminalLinux>(9, "L9", "00:11:22:33:44:09", "", "", inet_addr("127.0.0.1"), 0, 0,
                                                    inet_addr("255.0.0.0"), 0, 0, "", 9, "", 0, 6, 2);
  const CommandNode node = window_.Add(CommandNodeKind::TerminalLinux, std::move(made), site_);
  EXPECT_TRUE(Run(kCmdCreateTemplate, node));
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"save tabs L9", "namespaces chooser L9"}));
  window_.calls.clear();
  window_.namespacesAnswer = [](CConfigTreeItem&, CStringArray&) {};
  EXPECT_TRUE(Run(kCmdCreateTemplate, node));
  EXPECT_EQ(window_.calls.back(), "text dialog " + Label(37) + " / " + Label(38) + " []");
  EXPECT_FALSE(fs::exists(TemplatesFolder()));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
