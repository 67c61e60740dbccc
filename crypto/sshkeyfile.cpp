#include "crypto/sshkeyfile.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>

#include "commonlib/base/base64.h"
#include "commonlib/base/errortext.h"
#include "commonlib/base/md5.h"
#include "crypto/aes.h"
#include "crypto/keyblobdes.h"
#include "crypto/sha.h"
#include "crypto/sshkeyfileparts.h"
#include "crypto/sshkeyutil.h"
#include "logging/logfactory.h"
#include "platform/winerror.h"

using namespace keyfile_detail;

namespace {

struct TypeRow {
  int id;
  const char* name;
  const char* firstLine;
};

constexpr TypeRow kTypes[] = {
    {KEYFILE_SSH1, "SSH1 private key", kSSH1Signature},
    {KEYFILE_SSHCOM, "ssh.com SSH2 private key", kSSHCOMBegin},
    {KEYFILE_OPENSSH_DSA, "OpenSSH SSH2 DSA private key", kPEMBeginDSA},
    {KEYFILE_OPENSSH_RSA, "OpenSSH SSH2 RSA private key", kPEMBeginRSA},
    {KEYFILE_PUTTY, "PuTTY SSH2 private key", kPuTTYKeyWord},
};

struct CodeText {
  int code;
  const char* text;
};

constexpr CodeText kCodeTexts[] = {
    {10000, "Unknown key file type"},
    {10001, "Uncompatible key file version (probably not supported keyfiletype)"},
    {10002, "Key file not supported"},
    {10003, "Unable to read binary data in key key file"},
    {10004, "Unknown key file format"},
    {10005, "Wrong passphrase"},
    {10006, "Verification of key not matched."},
    {10007, "Encryption algorithm not supported"},
    {10008, "Key algorithm not supported"},
    {10009, "Key file corrupted"},
    {10010, "Bad key file format"},
    {10011, "Public Key decryption error"},
    {10012, "Unexpected end of file"},
    {10013, "Invalid SSH.COM key file"},
    {10014, "Unknown cipher type"},
    {10015, "Encrypted part of key is not a multiple of cipher block size"},
    {10016, "Predefined DSA parameters not supported"},
    {10017, "Proc-Type 4 only supported"},
    {10019, "Expected xx-digits iv in DEK-Info"},
    {10020, "Version number mismatch"},
    {10021, "ASN.1 decoding failure"},
    {10022, "Passphrase not supplied but needed"},
    {10023, "DekInfo format not supported"},
    {10024, "Bad key format"},
};

// HMAC-SHA-1 (RFC 2104) over the SHA-1 of the key code.
void HmacSha1(const BYTE* key, int keyLength, const BYTE* data, int length, BYTE out[20]) {
  BYTE block[64] = {};
  if (keyLength > 64) {
    SHA1OfBuffer(key, keyLength, block);
  } else {
    std::memcpy(block, key, size_t(keyLength));
  }
  BYTE pad[64];
  SHAState s;
  for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x36;
  SHA1Init(&s);
  SHA1Update(&s, pad, 64);
  SHA1Update(&s, data, length);
  BYTE inner[20];
  SHA1Final(&s, inner);
  for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x5c;
  SHA1Init(&s);
  SHA1Update(&s, pad, 64);
  SHA1Update(&s, inner, 20);
  SHA1Final(&s, out);
  WipeBytes(block, sizeof block);
  WipeBytes(pad, sizeof pad);
  WipeBytes(&s, sizeof s);
}

// Splits "Name: value"; a colon without a blank after it is a bad line.
// Returns 0, KEYFILE_ERR_BAD_FORMAT, or -1 for a line without a colon.
int SplitHeader(const std::string& line, std::string& name, std::string& value) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return -1;
  if (colon + 1 >= line.size() || line[colon + 1] != ' ') return KEYFILE_ERR_BAD_FORMAT;
  name = line.substr(0, colon);
  value = line.substr(colon + 2);
  return 0;
}

bool ParseCount(const std::string& text, int maximum, int& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= maximum;
}

