/*
 * Builds the two client messages of an NTLM handshake and, between them, answers the server's
 * challenge with NTLMv2 responses. MakeNTLMRequest1 gives the opening message. ParseNTLMReply
 * checks the server's base64 reply, derives a key from the password and fills two response
 * buffers, which MakeNTLMRequest3 packs with the names into the final message. Those last two
 * calls need the same user and domain, because the key is derived from them. Strings come in as
 * UTF-8 and go into the final message as UTF-16LE; numbers are little-endian.
 */
#include "net/ntlm.h"

#include <sys/random.h>

#include <cctype>
#include <ctime>
#include <cwctype>
#include <vector>

#include "commonlib/base/base64.h"
#include "commonlib/base/byteorder.h"
#include "commonlib/base/md5.h"
#include "commonlib/base/strformat.h"
#include "logging/logfactory.h"

namespace {

// The logger is fetched on the first call and not at program start, so nothing here depends on
// g_LogFactory being constructed before this file's own statics.
CLogger* NtlmLog() {
  static CLogger* const s_log = g_LogFactory.GetLogger("net.trevalo.common.socket.ProxyConnection");
  return s_log;
}

// Appends the low `bytes` bytes, lowest first: 0x1234 with a width of 2 gives 34 12. Higher bits
// are dropped, so the width must fit the value.
void PutLE(std::string& out, ULONGLONG value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Writes in place, so `out` must have room for `bytes` bytes.
void PutLE(BYTE* out, ULONGLONG value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<BYTE>((value >> (8 * i)) & 0xFF);
}

// Starts at the last byte, so 34 12 reads back as 0x1234. The caller has to make sure that the
// bytes exist.
ULONGLONG GetLE(const BYTE* p, int bytes) {
  ULONGLONG v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Decodes UTF-8 into code points; a byte that starts no valid sequence is
// taken as the code point of its value.
std::vector<char32_t> CodePoints(const std::string& text) {
  std::vector<char32_t> out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = s[i];
    // The lead byte tells how many continuation bytes follow. C0, C1 and F5 upward cannot begin
    // valid UTF-8 and get 0. ASCII gets 0 too and passes through the fallback below with its own
    // value.
    int extra = (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : 0;
    char32_t cp = extra == 3 ? (c & 0x07) : extra == 2 ? (c & 0x0F) : (c & 0x1F);
    // The last continuation byte sits at i + extra, so that index must lie inside the text.
    bool ok = extra > 0 && i + extra < n;
    for (int k = 1; ok && k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // For C3 A9 the lead leaves 3, and 3 << 6 | 0x29 gives U+00E9.
    if (ok) {
      out.push_back(cp);
      i += extra + 1;
    } else {
      // Just one byte is consumed, so the bytes after a broken lead are examined afresh.
      out.push_back(c);
      i += 1;
    }
  }
  return out;
}

std::string CodePointsToUTF16LE(const std::vector<char32_t>& cps) {
  std::string out;
  for (char32_t cp : cps) {
    // Code points above 0xFFFF need a surrogate pair. U+1F600 leaves v = 0xF600, which gives D83D
    // and DE00, written as 3D D8 00 DE.
    if (cp >= 0x10000) {
      char32_t v = cp - 0x10000;
      PutLE(out, 0xD800 + (v >> 10), 2);
      PutLE(out, 0xDC00 + (v & 0x3FF), 2);
    } else {
      PutLE(out, cp, 2);
    }
  }
  return out;
}

void AppendUTF8(std::string& out, char32_t cp) {
  // The limits are the first values that no longer fit in 7, 11 and 16 payload bits. U+20AC falls
  // in the third range and becomes E2 82 AC.
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string UpperAscii(const std::string& text) {
  std::string out = text;
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Used for buffers computed with the password's hash: the debug log gets a title and a size in
// place of the bytes.
void LogWithheld(const char* title, int size) {
  if (NtlmLog()->IsEnabledFor(LOG_LEVEL_DEBUG)) NtlmLog()->DebugFormat("%s: %d byte(s), not shown", title, size);
}

const char* TargetInfoTypeName(int type, std::string& other) {
  switch (type) {
    case 1: return "Server";
    case 2: return "NT Domain";
    case 3: return "FQDN";
    case 4: return "Domain";
    case 5: return "TLD";
    // The pointer belongs to `other`, so the caller must keep that string alive and unchanged
    // while it uses the name.
    default: other = StrFormat("Type[%d]", type); return other.c_str();
  }
}

}  // namespace

std::string ToUTF16LE(const std::string& text) { return CodePointsToUTF16LE(CodePoints(text)); }

std::string UpperToUTF16LE(const std::string& text) {
  std::vector<char32_t> cps = CodePoints(text);
  // towupper follows the process's locale, so the result for letters outside ASCII depends on it.
  // It maps one character to one, so the number of code points stays the same.
  for (char32_t& cp : cps) cp = static_cast<char32_t>(std::towupper(static_cast<wint_t>(cp)));
  return CodePointsToUTF16LE(cps);
}

std::string FromUTF16LE(const BYTE* bytes, int length) {
  std::string out;
  // Goes by length and does not stop at a zero unit. An odd last byte is ignored.
  for (int i = 0; i + 1 < length; i += 2) {
    char32_t unit = static_cast<char32_t>(GetLE(bytes + i, 2));
    // Joins a surrogate pair: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The
    // extra step of 2 then skips the low half.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < length) {
      char32_t low = static_cast<char32_t>(GetLE(bytes + i + 2, 2));
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    AppendUTF8(out, unit);
  }
  return out;
}

std::string BytesToHexText(const BYTE* bytes, int count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < count; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return out;
}

DWORD MakeRandom32() {
  BYTE b[4] = {};
  size_t got = 0;
  // getrandom may be interrupted or return fewer bytes than asked, so the loop goes on until all
  // four are filled.
  while (got < sizeof b) {
    ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  return LoadBe32(b);
}

std::string MakeNTLMRequest1(const std::string& domain, const std::string& workstation) {
  NtlmLog()->InfoFormat("Making NTLM request type 1 (Domain:%s, Workstation:%s)...", domain.c_str(),
                        workstation.c_str());
  std::string dom = UpperAscii(domain);
  std::string ws = UpperAscii(workstation);
  // The length is given because the signature's eighth byte is a NUL, at which construction from
  // the bare literal would stop.
  std::string msg("NTLMSSP\0", 8);
  PutLE(msg, 1, 4);
  PutLE(msg, kNtlmNegotiateFlags, 4);
  PutLE(msg, dom.size(), 2);
  PutLE(msg, dom.size(), 2);
  // Each name has its length twice and then its offset. The header is 32 bytes and the workstation
  // comes first: with "PC1" and "CORP" the workstation is at 32, the domain at 35, and the message
  // ends at 39.
  PutLE(msg, 32 + ws.size(), 4);
  PutLE(msg, ws.size(), 2);
  PutLE(msg, ws.size(), 2);
  PutLE(msg, 32, 4);
  msg += ws;
  msg += dom;
  NtlmLog()->Dump(LOG_LEVEL_DEBUG, "NTLMRequest1 before base64 encoding", msg.data(), msg.size());
  std::string text = Base64EncodeToString(msg.data(), static_cast<int>(msg.size()));
  NtlmLog()->Dump(LOG_LEVEL_DEBUG, "NTLMRequest1 after base64 encoding", text.data(), text.size());
  return text;
}

void HashNTLMPassword(const std::string& user, const std::string& domain, const std::string& password, BYTE out[16]) {
  // A fixed mask is logged, so not even the password's length shows.
  NtlmLog()->InfoFormat("Hashing NTLM password (Username:%s, Domain:%s, Password:%s)...", user.c_str(), domain.c_str(),
                        "********");
  std::string pw = ToUTF16LE(password);
  BYTE ntowfv1[16];
  MD4OfBuffer(pw.data(), static_cast<int>(pw.size()), ntowfv1);
  // The domain is uppercased along with the user. MakeNTLMRequest3 sends both through the same
  // UpperToUTF16LE, so the names hashed match the names sent; change one and the other must
  // follow.
  std::string ud = UpperToUTF16LE(user + domain);
  HMACMD5(ntowfv1, 16, ud.data(), static_cast<int>(ud.size()), out);
  for (BYTE& b : ntowfv1) b = 0;
  for (char& c : pw) c = 0;
}

void CalculateNTLM2Response(CBinData* ntResponse, CBinData* lmResponse, const BYTE ntowfv2[16],
                            const BYTE serverChallenge[8], const BYTE* targetInfo, int targetInfoLength,
                            ULONGLONG clientChallenge, ULONGLONG timestamp) {
  NtlmLog()->Info("NTLM2 calculating response...");
  BYTE nonce[8];
  BYTE stamp[8];
  PutLE(nonce, clientChallenge, 8);
  PutLE(stamp, timestamp, 8);
  if (NtlmLog()->IsEnabledFor(LOG_LEVEL_DEBUG)) {
    NtlmLog()->DebugFormat("nonce     : %lld, %s", static_cast<long long>(clientChallenge),
                           BytesToHexText(nonce, 8).c_str());
    NtlmLog()->DebugFormat("Timestamp : %lld, %s", static_cast<long long>(timestamp), BytesToHexText(stamp, 8).c_str());
  }
  NtlmLog()->Dump(LOG_LEVEL_DEBUG, "Challenge", serverChallenge, 8);
  NtlmLog()->Dump(LOG_LEVEL_DEBUG, "TISB", targetInfo, targetInfoLength);

  int t = targetInfoLength > 0 ? targetInfoLength : 0;
  // Layout: two version bytes, 6 zeros, the timestamp at 8, the nonce at 16, 4 zeros, the target
  // information at 28 and 4 closing zeros. The vector starts zeroed, so the gaps need no writes.
  std::vector<BYTE> blob(32 + t, 0);
  blob[0] = 0x01;
  blob[1] = 0x01;
  std::copy(stamp, stamp + 8, blob.begin() + 8);
  std::copy(nonce, nonce + 8, blob.begin() + 16);
  if (t > 0) std::copy(targetInfo, targetInfo + t, blob.begin() + 28);
  NtlmLog()->Dump(LOG_LEVEL_DEBUG, "blob", blob.data(), blob.size());
  LogWithheld("NTLM2HashedPwd", 16);

  // The proof is keyed over challenge and blob, and the blob is sent behind it because the server
  // needs it to repeat the calculation. With 20 bytes of target information the response is 16 +
  // 52 = 68 bytes.
  std::vector<BYTE> input(serverChallenge, serverChallenge + 8);
  input.insert(input.end(), blob.begin(), blob.end());
  NtlmLog()->Dump(LOG_LEVEL_DEBUG, "challenge+Blob", input.data(), input.size());
  BYTE proof[16];
  HMACMD5(ntowfv2, 16, input.data(), static_cast<int>(input.size()), proof);
  ntResponse->Set(proof, 16);
  ntResponse->Append(blob.data(), static_cast<int>(blob.size()));
  LogWithheld("nthash => HMACMD5(challenge+Blob)", ntResponse->Length());

  // The LM response uses the same key over challenge and nonce alone. It is 24 bytes: 16 of HMAC
  // and the 8-byte nonce, which must be the one in the blob.
  BYTE lmInput[16];
  std::copy(serverChallenge, serverChallenge + 8, lmInput);
  std::copy(nonce, nonce + 8, lmInput + 8);
  NtlmLog()->Dump(LOG_LEVEL_DEBUG, "challenge+nonce", lmInput, 16);
  BYTE lm[16];
  HMACMD5(ntowfv2, 16, lmInput, 16, lm);
  lmResponse->Set(lm, 16);
  lmResponse->Append(nonce, 8);
  LogWithheld("lmhash => HMACMD5(challenge+nonce)", lmResponse->Length());
}

BOOL ParseNTLMReply(const std::string& challengeText, const std::string& user, const std::string& domain,
                    const std::string& password, CBinData* ntResponse, CBinData* lmResponse, std::string* error) {
  // Every refusal goes through here, before the response buffers are touched, so they keep their
  // contents on failure. `error` may be null.
  auto fail = [&](const std::string& text) {
    NtlmLog()->Error(text.c_str());
    if (error) *error = text;
    return FALSE;
  };
  NtlmLog()->Info("Parsing NTLM reply...");
  NtlmLog()->Dump(LOG_LEVEL_DEBUG, "NTLMReply before base64 decoding", challengeText.data(), challengeText.size());
  std::vector<BYTE> msg = Base64DecodeToBytes(challengeText);
  NtlmLog()->Dump(LOG_LEVEL_DEBUG, "NTLMReply after base64 decoding", msg.data(), msg.size());
  const size_t n = msg.size();
  // 12 bytes cover the signature and the message type. The size test comes first because the
  // comparison reads 8 bytes.
  if (n < 12 || std::string(reinterpret_cast<const char*>(msg.data()), 8) != std::string("NTLMSSP\0", 8)) {
    return fail("NTLM header not recognized (NTLMSSP was expected)");
  }
  DWORD type = static_cast<DWORD>(GetLE(&msg[8], 4));
  if (type != 2) return fail(StrFormat("Unexpected message type : %d", static_cast<int>(type)));
  // The fixed fields read below end at byte 47.
  if (n < 48) return fail("NTLM challenge message too short");

  size_t nameLength = GetLE(&msg[12], 2);
  size_t nameOffset = GetLE(&msg[16], 4);
  // Only logged: the type 3 message carries kNtlmAuthenticateFlags whatever the server sent.
  DWORD flags = static_cast<DWORD>(GetLE(&msg[20], 4));
  const BYTE* challenge = &msg[24];
  size_t tiLength = GetLE(&msg[40], 2);
  size_t tiOffset = GetLE(&msg[44], 4);
  // A field that points outside the message is refused, never read.
  if (nameOffset > n || nameLength > n - nameOffset || tiOffset > n || tiLength > n - tiOffset) {
    // The offset is tested before it is subtracted, so n - offset cannot wrap. With n = 100, an
    // offset of 90 and a length of 20, 20 > 10 is refused.
    return fail("NTLM challenge message field outside the message");
  }
  if (NtlmLog()->IsEnabledFor(LOG_LEVEL_INFO)) {
    NtlmLog()->InfoFormat("Flags                     : %08lXh", static_cast<unsigned long>(flags));
    NtlmLog()->InfoFormat("Challenge                 : %s", BytesToHexText(challenge, 8).c_str());
    NtlmLog()->InfoFormat("Context                   : %08lX %08lX", static_cast<unsigned long>(GetLE(&msg[32], 4)),
                          static_cast<unsigned long>(GetLE(&msg[36], 4)));
    NtlmLog()->InfoFormat("Target Name Offset        : %d", static_cast<int>(nameOffset));
    NtlmLog()->InfoFormat("Target Name Length        : %d", static_cast<int>(nameLength));
    NtlmLog()->InfoFormat("Target Name               : %s",
                          FromUTF16LE(msg.data() + nameOffset, static_cast<int>(nameLength)).c_str());
    NtlmLog()->InfoFormat("Target Information Offset : %d", static_cast<int>(tiOffset));
    NtlmLog()->InfoFormat("Target Information Length : %d", static_cast<int>(tiLength));
    // Lists the type, length, value entries for the log alone. Type 0, an empty or long value, or
    // one running past the end stops the listing, but not the handshake.
    for (size_t pos = tiOffset; pos + 4 <= tiOffset + tiLength;) {
      int avType = static_cast<int>(GetLE(&msg[pos], 2));
      size_t avLength = GetLE(&msg[pos + 2], 2);
      if (avType == 0 || avLength == 0 || avLength > 100 || pos + 4 + avLength > tiOffset + tiLength) break;
      std::string other;
      NtlmLog()->InfoFormat("  TI - Type:%d, Length:%d", avType, static_cast<int>(avLength));
      NtlmLog()->InfoFormat("%s : %s", TargetInfoTypeName(avType, other),
                            FromUTF16LE(&msg[pos + 4], static_cast<int>(avLength)).c_str());
      pos += 4 + avLength;
    }
  }

  ULONGLONG high = MakeRandom32();
  ULONGLONG low = MakeRandom32();
  ULONGLONG clientChallenge = (high << 32) | low;
  // Seconds since 1970 are moved to the 1601 epoch and turned into 100 ns units, the Windows file
  // time: Unix time 0 gives 116444736000000000.
  ULONGLONG timestamp = (static_cast<ULONGLONG>(std::time(nullptr)) + 11644473600ULL) * 10000000ULL;
  BYTE ntowfv2[16];
  HashNTLMPassword(user, domain, password, ntowfv2);
  LogWithheld("ntlm2hashedpwd", 16);
  // The target information goes in byte for byte, including entries that the listing above did not
  // reach.
  CalculateNTLM2Response(ntResponse, lmResponse, ntowfv2, challenge, msg.data() + tiOffset, static_cast<int>(tiLength),
                         clientChallenge, timestamp);
  for (BYTE& b : ntowfv2) b = 0;
  return TRUE;
}

std::string MakeNTLMRequest3(const CBinData& ntResponse, const CBinData& lmResponse, const std::string& user,
                             const std::string& domain, const std::string& workstation) {
  NtlmLog()->InfoFormat("Making NTLM request type 3 (Username:%s, Domain:%s, Workstation:%s)...", user.c_str(),
                        domain.c_str(), workstation.c_str());
  std::string dom = UpperToUTF16LE(domain);
  std::string usr = UpperToUTF16LE(user);
  std::string ws = UpperToUTF16LE(workstation);
  const size_t d = dom.size(), u = usr.size(), w = ws.size();
  const size_t l = static_cast<size_t>(lmResponse.Length()), nt = static_cast<size_t>(ntResponse.Length());
  std::string msg("NTLMSSP\0", 8);
  PutLE(msg, 3, 4);
  // Appends one 8-byte descriptor, so the order of the calls below is the order of the header.
  auto field = [&](size_t length, size_t offset) {
    PutLE(msg, length, 2);
    PutLE(msg, length, 2);
    PutLE(msg, offset, 4);
  };
  // The header is 8 + 4 + 6 * 8 + 4 = 64 bytes. With names of 8, 6 and 6 bytes and responses of 24
  // and 68, the domain is at 64, user at 72, workstation at 78, LM at 84, NT at 108, and the end
  // is 176.
  field(l, 64 + d + u + w);
  field(nt, 64 + d + u + w + l);
  field(d, 64);
  field(u, 64 + d);
  field(w, 64 + d + u);
  // An empty sixth field, whose offset points at the end of the message.
  field(0, 64 + d + u + w + l + nt);
  PutLE(msg, kNtlmAuthenticateFlags, 4);
  // The payload must follow the offsets above: domain, user, workstation, LM response, NT
  // response.
  msg += dom + usr + ws;
  msg.append(reinterpret_cast<const char*>(lmResponse.Data()), l);
  msg.append(reinterpret_cast<const char*>(ntResponse.Data()), nt);
  LogWithheld("NTLMRequest3 before base64 encoding", static_cast<int>(msg.size()));
  std::string text = Base64EncodeToString(msg.data(), static_cast<int>(msg.size()));
  LogWithheld("NTLMRequest3 after base64 encoding", static_cast<int>(text.size()));
  return text;
}
