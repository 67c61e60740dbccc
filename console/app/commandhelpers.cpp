#include "console/app/commandhelpers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/process.h"
#include "commonlib/workdir.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configtree.h"
#include "console/operations/privatefile.h"
#include "console/ui/labels/labeltable.h"
#include "logging/fileappender.h"
#include "logging/logfactory.h"
#include "platform/winerror.h"

namespace {

bool HasLineEnd(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

bool IsHostNameText(std::string name) {
  // A closing dot (a fully qualified name) is allowed.
  if (name.size() > 1 && name.back() == '.') name.pop_back();
  if (name.empty() || name.size() > 253) return false;
  size_t start = 0;
  for (;;) {
    size_t dot = name.find('.', start);
    if (dot == std::string::npos) dot = name.size();
    const std::string label = name.substr(start, dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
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
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  temporary.assign(name.data());
  bool ok = fchmod(fd, 0600) == 0;
  size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  if (!ok) error = std::strerror(errno ? errno : EIO);
  if (close(fd) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
    ok = false;
  }
  if (!ok) unlink(temporary.c_str());
  return ok;
}

// A program of that name is on PATH (or the path names an executable).
bool ProgramExists(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string list = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string folder = end > start ? list.substr(start, end - start) : ".";
    if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Addresses and programs

bool IsHostAddressText(const std::string& text) {
  if (text.empty() || text.front() == '-') return false;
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

std::string PackageOfProgram(const std::string& program) {
  static const std::pair<const char*, const char*> kPackages[] = {
      {"xfreerdp", "freerdp2-x11"}, {"x-terminal-emulator", "xterm"},
      {"xdg-open", "xdg-utils"},    {"ping", "iputils-ping"},
      {"tail", "coreutils"},
  };
  for (const auto& [name, package] : kPackages)
    if (program == name) return package;
  return {};
}

bool LaunchProgram(const std::vector<std::string>& argv, std::string* errorText) {
  if (argv.empty() || argv[0].empty()) {
    if (errorText) *errorText = "no program to start";
    return false;
  }
  if (!ProgramExists(argv[0])) {
    if (errorText)
      *errorText = StrFormat("The program '%s' is missing (Debian package '%s')", argv[0].c_str(),
                             PackageOfProgram(argv[0]).c_str());
    return false;
  }
  if (!RunProgram(argv, nullptr, FALSE, nullptr)) {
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

int GetTemplateTerminalTypeOfFolder(const std::string& templateFolder) {
  std::ifstream in(MakePath(templateFolder, "termtype.txt"), std::ios::binary);
  if (!in) return kTemplateForLinux;
  std::string line;
  char c;
  while (line.size() < 256 && in.get(c) && c != '\n') line.push_back(c);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  std::string lower = line;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return lower == "windows" ? kTemplateForWindows : kTemplateForLinux;
}

int GetTemplateTerminalType(const CConfigurationTemplate& templ) {
  return GetTemplateTerminalTypeOfFolder(templ.GetTemplateDir());
}

BOOL CheckTemplateNamespaces(const CConfigTreeItem& /*tree*/, std::string& /*errorText*/) { return TRUE; }

CTemplateLoadResult LoadTemplateConfigurationFile(const std::string& file, bool clientServer, CConfigTreeItem& tree) {
  CTemplateLoadResult result;
  result.path = file;
  if (clientServer) {
    result.ok = true;
    return result;
  }
  struct stat info {};
  if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    result.label = 74;
    return result;
  }
  std::string error;
  if (!LoadConfigFile(&error, tree, file, 0)) {
    result.label = 75;
    return result;
  }
  result.ok = true;
  return result;
}

CTemplateLoadResult LoadChosenTemplate(const CConfigurationTemplate* templ, bool clientServer, CConfigTreeItem& tree) {
  if (templ == nullptr) {
    CTemplateLoadResult result;
    result.label = 73;
    return result;
  }
  if (clientServer) return LoadTemplateConfigurationFile(std::string(), true, tree);
  return LoadTemplateConfigurationFile(templ->GetConfigurationFile(), false, tree);
}

std::string TemplateLoadMessage(const CTemplateLoadResult& result, WORD language) {
  if (result.ok || result.label == 0) return {};
  if (result.label == 73) return FormatLabelText(language, 0, 73);
  return FormatLabelText(language, 0, result.label, result.path.c_str());
}

// ---------------------------------------------------------------------------
// Remote desktop

void ComputeRdpDesktopSize(const CRdpGeometry& g, int& width, int& height) {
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
  if (!alternateShell.empty()) {
    line(StrFormat("alternate shell:s:%s", alternateShell.c_str()));
    if (!workingFolder.empty()) line(StrFormat("shell working directory:s:%s", workingFolder.c_str()));
  }
  return true;
}

std::string WriteRdpFile(const std::string& address, const std::string& alternateShell,
                         const std::string& workingFolder, const CRdpGeometry& geometry, std::string* errorText) {
  std::string text;
  if (!BuildRdpFileText(address, alternateShell, workingFolder, geometry, text, errorText)) return {};
  const std::string path = MakePath(GetWorkDir(), address + ".rdp");
  std::string error;
  if (!CreateWorkDir(&error) || !ReplacePrivateFile(path, text, error)) {
    if (errorText) *errorText = StrFormat("Unable to create RDP file '%s' (%s)", path.c_str(), error.c_str());
    return {};
  }
  return path;
}

std::vector<std::string> BuildRdpLaunchCommand(const std::string& rdpFile) { return {"xfreerdp", rdpFile}; }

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
// Agent update

bool StartWindowsAgentUpdate(CConfigurationTerminal& terminal, const std::string& agentFile, OperationWindowId window,
                             std::int64_t item, std::string* errorText) {
  if (terminal.GetType() != CONFIG_TYPE_TERMINAL_WINDOWS) {
    if (errorText) *errorText = "Not a windows terminal";
    return false;
  }
  struct stat info {};
  if (stat(agentFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(agentFile.c_str(), R_OK) != 0) {
    if (errorText) *errorText = StrFormat("Unable to read the agent file '%s'", agentFile.c_str());
    return false;
  }
  if (!terminal.StartUpdateAgent(agentFile, window, kAgentUpdatedCommand, item)) {
    if (errorText) {
      *errorText = terminal.GetErrorText();
      if (errorText->empty())
        *errorText = StrFormat("Operations are running on terminal '%s'", terminal.GetName().c_str());
    }
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Agent log

std::string WriteAgentLogFile(CConfigurationTerminal& terminal, std::string* errorText) {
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
  for (const char* name : {"DefaultAppender", "Terminals"}) {
    auto* appender = dynamic_cast<CFileAppender*>(factory.FindAppender(name));
    if (appender == nullptr) continue;
    const std::string file = appender->GetCurrentFileName();
    if (!file.empty()) files.push_back(file);
  }
  return files;
}

std::vector<std::string> BuildLogViewerCommand(const std::string& file, bool tail) {
  if (tail) return {"x-terminal-emulator", "-e", "tail", "-f", file};
  return {"xdg-open", file};
}

std::vector<std::vector<std::string>> LogViewerCandidates(const std::string& file, bool tail) {
  if (!tail) return {BuildLogViewerCommand(file, false)};
  return {BuildLogViewerCommand(file, true), BuildLogViewerCommand(file, false)};
}

bool OpenLogFileWith(const std::string& file, bool tail, const ProgramLauncher& launcher, std::string* errorText) {
  const ProgramLauncher& launch = launcher ? launcher : ProgramLauncher(LaunchProgram);
  std::string reasons;
  for (const std::vector<std::string>& argv : LogViewerCandidates(file, tail)) {
    std::string error;
    if (launch(argv, &error)) return true;
    if (!reasons.empty()) reasons += "; ";
    reasons += error;
  }
  if (errorText) {
    *errorText = tail ? StrFormat("Unable to open tail program for '%s' (%s).", file.c_str(), reasons.c_str())
                      : StrFormat("Unable to open log file '%s' (%s)", file.c_str(), reasons.c_str());
  }
  return false;
}

std::vector<std::string> OpenLogFiles(CLogFactory& factory, bool tail, const ProgramLauncher& launcher) {
  std::vector<std::string> errors;
  for (const std::string& file : CollectLogFilesToOpen(factory)) {
    std::string error;
    if (!OpenLogFileWith(file, tail, launcher, &error)) errors.push_back(error);
  }
  return errors;
}
