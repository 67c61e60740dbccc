// The fleet server as the fleet tree's renames use it: the new name sent
// with PUT {"name": ...} over the window's session.
#pragma once

#include <string>

#include "console/operations/fleetserver.h"
#include "console/ui/rules/fleettreerules.h"

class CRestFleetRenameServer : public IFleetRenameServer {
 public:
  // Over the fleet server calls of a window (their session kept alive by
  // them).
  explicit CRestFleetRenameServer(CFleetServer server) : m_server(std::move(server)) {}

  bool PutRename(const std::string& path, const std::string& newName, std::string* error) override;
  // A failed request that ended the login leaves the session without an id.
  bool IsLoggedIn() const override;

 private:
  CFleetServer m_server;
};
