/*
 * Decodes a version-00 RSA certificate field by field, verifies its signature and decides whether
 * it is valid now. Parse checks the format name and hands the rest to ParseBody, which reads in
 * wire order, since each field's position follows from the lengths before it. The certified e and
 * n are dumped to the log but not kept. CheckSignature picks the verifier by the signing key's own
 * type name. The outcome has two parts: the return value tells whether the certificate was
 * readable and correctly signed, while m_valid additionally requires the current time to lie in
 * its period.
 */
#include "crypto/rsacert.h"

#include <time.h>

#include <cstring>

#include "commonlib/datetimeex.h"
#include "crypto/bignum.h"
#include "crypto/dsskey.h"
#include "crypto/rsakey.h"
#include "crypto/sshkeyutil.h"
#include "logging/logfactory.h"

namespace {

const char kFormatName[] = "ssh-rsa-cert-v00@openssh.com";

CLogger* Log() {
  // Fetched on the first call, so that loading this file does not depend on g_LogFactory having
  // been constructed already.
  static CLogger* const s_log = g_LogFactory.GetLogger("net.trevalo.common.RSACert");
  return s_log;
}

// Seconds since 1970 as a UTC calendar time, for years up to 9999. False for
// a value beyond that.
bool ToCalendar(ULONGLONG seconds, CDateTimeEx& out) {
  // 10000-01-01 00:00:00 UTC, the first second that a four-digit year cannot show. Refused values
  // leave out untouched, so the caller's default stands.
  const ULONGLONG kYear10000 = 253402300800ull;
  if (seconds >= kYear10000) return false;
  time_t t = time_t(seconds);
  struct tm tm {};
  if (!gmtime_r(&t, &tm)) return false;
  // struct tm counts years from 1900 and months from 0: 86400 seconds give tm_year 70, tm_mon 0
  // and tm_mday 2, which becomes 1970-01-02.
  out = CDateTimeEx(WORD(tm.tm_year + 1900), WORD(tm.tm_mon + 1), WORD(tm.tm_mday), WORD(tm.tm_hour), WORD(tm.tm_min),
                    WORD(tm.tm_sec), 0);
  return true;
}

// The signing key's fingerprint and whether it verifies the signature over
// the signed bytes; an unknown key type verifies nothing.
bool CheckSignature(const BYTE* signKey, int signKeyLength, const BYTE* signature, int signatureLength,
                    const BYTE* signedData, int signedLength, std::string& fingerprint) {
  // This reader only peeks at the type name. The key parsers below get the whole blob again,
  // because they read and check the name themselves.
  CSSHReader reader(signKey, signKeyLength);
  std::string type;
  if (!reader.ReadString(type)) return false;
  if (type == "ssh-rsa") {
    CRSAKey key;
    if (!key.ParsePublicBlob(0, signKey, signKeyLength, nullptr)) return false;
    // Set before verifying, so that the caller can log which key was named even when the signature
    // turns out bad.
    fingerprint = key.Fingerprint(0, 0);
    return key.VerifySig(signature, signatureLength, signedData, signedLength) != FALSE;
  }
  if (type == "ssh-dss") {
    CDSSKey key;
    if (!key.ParsePublicBlob(0, signKey, signKeyLength, nullptr)) return false;
    fingerprint = key.Fingerprint(0);
    // Only the named blob form: a certificate's signature always carries it.
    if (signatureLength == 40) return false;
    return key.VerifySig(signature, signatureLength, signedData, signedLength) != FALSE;
  }
  // The brackets mark a type name standing in for a fingerprint: a key of type "ssh-ed25519"
  // yields "[ssh-ed25519]" and the certificate is refused.
  fingerprint = "[" + type + "]";
  return false;
}

}  // namespace

const char* CertTypeName(DWORD type) {
  switch (type) {
    case 1: return "Cert. type User";
    case 2: return "Cert. type Host";
    default: return "[Unknown cert. type]";
  }
}

CRSACert::CRSACert() { Log(); }

CRSACert::~CRSACert() = default;

