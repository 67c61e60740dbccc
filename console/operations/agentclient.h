// The client of the agent service of Windows terminals: HTTPS requests with
// the console's client certificate (CSockSSL), and the agent's requests and
// file transfers (CSockWinAgent). Messages go to "net.trevalo.Harbix.SockSSL".
//
// The agent's certificate must chain to the configured root certificate (the
// system's trust store is not used) and must name the address connected to.
// Every step is bounded in time: the TCP connect, the handshake, each read
// and write, and the whole exchange of one request.
//
// A request is written as the agent reads it: a header block whose lines end
// with LF and that itself ends with LF LF CR LF, then the body and LF CR LF.
// The reply is read as its header block, then exactly Content-Length bytes
// (up to the peer's close when there is none); its body is one JSON object.
#pragma once

#include <json/json.h>
#include <openssl/ssl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/sock.h"
#include "platform/wintypes.h"

class CDateTimeEx;

// Where the TLS context comes from and the time bounds of the client.
struct CAgentTlsSettings {
  std::string rootCertFile;    // the authority the agents' certificates chain to (PEM)
  std::string clientCertFile;  // the console's certificate chain, with its key unless keyFile is set (PEM)
  std::string clientKeyFile;   // empty: the key is in clientCertFile
  std::string keyPassword;     // pass phrase of the key (clear text)
  // Not empty: the pass phrase setting could not be read (why, naming it);
  // keyPassword is then empty, and a key that asks for a pass phrase fails
  // with this text.
  std::string keyPasswordError;
  int connectTimeoutMs = 10000;
  int ioTimeoutMs = 30000;         // each read or write
  int exchangeTimeoutMs = 300000;  // one request and its whole reply
};

// The settings every new client uses; until set, those of the console's
// certificate settings (AgentTlsSettingsFromSettings). A change builds a new
// context for the clients made after it.
void SetAgentTlsSettings(const CAgentTlsSettings& settings);
CAgentTlsSettings GetAgentTlsSettings();
// RootCertPath, ClientCertPath and ClientCertPassword (decoded), each the
// user's value over the machine's. A pass phrase the store refuses (the
// machine's secret read by another user) is never replaced by the default:
// keyPasswordError says why.
CAgentTlsSettings AgentTlsSettingsFromSettings();

// Whether the agents' certificates are configured: a client certificate is
// stored (ClientCertPath, user or machine) or its default file is there.
// RootCertPath alone does not count: it may be only a fleet server's
// authority.
bool AgentCertificatesConfigured();
// Builds the TLS context of the current settings now (once per distinct
// settings): "" when it is ready, else why it could not be built (a
// missing or unreadable certificate or key).
std::string InitAgentTlsContext();
// The start-up's TLS set-up of the agent connections: "" when the context
// was built or no agent certificate is configured (the agent connections
// then fail on use with their own text), else why it could not be built.
std::string StartAgentTls();

// 0: one connection per request; otherwise one connection from Open to
// Close. Until set, the machine's SockSSLMultiTransac (default 1), read at
// the first use.
void SetAgentMultiTransactions(int value);
int GetAgentMultiTransactions();

// The largest file an upload takes, in bytes.
inline constexpr std::uint32_t kAgentMaxUploadSize = 2048000;
// The largest reply the client reads, in bytes (a download's Base64 text
// included), and the largest file a download writes.
inline constexpr std::uint64_t kAgentMaxReplySize = 256ull * 1024 * 1024;
inline constexpr std::uint64_t kAgentMaxDownloadSize = 160ull * 1024 * 1024;

// ---- the reply and the request body, as pure functions (fuzzed) ----

// Where the header block of a reply ends: the offset just past the first
// "\n\n" (or "\r\n\r\n" when that comes first); npos while there is none.
size_t FindAgentReplyHeaderEnd(std::string_view text);
// The Content-Length value of a header block; -1 when there is none,
// -2 when it is not a plain decimal number (the reply is refused).
long long AgentReplyContentLength(std::string_view headerBlock);
// Splits a whole reply: the JSON object of its body (the text after the
// first "\n\n"). False with a text when there is no body or it is not one
// JSON object.
bool ParseAgentReply(std::string_view reply, Json::Value& object, std::string& errorText);

// The members of a reply, read as the agent's replies are read: a missing
// member, or one of another type, reads as "", 0 or an empty array.
std::string AgentReplyText(const Json::Value& object, const char* name);
// A one-line text member (a name, a version, a status) without the line
// ends that may close it: the value as it is shown.
std::string AgentReplyLine(const Json::Value& object, const char* name);
double AgentReplyNumber(const Json::Value& object, const char* name);
std::int64_t AgentReplyInteger(const Json::Value& object, const char* name);
std::uint64_t AgentReplyUnsigned(const Json::Value& object, const char* name);

// Appends "&key=value" (or "key=value" to an empty body). False, with a
// text, when the value holds '&', '=', a NUL or a line break: the agent
// would read a different request.
bool AppendAgentField(std::string& body, const char* key, std::string_view value, std::string& errorText);

// The file-name part of a path of the agent (after its last '/' or '\'),
// when it is a usable local name: not empty, not "." or "..", no NUL, no
// drive prefix. Empty otherwise.
std::string AgentBareFileName(std::string_view path);

