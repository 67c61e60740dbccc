// Files carried by the full edition: the Pivoda image and its description,
// appended to the program file by the packaging step (scripts/pack-imager)
// and followed by a trailer that records their sizes and MD5 digests.
//
// Layout at the end of the program file:
//   image bytes | description bytes | trailer (96 bytes)
// trailer: "PIVODA-EMBEDDED1" (16 bytes), image size and description size
// (u64 little-endian each), image MD5 and description MD5 (32 lower-case hex
// digits each).
#pragma once

#include <string>

#include "platform/wintypes.h"

constexpr int kResourceImage = 129;        // the Pivoda image
constexpr int kResourceDescription = 130;  // its "ISOImage" description
constexpr size_t kEmbeddedTrailerSize = 96;
constexpr const char* kEmbeddedMagic = "PIVODA-EMBEDDED1";

struct EmbeddedFile {
  ULONGLONG offset = 0;
  ULONGLONG size = 0;
  std::string md5;  // recorded at packing
};

// Finds resource `number` in `module` (empty: the running program). FALSE
// with an error text when the program carries no such file.
bool FindEmbeddedFile(const std::string& module, int number, EmbeddedFile* file, std::string* errorText);

// Writes resource `number` of `module` to `path`: into a fresh private file
// (0600, never through a symbolic link) in the same folder, checked against
// the digest recorded at packing, then renamed over `path`. `description`
// names the resource in error texts.
BOOL ExtractResourceFile(const std::string& module, const std::string& description, const std::string& path, int number,
                         std::string* errorText);

// TRUE when the file at `path` holds exactly resource `number` of `module`
// (size and MD5).
BOOL CheckExtractedFile(const std::string& module, const std::string& path, int number, std::string* errorText);

// What the Build master page shows of the embedded image.
struct EmbeddedImageInfo {
  std::string imagePath;
  std::string title;
  std::string version;
  std::string buildDate;
};

// Writes out the image (unless g_bNoIsoExtract) and reads its description,
// in the private work folder. With g_bNoIsoExtract an image already in
// place is used only when it matches the recorded digest.
BOOL PrepareEmbeddedImage(const std::string& module, EmbeddedImageInfo* info, std::string* errorText);

// The value of `key` in section `section` of an INI text (LF or CR LF line
// ends, names compared without case); empty when absent.
std::string ReadIniText(const std::string& text, const std::string& section, const std::string& key);
