#include <gtest/gtest.h>

#include "logging/logfactory.h"

namespace HARBIX_TEST_FILE {

namespace {

// A module that takes its logger while the program's statics are built.
struct EarlyModule {
  CLogger* logger = g_LogFactory.GetLogger("net.trevalo.common.EarlyModule");
};
EarlyModule g_earlyModule;

}  // namespace

TEST(LogFactoryStaticInit, LoggerTakenBeforeMainStaysTheFactorysOwn) {
  ASSERT_NE(g_earlyModule.logger, nullptr);
  EXPECT_EQ(g_LogFactory.GetLogger("net.trevalo.common.EarlyModule"), g_earlyModule.logger);
}

}  // namespace HARBIX_TEST_FILE
