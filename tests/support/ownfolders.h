// Whether the tests of a program keep to their own folders: the program runs
// again in a child process, with an empty HOME of its own and no settings
// store, TEMP or XDG folder named, and whatever the run leaves in that HOME
// (a settings store in ~/.config/harbix, a work folder in ~/.cache) is what a
// test wrote outside its folders.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

struct HomeRun {
  int status = -1;                 // the child's exit status (-1: it did not end normally)
  std::vector<std::string> files;  // left in the HOME, relative to it
};

// Runs the tests of this program that `filter` selects (a GoogleTest filter)
// with the empty folder `home` as HOME.
inline HomeRun RunWithEmptyHome(const std::string& filter, const std::string& home) {
  HomeRun run;
  char program[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
  if (n <= 0) return run;
  program[n] = '\0';
  std::filesystem::create_directories(home);
  const std::string filterArgument = "--gtest_filter=" + filter;
  const pid_t pid = fork();
  if (pid == 0) {
    for (const char* name :
         {"HARBIX_REGISTRY_DIR", "TEMP", "TMP", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "GTEST_OUTPUT"})
      unsetenv(name);
    setenv("HOME", home.c_str(), 1);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) {
      dup2(quiet, 1);
      dup2(quiet, 2);
    }
    execl(program, program, filterArgument.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home, ec))
    run.files.push_back(std::filesystem::relative(entry.path(), home, ec).string());
  return run;
}

}  // namespace test_support
