/*
 * Runs HTTP requests over libcurl behind an interface shaped like the Windows Internet client.
 * Open records the agent and proxy settings in memory, HttpGet then needs that handle, splits the
 * URL, sets up a fresh libcurl handle and performs the whole transfer before it returns. The curl
 * callbacks gather the header block and the body in the request handle; Reply parses the block,
 * and InternetReadFile hands out the buffered body piece by piece. Failures are translated from
 * libcurl and OpenSSL results to Internet client error numbers, and Fail stores their text both in
 * the object and in one process-wide message guarded by a mutex.
 */
#include "net/httpex.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "commonlib/environment.h"
#include "commonlib/secretmembers.h"
#include "logging/logfactory.h"
#include "net/proxyconnection.h"
#include "platform/winerror.h"

// Internet client error numbers used here.
namespace {
// These numbers reach callers in two ways: as the thread's last error and, through
// SystemErrorText, as the message text in a failure.
constexpr DWORD kErrTimeout = 12002;
constexpr DWORD kErrInternal = 12004;
constexpr DWORD kErrInvalidUrl = 12005;
constexpr DWORD kErrUnrecognizedScheme = 12006;
constexpr DWORD kErrNameNotResolved = 12007;
constexpr DWORD kErrOperationCancelled = 12017;
constexpr DWORD kErrIncorrectHandleType = 12018;
constexpr DWORD kErrCannotConnect = 12029;
constexpr DWORD kErrConnectionAborted = 12030;
constexpr DWORD kErrConnectionReset = 12031;
constexpr DWORD kErrCertDateInvalid = 12037;
constexpr DWORD kErrCertCnInvalid = 12038;
constexpr DWORD kErrInvalidCa = 12045;
constexpr DWORD kErrInvalidServerResponse = 12152;
constexpr DWORD kErrInvalidHeader = 12153;
constexpr DWORD kErrRedirectFailed = 12156;
constexpr DWORD kErrSecurityChannel = 12157;

// A received header block larger than this makes Query fail instead of being cut.
constexpr size_t kRawHeadersSize = 16384;
// An escaped URL must stay below this size; CanonicalizeUrl returns an error text from this length
// upward.
constexpr size_t kCanonicalUrlSize = 8192;
}  // namespace

// Holds copies of what Open was given. No connection belongs to it; HttpGet reads the settings
// anew for each transfer.
struct CHttpInternetHandle {
  unsigned id = 0;
  std::string userAgent;
  DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG;
  std::string proxy;
  std::string bypass;
  DWORD flags = 0;
};

struct CHttpConnectHandle {
  unsigned id = 0;
  std::string scheme;
  std::string host;
  unsigned port = 0;
};

// Filled by OnHeader and OnBody during the transfer and read afterwards. HttpGet gives libcurl a
// plain pointer to it, so it must stay in place until the transfer ends.
struct CHttpRequestHandle {
  unsigned id = 0;
  // Becomes true only after a transfer that libcurl finished without error; reading the body and
  // querying the headers are refused until then.
  bool sent = false;
  std::string building;     // header lines of the reply being received
  // Each line ends in NUL and one more NUL closes the block, so "HTTP/1.1 200 OK" with one header
  // is stored as "HTTP/1.1 200 OK\0A: b\0\0".
  std::string headerBlock;  // the final reply's block, NUL-separated
  std::string body;
  // Bytes of `body` already handed out. It never passes body.size(), so the subtraction in the
  // read functions cannot wrap.
  size_t readOffset = 0;
  // Status code as libcurl reports it, kept as a fallback for status lines that GetStatusCode
  // cannot read.
  long transferStatus = -1;
  // Receive pacing: at most this many body bytes per elapsed millisecond
  // since `paceStart` (0: none).
  std::uint64_t paceBytesPerMs = 0;
  std::chrono::steady_clock::time_point paceStart;
};

namespace {

CLogger* Log() {
  static CLogger* const s_log = g_LogFactory.GetLogger("net.trevalo.common.HTTP");
  return s_log;
}

bool On(int level) { return Log()->IsEnabledFor(level); }

// Guards g_lastMessage, which is shared by all CHTTPEx objects in the process.
std::mutex g_lastMessageLock;
std::string g_lastMessage;

std::atomic<unsigned> g_handleIds{0x1000};
// fetch_add returns the old value, hence the + 1: the first id is 0x1001. Internet, connect and
// request handles draw from the same counter, so ids in the log do not collide between the kinds.
unsigned NextHandleId() { return g_handleIds.fetch_add(1) + 1; }

void GlobalInit() {
  // curl_global_init must come before other libcurl use, and constructors may run on several
  // threads at once; call_once makes the later ones wait until the first has finished.
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    RegisterWinInetMessages();
  });
}

std::string SystemErrorText(DWORD code) {
  // The code is also left as the thread's last error before it is formatted, so building a failure
  // message has this side effect.
  SetLastError(code);
  return FormatErrorText(code);
}

// Owns the libcurl handle and the header list for one HttpGet call, so each early return frees
// both. libcurl does not copy the list, which therefore has to live as long as the transfer.
struct CurlEasy {
  CURL* handle = curl_easy_init();
  curl_slist* headers = nullptr;
  ~CurlEasy() {
    if (headers) curl_slist_free_all(headers);
    if (handle) curl_easy_cleanup(handle);
  }
};

