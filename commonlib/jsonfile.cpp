#include "commonlib/jsonfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

// The jsoncpp reader and writer with the classic behaviour (comments allowed
// and collected, any value as root; the styled layout) are the deprecated
// classes; they are used on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <json/reader.h>
#include <json/writer.h>

#include "commonlib/base/strformat.h"
#include "platform/replacefile.h"
#include "platform/winerror.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

const char kFileNotFound[] = "[FILE_NOT_FOUND]";

// Reads an open file whole; `complete` tells whether every byte came.
std::string ReadOpenFile(std::FILE* f, bool& complete) {
  complete = false;
  if (std::fseek(f, 0, SEEK_END) != 0) return std::string();
  long size = std::ftell(f);
  if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) return std::string();
  std::string content(static_cast<size_t>(size), '\0');
  size_t got = size > 0 ? std::fread(content.data(), 1, content.size(), f) : 0;
  complete = got == content.size();
  content.resize(got);
  return content;
}

}  // namespace

BOOL ReadWholeFile(const char* path, std::string& content) {
  content.clear();
  if (path == nullptr) return FALSE;
  FilePtr f(std::fopen(path, "rb"));
  if (!f) {
    SetLastErrorFromErrno(true);
    return FALSE;
  }
  bool complete = false;
  content = ReadOpenFile(f.get(), complete);
  return complete ? TRUE : FALSE;
}

namespace {

// A fresh file beside the target, created exclusively, renamed over it when
// complete. Private files are 0600; others get the mode a plain create would
// (the umask's), or the replaced file's.
BOOL ReplaceFileWithText(const char* path, const std::string& text, bool privateFile) {
  if (path == nullptr || *path == '\0') return FALSE;
  mode_t mode = privateFile ? 0600 : kReplaceFileUmaskMode;
  struct stat old {};
  if (!privateFile && stat(path, &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
  ReplaceFileStep failed = ReplaceFileStep::kNone;
  if (ReplaceFileContent(path, text.data(), text.size(), mode, &failed)) return TRUE;
  SetLastErrorFromErrno(failed != ReplaceFileStep::kWrite);
  return FALSE;
}

}  // namespace

BOOL WriteTextFile(const char* path, const std::string& text) { return ReplaceFileWithText(path, text, false); }

BOOL WritePrivateTextFile(const char* path, const std::string& text) { return ReplaceFileWithText(path, text, true); }

BOOL IsUtf8Text(const unsigned char* bytes, size_t count) {
  for (size_t i = 0; i + 1 < count; ++i)
    if (bytes[i] >= 0xC0 && bytes[i + 1] > 0x80) return TRUE;
  return FALSE;
}

void Utf8ToAnsiString(const unsigned char* bytes, size_t count, std::string& out) {
  size_t i = 0;
  while (i < count) {
    unsigned char b = bytes[i];
    size_t length = 1;
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else if ((b & 0xE0) == 0xC0) {
      length = 2;
      if (i + 1 < count) out.push_back(static_cast<char>(static_cast<unsigned char>((b << 6) | (bytes[i + 1] & 0x3F))));
    } else if ((b & 0xF0) == 0xE0 || (b & 0xF8) == 0xF0 || (b & 0xFC) == 0xF8) {
      length = (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 5;
      if (i + length <= count) out.push_back(static_cast<char>(static_cast<unsigned char>(b << 6)));
    } else if ((b & 0xFE) == 0xFC) {
      length = 6;
      if (i + length <= count) out.push_back(static_cast<char>(static_cast<unsigned char>((b & 1) << 6)));
    }
    // Continuation bytes, and lead bytes whose sequence runs past the end,
    // append nothing.
    if (i + length > count) length = 1;
    i += length;
  }
}

std::string ReadJsonTextFile(const char* path) {
  FilePtr f(path != nullptr ? std::fopen(path, "rb") : nullptr);
  if (!f) return kFileNotFound;
  bool complete = false;
  std::string content = ReadOpenFile(f.get(), complete);
  if (!complete) return std::string();
  const auto* bytes = reinterpret_cast<const unsigned char*>(content.data());
  bool bom = content.size() > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
  if (bom || IsUtf8Text(bytes, content.size())) {
    // The byte-order mark is not part of the text: it is dropped rather than
    // converted into a stray byte in front of the JSON.
    size_t skip = bom ? 3 : 0;
    std::string text;
    Utf8ToAnsiString(bytes + skip, content.size() - skip, text);
    return text;
  }
  return std::string(content.c_str());
}

BOOL LoadJsonFile(const char* path, Json::Value& value, std::string* error) {
  std::string text = ReadJsonTextFile(path);
  if (text.empty()) {
    if (error) *error = "empty Json stream";
    return FALSE;
  }
  if (text == kFileNotFound) {
    if (error) *error = "File not found";
    return FALSE;
  }
  Json::Reader reader;
  try {
    bool ok = reader.parse(text, value, true);
    if (!ok && error) *error = reader.getFormattedErrorMessages();
    return ok ? TRUE : FALSE;
  } catch (const std::exception& e) {
    // The reader throws on some texts (nesting deeper than its limit).
    value = Json::Value();
    if (error) *error = e.what();
    return FALSE;
  }
}

BOOL JsonParseString(const std::string& text, Json::Value& value) {
  if (text.size() < 3) return FALSE;
  Json::Reader reader;
  try {
    return reader.parse(text, value, true) ? TRUE : FALSE;
  } catch (const std::exception&) {
    // The reader throws instead of failing on some texts (nesting deeper
    // than its limit); a text from outside must never end the program.
    value = Json::Value();
    return FALSE;
  }
}

std::string JsonToString(const Json::Value& value) {
  Json::StyledWriter writer;
  return writer.write(value);
}

BOOL SaveJsonFile(const char* path, const Json::Value& value, std::string* error) {
  if (WriteTextFile(path, JsonToString(value))) return TRUE;
  if (error) *error = StrFormat("Unable to save file '%s'", path != nullptr ? path : "");
  return FALSE;
}

#pragma GCC diagnostic pop
