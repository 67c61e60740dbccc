/*
 * Turns calls on a fleet server into REST requests over a shared session and hands back result
 * structures instead of throwing the reply at the caller. A typical method builds a path and
 * perhaps a JSON body, sends it, and on success copies values out of the reply's "data" object.
 * The Start methods do the same work off the calling thread and deliver the answer through the
 * caller's post function. The version request is the exception: it runs on a session of its own. A
 * process-wide count of started requests lets an exiting program wait for them for a limited time.
 */
#include "console/operations/fleetserver.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "commonlib/base/strformat.h"
#include "commonlib/jsonitem.h"
#include "commonlib/serveraddress.h"
#include "console/operations/restsessionsettings.h"
#include "console/operations/templatefiles.h"
#include "console/operations/userproxysettings.h"
#include "logging/logfactory.h"
#include "net/restsession.h"

void SetFleetServerAddress(const std::string& url) { ParseServerURL(url); }

std::string FleetServerStatisticsPageUrl(const std::string& serverUrl, const std::string& sessionId) {
  return StrFormat(kRestStatsPageFormat, serverUrl.c_str(), sessionId.c_str());
}

void BuildReassignBody(const std::vector<int>& groupIds, CJSonItem& body) {
  CJSonItem ids;
  // Made an array before the loop, so an empty list of groups still sends an array. The ids 3 and
  // 7 give "groupIdsToExclude": [3, 7].
  ids.CreateArray();
  for (int id : groupIds) ids.AppendInt(id);
  body.AddItem("groupIdsToExclude", ids);
}

void BuildServerGroupBody(const CGroupEntity& group, const bool* rootPasswordChanged, CJSonItem& body) {
  group.ToJson(body, true);
  // Null leaves the member out altogether, which is not the same as sending false. CreateGroup
  // passes null; UpdateGroup always sends the flag.
  if (rootPasswordChanged != nullptr) body.AddBool("rootPasswordChanged", *rootPasswordChanged);
}

int NewGroupIdOf(const CJSonItem& reply) {
  const CJSonItem data(reply, "data");
  // 0 stands for "no id in the reply", so a caller should not take it for a group.
  return data.IsNumber("groupId") ? data.GetInt("groupId") : 0;
}

CFleetServer::CFleetServer(std::shared_ptr<CRestSession> session, CLogger* logger)
    : m_session(std::move(session)), m_logger(logger) {}

// Builds a shared_ptr that points to the session but owns nothing. Copies of this object do not
// keep the session alive either, so the caller must keep it until the last started request has
// ended.
CFleetServer::CFleetServer(CRestSession& session, CLogger* logger)
    : m_session(std::shared_ptr<CRestSession>(), &session), m_logger(logger) {}

// A caller has to tell four endings apart: the request failed (result.ok false), the reply held no
// document (empty), the document could not be read (read false), or the tree was filled.
CServerTreeReply CFleetServer::GetTree() const {
  CServerTreeReply reply;
  const auto start = std::chrono::steady_clock::now();
  // Null until a reply body replaces it: an empty reply stays null.
  CJSonItem document("null");
  reply.result.ok = RestGet(*m_session, m_logger, kRestPathTree, document, &reply.result.error) != FALSE;
  // Measured right after the request, so the time covers neither the saved copy nor the import
  // below.
  reply.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!reply.result.ok) {
    // Asked after the failed request, so it shows the login state that the failure left behind.
    reply.hadSession = m_session->IsLoggedIn();
    return reply;
  }
  if (document.GetItem() == nullptr || document.IsNull()) {
    reply.empty = true;
    return reply;
  }
  // The copy is saved before the import starts, so it is attempted for a document that
  // ReadServerTree then rejects too.
  SaveServerTreeCopy(document, m_logger);
  if (m_logger) m_logger->Debug("Importing objects...");
  reply.read = ReadServerTree(document, reply.tree, m_logger);
  return reply;
}

