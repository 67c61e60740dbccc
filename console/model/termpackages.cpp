/*
 * Fills and searches records of terminal packages. A record gets its values from a KEY=value
 * block, from the binary header of a package file, or from plain names and versions.
 * ReadTPKHeader() does the file work and hands its results to LoadFromTPKFile(), which stores them
 * through Set(). Set() replaces the whole record, while the other fillers change just the fields
 * they know, so values from several sources can meet in one record. The list type finds records by
 * exact package name and does not stop two records from sharing a name.
 */
#include "console/model/termpackages.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "commonlib/base/errortext.h"
#include "commonlib/base/md5.h"
#include "commonlib/base/strformat.h"
#include "console/model/configvalues.h"
#include "console/model/terminallog.h"
#include "platform/winerror.h"

namespace {

// The last field of the longest layout ends here: the description at offset 60 with width 32
// reaches byte 92. A new field beyond that needs a larger header read.
constexpr size_t kHeaderSize = 92;
constexpr size_t kDigestBlock = 65536;

// The text of a fixed-width field: its full width, ended early by a zero byte.
std::string FieldText(const unsigned char* header, size_t offset, size_t width) {
  const char* start = reinterpret_cast<const char*>(header + offset);
  size_t length = 0;
  while (length < width && start[length] != '\0') ++length;
  return std::string(start, length);
}

// Lets FilePtr close the file on every return path of ReadTPKHeader(), the early error returns
// included.
struct FileCloser {
  void operator()(FILE* file) const {
    if (file) std::fclose(file);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

}  // namespace

CTermPackage::CTermPackage(const std::string& packageName, int preloaded, int loaded)
    : m_packageName(packageName), m_preloaded(preloaded), m_loaded(loaded) {}

// The result of ParseInfo() is dropped, so after an empty block the record holds its defaults and
// m_infosLoaded is still 0.
CTermPackage::CTermPackage(const CStringArray& info) { ParseInfo(info); }

void CTermPackage::Set(const std::string& packageName, const std::string& tpkv, unsigned version,
                       const std::string& encrypted, const std::string& pkg, const std::string& author,
                       const std::string& infos, const std::string& md5sum, const std::string& fileName,
                       int infosLoaded, int inDatabase, int preloaded, int loaded, int started) {
  m_packageName = packageName;
  m_tpkv = tpkv;
  m_version = version;
  m_encrypted = encrypted;
  m_pkg = pkg;
  m_author = author;
  m_infos = infos;
  m_md5sum = md5sum;
  m_fileName = fileName;
  m_infosLoaded = infosLoaded;
  m_inDatabase = inDatabase;
  m_preloaded = preloaded;
  m_loaded = loaded;
  m_started = started;
}

void CTermPackage::GetInfo(std::string& pkg, std::string& author, std::string& infos, unsigned& version) const {
  pkg = m_pkg;
  author = m_author;
  infos = m_infos;
  version = m_version;
}

// Changes just the fields whose keys occur in the block; the others keep what they held before.
// When a key is repeated, the last line wins.
bool CTermPackage::ParseInfo(const CStringArray& info) {
  if (info.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  m_fileName = info[0];
  m_packageName = PackageNameFromFileName(m_fileName);
  for (size_t i = 1; i < info.size(); ++i) {
    // The key is the text before the first '=', the value the text up to the
    // next one.
    const std::string& line = info[i];
    const size_t equal = line.find('=');
    // Without a '=' the whole line is the key and the value stays empty, so a bare line "PKG"
    // empties m_pkg.
    const std::string key = line.substr(0, equal);
    std::string value;
    if (equal != std::string::npos) {
      // A second '=' ends the value: "INFOS=a=b" stores "a".
      const size_t next = line.find('=', equal + 1);
      value = UnquoteValue(
          std::string_view(line).substr(equal + 1, next == std::string::npos ? std::string::npos : next - equal - 1));
    }
    if (key == "TPKV") {
      m_tpkv = value;
    } else if (key == "VERSION") {
      // Reads the leading digits: "12abc" gives 12, and a text that does not start with a number
      // gives 0.
      m_version = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (key == "ENCRYPTED") {
      m_encrypted = value;
    } else if (key == "PKG") {
      m_pkg = value;
    } else if (key == "AUTHOR") {
      m_author = value;
    } else if (key == "INFOS") {
      m_infos = value;
    } else if (key == "MD5SUM") {
      m_md5sum = value;
    }
  }
  m_infosLoaded = 1;
  return true;
}

// Reads into local variables first, so a failed read leaves the record as it was.
int CTermPackage::LoadFromTPKFile(const std::string& path, std::string* errorText) {
  std::string name, author, description, md5;
  unsigned packageVersion = 0, archiveVersion = 0;
  if (!ReadTPKHeader(errorText, path, name, author, description, packageVersion, archiveVersion, md5)) return 0;
  // The flags go back to 0 here as well, so a mark such as m_loaded has to be set after this call,
  // not before it.
  Set(name, "", packageVersion, "", name, author, description, md5, path, 0, 0, 0, 0, 0);
  return 1;
}

void CTermPackage::SetNameVersionMD5(const std::string& packageName, const std::string& tpkv,
                                     const std::string& md5sum) {
  m_packageName = packageName;
  m_tpkv = tpkv;
  // The conversion stops at the first character that is no digit, so "12.3" gives version 12 while
  // m_tpkv keeps the full text.
  m_version = static_cast<unsigned>(std::strtoul(tpkv.c_str(), nullptr, 10));
  m_md5sum = md5sum;
}

// m_version and m_md5sum keep their earlier values; SetNameVersionMD5() is the one that sets them
// too.
void CTermPackage::SetNameVersion(const std::string& packageName, const std::string& tpkv) {
  m_packageName = packageName;
  m_tpkv = tpkv;
}

void CTermPackage::SetNameVersion(const std::string& nameCommaVersion) {
  // The split is at the first comma: "viewer,12,3" gives the name "viewer" and the TPKV "12,3".
  const size_t comma = nameCommaVersion.find(',');
  if (comma == std::string::npos) {
    SetNameVersion(nameCommaVersion, "");
  } else {
    SetNameVersion(nameCommaVersion.substr(0, comma), nameCommaVersion.substr(comma + 1));
  }
}

// The pointer leads into the vector itself, so adding or removing records can make it invalid.
CTermPackage* CTermPackages::FindByName(const std::string& name) {
  for (CTermPackage& package : *this) {
    if (package.m_packageName == name) return &package;
  }
  return nullptr;
}

const CTermPackage* CTermPackages::FindByName(const std::string& name) const {
  for (const CTermPackage& package : *this) {
    if (package.m_packageName == name) return &package;
  }
  return nullptr;
}

// The destination has to be a different list: appending to the list being walked could move its
// records and invalidate the loop.
void CTermPackages::AppendByNames(CTermPackages& destination, const CStringArray& names) const {
  for (const std::string& name : names) {
    for (const CTermPackage& package : *this) {
      if (package.m_packageName == name) destination.push_back(package);
    }
  }
}

// "base.tar.gz" gives "base". A folder in front of the name is kept, and a name that begins with
// '.' gives an empty text.
std::string PackageNameFromFileName(const std::string& fileName) { return fileName.substr(0, fileName.find('.')); }

// The output parameters are assigned together at the very end, so a return of 0 leaves them
// untouched.
int ReadTPKHeader(std::string* errorText, const std::string& path, std::string& packageName, std::string& author,
                  std::string& description, unsigned& packageVersion, unsigned& archiveVersion, std::string& md5) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    // The last error is set before the message is built, because GetLastErrorText() takes its text
    // from there.
    SetLastError(Win32ErrorFromErrno(errno));
    SetErrorText(errorText, StrFormat("Unable to open TPK file '%s' (%s)", path.c_str(), GetLastErrorText()));
    return 0;
  }
  unsigned char header[kHeaderSize] = {};
  if (std::fread(header, 1, kHeaderSize, file.get()) != kHeaderSize) {
    SetErrorText(errorText, "Bad header size");
    return 0;
  }
  if (header[0] != 'T' || header[1] != 'P' || header[2] != 'K' || (header[3] & 0xC0) == 0) {
    SetErrorText(errorText, "Unrecognised archive header");
    return 0;
  }
  // One byte holds both numbers: 0xC5 gives archive version 3 (top two bits) and package version 5
  // (low six bits). The check above has ruled out archive version 0.
  const unsigned archive = header[3] >> 6;
  const unsigned version = header[3] & 0x3F;
  // Put together byte by byte, lowest first, so the result does not depend on the byte order of
  // this machine. The bit tested next is the top bit of header[7].
  const std::uint32_t word = static_cast<std::uint32_t>(header[4]) | static_cast<std::uint32_t>(header[5]) << 8 |
                             static_cast<std::uint32_t>(header[6]) << 16 | static_cast<std::uint32_t>(header[7]) << 24;
  if (word & 0x80000000u) {
    // Two more 16-bit words follow the header; nothing reads them.
    unsigned char extra[2];
    for (int i = 0; i < 2; ++i) {
      if (std::fread(extra, 1, sizeof extra, file.get()) != sizeof extra) {
        SetErrorText(errorText, "Unable to read header");
        return 0;
      }
    }
  }
  std::string name, writer, text;
  // Archive version 3 has its own field offsets and a 16-byte name; versions 1 and 2 share the
  // layout with an 8-byte name.
  if (archive == 3) {
    name = FieldText(header, 12, 16);
    writer = FieldText(header, 44, 16);
    text = FieldText(header, 60, 32);
  } else {
    name = FieldText(header, 8, 8);
    writer = FieldText(header, 32, 16);
    text = FieldText(header, 48, 32);
  }

  // The digest covers the whole file from its first byte.
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    SetErrorText(errorText, StrFormat("Unable to read TPK file '%s' (%s)", path.c_str(), GetLastErrorText()));
    return 0;
  }
  CMD5Context context;
  std::vector<unsigned char> block(kDigestBlock);
  for (;;) {
    const size_t got = std::fread(block.data(), 1, block.size(), file.get());
    if (got > 0) context.Update(block.data(), static_cast<DWORD>(got));
    // A short block means the end of the file or a read error, and the ferror() check after the
    // loop tells them apart. A file of exactly 65536 bytes takes a second read that returns 0.
    if (got < block.size()) break;
  }
  if (std::ferror(file.get())) {
    SetLastError(Win32ErrorFromErrno(errno));
    SetErrorText(errorText, StrFormat("Unable to read TPK file '%s' (%s)", path.c_str(), GetLastErrorText()));
    return 0;
  }
  std::string digest;
  context.FinalHex(digest);

  packageName = name;
  author = writer;
  description = text;
  packageVersion = version;
  archiveVersion = archive;
  md5 = digest;
  return 1;
}
