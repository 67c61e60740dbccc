// CSockHTTPServer: the network library's small HTTP server socket, and its
// message parser. The parser turns one HTTP message held in the request
// record's buffer into a start line (a request line, or a reply's status
// line with no change of rules), the known header values, a table of every
// header and the offset and length of the body. The client of the Windows
// terminal agent uses only this parsing half: it switches to line-feed line
// ends, copies each reply into the record (SetText) and calls ParseRequest.
//
// The parser never reads past the text: it stops at the first NUL of the
// buffer or at the buffer's end, whichever comes first.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/httpex.h"
#include "net/sock.h"
#include "platform/wintypes.h"

enum : int {
  HTTP_VERB_GET = 0,
  HTTP_VERB_POST = 1,
  HTTP_VERB_HEAD = 2,
  HTTP_VERB_PUT = 3,
  HTTP_VERB_LINK = 4,
  HTTP_VERB_DELETE = 5,
  HTTP_VERB_UNLINK = 6,
  HTTP_VERB_UNKNOWN = 7,
};

inline constexpr DWORD kHttpDefaultBufferSize = 65536;

// The parsed message. Fields are not cleared between two parses: a second
// parse overwrites what its text sets and keeps the rest.
struct CHTTPRequestInfo {
  std::string Request;  // the whole first line
  std::string Verb;     // its first word, as received
  int VerbCode = HTTP_VERB_GET;
  std::string RawURL;    // second word, as received
  std::string URL;       // second word decoded, cut before the first '?'
  std::string Extra;     // decoded text after the first '?'
  std::string RawExtra;  // text after the first '?' of RawURL, not decoded
  std::string UserAgent;
  std::string Accept;
  std::string Host;
  std::string ContentType;
  DWORD ContentLength = 0;
  int KeepAlive = 0;
  DWORD HttpVersion = 0;  // major << 16 | minor; 9 for a request line without version
  int HasIfModifiedSince = 0;
  SYSTEMTIME IfModifiedSince{};

  std::unique_ptr<char[]> Buffer;  // the text to parse, NUL-terminated
  DWORD BufferSize = kHttpDefaultBufferSize;
  DWORD ReceivedLength = 0;  // bytes received into Buffer (0 when a text was copied in)
  DWORD BodyOffset = 0;
  DWORD BodyLength = 0;
  const char* RawEntity = nullptr;  // first byte after the header terminator
  DWORD RawEntityLength = 0;        // received bytes from RawEntity on
  // Upper-cased header name -> value; a later header of a name replaces the earlier.
  std::map<std::string, std::string> Headers;
};

// A file of a multipart upload, saved in a private temporary file.
struct CUploadedFile {
  std::string Name;          // form field name
  std::string FileName;      // the name the client sent (never used as a path)
  std::string TempFileName;  // full path of the saved copy
  DWORD Length = 0;          // bytes saved
  std::string ContentType;   // the part's Content-Type
};

using CHTTPFormFields = std::vector<CHTTPEx::CHTTPHeader>;
using CUploadedFiles = std::vector<CUploadedFile>;

// Bounds of one request on the serving side. Header lines (the request line
// included) must end within MaxHeaderSize bytes, or the request is refused
// with 400; a declared body that cannot fit in the buffer is refused with 413
// before it is read. Each wait for bytes lasts at most the socket's I/O bound
// and the whole request at most RequestTimeoutMs; running out answers 408.
// A refused request's connection is closed.
inline constexpr DWORD kHttpDefaultMaxHeaderSize = 32768;
inline constexpr int kHttpDefaultRequestTimeoutMs = 120000;

class CSockHTTPServer : public CSock {
 public:
  CSockHTTPServer();
  virtual ~CSockHTTPServer();

  // Handles a parsed GET, POST or HEAD request; the base handles none.
  virtual BOOL ProcessRequest() { return FALSE; }
  // The value of COMPUTERNAME.
  virtual std::string GetServerName();

  void SetLFLineEnds();
  void SetCRLFLineEnds();
  // Replaces the buffer by one of `size` bytes holding an empty text.
  void SetBufferSize(DWORD size);
  // Copies `text` and a terminating NUL into the buffer, first replacing the
  // buffer by a larger one when they do not fit. ReceivedLength becomes 0.
  void SetText(std::string_view text);

