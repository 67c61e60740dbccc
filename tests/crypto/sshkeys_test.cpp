// DSA and RSA keys against the OpenSSH tools and OpenSSL: keys made by
// ssh-keygen (their private numbers read back with OpenSSL from the PEM form)
// give the same blobs and fingerprints here; signatures cross both ways;
// generated keys are sound by OpenSSL's judgement.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypto/dsskey.h"
#include "crypto/rsakey.h"
#include "crypto/sshkeyutil.h"
#include "tests/crypto/keyoracle.h"

namespace HARBIX_TEST_FILE {

namespace {

// Every run of five bytes of the secret in the forms a log line could show
// them: hex pairs spaced (as hex dumps show them) or joined, in big-endian
// order (blobs, mpints) and little-endian order (the big-integer dump of the
// word array).
std::vector<std::string> SecretForms(const CBignum& secret) {
  CSecureBinData be;
  int n = secret.ToSSH1Bytes(be);
  // The second vector is built from the first, so the order of the two declarators matters. It
  // holds the same number with its bytes reversed.
  std::vector<BYTE> big(be.Data(), be.Data() + n), little(big.rbegin(), big.rend());
  std::vector<std::string> forms;
  for (const std::vector<BYTE>* order : {&big, &little}) {
    // The windows overlap, so a dump that shows just part of the number is found too. Five bytes
    // are 40 bits, enough that other hex in the log will hardly match by chance. A 20-byte number
    // gives 16 windows, in two orders and three spellings 96 strings; a number under five bytes
    // gives none.
    for (int start = 0; start + 5 <= n; ++start) {
      std::string spaced, upper, lower;
      for (int i = start; i < start + 5; ++i) {
        char t[8];
        snprintf(t, sizeof t, "%02X ", (*order)[size_t(i)]);
        spaced += t;
        snprintf(t, sizeof t, "%02X", (*order)[size_t(i)]);
        upper += t;
        snprintf(t, sizeof t, "%02x", (*order)[size_t(i)]);
        lower += t;
      }
      forms.push_back(spaced);
      forms.push_back(upper);
      forms.push_back(lower);
    }
  }
  return forms;
}

void ExpectNoSecretLogged(const CBignum& secret, const char* what) {
  // Searches what the log holds at this moment. An empty log passes, so the callers check
  // separately that something was logged.
  for (const std::string& form : SecretForms(secret))
    EXPECT_FALSE(KeyLog().Contains(form)) << what << " appears in the log as " << form;
}

}  // namespace

// ---------------------------------------------------------------- DSA ----

class DSSKeyTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    KeyLog();
    // Stays empty when ssh-keygen cannot make the key, for example because it was built without
    // DSA, and SetUp then skips the tests. All tests of the suite share the one key.
    s_key = ToolKeys::Get().Make("dsa", 1024);
  }
  void SetUp() override {
    if (!s_key) GTEST_SKIP() << "ssh-keygen could not make a DSA key";
    pem_ = LoadPem(s_key->path);
    ASSERT_TRUE(pem_);
  }
  // The tool's key with its private part, built from the public blob and x.
  void Load(CDSSKey& key) {
    // The private blob of a DSA key is x alone, written as an mpint; p, q, g and y come from the
    // public blob. A failing ASSERT here ends Load but not the test that called it.
    CSSHWriter priv;
    priv.Mpint(Param(pem_.get(), OSSL_PKEY_PARAM_PRIV_KEY));
    ASSERT_TRUE(key.CreateKey(s_key->publicBlob.data(), int(s_key->publicBlob.size()), priv.Data().Data(),
                              priv.Data().Length()));
  }
  static inline std::optional<ToolKey> s_key;
  PkeyPtr pem_{nullptr, &EVP_PKEY_free};
};

