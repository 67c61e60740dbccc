/*
 * Holds a big integer as 16-bit words, converts it to and from big-endian bytes, and gives bit,
 * byte and comparison access to it. Word 0 of the array is the count and the value words follow,
 * while a null array marks an absent number, which differs from zero. The readers go through
 * SetFromBytes, which sizes, fills and normalises the array. The writers take their length from
 * BitCount and fetch bytes through GetByte, so zero top words do not change the output.
 */
#include "crypto/bignum.h"

#include <string.h>

#include <cstring>
#include <string>
#include <vector>

#include "commonlib/base/bindata.h"
#include "commonlib/base/byteorder.h"
#include "commonlib/base/strformat.h"
#include "logging/logfactory.h"

// ---- CBignum ----

CBignum::CBignum() { Resize(0); }

CBignum::CBignum(const CBignum& other) { Assign(other); }

CBignum::CBignum(int words) { Resize(words); }

CBignum::CBignum(const BYTE* bytes, int length) {
  if (length == -1) return;  // absent
  SetFromBytes(bytes, length);
}

// Assigning an absent number makes the target absent, whereas the copy constructor goes through
// Assign and turns an absent source into zero with no words.
CBignum& CBignum::operator=(const CBignum& other) {
  if (this != &other) {
    if (other.IsAbsent())
      m_words.reset();
    else
      Assign(other);
  }
  return *this;
}

CBignum::~CBignum() = default;

// The old value is lost, since the new array starts zero-filled. The count has to fit the 16-bit
// word 0, hence the cap.
void CBignum::Resize(int words) {
  if (words < 0) words = 0;
  if (words > 65535) words = 65535;
  m_words = std::make_unique<WORD[]>(size_t(words) + 1);
  m_words[0] = WORD(words);
}

void CBignum::Assign(const CBignum& other) {
  if (other.IsAbsent()) {
    Resize(0);
    return;
  }
  int n = other.WordCount();
  auto words = std::make_unique<WORD[]>(size_t(n) + 1);
  std::memcpy(words.get(), other.m_words.get(), (size_t(n) + 1) * sizeof(WORD));
  m_words = std::move(words);
}

// The bytes 01 02 03 need (3 + 1) / 2 = 2 words: 03 and 02 make word 1 = 0x0203, and 01 makes word
// 2 = 0x0001.
int CBignum::SetFromBytes(const BYTE* data, int length) {
  if (length < 0) length = 0;
  Resize((length + 1) / 2);
  for (int i = 0; i < length; ++i) {
    int fromLow = length - 1 - i;  // byte position counted from the least significant
    m_words[1 + fromLow / 2] |= WORD(data[i] << ((fromLow % 2) * 8));
  }
  Normalise();
  return length;
}

// Stops at one word, so zero read from the bytes 00 00 00 keeps one word, while a number with no
// words stays that way.
void CBignum::Normalise() {
  if (!m_words) return;
  while (m_words[0] >= 2 && m_words[m_words[0]] == 0) m_words[0]--;
}

int CBignum::BitCount() const {
  if (!m_words) return 0;
  for (int i = m_words[0]; i >= 1; --i) {
    if (WORD w = m_words[i]) {
      int bits = 0;
      while (w) {
        ++bits;
        w = WORD(w >> 1);
      }
      return (i - 1) * 16 + bits;
    }
  }
  return 0;
}

// Positions past the end read as 0, which is how WriteBigEndian gets its leading zero bytes.
BYTE CBignum::GetByte(int i) const {
  if (!m_words || i < 0 || i >= 2 * m_words[0]) return 0;
  return BYTE(m_words[1 + i / 2] >> ((i % 2) * 8));
}

int CBignum::GetBit(int i) const {
  if (!m_words || i < 0 || i >= 16 * m_words[0]) return 0;
  return (m_words[1 + i / 16] >> (i % 16)) & 1;
}

// Does not grow the array: a bit outside the current words is ignored, so the number must be sized
// first, as PowerOfTwo does.
void CBignum::SetBit(int i, int value) {
  if (!m_words || i < 0 || i >= 16 * m_words[0]) return;
  WORD mask = WORD(1u << (i % 16));
  if (value)
    m_words[1 + i / 16] |= mask;
  else
    m_words[1 + i / 16] &= WORD(~mask);
}

void CBignum::WriteBigEndian(BYTE* out, int count) const {
  for (int i = 0; i < count; ++i) out[i] = GetByte(count - 1 - i);
}

int CBignum::ToBytes(CSecureBinData& buffer) const {
  // Adding 8 instead of 7 keeps the top bit clear: 127 (7 bits) takes 1 byte, 255 (8 bits) takes
  // 2, 00 FF, and zero takes 1.
  int count = (BitCount() + 8) / 8;
  buffer.Alloc(count, 0);
  WriteBigEndian(buffer.Data(), count);
  return count;
}

