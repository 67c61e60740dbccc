#include "console/app/commandline.h"

#include <strings.h>

#include <algorithm>
#include <optional>

#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/settings/registrysettings.h"
#include "console/ui/rules/preferencesdlgrules.h"

void CCommandLineOptions::CopyFrom(const CCommandLineOptions& other) {
  execOnLoadTreeScript = other.execOnLoadTreeScript;
  noUI = other.noUI;
  queryServerInterval = other.queryServerInterval;
  groupFilter = other.groupFilter;
  virtualTermRoots.clear();
  for (const std::string& root : other.virtualTermRoots) virtualTermRoots.push_back(root);
}

int CHarbixAppCommon::GetInt(const char* /*section*/, const char* /*entry*/, int defaultValue) { return defaultValue; }

std::string BuildUsageText(const std::string& fileTitle) {
  const char* title = fileTitle.c_str();
  std::string text;
  text += StrFormat("%s Version %s", "Harbix", kProgramVersion) + "\n";
  text += StrFormat("Usage: %s [Options]", title) + "\n";
  text += "   Options:\n";
  text += "     -?\t\t\t: Display this screen\n";
  text += "     -HarbixServer\t: Harbix Server Host[:Port]\n";
  text += StrFormat("     -QueryServerInterval <Seconds>\t\t: Query server interval in seconds (default: %u seconds)",
                    kDefaultQueryServerInterval) +
          "\n";
  text +=
      "     -GroupFilter <GroupName[|GroupName2|...|GroupNameN]>\t\t: Group(s) to filter.Jokers can be specified (eg: "
      "\"MyGroups*\" or \"*MyGroups*\")\n";
  text +=
      "     -ShutdownTerminals\t: Shutdown specified groups/terminals. see: options -Groups and -Terminals for "
      "details.\n";
  text +=
      "     -WolTerminals\t\t: Startup specified groups/terminals (WOL command). see: options -Groups and -Terminals "
      "for details.\n";
  text +=
      "     -Groups\t\t: Groups list for commands -ShutdownTerminals and -WolTerminals. e.g: -Groups "
      "groupname1[,groupname2,...] or \"All\" for all groups\n";
  text +=
      "     -Terminals\t\t: Terminals list (Name, MAC or IP) for commands -ShutdownTerminals and -WolTerminals. e.g: "
      "-Terminals terminalname1[,terminalip2,terminalmac3,...] ou \"All\" for all terminals\n";
  text += "     -insecureSSL\t\t: deactivate secured SSL\n";
  text += "     -VirtualTerm <ConfTermDir>\t: Virtual Terminal root directory (can be specified several times)\n";
  text += "\n";
  text += " e.g: To shutdown all terminals for all groups:\n";
  text += StrFormat("   %s -ShutdownTerminals -Groups All", title) + "\n";
  text += "\n";
  return text;
}

namespace {

bool Is(const std::string& name, const char* option) { return strcasecmp(name.c_str(), option) == 0; }

// The refusals of a value the console cannot use.
constexpr UINT kLabelBadQueryServerInterval = 1103;
constexpr UINT kLabelEmptyGroupName = 1104;
constexpr UINT kLabelEmptyTerminalName = 1105;
// An option that takes a value given last; an interval raised to the least.
constexpr UINT kLabelMissingValue = 1109;
constexpr UINT kLabelQueryServerIntervalRaised = 1110;
// -Groups or -Terminals without a batch command.
constexpr UINT kLabelListWithoutBatchCommand = 1119;
// A server the store did not take; a window's flag given alone.
constexpr UINT kLabelServerNotStored = 1138;
constexpr UINT kLabelFlagAloneDoesNothing = 1139;

// Every option of the command line, without its prefix.
constexpr const char* kOptionNames[] = {"?",
                                        "h",
                                        "help",
                                        "HarbixServer",
                                        "Server",
                                        "Host",
                                        "QueryServerInterval",
                                        "GroupFilter",
                                        "DontDeleteWorkEnv",
                                        "ShutdownTerminals",
                                        "WolTerminals",
                                        "ExecOnLoadTreeScript",
                                        "groups",
                                        "terminals",
                                        "VirtualTerm",
                                        "insecureSSL"};

// An argument that is one of the program's options ("-x" or "/x").
bool IsOption(const std::string& arg) {
  if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) return false;
  for (const char* option : kOptionNames)
    if (strcasecmp(arg.c_str() + 1, option) == 0) return true;
  return false;
}

