/*
 * Turns what the main window's commands ask for into files, argument vectors and started programs.
 * A value is checked and built into text or an argument vector first, and a launcher then starts
 * it, so the builders can be used without running anything. For an SSH link, FindSshLinkHandler
 * supplies an Exec value, which BuildSshHandlerCommand joins with the link from BuildSshLink. Two
 * ways of running a program exist: LaunchProgram starts one and leaves it running, while the local
 * RunForOutput collects the answer of a short query. The functions keep no changing state between
 * calls, and a null errorText means that the caller does not want the reason.
 */
#include "console/app/commandhelpers.h"

#include <arpa/inet.h>
#include <wx/defs.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "commonlib/process.h"
#include "commonlib/workdir.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configtree.h"
#include "console/operations/hookscript.h"
#include "console/operations/privatefile.h"
#include "console/ui/labels/labeltable.h"
#include "logging/fileappender.h"
#include "logging/logfactory.h"
#include "platform/winerror.h"

// RunForOutput hands this to its child, which so sees the console's own PATH, HOME and XDG
// settings.
extern char** environ;

namespace {

bool HasLineEnd(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// Walks the name label by label. "a.b" gives "a" (start 0, dot 1), then "b" (start 2, dot set to
// the size 3), and ends there. An empty label fails, so "a..b" and a lone "." are refused.
bool IsHostNameText(std::string name) {
  // A closing dot (a fully qualified name) is allowed.
  if (name.size() > 1 && name.back() == '.') name.pop_back();
  // The length is measured after the closing dot is gone, so 253 characters plus that dot still
  // pass.
  if (name.empty() || name.size() > 253) return false;
  size_t start = 0;
  for (;;) {
    size_t dot = name.find('.', start);
    if (dot == std::string::npos) dot = name.size();
    const std::string label = name.substr(start, dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    // The cast matters: isalnum is undefined for a negative char, which a byte above 0x7F can be.
    for (char c : label)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    if (dot == name.size()) return true;
    start = dot + 1;
  }
}

// Writes a new private file beside `path` and renames it over `path`: a
// link at `path` is replaced, never followed; a failed write leaves the old
// file.
bool ReplacePrivateFile(const std::string& path, const std::string& text, std::string& error) {
  std::string temporary = path + ".XXXXXX";
  // mkostemp overwrites the six X's in place, so it needs a writable, zero-ended copy. The file
  // lies in the folder of `path` because rename works only within one file system.
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  temporary.assign(name.data());
  // The mode is set before the first byte is written, so the text is never in the file under a
  // wider one.
  bool ok = fchmod(fd, 0600) == 0;
  size_t done = 0;
  // write may take only part of the text or be interrupted by a signal; `done` marks where the
  // next call goes on.
  while (ok && done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  // The text is taken before close can change errno. EIO stands in when a write ended without an
  // error number.
  if (!ok) error = std::strerror(errno ? errno : EIO);
  // close can report a write error that was delayed until then. It counts as a failure, but does
  // not replace an earlier error text.
  if (close(fd) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
    ok = false;
  }
  // After a failure the temporary file is removed; `path` itself has not been touched, since
  // rename is the last step that can fail.
  if (!ok) unlink(temporary.c_str());
  return ok;
}

// A program of that name is on PATH (or the path names an executable).
bool ProgramExists(const std::string& program) {
  // A name with a '/' is not searched on PATH, which is also how posix_spawnp treats it.
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string list = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The `<=` lets an empty last entry count: for "/bin:" the second round has start 5, equal to
  // the size, and yields the current folder, as an empty PATH entry does.
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string folder = end > start ? list.substr(start, end - start) : ".";
    if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Runs a short program to its end and keeps what it printed (at most 64 KiB),
// waiting at most `limit`; false with the error text when it could not
// start, did not end in time (it is killed) or ended with a non-zero code
// and printed nothing. What it wrote on its standard error goes with that
// text.
bool RunForOutput(const std::vector<std::string>& argv, std::string& output, std::string* errorText,
                  std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  output.clear();
  int pipeEnds[2];
  // With O_CLOEXEC neither end leaks into another program started meanwhile; the copy that dup2
  // makes on descriptor 1 does stay open in the child.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    if (errorText) *errorText = std::strerror(errno);
    return false;
  }
  CToolMessages messages;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, messages.Descriptor(), 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // This has to come after the dup2 actions: the actions run in the order added, and closing first
  // would take away the descriptors that they copy.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // the console's own descriptors stay here
  std::vector<char*> args;
  // The pointers refer to the strings in `argv`, which outlive the spawn call; the cast is there
  // because the interface takes char* without const.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end, or read would never see the end of the output after the
  // child has closed its own.
  close(pipeEnds[1]);
  // posix_spawnp returns the error number itself and does not report it through errno.
  if (started != 0) {
    close(pipeEnds[0]);
    if (errorText) *errorText = StrFormat("Unable to start '%s' (%s)", argv[0].c_str(), std::strerror(started));
    return false;
  }
  // A fixed end time, so output in small pieces does not extend the wait: with a limit of 10 s and
  // data after 3 s, the next poll gets at most 7 s.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool timedOut = false;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd ready{pipeEnds[0], POLLIN, 0};
    const int n = poll(&ready, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    // Zero means that the time ran out; a negative value is a poll error, which ends the reading
    // without counting as a timeout.
    if (n <= 0) {
      timedOut = n == 0;
      break;
    }
    char buffer[4096];
    const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // Zero bytes is the end of the output, the normal way out of the loop.
    if (got <= 0) break;
    // Once the cap is reached the rest is still read and dropped; otherwise the child would block
    // on a full pipe and never end.
    if (output.size() < 65536) output.append(buffer, static_cast<size_t>(got));
  }
  close(pipeEnds[0]);
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  // The child is collected after a kill too, so that no zombie is left behind.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) {
    if (errorText) *errorText = StrFormat("'%s' did not answer in time", argv[0].c_str());
    return false;
  }
  // Printed output outweighs a bad ending: a child that failed but wrote something still gives
  // true. The messages are read here, after waitpid, when the child can add nothing more.
  if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0) && output.empty()) {
    if (errorText) *errorText = WithToolMessages(StrFormat("'%s' failed", argv[0].c_str()), messages.Text());
    return false;
  }
  return true;
}

// A desktop file name as xdg-mime gives it: a bare name ending in
// ".desktop", of printable characters without '/'.
bool IsDesktopFileName(const std::string& name) {
  // The name is appended to a folder path later, so this check and the one for '/' keep it inside
  // that folder. A size of 8 would be the bare ".desktop".
  if (name.size() <= 8 || name.size() > 255 || name.front() == '.' || name.front() == '-') return false;
  if (name.compare(name.size() - 8, 8, ".desktop") != 0) return false;
  for (char c : name)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

// The folders searched for a desktop file, the user's first.
std::vector<std::string> ApplicationFolders() {
  std::vector<std::string> folders;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // Relative values are ignored. HOME is used only when XDG_DATA_HOME is unset, empty or relative,
  // so at most one user folder is listed.
  if (dataHome != nullptr && *dataHome == '/')
    folders.push_back(std::string(dataHome) + "/applications");
  else if (home != nullptr && *home == '/')
    folders.push_back(std::string(home) + "/.local/share/applications");
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  const std::string list = dataDirs != nullptr && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string folder = list.substr(start, end - start);
    if (!folder.empty() && folder.front() == '/') folders.push_back(folder + "/applications");
    start = end + 1;
  }
  return folders;
}

// strchr also finds the closing zero of `set`, so '\0' has to be ruled out first.
bool IsOneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// The string escapes of a desktop entry value (\s \n \t \r \\).
std::string UnescapeDesktopValue(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    switch (next) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      // An unknown escape keeps its backslash, so \" reaches the second pass unchanged. A
      // backslash at the very end is kept as well.
      default:
        out += '\\';
        out += next;
        break;
    }
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Addresses and programs

bool IsHostAddressText(const std::string& text) {
  if (text.empty() || text.front() == '-') return false;
  // Sixteen bytes hold the larger of the two results, an IPv6 address; only the return value is
  // used.
  unsigned char buffer[16];
  if (inet_pton(AF_INET, text.c_str(), buffer) == 1) return true;
  if (inet_pton(AF_INET6, text.c_str(), buffer) == 1) return true;
  // Four dotted numbers that inet_pton refused are a bad address, not a
  // name.
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; }))
    return false;
  return IsHostNameText(text);
}

