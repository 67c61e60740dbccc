/*
 * Moves a terminal's configuration between its tree and a file or text, in TCL or JSON. The
 * terminal's m_fileFormat selects a table of four functions, so it must be set before any reading
 * or writing. Reading also records in m_configFinalLineEnd whether the source ended in a line
 * feed, and the writers use that flag to end their output alike. Parse errors leave both the tree
 * and the flag as they were.
 */
#include "console/operations/configformat.h"

#include <fstream>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/terminallog.h"
#include "logging/logfactory.h"

// JSON is chosen for versions above 5.0, TCL for the rest: 4.9 and 5.0 give TCL, 5.1 and 6.0 give
// JSON.
void SetConfigFormatFromOSVersion(CConfigurationTerminal& terminal) {
  terminal.m_fileFormat = CONFIG_FORMAT_TCL;
  if (terminal.m_osMajor > 4 && (terminal.m_osMajor > 5 || terminal.m_osMinor > 0))
    terminal.m_fileFormat = CONFIG_FORMAT_JSON;
}

namespace {

// The reader and writer of each configuration file format.
struct ConfigFormatFunctions {
  // These functions return zero on failure and put the reason into err. A new format needs all
  // four entries, since the callers use them without a null test.
  int (*save)(std::string* err, const CConfigTreeItem& tree, const std::string& path, int utf8, bool finalLineEnd);
  int (*load)(std::string* err, CConfigTreeItem& tree, const std::string& path, int utf8);
  int (*parse)(std::string* err, CConfigTreeItem& tree, std::string_view text);
  std::string (*text)(std::string* err, const CConfigTreeItem& tree);
};

// The TCL text always ends in a line end.
int SaveTCL(std::string* err, const CConfigTreeItem& tree, const std::string& path, int utf8, bool /*finalLineEnd*/) {
  return SaveConfigTreeTCL(err, tree, path, utf8);
}

// The initializers are matched to the struct by position, so their order must stay save, load,
// parse, text.
const ConfigFormatFunctions kTCL = {SaveTCL, LoadConfigFileTCL, SetConfigTreeFromTCL, GetTCLConfigurationText};
const ConfigFormatFunctions kJSON = {SaveConfigTreeJSON, LoadConfigFileJSON, SetConfigTreeFromJSON,
                                     GetJSONConfigurationText};

// Whether the file's last byte is a line feed.
bool FileEndsWithLineEnd(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Seeking to one byte before the end fails on an empty file, which therefore counts as having no
  // final line end, like a file that cannot be opened.
  if (!in || !in.seekg(-1, std::ios::end)) return false;
  char last = 0;
  return in.get(last) && last == '\n';
}

// Null for a format the console cannot read or write.
const ConfigFormatFunctions* FormatFunctions(int format) {
  if (format == CONFIG_FORMAT_TCL) return &kTCL;
  if (format == CONFIG_FORMAT_JSON) return &kJSON;
  return nullptr;
}

// The cast matches the %u of the error messages, so an unsupported format shows up there as its
// number.
unsigned FormatNumber(const CConfigurationTerminal& terminal) { return static_cast<unsigned>(terminal.m_fileFormat); }

// Reads into a scratch tree with the terminal tree's root and puts it in
// place only when the whole text was read: a failed read keeps the tree,
// with the edits it may hold.
template <typename Read>
bool ReadIntoTree(CConfigurationTerminal& terminal, Read&& read) {
  // The scratch root copies type, name and value because it replaces the terminal's root as a
  // whole. The move also replaces all child items, so pointers to items of the old tree must not
  // be kept across a successful read.
  CConfigTreeItem& tree = terminal.GetConfigTree();
  CConfigTreeItem scratch(tree.GetType(), tree.GetName(), tree.GetValue());
  if (!read(scratch)) return false;
  tree = std::move(scratch);
  return true;
}

}  // namespace

bool WriteConfigurationFile(const CConfigurationTerminal& terminal, const std::string& path, std::string* errorText,
                            int utf8) {
  const ConfigFormatFunctions* format = FormatFunctions(terminal.m_fileFormat);
  std::string error;
  if (format == nullptr) {
    error = StrFormat("Unable to make configuration file '%s'. Format not supported: %u", path.c_str(),
                      FormatNumber(terminal));
  } else if (!format->save(&error, terminal.GetConfigTree(), path, utf8, terminal.m_configFinalLineEnd != 0)) {
    // The inner reason is read from error while the new message is built, and only then is error
    // overwritten with it.
    error = StrFormat("unable to make file '%s' (%s)", path.c_str(), error.c_str());
  } else {
    return true;
  }
  SetErrorText(errorText, error);
  return false;
}

// Fills text and returns the same string. An unknown format gives a placeholder and leaves
// errorText untouched, while other unsupported formats are shown as JSON, although the file
// functions refuse them.
std::string& GetConfigurationText(const CConfigurationTerminal& terminal, std::string& text, std::string* errorText) {
  if (terminal.m_fileFormat == CONFIG_FORMAT_UNKNOWN) {
    text = "[Unknow conf. file format]";
    return text;
  }
  const ConfigFormatFunctions* format = FormatFunctions(terminal.m_fileFormat);
  if (format == nullptr) format = &kJSON;
  std::string error;
  text = format->text(&error, terminal.GetConfigTree());
  // The text ends as the file read did, so that an edit keeps it.
  if (terminal.m_configFinalLineEnd != 0 && !text.empty() && text.back() != '\n') text += "\r\n";
  // This also runs on success, passing on whatever the formatter left in error.
  SetErrorText(errorText, error);
  return text;
}

bool ParseConfigurationFile(CConfigurationTerminal& terminal, std::string* errorText, const std::string& path,
                            int utf8) {
  CLogger* log = TerminalOperationsLogger();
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
    // Recorded only after a successful read, so the flag keeps describing the tree in place. It is
    // taken from the file itself because the tree does not carry it.
    terminal.m_configFinalLineEnd = FileEndsWithLineEnd(path) ? 1 : 0;
    return true;
  }
  SetErrorText(errorText, error);
  return false;
}

// Works like ParseConfigurationFile, but on text in memory, so edited text can replace the tree
// without a file. Here the flag comes from the last character, and an empty text clears it if the
// parser accepts it.
bool ParseConfigurationText(CConfigurationTerminal& terminal, std::string* errorText, const std::string& text) {
  const ConfigFormatFunctions* format = FormatFunctions(terminal.m_fileFormat);
  std::string error;
  if (format == nullptr) {
    error = StrFormat("unable to parse configuration. Format not supported:%u", FormatNumber(terminal));
  } else if (!ReadIntoTree(terminal, [&](CConfigTreeItem& tree) { return format->parse(&error, tree, text); })) {
    error = StrFormat("unable to parse configuration (%s)", error.c_str());
  } else {
    terminal.m_configFinalLineEnd = !text.empty() && text.back() == '\n' ? 1 : 0;
    return true;
  }
  SetErrorText(errorText, error);
  return false;
}

std::string& GetLocalConfigFilePath(const CConfigurationTerminal& terminal, std::string& path,
                                    const std::string& fileName) {
  path = MakePath(terminal.GetLocalConfigDir(), fileName);
  return path;
}
