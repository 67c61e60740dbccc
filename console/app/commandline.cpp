#include "console/app/commandline.h"

#include <strings.h>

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

// A whole number of seconds in the range the options dialog takes: digits
// only, no sign, no blank, no unit.
bool ParseInterval(const std::string& text, int& seconds) {
  if (text.empty() || text.size() > 9) return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < kQueryServerIntervalMin || value > kQueryServerIntervalMax) return false;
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
// (the window rule alone is wanted).
BOOL Parse(CHarbixAppCommon& app, const std::vector<std::string>& args, const std::string& fileTitle,
           ICommandLineHost& host, bool apply) {
  CCommandLineOptions& options = app.m_options;
  options.noUI = 1;
  const std::string usage = BuildUsageText(fileTitle);
  CStringArray groups;
  CStringArray terminals;
  bool shutdown = false;
  bool wol = false;

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) {
      host.ShowMessage(StrFormat("no option char '%s'", arg.c_str()), true);
      return FALSE;
    }
    const std::string name = arg.substr(1);
    const bool hasValue = i + 1 < args.size();
    const std::string value = hasValue ? args[i + 1] : std::string();
    if (Is(name, "?") || Is(name, "h") || Is(name, "help")) {
      host.ShowMessage(usage, false);
      return TRUE;
    } else if (Is(name, "HarbixServer") || Is(name, "Server") || Is(name, "Host")) {
      if (apply) CRegistrySettings::SetUserServerHostName(value);
      if (hasValue) ++i;
      options.noUI = 0;
    } else if (Is(name, "QueryServerInterval")) {
      // Without a value the option is left out; it still asks for the window.
      if (hasValue) {
        int seconds = 0;
        if (!ParseInterval(value, seconds)) {
          host.ShowMessage(label_text::LabelWith(kLabelBadQueryServerInterval, value), true);
          return FALSE;
        }
        options.queryServerInterval = seconds;
        ++i;
      }
      options.noUI = 0;
    } else if (Is(name, "GroupFilter")) {
      options.groupFilter = value;
      if (hasValue) ++i;
      options.noUI = 0;
    } else if (Is(name, "DontDeleteWorkEnv")) {
      app.m_dontDeleteWorkEnv = 1;
    } else if (Is(name, "ShutdownTerminals")) {
      shutdown = true;
    } else if (Is(name, "WolTerminals")) {
      wol = true;
    } else if (Is(name, "ExecOnLoadTreeScript")) {
      options.execOnLoadTreeScript = 1;
    } else if (Is(name, "groups")) {
      if (!hasValue) {
        host.ShowMessage("groups names are not specified", true);
        return FALSE;
      }
      if (!AppendSplit(groups, value)) {
        host.ShowMessage(label_text::LabelWith(kLabelEmptyGroupName, value), true);
        return FALSE;
      }
      ++i;
    } else if (Is(name, "terminals")) {
      if (!hasValue) {
        host.ShowMessage("terminals names are not specified", true);
        return FALSE;
      }
      if (!AppendSplit(terminals, value)) {
        host.ShowMessage(label_text::LabelWith(kLabelEmptyTerminalName, value), true);
        return FALSE;
      }
      ++i;
    } else if (Is(name, "VirtualTerm")) {
      if (!hasValue) {
        host.ShowMessage("Virtual terminal root directory not specified", true);
        return FALSE;
      }
      options.virtualTermRoots.push_back(value);
      ++i;
      options.noUI = 0;
    } else if (Is(name, "insecureSSL")) {
      // For this run only: the settings keep what the user chose.
      app.m_insecureSSL = true;
      options.noUI = 0;
    } else {
      host.ShowMessage(StrFormat("bad option '%s'", arg.c_str()), true);
      return FALSE;
    }
  }

  if (shutdown || wol) {
    if (groups.empty() && terminals.empty()) {
      host.ShowMessage("No terminals or groups specified.", true);
      return FALSE;
    }
    if (!apply) return TRUE;
    if (wol) host.RunBatchCommand(groups, terminals, "Wol");
    if (shutdown) host.RunBatchCommand(groups, terminals, "Shutdown");
  }
  return TRUE;
}

// Takes nothing in.
class CSilentHost final : public ICommandLineHost {
 public:
  void ShowMessage(const std::string&, bool) override {}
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