TEST_F(DSSKeyTest, BlobAndFingerprintMatchTheTool) {
  CDSSKey key;
  int consumed = 0;
  ASSERT_EQ(key.ParsePublicBlob(0, s_key->publicBlob.data(), int(s_key->publicBlob.size()), &consumed), 1);
  EXPECT_EQ(consumed, int(s_key->publicBlob.size()));
  CSecureBinData blob;
  key.PublicBlob(blob);
  EXPECT_EQ(Hex(ToVector(blob)), Hex(s_key->publicBlob));
  EXPECT_EQ(key.Fingerprint(0), s_key->md5Fingerprint);
  EXPECT_EQ(key.Fingerprint(1), s_key->md5Fingerprint);  // empty comment: nothing appended
  key.SetComment("test key");
  EXPECT_EQ(key.Fingerprint(1), s_key->md5Fingerprint + " test key");
  EXPECT_EQ(key.GetP().Compare(Param(pem_.get(), OSSL_PKEY_PARAM_FFC_P)), 0);
  EXPECT_EQ(key.GetY().Compare(Param(pem_.get(), OSSL_PKEY_PARAM_PUB_KEY)), 0);

  // The text form reads back to the same blob.
  std::string text = key.FormatKey();
  EXPECT_EQ(text.compare(0, 2, "0x"), 0);
  CDSSKey again;
  ASSERT_TRUE(again.FromText(text.c_str()));
  CSecureBinData blob2;
  again.PublicBlob(blob2);
  EXPECT_EQ(Hex(ToVector(blob2)), Hex(s_key->publicBlob));
  // The text form needs four numbers, each with a lower-case 0x. The first text has three, the
  // second a fourth without the prefix and the third a fourth with 0X.
  EXPECT_FALSE(again.FromText("0x1,0x2,0x3"));
  EXPECT_FALSE(again.FromText("0x1,0x2,0x3,4"));
  EXPECT_FALSE(again.FromText("0x1,0x2,0x3,0X4"));
}

TEST_F(DSSKeyTest, SignaturesCrossWithOpenSSL) {
  CDSSKey key;
  Load(key);
  EXPECT_TRUE(key.HasPrivate());
  for (std::string data : {std::string(""), std::string("hello"), std::string(1000, 'x')}) {
    CSecureBinData sig, sig2;
    ASSERT_EQ(key.Sign(Data(data), int(data.size()), sig), 1);
    // Length 7, "ssh-dss", length 40 (hex 28), then r and s with 20 bytes each: 4 + 7 + 4 + 40 =
    // 55. The 15 used below is the offset of r.
    ASSERT_EQ(sig.Length(), 55);
    EXPECT_EQ(Hex(Bytes(sig.Data(), sig.Data() + 15)), "000000077373682d64737300000028");
    // Deterministic, and verifiable here in both layouts.
    key.Sign(Data(data), int(data.size()), sig2);
    EXPECT_EQ(Hex(ToVector(sig)), Hex(ToVector(sig2)));
    EXPECT_TRUE(key.VerifySig(sig.Data(), 55, Data(data), int(data.size())));
    // The bare 40 bytes of r and s, without name and lengths, are accepted as a second layout.
    EXPECT_TRUE(key.VerifySig(sig.Data() + 15, 40, Data(data), int(data.size())));
    // OpenSSL accepts ours.
    EXPECT_TRUE(OpenSSLVerify(pem_.get(), DsaDer(sig.Data() + 15), data)) << "data size " << data.size();
    // Ours accepts OpenSSL's.
    Bytes theirs = DsaRaw(OpenSSLSign(pem_.get(), data));
    EXPECT_TRUE(key.VerifySig(theirs.data(), 40, Data(data), int(data.size())));
    std::string changed = data + "!";
    EXPECT_FALSE(key.VerifySig(theirs.data(), 40, Data(changed), int(changed.size())));
  }
  // In DSA r comes from the nonce and the public numbers. Equal r for two messages would mean a
  // repeated nonce, from which x can be calculated, so the nonce has to change with the message
  // even though signing is deterministic.
  CSecureBinData a, b;
  key.Sign(Data("abc"), 3, a);
  key.Sign(Data("abd"), 3, b);
  EXPECT_NE(Hex(Bytes(a.Data() + 15, a.Data() + 35)), Hex(Bytes(b.Data() + 15, b.Data() + 35)));  // r differs
}