// libcurl calls this once per header line, line end included and without a terminating NUL. Lines
// are collected in `building` and published to `headerBlock` at the blank line that ends a reply's
// headers.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* request = static_cast<CHttpRequestHandle*>(user);
  size_t n = size * count;
  std::string line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.compare(0, 5, "HTTP/") == 0) {
    // A new reply (after a redirect or an interim 1xx) starts a new block.
    request->building = line;
    request->building.push_back('\0');
  } else if (line.empty()) {
    // Assignment, not appending: after a redirect the block of the later reply replaces the
    // earlier one, so only the final reply is left at the end.
    request->headerBlock = request->building;
    request->headerBlock.push_back('\0');
  } else {
    request->building += line;
    request->building.push_back('\0');
  }
  // libcurl takes a count other than the one it passed as an error and aborts the transfer; OnBody
  // follows the same rule.
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* request = static_cast<CHttpRequestHandle*>(user);
  request->body.append(data, size * count);
  if (request->paceBytesPerMs > 0) {
    // Reading no faster than the limit holds the sender back as well (the
    // connection's window fills up), so the limit holds on the wire.
    auto elapsed = [request] {
      return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - request->paceStart)
                                            .count()) +
             1;
    };
    // Sleeps until the average since paceStart is within the limit. With a limit of 100 and 5000
    // bytes received, 5000 / 49 = 102 still waits and 5000 / 50 = 100 goes on. The + 1 in
    // elapsed() keeps the divisor from being zero in the first millisecond.
    while (request->body.size() / elapsed() > request->paceBytesPerMs)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return size * count;
}

// What the certificate check of the last TLS handshake found: OpenSSL's
// first complaint about the server's chain, or none when the chain checked
// out (a refusal after that is libcurl's host name check).
struct CertificateCheck {
  // Set as soon as OpenSSL calls the verify callback. It separates "chain examined and good" from
  // "callback never ran", since firstError is X509_V_OK in both cases.
  bool chainChecked = false;
  int firstError = X509_V_OK;
};

int CertificateCheckIndex() {
  // The slot number is reserved once per process. OnSslContext stores under it and
  // OnVerifyCertificate looks up under it, so both must go through this function.
  static const int s_index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return s_index;
}

// Notes what OpenSSL found and leaves its verdict unchanged.
int OnVerifyCertificate(int ok, X509_STORE_CTX* store) {
  // OpenSSL passes no user pointer to this callback, so the way back goes from the store to its
  // SSL object, from there to the SSL_CTX, and to the record OnSslContext attached to it.
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* check = ssl ? static_cast<CertificateCheck*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), CertificateCheckIndex()))
                    : nullptr;
  if (check) {
    check->chainChecked = true;
    // OpenSSL may call this several times for one chain; only the first problem is kept, so later
    // ones do not hide the original reason.
    if (!ok && check->firstError == X509_V_OK) check->firstError = X509_STORE_CTX_get_error(store);
  }
  // Returning 1 here in place of `ok` would make OpenSSL accept a certificate it had refused.
  return ok;
}

// Called by libcurl for each new TLS connection (a redirect may open another).
CURLcode OnSslContext(CURL*, void* sslContext, void* user) {
  auto* context = static_cast<SSL_CTX*>(sslContext);
  auto* check = static_cast<CertificateCheck*>(user);
  *check = CertificateCheck{};
  // The record is cleared first, so a complaint from an earlier connection in the same transfer is
  // not reported for this one.
  SSL_CTX_set_ex_data(context, CertificateCheckIndex(), check);
  // The mode libcurl chose is read back and passed on unchanged; only the callback is added.
  SSL_CTX_set_verify(context, SSL_CTX_get_verify_mode(context), OnVerifyCertificate);
  return CURLE_OK;
}

// The Internet client's code for a refused server certificate.
DWORD CertificateErrorOf(int x509Error) {
  // Sorts OpenSSL's many reasons into three groups: dates, name, and everything else as an
  // authority problem. An expired certificate thus gives 12037, a self-signed one 12045.
  switch (x509Error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD: return kErrCertDateInvalid;
    case X509_V_OK:  // the chain is good: the name is what failed
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: return kErrCertCnInvalid;
    default: return kErrInvalidCa;
  }
}

// Translates a failed transfer's libcurl code. `check` must be the record filled during that same
// transfer, and `handle` must still be open because the certificate branch may query it.
DWORD WinInetErrorOf(CURLcode code, CURL* handle, const CertificateCheck& check) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return kErrTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return kErrNameNotResolved;
    case CURLE_COULDNT_CONNECT: return kErrCannotConnect;
    case CURLE_URL_MALFORMAT: return kErrInvalidUrl;
    case CURLE_UNSUPPORTED_PROTOCOL: return kErrUnrecognizedScheme;
    case CURLE_TOO_MANY_REDIRECTS: return kErrRedirectFailed;
    case CURLE_ABORTED_BY_CALLBACK: return kErrOperationCancelled;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return kErrConnectionAborted;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return kErrConnectionReset;
    case CURLE_WEIRD_SERVER_REPLY: return kErrInvalidServerResponse;
    case CURLE_PEER_FAILED_VERIFICATION: {
      // With a chain that OpenSSL found good, firstError is still X509_V_OK and the result is the
      // name error, 12038.
      if (check.chainChecked) return CertificateErrorOf(check.firstError);
      // No chain was seen by our check: OpenSSL's own record, where libcurl
      // kept one (it leaves a value that is not X509_V_OK when it has none).
      long verify = X509_V_ERR_UNSPECIFIED;
      curl_easy_getinfo(handle, CURLINFO_SSL_VERIFYRESULT, &verify);
      // X509_V_OK means something different here than above: no callback confirmed the chain, so
      // it is reported as an authority problem and not passed on, where it would turn into a name
      // mismatch.
      return verify == X509_V_OK ? kErrInvalidCa : CertificateErrorOf(static_cast<int>(verify));
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED: return kErrSecurityChannel;
    default: return kErrInternal;
  }
}

