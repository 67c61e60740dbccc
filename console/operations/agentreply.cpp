// The agent's replies and request bodies as plain functions: the reply
// framing and its JSON object, the member readers, the body fields, the
// local names taken from the agent's paths, the zlib streams and the uptime
// text. Nothing here touches a socket.
#include <zlib.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "console/operations/agentclient.h"

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold for bytes above 127.
std::string ReplyLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pure helpers

size_t FindAgentReplyHeaderEnd(std::string_view text) {
  // Both blank line forms are searched for and the earlier one wins, so a blank line inside the
  // body cannot move the split. The result is the offset of the first body byte, or npos while no
  // blank line has arrived. In "A\r\n\r\nB\n\nC" crlf is 1 and lf is 6, so 5 is returned, the
  // position of "B".
  const size_t lf = text.find("\n\n");
  const size_t crlf = text.find("\r\n\r\n");
  if (lf == std::string_view::npos && crlf == std::string_view::npos) return std::string_view::npos;
  if (crlf == std::string_view::npos || (lf != std::string_view::npos && lf < crlf)) return lf + 2;
  return crlf + 4;
}

// Returns the announced body length, -1 when no such header is present and -2 when its value is
// unusable: empty, too long, not purely digits, or contradicted by a second header. Callers must
// keep the two negative results apart from a length of 0.
long long AgentReplyContentLength(std::string_view headerBlock) {
  long long result = -1;
  size_t at = headerBlock.find('\n');  // the status line is not a header
  // Here at is the line feed that ends the previous line. It becomes npos after a last line
  // without one, which ends the loop once that line has been examined.
  while (at != std::string_view::npos && at < headerBlock.size()) {
    const size_t start = at + 1;
    size_t end = headerBlock.find('\n', start);
    std::string_view line =
        headerBlock.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && ReplyLower(line.substr(0, colon)) == "content-length") {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      // At most 15 digits keeps the number below 10^15, so the multiplication below cannot
      // overflow.
      if (value.empty() || value.size() > 15) return -2;
      long long n = 0;
      for (char c : value) {
        if (c < '0' || c > '9') return -2;
        n = n * 10 + (c - '0');
      }
      if (result >= 0 && result != n) return -2;  // two different lengths
      result = n;
    }
    at = end;
  }
  return result;
}

