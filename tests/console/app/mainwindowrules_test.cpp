// The main window's rules without a display: the title, the status bar's
// texts, the information panel's texts, the toolbar's order, the send
// button, the exit sequence's decisions and the resource-usage line.
#include "console/app/mainwindowrules.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/commandtables.h"

namespace HARBIX_TEST_FILE {

namespace {

class MainWindowRules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallLabelTable(); }
  void SetUp() override { SetInterfaceLanguage(9); }
  void TearDown() override { SetInterfaceLanguage(9); }
};

TEST_F(MainWindowRules, TitleForTheLoggedInUser) {
  struct Case {
    int clientServer;
    const char* user;
    bool admin;
    const char* title;
  } cases[] = {
      {0, "", false, "Harbix - QelTerm configuration []"},
      {1, "alice", false, "HarbixClient - QelTerm configuration [alice]"},
      {1, "alice", true, "HarbixClient - QelTerm configuration [alice/PVAdm]"},
      {0, "bob%s", true, "Harbix - QelTerm configuration [bob%s/PVAdm]"},
  };
  for (const Case& c : cases) EXPECT_EQ(MainWindowUserTitle(c.clientServer, c.user, c.admin), c.title) << c.title;
}

TEST_F(MainWindowRules, StatusPartZero) {
  struct Case {
    WORD language;
    StatusPartZeroState state;
    const char* text;
  } cases[] = {
      {9, {true, false}, ""},
      {9, {true, true}, "Loading..."},
      // Standalone: the tree load does not show; the scanner does.
      {9, {false, true, true}, "No scan"},
      // Once a scan has ended, how many terminals it found; none is said too.
      {9, {false, false, true, 0, 0, 0, 0, false, 0}, "No scan (last scan: 0 found)"},
      {9, {false, false, true, 0, 0, 0, 0, false, 2}, "No scan (last scan: 2 found)"},
      {12, {false, false, true, 0, 0, 0, 0, false, 1}, "Aucun scan (dernier scan : 1 trouvé(s))"},
      // A running scan shows its progress, not the last count.
      {9, {false, false, false, 1, 0, 1, 1, false, 3}, "Scanning: 1, Finished: 0/2..."},
      {9, {false, false, false, 3, 5, 10, 2, false}, "Scanning: 3, Finished: 5/40..."},
      {9, {false, false, false, 0, 40, 10, 2, true}, "Scanning: 0, Finished: 40/40 (cancelling)..."},
      {12, {false, false, false, 3, 5, 10, 2, false}, "Scan en cours : 3, Terminés : 5/40..."},
      {12, {true, true}, "Chargement..."},
  };
  for (const Case& c : cases) {
    SetInterfaceLanguage(c.language);
    EXPECT_EQ(StatusPartZeroText(c.state), c.text) << c.text;
  }
}

TEST_F(MainWindowRules, OtherStatusParts) {
  EXPECT_EQ(ExpertStatusText(true), "Mode expert");
  EXPECT_EQ(ExpertStatusText(false), "");
  EXPECT_EQ(VersionStatusText(0, ""), "Ver.:3.3.0148");
  EXPECT_EQ(VersionStatusText(1, ""), "Ver.Clt.:3.3.0148");
  EXPECT_EQ(VersionStatusText(1, "4.1.2"), "Ver.Clt.:3.3.0148 - Ver.Srv.:4.1.2");
  EXPECT_EQ(MainStatusBarEdges(), (std::vector<int>{200, 300, 330, 450, 650, 400}));
  // The first part as wide as its text needs, never narrower than its edge;
  // the others keep theirs, the last takes the rest.
  const struct {
    int firstText;
    std::vector<int> widths;
  } widthCases[] = {
      {0, {200, 100, 30, 120, 200, -1}},
      {200, {200, 100, 30, 120, 200, -1}},
      {263, {263, 100, 30, 120, 200, -1}},
  };
  for (const auto& c : widthCases) EXPECT_EQ(MainStatusBarWidths(c.firstText), c.widths) << c.firstText;
  struct Case {
    int type;
    const char* host;
    const char* line;
  } ssh[] = {
      {0, "proxy.lan", ""},
      {5, "", ""},
      {5, "proxy.lan", "ProxyQelTermSSH: proxy.lan:1080 (socks5)"},
  };
  for (const Case& c : ssh) EXPECT_EQ(SshProxyLineText(c.type, c.host, "1080", "socks5"), c.line);
  EXPECT_EQ(VncProxyLineText("", "5500"), "");
  EXPECT_EQ(VncProxyLineText("repeater.lan", "5500"), "ProxyQelTermVNC: repeater.lan:5500");
}

