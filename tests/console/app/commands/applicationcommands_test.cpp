// The application commands that open one of the window's own dialogs,
// without a display: each asks the recording window for its dialog, on any
// node, and nothing else.
#include "console/app/commands/applicationcommands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/app/commands/commandhandlers.h"
#include "console/model/configobjects.h"
#include "recordingcommandwindow.h"

namespace HARBIX_TEST_FILE {

namespace {

using commands_test::CRecordingCommandWindow;

TEST(ApplicationCommands, EachOpensItsWindowDialog) {
  const std::vector<std::pair<int, std::string>> cases = {
      {kCmdPreferences, "window dialog preferences"},
      {kCmdProxyInfo, "window dialog proxy information"},
      {kCmdAbout, "window dialog about"},
      {kCmdHelp, "window dialog help"},
  };
  for (const auto& [command, call] : cases) {
    const CommandHandlerRow* row = FindCommandHandler(command);
    // Stops the test here, since the lines below dereference the row.
    ASSERT_NE(row, nullptr) << command;
    EXPECT_EQ(row->family, CommandFamily::Application) << command;
    // Fatal as well: the loop calls through this pointer, so a null or different handler must not
    // get that far.
    ASSERT_EQ(row->handler, &RunWindowDialog) << command;
    CRecordingCommandWindow window;
    const CommandNode group =
        window.Add(CommandNodeKind::Group, std::make_unique<CConfigurationGroup>(7, "G", "", 0, 0, "", "", 0));
    // The node must make no difference: node 0 and a real group each give the same single call.
    for (CommandNode node : {CommandNode{0}, group}) {
      // The window appends to its calls, so without this the group pass would compare two entries
      // against one.
      window.calls.clear();
      EXPECT_TRUE(row->handler(window, command, node)) << command;
      EXPECT_EQ(window.calls, std::vector<std::string>{call}) << command;
    }
  }
}

// Calls the handler directly, bypassing the table, so it must itself return false for a command it
// does not own.
TEST(ApplicationCommands, OtherCommandsAreNotTaken) {
  CRecordingCommandWindow window;
  for (int command : std::vector<int>{kCmdSwitchMode, kCmdAddGroup, kCmdStatistics, 0}) {
    EXPECT_FALSE(RunWindowDialog(window, command, 0)) << command;
  }
  // One check after the loop is enough, because calls accumulate and a stray one from any pass
  // would still be there.
  EXPECT_TRUE(window.calls.empty());
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
