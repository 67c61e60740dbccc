#include "console/app/batchcommands.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/model/configmap.h"
#include "console/model/configobjects.h"
#include "console/operations/operationshost.h"
#include "console/operations/termpower.h"
#include "crypto/ssh/sshsession.h"
#include "logging/appender.h"
#include "logging/fileappender.h"
#include "logging/logfactory.h"

namespace {

// The texts of a name given to -Groups or -Terminals that matched nothing.
constexpr UINT kLabelUnknownBatchGroup = 1097;
constexpr UINT kLabelUnknownBatchTerminal = 1098;
// A Windows terminal a shutdown passes over; a name that matched but that
// the command did nothing for.
constexpr UINT kLabelLeftAloneBatchTerminal = 1106;
constexpr UINT kLabelIdleBatchGroup = 1107;
constexpr UINT kLabelIdleBatchTerminal = 1108;
// A batch time from the environment that is not taken; a MAC key with two
// entries that differ.
constexpr UINT kLabelBatchCommandSecondsRefused = 1136;
constexpr UINT kLabelSameMacElsewhere = 1137;

void Log(CLogger* log, int level, const std::string& text) {
  if (log != nullptr && log->IsEnabledFor(level)) log->Log(level, text.c_str());
}

// The loaded terminal of a map key, Linux or Windows; null when it cannot
// be loaded.
struct CLoadedTerminal {
  std::unique_ptr<CConfigurationTerminalLinux> linuxTerminal;
  std::unique_ptr<CConfigurationTerminalWindows> windowsTerminal;
  CConfigurationTerminal* Get() const {
    if (linuxTerminal) return linuxTerminal.get();
    return windowsTerminal.get();
  }
};

// Every target of a batch is loaded here: false with `why` (the value that
// cannot be read and the store's reason) when it cannot be.
bool LoadTerminal(CLoadedTerminal& loaded, const std::string& path, const std::string& macKey, std::string* why) {
  std::string error;
  if (LoadTerminalFromConfigMap(loaded.linuxTerminal, loaded.windowsTerminal, path, macKey, &error) != 0 &&
      loaded.Get() != nullptr)
    return true;
  *why = error;
  return false;
}

bool EntryMatches(const std::string& entry, const CConfigurationTerminal& terminal) {
  return SameMacAddress(entry, terminal.GetMACAddress()) || entry == terminal.GetActiveIPAddress() ||
         entry == terminal.GetName();
}

bool IsAll(const CStringArray& list) { return list.size() == 1 && strcasecmp(list[0].c_str(), "all") == 0; }

// Adds a target unless the terminal is one already: a terminal is known by
// its MAC key (compared without case, as the store compares key names),
// whichever group, list or name chose it, so that it gets one command per
// run. A repeat adds the names that chose it to the first; false then,
// with the first in *first.
bool AddTarget(std::vector<CTerminalInfos>& targets, CTerminalInfos target, CTerminalInfos* first = nullptr) {
  for (CTerminalInfos& known : targets) {
    if (!SameMacAddress(known.macKey, target.macKey)) continue;
    for (const size_t name : target.names)
      if (std::find(known.names.begin(), known.names.end(), name) == known.names.end()) known.names.push_back(name);
    if (first != nullptr) *first = known;
    return false;
  }
  targets.push_back(std::move(target));
  return true;
}

// A MAC key chosen again in another group: when that group's entry differs
// from the first one's (another name or address), the run says which entry
// got the command, once.
void NoteSameMacElsewhere(CBatchTargets& result, const CTerminalInfos& used, const std::string& otherGroup,
                          const std::string& otherKey, CLogger* logger) {
  if (strcasecmp(used.groupPath.c_str(), otherGroup.c_str()) == 0) return;
  std::string usedTitle, usedAddress, otherTitle, otherAddress;
  ReadConfigMapTerminalIdentity(used.groupPath, used.macKey, usedTitle, usedAddress);
  ReadConfigMapTerminalIdentity(otherGroup, otherKey, otherTitle, otherAddress);
  if (usedTitle == otherTitle && usedAddress == otherAddress) return;
  const std::string text =
      label_text::LabelWithValues(kLabelSameMacElsewhere, {used.macKey, used.groupPath, otherGroup, used.groupPath});
  if (std::find(result.sameMacElsewhere.begin(), result.sameMacElsewhere.end(), text) != result.sameMacElsewhere.end())
    return;
  result.sameMacElsewhere.push_back(text);
  Log(logger, LOG_LEVEL_WARN, text);
}

// The SSH bounds while a batch runs: each terminal's command has the
// batch's time at most; the process's bounds come back at the batch's end.
class CBatchCommandBound {
 public:
  explicit CBatchCommandBound(int seconds) : m_saved(GetSSHTimeouts()) {
    SSHTimeouts bounds = m_saved;
    const int milliseconds = seconds * 1000;
    bounds.commandMs = std::min(bounds.commandMs, milliseconds);
    bounds.operationMs = std::min(bounds.operationMs, milliseconds);
    SetSSHTimeouts(bounds);
  }
  ~CBatchCommandBound() { SetSSHTimeouts(m_saved); }
  CBatchCommandBound(const CBatchCommandBound&) = delete;
  CBatchCommandBound& operator=(const CBatchCommandBound&) = delete;