// The whole name is compared, so a program given as a path, such as "/usr/bin/ping", has no entry
// and gives an empty string.
std::string PackageOfProgram(const std::string& program) {
  static const std::pair<const char*, const char*> kPackages[] = {
      {"xfreerdp", "freerdp2-x11"}, {"x-terminal-emulator", "xterm"},
      {"xdg-open", "xdg-utils"},    {"ping", "iputils-ping"},
      {"tail", "coreutils"},        {"putty", "putty"},
      {"xdg-mime", "xdg-utils"},
  };
  for (const auto& [name, package] : kPackages)
    if (program == name) return package;
  return {};
}

bool FindProgram(const std::string& program, std::string* errorText) {
  if (ProgramExists(program)) return true;
  if (errorText)
    *errorText = StrFormat("The program '%s' is missing (Debian package '%s')", program.c_str(),
                           PackageOfProgram(program).c_str());
  return false;
}

bool LaunchProgram(const std::vector<std::string>& argv, std::string* errorText) {
  if (argv.empty() || argv[0].empty()) {
    if (errorText) *errorText = "no program to start";
    return false;
  }
  // Looking first lets a missing program be reported with its package instead of a bare system
  // error.
  if (!FindProgram(argv[0], errorText)) return false;
  if (!RunProgram(argv, nullptr, FALSE, nullptr)) {
    // The code is read at once, since a later call could replace it. When the system has no text
    // for it, the number is shown instead.
    const DWORD code = GetLastError();
    const char* text = GetSystemMessageText(code);
    if (errorText)
      *errorText = StrFormat("Unable to start '%s' (%s)", argv[0].c_str(), text ? text : std::to_string(code).c_str());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Templates

BOOL CheckTemplateNamespaces(const CConfigTreeItem& /*tree*/, std::string& /*errorText*/) { return TRUE; }

// ---------------------------------------------------------------------------
// Remote desktop

void ComputeRdpDesktopSize(const CRdpGeometry& g, int& width, int& height) {
  // The product is formed before the division to keep integer precision. A work width of 1920
  // gives 1632, capped to 1600; less a frame of 16 that is 1584. A work height of 1040 gives 884,
  // less 39 is 845. The frame comes off after the cap, so the cap holds for the whole window.
  width = std::min(g.workWidth * 85 / 100, 1600) - g.frameWidth;
  height = std::min(g.workHeight * 85 / 100, 1200) - g.frameHeight;
}

bool BuildRdpFileText(const std::string& address, const std::string& alternateShell, const std::string& workingFolder,
                      const CRdpGeometry& g, std::string& text, std::string* errorText) {
  text.clear();
  if (!IsHostAddressText(address)) {
    if (errorText) *errorText = StrFormat("invalid address '%s'", address.c_str());
    return false;
  }
  // Each setting is one line, so a line end inside a value would start a further setting.
  if (HasLineEnd(alternateShell) || HasLineEnd(workingFolder)) {
    if (errorText) *errorText = "the alternate shell and its folder must be one line each";
    return false;
  }
  int width = 0, height = 0;
  ComputeRdpDesktopSize(g, width, height);
  auto line = [&](const std::string& l) { text += l + "\r\n"; };
  line("screen mode id:i:1");
  line(StrFormat("desktopwidth:i:%d", width));
  line(StrFormat("desktopheight:i:%d", height));
  line("session bpp:i:24");
  // Centres the window, frame included, in the work area. With width 1584, height 845 and frames
  // of 16 and 39 in 1920 x 1040, the left edge is (1920 - 1584 - 16) / 2 = 160 and the top (1040 -
  // 845 - 39) / 2 = 78. The last two numbers are the size of the screen, not of the window.
  line(StrFormat("winposstr:s:0,1,%d,%d,%d,%d", (g.workWidth - width - g.frameWidth) / 2,
                 (g.workHeight - height - g.frameHeight) / 2, g.screenWidth, g.screenHeight));
  line(StrFormat("full address:s:%s", address.c_str()));
  for (const char* fixed : {"compression:i:1", "keyboardhook:i:2", "audiomode:i:2", "redirectdrives:i:0",
                            "redirectprinters:i:0", "redirectcomports:i:0", "redirectsmartcards:i:0",
                            "redirectclipboard:i:1", "displayconnectionbar:i:1", "autoreconnection enabled:i:1"})
    line(fixed);
  line(StrFormat("username:s:%s", "Administrator"));
  line(StrFormat("domain:s:%s", ""));
  for (const char* fixed : {"disable wallpaper:i:1", "disable full window drag:i:1", "disable menu anims:i:1",
                            "disable themes:i:0", "disable cursor setting:i:0", "bitmapcachepersistenable:i:1"})
    line(fixed);
  // The folder is written only together with a shell; given alone it is silently left out.
  if (!alternateShell.empty()) {
    line(StrFormat("alternate shell:s:%s", alternateShell.c_str()));
    if (!workingFolder.empty()) line(StrFormat("shell working directory:s:%s", workingFolder.c_str()));
  }
  return true;
}

std::string WriteRdpFile(const std::string& address, const std::string& alternateShell,
                         const std::string& workingFolder, const CRdpGeometry& geometry, std::string* errorText) {
  std::string text;
  // This must come before the path is made: the address becomes a file name, and no address that
  // passes the check contains a '/'.
  if (!BuildRdpFileText(address, alternateShell, workingFolder, geometry, text, errorText)) return {};
  const std::string path = MakePath(GetWorkDir(), address + ".rdp");
  std::string error;
  // The folder has to exist before the temporary file can be made in it; when that fails, the
  // write is not tried.
  if (!CreateWorkDir(&error) || !ReplacePrivateFile(path, text, error)) {
    if (errorText) *errorText = StrFormat("Unable to create RDP file '%s' (%s)", path.c_str(), error.c_str());
    return {};
  }
  return path;
}

std::vector<std::string> BuildRdpLaunchCommand(const std::string& rdpFile) { return {"xfreerdp", rdpFile}; }

// ---------------------------------------------------------------------------
// SSH sessions

std::string PercentEncodeUnreserved(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps the shift below from giving a negative index into kHex. A space
  // becomes %20, and the UTF-8 bytes C3 BC become %C3%BC.
  for (unsigned char c : text) {
    // isalnum follows the locale and may accept bytes from 0x80 up; the second test has those
    // encoded all the same.
    if (std::isalnum(c) && c < 0x80) {
      out += static_cast<char>(c);
    } else if (c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

// The parts are joined as they are; BuildSshLink does the encoding, so an already encoded name
// would be encoded twice.
std::string SshLinkSessionName(const std::string& macForPath, const std::string& address, const std::string& itemText) {
  return "PV-" + macForPath + "_" + address + "_" + itemText;
}

std::string BuildSshLink(const std::string& address, unsigned port, const std::string& sessionName) {
  if (!IsHostAddressText(address)) return {};
  // Among accepted addresses only IPv6 ones contain a colon. The brackets part it from the port,
  // as in [fe80::1]:22.
  const std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
  return StrFormat("ssh://root@%s:%u/?sessionname=%s&geometry=120x32&position=50:25", host.c_str(), port & 0xFFFFu,
                   PercentEncodeUnreserved(sessionName).c_str());
}

std::vector<std::string> BuildPuttyLaunchCommand(const std::string& sessionName) {
  return {"putty", "-load", sessionName};
}

std::string DesktopEntryExecLine(const std::string& desktopFileText) {
  std::istringstream in(desktopFileText);
  std::string line;
  bool inEntry = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      // Every group header sets the flag anew, so the Exec lines of other groups, such as those of
      // desktop actions, are passed over.
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry || line.compare(0, 4, "Exec") != 0) continue;
    size_t at = 4;
    while (at < line.size() && line[at] == ' ') ++at;
    // After "Exec" only blanks may precede the '=', which rules out longer keys that begin the
    // same way.
    if (at >= line.size() || line[at] != '=') continue;
    ++at;
    while (at < line.size() && line[at] == ' ') ++at;
    // The first match wins. Its escapes are left in place for BuildSshHandlerCommand.
    return line.substr(at);
  }
  return {};
}

// The value is split before the link goes in, so blanks or quotes in the link can't create further
// arguments. `client -t %u` gives {client, -t, link}, `client --url=%u` puts the link behind
// "--url=", and `client %i` drops the code and adds the link at the end.
std::vector<std::string> BuildSshHandlerCommand(const std::string& execLine, const std::string& link) {
  const std::string value = UnescapeDesktopValue(execLine);
  std::vector<std::string> argv;
  bool linkGiven = false;
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    if (i >= value.size()) break;
    std::string word;
    bool quoted = false;
    bool fieldOnly = true;  // the word is one field code and nothing else
    bool dropped = false;
    if (value[i] == '"') {
      quoted = true;
      ++i;
      bool closed = false;
      while (i < value.size()) {
        const char c = value[i];
        if (c == '"') {
          closed = true;
          ++i;
          break;
        }
        // Only these four characters can be escaped inside quotes; before any other one the
        // backslash is ordinary text.
        if (c == '\\' && i + 1 < value.size() && IsOneOf(value[i + 1], "\"`$\\")) {
          word += value[i + 1];
          i += 2;
          continue;
        }
        word += c;
        ++i;
      }
      // A missing closing quote, or text directly after it as in "a"b, makes the whole value
      // malformed. Field codes inside quotes are not replaced.
      if (!closed || (i < value.size() && value[i] != ' ' && value[i] != '\t')) return {};
      fieldOnly = false;
    } else {
      std::string raw;
      while (i < value.size() && value[i] != ' ' && value[i] != '\t') raw += value[i++];
      if (raw.find_first_of("\"'`$\\") != std::string::npos) return {};  // would need quoting
      if (raw.size() == 2 && raw[0] == '%' && IsOneOf(raw[1], "uUfF")) {
        argv.push_back(link);
        linkGiven = true;
        continue;
      }
      for (size_t k = 0; k < raw.size(); ++k) {
        // A '%' at the end of the word has no code after it and stays as text.
        if (raw[k] != '%' || k + 1 == raw.size()) {
          word += raw[k];
          continue;
        }
        const char code = raw[++k];
        if (code == '%') {
          word += '%';
        } else if (IsOneOf(code, "uUfF")) {
          word += link;
          linkGiven = true;
        } else {
          dropped = true;  // the other field codes give nothing
        }
      }
      // A word made up only of dropped codes vanishes, while "a%i" still gives "a".
      fieldOnly = dropped && word.empty();
    }
    // A quoted word is kept even when empty, since "" is a real empty argument.
    if (quoted || !fieldOnly) argv.push_back(word);
  }
  if (argv.empty() || argv[0].empty()) return {};
  if (!linkGiven) argv.push_back(link);
  return argv;
}

// Has three outcomes: false when the query failed, true with `registered` unset when no usable
// handler turned up, and true with it set. Callers must therefore look at both.
bool FindSshLinkHandler(CSshLinkHandler& handler, std::string* errorText) {
  handler = CSshLinkHandler();
  if (!ProgramExists("xdg-mime")) {
    if (errorText) *errorText = "The program 'xdg-mime' is missing (Debian package 'xdg-utils')";
    return false;
  }
  std::string output;
  if (!RunForOutput({"xdg-mime", "query", "default", "x-scheme-handler/ssh"}, output, errorText)) return false;
  std::string name = output.substr(0, output.find('\n'));
  while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
  // An empty answer ends here too: the query worked, but it names no handler.
  if (!IsDesktopFileName(name)) return true;
  for (const std::string& folder : ApplicationFolders()) {
    const std::string path = folder + "/" + name;
    std::ifstream in(path, std::ios::binary);
    // The first folder holding a readable file decides. If that file has no Exec value,
    // `desktopFile` is set but `registered` stays false, and later folders are not tried.
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    handler.desktopFile = path;
    handler.execLine = DesktopEntryExecLine(text.str());
    handler.registered = !handler.execLine.empty();
    return true;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Ping

std::vector<std::string> BuildPermanentPingCommand(const std::string& address) {
  if (!IsHostAddressText(address)) return {};
  return {"x-terminal-emulator", "-e", "ping", address};
}

bool StartPermanentPing(const std::string& address, const ProgramLauncher& launcher, std::string* errorText) {
  const std::vector<std::string> argv = BuildPermanentPingCommand(address);
  std::string error;
  if (argv.empty()) {
    error = "not an address";
  } else if ((launcher ? launcher : ProgramLauncher(LaunchProgram))(argv, &error)) {
    return true;
  }
  if (errorText) *errorText = StrFormat("Unable to execute ping on '%s' (%s)", address.c_str(), error.c_str());
  return false;
}

// ---------------------------------------------------------------------------
// Agent log

std::string WriteAgentLogFile(CConfigurationTerminal& terminal, std::string* errorText) {
  // The log text is a member of the Windows kind alone; any other terminal is refused before a
  // folder is made.
  auto* windows = dynamic_cast<CConfigurationTerminalWindows*>(&terminal);
  if (windows == nullptr) {
    if (errorText) *errorText = "Not a windows terminal";
    return {};
  }
  const std::string path = terminal.GetAgentLogFile();
  std::string error;
  if (!terminal.CreateTerminalDirs()) {
    error = terminal.GetErrorText();
  } else if (WritePrivateFile(path, windows->m_agentLogText, false, error)) {
    return path;
  }
  if (errorText) *errorText = StrFormat("Unable to write file '%s' (%s)", path.c_str(), error.c_str());
  return {};
}

// ---------------------------------------------------------------------------
// Log files

std::vector<std::string> CollectLogFilesToOpen(CLogFactory& factory) {
  std::vector<std::string> files;
  for (const char* name : {"DefaultAppender", "Terminals", "LibSSH2"}) {
    // dynamic_cast gives null both for an appender that is not found and for one that does not
    // write to a file, so either is skipped.
    auto* appender = dynamic_cast<CFileAppender*>(factory.FindAppender(name));
    if (appender == nullptr) continue;
    const std::string file = appender->GetCurrentFileName();
    if (file.empty()) continue;
    // The SSH library's log is made at its first error of the day.
    if (std::string_view(name) == "LibSSH2" && !FileExists(file)) continue;
    files.push_back(file);
  }
  return files;
}

std::vector<std::string> BuildLogViewerCommand(const std::string& file, bool tail) {
  if (tail) return {"x-terminal-emulator", "-e", "tail", "-f", file};
  // The arguments pass through no shell that could read NAME=value, so env sets both variables for
  // less. The "--" ends its options, whatever the file name begins with.
  return {"x-terminal-emulator", "-e", "env", "LESSSECURE=1", "LESSHISTFILE=-", "less", "--", file};
}

bool OpenLogFileWith(const std::string& file, bool tail, const ProgramLauncher& launcher, std::string* errorText) {
  // The conditional yields a temporary, which the const reference keeps alive to the end of the
  // function.
  const ProgramLauncher& launch = launcher ? launcher : ProgramLauncher(LaunchProgram);
  std::string error;
  if (launch(BuildLogViewerCommand(file, tail), &error)) return true;
  if (errorText) {
    *errorText = tail ? StrFormat("Unable to open tail program for '%s' (%s).", file.c_str(), error.c_str())
                      : StrFormat("Unable to open log file '%s' (%s)", file.c_str(), error.c_str());
  }
  return false;
}

std::vector<std::string> OpenLogFiles(CLogFactory& factory, bool tail, const ProgramLauncher& launcher) {
  std::vector<std::string> errors;
  // A failure does not stop the loop, so the other files still open. An empty result also covers
  // the case of no file to open.
  for (const std::string& file : CollectLogFilesToOpen(factory)) {
    std::string error;
    if (!OpenLogFileWith(file, tail, launcher, &error)) errors.push_back(error);
  }
  return errors;
}

// ---- virtual terminals ----

bool RunVirtualTerminalWakeUpScript(CConfigurationTerminal& terminal, const CommandMessageBox& show, CLogger* log) {
  // The script that runs here: the hook's shell form beside its name.
  const std::string script = TerminalHookScriptFile(terminal.m_virtualFolder);
  // Any answer but wxYES, such as a closed box, counts as No.
  if (show(StrFormat("Are you sure you want to execute '%s' ?", script.c_str()),
           GetLabelText(GetInterfaceLanguage(), 0, 122), wxYES_NO | wxICON_QUESTION) != wxYES)
    return false;
  std::string error;
  DWORD exitCode = 0;
  if (!RunTerminalHookScript(terminal.m_virtualFolder, terminal.m_virtualIndex, &error, &exitCode)) {
    if (log != nullptr && log->IsEnabledFor(LOG_LEVEL_ERROR))
      log->ErrorFormat("Unable to execute '%s' (%s)", script.c_str(), error.c_str());
    // The box appears even without a logger or with error logging turned off.
    show(StrFormat("Unable to execute '%s' (%s)", script.c_str(), error.c_str()), "Harbix", wxOK | wxICON_ERROR);
  } else if (log != nullptr && log->IsEnabledFor(LOG_LEVEL_INFO)) {
    log->InfoFormat("'%s' ended with code %u", script.c_str(), static_cast<unsigned>(exitCode));
  }
  // True means that the user agreed, not that the script worked: a failed start returns it as
  // well, and a non-zero exit code is only logged.
  return true;
}
