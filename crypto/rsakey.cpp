/*
 * Holds the numbers of one RSA key and moves them between SSH-2 blobs, SSH-1 data, hex text and
 * fingerprints, besides signing, verifying, encrypting and generating. Public numbers come first
 * on every loading path: SetPublic wipes the private ones, which are then added by SetPrivate or
 * the SSH-1 readers. VerifyKey works on the members, so SetPrivate and Generate store their
 * numbers before calling it. Sign depends on m_hasPrivate, and Encrypt on the byte count that
 * ParseSSH1Key records. Sign and VerifySig build and check the same padded SHA-1 block, one from
 * the top down, the other by byte index from the low end.
 */
#include "crypto/rsakey.h"

#include <cstring>
#include <vector>

#include "commonlib/base/byteorder.h"
#include "commonlib/base/md5.h"
#include "commonlib/base/strformat.h"
#include "crypto/sha.h"
#include "crypto/sshkeyutil.h"
#include "logging/logfactory.h"

namespace {

const char kName[] = "ssh-rsa";
const int kNameLength = 7;

// The zero separator and the DER header of a SHA-1 DigestInfo.
const BYTE kSha1Prefix[16] = {0x00, 0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B,
                              0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};

CLogger* RsaLog() {
  static CLogger* const s_log = g_LogFactory.GetLogger("net.trevalo.common.RSAKey");
  return s_log;
}

// Logs sizes, not values. The byte length allows for the zero byte an mpint needs when its top bit
// is set: 1024 bits take 129 bytes, 1023 bits take 128.
void WriteNumber(CSSHWriter& w, const CBignum& n) {
  if (RsaLog()->IsEnabledFor(LOG_LEVEL_DEBUG))
    RsaLog()->DebugFormat("bn bit count:%d (bytelength:%d)", n.BitCount(), (n.BitCount() + 8) / 8);
  w.Mpint(n);
}

}  // namespace

// Fetches the logger along with the first key rather than at its first message.
CRSAKey::CRSAKey() { RsaLog(); }

CRSAKey::~CRSAKey() = default;

int CRSAKey::ParsePublicBlob(int skipExtra, const BYTE* blob, int length, int* consumed) {
  RsaLog()->Info("Allocating a new RSA Key...");
  CSSHReader reader(blob, length);
  if (!reader.ReadKeyTypeName(kName, skipExtra != 0)) return 0;
  // Read into locals, so that a short blob leaves the key as it was. The reader remembers a
  // failure, hence the single check after both reads.
  CBignum e, n;
  reader.ReadMpint(e);
  reader.ReadMpint(n);
  if (reader.Failed()) {
    RsaLog()->Error("RSA public blob is shorter than its length fields announce");
    return 0;
  }
  SetPublic(e, n);
  // Written on success only. Bytes behind the modulus are not an error here; a caller that cares
  // compares this count with its length.
  if (consumed) *consumed = reader.Offset();
  return 1;
}

BOOL CRSAKey::CreateKey(const BYTE* publicBlob, int publicLength, const BYTE* privateBlob, int privateLength) {
  RsaLog()->Info("Creating a RSA Key...");
  if (!ParsePublicBlob(0, publicBlob, publicLength, nullptr)) {
    RsaLog()->Error("RSA verification error: modulus != p*q");
    return FALSE;
  }
  // The new public numbers are already in place. If the private blob is short, the object remains
  // a public-only key.
  CSSHReader reader(privateBlob, privateLength);
  CBignum d, p, q, iqmp;
  reader.ReadMpint(d);
  reader.ReadMpint(p);
  reader.ReadMpint(q);
  reader.ReadMpint(iqmp);
  if (reader.Failed()) {
    RsaLog()->Error("RSA private blob is shorter than its length fields announce");
    return FALSE;
  }
  m_e.Dump("exponent", 0);
  m_n.Dump("modulus", 0);
  return SetPrivate(d, p, q, iqmp);
}

