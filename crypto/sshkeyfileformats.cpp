// The OpenSSH PEM and SSH.COM readers and the SSH.COM writer of CSSHKeyFile.
#include <strings.h>

#include <cstring>

#include "commonlib/base/base64.h"
#include "commonlib/base/md5.h"
#include "crypto/aes.h"
#include "crypto/keyblobdes.h"
#include "crypto/sshkeyfile.h"
#include "crypto/sshkeyfileparts.h"
#include "crypto/sshkeyutil.h"
#include "platform/replacefile.h"
#include "platform/winerror.h"

using namespace keyfile_detail;

namespace {

constexpr DWORD kSSHCOMMagic = 0x3F6FF9EB;
constexpr char kSSHCOMTypeRSA[] = "if-modn{sign{rsa-pkcs1-sha1},encrypt{rsa-pkcs1v2-oaep}}";
constexpr char kSSHCOMTypeDSA[] = "dl-modp{sign{dsa-nist-sha1},dh{plain}}";

struct PemCipher {
  const char* name;
  int ivLength;
};
constexpr PemCipher kPemCiphers[] = {{"DES-EDE3-CBC", 8}, {"AES-128-CBC", 16}};

bool IsHexPair(const char* p) {
  auto ok = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
  return ok(p[0]) && ok(p[1]);
}

// MD5(pass phrase) || MD5(pass phrase || MD5(pass phrase)): the key bytes of
// an SSH.COM file.
void SSHCOMKey(const char* passPhrase, BYTE key[32]) {
  const int length = int(strlen(passPhrase));
  CMD5Context first;
  first.Update(passPhrase, DWORD(length));
  first.Final(key);
  CMD5Context second;
  second.Update(passPhrase, DWORD(length));
  second.Update(key, 16);
  second.Final(key + 16);
}

// An SSH.COM number: uint32 bit count, then (bits + 7) / 8 bytes.
bool ReadSSHCOMNumber(CSSHReader& reader, const BYTE*& bytes, int& length) {
  DWORD bits = 0;
  if (!reader.ReadUint32(bits) || bits > 65536) return false;
  length = int((bits + 7) / 8);
  bytes = reader.Current();
  return reader.Skip(length);
}

void WriteSSHCOMNumber(CSSHWriter& writer, const CBignum& number) {
  writer.Uint32(DWORD(number.BitCount()));
  CSecureBinData bytes;
  number.ToSSH1Bytes(bytes);
  writer.Raw(bytes.Data(), bytes.Length());
}

// An SSH mpint of the bytes as they stand, one zero byte in front when the
// first byte has its top bit set.
void MpintOfBytes(CSSHWriter& writer, const BYTE* bytes, int length) {
  if (length > 0 && (bytes[0] & 0x80)) {
    CSecureBinData padded(length + 1);
    std::memcpy(padded.Data() + 1, bytes, size_t(length));
    writer.String(padded.Data(), padded.Length());
  } else {
    writer.String(bytes, length);
  }
}

}  // namespace

namespace keyfile_detail {

std::string PEMCiphersText() {
  std::string text = "Ciphers other than '";
  for (size_t i = 0; i < std::size(kPemCiphers); ++i) {
    if (i) text += ",";
    text += kPemCiphers[i].name;
  }
  return text + "' are not supported";
}

}  // namespace keyfile_detail

