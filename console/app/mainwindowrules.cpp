/*
 * Turns plain values (flags, counts, status words, label texts) into the main window's texts and
 * decisions, so that none of it needs a window. The text functions keep nothing between calls.
 * CShownTerminalStatus is the exception: it remembers the last word shown and whether the pages
 * were greyed, and its answer depends on PagesLoaded, PanelShown and Seen being called as the
 * window shows things. The exit and save rules only name the step, and the caller carries it out.
 */
#include "console/app/mainwindowrules.h"

#include <algorithm>

#include <dirent.h>

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/rules/tabdialogrules.h"

namespace {

using label_text::Label;

// Replaces each "%d" or "%u" of the text, in order, with the next number;
// any other '%' stays as it is.
std::string FillNumbers(const std::string& text, const std::vector<long long>& numbers) {
  // Done by hand rather than with a printf call, so a label with more placeholders than numbers
  // reads no missing argument: the surplus ones stay as text. With {3, 7}, "%d of %u, %d" gives "3
  // of 7, %d". Surplus numbers are dropped.
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 'd' || text[i + 1] == 'u') && next < numbers.size()) {
      out += std::to_string(numbers[next++]);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

const char kMainWindowVersion[] = "3.3.0148";

std::string MainWindowUserTitle(int clientServer, const std::string& userName, bool admin) {
  return std::string(clientServer ? "HarbixClient" : "Harbix") + " - QelTerm configuration [" + userName +
         (admin ? "/PVAdm" : "") + "]";
}

std::vector<int> MainStatusBarEdges() { return {200, 300, 330, 450, 650, 400}; }

std::vector<int> MainStatusBarWidths(int firstText) {
  // The last edge is not used: the loop stops before it and that part gets -1. The edges give 200,
  // 100, 30, 120, 200, -1; a firstText of 260 changes only the first, to 260.
  const std::vector<int> edges = MainStatusBarEdges();
  std::vector<int> widths;
  int previous = 0;
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    widths.push_back(edges[i] - previous);
    previous = edges[i];
  }
  widths.push_back(-1);
  widths[0] = std::max(widths[0], firstText);
  return widths;
}

std::string StatusPartZeroText(const StatusPartZeroState& state) {
  // The order decides: a waiting login hides a running tree load, and the scan fields are not
  // looked at in client-server mode.
  if (state.clientServer && state.loginWaiting)
    return FormatLabelText(GetInterfaceLanguage(), 0, 1124, state.loginServer.c_str(), state.loginUser.c_str());
  if (state.clientServer) return Label(state.treeLoading ? 142 : 141);
  // A last scan that found 0 terminals still shows its count; only the -1 of "none ended" leaves
  // it out.
  if (state.scanIdle)
    return Label(145) + (state.lastScanFound >= 0 ? FillNumbers(Label(1095), {state.lastScanFound}) : std::string());
  // Widened before the first multiplication, so a large range cannot overflow int. 254 addresses
  // and 2 ports give 1016.
  const long long total = static_cast<long long>(state.scanAddresses) * state.scanPorts * 2;
  return FillNumbers(Label(146), {state.scanRunning, state.scanFinished, total}) +
         (state.scanCancelRequested ? Label(147) : std::string("..."));
}

std::string ExpertStatusText(bool admin) { return admin ? "Mode expert" : ""; }

std::string VersionStatusText(int clientServer, const std::string& serverVersion) {
  std::string text = std::string(clientServer ? "Ver.Clt.:" : "Ver.:") + kMainWindowVersion;
  if (!serverVersion.empty()) text += " - Ver.Srv.:" + serverVersion;
  return text;
}

std::string SshProxyLineText(int proxyType, const std::string& host, const std::string& port,
                             const std::string& typeName) {
  if (proxyType == 0 || host.empty()) return "";
  return "ProxyQelTermSSH: " + host + ":" + port + " (" + typeName + ")";
}

std::string VncProxyLineText(const std::string& host, const std::string& port) {
  if (host.empty()) return "";
  return "ProxyQelTermVNC: " + host + ":" + port;
}

std::string ModelFieldText(const std::string& modelName, int osMajor, int osMinor) {
  if (osMajor < 1) return modelName;
  return modelName + " [" + std::to_string(static_cast<unsigned>(osMajor)) + "." +
         std::to_string(static_cast<unsigned>(osMinor)) + "]";
}

