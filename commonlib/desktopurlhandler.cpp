/*
 * Registers a program as the user's handler of a URL scheme and takes that registration back, by
 * writing a desktop entry and running xdg-mime. Installing finds the earlier default, in an entry
 * already there or through xdg-mime, stores it as an extra key in the new entry and then makes
 * that entry the default. Removing reads the key, strips the entry's name from mimeapps.list,
 * deletes the entry and hands the scheme back to the stored default. Both derive the file name
 * from program path and scheme, so removal needs the same two values as installation.
 */
#include "commonlib/desktopurlhandler.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "commonlib/base/errortext.h"
#include "commonlib/base/paths.h"
#include "commonlib/environment.h"
#include "commonlib/process.h"
#include "platform/replacefile.h"
#include "platform/winerror.h"

namespace {

// Installation writes this key and both installation and removal search for it, so another
// spelling would lose the defaults recorded in entries already on disk.
constexpr const char kPreviousKey[] = "X-Harbix-Previous-Default=";

// Runs the program with its standard output into `output`; FALSE when it
// could not be started or did not end with 0.
bool RunForOutput(const std::vector<std::string>& args, std::string& output, std::string& errorText) {
  int pipeFds[2];
  // Close-on-exec keeps both pipe ends out of the started program; the copy that dup2 makes as its
  // standard output lacks the flag and so survives the exec.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    errorText = std::string("unable to create a pipe (") + std::strerror(errno) + ")";
    return false;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    errorText = std::string("unable to start '") + args[0] + "' (" + std::strerror(errno) + ")";
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return false;
  }
  if (pid == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    const int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      ::dup2(devnull, STDIN_FILENO);
      ::dup2(devnull, STDERR_FILENO);
    }
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  char block[4096];
  // End of file comes only when no write end is open any more, which is why the parent has given
  // up its own. Reading before waitpid also keeps a child with much output from blocking on a full
  // pipe.
  for (;;) {
    const ssize_t got = ::read(pipeFds[0], block, sizeof block);
    if (got > 0) {
      output.append(block, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The child ends with 127 when execvp returns, that is, when the program could not be started.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    errorText = "unable to run '" + args[0] + "' (install the Debian package xdg-utils)";
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string joined;
    for (const auto& arg : args) joined += (joined.empty() ? "" : " ") + arg;
    // A program ended by a signal is reported as 128 plus the signal's number, so signal 9 gives
    // 137.
    errorText = "'" + joined + "' failed (exit code " +
                std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) + ")";
    return false;
  }
  return true;
}

// A file that cannot be opened reads as empty text, so a missing entry looks to the callers like
// one without a recorded default.
std::string ReadText(const std::string& path) {
  std::string text;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return text;
  char block[4096];
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
  std::fclose(file);
  return text;
}

std::string MimeAppsListPath() { return MakePath(GetSpecialFolderPath(CSIDL_APPDATA), "mimeapps.list"); }

// One argument of an "Exec" value: quoted, with the characters the quoting
// reserves escaped, then the backslashes of the string escaped again, and
// '%' doubled so that it is no field code.
std::string QuoteExecArgument(const std::string& argument) {
  // The argument a$b first becomes "a\$b" and then "a\\$b"; a single backslash ends up as four,
  // and 5% becomes "5%%".
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  // This pass has to run over the finished quoting, since it must double the backslashes added
  // there too.
  for (char c : quoted) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '%') {
      escaped += "%%";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// Takes `desktopFile` out of the scheme's lines of the user's mimeapps.list;
// a line left without a handler goes, and the file goes when no entry is
// left in it.
bool ForgetAssociation(const std::string& mimeType, const std::string& desktopFile, std::string& errorText) {
  const std::string path = MimeAppsListPath();
  if (!FileExists(path)) return true;
  const std::string text = ReadText(path);
  std::istringstream in(text);
  std::string line, out;
  bool changed = false;
  // Plain section headers and blank lines set neither flag; a comment without '=' sets anyOther,
  // so that a file holding one is kept.
  bool anyEntry = false;
  bool anyOther = false;
  const std::string prefix = mimeType + "=";
  while (std::getline(in, line)) {
    // The section is not looked at, so the name goes from the scheme's lines under every heading.
    if (line.compare(0, prefix.size(), prefix) == 0) {
      std::string kept;
      std::stringstream items(line.substr(prefix.size()));
      std::string item;
      while (std::getline(items, item, ';')) {
        if (item.empty()) continue;
        if (item == desktopFile) {
          changed = true;
          continue;
        }
        kept += item + ";";
      }
      if (kept.empty()) continue;
      line = prefix + kept;
    }
    if (line.find('=') != std::string::npos) anyEntry = true;
    if (!line.empty() && line[0] != '[' && line.find('=') == std::string::npos) anyOther = true;
    out += line + "\n";
  }
  if (!changed) return true;
  if (!anyEntry && !anyOther) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      errorText = "unable to remove '" + path + "' (" + std::strerror(errno) + ")";
      return false;
    }
    return true;
  }
  if (!ReplaceFileContent(path, out.data(), out.size(), 0600)) {
    errorText = "unable to write '" + path + "' (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

}  // namespace

// Install, query and remove check this first, because the scheme becomes part of a MIME type, and
// for the first and last also of a file name. The accepted characters include no slash, semicolon
// or line break. web+x passes, while 1x and the empty text do not.
bool IsValidUrlScheme(const std::string& scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string DesktopApplicationsFolder() { return MakePath(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA), "applications"); }

std::string DesktopUrlHandlerFileName(const std::string& programPath, const std::string& scheme) {
  std::string program = GetPathPart(programPath, PATHPART_NAME);
  // A program name of "my tool" with the scheme abc gives my_tool-abc-handler.desktop.
  for (char& c : program) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
  }
  if (program.empty()) program = "program";
  return program + "-" + scheme + "-handler.desktop";
}

