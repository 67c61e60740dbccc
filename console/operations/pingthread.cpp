/*
 * Checks terminal after terminal in a background thread and records in each one's Ping bit whether
 * it is online. RunPass copies the entries from the target list, tests each one without holding
 * the list's lock, and then goes back through WithTerminal to find the terminal again and update
 * it under that lock. A terminal removed in the meantime is simply not found. Start, Stop, the
 * ping switch and WaitForPasses work through atomic flags and one condition variable, whose mutex
 * is taken for each flag change that a waiter must not miss.
 */
#include "console/operations/pingthread.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "console/model/configobjects.h"
#include "logging/logfactory.h"
#include "net/icmpping.h"

namespace {

using namespace std::chrono_literals;

CLogger* PingLogger() {
  static CLogger* const log = g_LogFactory.GetLogger("net.trevalo.Harbix.Client.Ping");
  return log;
}

class CIcmpEchoSender : public IEchoSender {
 public:
  bool Init(std::string* error) override { return m_ping.Init(error) != 0; }
  // The reply and the error text are dropped: a timeout and a send error both count as no answer.
  bool Echo(DWORD address) override {
    IcmpEchoReply reply;
    std::string error;
    return m_ping.Ping(address, &reply, 10, 1000, 32, &error) != 0;
  }

 private:
  CIcmpPing m_ping;
};

}  // namespace

std::string VirtualTerminalPingKey(const std::string& folder, std::uintptr_t item) {
  return "[" + folder + "|" + std::to_string(item) + "]";
}

bool ParseVirtualTerminalPingKey(const std::string& key, std::string* folder, std::uintptr_t* item) {
  // The shortest key accepted is "[|1]", with an empty folder, which IsVirtualTerminalOnline then
  // reports as offline.
  if (key.size() < 4 || key.front() != '[' || key.back() != ']') return false;
  const std::string inner = key.substr(1, key.size() - 2);
  // The folder itself may hold a '|': "[/a|b|7]" gives folder "/a|b" and item 7.
  const size_t bar = inner.rfind('|');
  if (bar == std::string::npos || bar + 1 >= inner.size()) return false;
  const std::string number = inner.substr(bar + 1);
  // strtoull would also accept a sign or leading spaces, so anything but digits is refused first.
  if (number.find_first_not_of("0123456789") != std::string::npos) return false;
  // strtoull reports an overflow only through errno, which must be zero beforehand.
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(number.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  *folder = inner.substr(0, bar);
  *item = static_cast<std::uintptr_t>(value);
  return true;
}

bool IsVirtualTerminalOnline(const std::string& folder) {
  std::error_code ec;
  // With the error code argument exists() doesn't throw; a folder that can't be examined counts as
  // offline.
  return !folder.empty() && std::filesystem::exists(std::filesystem::path(folder) / "config" / "configuration", ec);
}

bool IsConfigReadDue(DWORD lastContactSeconds, DWORD intervalSeconds, DWORD nowSeconds) {
  // The sum is taken in 64 bits, since 4294967290 + 60 would wrap to 54 in 32 bits and look long
  // past. The comparison is strict: with contact at 1000 and interval 60, 1060 is not due and 1061
  // is.
  return static_cast<std::uint64_t>(lastContactSeconds) + intervalSeconds < nowSeconds;
}

std::unique_ptr<IEchoSender> MakeIcmpEchoSender() { return std::make_unique<CIcmpEchoSender>(); }

// ---- the terminal list ----

void CPingTerminalList::Set(const std::vector<Terminal>& terminals) {
  // The new list is built before the lock is taken, so the ping thread is held up only for the
  // exchange. Once Set returns, terminals left out of the list are no longer reached through it.
  std::vector<Entry> entries;
  entries.reserve(terminals.size());
  for (const Terminal& t : terminals) {
    if (!t.terminal) continue;
    Entry e{t.terminal, t.item, {}};
    if (!t.terminal->m_virtualFolder.empty()) {
      e.ping.first = e.ping.second = VirtualTerminalPingKey(t.terminal->m_virtualFolder, t.item);
    } else {
      e.ping.first = t.terminal->GetMACAddress();
      e.ping.second = t.terminal->GetActiveIPAddress();
    }
    entries.push_back(std::move(e));
  }
  std::lock_guard<std::mutex> lock(m_lock);
  m_entries = std::move(entries);
}

CTerminalPingArray CPingTerminalList::BuildPingList() {
  std::lock_guard<std::mutex> lock(m_lock);
  CTerminalPingArray list;
  list.reserve(m_entries.size());
  for (const Entry& e : m_entries) list.push_back(e.ping);
  return list;
}

// The callback runs with m_lock held, so it must not call back into Set, BuildPingList or
// WithTerminal, which would deadlock. The first matching entry is used and the search ends there.
bool CPingTerminalList::WithTerminal(const CTerminalPing& entry,
                                     const std::function<void(CConfigurationTerminal&, std::uintptr_t)>& use) {
  std::lock_guard<std::mutex> lock(m_lock);
  const bool isVirtual = !entry.first.empty() && entry.first.front() == '[';
  for (const Entry& e : m_entries) {
    // A virtual terminal by its key (folder and item), any other by its MAC address.
    if (e.ping.first != entry.first) continue;
    // An empty MAC address identifies no terminal, so it never matches.
    if (!isVirtual && e.ping.first.empty()) continue;
    use(*e.terminal, e.item);
    return true;
  }
  return false;
}

// ---- the thread ----

CPingThread::CPingThread(IPingTargets& targets, Options options, std::unique_ptr<IEchoSender> echo)
    : m_targets(targets), m_options(std::move(options)), m_echo(echo ? std::move(echo) : MakeIcmpEchoSender()) {}

CPingThread::~CPingThread() { Stop(); }

void CPingThread::SetPingEnabled(bool on) {
  {
    // Changing the flag under the lock keeps the wake from falling between a waiter's check and
    // its sleep.
    std::lock_guard<std::mutex> lock(m_waitLock);
    m_enabled.store(on);
  }
  m_wake.notify_all();
}

bool CPingThread::Start() {
  // The thread stays joinable after Run has ended by itself, so a new one can start only after
  // Stop has joined the old one.
  if (m_thread.joinable()) return true;
  m_stop.store(false);
  m_ended.store(false);
  try {
    m_thread = std::thread([this] { Run(); });
  } catch (const std::system_error& e) {
    PingLogger()->ErrorFormat("Unable to start the ping thread (%s)", e.what());
    return false;
  }
  return true;
}

// Must not be called on the ping thread, for instance from startConfigRead, because a thread can't
// join itself. A repeated call does nothing more.
void CPingThread::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_waitLock);
    m_stop.store(true);
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

