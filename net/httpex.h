// CHTTPEx: the network library's HTTP client, in the shape of the Internet
// client interface it was written for (internet handle, connect and request
// handles, raw status line and header block), over libcurl.
//
// One object holds one internet handle (Open) and sends requests through it;
// each request gets its own connect and request handles, kept in a request
// record (CHTTPEx::CRequest) that the caller owns. HttpGet runs the whole
// exchange: HTTP/1.1 only, redirects followed as the Internet client follows
// them (not from https to http or back unless a flag allows it, none with
// INTERNET_FLAG_NO_AUTO_REDIRECT), the reply's status line and header block
// kept raw, the body kept in the request handle for InternetReadFile.
//
// Every exchange is bounded: the connection (10 s by default), a stall without
// any byte moving (60 s) and the whole exchange (300 s); running out fails the
// request with "The operation timed out". Certificates are verified unless the
// security flags ask otherwise (which is logged as a warning); SetCAFile names
// the certificate authorities to trust in place of the system's.
//
// The process-wide last message (GetLastMessage) holds the text of the latest
// failure of any object, behind a lock; each object also keeps its own
// (GetOwnLastMessage), which callers on several threads embed. Header and
// body dumps hide credentials and session ids.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

// Access types of Open.
inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
inline constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;
inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY = 4;

// Open flags.
inline constexpr DWORD INTERNET_FLAG_ASYNC = 0x10000000;
inline constexpr DWORD INTERNET_FLAG_FROM_CACHE = 0x01000000;
inline constexpr DWORD INTERNET_FLAG_OFFLINE = 0x01000000;

// Request flags.
inline constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
inline constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;
inline constexpr DWORD INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;
inline constexpr DWORD INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000;
inline constexpr DWORD INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP = 0x00008000;
inline constexpr DWORD INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS = 0x00004000;
inline constexpr DWORD INTERNET_FLAG_IGNORE_CERT_DATE_INVALID = 0x00002000;
inline constexpr DWORD INTERNET_FLAG_IGNORE_CERT_CN_INVALID = 0x00001000;
inline constexpr DWORD INTERNET_FLAG_RESYNCHRONIZE = 0x00000800;
inline constexpr DWORD INTERNET_FLAG_HYPERLINK = 0x00000400;
inline constexpr DWORD INTERNET_FLAG_NEED_FILE = 0x00000010;

// Security flags.
inline constexpr DWORD SECURITY_FLAG_IGNORE_REVOCATION = 0x00000080;
inline constexpr DWORD SECURITY_FLAG_IGNORE_UNKNOWN_CA = 0x00000100;
inline constexpr DWORD SECURITY_FLAG_IGNORE_CERT_CN_INVALID = 0x00001000;
inline constexpr DWORD SECURITY_FLAG_IGNORE_CERT_DATE_INVALID = 0x00002000;

// Canonicalisation flag: leave unsafe characters as they are.
inline constexpr DWORD ICU_NO_ENCODE = 0x20000000;

// Default bounds of an exchange, in milliseconds.
inline constexpr int kHttpDefaultConnectTimeoutMs = 10000;
inline constexpr int kHttpDefaultStallTimeoutMs = 60000;
inline constexpr int kHttpDefaultTotalTimeoutMs = 300000;

// The opaque handles behind the internet, connect and request handles.
struct CHttpInternetHandle;
struct CHttpConnectHandle;
struct CHttpRequestHandle;

struct CHTTPProxyInfo {
  std::string Proxy;
  std::string ProxyBypass;
  std::string AccessName;
  DWORD AccessType = INTERNET_OPEN_TYPE_DIRECT;
};

class CHTTPEx {
 public:
  struct CHTTPHeader {
    std::string Name;
    std::string Value;
  };

  // The reply's status line and headers, as the raw header block gives them.
  class CHTTPHeaders {
   public:
    CHTTPHeaders() = default;
    // Runs Query on the request handle.
    explicit CHTTPHeaders(const CHttpRequestHandle* request);
    CHTTPHeaders(const CHTTPHeaders& other) { *this = other; }
    CHTTPHeaders& operator=(const CHTTPHeaders& other);

    // Reads the final reply's raw header block (at most 16384 bytes) and the
    // status code of the transfer. FALSE with StatusLine "[HttpQueryInfoError]"
    // when there is none or it is larger.
    BOOL Query(const CHttpRequestHandle* request);
    // A block of NUL-terminated strings ended by an empty one: the status
    // line first, then "Name: value" lines; appended to the list.
    void Parse(const char* block, size_t size);
    void Parse(const std::string& block) { Parse(block.data(), block.size()); }

