// Device changes from the kernel's uevent netlink socket (no udev daemon
// needed): the windows poll the change count or subscribe to be told when a
// block device was added, removed or changed, then list the drives again.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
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
