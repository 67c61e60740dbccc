#include "console/ui/rules/mirrorimage.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "commonlib/base/errortext.h"
#include "commonlib/base/paths.h"
#include "console/model/shellquote.h"
#include "commonlib/labeltext.h"
#include "console/ui/labels/labeltable.h"

bool SplitImageFileName(const std::string& chosenPath, bool isLinux, std::string* name, std::string* extension) {
  *name = GetPathPart(chosenPath, 1);
  const size_t dot = name->rfind('.');
  *extension = dot == std::string::npos ? std::string() : name->substr(dot + 1);
  bool extensionOk = !extension->empty() && extension->size() <= 5;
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
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

bool CopyFileIntoMirror(const std::string& source, const std::string& target, std::string* systemError) {
  const std::string partial = target + ".part";
  bool copied = CopyFileByChunks(partial, source) != FALSE;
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
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    if (systemError != nullptr) *systemError = error;
  }
  return copied;
}
