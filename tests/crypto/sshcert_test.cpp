// OpenSSH certificates made by ssh-keygen -s (and a version-00 one built
// here) read with their fields, their signature checked against the signing
// authority, their dates compared in UTC, their authority matched against
// trusted keys.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commonlib/base/base64.h"
#include "crypto/sshalgokey.h"
#include "crypto/sshkeyfile.h"
#include "crypto/sshkeyutil.h"
#include "tests/crypto/keytools.h"

namespace HARBIX_TEST_FILE {

namespace {

using crypto_test::ReadAll;
using crypto_test::RunTool;

// Exists from SetUpTestSuite until TearDownTestSuite resets it. At dereferences it without a
// check, so no path can be built outside that span.
std::unique_ptr<crypto_test::SuiteFolder> g_folder;
bool g_toolsPresent = false;
// Empty means the whole setup worked. Otherwise it holds "mkdtemp" or the first command that
// failed, its arguments joined by spaces, which SetUp prints when it fails the test.
std::string g_failedCommand;

std::string At(const std::string& name) { return g_folder->At(name); }

// Sets an environment variable for the life of the object.
class ScopedVariable {
 public:
  // The old value is copied into old_ before setenv runs, because the pointer from getenv may be
  // invalid afterwards. had_ keeps a variable that was unset apart from one that was set to an
  // empty string. tzset makes the C library take up a changed TZ at once.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    if (old) old_ = old;
    had_ = old != nullptr;
    setenv(name, value, 1);
    tzset();
  }
  // A variable that did not exist before is removed again rather than left empty. The second tzset
  // is needed because the zone data in use would otherwise still follow the temporary TZ.
  ~ScopedVariable() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
    tzset();
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

// Decodes the space-separated word at index, counted from 0. In "ssh-rsa AAAA me", index 1 gives
// start 8 and end 12, so "AAAA" is decoded. The line must hold at least index spaces: a failed
// find returns npos, and adding 1 wraps start to 0, back at the beginning of the line.
std::vector<BYTE> Word(const std::string& line, int index) {
  size_t start = 0;
  for (int i = 0; i < index; ++i) start = line.find(' ', start) + 1;
  size_t end = line.find_first_of(" \n", start);
  return Base64DecodeToBytes(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

// A line without a space comes back whole, since npos as the count means everything to the end.
std::string Name(const std::string& line) { return line.substr(0, line.find(' ')); }

// Zero-padded fixed-width text, so a date can be compared with a plain string and a mismatch is
// readable in the test output.
std::string DateOf(const CDateTimeEx& date) {
  SYSTEMTIME st;
  date.GetSystemTime(st);
  char text[64];
  snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
           st.wSecond);
  return text;
}

class SSHCertTest : public ::testing::Test {
 protected:
  // Runs once for the suite, as making keys is slow. Failures are recorded instead of asserted
  // here, and SetUp turns them into a skip or a failure for each test. The keys must exist before
  // the sign calls, which read both the authority's private key and the user's public key.
  static void SetUpTestSuite() {
    g_folder = std::make_unique<crypto_test::SuiteFolder>();
    g_toolsPresent = crypto_test::HaveTool("ssh-keygen");
    g_failedCommand = g_folder->Made() ? "" : "mkdtemp";
    if (!g_toolsPresent || !g_folder->Made()) return;
    // ssh-keygen reads absolute validity times in the local zone.
    ScopedVariable utc("TZ", "UTC");
    // Later commands still run after a failure, but only the first is recorded, as the following
    // ones often fail just because of it.
    auto run = [&](const std::vector<std::string>& args) {
      if (RunTool(args) == 0) return;
      if (g_failedCommand.empty())
        for (const auto& a : args) g_failedCommand += a + " ";
    };
    // The empty -N means no passphrase, which is why PrivateKey can load the files with an empty
    // password. The key comment is the file name, and CertificateLineIsNotAPlainKey relies on
    // that.
    auto keygen = [&](const char* type, const std::string& name) {
      std::vector<std::string> args = {"ssh-keygen", "-q", "-t", type, "-m", "PEM",
                                       "-N",         "",   "-C", name, "-f", At(name)};
      // Both inserts go to position 4, just behind the type, so the value goes in first and "-b"
      // then pushes it right: "-t rsa -b 1024 -m PEM". The size is checked later through KeyBits.
      if (std::string(type) == "rsa") {
        args.insert(args.begin() + 4, "1024");
        args.insert(args.begin() + 4, "-b");
      }
      run(args);
    };
    keygen("rsa", "ca_rsa");
    keygen("dsa", "ca_dsa");
    keygen("rsa", "user_rsa");
    keygen("dsa", "user_dsa");
    // One certificate per copy of the public key: name-cert.pub.
    auto sign = [&](const std::string& ca, const std::string& user, const std::string& name,
                    std::vector<std::string> options) {
      // ssh-keygen names its output after the public key file, so signing user_rsa.pub directly
      // would make each new certificate overwrite the last one.
      crypto_test::WriteAll(At(name + ".pub"), ReadAll(At(user + ".pub")));
      std::vector<std::string> args = {"ssh-keygen", "-q", "-s", At(ca)};
      // When signing, -t selects the signature algorithm of an RSA authority. Naming ssh-rsa keeps
      // the result independent of the default, which in newer ssh-keygen releases is an rsa-sha2
      // one.
      if (ca == "ca_rsa") {
        args.push_back("-t");
        args.push_back("ssh-rsa");
      }
      args.insert(args.end(), options.begin(), options.end());
      args.push_back(At(name + ".pub"));
      run(args);
    };
    // The only certificate made with -h, so the only one of host type. The mixed case in the
    // second principal lets a test look it up in another case.
    sign("ca_rsa", "user_rsa", "host",
         {"-h", "-I", "rsa-host-id", "-n", "host1,Host2.example", "-z", "42", "-V", "20200101000000:20991231235959"});
    sign("ca_rsa", "user_rsa", "expired", {"-I", "old-id", "-n", "host1", "-V", "20000101000000:20010101000000"});
    sign("ca_rsa", "user_rsa", "forever", {"-I", "forever-id", "-n", "host1", "-V", "always:forever"});
    // Relative times count from the moment of signing, so this window is three hours wide and open
    // while the suite runs.
    sign("ca_rsa", "user_rsa", "soon", {"-I", "soon-id", "-n", "host1", "-V", "-1h:+2h"});
    sign("ca_dsa", "user_dsa", "dsa", {"-I", "dsa-id", "-n", "host1", "-V", "20200101000000:20991231235959"});
  }
  static void TearDownTestSuite() { g_folder.reset(); }

  // The skip comes first: without ssh-keygen no keys were made, and the tests could not run
  // whatever g_failedCommand says.
  void SetUp() override {
    if (!g_toolsPresent) GTEST_SKIP() << "ssh-keygen (openssh-client) missing";
    ASSERT_EQ("", g_failedCommand) << "making the test keys failed";
  }

  // Uses EXPECT because ASSERT macros return without a value and so only compile in void
  // functions. After a failed load the key is still returned, and the test goes on with the
  // failure recorded.
  static CSSHKeyFile PrivateKey(const std::string& name) {
    CSSHKeyFile key;
    std::string error;
    EXPECT_TRUE(key.LoadKeyFile(At(name), 0, "", nullptr, error)) << name << ": " << error;
    return key;
  }

  // Only the first line of the file, without its newline, is given as key text. entryName is the
  // label that CheckCertificate quotes in its message when this key matches.
  static CSSHAlgoKey Authority(const std::string& name, const std::string& entryName) {
    CSSHAlgoKey key;
    EXPECT_TRUE(key.LoadPublicKeyText(ReadAll(At(name + ".pub")).substr(0, ReadAll(At(name + ".pub")).find('\n'))));
    key.SetAuthorityName(entryName);
    return key;
  }

  // Reads a certificate line and checks a signature by the certified key.
  struct Result {
    BOOL read;
    int error;
  };
  // Signs a fixed text with the user's private key and hands it to VerifyHostKey together with the
  // certificate blob. The call fills cert with the certificate's fields and authority with the key
  // that signed it, so tests call this before any getter. The algorithm of cert has to be set
  // beforehand.
  static Result Verify(CSSHAlgoKey& cert, CSSHAlgoKey& authority, const std::vector<BYTE>& blob,
                       const std::string& user, const std::string& host, bool goodSignature = true) {
    const std::string data = "session data to sign";
    CSecureBinData signature;
    EXPECT_EQ(
        1, PrivateKey(user).GetSSH2Key().Sign(reinterpret_cast<const BYTE*>(data.data()), int(data.size()), signature));
    // The text is changed after signing, so the signature itself stays well formed but belongs to
    // other data.
    const std::string signedData = goodSignature ? data : data + "!";
    int error = 99;
    const BOOL read = cert.VerifyHostKey(blob.data(), int(blob.size()), signature.Data(), signature.Length(),
                                         reinterpret_cast<const BYTE*>(signedData.data()), int(signedData.size()), host,
                                         authority, error);
    return {read, error};
  }
};

TEST_F(SSHCertTest, HostCertificateReadsWithItsFields) {
  const std::string line = ReadAll(At("host-cert.pub"));
  CSSHAlgoKey cert;
  cert.SetAlgorithm(CSSHAlgoKey::AlgorithmIdFromName(Name(line)));
  EXPECT_EQ(SSH_ALGO_RSA_CERT_V01, cert.GetAlgorithm());
  CSSHAlgoKey authority;
  // The principal was written as "Host2.example". Asking for "HOST2.example" shows that host names
  // match without regard to case.
  const Result r = Verify(cert, authority, Word(line, 1), "user_rsa", "HOST2.example");
  ASSERT_TRUE(r.read);
  EXPECT_EQ(SSH_KEY_OK, r.error);
  // In the OpenSSH format type 2 is a host certificate and type 1 a user certificate.
  EXPECT_EQ(2, cert.GetCertType());
  EXPECT_EQ("rsa-host-id", cert.GetKeyId());
  EXPECT_EQ((std::vector<std::string>{"host1", "Host2.example"}), cert.GetPrincipals());
  EXPECT_EQ(42u, cert.GetSerial());
  EXPECT_EQ("2020-01-01 00:00:00", DateOf(cert.GetValidAfter()));
  EXPECT_EQ("2099-12-31 23:59:59", DateOf(cert.GetValidBefore()));
  EXPECT_EQ(1, cert.AreDatesValid());
  EXPECT_EQ(1, cert.IsHostFound());
  EXPECT_EQ("ssh-rsa-cert-v01@openssh.com", cert.GetCertAlgorithmName());
  // The certified key is the user's key.
  EXPECT_EQ(PrivateKey("user_rsa").GetSSH2Key().Fingerprint(0), cert.Fingerprint(0));

  const CSSHAlgoKey ca = Authority("ca_rsa", "corp-ca");
  // authority was empty before Verify; it now holds the authority key taken from the certificate.
  EXPECT_EQ(ca.Fingerprint(0), authority.Fingerprint(0));
  std::string message;
  // The matching key is second in the list, so the search has to go past a key that does not
  // match. The message names the entry that did.
  ASSERT_EQ(1, cert.CheckCertificate("HOST2.example", {Authority("ca_dsa", "other"), ca}, authority, message));
  EXPECT_EQ("Certificate authenticated with 'corp-ca' {" + ca.Fingerprint(0) + "}", message);
  EXPECT_EQ("corp-ca", cert.GetAuthorityName());
  // The number in the message is the size of the list given, 1 here and 0 for the empty list
  // below.
  EXPECT_EQ(0, cert.CheckCertificate("HOST2.example", {Authority("ca_dsa", "other")}, authority, message));
  EXPECT_EQ("No key matching among 1 CA matching 'HOST2.example'", message);
  EXPECT_EQ(0, cert.CheckCertificate("HOST2.example", {}, authority, message));
  EXPECT_EQ("No key matching among 0 CA matching 'HOST2.example'", message);
}

TEST_F(SSHCertTest, DsaCertificateFromDsaAuthority) {
  const std::string line = ReadAll(At("dsa-cert.pub"));
  CSSHAlgoKey cert;
  cert.SetAlgorithm(CSSHAlgoKey::AlgorithmIdFromName(Name(line)));
  EXPECT_EQ(SSH_ALGO_DSS_CERT_V01, cert.GetAlgorithm());
  CSSHAlgoKey authority;
  const Result r = Verify(cert, authority, Word(line, 1), "user_dsa", "host1");
  ASSERT_TRUE(r.read);
  EXPECT_EQ(SSH_KEY_OK, r.error);
  EXPECT_EQ(1, cert.GetCertType());
  EXPECT_EQ("dsa-id", cert.GetKeyId());
  std::string message;
  EXPECT_EQ(1, cert.CheckCertificate("host1", {Authority("ca_dsa", "dsa-ca")}, authority, message)) << message;
}

TEST_F(SSHCertTest, WrongSignatureOverTheDataIsReportedNotRefused) {
  const std::string line = ReadAll(At("host-cert.pub"));
  CSSHAlgoKey cert;
  cert.SetAlgorithm(CSSHAlgoKey::AlgorithmIdFromName(Name(line)));
  CSSHAlgoKey authority;
  const Result r = Verify(cert, authority, Word(line, 1), "user_rsa", "host1", false);
  // The certificate is intact and only the session signature fails, so reading succeeds. An
  // altered certificate gives the same error code but a false read.
  EXPECT_TRUE(r.read);
  EXPECT_EQ(SSH_KEY_BAD_SIGNATURE, r.error);
}

TEST_F(SSHCertTest, AlteredOrCutCertificatesAreRefused) {
  const std::vector<BYTE> blob = Word(ReadAll(At("host-cert.pub")), 1);
  struct Case {
    const char* name;
    std::vector<BYTE> blob;
    int error;
  };
  std::vector<BYTE> altered = blob;
  // The key id "rsa-host-id" becomes "rsa-host-iD": the authority did not sign that.
  const std::string id = "rsa-host-id";
  auto at = std::search(altered.begin(), altered.end(), id.begin(), id.end());
  ASSERT_NE(at, altered.end());
  // Index 10 is the last letter of the 11-character id. The length stays the same, so all the
  // length prefixes still fit and only the authority's signature can reveal the change.
  at[10] = 'D';
  // The signature is the last field, and for a 1024-bit RSA authority it is longer than 30 bytes.
  // The cut therefore falls inside it and leaves the fields before it whole.
  std::vector<BYTE> cut(blob.begin(), blob.begin() + long(blob.size()) - 30);
  // The type name takes 4 + 28 = 32 bytes and the 32-byte nonce another 36, up to 68, so a cut at
  // 60 ends inside the nonce.
  std::vector<BYTE> keyOnly(blob.begin(), blob.begin() + 60);
  const Case cases[] = {
      {"altered key id", altered, SSH_KEY_BAD_SIGNATURE},
      {"signature cut", cut, SSH_KEY_BLOB_UNREADABLE},
      {"fields missing", keyOnly, SSH_KEY_BLOB_UNREADABLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSSHAlgoKey cert;
    cert.SetAlgorithm(SSH_ALGO_RSA_CERT_V01);
    CSSHAlgoKey authority;
    EXPECT_FALSE(Verify(cert, authority, c.blob, "user_rsa", "host1").read);
    // A second pass over the same objects, so the error is also checked after an earlier refusal.
    const Result r = Verify(cert, authority, c.blob, "user_rsa", "host1");
    EXPECT_EQ(c.error, r.error);
  }
}

TEST_F(SSHCertTest, ExpiredAndForeignCertificates) {
  CSSHAlgoKey authority;
  CSSHAlgoKey expired;
  expired.SetAlgorithm(SSH_ALGO_RSA_CERT_V01);
  // An expired certificate for another host is still read; dates and principals are judged
  // separately afterwards.
  ASSERT_TRUE(Verify(expired, authority, Word(ReadAll(At("expired-cert.pub")), 1), "user_rsa", "nowhere").read);
  EXPECT_EQ(0, expired.AreDatesValid());
  EXPECT_EQ(0, expired.IsHostFound());
  std::string message;
  EXPECT_EQ(0, expired.CheckCertificate("nowhere", {Authority("ca_rsa", "ca")}, authority, message));
  // Both the date and the principal are wrong here, and the date is the one reported.
  EXPECT_EQ("certificate expired", message);

  CSSHAlgoKey forever;
  forever.SetAlgorithm(SSH_ALGO_RSA_CERT_V01);
  ASSERT_TRUE(Verify(forever, authority, Word(ReadAll(At("forever-cert.pub")), 1), "user_rsa", "nowhere").read);
  EXPECT_EQ("1970-01-01 00:00:00", DateOf(forever.GetValidAfter()));
  // "forever" is stored as the largest 64-bit number, far past any four-digit year, and is shown
  // as the last second of 9999.
  EXPECT_EQ("9999-12-31 23:59:59", DateOf(forever.GetValidBefore()));
  EXPECT_EQ(1, forever.AreDatesValid());
  // The dates hold and the authority is in the list, so the principal is the only reason left for
  // refusal.
  EXPECT_EQ(0, forever.CheckCertificate("nowhere", {Authority("ca_rsa", "ca")}, authority, message));
  EXPECT_EQ("nowhere not found in principals list", message);
}

TEST_F(SSHCertTest, ValidityIsComparedInUtcWhateverTheLocalZone) {
  // Valid from an hour ago to two hours from now; far east or far west, the
  // local clock is outside that window but UTC is inside.
  for (const char* zone : {"Etc/GMT-14", "Etc/GMT+12"}) {
    SCOPED_TRACE(zone);
    ScopedVariable tz("TZ", zone);
    CSSHAlgoKey cert, authority;
    cert.SetAlgorithm(SSH_ALGO_RSA_CERT_V01);
    ASSERT_TRUE(Verify(cert, authority, Word(ReadAll(At("soon-cert.pub")), 1), "user_rsa", "host1").read);
    EXPECT_EQ(1, cert.AreDatesValid());
  }
}

TEST_F(SSHCertTest, VersionZeroCertificate) {
  const CSSHKeyFile user = PrivateKey("user_rsa");
  const CSSHKeyFile ca = PrivateKey("ca_rsa");
  // The fields must be written in exactly this order, as the format has no tags to tell them
  // apart. Unlike version 01, the nonce comes near the end instead of right after the type name.
  CSSHWriter w;
  w.String("ssh-rsa-cert-v00@openssh.com");
  w.Mpint(user.GetSSH2Key().Rsa().GetExponent());
  w.Mpint(user.GetSSH2Key().Rsa().GetModulus());
  w.Uint32(1);
  w.String("v00-id");
  // The principals are a list of strings packed inside one string, so they are built in their own
  // writer and then added with an outer length.
  CSSHWriter principals;
  principals.String("alice");
  w.String(principals.Data().Data(), principals.Data().Length());
  // Each validity time is a 64-bit number written as two 32-bit halves, high half first. The start
  // has a high half of 0; the end has all bits set, the same value as "forever".
  w.Uint32(0);
  w.Uint32(1577836800);  // 2020-01-01 00:00:00 UTC
  w.Uint32(0xFFFFFFFF);
  w.Uint32(0xFFFFFFFF);
  w.String("");                  // constraints
  w.String("0123456789abcdef");  // nonce
  w.String("");                  // reserved
  w.String(ca.GetPublicBlob().Data(), ca.GetPublicBlob().Length());
  CSecureBinData signature;
  // The authority signs everything written so far, so this has to come after its public key and
  // before the signature is appended.
  ASSERT_EQ(1, ca.GetSSH2Key().Sign(w.Data().Data(), w.Data().Length(), signature));
  w.String(signature.Data(), signature.Length());
  const std::vector<BYTE> blob(w.Data().Data(), w.Data().Data() + w.Data().Length());

  CSSHAlgoKey cert, authority;
  cert.SetAlgorithm(SSH_ALGO_RSA_CERT_V00);
  const Result r = Verify(cert, authority, blob, "user_rsa", "ALICE");
  ASSERT_TRUE(r.read);
  EXPECT_EQ(SSH_KEY_OK, r.error);
  EXPECT_EQ(1, cert.GetCertType());
  EXPECT_EQ("v00-id", cert.GetKeyId());
  EXPECT_EQ("2020-01-01 00:00:00", DateOf(cert.GetValidAfter()));
  EXPECT_EQ("9999-12-31 23:59:59", DateOf(cert.GetValidBefore()));
  EXPECT_EQ(1, cert.IsHostFound());
  EXPECT_EQ("ssh-rsa-cert-v00@openssh.com", cert.GetCertAlgorithmName());
  std::string message;
  EXPECT_EQ(1, cert.CheckCertificate("ALICE", {Authority("ca_rsa", "v00-ca")}, authority, message)) << message;
}

TEST_F(SSHCertTest, CertificateLineIsNotAPlainKey) {
  CSSHAlgoKey key;
  const std::string line = ReadAll(At("host-cert.pub"));
  // A certificate line is refused as a plain public key and leaves no algorithm set. The same
  // object then loads a real key line below.
  EXPECT_FALSE(key.LoadPublicKeyText(line.substr(0, line.find('\n'))));
  EXPECT_EQ(SSH_ALGO_NONE, key.GetAlgorithm());
  const std::string plain = ReadAll(At("user_rsa.pub"));
  ASSERT_TRUE(key.LoadPublicKeyText(plain.substr(0, plain.find('\n'))));
  EXPECT_EQ(1024, key.KeyBits());
  EXPECT_EQ("user_rsa", key.GetComment());
  // Type, key data and comment are written back exactly as ssh-keygen wrote them.
  EXPECT_EQ(plain.substr(0, plain.find('\n')), key.GetPublicKeyLine(1));
}

// Not part of the fixture, so it also runs where ssh-keygen is missing.
TEST(SSHAlgoKeyTable, NamesAndChoices) {
  CSSHAlgoKey key;
  std::string chosen;
  // The choice does not simply follow the order of the list: ssh-rsa wins although ssh-dss comes
  // first.
  ASSERT_TRUE(key.ChooseAlgorithm("ssh-dss,ssh-rsa", chosen));
  EXPECT_EQ("ssh-rsa", chosen);
  ASSERT_TRUE(key.ChooseAlgorithm("SSH-RSA", chosen));
  EXPECT_EQ(SSH_ALGO_RSA, key.GetAlgorithm());
  EXPECT_EQ("ssh-rsa", chosen);
  // The unknown name "x" is passed over, and the certificate algorithm is taken ahead of the plain
  // ssh-rsa.
  ASSERT_TRUE(key.ChooseAlgorithm("x,ssh-dss-cert-v01@openssh.com,ssh-rsa", chosen));
  EXPECT_EQ(SSH_ALGO_DSS_CERT_V01, key.GetAlgorithm());
  EXPECT_TRUE(key.IsCertificate());
  EXPECT_TRUE(key.ToBaseAlgorithm());
  EXPECT_EQ(SSH_ALGO_DSS, key.GetAlgorithm());
  // "none" is accepted only after SetAllowNone(1), even when it is the only name offered.
  EXPECT_FALSE(key.ChooseAlgorithm("none", chosen));
  key.SetAllowNone(1);
  EXPECT_TRUE(key.ChooseAlgorithm("foo,none", chosen));
  EXPECT_EQ(SSH_ALGO_NONE, key.GetAlgorithm());
  EXPECT_EQ("none", key.GetAlgorithmName());
  EXPECT_EQ("None", key.GetShortName());
  EXPECT_EQ("No algo choosen", key.Fingerprint(0));
  EXPECT_EQ(-1, key.KeyBits());
  EXPECT_EQ(6, CSSHAlgoKey::AlgorithmCount());
  EXPECT_TRUE(CSSHAlgoKey::IsCertV00(SSH_ALGO_DSS_CERT_V00));
  EXPECT_FALSE(CSSHAlgoKey::IsCertV00(SSH_ALGO_DSS_CERT_V01));
  int error = 0;
  // A well-formed string of length 3, so the blob can be read but names no known algorithm.
  const BYTE junk[] = {0, 0, 0, 3, 'f', 'o', 'o'};
  EXPECT_FALSE(key.AllocateKeyFromBlob(junk, sizeof junk, error));
  EXPECT_EQ(SSH_KEY_ALGORITHM_UNUSABLE, error);
  // The name is valid, but the next field claims 9 bytes and only 1 follows. The error is
  // therefore about the blob and not the algorithm.
  const BYTE shortRsa[] = {0, 0, 0, 7, 's', 's', 'h', '-', 'r', 's', 'a', 0, 0, 0, 9, 1};
  EXPECT_FALSE(key.AllocateKeyFromBlob(shortRsa, sizeof shortRsa, error));
  EXPECT_EQ(SSH_KEY_BLOB_UNREADABLE, error);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
