/*
 * Holds one SSH key as an RSA or DSS key object, or as a bare public blob for Ed25519, and sends
 * each operation to the holder that m_algorithm selects. A key gets in from a binary blob, from a
 * public key line, by generation, or from the host key blob a server offers. For an offered host
 * key, ChooseAlgorithm must first set m_algorithm, because VerifyHostKey parses the blob according
 * to it. A certificate is then taken apart field by field and its signature checked with the
 * authority key it carries. Only CheckCertificate, called afterwards, decides whether that
 * authority is a trusted one.
 */
#include "crypto/sshalgokey.h"

#include <strings.h>

#include <cstring>
#include <ctime>

#include "commonlib/base/base64.h"
#include "commonlib/base/md5.h"
#include "crypto/rsacert.h"
#include "crypto/sshkeyutil.h"
#include "logging/logfactory.h"

namespace {

// One known algorithm. The certificate rows name in base the plain algorithm whose key they carry;
// a plain row names itself, so going to the base twice changes nothing.
struct AlgorithmRow {
  int id;
  const char* name;
  const char* shortName;
  const char* secondShortName;
  bool certificate;
  int base;
};

// The order is a preference: ChooseAlgorithm takes the first row that the offered list contains,
// so certificates win over plain keys and RSA wins over DSS within each kind. Moving a row changes
// what gets negotiated.
constexpr AlgorithmRow kAlgorithms[] = {
    {SSH_ALGO_RSA_CERT_V00, "ssh-rsa-cert-v00@openssh.com", "rsa-cert-v00", "rsa-cert-v00", true, SSH_ALGO_RSA},
    {SSH_ALGO_DSS_CERT_V00, "ssh-dss-cert-v00@openssh.com", "dss-cert-v00", "dss-cert-v00", true, SSH_ALGO_DSS},
    {SSH_ALGO_RSA_CERT_V01, "ssh-rsa-cert-v01@openssh.com", "rsa-cert-v01", "rsa-cert-v01", true, SSH_ALGO_RSA},
    {SSH_ALGO_DSS_CERT_V01, "ssh-dss-cert-v01@openssh.com", "dss-cert-v01", "dss-cert-v01", true, SSH_ALGO_DSS},
    {SSH_ALGO_RSA, "ssh-rsa", "rsa2", "rsa", false, SSH_ALGO_RSA},
    {SSH_ALGO_DSS, "ssh-dss", "dss", "dsa", false, SSH_ALGO_DSS},
};

// Kept beside the table: keys that are held as blobs only.
constexpr AlgorithmRow kEd25519 = {SSH_ALGO_ED25519, "ssh-ed25519", "ed25519", "ed25519", false, SSH_ALGO_ED25519};

// Finds the row of an id, Ed25519 included. The result is null for an id without a row, so callers
// test it before use.
const AlgorithmRow* Row(int id) {
  for (const auto& row : kAlgorithms) {
    if (row.id == id) return &row;
  }
  return id == SSH_ALGO_ED25519 ? &kEd25519 : nullptr;
}

// The logger is fetched once, on the first call, and kept for the life of the process. The
// CSSHAlgoKey constructor calls this so that the fetch has happened by the time a key exists.
CLogger* AlgoKeyLog() {
  static CLogger* const s_log = g_LogFactory.GetLogger("net.trevalo.Harbix.Common.SSHAlgoKey");
  return s_log;
}

// Copes with a null logger. The logging code below calls this before it uses AlgoKeyLog(), which
// also saves building fingerprints and dates that nobody would see.
bool Enabled(int level) {
  CLogger* log = AlgoKeyLog();
  return log && log->IsEnabledFor(level);
}

// Puts a 64-bit number together from two 32-bit reads, the high half first as the blob stores it:
// high 1 and low 2 give 4294967298. On a short blob value stays untouched.
bool ReadUint64(CSSHReader& reader, ULONGLONG& value) {
  DWORD high = 0, low = 0;
  if (!reader.ReadUint32(high) || !reader.ReadUint32(low)) return false;
  value = ULONGLONG(high) << 32 | low;
  return true;
}

// Formats the date as it stands, with no time zone conversion, so certificate times come out in
// UTC.
std::string DateText(const CDateTimeEx& date) {
  char text[64];
  SYSTEMTIME st;
  date.GetSystemTime(st);
  snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
           st.wSecond);
  return text;
}

