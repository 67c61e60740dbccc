// A Linux terminal's model and system version from its kernel line.
#include "console/model/terminaltype.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "console/model/configobjects.h"

namespace HARBIX_TEST_FILE {

namespace {

// The type is the text between the first and the second dash: "lrp" in either case, the model
// number, then a dot and the major version. "lrp6001.6.2" gives 6001 and 6, and without a dot the
// major version is 1. Without a second dash the format is bad; an empty type between two dashes is
// an unknown type.
TEST(TerminalType, KernelLinesToModelsAndVersions) {
  const struct {
    const char* kernel;
    BOOL parsed;
    DWORD model;
    int major;
    const char* error;
  } cases[] = {
      {"4.19.88-lrp6001.6-x", TRUE, 6001, 6, ""},
      {"3.10.0-lrp4011.4-i686", TRUE, 4011, 4, ""},
      {"4.19.88-lrp6001-x", TRUE, 6001, 1, ""},
      {"4.19.88-lrp6001.6.2-amd64-smp", TRUE, 6001, 6, ""},
      {"4.19.88-LRP6001.5-x", TRUE, 6001, 5, ""},
      {"4.19.88-abc.6-x", FALSE, 0, 0, "unable to determine terminal type (unknown terminal type 'abc.6')"},
      {"4.19.88--x", FALSE, 0, 0, "unable to determine terminal type (unknown terminal type '')"},
      {"4.19.88", FALSE, 0, 0, "unable to determine terminal type (bad uname format)"},
      {"4.19.88-lrp6001", FALSE, 0, 0, "unable to determine terminal type (bad uname format)"},
      {"", FALSE, 0, 0, "unable to determine terminal type (bad uname format)"},
  };
  for (const auto& c : cases) {
    // 77 stands in none of the cases, so a failed parse that wrote to its outputs would be seen.
    DWORD model = 77;
    int major = 77;
    std::string error;
    EXPECT_EQ(TerminalTypeFromUname(c.kernel, &model, &major, &error), c.parsed) << c.kernel;
    EXPECT_EQ(error, c.error) << c.kernel;
    EXPECT_EQ(model, c.parsed ? c.model : 77u) << c.kernel;
    EXPECT_EQ(major, c.parsed ? c.major : 77) << c.kernel;
  }
}

TEST(TerminalType, TheTerminalTakesTheTypeOnlyWhenItParses) {
  // The terminal starts as model 4011, version 4.9, and both failed calls below have to leave that
  // whole.
  CConfigurationTerminalLinux t(1, "T1", "00:11:22:33:44:55", "", "", inet_addr("10.0.0.1"), 0, 0, 0, 0, 0, "", 22, "",
                                4011, 4, 9);
  std::string error;
  EXPECT_EQ(t.SetTypeFromUname("4.19.88-abc.6-x", &error), 0);
  EXPECT_EQ(error, "unable to determine terminal type (unknown terminal type 'abc.6')");
  EXPECT_EQ(t.m_modelId, 4011u);
  EXPECT_EQ(t.m_osMajor, 4);
  EXPECT_EQ(t.m_osMinor, 9);
  EXPECT_EQ(t.SetTypeFromUname("4.19.88", &error), 0);
  EXPECT_EQ(t.m_osMinor, 9);

  // The error text may be left out. A parsed type also sets the minor version, here from 9 to 0.
  EXPECT_EQ(t.SetTypeFromUname("4.19.88-lrp6001.6-x", nullptr), 1);
  EXPECT_EQ(t.m_modelId, 6001u);
  EXPECT_EQ(t.m_osMajor, 6);
  EXPECT_EQ(t.m_osMinor, 0);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
