// The fleet server as the fleet tree's renames use it: the new name sent
// with PUT {"name": ...} over the console's REST session.
#pragma once

#include <string>

#include "console/operations/fleetserver.h"
#include "console/ui/rules/fleettreerules.h"

class CRestSession;
class CLogger;

class CRestFleetRenameServer : public IFleetRenameServer {
 public:
  // The session and the logger are not owned and must outlive this object.
  CRestFleetRenameServer(CRestSession& session, CLogger* logger) : m_server(session, logger) {}

  bool PutRename(const std::string& path, const std::string& newName, std::string* error) override;
  // A failed request that ended the login leaves the session without an id.
  bool IsLoggedIn() const override;

 private:
  CFleetServer m_server;
};
