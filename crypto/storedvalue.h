// The three reversible text forms in which the console stores passwords,
// pass phrases and keys. Their keys come from the stored-value key settings
// (storedvaluekeys.h), whose defaults are the values every installation,
// template and fleet server shares; the forms are obfuscation, not secrecy.
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

// The result of DecodeHexPassword for a malformed value.
extern const char* const kHexPasswordError;  // "[Error]"
// The prefix of the crypted-value form.
extern const char* const kCryptedValuePrefix;  // "{CRYPTED_VALUE}"

// ---- Hex DES form: 32 lower-case hex digits ----

// The form holds at most 16 characters: a longer text is refused (FALSE and
// an error text) rather than stored cut.
BOOL EncodeHexPassword(std::string_view text, std::string& out, std::string* error);
// The 32-digit form; the empty text when the text is longer than 16
// characters (use the form above to learn why).
std::string EncodeHexPassword(std::string_view text);
// FALSE (out untouched, error text set) when the value is not 32 hex digits.
BOOL DecodeHexPassword(std::string_view text, std::string& out, std::string* error);
// The clear text, or "[Error]" for a malformed value. Callers that must not
// take "[Error]" for a password use the form above.
std::string DecodeHexPassword(std::string_view text);

// ---- Crypted-value form: "{CRYPTED_VALUE}" and upper-case hex ----

// Every form below that uses a configured key fails (FALSE or 0, the empty
// text for the forms that return text, out untouched) when that key cannot
// be read (storedvaluekeys.h): `error`, when given, then names the setting.

// key: 32 bytes, or null for the configured crypted-value key.
BOOL EncodeCryptedValue(std::string_view text, std::string& out, const BYTE* key, std::string* error = nullptr);
// 1 on success (a text without the prefix is copied as it is), 0 when the
// hex part's length is not a multiple of 16 (out untouched).
int DecodeCryptedValue(std::string_view text, std::string& out, const BYTE* key, std::string* error = nullptr);
// Encodes with the configured key, unless the text already starts with the
// prefix (compared with case).
BOOL EncodeCryptedString(std::string_view text, std::string& out, std::string* error);
std::string EncodeCryptedString(std::string_view text);
// Decodes with the configured key; a malformed value gives the empty text
// (the form above: FALSE and why).
BOOL DecodeCryptedString(std::string_view text, std::string& out, std::string* error);
std::string DecodeCryptedString(std::string_view text);
bool IsCryptedValue(std::string_view text);

// ---- String-cipher form: upper-case hex, 16 digits per 8 bytes ----

// Writes 2 * P hex digits and a terminating zero, P = 8 * ceil((n + 1) / 8);
// `out` holds 2 * P + 1 characters. 1; 0 (the empty text) when the key
// cannot be read.
int EncryptString(const char* text, char* out);
// Writes exactly (length / 2) bytes (no terminator added); `out` holds half
// the hex length. 0 (nothing written) when half the length is not a multiple
// of 8.
int DecryptString(const char* hexText, char* out);
// The same two on std::string: the hex form, and the clear text up to its
// terminating zero (FALSE, out untouched, for a wrong length).
BOOL EncryptString(std::string_view text, std::string& out, std::string* error);
std::string EncryptString(std::string_view text);
BOOL DecryptString(std::string_view hexText, std::string& out, std::string* error = nullptr);
