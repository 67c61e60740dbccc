#include "crypto/sshkeyutil.h"

#include <string.h>
#include <sys/random.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commonlib/base/byteorder.h"
#include "commonlib/base/strformat.h"

CSSHUtil::~CSSHUtil() = default;

// ---- wire readers ----

int ReadUint32(const BYTE* data, int available, DWORD* value) {
  if (!data || available < 4) return -1;
  if (value) *value = LoadBe32(data);
  return 4;
}

int ReadByte(const BYTE* data, int available, int* value) {
  if (!data || available < 1) return -1;
  if (value) *value = data[0];
  return 1;
}

int ReadByte(const BYTE* data, int available, char* value) {
  if (!data || available < 1) return -1;
  if (value) *value = char(data[0]);
  return 1;
}

namespace {

// The length of the string at data, or -1 when it does not fit.
int StringLength(const BYTE* data, int available) {
  if (!data || available < 4) return -1;
  DWORD length = LoadBe32(data);
  if (length > DWORD(available - 4)) return -1;
  return int(length);
}

}  // namespace

int ReadStringToBuffer(const BYTE* data, int available, CSecureBinData& buffer) {
  int length = StringLength(data, available);
  if (length < 0) return -1;
  buffer.Set(data + 4, length);
  return length + 4;
}

int ReadStringToText(const BYTE* data, int available, std::string& text) {
  int length = StringLength(data, available);
  if (length < 0) return -1;
  const char* begin = reinterpret_cast<const char*>(data + 4);
  text.assign(begin, strnlen(begin, size_t(length)));
  return length + 4;
}

int ReadMpint(const BYTE* data, int available, CBignum& number) { return number.ReadSSH2(data, available); }

// ---- wire writers ----

int WriteUint32(BYTE* out, DWORD value) {
  StoreBe32(out, value);
  return 4;
}

int WriteByte(BYTE* out, BYTE value) {
  out[0] = value;
  return 1;
}

int WriteString(BYTE* out, const void* data, int length) {
  if (length < 0) length = 0;
  StoreBe32(out, DWORD(length));
  if (length) std::memcpy(out + 4, data, size_t(length));
  return length + 4;
}

int WriteStringFromText(BYTE* out, const char* text) {
  return WriteString(out, text, text ? int(std::strlen(text)) : 0);
}

int WriteStringFromBuffer(BYTE* out, const CSecureBinData& buffer) {
  return WriteString(out, buffer.Data(), buffer.Length());
}

int WriteMinimalMpint(BYTE* out, const CBignum& number) {
  CSecureBinData bytes;
  int count = number.ToMinimalMpint(bytes);
  if (out && count) std::memcpy(out, bytes.Data(), size_t(count));
  return count;
}

// ---- CSSHReader ----

bool CSSHReader::Take(int count) {
  if (m_failed || count < 0 || count > m_length - m_offset) {
    m_failed = true;
    return false;
  }
  m_offset += count;
  return true;
}

bool CSSHReader::ReadUint32(DWORD& value) {
  if (m_failed || Remaining() < 4) return Take(-1);
  value = LoadBe32(Current());
  return Take(4);
}

bool CSSHReader::ReadByte(int& value) {
  if (m_failed || Remaining() < 1) return Take(-1);
  value = *Current();
  return Take(1);
}

bool CSSHReader::ReadString(const BYTE*& data, int& length) {
  if (m_failed) return false;
  int n = StringLength(Current(), Remaining());
  if (n < 0) return Take(-1);
  data = Current() + 4;
  length = n;
  return Take(n + 4);
}

bool CSSHReader::ReadString(CSecureBinData& buffer) {
  const BYTE* data;
  int length;
  if (!ReadString(data, length)) return false;
  buffer.Set(data, length);
  return true;
}

bool CSSHReader::ReadString(std::string& text) {
  const BYTE* data;
  int length;
  if (!ReadString(data, length)) return false;
  const char* begin = reinterpret_cast<const char*>(data);
  text.assign(begin, strnlen(begin, size_t(length)));
  return true;
}

bool CSSHReader::ReadMpint(CBignum& number) {
  if (m_failed) return false;
  int n = number.ReadSSH2(Current(), Remaining());
  if (n < 0) return Take(-1);
  return Take(n);
}

bool CSSHReader::ReadSSH1Number(CBignum& number) {
  if (m_failed) return false;
  int n = number.ReadSSH1(Current(), Remaining());
  if (n < 0) return Take(-1);
  return Take(n);
}

bool CSSHReader::Skip(int count) { return Take(count); }