// Cuts the reply at its first NUL, drops everything up to the first "\n\n" and parses the rest as
// one JSON object. The caller's object is assigned only on success; on failure it keeps its old
// content and errorText is set.
bool ParseAgentReply(std::string_view reply, Json::Value& object, std::string& errorText) {
  const size_t nul = reply.find('\0');
  if (nul != std::string_view::npos) reply = reply.substr(0, nul);
  const size_t split = reply.find("\n\n");
  if (split == std::string_view::npos) {
    errorText = "The agent's reply has no body";
    return false;
  }
  std::string_view body = reply.substr(split + 2);
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["stackLimit"] = 100;
  // Text after the JSON value fails the parse, while a repeated key is accepted.
  builder["failIfExtra"] = true;
  builder["rejectDupKeys"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  bool parsed = false;
  try {
    parsed = !body.empty() && reader->parse(body.data(), body.data() + body.size(), &value, &errors);
  } catch (const std::exception&) {
    // The reader throws instead of failing on nesting deeper than its
    // limit; a reply from a peer must never end the program.
    parsed = false;
  }
  // Valid JSON of another kind, such as an array or a bare number, is refused too, so the member
  // readers below can look up names in the result.
  if (!parsed || !value.isObject()) {
    errorText = StrFormat("The agent's reply is not a JSON object (%u bytes)", static_cast<unsigned>(body.size()));
    return false;
  }
  object = std::move(value);
  return true;
}

// A missing member, one that is not a string and a value that is not an object all give an empty
// text, so the caller cannot tell them from an empty string. The same holds for the number
// readers, with 0.
std::string AgentReplyText(const Json::Value& object, const char* name) {
  if (!object.isObject()) return std::string();
  const Json::Value* member = object.find(name, name + std::strlen(name));
  return (member && member->isString()) ? member->asString() : std::string();
}

std::string AgentReplyLine(const Json::Value& object, const char* name) {
  return cstr::TrimRight(AgentReplyText(object, name), "\r\n");
}

double AgentReplyNumber(const Json::Value& object, const char* name) {
  if (!object.isObject()) return 0;
  const Json::Value* member = object.find(name, name + std::strlen(name));
  // A JSON true or false counts as no number and gives 0 instead of 1.
  if (!member || !member->isNumeric() || member->isBool()) return 0;
  const double d = member->asDouble();
  // Infinity and NaN become 0 here, so the integer readers only have to deal with finite values.
  return std::isfinite(d) ? d : 0;
}

std::int64_t AgentReplyInteger(const Json::Value& object, const char* name) {
  const double d = std::trunc(AgentReplyNumber(object, name));
  // Converting a double outside the target range is undefined, so the limits are tested first. The
  // constant is 2^63, one above the largest int64, which a double cannot hold exactly; hence the
  // test is >= and not >. Since the value passes through a double, integers above 2^53 may lose
  // their low digits.
  if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

std::uint64_t AgentReplyUnsigned(const Json::Value& object, const char* name) {
  const double d = std::trunc(AgentReplyNumber(object, name));
  // Negative numbers become 0 rather than wrapping to huge values; fractions are cut, so 3.9 gives
  // 3 and 0.9 gives 0.
  if (d <= 0) return 0;
  if (d >= 1.8446744073709552e19) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(d);
}

// Appends "key=value", with '&' before every field but the first. Values are not escaped, so one
// holding a separator is refused, and the body is then left as it was.
bool AppendAgentField(std::string& body, const char* key, std::string_view value, std::string& errorText) {
  // The explicit length 5 keeps the NUL in the set; without it the view would end before that
  // character.
  if (value.find_first_of(std::string_view("&=\r\n\0", 5)) != std::string_view::npos) {
    errorText =
        StrFormat("The value of '%s' holds '&', '=', a NUL or a line break; it cannot be sent to the agent", key);
    return false;
  }
  if (!body.empty()) body += '&';
  body += key;
  body += '=';
  body.append(value.data(), value.size());
  return true;
}

// Both slash kinds separate, so "C:\\dir\\a.bmp" gives "a.bmp". A path ending in a slash and
// "C:a.bmp" give an empty string, which callers must treat as no usable name.
std::string AgentBareFileName(std::string_view path) {
  const size_t at = path.find_last_of("/\\");
  std::string_view name = at == std::string_view::npos ? path : path.substr(at + 1);
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos) return std::string();
  if (name.find(':') != std::string_view::npos) return std::string();  // a drive prefix or a stream name
  return std::string(name);
}

bool CompressAgentBuffer(std::string& errorText, const void* input, size_t length, std::vector<unsigned char>& out,
                         int level) {
  z_stream stream{};
  if (deflateInit(&stream, level) != Z_OK) {
    errorText = "Error while initializing 'deflate'";
    return false;
  }
  // compressBound is zlib's upper limit for the compressed size, so the whole input fits the
  // output in one pass; the vector is cut to the real size at the end.
  out.resize(compressBound(static_cast<uLong>(length)));
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(input));
  stream.avail_in = static_cast<uInt>(length);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  int result;
  while ((result = deflate(&stream, Z_FINISH)) == Z_OK) {
  }
  // The count and the message are taken while the stream is open, and deflateEnd then runs on
  // success and failure alike, so the stream's memory is released before either return.
  const size_t produced = stream.total_out;
  std::string message = stream.msg ? stream.msg : "";
  deflateEnd(&stream);
  if (result != Z_STREAM_END) {
    errorText = StrFormat("Error during zlib compression (%d) %s", result, message.c_str());
    return false;
  }
  out.resize(produced);
  return true;
}

// Succeeds when the stream ends within expectedSize bytes. With 10 announced the buffer has 11
// bytes: a stream of 7 is accepted and out shrinks to 7, while one of 11 or more fails.
bool UncompressAgentBuffer(std::string& errorText, const void* input, size_t length, std::vector<unsigned char>& out,
                           size_t expectedSize) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    errorText = "Error while initializing 'inflate'";
    return false;
  }
  // One byte more than announced shows a stream that is longer than told.
  out.resize(expectedSize + 1);
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(input));
  stream.avail_in = static_cast<uInt>(length);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  int result;
  while ((result = inflate(&stream, Z_NO_FLUSH)) == Z_OK) {
    // Stops once the output is full or the input is used up. A truncated stream leaves result at
    // Z_OK here, which is reported below as Z_BUF_ERROR.
    if (stream.avail_out == 0 || stream.avail_in == 0) break;
  }
  const size_t produced = stream.total_out;
  std::string message = stream.msg ? stream.msg : "";
  inflateEnd(&stream);
  // Output past the announced size does not fit, as in a buffer of exactly
  // that size.
  if (result == Z_STREAM_END && produced > expectedSize) result = Z_BUF_ERROR;
  if (result != Z_STREAM_END) {
    errorText =
        StrFormat("Error during zlib decompression (%d) %s", result == Z_OK ? Z_BUF_ERROR : result, message.c_str());
    return false;
  }
  out.resize(produced);
  return true;
}

// The input is in milliseconds, and each unit is taken from the remainder of the next larger one.
// With " d " as separator, 93784005 gives "1 d 02:03:04"; the last 5 ms are dropped. Days are not
// capped.
std::string FormatAgentUptime(std::uint64_t u, const std::string& daySeparator) {
  const std::uint64_t days = u / 86400000ull;
  const unsigned hours = static_cast<unsigned>((u % 86400000ull) / 3600000ull);
  const unsigned minutes = static_cast<unsigned>((u % 3600000ull) / 60000ull);
  const unsigned seconds = static_cast<unsigned>((u % 60000ull) / 1000ull);
  return StrFormat("%llu%s%02u:%02u:%02u", static_cast<unsigned long long>(days), daySeparator.c_str(), hours, minutes,
                   seconds);
}
