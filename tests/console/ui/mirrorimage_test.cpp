// An image the user chooses for a terminal (a desktop background, a store
// logo) is judged by the bytes it starts with before it is copied: real
// files of each kind, a text file under an image's name, a folder.
#include "console/ui/rules/mirrorimage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;

class MirrorImageKind : public ::testing::Test {
 protected:
  // The process id in the name keeps test runs going at the same time apart. The folder is removed
  // first because an earlier process with the same id may have left files in it.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("harbix-image-kind-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path path = folder_ / name;
    // The stream is a temporary that is closed at the end of this statement, so the bytes are
    // written out before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  fs::path folder_;
};

// The length is given because zero bytes follow the 8-byte signature, and a string made without a
// length would stop at the first of them: 8 + 4 + 4 = 16.
const std::string kPng("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
const std::string kJpeg("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11);
const std::string kGif = "GIF89a\x01\0\x01\0";
const std::string kBmp = "BM\x3A\0\0\0\0\0\0\0";
const std::string kTiff("II*\0\x08\0\0\0", 8);
const std::string kXpm = "/* XPM */\nstatic char *logo[] = {\n\"1 1 1 1\",\n};\n";
// A byte order mark, the XML declaration, a comment and the DOCTYPE stand before the svg element,
// so a check for "<svg" at the very start would refuse this file.
const std::string kSvg =
    "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- drawn by hand -->\n<!DOCTYPE svg>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>\n";
const std::string kText = "this is not an image\n";  // 21 bytes

TEST_F(MirrorImageKind, ContentMustBeOfTheExtensionsKind) {
  struct Case {
    const char* name;
    const std::string* bytes;
    bool ok;
    const char* kind;  // named in the message when refused
  };
  // desk.PNG shows that the case of the extension does not matter. photo.png shows that being some
  // image is not enough: the content has to match the extension.
  const Case cases[] = {
      {"desk.png", &kPng, true, ""},        {"desk.PNG", &kPng, true, ""},       {"desk.jpg", &kJpeg, true, ""},
      {"desk.jpeg", &kJpeg, true, ""},      {"logo.gif", &kGif, true, ""},       {"logo.bmp", &kBmp, true, ""},
      {"logo.tif", &kTiff, true, ""},       {"logo.xpm", &kXpm, true, ""},       {"logo.svg", &kSvg, true, ""},
      {"notes.jpg", &kText, false, "JPEG"}, {"notes.png", &kText, false, "PNG"}, {"notes.svg", &kText, false, "SVG"},
      {"photo.png", &kJpeg, false, "PNG"},  // a JPEG under a PNG name
      {"empty.gif", nullptr, false, "GIF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null bytes pointer writes an empty file, which is refused like wrong content.
    const std::string path = Write(c.name, c.bytes ? *c.bytes : std::string());
    std::string message;
    EXPECT_EQ(CheckImageFileKind(path, &message), c.ok) << message;
    if (!c.ok) {
      EXPECT_EQ(message,
                "'" + path + "' is not a " + c.kind + " image: its content is not that of a " + c.kind + " file.");
    }
  }
}

TEST_F(MirrorImageKind, FoldersOtherKindsAndMissingFilesAreNamed) {
  std::string message;
  fs::create_directories(folder_ / "pictures.jpg");
  const std::string pictures = (folder_ / "pictures.jpg").string();
  // The folder's name ends in .jpg, so the extension alone would let it pass.
  EXPECT_FALSE(CheckImageFileKind(pictures, &message));
  EXPECT_EQ(message, "'" + pictures + "' is a folder: choose an image file.");

  const std::string text = Write("readme.txt", kText);
  EXPECT_FALSE(CheckImageFileKind(text, &message));
  EXPECT_EQ(message,
            "'" + text + "' is not an image file the terminal can show (PNG, JPEG, GIF, BMP, TIFF, XPM or SVG).");

  const std::string missing = (folder_ / "gone.png").string();
  EXPECT_FALSE(CheckImageFileKind(missing, &message));
  // Searching backwards from position 0 tests the start alone; the reason in the brackets is left
  // open.
  EXPECT_EQ(message.rfind("Unable to read '" + missing + "' (", 0), 0u) << message;
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
