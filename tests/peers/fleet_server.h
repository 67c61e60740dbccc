// The stand-in fleet server for the test suites: a Python HTTPS server on
// 127.0.0.1 (tests/peers/fleet-server/fleet_server.py) whose certificate comes
// from a test certificate authority made at start in the given folder. The
// destructor ends the server by its process id.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include "testpaths.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/programs.h"

namespace {

class FleetServerPeer {
 public:
  explicit FleetServerPeer(const std::string& folder) : m_folder(folder) {
    std::string script = std::string(HARBIX_PEERS_DIR) + "/fleet-server/";
    if (test_support::RunProgram({"/bin/sh", script + "make-certs.sh", folder}) != 0) {
      m_problem = "the test certificates could not be made (openssl)";
      return;
    }
    m_pid = test_support::SpawnProgram({"/usr/bin/python3", script + "fleet_server.py", folder});
    if (m_pid <= 0) {
      m_problem = "python3 could not be started";
      return;
    }
    for (int i = 0; i < 300 && m_port == 0; ++i) {
      std::ifstream in(folder + "/port");
      int port = 0;
      if (in >> port)
        m_port = static_cast<std::uint16_t>(port);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (m_port == 0) m_problem = "the fleet server did not start listening";
  }
  ~FleetServerPeer() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      int status = 0;
      waitpid(m_pid, &status, 0);
    }
  }
  FleetServerPeer(const FleetServerPeer&) = delete;
  FleetServerPeer& operator=(const FleetServerPeer&) = delete;

  bool Started() const { return m_port != 0; }
  const std::string& Problem() const { return m_problem; }
  std::uint16_t Port() const { return m_port; }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(m_port); }
  // The authority that signed the server's certificate, and one that did not.
  std::string CaFile() const { return m_folder + "/ca.pem"; }
  std::string OtherCaFile() const { return m_folder + "/other-ca.pem"; }
  // Every request received so far, one JSON object per line.
  std::string Requests() const { return test_support::ReadTextFile(m_folder + "/requests.jsonl"); }

 private:
  std::string m_folder;
  std::string m_problem;
  pid_t m_pid = -1;
  std::uint16_t m_port = 0;
};

}  // namespace
