// A test's own surroundings, put back when it ends: a fresh private folder
// below the test temporary folder, removed with everything in it, and
// environment variables (the registry store's HARBIX_REGISTRY_DIR, TEMP,
// TMPDIR, ...) set for the test and restored to what they were.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

// Named (not anonymous) so that helpers of other namespaces may hold them.
namespace test_support {

// The folder below which tests make theirs: TMPDIR when it names an absolute
// folder, else GoogleTest's temporary folder. (Tests change TEMP, which
// std::filesystem::temp_directory_path also reads.)
inline std::string TestTempBase() {
  const char* dir = std::getenv("TMPDIR");
  std::string base = dir != nullptr && *dir == '/' ? dir : ::testing::TempDir();
  if (base.empty() || base.back() != '/') base += '/';
  return base;
}

// Environment variables changed for a scope; each is put back to the value
// (or absence) it had before its first change.
class ScopedEnvironmentVariables {
 public:
  ScopedEnvironmentVariables() = default;
  ScopedEnvironmentVariables(const ScopedEnvironmentVariables&) = delete;
  ScopedEnvironmentVariables& operator=(const ScopedEnvironmentVariables&) = delete;
  ~ScopedEnvironmentVariables() { Restore(); }

  void Set(const std::string& name, const std::string& value) {
    Save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void Unset(const std::string& name) {
    Save(name);
    ::unsetenv(name.c_str());
  }
  // Puts every changed variable back, the last changed first.
  void Restore() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
    saved_.clear();
  }

 private:
  void Save(const std::string& name) {
    for (const auto& entry : saved_) {
      if (entry.first == name) return;
    }
    const char* value = std::getenv(name.c_str());
    saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A fresh folder "<prefix>-XXXXXX" (0700) below TestTempBase() and the
// environment changes of one test. At the end the variables are restored
// first, then the folder is removed.
class ScopedTestEnvironment {
 public:
  explicit ScopedTestEnvironment(const std::string& prefix) {
    std::string pattern = TestTempBase() + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "no temporary folder could be made from " << pattern;
      return;
    }
    root_ = pattern;
  }
  ScopedTestEnvironment(const ScopedTestEnvironment&) = delete;
  ScopedTestEnvironment& operator=(const ScopedTestEnvironment&) = delete;
  ~ScopedTestEnvironment() {
    vars_.Restore();
    if (root_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  bool Made() const { return !root_.empty(); }
  const std::string& Root() const { return root_; }
  std::string At(const std::string& relative) const { return root_ + "/" + relative; }
  // Makes the folder (and its parents) below the root, 0700; its path.
  std::string MakeFolder(const std::string& relative) const {
    const std::string path = At(relative);
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    ::chmod(path.c_str(), 0700);
    return path;
  }

  void SetEnv(const std::string& name, const std::string& value) { vars_.Set(name, value); }
  void UnsetEnv(const std::string& name) { vars_.Unset(name); }

  // The registry store in the folder `relative` ("" for the root itself).
  std::string UseRegistry(const std::string& relative = "registry") {
    const std::string folder = relative.empty() ? root_ : MakeFolder(relative);
    SetEnv("HARBIX_REGISTRY_DIR", folder);
    return folder;
  }
  // TEMP names the folder `relative`, made private; with `alsoTmpdir`,
  // TMPDIR too.
  std::string UseTemp(const std::string& relative = "temp", bool alsoTmpdir = false) {
    const std::string folder = MakeFolder(relative);
    SetEnv("TEMP", folder);
    if (alsoTmpdir) SetEnv("TMPDIR", folder);
    return folder;
  }

 private:
  std::string root_;
  ScopedEnvironmentVariables vars_;
};

}  // namespace test_support

using test_support::ScopedEnvironmentVariables;
using test_support::ScopedTestEnvironment;
using test_support::TestTempBase;