// The path quoted for a shell command line.
std::string ShellWord(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// For a file refused as of an unknown type or version: what it is when it
// is a key in a format this reader does not take, and the command that
// converts it into one it does; empty for any other file.
std::string ConversionHint(const std::string& content, const std::string& path) {
  CKeyFileLines lines(content);
  std::string first;
  if (!lines.Gets(first)) return std::string();
  const std::string file = path.empty() ? std::string("<key file>") : path;
  std::string format, command;
  if (first.rfind("-----BEGIN OPENSSH PRIVATE KEY-----", 0) == 0) {
    format = "an OpenSSH-format private key";
    command = "puttygen " + ShellWord(file) + " -O private --ppk-param version=2 -o " + ShellWord(file + ".ppk");
  } else if (first.rfind("-----BEGIN PRIVATE KEY-----", 0) == 0 ||
             first.rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0) == 0) {
    format = "a PKCS#8 private key";
    command = "openssl pkey -in " + ShellWord(file) + " -traditional -out " + ShellWord(file + "-traditional.pem");
  } else if (first.rfind(std::string(kPuTTYKeyWord) + "3:", 0) == 0) {
    // puttygen rewrites a key file only when something changes: the
    // comment, given again, counts.
    std::string line, comment;
    for (int i = 0; i < 2 && lines.Gets(line); ++i) {
      if (line.rfind("Comment: ", 0) == 0) comment = line.substr(9);
    }
    format = "a PuTTY key file of version 3";
    command = "puttygen " + ShellWord(file) + " -O private --ppk-param version=2 -C " + ShellWord(comment) + " -o " +
              ShellWord(file + "-v2.ppk");
  } else {
    return std::string();
  }
  return " (the file is " + format + "; convert it into a form this program reads with: " + command + ")";
}

}  // namespace

namespace keyfile_detail {

CLogger* KeyFileLog() {
  static CLogger* const s_log = g_LogFactory.GetLogger("net.trevalo.common.SSH.KeyFile");
  return s_log;
}

bool LogEnabled(int level) {
  CLogger* log = KeyFileLog();
  return log && log->IsEnabledFor(level);
}

void WipeBytes(void* data, size_t length) {
  volatile BYTE* p = static_cast<volatile BYTE*>(data);
  for (size_t i = 0; i < length; ++i) p[i] = 0;
}

bool CBase64Body::Add(const std::string& line) {
  m_pending += line;
  // Whole groups only; the rest waits for the next line.
  const size_t whole = m_pending.size() / 4 * 4;
  if (whole == 0) return true;
  std::string groups = m_pending.substr(0, whole);
  m_pending.erase(0, whole);
  if (int(m_bytes.size() + whole / 4 * 3) > m_limit) return false;
  const size_t old = m_bytes.size();
  m_bytes.resize(old + whole / 4 * 3 + 1);
  int tail = 0;
  const int n = Base64Decode(groups.data(), m_bytes.data() + old, &tail);
  m_bytes.resize(old + size_t(n));
  WipeBytes(groups.data(), groups.size());
  return true;
}

void CBase64Body::TakeInto(CSecureBinData& out) {
  out.Set(m_bytes.data(), int(m_bytes.size()));
  WipeBytes(m_bytes.data(), m_bytes.size());
  m_bytes.clear();
}

CBase64Body::~CBase64Body() {
  WipeBytes(m_bytes.data(), m_bytes.size());
  WipeBytes(m_pending.data(), m_pending.size());
}

}  // namespace keyfile_detail

std::string KeyFileErrorText(int code) {
  if (code == KEYFILE_ERR_CIPHERS) return PEMCiphersText();
  for (const auto& row : kCodeTexts) {
    if (row.code == code) return row.text;
  }
  return FormatErrorText(DWORD(code));
}

int KeyFileTypeFromName(const std::string& name) {
  for (const auto& row : kTypes) {
    if (strcasecmp(row.name, name.c_str()) == 0) return row.id;
  }
  return KEYFILE_UNKNOWN;
}

std::string KeyFileTypeName(int id) {
  if (id == KEYFILE_UNKNOWN) return "Unknown private key file format";
  for (const auto& row : kTypes) {
    if (row.id == id) return row.name;
  }
  return "Key file type error";
}

