// The main window's rules without a display: its title, the texts of the
// status bar and of the information panel, the toolbar's buttons, the send
// button's state, the exit sequence's decisions and the resource-usage line.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// ---- title ----

// "%s - QelTerm configuration [%s%s]": "HarbixClient" or "Harbix", the
// logged-in user's name and "/PVAdm" with the administrator right.
std::string MainWindowUserTitle(int clientServer, const std::string& userName, bool admin);

// ---- status bar ----

// Right edges of the six parts, in pixels, and the bar's height.
std::vector<int> MainStatusBarEdges();
// The parts' widths from those edges, the last part taking the rest (-1);
// the first (the scan's state, in French with the last scan's count) as
// wide as its text needs, `firstText` pixels, when that is more: the other
// parts keep their widths.
std::vector<int> MainStatusBarWidths(int firstText);
constexpr int kMainStatusBarHeight = 25;

// What part 0 reports.
struct StatusPartZeroState {
  bool clientServer = false;
  bool treeLoading = false;  // client-server: a tree load runs
  bool scanIdle = true;      // standalone: the scanner has no thread running
  int scanRunning = 0;       // scan threads running
  int scanFinished = 0;      // scan threads finished
  int scanAddresses = 0;     // addresses of the scan range
  int scanPorts = 0;         // ports of the scan range
  bool scanCancelRequested = false;
  int lastScanFound = -1;  // terminals the last ended scan found; -1: none ended
  // Client-server: the login's request waits for the server (its address)
  // for the user.
  bool loginWaiting = false;
  std::string loginServer;
  std::string loginUser;
};
// Client-server: label 1124 with the server and the user while the
// login's request waits; else label 142 while a tree load runs, else label
// 141.
// Standalone: label 145 when the scanner is idle (followed by label 1095
// with the count found once a scan has ended), else label 146 with the
// running and finished counts and the total (addresses x ports x 2),
// followed by label 147 when its cancel was asked for or by "...".
std::string StatusPartZeroText(const StatusPartZeroState& state);
// Status bar part 1: "Mode expert" with the administrator right, else empty.
std::string ExpertStatusText(bool admin);
// Status bar part 4: "Ver.Clt.:%s" (client-server) or "Ver.:%s" (standalone) with the
// console's version, and " - Ver.Srv.:%s" when the server's is known.
std::string VersionStatusText(int clientServer, const std::string& serverVersion);
// The console's version as the status bar shows it.
extern const char kMainWindowVersion[];
// "ProxyQelTermSSH: %s:%s (%s)" when a proxy type is set and its host is
// not empty; else empty.
std::string SshProxyLineText(int proxyType, const std::string& host, const std::string& port,
                             const std::string& typeName);
// "ProxyQelTermVNC: %s:%s" when the repeater host is not empty; else empty.
std::string VncProxyLineText(const std::string& host, const std::string& port);

// ---- information panel ----

// The model field: "%s" below OS major version 1, else "%s [%u.%u]".
std::string ModelFieldText(const std::string& modelName, int osMajor, int osMinor);
// The terminal information field, one line: the information's lines (a
// Windows terminal's come with CR LF) joined by " | ", blank ones left out,
// so that the field shows no line-end glyph.
std::string TerminalInfoFieldText(const std::string& info);
// The same field's tooltip: the whole information, a line each, where the
// field is too narrow for it.
std::string TerminalInfoTipText(const std::string& info);
// The caption of a control: "%s %c" with ':' or a blank.
std::string PanelCaptionText(const std::string& label, bool colon);
// The send button: enabled exactly when ConfigChanged is set and neither
// Busy nor Queued is (a send while the terminal is claimed would be
// refused), wherever the button is decided: the timer or a fill of the
// information panel, which also marks the status word as seen.
bool SendButtonEnabledFromStatus(DWORD status);
// Whether a changed status word of the selected terminal reloads the tab
// pages: only while ConfigChanged is clear (unsent changes stay), and not
// while the terminal only waits for its operation (Queued without Busy):
// the pages are reloaded once the operation holds it or has let it go.
// Pages shown greyed (`shownGreyed`: loaded while the terminal could not be
// edited) hold nothing unsent: they are reloaded once it can be edited,
// ConfigChanged or not, so that they do not stay greyed.
bool StatusChangeReloadsTabs(DWORD lastSeen, DWORD now, bool shownGreyed = false);

