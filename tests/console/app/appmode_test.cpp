// The operating mode from the program's name and HARBIX_MODE, and the
// window titles that follow from it.
#include "console/app/appmode.h"

#include <gtest/gtest.h>

namespace HARBIX_TEST_FILE {

namespace {

// Everything up to the last slash or backslash goes first, then the extension. A dot in a folder
// name, as in "/a.b/Harbix", therefore cuts nothing off.
TEST(AppMode, FileTitleOfTheStartName) {
  EXPECT_EQ(ProgramFileTitle("/opt/harbix/bin/HarbixClient"), "HarbixClient");
  EXPECT_EQ(ProgramFileTitle("./Harbix"), "Harbix");
  EXPECT_EQ(ProgramFileTitle("Harbix.exe"), "Harbix");
  EXPECT_EQ(ProgramFileTitle("C:\\Tools\\harbixclient2.exe"), "harbixclient2");
  EXPECT_EQ(ProgramFileTitle("/a.b/Harbix"), "Harbix");
}

// The title is compared without case, and "HarbixClient3" shows that a longer name does not match.
// The variable overrides the title only when spelled exactly in capitals; unset, empty or any
// other text tried here leaves the choice to the title.
TEST(AppMode, ModeTable) {
  struct Case {
    const char* title;
    const char* variable;
    int mode;
  } cases[] = {
      {"Harbix", nullptr, 0},
      {"HarbixClient", nullptr, 1},
      {"harbixclient2", nullptr, 1},
      {"HARBIXCLIENT", "", 1},
      {"HarbixClient3", nullptr, 0},
      {"Harbix", "CLIENTSERVERMODE", 1},
      {"Harbix", "clientservermode", 0},
      {"HarbixClient", "STANDALONEMODE", 0},
      {"HarbixClient", "StandaloneMode", 1},
      {"HarbixClient", "anything", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SelectClientServerMode(c.title, c.variable), c.mode)
        << c.title << " / " << (c.variable ? c.variable : "(unset)");
}

TEST(AppMode, Titles) {
  EXPECT_EQ(MainWindowBaseTitle(0), "Harbix - QelTerm configuration");
  EXPECT_EQ(MainWindowBaseTitle(1), "HarbixClient - QelTerm configuration");
  EXPECT_EQ(MainWindowTitle(1, false), "HarbixClient - QelTerm configuration");
  // The flag only appends a suffix to the base title for the mode.
  EXPECT_EQ(MainWindowTitle(0, true), "Harbix - QelTerm configuration [insecure SSL]");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