TEST_F(MainWindowRules, InformationPanelTexts) {
  struct Case {
    int major, minor;
    const char* text;
  } cases[] = {{0, 7, "T610"}, {-1, 0, "T610"}, {1, 0, "T610 [1.0]"}, {4, 12, "T610 [4.12]"}};
  for (const Case& c : cases) EXPECT_EQ(ModelFieldText("T610", c.major, c.minor), c.text) << c.text;
  EXPECT_EQ(PanelCaptionText("Serial number", true), "Serial number :");
  EXPECT_EQ(PanelCaptionText("Refresh", false), "Refresh  ");
}

TEST_F(MainWindowRules, TerminalInfoFieldShowsEveryLineWithoutLineEnds) {
  struct Case {
    const char* info;
    const char* field;
    const char* tip;
  } cases[] = {
      // A Windows terminal's information, as its agent's read builds it.
      {"OS : Windows 10 IoT (10.0.19045)\r\nProcessor archi.: AMD64 / 6 / 9e0a\r\n"
       "Processor ident.: Intel64 Family 6 Model 158 Stepping 10, GenuineIntel",
       "OS : Windows 10 IoT (10.0.19045) | Processor archi.: AMD64 / 6 / 9e0a | "
       "Processor ident.: Intel64 Family 6 Model 158 Stepping 10, GenuineIntel",
       "OS : Windows 10 IoT (10.0.19045)\nProcessor archi.: AMD64 / 6 / 9e0a\n"
       "Processor ident.: Intel64 Family 6 Model 158 Stepping 10, GenuineIntel"},
      // A Linux terminal's one line stays as it is.
      {"Linux 5.10.0 x86_64", "Linux 5.10.0 x86_64", "Linux 5.10.0 x86_64"},
      // Lone line ends of either kind, blank lines, trailing blanks.
      {"a\rb\n\r\n  \nc  \r\n", "a | b | c", "a\nb\nc"},
      {"", "", ""},
      {"\r\n", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TerminalInfoFieldText(c.info), c.field) << c.info;
    EXPECT_EQ(TerminalInfoTipText(c.info), c.tip) << c.info;
  }
}

TEST_F(MainWindowRules, SendButtonAndTabReload) {
  const DWORD changed = 1u << STATUS_BIT_CONFIG_CHANGED;
  const DWORD busy = 1u << STATUS_BIT_BUSY;
  const DWORD ping = 1u << STATUS_BIT_PING;
  const DWORD queued = 1u << STATUS_BIT_QUEUED;
  const DWORD loaded = 1u << STATUS_BIT_CONFIG_LOADED;
  struct Case {
    DWORD status;
    bool enabled;
  } cases[] = {{0, false},
               {changed, true},
               {changed | busy, false},
               {busy | ping, false},
               {busy, false},
               {changed | ping, true},
               {changed | queued, false},
               {changed | loaded, true},
               {changed | busy | queued, false}};
  for (const Case& c : cases) EXPECT_EQ(SendButtonEnabledFromStatus(c.status), c.enabled) << c.status;
  // A change reloads the pages only while no unsent change waits.
  EXPECT_TRUE(StatusChangeReloadsTabs(0, ping));
  EXPECT_FALSE(StatusChangeReloadsTabs(ping, ping));
  EXPECT_FALSE(StatusChangeReloadsTabs(changed, changed | busy));
  EXPECT_TRUE(StatusChangeReloadsTabs(changed, busy));
  // Waiting for an operation: shown as it was until the operation holds it.
  EXPECT_FALSE(StatusChangeReloadsTabs(loaded, loaded | queued));
  EXPECT_TRUE(StatusChangeReloadsTabs(loaded | queued, loaded | busy));
  EXPECT_TRUE(StatusChangeReloadsTabs(loaded | busy, loaded));
  // Pages shown greyed while an operation held the terminal come back once
  // it may be edited, also with a change waiting to be sent (which the
  // pages stored before the operation).
  EXPECT_FALSE(StatusChangeReloadsTabs(loaded | changed | busy, loaded | changed, false));
  EXPECT_TRUE(StatusChangeReloadsTabs(loaded | changed | busy, loaded | changed, true));
  EXPECT_FALSE(StatusChangeReloadsTabs(loaded | busy, loaded | changed | busy, true));
  EXPECT_FALSE(StatusChangeReloadsTabs(loaded | changed | busy, loaded | changed | queued, true));
  EXPECT_FALSE(StatusChangeReloadsTabs(busy | changed, changed, true));  // never loaded: still greyed
}