std::string DesktopUrlHandlerExec(const std::string& programPath, const std::string& arguments) {
  std::string exec = QuoteExecArgument(programPath);
  // The x takes the place of the program name that starts a command line, so the real arguments
  // begin at index 1 and empty `arguments` add nothing.
  std::vector<std::string> words = SplitCommandLine("x " + arguments);
  for (size_t i = 1; i < words.size(); ++i) exec += " " + QuoteExecArgument(words[i]);
  return exec + " -@:%u";
}

BOOL QueryDesktopUrlHandler(const std::string& scheme, std::string& desktopFile, std::string& errorText) {
  desktopFile.clear();
  if (!IsValidUrlScheme(scheme)) {
    errorText = "'" + scheme + "' is no valid URL scheme";
    return FALSE;
  }
  std::string output;
  if (!RunForOutput({"xdg-mime", "query", "default", "x-scheme-handler/" + scheme}, output, errorText)) return FALSE;
  // Only the first line counts. Empty output has no line end, so `end` is npos and the result is
  // the empty text.
  const size_t end = output.find_first_of("\r\n");
  desktopFile = output.substr(0, end);
  return TRUE;
}

BOOL InstallDesktopUrlHandler(const std::string& scheme, const std::string& programPath, const std::string& arguments,
                              std::string& errorText) {
  if (!IsValidUrlScheme(scheme)) {
    errorText = "'" + scheme + "' is no valid URL scheme";
    return FALSE;
  }
  if (HasLineBreak(programPath) || HasLineBreak(arguments)) {
    errorText = "a program path or argument holding a line break cannot go into a desktop entry";
    return FALSE;
  }
  const std::string fileName = DesktopUrlHandlerFileName(programPath, scheme);
  const std::string folder = DesktopApplicationsFolder();
  const std::string path = MakePath(folder, fileName);
  std::string previous;
  // The default that was there before our first installation stays recorded.
  const std::string existing = ReadText(path);
  const size_t recorded = existing.find(kPreviousKey);
  if (recorded != std::string::npos) {
    const size_t from = recorded + std::strlen(kPreviousKey);
    previous = existing.substr(from, existing.find('\n', from) - from);
  } else if (!QueryDesktopUrlHandler(scheme, previous, errorText)) {
    return FALSE;
  }
  // Recording our own entry as the predecessor would make removal hand the scheme to the file it
  // has just deleted.
  if (previous == fileName) previous.clear();

  if (!CreateDirectoryTree(folder, &errorText)) return FALSE;
  std::string entry = "[Desktop Entry]\nType=Application\nName=URL:" + scheme +
                      " Protocol\nExec=" + DesktopUrlHandlerExec(programPath, arguments) +
                      "\nNoDisplay=true\nTerminal=false\nMimeType=" + "x-scheme-handler/" + scheme + ";\n";
  if (!previous.empty() && !HasLineBreak(previous)) entry += kPreviousKey + previous + "\n";
  if (!ReplaceFileContent(path, entry.data(), entry.size(), 0600)) {
    errorText = "unable to write '" + path + "' (" + std::strerror(errno) + ")";
    return FALSE;
  }
  std::string output;
  // The entry has to be on disk by now, since the default refers to it by file name.
  if (!RunForOutput({"xdg-mime", "default", fileName, "x-scheme-handler/" + scheme}, output, errorText)) {
    ::unlink(path.c_str());
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDesktopUrlHandler(const std::string& scheme, const std::string& programPath, std::string& errorText) {
  if (!IsValidUrlScheme(scheme)) {
    errorText = "'" + scheme + "' is no valid URL scheme";
    return FALSE;
  }
  const std::string fileName = DesktopUrlHandlerFileName(programPath, scheme);
  const std::string path = MakePath(DesktopApplicationsFolder(), fileName);
  const std::string existing = ReadText(path);
  std::string previous;
  const size_t recorded = existing.find(kPreviousKey);
  if (recorded != std::string::npos) {
    const size_t from = recorded + std::strlen(kPreviousKey);
    previous = existing.substr(from, existing.find('\n', from) - from);
  }
  // The association goes first: if that fails, the entry and its recorded default are still there
  // for another try.
  if (!ForgetAssociation("x-scheme-handler/" + scheme, fileName, errorText)) return FALSE;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    errorText = "unable to remove '" + path + "' (" + std::strerror(errno) + ")";
    return FALSE;
  }
  if (!previous.empty()) {
    std::string output;
    if (!RunForOutput({"xdg-mime", "default", previous, "x-scheme-handler/" + scheme}, output, errorText)) return FALSE;
  }
  return TRUE;
}