int CRSAKey::ParseSSH1Key(const BYTE* data, int length, const BYTE** modulusBytes, int order) {
  CSSHReader reader(data, length);
  DWORD bits = 0;
  CBignum first, second;
  reader.ReadUint32(bits);
  // The offsets are noted before each read because the modulus's own length prefix is needed again
  // below, and order decides which of the two numbers it is.
  const int firstAt = reader.Offset();
  reader.ReadSSH1Number(first);
  const int secondAt = reader.Offset();
  reader.ReadSSH1Number(second);
  if (reader.Failed()) return 0;
  const int modulusAt = order ? firstAt : secondAt;
  // An SSH-1 number starts with its bit count in two bytes, high byte first: 04 00 means 1024
  // bits, thus 128 bytes. Both bytes are known to be present since the reader did not fail.
  const int modulusBits = data[modulusAt] << 8 | data[modulusAt + 1];
  if (order)
    SetPublic(second, first);
  else
    SetPublic(first, second);
  // The size as announced in the leading field; m_bytes in contrast comes from the modulus itself.
  m_bits = int(bits);
  m_bytes = (modulusBits + 7) / 8;
  // Points into the caller's data, just past the two count bytes, and is valid as long as that
  // buffer is.
  if (modulusBytes) *modulusBytes = data + modulusAt + 2;
  return reader.Offset();
}

namespace {

// Turns the negative result of a failed read into 0 and leaves the target number unchanged in that
// case.
int ReadOne(const BYTE* data, int length, CBignum& into) {
  CBignum n;
  int used = n.ReadSSH1(data, length);
  if (used < 0) return 0;
  into = n;
  return used;
}

}  // namespace

// Reading d is what marks the key as private. Call this and the three readers below after
// ParseSSH1Key, which zeroes the private numbers, and call VerifyKey once all are in, as none of
// these checks them.
int CRSAKey::ReadSSH1PrivateExponent(const BYTE* data, int length) {
  int used = ReadOne(data, length, m_d);
  if (used) m_hasPrivate = true;
  return used;
}
int CRSAKey::ReadSSH1P(const BYTE* data, int length) { return ReadOne(data, length, m_p); }
int CRSAKey::ReadSSH1Q(const BYTE* data, int length) { return ReadOne(data, length, m_q); }
int CRSAKey::ReadSSH1Iqmp(const BYTE* data, int length) { return ReadOne(data, length, m_iqmp); }

// Drops the old private half, since it cannot belong to a new modulus. The comment and the SSH-1
// sizes are not touched.
void CRSAKey::SetPublic(const CBignum& e, const CBignum& n) {
  m_e = e;
  m_n = n;
  m_d = Zero;
  m_p = Zero;
  m_q = Zero;
  m_iqmp = Zero;
  m_hasPrivate = false;
}

// Needs the matching e and n to be set already, because VerifyKey tests the private numbers
// against them.
BOOL CRSAKey::SetPrivate(const CBignum& d, const CBignum& p, const CBignum& q, const CBignum& iqmp) {
  m_d = d;
  m_p = p;
  m_q = q;
  m_iqmp = iqmp;
  m_hasPrivate = true;
  if (RsaLog()->IsEnabledFor(LOG_LEVEL_TRACE))
    RsaLog()->TraceFormat("private numbers set for %s", Fingerprint(0, 0).c_str());
  if (VerifyKey()) return TRUE;
  // Inconsistent numbers are removed again, so the key falls back to its public half and Sign
  // refuses it.
  m_d = Zero;
  m_p = Zero;
  m_q = Zero;
  m_iqmp = Zero;
  m_hasPrivate = false;
  return FALSE;
}

void CRSAKey::PublicBlob(CSecureBinData& buffer) const {
  CSSHWriter w;
  w.String(kName);
  WriteNumber(w, m_e);
  WriteNumber(w, m_n);
  w.TakeInto(buffer);
  RsaLog()->Dump(LOG_LEVEL_TRACE, "RSAKey::PublicBlob", buffer.Data(), unsigned(buffer.Length()));
}

void CRSAKey::PrivateBlob(CSecureBinData& buffer) const {
  CSSHWriter w;
  WriteNumber(w, m_d);
  WriteNumber(w, m_p);
  WriteNumber(w, m_q);
  WriteNumber(w, m_iqmp);
  w.TakeInto(buffer);
  if (RsaLog()->IsEnabledFor(LOG_LEVEL_TRACE))
    RsaLog()->TraceFormat("RSAKey::PrivateBlob: %d bytes for %s", buffer.Length(), Fingerprint(0, 0).c_str());
}

std::string CRSAKey::FormatKey() const { return HexNumberText(m_e) + "," + HexNumberText(m_n); }

