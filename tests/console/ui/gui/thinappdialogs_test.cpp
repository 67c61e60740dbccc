// The VMware View, ICA and RDP application editors under Xvfb, driven
// through their events: each opens filled from a real command line (and
// connection file), refuses what its rules refuse with the texts the
// console shows, and gives back its fields. One screenshot each; the
// application lists over one menu model as well.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <wx/uiaction.h>

#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/model/termenvironment.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/listctrlappmenus.h"
#include "console/ui/thinappicadlg.h"
#include "console/ui/thinapprdpdlg.h"
#include "console/ui/thinappvmwareviewdlg.h"
#include "crypto/storedvalue.h"
#include "dialogdriver.h"
#include "toolkittips.h"
#include "tests/console/ui/mirrorworkdir.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace dialog_test;
namespace fs = std::filesystem;

// Each test gets a fresh mirror terminal and a menu of two rows, while the toolkit, the labels and
// the temporary work folder are shared by the suite. The editors are opened on row 1.
class ThinAppDialogsGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    StartWxForTests("thinapp_dialogs");
    InstallLabelTable();
    mirror_test::UseTemporaryWorkDir();
  }
  // Undoes the suite's set-up in reverse: the work folder goes first, the toolkit last.
  static void TearDownTestSuite() {
    mirror_test::RemoveTemporaryWorkDir();
    EndWxForTests();
  }
  void SetUp() override {
    // The tests compare the displayed texts literally in English, so the language is fixed before
    // any dialog is built.
    SetInterfaceLanguage(kLanguageEnglish);
    t = mirror_test::MakeMirrorTerminal();
    rows = std::make_unique<CAppMenuRows>(model);
    // Row 0 holds the name that counts as taken when an editor is given the title "Office".
    rows->AddApplication(0, "Office", "Office", "", "xfreerdp /v:h", nullptr, "rdp1.desktop", "", "", 0, 0, 0, 0, 0, 0,
                         0);
    // Row 1 is the one being edited: its own name must not count as a duplicate of itself.
    rows->AddApplication(0, "Edited", "Edited", "", "x", nullptr, "", "", "", 0, 0, 0, 0, 0, 0, 0);
  }
  // Reads a file by its path on the terminal, from the local mirror into which the dialogs write.
  std::string Read(const std::string& terminalPath) { return mirror_test::ReadMirror(*t, terminalPath); }
  std::unique_ptr<CConfigurationTerminalLinux> t;
  // Declared before the rows built on it, so it is destroyed after them.
  CMenuModel model;
  std::unique_ptr<CAppMenuRows> rows;
};

// Compared literally with the message shown, line breaks included, so it has to follow the label's
// text exactly.
constexpr const char* kBadName =
    "Application link name contains invalid charaters.\n(Authorized: <space>[a-z][A-Z][0-9]-_).\n";
constexpr const char* kUsedName = "Application link name already exists, thanks to try a new one";

// The id must name a choice control; the result is the entry's visible text, not its index.
std::string Selected(wxWindow* dialog, int id) {
  return dynamic_cast<wxChoice*>(Item(dialog, id))->GetStringSelection().utf8_string();
}

}  // namespace

