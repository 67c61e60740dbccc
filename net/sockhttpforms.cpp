// The form handling of CSockHTTPServer: urlencoded and multipart POST bodies,
// query texts, and the URL encoder.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "commonlib/environment.h"
#include "logging/logfactory.h"
#include "net/sockhttpserver.h"
#include "platform/winerror.h"

namespace {

CLogger* FormsLog() {
  static CLogger* const s_log = g_LogFactory.GetLogger(GetSockHTTPServerLoggerName());
  return s_log;
}

bool FormsDebugs() { return FormsLog()->IsEnabledFor(LOG_LEVEL_DEBUG); }

// Items of `text` between separators; runs of separators count as one and
// empty items are dropped.
std::vector<std::string_view> SplitNonEmpty(std::string_view text, char separator) {
  // The views point into the caller's text, which must outlive them. "a&&b&" gives "a" and "b".
  std::vector<std::string_view> items;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == separator) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != separator) ++i;
    if (i > start) items.push_back(text.substr(start, i - start));
  }
  return items;
}

// Items separated by ';', each trimmed of white space.
std::vector<std::string> SplitTrimmed(std::string_view text) {
  // Holds at least one item on return: an empty text gives one empty string, so callers may read
  // items[0] without a test. "a; b" gives "a" and "b".
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(';', start);
    items.push_back(
        cstr::Trim(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return items;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

BOOL Failure(int code, std::string text, int& statusCode, std::string& message) {
  statusCode = code;
  message = std::move(text);
  FormsLog()->ErrorFormat("HTTPServer - %s", message.c_str());
  return FALSE;
}

}  // namespace

// Turns '+' into a blank and %XX into its byte; a '%' without two hex digits after it is copied as
// it stands. "a+b%21%zz" gives "a b!%zz".
std::string HttpUrlDecodeBytes(std::string_view raw) {
  std::string bytes;
  bytes.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '+') {
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < raw.size() && HexValue(raw[i + 1]) >= 0 && HexValue(raw[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(HexValue(raw[i + 1]) * 16 + HexValue(raw[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  // Searched after decoding, so that %00 cuts the text just as a raw NUL byte does: "ab%00cd"
  // gives "ab".
  size_t nul = bytes.find('\0');
  if (nul != std::string::npos) bytes.resize(nul);
  return bytes;
}

char HexDigitChar(int value) {
  value &= 0x0F;
  return static_cast<char>(value < 10 ? '0' + value : 'A' + value - 10);
}

// Letters, digits and the listed marks pass; any other byte becomes '%' and two upper-case hex
// digits, so a blank gives "%20".
std::string UrlEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, so that bytes from 0x80 up compare and shift as 128 to 255: 0xE9 splits into 14
    // and 9 and gives "%E9".
    const auto c = static_cast<unsigned char>(ch);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::strchr("!$'()*+,-._", c) != nullptr;
    // strchr also matches the NUL that ends its list, so a zero byte needs a test of its own to
    // come out as "%00".
    if (keep && c != 0) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(HexDigitChar(c >> 4));
      out.push_back(HexDigitChar(c & 0x0F));
    }
  }
  return out;
}

// Picks the parser by the media type, the first item of the content type; the multipart parser
// gets the items too, to find its boundary. Fields and files are appended to the caller's lists.
// When a later part of a multipart body fails, the entries of earlier parts stay there and their
// temporary files stay on disk.
BOOL CSockHTTPServer::HandleUpload(CHTTPFormFields& fields, CUploadedFiles& files, int& statusCode,
                                   std::string& message) {
  const CHTTPRequestInfo& r = m_requestInfo;
  FormsLog()->InfoFormat("Handling an upload request (Content type:%s, length:%u)...", r.ContentType.c_str(),
                         r.ContentLength);
  statusCode = 200;
  std::vector<std::string> items = SplitTrimmed(r.ContentType);
  if (cstr::EqualsNoCase(items[0], "application/x-www-form-urlencoded")) return ParseUrlEncodedForm(fields);
  if (cstr::EqualsNoCase(items[0], "multipart/form-data"))
    return ParseMultipartForm(items, fields, files, statusCode, message);
  return Failure(500, StrFormat("Content type '%s' not supported", items[0].c_str()), statusCode, message);
}

// Splits at '&' and '=' before it decodes, so that an escaped separator stays part of the value:
// "a=1%262" gives a the value "1&2".
BOOL CSockHTTPServer::ParseUrlEncodedForm(CHTTPFormFields& fields) {
  const CHTTPRequestInfo& r = m_requestInfo;
  if (!r.RawEntity) return TRUE;
  const std::string_view entity(r.RawEntity, strnlen(r.RawEntity, r.RawEntityLength));
  for (std::string_view item : SplitNonEmpty(entity, '&')) {
    std::vector<std::string_view> parts = SplitNonEmpty(item, '=');
    if (parts.empty()) continue;  // an item of '=' only names nothing
    CHTTPEx::CHTTPHeader pair;
    pair.Name = std::string(parts[0]);
    if (parts.size() > 1) pair.Value = HttpUrlDecodeBytes(parts[1]);
    fields.push_back(std::move(pair));
  }
  return TRUE;
}

// Unlike ParseUrlEncodedForm, this splits an item at its first '=' only, so "a=b=c" gives a the
// value "b=c", and it stores values as they stand, without decoding.
void CSockHTTPServer::ParseQueryString(CHTTPFormFields& fields) {
  const std::string& extra = m_requestInfo.Extra;
  std::vector<std::string_view> items;
  size_t start = 0;
  for (;;) {
    size_t end = extra.find('&', start);
    items.push_back(std::string_view(extra).substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // An empty first item ends the parse, which covers an empty text; empty items further on are
  // merely skipped, as in "a=1&&b=2".
  if (items.empty() || items[0].empty()) return;
  for (std::string_view item : items) {
    if (item.empty()) continue;
    CHTTPEx::CHTTPHeader pair;
    size_t eq = item.find('=');
    pair.Name = std::string(item.substr(0, eq));
    if (eq != std::string_view::npos) pair.Value = std::string(item.substr(eq + 1));
    fields.push_back(std::move(pair));
  }
}

// Writes the data to a new file in TempFolder and returns its name in path. When the file cannot
// be created, path gets the name pattern instead, for the caller's message; after a failed write
// the partial file is deleted.
BOOL CSockHTTPServer::SaveUploadedFile(const char* data, size_t length, std::string* path, std::string* error) {
  std::string folder = ExpandEnvVars(TempFolder);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // mkostemps needs six X's right before the suffix; the suffix length 4 passed to it is that of
  // ".tmp".
  std::string pattern = folder + "/" + ExpandEnvVars(TempPrefix) + "XXXXXX.tmp";
  // mkostemps writes the chosen name over the X's, so it needs a writable copy ended by a NUL.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // A fresh private file: created exclusively, 0600, never through a link.
  int fd = mkostemps(name.data(), 4, O_CLOEXEC | O_NOFOLLOW);
  *path = name.data();
  if (fd < 0) {
    *error = FormatErrorText(Win32ErrorFromErrno(errno));
    *path = pattern;
    return FALSE;
  }
  size_t written = 0;
  while (written < length) {
    // write may take fewer bytes than asked, so each round goes on from where the last one
    // stopped.
    ssize_t n = write(fd, data + written, length - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const int writeErrno = errno;
  if (close(fd) != 0 && written == length) written = 0;
  if (written != length) {
    *error = FormatErrorText(Win32ErrorFromErrno(writeErrno ? writeErrno : EIO));
    unlink(name.data());
    return FALSE;
  }
  return TRUE;
}

// A part is the text between two finds of the delimiter, so it is handled only when the delimiter
// after it turns up. Text behind the last delimiter therefore never becomes a part, and a body
// without a delimiter gives TRUE and no fields. A part without a header terminator or a name
// parameter fails the whole request.
BOOL CSockHTTPServer::ParseMultipartForm(const std::vector<std::string>& contentTypeItems, CHTTPFormFields& fields,
                                         CUploadedFiles& files, int& statusCode, std::string& message) {
  const CHTTPRequestInfo& r = m_requestInfo;
  std::string boundary;
  for (const std::string& item : contentTypeItems) {
    size_t at = item.find("boundary=");
    // 9 is the length of "boundary="; when several items hold one, the last wins.
    if (at != std::string::npos) boundary = item.substr(at + 9);
  }
  if (boundary.empty())
    return Failure(400, "Bad request : no 'boundary' value found in 'ContentType' header", statusCode, message);
  FormsLog()->InfoFormat("Boundary string:'%s' [%u bytes]", boundary.c_str(), static_cast<unsigned>(boundary.size()));
  const std::string delimiter = "--" + boundary;
  if (!r.RawEntity) return TRUE;
  // Bounded by both lengths, so an announced length larger than the entity does not carry the view
  // past its end. A view with a length also keeps NUL bytes, which file data may hold.
  const std::string_view body(r.RawEntity, std::min<DWORD>(r.ContentLength, r.RawEntityLength));

  size_t partStart = std::string_view::npos;  // nothing before the first delimiter is a part
  unsigned number = 0;
  size_t pos = 0;
  for (;;) {
    const size_t found = body.find(delimiter, pos);
    if (found == std::string_view::npos) break;
    if (partStart != std::string_view::npos && found > partStart) {
      const std::string_view part = body.substr(partStart, found - partStart);
      ++number;
      FormsLog()->InfoFormat("Parsing form field %u...", number);
      if (FormsDebugs())
        FormsLog()->DebugFormat("Block length:%u, left:%u", static_cast<unsigned>(part.size()),
                                static_cast<unsigned>(body.size() - found));
      const size_t terminatorAt = part.find(m_terminator);
      if (terminatorAt == std::string_view::npos)
        return Failure(400, "Inconsistent request. terminator not found", statusCode, message);

      // Header lines of the part.
      std::map<std::string, std::string> params;
      std::string contentType;
      // 0 means that no length was declared; strtoul below also gives 0 for a value that is no
      // number. A mismatch is only logged.
      DWORD declaredLength = 0;
      const std::string_view headers = part.substr(0, terminatorAt + m_lineEnd.size());
      size_t lineStart = 0;
      bool seenLine = false;
      while (lineStart < headers.size()) {
        size_t lineEnd = headers.find(m_lineEnd, lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = headers.size();
        const std::string_view line = headers.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + m_lineEnd.size();
        // The part begins right behind the delimiter, so an empty line comes first and is skipped;
        // once a header line was seen, an empty line ends the headers.
        if (line.empty()) {
          if (seenLine) break;
          continue;  // the rest of the delimiter line
        }
        seenLine = true;
        if (FormsDebugs())
          FormsLog()->DebugFormat("Line length:%u '%s'", static_cast<unsigned>(line.size()), std::string(line).c_str());
        std::vector<std::string> items = SplitTrimmed(line);
        FormsLog()->InfoFormat("Field: '%s'", items[0].c_str());
        std::string name, value;
        if (!SplitHttpNameValue(items[0], ':', true, &name, &value)) continue;
        if (FormsDebugs()) FormsLog()->DebugFormat("  Adding field:'%s', value:'%s'", name.c_str(), value.c_str());
        if (cstr::EqualsNoCase(name, "Content-Disposition")) {
          for (size_t i = 1; i < items.size(); ++i) {
            std::string pname, pvalue;
            if (!SplitHttpNameValue(items[i], '=', true, &pname, &pvalue)) continue;
            if (FormsDebugs()) FormsLog()->DebugFormat("    Adding CD:'%s', value:'%s'", pname.c_str(), pvalue.c_str());
            // A repeated parameter replaces the earlier one. The map's keys are case-sensitive, so
            // only lower-case "name" and "filename" are found below.
            params[pname] = pvalue;
          }
        } else if (cstr::EqualsNoCase(name, "Content-Type")) {
          contentType = value;
        } else if (cstr::EqualsNoCase(name, "Content-Length")) {
          declaredLength = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
        } else {
          FormsLog()->WarnFormat("Unsupported field: '%s'", name.c_str());
        }
      }
      if (FormsDebugs()) {
        unsigned index = 0;
        for (const auto& [pname, pvalue] : params)
          FormsLog()->DebugFormat(" [Form-field param %-2u] '%s':'%s'", index++, pname.c_str(), pvalue.c_str());
      }

      // The data: after the terminator, up to the CR LF before the delimiter.
      const size_t dataStart = terminatorAt + m_terminator.size();
      // With a part of 50 bytes and data from 44, the end is 48 and 4 bytes remain. Fewer than two
      // bytes after the terminator give empty data rather than an end before the start.
      const size_t dataEnd = part.size() >= dataStart + 2 ? part.size() - 2 : dataStart;
      const std::string_view data = part.substr(dataStart, dataEnd - dataStart);
      if (declaredLength != 0 && declaredLength != data.size())
        FormsLog()->WarnFormat("Content-Length doesn't match data length computed (%u != %u)", declaredLength,
                               static_cast<unsigned>(data.size()));

      auto nameIt = params.find("name");
      if (nameIt == params.end())
        return Failure(400, StrFormat("'name' parameter is missing for form field %u", number), statusCode, message);
      auto fileIt = params.find("filename");
      // The mere presence of filename makes the part a file, even when its value is empty.
      if (fileIt != params.end()) {
        if (TempFolder.empty()) return Failure(500, "temporary directory not defined", statusCode, message);
        std::string path, error;
        if (!SaveUploadedFile(data.data(), data.size(), &path, &error))
          return Failure(500, StrFormat("Unable to create temporary file '%s' (%s)", path.c_str(), error.c_str()),
                         statusCode, message);
        FormsLog()->InfoFormat("Form field %u , name:'%s', FileName:'%s', Length:%u bytes, TempFileName:'%s'", number,
                               nameIt->second.c_str(), fileIt->second.c_str(), static_cast<unsigned>(data.size()),
                               path.c_str());
        FormsLog()->InfoFormat(" File's data (%u bytes) saved successfully in '%s'.",
                               static_cast<unsigned>(data.size()), path.c_str());
        CUploadedFile file;
        file.Name = nameIt->second;
        file.FileName = fileIt->second;
        file.TempFileName = path;
        file.Length = static_cast<DWORD>(data.size());
        file.ContentType = contentType;
        files.push_back(std::move(file));
      } else {
        if (FormsDebugs())
          FormsLog()->Dump(LOG_LEVEL_DEBUG, "data", data.data(),
                           static_cast<unsigned>(std::min<size_t>(data.size(), 1024)));
        CHTTPEx::CHTTPHeader pair;
        pair.Name = nameIt->second;
        pair.Value = std::string(data);
        FormsLog()->InfoFormat("Form field %u, name:'%s', value:'%s' [%u bytes]", number, pair.Name.c_str(),
                               pair.Value.c_str(), static_cast<unsigned>(data.size()));
        fields.push_back(std::move(pair));
      }
    }
    // This delimiter ends one part and opens the next, so the search resumes right behind it.
    partStart = found + delimiter.size();
    pos = partStart;
  }
  return TRUE;
}