    // The second word of the status line when it has at least three; a line
    // without reason phrase gives the code the transfer saw; else -1.
    int GetStatusCode() const;
    BOOL IsSuccess() const;
    // The first header of that name, compared without regard to case.
    BOOL GetHeader(const char* name, std::string& value) const;
    std::string GetHeader(const char* name) const;
    // An index outside the list gives the empty text.
    std::string GetName(int index) const;
    std::string GetValue(int index) const;
    int GetCount() const { return static_cast<int>(Headers.size()); }

    std::string StatusLine = "[NotInitialized]";
    std::vector<CHTTPHeader> Headers;
    // The status code the transfer reported (-1 when unknown).
    int TransferStatus = -1;
  };

  // The caller's record of one request: its handles and the reply headers.
  class CRequest {
   public:
    CRequest();
    ~CRequest();
    CRequest(const CRequest&) = delete;
    CRequest& operator=(const CRequest&) = delete;

    std::unique_ptr<CHttpConnectHandle> ConnectHandle;
    std::unique_ptr<CHttpRequestHandle> RequestHandle;
    CHTTPHeaders Reply;
  };

  CHTTPEx();
  virtual ~CHTTPEx();
  CHTTPEx(const CHTTPEx&) = delete;
  CHTTPEx& operator=(const CHTTPEx&) = delete;

  BOOL Open(const char* userAgent, DWORD accessType, const char* proxy, const char* bypass, DWORD flags);
  BOOL OpenWithSettings();
  BOOL Close();
  BOOL IsConnected() const;
  // Null handle: the process-wide proxy configuration (the environment's
  // https_proxy/http_proxy and no_proxy); else the handle's own.
  BOOL QueryProxy(const CHttpInternetHandle* handle, CHTTPProxyInfo& info);

  // Sends any verb. headerLength and bodyLength may be (DWORD)-1 for a
  // zero-terminated text. FALSE with the last message set on failure.
  BOOL HttpGet(CRequest& request, const char* verb, const char* url, const char* headers, DWORD headerLength,
               const void* body, DWORD bodyLength, DWORD connectFlags, DWORD requestFlags, std::uint64_t context,
               DWORD securityFlags);

  // Transfers: the page into a buffer (cut at its size).
  BOOL ReadPage(const char* url, void* buffer, DWORD bufferSize, DWORD& bytesRead);
  // Saves the reply in `folder` under the name of its Content-Disposition
  // header, which must be a bare name (enclosing quotes removed); any other
  // is refused. The bytes go to a new private file beside it (never through
  // a link), renamed over the name only once complete: a failed or cancelled
  // download leaves an older file of that name as it was. The path comes
  // back in `path`. BandwidthLimit (bytes per millisecond, "KB/s"; 0 none)
  // holds on the wire; ProgressCallback is called as bytes arrive.
  BOOL DownloadFile(const char* url, const char* folder, std::string& path);
  // Posts the file as the multipart form field `fieldName`; TRUE when the
  // server answered with a 2xx status and a body.
  BOOL UploadFile(const char* url, const char* path, const char* fieldName);
  // Sends a GET with the header text; the request (its reply ready for
  // InternetReadFile) when the status is 2xx, else null.
  std::unique_ptr<CRequest> OpenUrl(const char* url, const char* headers, DWORD headerLength, DWORD flags,
                                    std::uint64_t context);
  // The file name of a Content-Disposition header ("filename=..."; quotes
  // are kept).
  static BOOL GetFileNameFromHeaders(const CHTTPHeaders& headers, std::string& name);

  // Transfer progress of the running download.
  DWORD BandwidthLimit = 0;
  std::atomic<std::uint64_t> BytesTransferred{0};
  std::atomic<std::uint64_t> ElapsedMs{0};
  std::function<void(CHTTPEx& http, void* context)> ProgressCallback;
  void* ProgressContext = nullptr;
  // Called by the transfer as bytes move; FALSE asks it to stop.
  static int TransferProgress(void* self, std::int64_t downloadTotal, std::int64_t downloadNow,
                              std::int64_t uploadTotal, std::int64_t uploadNow);

  void SetOptions(DWORD bits) { m_options |= bits; }
  DWORD ClearOptions(DWORD bits);
  DWORD GetOptions() const { return m_options; }
  // Stops the running and every later exchange of the object (never undone).
  void Cancel() { m_cancelled.store(true); }
  // Also stops them once `flag` (which outlives the object's exchanges, or
  // null for none) is set, from any thread.
  void StopWhen(const std::atomic<bool>* flag) { m_stopWhen = flag; }

