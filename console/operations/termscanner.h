// Finding terminals on the network: a discovery mode that sends the agents'
// "whoareyou" request and takes every reply, and a range mode that probes
// every address of a range on every port of a list for a terminal's SSH
// server (its identification line) and for a Windows terminal's agent.
//
// What the scanner finds is a hint: it hands over plain records (address,
// port, MAC address) and never logs in. A terminal made from a record is
// read through the normal operations, whose SSH sessions check the host key
// before any password or key is offered.
//
// The owner starts a scan, reads the counters to show progress, cancels a
// range scan, and asks IsIdle; the callbacks run on the scanner's threads
// (several at a time), never on the GUI thread. The destructor cancels and
// waits for every thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CScannedTerminal {
  bool windows = false;
  std::string address;  // dotted IPv4 text: where it answered from
  std::uint16_t port = 0;
  std::string macAddress;
  std::string name;  // the agent's server name, when it gave one
  // A Windows terminal's identity from its agent: the kernel text that
  // names its model and OS version, its adapters' MAC addresses, IPv4
  // addresses and netmasks (network order; 0: none).
  std::string kernel;
  std::string macs[3];
  std::uint32_t addresses[3] = {0, 0, 0};
  std::uint32_t netmasks[3] = {0, 0, 0};
};

using ScanFoundCallback = std::function<void(const CScannedTerminal&)>;
// A Windows probe: true with the record filled, or false with an error text.
using WindowsProbe = std::function<bool(const std::string& address, std::uint16_t port, CScannedTerminal& found,
                                        std::string& errorText)>;

// The Windows probe: asks the agent at address:port for its identity over
// TLS (its certificate checked as for every agent request) and fills the
// record with its network name, kernel text, MAC addresses, addresses and
// netmasks. An identity whose kernel text names no known model is refused
// ("Unable to load terminal infos for '%s' [%s] (%s)").
bool ScanWindowsTerminal(const std::string& address, std::uint16_t port, CScannedTerminal& found,
                         std::string& errorText);

struct CScanSettings {
  bool broadcast = false;
  // Range mode: the first address (host order), how many, the ports ("22,
  // 443": decimal numbers separated by ',', at most ten; others read 0) and
  // the bound of running probes.
  std::uint32_t firstAddress = 0;
  int addressCount = 0;
  std::string ports;
  int maxRunning = 20;
  std::chrono::milliseconds probeTimeout{3000};
  // Discovery mode: where the request goes (the limited broadcast by
  // default), its port, and how long replies are taken.
  std::vector<std::string> discoveryTargets = {"255.255.255.255"};
  std::string discoveryPort = "4558";
  std::chrono::milliseconds discoveryTime{5000};
  // Empty: ScanWindowsTerminal, through the agent client.
  WindowsProbe windowsProbe;
};

// The ports of a ports text: its first ten items, each a decimal number or 0.
std::vector<std::uint16_t> ParseScanPorts(const std::string& text);
// The MAC address of an SSH identification line: upper-cased, it must hold
// "QELTERM"; the 17 characters after "HW" and one separator must be a MAC
// address text. False with the error text otherwise.
bool ParseScanBanner(const std::string& banner, const std::string& where, std::string& macAddress,
                     std::string& errorText);

class CTerminalScanner {
 public:
  CTerminalScanner() = default;
  ~CTerminalScanner();
  CTerminalScanner(const CTerminalScanner&) = delete;
  CTerminalScanner& operator=(const CTerminalScanner&) = delete;

  // False when a scan is still running (nothing changes).
  bool StartScan(ScanFoundCallback linuxFound, ScanFoundCallback windowsFound, const CScanSettings& settings);
  // No scan thread and no probe running.
  bool IsIdle() const { return m_active.load() == 0; }
  // Stops a range scan at its next address; probes already started finish.
  void Cancel() { m_cancel.store(true); }
  // Waits (off the CPU) until idle; false when the time ran out.
  bool WaitIdle(std::chrono::milliseconds timeout);

  int GetAddressCount() const { return m_addressCount.load(); }
  int GetPortCount() const { return m_portCount.load(); }
  int GetRunning() const { return m_running.load(); }
  int GetFinished() const { return m_finished.load(); }
  // Probe threads started by the current range scan.
  int GetStarted() const { return m_started.load(); }

  // One Linux probe (also used by the range scan): connects, reads the
  // identification line within the timeout and parses it.
  static bool ProbeLinux(const std::string& address, std::uint16_t port, std::chrono::milliseconds timeout,
                         CScannedTerminal& found, std::string& errorText);

 private:
  void RunDiscovery(CScanSettings settings);
  void RunRange(CScanSettings settings);
  void RunProbe(const CScanSettings& settings, std::string address, std::uint16_t port, bool windows);
  void Leave();
  void JoinAll();

  std::atomic<int> m_active{0};  // the scan thread and the running probes
  std::atomic<int> m_running{0};
  std::atomic<int> m_finished{0};
  std::atomic<int> m_started{0};
  std::atomic<int> m_addressCount{0};
  std::atomic<int> m_portCount{0};
  std::atomic<bool> m_cancel{false};
  ScanFoundCallback m_linuxFound, m_windowsFound;
  std::mutex m_lock;  // threads, idle wake-up
  std::condition_variable m_idle;
  std::vector<std::thread> m_threads;
};