// zlib streams (RFC 1950) at the given level, with their error texts.
bool CompressAgentBuffer(std::string& errorText, const void* input, size_t length, std::vector<unsigned char>& out,
                         int level);
bool UncompressAgentBuffer(std::string& errorText, const void* input, size_t length, std::vector<unsigned char>& out,
                           size_t expectedSize);

// ---- the connection ----

class CSockSSL : public CSock {
 public:
  CSockSSL();
  ~CSockSSL();
  CSockSSL(const CSockSSL&) = delete;
  CSockSSL& operator=(const CSockSSL&) = delete;

  // Stores the address ("a.b.c.d" or "a.b.c.d:port", port 443 by default)
  // and, in multi-transaction mode, connects. FALSE without a usable context.
  BOOL Open(const std::string& address);
  BOOL Close();
  // skip: TRUE at once.
  BOOL Connect(const std::string& address, BOOL skip);
  // keep: TRUE at once.
  BOOL CloseConnection(BOOL keep);
  // One request and its reply. `fileBody`: the request or the reply carries
  // a file, whose bytes are never written to the log.
  BOOL SendHTTPrequest(const char* verb, const char* path, const std::string& body, Json::Value& reply,
                       bool fileBody = false);
  std::string GetLastErrorText() const;
  const std::string& GetAddress() const { return m_address; }
  // Bytes written to the peer since the object was made (tests).
  std::uint64_t BytesSent() const { return m_bytesSent; }

 protected:
  void SetErrorText(std::string text) { m_errorText = std::move(text); }
  std::string m_host;
  std::string m_errorText;
  std::string m_address;
  SSL* m_ssl = nullptr;
  std::shared_ptr<SSL_CTX> m_context;
  std::string m_contextError;
  CAgentTlsSettings m_settings;
  int m_dumpLimit = 512;
  bool m_peerClosed = false;          // the last reply ended with the connection
  bool m_reusedConnection = false;    // Connect kept the open connection
  bool m_connectionLost = false;      // the last request's bytes met a closed connection
  bool m_closedWithoutReply = false;  // the last request got the end of the connection only

 private:
  BOOL SendBytes(const std::string& data, std::int64_t deadline);
  BOOL ReadReply(std::string& reply, std::int64_t deadline);
  // Waits until the socket is ready for `events` (poll) or the deadline
  // passed; false with the error text set.
  bool WaitSocket(short events, std::int64_t deadline, const char* operation);
  void FreeSsl();
  // True when a kept connection can no longer carry a request: the agent
  // closed or reset it, or sent something while none was asked.
  bool KeptConnectionEnded();
  std::uint64_t m_bytesSent = 0;
};

// One disk of a terminal.
struct CAgentDisk {
  std::string device;
  std::uint64_t freeSpace = 0;
  std::uint64_t totalSpace = 0;
};

// The identity of a Windows terminal.
struct CAgentIdentity {
  std::string kernel, systemVersion, systemName, networkName;
  std::string mac[3];
  std::uint32_t ip[3] = {0, 0, 0};       // network order
  std::uint32_t netmask[3] = {0, 0, 0};  // network order
  std::string architecture, identifier, level, revision;
};

class CSockWinAgent : public CSockSSL {
 public:
  BOOL GetVersion(std::string& version, std::string& buildDate, std::string& installPath);
  BOOL GetDateTime(CDateTimeEx& date);
  BOOL GetSystemCPU(double& average, double& current);
  BOOL GetSystemDisks(std::vector<CAgentDisk>& disks);
  BOOL GetSystemMemory(std::uint64_t& total, std::uint64_t& available);
  BOOL GetSystemUptime(std::uint64_t& uptime);
  BOOL GetSystemUptimeText(std::string& text, const std::string& daySeparator, std::uint64_t& uptime);
  BOOL GetSystemQelIdent(CAgentIdentity& identity);
  BOOL PostDateTimeUpdate(const CDateTimeEx& date);
  BOOL PostSystemExec(const std::string& command, const std::string& startFolder, std::string& output);
  // 0xFFFFFFFF: no delay (no body).
  BOOL PostSystemReboot(std::uint32_t delay);
  BOOL PostSystemShutdown(std::uint32_t delay);
  BOOL PostUpdate(const std::string& filePath, std::string& logFile);
  BOOL PostFileLog(std::string& logFileName, std::string& logData, std::uint32_t lines);
  // The local file is replaced only once the whole file arrived and its
  // size and MD5 digest matched.
  BOOL PostFileDownload(BOOL config, BOOL compressed, const std::string& remotePath, const std::string& localPath,
                        std::uint64_t& fileSize, std::uint64_t& transferSize, std::uint32_t& elapsed);
  BOOL PostFileUpload(BOOL config, BOOL compressed, const std::string& localPath, const std::string& remotePath,
                      std::uint64_t& fileSize, std::uint64_t& transferSize, std::uint32_t& elapsed);

 private:
  // The common frame: connect, request, status check, close. On a refusal
  // the error text is "Query returned '%s' (%s)".
  BOOL Request(const char* name, const char* verb, const char* path, const std::string& body, Json::Value& reply,
               std::uint64_t start, bool fileBody = false);
};

// "%d%s%02d:%02d:%02d" of days, the separator, hours, minutes, seconds.
std::string FormatAgentUptime(std::uint64_t milliseconds, const std::string& daySeparator);