TEST_F(DSSKeyTest, VerificationRefusesOutOfRangeAndForeignSignatures) {
  CDSSKey key;
  Load(key);
  const std::string data = "payload";
  CSecureBinData sig;
  key.Sign(Data(data), int(data.size()), sig);
  Bytes good = ToVector(sig);
  Bytes qBytes(20);
  CSecureBinData q;
  key.GetQ().ToSSH1Bytes(q);
  ASSERT_EQ(q.Length(), 20);
  std::copy(q.Data(), q.Data() + 20, qBytes.begin());

  struct Case {
    const char* what;
    Bytes rs;
  };
  // zeroR starts as a valid r and s, and the next three are copied from it before one half is
  // overwritten, so each of the four has one bad half and one good. Valid values run from 1 to q -
  // 1, which makes q itself the first one too large.
  Bytes zeroR(good.begin() + 15, good.end()), zeroS = zeroR, rIsQ = zeroR, sIsQ = zeroR, allOnes(40, 0xFF);
  std::fill(zeroR.begin(), zeroR.begin() + 20, 0);
  std::fill(zeroS.begin() + 20, zeroS.end(), 0);
  std::copy(qBytes.begin(), qBytes.end(), rIsQ.begin());
  std::copy(qBytes.begin(), qBytes.end(), sIsQ.begin() + 20);
  for (const Case& c : {Case{"r = 0", zeroR}, Case{"s = 0", zeroS}, Case{"r = q", rIsQ}, Case{"s = q", sIsQ},
                        Case{"r, s beyond q", allOnes}})
    EXPECT_FALSE(key.VerifySig(c.rs.data(), 40, Data(data), int(data.size()))) << c.what;

  KeyLog().lines.clear();
  Bytes foreign = good;
  // Offset 4 skips the length. The new name also has seven characters, so the layout stays intact
  // and the refusal is due to the name.
  std::memcpy(foreign.data() + 4, "ssh-rsa", 7);
  EXPECT_FALSE(key.VerifySig(foreign.data(), int(foreign.size()), Data(data), int(data.size())));
  EXPECT_TRUE(KeyLog().Contains("VerifySig not an DSS signature"));
  // Every truncation of the blob is refused without reading past it.
  for (size_t n = 0; n < good.size(); ++n) {
    // Forty bytes are taken as the bare r and s layout, not as a cut blob, so that length is left
    // out.
    if (n == 40) continue;
    // A copy of exactly n bytes, so that a memory checker can see a read beyond the cut.
    Bytes cut(good.begin(), good.begin() + long(n));
    EXPECT_FALSE(key.VerifySig(cut.data(), int(cut.size()), Data(data), int(data.size()))) << n;
  }
}

TEST_F(DSSKeyTest, BlobsThatAnnounceMoreThanTheyHoldAreRefused) {
  const Bytes& blob = s_key->publicBlob;
  for (size_t n = 0; n < blob.size(); ++n) {
    CDSSKey key;
    EXPECT_EQ(key.ParsePublicBlob(0, blob.data(), int(n), nullptr), 0) << n;
  }
  Bytes rsaNamed = blob;
  std::memcpy(rsaNamed.data() + 4, "ssh-rsa", 7);
  CDSSKey key;
  EXPECT_EQ(key.ParsePublicBlob(0, rsaNamed.data(), int(rsaNamed.size()), nullptr), 0);
  EXPECT_FALSE(key.CreateKey(rsaNamed.data(), int(rsaNamed.size()), nullptr, 0));
  // A private blob that is short, or whose x does not give y.
  CSSHWriter wrong;
  // y is passed as if it were x: a well-formed mpint, but g to the power of y does not give y, so
  // the check against the public half must fail. The 3 bytes of the next call do not even hold the
  // four-byte length.
  wrong.Mpint(Param(pem_.get(), OSSL_PKEY_PARAM_PUB_KEY));
  EXPECT_FALSE(key.CreateKey(blob.data(), int(blob.size()), wrong.Data().Data(), wrong.Data().Length()));
  EXPECT_FALSE(key.CreateKey(blob.data(), int(blob.size()), wrong.Data().Data(), 3));
  EXPECT_FALSE(key.HasPrivate());
  CSecureBinData sig;
  EXPECT_EQ(key.Sign(Data("x"), 1, sig), 0);
}