// Follows one command line through the editor: parsed into the fields, refused at OK for a bad
// name, a used name and a bad domain, then rebuilt from the fields.
TEST_F(ThinAppDialogsGui, VMwareViewOpensFilledRefusesAndReturnsItsCommandLine) {
  CThinAppVMWareViewDlg dialog(rows.get(), 1, nullptr);
  CMessageLog log;
  log.Attach(dialog);
  dialog.m_strTitle = "Edited";
  // The password stands encrypted in the command line and in clear in the edit. The final
  // comparison encrypts "pw" a second time, so it relies on equal input giving equal output.
  dialog.m_strCommandLine = "vmware-view -s https://view.corp.example -u alice -p " + EncryptString("pw") +
                            " --rdesktopOptions=\"-g1024x768 -a16 -N\" -q -n \"Windows Seven\"";
  std::string error;
  // The title and command line are set before the parse, and the parse comes before Open, so the
  // window comes up already filled.
  ASSERT_TRUE(dialog.ParseCommandLine(error)) << error;
  Open(dialog);
  EXPECT_EQ(ValueOf(&dialog, 1212), "https://view.corp.example");
  EXPECT_EQ(ValueOf(&dialog, 1189), "pw");
  EXPECT_EQ(ValueOf(&dialog, 1386), "Windows Seven");
  // The choices are filled from the nested options: -g1024x768 gives the size, and -a16 gives 16
  // bits, that is 65536 colors.
  EXPECT_EQ(Selected(&dialog, 1214), "1024 x 768");
  EXPECT_EQ(Selected(&dialog, 1217), "65536 colors");
  EXPECT_FALSE(Shown(&dialog, 1475));
  EXPECT_EQ(TextOf(&dialog, 1308), "Domain :");
  SaveScreenshot(&dialog, "thinapp_vmwareview");
  // A connection needs a server: with the field empty OK is locked, so that case never reaches the
  // checks made at OK.
  Type(&dialog, 1212, "");
  EXPECT_FALSE(Enabled(&dialog, IDOK));
  Type(&dialog, 1212, "https://view.corp.example");
  // "my.app" fails on its dot, which is not among the allowed characters, and "Office" on the name
  // of row 0. Both leave the editor open.
  for (const auto& [title, message] : {std::pair{"my.app", kBadName}, std::pair{"Office", kUsedName}}) {
    Type(&dialog, 1209, title);
    Press(&dialog, IDOK);
    EXPECT_EQ(log.Last(), message);
    EXPECT_TRUE(dialog.IsShown());
  }
  Type(&dialog, 1209, "View desk");
  // The double quote could end a quoted value and turn the rest into an option of its own, so the
  // domain is refused instead of being written.
  Type(&dialog, 1020, "CORP\" -b evil");
  Press(&dialog, IDOK);
  EXPECT_EQ(log.Last(), "invalid character in the domain");
  EXPECT_TRUE(dialog.IsShown());
  Type(&dialog, 1020, "CORP");
  // Emptied so that the next check sees only what the accepted OK reports, not the refusals before
  // it.
  log.messages.clear();
  Press(&dialog, IDOK);
  EXPECT_TRUE(log.messages.empty()) << log.Last();
  EXPECT_EQ(dialog.GetReturnCode(), IDOK);
  EXPECT_EQ(dialog.m_strTitle, "View desk");
  // The line is rebuilt in the editor's own order: the new -d follows the password, and -n now
  // comes before the rdesktop options. -N and -q are carried over.
  EXPECT_EQ(dialog.m_strCommandLine, "vmware-view -s https://view.corp.example -u alice -p " + EncryptString("pw") +
                                         " -d CORP -n \"Windows Seven\" --rdesktopOptions=\"-g1024x768 -a16 -N\" -q");
}

