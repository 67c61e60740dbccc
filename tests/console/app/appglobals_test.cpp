// The application's process-wide values start from the values later code
// relies on before anything writes them.
#include "console/app/appglobals.h"

#include <gtest/gtest.h>

#include "console/app/commandline.h"
#include "logging/logfactory.h"

namespace HARBIX_TEST_FILE {

namespace {

// These values belong to the whole process, so the test holds only as long as nothing run earlier
// in the same process has written them.
TEST(AppGlobals, StartValues) {
  EXPECT_EQ(g_bClientServerMode.load(), 0);
  EXPECT_EQ(g_wLanguage.load(), 0xFFFF);
  EXPECT_EQ(g_bQelTermAdmin.load(), 0);
  EXPECT_EQ(g_bStopThreads.load(), 0);
  const CHarbixAppCommon& frame = GetFrameAppCommon();
  EXPECT_EQ(frame.m_options.noUI, 0);
  // Starts at -1, unlike the neighbouring options, so 0 can be told apart from a value never set.
  EXPECT_EQ(frame.m_options.queryServerInterval, -1);
  EXPECT_EQ(frame.m_options.execOnLoadTreeScript, 0);
  EXPECT_TRUE(frame.m_options.groupFilter.empty());
  EXPECT_TRUE(frame.m_options.virtualTermRoots.empty());
  EXPECT_EQ(frame.m_dontDeleteWorkEnv, 0);
  EXPECT_FALSE(frame.m_insecureSSL);
  {
    CReceivedSSHKeys& received = GetReceivedSSHKeys();
    // The keys are read under their own lock, which the inner block releases before the logger is
    // checked.
    std::lock_guard<std::mutex> hold(received.lock);
    EXPECT_TRUE(received.keys.empty());
  }
  ASSERT_NE(AppLogger(), nullptr);
  EXPECT_STREQ(AppLogger()->GetName(), "net.trevalo.Harbix.Client");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
