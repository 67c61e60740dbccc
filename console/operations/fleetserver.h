// The console's calls to the fleet server, typed: callers get and give
// plain values, never a request path or a JSON document. Each call has a
// blocking form (for worker threads and tests) and a started form that runs
// the request on its own thread and hands the result to `post`, which the
// window turns into a call on its own thread: no request waits on the GUI.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/operations/servertree.h"
#include "console/operations/serverversion.h"

class CConfigTreeItem;
class CLogger;
class CRestSession;

// The server's record of a terminal's addresses.
struct CServerTerminalAddresses {
  std::string ipAddress;
  std::string gatewayAddress;  // the terminal's gateway (may be empty)
};

// The outcome of a request: ok, or the server's or the transport's text.
struct CFleetServerResult {
  bool ok = false;
  std::string error;
};

// The fleet tree document as the server gave it, read into plain values.
struct CServerTreeReply {
  CFleetServerResult result;
  bool hadSession = false;  // after a failure: the session still held its id
  bool empty = false;       // the reply had no document (or a null one)
  bool read = false;        // the document had its data (else logged)
  double seconds = 0;       // how long the request took
  CServerTree tree;
};

// The fleet server's address for every session of the process (the host
// setting: name, port, scheme).
void SetFleetServerAddress(const std::string& url);

// The server's statistics page for a session:
// "<server>/qeltermstats/#/fromhb?x-sessionid=<id>".
std::string FleetServerStatisticsPageUrl(const std::string& serverUrl, const std::string& sessionId);

// The bodies and replies of the group requests, as the server takes them.
// {"groupIdsToExclude": [ids]}.
void BuildReassignBody(const std::vector<int>& groupIds, CJSonItem& body);
inline constexpr char kReassignPath[] = "/operations/terminalsreassigngroupfromip";
// The group's JSON and, for an edit, "rootPasswordChanged".
void BuildServerGroupBody(const CGroupEntity& group, const bool* rootPasswordChanged, CJSonItem& body);
// The new group's id in the reply of POST /groups ("data"/"groupId"); 0
// when there is none.
int NewGroupIdOf(const CJSonItem& reply);

// A template fetched into its folder: the request's outcome, then whether
// its files were written (else `writeError`).
struct CServerTemplateFetch {
  CFleetServerResult result;
  bool written = false;
  std::string writeError;
  std::string name;     // the server's template name
  std::string content;  // its configuration text
};
// A template sent to the server: whether its body could be built (else
// `buildError`), the request's outcome, and the server's answer.
struct CServerTemplateUpload {
  bool built = false;
  std::string buildError;
  CFleetServerResult result;
  int id = 0;
  bool alreadyExists = false;
};
// A server's answer to the version check: ok with its version (empty when
// the reply names none), or the transport's or the server's text.
struct CServerVersionReply {
  CFleetServerResult result;
  std::string version;
};

class CFleetServer {
 public:
  // Runs a body on the caller's GUI thread (dropped when the caller is gone).
  using Post = std::function<void(std::function<void()>)>;

  CFleetServer(std::shared_ptr<CRestSession> session, CLogger* logger);
  // A new session (no login yet) for a window's calls.
  static std::shared_ptr<CRestSession> NewSession();
  // Over a session the caller keeps alive longer than every call.
  CFleetServer(CRestSession& session, CLogger* logger);

