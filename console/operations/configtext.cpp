/*
 * Picks the TCL or JSON functions by the terminal's m_fileFormat and runs them on its
 * configuration tree, so the format has to be set before a write or a parse. Parsing fills a
 * scratch tree, which takes the old tree's place on success. Other functions write mirror files
 * and build shell commands; the commands are only handed back as text, not run here. A text file
 * that cannot be opened is reported through a callback kept in one process-wide variable under a
 * lock, with the error log as the fallback.
 */
#include "console/operations/configtext.h"

#include <initializer_list>
#include <mutex>

#include "commonlib/base/errortext.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/fileex.h"
#include "commonlib/jsonfile.h"
#include "commonlib/labeltext.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/shellquote.h"
#include "console/model/termworkdirs.h"
#include "logging/logfactory.h"

namespace {

CLogger* TerminalLogger() {
  static CLogger* s_log = g_LogFactory.GetLogger("net.trevalo.Harbix.Client.TerminalObject");
  return s_log;
}

// Guards g_messageBox, which one thread may replace while another is about to show an error.
std::mutex g_messageBoxLock;
OperationMessageBox g_messageBox;

// A label with its "%s" placeholders filled in order (the label table's
// texts are ours, but a stray conversion must never read past the
// arguments, so nothing else is expanded).
std::string FillLabel(std::string label, std::initializer_list<std::string> values) {
  // One pass over the label, so a value is never scanned for placeholders itself. "Unable to open
  // file '%s' (%s)" with the values a.txt and denied becomes "Unable to open file 'a.txt'
  // (denied)". A "%d", or a "%s" left over once the values run out, is copied as it stands, and
  // surplus values are dropped.
  std::string out;
  auto next = values.begin();
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '%' && i + 1 < label.size() && label[i + 1] == 's' && next != values.end()) {
      out += *next++;
      ++i;
    } else {
      out += label[i];
    }
  }
  return out;
}

}  // namespace

void SetConfigFormatFromOSVersion(CConfigurationTerminal& terminal) {
  // TCL is the default and stays for 5.0 and everything below. 5.1 passes through the minor
  // number; 6.0 passes because the major number alone is above 5, so its minor 0 does not matter.
  terminal.m_fileFormat = CONFIG_FORMAT_TCL;
  if (terminal.m_osMajor > 4 && (terminal.m_osMajor > 5 || terminal.m_osMinor > 0))
    terminal.m_fileFormat = CONFIG_FORMAT_JSON;
}

namespace {

// The reader and writer of each configuration file format.
struct ConfigFormatFunctions {
  // The callers here take 0 from save, load and parse as failure and then quote *err in their own
  // message. The text member has no such result: it returns the text itself, and a refusal shows
  // in *err.
  int (*save)(std::string* err, const CConfigTreeItem& tree, const std::string& path, int utf8);
  int (*load)(std::string* err, CConfigTreeItem& tree, const std::string& path, int utf8);
  int (*parse)(std::string* err, CConfigTreeItem& tree, std::string_view text);
  std::string (*text)(std::string* err, const CConfigTreeItem& tree);
};

// Has exactly the type of the save member, so that the table can hold its address; all four
// arguments go on unchanged.
int SaveTCL(std::string* err, const CConfigTreeItem& tree, const std::string& path, int utf8) {
  return SaveConfigTreeTCL(err, tree, path, utf8);
}

const ConfigFormatFunctions kTCL = {SaveTCL, LoadConfigFileTCL, SetConfigTreeFromTCL, GetTCLConfigurationText};
const ConfigFormatFunctions kJSON = {SaveConfigTreeJSON, LoadConfigFileJSON, SetConfigTreeFromJSON,
                                     GetJSONConfigurationText};

// Null for a format the console cannot read or write.
const ConfigFormatFunctions* FormatFunctions(int format) {
  if (format == CONFIG_FORMAT_TCL) return &kTCL;
  if (format == CONFIG_FORMAT_JSON) return &kJSON;
  return nullptr;
}

// Matches the %u of the error texts. With a 32-bit int, a format of -1 would be shown as
// 4294967295.
unsigned FormatNumber(const CConfigurationTerminal& terminal) { return static_cast<unsigned>(terminal.m_fileFormat); }

// Reads into a scratch tree with the terminal tree's root and puts it in
// place only when the whole text was read: a failed read keeps the tree,
// with the edits it may hold.
template <typename Read>
bool ReadIntoTree(CConfigurationTerminal& terminal, Read&& read) {
  CConfigTreeItem& tree = terminal.GetConfigTree();
  // Only the root's type, name and value are carried over. The reader starts without the old
  // entries, so one that the new text no longer holds does not linger after the swap.
  CConfigTreeItem scratch(tree.GetType(), tree.GetName(), tree.GetValue());
  if (!read(scratch)) return false;
  tree = std::move(scratch);
  return true;
}

}  // namespace