bool CSSHReader::ReadKeyTypeName(const char* name, bool skipExtra) {
  const BYTE* text = nullptr;
  int length = 0;
  const int expected = static_cast<int>(std::strlen(name));
  if (!ReadString(text, length) || length != expected || std::memcmp(text, name, expected) != 0) return false;
  if (skipExtra) {
    const BYTE* extra;
    int extraLength;
    ReadString(extra, extraLength);
  }
  return true;
}

// ---- CSSHWriter ----

void CSSHWriter::Raw(const void* data, int length) {
  if (length > 0) m_buffer.Append(data, length);
}

void CSSHWriter::Uint32(DWORD value) {
  BYTE b[4];
  StoreBe32(b, value);
  Raw(b, 4);
}

void CSSHWriter::Byte(BYTE value) { Raw(&value, 1); }

void CSSHWriter::String(const void* data, int length) {
  if (length < 0) length = 0;
  Uint32(DWORD(length));
  Raw(data, length);
}

void CSSHWriter::String(const char* text) { String(text, text ? int(std::strlen(text)) : 0); }

void CSSHWriter::Mpint(const CBignum& number) {
  CSecureBinData bytes;
  int n = number.ToBytes(bytes);
  String(bytes.Data(), n);
}

void CSSHWriter::MinimalMpint(const CBignum& number) {
  CSecureBinData bytes;
  int n = number.ToMinimalMpint(bytes);
  String(bytes.Data(), n);
}

void CSSHWriter::TakeInto(CSecureBinData& out) {
  out = m_buffer;
  m_buffer.Free();
}

// ---- BER ----

int ReadBERHeader(const BYTE* data, int length, int* tag, int* contentLength, int* berClass) {
  if (!data || length < 1) return -1;
  int pos = 0;
  int cls = data[0] & 0xE0;
  long long t = data[0] & 0x1F;
  pos = 1;
  if (t == 31) {
    t = 0;
    for (;;) {
      if (pos >= length) return -1;
      BYTE b = data[pos++];
      t = (t << 7) | (b & 0x7F);
      if (t > 0x7FFFFFFF) return -1;
      if (!(b & 0x80)) break;
    }
  }
  if (pos >= length) return -1;
  BYTE first = data[pos++];
  long long len;
  if (first < 0x80) {
    len = first;
  } else {
    int count = first & 0x7F;
    if (count > length - pos) return -1;
    len = 0;
    for (int i = 0; i < count; ++i) {
      len = (len << 8) | data[pos++];
      if (len > 0x7FFFFFFF) return -1;
    }
  }
  if (tag) *tag = int(t);
  if (contentLength) *contentLength = int(len);
  if (berClass) *berClass = cls;
  return pos;
}

int WriteBERHeader(BYTE* buffer, int tag, int contentLength, int classBits) {
  int pos = 0;
  auto put = [&](BYTE b) {
    if (buffer) buffer[pos] = b;
    ++pos;
  };
  if (tag <= 30) {
    put(BYTE(classBits | tag));
  } else {
    put(BYTE(classBits | 0x1F));
    int groups = 1;
    while (groups < 5 && (unsigned(tag) >> (7 * groups))) ++groups;
    for (int g = groups - 1; g >= 0; --g) put(BYTE(((unsigned(tag) >> (7 * g)) & 0x7F) | (g ? 0x80 : 0)));
  }
  if (contentLength < 128) {
    put(BYTE(contentLength < 0 ? 0 : contentLength));
  } else {
    int n = 1;
    while (n < 4 && (unsigned(contentLength) >> (8 * n))) ++n;
    put(BYTE(0x80 | n));
    for (int i = n - 1; i >= 0; --i) put(BYTE(unsigned(contentLength) >> (8 * i)));
  }
  return pos;
}

// ---- random bytes ----

namespace {

// Fills with the operating system's randomness; never returns weak bytes.
void SystemRandom(BYTE* out, size_t length) {
  size_t got = 0;
  while (got < length) {
    ssize_t n = getrandom(out + got, length - got, 0);
    if (n > 0) {
      got += size_t(n);
    } else if (n < 0 && errno != EINTR) {
      std::fputs("no operating-system randomness available\n", stderr);
      std::abort();
    }
  }
}

// Bytes drawn ahead in blocks, per thread; each byte is wiped once handed
// out.
struct RandomBlock {
  BYTE bytes[256] = {};
  int position = 256;
  ~RandomBlock() { explicit_bzero(bytes, sizeof bytes); }
};

thread_local RandomBlock t_random;

}  // namespace

void SeedRandomPool() {
  SystemRandom(t_random.bytes, sizeof t_random.bytes);
  t_random.position = 0;
}

void AddToRandomPool(int) {
  // Stirring a constant into operating-system randomness adds nothing.
}