// The MD5 fingerprint of a public blob: "<bits> xx:xx:...".
std::string BlobFingerprint(int bits, const CSecureBinData& blob, const std::string& comment, int withComment) {
  // The digest covers the whole blob, algorithm name included. The first byte is printed without a
  // colon, the other fifteen with one, and hex holds exactly a colon, two digits and the
  // terminator.
  BYTE digest[16];
  MD5OfBuffer(blob.Data(), blob.Length(), digest);
  std::string text = std::to_string(bits) + " ";
  for (int i = 0; i < 16; ++i) {
    char hex[4];
    snprintf(hex, sizeof hex, i ? ":%02x" : "%02x", digest[i]);
    text += hex;
  }
  if (withComment && !comment.empty()) text += " " + comment;
  return text;
}

}  // namespace

CSSHAlgoKey::CSSHAlgoKey() { AlgoKeyLog(); }

// Counts the rows of the table only; Ed25519 stands outside it and is not included.
int CSSHAlgoKey::AlgorithmCount() { return int(std::size(kAlgorithms)); }

// Compares the whole name without regard to case. Ed25519 is not found here and gives
// SSH_ALGO_NONE, which keeps it out of the paths that parse a blob into an RSA or DSS key.
int CSSHAlgoKey::AlgorithmIdFromName(const std::string& name) {
  for (const auto& row : kAlgorithms) {
    if (strcasecmp(row.name, name.c_str()) == 0) return row.id;
  }
  return SSH_ALGO_NONE;
}

std::string CSSHAlgoKey::GetAlgorithmName() const {
  const AlgorithmRow* row = Row(m_algorithm);
  return row ? row->name : "none";
}

// Reads m_certAlgorithm, which ParseCertificate sets, so the certificate's name can still be given
// after ToBaseAlgorithm has changed m_algorithm.
std::string CSSHAlgoKey::GetCertAlgorithmName() const {
  const AlgorithmRow* row = Row(m_certAlgorithm);
  return row ? row->name : "none";
}

std::string CSSHAlgoKey::GetShortName() const {
  const AlgorithmRow* row = Row(m_algorithm);
  return row ? row->shortName : "None";
}

// Turns a certificate algorithm into the plain one, for instance SSH_ALGO_RSA_CERT_V01 into
// SSH_ALGO_RSA. The key numbers are kept. PublicBlob, PrivateBlob and the comment methods compare
// with the plain ids, so they serve a key read from a certificate only after this step.
BOOL CSSHAlgoKey::ToBaseAlgorithm() {
  const AlgorithmRow* row = Row(m_algorithm);
  if (!row) return FALSE;
  m_algorithm = row->base;
  return TRUE;
}

BOOL CSSHAlgoKey::IsCertificate() const {
  const AlgorithmRow* row = Row(m_algorithm);
  return row && row->certificate;
}

// True for the plain algorithm and both certificate versions, since all three keep their numbers
// in m_rsa. Methods that work on those numbers ask this instead of comparing one id.
bool CSSHAlgoKey::IsRsaFamily() const {
  return m_algorithm == SSH_ALGO_RSA || m_algorithm == SSH_ALGO_RSA_CERT_V00 || m_algorithm == SSH_ALGO_RSA_CERT_V01;
}

bool CSSHAlgoKey::IsDssFamily() const {
  return m_algorithm == SSH_ALGO_DSS || m_algorithm == SSH_ALGO_DSS_CERT_V00 || m_algorithm == SSH_ALGO_DSS_CERT_V01;
}

// Picks the algorithm from a comma-separated list of offered names and stores it in m_algorithm,
// which VerifyHostKey later relies on. On FALSE both m_algorithm and chosen are unchanged.
BOOL CSSHAlgoKey::ChooseAlgorithm(const std::string& list, std::string& chosen) {
  std::vector<std::string> items;
  size_t start = 0;
  // The bound is inclusive so that the text after the last comma is taken too: "a,b" gives "a" at
  // 0 and "b" at 2, then start becomes 4 and the loop ends. An empty list gives one empty item,
  // which matches no row.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    items.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  // The table is the outer loop, so its order decides and not that of the list: "ssh-dss,ssh-rsa"
  // chooses ssh-rsa. Whole items are compared, so "ssh-rsa" does not match a certificate name that
  // begins with it.
  for (const auto& row : kAlgorithms) {
    for (const auto& item : items) {
      if (strcasecmp(item.c_str(), row.name) == 0) {
        m_algorithm = row.id;
        chosen = row.name;
        return TRUE;
      }
    }
  }
  // Reached only when no row matched, and open only to a caller that has set m_allowNone.
  if (m_allowNone && list.find("none") != std::string::npos) {
    m_algorithm = SSH_ALGO_NONE;
    chosen = "none";
    return TRUE;
  }
  return FALSE;
}