namespace {

// The lines of a text, whatever its line ends, without their trailing
// blanks; blank lines left out.
std::vector<std::string> InfoLines(const std::string& info) {
  std::vector<std::string> lines;
  size_t start = 0;
  // With <=, an empty text or one ending in a line end takes one more pass on an empty line, which
  // is dropped. The loop ends because start becomes size + 1 after the last line.
  while (start <= info.size()) {
    size_t end = info.find_first_of("\r\n", start);
    if (end == std::string::npos) end = info.size();
    std::string line = info.substr(start, end - start);
    // On a line of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0, so the
    // whole line is erased. The empty line between CR and LF is dropped by the next test too.
    line.erase(line.find_last_not_of(" \t") + 1);
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines, const char* separator) {
  std::string out;
  for (const std::string& line : lines) {
    // An empty result marks the first line; this holds because InfoLines returns no empty line.
    if (!out.empty()) out += separator;
    out += line;
  }
  return out;
}

}  // namespace

std::string TerminalInfoFieldText(const std::string& info) { return JoinLines(InfoLines(info), " | "); }

std::string TerminalInfoTipText(const std::string& info) { return JoinLines(InfoLines(info), "\n"); }

std::string PanelCaptionText(const std::string& label, bool colon) { return label + " " + (colon ? ':' : ' '); }

bool SendButtonEnabledFromStatus(DWORD status) {
  const bool changed = (status >> STATUS_BIT_CONFIG_CHANGED) & 1u;
  // A terminal claimed by an operation that waits for its slot (Queued) is
  // as taken as a busy one: a second send would be refused.
  const bool busy = ((status >> STATUS_BIT_BUSY) & 1u) || ((status >> STATUS_BIT_QUEUED) & 1u);
  return changed && !busy;
}

bool StatusChangeReloadsTabs(DWORD lastSeen, DWORD now, bool shownGreyed) {
  // Tested first, so a terminal that is only queued reloads nothing, even when its pages are
  // greyed.
  if ((now & STATUS_QUEUED) != 0 && (now & STATUS_BUSY) == 0) return false;
  if (lastSeen == now) return false;
  // Must come before the ConfigChanged test: greyed pages reload here even with that bit set,
  // while pages that were editable keep their unsent values.
  if (shownGreyed && IsTabEditable(kTabConfigToControls, now)) return true;
  return ((now >> STATUS_BIT_CONFIG_CHANGED) & 1u) == 0;
}

void CShownTerminalStatus::PagesLoaded(DWORD before, bool greyed) {
  // The word from before the fill is kept, not the current one, so a change during the fill still
  // shows as a difference at the next tick.
  m_status = before;
  m_pagesGreyed = greyed;
}

// Compares with the word shown before, so m_status may be replaced only at the end. The greyed
// mark is not cleared here: until PagesLoaded or Clear resets it, an unchanged editable word asks
// for the reload again at each tick.
CShownTerminalStatus::Tick CShownTerminalStatus::Seen(DWORD status) {
  Tick tick;
  tick.shown = m_status;
  tick.changed = status != m_status;
  // Pages left greyed by a claim no tick saw (or shown beside a panel that
  // was filled after the claim had ended) come back once the terminal can
  // be edited, the word changed or not.
  tick.reloadsPages = tick.changed ? StatusChangeReloadsTabs(m_status, status, m_pagesGreyed)
                                   : m_pagesGreyed && IsTabEditable(kTabConfigToControls, status);
  m_status = status;
  return tick;
}

const std::vector<int>& MainToolbarCommands() {
  // Built once at the first call; the returned reference stays valid for later callers.
  static const std::vector<int> commands = {kCmdLoadConfig,
                                            kCmdSendConfig,
                                            kCmdSetDateTime,
                                            kCmdRestart,
                                            kCmdShutdown,
                                            kCmdWakeUp,
                                            kCmdSendMessage,
                                            kCmdRemoveTerminal,
                                            kCmdRenameTerminal,
                                            kCmdTakeControl,
                                            kCmdSshConnection,
                                            kCmdRdpConnection,
                                            kCmdDisplayConfig,
                                            kCmdEditConfig,
                                            kCmdOpenWorkDir,
                                            kCmdSignatures,
                                            kCmdAdminToken,
                                            0,
                                            kCmdScan,
                                            kCmdCancelScan,
                                            0,
                                            kCmdStatistics,
                                            0,
                                            kCmdQuit};
  return commands;
}

ExitStep DecideExitStep(const ExitState& state) {
  if (state.questionOpen) return ExitStep::Ignore;
  // Comes before the scan test: with a load and a scan both running, the exit is deferred, and the
  // scan matters only when the exit is decided again. A repeated request during the load is
  // absorbed.
  if (state.treeLoading) return state.exitPending ? ExitStep::Ignore : ExitStep::DeferForLoad;
  if (state.scanRunning && !state.startUpDiscovery) return ExitStep::BlockedByScan;
  return ExitStep::Ask;
}

std::string ExitQuestionText(const std::string& question, int runningOperations) {
  if (runningOperations <= 0) return question;
  return question + "\n\n" +
         StrFormat("%d terminal operation(s) still running: the console ends once they have ended.", runningOperations);
}

std::string ExitWaitStatusText(int runningOperations) {
  return StrFormat("Closing: waiting for %d running terminal operation(s) to end", runningOperations);
}

bool ShouldSaveTreeState(bool shiftAndCtrl, int clientServer, bool treeLoadedFromMap, bool treeLoading) {
  return shiftAndCtrl && clientServer == 0 && treeLoadedFromMap && !treeLoading;
}

std::string FleetNotSavedText(const std::string& reason) {
  constexpr UINT kLabelFleetNotSaved = 1112;
  return label_text::LabelWith(kLabelFleetNotSaved, reason);
}

int CountOpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (dirent* entry = readdir(dir)) {
    // Skips "." and ".."; the descriptors' entries are named by number.
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  // The folder's own descriptor is not one of the process's.
  return count > 0 ? count - 1 : 0;
}

std::string ResourceUsageLine(int openDescriptors, unsigned upTimeSeconds) {
  return "Resources usage: OpenDescriptors:" + std::to_string(openDescriptors) +
         ", UpTime:" + std::to_string(upTimeSeconds) + " (GDI and USER object counts do not exist on this system)";
}
