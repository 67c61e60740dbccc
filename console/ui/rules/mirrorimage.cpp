/*
 * Checks an image file the user chose and copies it for a terminal. One check looks only at the
 * text of the path and splits it into a name and an extension. The other opens the file, finds the
 * expected image kind by extension in a constant table and compares the first bytes with that
 * kind's signature. The copy is written under a temporary name and then renamed to its target. The
 * public functions keep no state and do not call one another, so their order is up to the caller.
 */
#include "console/ui/rules/mirrorimage.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "commonlib/base/errortext.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "console/model/shellquote.h"
#include "commonlib/labeltext.h"
#include "console/ui/labels/labeltable.h"

bool SplitImageFileName(const std::string& chosenPath, bool isLinux, std::string* name, std::string* extension) {
  *name = GetPathPart(chosenPath, 1);
  // The last dot counts: "logo.tar.gz" gives "gz", while "logo" and "logo." both give an empty
  // extension, which is refused below.
  const size_t dot = name->rfind('.');
  *extension = dot == std::string::npos ? std::string() : name->substr(dot + 1);
  bool extensionOk = !extension->empty() && extension->size() <= 5;
  // The cast matters because isalnum is undefined for negative char values, which bytes above 127
  // can be.
  for (char c : *extension) extensionOk = extensionOk && std::isalnum(static_cast<unsigned char>(c)) != 0;
  // The name reaches the terminal's file names: a bare name (without a
  // drive or stream colon for a Windows terminal) and a plain extension.
  const bool nameOk = IsBareFileName(*name) && (isLinux || name->find(':') == std::string::npos);
  return nameOk && extensionOk;
}

std::string BadImageFileMessage(WORD language, const std::string& name) {
  std::string text = GetLabelText(language, 0, 34);
  if (text.empty()) text = "Bad file format for file '%s'";
  const size_t at = text.find("%s");
  // The name is put in by plain replacement, not by a format call, so a '%' inside it does no harm
  // and a label without "%s" is returned as it is.
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

namespace {

struct ImageKind {
  const char* name;
  std::vector<const char*> extensions;
  // Whether the file's first bytes are those of the kind.
  bool (*matches)(std::string_view head);
};

// substr stops at the end of a short head, so a file with fewer bytes than the signature compares
// unequal instead of being read past its end.
bool StartsWith(std::string_view head, std::string_view prefix) { return head.substr(0, prefix.size()) == prefix; }

// The text after a byte-order mark, blanks, an XML declaration, comments
// and a document type, where an XML document's first element begins.
std::string_view FirstElement(std::string_view text) {
  if (StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
  for (;;) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    std::string_view end;
    // "<!--" has to be tested before "<!", which it also starts with; otherwise a '>' inside a
    // comment would end the skip too early.
    if (StartsWith(text, "<?")) {
      end = "?>";
    } else if (StartsWith(text, "<!--")) {
      end = "-->";
    } else if (StartsWith(text, "<!")) {
      end = ">";
    } else {
      return text;
    }
    const size_t at = text.find(end);
    // The construct does not end within the bytes read, so there is no element to judge: the empty
    // view matches no signature.
    if (at == std::string_view::npos) return std::string_view();
    // With "<?xml?>" the end mark is found at 5 and 7 characters go; the next round drops the
    // blanks that follow.
    text.remove_prefix(at + end.size());
  }
}

const ImageKind kImageKinds[] = {
    {"PNG", {"png"}, [](std::string_view h) { return StartsWith(h, "\x89PNG\r\n\x1A\n"); }},
    {"JPEG", {"jpg", "jpeg", "jpe"}, [](std::string_view h) { return StartsWith(h, "\xFF\xD8\xFF"); }},
    {"GIF", {"gif"}, [](std::string_view h) { return StartsWith(h, "GIF87a") || StartsWith(h, "GIF89a"); }},
    {"BMP", {"bmp"}, [](std::string_view h) { return StartsWith(h, "BM"); }},
    {"TIFF",
     {"tif", "tiff"},
     [](std::string_view h) {
       // The length is given because these signatures contain a zero byte: built from the bare
       // literal, the views would stop at "II*" and "MM".
       return StartsWith(h, std::string_view("II*\0", 4)) || StartsWith(h, std::string_view("MM\0*", 4));
     }},
    {"XPM", {"xpm"}, [](std::string_view h) { return StartsWith(FirstElement(h), "/* XPM */"); }},
    {"SVG",
     {"svg"},
     [](std::string_view h) {
       const std::string_view element = FirstElement(h);
       return StartsWith(element, "<svg") || StartsWith(element, "<svg:svg");
     }},
};

// The bytes read to judge a file: room for an SVG's declaration and
// comments before its first element.
constexpr size_t kImageHeadBytes = 4096;

}  // namespace

bool CheckImageFileKind(const std::string& path, std::string* message) {
  // Returns false so that each failing check can set the message and leave in one statement; a
  // null message is allowed.
  auto refuse = [&](std::string text) {
    if (message != nullptr) *message = std::move(text);
    return false;
  };
  std::error_code error;
  // The error_code form does not throw. A path that cannot be examined counts as no folder here
  // and goes on to the checks below.
  if (std::filesystem::is_directory(path, error))
    return refuse(StrFormat("'%s' is a folder: choose an image file.", path.c_str()));
  const std::string name = GetPathPart(path, 1);
  const size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  // The table holds lower-case extensions, so "LOGO.PNG" is found as "png".
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const ImageKind* kind = nullptr;
  for (const ImageKind& k : kImageKinds) {
    for (const char* e : k.extensions)
      if (extension == e) kind = &k;
  }
  if (kind == nullptr)
    return refuse(StrFormat("'%s' is not an image file the terminal can show (PNG, JPEG, GIF, BMP, TIFF, XPM or SVG).",
                            path.c_str()));
  std::ifstream in(path, std::ios::binary);
  if (!in) return refuse(StrFormat("Unable to read '%s' (%s)", path.c_str(), std::strerror(errno)));
  std::string head(kImageHeadBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than the buffer ends the read early, and gcount tells how much arrived. Cutting
  // the head to that size keeps the zero filling out of the comparison; an empty file leaves an
  // empty head, which no kind matches.
  head.resize(static_cast<size_t>(in.gcount()));
  if (!kind->matches(head))
    return refuse(StrFormat("'%s' is not a %s image: its content is not that of a %s file.", path.c_str(), kind->name,
                            kind->name));
  return true;
}

bool CopyFileIntoMirror(const std::string& source, const std::string& target, std::string* systemError) {
  // The partial file lies in the target's own folder, so the rename does not have to cross file
  // systems.
  const std::string partial = target + ".part";
  bool copied = CopyFileByChunks(partial, source) != FALSE;
  // The error text is fetched right after the failed copy, before a later system call can replace
  // the last error.
  std::string error = copied ? std::string() : GetLastErrorText();
  if (copied) {
    std::error_code renameError;
    std::filesystem::rename(partial, target, renameError);
    if (renameError) {
      copied = false;
      error = renameError.message();
    }
  }
  if (!copied) {
    // The outcome of the cleanup is dropped so that the caller gets the error of the copy or
    // rename itself.
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    if (systemError != nullptr) *systemError = error;
  }
  return copied;
}