// m_algorithm must already be plain RSA or DSS; with another value nothing is created and the
// result is FALSE.
BOOL CSSHAlgoKey::CreateKey(const BYTE* publicBlob, int publicLength, const BYTE* privateBlob, int privateLength) {
  if (m_algorithm == SSH_ALGO_RSA) return m_rsa.CreateKey(publicBlob, publicLength, privateBlob, privateLength);
  if (m_algorithm == SSH_ALGO_DSS) return m_dss.CreateKey(publicBlob, publicLength, privateBlob, privateLength);
  return FALSE;
}

BOOL CSSHAlgoKey::Generate(int bits, CBignum::Progress progress, void* progressData) {
  if (m_algorithm == SSH_ALGO_RSA) return m_rsa.Generate(bits, progress, progressData);
  if (m_algorithm == SSH_ALGO_DSS) return m_dss.Generate(bits, progress, progressData) ? TRUE : FALSE;
  return FALSE;
}

// Returns 1 when buffer was filled. For a certificate algorithm, or none, it returns 0 and leaves
// buffer alone.
int CSSHAlgoKey::PublicBlob(CSecureBinData& buffer) const {
  if (m_algorithm == SSH_ALGO_RSA) {
    m_rsa.PublicBlob(buffer);
    return 1;
  }
  if (m_algorithm == SSH_ALGO_DSS) {
    m_dss.PublicBlob(buffer);
    return 1;
  }
  if (m_algorithm == SSH_ALGO_ED25519) {
    buffer = m_otherPublic;
    return 1;
  }
  return 0;
}

// Ed25519 gives 0 here, because such a key is held with its public blob only.
int CSSHAlgoKey::PrivateBlob(CSecureBinData& buffer) const {
  if (m_algorithm == SSH_ALGO_RSA) {
    m_rsa.PrivateBlob(buffer);
    return 1;
  }
  if (m_algorithm == SSH_ALGO_DSS) {
    m_dss.PrivateBlob(buffer);
    return 1;
  }
  return 0;
}

std::string CSSHAlgoKey::GetComment() const {
  if (m_algorithm == SSH_ALGO_RSA) return m_rsa.GetComment();
  if (m_algorithm == SSH_ALGO_DSS) return m_dss.GetComment();
  if (m_algorithm == SSH_ALGO_ED25519) return m_otherComment;
  return "No algo choosen";
}

// The comment is stored with the key it belongs to, so m_algorithm must be set first; without a
// plain algorithm the text is dropped.
void CSSHAlgoKey::SetComment(const std::string& comment) {
  if (m_algorithm == SSH_ALGO_RSA) m_rsa.SetComment(comment.c_str());
  if (m_algorithm == SSH_ALGO_DSS) m_dss.SetComment(comment.c_str());
  if (m_algorithm == SSH_ALGO_ED25519) m_otherComment = comment;
}

// Works by family, so a certificate shows the fingerprint of the key inside it and not of the
// certificate blob.
std::string CSSHAlgoKey::Fingerprint(int withComment) const {
  if (IsRsaFamily()) return m_rsa.Fingerprint(0, withComment);
  if (IsDssFamily()) return m_dss.Fingerprint(withComment);
  if (m_algorithm == SSH_ALGO_ED25519) return BlobFingerprint(256, m_otherPublic, m_otherComment, withComment);
  return "No algo choosen";
}

std::string CSSHAlgoKey::FormatKey() const {
  if (IsRsaFamily()) return m_rsa.FormatKey();
  if (IsDssFamily()) return m_dss.FormatKey();
  return "No algo choosen";
}

