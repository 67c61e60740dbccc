/*
 * Builds the text pieces of an HTTP/1.0 answer as plain strings. The Add functions append one CR
 * LF ended line each to a header string owned by the caller, so lines come out in call order and a
 * status line has to be added first. None of them writes the blank line that ends the block.
 * Status lines and content types come from constant tables searched from the top, with a fallback
 * for values not listed. The three date headers share one formatter, and no state is kept between
 * calls.
 */
#include "net/httpresponse.h"

#include <cstdlib>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"

namespace {

struct StatusRow {
  int code;
  const char* line;
};

// Each line is stored complete with its CR LF, so HttpStatusLine can return a row as it stands. A
// new row needs the same ending, or the next header would run into the status line.
constexpr StatusRow kStatusLines[] = {
    {200, "HTTP/1.0 200 OK\r\n"},
    {201, "HTTP/1.0 201 Created\r\n"},
    {202, "HTTP/1.0 202 Accepted\r\n"},
    {204, "HTTP/1.0 204 No Content\r\n"},
    {300, "HTTP/1.0 300 Multiple Choices\r\n"},
    {301, "HTTP/1.0 301 Moved Permanently\r\n"},
    {302, "HTTP/1.0 302 Moved Temporarily\r\n"},
    {304, "HTTP/1.0 304 Not Modified\r\n"},
    {400, "HTTP/1.0 400 Bad Request\r\n"},
    {401, "HTTP/1.0 401 Unauthorized\r\n"},
    {403, "HTTP/1.0 403 Forbidden\r\n"},
    {404, "HTTP/1.0 404 Not Found\r\n"},
    {500, "HTTP/1.0 500 Internal Server Error\r\n"},
    {501, "HTTP/1.0 501 Not Implemented\r\n"},
    {502, "HTTP/1.0 502 Bad Gateway\r\n"},
    {503, "HTTP/1.0 503 Service Unavailable\r\n"},
};

struct MimeRow {
  const char* extension;
  const char* type;
};

// Extensions are stored without a dot and compared whole, ignoring case, so row order does not
// matter while they are unique. "TAR.GZ" matches only if the caller passes both parts; "gz" alone
// finds the "GZ" row.
constexpr MimeRow kMimeTypes[] = {
    {"AU", "audio/basic"},
    {"BIN", "application/octet-stream"},
    {"BMP", "image/bmp"},
    {"DOC", "application/msword"},
    {"CSS", "text/css"},
    {"EPS", "application/postscript"},
    {"EXE", "application/octet-stream"},
    {"GIF", "image/gif"},
    {"HLP", "application/winhelp"},
    {"HTM", "text/html"},
    {"HTML", "text/html"},
    {"JPG", "image/jpeg"},
    {"JS", "application/x-javascript"},
    {"MDB", "application/x-msaccess"},
    {"MID", "audio/midi"},
    {"MIDI", "audio/midi"},
    {"MOV", "video/quicktime"},
    {"MP3", "audio/x-mpeg"},
    {"MPE", "video/mpeg"},
    {"MPEG", "video/mpeg"},
    {"MPG", "video/mpeg"},
    {"PDF", "application/pdf"},
    {"POT", "application/vnd.ms-powerpoint"},
    {"PPS", "application/vnd.ms-powerpoint"},
    {"PPT", "application/vnd.ms-powerpoint"},
    {"PS", "application/postscript"},
    {"PUB", "application/x-mspublisher"},
    {"QT", "video/quicktime"},
    {"RA", "audio/x-pn-realaudio"},
    {"RAM", "audio/x-pn-realaudio"},
    {"RPM", "audio/x-pn-realaudio"},
    {"RTF", "application/rtf"},
    {"SND", "audio/basic"},
    {"TAR", "application/x-tar"},
    {"TEX", "application/x-tex"},
    {"TIF", "image/tiff"},
    {"TIFF", "image/tiff"},
    {"TXT", "text/plain"},
    {"TTF", "application/x-font-ttf"},
    {"WAV", "audio/x-wave"},
    {"WI", "image/wavelet"},
    {"WMF", "application/x-msmetafile"},
    {"WRI", "application/x-mswrite"},
    {"XLS", "application/vnd.ms-excel"},
    {"ZIP", "application/zip"},
    {"TAR.GZ", "application/x-zip"},
    {"TGZ", "application/x-zip"},
    {"GZ", "application/x-zip"},
};

// Both arrays are indexed from SYSTEMTIME: wDayOfWeek counts from 0 for Sunday, wMonth from 1 for
// January.
const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string HttpStatusLine(int code) {
  for (const StatusRow& row : kStatusLines) {
    if (row.code == code) return row.line;
  }
  // A code outside the table still gives a complete line, without a reason phrase: 418 becomes
  // "HTTP/1.0 418" and CR LF.
  return StrFormat("HTTP/1.0 %d\r\n", code);
}

void AddStatusText(std::string& header, const char* text) { header += StrFormat("HTTP/1.0 %s\r\n", text ? text : ""); }
void AddStatusLine(std::string& header, int code) { header += HttpStatusLine(code); }
void AddDateHeader(std::string& header, const SYSTEMTIME& time) { header += "Date: " + FormatHttpDate(time) + "\r\n"; }
void AddExpiresHeader(std::string& header, const SYSTEMTIME& time) {
  header += "Expires: " + FormatHttpDate(time) + "\r\n";
}
void AddLastModifiedHeader(std::string& header, const SYSTEMTIME& time) {
  header += "Last-Modified: " + FormatHttpDate(time) + "\r\n";
}
void AddLocationHeader(std::string& header, const char* url) {
  header += StrFormat("Location: %s\r\n", url ? url : "");
}
void AddServerHeader(std::string& header, const char* name) { header += StrFormat("Server: %s\r\n", name ? name : ""); }
void AddKeepAliveHeader(std::string& header) { header += "Connection: Keep-Alive\r\n"; }
void AddAllowHeader(std::string& header, BOOL withDelete) {
  header += withDelete ? "Allow: GET, POST, HEAD, DELETE\r\n" : "Allow: GET, POST, HEAD\r\n";
}
void AddContentLengthHeader(std::string& header, int length) { header += StrFormat("Content-Length: %d\r\n", length); }
void AddContentTypeHeader(std::string& header, const char* type) {
  header += StrFormat("Content-Type: %s\r\n", type ? type : "");
}
void AddBasicAuthenticateHeader(std::string& header, const char* realm) {
  header += StrFormat("WWW-Authenticate: Basic realm=%s\r\n", realm ? realm : "");
}
void AddNtlmAuthenticateHeader(std::string& header, const char* token) {
  // Without a token the line only offers the NTLM scheme; with one it carries the next message of
  // the handshake.
  if (token && *token)
    header += StrFormat("WWW-Authenticate: NTLM %s\r\n", token);
  else
    header += "WWW-Authenticate: NTLM\r\n";
}
void AppendHeaderText(std::string& header, const char* text) {
  if (text) header += text;
}

// No zone conversion happens here: "GMT" is simply appended, so the caller must pass a time
// already in UTC.
std::string FormatHttpDate(const SYSTEMTIME& time) {
  const char* weekday = time.wDayOfWeek < 7 ? kWeekdays[time.wDayOfWeek] : "???";
  const char* month = time.wMonth >= 1 && time.wMonth <= 12 ? kMonths[time.wMonth - 1] : "???";
  return StrFormat("%s, %02d %s %04d %02d:%02d:%02d GMT", weekday, time.wDay, month, time.wYear, time.wHour,
                   time.wMinute, time.wSecond);
}

std::string FormatErrorBody(int code) { return StrFormat("<HTML>Error %u</HTML>", static_cast<unsigned>(code)); }

std::string GetMimeType(std::string_view extension) {
  if (extension.empty()) return "text/plain";
  for (const MimeRow& row : kMimeTypes) {
    if (cstr::EqualsNoCase(extension, row.extension)) return row.type;
  }
  return "application/octet-stream";
}

// The bias is what must be added to local time to get UTC, so its sign is the reverse of the
// offset's. A bias of -330 gives 5 hours and 30 minutes, "+0530"; 300 gives "-0500"; 0 gives
// "+0000".
std::string FormatZoneOffset(long biasMinutes) {
  long hours = biasMinutes / -60;
  long minutes = std::labs(biasMinutes) % 60;
  // The sign is taken from the bias and not from the hours, which are 0 for a bias under one hour:
  // 30 must give "-0030".
  return StrFormat("%c%02ld%02ld", biasMinutes > 0 ? '-' : '+', std::labs(hours), minutes);
}