BYTE GetRandomByte() {
  if (t_random.position >= 256) SeedRandomPool();
  BYTE b = t_random.bytes[t_random.position];
  t_random.bytes[t_random.position++] = 0;
  return b;
}

void GetRandomBytes(void* out, int length) {
  if (out && length > 0) SystemRandom(static_cast<BYTE*>(out), size_t(length));
}

// ---- CRC-32 ----

namespace {

struct Crc32Table {
  DWORD entry[256];
  Crc32Table() {
    for (DWORD i = 0; i < 256; ++i) {
      DWORD c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entry[i] = c;
    }
  }
};

const Crc32Table kCrc32;

}  // namespace

DWORD CRC32Update(DWORD crc, const void* data, int length) {
  const BYTE* p = static_cast<const BYTE*>(data);
  for (int i = 0; i < length; ++i) crc = (crc >> 8) ^ kCrc32.entry[(crc ^ p[i]) & 0xFF];
  return crc;
}

DWORD CRC32(const void* data, int length) { return CRC32Update(0, data, length); }

// ---- hex ----

BYTE HexDigitsToByte(const char* two) {
  auto value = [](char c) -> int { return c >= 'A' ? (c - 'A' + 10) & 0x0F : (c - '0') & 0x0F; };
  return BYTE((value(two[0]) << 4) | value(two[1]));
}

std::string HexDumpLine(const BYTE* data, int count, int offset) {
  std::string line = StrFormat("%04X ", unsigned(offset));
  for (int i = 0; i < 16; ++i) {
    line += i < count ? StrFormat("%02X ", unsigned(data[i])) : std::string("   ");
    if (i == 7) line += ' ';
  }
  line += " |";
  for (int i = 0; i < 16; ++i) {
    if (i < count)
      line += (data[i] < 32 || data[i] >= 128) ? '.' : char(data[i]);
    else
      line += ' ';
    if (i == 7) line += ' ';
  }
  line += '|';
  return line;
}

std::vector<std::string> HexDump(const void* data, int length) {
  std::vector<std::string> lines;
  const BYTE* p = static_cast<const BYTE*>(data);
  for (int offset = 0; offset < length; offset += 16)
    lines.push_back(HexDumpLine(p + offset, length - offset < 16 ? length - offset : 16, offset));
  return lines;
}

std::string HexNumberText(const CBignum& n) {
  int digits = (n.BitCount() + 3) / 4;
  if (digits < 1) digits = 1;
  std::string out = "0x";
  for (int i = digits - 1; i >= 0; --i) {
    int nibble = (n.GetByte(i / 2) >> ((i % 2) * 4)) & 0x0F;
    out += "0123456789abcdef"[nibble];
  }
  return out;
}

std::string FingerprintDigestText(const BYTE digest[16]) {
  std::string out;
  for (int i = 0; i < 16; ++i) out += StrFormat(i ? ":%02x" : "%02x", unsigned(digest[i]));
  return out;
}

// ---- patterns ----

// "?" matches one character, "*" any run including none. Matched by walking
// both texts and, on a mismatch, retrying from the last "*" one character
// further: the same answers as trying every split, in at most
// length(text) x length(pattern) steps however many stars the pattern has.
bool MatchPattern(const char* s, const char* pattern) {
  if (!s || !pattern) return false;
  const char* star = nullptr;    // the last "*" seen
  const char* resume = nullptr;  // where the text resumes after it
  while (*s) {
    if (*pattern == '*') {
      star = pattern++;
      resume = s;
    } else if (*pattern && (*pattern == '?' || *pattern == *s)) {
      ++pattern;
      ++s;
    } else if (star) {
      pattern = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return !*pattern;
}

int MatchPatternList(const char* text, const char* list, int listLength, int lowerCase) {
  if (!text || !list || listLength <= 0) return 0;
  bool gotPositive = false;
  int i = 0;
  while (i < listLength) {
    bool negated = false;
    if (list[i] == '!') {
      negated = true;
      ++i;
    }
    std::string sub;
    while (i < listLength && list[i] != ',') {
      if (sub.size() >= 1023) return 0;
      char c = list[i++];
      sub += lowerCase ? char(std::tolower(static_cast<unsigned char>(c))) : c;
    }
    if (sub.size() >= 1023) return 0;
    if (i < listLength && list[i] == ',') ++i;
    if (MatchPattern(text, sub.c_str())) {
      if (negated) return -1;
      gotPositive = true;
    }
  }
  return gotPositive ? 1 : 0;
}

int MatchHostname(const char* text, const char* list, int listLength) {
  std::string lower = text ? text : "";
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return MatchPatternList(lower.c_str(), list, listLength, 1);
}
