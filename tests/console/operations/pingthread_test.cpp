#include "console/operations/pingthread.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console/model/configobjects.h"
#include "net/icmpping.h"
#include "tests/net/netns.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace std::chrono_literals;

// Generous bound for waits on passes; never a speed assertion.
constexpr auto kPassWait = 60s;

std::unique_ptr<CConfigurationTerminalLinux> MakeTerminal(const std::string& name, const std::string& mac,
                                                          const char* ip) {
  return std::make_unique<CConfigurationTerminalLinux>(1, name, mac, "", "", inet_addr(ip), 0, 0, 0, 0, 0, "", 22, "SN",
                                                       1, 3, 1);
}

// A folder of its own, removed at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "harbix-ping-XXXXXX").string();
    if (mkdtemp(pattern.data())) m_path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// Answers every echo from a list of addresses, counting them; Init may fail.
class CFakeEcho : public IEchoSender {
 public:
  CFakeEcho(bool available, std::vector<std::string> answering, std::atomic<int>* echoes)
      : m_available(available), m_answering(std::move(answering)), m_echoes(echoes) {}
  bool Init(std::string* error) override {
    if (!m_available) *error = "Unable to open an ICMP socket (test).";
    return m_available;
  }
  bool Echo(DWORD address) override {
    ++*m_echoes;
    in_addr a{};
    a.s_addr = address;
    const std::string text = inet_ntoa(a);
    for (const std::string& s : m_answering)
      if (s == text) return true;
    return false;
  }

 private:
  bool m_available;
  std::vector<std::string> m_answering;
  std::atomic<int>* m_echoes;
};

}  // namespace

TEST(PingThreadRules, VirtualTerminalKeys) {
  EXPECT_EQ(VirtualTerminalPingKey("/srv/vt/a|b", 140737488355328u), "[/srv/vt/a|b|140737488355328]");
  std::string folder;
  std::uintptr_t item = 0;
  ASSERT_TRUE(ParseVirtualTerminalPingKey("[/srv/vt/a|b|42]", &folder, &item));
  EXPECT_EQ(folder, "/srv/vt/a|b");  // a '|' in the folder stays in the folder
  EXPECT_EQ(item, 42u);
  for (const char* bad : {"", "[]", "[x]", "[x|]", "[x|4a]", "x|4]", "[x|4", "[x|99999999999999999999999]"})
    EXPECT_FALSE(ParseVirtualTerminalPingKey(bad, &folder, &item)) << bad;
  EXPECT_TRUE(IsConfigReadDue(100, 60, 161));
  EXPECT_FALSE(IsConfigReadDue(100, 60, 160));
  EXPECT_FALSE(IsConfigReadDue(0xFFFFFFF0u, 60, 0xFFFFFFFFu));  // no wrap-around
}

// The real echo: a terminal at 127.0.0.1 answers and gets its Ping bit; a
// terminal whose address lies in the test's own network with nobody behind
// it does not, and loses the bit it had. The thread runs inside the test's
// network namespace.
TEST(PingThread, SetsAndClearsThePingBitOverIcmp) {
  TestNetwork net;
  if (!net.Available()) GTEST_SKIP() << "ping in a test network: " << net.WhyNot();
  ASSERT_EQ(net.Exec(net.NamespaceA(), {"/usr/sbin/sysctl", "-q", "-w", "net.ipv4.ping_group_range=0 2147483647"}), 0);
  auto up = MakeTerminal("UP", "00:11:22:33:44:01", "127.0.0.1");
  auto down = MakeTerminal("DOWN", "00:11:22:33:44:02", "192.0.2.3");
  down->SetStatusBit(STATUS_BIT_PING, 1);
  CPingTerminalList list;
  list.Set({{up.get(), 11}, {down.get(), 12}});

  CPingThread thread(list, {});
  thread.SetPingEnabled(true);
  ASSERT_TRUE(net.RunIn(net.NamespaceA(), [&] { ASSERT_TRUE(thread.Start()); }));
  ASSERT_TRUE(thread.WaitForPasses(1, kPassWait)) << "no pass";
  thread.Stop();
  EXPECT_FALSE(thread.IcmpUnavailable());
  EXPECT_TRUE(up->HasStatusBit(STATUS_BIT_PING));
  EXPECT_FALSE(down->HasStatusBit(STATUS_BIT_PING));
  // Nothing else of the status word changed.
  EXPECT_EQ(up->GetStatus(), STATUS_PING);
  EXPECT_EQ(down->GetStatus(), 0u);
}