TEST_F(ThinAppDialogsGui, IcaOpensFilledFromTheMirrorAndWritesTheNewFile) {
  // The stream is a temporary that closes at the end of this statement, so the file is complete on
  // disk before the dialog reads it.
  std::ofstream(t->GetMirrorFilePath("/config/desk.ica"))
      << "[WFClient]\nHttpBrowserAddress=srv:80\n\n[ApplicationServers]\nDesk=\n\n[Desk]\nAddress=Desk\n"
         "InitialProgram=#Desk\nTWIMode=Off\nScreenPercent=75\nDesiredColor=4\nClearpassword=secret\n";
  CThinAppICADlg dialog(rows.get(), 1, *t, nullptr);
  CMessageLog log;
  log.Attach(dialog);
  dialog.m_strTitle = "Edited";
  dialog.m_strCommandLine = "wfica /config/desk.ica";
  std::string error;
  // The menu entry's command line only names the connection file; the fields checked below get
  // their values from that file.
  ASSERT_TRUE(dialog.SetFileAndRead(error, "desk.desktop")) << error;
  Open(dialog);
  EXPECT_EQ(dialog.GetApplicationType(), 0);
  EXPECT_TRUE(dynamic_cast<wxRadioButton*>(Item(&dialog, 1379))->GetValue());
  EXPECT_EQ(ValueOf(&dialog, 1375), "srv:80");
  EXPECT_EQ(ValueOf(&dialog, 1383), "Desk");
  EXPECT_EQ(ValueOf(&dialog, 1189), "secret");
  EXPECT_FALSE(Enabled(&dialog, 1212));
  EXPECT_TRUE(Shown(&dialog, 1377));
  EXPECT_EQ(ValueOf(&dialog, 1377), "75");
  EXPECT_FALSE(Shown(&dialog, 1583)) << "older model: no power off";
  SaveScreenshot(&dialog, "thinapp_ica");
  // The browser address is required for this type of application, so emptying it locks OK.
  Type(&dialog, 1375, "");
  EXPECT_FALSE(Enabled(&dialog, IDOK)) << "a published application needs a browser";
  Type(&dialog, 1375, "srv:80");
  Type(&dialog, 1209, "a/b");
  Press(&dialog, IDOK);
  EXPECT_EQ(log.Last(), kBadName);
  // The entry's own name is accepted again, unlike "Office" in the other editors' tests, because
  // the edited row is left out of the search for duplicates.
  Type(&dialog, 1209, "Edited");
  // Too small a percentage is not refused: it is raised to 20 when the file is written, with no
  // message.
  Type(&dialog, 1377, "5");
  log.messages.clear();
  Press(&dialog, IDOK);
  EXPECT_TRUE(log.messages.empty()) << log.Last();
  EXPECT_EQ(dialog.GetReturnCode(), IDOK);
  // The edits go into the connection file, so the command line that points to it stays the same.
  EXPECT_EQ(dialog.m_strCommandLine, "wfica /config/desk.ica");
  const std::string written = Read("/config/desk.ica");
  EXPECT_NE(written.find("ScreenPercent=20\n"), std::string::npos) << written;
  // The password was not edited and must survive the rewriting of the file.
  EXPECT_NE(written.find("Clearpassword=secret\n"), std::string::npos);
}

// The title's tip, shown as the pointer rests on the field, goes with the
// editor when Escape closes it: no tip stays on screen.
TEST_F(ThinAppDialogsGui, IcaEditorLeavesNoTipWhenItCloses) {
  std::ofstream(t->GetMirrorFilePath("/config/tip.ica"))
      << "[WFClient]\nHttpBrowserAddress=srv:80\n\n[ApplicationServers]\nTip=\n\n[Tip]\nAddress=Tip\n";
  CThinAppICADlg dialog(rows.get(), 1, *t, nullptr);
  dialog.m_strTitle = "Tip";
  dialog.m_strCommandLine = "wfica /config/tip.ica";
  std::string error;
  ASSERT_TRUE(dialog.SetFileAndRead(error, "tip.desktop")) << error;
  Open(dialog);
  // The window has to be on top, or the simulated pointer and key could reach another one.
  dialog.Raise();
  Pump();
  const wxRect title = Item(&dialog, 1209)->GetScreenRect();
  wxUIActionSimulator mouse;
  mouse.MouseMove(title.x + title.width / 2, title.y + title.height / 2);
  // A tip appears only after the pointer has rested for a while, so the test polls for it. The
  // check is fatal because without a tip on screen the final one would prove nothing.
  ASSERT_TRUE(PumpUntil([] { return gui_test::ToolkitTipShown(); })) << "the title's tip shows";
  SaveScreenshot(&dialog, "thinapp_ica_tip");
  // The simulated key goes to the window with the focus, so the focus is put inside the dialog
  // first.
  Item(&dialog, 1209)->SetFocus();
  mouse.Char(WXK_ESCAPE);
  ASSERT_TRUE(PumpUntil([&] { return !dialog.IsShown(); }));
  // Gives the toolkit a turn to take the tip down after the dialog has closed.
  Pump();
  EXPECT_FALSE(gui_test::ToolkitTipShown());
}