// The Internet client's bypass list (';' or blanks) in libcurl's form (',').
std::string NoProxyList(const std::string& bypass) {
  std::string out;
  std::string item;
  auto flush = [&] {
    // Separators in a row, or at either end of the list, produce no empty entries.
    if (item.empty()) return;
    if (item == "<local>") item = "localhost,127.0.0.1";
    if (!out.empty()) out.push_back(',');
    out += item;
    item.clear();
  };
  for (char c : bypass) {
    if (c == ';' || c == ' ' || c == ',' || c == '\t')
      flush();
    else
      item.push_back(c);
  }
  // The last item has no separator after it and would be lost without this call.
  flush();
  return out;
}

// True for bytes that must be percent-encoded: controls, blank, DEL, non-ASCII bytes and some
// punctuation. '%' is not among them, so escapes already present in a URL are not encoded twice.
bool IsUnsafeUrlByte(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' || c == '{' ||
         c == '|' || c == '}';
}

std::string Trimmed(const std::string& text) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  size_t e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}

}  // namespace

// ---- CHTTPHeaders ----

CHTTPEx::CHTTPHeaders::CHTTPHeaders(const CHttpRequestHandle* request) { Query(request); }

CHTTPEx::CHTTPHeaders& CHTTPEx::CHTTPHeaders::operator=(const CHTTPHeaders& other) {
  // Needed because Headers is cleared below: assigning an object to itself would otherwise empty
  // the list it is about to copy.
  if (this == &other) return *this;
  StatusLine = other.StatusLine;
  TransferStatus = other.TransferStatus;
  Headers.clear();
  for (const CHTTPHeader& h : other.Headers) Headers.push_back(h);
  return *this;
}

// Loads the reply of a finished transfer. On failure StatusLine receives a marker text, the last
// error tells a missing or unsent request from an oversized or empty block, and the parsed headers
// are not touched.
BOOL CHTTPEx::CHTTPHeaders::Query(const CHttpRequestHandle* request) {
  if (request == nullptr || !request->sent || request->headerBlock.empty() ||
      request->headerBlock.size() > kRawHeadersSize) {
    StatusLine = "[HttpQueryInfoError]";
    SetLastError(request == nullptr || !request->sent ? kErrIncorrectHandleType : 122 /* insufficient buffer */);
    return FALSE;
  }
  TransferStatus = static_cast<int>(request->transferStatus);
  if (On(LOG_LEVEL_TRACE)) {
    // Secret header values are masked in a copy made for the log; the block that is parsed keeps
    // the real ones.
    std::string shown = HideSecretHeaders(request->headerBlock);
    Log()->Dump(LOG_LEVEL_TRACE, "HTTPHeader", shown.data(), static_cast<unsigned>(shown.size()));
  }
  Parse(request->headerBlock);
  return TRUE;
}

// Walks the NUL-separated block: the first line becomes StatusLine, each later one a name and
// value pair in order of arrival. Repeated header names stay separate entries.
void CHTTPEx::CHTTPHeaders::Parse(const char* block, size_t size) {
  size_t pos = 0;
  bool first = true;
  while (pos < size) {
    size_t end = pos;
    while (end < size && block[end] != '\0') ++end;
    std::string line(block + pos, end - pos);
    pos = end + 1;
    // The additional NUL at the end of the block shows up as an empty line and ends the walk.
    if (line.empty()) break;
    if (first) {
      StatusLine = line;
      first = false;
      if (On(LOG_LEVEL_DEBUG)) Log()->DebugFormat("HeaderCode:%s", StatusLine.c_str());
      continue;
    }
    size_t colon = line.find(':');
    CHTTPHeader header;
    if (colon == std::string::npos) {
      header.Name = Trimmed(line);
    } else {
      header.Name = line.substr(0, colon);
      size_t v = line.find_first_not_of(" \t", colon + 1);
      header.Value = v == std::string::npos ? std::string() : line.substr(v);
    }
    Headers.push_back(std::move(header));
  }
}