int CSSHKeyFile::LoadKeyFileOPENSSH_DSA_RSA(CKeyFileLines& lines, bool queryMode, BOOL& encrypted,
                                            const char* passPhrase, bool rsa) {
  if (LogEnabled(LOG_LEVEL_DEBUG)) KeyFileLog()->DebugFormat("LoadKeyFileOPENSSH_DSA_RSA (%s)...", rsa ? "RSA" : "DSA");
  const char* endLine = rsa ? kPEMEndRSA : kPEMEndDSA;
  const PemCipher* cipher = nullptr;
  BYTE iv[16] = {};
  bool isEncrypted = false;
  CBase64Body body(kMaxBodySize);
  std::string line;
  for (;;) {
    if (!lines.Gets(line)) return KEYFILE_ERR_EOF;
    if (line == endLine) break;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
      if (!body.Add(line)) return KEYFILE_ERR_CORRUPTED;
      continue;
    }
    if (colon + 1 >= line.size() || line[colon + 1] != ' ') return KEYFILE_ERR_BAD_FORMAT;
    const std::string name = line.substr(0, colon);
    const std::string value = line.substr(colon + 2);
    if (strncasecmp(name.c_str(), "Proc-Type", 9) == 0) {
      if (value.compare(0, 2, "4,") != 0) return KEYFILE_ERR_PROC_TYPE;
      if (strcasecmp(value.c_str() + 2, "ENCRYPTED") == 0) {
        isEncrypted = true;
        if (LogEnabled(LOG_LEVEL_INFO)) KeyFileLog()->Info("Key file is encrypted.");
      }
    } else if (strncasecmp(name.c_str(), "DEK-Info", 8) == 0) {
      const size_t comma = value.find(',');
      if (comma == std::string::npos || value.find(',', comma + 1) != std::string::npos) return KEYFILE_ERR_DEK_INFO;
      const std::string cipherName = value.substr(0, comma);
      const std::string ivText = value.substr(comma + 1);
      cipher = nullptr;
      for (const auto& c : kPemCiphers) {
        if (cipherName == c.name) cipher = &c;
      }
      if (!cipher) return KEYFILE_ERR_CIPHERS;
      if (int(ivText.size()) < 2 * cipher->ivLength) return KEYFILE_ERR_IV_DIGITS;
      for (int i = 0; i < cipher->ivLength; ++i) {
        if (!IsHexPair(ivText.c_str() + 2 * i)) return KEYFILE_ERR_IV_DIGITS;
        iv[i] = HexPairToByte(ivText[size_t(2 * i)], ivText[size_t(2 * i + 1)]);
      }
    }
  }
  m_ssh2Key.SetAlgorithm(rsa ? SSH_ALGO_RSA : SSH_ALGO_DSS);
  m_ssh2Key.SetComment(rsa ? "openssh-rsa" : "openssh-dsa");
  if (queryMode) {
    encrypted = isEncrypted;
    return 0;
  }
  CSecureBinData data;
  body.TakeInto(data);
  if (isEncrypted) {
    if (!cipher) return KEYFILE_ERR_DEK_INFO;
    if (!passPhrase) return KEYFILE_ERR_NO_PASSPHRASE;
    const int block = cipher->ivLength;
    if (data.Length() % block != 0) return KEYFILE_ERR_BLOCK_SIZE;
    BYTE key[32];
    const int phraseLength = int(strlen(passPhrase));
    CMD5Context first;
    first.Update(passPhrase, DWORD(phraseLength));
    first.Update(iv, 8);
    first.Final(key);
    CMD5Context second;
    second.Update(key, 16);
    second.Update(passPhrase, DWORD(phraseLength));
    second.Update(iv, 8);
    second.Final(key + 16);
    if (LogEnabled(LOG_LEVEL_INFO)) KeyFileLog()->InfoFormat("Cipher for encryption is '%s'.", cipher->name);
    if (block == 8)
      TripleDesDecryptKeyBlob(key, iv, data.Data(), data.Length());
    else
      Aes128CbcDecrypt(key, iv, data.Data(), data.Length());
    WipeBytes(key, sizeof key);
    for (CMD5Context* context : {&first, &second}) {
      WipeBytes(context->state, sizeof context->state);
      WipeBytes(context->buffer, sizeof context->buffer);
    }
  }

  const BYTE* p = data.Data();
  const int length = data.Length();
  int tag = 0, contentLength = 0, berClass = 0;
  int header = ReadBERHeader(p, length, &tag, &contentLength, &berClass);
  if (header < 0 || tag != 16) return KEYFILE_ERR_WRONG_PASSPHRASE;
  int pos = header;
  const int count = rsa ? 9 : 6;
  const BYTE* numbers[9] = {};
  int numberLengths[9] = {};
  for (int i = 0; i < count; ++i) {
    header = ReadBERHeader(p + pos, length - pos, &tag, &contentLength, &berClass);
    if (header < 0 || tag != 2 || contentLength < 0 || contentLength > length - pos - header) return KEYFILE_ERR_ASN1;
    numbers[i] = p + pos + header;
    numberLengths[i] = contentLength;
    pos += header + contentLength;
  }
  if (numberLengths[0] != 1 || numbers[0][0] != 0) return KEYFILE_ERR_VERSION_NUMBER;

  CSSHWriter publicBlob, privateBlob;
  auto put = [](CSSHWriter& w, const BYTE* bytes, int n) { w.String(bytes, n); };
  if (rsa) {
    // version, n, e, d, p, q, d mod (p-1), d mod (q-1), iqmp
    publicBlob.String("ssh-rsa");
    put(publicBlob, numbers[2], numberLengths[2]);
    put(publicBlob, numbers[1], numberLengths[1]);
    put(privateBlob, numbers[3], numberLengths[3]);
    put(privateBlob, numbers[4], numberLengths[4]);
    put(privateBlob, numbers[5], numberLengths[5]);
    put(privateBlob, numbers[8], numberLengths[8]);
  } else {
    // version, p, q, g, y, x
    publicBlob.String("ssh-dss");
    for (int i = 1; i <= 4; ++i) put(publicBlob, numbers[i], numberLengths[i]);
    put(privateBlob, numbers[5], numberLengths[5]);
  }
  CSecureBinData publicBytes, privateBytes;
  publicBlob.TakeInto(publicBytes);
  privateBlob.TakeInto(privateBytes);
  return TakeBlobs(publicBytes, privateBytes);
}

