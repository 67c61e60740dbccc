/*
 * Exercises the discovery client, which sends a JSON "whoareyou" request over UDP, waits for a
 * datagram and parses it into values kept by type. Parsing is tested directly on texts, the client
 * against a loopback peer that plays the agent, and the whole path by broadcast between two
 * network namespaces. A client has to be opened before it can send, wait or receive, and the
 * loopback peer has to take in a request before it can answer. A reply counts only if it has the
 * version asked for, the expected structure and a size and nesting within the limits.
 */
#include "net/discoverclient.h"
#include "testpaths.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <string>

#include "loopback.h"
#include "netns.h"
#include "platform/winerror.h"
#include "proxylog.h"

namespace HARBIX_TEST_FILE {

namespace {

Json::Value ParseJson(const std::string& text) {
  Json::Value v;
  Json::Reader().parse(text, v);
  return v;
}

// The last three members are there to be left out: zz_big is 2 to the power of 33 and too large
// for 32 bits, aa_list is an array and mm_null holds no value. network_sshd_port has its digits in
// quotes on purpose, unlike network_port.
std::string GoodReply(int version) {
  return "{\"version\":" + std::to_string(version) +
         ",\"reply\":\"whoareyou\",\"serverConfig\":{"
         "\"serverVersion\":{\"version\":\"7.2.1\",\"major\":\"7\",\"revision\":\"4410\","
         "\"buildDate\":\"2024/03/05\",\"serverName\":\"t1\"},"
         "\"network_ip\":\"10.1.2.3\",\"network_macaddress\":\"00:11:22:33:44:55\",\"network_sshd_port\":\"22\","
         "\"network_port\":2222,\"network_dhcp\":true,\"zz_big\":8589934592,\"aa_list\":[1,2],\"mm_null\":null}}";
}

// A client whose request reached the loopback agent, so the agent can answer it.
void Exchange(CDiscoverClient& client, LoopbackUdpPeer& agent) {
  // A fatal assertion leaves only this function. The failure is recorded, but the calling test
  // goes on.
  ASSERT_TRUE(client.Open());
  ASSERT_TRUE(client.SendRequestTo("127.0.0.1", agent.PortText()));
  ASSERT_FALSE(agent.Receive().value_or("").empty());
}

// The agent stand-in on the second machine of the test network.
bool StartAgent(TestNetwork& net) {
  // The agent counts as started only when the script has reported "ready". Without that check a
  // request could go out before anyone listens, and the test would wait for an answer that cannot
  // come.
  std::string ready;
  return net.Spawn(net.NamespaceB(),
                   {"python3", std::string(HARBIX_PEERS_DIR) + "/discover_responder.py", "--ip", kAddressB,
                    "--interface", "vethB"},
                   &ready) &&
         ready == "ready";
}

}  // namespace

TEST(Discover, RequestHoldsVersionAndTargetFromVersionTwo) {
  LoopbackUdpPeer agent;
  CDiscoverClient v1("qelagent", 1);
  ASSERT_TRUE(v1.Open());
  ASSERT_TRUE(v1.SendRequestTo("127.0.0.1", agent.PortText()));
  std::string text = agent.Receive().value_or("");
  Json::Value request = ParseJson(text);
  // The names come back sorted, so one comparison shows that a version 1 request holds exactly
  // these two members and no target.
  EXPECT_EQ(request.getMemberNames(), (std::vector<std::string>{"request", "version"})) << text;
  EXPECT_EQ(request["request"].asString(), "whoareyou");
  EXPECT_EQ(request["version"].asInt(), 1);
  // The datagram ends with the JSON text; a terminating zero sent along would be found here.
  EXPECT_EQ(text.find('\0'), std::string::npos);

  CDiscoverClient v2("qelagent", 2);
  ASSERT_TRUE(v2.Open());
  ASSERT_TRUE(v2.SendRequestTo("127.0.0.1", agent.PortText()));
  request = ParseJson(agent.Receive().value_or(""));
  EXPECT_EQ(request["target"].asString(), "qelagent");
  EXPECT_EQ(request["version"].asInt(), 2);
}

TEST(Discover, VersionTwoWithoutTargetSendsNothing) {
  CDiscoverClient client("", 2);
  ASSERT_TRUE(client.Open());
  // The client is open, so the refusal comes from the request itself: the code is 160 and not the
  // 6 that a closed client gives.
  EXPECT_FALSE(client.SendRequest(kDiscoverDefaultPort));
  EXPECT_EQ(client.GetErrorCode(), 160);
  Json::Value request;
  EXPECT_FALSE(client.BuildRequest(request));
}

TEST(Discover, SocketIsOpenedOnceWithBroadcastAllowed) {
  CDiscoverClient client("qelagent", 2);
  ASSERT_TRUE(client.Open()) << client.GetErrorCode();
  // The option is asked of the system through the raw handle, which shows that it is really set on
  // the socket. Sending to a broadcast address fails without it.
  const SOCKET handle = client.GetSock().GetHandle();
  int value = 0;
  socklen_t length = sizeof value;
  ASSERT_EQ(getsockopt(handle, SOL_SOCKET, SO_BROADCAST, &value, &length), 0);
  EXPECT_EQ(value, 1);
  // A second Open fails with code 6 and has to leave the first socket as it is; replacing it would
  // cut off replies still on their way to the old one.
  EXPECT_FALSE(client.Open());
  EXPECT_EQ(client.GetErrorCode(), 6);
  EXPECT_EQ(client.GetSock().GetHandle(), handle);
}

TEST(Discover, ClosedClientRefusesEveryCall) {
  CDiscoverClient client("qelagent", 2);
  CDiscoverReply reply;
  // Planted to show that ReceiveReply clears the reply even when it fails for want of a socket.
  reply.RemoteIP = "stale";
  EXPECT_FALSE(client.SendRequest(kDiscoverDefaultPort));
  EXPECT_EQ(client.GetErrorCode(), 6);
  EXPECT_FALSE(client.WaitReadable(0, 0));
  EXPECT_FALSE(client.ReceiveReply(reply));
  EXPECT_EQ(client.GetErrorCode(), 6);
  EXPECT_EQ(reply.RemoteIP, "");
}

TEST(Discover, ReplyMembersAreReadByType) {
  CDiscoverReply reply;
  // Parse does not get the sender from the text. The address is set by hand here, as ReceiveReply
  // does it from the datagram, so that the summary can show it.
  reply.RemoteIP = "10.1.2.3";
  ASSERT_TRUE(reply.Parse(GoodReply(2), 2));
  EXPECT_EQ(reply.GetSummary(), "RemoteIP:10.1.2.3/Server:t1/Version:7.2.1/BuildDate:2024/03/05");
  EXPECT_EQ(reply.Major, "7");
  EXPECT_EQ(reply.Revision, "4410");
  EXPECT_EQ(reply.GetStringValue("network_ip"), "10.1.2.3");
  EXPECT_EQ(reply.GetStringValue("network_macaddress"), "00:11:22:33:44:55");
  EXPECT_TRUE(reply.HasStringValue("network_sshd_port"));
  // Digits in a JSON string are a text, not a number.
  EXPECT_FALSE(reply.HasIntValue("network_sshd_port"));
  EXPECT_EQ(reply.GetIntValue("network_port"), 2222);
  EXPECT_FALSE(reply.HasStringValue("network_port"));
  EXPECT_TRUE(reply.GetBoolValue("network_dhcp"));
  EXPECT_FALSE(reply.HasIntValue("zz_big"));  // does not fit in 32 bits
  EXPECT_FALSE(reply.HasStringValue("aa_list"));
  EXPECT_FALSE(reply.HasStringValue("mm_null"));
  // serverVersion is an object whose members go into fields such as ServerName, Major and
  // Revision, not into the lists by type.
  EXPECT_FALSE(reply.HasStringValue("serverVersion"));
  EXPECT_FALSE(reply.HasStringValue("Network_ip"));  // names compare with case
  EXPECT_EQ(reply.GetStringValue("missing"), "");
  // The three are network_ip, network_macaddress and network_sshd_port. A member is filed under
  // its JSON type alone, so numbers, booleans, arrays and nulls do not add to this list.
  ASSERT_EQ(reply.StringValues.size(), 3u);
  EXPECT_EQ(reply.StringValues[0].first, "network_ip");  // name order
}

TEST(Discover, RepliesThatAreRefused) {
  // The first four are not JSON objects at all. Each of the others breaks one rule of an otherwise
  // good reply: the version has to be the number asked for and not a string, the reply word has to
  // match exactly, and serverConfig and the serverVersion in it both have to be present and be
  // objects.
  const char* cases[] = {
      "",
      "not json",
      "[1,2,3]",
      "\"whoareyou\"",
      "{\"version\":1,\"reply\":\"whoareyou\",\"serverConfig\":{\"serverVersion\":{}}}",  // other version
      "{\"version\":\"2\",\"reply\":\"whoareyou\",\"serverConfig\":{\"serverVersion\":{}}}",
      "{\"version\":2,\"reply\":\"whoareyou!\",\"serverConfig\":{\"serverVersion\":{}}}",
      "{\"version\":2,\"reply\":\"whoareyou\",\"serverConfig\":[]}",
      "{\"version\":2,\"reply\":\"whoareyou\",\"serverConfig\":{\"network_ip\":\"1.2.3.4\"}}",
      "{\"version\":2,\"reply\":\"whoareyou\",\"serverConfig\":{\"serverVersion\":\"7\"}}",
      "{\"version\":2,\"reply\":\"whoareyou\"}",
  };
  for (const char* text : cases) {
    CDiscoverReply reply;
    EXPECT_FALSE(reply.Parse(text, 2)) << text;
  }
  CDiscoverReply reply;
  // The smallest reply that is accepted: serverVersion has to be an object but may have no
  // members, and a name that is not given is no error.
  EXPECT_TRUE(reply.Parse("{\"version\":2,\"reply\":\"whoareyou\",\"serverConfig\":{\"serverVersion\":{}}}", 2));
  EXPECT_EQ(reply.ServerName, "");
}

// A reply whose serverConfig member `name` holds `value`.
std::string ReplyWithMember(const std::string& name, const std::string& value) {
  // The new member lands directly in serverConfig, so one called "version" does not touch the
  // reply's own version. The value is pasted in as raw JSON, and a text therefore needs its own
  // quotes. The members behind it stay, which lets a caller see whether the reply was read.
  std::string text = GoodReply(2);
  text.insert(text.find("\"network_ip\""), "\"" + name + "\":" + value + ",");
  return text;
}

// Nested(3) gives [[[1]]]. An inner value that is itself an object or array adds its own level to
// the count.
std::string Nested(int levels, const std::string& inner = "1") {
  return std::string(static_cast<size_t>(levels), '[') + inner + std::string(static_cast<size_t>(levels), ']');
}

TEST(Discover, RepliesNestedDeeperThanTheirFormatAreRefusedBeforeParsing) {
  // The member sits two levels down (the reply, serverConfig).
  const int room = kDiscoverMaxNesting - 2;
  // The limit is exact: room arrays and the two levels around them reach kDiscoverMaxNesting and
  // pass, while one array more is refused. With {"a":1} innermost, room arrays are already one
  // level too many, so braces and brackets count together.
  const struct {
    std::string text;
    bool accepted;
  } cases[] = {
      {ReplyWithMember("version", Nested(room)), true},
      {ReplyWithMember("version", Nested(room + 1)), false},
      {ReplyWithMember("version", Nested(100)), false},
      {ReplyWithMember("version", Nested(1000)), false},
      {ReplyWithMember("deep", Nested(room, "{\"a\":1}")), false},
      // Brackets inside strings and comments are no nesting...
      {ReplyWithMember("text", "\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\""), true},
      {ReplyWithMember("c", "/* [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[ */ 1"), true},
      {ReplyWithMember("c", "// [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\n1"), true},
      // ...and a quote inside a comment or an escaped one hides none.
      {ReplyWithMember("c", "/* \" */ " + Nested(100)), false},
      {ReplyWithMember("c", "// \"\n" + Nested(100)), false},
      {ReplyWithMember("s", "[\"\\\"\"," + Nested(100) + "]"), false},
  };
  for (const auto& c : cases) {
    CDiscoverReply reply;
    EXPECT_EQ(reply.Parse(c.text, 2), c.accepted) << c.text.substr(0, 200);
    // The address stands behind the inserted member in the text, so it also shows that an accepted
    // reply was read past that member and that a refused one leaves no values behind.
    EXPECT_EQ(reply.GetStringValue("network_macaddress"), c.accepted ? "00:11:22:33:44:55" : "");
  }

  // Static, because nothing detaches the recorder when the test ends. A second run in the same
  // process, as with --gtest_repeat, must neither attach it again nor leave the log with a dead
  // one.
  static SockLogRecorder log;
  static SockLogRecorder* const attached = AttachLogRecorder(log, {"net.trevalo.Harbix.Client.ScanTerminals"});
  // Drops lines of an earlier run, so that the search below can only find this refusal.
  attached->Clear();
  CDiscoverReply reply;
  // Set before parsing because the log line about the refusal names the sender.
  reply.RemoteIP = "10.9.8.7";
  EXPECT_FALSE(reply.Parse(ReplyWithMember("version", Nested(100)), 2));
  EXPECT_NE(log.Text().find("Discovery reply from '10.9.8.7' refused: arrays or objects nested deeper than " +
                            std::to_string(kDiscoverMaxNesting) + " levels"),
            std::string::npos)
      << log.Text();
}

TEST(Discover, ReplyOverLoopbackCarriesTheSender) {
  LoopbackUdpPeer agent;
  CDiscoverClient client("qelagent", 2);
  Exchange(client, agent);
  agent.Answer(GoodReply(2));
  ASSERT_TRUE(client.WaitReadable(10, 0));
  CDiscoverReply reply;
  ASSERT_TRUE(client.ReceiveReply(reply)) << client.GetErrorCode();
  // The address is that of the datagram's sender; the network_ip inside the same reply says
  // 10.1.2.3.
  EXPECT_EQ(reply.RemoteIP, "127.0.0.1");
  EXPECT_EQ(reply.GetStringValue("network_macaddress"), "00:11:22:33:44:55");
}

TEST(Discover, RefusedReplyKeepsTheSenderAndTheErrorCode) {
  LoopbackUdpPeer agent;
  CDiscoverClient client("qelagent", 2);
  Exchange(client, agent);
  agent.Answer("{\"version\":2,\"reply\":\"whoareyou\",\"serverConfig\":{\"network_ip\":\"6.6.6.6\"}}");
  CDiscoverReply reply;
  EXPECT_FALSE(client.ReceiveReply(reply));
  // The datagram arrived but lacks serverVersion. Code 0 lets a caller tell such refused content
  // from a failed receive, which sets an error code.
  EXPECT_EQ(client.GetErrorCode(), 0);
  EXPECT_EQ(reply.RemoteIP, "127.0.0.1");
  EXPECT_FALSE(reply.HasStringValue("network_ip"));
}

TEST(Discover, LargestReplyIsReadWholeAndALongerOneFails) {
  LoopbackUdpPeer agent;
  CDiscoverClient client("qelagent", 2);
  Exchange(client, agent);
  std::string largest = GoodReply(2);
  // Blanks after the closing brace are valid JSON, so the text reaches exactly kDiscoverMaxReply
  // bytes and still parses. GoodReply has to stay within that size, or the unsigned difference
  // wraps around to a huge count.
  largest.append(kDiscoverMaxReply - largest.size(), ' ');
  agent.Answer(largest);
  CDiscoverReply reply;
  EXPECT_TRUE(client.ReceiveReply(reply)) << client.GetErrorCode();

  // One byte more has to fail with WSAEMSGSIZE; the part that fits would still be valid JSON, so
  // without the error the cut would go unnoticed.
  agent.Answer(largest + " ");
  EXPECT_FALSE(client.ReceiveReply(reply));
  EXPECT_EQ(client.GetErrorCode(), static_cast<int>(WSAEMSGSIZE));
}

TEST(Discover, HostileRepliesAreRefusedWithoutHarm) {
  LoopbackUdpPeer agent;
  CDiscoverClient client("qelagent", 2);
  Exchange(client, agent);
  // The first two fill a whole datagram of the largest size with opening brackets. The text of
  // zeros needs its length given, since a literal alone would end at the first zero.
  const std::string hostile[] = {
      std::string(kDiscoverMaxReply, '['),
      std::string(kDiscoverMaxReply, '{'),
      std::string("{\"version\":2,\"reply\":\"whoareyou\",\"serverConfig\":") + std::string(5000, '[') + "}",
      std::string("\0\0\0", 3),
      "{\"version\":2,\"reply\":\"whoareyou\",\"serverConfig\":{\"serverVersion\":{\"serverName\":[]}}}",
  };
  for (const std::string& datagram : hostile) {
    agent.Answer(datagram);
    CDiscoverReply reply;
    // The result is left open on purpose. What counts is that the call returns, that no server
    // name is taken over and that the sender is still recorded.
    client.ReceiveReply(reply);
    EXPECT_EQ(reply.ServerName, "");
    EXPECT_EQ(reply.RemoteIP, "127.0.0.1");
  }
}

// The real path: a broadcast inside the test's own namespaces, answered by
// the agent stand-in on the other end of the veth pair.
TEST(Discover, BroadcastFindsTheAgentInATestNetwork) {
  TestNetwork net;
  if (!net.Available()) GTEST_SKIP() << "discovery in a test network: " << net.WhyNot();
  ASSERT_TRUE(StartAgent(net));

  CDiscoverReply reply;
  // Declared outside the lambda so that the assertions can run after it. If the lambda returns
  // early, received stays false and the message shows error -1, which tells a failed Open or send
  // from a failed receive.
  bool received = false;
  int error = -1;
  ASSERT_TRUE(net.RunIn(net.NamespaceA(), [&] {
    // Created inside RunIn because a socket belongs to the network namespace in which it is
    // opened.
    CDiscoverClient client("qelagent", 2);
    if (!client.Open()) return;
    // As the scanner does: a request, then the replies that come.
    if (!client.SendRequest(kDiscoverDefaultPort)) return;
    if (client.WaitReadable(10, 0)) received = client.ReceiveReply(reply);
    error = client.GetErrorCode();
  }));
  ASSERT_TRUE(received) << "error " << error;
  EXPECT_EQ(reply.RemoteIP, kAddressB);
  EXPECT_EQ(reply.ServerName, "terminal-under-test");
  EXPECT_EQ(reply.GetStringValue("network_ip"), kAddressB);
  EXPECT_EQ(reply.GetStringValue("network_sshd_port"), "22");
  // Only the form is checked: six pairs of hex digits and five colons make 6 * 2 + 5 = 17
  // characters.
  EXPECT_EQ(reply.GetStringValue("network_macaddress").size(), 17u) << reply.GetStringValue("network_macaddress");
  EXPECT_TRUE(reply.GetBoolValue("network_dhcp"));
  EXPECT_EQ(reply.GetIntValue("network_mtu"), 1500);
}

TEST(Discover, AgentIgnoresARequestForAnotherTarget) {
  TestNetwork net;
  if (!net.Available()) GTEST_SKIP() << "discovery in a test network: " << net.WhyNot();
  ASSERT_TRUE(StartAgent(net));
  // Starts as true so that an early return in the lambda fails the test instead of passing for an
  // agent that kept silent.
  bool answered = true;
  ASSERT_TRUE(net.RunIn(net.NamespaceA(), [&] {
    // Two clients have two sockets, so an answer can be tied to the request that caused it.
    CDiscoverClient other("otherservice", 2), ours("qelagent", 2);
    if (!other.Open() || !ours.Open()) return;
    other.SendRequest(kDiscoverDefaultPort);
    ours.SendRequest(kDiscoverDefaultPort);
    // Once our own request got its answer, the other one's would have come first.
    if (!ours.WaitReadable(10, 0)) return;
    answered = other.WaitReadable(0, 0);
  }));
  EXPECT_FALSE(answered);
}

}  // namespace HARBIX_TEST_FILE