bool WriteConfigurationFile(const CConfigurationTerminal& terminal, const std::string& path,
                            std::string* errorText, int utf8) {
  const ConfigFormatFunctions* format = FormatFunctions(terminal.m_fileFormat);
  std::string error;
  if (format == nullptr) {
    error = StrFormat("Unable to make configuration file '%s'. Format not supported: %u", path.c_str(),
                      FormatNumber(terminal));
  } else if (!format->save(&error, terminal.GetConfigTree(), path, utf8)) {
    // StrFormat finishes the new text before the assignment, so the writer's message in error can
    // be both an argument and the target.
    error = StrFormat("unable to make file '%s' (%s)", path.c_str(), error.c_str());
  } else {
    return true;
  }
  if (errorText) *errorText = error;
  return false;
}

std::string& GetConfigurationText(const CConfigurationTerminal& terminal, std::string& text,
                                  std::string* errorText) {
  // Returns before any writer runs and leaves *errorText untouched, so a caller should not read an
  // old message there as the result of this call.
  if (terminal.m_fileFormat == CONFIG_FORMAT_UNKNOWN) {
    text = "[Unknow conf. file format]";
    return text;
  }
  const ConfigFormatFunctions* format = FormatFunctions(terminal.m_fileFormat);
  // Differs from writing and parsing, which refuse an unlisted format: a value such as 3 is shown
  // as JSON here.
  if (format == nullptr) format = &kJSON;
  std::string error;
  text = format->text(&error, terminal.GetConfigTree());
  // Assigned on success too, so a message from an earlier call does not survive in the caller's
  // string.
  if (errorText) *errorText = error;
  return text;
}

bool ParseConfigurationFile(CConfigurationTerminal& terminal, std::string* errorText, const std::string& path,
                            int utf8) {
  CLogger* log = TerminalLogger();
  // The level is tested first so that the format name is not looked up for a line that would not
  // be logged.
  if (log->IsEnabledFor(LOG_LEVEL_INFO)) {
    log->InfoFormat("Parsing configuration file '%s' (format:%s)...", path.c_str(), terminal.GetConfigFormatName());
  }
  const ConfigFormatFunctions* format = FormatFunctions(terminal.m_fileFormat);
  std::string error;
  if (format == nullptr) {
    error = StrFormat("Unable to parse configuration file '%s'. Format not supported: %u", path.c_str(),
                      FormatNumber(terminal));
  } else if (!ReadIntoTree(terminal, [&](CConfigTreeItem& tree) { return format->load(&error, tree, path, utf8); })) {
    error = StrFormat("unable to parse configuration file '%s' (%s)", path.c_str(), error.c_str());
  } else {
    return true;
  }
  if (errorText) *errorText = error;
  return false;
}

bool ParseConfigurationText(CConfigurationTerminal& terminal, std::string* errorText, const std::string& text) {
  const ConfigFormatFunctions* format = FormatFunctions(terminal.m_fileFormat);
  std::string error;
  if (format == nullptr) {
    error = StrFormat("unable to parse configuration. Format not supported:%u", FormatNumber(terminal));
  } else if (!ReadIntoTree(terminal, [&](CConfigTreeItem& tree) { return format->parse(&error, tree, text); })) {
    error = StrFormat("unable to parse configuration (%s)", error.c_str());
  } else {
    return true;
  }
  if (errorText) *errorText = error;
  return false;
}

std::string& GetLocalConfigFilePath(const CConfigurationTerminal& terminal, std::string& path,
                                    const std::string& fileName) {
  path = MakePath(terminal.GetLocalConfigDir(), fileName);
  return path;
}

std::string& WriteMirrorFileLines(const CConfigurationTerminal& terminal, std::string& localPath,
                                  const std::string& terminalPath, const CStringArray& lines) {
  std::string text;
  // The last line gets its CR LF as well: the lines "a" and "b" become "a\r\nb\r\n", and an empty
  // list gives an empty text.
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  // The path is handed out only after the write succeeded, so a non-empty result tells the caller
  // that the mirror file holds these lines.
  localPath = WriteMirrorFileText(terminal, terminalPath, text) ? terminal.GetMirrorFilePath(terminalPath)
                                                                 : std::string();
  return localPath;
}

bool WriteMirrorFileText(const CConfigurationTerminal& terminal, const std::string& terminalPath,
                         const std::string& text) {
  const std::string path = terminal.GetMirrorFilePath(terminalPath);
  // An empty path means that the terminal path has no mirror name; nothing is written then.
  if (path.empty()) return false;
  return WriteTextFile(path.c_str(), text) != FALSE;
}