 private:
  SSHTimeouts m_saved;
};

// Sends the log to <program folder>/logs/<command>AllTerminals.log, opened
// at once. When that folder cannot be had private to the user, or the file
// cannot be written, the log stays where it was: "" or the text that says
// so and names the log that takes the lines (also logged there).
std::string UseBatchLogFile(const CBatchCommandContext& context, const std::string& command) {
  CAppenderSkeleton* appender = g_LogFactory.FindAppender("DefaultAppender");
  if (appender == nullptr || context.programFolder.empty()) return std::string();
  auto* fileAppender = dynamic_cast<CFileAppender*>(appender);
  const std::string folder = context.programFolder + "/logs";
  const std::string file = folder + "/" + command + "AllTerminals.log";
  std::string error;
  if (EnsurePrivateFolder(folder, &error, "log folder")) {
    if (fileAppender == nullptr) {
      appender->SetParam("File", file.c_str());
      return std::string();
    }
    if (fileAppender->UseFile(file.c_str(), error)) return std::string();
  }
  std::string text = StrFormat("The batch log cannot be written (%s): ", error.c_str());
  if (fileAppender == nullptr)
    text += "the log lines go where the run's log goes";
  else if (fileAppender->IsFileOpen())
    text += StrFormat("the log lines go to '%s'", fileAppender->GetOpenedFileName().c_str());
  else
    text += "no log file takes the lines";
  Log(context.logger, LOG_LEVEL_ERROR, text);
  return text;
}

// The texts the log file of the batch's lines has lost so far (0 when that
// log is no file).
std::uint64_t LostBatchLogLines() {
  auto* fileAppender = dynamic_cast<CFileAppender*>(g_LogFactory.FindAppender("DefaultAppender"));
  return fileAppender != nullptr ? fileAppender->GetLostWrites() : 0;
}

}  // namespace

