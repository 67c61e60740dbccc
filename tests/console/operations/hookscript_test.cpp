// The hook script of a virtual terminal's folder: what the script sees, and
// what a missing or unstartable script reports.
#include "console/operations/hookscript.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/winerror.h"
#include "tests/support/scratchfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

// The script records its working folder, its arguments and its three
// variables, then ends with the exit code given.
std::string RecordingScript(int exitCode) {
  return "#!/bin/sh\n"
         "out=\"$CD/seen.txt\"\n"
         "printf 'CD=%s\\nCDREL=%s\\nTERM_INDEX=%s\\nPWD=%s\\nARGS=%s\\nKEPT=%s\\n' \"$CD\" \"$CDREL\" \"$TERM_INDEX\" "
         "\"$(pwd)\" \"$#\" \"$HOOK_TEST_KEPT\" > \"$out\"\n"
         "exit " +
         std::to_string(exitCode) + "\n";
}

class HookScript : public ScratchFolderTest {
 protected:
  HookScript() : ScratchFolderTest("hookscript") {}

  // A terminal folder "<name>" with the script, not marked executable (the
  // shell reads it).
  std::string Folder(const std::string& name, int exitCode) {
    const std::string folder = Env().MakeFolder(name + "/events");
    Write(name + "/events/OnLoadTree.sh", RecordingScript(exitCode));
    return At(name);
  }
};

TEST_F(HookScript, NamesTheScriptAndItsVariables) {
  EXPECT_EQ(TerminalHookScriptName("/srv/vt/t1"), "/srv/vt/t1/events/OnLoadTree.cmd");
  EXPECT_EQ(TerminalHookScriptFile("/srv/vt/t1/"), "/srv/vt/t1/events/OnLoadTree.sh");
  struct Case {
    std::string folder;
    unsigned index;
    std::vector<std::string> variables;
  };
  const Case cases[] = {
      {"/srv/vt/t1", 1, {"CD=/srv/vt/t1", "CDREL=t1", "TERM_INDEX=01"}},
      {"/srv/vt/t1/", 4, {"CD=/srv/vt/t1/", "CDREL=t1", "TERM_INDEX=04"}},
      {"rel/Shop A", 123, {"CD=rel/Shop A", "CDREL=Shop A", "TERM_INDEX=123"}},
  };
  for (const Case& c : cases) EXPECT_EQ(TerminalHookVariables(c.folder, c.index), c.variables) << c.folder;
}

TEST_F(HookScript, RunsWithTheFolderInTheChildsEnvironmentOnly) {
  const std::string folder = Folder("Till 7", 3);
  Env().SetEnv("CD", "/the/console/own");
  Env().SetEnv("HOOK_TEST_KEPT", "kept");
  Env().UnsetEnv("CDREL");
  Env().UnsetEnv("TERM_INDEX");
  ASSERT_TRUE(HasTerminalHookScript(folder));
  std::string error = "untouched";
  DWORD exitCode = 0;
  ASSERT_TRUE(RunTerminalHookScript(folder, 2, &error, &exitCode)) << error;
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(exitCode, 3u);
  // Waited for: the record is complete once the call returns.
  EXPECT_EQ(Read(folder + "/seen.txt"), "CD=" + folder + "\nCDREL=Till 7\nTERM_INDEX=02\nPWD=" +
                                            std::filesystem::current_path().string() + "\nARGS=0\nKEPT=kept\n");
  // The console's own environment is as it was.
  EXPECT_STREQ(std::getenv("CD"), "/the/console/own");
  EXPECT_EQ(std::getenv("CDREL"), nullptr);
  EXPECT_EQ(std::getenv("TERM_INDEX"), nullptr);
}

TEST_F(HookScript, MissingScriptReportsTheSystemText) {
  struct Case {
    const char* what;
    std::string folder;
    DWORD code;
  };
  Env().MakeFolder("empty/events");
  Write("plainfile", "x");
  Env().MakeFolder("dir/events/OnLoadTree.sh");
  const Case cases[] = {
      {"no events folder", At("nothing"), ERROR_FILE_NOT_FOUND},
      {"no script", At("empty"), ERROR_FILE_NOT_FOUND},
      {"folder is a file", At("plainfile"), ERROR_PATH_NOT_FOUND},
      {"script is a folder", At("dir"), ERROR_ACCESS_DENIED},
      {"no folder at all", "", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    std::string error;
    DWORD exitCode = 0;
    EXPECT_FALSE(HasTerminalHookScript(c.folder)) << c.what;
    EXPECT_FALSE(RunTerminalHookScript(c.folder, 1, &error, &exitCode)) << c.what;
    EXPECT_EQ(GetLastError(), c.code) << c.what;
    EXPECT_EQ(error, GetSystemMessageText(c.code)) << c.what;
    EXPECT_EQ(exitCode, 0xFFFFFFFFu) << c.what;
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
