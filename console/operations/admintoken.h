// The terminals' administration token: a time-based one-time password
// (RFC 6238 over HMAC-SHA1, 300-second step, 6 digits) whose key the console
// derives from the terminal's MAC address.
//
// The key text has 16 characters of the RFC 4648 base32 alphabet: the MAC
// address's 12 characters other than ':' each turned into one key character
// by a substitution, then four fixed characters. The substitution and the
// four characters are the fleet's shared secret: they form the key table,
// made once per installation from the system's randomness and kept in the
// machine setting AdminTokenKeyTable, which the terminals must be given (no
// table is built into the program). Nothing else is stored: each request
// computes the token anew from the MAC text and the clock. The table is
// not one of the catalogue's secrets: every user's console reads it in the
// clear to compute tokens, so it stays in the machine store that every
// local user reads.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/wintypes.h"

// The time step of the token, in seconds.
inline constexpr unsigned kAdminTokenStep = 300;

// The key table as the setting holds it: 40 characters of "A"-"Z" and
// "2"-"7"; the first 36 replace the MAC characters "0"-"9" then "A"-"Z" (a
// letter of either case), the last 4 are the fixed characters.
inline constexpr size_t kAdminTokenKeyTableLength = 40;
struct CAdminTokenKeyTable {
  std::array<char, 36> substitution{};
  std::array<char, 4> fixed{};
};

// True when the text is a key table (exactly 40 base32 characters, upper
// case); the table is filled then.
bool ParseAdminTokenKeyTable(const std::string& text, CAdminTokenKeyTable& table);
std::string AdminTokenKeyTableText(const CAdminTokenKeyTable& table);
// A new table from the system's randomness: the sixteen hexadecimal digits
// get sixteen different characters; false with the error text when the
// system gave no random bytes.
bool GenerateAdminTokenKeyTable(CAdminTokenKeyTable& table, std::string* errorText);
// The installation's table, from the machine setting only. A store that
// refuses the read (or fails it) is an error naming the setting, never a
// missing table. When the setting is absent or empty a table is made and
// written to the machine store (the store's owner may write it; another
// user gets an error naming the setting), then read back, so that two
// consoles starting together use the same one. A value that is not a
// table is an error, never replaced: the terminals hold it too.
bool LoadAdminTokenKeyTable(CAdminTokenKeyTable& table, std::string* errorText);

// Decodes lenient base32: blank, tab, CR, LF and '-' are passed over; '0'
// reads as 'O', '1' as 'L', '8' as 'B'; a letter of either case. Returns
// the number of bytes written, or -1 at the first other character ('=' and
// '9' included). Stops at the end of the text, at a NUL character or when
// the buffer is full; a zero byte follows the last byte when room is left.
int DecodeBase32(const std::string& text, BYTE* buffer, int length);

// The key text of a MAC text ("XX:XX:XX:XX:XX:XX", 17 characters; ':' is
// passed over wherever it stands). FALSE for another length or a character
// that is neither ':' nor a letter nor a digit, with a line on the standard
// error stream. Fewer than 12 address characters leave NUL characters
// before the fixed ones; more than 12: only the first 12 count.
BOOL MakeAdminTokenKey(const CAdminTokenKeyTable& table, const std::string& mac, std::string& key);

// The 6-digit token of the key text at the time (seconds since 1970).
void ComputeTimeToken(const std::string& key, std::uint64_t time, std::string& token);

// "Build the TOTP token with: ..." with the step, the MAC text, the key
// text, the time and the token (CR LF line ends).
std::string AdminTokenDetailText(const std::string& mac, const std::string& key, std::uint64_t time,
                                 const std::string& token);

// The token of the MAC text now, with the installation's key table: non-zero
// on success with the token and the detail text; otherwise the error text
// is label 91 in the language (bad MAC text) or says why the key table
// could not be had, and the token and the detail are left alone. The
// context is not used.
BOOL GenerateAdminToken(void* context, WORD language, const std::string& mac, std::string& token, std::string& detail,
                        std::string& errorText);
// The same with the given table and time.
BOOL GenerateAdminTokenAt(const CAdminTokenKeyTable& table, std::uint64_t time, WORD language, const std::string& mac,
                          std::string& token, std::string& detail, std::string& errorText);

// Computes the same and writes the detail's items to the standard output,
// one line each; FALSE when the MAC text or the key table is refused.
BOOL PrintAdminToken(const std::string& mac);
