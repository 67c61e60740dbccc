// A relay on 127.0.0.1 between a VNC viewer that cannot speak to a VNC
// repeater and the repeater: it takes one connection from the viewer,
// connects to the repeater, answers the repeater's opening (it may greet
// with "RFB 000.000\n", which the viewer never sees) with the 250-byte block
// naming the target ("host:port", padded with NUL bytes), and then passes
// bytes both ways until either side closes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

constexpr size_t kRepeaterBlockSize = 250;

// The block for a target text; false when the text is empty, longer than
// 249 bytes or holds a control character.
bool BuildRepeaterBlock(const std::string& target, std::string& block);

class CVncRepeaterRelay {
 public:
  struct Options {
    std::chrono::milliseconds acceptTimeout{60000};   // for the viewer
    std::chrono::milliseconds connectTimeout{15000};  // to the repeater
    std::chrono::milliseconds greetingWait{3000};     // for the repeater's greeting
  };

  CVncRepeaterRelay() = default;
  ~CVncRepeaterRelay();
  CVncRepeaterRelay(const CVncRepeaterRelay&) = delete;
  CVncRepeaterRelay& operator=(const CVncRepeaterRelay&) = delete;

  // Listens on 127.0.0.1 at a free port (Port()) and starts the relay's
  // thread. False with errorText when the target text is refused or the
  // listener cannot be made.
  bool Start(const std::string& repeaterHost, std::uint16_t repeaterPort, const std::string& target,
             std::string* errorText, Options options);
  bool Start(const std::string& repeaterHost, std::uint16_t repeaterPort, const std::string& target,
             std::string* errorText) {
    return Start(repeaterHost, repeaterPort, target, errorText, Options{});
  }
  std::uint16_t Port() const { return m_port; }
  // True once a started relay ended.
  bool Ended() const { return m_done.load(); }
  // Ends the relay (both connections closed) and waits for its thread.
  void Stop();
  // Waits until the relay ended; its error text ("" when both sides simply
  // closed). False when the time ran out.
  bool Wait(std::chrono::milliseconds timeout, std::string* errorText);

 private:
  void Run(std::string repeaterHost, std::uint16_t repeaterPort, std::string block, Options options);
  void Finish(const std::string& error);

  int m_listen = -1;
  int m_stop[2] = {-1, -1};
  std::uint16_t m_port = 0;
  std::thread m_thread;
  std::mutex m_lock;
  std::atomic<bool> m_done{false};
  std::string m_error;
};

// The relays of the remote-control sessions that are open: each ends when its
// viewer or its repeater closes (or when no viewer came in time); the ones
// still running end with the keeper.
class CVncRelays {
 public:
  CVncRelays() = default;
  ~CVncRelays();
  CVncRelays(const CVncRelays&) = delete;
  CVncRelays& operator=(const CVncRelays&) = delete;

  // Starts a relay to the repeater for the target and gives its local port;
  // 0 with errorText when it could not start.
  std::uint16_t Start(const std::string& repeaterHost, std::uint16_t repeaterPort, const std::string& target,
                      std::string* errorText, CVncRepeaterRelay::Options options = {});
  // Relays not ended yet.
  size_t Running();

 private:
  void ForgetEnded();  // under m_lock

  std::mutex m_lock;
  std::vector<std::unique_ptr<CVncRepeaterRelay>> m_relays;
};