bool SameMacAddress(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

int BatchCommandSecondsFromEnvironment(std::string* refused) {
  const char* text = std::getenv("HARBIX_BATCH_COMMAND_SECONDS");
  if (text == nullptr) return kBatchCommandSeconds;
  const std::string value = text;
  int seconds = 0;
  bool whole = !value.empty() && value.size() <= 4;
  for (const char c : value) {
    if (c < '0' || c > '9') whole = false;
    if (whole) seconds = seconds * 10 + (c - '0');
  }
  if (whole && seconds >= 1 && seconds <= kBatchCommandSecondsMax) return seconds;
  if (refused != nullptr)
    *refused =
        label_text::LabelWithValues(kLabelBatchCommandSecondsRefused, {value, std::to_string(kBatchCommandSeconds)});
  return kBatchCommandSeconds;
}

BOOL TerminalMatches(const CStringArray& terminals, const CConfigurationTerminal& terminal) {
  for (const std::string& entry : terminals) {
    if (EntryMatches(entry, terminal)) return TRUE;
  }
  return FALSE;
}

std::string UnknownBatchGroupText(const std::string& name) {
  return label_text::LabelWith(kLabelUnknownBatchGroup, name);
}

std::string UnknownBatchTerminalText(const std::string& name) {
  return label_text::LabelWith(kLabelUnknownBatchTerminal, name);
}

std::string LeftAloneBatchTerminalText(const std::string& label) {
  return label_text::LabelWith(kLabelLeftAloneBatchTerminal, label);
}

std::string IdleBatchGroupText(const std::string& name) { return label_text::LabelWith(kLabelIdleBatchGroup, name); }

std::string IdleBatchTerminalText(const std::string& name) {
  return label_text::LabelWith(kLabelIdleBatchTerminal, name);
}

CBatchTargets CollectBatchTargets(const CStringArray& groups, const CStringArray& terminals, CLogger* logger) {
  CBatchTargets result;
  std::vector<CTerminalInfos>& targets = result.targets;
  std::vector<CBatchName>& names = result.names;
  std::string homeTitle;
  CStringArray entries;
  // A map that cannot be read is not an empty fleet: nothing is chosen and
  // no name is said to match nothing.
  const auto unreadable = [logger](const std::string& error) {
    Log(logger, LOG_LEVEL_ERROR, error);
    CBatchTargets failed;
    failed.mapError = error;
    return failed;
  };
  std::string error;
  if (!ReadConfigMapHomeTitle(homeTitle, entries, &error)) return unreadable(error);
  Log(logger, LOG_LEVEL_INFO, "Extracting terminals from configuration...");

  CStringArray groupNames = groups;
  const bool all = IsAll(groups) || IsAll(terminals);
  std::vector<size_t> chosenByAll;
  if (all) {
    Log(logger, LOG_LEVEL_INFO, "All groups/terminals are specified.");
    groupNames = entries;
    // "All" is a name given too: a run that acts on no terminal says so, as
    // for a group named.
    chosenByAll.push_back(names.size());
    names.push_back(IsAll(groups) ? CBatchName{true, groups[0], true} : CBatchName{false, terminals[0], true});
  } else if (!terminals.empty()) {
    Log(logger, LOG_LEVEL_INFO, "Specified terminals.");
    const size_t first = names.size();
    for (const std::string& entry : terminals) names.push_back({false, entry, false});
    for (const std::string& entry : entries) {
      Log(logger, LOG_LEVEL_INFO, StrFormat("Loading group '%s'...", entry.c_str()));
      CStringArray subGroups, terminalKeys, templates;
      if (!EnumConfigMapKey(subGroups, terminalKeys, templates, "", entry, &error)) return unreadable(error);
      for (const std::string& macKey : terminalKeys) {
        CLoadedTerminal loaded;
        std::string why;
        if (!LoadTerminal(loaded, entry, macKey, &why)) {
          // Not loaded, so not left out: a target when a name matches what
          // can be read of it, or when what a name would match cannot be
          // read. The command counts it as failed.
          std::string title, address;
          ReadConfigMapTerminalIdentity(entry, macKey, title, address);
          CTerminalInfos target{entry, macKey, {}};
          for (size_t i = 0; i < terminals.size(); ++i) {
            if (!SameMacAddress(terminals[i], macKey) && (title.empty() || terminals[i] != title) &&
                (address.empty() || terminals[i] != address))
              continue;
            names[first + i].matched = true;
            target.names.push_back(first + i);
          }
          if (target.names.empty() && !title.empty() && !address.empty()) continue;
          CTerminalInfos first;
          if (AddTarget(targets, std::move(target), &first))
            Log(logger, LOG_LEVEL_WARN,
                StrFormat("Adding terminal MAC '%s', which cannot be loaded (%s)...", macKey.c_str(), why.c_str()));
          else
            NoteSameMacElsewhere(result, first, entry, macKey, logger);
          continue;
        }
        const CConfigurationTerminal& terminal = *loaded.Get();
        CTerminalInfos target{entry, macKey, {}};
        for (size_t i = 0; i < terminals.size(); ++i) {
          if (!EntryMatches(terminals[i], terminal)) continue;
          names[first + i].matched = true;
          target.names.push_back(first + i);
        }
        if (target.names.empty()) continue;
        CTerminalInfos first;
        if (AddTarget(targets, std::move(target), &first))
          Log(logger, LOG_LEVEL_INFO, StrFormat("Adding terminal '%s'...", terminal.GetDisplayLabel().c_str()));
        else
          NoteSameMacElsewhere(result, first, entry, macKey, logger);
      }
    }
    for (size_t i = 0; i < terminals.size(); ++i) {
      if (names[first + i].matched) continue;
      result.unknownTerminals.push_back(terminals[i]);
      Log(logger, LOG_LEVEL_ERROR, UnknownBatchTerminalText(terminals[i]));
    }
  }
  for (const std::string& name : groupNames) {
    Log(logger, LOG_LEVEL_INFO, StrFormat("Loading group '%s'...", name.c_str()));
    std::vector<size_t> chosenBy = chosenByAll;
    if (!all) {
      const bool exists = ConfigMapKeyExists(name);
      chosenBy.push_back(names.size());
      names.push_back({true, name, exists});
      if (!exists) {
        result.unknownGroups.push_back(name);
        Log(logger, LOG_LEVEL_ERROR, UnknownBatchGroupText(name));
        continue;
      }
    }
    CStringArray subGroups, terminalKeys, templates;
    if (!EnumConfigMapKey(subGroups, terminalKeys, templates, "", name, &error)) return unreadable(error);
    for (const std::string& macKey : terminalKeys) {
      CTerminalInfos first;
      if (AddTarget(targets, {name, macKey, chosenBy}, &first)) {
        Log(logger, LOG_LEVEL_INFO, StrFormat("Adding terminal MAC '%s'...", macKey.c_str()));
        continue;
      }
      Log(logger, LOG_LEVEL_INFO, StrFormat("Terminal MAC '%s' is a target already", macKey.c_str()));
      NoteSameMacElsewhere(result, first, name, macKey, logger);
    }
  }
  return result;
}

CBatchResult RunBatchCommand(const CBatchCommandContext& context, const CStringArray& groups,
                             const CStringArray& terminals, const std::string& command) {
  CLogger* log = context.logger;
  CBatchResult result;
  // A line the log does not take is never counted as written.
  const std::uint64_t lostBefore = LostBatchLogLines();
  result.logProblem = UseBatchLogFile(context, command);
  Log(log, LOG_LEVEL_INFO, StrFormat("Sending '%s' command to terminals...", command.c_str()));
  if (!context.commandSecondsRefused.empty()) {
    Log(log, LOG_LEVEL_WARN, context.commandSecondsRefused);
    result.notes.push_back(context.commandSecondsRefused);
  }
  CBatchTargets collected = CollectBatchTargets(groups, terminals, log);
  if (!collected.mapError.empty()) {
    result.mapError = collected.mapError;
    result.logLostLines = LostBatchLogLines() != lostBefore;
    return result;
  }
  result.unknownGroups = std::move(collected.unknownGroups);
  result.unknownTerminals = std::move(collected.unknownTerminals);
  for (std::string& text : collected.sameMacElsewhere) result.notes.push_back(std::move(text));
  // A terminal whose command does not end in its time fails, and the batch
  // goes on with the next one.
  const CBatchCommandBound bound(context.commandSeconds);
  if (command == "Shutdown")
    Log(log, LOG_LEVEL_INFO,
        StrFormat("Each terminal's command is given %d second(s) once connected", context.commandSeconds));
  Log(log, LOG_LEVEL_INFO, "Executing command on terminals...");
  int& failures = result.failures;
  // Whether the command was sent (or failed) for a target of each name.
  std::vector<bool> acted(collected.names.size(), false);

  for (const CTerminalInfos& target : collected.targets) {
    Log(log, LOG_LEVEL_DEBUG, StrFormat("Loading terminal '%s'...", target.macKey.c_str()));
    CLoadedTerminal loaded;
    std::string why;
    if (!LoadTerminal(loaded, target.groupPath, target.macKey, &why)) {
      // A target is never left out without a word: the command failed on it.
      const std::string text = UnloadableConfigMapTerminalText(target.groupPath, target.macKey, why);
      for (const size_t name : target.names) acted[name] = true;
      ++failures;
      result.unloadable.push_back(text);
      Log(log, LOG_LEVEL_ERROR, text);
      continue;
    }
    CConfigurationTerminal& terminal = *loaded.Get();
    const std::string label = terminal.GetDisplayLabel();
    if (command == "Shutdown" && !loaded.linuxTerminal) {
      // The shutdown is for Linux terminals only: nothing goes to this one.
      const std::string text = LeftAloneBatchTerminalText(label);
      Log(log, LOG_LEVEL_WARN, text);
      if (std::find(result.leftAlone.begin(), result.leftAlone.end(), label) == result.leftAlone.end())
        result.leftAlone.push_back(label);
      continue;
    }
    for (const size_t name : target.names) acted[name] = true;
    Log(log, LOG_LEVEL_INFO, StrFormat("Sending '%s' to '%s'...", command.c_str(), label.c_str()));
    std::string error;
    bool failed = false;
    if (command == "Wol") {
      failed = !WakeOnLan(terminal, &error, context.wolTarget);
    } else if (command == "Shutdown") {
      if (context.host != nullptr) context.host->Attach(terminal);
      // What the load left on the terminal (a stored password that cannot
      // be read) is said again by the command that needs it: any error the
      // command leaves is its failure.
      terminal.SetError(nullptr);
      // The command runs on a thread of its own that is joined, not only
      // waited for: the process may end right after the batch, and a thread
      // still ending then leaves the crypto library's per-thread state unfreed.
      bool started = true;
      try {
        IOperationServices* services = context.host;
        std::thread worker([services, &terminal] {
          COperationContext operation(services);
          std::string ignored;
          Shutdown(operation, terminal, 1, &ignored);
        });
        Log(log, LOG_LEVEL_INFO, "Waiting for command ended...");
        // Each step of the operation is bounded by the SSH time-outs, the
        // command by the batch's time.
        worker.join();
      } catch (const std::system_error& e) {
        started = false;
        error = e.what();
      }
      if (!started) {
        failed = true;
      } else {
        Log(log, LOG_LEVEL_INFO, "Command ended.");
        // The operation leaves its failure on the terminal.
        const std::string errorAfter = terminal.GetErrorText();
        failed = !errorAfter.empty();
        if (failed) {
          // The reason with it, as the terminal log has it.
          const std::string detail = terminal.GetErrorDetail();
          error = detail.empty() ? errorAfter : errorAfter + " - " + detail;
        }
      }
    }
    if (failed) {
      ++failures;
      const std::string text =
          StrFormat("Error while sending '%s' command to '%s' (%s)", command.c_str(), label.c_str(), error.c_str());
      result.sendErrors.push_back(text);
      Log(log, LOG_LEVEL_ERROR, text);
    }
  }
  for (size_t i = 0; i < collected.names.size(); ++i) {
    const CBatchName& name = collected.names[i];
    if (!name.matched || acted[i]) continue;
    if (name.group) {
      result.idleGroups.push_back(name.name);
      Log(log, LOG_LEVEL_ERROR, IdleBatchGroupText(name.name));
    } else {
      result.idleTerminals.push_back(name.name);
      Log(log, LOG_LEVEL_ERROR, IdleBatchTerminalText(name.name));
    }
  }
  result.logLostLines = LostBatchLogLines() != lostBefore;
  return result;
}
