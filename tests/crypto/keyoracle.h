// Test helpers of the key suites: OpenSSL as the oracle (numbers, keys,
// signatures), keys made once per process by ssh-keygen, and a recording
// appender on the key loggers.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/dsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crypto/bignum.h"
#include "crypto/sshkeyutil.h"
#include "logging/appender.h"
#include "logging/logfactory.h"
#include "tests/support/programs.h"
#include "tests/support/scopedenvironment.h"

namespace key_oracle {

using Bytes = std::vector<BYTE>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The pointer range copies Length() bytes out of the secure buffer into a plain vector, so tests
// can compare it with ==.
inline Bytes ToVector(const CSecureBinData& b) { return Bytes(b.Data(), b.Data() + b.Length()); }

inline std::string Hex(const Bytes& b) {
  std::string out;
  for (BYTE x : b) {
    // Two hex digits and the terminating zero that snprintf writes.
    char t[3];
    snprintf(t, sizeof t, "%02x", x);
    out += t;
  }
  return out;
}

// Runs a program with its standard output into a file; the exit status.
inline int RunToFile(const std::vector<std::string>& args, const std::string& outPath) {
  // Only descriptor 1 is redirected; the child keeps our standard input and standard error.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The pointers refer into the strings of args, which outlive the spawn. The list must end in a
  // null pointer.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so args[0] has to be a path, as in ToolKeys::Make.
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and gives -1, the same as a failed spawn.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// EVP_DecodeBlock turns each 4 characters into 3 bytes and counts '=' padding as zero bytes, so
// the padding has to be taken off afterwards. "QUI=" decodes to n = 3 with one '=', which leaves
// the 2 bytes "AB". Malformed text gives an empty result.
inline Bytes Base64Decode(const std::string& text) {
  Bytes out(text.size());
  int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  if (n < 0) return {};
  size_t pad = 0;
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++pad;
  out.resize(size_t(n) - pad);
  return out;
}

// The blob of an OpenSSH public key file ("<type> <base64> <comment>").
inline Bytes PublicFileBlob(const std::string& path) {
  // The blob lies between the first and the second space. Without a second space it runs to the
  // end of the text; without a first one the result is empty.
  std::string text = test_support::ReadTextFile(path);
  size_t a = text.find(' ');
  size_t b = text.find(' ', a + 1);
  if (a == std::string::npos) return {};
  return Base64Decode(text.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1));
}

// BN_bn2bin writes the big-endian magnitude without leading zeros, exactly BN_num_bytes long, so
// the buffer needs no trimming.
inline CBignum FromBn(const BIGNUM* bn) {
  Bytes b(size_t(BN_num_bytes(bn)));
  BN_bn2bin(bn, b.data());
  return CBignum(b.data(), int(b.size()));
}

// The caller owns the returned number and must free it, as FromNumbers and OpenSSLSaysPrime do.
inline BIGNUM* ToBn(const CBignum& x) {
  CSecureBinData bytes;
  int n = x.ToSSH1Bytes(bytes);
  return BN_bin2bn(bytes.Data(), n, nullptr);
}

// OpenSSL allocates the number because bn starts out null, so it is freed here after the copy. It
// may be a private value, hence the clearing free. A missing parameter fails the test but does not
// stop it, and a default CBignum comes back.
inline CBignum Param(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  EXPECT_EQ(EVP_PKEY_get_bn_param(key, name, &bn), 1) << name;
  CBignum out = bn ? FromBn(bn) : CBignum();
  BN_clear_free(bn);
  return out;
}

// Gives a null pointer both when the file can't be opened and when it holds no readable private
// key; callers must check before use.
inline PkeyPtr LoadPem(const std::string& path) {
  FILE* f = fopen(path.c_str(), "r");
  if (!f) return PkeyPtr(nullptr, &EVP_PKEY_free);
  EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  fclose(f);
  return PkeyPtr(key, &EVP_PKEY_free);
}

// A public key for OpenSSL from our numbers.
inline PkeyPtr FromNumbers(const char* type, const std::vector<std::pair<const char*, const CBignum*>>& numbers) {
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  // The builder keeps pointers to the pushed numbers and copies them out only in
  // OSSL_PARAM_BLD_to_param, so they must stay alive at least until then.
  std::vector<BIGNUM*> bns;
  for (const auto& [name, value] : numbers) {
    bns.push_back(ToBn(*value));
    OSSL_PARAM_BLD_push_BN(bld, name, bns.back());
  }
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
  // Stays null if OpenSSL rejects the numbers, and the caller then receives an empty pointer.
  EVP_PKEY* key = nullptr;
  EVP_PKEY_fromdata_init(ctx);
  EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  for (BIGNUM* bn : bns) BN_free(bn);
  return PkeyPtr(key, &EVP_PKEY_free);
}

// Hashes data with SHA-1 and checks the signature over it. For a DSA key the signature must be
// DER, so 40 raw bytes go through DsaDer first.
inline bool OpenSSLVerify(EVP_PKEY* key, const Bytes& signature, const std::string& data) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, key) == 1 &&
            EVP_DigestVerify(ctx, signature.data(), signature.size(),
                             reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  EVP_MD_CTX_free(ctx);
  // A rejected signature can leave entries in the thread's error queue; clearing them keeps them
  // out of later OpenSSL calls.
  ERR_clear_error();
  return ok;
}

