/*
 * Checks the NTLM messages of net/ntlm.h in two ways: byte by byte at fixed offsets, and in a
 * whole proxy login over loopback. The helpers at the top build a challenge message from
 * little-endian fields and recompute the expected hashes with OpenSSL, so those values do not come
 * from the code under test. NtlmProxy joins them: on one connection it reads the negotiate
 * message, sends the challenge, recomputes both responses from the known password, then opens an
 * echo tunnel or refuses. Its handler leaves the verdicts in public members, which the tests read
 * once Connect has returned.
 */
#define OPENSSL_SUPPRESS_DEPRECATED
#include "net/ntlm.h"

#include <gtest/gtest.h>
#include <openssl/hmac.h>
#include <openssl/md4.h>

#include <string>
#include <vector>

#include "commonlib/base/base64.h"
#include "net/sock.h"
#include "net/sockresult.h"
#include "netpeers.h"
#include "proxylog.h"

namespace HARBIX_TEST_FILE {

namespace {

const CInetAddressList kLoopback("127.0.0.1");

// Reads up to four bytes as a little-endian number, starting from the last one: 23 00 00 00 gives
// 35. The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended into the
// higher bits.
DWORD Le(const std::string& m, size_t at, int bytes) {
  DWORD v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(m[at + i]);
  return v;
}

// Appends the low bytes of v, least significant first: PutLe(m, 8, 2) adds 08 00. The value is 64
// bits wide, so the eight-byte call in Challenge may shift by 56.
void PutLe(std::string& m, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) m.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string Decode(const std::string& base64) {
  std::vector<BYTE> b = Base64DecodeToBytes(base64);
  return std::string(b.begin(), b.end());
}

// A zero byte after each character is UTF-16LE for ASCII text only; "CORP" becomes 8 bytes.
std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

std::string Hmac(const std::string& key, const std::string& data) {
  unsigned char out[16];
  unsigned len = 0;
  // HMAC-MD5 gives 16 bytes, so the length reported in len is not needed.
  HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &len);
  return std::string(reinterpret_cast<char*>(out), 16);
}

// NTOWFv2 computed with OpenSSL from the password and the texts as sent.
std::string NtowfV2(const std::string& password, const std::string& userDomainUpper) {
  // The password keeps its case; only the user and domain come in capitals, user first, as in
  // "USERCORP".
  std::string pw = Utf16(password);
  unsigned char md4[16];
  MD4(reinterpret_cast<const unsigned char*>(pw.data()), pw.size(), md4);
  return Hmac(std::string(reinterpret_cast<char*>(md4), 16), Utf16(userDomainUpper));
}

const std::string kServerChallenge("\x01\x23\x45\x67\x89\xAB\xCD\xEF", 8);

// An AV pair list: NetBIOS domain "CORP", then the end pair.
std::string TargetInfo() {
  // Each pair is a 2-byte id, a 2-byte length in bytes and the value. The name takes 2 + 2 + 8
  // bytes and the end pair 4, so the list is 16 bytes long.
  std::string ti;
  PutLe(ti, 2, 2);
  PutLe(ti, 8, 2);
  ti += Utf16("CORP");
  PutLe(ti, 0, 4);
  return ti;
}

// A challenge message; the target information's offset and length can be
// given explicitly to build broken ones.
std::string Challenge(const std::string& ti, DWORD tiOffset = 48, DWORD tiLength = 0xFFFFFFFF, DWORD type = 2) {
  // The explicit length keeps the NUL that ends the signature. The fields before the target
  // information add up to 8 + 4 + 8 + 4 + 8 + 8 + 8 = 48 bytes, hence the default offset.
  std::string m("NTLMSSP\0", 8);
  PutLe(m, type, 4);
  PutLe(m, 0, 2);
  PutLe(m, 0, 2);
  PutLe(m, 48, 4);  // target name: empty
  PutLe(m, 0x00828215, 4);
  m += kServerChallenge;
  PutLe(m, 0, 8);
  // 0xFFFFFFFF stands for the real size of ti. Another value is written as given, while the
  // appended bytes stay the same.
  DWORD len = tiLength == 0xFFFFFFFF ? static_cast<DWORD>(ti.size()) : tiLength;
  PutLe(m, len, 2);
  PutLe(m, len, 2);
  PutLe(m, tiOffset, 4);
  return m + ti;
}

std::string Base64(const std::string& bytes) {
  return Base64EncodeToString(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace

TEST(Ntlm, NegotiateMessageLayout) {
  // The names go in as small letters and come out as capitals, workstation first: 32 header bytes,
  // PC1 at 32 and CORP at 35 make 39.
  std::string m = Decode(MakeNTLMRequest1("corp", "pc1"));
  ASSERT_EQ(m.size(), 39u);
  EXPECT_EQ(m.substr(0, 8), std::string("NTLMSSP\0", 8));
  EXPECT_EQ(Le(m, 8, 4), 1u);
  EXPECT_EQ(Le(m, 12, 4), 0xA208B205u);
  EXPECT_EQ(Le(m, 16, 2), 4u);
  EXPECT_EQ(Le(m, 20, 4), 35u);
  EXPECT_EQ(Le(m, 24, 2), 3u);
  EXPECT_EQ(Le(m, 28, 4), 32u);
  EXPECT_EQ(m.substr(32), "PC1CORP");
}

// The exact error is compared, so a message refused for another reason fails too. A whole
// challenge is 48 + 16 = 64 bytes, so a length of 400 or an offset of 60000 points past its end.
// The last case has the right signature and type but stops after 12 bytes.
TEST(Ntlm, ChallengesThatAreRefused) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {Base64("not an ntlm message at all, really"), "NTLM header not recognized (NTLMSSP was expected)"},
      {Base64(Challenge(TargetInfo(), 48, 0xFFFFFFFF, 3)), "Unexpected message type : 3"},
      {Base64(Challenge(TargetInfo(), 48, 400)), "NTLM challenge message field outside the message"},
      {Base64(Challenge(TargetInfo(), 60000)), "NTLM challenge message field outside the message"},
      {Base64(std::string("NTLMSSP\0\x02\0\0\0", 12)), "NTLM challenge message too short"},
  };
  for (const Case& c : cases) {
    CBinData nt, lm;
    std::string error;
    EXPECT_FALSE(ParseNTLMReply(c.text, "user", "corp", "pw", &nt, &lm, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(Ntlm, ResponseAndAuthenticateSizes) {
  std::string ti = TargetInfo();
  CBinData nt, lm;
  std::string error;
  ASSERT_TRUE(ParseNTLMReply(Base64(Challenge(ti)), "user", "corp", "pw", &nt, &lm, &error)) << error;
  // 16 bytes of proof, 28 bytes at the front of the blob, the target information copied from the
  // challenge and 4 closing bytes: 16 + 28 + 16 + 4 = 64.
  ASSERT_EQ(nt.Length(), static_cast<int>(48 + ti.size()));
  EXPECT_EQ(lm.Length(), 24);
  std::string blob(reinterpret_cast<const char*>(nt.Data()) + 16, nt.Length() - 16);
  EXPECT_EQ(blob.substr(0, 4), std::string("\x01\x01\0\0", 4));
  EXPECT_EQ(blob.substr(28, ti.size()), ti);
  // Le() returns 32 bits, so the 8-byte time stamp is put together here. It counts units of 100
  // ns, 10,000,000 to a second; a remainder of 0 means whole seconds.
  std::uint64_t stamp = 0;
  for (int i = 7; i >= 0; --i) stamp = (stamp << 8) | static_cast<unsigned char>(blob[8 + i]);
  EXPECT_EQ(stamp % 10000000u, 0u);

  std::string m = Decode(MakeNTLMRequest3(nt, lm, "user", "corp", "pc1"));
  const size_t d = 8, u = 8, w = 6;
  // The names follow the 64-byte header as UTF-16 (8 + 8 + 6 bytes), and the two responses of 24
  // and 64 bytes come behind them: 174 bytes in all.
  EXPECT_EQ(m.size(), 64 + d + u + w + 24 + 48 + ti.size());
  EXPECT_EQ(Le(m, 56, 4), m.size());  // session key offset: the end
  EXPECT_EQ(Le(m, 60, 4), 0x201u);
  EXPECT_EQ(m.substr(64, d + u + w), Utf16("CORP") + Utf16("USER") + Utf16("PC1"));
}

TEST(Ntlm, UnicodeConversions) {
  // C3 A9 is the UTF-8 form of U+00E9, which UTF-16LE stores as E9 00. The lengths count bytes and
  // keep the zeros at which a C string would stop.
  EXPECT_EQ(ToUTF16LE("A\xC3\xA9"), std::string("A\0\xE9\0", 4));
  EXPECT_EQ(FromUTF16LE(reinterpret_cast<const BYTE*>("A\0\xE9\0"), 4), "A\xC3\xA9");
  EXPECT_EQ(UpperToUTF16LE("ab"), std::string("A\0B\0", 4));
  EXPECT_EQ(BytesToHexText(reinterpret_cast<const BYTE*>("\x0A\xFF"), 2), "0AFF");
}

// An NTLM proxy stand-in: checks the negotiate message, sends a challenge
// (with a body that must be read away), checks the authenticate message and
// verifies the proof with the known password before it opens the tunnel.
class NtlmProxy {
 public:
  explicit NtlmProxy(std::string password) : m_password(std::move(password)), m_peer([this](int fd) { Serve(fd); }) {}
  std::uint16_t Port() const { return m_peer.Port(); }
  std::atomic<bool> negotiateOk{false};
  std::atomic<bool> authenticateOk{false};
  // A plain string without a lock: Serve writes it before it sets authenticateOk, and the test
  // reads it after reading that flag.
  std::string proof;

 private:
  // Gives an empty string when the header is absent; the size checks in Serve then fail before a
  // field is read.
  static std::string Authorization(const std::string& head) {
    const std::string key = "Proxy-Authorization: NTLM ";
    size_t at = head.find(key);
    if (at == std::string::npos) return "";
    size_t end = head.find("\r\n", at);
    return Decode(head.substr(at + key.size(), end - at - key.size()));
  }
  void Serve(int fd) {
    std::string head;
    if (!ReadUntil(fd, &head, "\r\n\r\n")) return;
    std::string t1 = Authorization(head);
    negotiateOk = head.rfind("CONNECT 127.0.0.1:2022 HTTP/1.1\r\n", 0) == 0 && t1.size() == 39 && Le(t1, 8, 4) == 1 &&
                  t1.substr(32) == "PC1CORP";
    // A client that leaves the ten body bytes unread would take them for the start of the next
    // reply.
    SendAll(fd, "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: NTLM " +
                    Base64(Challenge(TargetInfo())) + "\r\nContent-Length: 10\r\n\r\n0123456789");
    if (!ReadUntil(fd, &head, "\r\n\r\n")) return;
    std::string t3 = Authorization(head);
    // The header of this message is 64 bytes long, so the length and offset fields read below lie
    // inside it.
    if (t3.size() < 64 || Le(t3, 8, 4) != 3) return;
    // A field has a 2-byte length at `at` and a 4-byte offset at `at + 4`; the repeated length
    // between them is skipped. The domain's field at 28 gives 8 bytes from offset 64.
    auto field = [&](size_t at) { return t3.substr(Le(t3, at + 4, 4), Le(t3, at, 2)); };
    std::string lm = field(12), nt = field(20), domain = field(28), user = field(36), ws = field(44);
    std::string ntowf = NtowfV2(m_password, "USERCORP");
    std::string blob = nt.substr(16);
    proof = nt.substr(0, 16);
    bool ntOk = proof == Hmac(ntowf, kServerChallenge + blob);
    // The 24 bytes are a 16-byte HMAC and the client's 8-byte challenge, which must be the one at
    // offset 16 of the blob.
    bool lmOk = lm.size() == 24 && lm.substr(0, 16) == Hmac(ntowf, kServerChallenge + lm.substr(16)) &&
                lm.substr(16) == blob.substr(16, 8);
    authenticateOk = ntOk && lmOk && domain == Utf16("CORP") && user == Utf16("USER") && ws == Utf16("PC1") &&
                     blob.substr(28, TargetInfo().size()) == TargetInfo();
    if (m_password == "Secret1" && authenticateOk) {
      // The banner goes out in the same write as the 200 reply, so the client must not lose what
      // stands behind the blank line.
      SendAll(fd, "HTTP/1.1 200 Connection established\r\n\r\nSSH-2.0-NTLM\r\n");
      EchoLoop(fd);
    } else {
      SendAll(fd, "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n");
    }
  }

  std::string m_password;
  // Declared last, because Serve uses the password and the public results: they are built before
  // the peer and destroyed after it.
  LoopbackPeer m_peer;
};

TEST(Ntlm, ProxyStandInVerifiesTheProofFromTheKnownPassword) {
  SockLog().Clear();
  NtlmProxy proxy("Secret1");
  CProxyParameters p;
  p.Set(PROXY_TYPE_HTTP, PROXY_HTTP_AUTH_NTLM2, "127.0.0.1", std::to_string(proxy.Port()), "user", "Secret1", "corp",
        "pc1", 2);
  CSock sock("via-ntlm");
  ASSERT_TRUE(sock.Connect(kLoopback, 2022, &p)) << sock.GetProxyErrorText();
  EXPECT_TRUE(proxy.negotiateOk);
  EXPECT_TRUE(proxy.authenticateOk);
  char buffer[64];
  int n = 0;
  ASSERT_TRUE(sock.Recv(buffer, sizeof buffer, &n));
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "SSH-2.0-NTLM\r\n");
  ASSERT_TRUE(sock.Send("abc", 3));
  ASSERT_TRUE(sock.Recv(buffer, sizeof buffer, &n));
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "abc");

  // Neither the password, its one-way value nor the proof reach the log.
  std::string log = SockLog().Text();
  std::string ntowf = NtowfV2("Secret1", "USERCORP");
  // Two forms are searched: all 16 bytes as unbroken hex digits, and the first three as spaced
  // pairs, as in a hex dump. Those pairs take 9 characters and a NUL.
  for (const std::string& secret : {ntowf, proxy.proof}) {
    const BYTE* b = reinterpret_cast<const BYTE*>(secret.data());
    EXPECT_EQ(log.find(BytesToHexText(b, 16)), std::string::npos);
    char spaced[16];
    snprintf(spaced, sizeof spaced, "%02X %02X %02X ", b[0], b[1], b[2]);
    EXPECT_EQ(log.find(spaced), std::string::npos) << spaced;
  }
  EXPECT_EQ(log.find("Secret1"), std::string::npos);
  // Shows that this connection was logged at all; an empty log would pass the searches above.
  EXPECT_NE(log.find("Proxy negociation successful."), std::string::npos);
}

TEST(Ntlm, WrongPasswordIsRefusedAfterTheSecondRequest) {
  NtlmProxy proxy("Secret1");
  CProxyParameters p;
  p.Set(PROXY_TYPE_HTTP, PROXY_HTTP_AUTH_NTLM2, "127.0.0.1", std::to_string(proxy.Port()), "user", "Wrong", "corp",
        "pc1", 2);
  CSock sock("via-ntlm-bad");
  EXPECT_FALSE(sock.Connect(kLoopback, 2022, &p));
  // The first message is made without the password, so it is still right; only the responses built
  // from "Wrong" differ.
  EXPECT_TRUE(proxy.negotiateOk);
  EXPECT_FALSE(proxy.authenticateOk);
  EXPECT_EQ(sock.GetProxyErrorText(), "Proxy error : Unable to authenticate [407 Proxy Authentication Required]");
  EXPECT_FALSE(sock.IsOpen());
}

}  // namespace HARBIX_TEST_FILE
