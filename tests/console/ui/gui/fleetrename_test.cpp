// The fleet tree's renames in client-server mode against the stand-in fleet
// server: the new name goes out as PUT {"name": ...} on the object's rename
// path; a login that ended asks the main window for a new one and shows
// nothing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "commonlib/jsonitem.h"
#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/ui/fleetrenameserver.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/treectrlgroupterm.h"
#include "fleetserversuite.h"
#include "logging/logfactory.h"
#include "net/restsession.h"
#include "scopedenvironment.h"
#include "tests/peers/fleet_server.h"
#include "wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace std::chrono_literals;
using gui_test::PumpUntil;

void PumpFor(int rounds) {
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  for (int i = 0; i < rounds; ++i) {
    while (loop.Pending()) loop.Dispatch();
    wxTheApp->ProcessPendingEvents();
    wxMilliSleep(10);
  }
}

class FleetRenameServerGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    StartWxForTests("console_ui_gui_tests");
    InstallLabelTable();
    SetInterfaceLanguage(kLanguageEnglish);
    std::string pattern = std::filesystem::temp_directory_path().string() + "/harbix-rename-XXXXXX";
    s_folder = mkdtemp(pattern.data());
    mkdir((s_folder + "/server").c_str(), 0700);
    mkdir((s_folder + "/registry").c_str(), 0700);
    s_server = new FleetServerPeer(s_folder + "/server");  // NOLINT: suite-lived
  }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(s_folder, ec);
    EndWxForTests();
  }
  void SetUp() override {
    if (!s_server->Started()) GTEST_SKIP() << "fleet server stand-in unavailable: " << s_server->Problem();
    m_env.Set("HARBIX_REGISTRY_DIR", s_folder + "/registry");
    fleet_test::UseFleetServer(m_session, *s_server);
    SetClientServerMode(true);
  }
  void TearDown() override {
    SetClientServerMode(false);
    m_env.Restore();
  }

  static std::string s_folder;
  static FleetServerPeer* s_server;
  ScopedEnvironmentVariables m_env;
  CRestSession m_session;
};

std::string FleetRenameServerGui::s_folder;
FleetServerPeer* FleetRenameServerGui::s_server = nullptr;

TEST_F(FleetRenameServerGui, RenamesGoToTheServerAndALostLoginAsksForANewOne) {
  CLogger* logger = g_LogFactory.GetLogger("test.tree.Rename");
  bool admin = false;
  std::string error;
  ASSERT_TRUE(RestLogin(m_session, logger, "admin", "s3cret:pw", admin, &error)) << error;
  auto server = std::make_shared<CRestFleetRenameServer>(CFleetServer(m_session, logger));

  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "rename");
  auto* tree = new CTreeCtrlGroupTerm(frame, 1000);
  std::vector<std::string> messages;
  std::vector<int> commands;
  tree->SetMessageBox([&](const std::string& text, const std::string&, long) { messages.push_back(text); });
  frame->Bind(wxEVT_MENU, [&](wxCommandEvent& event) { commands.push_back(event.GetId()); });
  tree->SetRenameServer(server);
  tree->Init(0, 1, {}, "Default group", "");
  int changed = 0;
  wxTreeItemId item = tree->AddTerminalLinux(
      0, 1,
      std::make_unique<CConfigurationTerminalLinux>(7, "alpha", "00:11:22:33:44:55", "", "", inet_addr("10.0.0.7"), 0,
                                                    0, inet_addr("255.0.0.0"), 0, 0, "", 22, "SN", 1, 4, 2),
      tree->GetHomeItem(), &changed);
  ASSERT_TRUE(item.IsOk());

  // The request runs away from the GUI thread: the name comes with the
  // server's answer.
  EXPECT_EQ(tree->RenameItem(item, "Caisse \"1\" & <2>"), 0);
  ASSERT_TRUE(PumpUntil([&] { return tree->GetItemText(item) == "Caisse \"1\" & <2>"; }));
  EXPECT_EQ(tree->GetItemText(item), "Caisse \"1\" & <2>");
  const std::string requests = s_server->Requests();
  EXPECT_NE(requests.find("\"method\": \"PUT\", \"path\": \"/api/v2/terminals/7/rename\""), std::string::npos)
      << requests;
  // The name travels as a JSON string, quotes escaped.
  EXPECT_NE(requests.find("Caisse \\\\\\\"1\\\\\\\" & <2>"), std::string::npos) << requests;

  // The server ends the session: no box from the tree, a login request,
  // the old name; the rename not made is kept for the login to tell.
  std::string expired;
  EXPECT_FALSE(RestPut(m_session, logger, "/test/expire", CJSonItem(), &expired));
  EXPECT_TRUE(tree->TakeLostEdits().empty());
  EXPECT_EQ(tree->RenameItem(item, "beta"), 0);
  PumpUntil([&] { return !commands.empty(); });
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(commands, (std::vector<int>{kCommandLoginAgain}));
  EXPECT_EQ(tree->GetItemText(item), "Caisse \"1\" & <2>");
  const std::vector<std::string> lost = tree->TakeLostEdits();
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_NE(lost[0].find("Unable to rename terminal 'Caisse \"1\" & <2>' to 'beta' ("), std::string::npos) << lost[0];
  EXPECT_TRUE(tree->TakeLostEdits().empty());
  frame->Destroy();
  PumpFor(5);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