inline Bytes OpenSSLSign(EVP_PKEY* key, const std::string& data) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // The first EVP_DigestSign call, with a null buffer, reports only the maximum size. The second
  // one sets the real length, which can be smaller for DSA: with a 160-bit q the maximum is 48
  // bytes, while many signatures take 46 or 47. Hence the second resize.
  size_t length = 0;
  Bytes out;
  if (EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, key) == 1 &&
      EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1) {
    out.resize(length);
    if (EVP_DigestSign(ctx, out.data(), &length, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1)
      out.resize(length);
    else
      out.clear();
  }
  EVP_MD_CTX_free(ctx);
  return out;
}

// BN_check_prime returns 1 for a probable prime, 0 for a composite and -1 on error, so an error
// counts as not prime.
inline bool OpenSSLSaysPrime(const CBignum& p) {
  BIGNUM* bn = ToBn(p);
  BN_CTX* ctx = BN_CTX_new();
  int r = BN_check_prime(bn, ctx, nullptr);
  BN_CTX_free(ctx);
  BN_free(bn);
  return r == 1;
}

// Our 40 bytes of r and s as OpenSSL's DER signature.
inline Bytes DsaDer(const BYTE* rs) {
  DSA_SIG* sig = DSA_SIG_new();
  // DSA_SIG_set0 takes ownership of both numbers; DSA_SIG_free releases them, and freeing them
  // separately would be a double free.
  DSA_SIG_set0(sig, BN_bin2bn(rs, 20, nullptr), BN_bin2bn(rs + 20, 20, nullptr));
  // Starting from null makes i2d_DSA_SIG allocate the buffer, which is why it is released with
  // OPENSSL_free.
  unsigned char* der = nullptr;
  int n = i2d_DSA_SIG(sig, &der);
  Bytes out(der, der + (n > 0 ? n : 0));
  OPENSSL_free(der);
  DSA_SIG_free(sig);
  return out;
}

// OpenSSL's DER signature as 40 bytes of r and s.
inline Bytes DsaRaw(const Bytes& der) {
  const unsigned char* p = der.data();
  DSA_SIG* sig = d2i_DSA_SIG(nullptr, &p, long(der.size()));
  // DSA_SIG_get0 lends these pointers; they belong to sig and are dead after DSA_SIG_free.
  const BIGNUM *r = nullptr, *s = nullptr;
  DSA_SIG_get0(sig, &r, &s);
  Bytes out(40);
  // DER drops leading zero bytes, so each number is padded back on the left to 20 bytes. An r of
  // 19 bytes gets one zero in front, and s still starts at offset 20.
  BN_bn2binpad(r, out.data(), 20);
  BN_bn2binpad(s, out.data() + 20, 20);
  DSA_SIG_free(sig);
  return out;
}

