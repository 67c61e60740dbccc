// Checks that a file the console wrote is private: the file 0600 in a
// folder 0700 (neither followed through a link). Call it under
// ASSERT_NO_FATAL_FAILURE: a path that cannot be read ends the test.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

inline void ExpectPrivateFileInPrivateFolder(const std::string& path) {
  struct stat file {
  }, folder{};
  ASSERT_EQ(lstat(path.c_str(), &file), 0) << path;
  ASSERT_EQ(lstat(std::filesystem::path(path).parent_path().c_str(), &folder), 0) << path;
  EXPECT_EQ(file.st_mode & 0777, 0600u) << path;
  EXPECT_EQ(folder.st_mode & 0777, 0700u) << path;
}
