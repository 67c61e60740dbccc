/*
 * Prepares the imager process before there is a window: work folder, log file, command-line
 * settings and start lines. ImagerStartup runs the sequence, taking the folder from
 * ImagerWorkFolder, having EnsurePrivateFolder check it, opening the log inside it and passing the
 * options to ParseImagerCommandLine. The options end up in the globals below and in the log
 * thresholds. A folder or log that cannot be used only costs the log file, while a refused option
 * ends the start.
 */
#include "imager/imagerapp.h"

#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "imager/imagerlog.h"

ULONGLONG MaxCopySize = kDefaultMaxCopySize;
bool g_bNoIsoExtract = false;
std::string g_strExportDir;

// The compiler fills these in when it compiles this source file, so they do not change when only
// other files are rebuilt.
const char* ImagerBuildDate() { return __DATE__; }
const char* ImagerBuildTime() { return __TIME__; }

namespace {

// An empty HOME counts as unset; the user's passwd entry comes next, and "/" is the last resort,
// so the result is never empty unless that entry is.
std::string HomeFolder() {
  const char* home = getenv("HOME");
  if (home && *home) return home;
  struct passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "/";
}

// The whole argument must match, so "-V" works like "-v", but "--maxcopysize=5" is not recognised.
bool IsOption(const std::string& arg, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (strcasecmp(arg.c_str(), name) == 0) return true;
  return false;
}

// A byte count: decimal digits only, within 64 bits.
bool ParseByteCount(const std::string& text, ULONGLONG* value) {
  // 20 digits is the length of the largest 64-bit value, 18446744073709551615; leading zeros count
  // towards the limit.
  if (text.empty() || text.size() > 20) return false;
  ULONGLONG result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const ULONGLONG digit = static_cast<ULONGLONG>(c - '0');
    // Tests for overflow before multiplying. With result at 1844674407370955161, a digit 5 still
    // passes and gives the maximum, while for 6 the bound drops to 1844674407370955160 and the
    // text is refused.
    if (result > (~0ULL - digit) / 10) return false;
    result = result * 10 + digit;
  }
  *value = result;
  return true;
}

}  // namespace

// A TEMP that is set is used as it stands; the "harbix/temp" part is added only to the cache
// folder. Empty variables count as unset.
std::string ImagerTempFolder() {
  const char* temp = getenv("TEMP");
  if (temp && *temp) return temp;
  const char* cache = getenv("XDG_CACHE_HOME");
  std::string base = cache && *cache ? std::string(cache) : HomeFolder() + "/.cache";
  return base + "/harbix/temp";
}

std::string ImagerWorkFolder() {
  std::string temp = ImagerTempFolder();
  // Both "/tmp" and "/tmp/" lead to "/tmp/Pivoda".
  if (!temp.empty() && temp.back() != '/') temp += '/';
  return temp + "Pivoda";
}

// Turns the outcome of CheckPrivateFolder into a message. `errorText` may be null and is left
// untouched on success.
bool EnsurePrivateFolder(const std::string& folder, bool create, std::string* errorText) {
  PrivateFolderState state = CheckPrivateFolder(folder, create ? TRUE : FALSE);
  std::string text;
  switch (state.fault) {
    case PRIVATE_FOLDER_OK: return true;
    case PRIVATE_FOLDER_MISSING:
    case PRIVATE_FOLDER_UNREADABLE:
      text = StrFormat("Unable to use folder '%s' (%s)", state.path.c_str(), strerror(state.error));
      break;
    case PRIVATE_FOLDER_CREATE_FAILED:
      text = StrFormat("unable to create directory '%s' (%s)", state.path.c_str(), strerror(state.error));
      break;
    case PRIVATE_FOLDER_LINK:
    case PRIVATE_FOLDER_NOT_FOLDER:
      text = StrFormat("'%s' is not a folder of its own (symbolic link or file)", state.path.c_str());
      break;
    case PRIVATE_FOLDER_OTHER_OWNER: text = StrFormat("Folder '%s' belongs to another user", state.path.c_str()); break;
    case PRIVATE_FOLDER_NOT_RESTRICTED:
      text = StrFormat("Unable to make folder '%s' private (%s)", state.path.c_str(), strerror(state.error));
      break;
  }
  if (errorText) *errorText = text;
  return false;
}

