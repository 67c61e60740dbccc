// The batch commands over a fleet map in the test's own store: which
// terminals a group or terminal list selects, the Wake-on-LAN target, and
// the packets of a Wake-on-LAN batch received on loopback.
#include "console/app/batchcommands.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "fleetmap_test_util.h"
#include "registryfolder.h"
#include "tests/support/loopback.h"

namespace HARBIX_TEST_FILE {

namespace {

using app_test::WriteMapGroup;
using app_test::WriteMapTerminal;

constexpr char kMacA1[] = "00:11:22:33:44:01";
constexpr char kMacA2[] = "00:11:22:33:44:02";
constexpr char kMacB1[] = "00:11:22:33:44:03";
constexpr char kMacDeep[] = "00:11:22:33:44:04";
constexpr char kMacRoot[] = "00:11:22:33:44:05";

class BatchCommands : public RegistryFolderTest {
 protected:
  BatchCommands() : RegistryFolderTest("harbix-batch") {}
  void SetUp() override {
    RegistryFolderTest::SetUp();
    Env().UseTemp();
    // Two first-level groups, a sub-group, and a terminal at the map's root.
    ASSERT_TRUE(WriteMapTerminal("Hall", kMacA1, "Kiosk1", "127.0.0.1", "255.255.255.255"));
    ASSERT_TRUE(WriteMapTerminal("Hall", kMacA2, "Kiosk2", "10.1.1.2"));
    ASSERT_TRUE(WriteMapTerminal("Office", kMacB1, "Desk", "10.1.2.3"));
    ASSERT_TRUE(WriteMapTerminal("Office\\Upstairs", kMacDeep, "Deep", "10.1.2.4"));
    ASSERT_TRUE(WriteMapTerminal("", kMacRoot, "Loose", "10.1.2.5"));
    ASSERT_TRUE(WriteMapGroup("Empty"));
  }

