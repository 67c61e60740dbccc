// NTLMv2 authentication of the HTTP CONNECT proxy: the negotiate message
// (type 1), the reading of the proxy's challenge (type 2) with the NTLMv2 and
// LMv2 responses, and the authenticate message (type 3), as Base64 texts.
//
// Nothing here logs a password or a value derived from it (the NT one-way
// function, the responses, the authenticate message): those lines give byte
// counts only.
#pragma once

#include <string>

#include "commonlib/base/bindata.h"
#include "platform/wintypes.h"

inline constexpr DWORD kNtlmNegotiateFlags = 0xA208B205;
inline constexpr DWORD kNtlmAuthenticateFlags = 0x00000201;

// The negotiate message with the upper-cased domain and workstation, Base64.
std::string MakeNTLMRequest1(const std::string& domain, const std::string& workstation);

// Reads the challenge (Base64) and computes the responses for the user.
// FALSE with the error text when the text is not a challenge message, or
// when a field points outside it.
BOOL ParseNTLMReply(const std::string& challengeText, const std::string& user, const std::string& domain,
                    const std::string& password, CBinData* ntResponse, CBinData* lmResponse, std::string* error);

// The authenticate message, Base64.
std::string MakeNTLMRequest3(const CBinData& ntResponse, const CBinData& lmResponse, const std::string& user,
                             const std::string& domain, const std::string& workstation);

// NTOWFv2: HMAC-MD5 keyed with MD4(UTF-16LE password) over the upper-cased
// user followed by the upper-cased domain, in UTF-16LE.
void HashNTLMPassword(const std::string& user, const std::string& domain, const std::string& password, BYTE out[16]);

// NT response (proof and client blob, 48 + T bytes) and LMv2 response (24
// bytes). The client challenge and timestamp go into the blob as 8
// little-endian bytes each.
void CalculateNTLM2Response(CBinData* ntResponse, CBinData* lmResponse, const BYTE ntowfv2[16],
                            const BYTE serverChallenge[8], const BYTE* targetInfo, int targetInfoLength,
                            ULONGLONG clientChallenge, ULONGLONG timestamp);

// Two upper-case hex digits per byte.
std::string BytesToHexText(const BYTE* bytes, int count);
// 32 bits from the operating system's random source.
DWORD MakeRandom32();

// UTF-8 text to UTF-16LE bytes (a byte that is not UTF-8 counts as the
// character of that number); the upper-cased form upper-cases each
// character first; and back.
std::string ToUTF16LE(const std::string& text);
std::string UpperToUTF16LE(const std::string& text);
std::string FromUTF16LE(const BYTE* bytes, int length);