CFleetServerResult CFleetServer::GetTerminalAddresses(unsigned terminalId, CServerTerminalAddresses& addresses) const {
  CFleetServerResult result;
  CJSonItem reply;
  result.ok = RestGet(*m_session, m_logger, RestPathTerminal(static_cast<int>(terminalId)), reply, &result.error) != 0;
  // On failure the caller's addresses stay as they were; only result tells that they are not
  // fresh.
  if (!result.ok) return result;
  const CJSonItem data(reply, "data");
  addresses.ipAddress = data.GetString("ipAddress");
  addresses.gatewayAddress = data.GetString("hbgip");
  return result;
}

std::shared_ptr<CRestSession> CFleetServer::NewSession() { return std::make_shared<CRestSession>(); }

void CFleetServer::LoadSessionSettings() const {
  CRestSession& session = *m_session;
  // Replaces the TLS options as a whole, so anything set in session.tls beforehand is lost. The
  // version request later takes its caFile from here.
  session.tls = RestTlsOptionsFromSettings();
  const CUserProxySettings proxy = ReadUserProxySettings();
  session.proxyType = proxy.type;
  session.proxyHttpConnectionType = proxy.httpConnectionType;
  session.proxyHost = proxy.host;
  session.proxyPort = proxy.port;
  session.proxyUser = proxy.user;
  session.proxyPassword = proxy.password;
  session.proxyDomain = proxy.domain;
  // Every request through the proxy fails naming a password that cannot be
  // had; none goes out without it.
  session.proxyPasswordError = proxy.passwordError;
  session.settingsError = proxy.settingsError;
}

CFleetServerResult CFleetServer::Login(const std::string& user, const std::string& password, bool& admin) const {
  CFleetServerResult result;
  result.ok = RestLogin(*m_session, m_logger, user, password, admin, &result.error) != 0;
  return result;
}

// Only sets a flag on the shared session and sends nothing, unlike Logout. Copies of this object
// held by running threads see the same session and so the same flag.
void CFleetServer::GiveUp() const { m_session->abandoned = true; }

CFleetServerResult CFleetServer::Logout() const {
  CFleetServerResult result;
  result.ok = RestLogout(*m_session, m_logger, &result.error) != 0;
  return result;
}

CFleetServerResult CFleetServer::GetLastUpdate(std::string& stamp, bool* stillLoggedIn) const {
  CFleetServerResult result;
  CJSonItem reply;
  result.ok = RestGet(*m_session, m_logger, kRestPathLastServerUpdate, reply, &result.error) != 0;
  // Exactly one of the outputs is written: stamp on success, *stillLoggedIn on failure. The caller
  // must give both a start value or look at ok first.
  if (result.ok)
    stamp = CJSonItem(reply, "data").GetString("lastServerUpdate");
  else if (stillLoggedIn != nullptr)
    *stillLoggedIn = m_session->IsLoggedIn();
  return result;
}

CFleetServerResult CFleetServer::PutName(const std::string& path, const std::string& newName) const {
  CFleetServerResult result;
  CJSonItem body;
  body.AddString("name", newName.c_str());
  result.ok = RestPut(*m_session, m_logger, path, body, &result.error) != 0;
  return result;
}

CFleetServerResult CFleetServer::GetSecondSession(std::string& sessionId, std::string& message) const {
  CFleetServerResult result;
  CJSonItem body;
  body.CreateObject();
  CJSonItem reply;
  result.ok = RestPost(*m_session, m_logger, kRestPathLoginDup, body, reply, &result.error) != 0;
  if (!result.ok) return result;
  sessionId = CJSonItem(reply, "data").GetString("New-X-SessionID");
  // The server can accept the request and still give no second session. Then ok is true, sessionId
  // is empty and message carries the server's words, so a caller has to check the id as well.
  if (sessionId.empty()) message = reply.GetString("message");
  return result;
}

CFleetServerResult CFleetServer::CreateGroup(const CGroupEntity& group, int& newId) const {
  CFleetServerResult result;
  CJSonItem body;
  BuildServerGroupBody(group, nullptr, body);
  CJSonItem reply;
  result.ok = RestPost(*m_session, m_logger, "/groups", body, reply, &result.error) != 0;
  // newId keeps its old value when the request failed, and becomes 0 when the server accepted the
  // group but its reply names no numeric groupId.
  if (result.ok) newId = NewGroupIdOf(reply);
  return result;
}

