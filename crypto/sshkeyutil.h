// Small helpers of the SSH key code: the SSH wire encoding (uint32, strings,
// mpints), BER headers of DER-encoded keys, the random byte source of key
// generation and padding, the CRC-32 of SSH version 1, hex helpers and
// host-name patterns.
//
// Wire readers take the bytes available after the pointer and return the
// number of bytes consumed, or -1 (with the output unchanged) when the buffer
// holds fewer bytes than the field announces. CSSHReader walks a whole blob
// with the same checks.
#pragma once

#include <string>
#include <vector>

#include "commonlib/base/bindata.h"
#include "crypto/bignum.h"
#include "crypto/sshmd5.h"
#include "platform/wintypes.h"

class CSSHUtil {
 public:
  virtual ~CSSHUtil();
};

// ---- wire readers ----
int ReadUint32(const BYTE* data, int available, DWORD* value);
int ReadByte(const BYTE* data, int available, int* value);
int ReadByte(const BYTE* data, int available, char* value);
int ReadStringToBuffer(const BYTE* data, int available, CSecureBinData& buffer);
// The string's bytes as text, cut at the first zero byte.
int ReadStringToText(const BYTE* data, int available, std::string& text);
// The string's bytes as the big-endian magnitude of a number.
int ReadMpint(const BYTE* data, int available, CBignum& number);

// ---- wire writers: each writes at out and returns the bytes written ----
int WriteUint32(BYTE* out, DWORD value);
int WriteByte(BYTE* out, BYTE value);
int WriteString(BYTE* out, const void* data, int length);
int WriteStringFromText(BYTE* out, const char* text);
int WriteStringFromBuffer(BYTE* out, const CSecureBinData& buffer);
// The body of an mpint: big-endian, one leading zero byte only when the top
// byte is 0x80 or more; zero writes nothing. out may be null to count.
int WriteMinimalMpint(BYTE* out, const CBignum& number);

// Reads a blob field by field. The first field that does not fit marks the
// reader failed; every later read fails too, so a parser may check once.
class CSSHReader {
 public:
  CSSHReader(const BYTE* data, int length) : m_data(data), m_length(length < 0 ? 0 : length) {}

  bool ReadUint32(DWORD& value);
  bool ReadByte(int& value);
  bool ReadString(CSecureBinData& buffer);
  bool ReadString(std::string& text);  // cut at the first zero byte
  // A string's position and length inside the blob, without a copy.
  bool ReadString(const BYTE*& data, int& length);
  // An SSH-2 mpint as an unsigned magnitude.
  bool ReadMpint(CBignum& number);
  // An SSH-1 number: a 2-byte bit count, then its bytes.
  bool ReadSSH1Number(CBignum& number);
  bool Skip(int count);
  // The key type name that opens a public blob, checked against `name`;
  // with `skipExtra` the string after it is passed over.
  bool ReadKeyTypeName(const char* name, bool skipExtra);

  bool Failed() const { return m_failed; }
  int Offset() const { return m_offset; }
  int Remaining() const { return m_length - m_offset; }
  const BYTE* Current() const { return m_data + m_offset; }

 private:
  bool Take(int count);

  const BYTE* m_data;
  int m_length;
  int m_offset = 0;
  bool m_failed = false;
};

// Builds a blob field by field into a growing buffer that wipes what it
// releases.
class CSSHWriter {
 public:
  void Uint32(DWORD value);
  void Byte(BYTE value);
  void String(const void* data, int length);
  void String(const char* text);
  // An SSH-2 mpint of (B + 8) / 8 bytes, as the key blobs write numbers.
  void Mpint(const CBignum& number);
  // A minimal SSH-2 mpint (as OpenSSH writes them).
  void MinimalMpint(const CBignum& number);
  void Raw(const void* data, int length);

  const CSecureBinData& Data() const { return m_buffer; }
  // Moves the bytes into `out`.
  void TakeInto(CSecureBinData& out);

 private:
  CSecureBinData m_buffer;
};

// ---- BER ----
// The header length, or -1 when the data ends inside the header or the
// content length does not fit an int.
int ReadBERHeader(const BYTE* data, int length, int* tag, int* contentLength, int* berClass);
// The header length; with a null buffer it only counts.
int WriteBERHeader(BYTE* buffer, int tag, int contentLength, int classBits);

// ---- random bytes ----
// Every byte comes from the operating system's random source; the pool
// calls below are kept for callers that seed or stir it and change nothing
// of the quality. Safe from any thread.
void SeedRandomPool();
void AddToRandomPool(int value);
BYTE GetRandomByte();
void GetRandomBytes(void* out, int length);

// ---- CRC-32 of SSH version 1 (no inversion before or after) ----
DWORD CRC32Update(DWORD crc, const void* data, int length);
DWORD CRC32(const void* data, int length);

// ---- hex ----
// Two characters, each a digit or A to F.
BYTE HexDigitsToByte(const char* twoCharacters);
// One dump line of up to 16 bytes at offset.
std::string HexDumpLine(const BYTE* data, int count, int offset);
// The data as dump lines of 16 bytes.
std::vector<std::string> HexDump(const void* data, int length);

// "0x" and the number in lower-case hex without leading zeros ("0x0" for
// zero): one item of the keys' text forms.
std::string HexNumberText(const CBignum& number);
// The 16 bytes of an MD5 digest as lower-case hex pairs joined by ':', as key
// fingerprints show them.
std::string FingerprintDigestText(const BYTE digest[16]);

// ---- host-name patterns ----
bool MatchPattern(const char* text, const char* pattern);
// 1 when a plain pattern matched and no negated one did, -1 when a negated
// one matched, else 0.
int MatchPatternList(const char* text, const char* list, int listLength, int lowerCase);
int MatchHostname(const char* text, const char* list, int listLength);