// The word the selected terminal's pages show, against which each tick of
// the timer compares the terminal's word: every read that the pages met
// (they were loaded while it held the terminal, empty and greyed) is shown
// once it has let the terminal go, also when it ran wholly between two
// ticks and ended on the word a tick saw before it (a Windows agent reads
// in a tenth of the timer's period); a change typed on the pages stays.
TEST_F(MainWindowRules, ShownStatusReloadsThePagesAReadLeftGreyed) {
  const DWORD changed = 1u << STATUS_BIT_CONFIG_CHANGED;
  const DWORD busy = 1u << STATUS_BIT_BUSY;
  const DWORD queued = 1u << STATUS_BIT_QUEUED;
  const DWORD loaded = 1u << STATUS_BIT_CONFIG_LOADED;
  const DWORD error = 1u << STATUS_BIT_ERROR;
  enum class Event { Panel, Pages, Tick };
  struct Step {
    Event event;
    DWORD status;          // Panel, Tick: the word; Pages: the word as they began
    bool greyed = false;   // Pages: the fill left a page greyed
    bool reloads = false;  // Tick: whether the pages are reloaded
    bool changed = false;  // Tick: whether the word changed since shown
  };
  const auto Panel = [](DWORD status) { return Step{Event::Panel, status}; };
  const auto Pages = [](DWORD before, bool greyed) { return Step{Event::Pages, before, greyed}; };
  const auto Tick = [](DWORD status, bool reloads, bool changed) {
    return Step{Event::Tick, status, false, reloads, changed};
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"a read of a loaded terminal between two ticks",
       {Panel(loaded), Pages(loaded, false), Tick(loaded, false, false), Pages(loaded | queued, true),
        Tick(loaded, true, true), Pages(loaded, false), Tick(loaded, false, false)}},
      {"the same read, its worker already running as the pages loaded",
       {Panel(loaded), Pages(busy, true), Tick(loaded, true, true)}},
      {"the same read, ended while the pages loaded",
       {Panel(loaded), Pages(loaded | queued, true), Tick(loaded, true, true)}},
      {"a read seen by every tick",
       {Panel(loaded), Pages(loaded | queued, true), Tick(loaded | queued, false, false), Tick(busy, true, true),
        Pages(busy, true), Tick(loaded, true, true)}},
      {"a read that failed between two ticks", {Panel(loaded), Pages(loaded | queued, true), Tick(error, true, true)}},
      {"a send between two ticks",
       {Panel(loaded | changed), Pages(loaded | changed | queued, true), Tick(loaded, true, true)}},
      {"the first read", {Panel(0), Pages(queued, true), Tick(loaded, true, true)}},
      {"a read whose end the panel showed, after the pages",
       {Panel(loaded), Pages(loaded | queued, true), Tick(busy, true, true), Pages(busy, true), Panel(loaded),
        Tick(loaded, true, false), Pages(loaded, false), Tick(loaded, false, false)}},
      {"pages greyed by a read that has not ended",
       {Pages(loaded | queued, true), Panel(busy), Tick(busy, false, false)}},
      // The read and the reload its first tick (the one that saw it busy)
      // starts, in every order, the panel filled after the pages.
      {"the read ends before the reload",
       {Panel(loaded), Pages(loaded, false), Tick(busy, true, true), Pages(loaded, false), Panel(loaded),
        Tick(loaded, false, false)}},
      {"the read ends during the reload",
       {Panel(loaded), Pages(loaded, false), Tick(busy, true, true), Pages(busy, true), Panel(loaded),
        Tick(loaded, true, false), Pages(loaded, false), Panel(loaded), Tick(loaded, false, false)}},
      {"the read ends after the reload, before the panel",
       {Panel(loaded), Pages(loaded, false), Tick(busy, true, true), Pages(busy, true), Panel(loaded),
        Tick(loaded, true, false), Pages(loaded, false), Tick(loaded, false, false)}},
      {"the read ends after the reload and the panel",
       {Panel(loaded), Pages(loaded, false), Tick(busy, true, true), Pages(busy, true), Panel(busy),
        Tick(busy, false, false), Tick(loaded, true, true), Pages(loaded, false), Panel(loaded),
        Tick(loaded, false, false)}},
      {"a whole read within the reload, no tick between",
       {Panel(loaded), Pages(loaded, true), Panel(loaded), Tick(loaded, true, false), Pages(loaded, false),
        Tick(loaded, false, false)}},
      {"the read ends during the reload, a change typed since",
       {Panel(loaded), Tick(busy, true, true), Pages(busy, true), Panel(loaded | changed),
        Tick(loaded | changed, true, false)}},
      {"a change typed on the pages", {Panel(loaded), Pages(loaded, false), Tick(loaded | changed, false, true)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CShownTerminalStatus shown;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      switch (step.event) {
        case Event::Panel: shown.PanelShown(step.status); break;
        case Event::Pages:
          shown.PagesLoaded(step.status, step.greyed);
          EXPECT_EQ(shown.PagesGreyed(), step.greyed);
          break;
        case Event::Tick: {
          const DWORD before = shown.Status();
          const CShownTerminalStatus::Tick tick = shown.Seen(step.status);
          EXPECT_EQ(tick.changed, step.changed);
          EXPECT_EQ(tick.reloadsPages, step.reloads);
          EXPECT_EQ(tick.shown, before);
          EXPECT_EQ(shown.Status(), step.status);
          break;
        }
      }
    }
  }
  // No terminal shown, no word.
  CShownTerminalStatus shown;
  shown.PagesLoaded(busy, true);
  shown.Clear();
  EXPECT_EQ(shown.Status(), 0u);
  EXPECT_FALSE(shown.PagesGreyed());
}

