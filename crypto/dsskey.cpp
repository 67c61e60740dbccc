/*
 * Reads, writes, generates and uses DSA keys for SSH. Numbers enter through ParsePublicBlob,
 * SetPublic and SetPrivate or come from Generate; FromText rebuilds a blob so that it passes
 * through the same parser. A private value is accepted only if it matches the public one, and
 * m_hasPrivate records that for Sign. Sign and VerifySig share the SHA-1 hash of the data and the
 * layout of the signature, which is r followed by s, 20 bytes each.
 */
#include "crypto/dsskey.h"

#include <cstring>
#include <vector>

#include "commonlib/base/strformat.h"
#include "crypto/sha.h"
#include "crypto/sshkeyutil.h"
#include "crypto/sshmd5.h"
#include "logging/logfactory.h"

namespace {

const char kName[] = "ssh-dss";
const int kNameLength = 7;

// Fed in front of x when the nonce is derived; never changes, so that
// signatures stay deterministic.
const char kNonceLabel[] = "Harbix DSA deterministic k v1";
// Sign hashes sizeof kNonceLabel bytes, terminating zero included, so a change of length would
// change k and every signature.
static_assert(sizeof kNonceLabel == 30, "29 characters and the terminating zero");

CLogger* DssLog() {
  static CLogger* const s_log = g_LogFactory.GetLogger("net.trevalo.common.DSSKey");
  return s_log;
}

// The low 20 bytes of a number, big-endian.
void Put20(BYTE* out, const CBignum& n) {
  // Byte 0 of a number is its lowest, so byte 19 goes out first.
  for (int i = 0; i < 20; ++i) out[i] = n.GetByte(19 - i);
}

}  // namespace

CDSSKey::CDSSKey() { DssLog(); }

CDSSKey::~CDSSKey() = default;

int CDSSKey::ParsePublicBlob(int skipExtra, const BYTE* blob, int length, int* consumed) {
  DssLog()->Info("Allocating a new DSA Key...");
  CSSHReader reader(blob, length);
  if (!reader.ReadKeyTypeName(kName, skipExtra != 0)) return 0;
  // Parsing into locals leaves the key as it was when the blob turns out to be short. The single
  // reads are not checked; Failed is asked once after the last of them.
  CBignum p, q, g, y;
  reader.ReadMpint(p);
  reader.ReadMpint(q);
  reader.ReadMpint(g);
  reader.ReadMpint(y);
  if (reader.Failed()) {
    DssLog()->Error("DSA public blob is shorter than its length fields announce");
    return 0;
  }
  SetPublic(p, q, g, y);
  if (consumed) *consumed = reader.Offset();
  return 1;
}

BOOL CDSSKey::CreateKey(const BYTE* publicBlob, int publicLength, const BYTE* privateBlob, int privateLength) {
  DssLog()->Info("Creating a DSA Key...");
  if (!ParsePublicBlob(0, publicBlob, publicLength, nullptr)) return FALSE;
  // From here on the new public numbers are in place: if x is missing or does not fit, the call
  // returns FALSE and the object stays a public-only key.
  CSSHReader reader(privateBlob, privateLength);
  CBignum x;
  if (!reader.ReadMpint(x)) {
    DssLog()->Error("DSA private blob is shorter than its length field announces");
    return FALSE;
  }
  // Only public numbers are dumped; x must stay out of the log.
  m_p.Dump("dsskey_p", 0);
  m_q.Dump("dsskey_q", 0);
  m_g.Dump("dsskey_g", 0);
  m_y.Dump("dsskey_y", 0);
  return SetPrivate(x);
}

void CDSSKey::SetPublic(const CBignum& p, const CBignum& q, const CBignum& g, const CBignum& y) {
  m_p = p;
  m_q = q;
  m_g = g;
  m_y = y;
  // An earlier x belongs to the earlier y and must not be used for signing with the new numbers.
  m_x = Zero;
  m_hasPrivate = false;
}

BOOL CDSSKey::SetPrivate(const CBignum& x) {
  // Without p there is no modulus for the check below.
  if (m_p.BitCount() == 0) return FALSE;
  CBignum check;
  // With p = 23, g = 4 and x = 3 this gives 64 mod 23 = 18, so only y = 18 is accepted. On a
  // mismatch m_x and m_hasPrivate keep their values.
  check.ModPow(m_g, x, m_p);
  if (check.Compare(m_y) != 0) return FALSE;
  m_x = x;
  m_hasPrivate = true;
  if (DssLog()->IsEnabledFor(LOG_LEVEL_TRACE)) DssLog()->TraceFormat("dsskey_x: set for %s", Fingerprint(0).c_str());
  return TRUE;
}

void CDSSKey::PublicBlob(CSecureBinData& buffer) const {
  CSSHWriter w;
  w.String(kName);
  w.Mpint(m_p);
  w.Mpint(m_q);
  w.Mpint(m_g);
  w.Mpint(m_y);
  w.TakeInto(buffer);
}