// Where the process may open no ICMP socket at all, the thread ends at once
// and leaves every bit as it was, virtual terminals included.
TEST(PingThread, NoIcmpNoPing) {
  ScratchFolder scratch;
  std::filesystem::create_directories(scratch.Path() / "vt" / "config");
  std::ofstream(scratch.Path() / "vt" / "config" / "configuration") << "x";
  auto t = MakeTerminal("A", "00:11:22:33:44:01", "127.0.0.1");
  auto v = MakeTerminal("V", "00:11:22:33:44:03", "0.0.0.0");
  v->m_virtualFolder = (scratch.Path() / "vt").string();
  t->SetStatusBit(STATUS_BIT_PING, 1);
  CPingTerminalList list;
  list.Set({{t.get(), 1}, {v.get(), 2}});
  std::atomic<int> echoes{0};
  CPingThread thread(list, {}, std::make_unique<CFakeEcho>(false, std::vector<std::string>{}, &echoes));
  thread.SetPingEnabled(true);
  ASSERT_TRUE(thread.Start());
  EXPECT_FALSE(thread.WaitForPasses(1, kPassWait));  // returns once the thread ended
  EXPECT_TRUE(thread.IcmpUnavailable());
  thread.Stop();
  EXPECT_EQ(echoes.load(), 0);
  EXPECT_TRUE(t->HasStatusBit(STATUS_BIT_PING));
  EXPECT_FALSE(v->HasStatusBit(STATUS_BIT_PING));
}

TEST(PingThread, VirtualTerminalsAndBadAddressesCostNoEcho) {
  ScratchFolder scratch;
  std::filesystem::create_directories(scratch.Path() / "on" / "config");
  std::ofstream(scratch.Path() / "on" / "config" / "configuration") << "x";
  std::filesystem::create_directories(scratch.Path() / "off" / "config");
  auto on = MakeTerminal("ON", "00:11:22:33:44:01", "127.0.0.1");
  on->m_virtualFolder = (scratch.Path() / "on").string();
  auto off = MakeTerminal("OFF", "00:11:22:33:44:02", "127.0.0.1");
  off->m_virtualFolder = (scratch.Path() / "off").string();
  off->SetStatusBit(STATUS_BIT_PING, 1);
  // No address, and the broadcast address: never echoed, counted offline.
  auto none = MakeTerminal("NONE", "00:11:22:33:44:03", "0.0.0.0");
  none->SetStatusBit(STATUS_BIT_PING, 1);
  auto broadcast = MakeTerminal("BC", "00:11:22:33:44:04", "255.255.255.255");
  broadcast->SetStatusBit(STATUS_BIT_PING, 1);
  CPingTerminalList list;
  list.Set({{on.get(), 1}, {off.get(), 2}, {none.get(), 3}, {broadcast.get(), 4}});
  std::atomic<int> echoes{0};
  CPingThread thread(list, {}, std::make_unique<CFakeEcho>(true, std::vector<std::string>{"127.0.0.1"}, &echoes));
  thread.SetPingEnabled(true);
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(thread.WaitForPasses(1, kPassWait));
  thread.Stop();
  EXPECT_EQ(echoes.load(), 0);
  EXPECT_TRUE(on->HasStatusBit(STATUS_BIT_PING));
  EXPECT_FALSE(off->HasStatusBit(STATUS_BIT_PING));
  EXPECT_FALSE(none->HasStatusBit(STATUS_BIT_PING));
  EXPECT_FALSE(broadcast->HasStatusBit(STATUS_BIT_PING));
}

TEST(PingThread, SwitchOffMeansNoPassAndStopIsImmediate) {
  auto t = MakeTerminal("A", "00:11:22:33:44:01", "127.0.0.1");
  CPingTerminalList list;
  list.Set({{t.get(), 1}});
  std::atomic<int> echoes{0};
  CPingThread thread(list, {}, std::make_unique<CFakeEcho>(true, std::vector<std::string>{"127.0.0.1"}, &echoes));
  ASSERT_TRUE(thread.Start());
  EXPECT_FALSE(thread.WaitForPasses(1, 300ms));  // the switch is off
  EXPECT_EQ(echoes.load(), 0);
  EXPECT_FALSE(t->HasStatusBit(STATUS_BIT_PING));
  // A stop while the thread waits for the switch ends it.
  thread.Stop();
  EXPECT_EQ(thread.GetPassCount(), 0u);
  EXPECT_EQ(echoes.load(), 0);
}