  static std::vector<std::string> Keys(const std::vector<CTerminalInfos>& targets) {
    std::vector<std::string> keys;
    for (const CTerminalInfos& t : targets) keys.push_back(t.groupPath + "|" + t.macKey);
    return keys;
  }
};

TEST_F(BatchCommands, TargetsTable) {
  const std::string a1 = std::string("Hall|") + kMacA1, a2 = std::string("Hall|") + kMacA2;
  const std::string b1 = std::string("Office|") + kMacB1;
  struct Case {
    CStringArray groups;
    CStringArray terminals;
    std::vector<std::string> targets;
    CStringArray unknownGroups;
    CStringArray unknownTerminals;
  } cases[] = {
      // "All": every terminal directly in a first-level group; not the
      // root's, not a sub-group's. The other list is not looked at.
      {{"ALL"}, {}, {a1, a2, b1}, {}, {}},
      {{}, {"all"}, {a1, a2, b1}, {}, {}},
      {{"all"}, {"nosuchterm"}, {a1, a2, b1}, {}, {}},
      {{"NoSuchGroup"}, {"All"}, {a1, a2, b1}, {}, {}},
      // Two entries: no shortcut; exact MAC, address or name.
      {{}, {"all", "Kiosk2"}, {a2}, {}, {"all"}},
      {{}, {kMacB1, "127.0.0.1", "kiosk2"}, {a1, b1}, {}, {"kiosk2"}},
      // Only the first-level groups' terminals are looked at.
      {{}, {"Deep", "Loose"}, {}, {}, {"Deep", "Loose"}},
      // Names, addresses and MAC addresses that no terminal has.
      {{}, {"nosuchterm", "10.9.9.9", "00:11:22:33:44:99"}, {}, {}, {"nosuchterm", "10.9.9.9", "00:11:22:33:44:99"}},
      // Two entries matching one terminal, one entry matching two.
      {{}, {"Kiosk1", kMacA1}, {a1}, {}, {}},
      // A named group: its own terminals only; names compared without case
      // as the store does; an empty group is a group.
      {{"Office"}, {}, {b1}, {}, {}},
      {{"office", "Empty"}, {}, {std::string("office|") + kMacB1}, {}, {}},
      {{"Office\\Upstairs", "Nowhere"}, {}, {std::string("Office\\Upstairs|") + kMacDeep}, {"Nowhere"}, {}},
      // Each terminal once, however often it is chosen: named and inside a
      // named group, a group named twice (in any case).
      {{"Hall"}, {"Kiosk1"}, {a1, a2}, {}, {}},
      {{"Hall", "Gone"}, {"Kiosk1", "Gone"}, {a1, a2}, {"Gone"}, {"Gone"}},
      {{"Hall", "hall"}, {}, {a1, a2}, {}, {}},
  };
  for (const Case& c : cases) {
    const std::string trace = (c.groups.empty() ? "" : c.groups[0]) + "/" + (c.terminals.empty() ? "" : c.terminals[0]);
    const CBatchTargets found = CollectBatchTargets(c.groups, c.terminals, nullptr);
    EXPECT_EQ(Keys(found.targets), c.targets) << trace;
    EXPECT_EQ(found.unknownGroups, c.unknownGroups) << trace;
    EXPECT_EQ(found.unknownTerminals, c.unknownTerminals) << trace;
  }
}

TEST(BatchWakeOnLanTarget, TextsTable) {
  struct Case {
    const char* text;
    const char* address;
    std::uint16_t port;
  } cases[] = {
      {"", "", 0},
      {"192.0.2.255", "192.0.2.255", 0},
      {"192.0.2.2:9", "192.0.2.2", 9},
      {":40000", "", 40000},
      // Not a target: kept whole, so no packet can go anywhere.
      {"192.0.2.2:x", "192.0.2.2:x", 0},
      {"192.0.2.2:0", "192.0.2.2:0", 0},
      {"192.0.2.2:70000", "192.0.2.2:70000", 0},
      {"host:", "host:", 0},
  };
  for (const Case& c : cases) {
    const CWakeOnLanTarget target = WakeOnLanTargetFromText(c.text);
    EXPECT_EQ(target.address, c.address) << c.text;
    EXPECT_EQ(target.port, c.port) << c.text;
  }
}

// The MAC address of each magic packet that arrives on the receiver, until
// none comes for a second.
std::vector<std::string> ReceivedMacs(test_support::LoopbackUdpPeer& receiver) {
  std::vector<std::string> macs;
  while (const auto packet = receiver.Receive(1000)) {
    const std::string mac = app_test::MagicPacketMac(packet->data(), packet->size());
    if (!mac.empty()) macs.push_back(mac);
  }
  return macs;
}

TEST_F(BatchCommands, WakeOnLanSendsOnePacketPerTargetAndGoesOnAfterAFailure) {
  // A terminal whose key is a MAC address of the map's form but not hex.
  ASSERT_TRUE(WriteMapTerminal("Hall", "00:11:22:33:44:ZZ", "Broken", "10.1.1.9"));
  test_support::LoopbackUdpPeer receiver;
  CBatchCommandContext context;
  context.wolTarget = WakeOnLanTargetFromText("127.0.0.1:" + std::to_string(receiver.Port()));
  const CBatchResult result = RunBatchCommand(context, {"Hall", "Office"}, {}, "Wol");
  EXPECT_EQ(result.failures, 1);
  EXPECT_EQ(result.UnknownNames(), 0);
  const std::vector<std::string> macs = ReceivedMacs(receiver);
  EXPECT_EQ(std::multiset<std::string>(macs.begin(), macs.end()), (std::multiset<std::string>{kMacA1, kMacA2, kMacB1}));
}

TEST_F(BatchCommands, ShutdownSkipsWhatCannotBeLoadedOrIsNotLinux) {
  // A Windows terminal is passed over; nothing is started, nothing waits.
  ASSERT_TRUE(WriteMapTerminal("Win", "00:11:22:33:44:AA", "W", "10.1.3.1", "255.255.255.0", 10001));
  CBatchCommandContext context;
  const CBatchResult result = RunBatchCommand(context, {"Win", "NoSuchGroup"}, {}, "Shutdown");
  EXPECT_EQ(result.failures, 0);
  EXPECT_EQ(result.unknownGroups, CStringArray{"NoSuchGroup"});
  EXPECT_TRUE(result.unknownTerminals.empty());
}

// What a command did for each name given: a shutdown leaves a Windows
// terminal alone (listed once, however often chosen) and a name whose
// terminals it all left alone, an empty group and a name that matched
// nothing got nothing done; a Wake-on-LAN batch acts on both kinds.
TEST_F(BatchCommands, NamesThatGotNothingDone) {
  ASSERT_TRUE(WriteMapTerminal("Win", "00:11:22:33:44:AA", "W", "10.1.3.1", "255.255.255.0", 10001));
  ASSERT_TRUE(WriteMapTerminal("Win", "00:11:22:33:44:AB", "W2", "10.1.3.2", "255.255.255.0", 10001));
  test_support::LoopbackUdpPeer receiver;
  CBatchCommandContext context;
  context.wolTarget = WakeOnLanTargetFromText("127.0.0.1:" + std::to_string(receiver.Port()));
  const struct {
    CStringArray groups, terminals;
    std::string command;
    size_t leftAlone;
    CStringArray idleGroups, idleTerminals, unknownGroups;
    int nothingDone;
  } cases[] = {
      {{"Win", "Empty", "NoSuchGroup"}, {}, "Shutdown", 2, {"Win", "Empty"}, {}, {"NoSuchGroup"}, 3},
      {{}, {"W", "10.1.3.1"}, "Shutdown", 1, {}, {"W", "10.1.3.1"}, {}, 2},
      {{"Win"}, {"W"}, "Shutdown", 2, {"Win"}, {"W"}, {}, 2},
      {{"Win", "Empty"}, {"W"}, "Wol", 0, {"Empty"}, {}, {}, 1},
  };
  for (const auto& c : cases) {
    const std::string trace = c.command + " " + (c.groups.empty() ? c.terminals[0] : c.groups[0]);
    const CBatchResult result = RunBatchCommand(context, c.groups, c.terminals, c.command);
    EXPECT_EQ(result.failures, 0) << trace;
    EXPECT_EQ(result.leftAlone.size(), c.leftAlone) << trace;
    for (const std::string& label : result.leftAlone) EXPECT_EQ(label.rfind("W", 0), 0u) << trace << ": " << label;
    EXPECT_EQ(result.idleGroups, c.idleGroups) << trace;
    EXPECT_EQ(result.idleTerminals, c.idleTerminals) << trace;
    EXPECT_EQ(result.unknownGroups, c.unknownGroups) << trace;
    EXPECT_EQ(result.NamesWithNothingDone(), c.nothingDone) << trace;
  }
  // The Wake-on-LAN batch woke both Windows terminals, W once although its
  // group and its name chose it.
  const std::vector<std::string> macs = ReceivedMacs(receiver);
  EXPECT_EQ(std::multiset<std::string>(macs.begin(), macs.end()),
            (std::multiset<std::string>{"00:11:22:33:44:AA", "00:11:22:33:44:AB"}));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
