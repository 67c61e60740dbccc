/*
 * Covers address lists built from host texts or IPv4 values, the conversion between addresses and
 * text, and port and service lookups. IPv4 values and stored ports are in network byte order, so
 * the checks convert with htonl, htons or ntohs. Most inputs are numeric and need no name server,
 * and the service names that depend on the machine are checked last, behind a skip.
 */
#include "commonlib/base/inetaddress.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace HARBIX_TEST_FILE {

namespace {

TEST(InetAddressList, NumericHostsAndService) {
  CInetAddressList v4("127.0.0.1", "4884");
  ASSERT_EQ(v4.GetCount(), 1u);
  CInetAddress a = v4.GetAddress(INET_FAMILY_IPV4, 0);
  EXPECT_EQ(a.family, INET_FAMILY_IPV4);
  EXPECT_EQ(a.ToText(), "127.0.0.1");
  EXPECT_EQ(ntohs(a.addr.v4.sin_port), 4884);
  // SetPort takes the port in network byte order and does not convert it, so the caller has to.
  a.SetPort(htons(9));
  EXPECT_EQ(ntohs(a.addr.v4.sin_port), 9);

  CInetAddressList v6("::1");
  ASSERT_EQ(v6.GetCount(), 1u);
  // No IPv4 address: the first of the list.
  EXPECT_EQ(v6.GetAddress(INET_FAMILY_IPV4, 0).family, INET_FAMILY_IPV6);
  EXPECT_EQ(v6.GetAddress(INET_FAMILY_IPV6, 5).ToText(), "::1");  // fewer: the last of the family
  EXPECT_EQ(v6.GetAddress(INET_FAMILY_ANY, 9).ToText(), "::1");   // clamped
}

// An empty or null host gives a list without entries. GetAddress can still be called on it and
// returns an empty address whose text is empty.
TEST(InetAddressList, FailedLookupIsEmpty) {
  for (const char* host : {""}) {
    CInetAddressList list(host);
    EXPECT_EQ(list.GetCount(), 0u) << host;
    CInetAddress a = list.GetAddress(INET_FAMILY_IPV4, 0);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.ToText(), "");
  }
  EXPECT_EQ(CInetAddressList(nullptr).GetCount(), 0u);
}

TEST(InetAddressList, Ipv4Text) {
  // Each byte is one part of the text, from the highest down: 7F, 00, 00, 01 gives 127.0.0.1.
  EXPECT_EQ(NetIPv4ToText(htonl(0x7F000001)), "127.0.0.1");
  EXPECT_EQ(NetIPv4ToText(htonl(0xC0A80A01)), "192.168.10.1");
}

// Tells whether service names can be looked up in the local table; the port test skips its name
// checks without it.
bool HasServicesFile() { return access("/etc/services", R_OK) == 0; }

TEST(InetAddressList, FromIPv4Value) {
  const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
  CInetAddressList list(loopback, "4884");
  ASSERT_EQ(list.GetCount(), 1u);
  CInetAddress a = list.GetAddress(INET_FAMILY_ANY, 0);
  EXPECT_EQ(a.family, INET_FAMILY_IPV4);
  EXPECT_EQ(ntohs(a.addr.v4.sin_port), 4884);
  EXPECT_EQ(list.GetIPv4(), loopback);
  EXPECT_EQ(list.GetHostText(), "127.0.0.1");  // no host text: the first address
  EXPECT_TRUE(list.IsValid());
  // Entries compare with their port: one built with a service is not the
  // bare address.
  EXPECT_FALSE(list.ContainsIPv4(loopback));
  EXPECT_TRUE(CInetAddressList(loopback).ContainsIPv4(loopback));
  EXPECT_TRUE(CInetAddressList("127.0.0.1").ContainsIPv4(loopback));
  EXPECT_FALSE(CInetAddressList("127.0.0.1").ContainsIPv4(TextToNetIPv4("127.0.0.2")));
  EXPECT_FALSE(CInetAddressList("::1").ContainsIPv4(loopback));
  // An unknown service does not empty the list: the address stays and its port is 0.
  EXPECT_EQ(ntohs(CInetAddressList(loopback, "no-such-service-x").GetAddress(0, 0).addr.v4.sin_port), 0);
}

