/*
 * Copies the plain files of one folder that match a pattern into another, walking the matches with
 * one FileFind and carrying on past a failed copy, so that the result tells whether all of them
 * went through.
 */
#include "commonlib/folderfiles.h"

#include "commonlib/base/errortext.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "platform/winfile.h"

namespace {

void SetError(std::string* errorText, std::string text) {
  if (errorText) *errorText = std::move(text);
}

}  // namespace

BOOL CopyFolderFiles(const std::string& destinationFolder, const std::string& sourceFolder, const std::string& pattern,
                     std::string* errorText, std::vector<std::string>* names) {
  if (names) names->clear();
  std::string search = MakePath(sourceFolder, pattern);
  FileFind find;
  WIN32_FIND_DATA data;
  if (!find.First(search, &data)) {
    SetError(errorText, StrFormat("Unable to open '%s' (%s)", search.c_str(), GetLastErrorText()));
    return FALSE;
  }
  BOOL allCopied = TRUE;
  do {
    // In a do-while loop, continue goes to the find.Next test, so a skipped folder still moves the
    // search on.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string source = MakePath(sourceFolder, data.cFileName);
    std::string destination = MakePath(destinationFolder, data.cFileName);
    if (!CopyFile(source, destination, FALSE)) {
      // Appended, so text already in the caller's string stays in front of the messages.
      if (errorText)
        *errorText +=
            StrFormat("Unable to copy '%s' to '%s' (%s)\n", source.c_str(), destination.c_str(), GetLastErrorText());
      allCopied = FALSE;
    }
    if (names) names->push_back(data.cFileName);
  } while (find.Next(&data));
  find.Close();
  return allCopied;
}
