// The group, application and move commands' rules without a display: the
// expert-mode password (its setting, the exact comparison), the
// reassignment's list and its escaped confirmation, the request paths and
// bodies, the other mode's command line, the plain text of HTML messages
// and a template's configuration loaded from a text.
#include "console/app/commands/grouprules.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "commonlib/base/errortext.h"
#include "commonlib/jsonitem.h"
#include "commonlib/labeltext.h"
#include "console/app/commands/templatecommands.h"
#include "console/model/configobjects.h"
#include "console/settings/registrysettings.h"
#include "console/ui/labels/labeltable.h"
#include "net/serverentities.h"
#include "otheruser.h"
#include "registryfolder.h"
#include "scopedenvironment.h"

namespace HARBIX_TEST_FILE {

namespace {

// Prints the item without any white space, so a request body can be compared as one exact string.
// The text comes from cJSON's allocator: it is copied into the result first and then given back
// with cJSON_free. A failed print gives "".
std::string Compact(const CJSonItem& item) {
  char* text = cJSON_PrintUnformatted(item.GetItem());
  std::string result = text != nullptr ? text : "";
  cJSON_free(text);
  return result;
}

// The label table is installed once for the suite, while the language is set back to English
// before each test, since the tests compare whole English texts.
class GroupRules : public RegistryFolderTest {
 protected:
  GroupRules() : RegistryFolderTest("harbix-grouprules") {}
  static void SetUpTestSuite() { InstallLabelTable(); }
  void SetUp() override {
    RegistryFolderTest::SetUp();
    SetInterfaceLanguage(kLanguageEnglish);
  }
};

TEST_F(GroupRules, ExpertPasswordIsTheMachineSettingComparedExactly) {
  // The long-standing value is the setting's default.
  EXPECT_EQ(ExpertModePassword(), "&?tv?e&");
  // Each wrong entry differs in one way (letter case, one character short, one too many, empty,
  // another first character, a line end), so a comparison that ignores case, stops at a prefix or
  // trims would fail here.
  struct Case {
    const char* entered;
    bool matches;
  } cases[] = {
      {"&?tv?e&", true}, {"&?TV?E&", false}, {"&?tv?e", false},    {"&?tv?e&&", false},
      {"", false},       {"x?tv?e&", false}, {"&?tv?e&\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpertPasswordMatches(c.entered, ExpertModePassword()), c.matches) << c.entered;

  // An administrator changes it on the machine; a user's own value does not
  // count.
  ASSERT_TRUE(CRegistrySettings::SetMachineExpertModePassword("site pass"));
  // Written after the machine's value, so a reading that took the latest or the user's own value
  // would give "mine".
  ASSERT_TRUE(CRegistrySettings::SetUserExpertModePassword("mine"));
  EXPECT_EQ(ExpertModePassword(), "site pass");
  EXPECT_TRUE(ExpertPasswordMatches("site pass", ExpertModePassword()));
  EXPECT_FALSE(ExpertPasswordMatches("mine", ExpertModePassword()));
  EXPECT_FALSE(ExpertPasswordMatches("&?tv?e&", ExpertModePassword()));
  // An emptied setting opens nothing.
  EXPECT_FALSE(ExpertPasswordMatches("", ""));
}

// The password is a secret of the machine store: a user who may not read
// it there has no password to give, and the setting's default opens
// nothing for them.
TEST_F(GroupRules, ExpertPasswordIsNoneForAUserWhoMayNotReadIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to read the setting as another user (CI runs as root)";
  std::string why;
  const std::string folder = MakeOtherUserFolder("harbix-expert", &why);
  ASSERT_FALSE(folder.empty());
  ScopedEnvironmentVariables env;
  env.Set("HARBIX_REGISTRY_DIR", folder);
  // Removes the folder however the test body is left, by a skip or a failed assertion too. The
  // forked child leaves through _exit, which runs no destructors, so it cannot remove the folder
  // under its parent. The error_code form keeps the destructor from throwing.
  struct Cleanup {
    std::string folder;
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    }
  } cleanup{folder};
  // Asked only now that the cleanup stands: a folder may have been made although the other user
  // cannot be used, and it has to go as well.
  if (!why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(CRegistrySettings::SetMachineExpertModePassword("site pass"));
  EXPECT_EQ(ExpertModePassword(), "site pass");

  // Only the child gives up root, which leaves the test process able to go on and clean up. A
  // failed expectation in the child would not reach the parent's results, so it reports by exit
  // status, one number for each check.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!BecomeOtherUser()) _exit(10);
    if (!ExpertModePassword().empty()) _exit(11);
    // The empty entry matters most here: the password read is empty too, and two equal empty texts
    // must still not match.
    for (const char* entered : {"site pass", "&?tv?e&", ""})
      if (ExpertPasswordMatches(entered, ExpertModePassword())) _exit(12);
    // The reading says why, in the interface's language.
    const std::string reason = FormatErrorText(ERROR_ACCESS_DENIED);
    // The reason is built once, before the language changes, and is expected unchanged inside both
    // sentences.
    for (const auto& [language, text] :
         {std::pair{kLanguageEnglish, "The expert mode password cannot be read: " + reason},
          std::pair{kLanguageFrench, "Le mot de passe du mode expert ne peut pas être lu : " + reason}}) {
      SetInterfaceLanguage(language);
      // Starts filled, so the check below shows that a failed reading empties it and does not
      // merely leave it alone.
      std::string password = "untouched";
      std::string error;
      if (ReadExpertModePassword(password, &error) || !password.empty()) _exit(13);
      if (error != text) _exit(14);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A child ended by a signal has no exit status to compare.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setresuid, 11 a password was read, 12 a password matched, 13 the reading "
                                       "succeeded, 14 not the text naming the reason";
}

TEST_F(GroupRules, ReassignListJoinsNamesAndCutsLongLists) {
  EXPECT_EQ(ReassignGroupsListText({}, kLanguageEnglish), "[None]");
  EXPECT_EQ(ReassignGroupsListText({"Sales"}, kLanguageEnglish), "Sales");
  EXPECT_EQ(ReassignGroupsListText({"Sales", "Lab", "Hall"}, kLanguageEnglish), "Sales, Lab, Hall");
  const std::vector<std::string> many(40, "Group1");  // 40 * 6 + 39 * 2 characters
  const std::string cut = ReassignGroupsListText(many, kLanguageEnglish);
  // The joined names take 240 + 78 = 318 characters; the first 150 are kept and three dots follow,
  // which makes 153.
  EXPECT_EQ(cut.size(), 153u);
  EXPECT_EQ(cut.substr(150), "...");
  // A character of several bytes across the limit is not split.
  const std::string accented = ReassignGroupsListText({std::string(149, 'a') + "\xC3\xA9" + "b"}, kLanguageEnglish);
  // The limit counts bytes: the accented letter would take bytes 150 and 151, so the cut falls
  // back to 149 and the result is 152 long.
  EXPECT_EQ(accented, std::string(149, 'a') + "...");
  // Exactly 150 characters stay whole.
  EXPECT_EQ(ReassignGroupsListText({std::string(150, 'z')}, kLanguageEnglish), std::string(150, 'z'));
}

TEST_F(GroupRules, ReassignConfirmationEscapesTheServersNames) {
  const std::string html = ReassignConfirmationHtml("<script>&\"x\"", kLanguageEnglish);
  EXPECT_NE(html.find("<b>'&lt;script&gt;&amp;&quot;x&quot;'</b>"), std::string::npos) << html;
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  // Tags have to be dropped before the entities are decoded; the other way round, the group's
  // "<script>" would be taken for a tag and vanish from the text.
  EXPECT_EQ(PlainTextOfHtml(html),
            "Do you confirm the reassignment of terminals according to their IP address \n"
            "except for groups '<script>&\"x\"' ?");
}

TEST_F(GroupRules, ReassignBodyListsTheExcludedIds) {
  CJSonItem body;
  BuildReassignBody({10, 11}, body);
  EXPECT_EQ(Compact(body), R"({"groupIdsToExclude":[10,11]})");
  CJSonItem none;
  BuildReassignBody({}, none);
  // With nothing to exclude the member is still sent, as an empty array.
  EXPECT_EQ(Compact(none), R"({"groupIdsToExclude":[]})");
}

TEST_F(GroupRules, GroupBodiesAndReplies) {
  CGroupEntity group;
  group.groupId = 999999;
  group.name = "Fleet";
  group.updateTimeRange = "08:00-12:00;14:00-18:00";
  group.updateMaxTerminal = 30;
  // This fixed text stands for a password left as it was: the edit body then carries
  // rootPasswordChanged as false, and as true for any other text tried here.
  group.rootPassword = "[!!PasswordNotChanged!!]";
  CJSonItem edit;
  BuildGroupBody(group, true, edit);
  EXPECT_EQ(edit.GetInt("groupId"), 999999);
  EXPECT_EQ(edit.GetString("name"), "Fleet");
  EXPECT_FALSE(edit.GetBool("rootPasswordChanged"));
  // Shows that the false above is a member of the body and not just the answer for a missing one.
  EXPECT_TRUE(edit.IsBool("rootPasswordChanged"));
  group.rootPassword = "new one";
  CJSonItem changed;
  BuildGroupBody(group, true, changed);
  EXPECT_TRUE(changed.GetBool("rootPasswordChanged"));
  CJSonItem added;
  BuildGroupBody(group, false, added);
  // A body for a new group has no such flag, even with a password set.
  EXPECT_FALSE(added.IsBool("rootPasswordChanged"));

  EXPECT_EQ(NewGroupIdOf(CJSonItem(R"({"data":{"groupId":42}})")), 42);
  EXPECT_EQ(NewGroupIdOf(CJSonItem(R"({"data":{}})")), 0);
  // Only a number counts as an id: the text "42" gives 0, the same as a missing id.
  EXPECT_EQ(NewGroupIdOf(CJSonItem(R"({"data":{"groupId":"42"}})")), 0);
  EXPECT_EQ(ServerFailureText(kLanguageEnglish, 133, "Lab", "[Conflict/busy returns 409]"),
            GetLabelLevelPrefix(kLanguageEnglish, 3) +
                std::string("Unable to delete group 'Lab' ([Conflict/busy returns 409])"));
}

TEST_F(GroupRules, TemplateFolderIsTheTemplatesOwn) {
  EXPECT_TRUE(IsTemplateFolderOf("/home/u/Templates/000003", "000003"));
  EXPECT_TRUE(IsTemplateFolderOf("/home/u/Templates/000003/", "000003"));
  EXPECT_FALSE(IsTemplateFolderOf("/home/u/Templates", "000003"));
  // The last part is right, but the folder lies directly below the root, so it is refused; the
  // relative path after it is refused too.
  EXPECT_FALSE(IsTemplateFolderOf("/000003", "000003"));
  EXPECT_FALSE(IsTemplateFolderOf("Templates/000003", "000003"));
  EXPECT_FALSE(IsTemplateFolderOf("", "000003"));
  // Without an id, the empty part after the closing slash must not pass for a match.
  EXPECT_FALSE(IsTemplateFolderOf("/home/u/Templates/", ""));
}

// The path is the kind, the moved item's id, then the target group's id. Both terminal kinds share
// "/terminals", and an item of no kind gives an empty path.
TEST_F(GroupRules, MovePathsByKind) {
  EXPECT_EQ(MoveRequestPath(FleetItemKind::Template, 3, 10), "/templates/3/10");
  EXPECT_EQ(MoveRequestPath(FleetItemKind::TerminalLinux, 5, 11), "/terminals/5/11");
  EXPECT_EQ(MoveRequestPath(FleetItemKind::TerminalWindows, 6, 11), "/terminals/6/11");
  EXPECT_EQ(MoveRequestPath(FleetItemKind::Group, 11, 999999), "/groups/11/999999");
  EXPECT_EQ(MoveRequestPath(FleetItemKind::None, 1, 2), "");
  EXPECT_NE(MoveRefusedText(kLanguageEnglish, "T1", "Lab", "no").find("Unable to move object 'T1' to 'Lab' (no)"),
            std::string::npos);
}

TEST_F(GroupRules, OtherModeGoesToTheNewInstanceOnly) {
  // env sets the variable for the program it starts, so the running console's own environment
  // stays untouched.
  EXPECT_EQ(OtherModeCommand(true, "/opt/harbix/Harbix"),
            (std::vector<std::string>{"/usr/bin/env", "HARBIX_MODE=STANDALONEMODE", "/opt/harbix/Harbix"}));
  EXPECT_EQ(OtherModeCommand(false, "/opt/harbix/Harbix"),
            (std::vector<std::string>{"/usr/bin/env", "HARBIX_MODE=CLIENTSERVERMODE", "/opt/harbix/Harbix"}));
}

TEST_F(GroupRules, PlainTextOfHtml) {
  // A line break tag counts in either letter case and with a closing slash. An unknown entity, a
  // lone "&" and a "<" that no ">" closes stay as written.
  struct Case {
    const char* html;
    const char* text;
  } cases[] = {
      {"a <b>bold</b> word", "a bold word"},  {"line<br>next<BR/>last", "line\nnext\nlast"},
      {"&lt;&amp;&gt;&quot;&#39;", "<&>\"'"}, {"&unknown; & alone", "&unknown; & alone"},
      {"open < tag", "open < tag"},
  };
  for (const Case& c : cases) EXPECT_EQ(PlainTextOfHtml(c.html), c.text) << c.html;
}

TEST_F(GroupRules, TemplateTextIsJsonOrTcl) {
  CConfigurationTemplate tpl(3, "Kiosk");
  std::string error;
  ASSERT_TRUE(tpl.LoadConfigurationText(R"({"kiosk":{"url":"http://x"}})", &error)) << error;
  EXPECT_EQ(tpl.GetConfigTree().GetVariableValue("kiosk", "url"), "http://x");
  ASSERT_TRUE(tpl.LoadConfigurationText("namespace eval screen {\n    variable width 1024\n}\n", &error)) << error;
  // One child after a second load: the "screen" namespace replaced the "kiosk" one instead of
  // joining it.
  EXPECT_EQ(tpl.GetConfigTree().GetChildCount(), 1);

  // Neither format: the fixed text, and the configuration stays.
  for (const char* bad : {"", "   \r\n", "{\"a\": tru }", "namespace eval a"}) {
    // Emptied each time, so every bad text has to set the message itself.
    error.clear();
    EXPECT_FALSE(tpl.LoadConfigurationText(bad, &error)) << bad;
    EXPECT_EQ(error, "Unable to load configuration template stream. Neither JSON nor TCL format recognized.");
    EXPECT_EQ(tpl.GetConfigTree().GetChildCount(), 1) << bad;
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