TEST(InetAddressList, HostTextAndValidity) {
  CInetAddressList empty("");
  EXPECT_FALSE(empty.IsValid());
  // An empty list reports INADDR_NONE, all bits set, as its IPv4 value. IsValid on a list goes
  // together with this value, as the IPv6 case below shows.
  EXPECT_EQ(empty.GetAddress(INET_FAMILY_ANY, 0).GetIPv4Field(), INADDR_NONE);
  EXPECT_EQ(empty.GetAddressText(false, 0, 0), "");
  EXPECT_EQ(empty.GetAddressText(true, 0, 0), "");
  EXPECT_EQ(empty.GetHostText(), "");
  EXPECT_EQ(empty.GetIPv4(), INADDR_NONE);

  CInetAddressList v6("::1", "22");
  EXPECT_TRUE(v6.IsValid());  // the IPv4 field of an IPv6 entry is not 255.255.255.255
  EXPECT_EQ(v6.GetHostText(), "::1");
  EXPECT_EQ(v6.GetAddressText(false, INET_FAMILY_IPV6, 0), "::1");
  // The flag puts brackets around IPv6 texts only; an IPv4 text stays the same with it.
  EXPECT_EQ(SockAddrText(v6.GetAddress(0, 0), true), "[::1]");
  EXPECT_EQ(SockAddrText(v6.GetAddress(0, 0), false), "::1");
  // Counts the bytes of the bare address, 16 for IPv6 and 4 for IPv4, not the size of the socket
  // structure around it.
  EXPECT_EQ(SockAddrLength(v6.GetAddress(0, 0)), 16);

  CInetAddressList v4("127.0.0.1");
  EXPECT_EQ(SockAddrText(v4.GetAddress(0, 0), true), "127.0.0.1");
  EXPECT_EQ(SockAddrLength(v4.GetAddress(0, 0)), 4);
  EXPECT_EQ(SockAddrLength(CInetAddress()), 0);
  EXPECT_EQ(SockAddrText(CInetAddress(), true), "");

  v4.SetHostText(std::string(2000, 'h'));
  EXPECT_EQ(v4.GetHostText(), std::string(1024, 'h'));
  // The u suffix selects the constructor that takes an IPv4 value; a plain 0 could also be read as
  // a null pointer.
  CInetAddressList copy(0u);
  // Assignment carries over the shortened host text as well as the entries.
  copy = v4;
  EXPECT_EQ(copy.GetHostText().size(), 1024u);
  EXPECT_EQ(copy.GetCount(), 1u);
}

// Text that is not a full dotted address gives 0, not the INADDR_NONE of an empty list, so callers
// must test for a different value here. Short forms such as "1.2.3" and leading blanks are refused
// too.
TEST(InetAddressList, TextToNetIPv4) {
  const std::uint32_t tenDotOne = TextToNetIPv4("10.0.0.1");
  // In network byte order the first part of the address is the first byte in memory, on any
  // machine.
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(&tenDotOne)[0], 10);
  EXPECT_EQ(NetIPv4ToText(tenDotOne), "10.0.0.1");
  for (const char* bad : {"host", "1.2.3", "256.0.0.1", "", "::1", " 10.0.0.1"}) {
    EXPECT_EQ(TextToNetIPv4(bad), 0u) << bad;
  }
  EXPECT_EQ(TextToNetIPv4(nullptr), 0u);
  EXPECT_TRUE(IsLoopbackIPv4(TextToNetIPv4("127.0.0.1")));
  EXPECT_FALSE(IsLoopbackIPv4(TextToNetIPv4("127.0.0.2")));
}

// The test looks at the characters and not at the form: "ABCDEF:0" is no valid address but passes,
// as does an empty text, while a letter beyond F or a blank fails.
TEST(InetAddressList, AddressTexts) {
  const std::pair<const char*, bool> cases[] = {{"", true},         {"10.0.0.1", true}, {"fe80::1", true},
                                                {"ABCDEF:0", true}, {"host", false},    {"10.0.0.1 ", false},
                                                {"g", false}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(IsAddressText(text), expected) << text;
  struct utsname system {};
  ASSERT_EQ(uname(&system), 0);
  EXPECT_EQ(GetLocalHostName(), system.nodename);
}

TEST(InetPort, NumbersAndServices) {
  // Whatever is not a whole number up to 65535 ends as port 0: too large, signed, or with letters
  // behind the digits as in "12ab".
  const std::pair<const char*, int> cases[] = {{"22", 22}, {"65535", 65535}, {"65536", 0}, {"99999999999999999999", 0},
                                               {"abc", 0}, {"", 0},          {"-1", 0},    {"12ab", 0}};
  for (const auto& [text, port] : cases) EXPECT_EQ(CInetPort(text).GetPort(), port) << text;
  EXPECT_EQ(CInetPort(nullptr).GetPort(), 0);
  // Without a protocol even a plain number gives port 0.
  EXPECT_EQ(CInetPort("22", nullptr).GetPort(), 0);
  EXPECT_EQ(CInetPort(std::uint16_t{8080}).GetNetworkOrder(), htons(8080));
  CInetPort p;
  p.SetNetworkOrder(htons(4884));
  EXPECT_EQ(p, CInetPort(std::uint16_t{4884}));
  // A port without a service name comes back as its number in text form.
  EXPECT_EQ(GetServiceName(65000, "tcp"), "65000");
  // The skip leaves the test at this point, so the checks above have run on every machine and just
  // the named services below depend on the table.
  if (!HasServicesFile()) GTEST_SKIP() << "no /etc/services on this machine";
  EXPECT_EQ(CInetPort("ssh", "tcp").GetPort(), 22);
  EXPECT_EQ(CInetPort("https").GetPort(), 443);
  EXPECT_EQ(GetServiceName(22, "tcp"), "ssh");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
