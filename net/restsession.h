// The client of the fleet server's REST API ("/api/v2"): login with Basic
// authorisation, the session id kept and sent as "X-SessionId", GET, POST,
// PUT and DELETE with JSON bodies and replies, one readable error text per
// failed call, logout.
//
// Each call runs on its caller's thread (the GUI thread and the tree-load
// thread share one session) and opens its own HTTP client, bounded in time.
// The session id is behind a lock; a 401 reply clears it for every thread,
// unless another login replaced it while the request ran. The fleet server's
// certificate is checked as the session's TLS options say. No log line or
// saved reply shows a password, a session id or a key.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "net/httpex.h"
#include "platform/wintypes.h"

class CJSonItem;
class CLogger;

// The header value that marks the requests sent without session.
inline constexpr const char kRestNoAuth[] = "[NoAuth]";

// How the fleet server's certificate is checked. The console fills them
// from its settings RootCertPath and SSLEnableUnsecure.
struct CRestTlsOptions {
  // The certificate authorities to trust, when this file exists (else the
  // system's).
  std::string caFile;
  // No certificate check at all; the HTTP client logs a warning on each
  // request.
  bool insecure = false;
};

class CRestSession {
 public:
  CRestSession() = default;
  explicit CRestSession(CRestTlsOptions options) : tls(std::move(options)) {}
  CRestSession(const CRestSession&) = delete;
  CRestSession& operator=(const CRestSession&) = delete;

  std::string GetSessionId() const;
  void SetSessionId(const std::string& id);
  bool IsLoggedIn() const;
  // Clears the id when it is still `id` (a reply to a request sent with an
  // older session does not end a newer one); TRUE when it was cleared.
  BOOL ClearSessionIdIf(const std::string& id);

  // Filled by the caller before the first request.
  CRestTlsOptions tls;
  // The proxy, decided for every request by ChooseProxy (proxyparameters.h).
  int proxyType = 0;  // 0 direct, else through the proxy below
  int proxyHttpConnectionType = 0;
  std::string proxyHost;
  std::string proxyPort;
  std::string proxyUser;
  std::string proxyPassword;
  std::string proxyDomain;
  // Why the proxy's account could not be read (the store refused it, it
  // does not decode): every request that goes through the proxy then fails
  // with this text rather than go out without it; a request that goes
  // through none never needs it.
  std::string proxyPasswordError;
  // Why it cannot be told whether or where the requests go through a proxy
  // (the proxy type, or the host or port of a proxy, could not be read):
  // every request fails with this text rather than go out directly.
  std::string settingsError;
  // Set when the console gives the session up (a login left while it
  // waits): its requests running stop at once, later ones fail.
  std::atomic<bool> abandoned{false};

  // Bounds of each exchange, in milliseconds.
  int connectTimeoutMs = kHttpDefaultConnectTimeoutMs;
  int stallTimeoutMs = kHttpDefaultStallTimeoutMs;
  int totalTimeoutMs = kHttpDefaultTotalTimeoutMs;

 private:
  mutable std::mutex m_lock;
  std::string m_sessionId;
};

// Sets the server's scheme, host and port (the server address of the
// console helpers): "https" and "443" unless the text gives others.
void ParseServerURL(const std::string& url);

BOOL RestLogin(CRestSession& session, CLogger* logger, const std::string& user, const std::string& password,
               bool& admin, std::string* error);
BOOL RestLogout(CRestSession& session, CLogger* logger, std::string* error);
BOOL RestGet(CRestSession& session, CLogger* logger, const std::string& path, CJSonItem& reply, std::string* error);
BOOL RestPost(CRestSession& session, CLogger* logger, const std::string& path, const CJSonItem& body, CJSonItem& reply,
              std::string* error);
BOOL RestPut(CRestSession& session, CLogger* logger, const std::string& path, const CJSonItem& body,
             std::string* error);
BOOL RestDelete(CRestSession& session, CLogger* logger, const std::string& path, std::string* error);
BOOL RestGetNoAuth(CRestSession& session, CLogger* logger, const std::string& path, CJSonItem& reply,
                   std::string* error);
BOOL RestPostNoAuth(CRestSession& session, CLogger* logger, const std::string& path, const CJSonItem& body,
                    CJSonItem& reply, std::string* error);
BOOL RestPutNoAuth(CRestSession& session, CLogger* logger, const std::string& path, const CJSonItem& body,
                   std::string* error);
BOOL RestDeleteNoAuth(CRestSession& session, CLogger* logger, const std::string& path, std::string* error);

// Builds the header block and the URL ("<server>/api/v2<path>") and runs
// ReadPage. An empty authorisation value sends the session id; without one
// the call fails at once with "No more authenticated".
BOOL RestRequest(CRestSession& session, CLogger* logger, const char* method, const std::string& path,
                 const std::string& authorization, const std::string& body, CJSonItem& reply,
                 CHTTPEx::CHTTPHeaders& replyHeaders, int* status, std::string* error);
// The request executor: sends, reads the whole reply, parses it into
// `reply` (an empty body leaves it alone), gives the status; a 401 clears
// the session id and fails with the reply's status line.
BOOL ReadPage(CRestSession& session, CLogger* logger, const char* method, const std::string& url,
              const std::string& body, CJSonItem& reply, const std::string& headerBlock,
              CHTTPEx::CHTTPHeaders& replyHeaders, int* status, std::string* error);

// Writes the JSON item, with its secret members hidden, into the private
// folder "<TEMP>/HarbixClientServer" as a private file (0600) of that name
// (a bare name: one with a folder part is refused). FALSE when nothing was
// written.
BOOL SaveJsonResponseToFile(CLogger* logger, const std::string& fileName, const CJSonItem& json);

// ---- The endpoints the console calls (paths under "/api/v2") ----
inline constexpr const char kRestPathLogin[] = "/auth/login";
inline constexpr const char kRestPathLogout[] = "/auth/logout";
inline constexpr const char kRestPathLoginDup[] = "/auth/logindup";
inline constexpr const char kRestPathVersion[] = "/version";
inline constexpr const char kRestPathTree[] = "/tree?alldata=1&orderby=name";
inline constexpr const char kRestPathLastServerUpdate[] = "/lastserverupdate";
inline constexpr const char kRestPathGroups[] = "/groups";
inline constexpr const char kRestPathTemplates[] = "/templates";
inline constexpr const char kRestPathReassignFromIp[] = "/operations/terminalsreassigngroupfromip";
// The server's statistics page opened with a second session id.
inline constexpr const char kRestStatsPageFormat[] = "%s/qeltermstats/#/fromhb?x-sessionid=%s";

std::string RestPathTerminal(int terminalId);                     // "/terminals/%d"
std::string RestPathGroup(int groupId);                           // "/groups/%d"
std::string RestPathTemplate(int templateId);                     // "/templates/%d"
std::string RestPathTerminalTemplate(int terminalId);             // "/terminals/%d/template"
std::string RestPathRename(const char* kind, int id);             // "/<kind>/%d/rename"
std::string RestPathMove(const char* kind, int id, int groupId);  // "/<kind>/%d/%d"
std::string RestPathAssignTemplate(unsigned terminalId, unsigned templateId, bool reboot);