// Splits the status line at blanks and takes the second word. "HTTP/1.1 404 Not Found" gives 404;
// "HTTP/1.1 200" has only two words and so uses the code the transfer recorded. The result is -1
// when neither source has one.
int CHTTPEx::CHTTPHeaders::GetStatusCode() const {
  std::vector<std::string> words;
  std::string word;
  for (char c : StatusLine) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(word);
  // The code is three digits; a word that is not (a sign, a letter, more
  // digits) gives no code from the line.
  if (words.size() >= 3) {
    const std::string& code = words[1];
    if (code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::atoi(code.c_str());
  }
  // A status line without reason phrase is valid HTTP: the transfer read the
  // code from it.
  return TransferStatus > 0 ? TransferStatus : -1;
}

BOOL CHTTPEx::CHTTPHeaders::IsSuccess() const {
  int code = GetStatusCode();
  // The -1 for an unknown code falls outside the range and so counts as no success.
  return code >= 200 && code <= 299 ? TRUE : FALSE;
}

// Names compare without regard to case and the first match wins. `value` is left as it was when
// the header is absent.
BOOL CHTTPEx::CHTTPHeaders::GetHeader(const char* name, std::string& value) const {
  for (const CHTTPHeader& h : Headers) {
    if (strcasecmp(h.Name.c_str(), name) == 0) {
      value = h.Value;
      return TRUE;
    }
  }
  return FALSE;
}

// Returns an empty string both for an absent header and for one with an empty value; the overload
// with the BOOL result tells them apart.
std::string CHTTPEx::CHTTPHeaders::GetHeader(const char* name) const {
  std::string value;
  GetHeader(name, value);
  return value;
}

std::string CHTTPEx::CHTTPHeaders::GetName(int index) const {
  // The sign is tested before the cast, since a negative index converted to size_t would become a
  // huge one.
  return index >= 0 && index < GetCount() ? Headers[static_cast<size_t>(index)].Name : std::string();
}

std::string CHTTPEx::CHTTPHeaders::GetValue(int index) const {
  return index >= 0 && index < GetCount() ? Headers[static_cast<size_t>(index)].Value : std::string();
}

// ---- CRequest ----

CHTTPEx::CRequest::CRequest() = default;

// The request is released before the connection it was opened on, and each id is logged while its
// handle still exists.
CHTTPEx::CRequest::~CRequest() {
  if (RequestHandle && On(LOG_LEVEL_INFO)) Log()->InfoFormat("Closing url (id:%08X)...", RequestHandle->id);
  RequestHandle.reset();
  if (ConnectHandle && On(LOG_LEVEL_INFO)) Log()->InfoFormat("Closing url (id:%08X)...", ConnectHandle->id);
  ConnectHandle.reset();
}

// Copies from the body that HttpGet already buffered, so it does not wait on the network. The end
// is signalled by TRUE with zero bytes: a 10-byte body read with size 4 gives 4, 4, 2 and then 0.
BOOL InternetReadFile(CHTTPEx::CRequest& request, void* buffer, DWORD size, DWORD* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  CHttpRequestHandle* handle = request.RequestHandle.get();
  if (handle == nullptr || !handle->sent) {
    SetLastError(kErrIncorrectHandleType);
    return FALSE;
  }
  size_t left = handle->body.size() - handle->readOffset;
  size_t n = left < size ? left : size;
  // Skipped for zero bytes, so `buffer` is not touched at the end of the body.
  if (n > 0) std::memcpy(buffer, handle->body.data() + handle->readOffset, n);
  handle->readOffset += n;
  if (bytesRead) *bytesRead = static_cast<DWORD>(n);
  return TRUE;
}

BOOL InternetQueryDataAvailable(CHTTPEx::CRequest& request, DWORD* bytesAvailable) {
  if (bytesAvailable) *bytesAvailable = 0;
  const CHttpRequestHandle* handle = request.RequestHandle.get();
  if (handle == nullptr || !handle->sent) {
    SetLastError(kErrIncorrectHandleType);
    return FALSE;
  }
  const size_t left = handle->body.size() - handle->readOffset;
  // The count is capped to what a DWORD can hold; a plain cast of a larger remainder would wrap to
  // a small number, possibly zero.
  if (bytesAvailable) *bytesAvailable = static_cast<DWORD>(std::min<size_t>(left, 0xFFFFFFFFu));
  return TRUE;
}

// ---- CHTTPEx ----

CHTTPEx::CHTTPEx() {
  GlobalInit();
  Log();
}

CHTTPEx::~CHTTPEx() {
  if (m_internet) Close();
}

// Always returns FALSE, so callers can record a failure and leave in one statement.
BOOL CHTTPEx::Fail(const std::string& text) {
  m_lastMessage = text;
  {
    std::lock_guard<std::mutex> lock(g_lastMessageLock);
    g_lastMessage = text;
  }
  Log()->Error(text.c_str());
  return FALSE;
}

// Returns a copy made under the lock. The text is the latest failure of whichever object failed
// last, not necessarily the caller's.
std::string CHTTPEx::GetLastMessage() {
  std::lock_guard<std::mutex> lock(g_lastMessageLock);
  return g_lastMessage;
}

BOOL CHTTPEx::Open(const char* userAgent, DWORD accessType, const char* proxy, const char* bypass, DWORD flags) {
  if (On(LOG_LEVEL_INFO))
    Log()->InfoFormat("Opening internet connection (UserAgent:%s, OpenType:%s, Flags:%s)...",
                      userAgent ? userAgent : "", GetAccessTypeName(accessType).c_str(),
                      GetOpenFlagsText(flags).c_str());
  // The arguments are checked before anything is stored, so a refused call leaves a handle from an
  // earlier Open in place.
  if (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT &&
      accessType != INTERNET_OPEN_TYPE_PROXY && accessType != INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY) {
    return Fail(StrFormat("Unable to open internet connection : %s", SystemErrorText(87).c_str()));
  }
  if (accessType == INTERNET_OPEN_TYPE_PROXY && (proxy == nullptr || *proxy == '\0'))
    return Fail(StrFormat("Unable to open internet connection : %s", SystemErrorText(87).c_str()));
  auto handle = std::make_unique<CHttpInternetHandle>();
  handle->id = NextHandleId();
  handle->userAgent = userAgent ? userAgent : "";
  handle->accessType = accessType;
  handle->proxy = proxy ? proxy : "";
  handle->bypass = bypass ? bypass : "";
  handle->flags = flags;
  // Replaces, and thereby frees, the handle of an earlier Open.
  m_internet = std::move(handle);
  if (On(LOG_LEVEL_INFO)) Log()->InfoFormat("Internet connection opened (id:%08X).", m_internet->id);
  CHTTPProxyInfo global;
  // The query without a handle serves only the log line. The second one is kept in m_proxyInfo,
  // which HttpGet quotes in its error messages.
  QueryProxy(nullptr, global);
  if (On(LOG_LEVEL_INFO))
    Log()->InfoFormat("Global:Proxy config: Access:%s, Proxy:%s, ProxyByPass:%s", global.AccessName.c_str(),
                      global.Proxy.c_str(), global.ProxyBypass.c_str());
  QueryProxy(m_internet.get(), m_proxyInfo);
  if (On(LOG_LEVEL_INFO))
    Log()->InfoFormat("MyConn:Proxy config: Access:%s, Proxy:%s, ProxyByPass:%s", m_proxyInfo.AccessName.c_str(),
                      m_proxyInfo.Proxy.c_str(), m_proxyInfo.ProxyBypass.c_str());
  return TRUE;
}

BOOL CHTTPEx::OpenWithSettings() {
  // Mode 0 is direct, 2 uses the named proxy and other values follow the system configuration.
  // Mode 2 with an empty proxy name is refused by Open.
  DWORD access = m_connectionMode == 0   ? INTERNET_OPEN_TYPE_DIRECT
                 : m_connectionMode == 2 ? INTERNET_OPEN_TYPE_PROXY
                                         : INTERNET_OPEN_TYPE_PRECONFIG;
  return Open(m_userAgent.c_str(), access, m_proxyName.c_str(), m_proxyBypassList.c_str(), 0);
}

BOOL CHTTPEx::Close() {
  if (!m_internet) return FALSE;
  // The id is saved for the log line, because the handle is gone by then.
  unsigned id = m_internet->id;
  m_internet.reset();
  if (On(LOG_LEVEL_INFO)) Log()->InfoFormat("Closing internet connection (id:%08X)...", id);
  return TRUE;
}

// Tells whether Open has succeeded without a later Close; the network is not consulted.
BOOL CHTTPEx::IsConnected() const { return m_internet ? TRUE : FALSE; }

// Describes the proxy settings in effect for a handle, or the system's when `handle` is null.
// `info` is reset first, so nothing from an earlier query remains.
BOOL CHTTPEx::QueryProxy(const CHttpInternetHandle* handle, CHTTPProxyInfo& info) {
  if (On(LOG_LEVEL_DEBUG)) Log()->DebugFormat("Querying proxy infos for h:%u...", handle ? handle->id : 0u);
  info = CHTTPProxyInfo();
  DWORD access = INTERNET_OPEN_TYPE_PRECONFIG;
  if (handle != nullptr) {
    access = handle->accessType;
    info.Proxy = handle->proxy;
    info.ProxyBypass = handle->bypass;
  }
  if (access == INTERNET_OPEN_TYPE_PRECONFIG || access == INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY) {
    // The system's configuration: the environment's proxy variables.
    std::string proxy = GetEnvVar("https_proxy");
    if (proxy.empty()) proxy = GetEnvVar("HTTPS_PROXY");
    if (proxy.empty()) proxy = GetEnvVar("http_proxy");
    std::string bypass = GetEnvVar("no_proxy");
    if (bypass.empty()) bypass = GetEnvVar("NO_PROXY");
    info.Proxy = proxy;
    info.ProxyBypass = bypass;
    // A preconfigured access is resolved to what the variables amount to: a proxy when one was
    // found, otherwise direct.
    access = proxy.empty() ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PROXY;
  }
  info.AccessType = access;
  info.AccessName = access == INTERNET_OPEN_TYPE_PRECONFIG ? "Preconfig"
                    : access == INTERNET_OPEN_TYPE_DIRECT  ? "Direct"
                    : access == INTERNET_OPEN_TYPE_PROXY   ? "Proxy"
                                                           : "Unknown";
  if (On(LOG_LEVEL_DEBUG))
    Log()->DebugFormat("QueryProxy: Access:%s - Proxy:%s - ByPass:%s", info.AccessName.c_str(), info.Proxy.c_str(),
                       info.ProxyBypass.c_str());
  return TRUE;
}

// Returns the bits as they were before the change, so a caller can restore them: with options 5,
// clearing 1 leaves 4 and returns 5.
DWORD CHTTPEx::ClearOptions(DWORD bits) {
  DWORD previous = m_options;
  m_options &= ~bits;
  return previous;
}

// Zero or a negative value keeps the current setting, so one timeout can be changed without
// knowing the others.
void CHTTPEx::SetTimeouts(int connectMs, int stallMs, int totalMs) {
  if (connectMs > 0) m_connectTimeoutMs = connectMs;
  if (stallMs > 0) m_stallTimeoutMs = stallMs;
  if (totalMs > 0) m_totalTimeoutMs = totalMs;
}

// Takes effect at the next HttpGet; an empty user name means no proxy credentials are sent.
void CHTTPEx::SetRequestProxyCredentials(const std::string& user, const std::string& password) {
  m_requestProxyUser = user;
  m_requestProxyPassword = password;
}

// Encodes unsafe bytes one at a time, so "/a b" becomes "/a%20b", or copies the text as it is with
// ICU_NO_ENCODE. A null URL counts as empty.
std::string CHTTPEx::CanonicalizeUrl(const char* url, DWORD flags) {
  std::string in = url ? url : "";
  std::string out;
  if (flags & ICU_NO_ENCODE) {
    out = in;
  } else {
    for (unsigned char c : in) {
      if (IsUnsafeUrlByte(c))
        out += StrFormat("%%%02X", c);
      else
        out.push_back(static_cast<char>(c));
    }
  }
  // The result is a message, not a URL. It has no scheme, so HttpGet's URL split refuses it.
  if (out.size() >= kCanonicalUrlSize) return "Unable to convert URL (canonicalize).";
  if (On(LOG_LEVEL_DEBUG))
    Log()->DebugFormat("Canonicalization %u-->%u byte(s).", static_cast<unsigned>(in.size()),
                       static_cast<unsigned>(out.size()));
  return out;
}

std::string CHTTPEx::GetAccessTypeName(DWORD accessType) {
  switch (accessType) {
    case INTERNET_OPEN_TYPE_PRECONFIG: return "TypePreconfig";
    case INTERNET_OPEN_TYPE_DIRECT: return "TypeDirect";
    case INTERNET_OPEN_TYPE_PROXY: return "TypeProxy";
    case INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY: return "TypePreconfigWithNoAutoProxy";
    default: return StrFormatBounded(50, "[UnknownProxyAccessType %u]", accessType);
  }
}

// Joins the names of known bits with commas, for example "FlagAsync,FlagOffLine"; other bits leave
// no trace in the text.
std::string CHTTPEx::GetOpenFlagsText(DWORD flags) {
  std::string text;
  auto add = [&text](const char* name) {
    if (!text.empty()) text += ",";
    text += name;
  };
  if (flags & INTERNET_FLAG_ASYNC) add("FlagAsync");
  if (flags & INTERNET_FLAG_FROM_CACHE) add("FlagFromCache");
  if (flags & INTERNET_FLAG_OFFLINE) add("FlagOffLine");
  return text;
}

// Works in a fixed order: split the URL, create the handles, build headers and options, run the
// transfer, then parse the reply. It blocks until the whole body is in memory. connectFlags and
// context are accepted but have no effect.
BOOL CHTTPEx::HttpGet(CRequest& request, const char* verb, const char* url, const char* headers, DWORD headerLength,
                      const void* body, DWORD bodyLength, DWORD connectFlags, DWORD requestFlags, std::uint64_t context,
                      DWORD securityFlags) {
  (void)connectFlags;
  (void)context;
  const char* method = verb && *verb ? verb : "GET";
  const char* given = url ? url : "";
  if (On(LOG_LEVEL_INFO)) Log()->InfoFormat("HTTP '%s' on '%s'...", method, given);
  if (!m_internet) return Fail(StrFormat("Unable to explode URL '%s' (%s)", given, SystemErrorText(6).c_str()));
  std::string canonical = CanonicalizeUrl(given, 0);
  if (On(LOG_LEVEL_DEBUG)) Log()->DebugFormat("  Canonicalized url: '%s'...", canonical.c_str());

  // Split the URL.
  std::string scheme, host, path;
  unsigned port = 0;
  {
    CURLU* parts = curl_url();
    // Without flags libcurl does not guess a scheme, so "host/path" is refused here.
    bool ok = parts != nullptr && curl_url_set(parts, CURLUPART_URL, canonical.c_str(), 0) == CURLUE_OK;
    DWORD code = kErrInvalidUrl;
    char* value = nullptr;
    // Each successful curl_url_get allocates its string, so it is copied and released with
    // curl_free right away.
    if (ok && curl_url_get(parts, CURLUPART_SCHEME, &value, 0) == CURLUE_OK) {
      scheme = value;
      curl_free(value);
      if (strcasecmp(scheme.c_str(), "http") != 0 && strcasecmp(scheme.c_str(), "https") != 0) {
        ok = false;
        code = kErrUnrecognizedScheme;
      }
    } else {
      ok = false;
    }
    if (ok && curl_url_get(parts, CURLUPART_HOST, &value, 0) == CURLUE_OK) {
      host = value;
      curl_free(value);
    } else {
      ok = false;
    }
    if (ok && curl_url_get(parts, CURLUPART_PORT, &value, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      port = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
      curl_free(value);
    }
    if (ok && curl_url_get(parts, CURLUPART_PATH, &value, 0) == CURLUE_OK) {
      path = value;
      curl_free(value);
    }
    // The query is joined back on, so "/a?x=1" is shown whole. `path` serves the length check and
    // messages only; the transfer itself uses `canonical`.
    if (ok && curl_url_get(parts, CURLUPART_QUERY, &value, 0) == CURLUE_OK) {
      path += "?";
      path += value;
      curl_free(value);
    }
    if (parts) curl_url_cleanup(parts);
    if (!ok || host.empty() || host.size() >= 1024 || path.size() >= 4096)
      return Fail(StrFormat("Unable to explode URL '%s' (%s)", canonical.c_str(), SystemErrorText(code).c_str()));
  }
  bool secure = strcasecmp(scheme.c_str(), "https") == 0;
  if (On(LOG_LEVEL_DEBUG)) {
    Log()->DebugFormat("ServerName: %s, Port: %u", host.c_str(), port);
    Log()->DebugFormat("URLPath: %s", path.c_str());
    Log()->DebugFormat("Opening connection to '%s'...", host.c_str());
  }
  request.ConnectHandle = std::make_unique<CHttpConnectHandle>();
  request.ConnectHandle->id = NextHandleId();
  request.ConnectHandle->scheme = scheme;
  request.ConnectHandle->host = host;
  request.ConnectHandle->port = port;

  // Flags set on the object replace the caller's entirely; the two are not combined.
  DWORD flags = m_requestFlags != 0 ? m_requestFlags : requestFlags;
  if (secure) flags |= INTERNET_FLAG_SECURE;
  if (On(LOG_LEVEL_DEBUG)) Log()->DebugFormat("Opening request to '%s' (RequestFlags:%08X)...", path.c_str(), flags);
  // The hooks see different states: here the connect handle is new but this call's request handle
  // does not exist yet, while OnAfterOpenRequest finds it with an id and nothing sent.
  OnBeforeOpenRequest(request);
  request.RequestHandle = std::make_unique<CHttpRequestHandle>();
  request.RequestHandle->id = NextHandleId();
  OnAfterOpenRequest(request);
  CHttpRequestHandle& handle = *request.RequestHandle;

  CurlEasy easy;
  if (easy.handle == nullptr)
    return Fail(StrFormat("HTTPOpenRequest error on '%s' : %s", path.c_str(), SystemErrorText(kErrInternal).c_str()));
  CURL* c = easy.handle;

  // The caller's header lines; a line that would split into two is refused.
  std::string headerText;
  // A length of -1 marks a NUL-terminated string; any other length is taken literally, so the text
  // may hold NUL bytes, which the check below refuses.
  if (headers) headerText.assign(headers, headerLength == static_cast<DWORD>(-1) ? std::strlen(headers) : headerLength);
  bool hasContentType = false;
  size_t start = 0;
  // Accepts both "\r\n" and "\n" as line ends and skips blank lines: "A: 1\r\n\r\nB: 2" gives two
  // headers.
  while (start < headerText.size()) {
    size_t end = headerText.find('\n', start);
    if (end == std::string::npos) end = headerText.size();
    std::string line = headerText.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line.empty()) continue;
    if (line.find('\r') != std::string::npos || line.find('\0') != std::string::npos ||
        line.find(':') == std::string::npos)
      return Fail(StrFormat("HTTPSendRequest error to '%s' (ProxyAccess:%s-%s) : %s", given,
                            m_proxyInfo.AccessName.c_str(), m_proxyInfo.Proxy.c_str(),
                            SystemErrorText(kErrInvalidHeader).c_str()));
    if (strncasecmp(line.c_str(), "Content-Type:", 13) == 0) hasContentType = true;
    easy.headers = curl_slist_append(easy.headers, line.c_str());
  }
  // A name without a value removes the header libcurl would add by itself. Without "Expect:" a
  // large body is sent at once instead of waiting for an interim 100 reply.
  easy.headers = curl_slist_append(easy.headers, "Expect:");
  const char* bodyBytes = static_cast<const char*>(body);
  size_t bodySize = 0;
  if (bodyBytes) bodySize = bodyLength == static_cast<DWORD>(-1) ? std::strlen(bodyBytes) : bodyLength;
  // Keeps libcurl from labelling a POST body as form data when the caller named no type.
  if (!hasContentType) easy.headers = curl_slist_append(easy.headers, "Content-Type:");

  // Proxy credentials.
  if (!m_requestProxyUser.empty()) {
    if (On(LOG_LEVEL_INFO)) Log()->Info("Setting proxy authentication informations for request...");
    curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, m_requestProxyUser.c_str());
    curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, m_requestProxyPassword.c_str());
    // Lets libcurl choose among the methods the proxy offers, which can cost an extra round trip.
    curl_easy_setopt(c, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
  }

  // Certificate checks.
  bool ignoreCa = (securityFlags & SECURITY_FLAG_IGNORE_UNKNOWN_CA) != 0;
  // The name check can be switched off through either flag word, the authority check only through
  // securityFlags.
  bool ignoreName = ((securityFlags & SECURITY_FLAG_IGNORE_CERT_CN_INVALID) != 0) ||
                    ((flags & INTERNET_FLAG_IGNORE_CERT_CN_INVALID) != 0);
  if (secure && (ignoreCa || ignoreName))
    Log()->WarnFormat(
        "Certificate checks are off for '%s' (SecurityFlags:%08X, RequestFlags:%08X): the server is "
        "not authenticated",
        host.c_str(), securityFlags, flags);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, ignoreCa ? 0L : 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, ignoreCa || ignoreName ? 0L : 2L);
  if (!m_caFile.empty()) {
    curl_easy_setopt(c, CURLOPT_CAINFO, m_caFile.c_str());
    // Clears the default certificate directory, so that its authorities are not accepted alongside
    // those in the given file.
    curl_easy_setopt(c, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  // What the certificate check finds, so that a refusal is reported for its
  // reason (unknown authority, date, host name).
  CertificateCheck certificateCheck;
  curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
  // The record is a local variable: it outlives the transfer below, which is when libcurl hands it
  // to OnSslContext.
  curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &certificateCheck);

  if (On(LOG_LEVEL_TRACE)) {
    std::string shown = HideSecretHeaders(headerText);
    Log()->Dump(LOG_LEVEL_TRACE, "Headers", shown.data(), static_cast<unsigned>(shown.size()));
    if (bodySize > 0) {
      shown = HideSecretsInJsonText(std::string_view(bodyBytes, bodySize));
      Log()->Dump(LOG_LEVEL_TRACE, "FormDatas", shown.data(), static_cast<unsigned>(shown.size()));
    }
  }
  // Receive limit and timeouts are read after this hook, so a change it makes to them still
  // counts. Headers, proxy credentials and certificate settings have been applied already.
  OnBeforeSendRequest(request);
  if (On(LOG_LEVEL_DEBUG)) Log()->DebugFormat("Sending request to '%s'...", given);

  // Zeroed so that an empty first byte shows libcurl wrote no detail; the generic text for the
  // code is logged then.
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_URL, canonical.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Stops libcurl from using signals for its timeouts, which would be unsafe in a process with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(c, CURLOPT_USERAGENT, m_internet->userAgent.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, easy.headers);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &handle);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &handle);
  // libcurl calls the progress function only when this is 0. A nonzero return from it aborts the
  // transfer, which is reported as 12017.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &CHTTPEx::TransferProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
  handle.paceBytesPerMs = m_receiveLimit;
  // With a limit, elapsed time counts from m_transferStart, not from this request.
  handle.paceStart = m_receiveLimit > 0 ? m_transferStart : std::chrono::steady_clock::now();
  // Smaller portions per OnBody call keep the bursts between two pacing waits short.
  if (m_receiveLimit > 0) curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 16384L);
  // Otherwise a proxy's reply to CONNECT would also pass through OnHeader and be recorded as if it
  // were a server's reply.
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_connectTimeoutMs));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(m_totalTimeoutMs));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // The transfer fails when it stays below one byte per second for this long. libcurl takes whole
  // seconds: 2500 ms becomes 2, and anything under 1000 becomes 1, because 0 would switch the
  // check off.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_stallTimeoutMs < 1000 ? 1 : m_stallTimeoutMs / 1000));
  // Redirects as the Internet client follows them.
  if (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) {
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  } else {
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 20L);
    // Redirects stay on the scheme of the first URL unless a flag opens the other one: an https
    // request with INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP gets "https,http".
    std::string allowed = secure ? "https" : "http";
    if (secure && (flags & INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP)) allowed += ",http";
    if (!secure && (flags & INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS)) allowed += ",https";
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, allowed.c_str());
  }
  // Proxy of the internet handle.
  if (m_internet->accessType == INTERNET_OPEN_TYPE_DIRECT) {
    // An empty string turns proxies off even if the environment names one. With the preconfigured
    // types neither branch runs, and libcurl reads the environment itself.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
  } else if (m_internet->accessType == INTERNET_OPEN_TYPE_PROXY) {
    curl_easy_setopt(c, CURLOPT_PROXY, m_internet->proxy.c_str());
    std::string noProxy = NoProxyList(m_internet->bypass);
    if (!noProxy.empty()) curl_easy_setopt(c, CURLOPT_NOPROXY, noProxy.c_str());
  }
  // The verb and the body.
  std::string upper = method;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // libcurl must know that no body follows a HEAD reply; sent merely as a custom verb, it would
  // wait for the announced length.
  if (upper == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (upper == "GET" && bodySize == 0) {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    // The verb goes out as the caller spelled it; the upper-case copy only selects the branch. A
    // GET that has a body also comes through here.
    if (upper != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method);
    if (bodySize > 0 || upper == "POST" || upper == "PUT") {
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodySize));
      // libcurl keeps the pointer without copying, so the caller's body must stay valid until the
      // transfer ends. An empty body is passed as "" because a null pointer would make libcurl ask
      // a read callback for data.
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, bodySize > 0 ? bodyBytes : "");
    }
  }

  CURLcode result = curl_easy_perform(c);
  long status = -1;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  handle.transferStatus = status;
  // Opens the request for Query and InternetReadFile. An HTTP error status such as 404 still
  // counts as sent; only a failed transfer does not.
  handle.sent = result == CURLE_OK;
  if (result != CURLE_OK) {
    DWORD code = WinInetErrorOf(result, c, certificateCheck);
    Log()->ErrorFormat("HTTP transfer to '%s' failed: %s", host.c_str(),
                       errorBuffer[0] ? errorBuffer : curl_easy_strerror(result));
    std::string reason = SystemErrorText(code);
    // The proxy's own refusal of the tunnel says what it refused.
    long proxyStatus = 0;
    // This is the proxy's status for the tunnel, kept apart from the server's; it stays 0 when no
    // CONNECT reply arrived.
    curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
    if (proxyStatus == 407)
      reason = ProxyAccountRefusalText(!m_requestProxyUser.empty(), "407 Proxy Authentication Required");
    return Fail(StrFormat("HTTPSendRequest error to '%s' (ProxyAccess:%s-%s) : %s", given,
                          m_proxyInfo.AccessName.c_str(), m_proxyInfo.Proxy.c_str(), reason.c_str()));
  }
  OnAfterSendRequest(request);
  request.Reply.Query(&handle);
  // Option bit 1 accepts any status. Without it a reply outside 200 to 299 returns FALSE, yet the
  // parsed reply and the buffered body remain in `request` for the caller to inspect.
  if ((m_options & 1) != 0 || request.Reply.IsSuccess()) {
    if (On(LOG_LEVEL_INFO))
      Log()->InfoFormat("Url opened (connect:%08X, openrequest:%08X).", request.ConnectHandle->id, handle.id);
    return TRUE;
  }
  return Fail(StrFormat("HttpGet: Header status: %s", request.Reply.StatusLine.c_str()));
}