int CBignum::ToSSH1Bytes(CSecureBinData& buffer) const {
  int count = (BitCount() + 7) / 8;
  buffer.Alloc(count, 0);
  if (count) WriteBigEndian(buffer.Data(), count);
  return count;
}

int CBignum::WriteSSH1Bytes(BYTE* out) const {
  int count = (BitCount() + 7) / 8;
  WriteBigEndian(out, count);
  return count;
}

// 65537 has 17 bits and is written as 00 11 01 00 01, giving 5. EncodedLength(0) tells the caller
// how much room is needed.
int CBignum::WriteSSH1(BYTE* out) const {
  int bits = BitCount();
  out[0] = BYTE(bits >> 8);
  out[1] = BYTE(bits);
  return WriteSSH1Bytes(out + 2) + 2;
}

int CBignum::ReadSSH1(const BYTE* data) {
  int bits = (data[0] << 8) | data[1];
  int count = (bits + 7) / 8;
  SetFromBytes(data + 2, count);
  return count + 2;
}

int CBignum::ReadSSH2(const BYTE* data) {
  DWORD length = LoadBe32(data);
  SetFromBytes(data + 4, int(length));
  return int(length) + 4;
}

int CBignum::ReadSSH1(const BYTE* data, int available) {
  if (!data || available < 2) return -1;
  int bits = (data[0] << 8) | data[1];
  int count = (bits + 7) / 8;
  if (count > available - 2) return -1;
  SetFromBytes(data + 2, count);
  return count + 2;
}

// The first test keeps available - 4 from going negative and wrapping as a DWORD. All tests come
// before SetFromBytes, so a refusal leaves the number as it was.
int CBignum::ReadSSH2(const BYTE* data, int available) {
  if (!data || available < 4) return -1;
  DWORD length = LoadBe32(data);
  // The largest number this type holds is 65,535 words.
  if (length > DWORD(available - 4) || length > 2u * 65535u) return -1;
  SetFromBytes(data + 4, int(length));
  return int(length) + 4;
}

int CBignum::ToMinimalMpint(CSecureBinData& buffer) const {
  int bits = BitCount();
  int count = bits == 0 ? 0 : (bits + 8) / 8;
  buffer.Alloc(count, 0);
  if (count) WriteBigEndian(buffer.Data(), count);
  return count;
}

int CBignum::EncodedLength(int sshTwo) const {
  int bits = BitCount();
  return sshTwo ? (bits + 8) / 8 + 4 : (bits + 7) / 8 + 2;
}

// An absent number sorts below every present one. Word gives 0 past the end, so numbers of
// different word counts compare by value.
int CBignum::Compare(const CBignum& other) const {
  if (IsAbsent() || other.IsAbsent()) {
    if (IsAbsent() && other.IsAbsent()) return 0;
    return IsAbsent() ? -1 : 1;
  }
  int n = WordCount() > other.WordCount() ? WordCount() : other.WordCount();
  for (int i = n - 1; i >= 0; --i) {
    WORD a = Word(i), b = other.Word(i);
    if (a != b) return a > b ? 1 : -1;
  }
  return 0;
}

void CBignum::Dump(const char* title, int asArray) const {
  static CLogger* const s_log = g_LogFactory.GetLogger("net.trevalo.common.Bignum");
  if (!s_log || s_log->GetLevel() < LOG_LEVEL_TRACE) return;
  if (!title) title = "";
  if (IsAbsent()) {
    s_log->TraceFormat("Bignum %s is NULL", title);
    return;
  }
  // The whole word array, length word included, each word low byte first.
  int n = WordCount();
  std::vector<BYTE> bytes(2 * size_t(n) + 2);
  for (int i = 0; i <= n; ++i) {
    bytes[2 * size_t(i)] = BYTE(m_words[i]);
    bytes[2 * size_t(i) + 1] = BYTE(m_words[i] >> 8);
  }
  std::string dumpTitle = StrFormat("Bignum %s (size=%d bitcount=%d)", title, n, BitCount());
  if (asArray)
    s_log->DumpAsCArray(LOG_LEVEL_TRACE, dumpTitle.c_str(), bytes.data(), unsigned(bytes.size()));
  else
    s_log->Dump(LOG_LEVEL_TRACE, dumpTitle.c_str(), bytes.data(), unsigned(bytes.size()));
}

namespace {
const BYTE kOneByte = 0x01;
}  // namespace

// These are set up during static initialisation, so static initialisers in other source files
// cannot count on them.
const CBignum Zero(nullptr, 0);
const CBignum One(&kOneByte, 1);
const CBignum Absent(nullptr, -1);
