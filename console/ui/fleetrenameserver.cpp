#include "console/ui/fleetrenameserver.h"

#include "commonlib/jsonitem.h"
#include "net/restsession.h"

bool CRestFleetRenameServer::PutRename(const std::string& path, const std::string& newName, std::string* error) {
  CJSonItem body;
  body.AddString("name", newName.c_str());
  return RestPut(m_session, m_logger, path, body, error) != FALSE;
}

bool CRestFleetRenameServer::IsLoggedIn() const { return !m_session.GetSessionId().empty(); }