inline const BYTE* Data(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }

// Keeps each formatted text in the order of the Write calls, so a test can ask afterwards what was
// logged.
class RecordingAppender : public CAppenderSkeleton {
 public:
  RecordingAppender() : CAppenderSkeleton("keys-record", 1000, APPENDER_KIND_NULL) {}
  const char* GetClassName() const override { return "RecordingAppender"; }
  void Write(const std::string& text, CLoggingEvent*) override { lines.push_back(text); }
  // Matches part anywhere inside a single line; text spread over two lines is not found.
  bool Contains(const std::string& part) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  std::vector<std::string> lines;
};

// The key loggers (and the big-integer logger) at every level into one
// recording appender that lives as long as the process.
inline RecordingAppender& KeyLog() {
  // The lambda runs on the first call only, so the appender is attached once however often tests
  // call KeyLog. Lines from earlier tests stay in it, so a test that looks for its own output
  // should clear lines first.
  static RecordingAppender* const appender = [] {
    static RecordingAppender a;
    std::string error;
    a.Start(error);
    for (const char* name : {"net.trevalo.common.DSSKey", "net.trevalo.common.RSAKey", "net.trevalo.common.Bignum",
                             "net.trevalo.common.RSACert"}) {
      CLogger* logger = g_LogFactory.GetLogger(name);
      logger->AddAppender(&a);
      logger->SetLevel(1000);
    }
    return &a;
  }();
  return *appender;
}

struct ToolKey {
  std::string path;
  Bytes publicBlob;
  std::string md5Fingerprint;  // "1024 xx:xx:..."
};

// Keys made once per process by ssh-keygen in a private folder.
class ToolKeys {
 public:
  // Built on first use and shared by the whole process, so the keys stay on disk until the static
  // object is destroyed at exit.
  static ToolKeys& Get() {
    static ToolKeys keys;
    return keys;
  }
  std::optional<ToolKey> Make(const std::string& type, int bits) {
    // The counter gives each call its own file name, such as dsa1024-0 and then dsa1024-1, so
    // ssh-keygen never finds an existing file and asks about overwriting it.
    std::string path = env_.At(type + std::to_string(bits) + "-" + std::to_string(counter_++));
    // The PEM format matters: LoadPem reads the private key through PEM_read_PrivateKey, which
    // does not understand OpenSSH's own key format.
    if (test_support::RunProgram({"/usr/bin/ssh-keygen", "-q", "-t", type, "-b", std::to_string(bits), "-m", "PEM",
                                  "-N", "", "-C", "test key", "-f", path}) != 0)
      return std::nullopt;
    ToolKey key{path, PublicFileBlob(path + ".pub"), ""};
    std::string out = path + ".fp";
    if (RunToFile({"/usr/bin/ssh-keygen", "-l", "-E", "md5", "-f", path + ".pub"}, out) != 0) return std::nullopt;
    // "1024 MD5:aa:bb:... test key (DSA)"
    std::string line = test_support::ReadTextFile(out);
    // For "1024 MD5:aa:bb test key (DSA)" md5 is 4 and end is 14. The first part is "1024", the
    // second starts at 9 and is 14 - 4 - 5 = 5 characters long, which gives "1024 aa:bb".
    size_t md5 = line.find(" MD5:");
    size_t end = line.find(' ', md5 + 5);
    key.md5Fingerprint = line.substr(0, md5) + " " + line.substr(md5 + 5, end - md5 - 5);
    return key;
  }

 private:
  ToolKeys() : env_("sshkeys") {}
  ScopedTestEnvironment env_;
  int counter_ = 0;
};

}  // namespace key_oracle

using namespace key_oracle;
