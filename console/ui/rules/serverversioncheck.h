// The preferences' "Validate..." button: asks the fleet server named in the
// dialog for its version (GET "/version" of the REST API) and words the
// answer. GUI-free; runs on its caller's thread, bounded in time.
//
// The request goes to the server name as typed (scheme "https" and port 443
// unless the name gives others), through the proxy and with the certificate
// check the dialog shows. Nothing of the console's REST client changes: the
// running session keeps its server. The console's session id goes along
// only when the typed name is the server that session belongs to; any other
// server is asked without a session, so the session id never reaches a host
// the administrator merely typed.
#pragma once

#include <string>

#include "console/ui/rules/preferencesdlgrules.h"
#include "net/restsession.h"
#include "platform/wintypes.h"

class CLogger;

struct CServerVersionRequest {
  std::string typedServer;       // the dialog's server name
  std::string currentServerUrl;  // the REST client's server ("<scheme>://<host>:<port>"), may be empty
  std::string sessionId;         // the console's session on that server, may be empty
  std::string caFile;            // the certificate authorities to trust (empty: the system's)
  bool insecure = false;         // the dialog's unsecured-SSL box
  CProxyParametersBlock proxy;   // the dialog's proxy block
  int connectTimeoutMs = 10000;
  int totalTimeoutMs = 30000;
};

class CServerVersionCheck {
 public:
  // "<scheme>://<host>:<port>" of a typed server name.
  static std::string ServerUrl(const std::string& typedServer);
  // Whether the typed name is the server of the current session (scheme and
  // host compared without case).
  static bool SameServer(const std::string& typedServer, const std::string& currentServerUrl);
  // Asks the version. TRUE with the text of member "version" of member
  // "data" (empty when missing); FALSE with the REST client's error text.
  static BOOL Run(const CServerVersionRequest& request, CLogger* logger, std::string& version, std::string& error);

  // The message for an empty server name (label 842, the application's name
  // as caption), for a version (label 844) and for a failure (label 843,
  // captioned "Harbix", error icon).
  static CDialogMessage EmptyServerMessage(WORD language, const std::string& applicationName);
  static CDialogMessage VersionMessage(WORD language, const std::string& applicationName, const std::string& version);
  static CDialogMessage FailureMessage(WORD language, const std::string& error);
};
