#include "net/restsession.h"

#include <algorithm>
#include <memory>

#include "commonlib/base/base64.h"
#include "commonlib/base/errortext.h"
#include "commonlib/base/md5.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/jsonfile.h"
#include "commonlib/jsonitem.h"
#include "commonlib/secretmembers.h"
#include "commonlib/serveraddress.h"
#include "logging/logfactory.h"
#include "net/proxyparameters.h"
#include "platform/winerror.h"

namespace {

constexpr DWORD kRestRequestFlags =
    INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_HYPERLINK | INTERNET_FLAG_NEED_FILE;
constexpr DWORD kReadBlockSize = 1048576;

bool On(CLogger* logger, int level) { return logger != nullptr && logger->IsEnabledFor(level); }

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::string Masked(const std::string& secret) { return secret.empty() ? std::string() : kHiddenValueText; }

// The executor, told the session id the request carries (empty for none).
BOOL Execute(CRestSession& session, CLogger* logger, const char* method, const std::string& url,
             const std::string& body, CJSonItem& reply, const std::string& headerBlock,
             CHTTPEx::CHTTPHeaders& replyHeaders, int* status, std::string* error, const std::string& sentId) {
  if (status) *status = -1;
  CProxyChoiceInput input;
  input.type = session.proxyType;
  input.host = session.proxyHost;
  input.port = session.proxyPort;
  input.settingsError = session.settingsError;
  input.accountError = session.proxyPasswordError;
  // The HTTP client goes through the proxy's host and port for every type
  // the settings can name.
  const CProxyChoice choice = ChooseProxy(input, {PROXY_TYPE_HTTP, PROXY_TYPE_SOCKS4, PROXY_TYPE_SOCKS5});
  if (choice.route == ProxyRoute::Unusable) {
    SetError(error, choice.error);
    if (logger) logger->ErrorFormat("%s", choice.error.c_str());
    return FALSE;
  }
  const bool viaProxy = choice.route == ProxyRoute::Proxy;
  if (On(logger, LOG_LEVEL_DEBUG))
    logger->DebugFormat("Proxy parameters: %d/%d %s:%s %s/%s [@%s]", session.proxyType, session.proxyHttpConnectionType,
                        session.proxyHost.c_str(), session.proxyPort.c_str(), session.proxyUser.c_str(),
                        Masked(session.proxyPassword).c_str(), session.proxyDomain.c_str());
  const std::string proxy = viaProxy ? session.proxyHost + ":" + session.proxyPort : std::string();
  DWORD access = viaProxy ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_PRECONFIG;
  if (On(logger, LOG_LEVEL_DEBUG))
    logger->DebugFormat("HTTPEx connection to '%s' opening (accessType:%d, Proxy:%s)", url.c_str(),
                        static_cast<int>(access), proxy.c_str());

  CHTTPEx http;
  http.StopWhen(&session.abandoned);
  http.SetTimeouts(session.connectTimeoutMs, session.stallTimeoutMs, session.totalTimeoutMs);
  if (!http.Open("TrevaloHttpAgent/1.0", access, proxy.c_str(), nullptr, 0)) {
    SetError(error, StrFormat("Unable to open HTTPEx (%s)", http.GetOwnLastMessage().c_str()));
    if (logger) logger->ErrorFormat("Unable to open HTTPEx (%s)", http.GetOwnLastMessage().c_str());
    return FALSE;
  }
  if (viaProxy && !session.proxyUser.empty()) http.SetRequestProxyCredentials(session.proxyUser, session.proxyPassword);
  const std::string& caFile = session.tls.caFile;
  if (!caFile.empty() && FileExists(caFile)) http.SetCAFile(caFile);
  http.SetOptions(1);

  CHTTPEx::CRequest request;
  DWORD flags = kRestRequestFlags;
  DWORD security = 0;
  if (session.tls.insecure) {
    flags |= INTERNET_FLAG_IGNORE_CERT_DATE_INVALID | INTERNET_FLAG_IGNORE_CERT_CN_INVALID;
    security = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_REVOCATION;
  }
  if (!http.HttpGet(request, method, url.c_str(), headerBlock.c_str(), static_cast<DWORD>(headerBlock.size()),
                    body.empty() ? nullptr : body.data(), static_cast<DWORD>(body.size()), 0, flags, 0, security)) {
    SetError(error, StrFormat("Unable to send HTTP request(%s)", http.GetOwnLastMessage().c_str()));
    if (logger) logger->ErrorFormat("Unable to send HTTP request(%s)", http.GetOwnLastMessage().c_str());
    return FALSE;
  }

  BOOL result = TRUE;
  // Reads take up to a megabyte each; the block is no larger than the body
  // the reply holds (most replies are short: a megabyte made, left unfilled
  // and freed for each of them cost more than the reply), so the reads are
  // the same.
  DWORD available = 0;
  if (!InternetQueryDataAvailable(request, &available)) available = kReadBlockSize;
  const DWORD blockSize = std::clamp<DWORD>(available, 1, kReadBlockSize);
  const std::unique_ptr<char[]> block(new char[blockSize]);
  std::string buffer;
  CMD5Context streamDigest;
  bool complete = false;
  for (;;) {
    DWORD n = 0;
    if (!InternetReadFile(request, block.get(), blockSize, &n)) {
      SetError(error, StrFormat("ReadPage: Unable to read internet stream : %s", GetLastErrorText()));
      result = FALSE;
      break;
    }
    if (n == 0) {
      complete = true;
      break;
    }
    if (On(logger, LOG_LEVEL_DEBUG)) logger->DebugFormat("ReadPage: reads %u byte(s)", n);
    streamDigest.Update(block.get(), n);
    buffer.append(block.get(), n);
  }
  if (complete) {
    std::string streamHex;
    streamDigest.FinalHex(streamHex);
    std::string bufferHex = GetMD5Hex(buffer.data(), static_cast<int>(buffer.size()));
    bool same = DigestTextEquals(streamHex.c_str(), bufferHex.c_str()) != FALSE;
    if (On(logger, LOG_LEVEL_DEBUG))
      logger->DebugFormat(
          "ReadPage: MD5 comparison[ReadSizeOut:%zd / dynbuf.length:%zd bytes]: ReadFile:%s / DynBuf:%s ==> "
          "ReadFile==DynBuf? %d",
          static_cast<ssize_t>(buffer.size()), static_cast<ssize_t>(buffer.size()), streamHex.c_str(),
          bufferHex.c_str(), same ? 1 : 0);
    if (On(logger, LOG_LEVEL_TRACE)) {
      // The reply may carry keys, passwords and session ids: shown hidden.
      std::string shown = HideSecretsInJsonText(buffer);
      logger->Dump(LOG_LEVEL_TRACE, "InternetReadFile", shown.data(), static_cast<unsigned>(shown.size()));
    }
    if (!same) {
      if (logger) logger->Error("Error in MD5 comparison between ReadFile and DynBuf");
      result = FALSE;
    } else {
      if (On(logger, LOG_LEVEL_DEBUG))
        logger->DebugFormat("ReadPage: total received %zd bytes", static_cast<ssize_t>(buffer.size()));
      if (!buffer.empty() && !reply.Parse(buffer.c_str())) {
        SetError(error,
                 StrFormat("ReadPage: Unable to parse JSON stream (%zd bytes)", static_cast<ssize_t>(buffer.size())));
        if (logger)
          logger->ErrorFormat("ReadPage: Unable to parse JSON stream (%zd bytes)", static_cast<ssize_t>(buffer.size()));
        result = FALSE;
      }
    }
  }
  int code = request.Reply.GetStatusCode();
  if (status) *status = code;
  if (code == 401) {
    // The server ended the session: every thread of the console is out.
    if (!sentId.empty()) session.ClearSessionIdIf(sentId);
    SetError(error, request.Reply.StatusLine);
    if (logger) logger->ErrorFormat("Session refused by the server: %s", request.Reply.StatusLine.c_str());
    result = FALSE;
  }
  replyHeaders = request.Reply;
  return result;
}

// The status mapping of the plain requests.
BOOL Call(CRestSession& session, CLogger* logger, const char* method, const std::string& path,
          const std::string& authorization, const CJSonItem* body, CJSonItem& reply, std::string* error) {
  std::string before = error ? *error : std::string();
  std::string bodyText;
  if (body != nullptr && body->GetItem() != nullptr) bodyText = body->Print();
  CHTTPEx::CHTTPHeaders headers;
  int status = -1;
  if (!RestRequest(session, logger, method, path, authorization, bodyText, reply, headers, &status, error))
    return FALSE;
  if (status >= 200 && status <= 399) return TRUE;
  SetError(error, StrFormat("%s [%s/%s returns %d]", before.c_str(), reply.GetString("message").c_str(),
                            reply.GetString("errorMessage").c_str(), status));
  return FALSE;
}

std::string ErrorMessageSuffix(const CJSonItem& reply, bool onlyWhenPresent) {
  if (onlyWhenPresent && !reply.IsString("errorMessage")) return std::string();
  return " / " + reply.GetString("errorMessage");
}

}  // namespace