CFleetServerResult CFleetServer::UpdateGroup(const CGroupEntity& group, bool rootPasswordChanged) const {
  CFleetServerResult result;
  CJSonItem body;
  BuildServerGroupBody(group, &rootPasswordChanged, body);
  result.ok = RestPut(*m_session, m_logger, StrFormat("/groups/%d", group.groupId), body, &result.error) != 0;
  return result;
}

CFleetServerResult CFleetServer::DeleteGroup(unsigned groupId) const {
  CFleetServerResult result;
  result.ok = RestDelete(*m_session, m_logger, StrFormat("/groups/%u", groupId), &result.error) != 0;
  return result;
}

CFleetServerResult CFleetServer::ReassignGroupsFromAddresses(const std::vector<int>& excludedGroupIds) const {
  CFleetServerResult result;
  CJSonItem body;
  BuildReassignBody(excludedGroupIds, body);
  result.ok = RestPut(*m_session, m_logger, kReassignPath, body, &result.error) != 0;
  return result;
}

CFleetServerResult CFleetServer::DeleteTemplate(unsigned templateId) const {
  CFleetServerResult result;
  result.ok = RestDelete(*m_session, m_logger, StrFormat("/templates/%u", templateId), &result.error) != 0;
  return result;
}

CFleetServerResult CFleetServer::ApplyTemplate(unsigned terminalId, unsigned templateId, bool restart) const {
  CFleetServerResult result;
  CJSonItem body;
  body.CreateObject();
  // Terminal 7, template 3 and restart true give "/terminals/7/template/3?reboot=yes". The choice
  // travels in the query; the body is an object without members.
  const std::string path =
      StrFormat("/terminals/%u/template/%u?reboot=%s", terminalId, templateId, restart ? "yes" : "no");
  result.ok = RestPut(*m_session, m_logger, path, body, &result.error) != 0;
  return result;
}

CFleetServerResult CFleetServer::RemoveTerminalTemplate(unsigned terminalId) const {
  CFleetServerResult result;
  result.ok =
      RestDelete(*m_session, m_logger, RestPathTerminalTemplate(static_cast<int>(terminalId)), &result.error) != 0;
  return result;
}

CServerTemplateFetch CFleetServer::FetchTemplate(unsigned templateId, const std::string& folder) const {
  CServerTemplateFetch fetch;
  CJSonItem reply;
  fetch.result.ok =
      RestGet(*m_session, m_logger, RestPathTemplate(static_cast<int>(templateId)), reply, &fetch.result.error) != 0;
  // Two failures are kept apart: result is about the request, while written and writeError are
  // about storing the template in the folder.
  if (!fetch.result.ok) return fetch;
  const CJSonItem data(reply, "data");
  // The level test also spares reading the name out of the reply when the line would not be
  // logged.
  if (m_logger && m_logger->IsEnabledFor(LOG_LEVEL_INFO))
    m_logger->InfoFormat("Zipping template '%s'...", data.GetString("templateName").c_str());
  fetch.written = WriteServerTemplate(data, folder, fetch.name, fetch.content, m_logger, &fetch.writeError) != 0;
  return fetch;
}

CServerTemplateUpload CFleetServer::UploadTemplate(int groupId, const std::string& name, const CConfigTreeItem& tree,
                                                   const std::string& folder) const {
  CServerTemplateUpload upload;
  CJSonItem body;
  upload.built = BuildTemplateUploadBody(groupId, name, tree, folder, body, m_logger, &upload.buildError) != 0;
  // Nothing has been sent at this point. buildError holds the reason, and result says nothing
  // about a request.
  if (!upload.built) return upload;
  CJSonItem reply;
  upload.result.ok = RestPost(*m_session, m_logger, kRestPathTemplates, body, reply, &upload.result.error) != 0;
  if (!upload.result.ok) return upload;
  // A successful request does not prove that a new template was stored: the reply may say that the
  // name is taken, which is passed on in alreadyExists.
  const CTemplateUploadReply answer = ReadTemplateUploadReply(reply);
  upload.id = answer.id;
  upload.alreadyExists = answer.alreadyExists;
  return upload;
}