// Reads what FormatKey writes, exponent first: exactly one comma, and "0x" in front of both
// numbers.
BOOL CRSAKey::FromText(const char* text) {
  if (!text) return FALSE;
  const char* comma = std::strchr(text, ',');
  if (!comma || std::strchr(comma + 1, ',')) return FALSE;
  std::string items[2] = {std::string(text, comma), std::string(comma + 1)};
  // Rebuilds a public blob from the text, so that ParsePublicBlob does the storing and the key
  // stays unchanged if it refuses.
  CSSHWriter w;
  w.String(kName);
  for (const std::string& item : items) {
    if (item.compare(0, 2, "0x") != 0) return FALSE;
    CSecureBinData bytes;
    bytes.FromHex(item.c_str() + 2);
    w.String(bytes.Data(), bytes.Length());
  }
  return ParsePublicBlob(0, w.Data().Data(), w.Data().Length(), nullptr) ? TRUE : FALSE;
}

std::string CRSAKey::Fingerprint(int sshOneStyle, int withComment) const {
  CMD5Context md5;
  // The SSH-1 form hashes the bare number bytes, modulus before exponent, with no name or lengths.
  // The other form hashes name, exponent and modulus exactly as PublicBlob lays them out.
  if (sshOneStyle) {
    CSecureBinData bytes;
    int count = m_n.ToSSH1Bytes(bytes);
    md5.Update(bytes.Data(), DWORD(count));
    count = m_e.ToSSH1Bytes(bytes);
    md5.Update(bytes.Data(), DWORD(count));
  } else {
    CSSHWriter w;
    w.String(kName);
    w.Mpint(m_e);
    w.Mpint(m_n);
    md5.Update(w.Data().Data(), DWORD(w.Data().Length()));
  }
  BYTE digest[16];
  md5.Final(digest);
  RsaLog()->Dump(LOG_LEVEL_TRACE, "RSAFingerPrint-Digest", digest, sizeof digest);
  std::string text = StrFormat("%d ", m_n.BitCount()) + FingerprintDigestText(digest);
  if (withComment && !m_comment.empty()) text += " " + m_comment;
  if (RsaLog()->IsEnabledFor(LOG_LEVEL_TRACE)) RsaLog()->TraceFormat("FingerPrint:%s", text.c_str());
  return text;
}

int CRSAKey::Sign(const BYTE* data, int length, CSecureBinData& signature) const {
  // One byte less than the modulus, as the leading 00 of the padded block is implied by the
  // number's size. At least 37 bytes are needed: the 01, the 16-byte prefix and the 20-byte hash.
  int k = (m_n.BitCount() - 1) / 8;
  if (!m_hasPrivate || k < 37) return 0;
  BYTE hash[20];
  SHA1OfBuffer(data, length, hash);
  // Starts as all FF and is then overwritten at both ends. For a 1024-bit modulus k is 127: 01 at
  // 0, FF at 1 to 90, the prefix at 91 to 106 and the hash at 107 to 126.
  std::vector<BYTE> block(size_t(k), 0xFF);
  block[0] = 0x01;
  std::memcpy(&block[size_t(k - 36)], kSha1Prefix, sizeof kSha1Prefix);
  std::memcpy(&block[size_t(k - 20)], hash, sizeof hash);
  CBignum m(block.data(), k), s;
  s.ModPow(m, m_d, m_n);
  CSecureBinData value;
  int count = s.ToSSH1Bytes(value);
  CSSHWriter w;
  w.String(kName);
  w.String(value.Data(), count);
  w.TakeInto(signature);
  return 1;
}