int CSSHAlgoKey::KeyBits() const {
  // Rounds to whole bytes while allowing for a modulus one bit short: 2047 bits give 2048 / 8 * 8
  // = 2048, and 2048 bits give 2049 / 8 * 8 = 2048 as well.
  if (IsRsaFamily()) return (m_rsa.GetModulus().BitCount() + 1) / 8 * 8;
  if (IsDssFamily()) return m_dss.GetP().BitCount();
  return -1;
}

// A certificate algorithm signs with the plain key behind it. The result is 0 when the key is of
// neither family, which includes Ed25519.
int CSSHAlgoKey::Sign(const BYTE* data, int length, CSecureBinData& signature) const {
  if (IsRsaFamily()) return m_rsa.Sign(data, length, signature);
  if (IsDssFamily()) return m_dss.Sign(data, length, signature);
  return 0;
}

BOOL CSSHAlgoKey::VerifySignature(const BYTE* signature, int signatureLength, const BYTE* data, int length) const {
  if (IsDssFamily()) return m_dss.VerifySig(signature, signatureLength, data, length);
  if (IsRsaFamily()) return m_rsa.VerifySig(signature, signatureLength, data, length);
  if (Enabled(LOG_LEVEL_ERROR)) AlgoKeyLog()->ErrorFormat("Algorithm %u not support", unsigned(m_algorithm));
  return FALSE;
}

// Makes this object the key that the blob describes: the name at the blob's start decides the
// algorithm, whatever m_algorithm was before. Only plain RSA and DSS are accepted.
BOOL CSSHAlgoKey::AllocateKeyFromBlob(const BYTE* blob, int length, int& error) {
  CSSHReader reader(blob, length);
  std::string name;
  if (!reader.ReadString(name)) {
    m_algorithm = SSH_ALGO_NONE;
    error = SSH_KEY_BLOB_UNREADABLE;
    return FALSE;
  }
  if (Enabled(LOG_LEVEL_INFO)) AlgoKeyLog()->InfoFormat("Trying to allocate a new key '%s'...", name.c_str());
  m_algorithm = AlgorithmIdFromName(name);
  if (m_algorithm == SSH_ALGO_RSA || m_algorithm == SSH_ALGO_DSS) {
    // The parser gets the blob from its beginning again, name included, because reader has only
    // peeked at the name.
    const int ok = m_algorithm == SSH_ALGO_RSA ? m_rsa.ParsePublicBlob(0, blob, length, nullptr)
                                               : m_dss.ParsePublicBlob(0, blob, length, nullptr);
    if (!ok) {
      error = SSH_KEY_BLOB_UNREADABLE;
      return FALSE;
    }
    error = SSH_KEY_OK;
    return TRUE;
  }
  // Certificate names end here too, although AlgorithmIdFromName knows them. A certificate's
  // signing key can therefore not be another certificate.
  m_algorithm = SSH_ALGO_NONE;
  error = SSH_KEY_ALGORITHM_UNUSABLE;
  return FALSE;
}

// Reads a public key from text in one of two forms: numbers starting with "0x", or the usual line
// of algorithm name, base64 blob and optional comment.
BOOL CSSHAlgoKey::LoadPublicKeyText(const std::string& text) {
  // The "0x" form does not name its algorithm, so the caller must have set m_algorithm to RSA or
  // DSS beforehand.
  if (text.size() >= 3 && strncasecmp(text.c_str(), "0x", 2) == 0) {
    if (m_algorithm == SSH_ALGO_RSA) return m_rsa.FromText(text.c_str());
    if (m_algorithm == SSH_ALGO_DSS) return m_dss.FromText(text.c_str());
    return FALSE;
  }
  const AlgorithmRow* found = nullptr;
  for (const auto& row : kAlgorithms) {
    // Only the start of the text is compared. The long certificate names stand before "ssh-rsa"
    // and "ssh-dss" in the table, so a certificate line finds its own row and not the plain one.
    if (strncasecmp(text.c_str(), row.name, strlen(row.name)) == 0) {
      found = &row;
      break;
    }
  }
  if (!found) return FALSE;
  // Provisional: AllocateKeyFromBlob below sets m_algorithm again from the name inside the blob.
  m_algorithm = found->id;

  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    // Empty pieces are skipped, so several spaces in a row count as one separator.
    if (end > pos) words.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  if (words.size() < 2) return FALSE;
  if (Enabled(LOG_LEVEL_DEBUG)) {
    AlgoKeyLog()->DebugFormat(" Key algorithm: '%s'", words[0].c_str());
    AlgoKeyLog()->DebugFormat(" Key base64: %s", words[1].c_str());
  }
  const std::vector<BYTE> blob = Base64DecodeToBytes(words[1]);
  if (Enabled(LOG_LEVEL_DEBUG)) AlgoKeyLog()->DebugFormat(" Pub key blob length: %u", unsigned(blob.size()));
  if (blob.size() <= 6) return FALSE;
  int error = 0;
  if (!AllocateKeyFromBlob(blob.data(), int(blob.size()), error)) {
    if (Enabled(LOG_LEVEL_ERROR)) AlgoKeyLog()->ErrorFormat("Unable to load key blob. ErrCode:%d", error);
    return FALSE;
  }
  // Must follow AllocateKeyFromBlob, since SetComment picks the key to store into by the final
  // m_algorithm.
  if (words.size() >= 3) SetComment(words[2]);
  return TRUE;
}