bool CPingThread::WaitOrStop(std::chrono::milliseconds time) {
  std::unique_lock<std::mutex> lock(m_waitLock);
  return m_wake.wait_for(lock, time, [this] { return m_stop.load(); });
}

// Counts from the object's creation, not from this call: to await one more pass, ask for
// GetPassCount() + 1.
bool CPingThread::WaitForPasses(unsigned count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_waitLock);
  m_wake.wait_for(lock, timeout, [&] { return m_passes.load() >= count || m_ended.load(); });
  return m_passes.load() >= count;
}

void CPingThread::Run() {
  std::string error;
  if (!m_echo->Init(&error)) {
    // No ICMP for this process: nothing is ever pinged.
    m_icmpUnavailable.store(true);
  } else {
    while (!Stopping()) {
      {
        // The switch off: wait for it (or a stop), off the CPU.
        std::unique_lock<std::mutex> lock(m_waitLock);
        m_wake.wait(lock, [this] { return m_stop.load() || m_enabled.load(); });
      }
      if (Stopping()) break;
      RunPass();
      {
        std::lock_guard<std::mutex> lock(m_waitLock);
        // A pass that RunPass cut short is counted as well.
        m_passes.fetch_add(1);
      }
      m_wake.notify_all();
      // The pause also keeps an empty list from spinning the thread.
      if (WaitOrStop(50ms)) break;
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_waitLock);
    m_ended.store(true);
  }
  m_wake.notify_all();
}

void CPingThread::RunPass() {
  // Working on a copy leaves the list free during an echo, which may take a second; Set would
  // otherwise wait for it.
  const CTerminalPingArray list = m_targets.BuildPingList();
  for (const CTerminalPing& entry : list) {
    // A pass stops early when the switch goes off (a fleet being replaced).
    if (Stopping() || !m_enabled.load()) return;
    bool online = false;
    std::string folder;
    std::uintptr_t item = 0;
    if (!entry.first.empty() && entry.first.front() == '[') {
      if (!ParseVirtualTerminalPingKey(entry.first, &folder, &item)) continue;
      online = IsVirtualTerminalOnline(folder);
    } else {
      // Only a well-formed unicast address is pinged: a text that is no
      // address would otherwise turn into the limited broadcast.
      in_addr address{};
      // Both constants have four equal bytes, so comparing them in network order is correct. An
      // entry without a usable address stays offline.
      if (inet_pton(AF_INET, entry.second.c_str(), &address) == 1 && address.s_addr != INADDR_BROADCAST &&
          address.s_addr != INADDR_ANY)
        online = m_echo->Echo(address.s_addr);
    }
    // Asked after the echo, since the tree may have gone while it was waiting.
    if (!m_targets.IsTreeAlive()) return;
    m_targets.WithTerminal(entry, [&](CConfigurationTerminal& terminal, std::uintptr_t treeItem) {
      if (Stopping()) return;
      if (!online) {
        terminal.SetStatusBit(STATUS_BIT_PING, 0);
        return;
      }
      terminal.SetStatusBit(STATUS_BIT_PING, 1);
      if (m_options.testGetConfig && m_options.startConfigRead &&
          IsConfigReadDue(terminal.m_lastRead.GetSecondsSince1970(), m_options.testGetConfigInterval,
                          static_cast<DWORD>(std::time(nullptr))))
        m_options.startConfigRead(terminal, treeItem);
    });
    // Spreads the echoes out and lets a stop end the pass between two terminals.
    if (WaitOrStop(10ms)) return;
  }
}