bool CKeyFileLines::Gets(std::string& line) {
  if (m_pos >= m_content.size()) return false;
  size_t end = m_content.find('\n', m_pos);
  const bool cut = end == std::string::npos || end - m_pos > kLineChars;
  if (end == std::string::npos) end = m_content.size();
  if (end - m_pos > kLineChars) end = m_pos + kLineChars;
  line.assign(m_content, m_pos, end - m_pos);
  m_pos = end;
  if (!cut && m_pos < m_content.size() && m_content[m_pos] == '\n') ++m_pos;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

int ReadKeyFileContent(const std::string& path, std::string& content) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return int(SetLastErrorFromErrno());
  content.clear();
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      const int code = int(SetLastErrorFromErrno());
      close(fd);
      return code;
    }
    if (n == 0) break;
    if (content.size() + size_t(n) > CSSHKeyFile::kMaxFileSize) {
      close(fd);
      return KEYFILE_ERR_BAD_FORMAT;
    }
    content.append(buffer, size_t(n));
  }
  close(fd);
  WipeBytes(buffer, sizeof buffer);
  return 0;
}

CSSHKeyFile::CSSHKeyFile() { KeyFileLog(); }

CSSHKeyFile::~CSSHKeyFile() = default;

int CSSHKeyFile::ReadKeyData(const std::string& content, int compatibility, bool queryMode, BOOL& encrypted,
                             const char* passPhrase) {
  if (LogEnabled(LOG_LEVEL_INFO))
    KeyFileLog()->InfoFormat("Reading keyfile '%s' with compatibility %d...", m_path.c_str(), compatibility);
  CKeyFileLines lines(content);
  std::string first;
  if (!lines.Gets(first)) return KEYFILE_ERR_UNKNOWN_TYPE;
  if (LogEnabled(LOG_LEVEL_DEBUG)) KeyFileLog()->DebugFormat("Signature line: '%s'", first.c_str());
  const TypeRow* type = nullptr;
  for (const auto& row : kTypes) {
    if (first.compare(0, strlen(row.firstLine), row.firstLine) == 0) {
      type = &row;
      break;
    }
  }
  if (!type) return KEYFILE_ERR_UNKNOWN_TYPE;
  if (LogEnabled(LOG_LEVEL_INFO)) KeyFileLog()->InfoFormat("Key file type: %s", type->name);
  m_fileType = type->id;
  if ((compatibility == 1 && type->id != KEYFILE_SSH1) || (compatibility == 2 && type->id == KEYFILE_SSH1))
    return KEYFILE_ERR_VERSION;

  encrypted = FALSE;
  switch (type->id) {
    case KEYFILE_SSH1: {
      m_kind = KEY_KIND_SSH1;
      const size_t newline = content.find('\n');
      return LoadKeyFileSSH1(content, newline == std::string::npos ? content.size() : newline + 1, queryMode, encrypted,
                             passPhrase);
    }
    case KEYFILE_OPENSSH_DSA:
    case KEYFILE_OPENSSH_RSA:
      m_kind = KEY_KIND_SSH2;
      return LoadKeyFileOPENSSH_DSA_RSA(lines, queryMode, encrypted, passPhrase, type->id == KEYFILE_OPENSSH_RSA);
    case KEYFILE_SSHCOM: m_kind = KEY_KIND_SSH2; return LoadKeyFileSSHCOM(lines, queryMode, encrypted, passPhrase);
    default: m_kind = KEY_KIND_SSH2; return LoadKeyFilePuTTY(lines, first, queryMode, encrypted, passPhrase);
  }
}

std::string KeyFileRefusalText(int code, const std::string& content, const std::string& path) {
  std::string text = KeyFileErrorText(code);
  if (code == KEYFILE_ERR_UNKNOWN_TYPE || code == KEYFILE_ERR_VERSION) text += ConversionHint(content, path);
  return text;
}

BOOL CSSHKeyFile::EndLoad(int code, const std::string& content, BOOL* maybeWrongPassPhrase, std::string& errorText) {
  m_result = code;
  if (code == 0) {
    m_loaded = 1;
    return TRUE;
  }
  if (maybeWrongPassPhrase && (code == KEYFILE_ERR_WRONG_PASSPHRASE || code == KEYFILE_ERR_ASN1))
    *maybeWrongPassPhrase = TRUE;
  errorText = KeyFileRefusalText(code, content, m_path);
  if (LogEnabled(LOG_LEVEL_ERROR)) KeyFileLog()->ErrorFormat("LoadKeyFile: %s", errorText.c_str());
  return FALSE;
}

