// The SSH session to a Linux terminal (libssh2). A CSSHConnection opens one
// TCP connection (directly or through a proxy, net/sock.h), checks the
// terminal's host key against the console's known-hosts file (trust on
// first use; a changed key fails before any credential is offered),
// authenticates by password or by the first key of a list that the terminal
// accepts, and then runs any number of command lines and SCP copies, each on
// its own channel, until it is closed. SSHExecCommandLine, SSHGetFile and
// SSHPutFile are its one-shot forms: one connection for one job, closed
// before they return.
//
// This target sits above the network layer: the socket class comes from
// net/, the rest of the cryptography (crypto/) below it does not need it.
//
// Every wait is bounded (SSHTimeouts): the connection with its handshake and
// authentication, each step of a command or transfer that makes no progress,
// and the whole operation. Nothing secret is logged: a command line is
// logged as its first word and its length.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CLogger;
class CProxyParameters;
class CSock;
typedef struct _LIBSSH2_SESSION LIBSSH2_SESSION;

// One private key file and its pass phrase (empty for an unencrypted key).
struct SSHKeyFile {
  std::string path;
  std::string passPhrase;
};
using SSHKeyFileList = std::vector<SSHKeyFile>;

// Modes of files put on a terminal.
inline constexpr int SSH_FILE_MODE_DEFAULT = 0644;
inline constexpr int SSH_FILE_MODE_SECRET = 0600;  // keys, passwords, configurations with secrets

// Bounds in milliseconds (process-wide).
struct SSHTimeouts {
  int connectMs = 10000;      // TCP connection, proxy, handshake and authentication together
                              // (not the time confirmChangedKey takes to answer)
  int ioMs = 60000;           // a transfer step (or channel open and close) without progress
  int commandMs = 600000;     // a running command that sends nothing
  int operationMs = 3600000;  // a whole command or transfer
};
SSHTimeouts GetSSHTimeouts();
void SetSSHTimeouts(const SSHTimeouts& timeouts);

int GetHandshakeRetryCount();
void SetHandshakeRetryCount(int count);
int GetHandshakeRetryDelay();
void SetHandshakeRetryDelay(int milliseconds);

// What the user said about a changed host key.
enum class SSHHostKeyDecision { Accept, Refuse, NoAnswer };

// Which pinned host key the connection must show: the terminal's id in the
// known-hosts file (by default "<address>:<port>"), the name that the error
// texts give it (by default the host text) and the file (by default
// GetSSHKnownHostsFile()). When the terminal shows another key than the
// pinned one, confirmChangedKey (when set) is asked with the label and the
// pinned and offered fingerprints ("SHA256:..."): Accept pins the offered key
// and the connection goes on; Refuse, NoAnswer or no callback fail it. The
// callback bounds its own wait: the connection's bound stands still
// meanwhile.
struct SSHHostIdentity {
  std::string terminalId;
  std::string label;
  std::string knownHostsFile;
  std::function<SSHHostKeyDecision(const std::string& label, const std::string& pinnedFingerprint,
                                   const std::string& offeredFingerprint)>
      confirmChangedKey = nullptr;
};

// The step in which opening a connection failed (SSHConnect).
enum class SSHConnectFailure {
  None,
  Setup,           // the library could not start a session
  Connect,         // the TCP connection (or its proxy)
  Handshake,       // the SSH handshake: banners and key exchange
  HostKey,         // the host key: changed and not accepted, or unreadable pins
  Authentication,  // the login
};

// The constant name of a libssh2 error code.
const char* LibSSH2ErrorName(int code);

class CLibSSH2Session {
 public:
  CLibSSH2Session();
  ~CLibSSH2Session();
  CLibSSH2Session(const CLibSSH2Session&) = delete;
  CLibSSH2Session& operator=(const CLibSSH2Session&) = delete;

  bool Init(bool blocking);
  // Switches an initialised session between blocking calls (copies) and
  // non-blocking ones (commands).
  void SetBlocking(bool blocking);
  // After a failed step: the connection itself ended (the terminal closed it
  // or the transport failed), not only the command or the copy.
  bool ConnectionLost() const;
  // The last command or copy ended because a bound ran out.
  bool TimedOut() const { return m_timedOut; }
  // Takes the connected socket (and the bytes that its proxy already read
  // past its reply) and runs the SSH handshake, bounded by the deadline.
  bool Handshake(CLogger* logger, CSock& socket);
  // Checks the terminal's host key (trust on first use).
  bool CheckHostKey(CLogger* logger, const SSHHostIdentity& identity);
  bool Authenticate(CLogger* logger, const std::string& user, const std::string& password,
                    const SSHKeyFileList& keyFiles, std::string* keyUsed);
  bool ExecCommand(CLogger* logger, const std::string& commandLine, std::string* output);
  // Receives the remote file into the open descriptor.
  bool ScpRecv(CLogger* logger, int fd, const std::string& remotePath);
  // Sends `size` bytes of the open descriptor with the given mode.
  bool ScpSend(CLogger* logger, int fd, long long size, int mode, const std::string& remotePath);
  // Waits (at most `milliseconds`) for the socket in the direction libssh2
  // waits for; false when nothing happened in time.
  bool WaitSocket(int milliseconds);
  // Says goodbye on the socket and frees the session. Call it before the
  // socket is closed: a closed socket's number may already be another
  // connection's.
  void Shutdown();

  void SetTrace(bool on, int mask) {
    m_trace = on;
    m_traceMask = mask;
  }
  // The time by which the current step (connect, operation) must end.
  void SetDeadlineIn(int milliseconds);
  // The bound of one blocking libssh2 call (0: none).
  void SetCallTimeout(int milliseconds);
  const std::string& GetErrorText() const { return m_error; }
  LIBSSH2_SESSION* GetSession() const { return m_session; }

