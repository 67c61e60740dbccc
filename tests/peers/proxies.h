// Real proxies for the test suites, started on a free 127.0.0.1 port:
// Debian's tinyproxy (HTTP CONNECT with Basic authentication) and microsocks
// (SOCKS5 with user and password). Each runs in the foreground as a child of
// the test, ends with the object (or with the test process), and listens on
// loopback only.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/peers/linux_terminal.h"

namespace peers {

class ProxyPeer {
 public:
  ProxyPeer() = default;
  ProxyPeer(const ProxyPeer&) = delete;
  ProxyPeer& operator=(const ProxyPeer&) = delete;
  ~ProxyPeer() {
    Stop();
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
  }

  // Empty when the program is there, else why the test cannot run.
  static std::string Unavailable(const char* program) {
    return access(program, X_OK) == 0 ? std::string() : std::string("the proxy peer needs ") + program;
  }

  bool StartTinyproxy(const std::string& user, const std::string& password) {
    m_folder = MakeTempFolder("harbix-tinyproxy");
    m_port = FreeLoopbackPort();
    std::string config = m_folder + "/tinyproxy.conf";
    WriteWholeFile(config, "Port " + std::to_string(m_port) +
                               "\nListen 127.0.0.1\nTimeout 60\nAllow 127.0.0.1\nMaxClients 20\n"
                               "LogLevel Info\nBasicAuth " +
                               user + " " + password + "\n");
    return Launch({"/usr/bin/tinyproxy", "-d", "-c", config});
  }

  bool StartMicrosocks(const std::string& user, const std::string& password) {
    m_folder = MakeTempFolder("harbix-microsocks");
    m_port = FreeLoopbackPort();
    // Without a user the proxy asks for no credentials (the console gateway).
    if (user.empty()) return Launch({"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(m_port)});
    return Launch({"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(m_port), "-u", user, "-P", password});
  }

  void Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
  }

  int Port() const { return m_port; }
  std::string PortText() const { return std::to_string(m_port); }
  std::string Log() const { return ReadWholeFile(m_folder + "/proxy.log"); }

 private:
  bool Launch(const std::vector<std::string>& argv) {
    pid_t pid = SpawnWithLog(argv, m_folder + "/proxy.log");
    if (pid < 0) return false;
    m_pid = pid;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
      }
      int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(m_port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bool up = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      close(s);
      if (up) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Stop();
    return false;
  }

  std::string m_folder;
  int m_port = 0;
  pid_t m_pid = -1;
};

}  // namespace peers
