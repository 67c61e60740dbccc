// Device changes from the kernel's uevent netlink socket (no udev daemon
// needed): the windows poll the change count or subscribe to be told when a
// block device was added, removed or changed, then list the drives again on
// a worker of their own (CCoalescingWorker), never on the GUI thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

struct UeventMessage {
  std::string action;     // "add", "remove", "change", ...
  std::string subsystem;  // "block", "usb", ...
  std::string devName;    // "sdb", "loop3p1"
  std::string devType;    // "disk", "partition"
};

// Parses one kernel uevent datagram ("action@devpath" then NUL-separated
// KEY=VALUE pairs); false for anything else (udev daemon messages included).
bool ParseUevent(const char* data, size_t length, UeventMessage* message);

class CDeviceChangeMonitor {
 public:
  using Callback = std::function<void(const UeventMessage&)>;

  CDeviceChangeMonitor() = default;
  ~CDeviceChangeMonitor();
  CDeviceChangeMonitor(const CDeviceChangeMonitor&) = delete;
  CDeviceChangeMonitor& operator=(const CDeviceChangeMonitor&) = delete;

  // Opens the socket and starts the listening thread; false with the reason
  // when the socket cannot be had.
  bool Start(std::string* errorText);
  // Stops the thread (joined) and closes the socket.
  void Stop();

  // Block device changes seen since Start.
  unsigned ChangeCount() const { return m_changes.load(); }
  // Called on the monitor's thread for each block device change; the id
  // serves Unsubscribe.
  int Subscribe(Callback callback);
  void Unsubscribe(int id);

 private:
  void Run();

  int m_socket = -1;
  int m_wake[2] = {-1, -1};
  std::thread m_thread;
  std::atomic<unsigned> m_changes{0};
  std::mutex m_mutex;
  std::map<int, Callback> m_callbacks;
  int m_nextId = 1;
};

// Runs one job (a drive listing) on a thread of its own whenever asked. Asks
// that come while the job runs fold into one more run after it, so a burst of
// device changes costs at most two runs. Stop asks the running job to stop
// through its token and joins the thread: a job that heeds the token (and
// leaves a slow probe to end alone) lets its owner close at once.
class CCoalescingWorker {
 public:
  using Job = std::function<void(std::stop_token)>;

  explicit CCoalescingWorker(Job job);
  ~CCoalescingWorker();
  CCoalescingWorker(const CCoalescingWorker&) = delete;
  CCoalescingWorker& operator=(const CCoalescingWorker&) = delete;

  // From any thread; never waits for the job.
  void Request();
  void Stop();
  // Runs begun so far.
  unsigned Runs() const { return m_runs.load(); }

 private:
  void Run(std::stop_token stop);

  Job m_job;
  std::mutex m_mutex;
  std::condition_variable_any m_wake;
  bool m_pending = false;
  std::atomic<unsigned> m_runs{0};
  std::jthread m_thread;  // last: started once the rest is built
};