BOOL CSSHKeyFile::LoadKeyFile(const std::string& path, int compatibility, const char* passPhrase,
                              BOOL* maybeWrongPassPhrase, std::string& errorText) {
  m_path = path;
  std::string content;
  int code = ReadKeyFileContent(path, content);
  if (code == 0) {
    BOOL encrypted = FALSE;
    code = ReadKeyData(content, compatibility, false, encrypted, passPhrase);
  }
  const BOOL loaded = EndLoad(code, content, maybeWrongPassPhrase, errorText);
  WipeBytes(content.data(), content.size());
  return loaded;
}

BOOL CSSHKeyFile::LoadKeyData(const std::string& content, int compatibility, const char* passPhrase,
                              BOOL* maybeWrongPassPhrase, std::string& errorText) {
  BOOL encrypted = FALSE;
  const int code = content.size() > kMaxFileSize ? KEYFILE_ERR_BAD_FORMAT
                                                 : ReadKeyData(content, compatibility, false, encrypted, passPhrase);
  return EndLoad(code, content, maybeWrongPassPhrase, errorText);
}

BOOL CSSHKeyFile::IsKeyFileEncrypted(const std::string& path, int compatibility, BOOL& encrypted,
                                     std::string& errorText) {
  m_path = path;
  std::string content;
  int code = ReadKeyFileContent(path, content);
  encrypted = FALSE;
  if (code == 0) code = ReadKeyData(content, compatibility, true, encrypted, nullptr);
  if (code != 0) errorText = KeyFileRefusalText(code, content, path);
  WipeBytes(content.data(), content.size());
  m_result = code;
  if (code == 0) return TRUE;
  if (LogEnabled(LOG_LEVEL_ERROR)) KeyFileLog()->ErrorFormat("LoadKeyFile %s", errorText.c_str());
  return FALSE;
}

int CSSHKeyFile::ReadPublicKeyData(const std::string& content) {
  m_kind = KEY_KIND_SSH2;
  const size_t end = content.find('\n');
  std::string line = content.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty() || line.size() > 8190) return KEYFILE_ERR_BAD_FORMAT;
  if (LogEnabled(LOG_LEVEL_TRACE)) KeyFileLog()->TraceFormat("Pub key string: %s", line.c_str());
  if (!m_ssh2Key.LoadPublicKeyText(line)) return KEYFILE_ERR_KEY_ALGORITHM;
  m_ssh2Key.PublicBlob(m_publicBlob);
  m_privateBlob.Free();
  return 0;
}

BOOL CSSHKeyFile::LoadPubKeyFromFile(const std::string& path, std::string& errorText) {
  if (LogEnabled(LOG_LEVEL_INFO)) KeyFileLog()->InfoFormat("Loading public key file '%s'...", path.c_str());
  m_path = path;
  std::string content;
  int code = ReadKeyFileContent(path, content);
  if (code == 0) code = ReadPublicKeyData(content);
  m_result = code;
  if (code == 0) {
    m_loaded = 1;
    return TRUE;
  }
  errorText = KeyFileErrorText(code);
  if (LogEnabled(LOG_LEVEL_ERROR)) KeyFileLog()->ErrorFormat("LoadPubKeyFromFile: %s", errorText.c_str());
  return FALSE;
}

BOOL CSSHKeyFile::LoadPubKeyData(const std::string& content, std::string& errorText) {
  const int code = content.size() > kMaxFileSize ? KEYFILE_ERR_BAD_FORMAT : ReadPublicKeyData(content);
  m_result = code;
  if (code == 0) {
    m_loaded = 1;
    return TRUE;
  }
  errorText = KeyFileErrorText(code);
  return FALSE;
}

BOOL CSSHKeyFile::SaveKeyFile(const std::string& path, int fileType, const char* passPhrase, std::string& errorText) {
  if (LogEnabled(LOG_LEVEL_INFO)) {
    KeyFileLog()->InfoFormat("Saving keyfile '%s'...", path.c_str());
    KeyFileLog()->InfoFormat("Key file type: %s", KeyFileTypeName(fileType).c_str());
  }
  BOOL ok = FALSE;
  if (fileType == KEYFILE_SSHCOM) {
    ok = SaveKeyFileSSHCOM(path, passPhrase);
  } else {
    m_result = KEYFILE_ERR_NOT_SUPPORTED;
  }
  errorText = KeyFileErrorText(m_result);
  return ok;
}