TEST_F(DSSKeyTest, GeneratedKeyIsSoundAndSecretsStayOutOfTheLog) {
  KeyLog().lines.clear();
  CDSSKey key;
  int calls = 0;
  ASSERT_EQ(key.Generate(
                512, [](void* n) { ++*static_cast<int*>(n); }, &calls),
            1);
  EXPECT_GT(calls, 5);
  EXPECT_EQ(key.GetQ().BitCount(), 160);
  EXPECT_GE(key.GetP().BitCount(), 511);
  EXPECT_TRUE(OpenSSLSaysPrime(key.GetP()));
  EXPECT_TRUE(OpenSSLSaysPrime(key.GetQ()));
  // A bit count of 0 means the remainder is zero, so q divides p - 1. With g above 1, g to the
  // power of q equal to 1 modulo p, and q prime, g has exactly the order q that DSA needs.
  CBignum pm1 = key.GetP(), r, gq;
  pm1.Decrement();
  r.Mod(pm1, key.GetQ());
  EXPECT_EQ(r.BitCount(), 0);
  gq.ModPow(key.GetG(), key.GetQ(), key.GetP());
  EXPECT_EQ(gq.Compare(One), 0);
  EXPECT_GT(key.GetG().Compare(One), 0);
  EXPECT_TRUE(KeyLog().Contains("DSA Key generated ("));

  const std::string data = "generated";
  CSecureBinData sig;
  ASSERT_EQ(key.Sign(Data(data), int(data.size()), sig), 1);
  // OpenSSL gets p, q, g and y but not x, so its verdict rests on the public half of the generated
  // key.
  PkeyPtr pub = FromNumbers("DSA", {{OSSL_PKEY_PARAM_FFC_P, &key.GetP()},
                                    {OSSL_PKEY_PARAM_FFC_Q, &key.GetQ()},
                                    {OSSL_PKEY_PARAM_FFC_G, &key.GetG()},
                                    {OSSL_PKEY_PARAM_PUB_KEY, &key.GetY()}});
  ASSERT_TRUE(pub);
  EXPECT_TRUE(OpenSSLVerify(pub.get(), DsaDer(sig.Data() + 15), data));

  // Reloading the key from its blobs logs no secret either.
  CSecureBinData pubBlob, privBlob;
  key.PublicBlob(pubBlob);
  key.PrivateBlob(privBlob);
  CDSSKey reloaded;
  EXPECT_TRUE(reloaded.CreateKey(pubBlob.Data(), pubBlob.Length(), privBlob.Data(), privBlob.Length()));
  reloaded.Sign(Data(data), int(data.size()), sig);
  // The log was cleared before Generate, so it covers generating, signing and reloading. It must
  // hold something, or the search for x would prove nothing.
  EXPECT_FALSE(KeyLog().lines.empty());
  ExpectNoSecretLogged(key.GetX(), "x");
}

// ---------------------------------------------------------------- RSA ----

class RSAKeyTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    KeyLog();
    s_key = ToolKeys::Get().Make("rsa", 1024);
  }
  void SetUp() override {
    if (!s_key) GTEST_SKIP() << "ssh-keygen could not make an RSA key";
    pem_ = LoadPem(s_key->path);
    ASSERT_TRUE(pem_);
  }
  // The tool's key with its private part; p > q as the key code keeps them.
  void Load(CRSAKey& key) {
    CBignum p = Param(pem_.get(), OSSL_PKEY_PARAM_RSA_FACTOR1), q = Param(pem_.get(), OSSL_PKEY_PARAM_RSA_FACTOR2);
    // The key code refuses p <= q. iqmp is the inverse of q modulo p and has to be computed after
    // the swap; the coefficient stored in a PEM file belongs to that file's own order of the
    // primes.
    if (p.Compare(q) < 0) std::swap(p, q);
    CBignum iqmp;
    ASSERT_TRUE(iqmp.ModInverse(q, p));
    CSSHWriter priv;
    priv.Mpint(Param(pem_.get(), OSSL_PKEY_PARAM_RSA_D));
    priv.Mpint(p);
    priv.Mpint(q);
    priv.Mpint(iqmp);
    ASSERT_TRUE(key.CreateKey(s_key->publicBlob.data(), int(s_key->publicBlob.size()), priv.Data().Data(),
                              priv.Data().Length()));
  }
  static inline std::optional<ToolKey> s_key;
  PkeyPtr pem_{nullptr, &EVP_PKEY_free};
};

namespace {

// The value of our signature blob, padded to the modulus length for OpenSSL.
Bytes RsaValue(const CSecureBinData& sig, const CRSAKey& key) {
  CSSHReader r(sig.Data(), sig.Length());
  std::string name;
  const BYTE* value;
  int length;
  if (!r.ReadString(name) || !r.ReadString(value, length)) return {};
  // Rounds bits up to bytes: (1024 + 7) / 8 = 128. OpenSSL wants a signature of exactly that
  // length, so a value of 127 bytes gets one zero in front. The value must not be longer than the
  // modulus, or the subtraction below wraps.
  size_t modulusBytes = size_t(key.GetModulus().BitCount() + 7) / 8;
  Bytes out(modulusBytes - size_t(length), 0);
  out.insert(out.end(), value, value + length);
  return out;
}

Bytes RsaBlob(const Bytes& value) {
  CSSHWriter w;
  w.String("ssh-rsa");
  w.String(value.data(), int(value.size()));
  return ToVector(w.Data());
}

}  // namespace

TEST_F(RSAKeyTest, BlobAndFingerprintsMatchTheTool) {
  CRSAKey key;
  int consumed = 0;
  ASSERT_EQ(key.ParsePublicBlob(0, s_key->publicBlob.data(), int(s_key->publicBlob.size()), &consumed), 1);
  EXPECT_EQ(consumed, int(s_key->publicBlob.size()));
  CSecureBinData blob;
  key.PublicBlob(blob);
  EXPECT_EQ(Hex(ToVector(blob)), Hex(s_key->publicBlob));
  EXPECT_EQ(key.Fingerprint(0, 0), s_key->md5Fingerprint);
  key.SetComment("c");
  EXPECT_EQ(key.Fingerprint(0, 1), s_key->md5Fingerprint + " c");
  // A first argument of 1 selects the SSH-1 form, which hashes n and e without the SSH-2 blob
  // around them, so the digest differs although the key is the same.
  std::string sshOne = key.Fingerprint(1, 0);
  EXPECT_NE(sshOne, key.Fingerprint(0, 0));
  EXPECT_EQ(sshOne.compare(0, 5, "1024 "), 0);
  EXPECT_EQ(key.GetModulus().Compare(Param(pem_.get(), OSSL_PKEY_PARAM_RSA_N)), 0);

  std::string text = key.FormatKey();
  CRSAKey again;
  ASSERT_TRUE(again.FromText(text.c_str()));
  CSecureBinData blob2;
  again.PublicBlob(blob2);
  EXPECT_EQ(Hex(ToVector(blob2)), Hex(s_key->publicBlob));
  // An RSA text has exactly two numbers, both with 0x: one number, three numbers and a missing
  // prefix are refused.
  EXPECT_FALSE(again.FromText("0x1"));
  EXPECT_FALSE(again.FromText("0x1,0x2,0x3"));
  EXPECT_FALSE(again.FromText("1,0x2"));

  for (size_t n = 0; n < s_key->publicBlob.size(); ++n) {
    CRSAKey cut;
    EXPECT_EQ(cut.ParsePublicBlob(0, s_key->publicBlob.data(), int(n), nullptr), 0) << n;
  }
}

