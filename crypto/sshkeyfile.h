// CSSHKeyFile: reads SSH private key files (SSH-1, SSH.COM, the traditional
// OpenSSH PEM form of DSA and RSA keys, PuTTY's format version 2) and
// one-line public key files, and writes private keys in the SSH.COM format.
//
// Every length and offset read from a file is checked against the bytes
// actually decoded; a file that announces more than it holds is refused with
// its format's code. PuTTY files are checked against their MAC. Nothing
// secret is logged: the log shows formats, comments and fingerprints.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "commonlib/base/bindata.h"
#include "crypto/rsakey.h"
#include "crypto/sshalgokey.h"
#include "platform/wintypes.h"

// Key file types.
enum : int {
  KEYFILE_UNKNOWN = 0,
  KEYFILE_SSH1 = 1,
  KEYFILE_OPENSSH_DSA = 2,
  KEYFILE_OPENSSH_RSA = 3,
  KEYFILE_SSHCOM = 4,
  KEYFILE_PUTTY = 5,
};

// Key kinds.
enum : int { KEY_KIND_NONE = 0, KEY_KIND_SSH1 = 1, KEY_KIND_SSH2 = 2 };

// Result codes of the readers and the writer.
enum : int {
  KEYFILE_ERR_UNKNOWN_TYPE = 10000,
  KEYFILE_ERR_VERSION = 10001,
  KEYFILE_ERR_NOT_SUPPORTED = 10002,
  KEYFILE_ERR_READ_BINARY = 10003,
  KEYFILE_ERR_UNKNOWN_FORMAT = 10004,
  KEYFILE_ERR_WRONG_PASSPHRASE = 10005,
  KEYFILE_ERR_VERIFICATION = 10006,
  KEYFILE_ERR_ENCRYPTION = 10007,
  KEYFILE_ERR_KEY_ALGORITHM = 10008,
  KEYFILE_ERR_CORRUPTED = 10009,
  KEYFILE_ERR_BAD_FORMAT = 10010,
  KEYFILE_ERR_PUBLIC_DECRYPTION = 10011,
  KEYFILE_ERR_EOF = 10012,
  KEYFILE_ERR_INVALID_SSHCOM = 10013,
  KEYFILE_ERR_UNKNOWN_CIPHER = 10014,
  KEYFILE_ERR_BLOCK_SIZE = 10015,
  KEYFILE_ERR_PREDEFINED_DSA = 10016,
  KEYFILE_ERR_PROC_TYPE = 10017,
  KEYFILE_ERR_CIPHERS = 10018,
  KEYFILE_ERR_IV_DIGITS = 10019,
  KEYFILE_ERR_VERSION_NUMBER = 10020,
  KEYFILE_ERR_ASN1 = 10021,
  KEYFILE_ERR_NO_PASSPHRASE = 10022,
  KEYFILE_ERR_DEK_INFO = 10023,
  KEYFILE_ERR_BAD_KEY = 10024,
};

// The text of a result code; other codes get the system's text.
std::string KeyFileErrorText(int code);
// The text of a refused key file: that of its code, and for a key in a
// format the readers do not take (an OpenSSH-format or PKCS#8 private key,
// a PuTTY key file of version 3) what it is and the command that converts
// it into one they read.
std::string KeyFileRefusalText(int code, const std::string& content, const std::string& path);
// The type whose name equals `name` (case ignored), else 0.
int KeyFileTypeFromName(const std::string& name);
std::string KeyFileTypeName(int id);

// The lines of a text file as the key readers see them: pieces of at most
// 199 characters without their line ends (a longer line comes back in
// pieces, as a fixed-size line reader gives it).
class CKeyFileLines {
 public:
  explicit CKeyFileLines(std::string content) : m_content(std::move(content)) {}
  bool Gets(std::string& line);

 private:
  std::string m_content;
  size_t m_pos = 0;
};

class CSSHKeyFile {
 public:
  CSSHKeyFile();
  virtual ~CSSHKeyFile();

