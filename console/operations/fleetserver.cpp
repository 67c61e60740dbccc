#include "console/operations/fleetserver.h"

#include <thread>

#include "commonlib/jsonitem.h"
#include "net/restsession.h"

CFleetServer::CFleetServer(std::shared_ptr<CRestSession> session, CLogger* logger)
    : m_session(std::move(session)), m_logger(logger) {}

CFleetServerResult CFleetServer::GetTerminalAddresses(unsigned terminalId, CServerTerminalAddresses& addresses) const {
  CFleetServerResult result;
  CJSonItem reply;
  result.ok = RestGet(*m_session, m_logger, RestPathTerminal(static_cast<int>(terminalId)), reply, &result.error) != 0;
  if (!result.ok) return result;
  const CJSonItem data(reply, "data");
  addresses.ipAddress = data.GetString("ipAddress");
  addresses.gatewayAddress = data.GetString("hbgip");
  return result;
}

CFleetServerResult CFleetServer::DeleteTerminal(unsigned terminalId) const {
  CFleetServerResult result;
  result.ok = RestDelete(*m_session, m_logger, RestPathTerminal(static_cast<int>(terminalId)), &result.error) != 0;
  return result;
}

void CFleetServer::StartGetTerminalAddresses(
    unsigned terminalId, Post post,
    std::function<void(const CFleetServerResult&, const CServerTerminalAddresses&)> done) const {
  // The thread holds its own copy: the session outlives a window that goes
  // while the request runs.
  std::thread([server = *this, terminalId, post = std::move(post), done = std::move(done)] {
    CServerTerminalAddresses addresses;
    const CFleetServerResult result = server.GetTerminalAddresses(terminalId, addresses);
    post([done, result, addresses] { done(result, addresses); });
  }).detach();
}
