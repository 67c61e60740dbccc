// MD5 (RFC 1321), MD4 (RFC 1320) and HMAC-MD5 (RFC 2104), with the one
// digest text form of the system: 32 lower-case hex digits.
//
// Every context class shares one layout (state words, 64-bit bit count as two
// words low first, 64-byte block buffer) and one implementation of the core
// routines. Contexts are plain values: they hold no heap memory and are not
// wiped when destroyed.
#pragma once

#include <string>

#include "platform/wintypes.h"

class CDigestContext {
 public:
  virtual ~CDigestContext() = default;

  DWORD state[4] = {0, 0, 0, 0};  // A, B, C, D
  DWORD count[2] = {0, 0};        // message length in bits, low word first
  BYTE buffer[64] = {};
};

// MD5 core routines, shared by every MD5 context class.
void MD5Init(CDigestContext* context);
void MD5Update(CDigestContext* context, const void* data, DWORD length);
void MD5Final(CDigestContext* context, BYTE digest[16]);
// Compresses the 64 bytes of the context's block buffer.
void MD5Transform(CDigestContext* context);

// MD4 routines; an MD4 context starts from MD5Init (same initial values).
void MD4Update(CDigestContext* context, const void* data, DWORD length);
void MD4Final(CDigestContext* context, BYTE digest[16]);
void MD4Transform(CDigestContext* context);

class CMD5Context : public CDigestContext {
 public:
  CMD5Context() { MD5Init(this); }
  ~CMD5Context() override {}
  void Update(const void* data, DWORD length) { MD5Update(this, data, length); }
  void Final(BYTE digest[16]) { MD5Final(this, digest); }
  // Finishes the digest and assigns its text to `text`.
  void FinalHex(std::string& text);
};

// A second MD5 context class, used by the byte-buffer and string functions.
class CMD5Hash : public CDigestContext {
 public:
  CMD5Hash() { MD5Init(this); }
  ~CMD5Hash() override {}
};

class CMD4Context : public CDigestContext {
 public:
  CMD4Context() { MD5Init(this); }
  ~CMD4Context() override {}
};

namespace CLoggerUtility {
// The logging framework's MD5 context (for the digest line of its dumps).
class CMD5Hash : public CDigestContext {
 public:
  CMD5Hash() { MD5Init(this); }
  ~CMD5Hash() override {}
};
}  // namespace CLoggerUtility

// One-shot functions; each uses a context of its own on the stack.
BOOL MD4OfBuffer(const void* data, int length, BYTE digest[16]);
BOOL MD4OfFile(const std::string& path, BYTE digest[16]);
BOOL MD4HexOfFile(const std::string& path, std::string& text);
BOOL MD5OfBuffer(const void* data, int length, BYTE digest[16]);
std::string GetMD5Hex(const void* data, int length);
BOOL MD5OfFile(const std::string& path, BYTE digest[16]);
BOOL MD5HexOfFile(const std::string& path, std::string& text);
BOOL MD5HexOfBuffer(const void* data, int length, std::string& text);
BOOL MD5HexOfString(const char* zeroTerminatedText, std::string& text);
BOOL MD5HashOfFile(const std::string& path, BYTE digest[16]);
BOOL MD5HashHexOfFile(const std::string& path, std::string& text);
// MD5 of the data for the logging framework's dump.
void LogMD5Digest(const void* data, int length, BYTE digest[16]);

// "%02x" per byte, 32 characters.
std::string DigestToHex(const BYTE digest[16]);
// TRUE when the two digest texts are equal ignoring case.
BOOL DigestTextEquals(const char* a, const char* b);

// HMAC-MD5 with a 64-byte block; `out` receives 16 bytes.
void HMACMD5(const void* key, int keyLength, const void* data, int dataLength, BYTE out[16]);