bool IsHelpOption(const std::string& arg) {
  if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) return false;
  const char* name = arg.c_str() + 1;
  return strcasecmp(name, "?") == 0 || strcasecmp(name, "h") == 0 || strcasecmp(name, "help") == 0;
}

// A whole number of seconds from 1 to the options dialog's greatest: digits
// only, no sign, no blank, no unit. The caller raises a number under the
// dialog's least to it.
bool ParseInterval(const std::string& text, int& seconds) {
  if (text.empty() || text.size() > 9) return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kQueryServerIntervalMax) return false;
  seconds = value;
  return true;
}

// The names of the value split on ','; false when one of them is empty
// (an empty value included): an empty name would choose every terminal
// without a name or address, or none.
bool AppendSplit(CStringArray& list, const std::string& value) {
  CStringArraySplit items(value, ',');
  for (const std::string& item : items)
    if (item.empty()) return false;
  for (const std::string& item : items) list.push_back(item);
  return !items.empty();
}

}  // namespace

namespace {

// The parse; `apply` false leaves the settings and the batch commands alone
// (the window rule alone is wanted). The whole line is read before anything
// takes effect: a refused line stores no setting, runs no batch command and
// asks for no window.
BOOL Parse(CHarbixAppCommon& app, const std::vector<std::string>& args, const std::string& fileTitle,
           ICommandLineHost& host, bool apply) {
  CCommandLineOptions options;
  options.noUI = 1;
  int dontDeleteWorkEnv = app.m_dontDeleteWorkEnv;
  bool insecureSSL = app.m_insecureSSL;
  std::optional<std::string> serverHostName;
  CStringArray notes;
  CStringArray groups;
  CStringArray terminals;
  bool shutdown = false;
  bool wol = false;
  // -DontDeleteWorkEnv and -ExecOnLoadTreeScript as given.
  CStringArray windowFlags;
  const auto refuse = [&app, &host](const std::string& text) {
    host.ShowMessage(text, true);
    app.m_options.noUI = 1;
    return FALSE;
  };

  // A help option anywhere asks for the usage and nothing else: nothing of
  // the line is stored or run, and no window opens.
  if (std::any_of(args.begin(), args.end(), IsHelpOption)) {
    app.m_options.noUI = 1;
    if (apply) host.ShowMessage(BuildUsageText(fileTitle), false);
    return TRUE;
  }

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) return refuse(StrFormat("no option char '%s'", arg.c_str()));
    const std::string name = arg.substr(1);
    // An option in the place of a value is a missing value (a script's
    // variable that came out empty), never the value: "" given as such is.
    const bool hasValue = i + 1 < args.size() && !IsOption(args[i + 1]);
    const std::string value = hasValue ? args[i + 1] : std::string();
    const bool takesValue = Is(name, "HarbixServer") || Is(name, "Server") || Is(name, "Host") ||
                            Is(name, "QueryServerInterval") || Is(name, "GroupFilter");
    if (takesValue && !hasValue) return refuse(label_text::LabelWith(kLabelMissingValue, arg));
    if (Is(name, "HarbixServer") || Is(name, "Server") || Is(name, "Host")) {
      serverHostName = value;
      ++i;
      options.noUI = 0;
    } else if (Is(name, "QueryServerInterval")) {
      int seconds = 0;
      if (!ParseInterval(value, seconds)) return refuse(label_text::LabelWith(kLabelBadQueryServerInterval, value));
      if (seconds < kQueryServerIntervalMin) {
        // Launchers written for the shorter intervals of old keep working.
        notes.push_back(label_text::LabelWith(kLabelQueryServerIntervalRaised, value));
        seconds = kQueryServerIntervalMin;
      }
      options.queryServerInterval = seconds;
      ++i;
      options.noUI = 0;
    } else if (Is(name, "GroupFilter")) {
      options.groupFilter = value;
      ++i;
      options.noUI = 0;
    } else if (Is(name, "DontDeleteWorkEnv")) {
      dontDeleteWorkEnv = 1;
      windowFlags.push_back(arg);
    } else if (Is(name, "ShutdownTerminals")) {
      shutdown = true;
    } else if (Is(name, "WolTerminals")) {
      wol = true;
    } else if (Is(name, "ExecOnLoadTreeScript")) {
      options.execOnLoadTreeScript = 1;
      windowFlags.push_back(arg);
    } else if (Is(name, "groups")) {
      if (!hasValue) return refuse("groups names are not specified");
      if (!AppendSplit(groups, value)) return refuse(label_text::LabelWith(kLabelEmptyGroupName, value));
      ++i;
    } else if (Is(name, "terminals")) {
      if (!hasValue) return refuse("terminals names are not specified");
      if (!AppendSplit(terminals, value)) return refuse(label_text::LabelWith(kLabelEmptyTerminalName, value));
      ++i;
    } else if (Is(name, "VirtualTerm")) {
      if (!hasValue) return refuse("Virtual terminal root directory not specified");
      options.virtualTermRoots.push_back(value);
      ++i;
      options.noUI = 0;
    } else if (Is(name, "insecureSSL")) {
      // For this run only: the settings keep what the user chose.
      insecureSSL = true;
      options.noUI = 0;
    } else {
      return refuse(StrFormat("bad option '%s'", arg.c_str()));
    }
  }
  if ((shutdown || wol) && groups.empty() && terminals.empty()) return refuse("No terminals or groups specified.");
  // The lists choose a batch command's terminals: without one they would
  // be read and nothing done.
  if (!shutdown && !wol && (!groups.empty() || !terminals.empty()))
    return refuse(label_text::LabelWith(kLabelListWithoutBatchCommand, groups.empty() ? "-Terminals" : "-Groups"));
  // The flags of the window's run ask for no window: alone (no window
  // option, no batch command) the line opens nothing and runs nothing, and
  // says so rather than end in silence.
  if (options.noUI != 0 && !shutdown && !wol)
    for (const std::string& flag : windowFlags)
      notes.push_back(label_text::LabelWith(kLabelFlagAloneDoesNothing, flag));

  // The line is accepted: it takes effect.
  app.m_options.CopyFrom(options);
  app.m_dontDeleteWorkEnv = dontDeleteWorkEnv;
  app.m_insecureSSL = insecureSSL;
  if (!apply) return TRUE;
  for (const std::string& note : notes) host.ShowNote(note);
  // A server the store refuses is used by no later start: said, the line
  // goes on.
  if (serverHostName && !CRegistrySettings::SetUserServerHostName(*serverHostName))
    host.ShowMessage(label_text::LabelWithValues(kLabelServerNotStored, {*serverHostName, GetLastErrorText()}), true);
  if (wol) host.RunBatchCommand(groups, terminals, "Wol");
  if (shutdown) host.RunBatchCommand(groups, terminals, "Shutdown");
  return TRUE;
}

// Takes nothing in.
class CSilentHost final : public ICommandLineHost {
 public:
  void ShowMessage(const std::string&, bool) override {}
  void ShowNote(const std::string&) override {}
  void RunBatchCommand(const CStringArray&, const CStringArray&, const char*) override {}
};

}  // namespace

BOOL ParseCommandLine(CHarbixAppCommon& app, const std::vector<std::string>& args, const std::string& fileTitle,
                      ICommandLineHost& host) {
  return Parse(app, args, fileTitle, host, true);
}

bool CommandLineOpensWindow(const std::vector<std::string>& args) {
  if (args.empty()) return true;
  CHarbixAppCommon app;
  CSilentHost host;
  Parse(app, args, std::string(), host, false);
  return app.m_options.noUI == 0;
}
