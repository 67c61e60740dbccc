// The export manifest "pivoda.mf" that describes an exported image, and the
// zip that carries the image, the manifest and PivodaImagerLite.
#pragma once
#include <string>
#include <vector>

#include "platform/wintypes.h"

constexpr const char* kExportBaseName = "pivoda";
constexpr const char* kManifestExtension = "mf";
constexpr const char* kLiteProgramFile = "PivodaImagerLite";

struct ExportManifest {
  std::string date;              // "%04d/%02d/%02d %02d:%02d:%02d"
  ULONGLONG originalSize = 0;    // bytes read from the source drive
  std::string md5sum;            // their MD5, 32 lower-case hex digits
  ULONGLONG compressedSize = 0;  // bytes handed to the compressor, 0 raw
  bool hasMd5sum = false;        // reading: an "md5sum" line was there
  std::string version;           // reading: a "version" line, when there is one (never written)
};

// The manifest's text: four "key=value" lines, each ended by CR LF.
std::string FormatExportManifest(const ExportManifest& manifest);
// Reads a manifest text: a line is used only when it splits at "=" into
// exactly two parts; keys are compared exactly. "originalSize" without digits
// gives 0. Unknown lines are ignored.
ExportManifest ParseExportManifest(const std::string& text);
// Why the manifest's digest cannot serve to check the image: no "md5sum"
// line, an empty one, or a value that is not 32 hexadecimal digits. Empty
// when it can.
std::string ManifestDigestFault(const ExportManifest& manifest);
// True when two MD5 texts are the same 32 hexadecimal digits, whatever
// their case.
bool SameDigest(const std::string& a, const std::string& b);
// Writes the manifest file (an existing one is replaced).
bool WriteExportManifest(const std::string& path, const ExportManifest& manifest, std::string* errorText);
// False when the file cannot be read.
bool ReadExportManifest(const std::string& path, ExportManifest* manifest);
// The local time as the manifest's date text.
std::string ManifestDateNow();

// Packs the files into a new zip at `zipPath` (an existing archive is
// replaced), each under its name without the folder, with the default
// compression. False with the error text when the archive cannot be made,
// a file cannot be added or the archive cannot be written.
bool ZipFiles(const std::string& zipPath, const std::vector<std::string>& files, std::string* errorText);
