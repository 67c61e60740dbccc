// Every test of this program keeps to its own folders: nothing lands in the
// user's settings store or work folders.
#include "ownfolders.h"

#include <gtest/gtest.h>

#include "model_test_util.h"

namespace HARBIX_TEST_FILE {

namespace {

TEST(ModelTestsOwnFolders, NothingIsWrittenInTheUsersHome) {
  model_test::TempEnvironment env;
  const test_support::HomeRun run = test_support::RunWithEmptyHome("-ModelTestsOwnFolders.*", env.Root() + "/home");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.files, std::vector<std::string>{});
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
