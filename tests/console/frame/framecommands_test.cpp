// The frame's ribbon commands: each is one of the console's commands and
// reaches its handler in the console's handler table.
#include "console/frame/rules/framecommands.h"

#include <gtest/gtest.h>

#include "console/app/commands/commandhandlers.h"
#include "console/ui/rules/commandtables.h"

namespace HARBIX_TEST_FILE {

namespace {

TEST(FrameCommands, EveryRibbonCommandReachesAConsoleHandler) {
  ASSERT_EQ(FrameConsoleCommands().size(), 8u);
  for (int command : FrameConsoleCommands()) {
    SCOPED_TRACE(command);
    EXPECT_TRUE(IsFrameConsoleCommand(command));
    const CommandHandlerRow* row = FindCommandHandler(command);
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->handler, nullptr) << CommandFamilyName(row->family);
    // What the ribbon runs for it has a handler too.
    for (bool changed : {false, true}) {
      const int run = FrameCommandToRun(command, changed);
      if (run == 0) continue;
      ASSERT_NE(FindCommandHandler(run), nullptr) << run;
      EXPECT_NE(FindCommandHandler(run)->handler, nullptr) << run;
    }
  }
  // The frame's own buttons are not the console's.
  for (int own : {1280, 813, 59393, 57665, 30777, 30781}) EXPECT_FALSE(IsFrameConsoleCommand(own)) << own;
}

TEST(FrameCommands, ARestartSendsTheChangesAndASendNeedsSome) {
  struct Case {
    int command;
    bool changed;
    int run;
  };
  const Case cases[] = {
      {kCmdRestart, false, kCmdRestart},
      {kCmdRestart, true, kCmdSendConfigRestart},
      {kCmdSendConfig, false, 0},
      {kCmdSendConfig, true, kCmdSendConfig},
      {kCmdShutdown, true, kCmdShutdown},
      {kCmdLoadConfig, true, kCmdLoadConfig},
      {kCmdRemoveTerminal, false, kCmdRemoveTerminal},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FrameCommandToRun(c.command, c.changed), c.run) << c.command << " " << c.changed;
}

// The restart question comes first even where the send asks its own.
TEST(FrameCommands, ARestartThatSendsIsAskedAsARestartFirst) {
  EXPECT_EQ(FrameQuestionFirst(kCmdRestart, true), 180u);
  // The restart's own handler asks it; the other commands ask their own.
  for (int command : FrameConsoleCommands()) {
    if (command != kCmdRestart) {
      EXPECT_EQ(FrameQuestionFirst(command, true), 0u) << command;
    }
    EXPECT_EQ(FrameQuestionFirst(command, false), 0u) << command;
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