// Builds the line that LoadPublicKeyText reads back for RSA and DSS. When PublicBlob has nothing
// to give, the name is followed by its space alone.
std::string CSSHAlgoKey::GetPublicKeyLine(int withComment) const {
  std::string line = GetAlgorithmName() + " ";
  CSecureBinData blob;
  if (PublicBlob(blob)) line += Base64EncodeToString(blob.Data(), blob.Length());
  if (withComment) {
    const std::string comment = GetComment();
    if (!comment.empty() && m_algorithm != SSH_ALGO_NONE) line += " " + comment;
  }
  return line;
}

// Reads the offered host key into this object and checks the signature over data with it. FALSE
// means the key or its certificate was not accepted. TRUE means it was read, and error then tells
// whether the signature held: SSH_KEY_OK or SSH_KEY_BAD_SIGNATURE. Callers have to look at both.
BOOL CSSHAlgoKey::VerifyHostKey(const BYTE* keyBlob, int keyLength, const BYTE* signature, int signatureLength,
                                const BYTE* data, int dataLength, const std::string& hostName, CSSHAlgoKey& authority,
                                int& error) {
  error = SSH_KEY_OK;
  if (Enabled(LOG_LEVEL_INFO)) {
    CSSHReader reader(keyBlob, keyLength);
    std::string name;
    reader.ReadString(name);
    AlgoKeyLog()->InfoFormat("Trying to allocate a new key '%s' and verifying the signature...", name.c_str());
  }
  if (Enabled(LOG_LEVEL_TRACE)) {
    AlgoKeyLog()->Dump(LOG_LEVEL_TRACE, "hostkeydata", keyBlob, unsigned(keyLength > 0 ? keyLength : 0));
    AlgoKeyLog()->Dump(LOG_LEVEL_TRACE, "sigdata", signature, unsigned(signatureLength > 0 ? signatureLength : 0));
  }
  int consumed = 0;
  int ok = 0;
  // The certificate case comes first because IsRsaFamily and IsDssFamily are true for certificates
  // as well, and the plain parsers would be given the wrong layout.
  if (IsCertificate()) {
    ok = ParseCertificateKey(keyBlob, keyLength, consumed);
  } else if (IsRsaFamily()) {
    ok = m_rsa.ParsePublicBlob(0, keyBlob, keyLength, &consumed);
  } else if (IsDssFamily()) {
    ok = m_dss.ParsePublicBlob(0, keyBlob, keyLength, &consumed);
  } else {
    error = SSH_KEY_ALGORITHM_UNUSABLE;
    return FALSE;
  }
  // consumed becomes the offset at which ParseCertificate goes on, so it has to lie inside the
  // blob.
  if (!ok || consumed < 0 || consumed > keyLength) {
    error = SSH_KEY_BLOB_UNREADABLE;
    return FALSE;
  }
  // authority is filled in here for certificates only; with a plain key it stays as the caller
  // passed it.
  if (IsCertificate() &&
      !ParseCertificate(keyBlob, keyLength, consumed, IsCertV00(m_algorithm), hostName, authority, error)) {
    return FALSE;
  }
  if (!VerifySignature(signature, signatureLength, data, dataLength)) error = SSH_KEY_BAD_SIGNATURE;
  return TRUE;
}