  CFleetServerResult GetTerminalAddresses(unsigned terminalId, CServerTerminalAddresses& addresses) const;
  CFleetServerResult DeleteTerminal(unsigned terminalId) const;
  // The session's certificate check and proxy from the settings (read again
  // before each login: the login dialog may have changed them).
  void LoadSessionSettings() const;
  // The login (the administrator right given back) and the log-out.
  CFleetServerResult Login(const std::string& user, const std::string& password, bool& admin) const;
  // Gives the session up (a login left while it waits): its requests
  // running stop at once, later ones fail.
  void GiveUp() const;
  CFleetServerResult Logout() const;
  // The stamp of the server's last change ("lastServerUpdate"); after a
  // failure, whether the session still held its id.
  CFleetServerResult GetLastUpdate(std::string& stamp, bool* stillLoggedIn) const;
  // A second session of the same login ("/auth/logindup"): its id, or the
  // reply's message when it gave none (result ok, id empty).
  CFleetServerResult GetSecondSession(std::string& sessionId, std::string& message) const;
  // The groups: a new one (its id given back), an edit, a removal; the
  // terminals reassigned to groups from their addresses, the groups listed
  // left out.
  CFleetServerResult CreateGroup(const CGroupEntity& group, int& newId) const;
  CFleetServerResult UpdateGroup(const CGroupEntity& group, bool rootPasswordChanged) const;
  CFleetServerResult DeleteGroup(unsigned groupId) const;
  CFleetServerResult ReassignGroupsFromAddresses(const std::vector<int>& excludedGroupIds) const;
  CFleetServerResult DeleteTemplate(unsigned templateId) const;
  // A template applied to a terminal on the server (restarted after, when
  // asked), and a terminal's template taken off.
  CFleetServerResult ApplyTemplate(unsigned terminalId, unsigned templateId, bool restart) const;
  CFleetServerResult RemoveTerminalTemplate(unsigned terminalId) const;
  // A template's record and files from the server into `folder`.
  CServerTemplateFetch FetchTemplate(unsigned templateId, const std::string& folder) const;
  // A new template of a group from its configuration and its folder's files.
  CServerTemplateUpload UploadTemplate(int groupId, const std::string& name, const CConfigTreeItem& tree,
                                       const std::string& folder) const;
  // PUT without a body to a move path (a group, terminal or template
  // moved under another group).
  CFleetServerResult PutMove(const std::string& path) const;
  // PUT {"name": newName} to the object's rename path.
  CFleetServerResult PutName(const std::string& path, const std::string& newName) const;
  // Whether the session holds a login's id (a failed request that ended the
  // login leaves it without one).
  bool IsLoggedIn() const;
  // The whole fleet tree (groups, terminals, templates, keys, parameters);
  // the copy the settings may ask for is written here.
  CServerTreeReply GetTree() const;

  void StartGetTerminalAddresses(
      unsigned terminalId, Post post,
      std::function<void(const CFleetServerResult&, const CServerTerminalAddresses&)> done) const;
  // Any of the calls above (or work around them) on its own thread, the
  // result handed to `done` through `post`.
  template <typename Result>
  static void Start(Post post, std::function<Result()> work, std::function<void(const Result&)> done) {
    std::thread([request = TrackRequest(), post = std::move(post), work = std::move(work), done = std::move(done)] {
      Result result = work();
      post([done, result = std::move(result)] { done(result); });
    }).detach();
  }
  // A started request counts as running from here until the token (kept
  // by its thread to its end) is gone: the exit waits for such requests,
  // so none is still inside the HTTP library when the process ends.
  static std::shared_ptr<void> TrackRequest();
  // How many started requests are running now.
  static int RunningRequests();
  // Waits until no started request runs, at most `limit`: true when none
  // runs.
  static bool WaitForRequests(std::chrono::milliseconds limit);
  void StartGetLastUpdate(Post post,
                          std::function<void(const CFleetServerResult&, const std::string&, bool)> done) const;

  // The version of a server named as typed (see serverversion.h), with this
  // session's certificate authorities; its session id goes along only to
  // the server the session belongs to. Bounded by the request's times. The
  // started form reads the session when it starts, never on its thread.
  CServerVersionReply GetServerVersion(const CServerVersionRequest& request) const;
  void StartGetServerVersion(const CServerVersionRequest& request, Post post,
                             std::function<void(const CServerVersionReply&)> done) const;

 private:
  std::shared_ptr<CRestSession> m_session;
  CLogger* m_logger;
};
