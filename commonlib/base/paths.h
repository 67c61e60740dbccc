// Building and splitting file paths, folder trees, file tests and copies, and
// the program's own file, folder and date.
//
// Local paths use '/'; the helpers that split a path also accept '\\' (values
// written by older Windows installations) and always write '/'. The error
// texts end with the last-error text (commonlib/base/errortext.h).
#pragma once

#include <cstdint>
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
// The size in bytes, whole (files of 2 GiB and more too); FALSE and 0 when
// not found.
BOOL GetFileSizeByName(const std::string& path, std::int64_t* size);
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
// Why a folder is not private to the user (CheckPrivateFolder).
enum PrivateFolderFault : int {
  PRIVATE_FOLDER_OK = 0,
  PRIVATE_FOLDER_MISSING,         // not there, and not to be created
  PRIVATE_FOLDER_CREATE_FAILED,   // it or a folder above it could not be made
  PRIVATE_FOLDER_UNREADABLE,      // its entry could not be read
  PRIVATE_FOLDER_LINK,            // a symbolic link stands in its place
  PRIVATE_FOLDER_NOT_FOLDER,      // a file or another kind of entry
  PRIVATE_FOLDER_OTHER_OWNER,     // it belongs to another user
  PRIVATE_FOLDER_NOT_RESTRICTED,  // the rights of group and others could not be taken away
};

struct PrivateFolderState {
  PrivateFolderFault fault = PRIVATE_FOLDER_OK;
  int error = 0;       // errno of the failed call
  unsigned owner = 0;  // the owner found (PRIVATE_FOLDER_OTHER_OWNER)
  std::string path;    // the folder the fault is about (a parent that could not be made)
};

// Makes sure `folder` is private to the user: with `create`, made 0700 when
// missing (missing folders above it 0700 too); then it must be a real folder
// (not a symbolic link) owned by the user, and the rights of group and
// others are taken away. Nothing is ever made or changed through a link.
PrivateFolderState CheckPrivateFolder(const std::string& folder, BOOL create);
// The same, creating the folder, with the error texts
//   "unable to create directory '<folder>' (<last error>)",
//   "unable to read <what> '<folder>' (<last error>)",
//   "The <what> '<folder>' is a symbolic link: refused" (or "is not a folder"),
//   "The <what> '<folder>' belongs to another user (uid <n>): refused",
//   "unable to make <what> '<folder>' private (<last error>)"
// and the last error set (5 for a link, a file or another user's folder).
BOOL EnsurePrivateFolder(const std::string& folder, std::string* errorText, const char* what = "folder");

// The temporary folder with its closing '/': $TEMP, else the private folder
// ${XDG_CACHE_HOME:-~/.cache}/harbix/temp (created 0700, owned by the user,
// not a symbolic link). Empty, with the last error set, when that folder
// cannot be made or is not safe.
std::string GetTempDir();
// A file name in the temporary folder: the first three characters of the
// prefix, the number 1 and ".tmp". The file is not created.
std::string GetTempFilePath(std::string_view prefix);