void CDSSKey::PrivateBlob(CSecureBinData& buffer) const {
  CSSHWriter w;
  w.Mpint(m_x);
  w.TakeInto(buffer);
}

std::string CDSSKey::FormatKey() const {
  return HexNumberText(m_p) + "," + HexNumberText(m_q) + "," + HexNumberText(m_g) + "," + HexNumberText(m_y);
}

BOOL CDSSKey::FromText(const char* text) {
  if (!text) return FALSE;
  std::vector<std::string> items;
  std::string current;
  for (const char* c = text; *c; ++c) {
    if (*c == ',') {
      items.push_back(current);
      current.clear();
    } else {
      current += *c;
    }
  }
  // The last number has no comma after it, so it is added here; the text must give exactly four
  // items.
  items.push_back(current);
  if (items.size() != 4) return FALSE;
  CSSHWriter w;
  w.String(kName);
  for (const std::string& item : items) {
    // This also refuses an empty item, such as one between two adjacent commas.
    if (item.compare(0, 2, "0x") != 0) return FALSE;
    CSecureBinData bytes;
    bytes.FromHex(item.c_str() + 2);
    w.String(bytes.Data(), bytes.Length());
  }
  return ParsePublicBlob(0, w.Data().Data(), w.Data().Length(), nullptr) ? TRUE : FALSE;
}

std::string CDSSKey::Fingerprint(int withComment) const {
  CSSHMD5Context md5;
  // Four length bytes and the seven characters of the name, as at the start of the public blob, so
  // the digest covers what PublicBlob writes.
  BYTE header[11];
  WriteStringFromText(header, kName);
  md5.Update(header, sizeof header);
  md5.UpdateMpint(m_p);
  md5.UpdateMpint(m_q);
  md5.UpdateMpint(m_g);
  md5.UpdateMpint(m_y);
  BYTE digest[16];
  md5.Final(digest);
  std::string text = StrFormat("%d ", m_p.BitCount()) + FingerprintDigestText(digest);
  if (withComment && !m_comment.empty()) text += " " + m_comment;
  return text;
}

int CDSSKey::Sign(const BYTE* data, int length, CSecureBinData& signature) const {
  if (!m_hasPrivate || m_q.BitCount() == 0) return 0;
  BYTE hash[20];
  SHA1OfBuffer(data, length, hash);
  DssLog()->Dump(LOG_LEVEL_TRACE, "digest", hash, sizeof hash);

  // k from x and the message: the same key and data give the same signature.
  SHA512State s;
  BYTE d1[64], d2[64];
  SHA512Init(&s);
  SHA512Update(&s, kNonceLabel, int(sizeof kNonceLabel));
  SHA512UpdateMpint(&s, m_x);
  SHA512Final(&s, d1);
  SHA512Init(&s);
  SHA512Update(&s, d1, sizeof d1);
  SHA512Update(&s, hash, sizeof hash);
  SHA512Final(&s, d2);
  CBignum wide(d2, sizeof d2), k;
  // Reducing a 512-bit value by a q of about 160 bits leaves k almost evenly spread; reducing a
  // value hardly longer than q would favour small results.
  k.Mod(wide, m_q);
  explicit_bzero(d1, sizeof d1);
  explicit_bzero(d2, sizeof d2);
  explicit_bzero(&s, sizeof s);
  wide = Zero;

  CBignum gk, r, kinv, h(hash, sizeof hash), xr, sum, s1, sig;
  if (!kinv.ModInverse(k, m_q)) return 0;  // k = 0: no signature with this nonce
  // Computes r = (g^k mod p) mod q and s = (h + x * r) / k mod q. With p = 23, q = 11, g = 4, x =
  // 3, k = 2 and h = 6, r is 16 mod 11 = 5; the sum 21 leaves 10, the inverse of 2 is 6, and s is
  // 60 mod 11 = 5.
  gk.ModPow(m_g, k, m_p);
  r.Mod(gk, m_q);
  xr.Mul(m_x, r);
  sum.MulAdd(One, xr, h);
  s1.Mod(sum, m_q);
  sig.ModMul(kinv, s1, m_q);
  // k has to stay as secret as x, since x can be computed from k and one signature.
  k = Zero;
  kinv = Zero;
  // A zero r or s is no valid signature, and VerifySig refuses it.
  if (r.BitCount() == 0 || sig.BitCount() == 0) return 0;

  // 4 + 7 bytes for the name, 4 for the length 40, and 40 for r and s.
  BYTE blob[55];
  int pos = WriteStringFromText(blob, kName);
  pos += WriteUint32(blob + pos, 40);
  Put20(blob + pos, r);
  Put20(blob + pos + 20, sig);
  signature.Set(blob, sizeof blob);
  return 1;
}

