// Pieces of the small HTTP server's answers: the response header under
// construction, the one-line header builders, the HTTP/1.0 status lines,
// HTTP dates, the error page body and the content type of a file extension.
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

// A response header being built; GetText closes the block with the blank
// line unless EndWithBlankLine is cleared.
struct CHTTPResponseHeader {
  std::string Text;
  BOOL EndWithBlankLine = TRUE;

  std::string GetText() const { return EndWithBlankLine ? Text + "\r\n" : Text; }
};

// Each appends one header line (CR LF ended) to `header`.
void AddStatusText(std::string& header, const char* text);
void AddStatusLine(std::string& header, int code);
void AddDateHeader(std::string& header, const SYSTEMTIME& time);
void AddExpiresHeader(std::string& header, const SYSTEMTIME& time);
void AddLastModifiedHeader(std::string& header, const SYSTEMTIME& time);
void AddLocationHeader(std::string& header, const char* url);
void AddServerHeader(std::string& header, const char* name);
void AddKeepAliveHeader(std::string& header);
void AddAllowHeader(std::string& header, BOOL withDelete);
void AddContentLengthHeader(std::string& header, int length);
void AddContentTypeHeader(std::string& header, const char* type);
void AddBasicAuthenticateHeader(std::string& header, const char* realm);
void AddNtlmAuthenticateHeader(std::string& header, const char* token);
// The text unchanged; nothing for a null text.
void AppendHeaderText(std::string& header, const char* text);

// "HTTP/1.0 <code> <reason>" of the table, "HTTP/1.0 <code>" for others.
std::string HttpStatusLine(int code);
// RFC 1123: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string FormatHttpDate(const SYSTEMTIME& time);
// "<HTML>Error <code></HTML>".
std::string FormatErrorBody(int code);
// The content type of a file extension given without its dot (case
// ignored; "tar.gz" matches the double extension): "text/plain" for an empty
// extension, "application/octet-stream" for one not in the table.
std::string GetMimeType(std::string_view extension);
// "+hhmm"/"-hhmm" of a bias in minutes (UTC = local time + bias).
std::string FormatZoneOffset(long biasMinutes);