TEST_F(MainWindowRules, ToolbarOrder) {
  const std::vector<int> expected = {32773, 32778, 32850, 32777, 32824, 32793, 32781, 32772,
                                     32791, 32775, 32821, 32848, 32788, 32789, 32785, 32786,
                                     32782, 0,     32818, 32819, 0,     32874, 0,     32810};
  EXPECT_EQ(MainToolbarCommands(), expected);
  // Every button has a text in the command tables.
  for (int command : expected) {
    if (command == 0) continue;
    EXPECT_FALSE(GetCommandLabel(command).empty()) << command;
  }
}

TEST_F(MainWindowRules, ExitDecisions) {
  struct Case {
    ExitState state;
    ExitStep step;
  } cases[] = {
      {{false, false, false, false}, ExitStep::Ask},
      {{false, true, false, false}, ExitStep::DeferForLoad},
      {{false, true, true, false}, ExitStep::Ignore},
      // The load ended: the pending exit is asked now.
      {{false, false, true, false}, ExitStep::Ask},
      {{false, false, false, true}, ExitStep::BlockedByScan},
      {{false, false, true, true}, ExitStep::BlockedByScan},
      // The start-up's discovery broadcast holds nothing back: the exit
      // asks, and cancels it.
      {{false, false, false, true, true}, ExitStep::Ask},
      {{false, true, false, true, true}, ExitStep::DeferForLoad},
      // A question already open absorbs every other exit.
      {{true, false, false, false}, ExitStep::Ignore},
      {{true, true, false, true}, ExitStep::Ignore},
  };
  for (const Case& c : cases) EXPECT_EQ(DecideExitStep(c.state), c.step);
}

// The exit question names the running terminal operations only when there
// are some; the status bar says what the exit waits for.
TEST_F(MainWindowRules, ExitTextsNameTheRunningOperations) {
  EXPECT_EQ(ExitQuestionText("Quit?", 0), "Quit?");
  EXPECT_EQ(ExitQuestionText("Quit?", 3),
            "Quit?\n\n3 terminal operation(s) still running: the console ends once they have ended.");
  EXPECT_EQ(ExitWaitStatusText(2), "Closing: waiting for 2 running terminal operation(s) to end");
}

TEST_F(MainWindowRules, TreeStateIsSavedOnlyIntoTheMapItCameFrom) {
  struct Case {
    bool keys;
    int clientServer;
    bool fromMap;
    bool loading;
    bool save;
  } cases[] = {{true, 0, true, false, true},  {true, 0, false, false, false}, {false, 0, true, false, false},
               {true, 1, true, false, false}, {true, 1, false, false, false}, {true, 0, true, true, false},
               {true, 0, false, true, false}};
  for (const Case& c : cases)
    EXPECT_EQ(ShouldSaveTreeState(c.keys, c.clientServer, c.fromMap, c.loading), c.save)
        << c.keys << c.clientServer << c.fromMap << c.loading;
}

TEST_F(MainWindowRules, OpenDescriptorsAreCounted) {
  const int before = CountOpenDescriptors();
  ASSERT_GT(before, 2);
  const int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(CountOpenDescriptors(), before + 1);
  close(fd);
  EXPECT_EQ(CountOpenDescriptors(), before);
  EXPECT_EQ(ResourceUsageLine(12, 300),
            "Resources usage: OpenDescriptors:12, UpTime:300 (GDI and USER object counts do not exist on this system)");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
