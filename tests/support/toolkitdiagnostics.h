// The toolkit's complaints on standard error ("Gtk-WARNING **: ...",
// "Gtk-CRITICAL **: ...", the same from GLib and GDK): a control placed
// with a negative size, an allocation asked of a widget not yet laid out.
// A window test catches them from its own process by sending standard
// error to a file for a while.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

// The lines of `text` that are the toolkit's warnings or criticals.
inline std::vector<std::string> ToolkitDiagnosticLines(const std::string& text) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line))
    if (line.find("-WARNING **") != std::string::npos || line.find("-CRITICAL **") != std::string::npos)
      found.push_back(line);
  return found;
}

// Standard error goes to `path` from construction until Stop() (or the
// end of the object); what was written there stays in the file.
class StandardErrorToFile {
 public:
  explicit StandardErrorToFile(const std::string& path) : m_path(path) {
    std::fflush(stderr);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) return;
    m_saved = dup(STDERR_FILENO);
    if (m_saved >= 0) dup2(file, STDERR_FILENO);
    close(file);
  }
  ~StandardErrorToFile() { Stop(); }
  StandardErrorToFile(const StandardErrorToFile&) = delete;
  StandardErrorToFile& operator=(const StandardErrorToFile&) = delete;

  // Gives standard error back and returns what went to the file.
  std::string Stop() {
    if (m_saved >= 0) {
      std::fflush(stderr);
      dup2(m_saved, STDERR_FILENO);
      close(m_saved);
      m_saved = -1;
    }
    std::ifstream in(m_path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string m_path;
  int m_saved = -1;
};

}  // namespace test_support
