/*
 * Finds terminals on threads of its own. StartScan launches one scan thread, which either sends
 * discovery requests and reads the replies, or walks an address range and starts a Linux and a
 * Windows probe thread for each address and port. A Linux probe takes the MAC address from the SSH
 * banner, a Windows probe asks the agent, and hits go to the callbacks on the thread that made
 * them. m_active counts the scan thread and its probes, and Leave wakes waiters when it falls to
 * 0. Finished threads stay in m_threads until JoinAll.
 */
#include "console/operations/termscanner.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "commonlib/base/strformat.h"
#include "console/model/terminaltype.h"
#include "console/operations/agentclient.h"
#include "console/operations/wakeonlan.h"
#include "logging/logfactory.h"
#include "net/discoverclient.h"

namespace {

using Clock = std::chrono::steady_clock;

CLogger* ScanLogger() {
  static CLogger* const log = g_LogFactory.GetLogger("net.trevalo.Harbix.Client.ScanTerminals");
  return log;
}

bool LogsAt(int level) { return LogEnabled(ScanLogger(), level); }

std::string DottedAddress(std::uint32_t hostOrder) {
  in_addr a{};
  a.s_addr = htonl(hostOrder);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

// The result feeds poll, where a negative timeout would mean waiting without end, so a deadline
// already passed gives 0.
int Remaining(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// A MAC address text: six pairs of hex digits with one separator between.
bool IsMacText(const std::string& text) {
  if (text.size() != 17) return false;
  std::array<std::uint8_t, 6> mac{};
  return ParseMACAddress(mac, text);
}

}  // namespace

// Items keep their position: one that is empty, not decimal or above 65535 becomes 0 instead of
// being dropped, so "22,,x" gives 22, 0, 0. An empty text gives a single 0, so the result has at
// least one element.
std::vector<std::uint16_t> ParseScanPorts(const std::string& text) {
  std::vector<std::uint16_t> ports;
  size_t start = 0;
  while (ports.size() < 10) {
    const size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    while (!item.empty() && item.front() == ' ') item.erase(item.begin());
    while (!item.empty() && item.back() == ' ') item.pop_back();
    unsigned long value = 0;
    bool number = !item.empty();
    for (char c : item) {
      // The bound is tested before the next digit is added, so value stays below 655360 and a long
      // run of digits cannot overflow. "70000" passes the loop, as 7000 was still in range, and is
      // turned into 0 by the test after it.
      if (c < '0' || c > '9' || value > 65535) {
        number = false;
        break;
      }
      value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    ports.push_back(number && value <= 65535 ? static_cast<std::uint16_t>(value) : 0);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return ports;
}

bool ParseScanBanner(const std::string& banner, const std::string& where, std::string& macAddress,
                     std::string& errorText) {
  std::string upper = banner;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  while (!upper.empty() && (upper.back() == '\n' || upper.back() == '\r')) upper.pop_back();
  if (upper.find("QELTERM") == std::string::npos) {
    errorText = StrFormat("not a qelterm ssh server on %s (%s does not match)", where.c_str(), upper.c_str());
    return false;
  }
  const size_t hw = upper.find("HW");
  // 20 is "HW", one separator and 17 characters of address. In "SSH-2.0-QELTERM
  // HW=00:11:22:AA:BB:CC" HW is at 16 and the text is 36 long, so exactly 20 remain and the
  // address starts at 19. The length test comes first because substr throws when its start lies
  // past the end.
  if (hw == std::string::npos || upper.size() - hw < 20 || !IsMacText(upper.substr(hw + 3, 17))) {
    errorText = StrFormat("MAC address mismatched in identification string on %s", where.c_str());
    return false;
  }
  macAddress = upper.substr(hw + 3, 17);
  return true;
}

bool CTerminalScanner::ProbeLinux(const std::string& address, std::uint16_t port, std::chrono::milliseconds timeout,
                                  CScannedTerminal& found, std::string& errorText) {
  const std::string where = StrFormat("%s:%u", address.c_str(), unsigned{port});
  if (LogsAt(LOG_LEVEL_INFO)) ScanLogger()->InfoFormat("Scanning term linux %s...", where.c_str());
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) {
    errorText = StrFormat("unable to connect to '%s' (invalid address)", where.c_str());
    return false;
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    errorText = StrFormat("unable to connect to '%s' (%s)", where.c_str(), std::strerror(errno));
    return false;
  }
  // One deadline covers connecting and reading: if connecting takes 2 of 3 seconds, the banner has
  // 1 second left.
  const auto deadline = Clock::now() + timeout;
  bool ok = false;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
    errorText = StrFormat("unable to connect to '%s' (%s)", where.c_str(), std::strerror(errno));
  } else {
    pollfd p{fd, POLLOUT, 0};
    int soError = 0;
    socklen_t len = sizeof soError;
    // A refused connection also makes the socket ready, so SO_ERROR must be read to learn the
    // outcome. When poll runs out of time, soError is still 0 and the text says the connection
    // timed out.
    if (poll(&p, 1, Remaining(deadline)) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 ||
        soError != 0) {
      errorText = StrFormat("unable to connect to '%s' (%s)", where.c_str(),
                            soError ? std::strerror(soError) : "connection timed out");
    } else {
      // The server sends its identification line unasked; nothing is written.
      p = {fd, POLLIN, 0};
      if (poll(&p, 1, Remaining(deadline)) != 1) {
        errorText = StrFormat("read timeout on %s", where.c_str());
      } else {
        char buffer[200] = {};
        // One read of at most 199 bytes is taken as the banner. A peer that closes without sending
        // gives 0 bytes, an empty banner that ParseScanBanner refuses.
        const ssize_t n = recv(fd, buffer, sizeof buffer - 1, 0);
        if (n < 0) {
          errorText = StrFormat("recv error on %s (%s)", where.c_str(), std::strerror(errno));
        } else {
          const std::string banner(buffer, static_cast<size_t>(n));
          if (LogsAt(LOG_LEVEL_INFO))
            ScanLogger()->InfoFormat("1 terminal found: hello message is '%s'", banner.c_str());
          std::string mac;
          if (ParseScanBanner(banner, where, mac, errorText)) {
            found = {};
            found.address = address;
            found.port = port;
            found.macAddress = mac;
            ok = true;
          }
        }
      }
    }
  }
  close(fd);
  return ok;
}

CTerminalScanner::~CTerminalScanner() {
  // The order matters: WaitIdle lets the range thread stop adding probes before JoinAll empties
  // m_threads. A thread added after that would still be joinable when the vector is destroyed,
  // which ends the process.
  Cancel();
  WaitIdle(std::chrono::hours(1));
  JoinAll();
}

void CTerminalScanner::JoinAll() {
  std::vector<std::thread> threads;
  {
    // The list is taken out under the lock but joined without it, since a thread that is ending
    // needs m_lock in Leave.
    std::lock_guard<std::mutex> hold(m_lock);
    threads.swap(m_threads);
  }
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
}

void CTerminalScanner::Leave() {
  std::lock_guard<std::mutex> hold(m_lock);
  // fetch_sub returns the count before, so 1 means this was the last activity. Counting down under
  // m_lock keeps a waiter from testing the count, missing the wake-up and then sleeping.
  if (m_active.fetch_sub(1) == 1) m_idle.notify_all();
}

bool CTerminalScanner::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(m_lock);
  return m_idle.wait_for(hold, timeout, [&] { return m_active.load() == 0; });
}

bool CTerminalScanner::StartScan(ScanFoundCallback linuxFound, ScanFoundCallback windowsFound,
                                 const CScanSettings& settings) {
  // A callback runs while its thread still counts as active, so a scan cannot be started from
  // inside one. Once idle, JoinAll waits only for threads on their way out, and the callbacks can
  // then be replaced without a lock.
  if (!IsIdle()) return false;
  JoinAll();
  m_running = 0;
  m_finished = 0;
  m_started = 0;
  m_cancel = false;
  m_linuxFound = std::move(linuxFound);
  m_windowsFound = std::move(windowsFound);
  // Items read as 0 count too. A full range scan starts two probes for each address and port, so
  // 10 addresses and 2 ports come to 40 in GetStarted.
  m_portCount = static_cast<int>(ParseScanPorts(settings.ports).size());
  m_addressCount = settings.addressCount;
  // The scan thread counts as activity from now on.
  m_active.fetch_add(1);
  std::lock_guard<std::mutex> hold(m_lock);
  try {
    if (settings.broadcast)
      m_threads.emplace_back([this, settings] { RunDiscovery(settings); });
    else
      m_threads.emplace_back([this, settings] { RunRange(settings); });
  } catch (const std::system_error&) {
    // Leave would lock m_lock a second time and hang, so the count is taken back directly.
    m_active.fetch_sub(1);
    return false;
  }
  return true;
}

void CTerminalScanner::RunDiscovery(CScanSettings settings) {
  if (LogsAt(LOG_LEVEL_INFO)) ScanLogger()->Info("Starting discover process thru broadcast...");
  CDiscoverClient client("qelagent", 2);
  if (!client.Open()) {
    if (LogsAt(LOG_LEVEL_ERROR))
      ScanLogger()->ErrorFormat("Unable to create discover service client (%u)", unsigned(client.GetErrorCode()));
  } else {
    const auto end = Clock::now() + settings.discoveryTime;
    for (int pass = 0; !m_cancel.load(); ++pass) {
      // Requests go out in the first five passes only; later ones just listen. This loop does not
      // drop duplicates, so a terminal that answers several requests can be reported several
      // times.
      if (pass < 5)
        for (const std::string& target : settings.discoveryTargets)
          client.SendRequestTo(target, settings.discoveryPort);
      if (Clock::now() >= end) break;
      // Wait up to a pass for the first reply, then take every reply that
      // is ready: many terminals answer at once.
      const int wait = std::min(250, Remaining(end));
      bool ready = client.WaitReadable(0, static_cast<long>(wait) * 1000);
      while (ready) {
        CDiscoverReply reply;
        if (!client.ReceiveReply(reply)) {
          if (LogsAt(LOG_LEVEL_ERROR))
            ScanLogger()->ErrorFormat("Error while reading discover reply (%u)", unsigned(client.GetErrorCode()));
        } else {
          if (LogsAt(LOG_LEVEL_INFO)) ScanLogger()->InfoFormat("Received reply from '%s'", reply.GetSummary().c_str());
          // All three values must be present, but the address kept is the one the reply came from,
          // not the one it names.
          if (reply.HasStringValue("network_ip") && reply.HasStringValue("network_macaddress") &&
              reply.HasStringValue("network_sshd_port")) {
            CScannedTerminal found;
            found.address = reply.RemoteIP;
            found.macAddress = reply.GetStringValue("network_macaddress");
            found.name = reply.ServerName;
            const std::vector<std::uint16_t> port = ParseScanPorts(reply.GetStringValue("network_sshd_port"));
            found.port = port.empty() ? 0 : port[0];
            if (LogsAt(LOG_LEVEL_INFO))
              ScanLogger()->InfoFormat("  Discovered ip:%s / macAddress:%s / port: %s", found.address.c_str(),
                                       found.macAddress.c_str(), reply.GetStringValue("network_sshd_port").c_str());
            if (found.port != 0 && m_linuxFound) m_linuxFound(found);
          }
        }
        ready = client.WaitReadable(0, 0);
      }
    }
  }
  if (LogsAt(LOG_LEVEL_INFO)) ScanLogger()->Info("End of discover process.");
  Leave();
}

void CTerminalScanner::RunRange(CScanSettings settings) {
  const std::vector<std::uint16_t> ports = ParseScanPorts(settings.ports);
  if (LogsAt(LOG_LEVEL_INFO))
    ScanLogger()->InfoFormat("Starting scan (%u addresses/%u ports)...", unsigned(settings.addressCount),
                             unsigned(ports.size()));
  for (int offset = 0; offset < settings.addressCount && !m_cancel.load();) {
    // The bound is tested once per address, before all its probes: with maxRunning 20, 19 running
    // and two ports, the next address can bring the count to 23. maxRunning must be at least 1, or
    // the loop idles until Cancel.
    if (m_running.load() >= settings.maxRunning) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    const std::string address = DottedAddress(settings.firstAddress + static_cast<std::uint32_t>(offset));
    for (std::uint16_t port : ports) {
      for (bool windows : {false, true}) {
        // Counted before the thread exists, and while the range thread still holds its own count,
        // so m_active cannot touch 0 in the middle of a scan.
        m_active.fetch_add(1);
        m_running.fetch_add(1);
        m_started.fetch_add(1);
        {
          std::lock_guard<std::mutex> hold(m_lock);
          // Each thread carries its own copy of the settings, as a probe can outlive RunRange.
          m_threads.emplace_back(
              [this, settings, address, port, windows] { RunProbe(settings, address, port, windows); });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    ++offset;
  }
  if (LogsAt(LOG_LEVEL_INFO)) ScanLogger()->InfoFormat("All scans started (%u scans).", unsigned(m_started.load()));
  Leave();
}

void CTerminalScanner::RunProbe(const CScanSettings& settings, std::string address, std::uint16_t port, bool windows) {
  const char* kind = windows ? "windows" : "linux";
  if (LogsAt(LOG_LEVEL_INFO))
    ScanLogger()->InfoFormat("Starting scan for '%s:%u' (%s)...", address.c_str(), unsigned{port}, kind);
  CScannedTerminal found;
  std::string error;
  bool ok = false;
  if (windows) {
    ok = settings.windowsProbe ? settings.windowsProbe(address, port, found, error)
                               : ScanWindowsTerminal(address, port, found, error);
    if (ok) found.windows = true;
  } else {
    ok = ProbeLinux(address, port, settings.probeTimeout, found, error);
  }
  if (ok) {
    const ScanFoundCallback& callback = windows ? m_windowsFound : m_linuxFound;
    if (callback) callback(found);
  } else if (LogsAt(LOG_LEVEL_ERROR)) {
    ScanLogger()->ErrorFormat("Scan error : %s", error.c_str());
  }
  // The slot is released only after the callback has returned, so a slow callback holds back new
  // addresses. Leave comes after the counters so that whoever waits for idle sees their final
  // values.
  m_running.fetch_sub(1);
  m_finished.fetch_add(1);
  if (LogsAt(LOG_LEVEL_INFO))
    ScanLogger()->InfoFormat("End of scan for '%s:%u' (%s)...", address.c_str(), unsigned{port}, kind);
  Leave();
}

bool ScanWindowsTerminal(const std::string& address, std::uint16_t port, CScannedTerminal& found,
                         std::string& errorText) {
  const std::string target = StrFormat("%s:%u", address.c_str(), unsigned{port});
  if (LogsAt(LOG_LEVEL_INFO)) ScanLogger()->InfoFormat("Scanning term windows %s...", target.c_str());
  CSockWinAgent agent;
  if (!agent.Open(target)) {
    errorText = StrFormat("unable to open connection on '%s' (%s)", target.c_str(), agent.GetLastErrorText().c_str());
    return false;
  }
  if (LogsAt(LOG_LEVEL_INFO)) ScanLogger()->InfoFormat("SSL connected to '%s'.", target.c_str());
  CAgentIdentity identity;
  const bool identified = agent.GetSystemQelIdent(identity);
  const std::string agentError = agent.GetLastErrorText();
  agent.Close();
  if (!identified) {
    errorText = StrFormat("unable to get identification on '%s' (%s)", target.c_str(), agentError.c_str());
    return false;
  }
  // The kernel text decides the model and the OS version: one that names
  // no model gives no terminal.
  std::string typeError;
  if (!TerminalTypeFromUname(identity.kernel, nullptr, nullptr, &typeError)) {
    errorText = StrFormat("Unable to load terminal infos for '%s' [%s] (%s)", identity.networkName.c_str(),
                          identity.kernel.c_str(), typeError.c_str());
    return false;
  }
  // Filled only after the checks have passed, so a refused terminal leaves the record as it was.
  // The first adapter's MAC address becomes the terminal's.
  found.windows = true;
  found.address = address;
  found.port = port;
  found.macAddress = identity.mac[0];
  found.name = identity.networkName;
  found.kernel = identity.kernel;
  for (int i = 0; i < 3; ++i) {
    found.macs[i] = identity.mac[i];
    found.addresses[i] = identity.ip[i];
    found.netmasks[i] = identity.netmask[i];
  }
  return true;
}
