/*
 * Turns kernel uevent datagrams into calls to subscribers, and reruns a job on a worker thread on
 * request. The monitor's thread polls a netlink socket and the read end of a pipe; kernel
 * datagrams are parsed, filtered to block devices, counted and handed to the callbacks, and a byte
 * in the pipe ends the thread. The worker's callers and its thread share one pending flag under a
 * mutex, so requests merge instead of queueing.
 */
#include "imager/devicechange.h"

#include <fcntl.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "platform/winerror.h"

bool ParseUevent(const char* data, size_t length, UeventMessage* message) {
  *message = UeventMessage();
  // Kernel messages start with "action@devpath"; the udev daemon's with "libudev".
  const size_t headerEnd = strnlen(data, length);
  // For "add@/devices/x", a NUL and "ACTION=add", the header ends at 14 and the pairs start at 15.
  // A datagram without a NUL is refused, as headerEnd then equals length.
  const std::string header(data, headerEnd);
  const size_t at = header.find('@');
  if (headerEnd == length || at == std::string::npos || at == 0) return false;
  message->action = header.substr(0, at);
  for (size_t pos = headerEnd + 1; pos < length;) {
    const size_t end = pos + strnlen(data + pos, length - pos);
    const std::string pair(data + pos, end - pos);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos) {
      const std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
      if (key == "SUBSYSTEM")
        message->subsystem = value;
      else if (key == "DEVNAME")
        message->devName = value;
      else if (key == "DEVTYPE")
        message->devType = value;
      else if (key == "ACTION")
        message->action = value;
    }
    pos = end + 1;
  }
  return true;
}

CDeviceChangeMonitor::~CDeviceChangeMonitor() { Stop(); }

bool CDeviceChangeMonitor::Start(std::string* errorText) {
  if (m_socket >= 0) return true;
  m_socket = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
  if (m_socket < 0) {
    if (errorText)
      *errorText = StrFormat("Unable to open the device change socket (%s)", FormatErrorText(SetLastErrorFromErrno()));
    return false;
  }
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = 1;  // the kernel's own messages
  if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || pipe2(m_wake, O_CLOEXEC) != 0) {
    if (errorText)
      *errorText = StrFormat("Unable to listen to device changes (%s)", FormatErrorText(SetLastErrorFromErrno()));
    // No thread runs yet, so Stop only closes what was opened and resets it to -1, which lets a
    // later Start try again.
    Stop();
    return false;
  }
  m_thread = std::thread([this] { Run(); });
  return true;
}

void CDeviceChangeMonitor::Stop() {
  if (m_thread.joinable()) {
    // The thread sleeps in poll without a timeout, and this byte wakes it. The descriptors are
    // closed only after the join, so the thread never polls a closed one.
    char byte = 0;
    (void)!write(m_wake[1], &byte, 1);
    m_thread.join();
  }
  for (int* fd : {&m_socket, &m_wake[0], &m_wake[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

int CDeviceChangeMonitor::Subscribe(Callback callback) {
  std::lock_guard<std::mutex> lock(m_mutex);
  int id = m_nextId++;
  m_callbacks[id] = std::move(callback);
  return id;
}

void CDeviceChangeMonitor::Unsubscribe(int id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_callbacks.erase(id);
}

void CDeviceChangeMonitor::Run() {
  std::vector<char> buffer(16384);
  for (;;) {
    pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    sockaddr_nl from{};
    socklen_t fromLength = sizeof from;
    ssize_t n = recvfrom(m_socket, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    // Only the kernel (port 0) is believed.
    if (n <= 0 || from.nl_pid != 0) continue;
    UeventMessage message;
    if (!ParseUevent(buffer.data(), static_cast<size_t>(n), &message) || message.subsystem != "block") continue;
    m_changes.fetch_add(1);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Callbacks run with m_mutex held: once Unsubscribe returns, its callback is no longer
    // running, but a callback that itself calls Subscribe or Unsubscribe would deadlock.
    for (const auto& [id, callback] : m_callbacks) callback(message);
  }
}

CCoalescingWorker::CCoalescingWorker(Job job)
    : m_job(std::move(job)), m_thread([this](std::stop_token stop) { Run(stop); }) {}

CCoalescingWorker::~CCoalescingWorker() { Stop(); }

void CCoalescingWorker::Request() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending = true;
  }
  m_wake.notify_one();
}

void CCoalescingWorker::Stop() {
  if (!m_thread.joinable()) return;
  m_thread.request_stop();
  m_thread.join();
}

void CCoalescingWorker::Run(std::stop_token stop) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      // A request still pending when the stop comes makes the wait return true, so the job is then
      // entered with its token already stopped.
      if (!m_wake.wait(lock, stop, [this] { return m_pending; })) return;
      // Cleared before the job starts, so a request made during the run is not lost: three of them
      // in that time bring one more run.
      m_pending = false;
    }
    m_runs.fetch_add(1);
    m_job(stop);
    if (stop.stop_requested()) return;
  }
}