std::string CRestSession::GetSessionId() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_sessionId;
}

void CRestSession::SetSessionId(const std::string& id) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_sessionId = id;
}

bool CRestSession::IsLoggedIn() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return !m_sessionId.empty();
}

BOOL CRestSession::ClearSessionIdIf(const std::string& id) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_sessionId != id) return FALSE;
  m_sessionId.clear();
  return TRUE;
}

void ParseServerURL(const std::string& url) {
  std::string scheme = "https";
  std::string rest = url;
  size_t sep = url.find("://");
  if (sep != std::string::npos) {
    scheme = url.substr(0, sep);
    rest = url.substr(sep + 3);
  }
  std::string host, port;
  SplitHostPort(rest, "443", host, port);
  SetServerAddressParts(scheme, host, port);
}

BOOL RestRequest(CRestSession& session, CLogger* logger, const char* method, const std::string& path,
                 const std::string& authorization, const std::string& body, CJSonItem& reply,
                 CHTTPEx::CHTTPHeaders& replyHeaders, int* status, std::string* error) {
  std::string block = "Accept: application/json";
  std::string sentId;
  if (!authorization.empty()) {
    block += "\nAuthorization: " + authorization;
    block += "\nHB-User-Agent: " + StrFormat("%s/%s", "HarbixClient", "3.3.0148");
  } else {
    sentId = session.GetSessionId();
    if (sentId.empty()) {
      SetError(error, "No more authenticated");
      return FALSE;
    }
    block += "\nX-SessionId: " + sentId;
  }
  std::string url = GetServerUrl() + "/api/v2" + path;
  return Execute(session, logger, method, url, body, reply, block, replyHeaders, status, error, sentId);
}

