// The console's calls to the fleet server, typed: callers get and give
// plain values, never a request path or a JSON document. Each call has a
// blocking form (for worker threads and tests) and a started form that runs
// the request on its own thread and hands the result to `post`, which the
// window turns into a call on its own thread: no request waits on the GUI.
#pragma once

#include <functional>
#include <memory>
#include <string>

class CLogger;
class CRestSession;

// The server's record of a terminal's addresses.
struct CServerTerminalAddresses {
  std::string ipAddress;
  std::string gatewayAddress;  // the terminal's gateway (may be empty)
};

// The outcome of a request: ok, or the server's or the transport's text.
struct CFleetServerResult {
  bool ok = false;
  std::string error;
};

class CFleetServer {
 public:
  // Runs a body on the caller's GUI thread (dropped when the caller is gone).
  using Post = std::function<void(std::function<void()>)>;

  CFleetServer(std::shared_ptr<CRestSession> session, CLogger* logger);

  CFleetServerResult GetTerminalAddresses(unsigned terminalId, CServerTerminalAddresses& addresses) const;
  CFleetServerResult DeleteTerminal(unsigned terminalId) const;

  void StartGetTerminalAddresses(unsigned terminalId, Post post,
                                 std::function<void(const CFleetServerResult&, const CServerTerminalAddresses&)> done) const;

 private:
  std::shared_ptr<CRestSession> m_session;
  CLogger* m_logger;
};
