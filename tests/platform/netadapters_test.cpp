// Where an adapter's DHCP state comes from: the lease files of
// systemd-networkd and dhclient, counted only when they hold one of the
// adapter's addresses.
#include "platform/netadapters.h"

#include <gtest/gtest.h>

namespace HARBIX_TEST_FILE {

namespace {

// Two addresses on different networks: the cases match a lease now against the first, now against
// the second, so a reader that looked at one address alone would fail.
NetAdapterInfo Adapter() {
  NetAdapterInfo adapter;
  adapter.name = "eth0";
  adapter.addresses = {{"10.0.0.5", "255.255.255.0"}, {"10.9.0.5", "255.255.0.0"}};
  return adapter;
}

TEST(NetAdapterLeases, NetworkdLeaseFile) {
  struct Case {
    const char* what;
    const char* text;
    bool dhcp;
    const char* server;
  } cases[] = {
      {"lease of the adapter", "# comment\nADDRESS=10.9.0.5\nNETMASK=255.255.0.0\nSERVER_ADDRESS=10.9.0.1\n", true,
       "10.9.0.1"},
      {"without a server", "ADDRESS=10.0.0.5\n", true, ""},
      {"an address the adapter no longer has", "ADDRESS=10.0.0.6\nSERVER_ADDRESS=10.0.0.1\n", false, ""},
      {"no file", "", false, ""},
  };
  for (const Case& c : cases) {
    // A fresh adapter for each case, because the reader writes its findings into it and a server
    // left from one case would show in the next.
    NetAdapterInfo adapter = Adapter();
    EXPECT_EQ(ReadNetworkdLease(c.text, adapter), c.dhcp) << c.what;
    EXPECT_EQ(adapter.dhcp, c.dhcp) << c.what;
    EXPECT_EQ(adapter.dhcpServer, c.server) << c.what;
  }
}

TEST(NetAdapterLeases, DhclientLeaseFile) {
  const std::string older =
      "lease {\n  interface \"eth0\";\n  fixed-address 10.0.0.5;\n  option dhcp-server-identifier 10.0.0.1;\n"
      "  renew 2 2026/12/15 05:00:00;\n  expire 2 2026/12/15 06:00:00;\n}\n";
  // Same interface and address as the older lease, so the server and the expiry show which of the
  // two was taken.
  const std::string newer =
      "lease {\n  interface \"eth0\";\n  fixed-address 10.0.0.5;\n  option dhcp-server-identifier 10.0.0.2;\n"
      "  expire 3 2026/12/16 06:00:00;\n}\n";
  const std::string otherInterface =
      "lease {\n  interface \"eth1\";\n  fixed-address 10.0.0.5;\n  option dhcp-server-identifier 10.0.0.3;\n}\n";
  const std::string oldAddress =
      "lease {\n  interface \"eth0\";\n  fixed-address 10.0.0.99;\n  option dhcp-server-identifier 10.0.0.4;\n}\n";
  struct Case {
    const char* what;
    std::string text;
    bool dhcp;
    const char* server;
    // Seconds since 1970 in UTC, from the expire line and not the renew line: 2026/12/15 06:00:00
    // gives 1797314400, and the newer lease, one day later, 86400 more. It is 0 when the lease has
    // no expire line or is not the adapter's.
    long long expires;
  } cases[] = {
      {"one lease", older, true, "10.0.0.1", 1797314400LL},
      {"the last lease wins", older + newer + oldAddress, true, "10.0.0.2", 1797400800LL},
      {"another interface's lease", otherInterface, false, "", 0},
      {"an address the adapter no longer has", oldAddress, false, "", 0},
      {"a lease cut short", "lease {\n  interface \"eth0\";\n  fixed-address 10.0.0.5;", true, "", 0},
      {"no file", "", false, "", 0},
  };
  for (const Case& c : cases) {
    NetAdapterInfo adapter = Adapter();
    EXPECT_EQ(ReadDhclientLeases(c.text, adapter), c.dhcp) << c.what;
    EXPECT_EQ(adapter.dhcp, c.dhcp) << c.what;
    EXPECT_EQ(adapter.dhcpServer, c.server) << c.what;
    EXPECT_EQ(adapter.leaseExpires, c.expires) << c.what;
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