// The selected terminal's status word as the window shows it (its pages,
// its information panel, the send button), against which the timer's ticks
// compare the terminal's word, and whether the pages were loaded greyed.
// An operation that claims the terminal, empties and refills its
// configuration and lets it go between two ticks ends on the word a tick
// saw before it: the pages it left empty and greyed are reloaded all the
// same, once the terminal can be edited.
class CShownTerminalStatus {
 public:
  // The pages were loaded from the terminal: `before` its word as they
  // began; `greyed` whether the fill left a page greyed (each page reads
  // the word as it loads: an operation that ends during the fill leaves
  // the first pages greyed and empty, the word as they ended editable).
  void PagesLoaded(DWORD before, bool greyed);
  // The information panel and the send button were set from the word.
  void PanelShown(DWORD status) { m_status = status; }
  // No terminal shown.
  void Clear() {
    m_status = 0;
    m_pagesGreyed = false;
  }
  // A tick read the terminal's word: whether it differs from the word shown,
  // and whether the pages are reloaded (on a change, as
  // StatusChangeReloadsTabs says; without one, when they were loaded greyed
  // and the terminal can be edited now); the word is shown from then on.
  struct Tick {
    bool changed = false;
    bool reloadsPages = false;
    DWORD shown = 0;  // the word shown before
  };
  Tick Seen(DWORD status);
  DWORD Status() const { return m_status; }
  // The last fill of the pages left one greyed.
  bool PagesGreyed() const { return m_pagesGreyed; }

 private:
  DWORD m_status = 0;
  bool m_pagesGreyed = false;
};

// ---- toolbar ----

// The toolbar's commands in order; 0 stands for a separator.
const std::vector<int>& MainToolbarCommands();

// ---- exit ----

struct ExitState {
  bool questionOpen = false;  // the confirmation question is on screen
  bool treeLoading = false;   // a tree load runs
  bool exitPending = false;   // an exit waits for the tree load
  bool scanRunning = false;   // the scanner is not idle
  // The running scan is the start-up's discovery broadcast, which nobody
  // asked for: it does not hold the exit back (the exit cancels it).
  bool startUpDiscovery = false;
};
enum class ExitStep {
  Ignore,         // absorbed (a question is open, or an exit already waits)
  DeferForLoad,   // label 143; set the pending flag and the tree's cancel flag
  BlockedByScan,  // label 148; stop (the pending flag is cleared)
  Ask,            // label 149; the pending flag is cleared whatever the answer
};
ExitStep DecideExitStep(const ExitState& state);
// The exit question (label 149), and when terminal operations still run,
// how many, and that the console ends once they have ended.
std::string ExitQuestionText(const std::string& question, int runningOperations);
// Status bar part 0 while the exit waits for the operations still running.
std::string ExitWaitStatusText(int runningOperations);
// The tree's state is written back to the fleet map only with Shift and
// Ctrl held, in standalone mode, and only when the tree was loaded from
// that map (a tree that never came from it must not overwrite it) and no
// load of it runs (a tree half loaded must not overwrite it either).
bool ShouldSaveTreeState(bool shiftAndCtrl, int clientServer, bool treeLoadedFromMap, bool treeLoading);
// The box of a fleet save that failed (the user held Shift and Ctrl to keep
// the fleet): the fleet was not saved, and the store's reason.
std::string FleetNotSavedText(const std::string& reason);

// ---- resource usage ----

// Open descriptors of this process (entries of /proc/self/fd), -1 when the
// folder cannot be read.
int CountOpenDescriptors();
// "Resources usage: OpenDescriptors:%d, UpTime:%u (GDI and USER object
// counts do not exist on this system)".
std::string ResourceUsageLine(int openDescriptors, unsigned upTimeSeconds);