  // Parses the text in the buffer into the record; always TRUE.
  BOOL ParseRequest();

  // ---- Serving one connection ----
  // Receives, parses and answers one request on the connected socket; the
  // stop flag (may be null) ends the wait between receives, and what arrived
  // is parsed and answered. Always TRUE.
  BOOL HandleConnection(const std::atomic<bool>* stop);
  void SetConnectionNumber(DWORD number) { ConnectionNumber = number; }
  // Sends the error page; returns the length of its body.
  virtual int SendError(int statusCode);
  // One send of the header followed by the body (either may be null).
  BOOL SendResponse(const char* header, const char* body);
  BOOL SendResponse(const std::string& header, const void* body, size_t bodyLength);
  void BuildResponseHeader(std::string& header, int statusCode, int contentLength, BOOL keepAlive,
                           const std::string& serverName, const char* contentType);
  void WriteAccessLog(int statusCode, int length);
  // Set by the server when it refused the request or ran out of time; the
  // connection is then closed.
  BOOL IsRefused() const { return m_refused; }

  // ---- Forms ----
  // The POST body as urlencoded or multipart form; the status code and
  // message are for the answer.
  BOOL HandleUpload(CHTTPFormFields& fields, CUploadedFiles& files, int& statusCode, std::string& message);
  BOOL ParseUrlEncodedForm(CHTTPFormFields& fields);
  BOOL ParseMultipartForm(const std::vector<std::string>& contentTypeItems, CHTTPFormFields& fields,
                          CUploadedFiles& files, int& statusCode, std::string& message);
  void ParseQueryString(CHTTPFormFields& fields);

  CHTTPRequestInfo& GetRequestInfo() { return m_requestInfo; }
  const CHTTPRequestInfo& GetRequestInfo() const { return m_requestInfo; }

  std::string TempFolder = "%TEMP%";
  std::string TempPrefix = "hsv";
  DWORD KeepAliveResponses = 0;
  DWORD ConnectionNumber = 0;
  DWORD MaxHeaderSize = kHttpDefaultMaxHeaderSize;
  int RequestTimeoutMs = kHttpDefaultRequestTimeoutMs;

 protected:
  void ParseStartLine(const std::string& line);
  void ParseHeader(const std::string& name, const std::string& value);

  void Refuse(int statusCode);
  BOOL SaveUploadedFile(const char* data, size_t length, std::string* path, std::string* error);

  BOOL m_refused = FALSE;
  std::string m_terminator = "\r\n\r\n";
  std::string m_lineEnd = "\r\n";
  CHTTPRequestInfo m_requestInfo;
};

const char* GetSockHTTPServerLoggerName();

// Splits `text` at the first `separator`: the name is everything before it,
// unchanged; the value everything after it without leading white space and,
// when `unquote`, without one leading and then one trailing double quote.
// FALSE (outputs untouched) when the text is empty or has no separator.
bool SplitHttpNameValue(std::string_view text, char separator, bool unquote, std::string* name, std::string* value);

// Percent-decoding of a URL ('+' is a blank, a '%' without two hex digits is
// kept, the result ends at its first NUL) read as UTF-8 into UTF-8 text: the
// lenient reading of the agent's URLs, where a cut or malformed sequence
// becomes U+FFFD.
std::string HttpUrlDecode(std::string_view raw);

// An HTTP date in the RFC 1123, asctime or RFC 850 form. FALSE, with *time
// untouched, when the text does not parse.
bool ParseHttpDate(std::string_view text, SYSTEMTIME* time);

// The verb's code (HTTP_VERB_*), compared without regard to case.
int HttpVerbCode(std::string_view verb);

// Percent-encoding of every byte but letters, digits and ! $ ' ( ) * + , - . _
std::string UrlEncode(std::string_view text);
// '0'..'9', 'A'..'F' for 0..15.
char HexDigitChar(int value);
// The percent and '+' rules on bytes, ending at the first NUL.
std::string HttpUrlDecodeBytes(std::string_view raw);