BOOL CDSSKey::VerifySig(const BYTE* signature, int signatureLength, const BYTE* data, int length) const {
  DssLog()->Info("Verifying DSS key signature...");
  if (!signature || signatureLength < 0) return FALSE;
  // A length of exactly 40 is taken as bare r and s; any other length is parsed as a blob, after
  // which rs points into it.
  const BYTE* rs = signature;
  if (signatureLength != 40) {
    CSSHReader reader(signature, signatureLength);
    const BYTE* name = nullptr;
    int nameLength = 0;
    reader.ReadString(name, nameLength);
    if (reader.Failed() || nameLength > kNameLength || std::memcmp(name, kName, size_t(nameLength)) != 0) {
      DssLog()->Error("VerifySig not an DSS signature");
      return FALSE;
    }
    DssLog()->Info("VerifySig DSS signature ok!");
    DWORD valueLength;
    if (!reader.ReadUint32(valueLength) || reader.Remaining() < 40) {
      DssLog()->Error("VerifySig DSS signature is too short");
      return FALSE;
    }
    rs = reader.Current();
  }
  CBignum r(rs, 20), s(rs + 20, 20);
  // Both values must lie in 1 .. q - 1.
  if (m_q.BitCount() == 0 || r.BitCount() == 0 || s.BitCount() == 0 || r.Compare(m_q) >= 0 || s.Compare(m_q) >= 0)
    return FALSE;
  BYTE hash[20];
  SHA1OfBuffer(data, length, hash);
  CBignum w, h(hash, sizeof hash), u1, u2, gu1, yu2, product, v;
  // Recomputes r without knowing x. For the numbers in Sign (y = 18, r = s = 5, h = 6), w is 9, u1
  // is 10 and u2 is 1; 4^10 mod 23 = 6, 6 * 18 mod 23 = 16, and 16 mod 11 = 5, which equals r.
  if (!w.ModInverse(s, m_q)) return FALSE;
  u1.ModMul(h, w, m_q);
  u2.ModMul(r, w, m_q);
  gu1.ModPow(m_g, u1, m_p);
  yu2.ModPow(m_y, u2, m_p);
  product.ModMul(gu1, yu2, m_p);
  v.Mod(product, m_q);
  return v.Compare(r) == 0 ? TRUE : FALSE;
}

int CDSSKey::Generate(int bits, CBignum::Progress progress, void* progressData) {
  auto call = [&] {
    if (progress) progress(progressData);
  };
  if (bits < 512) bits = 512;
  DssLog()->Info("Generating a new DSA Key...");
  DssLog()->Trace("Getting a prime for q...");
  CBignum q, p;
  q.FindPrime(160, 2, 2, Absent, progress, progressData);
  DssLog()->Trace("Getting a prime for p...");
  p.FindPrime(bits - 160, 2, 2, q, progress, progressData);

  DssLog()->Trace("Dividing p/q...");
  call();
  CBignum power;
  // The exponent wanted is (p - 1) / q. When q divides p - 1, the whole-number quotient p / q is
  // the same: 23 / 11 = 2.
  power.Div(p, q);

  CBignum h = One, g;
  call();
  g.ModPow(h, power, p);
  g.Dump("g", 0);
  // h starts at 1, which can only give g = 1, so the loop goes on to h = 2 at least. With p = 23
  // that yields g = 4.
  while (g.Compare(One) <= 0) {
    CBignum next;
    next.AddSmall(h, 1);
    h = next;
    h.Dump("h", 0);
    call();
    g.ModPow(h, power, p);
    g.Dump("g", 0);
  }

  DssLog()->Trace("Computing private key...");
  CBignum qMinusOne = q, x;
  qMinusOne.Decrement();
  do {
    call();
    // Draws 160 random bits and starts again unless 1 < x < q - 1; reducing modulo q instead would
    // make some values likelier than others.
    x.Resize(10);
    for (int byte = 0; byte < 20; ++byte) {
      BYTE b = GetRandomByte();
      for (int bit = 0; bit < 8; ++bit) x.SetBit(byte * 8 + bit, (b >> bit) & 1);
    }
  } while (x.Compare(One) <= 0 || x.Compare(qMinusOne) >= 0);

  call();
  CBignum y;
  y.ModPow(g, x, p);
  // The members change only now, so the old key remains in place while the search runs. The
  // comment is not touched.
  m_p = p;
  m_q = q;
  m_g = g;
  m_y = y;
  m_x = x;
  m_hasPrivate = true;
  x = Zero;
  m_q.Dump("dsskey_gen_q", 0);
  m_p.Dump("dsskey_gen_p", 0);
  m_g.Dump("dsskey_gen_g", 0);
  m_y.Dump("dsskey_gen_y", 0);
  DssLog()->InfoFormat("DSA Key generated (%u bits).", unsigned(m_p.BitCount()));
  return 1;
}
