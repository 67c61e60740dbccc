// The handler table against the command tables: every command a menu, a
// context menu or the toolbar can offer has a handler row, so a command
// added to the tables without a handler fails here before any window runs.
#include "console/app/commands/commandhandlers.h"

#include <gtest/gtest.h>

#include <set>

#include "console/ui/rules/commandtables.h"

namespace HARBIX_TEST_FILE {

namespace {

TEST(CommandHandlerTable, EveryCommandOfTheTablesHasAHandler) {
  const std::vector<int> commands = OfferedCommands();
  ASSERT_GT(commands.size(), 60u);
  for (int command : commands) {
    EXPECT_TRUE(IsUserCommand(command)) << command;
    EXPECT_NE(FindCommandHandler(command), nullptr) << "command " << command << " has no handler";
  }
}

TEST(CommandHandlerTable, RowsAreUniqueAndFoundByCommand) {
  const std::vector<CommandHandlerRow>& rows = CommandHandlerRows();
  std::set<int> seen;
  for (const CommandHandlerRow& row : rows) {
    EXPECT_TRUE(seen.insert(row.command).second) << "command " << row.command << " twice";
    const CommandHandlerRow* found = FindCommandHandler(row.command);
    ASSERT_NE(found, nullptr) << row.command;
    EXPECT_EQ(found->family, row.family);
    EXPECT_STRNE(CommandFamilyName(row.family), "");
  }
  EXPECT_EQ(FindCommandHandler(0), nullptr);
  EXPECT_EQ(FindCommandHandler(32771), nullptr);
  EXPECT_EQ(FindCommandHandler(kLastCommandId), nullptr);
}

// The commands that handlers of this folder run have them in their row.
TEST(CommandHandlerTable, CommandsWithHandlersWithoutADisplay) {
  for (int command :
       {kCmdSendMessage, kCmdGroupSendMessage, kCmdOpenWorkDir, kCmdSignatures, kCmdDisplayConfig, kCmdEditConfig,
        kCmdSendFactorySettings, kCmdGroupSetHostName, kCmdDisplayTemplate, kCmdOpenTemplateDir, kCmdRenameTemplate,
        kCmdFactoryReset, kCmdSetFactorySettings, kCmdSetDateTime}) {
    const CommandHandlerRow* row = FindCommandHandler(command);
    ASSERT_NE(row, nullptr) << command;
    EXPECT_NE(row->handler, nullptr) << command;
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