// Reads the front part of a certificate, up to and including the key's numbers, and stores those
// in m_rsa or m_dss. consumed is set on success only and points at the first certificate field
// after the key.
int CSSHAlgoKey::ParseCertificateKey(const BYTE* blob, int length, int& consumed) {
  // The certificate's name starts with the base key's name; version 01 puts
  // a nonce before the key's numbers.
  CSSHReader reader(blob, length);
  std::string name;
  if (!reader.ReadString(name)) return 0;
  const bool rsa = IsRsaFamily();
  // A name shorter than seven characters compares unequal, so it is refused as well.
  if (name.compare(0, 7, rsa ? "ssh-rsa" : "ssh-dss") != 0) return 0;
  if (!IsCertV00(m_algorithm)) {
    const BYTE* nonce = nullptr;
    int nonceLength = 0;
    if (!reader.ReadString(nonce, nonceLength)) return 0;
  }
  if (rsa) {
    CBignum e, n;
    if (!reader.ReadMpint(e) || !reader.ReadMpint(n)) return 0;
    m_rsa.SetPublic(e, n);
  } else {
    CBignum p, q, g, y;
    if (!reader.ReadMpint(p) || !reader.ReadMpint(q) || !reader.ReadMpint(g) || !reader.ReadMpint(y)) return 0;
    m_dss.SetPublic(p, q, g, y);
  }
  consumed = reader.Offset();
  return 1;
}

// Turns seconds since 1970 into a calendar date in UTC, or gives fallback when they cannot be
// shown as one.
CDateTimeEx CSSHAlgoKey::CertTime(ULONGLONG seconds, const CDateTimeEx& fallback) {
  // 9999-12-31 23:59:59 UTC is the last second a calendar time can show.
  constexpr ULONGLONG kLast = 253402300799ULL;
  // Tested before the cast: a certificate without an end carries the largest 64-bit value, which
  // as a signed time_t would become -1, a moment in 1969. With this test it gets the fallback, the
  // end of year 9999.
  if (seconds > kLast) return fallback;
  const time_t t = time_t(seconds);
  struct tm tm {};
  if (!gmtime_r(&t, &tm)) return fallback;
  // struct tm counts years from 1900 and months from 0, so January 2024 arrives as 124 and 0.
  return CDateTimeEx(WORD(tm.tm_year + 1900), WORD(tm.tm_mon + 1), WORD(tm.tm_mday), WORD(tm.tm_hour), WORD(tm.tm_min),
                     WORD(tm.tm_sec), 0);
}

