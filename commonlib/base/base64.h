// Base64 with the standard alphabet and "=" padding, no line breaks. The
// decoder is lenient: a group of four characters that is not a valid group is
// skipped, and the incomplete tail is moved to the front of the text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commonlib/base/bindata.h"
#include "platform/wintypes.h"

// count is 1, 2 or 3; writes exactly 4 characters.
void Base64EncodeGroup(const BYTE* bytes, int count, char* out);
// Writes 4 * ceil(length / 3) characters and a terminating zero; a length of
// 0 or less writes the empty text. `out` holds 4 * ceil(length / 3) + 1.
void Base64Encode(const void* data, int length, char* out);
// Decodes the 4 characters at `text` into 0 to 3 bytes; returns how many.
int Base64DecodeGroup(const char* text, BYTE* out);
// Decodes a zero-terminated text of L characters into `out` (3 * (L / 4)
// bytes). The last L % 4 characters are moved to the start of `text` (no
// terminator added) and their count stored in *tailLength. Returns the
// number of bytes written.
int Base64Decode(char* text, BYTE* out, int* tailLength);

// Conveniences over the two above, on standard containers.
std::string Base64EncodeToString(const void* data, int length);
std::vector<BYTE> Base64DecodeToBytes(std::string_view text);
