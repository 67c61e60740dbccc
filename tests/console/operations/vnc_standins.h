// Stand-ins for remote control through a VNC repeater: a repeater
// (UltraVNC's opening: its greeting, then the viewer's 250-byte target
// block) and a VNC server answering the RFB greeting.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/loopback.h"

namespace vnc_test {

using test_support::BindLoopback;

// Reads exactly n bytes (waiting off the CPU, a minute at most).
inline std::string ReadExactly(int fd, size_t n) {
  std::string out;
  while (out.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 60000) != 1) break;
    char buffer[512];
    const ssize_t got = recv(fd, buffer, std::min(sizeof buffer, n - out.size()), 0);
    if (got <= 0) break;
    out.append(buffer, static_cast<size_t>(got));
  }
  return out;
}

inline void SendText(int fd, const std::string& text) {
  ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

inline int ConnectLoopback(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = test_support::LoopbackAddress(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A VNC server that greets, takes the viewer's version and offers security
// type 1 (none).
class StandInVncServer {
 public:
  StandInVncServer() {
    listen_ = BindLoopback(SOCK_STREAM, &port_);
    listen(listen_, 1);
    thread_ = std::thread([this] {
      const int fd = accept(listen_, nullptr, nullptr);
      if (fd < 0) return;
      const std::string greeting = "RFB 003.008\n";
      send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL);
      {
        std::lock_guard<std::mutex> hold(lock_);
        clientVersion_ = ReadExactly(fd, 12);
      }
      const char security[] = {1, 1};
      send(fd, security, sizeof security, MSG_NOSIGNAL);
      ReadExactly(fd, 1);  // until the viewer closes
      close(fd);
    });
  }
  ~StandInVncServer() {
    shutdown(listen_, SHUT_RDWR);
    thread_.join();
    close(listen_);
  }
  std::uint16_t Port() const { return port_; }
  std::string ClientVersion() {
    std::lock_guard<std::mutex> hold(lock_);
    return clientVersion_;
  }

 private:
  int listen_ = -1;
  std::uint16_t port_ = 0;
  std::mutex lock_;
  std::string clientVersion_;
  std::thread thread_;
};

// A repeater: greets with "RFB 000.000\n" (when asked to), reads the
// 250-byte block, connects to the "127.0.0.1:port" it names and passes bytes.
class StandInRepeater {
 public:
  // redirectPort: connect there, whatever the block names (a terminal's
  // "host:5900" has no server in a test).
  explicit StandInRepeater(bool greets, std::uint16_t redirectPort = 0) {
    listen_ = BindLoopback(SOCK_STREAM, &port_);
    listen(listen_, 1);
    thread_ = std::thread([this, greets, redirectPort] {
      const int viewer = accept(listen_, nullptr, nullptr);
      if (viewer < 0) return;
      if (greets) send(viewer, "RFB 000.000\n", 12, MSG_NOSIGNAL);
      const std::string block = ReadExactly(viewer, 250);
      {
        std::lock_guard<std::mutex> hold(lock_);
        block_ = block;
      }
      const size_t colon = block.find(':');
      const int server = redirectPort != 0 ? ConnectLoopback(redirectPort)
                         : colon == std::string::npos
                             ? -1
                             : ConnectLoopback(static_cast<std::uint16_t>(std::atoi(block.c_str() + colon + 1)));
      if (server >= 0) {
        pollfd p[2] = {{viewer, POLLIN, 0}, {server, POLLIN, 0}};
        char buffer[4096];
        bool running = true;
        while (running && poll(p, 2, 60000) > 0) {
          for (int i = 0; i < 2 && running; ++i) {
            if (!p[i].revents) continue;
            const ssize_t n = recv(p[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0 || send(p[1 - i].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) running = false;
          }
        }
        close(server);
      }
      close(viewer);
    });
  }
  ~StandInRepeater() {
    shutdown(listen_, SHUT_RDWR);
    thread_.join();
    close(listen_);
  }
  std::uint16_t Port() const { return port_; }
  std::string Block() {
    std::lock_guard<std::mutex> hold(lock_);
    return block_;
  }

 private:
  int listen_ = -1;
  std::uint16_t port_ = 0;
  std::mutex lock_;
  std::string block_;
  std::thread thread_;
};

}  // namespace vnc_test