std::string& MakeConfigDirPath(std::string& out, const std::string& terminalPath) {
  // "/usr/lib/a.txt" becomes "/config/a.txt", whatever folders came before the name. A path that
  // ends in '/' leaves no name and gives "/config/".
  const size_t slash = terminalPath.rfind('/');
  out = slash == std::string::npos ? terminalPath : "/config/" + terminalPath.substr(slash + 1);
  return out;
}

bool MakeRemoteMkdirCommand(std::string& command, const std::string& folder, std::string* errorText) {
  command.clear();
  // The path goes into a root shell command as it is: it must be a plain
  // terminal path.
  if (!IsSafeTerminalPath(folder)) {
    if (errorText) *errorText = StrFormat("invalid terminal folder '%s'", folder.c_str());
    return false;
  }
  // The search finds "/config/" at any position, with its closing slash. The folder "/config"
  // itself does not match and takes the single command with -p.
  if (folder.find("/config/") == std::string::npos) {
    command = StrFormat("if [ ! -d %s ]; then mkdir -m 755 -p %s; fi", folder.c_str(), folder.c_str());
    return true;
  }
  CStringArraySplit items(folder, '/');
  // For "/config/a/b" the split puts an empty item before the first slash, so item 1 is "config".
  // That first level is only the prefix to build on and gets no mkdir of its own.
  std::string running = "/" + items.GetAt(1);
  // Parents come before children, because mkdir without -p needs the parent to exist.
  // "/config/a/b" gives one test for "/config/a", then one for "/config/a/b", joined by ";". Empty
  // items, as from a doubled slash, are skipped.
  for (size_t i = 2; i < items.size(); ++i) {
    if (items[i].empty()) continue;
    running += "/" + items[i];
    if (!command.empty()) command += ";";
    command += StrFormat("if [ ! -d %s ]; then mkdir -m 755 %s; fi", running.c_str(), running.c_str());
  }
  return true;
}

bool MakePermissionCommands(std::string& command, const std::string& path, const std::string& mode,
                            const std::string& owner, const std::string& group, std::string* errorText) {
  command.clear();
  // The values go unquoted into the command line, so all four must pass before any of it is built.
  // One bad value refuses the whole entry.
  if (!IsSafeTerminalPath(path) || !IsSafeFileMode(mode) || !IsSafeAccountName(owner) || !IsSafeAccountName(group)) {
    if (errorText) {
      *errorText = StrFormat("invalid permission entry for '%s' (%s;%s;%s)", path.c_str(), mode.c_str(),
                             owner.c_str(), group.c_str());
    }
    return false;
  }
  // For example "chmod 644 /config/a.txt;chown root:root /config/a.txt". With ";" the shell runs
  // chown even when chmod failed.
  command = StrFormat("chmod %s %s;chown %s:%s %s", mode.c_str(), path.c_str(), owner.c_str(), group.c_str(),
                      path.c_str());
  return true;
}

void SetOperationMessageBox(OperationMessageBox show) {
  std::lock_guard<std::mutex> lock(g_messageBoxLock);
  g_messageBox = std::move(show);
}

void ShowOperationMessageBox(const std::string& text, const std::string& caption) {
  OperationMessageBox show;
  {
    std::lock_guard<std::mutex> lock(g_messageBoxLock);
    // The callback is copied under the lock and called after its release. A box that stays open
    // therefore blocks no other thread, and the callback may itself call SetOperationMessageBox
    // without a deadlock on this non-recursive mutex.
    show = g_messageBox;
  }
  if (show) {
    show(text, caption);
    return;
  }
  TerminalLogger()->ErrorFormat("%s: %s", caption.c_str(), text.c_str());
}

bool LoadTextFileLines(const std::string& path, CStringArray& lines) {
  lines.clear();
  CFileText file;
  if (!file.Open(path, CFileEx::modeRead | CFileEx::typeText)) {
    // Taken before the label lookups, since further calls may overwrite the thread's last error.
    const std::string systemError = GetLastErrorText();
    const WORD language = GetInterfaceLanguage();
    std::string label = GetLabelText(language, 0, 33);
    // The built-in English text steps in when the label table has no entry, so the user does not
    // get an empty box.
    if (label.empty()) label = "Unable to open file '%s' (%s)";
    std::string caption = GetLabelText(language, 0, 120);
    if (caption.empty()) caption = "Error";
    ShowOperationMessageBox(FillLabel(label, {path, systemError}), caption);
    return false;
  }
  std::string line;
  while (file.Gets(line, 5000)) lines.push_back(line);
  return true;
}