int CSSHKeyFile::LoadKeyFileSSHCOM(CKeyFileLines& lines, bool queryMode, BOOL& encrypted, const char* passPhrase) {
  if (LogEnabled(LOG_LEVEL_DEBUG)) KeyFileLog()->Debug("LoadKeyFileSSHCOM...");
  CBase64Body body(kMaxBodySize);
  std::string comment;
  std::string line;
  for (;;) {
    if (!lines.Gets(line)) return KEYFILE_ERR_EOF;
    if (line == kSSHCOMEnd) break;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
      if (!body.Add(line)) return KEYFILE_ERR_CORRUPTED;
      continue;
    }
    if (colon + 1 >= line.size() || line[colon + 1] != ' ') return KEYFILE_ERR_BAD_FORMAT;
    if (strncasecmp(line.c_str(), "Comment", 7) == 0) {
      size_t start = colon + 1;
      while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
      comment = line.substr(start);
      if (LogEnabled(LOG_LEVEL_INFO)) KeyFileLog()->InfoFormat("SSH.COM key file Comment: '%s'", comment.c_str());
    }
  }
  CSecureBinData blob;
  body.TakeInto(blob);
  CSSHReader reader(blob.Data(), blob.Length());
  DWORD magic = 0, total = 0;
  if (!reader.ReadUint32(magic) || magic != kSSHCOMMagic) return KEYFILE_ERR_INVALID_SSHCOM;
  if (!reader.ReadUint32(total)) return KEYFILE_ERR_INVALID_SSHCOM;
  if (int(total) != blob.Length() && LogEnabled(LOG_LEVEL_WARN))
    KeyFileLog()->WarnFormat("Keyblob length not verified (%d != %d)", int(total), blob.Length());
  std::string keyType, cipherName;
  if (!reader.ReadString(keyType)) return KEYFILE_ERR_INVALID_SSHCOM;
  if (LogEnabled(LOG_LEVEL_INFO)) KeyFileLog()->InfoFormat("Key type: %s", keyType.c_str());
  bool rsa = false;
  if (keyType.find("dl-modp{sign{dsa") != std::string::npos) {
    rsa = false;
  } else if (keyType.find("if-modn{sign{rsa") != std::string::npos) {
    rsa = true;
  } else {
    return KEYFILE_ERR_UNKNOWN_TYPE;
  }
  if (!reader.ReadString(cipherName)) return KEYFILE_ERR_INVALID_SSHCOM;
  if (LogEnabled(LOG_LEVEL_INFO)) KeyFileLog()->InfoFormat("Cipher type: %s", cipherName.c_str());
  const bool isEncrypted = strcasecmp(cipherName.c_str(), "3des-cbc") == 0;
  if (!isEncrypted && strcasecmp(cipherName.c_str(), "none") != 0) return KEYFILE_ERR_UNKNOWN_CIPHER;
  m_ssh2Key.SetAlgorithm(rsa ? SSH_ALGO_RSA : SSH_ALGO_DSS);
  m_ssh2Key.SetComment(comment);
  if (queryMode) {
    encrypted = isEncrypted;
    return 0;
  }
  if (isEncrypted && !passPhrase) return KEYFILE_ERR_NO_PASSPHRASE;

  CSecureBinData cipherBlob;
  if (!reader.ReadString(cipherBlob)) return KEYFILE_ERR_CORRUPTED;
  if (isEncrypted) {
    if (cipherBlob.Length() % 8 != 0) return KEYFILE_ERR_BLOCK_SIZE;
    BYTE key[32];
    SSHCOMKey(passPhrase, key);
    const BYTE zeroIv[8] = {};
    TripleDesDecryptKeyBlob(key, zeroIv, cipherBlob.Data(), cipherBlob.Length());
    WipeBytes(key, sizeof key);
    DWORD first = 0;
    if (ReadUint32(cipherBlob.Data(), cipherBlob.Length(), &first) < 0 || first < 1 || first > 10000)
      return KEYFILE_ERR_WRONG_PASSPHRASE;
  }
  CSSHReader outer(cipherBlob.Data(), cipherBlob.Length());
  const BYTE* payload = nullptr;
  int payloadLength = 0;
  if (!outer.ReadString(payload, payloadLength))
    return isEncrypted ? KEYFILE_ERR_WRONG_PASSPHRASE : KEYFILE_ERR_CORRUPTED;
  CSSHReader numbers(payload, payloadLength);

  CSSHWriter publicBlob, privateBlob;
  if (rsa) {
    const BYTE* v[6];
    int n[6];
    for (int i = 0; i < 6; ++i) {
      if (!ReadSSHCOMNumber(numbers, v[i], n[i])) return KEYFILE_ERR_CORRUPTED;
    }
    // e, d, n, iqmp, then the two primes (q before p).
    publicBlob.String("ssh-rsa");
    MpintOfBytes(publicBlob, v[0], n[0]);
    MpintOfBytes(publicBlob, v[2], n[2]);
    privateBlob.String(v[1], n[1]);
    MpintOfBytes(privateBlob, v[5], n[5]);
    MpintOfBytes(privateBlob, v[4], n[4]);
    MpintOfBytes(privateBlob, v[3], n[3]);
  } else {
    DWORD predefined = 1;
    if (!numbers.ReadUint32(predefined)) return KEYFILE_ERR_CORRUPTED;
    if (predefined != 0) return KEYFILE_ERR_PREDEFINED_DSA;
    const BYTE* v[5];
    int n[5];
    for (int i = 0; i < 5; ++i) {
      if (!ReadSSHCOMNumber(numbers, v[i], n[i])) return KEYFILE_ERR_CORRUPTED;
    }
    // p, g, q, y, x
    publicBlob.String("ssh-dss");
    MpintOfBytes(publicBlob, v[0], n[0]);
    MpintOfBytes(publicBlob, v[2], n[2]);
    MpintOfBytes(publicBlob, v[1], n[1]);
    MpintOfBytes(publicBlob, v[3], n[3]);
    MpintOfBytes(privateBlob, v[4], n[4]);
  }
  CSecureBinData publicBytes, privateBytes;
  publicBlob.TakeInto(publicBytes);
  privateBlob.TakeInto(privateBytes);
  return TakeBlobs(publicBytes, privateBytes);
}

