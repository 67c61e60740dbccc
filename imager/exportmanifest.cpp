/*
 * Turns an export manifest into "key=value" text and back, judges its digest, and packs files into
 * a zip archive. Writing goes through FormatExportManifest and reading through
 * ParseExportManifest, which accepts any text without complaint. Whether the digest is usable is a
 * separate question that callers put to ManifestDigestFault or SameDigest.
 */
#include "imager/exportmanifest.h"

#include <strings.h>
#include <zip.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "commonlib/base/strformat.h"

// The parser also knows a "version" key, which is not written here.
std::string FormatExportManifest(const ExportManifest& manifest) {
  return StrFormat("date=%s\r\noriginalSize=%llu\r\nmd5sum=%s\r\ncompressedSize=%llu\r\n", manifest.date.c_str(),
                   static_cast<unsigned long long>(manifest.originalSize), manifest.md5sum.c_str(),
                   static_cast<unsigned long long>(manifest.compressedSize));
}

namespace {

// Parsing stops at the first character that is not a digit, so "123 bytes" gives 123.
ULONGLONG ParseSize(const std::string& text) {
  // A signed decimal number; text without digits gives 0.
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<ULONGLONG>(value);
}

}  // namespace

// Unknown keys are skipped and a repeated key overwrites the earlier value. Names must match
// exactly: "date =x" has the key "date " and is ignored.
ExportManifest ParseExportManifest(const std::string& text) {
  ExportManifest manifest;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t eq = line.find('=');
    // Exactly one equals sign is required, so "a=b=c" is skipped as a whole.
    if (eq == std::string::npos || line.find('=', eq + 1) != std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    if (key == "date")
      manifest.date = value;
    else if (key == "originalSize")
      manifest.originalSize = ParseSize(value);
    else if (key == "md5sum") {
      manifest.md5sum = value;
      // Lets ManifestDigestFault tell a missing line from an empty value.
      manifest.hasMd5sum = true;
    } else if (key == "compressedSize")
      manifest.compressedSize = ParseSize(value);
    else if (key == "version")
      manifest.version = value;
  }
  return manifest;
}

namespace {

// Takes both letter cases. The cast is needed because isxdigit is undefined for negative char
// values.
bool IsManifestHexDigest(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text)
    if (!isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

// An empty result means that the digest is well formed.
std::string ManifestDigestFault(const ExportManifest& manifest) {
  if (!manifest.hasMd5sum) return "it has no md5sum line";
  if (manifest.md5sum.empty()) return "its md5sum is empty";
  if (!IsManifestHexDigest(manifest.md5sum))
    return StrFormat("its md5sum '%s' is not 32 hexadecimal digits", manifest.md5sum.c_str());
  return "";
}

// Two empty or malformed digests do not count as equal, even when their texts match.
bool SameDigest(const std::string& a, const std::string& b) {
  return IsManifestHexDigest(a) && IsManifestHexDigest(b) && strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool WriteExportManifest(const std::string& path, const ExportManifest& manifest, std::string* errorText) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string text = FormatExportManifest(manifest);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffered bytes, so a full disk may show only here; the stream is therefore
  // tested afterwards.
  if (out) out.close();
  if (!out) {
    if (errorText) *errorText = StrFormat("Unable to create file '%s' (%s)", path.c_str(), strerror(errno));
    return false;
  }
  return true;
}

// False means only that the file could not be opened, and `manifest` is then left unchanged.
bool ReadExportManifest(const std::string& path, ExportManifest* manifest) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *manifest = ParseExportManifest(text.str());
  return true;
}

std::string ManifestDateNow() {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 print as "2024/03".
  return StrFormat("%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour, local.tm_min, local.tm_sec);
}

namespace {

std::string BareName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Entries are stored under their bare names, so "/a/x" and "/b/x" share one entry and the later
// file replaces the earlier. libzip reads the sources during zip_close, so the input files must
// stay in place until then.
bool ZipFiles(const std::string& zipPath, const std::vector<std::string>& files, std::string* errorText) {
  int code = 0;
  zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    if (errorText)
      *errorText = StrFormat("Unable to create zip file '%s' (%s)", zipPath.c_str(), zip_error_strerror(&error));
    zip_error_fini(&error);
    return false;
  }
  for (const std::string& file : files) {
    zip_source_t* source = zip_source_file(archive, file.c_str(), 0, 0);
    if (!source || zip_file_add(archive, BareName(file).c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      // The text is fetched before zip_close, which frees the archive on success. A source belongs
      // to the archive only after a successful add, so here it must be freed by hand.
      if (errorText) *errorText = zip_strerror(archive);
      if (source) zip_source_free(source);
      // Keep what was added so far.
      zip_close(archive);
      return false;
    }
  }
  if (zip_close(archive) != 0) {
    if (errorText) *errorText = StrFormat("Unable to close zip file '%s' (%s)", zipPath.c_str(), zip_strerror(archive));
    // A failed zip_close leaves the archive allocated; zip_discard frees it.
    zip_discard(archive);
    return false;
  }
  return true;
}
