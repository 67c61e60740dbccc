// Running a piece of a test as another user: the user and group 65534
// ("nobody"), which every Debian system has. Only root can switch.
//
// That user reaches only folders whose every parent lets others in: never a
// clone or build tree inside a private (0700) folder. A test that runs a
// program or reads a folder as that user puts them into a folder from
// MakeOtherUserFolder, and copies a program there with CopyProgramTo.
#pragma once

#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr uid_t kOtherUserId = 65534;
constexpr gid_t kOtherGroupId = 65534;

// Gives up every right of root for the rest of this (forked) process: no
// supplementary groups (root's group 0 would stay otherwise), then the group
// and the user 65534. False when it cannot (not root).
inline bool BecomeOtherUser() {
  return setgroups(0, nullptr) == 0 && setresgid(kOtherGroupId, kOtherGroupId, kOtherGroupId) == 0 &&
         setresuid(kOtherUserId, kOtherUserId, kOtherUserId) == 0;
}

// Whether the user 65534 may enter `folder`: it and every folder above it
// let that user search them.
inline bool OtherUserCanEnter(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(folder, ec);
  if (ec) return false;
  for (;;) {
    struct stat st;
    if (stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    const bool enters = st.st_uid == kOtherUserId    ? (st.st_mode & S_IXUSR) != 0
                        : st.st_gid == kOtherGroupId ? (st.st_mode & S_IXGRP) != 0
                                                     : (st.st_mode & S_IXOTH) != 0;
    if (!enters) return false;
    if (p == p.root_path()) return true;
    p = p.parent_path();
  }
}

// A fresh folder "<prefix>-XXXXXX" (mode 0755) that the user 65534 can
// enter: below the test temporary folder when that user reaches it, else
// below /tmp. When neither can be used the folder is made below the
// temporary folder all the same, and `why` (when given) says why that user
// cannot reach it; else `why` is emptied. Empty on failure to make it.
inline std::string MakeOtherUserFolder(const std::string& prefix, std::string* why = nullptr) {
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  std::vector<std::filesystem::path> bases;
  if (!ec) bases.push_back(temp);
  bases.emplace_back("/tmp");
  std::filesystem::path chosen;
  for (const auto& base : bases) {
    if (OtherUserCanEnter(base)) {
      chosen = base;
      break;
    }
  }
  if (why) {
    why->clear();
    if (chosen.empty())
      *why = "the user 65534 cannot enter the temporary folder " + bases.front().string() + " nor /tmp";
  }
  if (chosen.empty()) chosen = bases.front();
  std::string pattern = (chosen / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return {};
  chmod(pattern.c_str(), 0755);
  return pattern;
}

// Copies the program at `from` into `folder` (mode 0755) under its own
// name; the copy's path, or empty on failure.
inline std::string CopyProgramTo(const std::string& from, const std::string& folder) {
  const std::filesystem::path to = std::filesystem::path(folder) / std::filesystem::path(from).filename();
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec || chmod(to.c_str(), 0755) != 0) return {};
  return to.string();
}

}  // namespace