CFleetServerResult CFleetServer::PutMove(const std::string& path) const {
  CFleetServerResult result;
  const CJSonItem empty("");  // the request has no body
  result.ok = RestPut(*m_session, m_logger, path, empty, &result.error) != 0;
  return result;
}

// Looks only at the session id held locally and asks the server nothing, so a session that the
// server has ended can still count as logged in.
bool CFleetServer::IsLoggedIn() const { return !m_session->GetSessionId().empty(); }

CFleetServerResult CFleetServer::DeleteTerminal(unsigned terminalId) const {
  CFleetServerResult result;
  result.ok = RestDelete(*m_session, m_logger, RestPathTerminal(static_cast<int>(terminalId)), &result.error) != 0;
  return result;
}

void CFleetServer::StartGetTerminalAddresses(
    unsigned terminalId, Post post,
    std::function<void(const CFleetServerResult&, const CServerTerminalAddresses&)> done) const {
  // The thread holds its own copy: the session outlives a window that goes
  // while the request runs. The answer takes `done` along, so what it holds
  // goes with the answer, not later with this thread.
  std::thread([request = TrackRequest(), server = *this, terminalId, post = std::move(post),
               done = std::move(done)]() mutable {
    // The request token was captured while the closure was made, on the calling thread, so the
    // request is counted before this thread runs. The count drops when the closure is destroyed,
    // after post has returned; whether done has run by then depends on post.
    CServerTerminalAddresses addresses;
    const CFleetServerResult result = server.GetTerminalAddresses(terminalId, addresses);
    post([done = std::move(done), result, addresses] { done(result, addresses); });
  }).detach();
}

void CFleetServer::StartGetLastUpdate(
    Post post, std::function<void(const CFleetServerResult&, const std::string&, bool)> done) const {
  std::thread([request = TrackRequest(), server = *this, post = std::move(post), done = std::move(done)]() mutable {
    std::string stamp;
    // GetLastUpdate sets this only on failure. After a success done receives false, so its last
    // argument has a meaning only when the result is not ok.
    bool loggedIn = false;
    const CFleetServerResult result = server.GetLastUpdate(stamp, &loggedIn);
    post([done = std::move(done), result, stamp, loggedIn] { done(result, stamp, loggedIn); });
  }).detach();
}

namespace {

// The version request with the console session's id and certificate
// authorities taken beforehand: the thread that runs it never reads the
// session.
CServerVersionReply AskServerVersion(const CServerVersionRequest& request, const std::string& sessionId,
                                     const std::string& caFile, CLogger* logger) {
  // Copies the request's settings into the private session, chooses the headers, reads the page
  // and then judges the status. Every early return leaves before result.ok is set to true.
  CServerVersionReply answer;
  // A session of its own: the console's keeps its server and its settings.
  CRestSession session;
  session.tls.caFile = caFile;
  session.tls.insecure = request.insecure;
  session.proxyType = request.proxyType;
  session.proxyHttpConnectionType = request.proxyHttpConnectionType;
  session.proxyHost = request.proxyHost;
  session.proxyPort = request.proxyPort;
  session.proxyUser = request.proxyUser;
  session.proxyPassword = request.proxyPassword;
  session.proxyDomain = request.proxyDomain;
  // Settings that could not be read, or a proxy password that could not be had, travel as error
  // texts with the session instead of being dropped here.
  session.settingsError = request.proxySettingsError;
  session.proxyPasswordError = request.proxyAccountError;
  session.connectTimeoutMs = request.connectTimeoutMs;
  // The stall limit is set to the total limit, so the request gets no shorter limit of its own for
  // a quiet connection.
  session.stallTimeoutMs = request.totalTimeoutMs;
  session.totalTimeoutMs = request.totalTimeoutMs;

  std::string headers = "Accept: application/json";
  // The typed server may be another one than the console's. The session id is sent only when both
  // are the same, so it is not disclosed to a different server; otherwise the request goes out
  // with the no-login headers.
  if (!sessionId.empty() && IsSameFleetServer(request.typedServer, GetServerUrl())) {
    session.SetSessionId(sessionId);
    headers += "\nX-SessionId: " + sessionId;
  } else {
    headers += std::string("\nAuthorization: ") + kRestNoAuth;
    headers += "\nHB-User-Agent: HarbixClient/3.3.0148";
  }
  const std::string url = ServerVersionUrl(request.typedServer) + "/api/v2" + kRestPathVersion;
  CJSonItem reply;
  CHTTPEx::CHTTPHeaders replyHeaders;
  // Starts outside the accepted range, so a status that was never filled in cannot pass as
  // success.
  int status = -1;
  if (!ReadPage(session, logger, "GET", url, std::string(), reply, headers, replyHeaders, &status,
                &answer.result.error))
    return answer;
  // 200 to 399 count as success. A 404 whose reply has the message "a" and the errorMessage "b"
  // gives " [a/b returns 404]"; the leading blank lets the text follow other words.
  if (status < 200 || status > 399) {
    answer.result.error = StrFormat(" [%s/%s returns %d]", reply.GetString("message").c_str(),
                                    reply.GetString("errorMessage").c_str(), status);
    return answer;
  }
  answer.result.ok = true;
  answer.version = CJSonItem(reply, "data").GetString("version");
  return answer;
}

}  // namespace

