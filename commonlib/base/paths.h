// Building and splitting file paths, folder trees, file tests and copies, and
// the program's own file, folder and date.
//
// Local paths use '/'; the helpers that split a path also accept '\\' (values
// written by older Windows installations) and always write '/'. The error
// texts end with the last-error text (commonlib/base/errortext.h).
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

// Parts of GetPathPart.
enum PathPart : int {
  PATHPART_FOLDER = 0,     // text before the last separator ("/" for a file in the root)
  PATHPART_FILENAME = 1,   // name with extension
  PATHPART_EXTENSION = 2,  // extension without its dot
  PATHPART_NAME = 3,       // name without extension (a leading dot is kept)
};

// The path with every '\\' written as '/'.
std::string ToLocalPath(std::string_view path);

// Joins folder, name and extension. An empty name with no extension gives the
// folder as it is; a separator is put after a folder that is not empty and
// does not end with one; the extension, when given and not empty, after a
// dot.
std::string MakePath(std::string_view folder, std::string_view name, const char* extension = nullptr);
// One part of a path (PathPart); any other number gives the empty text.
std::string GetPathPart(std::string_view path, int part);
// "d/f.txt" with "old" gives "d/f.old.txt".
std::string InsertFileNameSuffix(std::string_view path, std::string_view suffix);

// Creates the folder and those above it, except the first component of the
// path. TRUE when the folder exists at the end; otherwise "unable to create
// directory '<folder>' (<last error>)".
BOOL CreateDirectoryTree(const std::string& path, std::string* errorText = nullptr);
// Deletes every file of the folder; sub-folders stay.
BOOL DeleteFolderFiles(const std::string& folder, std::string* errorText = nullptr);
// Deletes the folder with everything in it. A symbolic link inside is removed
// itself, never followed.
BOOL RemoveDirectoryTree(const std::string& folder, std::string* errorText = nullptr);
// Copies in blocks of 4096 bytes; the destination is created or truncated.
// FALSE (and the last error) when an open, a read or a write fails.
BOOL CopyFileByChunks(const std::string& destination, const std::string& source);

BOOL DirectoryExists(const std::string& path);
// TRUE for an existing entry that is not a folder.
BOOL FileExists(const std::string& path);
// Low 32 bits of the size; FALSE and 0 when not found.
BOOL GetFileSizeByName(const std::string& path, int* size);
// Last-write time in local time; FALSE and an all-zero time when not found.
BOOL GetFileLastWriteTime(const std::string& path, SYSTEMTIME* time);
// With `time` (UTC) sets the last-write time; without, the access and write
// times become now. Texts: "Open: %s", "GetFileTime: %s", "SetFileTime: %s".
BOOL TouchFile(const std::string& path, std::string* errorText, const SYSTEMTIME* time = nullptr);

// Full file name of the program (nullptr) or of the shared object that holds
// the given address; empty, with the last error set, when it cannot be had.
std::string GetModulePath(HMODULE module = nullptr);
std::string GetModuleFolder(HMODULE module = nullptr);
// The program's file name without folder and without extension.
std::string GetExeFileName();
// "YYYY/MM/DD" (with " hh:mm:ss" when `withTime`) of the module file's
// last-write time in local time; "!GetModuleFileName <last error>" or
// "!FindFirstFile" on failure.
std::string GetModuleFileDate(HMODULE module, BOOL withTime);
std::string GetCurrentDir();
// The temporary folder with its closing '/': $TEMP, else the private folder
// ${XDG_CACHE_HOME:-~/.cache}/harbix/temp (created 0700, owned by the user,
// not a symbolic link). Empty, with the last error set, when that folder
// cannot be made or is not safe.
std::string GetTempDir();
// A file name in the temporary folder: the first three characters of the
// prefix, the number 1 and ".tmp". The file is not created.
std::string GetTempFilePath(std::string_view prefix);
