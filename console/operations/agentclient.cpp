/*
 * Carries the console's requests to the agent on a Windows terminal: HTTP over a TLS connection
 * with a client certificate, answered in JSON. CSockSSL owns the connection and moves the bytes
 * under deadlines; CSockWinAgent's calls build a body, hand it to Request(), which connects,
 * sends, reads the reply and checks its status, and then pick the fields they want. A socket takes
 * its settings and its TLS context, from a cache shared by the process, when it is constructed, so
 * later setting changes do not reach it. Open() comes first, since it stores the address that
 * Request() connects to.
 */
#include "console/operations/agentclient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>

#include "commonlib/base/base64.h"
#include "commonlib/base/md5.h"
#include "commonlib/base/strformat.h"
#include "commonlib/datetimeex.h"
#include "commonlib/secretmembers.h"
#include "commonlib/stringlist.h"
#include "console/settings/registrysettings.h"
#include "console/settings/settingsread.h"
#include "crypto/storedvalue.h"
#include "logging/logfactory.h"

namespace {

// Looked up once, on the first call, and then reused. Callers test the pointer before use, so a
// null logger only silences the messages.
CLogger* Log() {
  static CLogger* s_log = g_LogFactory.GetLogger("net.trevalo.Harbix.SockSSL");
  return s_log;
}

// A transfer names its local file, and its remote file unless it is the
// configuration's; the missing one is logged.
bool TransferPathsGiven(CLogger* log, BOOL config, const std::string& localPath, const std::string& remotePath) {
  if (localPath.empty()) {
    if (log) log->Error("Local file path not specified.");
    return false;
  }
  // A configuration transfer may leave the remote path empty because the request path itself
  // ("/file/upload/config" or "/file/download/config") says which file is meant.
  if (!config && remotePath.empty()) {
    if (log) log->Error("Remote file path not specified.");
    return false;
  }
  return true;
}

// Milliseconds of the steady clock: a change of the machine's date neither shortens nor stretches
// a deadline. The values mean something only when compared with each other, never as a date.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Guards g_settings and g_settingsSet together, so that a reader never sees the flag set with
// half-copied settings.
std::mutex g_settingsLock;
// False until SetAgentTlsSettings() is called; until then GetAgentTlsSettings() reads the stored
// settings anew on each call.
bool g_settingsSet = false;
CAgentTlsSettings g_settings;
// Zero gives each request its own connection; any other value keeps the connection open between
// requests. Atomic because it is read and set without g_settingsLock.
std::atomic<int> g_multiTransactions{1};

// The context of the current settings, built once per distinct settings.
struct CContextCache {
  // Held while a context is looked up and also while it is built, so the fields below always
  // belong together.
  std::mutex lock;
  // The settings and file stamps that the fields below were built from; empty before the first
  // build, which no computed key can equal since those contain line feeds.
  std::string key;
  std::shared_ptr<SSL_CTX> context;
  // The reason of a failed build, kept so that the same settings give the same answer without
  // trying again.
  std::string error;
};
// Created on first use and never deleted, so no destructor runs at program exit while a thread may
// still hold or want a context.
CContextCache& ContextCache() {
  static CContextCache* cache = new CContextCache;
  return *cache;
}

// The library's error queue of this thread as lines, emptied.
std::string TakeSslErrors() {
  // The queue belongs to the calling thread, so this must run on the thread whose OpenSSL call
  // failed, before another OpenSSL call adds to the queue or clears it.
  std::string text;
  unsigned long code;
  const char* file = nullptr;
  const char* data = nullptr;
  int line = 0, flags = 0;
  // Each call takes the oldest entry off the queue, and 0 means it is empty. The extra data is
  // text only when ERR_TXT_STRING is set, hence the flag test before it is printed.
  while ((code = ERR_get_error_all(&file, &line, nullptr, &data, &flags)) != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    std::string entry =
        StrFormat("%s:%s:%d:%s", buffer, file ? file : "", line, (data && (flags & ERR_TXT_STRING)) ? data : "");
    if (entry.size() > 4095) entry.resize(4095);
    text += entry + "\r\n";
  }
  return text;
}

// Builds the text for the caller and logs the same details. The queue is emptied even when error
// logging is off, so a second call for the same failure would find no library lines.
std::string SslErrorText(const char* operation, const std::string& detail) {
  std::string text = StrFormat("%s / %s\r\n", operation, detail.c_str());
  std::string lines = TakeSslErrors();
  if (Log() && Log()->IsEnabledFor(LOG_LEVEL_ERROR)) {
    Log()->ErrorFormat("Error stack:%s %s", operation, detail.c_str());
    if (!lines.empty()) Log()->Error(lines.c_str());
  }
  return text + lines;
}

// The key's pass phrase as the context holds it; `asked` set once the key
// asked for one that could not be read.
struct CKeyPassphrase {
  std::string text;
  // Set when the stored pass phrase could not be read. It is not yet an error: a key without
  // encryption never asks for one.
  bool unreadable = false;
  bool asked = false;
};

// Called by OpenSSL only when the key file is encrypted. The return value is the length without
// the closing NUL; -1 makes the key load fail and, through `asked`, lets BuildContext() name the
// real cause.
int PasswordCallback(char* buffer, int size, int /*rwflag*/, void* userData) {
  auto* passphrase = static_cast<CKeyPassphrase*>(userData);
  if (!passphrase || size <= 0) return 0;
  if (passphrase->unreadable) {
    passphrase->asked = true;
    return -1;
  }
  const std::string* password = &passphrase->text;
  // One byte is kept for the NUL: with a buffer of 1024, at most 1023 characters of the pass
  // phrase are copied.
  const int n = static_cast<int>(std::min<size_t>(password->size(), static_cast<size_t>(size - 1)));
  std::memcpy(buffer, password->data(), static_cast<size_t>(n));
  buffer[n] = '\0';
  return n;
}

// Runs for the certificates of the agent's chain during the handshake. An accepted one passes
// unchanged; for a refused one the details are logged and 0 ends the handshake, so this callback
// never turns a refusal into an acceptance.
int VerifyCallback(int preverified, X509_STORE_CTX* store) {
  if (preverified > 0) return preverified;
  CLogger* log = Log();
  if (log && log->IsEnabledFor(LOG_LEVEL_ERROR)) {
    char issuer[256] = "", subject[256] = "";
    // The error may concern no particular certificate; issuer and subject then stay empty strings
    // in the log.
    X509* certificate = X509_STORE_CTX_get_current_cert(store);
    if (certificate) {
      X509_NAME_oneline(X509_get_issuer_name(certificate), issuer, sizeof issuer);
      X509_NAME_oneline(X509_get_subject_name(certificate), subject, sizeof subject);
    }
    log->ErrorFormat("Error with certificate at depth: %i", X509_STORE_CTX_get_error_depth(store));
    log->ErrorFormat("  issuer : %s", issuer);
    log->ErrorFormat("  subject: %s", subject);
    log->ErrorFormat("  message: %s", X509_verify_cert_error_string(X509_STORE_CTX_get_error(store)));
  }
  return 0;
}

// Follows symbolic links and wants a regular file: a folder, an empty path or a path that cannot
// be examined counts as missing.
bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Builds the context of the settings; null with a text on failure.
std::shared_ptr<SSL_CTX> BuildContext(const CAgentTlsSettings& s, std::string& error) {
  CLogger* log = Log();
  if (s.rootCertFile.empty() || s.clientCertFile.empty()) {
    error = "Either Root/client certificate path or client certificate password are not properly set.";
    if (log) log->Error(error.c_str());
    return nullptr;
  }
  if (log && log->IsEnabledFor(LOG_LEVEL_NOTICE))
    log->NoticeFormat("Initializing SSL context (%s)...", OpenSSL_version(OPENSSL_VERSION));
  if (!FileExists(s.rootCertFile)) {
    error = StrFormat("Root certificate '%s' is missing", s.rootCertFile.c_str());
    return nullptr;
  }
  if (!FileExists(s.clientCertFile)) {
    error = StrFormat("Client certificate '%s' is missing", s.clientCertFile.c_str());
    return nullptr;
  }
  // Errors left on this thread by earlier work would otherwise show up in the texts made below.
  ERR_clear_error();
  // The shared pointer frees the context on each early return below. Sockets share it later, so a
  // context replaced in the cache lives until its last socket lets go.
  std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  if (!context) {
    error = SslErrorText("SSL_CTX_new", "");
    return nullptr;
  }
  // The client method negotiates the version; this sets the floor, so an agent that offers less
  // than TLS 1.2 fails the handshake.
  SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
  // An agent that closes without a TLS close notification ends a reply
  // without a length; one with a length is checked for its full size.
  SSL_CTX_set_options(context.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
  // Only the configured authority: the system's store is not consulted.
  if (SSL_CTX_load_verify_locations(context.get(), s.rootCertFile.c_str(), nullptr) != 1) {
    error = SslErrorText("SSL_CTX_load_verify_locations", s.rootCertFile);
    return nullptr;
  }
  // Loaded before the private key on purpose: OpenSSL then compares the key with this certificate
  // and refuses a pair that does not match.
  if (SSL_CTX_use_certificate_chain_file(context.get(), s.clientCertFile.c_str()) != 1) {
    error = SslErrorText("SSL_CTX_use_certificate_chain_file", s.clientCertFile);
    return nullptr;
  }
  // The pass phrase lives in a copy owned by the context's lifetime.
  auto* password = new CKeyPassphrase{s.keyPassword, !s.keyPasswordError.empty(), false};
  // The index is requested once per process. Its free function deletes the pass phrase when the
  // context is freed, which also covers the failure returns below; nothing else may delete it.
  static int s_passwordIndex = SSL_CTX_get_ex_new_index(
      0, nullptr, nullptr, nullptr,
      [](void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) { delete static_cast<CKeyPassphrase*>(ptr); });
  SSL_CTX_set_ex_data(context.get(), s_passwordIndex, password);
  SSL_CTX_set_default_passwd_cb(context.get(), PasswordCallback);
  SSL_CTX_set_default_passwd_cb_userdata(context.get(), password);
  // With no separate key file, the key is expected in the same PEM file as the client certificate.
  const std::string& keyFile = s.clientKeyFile.empty() ? s.clientCertFile : s.clientKeyFile;
  if (SSL_CTX_use_PrivateKey_file(context.get(), keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    error = SslErrorText("SSL_CTX_use_PrivateKey_file", keyFile);
    // The key wants the pass phrase the console could not read: that is
    // the reason to give, not the key file's decryption error.
    if (password->asked) {
      // The library's own text goes to the log here because the next line replaces it with the
      // pass phrase reason.
      if (log && log->IsEnabledFor(LOG_LEVEL_ERROR)) log->Error(error.c_str());
      error = StrFormat("The key '%s' needs its pass phrase: %s", keyFile.c_str(), s.keyPasswordError.c_str());
    }
    return nullptr;
  }
  // Without SSL_VERIFY_PEER a client completes the handshake whatever certificate the agent shows,
  // and the name check set up in Connect() would stop nothing.
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, VerifyCallback);
  // At most four intermediate certificates may stand between the agent's certificate and the
  // configured authority.
  SSL_CTX_set_verify_depth(context.get(), 4);
  if (log && log->IsEnabledFor(LOG_LEVEL_NOTICE)) log->Notice("SSL context initialized succesfully.");
  return context;
}

// Returns the cached context when nothing relevant changed, otherwise builds one. Threads that
// arrive together wait for a single build. A failure is cached as well: a missing file is stamped
// "-", so its appearance changes the key and leads to a new attempt.
std::shared_ptr<SSL_CTX> ContextFor(const CAgentTlsSettings& s, std::string& error) {
  CContextCache& cache = ContextCache();
  std::lock_guard<std::mutex> hold(cache.lock);
  // A change of the files (path or content date) or of the pass phrase makes
  // a new context.
  auto stamp = [](const std::string& path) {
    // Seconds, nanoseconds and size, for example "1700000000.0.1834" for a file of 1834 bytes;
    // replacing a certificate under the same name thus changes the key.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::string("-");
    return StrFormat("%lld.%ld.%lld", static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
                     static_cast<long long>(st.st_size));
  };
  // Line feeds separate the parts. The pass phrase enters only as its MD5, and the read error is
  // included so that a pass phrase that becomes readable also causes a new build.
  const std::string key = s.rootCertFile + '\n' + stamp(s.rootCertFile) + '\n' + s.clientCertFile + '\n' +
                          stamp(s.clientCertFile) + '\n' + s.clientKeyFile + '\n' + stamp(s.clientKeyFile) + '\n' +
                          GetMD5Hex(s.keyPassword.data(), static_cast<int>(s.keyPassword.size())) + '\n' +
                          s.keyPasswordError;
  // The second half covers a cache that holds neither a context nor a reason: it is not a result
  // worth repeating, so the build is tried again.
  if (key != cache.key || (!cache.context && cache.error.empty())) {
    cache.key = key;
    cache.error.clear();
    cache.context = BuildContext(s, cache.error);
  }
  error = cache.error;
  return cache.context;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is required: std::tolower is undefined for negative values, which a
  // plain char above 127 can have.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Writes at most `limit` bytes to the debug log and says so in the heading: 10000 bytes with a
// limit of 4096 appear under "Body to send (4096 of 10000)". Data within the limit keeps the plain
// title.
void DumpCapped(int limit, const char* title, const std::string& data) {
  CLogger* log = Log();
  if (!log || !log->IsEnabledFor(LOG_LEVEL_DEBUG)) return;
  const unsigned shown = static_cast<unsigned>(std::min<size_t>(data.size(), static_cast<size_t>(limit)));
  std::string heading =
      data.size() > shown ? StrFormat("%s (%u of %u)", title, shown, static_cast<unsigned>(data.size())) : title;
  log->Dump(LOG_LEVEL_DEBUG, heading.c_str(), data.data(), shown);
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings

void SetAgentTlsSettings(const CAgentTlsSettings& settings) {
  // Takes effect for sockets constructed from now on; existing ones keep the copy and the context
  // they started with.
  std::lock_guard<std::mutex> hold(g_settingsLock);
  g_settings = settings;
  g_settingsSet = true;
}

CAgentTlsSettings GetAgentTlsSettings() {
  {
    // The lock ends with this block, so the slower read of the stored settings below does not hold
    // up other threads.
    std::lock_guard<std::mutex> hold(g_settingsLock);
    if (g_settingsSet) return g_settings;
  }
  return AgentTlsSettingsFromSettings();
}

CAgentTlsSettings AgentTlsSettingsFromSettings() {
  CAgentTlsSettings s;
  s.rootCertFile = CRegistrySettings::GetRootCertPath();
  s.clientCertFile = CRegistrySettings::GetClientCertPath();
  // The machine's value is a secret only its store's owner reads: another
  // user keeps the pass phrase in their own store.
  std::string password;
  SettingReadError error;
  // A failed read is recorded, not reported: the context can still be built if the key is not
  // encrypted. Only when the key asks for the pass phrase does BuildContext() pass this text on.
  if (ReadSettingText("ClientCertPassword", password, &error))
    s.keyPassword = DecodeCryptedString(password);
  else
    s.keyPasswordError = error.text;
  return s;
}

bool AgentCertificatesConfigured() {
  // The authority alone says nothing of the agents: RootCertPath is also the
  // fleet server's, which asks for no client certificate.
  std::string value;
  // A configured path is enough, even if its file is absent: StartAgentTls() then goes on to build
  // the context and reports the missing file. Without one, the client certificate of the settings
  // in force must exist.
  if (CRegistrySettings::QueryUserClientCertPath(value) || CRegistrySettings::QueryMachineClientCertPath(value))
    return true;
  return FileExists(GetAgentTlsSettings().clientCertFile);
}

// Builds the context ahead of the first connection so that a bad certificate or key shows up
// early. An empty string means success; the fallback text keeps a failure from looking like one.
std::string InitAgentTlsContext() {
  std::string error;
  if (!ContextFor(GetAgentTlsSettings(), error) && error.empty()) error = "the TLS context could not be built";
  return error;
}

// A console without agent certificates is a normal installation: it gets a log notice and the same
// empty string as a success.
std::string StartAgentTls() {
  if (!AgentCertificatesConfigured()) {
    if (Log() && Log()->IsEnabledFor(LOG_LEVEL_NOTICE))
      Log()->Notice("No agent certificate configured: Windows terminals cannot be reached");
    return std::string();
  }
  return InitAgentTlsContext();
}

namespace {
// Shared by the reader and the setter below, so whichever runs first decides where the value comes
// from.
std::once_flag g_multiTransactionsRead;
// The machine's SockSSLMultiTransac, read once unless set before.
void ReadMultiTransactionsSetting() {
  std::call_once(g_multiTransactionsRead,
                 [] { g_multiTransactions = CRegistrySettings::GetMachineSockSSLMultiTransac(); });
}
}  // namespace

void SetAgentMultiTransactions(int value) {
  // The empty call uses up the once flag. Without it the first GetAgentMultiTransactions() would
  // read the machine setting and overwrite the value set here.
  std::call_once(g_multiTransactionsRead, [] {});
  g_multiTransactions = value;
}
int GetAgentMultiTransactions() {
  ReadMultiTransactionsSetting();
  return g_multiTransactions.load();
}

// ---------------------------------------------------------------------------
// CSockSSL

CSockSSL::CSockSSL() : CSock(""), m_settings(GetAgentTlsSettings()) {
  // A failure does not stop construction. The context stays null, Open() and Connect() return
  // FALSE, and GetLastErrorText() gives the reason kept in m_contextError.
  m_context = ContextFor(m_settings, m_contextError);
  SetTimeouts(m_settings.connectTimeoutMs, m_settings.ioTimeoutMs);
}

CSockSSL::~CSockSSL() { FreeSsl(); }

// May be called repeatedly, as Close and then the destructor do: the pointer is cleared, and a
// null m_ssl also tells Connect() and SendHTTPrequest() that there is no TLS session.
void CSockSSL::FreeSsl() {
  if (m_ssl) {
    SSL_free(m_ssl);
    m_ssl = nullptr;
  }
}

// With the multi-transaction value at 0 this only remembers the address and returns TRUE without
// connecting; an unreachable agent then shows up at the first request. With any other value the
// connection is made here.
BOOL CSockSSL::Open(const std::string& address) {
  if (!m_context) return FALSE;
  m_address = address;
  const int multi = GetAgentMultiTransactions();
  if (Log() && Log()->IsEnabledFor(LOG_LEVEL_INFO))
    Log()->InfoFormat("Opening SSL client connection to '%s' [MultiTransactions:%d]...", address.c_str(), multi);
  return Connect(address, multi == 0 ? TRUE : FALSE);
}

// With the value at 0 there is nothing left to do, since Request() closed its connection after its
// reply. Otherwise this ends the kept connection.
BOOL CSockSSL::Close() { return CloseConnection(GetAgentMultiTransactions() == 0 ? TRUE : FALSE); }

// The TLS session goes before the socket it is attached to. Callers that must end the connection
// whatever the mode pass FALSE.
BOOL CSockSSL::CloseConnection(BOOL keep) {
  if (keep) return TRUE;
  if (Log() && Log()->IsEnabledFor(LOG_LEVEL_INFO))
    Log()->InfoFormat("Closing SSL client connection with '%s' [MultiTransactions:%d]...", m_address.c_str(),
                      GetAgentMultiTransactions());
  FreeSsl();
  return CSock::Close();
}

// Waits until the socket is ready or the deadline, a NowMs() value, has passed. Any event ends the
// wait with true, an error or hang-up included: the caller repeats its SSL call, which then
// reports what happened.
bool CSockSSL::WaitSocket(short events, std::int64_t deadline, const char* operation) {
  for (;;) {
    // Worked out again on each round, so an interrupted poll does not start the full wait over.
    const std::int64_t left = deadline - NowMs();
    if (left <= 0) {
      m_errorText = StrFormat("%s / the agent did not answer in time\r\n", operation);
      return false;
    }
    pollfd p{GetHandle(), events, 0};
    // The cap keeps the value within poll's int argument. A longer wait merely takes more rounds:
    // 2,500,000 ms are waited as 1,000,000, 1,000,000 and 500,000.
    const int n = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, 1000000)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) {
      m_errorText = StrFormat("%s / poll failed (%s)\r\n", operation, std::strerror(errno));
      return false;
    }
  }
}

// Leaves a connected, verified TLS session in m_ssl, or cleans up and returns FALSE. With `skip`
// it does nothing, which is how Open() puts off connecting.
BOOL CSockSSL::Connect(const std::string& address, BOOL skip) {
  if (skip) return TRUE;
  if (!m_context) return FALSE;
  // Set again below only when an existing connection is used. Request() relies on it to decide
  // whether a failed request may be sent a second time.
  m_reusedConnection = false;
  if (m_ssl && IsOpen()) {
    // Already connected (multi-transaction mode), unless the agent ended
    // the connection since (it restarted, during an update for one).
    if (!KeptConnectionEnded()) {
      m_reusedConnection = true;
      return TRUE;
    }
    if (Log() && Log()->IsEnabledFor(LOG_LEVEL_INFO))
      Log()->InfoFormat("The agent '%s' closed the kept connection: connecting again...", address.c_str());
    CloseConnection(FALSE);
  }
  // If the TCP connection fails below, this stays empty and GetLastErrorText() falls back to the
  // text of CSock.
  m_errorText.clear();
  std::string port = "443";
  m_host = address;
  const size_t colon = address.rfind(':');
  if (colon != std::string::npos) {
    m_host = address.substr(0, colon);
    port = address.substr(colon + 1);
  }
  char* end = nullptr;
  const long portNumber = std::strtol(port.c_str(), &end, 10);
  // The test on `end` refuses trailing characters, such as "443x", which strtol alone would read
  // as 443. Ports 1 to 65535 pass.
  if (port.empty() || *end != '\0' || portNumber <= 0 || portNumber > 65535) {
    m_errorText = StrFormat("Invalid agent address '%s'", address.c_str());
    return FALSE;
  }
  CInetAddressList addresses(m_host.c_str());
  if (addresses.GetCount() == 0) {
    m_errorText = StrFormat("Unable to resolve '%s'", m_host.c_str());
    return FALSE;
  }
  if (Log() && Log()->IsEnabledFor(LOG_LEVEL_DEBUG))
    Log()->DebugFormat("Trying to connect to %s:%s...", m_host.c_str(), port.c_str());
  // Direct: the console's proxy settings do not apply to the agent.
  if (!CSock::Connect(addresses, static_cast<unsigned short>(portNumber), nullptr)) return FALSE;
  if (Log() && Log()->IsEnabledFor(LOG_LEVEL_DEBUG))
    Log()->DebugFormat("Connected to %s:%s.", m_host.c_str(), port.c_str());

  // From here on the socket does not block: the SSL calls return WANT_READ or WANT_WRITE instead,
  // and WaitSocket() does the waiting. Without this a silent agent could hold a call past its
  // deadline.
  const int flags = fcntl(GetHandle(), F_GETFL);
  if (flags >= 0) fcntl(GetHandle(), F_SETFL, flags | O_NONBLOCK);
  ERR_clear_error();
  m_ssl = SSL_new(m_context.get());
  if (!m_ssl || SSL_set_fd(m_ssl, GetHandle()) != 1) {
    m_errorText = SslErrorText("SSL_connect", "SSL_new");
    CloseConnection(FALSE);
    return FALSE;
  }
  // The certificate must name the address connected to.
  X509_VERIFY_PARAM* param = SSL_get0_param(m_ssl);
  // A wildcard must fill a whole label: "*.fleet.example" can match a terminal's name,
  // "term*.fleet.example" cannot.
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  // Decides which kind of name the certificate must carry. A dotted IPv4 address is compared with
  // the certificate's IP entries; any other text is treated as a host name and is also sent as the
  // server name, which TLS allows only for names.
  in_addr probe{};
  if (inet_pton(AF_INET, m_host.c_str(), &probe) == 1)
    X509_VERIFY_PARAM_set1_ip_asc(param, m_host.c_str());
  else {
    X509_VERIFY_PARAM_set1_host(param, m_host.c_str(), 0);
    SSL_set_tlsext_host_name(m_ssl, m_host.c_str());
  }
  // One time limit for the whole handshake, however many round trips it takes, unlike the per-step
  // limits of sending and reading.
  const std::int64_t deadline = NowMs() + m_settings.ioTimeoutMs;
  for (;;) {
    const int r = SSL_connect(m_ssl);
    if (r == 1) break;
    const int e = SSL_get_error(m_ssl, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      if (!WaitSocket(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline, "SSL_connect")) {
        CloseConnection(FALSE);
        return FALSE;
      }
      continue;
    }
    std::string detail;
    // A refused certificate also ends in a general handshake error, so the verification result is
    // asked first: it gives the more precise reason.
    const long verify = SSL_get_verify_result(m_ssl);
    if (verify != X509_V_OK)
      detail = StrFormat("the agent's certificate is not accepted: %s", X509_verify_cert_error_string(verify));
    else if (e == SSL_ERROR_SYSCALL || e == SSL_ERROR_ZERO_RETURN)
      detail = "the agent closed the connection during the handshake";
    else
      detail = "the handshake failed (not a TLS agent?)";
    m_errorText = SslErrorText("SSL_connect", detail);
    CloseConnection(FALSE);
    return FALSE;
  }
  CLogger* log = Log();
  if (log && log->IsEnabledFor(LOG_LEVEL_DEBUG)) {
    log->DebugFormat("Connected to %s:%s (cipher negociated:%s).", m_host.c_str(), port.c_str(), SSL_get_cipher(m_ssl));
    X509* peer = SSL_get1_peer_certificate(m_ssl);
    if (peer) {
      char name[256];
      log->Debug("Server's certificates:");
      X509_NAME_oneline(X509_get_subject_name(peer), name, sizeof name);
      log->DebugFormat("  Subject: %s", name);
      X509_NAME_oneline(X509_get_issuer_name(peer), name, sizeof name);
      log->DebugFormat("  Issuer: %s", name);
      X509_free(peer);
    } else {
      log->Warn("No certificates.");
    }
  }
  return TRUE;
}

// Tells whether a connection kept from an earlier request can no longer be used, without waiting
// and without sending anything. Connect() calls it before it reuses the connection.
bool CSockSSL::KeptConnectionEnded() {
  // POLLRDHUP also reports an agent that has closed only its sending side, which POLLHUP alone
  // would not show.
  pollfd p{GetHandle(), static_cast<short>(POLLIN | POLLRDHUP), 0};
  const int n = ::poll(&p, 1, 0);
  if (n == 0) return false;  // idle and open
  if (n < 0 || (p.revents & (POLLERR | POLLHUP | POLLRDHUP | POLLNVAL))) return true;
  // Bytes while no request is under way: TLS records the library reads
  // itself (a session ticket), a closing alert, or data out of step.
  unsigned char byte = 0;
  ERR_clear_error();
  // Peeking makes the library process waiting records without consuming a reply byte. A session
  // ticket leaves WANT_READ, so the connection is still good. Real data (r > 0) answers no request
  // and would be taken for the next reply, so the connection counts as ended.
  const int r = SSL_peek(m_ssl, &byte, 1);
  if (r > 0) return true;
  const int e = SSL_get_error(m_ssl, r);
  // Clears what the peek may have queued, so that it does not appear in the error text of the new
  // connection.
  ERR_clear_error();
  return e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE;
}

// Sends all of the data or fails. `done` moves only after a successful write, so a write
// interrupted by WANT_READ or WANT_WRITE is repeated with the same pointer and length, as OpenSSL
// demands.
BOOL CSockSSL::SendBytes(const std::string& data, std::int64_t deadline) {
  size_t done = 0;
  while (done < data.size()) {
    // Each step may wait ioTimeoutMs but never past the deadline of the exchange: with 30 s per
    // step and 10 s left of the exchange, the wait is 10 s.
    const std::int64_t stepDeadline = std::min(deadline, NowMs() + m_settings.ioTimeoutMs);
    size_t written = 0;
    errno = 0;
    ERR_clear_error();
    const int r = SSL_write_ex(m_ssl, data.data() + done, data.size() - done, &written);
    // Saved at once, because the calls that follow may change errno.
    const int systemError = errno;
    if (r == 1) {
      done += written;
      m_bytesSent += written;
      continue;
    }
    const int e = SSL_get_error(m_ssl, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      if (!WaitSocket(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, stepDeadline, "SendHTTPrequest")) return FALSE;
      continue;
    }
    if (Log()) Log()->ErrorFormat("SendBytes: SSL_write failed with error %d and system error %d.", r, e);
    // The agent closed the connection (EPIPE, a reset, its closing alert):
    // it did not take the request.
    m_connectionLost =
        e == SSL_ERROR_ZERO_RETURN || (e == SSL_ERROR_SYSCALL && (systemError == EPIPE || systemError == ECONNRESET));
    m_errorText = SslErrorText("SendHTTPrequest", m_connectionLost ? "the agent closed the connection"
                                                                   : StrFormat("SSL_write failed (%d)", e));
    return FALSE;
  }
  return TRUE;
}

// Reads one reply and finds its end in one of two ways: by the Content-Length once the header
// block is complete, or, without a length, by the agent closing the connection. The flags it sets
// tell Request() whether the connection can be kept or the request sent again.
BOOL CSockSSL::ReadReply(std::string& reply, std::int64_t deadline) {
  reply.clear();
  m_peerClosed = false;
  m_closedWithoutReply = false;
  // Offset of the first body byte once the header's end has been found; npos until then.
  size_t headerEnd = std::string::npos;
  // -1 means that no length is known, so the reply runs until the connection closes; -2 is the
  // parser's answer for a length it cannot read.
  long long contentLength = -1;
  char buffer[16384];
  for (;;) {
    if (headerEnd != std::string::npos && contentLength >= 0 &&
        reply.size() >= headerEnd + static_cast<size_t>(contentLength)) {
      // Bytes beyond the stated length are dropped. With a header block of 120 bytes and a length
      // of 500 the reply is complete at 620 bytes, and a buffer of 623 is cut back to that.
      reply.resize(headerEnd + static_cast<size_t>(contentLength));
      return TRUE;
    }
    // Bounds the memory of a reply that states no length and simply keeps coming.
    if (reply.size() > kAgentMaxReplySize) {
      m_errorText = StrFormat("SSL_read / the agent's reply is larger than %llu bytes\r\n",
                              static_cast<unsigned long long>(kAgentMaxReplySize));
      return FALSE;
    }
    const std::int64_t stepDeadline = std::min(deadline, NowMs() + m_settings.ioTimeoutMs);
    size_t count = 0;
    if (Log() && Log()->IsEnabledFor(LOG_LEVEL_TRACE)) Log()->TraceFormat("SSL_reading (bufSize:%u)...", 16384u);
    errno = 0;
    const int r = SSL_read_ex(m_ssl, buffer, sizeof buffer, &count);
    const int readErrno = errno;
    if (r == 1) {
      reply.append(buffer, count);
      if (headerEnd == std::string::npos) {
        // Searched in everything received so far, since the end of the header block may be split
        // between two reads.
        headerEnd = FindAgentReplyHeaderEnd(reply);
        if (headerEnd != std::string::npos) {
          contentLength = AgentReplyContentLength(std::string_view(reply).substr(0, headerEnd));
          if (contentLength == -2) {
            m_errorText = "SSL_read / the agent's reply has an unreadable Content-Length\r\n";
            return FALSE;
          }
          // Refused on the announcement, before the body is collected.
          if (contentLength > static_cast<long long>(kAgentMaxReplySize)) {
            m_errorText = StrFormat("SSL_read / the agent's reply is larger than %llu bytes\r\n",
                                    static_cast<unsigned long long>(kAgentMaxReplySize));
            return FALSE;
          }
        } else if (reply.size() > 65536) {
          // Applies only while the header's end is unknown, so it does not limit the body: more
          // than 65536 bytes without that end give up the reply.
          m_errorText = "SSL_read / the agent's reply has no end of its header block\r\n";
          return FALSE;
        }
      }
      continue;
    }
    const int e = SSL_get_error(m_ssl, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      if (!WaitSocket(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, stepDeadline, "SSL_read")) return FALSE;
      continue;
    }
    // The peer closed the connection.
    const bool closed = e == SSL_ERROR_ZERO_RETURN || (e == SSL_ERROR_SYSCALL && ERR_peek_error() == 0);
    if (closed) {
      ERR_clear_error();
      if (headerEnd == std::string::npos && reply.empty()) {
        // No byte came back, so the agent may never have handled the request; m_closedWithoutReply
        // lets Request() repeat it if the connection was a kept one.
        m_errorText = "SSL_read / the agent closed the connection without a reply\r\n";
        m_closedWithoutReply = true;
        return FALSE;
      }
      // A full reply was already returned at the top of the loop, so a known length here means
      // missing bytes. With a 120-byte header block, 320 bytes received and a length of 500, the
      // text says 200 of 500.
      if (contentLength >= 0) {
        m_errorText = StrFormat("SSL_read / the agent's reply was cut short (%u of %llu bytes)\r\n",
                                static_cast<unsigned>(reply.size() - std::min(reply.size(), headerEnd)),
                                static_cast<unsigned long long>(contentLength));
        return FALSE;
      }
      // Request() must not keep this connection, so it closes its own side when it sees the flag.
      m_peerClosed = true;
      return TRUE;  // no length: the reply ends with the connection
    }
    if (reply.empty() && e == SSL_ERROR_SYSCALL && (readErrno == ECONNRESET || readErrno == EPIPE))
      m_closedWithoutReply = true;  // reset by the agent before it answered
    m_errorText = SslErrorText("SSL_read", StrFormat("bytes read:%d", r));
    return FALSE;
  }
}

// One request and its reply on the open connection. TRUE means that the reply was read and parsed,
// not that the agent agreed: its status is checked in Request(). `fileBody` changes only the
// logging, where file contents are replaced by their size.
BOOL CSockSSL::SendHTTPrequest(const char* verb, const char* path, const std::string& body, Json::Value& reply,
                               bool fileBody) {
  CLogger* log = Log();
  if (!m_ssl) {
    m_errorText = "SendHTTPrequest / not connected\r\n";
    return FALSE;
  }
  // A single deadline covers the headers, the body and the whole reply; SendBytes() and
  // ReadReply() take their step limits within it.
  const std::int64_t deadline = NowMs() + m_settings.exchangeTimeoutMs;
  m_connectionLost = false;
  if (log && log->IsEnabledFor(LOG_LEVEL_INFO)) log->InfoFormat("Sending HTTP request (%s %s)...", verb, path);
  std::string headers = StrFormat("%s %s HTTP/1.1\n", verb, path);
  headers += StrFormat("Host: %s\n", m_host.c_str());
  headers += "Connection: keep-alive\n";
  headers += StrFormat("Content-Length: %u\n", static_cast<unsigned>(body.size()));
  headers += "Content-Type: text/plain\n";
  headers += "Accept: text/html,application/xhtml+xml;q=0.9,image/webp,*/*;q=0.8\n";
  headers +=
      "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36(KHTML, like Gecko) "
      "Chrome/31.0.1650.57 Safari/537.36\n";
  headers += "\n\r\n";
  DumpCapped(m_dumpLimit, "HTTP headers to send", headers);
  if (!SendBytes(headers, deadline)) return FALSE;
  // A request without a body ends with its headers, which then state a length of 0.
  if (!body.empty()) {
    if (fileBody) {
      if (log && log->IsEnabledFor(LOG_LEVEL_DEBUG))
        log->DebugFormat("Body to send: %u bytes (a file: not shown)", static_cast<unsigned>(body.size()));
    } else {
      DumpCapped(m_dumpLimit, "Body to send", body);
    }
    if (!SendBytes(body, deadline)) return FALSE;
    if (!SendBytes("\n\r\n", deadline)) return FALSE;
  }
  std::string text;
  if (!ReadReply(text, deadline)) {
    if (log) log->ErrorFormat("SendHTTPrequest: %s", m_errorText.c_str());
    return FALSE;
  }
  if (log && log->IsEnabledFor(LOG_LEVEL_DEBUG)) {
    const size_t headerEnd = FindAgentReplyHeaderEnd(text);
    // When no header end is found, the offset is npos and the minimum takes the whole text as
    // header, leaving an empty body.
    const std::string head = text.substr(0, std::min(text.size(), headerEnd));
    DumpCapped(m_dumpLimit, "received headers", HideSecretHeaders(head));
    if (fileBody)
      log->DebugFormat("received body: %u bytes (a file: not shown)", static_cast<unsigned>(text.size() - head.size()));
    else {
      // Given the complete body before DumpCapped() shortens it, since JSON text cut in the middle
      // could no longer be read as such.
      std::string shown = HideSecretsInJsonText(std::string_view(text).substr(head.size()));
      DumpCapped(m_dumpLimit, "received body", shown);
    }
    log->Debug("Getting JSon object...");
  }
  std::string error;
  if (!ParseAgentReply(text, reply, error)) {
    m_errorText = "SendHTTPrequest / " + error + "\r\n";
    if (log) log->ErrorFormat("%s", error.c_str());
    return FALSE;
  }
  return TRUE;
}

// Looks from the earliest cause to the latest: no context means nothing else was tried, then the
// text set by this class, then the socket's own for a failed TCP connection.
std::string CSockSSL::GetLastErrorText() const {
  if (!m_context) return m_contextError;
  if (!m_errorText.empty()) return m_errorText;
  return CSock::GetLastErrorText();
}

// ---------------------------------------------------------------------------
// CSockWinAgent

namespace {

// Null both for a missing member and for a value that is not an object, so callers need only one
// test.
const Json::Value* FindMember(const Json::Value& object, const char* name) {
  return object.isObject() ? object.find(name, name + std::strlen(name)) : nullptr;
}

void Info(const char* format, const std::string& a = std::string()) {
  if (Log() && Log()->IsEnabledFor(LOG_LEVEL_INFO)) Log()->InfoFormat(format, a.c_str());
}

}  // namespace

// The common path of the agent calls: connect or reuse, exchange, settle the connection, then
// judge the status. Callers may read `reply` only after TRUE. `start` is the caller's NowMs() and
// serves the duration in the log.
BOOL CSockWinAgent::Request(const char* name, const char* verb, const char* path, const std::string& body,
                            Json::Value& reply, std::uint64_t start, bool fileBody) {
  // One connection per request when the switch is 0; otherwise the open
  // connection, made again when the agent ended it.
  const BOOL keep = GetAgentMultiTransactions() != 0 ? TRUE : FALSE;
  if (!Connect(m_address, FALSE)) return FALSE;
  bool sent = SendHTTPrequest(verb, path, body, reply, fileBody) != FALSE;
  // A kept connection that the agent closed just as the request went out
  // (it refused the bytes, or ended the connection before any byte of a
  // reply): once more on a new connection, as HTTP clients do with a reused
  // connection. A connection made for this request is not tried again.
  if (!sent && m_reusedConnection && (m_connectionLost || m_closedWithoutReply)) {
    Info("The kept connection was closed by the agent: sending the request again on a new one...");
    CloseConnection(FALSE);
    if (!Connect(m_address, FALSE)) return FALSE;
    sent = SendHTTPrequest(verb, path, body, reply, fileBody) != FALSE;
  }
  if (!sent) {
    // A reply that never came leaves the connection unusable for the next
    // request.
    CloseConnection(FALSE);
    return FALSE;
  }
  const std::string status = AgentReplyLine(reply, "status");
  // Settled before the status is judged: an agent that answers with a refusal has still completed
  // the exchange, and its connection stays usable for the next request.
  CloseConnection(keep && !m_peerClosed ? TRUE : FALSE);
  // Compared without regard to case, so "S_OK" and "s_ok" both pass; a missing status does not,
  // and the agent's own message is put in the error text.
  if (Lower(status) != "s_ok") {
    m_errorText = StrFormat("Query returned '%s' (%s)", status.c_str(), AgentReplyLine(reply, "statusmsg").c_str());
    if (Log()) Log()->Error(m_errorText.c_str());
    return FALSE;
  }
  if (Log() && Log()->IsEnabledFor(LOG_LEVEL_INFO))
    Log()->InfoFormat("%s : %ums", name, static_cast<unsigned>(NowMs() - static_cast<std::int64_t>(start)));
  return TRUE;
}

BOOL CSockWinAgent::GetVersion(std::string& version, std::string& buildDate, std::string& installPath) {
  const auto start = NowMs();
  Info("GetVersion...");
  Json::Value reply;
  if (!Request("GetVersion", "GET", "/version", "", reply, start)) return FALSE;
  version = AgentReplyLine(reply, "version");
  buildDate = AgentReplyLine(reply, "builddate");
  installPath = AgentReplyLine(reply, "installpath");
  return TRUE;
}

BOOL CSockWinAgent::GetDateTime(CDateTimeEx& date) {
  const auto start = NowMs();
  Info("GetDateTime...");
  Json::Value reply;
  if (!Request("GetDateTime", "GET", "/datetime", "", reply, start)) return FALSE;
  // The reply's "date" is taken as seconds since 1970.
  date.SetSecondsSince1970(static_cast<DWORD>(AgentReplyInteger(reply, "date")));
  return TRUE;
}

BOOL CSockWinAgent::GetSystemCPU(double& average, double& current) {
  const auto start = NowMs();
  Info("GetSystemCPU...");
  Json::Value reply;
  if (!Request("GetSystemCPU", "GET", "/system/cpu", "", reply, start)) return FALSE;
  average = AgentReplyNumber(reply, "average");
  current = AgentReplyNumber(reply, "current");
  return TRUE;
}

// Adds the agent's disks to the end of the caller's list, which is not cleared first. A reply
// without a "disks" array counts as success and adds nothing.
BOOL CSockWinAgent::GetSystemDisks(std::vector<CAgentDisk>& disks) {
  const auto start = NowMs();
  Info("GetSystemDisks...");
  Json::Value reply;
  if (!Request("GetSystemDisks", "GET", "/system/disks", "", reply, start)) return FALSE;
  const Json::Value* list = FindMember(reply, "disks");
  if (!list || !list->isArray()) return TRUE;
  // Collected apart so that one bad entry leaves the caller's list exactly as it was.
  std::vector<CAgentDisk> found;
  for (const Json::Value& entry : *list) {
    const Json::Value* device = entry.isObject() ? FindMember(entry, "device") : nullptr;
    const Json::Value* freeSpace = entry.isObject() ? FindMember(entry, "free_space") : nullptr;
    const Json::Value* total = entry.isObject() ? FindMember(entry, "total_space") : nullptr;
    // A disk needs a text name and two numbers; the explicit tests keep true and false from
    // counting as numbers.
    if (!device || !device->isString() || !freeSpace || !freeSpace->isNumeric() || freeSpace->isBool() || !total ||
        !total->isNumeric() || total->isBool()) {
      m_errorText = "The agent's disks reply holds an entry that is not a disk";
      if (Log()) Log()->Error(m_errorText.c_str());
      return FALSE;
    }
    found.push_back({AgentReplyLine(entry, "device"), AgentReplyUnsigned(entry, "free_space"),
                     AgentReplyUnsigned(entry, "total_space")});
  }
  disks.insert(disks.end(), found.begin(), found.end());
  return TRUE;
}

BOOL CSockWinAgent::GetSystemMemory(std::uint64_t& total, std::uint64_t& available) {
  const auto start = NowMs();
  Info("GetSystemMemory...");
  Json::Value reply;
  if (!Request("GetSystemMemory", "GET", "/system/memory", "", reply, start)) return FALSE;
  total = AgentReplyUnsigned(reply, "total memory");
  available = AgentReplyUnsigned(reply, "available memory");
  return TRUE;
}

BOOL CSockWinAgent::GetSystemUptime(std::uint64_t& uptime) {
  const auto start = NowMs();
  Info("GetSystemUptime...");
  Json::Value reply;
  if (!Request("GetSystemUptime", "GET", "/system/uptime", "", reply, start)) return FALSE;
  uptime = AgentReplyUnsigned(reply, "uptime");
  return TRUE;
}

BOOL CSockWinAgent::GetSystemUptimeText(std::string& text, const std::string& daySeparator, std::uint64_t& uptime) {
  if (!GetSystemUptime(uptime)) return FALSE;
  text = FormatAgentUptime(uptime, daySeparator);
  return TRUE;
}

BOOL CSockWinAgent::GetSystemQelIdent(CAgentIdentity& id) {
  const auto start = NowMs();
  Info("GetSystemQelident...");
  Json::Value reply;
  if (!Request("GetSystemQelIdent", "GET", "/system/qelident", "", reply, start)) return FALSE;
  // Reset only after a successful reply: a failed request leaves the caller's identity untouched,
  // a successful one leaves nothing over from before.
  id = CAgentIdentity();
  id.kernel = AgentReplyLine(reply, "pv_type");
  id.systemVersion = AgentReplyLine(reply, "pv_zazod");
  id.systemName = AgentReplyLine(reply, "pv_osname");
  id.networkName = AgentReplyLine(reply, "network_name");
  // The adapters' values arrive as one text joined by '_', and the same position in the three
  // lists belongs to the same adapter.
  CStringArraySplit macs(AgentReplyLine(reply, "network_macaddressmacs"), '_');
  CStringArraySplit ips(AgentReplyLine(reply, "network_ip"), '_');
  CStringArraySplit masks(AgentReplyLine(reply, "network_netmasks"), '_');
  auto ipv4 = [](const std::string& text) {
    in_addr a{};
    return inet_pton(AF_INET, text.c_str(), &a) == 1 ? a.s_addr : 0u;
  };
  // Three adapters are kept at most and further ones are ignored. The lists may differ in length,
  // so each is tested by itself, and positions without a value keep the defaults.
  // "00-11-22-33-44-55_66-77-88-99-AA-BB" fills mac[0] with "00:11:22:33:44:55" and mac[1]
  // likewise.
  for (int i = 0; i < 3; ++i) {
    if (i == 0 || static_cast<int>(macs.size()) > i) {
      std::string mac = macs.GetAt(i);
      for (char& c : mac)
        if (c == '-') c = ':';
      id.mac[i] = mac;
    }
    if (i == 0 || static_cast<int>(ips.size()) > i) id.ip[i] = ipv4(ips.GetAt(i));
    if (i == 0 || static_cast<int>(masks.size()) > i) id.netmask[i] = ipv4(masks.GetAt(i));
  }
  id.architecture = AgentReplyLine(reply, "PROCESSOR_ARCHITECTURE");
  id.identifier = AgentReplyLine(reply, "PROCESSOR_IDENTIFIER");
  id.level = AgentReplyLine(reply, "PROCESSOR_LEVEL");
  id.revision = AgentReplyLine(reply, "PROCESSOR_REVISION");
  return TRUE;
}

BOOL CSockWinAgent::PostDateTimeUpdate(const CDateTimeEx& date) {
  const auto start = NowMs();
  Info("PostDateTimeUpdate(%s)...", date.Format(0));
  const unsigned seconds = date.GetSecondsSince1970();
  Json::Value reply;
  // The same time goes out under both names, for example "newdate=1700000000&date=1700000000".
  return Request("PostDateTimeUpdate", "POST", "/datetime/update", StrFormat("newdate=%u&date=%u", seconds, seconds),
                 reply, start);
}

BOOL CSockWinAgent::PostSystemExec(const std::string& command, const std::string& startFolder, std::string& output) {
  const auto start = NowMs();
  Info("PostSystemExec '%s'...", command);
  std::string body;
  // An empty start folder becomes the text "%TEMP%", which is not expanded here. If either field
  // is refused, nothing is sent and m_errorText holds the reason.
  if (!AppendAgentField(body, "command", command, m_errorText) ||
      !AppendAgentField(body, "startdirectory", startFolder.empty() ? "%TEMP%" : startFolder, m_errorText)) {
    if (Log()) Log()->Error(m_errorText.c_str());
    return FALSE;
  }
  Json::Value reply;
  if (!Request("PostSystemExec", "POST", "/system/exec", body, reply, start)) return FALSE;
  output = AgentReplyText(reply, "output");
  return TRUE;
}

BOOL CSockWinAgent::PostSystemReboot(std::uint32_t delay) {
  const auto start = NowMs();
  if (Log() && Log()->IsEnabledFor(LOG_LEVEL_INFO)) Log()->InfoFormat("PostSystemReboot '%u' seconds...", delay);
  Json::Value reply;
  // 0xFFFFFFFF means that no delay is given: the body is empty and the choice is left to the
  // agent. A delay of 0 is different and goes out as "after=0".
  return Request("PostSystemReboot", "POST", "/system/reboot", delay == 0xFFFFFFFFu ? "" : StrFormat("after=%u", delay),
                 reply, start);
}

BOOL CSockWinAgent::PostSystemShutdown(std::uint32_t delay) {
  const auto start = NowMs();
  if (Log() && Log()->IsEnabledFor(LOG_LEVEL_INFO)) Log()->InfoFormat("PostSystemShutdown '%u' seconds...", delay);
  Json::Value reply;
  // The delay follows the rule of PostSystemReboot(): all bits set sends no "after" field.
  return Request("PostSystemShutdown", "POST", "/system/shutdown",
                 delay == 0xFFFFFFFFu ? "" : StrFormat("after=%u", delay), reply, start);
}

BOOL CSockWinAgent::PostUpdate(const std::string& filePath, std::string& logFile) {
  const auto start = NowMs();
  Info("PostUpdate '%s'...", filePath);
  std::string body;
  // Only the path is sent, not the file's contents.
  if (!AppendAgentField(body, "filepath", filePath, m_errorText)) return FALSE;
  Json::Value reply;
  if (!Request("PostUpdate", "POST", "/update", body, reply, start)) return FALSE;
  logFile = AgentReplyText(reply, "logfile");
  return TRUE;
}

BOOL CSockWinAgent::PostFileLog(std::string& logFileName, std::string& logData, std::uint32_t lines) {
  const auto start = NowMs();
  if (Log() && Log()->IsEnabledFor(LOG_LEVEL_INFO)) Log()->InfoFormat("PostFileLog %u lines...", lines);
  Json::Value reply;
  // Asks for uncompressed text, so "logdata" is used as it comes; 200 lines give
  // "compressed=false&maxlines=200". The last argument keeps the log's text out of the console's
  // debug dump.
  if (!Request("PostFileLog", "POST", "/file/log", StrFormat("compressed=false&maxlines=%u", lines), reply, start,
               true))
    return FALSE;
  logFileName = AgentReplyLine(reply, "logfilename");
  logData = AgentReplyText(reply, "logdata");
  if (Log() && Log()->IsEnabledFor(LOG_LEVEL_DEBUG))
    Log()->DebugFormat("  DumpLogSize:%u bytes", static_cast<unsigned>(logData.size()));
  return TRUE;
}

// Reads the whole file into memory, describes it with date, size and MD5, and sends it as base64
// in one request. `fileSize` and `transferSize` are filled along the way and may be set even when
// a later step fails; `elapsed` is set only on success.
BOOL CSockWinAgent::PostFileUpload(BOOL config, BOOL compressed, const std::string& localPath,
                                   const std::string& remotePath, std::uint64_t& fileSize, std::uint64_t& transferSize,
                                   std::uint32_t& elapsed) {
  const auto start = NowMs();
  CLogger* log = Log();
  if (!TransferPathsGiven(log, config, localPath, remotePath)) return FALSE;
  if (log && log->IsEnabledFor(LOG_LEVEL_INFO))
    log->InfoFormat("PostFileUpload(%s) '%s' ==> '%s'...", config ? "config" : "any", localPath.c_str(),
                    config ? "[config]" : remotePath.c_str());
  std::string body = compressed ? "compressed=true" : "compressed=false";
  if (!config && !AppendAgentField(body, "path", remotePath, m_errorText)) {
    if (log) log->Error(m_errorText.c_str());
    return FALSE;
  }
  const int fd = ::open(localPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    m_errorText = StrFormat("Unable to open file '%s' (%s)", localPath.c_str(), std::strerror(errno));
    if (log) log->Error(m_errorText.c_str());
    return FALSE;
  }
  // Taken from the open descriptor and not from the path, so the type, size and date belong to the
  // very file that is read, even if the name is replaced meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    m_errorText = StrFormat("Unable to open file '%s' (%s)", localPath.c_str(), "not a regular file");
    if (log) log->Error(m_errorText.c_str());
    return FALSE;
  }
  fileSize = static_cast<std::uint64_t>(st.st_size);
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (fileSize > kAgentMaxUploadSize) {
    ::close(fd);
    m_errorText = StrFormat("Unable to upload file larger than %u bytes (filesize:%llu bytes)", kAgentMaxUploadSize,
                            static_cast<unsigned long long>(fileSize));
    if (log) log->Error(m_errorText.c_str());
    return FALSE;
  }
  std::string data(static_cast<size_t>(fileSize), '\0');
  size_t got = 0;
  // read() may return less than asked, hence the loop. It stops at the size measured above: bytes
  // appended meanwhile are not sent, and a file that became shorter ends the loop early.
  while (got < data.size()) {
    const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  const auto readDone = NowMs();
  // Refuses a file that shrank or could not be read to its end; sending it would pad the content
  // with the zero bytes the buffer was created with.
  if (got < data.size()) {
    m_errorText = StrFormat("Unable to read file '%s' (%u != %u expected)", localPath.c_str(),
                            static_cast<unsigned>(got), static_cast<unsigned>(data.size()));
    if (log) log->Error(m_errorText.c_str());
    return FALSE;
  }
  const unsigned fileDate = static_cast<unsigned>(st.st_mtim.tv_sec);
  body += StrFormat("&filedate=%u&filesize=%u", fileDate, static_cast<unsigned>(fileSize));
  // Computed over the plain contents, as is "filesize", whether or not the data is compressed
  // afterwards.
  const std::string md5 = GetMD5Hex(data.data(), static_cast<int>(data.size()));
  body += "&md5sum=" + md5;
  std::string base64;
  if (compressed) {
    transferSize = 0;
    if (log && log->IsEnabledFor(LOG_LEVEL_DEBUG))
      log->DebugFormat("Compressing data %u bytes...", static_cast<unsigned>(data.size()));
    std::vector<unsigned char> packed;
    std::string zerror;
    if (!CompressAgentBuffer(zerror, data.data(), data.size(), packed, 9)) {
      m_errorText = StrFormat("Error while compressing data (%s)", zerror.c_str());
      if (log) log->Error(m_errorText.c_str());
      return FALSE;
    }
    if (log && log->IsEnabledFor(LOG_LEVEL_DEBUG))
      log->DebugFormat("  Compressed data size: %u bytes", static_cast<unsigned>(packed.size()));
    // Counts the compressed bytes before base64, which adds about a third: 3000 packed bytes
    // travel as 4000 characters but are reported as 3000.
    transferSize = packed.size();
    base64 = Base64EncodeToString(packed.data(), static_cast<int>(packed.size()));
  } else {
    base64 = Base64EncodeToString(data.data(), static_cast<int>(data.size()));
    transferSize = fileSize;
  }
  const auto encodeDone = NowMs();
  body += "&filecontent=" + base64;
  if (log && log->IsEnabledFor(LOG_LEVEL_DEBUG)) {
    CDateTimeEx when;
    when.SetSecondsSince1970(fileDate);
    log->DebugFormat("  FileSize:%u bytes, Base64Enc:%u bytes, FileSysDate:%s, MD5Sum:%s",
                     static_cast<unsigned>(fileSize), static_cast<unsigned>(base64.size()), when.Format(0).c_str(),
                     md5.c_str());
  }
  // Swapping with an empty string gives the memory back before the long request; clear() might
  // keep the capacity.
  std::string().swap(data);
  Json::Value reply;
  const char* path = config ? "/file/upload/config" : "/file/upload/any";
  if (!Request("PostFileUpload", "POST", path, body, reply, start, true)) return FALSE;
  const auto end = NowMs();
  if (log && log->IsEnabledFor(LOG_LEVEL_INFO))
    log->InfoFormat("Times FileRead:%ums, Base64:%ums, PutFile:%ums", static_cast<unsigned>(readDone - start),
                    static_cast<unsigned>(encodeDone - readDone), static_cast<unsigned>(end - encodeDone));
  elapsed = static_cast<std::uint32_t>(end - start);
  return TRUE;
}

// Fetches the file in one request, checks its size and MD5 in memory, and only then touches the
// disk. The target is replaced in a single step at the end, so a failure before that leaves an
// existing local file as it was.
BOOL CSockWinAgent::PostFileDownload(BOOL config, BOOL compressed, const std::string& remotePath,
                                     const std::string& localPath, std::uint64_t& fileSize, std::uint64_t& transferSize,
                                     std::uint32_t& elapsed) {
  const auto start = NowMs();
  CLogger* log = Log();
  if (!TransferPathsGiven(log, config, localPath, remotePath)) return FALSE;
  if (log && log->IsEnabledFor(LOG_LEVEL_INFO))
    log->InfoFormat("PostFileDownload(%s) '%s' ==> '%s'...", config ? "config" : "any",
                    config ? "[config]" : remotePath.c_str(), localPath.c_str());
  std::string body = compressed ? "compressed=true" : "compressed=false";
  if (!config && !AppendAgentField(body, "path", remotePath, m_errorText)) {
    if (log) log->Error(m_errorText.c_str());
    return FALSE;
  }
  Json::Value reply;
  const char* path = config ? "/file/download/config" : "/file/download/any";
  if (!Request("PostFileDownload", "POST", path, body, reply, start, true)) return FALSE;
  const auto requestDone = NowMs();
  // Common exit for failures after the reply: stores the text for GetLastErrorText(), logs it and
  // returns FALSE.
  auto fail = [&](std::string text) {
    m_errorText = std::move(text);
    if (log) log->Error(m_errorText.c_str());
    return FALSE;
  };
  const std::int64_t fileDate = AgentReplyInteger(reply, "filedate");
  fileSize = AgentReplyUnsigned(reply, "filesize");
  const std::string md5 = AgentReplyText(reply, "md5");
  std::string content = AgentReplyText(reply, "filecontent");
  // Noted now for the debug line at the end, because the text itself is released below.
  const size_t base64Length = content.size();
  // Drops the parsed reply, which holds its own copy of the base64 text, before decoding needs
  // more memory.
  reply = Json::Value();
  std::vector<BYTE> decoded = Base64DecodeToBytes(content);
  std::string().swap(content);
  // The decoded size before any uncompressing, matching what PostFileUpload() reports.
  transferSize = decoded.size();
  // Must come before uncompressing, because the size stated by the agent is passed on as the
  // expected size of the result.
  if (fileSize > kAgentMaxDownloadSize)
    return fail(StrFormat("Unable to download file larger than %llu bytes (filesize:%llu bytes)",
                          static_cast<unsigned long long>(kAgentMaxDownloadSize),
                          static_cast<unsigned long long>(fileSize)));
  std::vector<unsigned char> plain;
  // Points to whichever buffer holds the final contents, so the checks and the writing below serve
  // both cases without a copy.
  const std::vector<unsigned char>* bytes = &decoded;
  if (compressed) {
    if (log && log->IsEnabledFor(LOG_LEVEL_DEBUG))
      log->DebugFormat("Uncompressing data %u bytes...", static_cast<unsigned>(decoded.size()));
    std::string zerror;
    if (!UncompressAgentBuffer(zerror, decoded.data(), decoded.size(), plain, static_cast<size_t>(fileSize)))
      return fail(StrFormat("Error while uncompressing data (%s)", zerror.c_str()));
    if (log && log->IsEnabledFor(LOG_LEVEL_DEBUG))
      log->DebugFormat("  Uncompressed data size: %u bytes", static_cast<unsigned>(plain.size()));
    bytes = &plain;
  }
  const auto decodeDone = NowMs();
  // The stated size must match exactly; a shorter or longer result is refused before the MD5 is
  // computed.
  if (bytes->size() != fileSize)
    return fail(StrFormat("File size written(%u) differs from file size expected(%u)",
                          static_cast<unsigned>(bytes->size()), static_cast<unsigned>(fileSize)));
  const std::string computed = GetMD5Hex(bytes->data(), static_cast<int>(bytes->size()));
  // Compared in lower case, since hexadecimal digits may come in either case. A reply without an
  // MD5 fails here too, as the computed text is never empty.
  if (Lower(computed) != Lower(md5))
    return fail(StrFormat("MD5Sum computed(%s) differs from MD5Sum expected(%s)", computed.c_str(), md5.c_str()));

  // A fresh file beside the target, renamed over it once complete.
  const size_t slash = localPath.rfind('/');
  // "/tmp/a.cfg" gives "/tmp", "a.cfg" gives ".", and "/a.cfg" gives an empty folder, which with
  // the "/" added below is the root. The temporary file must be in the target's folder because
  // rename() cannot cross file systems.
  const std::string folder = slash == std::string::npos ? std::string(".") : localPath.substr(0, slash);
  std::string temporary;
  int fd = -1;
  std::random_device random;
  // O_EXCL guarantees a file made by this call, never one already there. A name in use leads to
  // another random one, up to 20 times; any other error, such as a missing folder, would not go
  // away and ends the loop.
  for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
    temporary = folder + StrFormat("/.download-%08x.part", static_cast<unsigned>(random()));
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return fail(StrFormat("Unable to create file '%s' (%s)", localPath.c_str(), std::strerror(errno)));
  size_t written = 0;
  // write() may take only part of the data; the loop goes on from where it stopped and repeats a
  // call that a signal interrupted.
  while (written < bytes->size()) {
    const ssize_t n = ::write(fd, bytes->data() + written, bytes->size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const int writeErrno = errno;
  bool ok = written == bytes->size();
  if (ok && fileDate != 0) {
    // Linux keeps no settable creation time: access and modification only.
    timespec times[2];
    // Set after the last write, which would otherwise move the modification time to the present.
    // Both times get the agent's date in whole seconds.
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(fileDate);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::futimens(fd, times);
  } else if (ok && log) {
    log->WarnFormat("Date is undefined for '%s'", localPath.c_str());
  }
  // The contents are forced to disk before the rename, so that after a crash the target's name
  // does not stand for data that was never written.
  if (ok && ::fsync(fd) != 0) ok = false;
  // The descriptor is closed on the failure path too, and an error reported only at closing also
  // counts as a failed write.
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(temporary.c_str());
    return fail(
        StrFormat("Unable to write file '%s' (%s)", localPath.c_str(), std::strerror(writeErrno ? writeErrno : EIO)));
  }
  // The file is private (0600) while it is being filled and becomes readable to others only when
  // complete. rename() then replaces an existing target at once, so a reader sees either the old
  // file or the new one.
  if (::chmod(temporary.c_str(), 0644) != 0 || ::rename(temporary.c_str(), localPath.c_str()) != 0) {
    // Saved before unlink(), which may change errno, so that the text gives the reason of the
    // first failure.
    const int e = errno;
    ::unlink(temporary.c_str());
    return fail(StrFormat("Unable to create file '%s' (%s)", localPath.c_str(), std::strerror(e)));
  }
  if (log && log->IsEnabledFor(LOG_LEVEL_DEBUG)) {
    CDateTimeEx when;
    when.SetSecondsSince1970(static_cast<DWORD>(fileDate));
    log->DebugFormat("  FileSize:%u bytes, Base64Enc:%u bytes, FileSysDate:%s, MD5Sum:%s",
                     static_cast<unsigned>(fileSize), static_cast<unsigned>(base64Length), when.Format(0).c_str(),
                     md5.c_str());
  }
  const auto end = NowMs();
  // The three spans follow one another without a gap, so they add up to `elapsed`. The size and
  // MD5 checks fall in the FileWrite part, since it starts right after decoding.
  if (log && log->IsEnabledFor(LOG_LEVEL_INFO))
    log->InfoFormat("Times FileWrite:%ums, Base64:%ums, GetFile:%ums", static_cast<unsigned>(end - decodeDone),
                    static_cast<unsigned>(decodeDone - requestDone), static_cast<unsigned>(requestDone - start));
  elapsed = static_cast<std::uint32_t>(end - start);
  return TRUE;
}