// Runs on the calling thread and blocks it until the answer or a timeout. Unlike the other
// requests it copes with a null session and then asks without an id or a CA file.
CServerVersionReply CFleetServer::GetServerVersion(const CServerVersionRequest& request) const {
  return AskServerVersion(request, m_session ? m_session->GetSessionId() : std::string(),
                          m_session ? m_session->tls.caFile : std::string(), m_logger);
}

void CFleetServer::StartGetServerVersion(const CServerVersionRequest& request, Post post,
                                         std::function<void(const CServerVersionReply&)> done) const {
  // The captures are evaluated here, on the calling thread, which is what keeps the worker away
  // from the session. A login or logout after this point does not change the request. The logger
  // is captured as a bare pointer and must outlive it.
  Start<CServerVersionReply>(
      std::move(post),
      [request, sessionId = m_session ? m_session->GetSessionId() : std::string(),
       caFile = m_session ? m_session->tls.caFile : std::string(),
       logger = m_logger] { return AskServerVersion(request, sessionId, caFile, logger); },
      std::move(done));
}

namespace {

// The started requests still running. Each thread keeps the record alive
// through its token, so a thread that outlives the exit's wait never finds
// it gone.
struct RunningRequestRecord {
  std::mutex lock;
  std::condition_variable ended;
  // Read and changed only under lock, which the wait on ended uses as well.
  int count = 0;
};

std::shared_ptr<RunningRequestRecord> RunningRequestsRecord() {
  // Built once, on first use, which C++ makes thread-safe. Callers get a copy of the pointer and
  // so a share in the record.
  static const std::shared_ptr<RunningRequestRecord> record = std::make_shared<RunningRequestRecord>();
  return record;
}

}  // namespace

std::shared_ptr<void> CFleetServer::TrackRequest() {
  std::shared_ptr<RunningRequestRecord> record = RunningRequestsRecord();
  {
    std::lock_guard<std::mutex> hold(record->lock);
    ++record->count;
  }
  // A shared_ptr runs its deleter even for a null pointer, so the token needs no object. Copies
  // share one count, and the deleter runs once, when the last copy goes. The token compares equal
  // to null; test RunningRequests, not the token.
  return std::shared_ptr<void>(nullptr, [record](void*) {
    std::lock_guard<std::mutex> hold(record->lock);
    --record->count;
    record->ended.notify_all();
  });
}

int CFleetServer::RunningRequests() {
  std::shared_ptr<RunningRequestRecord> record = RunningRequestsRecord();
  std::lock_guard<std::mutex> hold(record->lock);
  // Only a snapshot: requests may start or end as soon as the lock is released.
  return record->count;
}

bool CFleetServer::WaitForRequests(std::chrono::milliseconds limit) {
  std::shared_ptr<RunningRequestRecord> record = RunningRequestsRecord();
  std::unique_lock<std::mutex> hold(record->lock);
  // Returns at once when nothing runs. False means that the limit passed with requests still
  // running; they are not stopped. The condition is checked again after each wake-up, so with
  // three requests the first two endings only lower the count and the third ends the wait.
  return record->ended.wait_for(hold, limit, [&] { return record->count == 0; });
}