// Fetches a page into the caller's buffer and counts the bytes in bytesRead; no NUL is appended. A
// status outside 2xx fails unless option bit 1 is set.
BOOL CHTTPEx::ReadPage(const char* url, void* buffer, DWORD bufferSize, DWORD& bytesRead) {
  CRequest request;
  bytesRead = 0;
  if (!HttpGet(request, "GET", url, nullptr, 0, nullptr, 0, 0,
               INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_HYPERLINK |
                   INTERNET_FLAG_NEED_FILE,
               0, 0))
    return FALSE;
  auto* bytes = static_cast<char*>(buffer);
  for (;;) {
    DWORD n = 0;
    if (!InternetReadFile(request, bytes + bytesRead, bufferSize - bytesRead, &n))
      return Fail(StrFormat("ReadPage: Unable to read internet stream : %s", GetLastErrorText()));
    // Zero bytes means the body is used up or the buffer is full, since the size asked for has
    // then shrunk to 0.
    if (n == 0) break;
    if (On(LOG_LEVEL_DEBUG)) Log()->DebugFormat("ReadPage reads %u byte(s)", n);
    bytesRead += n;
  }
  if (On(LOG_LEVEL_TRACE)) {
    // The view covers exactly the bytes read, as the buffer has no terminator, and masking is done
    // on a copy, so the caller's data stays unchanged.
    std::string shown = HideSecretsInJsonText(std::string_view(bytes, bytesRead));
    Log()->Dump(LOG_LEVEL_TRACE, "ReadPage:HtmlStream", shown.data(), static_cast<unsigned>(shown.size()));
  }
  return TRUE;
}