BOOL CRSACert::Parse(const BYTE* blob, int length) {
  CSSHReader reader(blob, length);
  std::string name;
  if (!reader.ReadString(name)) {
    Log()->Error("RSACert : certificate is shorter than its length fields announce");
    return FALSE;
  }
  if (name != kFormatName) {
    Log()->ErrorFormat("RSACert : unsupported protocol '%s'", name.c_str());
    return FALSE;
  }
  // The whole blob is passed on, not just the rest, because the signature also covers the name.
  // With a 4-byte length and 28 characters the body starts at offset 32.
  return ParseBody(blob, length, reader.Offset()) ? TRUE : FALSE;
}

int CRSACert::ParseBody(const BYTE* blob, int length, int offset) {
  // Cleared before anything is read, so that a refusal on any path below cannot leave an earlier
  // certificate's validity or signing key in place.
  m_valid = 0;
  m_signKeyFingerprint.clear();
  if (!blob || offset < 0 || offset > length) return 0;
  CSSHReader reader(blob + offset, length - offset);
  // Common exit for malformed input. It returns the 0 that ParseBody hands to its caller, so each
  // use is a plain return.
  auto fail = [&](const char* what) {
    Log()->ErrorFormat("RSACert : %s", what);
    m_valid = 0;
    return 0;
  };

  CBignum e, n;
  if (!reader.ReadMpint(e) || !reader.ReadMpint(n))
    return fail("certificate is shorter than its length fields announce");
  e.Dump("rsacert : e", 0);
  n.Dump("rsacert : n", 0);

  DWORD type = 0;
  std::string keyId;
  const BYTE* principalsData = nullptr;
  int principalsLength = 0;
  if (!reader.ReadUint32(type) || !reader.ReadString(keyId) || !reader.ReadString(principalsData, principalsLength))
    return fail("certificate is shorter than its length fields announce");
  if (Log()->IsEnabledFor(LOG_LEVEL_DEBUG))
    Log()->DebugFormat("rsacert : Principals length: %u", unsigned(principalsLength));
  std::vector<std::string> principals;
  // The principals field is a string that itself holds a run of strings. "root" and "bob" take 4+4
  // and 4+3 bytes, so the field is 15 bytes long. An empty field gives an empty list, and an entry
  // that overruns the field refuses the whole certificate.
  CSSHReader inner(principalsData, principalsLength);
  while (inner.Remaining() > 0) {
    std::string principal;
    if (!inner.ReadString(principal)) return fail("principal is longer than the principals field");
    if (Log()->IsEnabledFor(LOG_LEVEL_DEBUG)) Log()->DebugFormat("rsacert : principal : %s", principal.c_str());
    principals.push_back(principal);
  }

  DWORD afterHigh = 0, afterLow = 0, beforeHigh = 0, beforeLow = 0;
  if (!reader.ReadUint32(afterHigh) || !reader.ReadUint32(afterLow))
    return fail("certificate is shorter than its length fields announce");
  CDateTimeEx validAfter;  // the epoch
  // A start within the first hour of 1970 counts as no start limit and is shown as the epoch; 3601
  // is the first value that is converted. A start too large for the calendar also keeps the epoch
  // here, which is why the raw value is compared again below.
  if (!(afterHigh == 0 && afterLow <= 3600)) {
    CDateTimeEx converted;
    if (ToCalendar(ULONGLONG(afterHigh) << 32 | afterLow, converted)) validAfter = converted;
  }
  const std::string afterText = validAfter.Format(0);
  if (Log()->IsEnabledFor(LOG_LEVEL_DEBUG)) {
    Log()->DebugFormat("rsacert : validafter : %u %u", unsigned(afterHigh), unsigned(afterLow));
    Log()->DebugFormat("          validafter : %s", afterText.c_str());
  }

  if (!reader.ReadUint32(beforeHigh) || !reader.ReadUint32(beforeLow))
    return fail("certificate is shorter than its length fields announce");
  // The latest time that can be shown, kept when the end lies beyond the calendar, as with a field
  // of all one bits.
  CDateTimeEx validBefore(9999, 12, 31, 23, 59, 59, 0);
  {
    CDateTimeEx converted;
    if (ToCalendar(ULONGLONG(beforeHigh) << 32 | beforeLow, converted)) validBefore = converted;
  }
  const std::string beforeText = validBefore.Format(0);
  if (Log()->IsEnabledFor(LOG_LEVEL_DEBUG)) {
    Log()->DebugFormat("rsacert : validbefore: %u %u", unsigned(beforeHigh), unsigned(beforeLow));
    Log()->DebugFormat("          validbefore: %s", beforeText.c_str());
  }

  // Judged on the raw times as well, so that a start beyond the calendar
  // (shown as the epoch) does not make the certificate valid now.
  CDateTimeEx now;
  now.SetNowUtc();
  const ULONGLONG nowSeconds = ULONGLONG(::time(nullptr));
  const ULONGLONG after = ULONGLONG(afterHigh) << 32 | afterLow, before = ULONGLONG(beforeHigh) << 32 | beforeLow;
  // The start is inclusive and the end exclusive: at the very second of before, the certificate is
  // no longer valid.
  const bool inPeriod = now.IsGreaterOrEqual(validAfter) && now.IsLess(validBefore) &&
                        (after <= 3600 || nowSeconds >= after) && nowSeconds < before;

  const BYTE* constraints = nullptr;
  int constraintsLength = 0;
  // Nonce and reserved are read to reach the signing key behind them; of their contents just the
  // lengths are used, for the log. The same holds for the constraints, which are not interpreted.
  CSecureBinData nonce, reserved;
  const BYTE* signKey = nullptr;
  int signKeyLength = 0;
  if (!reader.ReadString(constraints, constraintsLength))
    return fail("certificate is shorter than its length fields announce");
  if (Log()->IsEnabledFor(LOG_LEVEL_DEBUG))
    Log()->DebugFormat("rsacert : Constraints length: %u", unsigned(constraintsLength));
  if (!reader.ReadString(nonce) || !reader.ReadString(reserved) || !reader.ReadString(signKey, signKeyLength))
    return fail("certificate is shorter than its length fields announce");
  // The signature covers every byte in front of its own field.
  const int signedLength = offset + reader.Offset();
  const BYTE* signature = nullptr;
  int signatureLength = 0;
  if (!reader.ReadString(signature, signatureLength))
    return fail("certificate is shorter than its length fields announce");

  std::string fingerprint;
  const bool signatureGood =
      CheckSignature(signKey, signKeyLength, signature, signatureLength, blob, signedLength, fingerprint);

  // Members are assigned once every field has been read. Being outside the period clears m_valid
  // but does not make the parse fail, so callers must ask IsValid as well as check the result.
  m_type = type;
  m_keyId = keyId;
  m_principals = principals;
  m_signKeyFingerprint = fingerprint;
  m_valid = inPeriod && signatureGood ? 1 : 0;

  std::string principalText;
  for (const std::string& p : principals) principalText += p + ",";
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO)) {
    Log()->InfoFormat("rsa-cert: CertType        : %s", CertTypeName(type));
    Log()->InfoFormat("          KeyId           : %s", keyId.c_str());
    Log()->InfoFormat("          Principals      : %s", principalText.c_str());
    Log()->InfoFormat("          Valid after     : %s", afterText.c_str());
    Log()->InfoFormat("          Valid before    : %s", beforeText.c_str());
    Log()->InfoFormat("            Is Valid      : %s", m_valid ? "Yes" : "No");
    Log()->InfoFormat("          Constraints len.: %u", unsigned(constraintsLength));
    Log()->InfoFormat("          Nonce length    : %u", unsigned(nonce.Length()));
    Log()->InfoFormat("          Reserved len.   : %u", unsigned(reserved.Length()));
    Log()->InfoFormat("          SignKey finger print : %s", fingerprint.c_str());
  }
  // Placed after the log block, so that a refused certificate's details still reach the log. The
  // key identifier and principals are then dropped because nobody vouches for them; the type and
  // the fingerprint stay.
  if (!signatureGood) {
    Log()->Error("RSACert : the signature does not verify with the signing key");
    m_keyId.clear();
    m_principals.clear();
    return 0;
  }
  return 1;
}