TEST_F(ThinAppDialogsGui, RdpOpensFilledKeepsItsRulesAndReturnsItsFields) {
  CThinAppRDPDlg dialog(rows.get(), 1, t.get(), nullptr);
  CMessageLog log;
  log.Attach(dialog);
  dialog.m_strLinkName = "Edited";
  // Mixes options that have fields here, such as the server, user and size, with others that must
  // come back in their places at the end.
  dialog.m_strCommandLine = "xfreerdp /v:ts1 /u:bob /d:CORP /size:1280x1024 /bpp:16 +clipboard /gfx-h264:AVC420";
  dialog.m_bNewMenu = 1;
  std::string error;
  ASSERT_TRUE(dialog.SetFileAndParse(error, "rdp1.desktop")) << error;
  Open(dialog);
  EXPECT_EQ(ValueOf(&dialog, 1212), "ts1");
  EXPECT_EQ(ValueOf(&dialog, 1218), "bob");
  EXPECT_EQ(Selected(&dialog, 1214), "1280 x 1024");
  EXPECT_TRUE(dynamic_cast<wxRadioButton*>(Item(&dialog, 1692))->GetValue());
  EXPECT_FALSE(dynamic_cast<wxCheckBox*>(Item(&dialog, 1635))->GetValue());
  EXPECT_TRUE(Shown(&dialog, 1636)) << "the certificate check can be turned off";
  EXPECT_FALSE(dynamic_cast<wxCheckBox*>(Item(&dialog, 1636))->GetValue());
  EXPECT_FALSE(Shown(&dialog, 1054)) << "newer model: no legacy box";
  EXPECT_TRUE(Shown(&dialog, 1583));
  SaveScreenshot(&dialog, "thinapp_rdp");
  Type(&dialog, 1212, "");
  EXPECT_FALSE(Enabled(&dialog, IDOK));
  Type(&dialog, 1212, "ts1");
  Type(&dialog, 1209, "Office");
  Press(&dialog, IDOK);
  EXPECT_EQ(log.Last(), kUsedName);
  Type(&dialog, 1209, "Office 2");
  // The single quotes would close the quoting that the builder puts around a user name with a
  // space, and "/p:x" would become a separate argument.
  Type(&dialog, 1218, "bob' /p:x '");
  Press(&dialog, IDOK);
  EXPECT_EQ(log.Last(), "invalid character in the user name");
  EXPECT_TRUE(dialog.IsShown()) << "a failed build keeps the editor open";
  // A space alone is allowed: the builder quotes the whole argument, giving '/u:Bob Smith'.
  Type(&dialog, 1218, "Bob Smith");
  Tick(&dialog, 1583, true);
  log.messages.clear();
  Press(&dialog, IDOK);
  EXPECT_TRUE(log.messages.empty()) << log.Last();
  EXPECT_EQ(dialog.GetReturnCode(), IDOK);
  // The power off choice comes back in a field of its own and adds nothing to the command line.
  EXPECT_EQ(dialog.m_bPowerOff, 1);
  EXPECT_EQ(dialog.m_strLinkName, "Office 2");
  EXPECT_EQ(dialog.m_strCommandLine,
            "xfreerdp /v:ts1 '/u:Bob Smith' /d:CORP /size:1280x1024 /bpp:16 +clipboard /gfx-h264:AVC420");
}

