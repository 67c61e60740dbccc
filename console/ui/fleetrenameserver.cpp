/*
 * Forwards rename requests and login checks to the owned fleet server, copying out error text when
 * a rename fails.
 */
#include "console/ui/fleetrenameserver.h"

bool CRestFleetRenameServer::PutRename(const std::string& path, const std::string& newName, std::string* error) {
  const CFleetServerResult result = m_server.PutName(path, newName);
  if (!result.ok && error != nullptr) *error = result.error;
  return result.ok;
}

bool CRestFleetRenameServer::IsLoggedIn() const { return m_server.IsLoggedIn(); }
