// JSON files and texts on jsoncpp, and the small file calls they share with
// CJSonItem.
#pragma once

#include <json/value.h>

#include <string>

#include "platform/wintypes.h"

// The whole content of a file, read in binary; FALSE when it does not open
// or cannot be read whole.
BOOL ReadWholeFile(const char* path, std::string& content);

// Writes the text, without terminator, as the whole new content of the file.
// The text goes to a fresh file in the same folder that replaces the old one
// only once it is completely written, so a failed write never destroys the
// previous file. FALSE when the file cannot be created or written.
BOOL WriteTextFile(const char* path, const std::string& text);
// The same, for a file private to the user (0600 whatever it replaces).
BOOL WritePrivateTextFile(const char* path, const std::string& text);

// The text of a JSON file: "[FILE_NOT_FOUND]" when it does not open, the
// empty text when it cannot be read whole; UTF-8 content is converted to
// 8-bit text (a leading byte-order mark is dropped).
std::string ReadJsonTextFile(const char* path);

// TRUE when some byte from 0xC0 up is directly followed by a byte above 0x80.
BOOL IsUtf8Text(const unsigned char* bytes, size_t count);

// Appends the 8-bit form of UTF-8 bytes: Latin-1 characters convert exactly,
// any other character becomes one byte derived from its lead byte.
void Utf8ToAnsiString(const unsigned char* bytes, size_t count, std::string& out);

BOOL LoadJsonFile(const char* path, Json::Value& value, std::string* error);
BOOL JsonParseString(const std::string& text, Json::Value& value);
std::string JsonToString(const Json::Value& value);
BOOL SaveJsonFile(const char* path, const Json::Value& value, std::string* error);
