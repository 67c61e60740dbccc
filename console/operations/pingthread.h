// The main window's ping thread: pass after pass, one ICMP echo to every
// terminal of the fleet (TTL 10, 1000 ms, 32 bytes), setting the terminal's
// Ping bit when it answers and clearing it when it does not. A virtual
// terminal is online when its folder holds "config/configuration"; it costs
// no traffic. An online terminal not heard from for a while may get a
// configuration read (TestGetConfigEnabled).
//
// When this process may open no ICMP socket (the datagram echo sockets
// admit only the groups of net.ipv4.ping_group_range, and a raw socket
// needs the right to open one) the thread ends at once and no terminal is
// ever pinged.
//
// The window owns the thread and the terminal list. The thread reads the
// list's snapshot texts and writes only the terminals' Ping bits (atomic);
// it touches a terminal only while the list's lock is held, and the window
// takes a terminal out of the list (Set) before it frees it. Stop() is
// prompt: the thread waits on a condition variable, never in a sleep, so a
// stop is seen at once between echoes and at the latest when the echo in
// flight times out.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/wintypes.h"

class CConfigurationTerminal;

// One entry of a ping pass: the terminal's MAC address and its active IP
// address, or twice the virtual-terminal key "[<folder>|<tree item>]".
struct CTerminalPing {
  std::string first;
  std::string second;
};
using CTerminalPingArray = std::vector<CTerminalPing>;

// "[%s|%u]" of a virtual terminal's folder and its tree item.
std::string VirtualTerminalPingKey(const std::string& folder, std::uintptr_t item);
// Splits a virtual-terminal key (at its last '|'); false when the text is
// no such key.
bool ParseVirtualTerminalPingKey(const std::string& key, std::string* folder, std::uintptr_t* item);
// A virtual terminal is online when its folder holds config/configuration.
bool IsVirtualTerminalOnline(const std::string& folder);
// Whether an online terminal is due for a configuration read: its last
// contact plus the interval lies before now (seconds since 1970).
bool IsConfigReadDue(DWORD lastContactSeconds, DWORD intervalSeconds, DWORD nowSeconds);

// Where a ping pass finds its terminals. Called on the ping thread.
class IPingTargets {
 public:
  virtual ~IPingTargets() = default;
  // The entries of one pass, in tree order.
  virtual CTerminalPingArray BuildPingList() = 0;
  // Runs `use` with the entry's terminal and its tree item while the
  // terminal cannot be freed; false when the entry has no terminal (any
  // more).
  virtual bool WithTerminal(const CTerminalPing& entry,
                            const std::function<void(CConfigurationTerminal&, std::uintptr_t)>& use) = 0;
  // False once the fleet tree is gone: the pass ends.
  virtual bool IsTreeAlive() { return true; }
};

// The terminals to ping, set by the window on the GUI thread from its tree
// whenever the fleet changes (and before a terminal is freed).
class CPingTerminalList : public IPingTargets {
 public:
  struct Terminal {
    CConfigurationTerminal* terminal = nullptr;
    std::uintptr_t item = 0;
  };
  // Takes a snapshot of each terminal's MAC, active address and virtual
  // folder. Waits while the ping thread is using a terminal.
  void Set(const std::vector<Terminal>& terminals);
  void Clear() { Set({}); }
  // The tree is gone: passes end at once.
  void SetTreeAlive(bool alive) { m_treeAlive.store(alive); }

  CTerminalPingArray BuildPingList() override;
  bool WithTerminal(const CTerminalPing& entry,
                    const std::function<void(CConfigurationTerminal&, std::uintptr_t)>& use) override;
  bool IsTreeAlive() override { return m_treeAlive.load(); }

 private:
  struct Entry {
    CConfigurationTerminal* terminal;
    std::uintptr_t item;
    CTerminalPing ping;
  };
  std::mutex m_lock;
  std::vector<Entry> m_entries;
  std::atomic<bool> m_treeAlive{true};
};

// The echo itself, apart so that tests can stand in for the network.
class IEchoSender {
 public:
  virtual ~IEchoSender() = default;
  // False when no ICMP socket may be opened (the error says why).
  virtual bool Init(std::string* error) = 0;
  // One echo to the IPv4 address (network order); true when it answered.
  virtual bool Echo(DWORD address) = 0;
};
// CIcmpPing: TTL 10, 1000 ms, 32 bytes.
std::unique_ptr<IEchoSender> MakeIcmpEchoSender();

class CPingThread {
 public:
  struct Options {
    // TestGetConfigEnabled and TestGetConfigInterval.
    bool testGetConfig = false;
    DWORD testGetConfigInterval = 60;
    // Starts the configuration read of a terminal due for one (the window
    // notifies itself with 32852 and the item for a Linux terminal).
    std::function<void(CConfigurationTerminal&, std::uintptr_t item)> startConfigRead;
  };

  CPingThread(IPingTargets& targets, Options options, std::unique_ptr<IEchoSender> echo = nullptr);
  ~CPingThread();  // stops
  CPingThread(const CPingThread&) = delete;
  CPingThread& operator=(const CPingThread&) = delete;

  // The ping switch (TerminalsPing): while it is off no pass runs, and a
  // running pass stops before its next terminal.
  void SetPingEnabled(bool on);
  bool IsPingEnabled() const { return m_enabled.load(); }

  // Starts the thread (once); false when it could not be created.
  bool Start();
  // Sets the stop flag, wakes the thread and joins it.
  void Stop();

  // Passes finished so far.
  unsigned GetPassCount() const { return m_passes.load(); }
  // Whether the thread ended because no ICMP socket could be opened.
  bool IcmpUnavailable() const { return m_icmpUnavailable.load(); }
  // Waits (off the CPU) until `count` passes have finished, the thread has
  // ended, or the time ran out; true when the passes were reached.
  bool WaitForPasses(unsigned count, std::chrono::milliseconds timeout);

 private:
  void Run();
  void RunPass();
  // Waits for the time or a stop; true when stopped.
  bool WaitOrStop(std::chrono::milliseconds time);
  bool Stopping() const { return m_stop.load(); }

  IPingTargets& m_targets;
  Options m_options;
  std::unique_ptr<IEchoSender> m_echo;
  std::thread m_thread;
  std::mutex m_waitLock;
  std::condition_variable m_wake;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_enabled{false};
  std::atomic<bool> m_ended{false};
  std::atomic<bool> m_icmpUnavailable{false};
  std::atomic<unsigned> m_passes{0};
};