BOOL CSSHKeyFile::SaveKeyFileSSHCOM(const std::string& path, const char* passPhrase) {
  const int algorithm = m_ssh2Key.GetAlgorithm();
  if (LogEnabled(LOG_LEVEL_INFO))
    KeyFileLog()->InfoFormat("Saving private key file '%s' (algo:%s)...", path.c_str(),
                             m_ssh2Key.GetAlgorithmName().c_str());
  const bool rsa = algorithm == SSH_ALGO_RSA;
  if (!rsa && algorithm != SSH_ALGO_DSS) {
    m_result = KEYFILE_ERR_KEY_ALGORITHM;
    return FALSE;
  }
  const bool encrypt = passPhrase && *passPhrase;

  CSSHWriter payload;
  if (rsa) {
    const CRSAKey& k = m_ssh2Key.Rsa();
    WriteSSHCOMNumber(payload, k.GetExponent());
    WriteSSHCOMNumber(payload, k.GetPrivateExponent());
    WriteSSHCOMNumber(payload, k.GetModulus());
    WriteSSHCOMNumber(payload, k.GetIqmp());
    WriteSSHCOMNumber(payload, k.GetQ());
    WriteSSHCOMNumber(payload, k.GetP());
  } else {
    const CDSSKey& k = m_ssh2Key.Dss();
    payload.Uint32(0);
    WriteSSHCOMNumber(payload, k.GetP());
    WriteSSHCOMNumber(payload, k.GetG());
    WriteSSHCOMNumber(payload, k.GetQ());
    WriteSSHCOMNumber(payload, k.GetY());
    WriteSSHCOMNumber(payload, k.GetX());
  }
  CSSHWriter cipherPart;
  cipherPart.Uint32(DWORD(payload.Data().Length()));
  cipherPart.Raw(payload.Data().Data(), payload.Data().Length());
  if (encrypt) {
    const int padding = (8 - cipherPart.Data().Length() % 8) % 8;
    if (LogEnabled(LOG_LEVEL_DEBUG)) KeyFileLog()->DebugFormat("Padding:%u", unsigned(padding));
    BYTE random[8];
    GetRandomBytes(random, padding);
    cipherPart.Raw(random, padding);
  }
  CSecureBinData encrypted;
  cipherPart.TakeInto(encrypted);
  if (encrypt) {
    if (encrypted.Length() % 8 != 0) {
      m_result = KEYFILE_ERR_BLOCK_SIZE;
      if (LogEnabled(LOG_LEVEL_ERROR))
        KeyFileLog()->ErrorFormat("Error before ciphering: %s", KeyFileErrorText(m_result).c_str());
      return FALSE;
    }
    BYTE key[32];
    SSHCOMKey(passPhrase, key);
    const BYTE zeroIv[8] = {};
    TripleDesEncryptKeyBlob(key, zeroIv, encrypted.Data(), encrypted.Length());
    WipeBytes(key, sizeof key);
  }

  CSSHWriter blob;
  blob.Uint32(kSSHCOMMagic);
  blob.Uint32(0);  // total length, filled below
  blob.String(rsa ? kSSHCOMTypeRSA : kSSHCOMTypeDSA);
  blob.String(encrypt ? "3des-cbc" : "none");
  blob.String(encrypted.Data(), encrypted.Length());
  CSecureBinData bytes;
  blob.TakeInto(bytes);
  WriteUint32(bytes.Data() + 4, DWORD(bytes.Length()));

  std::string text = std::string(kSSHCOMBegin) + "\n";
  text += "Comment: " + m_ssh2Key.GetComment() + "\n";
  std::string base64 = Base64EncodeToString(bytes.Data(), bytes.Length());
  for (size_t i = 0; i < base64.size(); i += 70) text += base64.substr(i, 70) + "\n";
  text += std::string(kSSHCOMEnd) + "\n";
  WipeBytes(base64.data(), base64.size());

  if (LogEnabled(LOG_LEVEL_INFO)) KeyFileLog()->InfoFormat("Creating key file '%s'...", path.c_str());
  // A new private file beside the old one, renamed over it once written.
  const bool written = ReplaceFileContent(path, text.data(), text.size(), 0600);
  WipeBytes(text.data(), text.size());
  if (!written) {
    m_result = int(SetLastErrorFromErrno());
    if (LogEnabled(LOG_LEVEL_ERROR))
      KeyFileLog()->ErrorFormat("Unable to create key file '%s' (%s)", path.c_str(),
                                KeyFileErrorText(m_result).c_str());
    return FALSE;
  }
  m_result = 0;
  if (LogEnabled(LOG_LEVEL_INFO)) KeyFileLog()->InfoFormat("Key file '%s' succesfully saved.", path.c_str());
  return TRUE;
}
