/*
 * Rebuilds a Linux terminal's package list from its basic configuration and the text answer of one
 * shell command line, and runs pkg actions on single packages. BuildPackagesListCommand prints its
 * sections between separator lines and ParsePackagesConfig walks them in the same order, so the
 * two must change together. Configured names go in first, package file blocks are then merged in
 * by name, and the later sections only set flags on records already there. The list is kept in the
 * terminal's m_packages. A package action may read it again, and a successful download ends by
 * doing so.
 */
#include "console/operations/termpackages.h"

#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/shellquote.h"
#include "console/operations/termcommand.h"
#include "console/operations/termconnection.h"
#include "console/operations/termfiles.h"
#include "logging/logfactory.h"
#include "platform/winerror.h"
#include "platform/winfile.h"

namespace {

// The line that separates the sections of the listing's answer.
constexpr const char* kSeparator = "_________";
constexpr const char* kBadResponse = "bad response to GetPackagesConfig command";
constexpr const char* kBadInfoFormat = "bad package info format while computing GetPackagesConfig command";
constexpr const char* kBadInfoDetail = "See log file for more error infos";

struct PackageAction {
  const char* verb;
  const char* logWord;
};
// Indexed directly by the PACKAGE_ACTION_ values, so the order here must follow that enum: action
// 3 gives "install". RunPackageCommand checks the range before it indexes.
constexpr PackageAction kActions[] = {
    {"stop", "Stopping"},      {"start", "Starting"},         {"restart", "Restarting"},
    {"install", "Installing"}, {"uninstall", "Uninstalling"},
};

// With a start position of 0, rfind can match only at the beginning, so the rest of the line is
// not searched.
bool StartsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

std::string TrimBlanks(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  // Empty or all-blank text has no first character to keep, and npos must not reach the
  // subtraction below.
  if (first == std::string::npos) return std::string();
  // For "  ab " the first kept index is 2 and the last is 3, so the length is 3 - 2 + 1 = 2.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Appends one record per word of basic/<variable> with the given flag.
void AddConfiguredPackages(CConfigurationTerminalLinux& terminal, const char* variable, bool preloaded, CLogger* log) {
  const std::string value = GetConfigValue(terminal, "basic", variable, 0);
  // Every name: a list cut short here would be cut short in the
  // configuration by the next store of the packages page.
  CStringArray words;
  SplitWords(words, value, 0);
  if (LogEnabled(log, LOG_LEVEL_DEBUG)) {
    log->DebugFormat(" '%s' list : '%s'", variable, value.c_str());
    log->DebugFormat("%s count=%u", variable, static_cast<unsigned>(words.size()));
  }
  for (const std::string& word : words) {
    if (LogEnabled(log, LOG_LEVEL_DEBUG))
      log->DebugFormat(preloaded ? "Adding preloaded package '%s' in list..." : "Adding loaded package '%s' in list...",
                       word.c_str());
    // The two flags exclude each other: a preloadpkg word is stored with 1, 0 and a morepkg word
    // with 0, 1.
    terminal.m_packages.emplace_back(word, preloaded ? 1 : 0, preloaded ? 0 : 1);
  }
}

// Merges one information block into the record of its package name, or adds
// a record for it.
void AddPackageBlock(CTermPackages& packages, const CStringArray& block, CLogger* log) {
  // The block must hold at least its first line, the file name with the leading dashes already cut
  // off; the caller puts it there before any information line.
  const std::string name = PackageNameFromFileName(block[0]);
  // A record made from the configuration is found here and filled in place, so the flags and the
  // information end up in one record.
  if (CTermPackage* known = packages.FindByName(name)) {
    if (LogEnabled(log, LOG_LEVEL_DEBUG)) log->DebugFormat("Updating package infos for '%s'...", name.c_str());
    known->ParseInfo(block);
    return;
  }
  CTermPackage package(block);
  if (LogEnabled(log, LOG_LEVEL_DEBUG))
    log->DebugFormat("Adding package '%s' [%s/%s/%u/%s] to list (%u infos)...", name.c_str(), package.m_infos.c_str(),
                     package.m_tpkv.c_str(), package.m_version, package.m_md5sum.c_str(),
                     static_cast<unsigned>(block.size()));
  packages.push_back(std::move(package));
}

// Returns 0 so that the parser can return this call directly. The caller gets a fixed text, while
// the exact reason goes only to the log, which the error detail points to.
int BadInfoFormat(CConfigurationTerminalLinux& terminal, std::string* errorText, CLogger* log, const char* why) {
  LogIf(log, LOG_LEVEL_ERROR, "Packages of '%s': %s", terminal.GetDisplayLabel().c_str(), why);
  SetErrorText(errorText, kBadInfoFormat);
  terminal.SetErrorDetail(kBadInfoDetail);
  return 0;
}

// A package name that may go into a command run as root, else false with
// the error text.
bool CheckPackageName(const std::string& name, std::string* errorText) {
  // The name becomes part of a shell command or of a remote path, so both callers check it before
  // they contact the terminal.
  if (IsSafePackageName(name)) return true;
  SetErrorText(errorText, StrFormat("invalid package name '%s'", name.c_str()));
  if (CLogger* log = TerminalOperationsLogger(); LogEnabled(log, LOG_LEVEL_ERROR))
    log->ErrorFormat("Package name '%s' refused: not a plain package name", name.c_str());
  return false;
}

}  // namespace

std::string BuildPackagesListCommand(int genericOS) {
  const std::string separator = StrFormat("echo %s;", kSeparator);
  // The answer has to open with a separator, since the parser takes its absence for a bad
  // response.
  std::string command = separator;
  command += genericOS ? "for i in `ls /mnt/pkg/*tpk*` ; do echo ----$(basename $i); tpkinfo -c $i; done;"
                       : "for i in `ls /mnt/pkg/*tpk*` ; do echo ----$(basename $i); tpktool -q $i; done;";
  command += separator;
  command += "ls /pkg;";
  command += separator;
  // The fourth section exists only with this flag. The parser decides by m_newGeneration whether
  // to read it, the same value that GetPackagesConfig passes in here.
  if (genericOS) {
    command += "tpkdb -l;";
    command += separator;
  }
  return command;
}

int GetPackagesConfig(COperationContext& context, CConfigurationTerminalLinux& terminal, std::string* errorText) {
  CLogger* log = TerminalOperationsLogger();
  if (LogEnabled(log, LOG_LEVEL_INFO))
    log->InfoFormat("Getting packages config for '%s'...", terminal.GetDisplayLabel().c_str());
  // Cleared before anything can fail, so a command that does not get through leaves an empty list,
  // not the previous one.
  terminal.m_packages.clear();
  // A virtual terminal counts as success with an empty list, and no command is sent.
  if (!terminal.m_virtualFolder.empty()) {
    if (LogEnabled(log, LOG_LEVEL_INFO)) log->Info("No packages will be loaded for a virtual terminal");
    return 1;
  }
  CStringArray lines;
  if (!RunTerminalCommand(context, terminal, BuildPackagesListCommand(terminal.m_newGeneration), errorText, &lines))
    return 0;
  return ParsePackagesConfig(terminal, lines, errorText);
}

int ParsePackagesConfig(CConfigurationTerminalLinux& terminal, const CStringArray& lines, std::string* errorText) {
  CLogger* log = TerminalOperationsLogger();
  CTermPackages& packages = terminal.m_packages;
  packages.clear();
  // An empty answer is a success with no packages; even the configured names are not added then.
  if (lines.empty()) return 1;
  if (lines[0] != kSeparator) {
    SetErrorText(errorText, kBadResponse);
    return 0;
  }
  // These must come before the file blocks: AddPackageBlock merges by name only into records that
  // already exist.
  AddConfiguredPackages(terminal, "preloadpkg", true, log);
  AddConfiguredPackages(terminal, "morepkg", false, log);

  // The stored package files: a "----<file name>" line, then its block.
  size_t at = 1;
  // Each pass starts on a header or on the closing separator. From "----a", "x", "y", "----b",
  // separator, the first pass builds the block {a, x, y} and stops on "----b", the second builds
  // {b}, and the third leaves the loop. Records added before a format error stay in the list
  // although 0 is returned.
  for (;;) {
    if (at >= lines.size()) return BadInfoFormat(terminal, errorText, log, "the answer ends inside the package list");
    if (lines[at] == kSeparator) break;
    if (!StartsWith(lines[at], "----"))
      return BadInfoFormat(terminal, errorText, log,
                           StrFormat("package header expected, got '%s'", lines[at].c_str()).c_str());
    CStringArray block{lines[at].substr(4)};
    for (++at; at < lines.size() && !StartsWith(lines[at], "----") && lines[at] != kSeparator; ++at)
      block.push_back(lines[at]);
    AddPackageBlock(packages, block, log);
  }

  // The installed package folders under /pkg.
  for (++at; at < lines.size() && lines[at] != kSeparator; ++at) {
    // A folder with no record in the list is skipped, not added. Unlike the first section, this
    // one may end without a separator.
    if (CTermPackage* package = packages.FindByName(lines[at])) package->m_started = 1;
  }

  // The package database, listed on the generic OS only.
  if (terminal.m_newGeneration) {
    for (++at; at < lines.size() && lines[at] != kSeparator; ++at) {
      const std::string& line = lines[at];
      // The name is the part before the first colon, without blanks: "abc : 1" gives "abc". A line
      // without a colon is taken whole, because substr accepts npos as a length.
      if (CTermPackage* package = packages.FindByName(TrimBlanks(line.substr(0, line.find(':')))))
        package->m_inDatabase = 1;
    }
  }
  return 1;
}

BOOL RunPackageCommand(COperationContext& context, CConfigurationTerminalLinux& terminal, const std::string& name,
                       int action, std::string* errorText) {
  // Also guards the index into kActions below, which has no check of its own.
  if (action < PACKAGE_ACTION_STOP || action > PACKAGE_ACTION_UNINSTALL) {
    SetErrorText(errorText, "No terminal command specified");
    return FALSE;
  }
  if (!CheckPackageName(name, errorText)) return FALSE;
  const PackageAction& chosen = kActions[action];
  // The output is thrown away on the terminal, so the outcome is known only through the result of
  // RunTerminalCommand.
  const std::string command = StrFormat("pkg %s %s>/dev/null 2>&1", ShellQuote(name).c_str(), chosen.verb);
  if (CLogger* log = TerminalOperationsLogger(); LogEnabled(log, LOG_LEVEL_INFO))
    log->InfoFormat("%s package '%s' on terminal '%s'...", chosen.logWord, name.c_str(),
                    terminal.GetDisplayLabel().c_str());
  CStringArray discarded;
  if (!RunTerminalCommand(context, terminal, command, errorText, &discarded)) return FALSE;
  // When the list is read again, a failure of that reading makes the result FALSE even though the
  // action itself has already been run.
  if (terminal.m_packageActionPending) return GetPackagesConfig(context, terminal, errorText) ? TRUE : FALSE;
  return TRUE;
}

bool DownloadPackageFile(COperationContext& context, CConfigurationTerminalLinux& terminal, std::string* errorText) {
  const std::string name = terminal.m_packageName;
  const std::string destination = terminal.m_localFile;
  if (!CheckPackageName(name, errorText)) return false;
  const std::string remote = "/mnt/pkg/" + name;
  std::string mirror;
  if (!FetchTerminalMirrorFile(context, terminal, remote, errorText, &mirror)) return false;
  // The destination is replaced only by a whole copy; when the copy fails the
  // fetched file stays in the mirror.
  if (destination.empty() || !ReplaceFileByCopy(mirror, destination)) {
    // The system error text is taken at once, before a later call can replace it.
    const std::string reason = destination.empty() ? std::string("no destination given") : GetLastErrorText();
    const std::string text =
        StrFormat("unable to copy package file '%s' to '%s' (%s); the terminal's copy is kept in '%s'", name.c_str(),
                  destination.c_str(), reason.c_str(), mirror.c_str());
    SetAndLogErrorText(errorText, text);
    return false;
  }
  DeleteFile(mirror);
  // The file is already at its destination here; false now means that only the new reading of the
  // list failed.
  return GetPackagesConfig(context, terminal, errorText) != 0;
}