int CSSHKeyFile::SetKey(int kind, int algorithm, const BYTE* publicBlob, int publicLength, const BYTE* privateBlob,
                        int privateLength, const std::string& comment) {
  m_path = comment;
  m_kind = kind;
  m_fileType = KEYFILE_UNKNOWN;
  if (kind == KEY_KIND_SSH2) {
    m_ssh2Key.SetAlgorithm(algorithm);
    if (algorithm == SSH_ALGO_ED25519) m_ssh2Key.SetOtherPublicBlob(publicBlob, publicLength);
    if (privateBlob) m_ssh2Key.CreateKey(publicBlob, publicLength, privateBlob, privateLength);
    m_ssh2Key.SetComment(comment);
  }
  m_publicBlob.Set(publicBlob, publicLength);
  if (privateBlob)
    m_privateBlob.Set(privateBlob, privateLength);
  else
    m_privateBlob.Free();
  m_loaded = 1;
  return 1;
}

int CSSHKeyFile::TakeBlobs(CSecureBinData& publicBlob, CSecureBinData& privateBlob) {
  m_publicBlob = publicBlob;
  m_privateBlob = privateBlob;
  if (m_ssh2Key.GetAlgorithm() == SSH_ALGO_ED25519) {
    m_ssh2Key.SetOtherPublicBlob(publicBlob.Data(), publicBlob.Length());
  } else {
    const std::string comment = m_ssh2Key.GetComment();
    if (!m_ssh2Key.CreateKey(publicBlob.Data(), publicBlob.Length(), privateBlob.Data(), privateBlob.Length())) {
      if (LogEnabled(LOG_LEVEL_ERROR)) KeyFileLog()->Error("Unable to create key");
      return KEYFILE_ERR_CORRUPTED;
    }
    m_ssh2Key.SetComment(comment);
  }
  if (LogEnabled(LOG_LEVEL_INFO)) KeyFileLog()->InfoFormat("Key fingerprint: %s", m_ssh2Key.Fingerprint(1).c_str());
  return 0;
}

int CSSHKeyFile::LoadKeyFileSSH1(const std::string& content, size_t offset, bool queryMode, BOOL& encrypted,
                                 const char* passPhrase) {
  if (offset >= content.size()) return KEYFILE_ERR_READ_BINARY;
  const size_t available = std::min<size_t>(content.size() - offset, 8192);
  // Room to round the private part up to whole blocks.
  CSecureBinData data(int(available) + 8);
  std::memcpy(data.Data(), content.data() + offset, available);
  const BYTE* p = data.Data();
  const int length = int(available);

  if (p[0] != 0) return KEYFILE_ERR_BAD_FORMAT;
  if (length < 6) return KEYFILE_ERR_UNKNOWN_FORMAT;
  const int cipher = p[1];
  if ((cipher != 0 && cipher != 3) || p[2] || p[3] || p[4] || p[5]) return KEYFILE_ERR_UNKNOWN_FORMAT;
  int pos = 6;
  const int keyLength = m_ssh1Key.ParseSSH1Key(p + pos, length - pos, nullptr, 1);
  if (keyLength <= 0) return KEYFILE_ERR_CORRUPTED;
  pos += keyLength;
  std::string comment;
  const int commentLength = ReadStringToText(p + pos, length - pos, comment);
  if (commentLength < 0) return KEYFILE_ERR_CORRUPTED;
  pos += commentLength;
  m_ssh1Key.SetComment(comment.c_str());
  if (queryMode) {
    encrypted = cipher != 0;
    return 0;
  }

  int privateLength = (length - pos + 7) / 8 * 8;
  BYTE* priv = data.Data() + pos;
  if (cipher == 3) {
    if (!passPhrase) return KEYFILE_ERR_NO_PASSPHRASE;
    BYTE key[16];
    MD5OfBuffer(passPhrase, int(strlen(passPhrase)), key);
    TripleDesDecryptKeyBlobSSH1(key, priv, privateLength);
    WipeBytes(key, sizeof key);
  }
  if (privateLength < 4 || priv[0] != priv[2] || priv[1] != priv[3]) return KEYFILE_ERR_WRONG_PASSPHRASE;
  int at = 4;
  const int remaining = length - pos;
  int n = m_ssh1Key.ReadSSH1PrivateExponent(priv + at, remaining - at);
  if (n <= 0) return KEYFILE_ERR_CORRUPTED;
  at += n;
  n = m_ssh1Key.ReadSSH1Iqmp(priv + at, remaining - at);
  if (n <= 0) return KEYFILE_ERR_CORRUPTED;
  at += n;
  n = m_ssh1Key.ReadSSH1Q(priv + at, remaining - at);
  if (n <= 0) return KEYFILE_ERR_CORRUPTED;
  at += n;
  n = m_ssh1Key.ReadSSH1P(priv + at, remaining - at);
  if (n <= 0) return KEYFILE_ERR_CORRUPTED;
  if (!m_ssh1Key.VerifyKey()) return KEYFILE_ERR_VERIFICATION;
  if (LogEnabled(LOG_LEVEL_INFO)) KeyFileLog()->InfoFormat("Key fingerprint: %s", m_ssh1Key.Fingerprint(0, 0).c_str());
  return 0;
}