  // Bounds in milliseconds; 0 or less keeps the current value.
  void SetTimeouts(int connectMs, int stallMs, int totalMs);
  // Certificate authorities to trust (PEM file) in place of the system's;
  // empty for the system's.
  void SetCAFile(const std::string& path) { m_caFile = path; }
  // Proxy credentials set on each request when the user is not empty.
  void SetRequestProxyCredentials(const std::string& user, const std::string& password);

  std::string CanonicalizeUrl(const char* url, DWORD flags);

  static std::string GetAccessTypeName(DWORD accessType);
  static std::string GetOpenFlagsText(DWORD flags);
  // The text of the latest failure of any object.
  static std::string GetLastMessage();
  // The text of this object's latest failure.
  std::string GetOwnLastMessage() const { return m_lastMessage; }

  const CHTTPProxyInfo& GetProxyInfo() const { return m_proxyInfo; }
  CHttpInternetHandle* GetInternetHandle() const { return m_internet.get(); }

 protected:
  virtual BOOL OnBeforeOpenRequest(CRequest&) { return TRUE; }
  virtual BOOL OnAfterOpenRequest(CRequest&) { return TRUE; }
  virtual BOOL OnBeforeSendRequest(CRequest&) { return TRUE; }
  virtual BOOL OnAfterSendRequest(CRequest&) { return TRUE; }

 private:
  BOOL Fail(const std::string& text);

  std::unique_ptr<CHttpInternetHandle> m_internet;
  CHTTPProxyInfo m_proxyInfo;
  DWORD m_connectionMode = 1;
  std::string m_userAgent = "TrevaloHttpAgent/1.0";
  std::string m_proxyName;
  std::string m_proxyBypassList;
  std::string m_requestProxyUser;
  std::string m_requestProxyPassword;
  DWORD m_options = 0;
  DWORD m_requestFlags = 0;
  std::atomic<bool> m_cancelled{false};
  const std::atomic<bool>* m_stopWhen = nullptr;
  int m_connectTimeoutMs = kHttpDefaultConnectTimeoutMs;
  int m_stallTimeoutMs = kHttpDefaultStallTimeoutMs;
  int m_totalTimeoutMs = kHttpDefaultTotalTimeoutMs;
  std::string m_caFile;
  std::string m_lastMessage;
  // Receive rate limit of the next exchanges in bytes per millisecond since
  // m_transferStart (0 none).
  std::uint64_t m_receiveLimit = 0;
  bool m_reportProgress = false;
  std::chrono::steady_clock::time_point m_transferStart;
};

// The body of a multipart/form-data request under construction.
class CFormDataBuffer {
 public:
  // The file's part: delimiter, Content-Disposition with the field name and
  // the file's name, Content-Type application/octet-stream, the bytes.
  // FALSE (buffer unchanged) when the file cannot be read.
  BOOL AppendFile(const char* fieldName, const char* path);
  void AppendField(const char* name, const char* value);
  BOOL AppendFileContent(const char* path);
  void AppendClosingBoundary();

  const char* GetData() const { return Data.c_str(); }
  DWORD GetLength() const { return static_cast<DWORD>(Data.size()); }

  // The bytes; a NUL always follows them (std::string's own).
  std::string Data;
};

// The fixed boundary of the multipart bodies and the request header naming it.
extern const char* const kFormDataBoundary;
std::string FormDataContentTypeHeader();

// The text of an Internet client status notification, and in `detail` what
// its information says.
std::string GetInternetStatusText(DWORD status, const void* information, DWORD informationLength, std::string* detail);
// ISO 8859-1 text to UTF-8.
BOOL Latin1ToUtf8(std::string_view text, std::string& out);
// Whether `name` can be used as a file name inside a folder: not empty, not
// "." or "..", no '/', '\\', NUL or drive prefix.
bool IsBareHttpFileName(std::string_view name);

// Reads the next bytes of the reply body of a sent request; TRUE with 0 bytes
// at the end. FALSE (last error 12018) for a request that was not sent.
BOOL InternetReadFile(CHTTPEx::CRequest& request, void* buffer, DWORD size, DWORD* bytesRead);
// How many bytes of the reply body of a sent request are left to read (all
// of them arrived with the reply). FALSE (last error 12018) for a request
// that was not sent.
BOOL InternetQueryDataAvailable(CHTTPEx::CRequest& request, DWORD* bytesAvailable);