BOOL ReadPage(CRestSession& session, CLogger* logger, const char* method, const std::string& url,
              const std::string& body, CJSonItem& reply, const std::string& headerBlock,
              CHTTPEx::CHTTPHeaders& replyHeaders, int* status, std::string* error) {
  return Execute(session, logger, method, url, body, reply, headerBlock, replyHeaders, status, error,
                 session.GetSessionId());
}

BOOL RestGet(CRestSession& session, CLogger* logger, const std::string& path, CJSonItem& reply, std::string* error) {
  return Call(session, logger, "GET", path, std::string(), nullptr, reply, error);
}

BOOL RestPost(CRestSession& session, CLogger* logger, const std::string& path, const CJSonItem& body, CJSonItem& reply,
              std::string* error) {
  return Call(session, logger, "POST", path, std::string(), &body, reply, error);
}

BOOL RestPut(CRestSession& session, CLogger* logger, const std::string& path, const CJSonItem& body,
             std::string* error) {
  CJSonItem reply;
  return Call(session, logger, "PUT", path, std::string(), &body, reply, error);
}

BOOL RestDelete(CRestSession& session, CLogger* logger, const std::string& path, std::string* error) {
  CJSonItem reply;
  return Call(session, logger, "DELETE", path, std::string(), nullptr, reply, error);
}

BOOL RestGetNoAuth(CRestSession& session, CLogger* logger, const std::string& path, CJSonItem& reply,
                   std::string* error) {
  return Call(session, logger, "GET", path, kRestNoAuth, nullptr, reply, error);
}

BOOL RestPostNoAuth(CRestSession& session, CLogger* logger, const std::string& path, const CJSonItem& body,
                    CJSonItem& reply, std::string* error) {
  return Call(session, logger, "POST", path, kRestNoAuth, &body, reply, error);
}

BOOL RestPutNoAuth(CRestSession& session, CLogger* logger, const std::string& path, const CJSonItem& body,
                   std::string* error) {
  CJSonItem reply;
  return Call(session, logger, "PUT", path, kRestNoAuth, &body, reply, error);
}

