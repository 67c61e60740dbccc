/*
 * Derives a six-digit time-based token from a MAC address, a time and a key table kept as a
 * machine setting. The table turns the MAC into a 16-character base32 key, and the decoded key
 * signs the current time step with HMAC-SHA1. GenerateAdminToken hands the outcome back as strings
 * while PrintAdminToken writes it to the console. Both take the time, then load the table, which
 * is made and stored on first use, before any key can be built. The same table, MAC and time step
 * give the same token, so replacing the stored table changes the keys.
 */
#include "console/operations/admintoken.h"

#include <openssl/hmac.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/settings/registrysettings.h"
#include "console/settings/settingsread.h"
#include "platform/winerror.h"

namespace {

constexpr char kBase32Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr UINT kBadMacLabel = 91;

// Lower case is refused here although DecodeBase32 accepts it, so a stored table has a single
// spelling.
bool IsBase32Upper(char c) { return (c >= 'A' && c <= 'Z') || (c >= '2' && c <= '7'); }

// The place of a MAC character in the substitution ('0'-'9', then the
// letters of either case); -1 for any other character.
int SubstitutionIndex(char c) {
  // The result runs from 0 to 35, matching the 36 substitution entries: '7' gives 7, 'F' and 'f'
  // both give 15. The case of a MAC's letters therefore has no effect on the key.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return 10 + (c - 'A');
  if (c >= 'a' && c <= 'z') return 10 + (c - 'a');
  return -1;
}

bool RandomBytes(unsigned char* buffer, size_t length, std::string* errorText) {
  size_t done = 0;
  while (done < length) {
    // getrandom may deliver fewer bytes than asked, so the loop continues behind those already
    // received; a call interrupted by a signal is simply repeated.
    const ssize_t n = getrandom(buffer + done, length - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (errorText) *errorText = StrFormat("No random bytes from the system (%s)", std::strerror(errno));
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// A uniform number below `bound` (at most 256) from the random bytes,
// drawing again where a byte would bias it.
bool RandomBelow(unsigned bound, unsigned& value, std::string* errorText) {
  // The limit is the largest multiple of the bound that fits in 256. For 31 it is 248, so bytes
  // 248 to 255 are drawn again; for 32 it is 256 and no byte is refused. The bound must not be 0.
  const unsigned limit = 256 - 256 % bound;
  for (;;) {
    unsigned char byte = 0;
    if (!RandomBytes(&byte, 1, errorText)) return false;
    if (byte < limit) {
      value = byte % bound;
      return true;
    }
  }
}

}  // namespace

// Length and characters are checked before the first copy, so a refused text leaves the table as
// it was. The length check also keeps the second copy, everything after character 36, within the
// four fixed characters.
bool ParseAdminTokenKeyTable(const std::string& text, CAdminTokenKeyTable& table) {
  if (text.size() != kAdminTokenKeyTableLength) return false;
  for (char c : text)
    if (!IsBase32Upper(c)) return false;
  std::copy(text.begin(), text.begin() + 36, table.substitution.begin());
  std::copy(text.begin() + 36, text.end(), table.fixed.begin());
  return true;
}

std::string AdminTokenKeyTableText(const CAdminTokenKeyTable& table) {
  std::string text(table.substitution.begin(), table.substitution.end());
  text.append(table.fixed.begin(), table.fixed.end());
  return text;
}

bool GenerateAdminTokenKeyTable(CAdminTokenKeyTable& table, std::string* errorText) {
  // A shuffle of the 32 characters for '0'-'9' and 'A'-'V' (the hexadecimal
  // digits among them, so no two digits share a character), then free draws
  // for 'W'-'Z' and the four fixed characters.
  std::string symbols = kBase32Alphabet;
  // Walks down from the last place, swapping each with a random place at or below it. The bound is
  // i + 1 so that a character may also stay where it is; without that, some orders could never
  // come up.
  for (unsigned i = 31; i > 0; --i) {
    unsigned j = 0;
    if (!RandomBelow(i + 1, j, errorText)) return false;
    std::swap(symbols[i], symbols[j]);
  }
  CAdminTokenKeyTable made;
  for (size_t i = 0; i < 32; ++i) made.substitution[i] = symbols[i];
  for (size_t i = 32; i < 36; ++i) {
    unsigned j = 0;
    if (!RandomBelow(32, j, errorText)) return false;
    made.substitution[i] = kBase32Alphabet[j];
  }
  for (char& c : made.fixed) {
    unsigned j = 0;
    if (!RandomBelow(32, j, errorText)) return false;
    c = kBase32Alphabet[j];
  }
  // Assigned only once every draw has succeeded, so a failure leaves the caller's table untouched.
  table = made;
  return true;
}

bool LoadAdminTokenKeyTable(CAdminTokenKeyTable& table, std::string* errorText) {
  // A store that refuses the read is no table missing: only a value that
  // is not there is made anew.
  std::string text;
  SettingReadError failure;
  if (!ReadMachineSettingText("AdminTokenKeyTable", text, &failure)) {
    if (errorText) *errorText = failure.text;
    return false;
  }
  if (text.empty()) {
    CAdminTokenKeyTable made;
    if (!GenerateAdminTokenKeyTable(made, errorText)) return false;
    if (!CRegistrySettings::SetMachineAdminTokenKeyTable(AdminTokenKeyTableText(made))) {
      // The error code is fetched before anything else is called, since a later call could
      // overwrite it.
      const DWORD code = GetLastError();
      const char* reason = GetSystemMessageText(code);
      if (errorText)
        *errorText = StrFormat(
            "The administration token's key table is not set up yet and could not be stored in the machine setting "
            "'AdminTokenKeyTable' (%s)",
            reason ? reason : std::to_string(code).c_str());
      return false;
    }
    // The stored value is read back and parsed like an existing one, so the table used is what the
    // setting really holds. If it still reads empty, the parse below fails on its length.
    text.clear();
    if (!ReadMachineSettingText("AdminTokenKeyTable", text, &failure)) {
      if (errorText) *errorText = failure.text;
      return false;
    }
  }
  // A value that is present but malformed is reported and not replaced by a new table.
  if (!ParseAdminTokenKeyTable(text, table)) {
    if (errorText)
      *errorText =
          "The machine setting 'AdminTokenKeyTable' is not a key table (40 characters of A-Z and 2-7 expected)";
    return false;
  }
  return true;
}

// Collects five bits per character and emits a byte whenever eight are there: "MZXW6" is 25 bits,
// giving the three bytes "foo" with one bit dropped. Returns the byte count, or -1 for a character
// outside the alphabet, '=' padding included. Text after the buffer is full is not looked at.
int DecodeBase32(const std::string& text, BYTE* buffer, int length) {
  int written = 0;
  unsigned bits = 0;
  int bitCount = 0;
  for (char c : text) {
    if (c == '\0' || written >= length) break;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '-') continue;
    // Digits missing from the alphabet are read as the letters they resemble; '9' has no such
    // reading and fails.
    if (c == '0') c = 'O';
    if (c == '1') c = 'L';
    if (c == '8') c = 'B';
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    if (c >= 'a' && c <= 'z') value = c - 'a';
    if (c >= '2' && c <= '7') value = 26 + (c - '2');
    if (value < 0) return -1;
    bits = (bits << 5) | static_cast<unsigned>(value);
    bitCount += 5;
    if (bitCount >= 8) {
      bitCount -= 8;
      buffer[written++] = static_cast<BYTE>((bits >> bitCount) & 0xFF);
    }
  }
  // A terminating zero is added only if room is left, so callers must go by the returned count.
  if (written < length) buffer[written] = 0;
  return written;
}

BOOL MakeAdminTokenKey(const CAdminTokenKeyTable& table, const std::string& mac, std::string& key) {
  // 17 is six pairs of digits with five separators.
  if (mac.size() != 17) {
    std::cerr << "Invalid mac. Exit. Size too small: ``" << mac.size() << "''" << std::endl;
    return FALSE;
  }
  std::string made(16, '\0');
  size_t next = 0;
  for (char c : mac) {
    if (c == ':') continue;
    const int index = SubstitutionIndex(c);
    if (index < 0) {
      std::cerr << "Invalid mac. Exit." << std::endl;
      return FALSE;
    }
    // Characters past the twelfth are still checked but not used, which keeps the last four places
    // free for the table's fixed characters.
    if (next < 12) made[next++] = table.substitution[static_cast<size_t>(index)];
  }
  for (size_t i = 0; i < 4; ++i) made[12 + i] = table.fixed[i];
  key = made;
  return TRUE;
}

void ComputeTimeToken(const std::string& key, std::uint64_t time, std::string& token) {
  const std::uint64_t counter = time / kAdminTokenStep;
  unsigned char message[8];
  // Most significant byte first, as HOTP requires: counter 1 becomes seven zero bytes and then 1.
  for (int i = 0; i < 8; ++i) message[i] = static_cast<unsigned char>(counter >> (56 - 8 * i));
  // A 16-character key decodes to 10 bytes and the rest stay zero. HMAC itself pads short keys
  // with zeros, so signing all 14 bytes gives the same digest as signing 10.
  BYTE secret[14] = {};
  DecodeBase32(key, secret, sizeof secret);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  HMAC(EVP_sha1(), secret, sizeof secret, message, sizeof message, digest, &digestLength);
  // The low four bits of the last SHA-1 byte pick an offset from 0 to 15, so the four bytes read
  // end at index 18 at most, inside the 20-byte digest.
  const unsigned offset = digest[19] & 0x0F;
  const std::uint32_t number = (static_cast<std::uint32_t>(digest[offset] & 0x7F) << 24) |
                               (static_cast<std::uint32_t>(digest[offset + 1]) << 16) |
                               (static_cast<std::uint32_t>(digest[offset + 2]) << 8) | digest[offset + 3];
  // Leading zeros are kept: 5000042 gives "000042".
  token = StrFormat("%06u", static_cast<unsigned>(number % 1000000));
}

std::string AdminTokenDetailText(const std::string& mac, const std::string& key, std::uint64_t time,
                                 const std::string& token) {
  return StrFormat(
      "Build the TOTP token with:\r\n\tdelay =\t%u\r\n\tmac   =\t%s\r\n\tkey   =\t%s\r\n\ttime  =\t%llu\r\n\r\n"
      "RESULT:\r\n\tTOKEN =\t%s\r\n",
      kAdminTokenStep, mac.c_str(), key.c_str(), static_cast<unsigned long long>(time), token.c_str());
}

// Takes the time as a parameter, so a result can be reproduced. For a bad MAC only errorText is
// set, in the caller's language; token and detail keep their values.
BOOL GenerateAdminTokenAt(const CAdminTokenKeyTable& table, std::uint64_t time, WORD language, const std::string& mac,
                          std::string& token, std::string& detail, std::string& errorText) {
  std::string key;
  if (!MakeAdminTokenKey(table, mac, key)) {
    errorText = GetLabelText(language, 0, kBadMacLabel);
    return FALSE;
  }
  std::string computed;
  ComputeTimeToken(key, time, computed);
  detail = AdminTokenDetailText(mac, key, time, computed);
  token = computed;
  return TRUE;
}

BOOL GenerateAdminToken(void* /*context*/, WORD language, const std::string& mac, std::string& token,
                        std::string& detail, std::string& errorText) {
  const std::uint64_t now = static_cast<std::uint64_t>(std::time(nullptr));
  CAdminTokenKeyTable table;
  std::string error;
  if (!LoadAdminTokenKeyTable(table, &error)) {
    errorText = error;
    return FALSE;
  }
  return GenerateAdminTokenAt(table, now, language, mac, token, detail, errorText);
}

BOOL PrintAdminToken(const std::string& mac) {
  const std::uint64_t now = static_cast<std::uint64_t>(std::time(nullptr));
  CAdminTokenKeyTable table;
  std::string error;
  if (!LoadAdminTokenKeyTable(table, &error)) {
    std::cerr << error << std::endl;
    return FALSE;
  }
  std::string key, token;
  // MakeAdminTokenKey has already written its reason to the error stream, so nothing is added
  // here.
  if (!MakeAdminTokenKey(table, mac, key)) return FALSE;
  ComputeTimeToken(key, now, token);
  std::cout << "delay = " << kAdminTokenStep << "\n"
            << "mac   = " << mac << "\n"
            << "key   = " << key.c_str() << "\n"
            << "time  = " << now << "\n"
            << "TOKEN = " << token << std::endl;
  return TRUE;
}
