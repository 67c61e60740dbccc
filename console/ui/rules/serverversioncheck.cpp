#include "console/ui/rules/serverversioncheck.h"

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "commonlib/jsonitem.h"
#include "commonlib/labeltext.h"
#include "commonlib/serveraddress.h"
#include "console/ui/labels/labeltable.h"

std::string CServerVersionCheck::ServerUrl(const std::string& typedServer) {
  std::string scheme = "https";
  std::string rest = typedServer;
  size_t sep = typedServer.find("://");
  if (sep != std::string::npos) {
    scheme = typedServer.substr(0, sep);
    rest = typedServer.substr(sep + 3);
  }
  std::string host, port;
  SplitHostPort(rest, "443", host, port);
  return scheme + "://" + host + ":" + port;
}

bool CServerVersionCheck::SameServer(const std::string& typedServer, const std::string& currentServerUrl) {
  if (currentServerUrl.empty()) return false;
  return cstr::EqualsNoCase(ServerUrl(typedServer), currentServerUrl);
}

BOOL CServerVersionCheck::Run(const CServerVersionRequest& request, CLogger* logger, std::string& version,
                              std::string& error) {
  version.clear();
  error.clear();
  CRestSession session;
  session.tls.caFile = request.caFile;
  session.tls.insecure = request.insecure;
  session.proxyType = request.proxy.m_nProxyType;
  session.proxyHttpConnectionType = request.proxy.m_nProxyHttpConnectionType;
  session.proxyHost = request.proxy.m_strProxyHostName;
  session.proxyPort = request.proxy.m_strProxyPort;
  session.proxyUser = request.proxy.m_strProxyUserName;
  session.proxyPassword = request.proxy.m_strProxyPassword;
  session.proxyDomain = request.proxy.m_strProxyDomainName;
  session.connectTimeoutMs = request.connectTimeoutMs;
  session.stallTimeoutMs = request.totalTimeoutMs;
  session.totalTimeoutMs = request.totalTimeoutMs;

  std::string headers = "Accept: application/json";
  if (!request.sessionId.empty() && SameServer(request.typedServer, request.currentServerUrl)) {
    session.SetSessionId(request.sessionId);
    headers += "\nX-SessionId: " + request.sessionId;
  } else {
    headers += std::string("\nAuthorization: ") + kRestNoAuth;
    headers += "\nHB-User-Agent: HarbixClient/3.3.0148";
  }
  const std::string url = ServerUrl(request.typedServer) + "/api/v2" + kRestPathVersion;
  CJSonItem reply;
  CHTTPEx::CHTTPHeaders replyHeaders;
  int status = -1;
  if (!ReadPage(session, logger, "GET", url, std::string(), reply, headers, replyHeaders, &status, &error))
    return FALSE;
  if (status < 200 || status > 399) {
    error = StrFormat(" [%s/%s returns %d]", reply.GetString("message").c_str(),
                      reply.GetString("errorMessage").c_str(), status);
    return FALSE;
  }
  CJSonItem data(reply, "data");
  version = data.GetString("version");
  return TRUE;
}

CDialogMessage CServerVersionCheck::EmptyServerMessage(WORD language, const std::string& applicationName) {
  return {GetLabelText(language, 0, 842), applicationName, CDialogMessage::None};
}

CDialogMessage CServerVersionCheck::VersionMessage(WORD language, const std::string& applicationName,
                                                   const std::string& version) {
  return {FormatLabelText(language, 0, 844, version.c_str()), applicationName, CDialogMessage::None};
}

CDialogMessage CServerVersionCheck::FailureMessage(WORD language, const std::string& error) {
  return {FormatLabelText(language, 0, 843, error.c_str()), "Harbix", CDialogMessage::Error};
}
