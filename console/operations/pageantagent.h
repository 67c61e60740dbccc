// The PuTTY key agent (pageant) that holds the console's keys for the PuTTY
// tools of the script transport.
//
// One agent per owner: started by process id with an argument vector (the
// key files one argument each), in the foreground of its own (--debug), its
// socket reached through a link in a private folder; the tools find it
// through SSH_AUTH_SOCK. A second start within 10 seconds of the last one
// starts nothing; a running agent is reused. Every wait is bounded: a start
// that fails, or whose socket does not appear in time, fails that call only
// and the next call may start again. The agent ends (by its process id) with
// Stop or with the object.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

class CPageantAgent {
 public:
  // `program`: the agent program (empty: /usr/bin/pageant); `folder`: the
  // private folder of its socket link (made 0700 when missing).
  CPageantAgent(std::string program, std::string folder);
  ~CPageantAgent();
  CPageantAgent(const CPageantAgent&) = delete;
  CPageantAgent& operator=(const CPageantAgent&) = delete;

  // Makes sure an agent holding `keyFiles` runs; its socket path, or the
  // empty text with *error ("Unable to start Pageant (%s)").
  std::string StartPageant(const std::vector<std::string>& keyFiles, std::string* error);
  // Ends the agent, if one runs.
  void Stop();
  // The running agent's process id, or -1.
  pid_t ProcessId() const;

 private:
  bool RunningLocked();
  void StopLocked();

  std::string m_program;
  std::string m_folder;
  mutable std::mutex m_lock;
  pid_t m_pid = -1;
  std::vector<std::string> m_keys;
  std::chrono::steady_clock::time_point m_lastStart{};
  bool m_started = false;
};