int CSSHKeyFile::LoadKeyFilePuTTY(CKeyFileLines& lines, const std::string& firstLine, bool queryMode, BOOL& encrypted,
                                  const char* passPhrase) {
  // "PuTTY-User-Key-File-2: <algorithm>"; the MAC below is that of version 2.
  std::string name, value;
  if (SplitHeader(firstLine, name, value) != 0) return KEYFILE_ERR_BAD_FORMAT;
  if (name != std::string(kPuTTYKeyWord) + "2") return KEYFILE_ERR_VERSION;
  const std::string algorithmName = value;
  int algorithm = SSH_ALGO_NONE;
  if (value == "ssh-rsa")
    algorithm = SSH_ALGO_RSA;
  else if (value == "ssh-dss")
    algorithm = SSH_ALGO_DSS;
  else if (value == "ssh-ed25519")
    algorithm = SSH_ALGO_ED25519;
  else
    return KEYFILE_ERR_KEY_ALGORITHM;

  std::string line;
  if (!lines.Gets(line) || SplitHeader(line, name, value) != 0 || strcasecmp(name.c_str(), "Encryption") != 0)
    return KEYFILE_ERR_BAD_FORMAT;
  const std::string encryption = value;
  const bool isEncrypted = strcasecmp(value.c_str(), "aes256-cbc") == 0;
  if (!isEncrypted && strcasecmp(value.c_str(), "none") != 0) return KEYFILE_ERR_ENCRYPTION;

  if (!lines.Gets(line) || SplitHeader(line, name, value) != 0 || strcasecmp(name.c_str(), "Comment") != 0)
    return KEYFILE_ERR_BAD_FORMAT;
  const std::string comment = value;
  m_ssh2Key.SetAlgorithm(algorithm);
  m_ssh2Key.SetComment(comment);
  if (queryMode) {
    encrypted = isEncrypted;
    return 0;
  }
  if (isEncrypted && !passPhrase) return KEYFILE_ERR_NO_PASSPHRASE;

  // "Public-Lines: N" and "Private-Lines: M", each followed by its lines.
  auto readBlob = [&](const char* header, CSecureBinData& blob) -> int {
    std::string l, n, v;
    int count = 0;
    if (!lines.Gets(l) || SplitHeader(l, n, v) != 0 || strcasecmp(n.c_str(), header) != 0 ||
        !ParseCount(v, kMaxBodySize / 48, count))
      return KEYFILE_ERR_BAD_FORMAT;
    CBase64Body body(count * 48);
    for (int i = 0; i < count; ++i) {
      if (!lines.Gets(l)) return KEYFILE_ERR_CORRUPTED;
      if (!body.Add(l)) return KEYFILE_ERR_CORRUPTED;
    }
    body.TakeInto(blob);
    return 0;
  };
  CSecureBinData publicBlob, privateBlob;
  if (int code = readBlob("Public-Lines", publicBlob)) return code;
  if (int code = readBlob("Private-Lines", privateBlob)) return code;
  if (!lines.Gets(line) || SplitHeader(line, name, value) != 0 || strcasecmp(name.c_str(), "Private-MAC") != 0)
    return KEYFILE_ERR_BAD_FORMAT;
  const std::string mac = value;

  const std::string phrase = isEncrypted ? passPhrase : "";
  if (isEncrypted) {
    if (privateBlob.Length() % 16 != 0) return KEYFILE_ERR_CORRUPTED;
    BYTE key[40];
    SHAState s;
    SHA1Init(&s);
    SHA1UpdateUint32(&s, 0);
    SHA1Update(&s, phrase.data(), int(phrase.size()));
    SHA1Final(&s, key);
    SHA1Init(&s);
    SHA1UpdateUint32(&s, 1);
    SHA1Update(&s, phrase.data(), int(phrase.size()));
    SHA1Final(&s, key + 20);
    Aes256CbcDecryptZeroIv(key, privateBlob.Data(), privateBlob.Length());
    WipeBytes(key, sizeof key);
    WipeBytes(&s, sizeof s);
    DWORD first = 0;
    if (ReadUint32(privateBlob.Data(), privateBlob.Length(), &first) < 0 || first < 1 || first > 10000)
      return KEYFILE_ERR_WRONG_PASSPHRASE;
  }

  // The MAC covers the algorithm, encryption, comment and both blobs (the
  // private one decrypted), keyed by the pass phrase.
  CSSHWriter macData;
  macData.String(algorithmName.c_str());
  macData.String(encryption.c_str());
  macData.String(comment.c_str());
  macData.String(publicBlob.Data(), publicBlob.Length());
  macData.String(privateBlob.Data(), privateBlob.Length());
  BYTE macKey[20];
  SHAState s;
  SHA1Init(&s);
  static const char kMacKeyText[] = "putty-private-key-file-mac-key";
  SHA1Update(&s, kMacKeyText, int(sizeof kMacKeyText - 1));
  SHA1Update(&s, phrase.data(), int(phrase.size()));
  SHA1Final(&s, macKey);
  BYTE computed[20];
  HmacSha1(macKey, 20, macData.Data().Data(), macData.Data().Length(), computed);
  WipeBytes(macKey, sizeof macKey);
  WipeBytes(&s, sizeof s);
  std::string computedText;
  for (BYTE b : computed) {
    char hex[3];
    snprintf(hex, sizeof hex, "%02x", b);
    computedText += hex;
  }
  if (strcasecmp(computedText.c_str(), mac.c_str()) != 0) {
    if (LogEnabled(LOG_LEVEL_ERROR)) KeyFileLog()->Error("Private-MAC of the key file does not match");
    return isEncrypted ? KEYFILE_ERR_WRONG_PASSPHRASE : KEYFILE_ERR_CORRUPTED;
  }
  return TakeBlobs(publicBlob, privateBlob);
}

