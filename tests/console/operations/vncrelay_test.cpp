// The VNC relay between a viewer and a VNC repeater, with the stand-in
// repeater and VNC server.
#include "console/operations/vncrelay.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "tests/console/operations/vnc_standins.h"
#include "tests/support/loopback.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace vnc_test;
using test_support::BindLoopback;

TEST(VncRelay, BlockTable) {
  std::string block;
  ASSERT_TRUE(BuildRepeaterBlock("AB.CD:5900", block));
  EXPECT_EQ(block.size(), kRepeaterBlockSize);
  EXPECT_EQ(block, std::string("AB.CD:5900") + std::string(240, '\0'));
  EXPECT_TRUE(BuildRepeaterBlock(std::string(249, 'a'), block));
  EXPECT_FALSE(BuildRepeaterBlock(std::string(250, 'a'), block));
  EXPECT_FALSE(BuildRepeaterBlock("", block));
  EXPECT_FALSE(BuildRepeaterBlock("a\nb:5900", block));
  EXPECT_FALSE(BuildRepeaterBlock(std::string("a\0b", 3), block));
}

// The viewer talks RFB with the server through the relay and the repeater,
// with and without the repeater's greeting.
TEST(VncRelay, ViewerReachesTheServerThroughTheRepeater) {
  for (bool greets : {true, false}) {
    StandInVncServer server;
    StandInRepeater repeater(greets);
    CVncRepeaterRelay relay;
    CVncRepeaterRelay::Options options;
    options.greetingWait = std::chrono::milliseconds(greets ? 3000 : 200);
    const std::string target = "127.0.0.1:" + std::to_string(server.Port());
    std::string error;
    ASSERT_TRUE(relay.Start("127.0.0.1", repeater.Port(), target, &error, options)) << error;
    const int viewer = ConnectLoopback(relay.Port());
    ASSERT_GE(viewer, 0);
    EXPECT_EQ(ReadExactly(viewer, 12), "RFB 003.008\n") << greets;
    SendText(viewer, "RFB 003.008\n");
    EXPECT_EQ(ReadExactly(viewer, 2), std::string("\x01\x01", 2)) << greets;
    close(viewer);
    ASSERT_TRUE(relay.Wait(std::chrono::seconds(60), &error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(repeater.Block(), target + std::string(250 - target.size(), '\0'));
    EXPECT_EQ(server.ClientVersion(), "RFB 003.008\n");
  }
}

TEST(VncRelay, RefusedRepeaterIsAClearError) {
  std::uint16_t port = 0;
  const int closed = BindLoopback(SOCK_STREAM, &port);  // bound, not listening: refuses
  CVncRepeaterRelay relay;
  std::string error;
  ASSERT_TRUE(relay.Start("127.0.0.1", port, "10.0.0.1:5900", &error)) << error;
  const int viewer = ConnectLoopback(relay.Port());
  ASSERT_GE(viewer, 0);
  ASSERT_TRUE(relay.Wait(std::chrono::seconds(60), &error));
  EXPECT_EQ(error.rfind("unable to connect to the VNC repeater 127.0.0.1:" + std::to_string(port), 0), 0u) << error;
  EXPECT_EQ(ReadExactly(viewer, 1), "");  // the viewer's connection closed
  close(viewer);
  close(closed);
}

TEST(VncRelay, BadTargetIsRefusedAndStopEndsAWaitingRelay) {
  CVncRepeaterRelay relay;
  std::string error;
  EXPECT_FALSE(relay.Start("127.0.0.1", 1, "bad\ntarget", &error));
  EXPECT_EQ(error, "invalid VNC repeater target 'bad\ntarget'");
  ASSERT_TRUE(relay.Start("127.0.0.1", 1, "10.0.0.1:5900", &error)) << error;
  relay.Stop();
  ASSERT_TRUE(relay.Wait(std::chrono::seconds(60), &error));
  EXPECT_EQ(error, "stopped");
}

}  // namespace

namespace {

// The keeper forgets a relay once it ended and ends the ones still waiting
// when it goes.
TEST(VncRelays, EndedRelaysAreForgottenAndTheRestEndWithTheKeeper) {
  std::uint16_t closedPort = 0;
  const int closed = BindLoopback(SOCK_STREAM, &closedPort);  // refuses connections
  std::string error;
  {
    CVncRelays relays;
    const std::uint16_t first = relays.Start("127.0.0.1", closedPort, "10.0.0.1:5900", &error);
    ASSERT_NE(first, 0) << error;
    ASSERT_NE(relays.Start("127.0.0.1", closedPort, "10.0.0.2:5900", &error), 0) << error;
    EXPECT_EQ(relays.Start("127.0.0.1", closedPort, "", &error), 0);
    EXPECT_EQ(error, "invalid VNC repeater target ''");
    EXPECT_EQ(relays.Running(), 2u);
    // A viewer on the first: the repeater refuses, the relay ends.
    const int viewer = ConnectLoopback(first);
    ASSERT_GE(viewer, 0);
    EXPECT_EQ(ReadExactly(viewer, 1), "");
    close(viewer);
    for (int i = 0; i < 3000 && relays.Running() != 1; ++i) usleep(10000);
    EXPECT_EQ(relays.Running(), 1u);
  }  // the second, still waiting for its viewer, ends here
  close(closed);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
