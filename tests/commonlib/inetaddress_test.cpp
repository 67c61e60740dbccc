#include "commonlib/base/inetaddress.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

namespace {

TEST(InetAddressList, NumericHostsAndService) {
  CInetAddressList v4("127.0.0.1", "4884");
  ASSERT_EQ(v4.GetCount(), 1u);
  CInetAddress a = v4.GetAddress(INET_FAMILY_IPV4, 0);
  EXPECT_EQ(a.family, INET_FAMILY_IPV4);
  EXPECT_EQ(a.ToText(), "127.0.0.1");
  EXPECT_EQ(ntohs(a.addr.v4.sin_port), 4884);
  a.SetPort(htons(9));
  EXPECT_EQ(ntohs(a.addr.v4.sin_port), 9);

  CInetAddressList v6("::1");
  ASSERT_EQ(v6.GetCount(), 1u);
  // No IPv4 address: the first of the list.
  EXPECT_EQ(v6.GetAddress(INET_FAMILY_IPV4, 0).family, INET_FAMILY_IPV6);
  EXPECT_EQ(v6.GetAddress(INET_FAMILY_IPV6, 5).ToText(), "::1");  // fewer: the last of the family
  EXPECT_EQ(v6.GetAddress(INET_FAMILY_ANY, 9).ToText(), "::1");   // clamped
}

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
  EXPECT_EQ(NetIPv4ToText(htonl(0x7F000001)), "127.0.0.1");
  EXPECT_EQ(NetIPv4ToText(htonl(0xC0A80A01)), "192.168.10.1");
}

}  // namespace