// Reads the fields that follow the key, in the fixed order of the format, and checks the
// authority's signature. Wrong dates or a missing host name do not make it fail: they are kept in
// m_datesValid and m_hostFound for CheckCertificate. blob is the whole certificate, and offset
// says where ParseCertificateKey stopped.
int CSSHAlgoKey::ParseCertificate(const BYTE* blob, int blobLength, int offset, int v00, const std::string& hostName,
                                  CSSHAlgoKey& authority, int& error) {
  if (Enabled(LOG_LEVEL_INFO)) AlgoKeyLog()->Info("A certificate key has been provided, parsing certificate...");
  if (offset < 0 || offset > blobLength) {
    error = SSH_KEY_BLOB_UNREADABLE;
    return 0;
  }
  m_certAlgorithm = m_algorithm;
  CSSHReader reader(blob + offset, blobLength - offset);
  // Logs, sets the error and returns 0, so that a failed read can end the method in one statement.
  auto malformed = [&]() {
    if (Enabled(LOG_LEVEL_ERROR)) AlgoKeyLog()->Error("Certificate blob is truncated or malformed");
    error = SSH_KEY_BLOB_UNREADABLE;
    return 0;
  };

  // Version 00 has no serial number; the reset keeps one from an earlier certificate from showing.
  m_serial = 0;
  if (!v00 && !ReadUint64(reader, m_serial)) return malformed();
  DWORD type = 0;
  if (!reader.ReadUint32(type)) return malformed();
  if (type != 1 && type != 2) {
    if (Enabled(LOG_LEVEL_ERROR)) AlgoKeyLog()->ErrorFormat("Unknown certificate type %u", unsigned(type));
    return 0;
  }
  m_certType = int(type);
  if (!reader.ReadString(m_keyId)) return malformed();

  const BYTE* principals = nullptr;
  int principalsLength = 0;
  if (!reader.ReadString(principals, principalsLength)) return malformed();
  if (Enabled(LOG_LEVEL_DEBUG))
    AlgoKeyLog()->DebugFormat("   cert : Principals length: %u", unsigned(principalsLength));
  // Cleared first, so that names from an earlier certificate cannot match the host.
  m_principals.clear();
  CSSHReader list(principals, principalsLength);
  // The principals are a list packed into one string, each with its own length. Reading runs until
  // nothing is left, so stray bytes at the end make the certificate malformed.
  while (list.Remaining() > 0) {
    std::string principal;
    if (!list.ReadString(principal)) return malformed();
    if (Enabled(LOG_LEVEL_DEBUG)) AlgoKeyLog()->DebugFormat("   cert : principal  : %s", principal.c_str());
    m_principals.push_back(principal);
  }

  ULONGLONG after = 0, before = 0;
  if (!ReadUint64(reader, after) || !ReadUint64(reader, before)) return malformed();
  m_validAfter = CertTime(after, CDateTimeEx(1970, 1, 1, 0, 0, 0, 0));
  m_validBefore = CertTime(before, CDateTimeEx(9999, 12, 31, 23, 59, 59, 0));
  if (Enabled(LOG_LEVEL_DEBUG)) {
    AlgoKeyLog()->DebugFormat("   cert : validafter : %s", DateText(m_validAfter).c_str());
    AlgoKeyLog()->DebugFormat("   cert : validbefore: %s", DateText(m_validBefore).c_str());
  }

  const BYTE* skipped = nullptr;
  int skippedLength = 0;
  // Both versions have two strings here, but with different meanings: version 00 has its
  // constraints and then the nonce, which version 01 carries before the key.
  if (v00) {
    if (!reader.ReadString(skipped, skippedLength)) return malformed();
    if (Enabled(LOG_LEVEL_DEBUG))
      AlgoKeyLog()->DebugFormat("   cert : Constraints length: %u", unsigned(skippedLength));
    if (!reader.ReadString(skipped, skippedLength)) return malformed();  // nonce
  } else {
    if (!reader.ReadString(skipped, skippedLength)) return malformed();
    if (Enabled(LOG_LEVEL_DEBUG))
      AlgoKeyLog()->DebugFormat("   cert : Critical options length: %u", unsigned(skippedLength));
    if (!reader.ReadString(skipped, skippedLength)) return malformed();
    if (Enabled(LOG_LEVEL_DEBUG)) AlgoKeyLog()->DebugFormat("   cert : Extensions length: %u", unsigned(skippedLength));
  }
  if (!reader.ReadString(skipped, skippedLength)) return malformed();  // reserved

  const BYTE* signKey = nullptr;
  int signKeyLength = 0;
  if (!reader.ReadString(signKey, signKeyLength)) return malformed();
  if (Enabled(LOG_LEVEL_TRACE)) AlgoKeyLog()->Dump(LOG_LEVEL_TRACE, "SignKeyBlob", signKey, unsigned(signKeyLength));
  // The authority's key comes out of the certificate itself. A signature that verifies with it
  // shows that the certificate is whole, not that its signer is trusted; CheckCertificate settles
  // that.
  if (!authority.AllocateKeyFromBlob(signKey, signKeyLength, error)) {
    if (Enabled(LOG_LEVEL_ERROR)) AlgoKeyLog()->ErrorFormat("Unable to read the certificate's signing key (%d)", error);
    return 0;
  }
  if (Enabled(LOG_LEVEL_DEBUG)) AlgoKeyLog()->DebugFormat("SignKey fingerprint: %s", authority.Fingerprint(0).c_str());

  // Everything before the signature string is what the authority signed.
  const int signedLength = offset + reader.Offset();
  const BYTE* signature = nullptr;
  int signatureLength = 0;
  if (!reader.ReadString(signature, signatureLength)) return malformed();
  if (Enabled(LOG_LEVEL_TRACE)) AlgoKeyLog()->Dump(LOG_LEVEL_TRACE, "SignBlob", signature, unsigned(signatureLength));
  if (!authority.VerifySignature(signature, signatureLength, blob, signedLength)) {
    if (Enabled(LOG_LEVEL_ERROR))
      AlgoKeyLog()->ErrorFormat("Certificate signature does not verify with the key of its authority (%s)",
                                authority.Fingerprint(0).c_str());
    error = SSH_KEY_BAD_SIGNATURE;
    return 0;
  }

  // Certificate times are UTC; so is the clock they are compared with.
  CDateTimeEx now;
  now.SetNowUtc();
  if (Enabled(LOG_LEVEL_DEBUG))
    AlgoKeyLog()->DebugFormat("Comparing %s > %s >= %s...", DateText(m_validBefore).c_str(), DateText(now).c_str(),
                              DateText(m_validAfter).c_str());
  // The start belongs to the period and the end does not: valid from 10:00:00 to 11:00:00 holds at
  // 10:00:00 but no longer at 11:00:00.
  m_datesValid = (now.IsGreaterOrEqual(m_validAfter) && now.IsLess(m_validBefore)) ? 1 : 0;
  m_hostFound = 0;
  // The name must match in full, ignoring case. An empty list of principals matches no host.
  for (const auto& principal : m_principals) {
    if (strcasecmp(principal.c_str(), hostName.c_str()) == 0) m_hostFound = 1;
  }

  if (Enabled(LOG_LEVEL_INFO)) {
    CLogger* log = AlgoKeyLog();
    log->Info("Certicate infos:");
    log->InfoFormat("  Cert. algo       : %s", GetCertAlgorithmName().c_str());
    log->InfoFormat("  Cert. type       : %s", CertTypeName(DWORD(m_certType)));
    log->InfoFormat("  Host key         : %s", Fingerprint(0).c_str());
    log->InfoFormat("  Signed by CA key : %s", authority.Fingerprint(1).c_str());
    if (log->IsEnabledFor(LOG_LEVEL_DEBUG))
      log->DebugFormat("  Pub key          : %s", authority.GetPublicKeyLine(1).c_str());
    log->InfoFormat("  Key ID           : %s", m_keyId.c_str());
    log->InfoFormat("  Valid from       : %s", DateText(m_validAfter).c_str());
    log->InfoFormat("        to         : %s", DateText(m_validBefore).c_str());
    log->Info("  Principals:");
    for (const auto& principal : m_principals) log->InfoFormat("          %s", principal.c_str());
    log->InfoFormat("    Host found ?   : %s", m_hostFound ? "Yes" : "No");
    log->InfoFormat("    Dates Valid ?  : %s", m_datesValid ? "Yes" : "No");
  }
  error = SSH_KEY_OK;
  return 1;
}