std::string CSSHKeyFile::GetKeyTypeName() const {
  if (m_kind == KEY_KIND_SSH1) return "ssh-rsa";
  if (m_kind == KEY_KIND_SSH2) return m_ssh2Key.GetAlgorithmName();
  return "None";
}

std::string CSSHKeyFile::GetKeyComment() const {
  if (m_kind == KEY_KIND_SSH1) return m_ssh1Key.GetComment();
  if (m_kind == KEY_KIND_SSH2) return m_ssh2Key.GetComment();
  return "";
}

std::string CSSHKeyFile::GetKeyFingerprint() const {
  if (m_kind == KEY_KIND_SSH1) return m_ssh1Key.Fingerprint(0, 0);
  if (m_kind == KEY_KIND_SSH2) return m_ssh2Key.Fingerprint(0);
  return "";
}

std::string CSSHKeyFile::GetKeyText() const {
  if (m_kind == KEY_KIND_SSH1) return "[Not supported]";
  if (m_kind == KEY_KIND_SSH2) return m_ssh2Key.FormatKey();
  return "";
}

int CSSHKeyFile::GetKeyAlgorithm() const {
  if (m_kind == KEY_KIND_SSH1) return 1;
  if (m_kind == KEY_KIND_SSH2) return m_ssh2Key.GetAlgorithm();
  return 0;
}

std::string CSSHKeyFile::GetPublicKeyLine(int withComment) const {
  std::string line = GetKeyTypeName() + " " + Base64EncodeToString(m_publicBlob.Data(), m_publicBlob.Length());
  if (withComment) line += " " + GetKeyComment();
  return line;
}

BOOL CSSHKeyFile::IsSamePublicBlob(const BYTE* data, int length) const {
  return length == m_publicBlob.Length() && length >= 0 &&
         (length == 0 || std::memcmp(data, m_publicBlob.Data(), size_t(length)) == 0);
}
