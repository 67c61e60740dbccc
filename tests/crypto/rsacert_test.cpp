// The legacy RSA certificate reader on certificates built here and signed by
// OpenSSL with CA keys made by ssh-keygen; certificates of other formats
// (OpenSSH's current one, X.509 from openssl req) are refused.
#include "crypto/rsacert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crypto/dsskey.h"
#include "crypto/rsakey.h"
#include "tests/crypto/keyoracle.h"

namespace HARBIX_TEST_FILE {

namespace {

struct CertFields {
  std::string format = "ssh-rsa-cert-v00@openssh.com";
  DWORD type = 1;
  std::string keyId = "user@example";
  std::vector<std::string> principals = {"a", "b"};
  ULONGLONG validAfter = 0;
  ULONGLONG validBefore = ~0ull;
  std::string constraints = "";
};

// Key suites share ssh-keygen keys made once per process.
struct CA {
  ToolKey tool;
  PkeyPtr pem{nullptr, &EVP_PKEY_free};
  bool dsa = false;
};

std::optional<CA>& RsaCA() {
  static std::optional<CA> ca = [] {
    std::optional<CA> out;
    if (auto key = ToolKeys::Get().Make("rsa", 1024)) out = CA{*key, LoadPem(key->path), false};
    return out;
  }();
  return ca;
}

std::optional<CA>& DsaCA() {
  static std::optional<CA> ca = [] {
    std::optional<CA> out;
    if (auto key = ToolKeys::Get().Make("dsa", 1024)) out = CA{*key, LoadPem(key->path), true};
    return out;
  }();
  return ca;
}

// A version-00 certificate of a small RSA key, signed by the CA with OpenSSL.
// With otherSigner, that key signs while the certificate still names the CA.
Bytes BuildCert(const CertFields& f, const CA& ca, const CRSAKey* otherSigner = nullptr) {
  CSSHWriter w;
  w.String(f.format.c_str());
  CBignum e, n;
  e.SetInt(65537);
  n.FindPrime(200, 2, 2, Absent, nullptr, nullptr);  // any odd number serves as a subject modulus
  w.Mpint(e);
  w.Mpint(n);
  w.Uint32(f.type);
  w.String(f.keyId.c_str());
  CSSHWriter principals;
  for (const std::string& p : f.principals) principals.String(p.c_str());
  w.String(principals.Data().Data(), principals.Data().Length());
  w.Uint32(DWORD(f.validAfter >> 32));
  w.Uint32(DWORD(f.validAfter));
  w.Uint32(DWORD(f.validBefore >> 32));
  w.Uint32(DWORD(f.validBefore));
  w.String(f.constraints.c_str());
  w.String("nonce-bytes");
  w.String("");
  w.String(ca.tool.publicBlob.data(), int(ca.tool.publicBlob.size()));
  std::string signedPart(reinterpret_cast<const char*>(w.Data().Data()), size_t(w.Data().Length()));
  Bytes raw = OpenSSLSign(ca.pem.get(), signedPart);
  CSSHWriter sig;
  if (otherSigner) {
    CSecureBinData ours;
    otherSigner->Sign(reinterpret_cast<const BYTE*>(signedPart.data()), int(signedPart.size()), ours);
    sig.Raw(ours.Data(), ours.Length());
  } else if (ca.dsa) {
    sig.String("ssh-dss");
    Bytes rs = DsaRaw(raw);
    sig.String(rs.data(), int(rs.size()));
  } else {
    sig.String("ssh-rsa");
    sig.String(raw.data(), int(raw.size()));
  }
  w.String(sig.Data().Data(), sig.Data().Length());
  return ToVector(w.Data());
}

class RSACertTest : public testing::Test {
 protected:
  void SetUp() override {
    KeyLog();
    if (!RsaCA() || !RsaCA()->pem) GTEST_SKIP() << "ssh-keygen could not make a CA key";
    KeyLog().lines.clear();
  }
};

}  // namespace

TEST_F(RSACertTest, ReadsASignedCertificateAndSummarisesIt) {
  CRSACert cert;
  Bytes blob = BuildCert(CertFields{}, *RsaCA());
  ASSERT_TRUE(cert.Parse(blob.data(), int(blob.size())));
  EXPECT_EQ(cert.GetKeyId(), "user@example");
  EXPECT_EQ(cert.GetPrincipals(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(cert.IsValid(), 1);
  EXPECT_EQ(cert.GetSignKeyFingerprint(), RsaCA()->tool.md5Fingerprint);
  EXPECT_TRUE(KeyLog().Contains("rsa-cert: CertType        : Cert. type User"));
  EXPECT_TRUE(KeyLog().Contains("          Principals      : a,b,"));
  EXPECT_TRUE(KeyLog().Contains("          Valid after     : 1970/01/01 00:00:00"));
  EXPECT_TRUE(KeyLog().Contains("          Valid before    : 9999/12/31 23:59:59"));
  EXPECT_TRUE(KeyLog().Contains("            Is Valid      : Yes"));
  EXPECT_TRUE(KeyLog().Contains("          Nonce length    : 11"));
  EXPECT_TRUE(KeyLog().Contains("          SignKey finger print : " + RsaCA()->tool.md5Fingerprint));
}

TEST_F(RSACertTest, DsaSigningKeyIsCheckedToo) {
  if (!DsaCA() || !DsaCA()->pem) GTEST_SKIP() << "ssh-keygen could not make a DSA key";
  CRSACert cert;
  Bytes blob = BuildCert(CertFields{}, *DsaCA());
  ASSERT_TRUE(cert.Parse(blob.data(), int(blob.size())));
  EXPECT_EQ(cert.GetSignKeyFingerprint(), DsaCA()->tool.md5Fingerprint);
}

struct PeriodCase {
  const char* what;
  ULONGLONG after, before;
  int valid;
  const char* afterText;
  const char* beforeText;
};

class RSACertPeriodTest : public RSACertTest, public testing::WithParamInterface<PeriodCase> {};

TEST_P(RSACertPeriodTest, ValidityFollowsThePeriod) {
  const PeriodCase& c = GetParam();
  CertFields f;
  f.validAfter = c.after;
  f.validBefore = c.before;
  CRSACert cert;
  Bytes blob = BuildCert(f, *RsaCA());
  ASSERT_TRUE(cert.Parse(blob.data(), int(blob.size()))) << c.what;
  EXPECT_EQ(cert.IsValid(), c.valid) << c.what;
  EXPECT_TRUE(KeyLog().Contains(std::string("          Valid after     : ") + c.afterText)) << c.what;
  EXPECT_TRUE(KeyLog().Contains(std::string("          Valid before    : ") + c.beforeText)) << c.what;
  EXPECT_TRUE(KeyLog().Contains(std::string("            Is Valid      : ") + (c.valid ? "Yes" : "No"))) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Periods, RSACertPeriodTest,
    testing::Values(
        PeriodCase{"open", 0, ~0ull, 1, "1970/01/01 00:00:00", "9999/12/31 23:59:59"},
        PeriodCase{"first hour counts as the epoch", 3600, ~0ull, 1, "1970/01/01 00:00:00", "9999/12/31 23:59:59"},
        PeriodCase{"expired", 1000000000, 1500000000, 0, "2001/09/09 01:46:40", "2017/07/14 02:40:00"},
        PeriodCase{"not yet", 4102444800ull, ~0ull, 0, "2100/01/01 00:00:00", "9999/12/31 23:59:59"},
        PeriodCase{"beyond the calendar", 1ull << 40, 1ull << 62, 0, "1970/01/01 00:00:00", "9999/12/31 23:59:59"}));

TEST_F(RSACertTest, UnknownTypeIsNamedAsSuch) {
  CertFields f;
  f.type = 7;
  f.principals = {};
  CRSACert cert;
  Bytes blob = BuildCert(f, *RsaCA());
  ASSERT_TRUE(cert.Parse(blob.data(), int(blob.size())));
  EXPECT_TRUE(KeyLog().Contains("rsa-cert: CertType        : [Unknown cert. type]"));
  EXPECT_TRUE(cert.GetPrincipals().empty());
  EXPECT_STREQ(CertTypeName(2), "Cert. type Host");
}

TEST_F(RSACertTest, ATamperedCertificateIsRefused) {
  Bytes good = BuildCert(CertFields{}, *RsaCA());
  // Change one byte of the key identifier: the signature no longer holds.
  Bytes tampered = good;
  const std::string id = "user@example";
  auto at = std::search(tampered.begin(), tampered.end(), id.begin(), id.end());
  ASSERT_NE(at, tampered.end());
  *at = 'U';
  CRSACert cert;
  EXPECT_FALSE(cert.Parse(tampered.data(), int(tampered.size())));
  EXPECT_EQ(cert.IsValid(), 0);
  EXPECT_TRUE(cert.GetKeyId().empty());
  EXPECT_TRUE(KeyLog().Contains("RSACert : the signature does not verify with the signing key"));

  // Signed by a key other than the one the certificate names.
  CRSAKey stranger;
  ASSERT_TRUE(stranger.Generate(1024, nullptr, nullptr));
  Bytes forged = BuildCert(CertFields{}, *RsaCA(), &stranger);
  CRSACert forgedCert;
  EXPECT_FALSE(forgedCert.Parse(forged.data(), int(forged.size())));
  EXPECT_EQ(forgedCert.IsValid(), 0);
  // Every truncation is refused without reading past the end.
  for (size_t n = 0; n < good.size(); n += (n < 64 ? 1 : 7)) {
    CRSACert cut;
    EXPECT_FALSE(cut.Parse(good.data(), int(n))) << n;
  }
}

TEST_F(RSACertTest, OtherFormatsAreRefusedByName) {
  // OpenSSH's current certificate format, made by ssh-keygen itself.
  ScopedTestEnvironment env("rsacert");
  std::string user = env.At("user");
  ASSERT_EQ(test_support::RunProgram({"/usr/bin/ssh-keygen", "-q", "-t", "rsa", "-b", "1024", "-N", "", "-f", user}),
            0);
  ASSERT_EQ(test_support::RunProgram(
                {"/usr/bin/ssh-keygen", "-q", "-s", RsaCA()->tool.path, "-I", "id", "-n", "a,b", user + ".pub"}),
            0);
  Bytes v01 = PublicFileBlob(user + "-cert.pub");
  ASSERT_FALSE(v01.empty());
  CRSACert cert;
  EXPECT_FALSE(cert.Parse(v01.data(), int(v01.size())));
  EXPECT_TRUE(KeyLog().Contains("RSACert : unsupported protocol 'ssh-rsa-cert-v01@openssh.com'"));

  // An X.509 certificate from openssl req: not this format at all.
  std::string pem = env.At("x509.pem"), der = env.At("x509.der"), keyPath = env.At("x509.key");
  ASSERT_EQ(test_support::RunProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout",
                                      keyPath, "-out", pem, "-subj", "/CN=test", "-days", "1"}),
            0);
  ASSERT_EQ(test_support::RunProgram({"/usr/bin/openssl", "x509", "-in", pem, "-outform", "DER", "-out", der}), 0);
  std::string x509 = test_support::ReadTextFile(der);
  ASSERT_FALSE(x509.empty());
  EXPECT_FALSE(cert.Parse(reinterpret_cast<const BYTE*>(x509.data()), int(x509.size())));
}

}  // namespace HARBIX_TEST_FILE