BOOL CRSAKey::VerifySig(const BYTE* signature, int signatureLength, const BYTE* data, int length) const {
  RsaLog()->Info("VerifySig RSA key...");
  CSSHReader reader(signature, signatureLength);
  const BYTE* name = nullptr;
  int nameLength = 0;
  reader.ReadString(name, nameLength);
  if (reader.Failed() || nameLength > kNameLength || std::memcmp(name, kName, size_t(nameLength)) != 0) {
    RsaLog()->Error("VerifySig not an RSA signature");
    return FALSE;
  }
  RsaLog()->Debug("cipher signature ok!");
  const BYTE* valueBytes = nullptr;
  int valueLength = 0;
  if (!reader.ReadString(valueBytes, valueLength)) {
    RsaLog()->Error("VerifySig RSA signature is shorter than its length field announces");
    return FALSE;
  }
  CBignum value(valueBytes, valueLength), out;
  // A value not below the modulus is no signature of this key.
  if (m_n.BitCount() == 0 || value.Compare(m_n) >= 0) {
    RsaLog()->Error("VerifySig KO!");
    return FALSE;
  }
  out.ModPow(value, m_e, m_n);
  out.Dump("out", 0);
  // Full modulus length, one more than k in Sign. GetByte counts from the least significant byte,
  // so the block is checked from index N - 1 downwards.
  int N = (m_n.BitCount() + 7) / 8;
  if (out.GetByte(N - 1) != 0 || out.GetByte(N - 2) != 1) return FALSE;
  // With a 1024-bit modulus N is 128, and indexes 125 to 36 must all be FF. Testing every padding
  // byte pins the hash to the low end and leaves no room for other data in the block.
  for (int i = N - 3; i >= 36; --i)
    if (out.GetByte(i) != 0xFF) return FALSE;
  // Indexes 35 to 20 hold the separator and DigestInfo header, so kSha1Prefix[0] is compared with
  // byte 35 and kSha1Prefix[15] with byte 20.
  for (int i = 35; i >= 20; --i)
    if (out.GetByte(i) != kSha1Prefix[35 - i]) return FALSE;
  BYTE hash[20];
  SHA1OfBuffer(data, length, hash);
  RsaLog()->Dump(LOG_LEVEL_TRACE, "hashdata", data, unsigned(length > 0 ? length : 0));
  RsaLog()->Dump(LOG_LEVEL_TRACE, "hash", hash, sizeof hash);
  out.Dump("out", 0);
  const bool trace = RsaLog()->IsEnabledFor(LOG_LEVEL_TRACE);
  // The hash fills the lowest 20 bytes with its first byte highest: hash[0] is at index 19,
  // hash[19] at index 0.
  for (int i = 0; i < 20; ++i) {
    BYTE b = out.GetByte(19 - i);
    if (trace)
      RsaLog()->TraceFormat("CRSAKey::VerifySig out.GetByte(%d)=%02X -- hash[%d]=%02X", 19 - i, unsigned(b), i,
                            unsigned(hash[i]));
    if (b != hash[i]) {
      if (trace)
        RsaLog()->TraceFormat("VerifySig !Error: out.GetByte(%d){%02X} != hash[%d]{%02X}", 19 - i, unsigned(b), i,
                              unsigned(hash[i]));
      RsaLog()->Error("VerifySig KO!");
      return FALSE;
    }
  }
  RsaLog()->Info("VerifySig signature ok!");
  return TRUE;
}

BOOL CRSAKey::Encrypt(BYTE* buffer, int length) const {
  if (RsaLog()->IsEnabledFor(LOG_LEVEL_TRACE)) RsaLog()->TraceFormat("RSAEncrypt length:%d nBytes:%d", length, m_bytes);
  // Zero unless ParseSSH1Key has run, so keys loaded another way are refused. The comparison with
  // the real modulus size catches a count left from an earlier key. The 3 reserved bytes are 00,
  // 02 and the zero before the data.
  const int bytes = m_bytes;
  if (!buffer || length < 0 || bytes < 3 || length > bytes - 3 || m_n.BitCount() == 0 ||
      (m_n.BitCount() + 7) / 8 != bytes)
    return FALSE;
  // Done first, since the padding is about to overwrite the front where the data lies; source and
  // target may overlap. With 128 bytes and 32 of data, the data moves to 96 to 127, the random
  // bytes fill 2 to 94 and the zero goes to 95.
  std::memmove(buffer + bytes - length, buffer, size_t(length));
  buffer[0] = 0x00;
  buffer[1] = 0x02;
  for (int i = 2; i < bytes - length - 1; ++i) {
    BYTE b;
    // A zero among the random bytes would be taken for the separator and make the receiver start
    // the data too early.
    do {
      b = GetRandomByte();
    } while (b == 0);
    buffer[i] = b;
  }
  buffer[bytes - length - 1] = 0x00;
  CBignum m(buffer, bytes), c;
  c.ModPow(m, m_e, m_n);
  // Writes the full width, high byte first, so a result that happens to be short still fills the
  // buffer with leading zeros.
  for (int i = 0; i < bytes; ++i) buffer[i] = c.GetByte(bytes - 1 - i);
  return TRUE;
}