// Arguments that match no option are skipped without a message, and a repeated option's last value
// wins. Settings made before a refused option stay in force.
bool ParseImagerCommandLine(const std::vector<std::string>& args, bool liteEdition, std::string* messageText) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (IsOption(arg, {"-v", "--verbose"})) {
      g_LogDisk.threshold = IMAGER_LOG_DEBUG;
      g_LogMain.threshold = IMAGER_LOG_DEBUG;
    } else if (IsOption(arg, {"-n", "--noisoextract"})) {
      // The Lite edition accepts the option but leaves the setting alone.
      if (!liteEdition) g_bNoIsoExtract = true;
    } else if (IsOption(arg, {"-m", "--maxcopysize"})) {
      if (i + 1 >= args.size()) {
        if (messageText) *messageText = "No any vlaue specified for '--maxcopysize'";
        return false;
      }
      // A value that is no byte count is refused: taken as 0 it would
      // silently remove the cap.
      const std::string& value = args[++i];
      ULONGLONG size = 0;
      if (!ParseByteCount(value, &size)) {
        if (messageText)
          *messageText = StrFormat(
              "Invalid value '%s' for '--maxcopysize': a byte count is expected (decimal digits, "
              "0 for no limit)",
              value.c_str());
        return false;
      }
      MaxCopySize = size;
    } else if (IsOption(arg, {"-e", "--exportdir", "--exportdirectory"})) {
      if (i + 1 >= args.size()) {
        if (messageText) *messageText = "No any vlaue specified for '--exportdir'";
        return false;
      }
      // The next argument is taken whatever it looks like: "-e -v" sets the folder to "-v" and
      // does not raise the log level.
      g_strExportDir = args[++i];
    }
  }
  return true;
}

bool ImagerStartup(const char* programName, const std::vector<std::string>& argv, std::string* messageText) {
  const bool lite = strcmp(programName, kImagerLiteProgramName) == 0;
  std::string folder = ImagerWorkFolder();
  std::string logPath = folder + "/" + programName + ".log";
  // The work folder is made here, private to the user, so that the very
  // first run has its log too.
  std::string error;
  // The log is opened only if the folder passed its check. On failure the start goes on, with the
  // reason on stderr.
  if (!EnsurePrivateFolder(folder, true, &error) || !ImagerOpenLogFile(logPath, &error)) {
    fprintf(stderr, "Unable to create/append log file '%s'\n", logPath.c_str());
    fprintf(stderr, "%s\n", error.c_str());
  } else {
    g_LogMain.SetFilePath(logPath);
    g_LogMain.output = true;
  }

  std::string commandLine;
  for (const std::string& arg : argv) {
    if (!commandLine.empty()) commandLine += ' ';
    commandLine += arg;
  }
  // Logged before parsing, so that a refused command line is in the log too. The arguments are
  // joined by single spaces without quoting, so one containing a space looks like two.
  ImagerLog(&g_LogMain, IMAGER_LOG_INFO, "CommandLineArguments: %s", commandLine.c_str());

  // The options are what follows the program name.
  std::vector<std::string> options(argv.empty() ? argv.end() : argv.begin() + 1, argv.end());
  // Parsing comes before the start lines because "-v" lowers no message already written: the trace
  // line below depends on the threshold set here.
  if (!ParseImagerCommandLine(options, lite, messageText)) {
    if (messageText) ImagerLog(&g_LogMain, IMAGER_LOG_ERROR, "%s", messageText->c_str());
    return false;
  }

  // DISK and DRIVE follow MAIN, so they write no log output when the file could not be opened.
  g_LogDisk.output = g_LogMain.output.load();
  g_LogDrive.output = g_LogMain.output.load();
  g_LogDisk.echo = true;
  g_LogDrive.echo = true;

  ImagerLog(&g_LogMain, IMAGER_LOG_INFO, "%s", std::string(83, '-').c_str());
  ImagerLog(&g_LogMain, IMAGER_LOG_INFO, "  %s - Version:%s - Build:%s-%s", kImagerProgramName, kImagerVersion,
            ImagerBuildDate(), ImagerBuildTime());
  ImagerLog(&g_LogMain, IMAGER_LOG_DEBUG, "Started in trace mode");
  ImagerLog(&g_LogMain, IMAGER_LOG_INFO, "Max copy size limited to: %llu",
            static_cast<unsigned long long>(MaxCopySize));
  return true;
}