TEST_F(ThinAppDialogsGui, RemminaProfileIsWrittenAtOk) {
  // The profile is placed under /config while the command line names it in the user's home; the
  // file name rdp1.remmina is the same in both.
  std::ofstream(t->GetMirrorFilePath("/config/rdp1.remmina"))
      << "[remmina]\nname=Office\nserver=ts.corp.example\nusername=bob\ncolordepth=16\nviewmode=4\n";
  CThinAppRDPDlg dialog(rows.get(), 1, t.get(), nullptr);
  CMessageLog log;
  log.Attach(dialog);
  dialog.m_strCommandLine = "remmina -c /home/user/.local/share/remmina/rdp1.remmina";
  std::string error;
  ASSERT_TRUE(dialog.SetFileAndParse(error, "rdp1.desktop")) << error;
  Open(dialog);
  // No link name was set on the dialog, so this title can only come from the name line of the
  // profile.
  EXPECT_EQ(ValueOf(&dialog, 1209), "Office");
  EXPECT_EQ(Selected(&dialog, 1214), "Full screen");
  Type(&dialog, 1209, "Office 3");
  Press(&dialog, IDOK);
  EXPECT_TRUE(log.messages.empty()) << log.Last();
  EXPECT_EQ(dialog.GetReturnCode(), IDOK);
  // As with the ICA file, the edits go to the profile and the command line stays as it was.
  EXPECT_EQ(dialog.m_strCommandLine, "remmina -c /home/user/.local/share/remmina/rdp1.remmina");
  const std::string profile = Read("/config/rdp1.remmina");
  EXPECT_NE(profile.find("name=Office 3\n"), std::string::npos) << profile;
  // The mode shown as "Full screen" was not touched and is written back with the value it was read
  // from.
  EXPECT_NE(profile.find("viewmode=4\n"), std::string::npos);
}

TEST_F(ThinAppDialogsGui, ListsShowTheOneModel) {
  // Declared before the frame, so the model outlives the lists that the frame destroys with it.
  CMenuModel shared;
  wxFrame frame(nullptr, wxID_ANY, "lists", wxDefaultPosition, wxSize(1100, 400));
  auto* owner = new CListCtrlAppMenus(&frame, 1, shared);
  auto* viewer = new CListCtrlAppMenus(&frame, 2, shared);
  auto* templates = new CListCtrlAppTemplate(&frame, 3);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  for (wxWindow* w : std::initializer_list<wxWindow*>{owner, viewer, templates}) sizer->Add(w, 1, wxEXPAND);
  frame.SetSizer(sizer);
  owner->InitList(0);
  viewer->InitList(1);
  templates->InitList();
  // Rows are added in the order the indexes below rely on: separator 0, folder 1, Office 2, Web 3.
  owner->Rows().AddSeparatorItem();
  owner->Rows().AddFolderItem();
  owner->Rows().AddApplication(0, "Office", "Office", "", "xfreerdp /v:h", nullptr, "rdp1.desktop", "", "", 1, 0, 0, 1,
                               0, 0, 0);
  owner->Rows().AddApplication(0, "Web", "Web", "", "/usr/bin/firefox %U", nullptr, "f.desktop", "", "", 0, 0, 0, 0, 0,
                               0, 0);
  // The rows went into the model directly, so each list has to be filled afresh before its
  // contents are checked.
  owner->Refill();
  viewer->ListRemoteConnections();
  templates->FillTemplates(true);
  frame.Show();
  frame.Layout();
  Pump();
  EXPECT_EQ(owner->GetItemCount(), 4);
  EXPECT_EQ(owner->GetItemText(2, 1).utf8_string(), "*");
  EXPECT_EQ(owner->GetItemText(2, 4).utf8_string(), "*");
  // The viewer keeps only the remote connection out of the four rows: its row 0 is the owner's row
  // 2.
  EXPECT_EQ(viewer->GetItemCount(), 1);
  EXPECT_EQ(viewer->GetMenuItem(0), owner->GetMenuItem(2));
  // The name check goes by the rows this list shows: Web is in the shared model but not in the
  // viewer, so its name counts as free there.
  EXPECT_TRUE(viewer->IsAppUniqueIDUsed("Office", -1));
  EXPECT_FALSE(viewer->IsAppUniqueIDUsed("Web", -1));
  EXPECT_EQ(templates->GetItemCount(), 14);
  EXPECT_EQ(templates->GetItemText(0).utf8_string(), "Terminal emulator (sys)");
  SaveScreenshot(&frame, "thinapp_lists");
  // Deleting a row in the list removes the item from the shared model too, leaving 3 of the 4.
  EXPECT_TRUE(owner->DeleteItem(2));
  EXPECT_EQ(shared.Items().size(), 3u);
}

}  // namespace HARBIX_TEST_FILE