  // Reads a private key file. compatibility 1 admits SSH-1 keys only, 2
  // SSH-2 keys only, anything else both. A null passPhrase means none was
  // given (an empty one is used as it is). On failure maybeWrongPassPhrase
  // (when given) is set for a wrong pass phrase or undecodable contents.
  BOOL LoadKeyFile(const std::string& path, int compatibility, const char* passPhrase, BOOL* maybeWrongPassPhrase,
                   std::string& errorText);
  // The same on the contents of a file already read.
  BOOL LoadKeyData(const std::string& content, int compatibility, const char* passPhrase, BOOL* maybeWrongPassPhrase,
                   std::string& errorText);
  // Whether the key in the file is protected by a pass phrase.
  BOOL IsKeyFileEncrypted(const std::string& path, int compatibility, BOOL& encrypted, std::string& errorText);
  BOOL LoadPubKeyFromFile(const std::string& path, std::string& errorText);
  BOOL LoadPubKeyData(const std::string& content, std::string& errorText);
  // Only KEYFILE_SSHCOM is written; an empty pass phrase writes the key
  // unencrypted.
  BOOL SaveKeyFile(const std::string& path, int fileType, const char* passPhrase, std::string& errorText);
  int SetKey(int kind, int algorithm, const BYTE* publicBlob, int publicLength, const BYTE* privateBlob,
             int privateLength, const std::string& comment);

  std::string GetKeyTypeName() const;
  std::string GetKeyComment() const;
  std::string GetKeyFingerprint() const;
  std::string GetKeyText() const;
  int GetKeyAlgorithm() const;
  std::string GetPublicKeyLine(int withComment) const;
  BOOL IsSamePublicBlob(const BYTE* data, int length) const;

  int GetResult() const { return m_result; }
  int GetFileType() const { return m_fileType; }
  int GetKind() const { return m_kind; }
  int IsLoaded() const { return m_loaded; }
  const std::string& GetPath() const { return m_path; }
  const CSecureBinData& GetPublicBlob() const { return m_publicBlob; }
  const CSecureBinData& GetPrivateBlob() const { return m_privateBlob; }
  const CSSHAlgoKey& GetSSH2Key() const { return m_ssh2Key; }
  const CRSAKey& GetSSH1Key() const { return m_ssh1Key; }

  // The largest file the readers accept, and the largest decoded body.
  static constexpr size_t kMaxFileSize = 256 * 1024;
  static constexpr int kMaxBodySize = 64 * 1024;

 private:
  int ReadKeyData(const std::string& content, int compatibility, bool queryMode, BOOL& encrypted,
                  const char* passPhrase);
  int ReadPublicKeyData(const std::string& content);
  // The result of a load: the key loaded, or the code's text (and whether
  // the pass phrase may be wrong).
  BOOL EndLoad(int code, const std::string& content, BOOL* maybeWrongPassPhrase, std::string& errorText);
  int LoadKeyFileSSH1(const std::string& content, size_t offset, bool queryMode, BOOL& encrypted,
                      const char* passPhrase);
  int LoadKeyFilePuTTY(CKeyFileLines& lines, const std::string& firstLine, bool queryMode, BOOL& encrypted,
                       const char* passPhrase);
  int LoadKeyFileOPENSSH_DSA_RSA(CKeyFileLines& lines, bool queryMode, BOOL& encrypted, const char* passPhrase,
                                 bool rsa);
  int LoadKeyFileSSHCOM(CKeyFileLines& lines, bool queryMode, BOOL& encrypted, const char* passPhrase);
  BOOL SaveKeyFileSSHCOM(const std::string& path, const char* passPhrase);
  // Keeps the blobs, builds the key, logs its fingerprint.
  int TakeBlobs(CSecureBinData& publicBlob, CSecureBinData& privateBlob);

  int m_result = 0;
  std::string m_path;
  int m_loaded = 0;
  CSecureBinData m_privateBlob;
  CSecureBinData m_publicBlob;
  int m_fileType = KEYFILE_UNKNOWN;
  CSSHAlgoKey m_ssh2Key;
  CRSAKey m_ssh1Key;
  int m_kind = KEY_KIND_NONE;
};

// Reading a whole key file, at most CSSHKeyFile::kMaxFileSize bytes: 0, or
// the system's error code.
int ReadKeyFileContent(const std::string& path, std::string& content);