BOOL RestDeleteNoAuth(CRestSession& session, CLogger* logger, const std::string& path, std::string* error) {
  CJSonItem reply;
  return Call(session, logger, "DELETE", path, kRestNoAuth, nullptr, reply, error);
}

BOOL RestLogin(CRestSession& session, CLogger* logger, const std::string& user, const std::string& password,
               bool& admin, std::string* error) {
  admin = false;
  std::string credentials = StrFormat("%s:%s", user.c_str(), password.c_str());
  std::string authorization = "Basic " + Base64EncodeToString(credentials.data(), static_cast<int>(credentials.size()));
  CJSonItem reply;
  CHTTPEx::CHTTPHeaders headers;
  int status = -1;
  if (!RestRequest(session, logger, "GET", kRestPathLogin, authorization, std::string(), reply, headers, &status,
                   error))
    return FALSE;
  if (status < 200 || status > 299) {
    if (status == 403)
      SetError(error, "Access forbidden" + ErrorMessageSuffix(reply, true));
    else
      SetError(error, "Unqualified error" + ErrorMessageSuffix(reply, false));
    return FALSE;
  }
  std::string id = headers.GetHeader("X-SessionId");
  session.SetSessionId(id);
  CJSonItem data;
  data.RefMember(reply, "data");
  admin = data.IsBool("qeltermAdmin") && data.GetBool("qeltermAdmin");
  if (id.empty()) {
    SetError(error, "Missing 'X-SessionId' in response's headers");
    return FALSE;
  }
  if (On(logger, LOG_LEVEL_INFO))
    logger->InfoFormat("Logged in to the fleet server as '%s' (administrator:%s)", user.c_str(), admin ? "yes" : "no");
  return TRUE;
}

BOOL RestLogout(CRestSession& session, CLogger* logger, std::string* error) {
  CJSonItem reply;
  CHTTPEx::CHTTPHeaders headers;
  int status = -1;
  std::string sentId = session.GetSessionId();
  if (!RestRequest(session, logger, "DELETE", kRestPathLogout, std::string(), std::string(), reply, headers, &status,
                   error))
    return FALSE;
  if (status >= 200 && status <= 299) {
    session.ClearSessionIdIf(sentId);
    return TRUE;
  }
  if (status == 403) {
    SetError(error, "Unable to logout" + ErrorMessageSuffix(reply, true));
    return FALSE;
  }
  if (status >= 300) {
    SetError(error, "Unknown error");
    return FALSE;
  }
  return TRUE;
}

BOOL SaveJsonResponseToFile(CLogger* logger, const std::string& fileName, const CJSonItem& json) {
  if (fileName.empty() || fileName.find_first_of("/\\") != std::string::npos || fileName == "." || fileName == "..") {
    if (logger) logger->ErrorFormat("Refused JSon file name '%s'", fileName.c_str());
    return FALSE;
  }
  std::string temp = GetTempDir();
  if (temp.empty()) return FALSE;
  std::string folder = MakePath(temp, "HarbixClientServer");
  std::string folderError;
  if (!EnsurePrivateFolder(folder, &folderError)) {
    if (logger) logger->Error(folderError.c_str());
    return FALSE;
  }
  std::string path = MakePath(folder, fileName);
  if (On(logger, LOG_LEVEL_INFO)) logger->InfoFormat("Saving JSon stream to file '%s'...", path.c_str());
  CJSonItem copy(json);
  HideSecretMembers(copy);
  return WritePrivateTextFile(path.c_str(), copy.Print());
}

std::string RestPathTerminal(int terminalId) { return StrFormat("/terminals/%d", terminalId); }
std::string RestPathGroup(int groupId) { return StrFormat("/groups/%d", groupId); }
std::string RestPathTemplate(int templateId) { return StrFormat("/templates/%d", templateId); }
std::string RestPathTerminalTemplate(int terminalId) { return StrFormat("/terminals/%d/template", terminalId); }
std::string RestPathRename(const char* kind, int id) { return StrFormat("/%s/%d/rename", kind, id); }
std::string RestPathMove(const char* kind, int id, int groupId) { return StrFormat("/%s/%d/%d", kind, id, groupId); }
std::string RestPathAssignTemplate(unsigned terminalId, unsigned templateId, bool reboot) {
  return StrFormat("/terminals/%u/template/%u?reboot=%s", terminalId, templateId, reboot ? "yes" : "no");
}