 private:
  int RemainingMs() const;
  void ScpOpenError(long long startedMs);
  bool ScpEndOfFile(struct _LIBSSH2_CHANNEL* channel);
  void ScpClose(struct _LIBSSH2_CHANNEL* channel, bool ok);
  static long RecvCallback(int socket, void* buffer, size_t length, int flags, void** abstract);

  std::string m_error;
  int m_socket = -1;
  bool m_trace = false;
  int m_traceMask = -1;
  bool m_blocking = true;
  LIBSSH2_SESSION* m_session = nullptr;
  std::string m_pending;  // bytes the proxy read past its reply
  size_t m_pendingPos = 0;
  long long m_deadlineMs = 0;  // steady clock, 0: none
  bool m_timedOut = false;
};

// One connection to a terminal serving several commands and copies.
// Connect once; each Exec, Get and Put runs on its own channel, bounded as
// the one-shot forms are (the operation bound counts from its own start),
// and gives the same error texts. After a failure, Dropped() tells whether
// the connection went with it; then, and after a step that ran out of time,
// it is closed (IsOpen() false) and Connect may open it again.
class CSSHConnection {
 public:
  // `blockingConnect`: the handshake and authentication run as blocking
  // calls bounded by the connection time (as a one-shot copy connects);
  // otherwise as waits of the handshake retry delay and count (as a one-shot
  // command connects).
  explicit CSSHConnection(bool blockingConnect = false);
  ~CSSHConnection();
  CSSHConnection(const CSSHConnection&) = delete;
  CSSHConnection& operator=(const CSSHConnection&) = delete;

  bool Connect(CLogger* logger, const std::string& host, const std::string& port, const std::string& user,
               const std::string& password, const SSHKeyFileList& keyFiles, const CProxyParameters* proxy,
               std::string* error, bool trace = false, int traceMask = -1, const SSHHostIdentity* identity = nullptr);
  bool Exec(CLogger* logger, const std::string& commandLine, std::string* output, std::string* error);
  // As SSHGetFile: the local file is replaced only by a whole copy.
  bool Get(CLogger* logger, const std::string& remotePath, const std::string& localPath, std::string* error);
  // As SSHPutFile: the remote file gets `remoteMode`.
  bool Put(CLogger* logger, const std::string& localPath, const std::string& remotePath, std::string* error,
           int remoteMode = SSH_FILE_MODE_DEFAULT);
  void Close();
  bool IsOpen() const { return m_open; }
  bool Dropped() const { return m_dropped; }
  // After a failed Connect: the step that failed.
  SSHConnectFailure ConnectFailure() const { return m_connectFailure; }
  // The key file that logged in (empty for a password).
  const std::string& KeyUsed() const { return m_keyUsed; }

 private:
  void AfterFailure();

  std::unique_ptr<CLibSSH2Session> m_session;
  std::unique_ptr<CSock> m_socket;
  std::string m_keyUsed;
  bool m_blockingConnect = false;
  bool m_open = false;
  bool m_dropped = false;
  SSHConnectFailure m_connectFailure = SSHConnectFailure::None;
};

// Opens the connection on `socket` and logs in. On failure *error gives the
// reason and *failure (when given) the step that failed.
bool SSHConnect(CLogger* logger, CLibSSH2Session& session, CSock& socket, bool blocking, const std::string& host,
                const std::string& port, const std::string& user, const std::string& password,
                const SSHKeyFileList& keyFiles, std::string* keyUsed, const CProxyParameters* proxy, std::string* error,
                bool trace, int traceMask, const SSHHostIdentity* identity = nullptr,
                SSHConnectFailure* failure = nullptr);

// The reason of a connect of `socket` that failed, naming the host that
// could not be reached: "Unable to connect to <host>:<port> (<error>)" with
// the proxy or gateway when that one was not reached, otherwise the
// terminal's address (its name as given when it did not resolve).
std::string SSHConnectErrorText(const CSock& socket, const std::string& host, const std::string& address,
                                unsigned short port);

bool SSHExecCommandLine(CLogger* logger, const std::string& host, const std::string& port, const std::string& user,
                        const std::string& password, const SSHKeyFileList& keyFiles, std::string* keyUsed,
                        const CProxyParameters* proxy, const std::string& commandLine, std::string* output,
                        std::string* error, bool trace = false, int traceMask = -1,
                        const SSHHostIdentity* identity = nullptr);

// The file arrives in a temporary file beside the local path (0600) and
// replaces it only when the whole file came.
bool SSHGetFile(CLogger* logger, const std::string& host, const std::string& port, const std::string& user,
                const std::string& password, const SSHKeyFileList& keyFiles, std::string* keyUsed,
                const CProxyParameters* proxy, const std::string& remotePath, const std::string& localPath,
                std::string* error, bool trace = false, int traceMask = -1, const SSHHostIdentity* identity = nullptr);

// The remote file gets `remoteMode` (SSH_FILE_MODE_DEFAULT, or
// SSH_FILE_MODE_SECRET for keys and secrets), never the local file's mode.
bool SSHPutFile(CLogger* logger, const std::string& host, const std::string& port, const std::string& user,
                const std::string& password, const SSHKeyFileList& keyFiles, std::string* keyUsed,
                const CProxyParameters* proxy, const std::string& localPath, const std::string& remotePath,
                std::string* error, bool trace = false, int traceMask = -1, int remoteMode = SSH_FILE_MODE_DEFAULT,
                const SSHHostIdentity* identity = nullptr);

// Kept for the callers' shape: the socket layer needs no start-up here.
bool WinsockStartup(std::string* error);
void WinsockCleanup();