TEST(PingThread, OnlineTerminalNotHeardFromGetsAConfigurationRead) {
  auto stale = MakeTerminal("STALE", "00:11:22:33:44:01", "127.0.0.1");
  stale->m_lastRead.SetSecondsSince1970(static_cast<DWORD>(std::time(nullptr)) - 3600);
  auto fresh = MakeTerminal("FRESH", "00:11:22:33:44:02", "127.0.0.2");
  fresh->m_lastRead.SetSecondsSince1970(static_cast<DWORD>(std::time(nullptr)) + 3600);
  auto offline = MakeTerminal("OFF", "00:11:22:33:44:03", "127.0.0.3");
  offline->m_lastRead.SetSecondsSince1970(0);
  CPingTerminalList list;
  list.Set({{stale.get(), 101}, {fresh.get(), 102}, {offline.get(), 103}});
  std::mutex lock;
  std::vector<std::pair<std::string, std::uintptr_t>> reads;
  CPingThread::Options options;
  options.testGetConfig = true;
  options.testGetConfigInterval = 60;
  options.startConfigRead = [&](CConfigurationTerminal& terminal, std::uintptr_t item) {
    std::lock_guard<std::mutex> guard(lock);
    reads.emplace_back(terminal.GetName(), item);
  };
  std::atomic<int> echoes{0};
  CPingThread thread(list, options,
                     std::make_unique<CFakeEcho>(true, std::vector<std::string>{"127.0.0.1", "127.0.0.2"}, &echoes));
  thread.SetPingEnabled(true);
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(thread.WaitForPasses(2, kPassWait));
  thread.Stop();
  std::lock_guard<std::mutex> guard(lock);
  ASSERT_GE(reads.size(), 2u);  // at every pass while the last contact stays old
  for (const auto& r : reads) {
    EXPECT_EQ(r.first, "STALE");
    EXPECT_EQ(r.second, 101u);
  }
  EXPECT_TRUE(fresh->HasStatusBit(STATUS_BIT_PING));
  EXPECT_FALSE(offline->HasStatusBit(STATUS_BIT_PING));
}

// The window takes a terminal out of the list before it frees it; a pass
// that began with it leaves it alone from then on.
TEST(PingThread, TerminalTakenOutOfTheListIsNotTouched) {
  auto keep = MakeTerminal("KEEP", "00:11:22:33:44:01", "127.0.0.1");
  auto gone = MakeTerminal("GONE", "00:11:22:33:44:02", "127.0.0.1");
  CPingTerminalList list;
  list.Set({{gone.get(), 1}, {keep.get(), 2}});
  // The list changes while the first echo of the pass is out.
  class CListChangingEcho : public IEchoSender {
   public:
    CListChangingEcho(CPingTerminalList& l, CConfigurationTerminal* k) : m_list(l), m_keep(k) {}
    bool Init(std::string*) override { return true; }
    bool Echo(DWORD) override {
      if (!m_done) m_list.Set({{m_keep, 2}});
      m_done = true;
      return true;
    }

   private:
    CPingTerminalList& m_list;
    CConfigurationTerminal* m_keep;
    bool m_done = false;
  };
  CPingThread thread(list, {}, std::make_unique<CListChangingEcho>(list, keep.get()));
  thread.SetPingEnabled(true);
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(thread.WaitForPasses(2, kPassWait));
  thread.Stop();
  gone.reset();  // would be a use after free had the thread kept it
  EXPECT_TRUE(keep->HasStatusBit(STATUS_BIT_PING));
}

TEST(PingThread, TreeGoneEndsThePass) {
  auto t = MakeTerminal("A", "00:11:22:33:44:01", "127.0.0.1");
  CPingTerminalList list;
  list.Set({{t.get(), 1}});
  list.SetTreeAlive(false);
  std::atomic<int> echoes{0};
  CPingThread thread(list, {}, std::make_unique<CFakeEcho>(true, std::vector<std::string>{"127.0.0.1"}, &echoes));
  thread.SetPingEnabled(true);
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(thread.WaitForPasses(1, kPassWait));
  thread.Stop();
  EXPECT_FALSE(t->HasStatusBit(STATUS_BIT_PING));
}

}  // namespace HARBIX_TEST_FILE