// Works with d and n directly and does not use p, q or iqmp. It does not check for a private key;
// the caller should ask HasPrivate first.
void CRSAKey::PrivateOp(const CBignum& input, CBignum& output) const { output.ModPow(input, m_d, m_n); }

// Example with small numbers: p = 7, q = 5, n = 35, e = 5, d = 5 and iqmp = 3 pass, because 25 mod
// 6 and 25 mod 4 are 1 and 3 * 5 mod 7 is 1.
BOOL CRSAKey::VerifyKey() const {
  RsaLog()->Info("Verifying RSA key...");
  CBignum n, ed, pm1 = m_p, qm1 = m_q, r;
  n.Mul(m_p, m_q);
  // Also stops a public-only key, whose p and q are zero, before they are decremented.
  if (n.Compare(m_n) != 0) {
    RsaLog()->Error("RSA verification error: modulus != p*q");
    return FALSE;
  }
  // Testing modulo p - 1 and q - 1 separately accepts a d reduced by (p - 1)(q - 1) as well as one
  // reduced by their least common multiple.
  ed.Mul(m_e, m_d);
  pm1.Decrement();
  qm1.Decrement();
  r.Mod(ed, pm1);
  if (r.Compare(One) != 0) {
    RsaLog()->Error("RSA verification error: e*d mod (p-1) != 1");
    return FALSE;
  }
  r.Mod(ed, qm1);
  if (r.Compare(One) != 0) {
    RsaLog()->Error("RSA verification error: e*d mod (q-1) != 1");
    return FALSE;
  }
  // The order matters because iqmp is the inverse of q modulo the larger prime; swapped primes
  // would need a different iqmp.
  if (m_p.Compare(m_q) <= 0) {
    RsaLog()->Error("RSA verification error: p <= q");
    return FALSE;
  }
  r.ModMul(m_iqmp, m_q, m_p);
  if (r.Compare(One) != 0) {
    RsaLog()->Error("RSA verification error: iqmp*q mod (p) != 1");
    return FALSE;
  }
  return TRUE;
}

BOOL CRSAKey::Generate(int bits, CBignum::Progress progress, void* progressData) {
  auto call = [&] {
    if (progress) progress(progressData);
  };
  if (bits < 64) bits = 64;
  RsaLog()->Info("Generating a new RSA Key...");
  RsaLog()->Info("Getting a prime for p...");
  CBignum p, q;
  // FindPrime passes over candidates that leave 1 modulo 31. For such a prime, say 311, p - 1 =
  // 310 is a multiple of 31, and e = 31 would have no inverse modulo phi.
  p.FindPrime(bits / 2, 31, 1, Absent, progress, progressData);
  RsaLog()->Info("Getting a prime for q...");
  q.FindPrime(bits - bits / 2, 31, 1, Absent, progress, progressData);
  // Must come before iqmp is computed. An odd size makes it certain to matter: 1025 bits ask for
  // 512 bits for p and 513 for q.
  if (p.Compare(q) < 0) {
    RsaLog()->Info("Swapping p and q...");
    std::swap(p, q);
  }
  RsaLog()->Info("Computing n[modulus] = pq...");
  call();
  CBignum n;
  n.Mul(p, q);
  RsaLog()->Info("Computing phi(n) = (p - 1)(q - 1)...");
  call();
  CBignum pm1 = p, qm1 = q, phi;
  pm1.Decrement();
  qm1.Decrement();
  phi.Mul(pm1, qm1);
  CBignum e;
  e.SetInt(31);
  RsaLog()->Info("Computing [private_exponent] = [exponent] modinv phi(n)...");
  call();
  CBignum d;
  d.ModInverse(e, phi);
  RsaLog()->Info("Computing [iqmp] = q modinv p...");
  call();
  CBignum iqmp;
  iqmp.ModInverse(q, p);
  // Stored before the check because VerifyKey reads the members, not these locals.
  m_e = e;
  m_n = n;
  m_d = d;
  m_p = p;
  m_q = q;
  m_iqmp = iqmp;
  m_hasPrivate = true;
  if (VerifyKey()) {
    // The product of two 512-bit primes can have 1023 or 1024 bits; this rounding reports 1024 for
    // both.
    RsaLog()->InfoFormat("RSA Key generated (%u bits).", unsigned(((m_n.BitCount() + 1) / 8) * 8));
    return TRUE;
  }
  RsaLog()->Error("RSA key verification error.");
  return FALSE;
}