TEST_F(RSAKeyTest, SignaturesCrossWithOpenSSL) {
  CRSAKey key;
  Load(key);
  for (std::string data : {std::string(""), std::string("hello"), std::string(777, 'y')}) {
    CSecureBinData sig;
    ASSERT_EQ(key.Sign(Data(data), int(data.size()), sig), 1);
    EXPECT_TRUE(key.VerifySig(sig.Data(), sig.Length(), Data(data), int(data.size())));
    EXPECT_TRUE(OpenSSLVerify(pem_.get(), RsaValue(sig, key), data));
    Bytes theirs = RsaBlob(OpenSSLSign(pem_.get(), data));
    EXPECT_TRUE(key.VerifySig(theirs.data(), int(theirs.size()), Data(data), int(data.size())));
  }
  KeyLog().lines.clear();
  CSecureBinData sig;
  key.Sign(Data("abc"), 3, sig);
  EXPECT_FALSE(key.VerifySig(sig.Data(), sig.Length(), Data("abd"), 3));
  EXPECT_TRUE(KeyLog().Contains("VerifySig KO!"));

  KeyLog().lines.clear();
  Bytes dssNamed = ToVector(sig);
  std::memcpy(dssNamed.data() + 4, "ssh-dss", 7);
  EXPECT_FALSE(key.VerifySig(dssNamed.data(), int(dssNamed.size()), Data("abc"), 3));
  EXPECT_TRUE(KeyLog().Contains("VerifySig not an RSA signature"));

  // A value not below n, and every truncation of the blob, are refused.
  Bytes huge = RsaBlob(Bytes(200, 0xFF));
  EXPECT_FALSE(key.VerifySig(huge.data(), int(huge.size()), Data("abc"), 3));
  Bytes good = ToVector(sig);
  // Here the full buffer is passed with a shorter length, so a reader that ignored the length
  // would find a valid signature and fail the test.
  for (size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(key.VerifySig(good.data(), int(n), Data("abc"), 3)) << n;
}

TEST_F(RSAKeyTest, ConsistencyCheckNamesTheFirstFault) {
  CRSAKey key;
  Load(key);
  EXPECT_TRUE(key.VerifyKey());
  struct Case {
    const char* message;
    int which;  // the number to spoil: 0 d, 1 swap p/q, 2 iqmp, 3 p
  } cases[] = {{"RSA verification error: modulus != p*q", 3},
               {"RSA verification error: e*d mod (p-1) != 1", 0},
               {"RSA verification error: p <= q", 1},
               {"RSA verification error: iqmp*q mod (p) != 1", 2}};
  // The message shows which check failed first, so the order of the checks is tested too. A
  // changed p also upsets the relations checked later, yet the modulus is named; a swap keeps p*q
  // but breaks iqmp as well, yet p <= q is named.
  for (const Case& c : cases) {
    CBignum d = key.GetPrivateExponent(), p = key.GetP(), q = key.GetQ(), iqmp = key.GetIqmp();
    CBignum bumped;
    // The comma operator puts both steps under the if. Adding 2 to d raises e*d by 2e, which is no
    // multiple of p - 1, so the exponent check fails while the modulus check still passes.
    if (c.which == 0) bumped.AddSmall(d, 2), d = bumped;
    if (c.which == 1) std::swap(p, q);
    if (c.which == 2) bumped.AddSmall(iqmp, 1), iqmp = bumped;
    if (c.which == 3) bumped.AddSmall(p, 2), p = bumped;
    CRSAKey spoiled;
    spoiled.SetPublic(key.GetExponent(), key.GetModulus());
    KeyLog().lines.clear();
    EXPECT_FALSE(spoiled.SetPrivate(d, p, q, iqmp)) << c.message;
    EXPECT_TRUE(KeyLog().Contains(c.message)) << c.message;
    EXPECT_FALSE(spoiled.HasPrivate());
  }
  // A public blob of another type: refused, and so is the key.
  Bytes dss = s_key->publicBlob;
  std::memcpy(dss.data() + 4, "ssh-dss", 7);
  CRSAKey other;
  EXPECT_EQ(other.ParsePublicBlob(0, dss.data(), int(dss.size()), nullptr), 0);
  EXPECT_FALSE(other.CreateKey(dss.data(), int(dss.size()), nullptr, 0));
}

TEST_F(RSAKeyTest, SshOneLayoutAndEncryption) {
  CRSAKey full;
  Load(full);
  // bits, then exponent and modulus (order 0) or modulus and exponent (1).
  for (int order = 0; order < 2; ++order) {
    // The bits take 4 bytes, then come two numbers with a 2-byte bit count each: 3 bytes for the
    // exponent, 128 for the modulus, and 8 to spare. pos ends at what was really written.
    Bytes layout(4 + 2 + 3 + 2 + 128 + 8);
    layout[0] = 0, layout[1] = 0, layout[2] = 4, layout[3] = 0;  // 1024
    int pos = 4;
    const CBignum& first = order ? full.GetModulus() : full.GetExponent();
    const CBignum& second = order ? full.GetExponent() : full.GetModulus();
    pos += first.WriteSSH1(layout.data() + pos);
    pos += second.WriteSSH1(layout.data() + pos);
    CRSAKey key;
    const BYTE* modulus = nullptr;
    ASSERT_EQ(key.ParseSSH1Key(layout.data(), pos, &modulus, order), pos) << order;
    EXPECT_EQ(key.GetBits(), 1024);
    EXPECT_EQ(key.GetBytes(), 128);
    EXPECT_EQ(key.GetModulus().Compare(full.GetModulus()), 0);
    EXPECT_EQ(key.GetExponent().Compare(full.GetExponent()), 0);
    // The returned pointer leads into the caller's buffer, to the modulus bytes behind their bit
    // count. In order 1 that is 4 + 2 = 6; in order 0, with an exponent of 65537 taking 2 + 3
    // bytes, it is 4 + 5 + 2 = 11.
    const int modulusAt = order ? 4 + 2 : 4 + full.GetExponent().EncodedLength(0) + 2;
    EXPECT_EQ(modulus, layout.data() + modulusAt);
    for (int n = 0; n < pos; ++n) {
      CRSAKey cut;
      EXPECT_EQ(cut.ParseSSH1Key(layout.data(), n, nullptr, order), 0) << n;
    }
    if (order) continue;

    // Encryption here, decryption with the private exponent.
    Bytes buffer(128, 0);
    const char message[] = "session key material";
    const int length = int(sizeof message - 1);
    std::memcpy(buffer.data(), message, size_t(length));
    // Works in place: the message stands at the start of the buffer and the encrypted value fills
    // all 128 bytes, so the buffer must have the modulus length, not the message length.
    ASSERT_TRUE(key.Encrypt(buffer.data(), length));
    CBignum c(buffer.data(), 128), m;
    full.PrivateOp(c, m);
    Bytes plain(128);
    for (int i = 0; i < 128; ++i) plain[size_t(i)] = m.GetByte(127 - i);
    // PKCS#1 type 2 padding: 0, 2, random nonzero bytes, 0, message. With 20 message bytes the
    // separator is at 128 - 20 - 1 = 107 and the random bytes fill 2 to 106. A zero among them
    // would end the padding early and shift the message.
    EXPECT_EQ(plain[0], 0);
    EXPECT_EQ(plain[1], 2);
    for (int i = 2; i < 128 - length - 1; ++i) EXPECT_NE(plain[size_t(i)], 0) << i;
    EXPECT_EQ(plain[size_t(128 - length - 1)], 0);
    EXPECT_EQ(std::string(plain.end() - length, plain.end()), message);
    // The three fixed bytes leave at most 125 of the 128, so 126 cannot fit even without any
    // random bytes.
    Bytes tooLong(128, 1);
    EXPECT_FALSE(key.Encrypt(tooLong.data(), 126));
  }
}

TEST_F(RSAKeyTest, GeneratedKeyIsSoundAndSecretsStayOutOfTheLog) {
  KeyLog().lines.clear();
  CRSAKey key;
  int calls = 0;
  ASSERT_TRUE(key.Generate(
      1024, [](void* n) { ++*static_cast<int*>(n); }, &calls));
  EXPECT_GT(calls, 4);
  EXPECT_TRUE(key.VerifyKey());
  // The product of two 512-bit primes can have 1023 bits, so that is accepted for a 1024-bit key.
  EXPECT_EQ(key.GetModulus().BitCount() >= 1023, true);
  EXPECT_GT(key.GetP().Compare(key.GetQ()), 0);
  EXPECT_EQ(key.FormatKey().compare(0, 7, "0x1f,0x"), 0);
  EXPECT_TRUE(OpenSSLSaysPrime(key.GetP()));
  EXPECT_TRUE(OpenSSLSaysPrime(key.GetQ()));
  // The exponent is 31, the 0x1f above. If p - 1 or q - 1 were a multiple of 31, the exponent
  // would have no inverse there and no d would exist.
  EXPECT_NE(key.GetP().ModSmall(31), 1);
  EXPECT_NE(key.GetQ().ModSmall(31), 1);
  EXPECT_TRUE(KeyLog().Contains("RSA Key generated (1024 bits)."));

  const std::string data = "generated";
  CSecureBinData sig;
  ASSERT_EQ(key.Sign(Data(data), int(data.size()), sig), 1);
  PkeyPtr pub =
      FromNumbers("RSA", {{OSSL_PKEY_PARAM_RSA_N, &key.GetModulus()}, {OSSL_PKEY_PARAM_RSA_E, &key.GetExponent()}});
  ASSERT_TRUE(pub);
  EXPECT_TRUE(OpenSSLVerify(pub.get(), RsaValue(sig, key), data));

  CSecureBinData pubBlob, privBlob;
  key.PublicBlob(pubBlob);
  key.PrivateBlob(privBlob);
  CRSAKey reloaded;
  EXPECT_TRUE(reloaded.CreateKey(pubBlob.Data(), pubBlob.Length(), privBlob.Data(), privBlob.Length()));
  EXPECT_FALSE(KeyLog().lines.empty());
  ExpectNoSecretLogged(key.GetPrivateExponent(), "d");
  ExpectNoSecretLogged(key.GetP(), "p");
  ExpectNoSecretLogged(key.GetQ(), "q");
}

TEST_F(RSAKeyTest, GeneratesA2048BitKeyOpenSSLAccepts) {
  CRSAKey key;
  // The progress callback and its argument may both be null.
  ASSERT_TRUE(key.Generate(2048, nullptr, nullptr));
  EXPECT_GE(key.GetModulus().BitCount(), 2047);
  const std::string data = "two thousand and forty-eight";
  CSecureBinData sig;
  ASSERT_EQ(key.Sign(Data(data), int(data.size()), sig), 1);
  PkeyPtr pub =
      FromNumbers("RSA", {{OSSL_PKEY_PARAM_RSA_N, &key.GetModulus()}, {OSSL_PKEY_PARAM_RSA_E, &key.GetExponent()}});
  ASSERT_TRUE(pub);
  EXPECT_TRUE(OpenSSLVerify(pub.get(), RsaValue(sig, key), data));
}

}  // namespace HARBIX_TEST_FILE