// Decides whether a parsed certificate is accepted for hostName. Call it after VerifyHostKey, with
// the authority which that call filled in, because it relies on the stored date and host results.
// message gets the reason or, on success, the name of the matching authority.
int CSSHAlgoKey::CheckCertificate(const std::string& hostName, const std::vector<CSSHAlgoKey>& trusted,
                                  const CSSHAlgoKey& authority, std::string& message) {
  if (Enabled(LOG_LEVEL_INFO)) AlgoKeyLog()->InfoFormat("Checking certificate validity for '%s'...", m_keyId.c_str());
  if (!m_datesValid) {
    message = "certificate expired";
    return 0;
  }
  if (!m_hostFound) {
    message = hostName + " not found in principals list";
    return 0;
  }
  // Fingerprints are taken without comments, so the same key matches under whatever comment the
  // trusted entry has.
  const std::string fingerprint = authority.Fingerprint(0);
  for (const auto& entry : trusted) {
    const std::string entryFingerprint = entry.Fingerprint(0);
    if (Enabled(LOG_LEVEL_DEBUG))
      AlgoKeyLog()->DebugFormat("Comparing %s to %s [%s]...", fingerprint.c_str(), entryFingerprint.c_str(),
                                entry.GetAuthorityName().c_str());
    if (fingerprint == entryFingerprint) {
      if (Enabled(LOG_LEVEL_INFO))
        AlgoKeyLog()->InfoFormat("Cert. authority matches '%s' {%s}.", entry.GetAuthorityName().c_str(),
                                 entryFingerprint.c_str());
      message = "Certificate authenticated with '" + entry.GetAuthorityName() + "' {" + entryFingerprint + "}";
      // Set only on a match. The name comes from the trusted entry, not from the certificate.
      m_authorityName = entry.GetAuthorityName();
      return 1;
    }
  }
  // Also reached with an empty trusted list, so without configured authorities every certificate
  // is refused.
  message = "No key matching among " + std::to_string(trusted.size()) + " CA matching '" + hostName + "'";
  return 0;
}
