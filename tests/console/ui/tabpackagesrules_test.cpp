/*
 * Exercises the rules behind the packages tab against in-memory terminals, without any window.
 * Most tests build a terminal from a configuration fixture, load a form from it, edit a copy and
 * pass both forms to Store, which works from the difference between them. The results are then
 * read back from the configuration text, single values, the package records or the cron restart
 * counter. The later tests call stateless rules directly: task validity, locked check boxes, file
 * filters, upload planning and the questions asked on a click. Row indexes in the tests depend on
 * the load order that one of the first tests pins down.
 */
#include "console/ui/rules/tabpackagesrules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/operations/termpackages.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/scheduledtaskrules.h"
#include "tests/console/ui/tabpagefixtures.h"

namespace HARBIX_TEST_FILE {

namespace {

using tabpages_test::MakeTerminal;
using tabpages_test::Replaced;
using tabpages_test::Terminal;

// Called again after a Store, this shows what the configuration now holds, to compare with the
// form that was stored.
CTabPackagesForm Loaded(const Terminal& term) {
  return tabpages_test::LoadedForm<CTabPackagesRules, CTabPackagesForm>(*term.t);
}

// The terminal's answer to the package listing: files in /mnt/pkg with
// their blocks, the folders of /pkg.
void ReadPackages(CConfigurationTerminalLinux& t, const std::vector<std::string>& files,
                  const std::vector<std::string>& started) {
  // Three underscore lines frame two sections: first the files, each a dashed file name followed
  // by its KEY=value block, then the bare names of the started packages. For one started file the
  // lines run: underscores, "----firefox.tpk", five KEY=value lines, underscores, "firefox",
  // underscores.
  CStringArray lines = {"_________"};
  for (const std::string& file : files) {
    lines.push_back("----" + file);
    // The PKG name is derived from the file name, so a file such as firefox.tpk matches the entry
    // "firefox" in the started list and in the configured start lists.
    const std::string name = PackageNameFromFileName(file);
    lines.push_back("TPKV=3");
    lines.push_back("VERSION=7");
    lines.push_back("PKG=" + name);
    lines.push_back("AUTHOR=Trevalo");
    lines.push_back("INFOS=The " + name + " package");
  }
  lines.push_back("_________");
  for (const std::string& name : started) lines.push_back(name);
  lines.push_back("_________");
  std::string error;
  // ASSERT_EQ needs a function returning void, which is why the helper hands nothing back. A
  // failure leaves only this helper; the calling test goes on, already marked as failed.
  ASSERT_EQ(ParsePackagesConfig(t, lines, &error), 1) << error;
}

std::vector<std::string> Names(const CTabPackagesForm& form) {
  std::vector<std::string> names;
  for (const CPackageRow& row : form.packages) names.push_back(row.name);
  return names;
}

// Six files, two of them started. The configuration also names cups, which has no file here, while
// kiosk and icewm have files but stand in neither start list, so all kinds of row occur.
Terminal Shop(const char* fixture = "linux-os5.tcl") {
  Terminal term = MakeTerminal(fixture);
  ReadPackages(*term.t, {"firefox.tpk", "citrix.tpk", "vncserv.tpk", "zoiper.tpk", "kiosk.tpk", "icewm.tpk"},
               {"firefox", "vncserv"});
  return term;
}

// ---- load and store unchanged ----

TEST(TabPackagesRules, StoringWhatWasLoadedLeavesTheTextByteIdentical) {
  for (const char* fixture : {"linux-os5.tcl", "linux-os6.json"}) {
    SCOPED_TRACE(fixture);
    Terminal term = Shop(fixture);
    // Checked before the Store: taking in the package listing must not alter the configuration, or
    // the comparison after the Store would prove nothing.
    ASSERT_EQ(term.Text(), term.fixture);
    const CTabPackagesForm loaded = Loaded(term);
    // The same form serves as baseline and as current state, so no field differs and no key may be
    // written, not even with an equal value.
    const auto r = CTabPackagesRules::Store(*term.t, loaded, loaded);
    EXPECT_TRUE(r.written.empty());
    EXPECT_EQ(term.Text(), term.fixture);
    EXPECT_EQ(term.t->m_restartCron.load(), 0);
    EXPECT_EQ(Loaded(term), loaded);
  }
}

TEST(TabPackagesRules, RowsComeInStartOrderThenTheOthers) {
  Terminal term = Shop();
  const CTabPackagesForm f = Loaded(term);
  // Rows 0 to 2 come from preloadpkg, 3 and 4 from morepkg, and 5 and 6 are the unmarked files in
  // listing order. Other tests address rows by these indexes, so a change of order here shifts
  // what they edit.
  EXPECT_EQ(Names(f), (std::vector<std::string>{"firefox", "citrix", "vncserv", "zoiper", "cups", "kiosk", "icewm"}));
  const CPackageRow& firefox = f.packages[0];
  EXPECT_TRUE(firefox.present && firefox.autoStart && firefox.started);
  EXPECT_FALSE(firefox.delayedStart);
  EXPECT_EQ(firefox.version, 7u);
  EXPECT_EQ(firefox.description, "The firefox package");
  EXPECT_EQ(firefox.fileName, "firefox.tpk");
  EXPECT_TRUE(f.packages[3].delayedStart);
  // Named by morepkg, no file on the terminal.
  EXPECT_FALSE(f.packages[4].present);
  EXPECT_EQ(f.updateUrl, "http://updates.corp.example/pkg");
  EXPECT_TRUE(f.forceUpdate);
}

TEST(TabPackagesRules, EveryNameOfLongStartListsIsRead) {
  Terminal term = MakeTerminal("linux-os6.json");
  // With an empty listing, all 60 rows must come from the configured start lists alone: 55
  // automatic ones at indexes 0 to 54, then 5 delayed ones.
  ReadPackages(*term.t, {}, {});
  const CTabPackagesForm f = Loaded(term);
  ASSERT_EQ(f.packages.size(), 60u);
  EXPECT_EQ(f.packages[54].name, "pkg55");
  EXPECT_TRUE(f.packages[54].autoStart);
  EXPECT_TRUE(f.packages[59].delayedStart);
  // Unticking one keeps the other 54 in the list.
  CTabPackagesForm edited = f;
  edited.packages[0].autoStart = false;
  CTabPackagesRules::Store(*term.t, f, edited);
  CStringArray words;
  SplitWords(words, GetConfigValue(*term.t, "basic", "preloadpkg", 1), 0);
  // 55 automatic names less the first leaves 54. The check on the last word shows that the tail of
  // the list survived and was not cut off in favour of the count.
  EXPECT_EQ(words.size(), 54u);
  EXPECT_EQ(words.back(), "pkg55");
}

TEST(TabPackagesRules, EachEditChangesExactlyItsKeys) {
  // The field written holds the exact keys Store must report, in order. The field text holds pairs
  // of old and new fragments that turn the fixture into the expected configuration; no pairs means
  // the text stays as it was.
  struct Case {
    const char* name;
    std::function<void(CTabPackagesForm&)> edit;
    std::vector<std::string> written;
    std::vector<std::pair<std::string, std::string>> text;
  };
  // Index 1 is citrix, 3 zoiper, 4 cups, 5 kiosk and 6 icewm. Swapping the last two writes
  // nothing, because neither stands in a start list and the row order is stored only through those
  // lists. The update address gains a closing slash when stored.
  const std::vector<Case> cases = {
      {"automatic start off",
       [](CTabPackagesForm& f) { f.packages[1].autoStart = false; },
       {"basic/preloadpkg"},
       {{"preloadpkg {firefox citrix vncserv}", "preloadpkg {firefox vncserv}"}}},
      {"delayed start on an automatic one",
       [](CTabPackagesForm& f) {
         // Moving from automatic to delayed touches both lists. Each is rebuilt in row order, and
         // citrix stands above zoiper, so it enters morepkg at the front and not at the end.
         f.packages[1].autoStart = false;
         f.packages[1].delayedStart = true;
       },
       {"basic/preloadpkg", "basic/morepkg"},
       {{"preloadpkg {firefox citrix vncserv}", "preloadpkg {firefox vncserv}"},
        {"morepkg {zoiper cups}", "morepkg {citrix zoiper cups}"}}},
      {"cups moved up",
       [](CTabPackagesForm& f) { std::swap(f.packages[3], f.packages[4]); },
       {"basic/morepkg"},
       {{"morepkg {zoiper cups}", "morepkg {cups zoiper}"}}},
      {"a package without a mark moved", [](CTabPackagesForm& f) { std::swap(f.packages[5], f.packages[6]); }, {}, {}},
      {"update address",
       [](CTabPackagesForm& f) { f.updateUrl = "https://pkg.corp.example/v2"; },
       {"network/pkguri"},
       {{"pkguri http://updates.corp.example/pkg", "pkguri https://pkg.corp.example/v2/"}}},
      {"force flag",
       [](CTabPackagesForm& f) { f.forceUpdate = false; },
       {"network/forceupdate"},
       {{"forceupdate y", "forceupdate n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Store changes the configuration, so each case starts from a new terminal; otherwise the
    // edits would add up and the comparison with the fixture would fail.
    Terminal term = Shop();
    const CTabPackagesForm loaded = Loaded(term);
    CTabPackagesForm current = loaded;
    c.edit(current);
    const auto r = CTabPackagesRules::Store(*term.t, loaded, current);
    EXPECT_EQ(r.written, c.written);
    // The whole text is compared, so a change to any key outside the expected fragments fails the
    // case as well.
    EXPECT_EQ(term.Text(), Replaced(term.fixture, c.text));
    EXPECT_EQ(term.t->m_restartCron.load(), 0);
  }
}

TEST(TabPackagesRules, AStartListStoreMarksTheRecordsUnlessTheTerminalIsHeld) {
  // The casts give the braced list a single element type, which the loop needs to deduce it. Zero
  // stands for a terminal with neither status bit set.
  for (DWORD held : {0u, static_cast<DWORD>(STATUS_BUSY), static_cast<DWORD>(STATUS_QUEUED)}) {
    Terminal term = Shop();
    if (held == STATUS_BUSY) term.t->SetStatusBit(STATUS_BIT_BUSY, 1);
    if (held == STATUS_QUEUED) term.t->SetStatusBit(STATUS_BIT_QUEUED, 1);
    const CTabPackagesForm loaded = Loaded(term);
    CTabPackagesForm current = loaded;
    current.packages[1].autoStart = false;
    const auto r = CTabPackagesRules::Store(*term.t, loaded, current);
    EXPECT_EQ(r.marksSkipped, held != 0);
    // citrix begins as preloaded. On a free terminal the Store clears the mark to 0; on a busy or
    // queued one the record keeps its 1 and marksSkipped reports that.
    EXPECT_EQ(term.t->m_packages.FindByName("citrix")->m_preloaded, held != 0 ? 1 : 0);
    // The configuration gets the list all the same.
    EXPECT_EQ(GetConfigValue(*term.t, "basic", "preloadpkg", 1), "firefox vncserv");
  }
}

TEST(TabPackagesRules, TasksRoundTripRenumberedAndRestartCronOnlyOnAChange) {
  Terminal term = Shop();
  const CTabPackagesForm loaded = Loaded(term);
  // Numbers 1, 3, 7 and 150 in number order; 8 has no command.
  ASSERT_EQ(loaded.tasks.size(), 4u);
  // Five time fields stand between description and command. Read in cron's usual order, 0 3 * * *
  // means every day at 03:00.
  EXPECT_EQ(loaded.tasks[0], (CScheduledTask{"Nightly reboot", "0", "3", "*", "*", "*", "/sbin/reboot"}));
  EXPECT_EQ(loaded.tasks[1].command, "/usr/bin/logger -t qel \"alive\"");
  EXPECT_EQ(loaded.tasks[1].description, "");
  EXPECT_EQ(loaded.tasks[2].month, "1,7");
  EXPECT_EQ(loaded.tasks[3].command, "/pkg/late/run");

  // An edit that changes nothing is no change.
  CTabPackagesForm same = loaded;
  // Replacing a task by an equal copy must not count as an edit: tasks are compared by value.
  same.tasks[0] = CScheduledTask(loaded.tasks[0]);
  EXPECT_TRUE(CTabPackagesRules::Store(*term.t, loaded, same).written.empty());
  EXPECT_EQ(term.t->m_restartCron.load(), 0);

  CTabPackagesForm current = loaded;
  // Removes the task numbered 3. Those numbered 1, 7 and 150 remain and are stored as 1, 2 and 3,
  // so the command of number 150 is found under command3 below.
  current.tasks.erase(current.tasks.begin() + 1);
  const auto r = CTabPackagesRules::Store(*term.t, loaded, current);
  // Tasks are reported as the one entry "cron", not key by key as the package settings are.
  EXPECT_EQ(r.written, std::vector<std::string>{"cron"});
  EXPECT_TRUE(r.cronRestart);
  EXPECT_EQ(term.t->m_restartCron.load(), 1);
  CStringArray names;
  term.t->GetConfigTree().GetChildNames("cron", names);
  // The exact list also proves that the old nodes are gone, including number 8, which had no
  // command and so never reached the form.
  EXPECT_EQ(names, (CStringArray{"command1", "command2", "command3"}));
  EXPECT_EQ(GetConfigValue(*term.t, "cron/command3", "command", 1), "/pkg/late/run");
  EXPECT_EQ(Loaded(term).tasks, current.tasks);
  // The rest of the configuration is untouched.
  const std::string text = term.Text();
  // Only the span from the cron section up to the dedudad section may differ; the text before it
  // and from dedudad on must match the fixture byte for byte.
  EXPECT_EQ(text.substr(0, text.find("namespace eval cron")),
            term.fixture.substr(0, term.fixture.find("namespace eval cron")));
  EXPECT_EQ(text.substr(text.find("namespace eval dedudad")),
            term.fixture.substr(term.fixture.find("namespace eval dedudad")));

  // Every task removed: an empty "cron".
  CTabPackagesForm none = current;
  none.tasks.clear();
  // The baseline is now current, the form stored last, because that is what the configuration
  // holds at this point.
  CTabPackagesRules::Store(*term.t, current, none);
  names.clear();
  // The result 1 together with an empty list tells an existing "cron" without children from a
  // missing one. The names are cleared beforehand so that none from the earlier call can linger.
  EXPECT_EQ(term.t->GetConfigTree().GetChildNames("cron", names), 1);
  EXPECT_TRUE(names.empty());
}

TEST(TabPackagesRules, TasksBeyondAHundredAreKept) {
  Terminal term = MakeTerminal("linux-os6.json");
  const CTabPackagesForm loaded = Loaded(term);
  ASSERT_EQ(loaded.tasks.size(), 3u);
  EXPECT_EQ(loaded.tasks[1].command, "/pkg/task101");
  EXPECT_EQ(loaded.tasks[2].command, "/pkg/task205");
  CTabPackagesForm current = loaded;
  // The new task goes to the end as the fourth, so task205, third in the form, must be stored as
  // command3.
  current.tasks.push_back(CScheduledTaskRules::NewTask());
  CTabPackagesRules::Store(*term.t, loaded, current);
  EXPECT_EQ(CScheduledTaskRules::Load(*term.t), current.tasks);
  EXPECT_EQ(GetConfigValue(*term.t, "cron/command3", "command", 1), "/pkg/task205");
}

TEST(ScheduledTaskRules, OkNeedsTheTimeFieldsAndTheCommand) {
  const CScheduledTask full = CScheduledTaskRules::NewTask();
  EXPECT_TRUE(CScheduledTaskRules::OkEnabled(full));
  // Blanks one field at a time in an otherwise complete task, so each of the six is shown to be
  // required by itself. Only the description may be empty.
  for (auto member : {&CScheduledTask::minute, &CScheduledTask::hour, &CScheduledTask::dayOfMonth,
                      &CScheduledTask::month, &CScheduledTask::dayOfWeek, &CScheduledTask::command}) {
    CScheduledTask t = full;
    t.*member = "";
    EXPECT_FALSE(CScheduledTaskRules::OkEnabled(t));
  }
  CScheduledTask noDescription = full;
  noDescription.description.clear();
  EXPECT_TRUE(CScheduledTaskRules::OkEnabled(noDescription));
  EXPECT_EQ(CScheduledTaskRules::CopyOf(full).description, "Copy of Task description");
  // Turning a task into its row texts and back must lose nothing, the description included.
  EXPECT_EQ(CScheduledTaskRules::FromRowTexts(CScheduledTaskRules::RowTexts(full)), full);
}

TEST(TabPackagesRules, LockedCheckBoxes) {
  CPackageRow plain;
  plain.name = "firefox";
  plain.tpkv = "3";
  CPackageRow oldFormat = plain;
  // Package format 2 keeps the Installed box locked even in expert mode, whereas a format 3 row
  // has no locks there.
  oldFormat.tpkv = "2";
  CPackageRow system = plain;
  // Spelled in mixed case, unlike the icewm.tpk of the listing, and still recognised as a system
  // package: all five boxes are locked until expert mode is on.
  system.name = "IceWM";
  struct Case {
    const CPackageRow* row;
    bool expert;
    std::vector<int> locked;  // of columns 1 to 5
  } cases[] = {
      {&plain, false, {kPackageColAutoStart, kPackageColInstalled}},
      {&plain, true, {}},
      {&oldFormat, true, {kPackageColInstalled}},
      {&system,
       false,
       {kPackageColPresent, kPackageColAutoStart, kPackageColDelayedStart, kPackageColInstalled, kPackageColStarted}},
      {&system, true, {}},
  };
  for (const Case& c : cases) {
    std::vector<int> locked;
    // Relies on the column constants being consecutive. Locked columns are gathered in ascending
    // order, so the expected lists must be written in that order too.
    for (int col = kPackageColPresent; col <= kPackageColStarted; ++col)
      if (CTabPackagesRules::IsLocked(*c.row, col, c.expert)) locked.push_back(col);
    EXPECT_EQ(locked, c.locked) << c.row->name << " expert " << c.expert;
  }
}

TEST(TabPackagesRules, FileFiltersByModel) {
  // The model number picks the extra suffix, so 1 gives *.tpk.lrp1. An unknown model such as 4002
  // is offered plain *.tpk only. Labels and patterns alternate between bars, and a double bar ends
  // the filter.
  EXPECT_EQ(CTabPackagesRules::PackageFileFilter(1), "QelTerm packages (for LRP1)|*.tpk;*.tpk.lrp1|All files|*.*||");
  EXPECT_EQ(CTabPackagesRules::PackageFileFilter(31), "QelTerm packages (for LRP31)|*.tpk;*.tpk.lrp31|All files|*.*||");
  EXPECT_EQ(CTabPackagesRules::PackageFileFilter(4002), "QelTerm packages (unknown)|*.tpk|All files|*.*||");
  EXPECT_EQ(CTabPackagesRules::DownloadFileFilter(), "QelTerm packages|*.tpk;*.tpk.lrp4|All files|*.*||");
  // The extension is added only where the chosen name has none; "firefox.bin" keeps its own.
  EXPECT_EQ(CTabPackagesRules::DownloadPath("/home/a/firefox"), "/home/a/firefox.tpk");
  EXPECT_EQ(CTabPackagesRules::DownloadPath("/home/a/firefox.bin"), "/home/a/firefox.bin");
}

TEST(PackageUploadRules, WhatAChosenFileBecomes) {
  // With os5 set, the remote name is built from the header, so zoiper-2.tpk travels as zoiper.tpk;
  // otherwise the file name is kept. A yes starts a new package, restarts an updated one with a
  // ten-second pause between stop and start, or adds a reboot to a critical one. A no leaves the
  // first two without a command, but a critical package is still started, from /tmp.
  struct Case {
    const char* path;
    const char* headerName;
    bool os5;
    bool hasRow;
    PackageUploadKind kind;
    const char* remote;
    bool yes;
    const char* folder;
    const char* command;
  } cases[] = {
      {"/home/a/zoiper-2.tpk", "zoiper", true, false, PackageUploadKind::New, "zoiper.tpk", true, "/mnt/pkg",
       "pkg 'zoiper' start>/dev/null 2>&1"},
      {"/home/a/zoiper-2.tpk", "zoiper", true, false, PackageUploadKind::New, "zoiper.tpk", false, "/mnt/pkg", ""},
      {"/home/a/k.tpk", "kernel-6", true, false, PackageUploadKind::Critical, "kernel-6.tpk", true, "/tmp",
       "pkg '/tmp/kernel-6.tpk' start>/dev/null 2>&1;reboot"},
      {"/home/a/firefox-new.tpk", "firefox", true, true, PackageUploadKind::Update, "firefox.tpk", true, "/mnt/pkg",
       "pkg 'firefox' stop>/dev/null 2>&1;sleep 10;pkg 'firefox' start>/dev/null 2>&1"},
      // Older systems: the file's own name travels.
      {"/home/a/citrix.tpk", "citrix", false, true, PackageUploadKind::Update, "citrix.tpk", false, "/mnt/pkg", ""},
      {"/home/a/initrd.v2.tpk", "initrd", false, false, PackageUploadKind::Critical, "initrd.v2.tpk", false, "/tmp",
       "pkg '/tmp/initrd.v2.tpk' start>/dev/null 2>&1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CPackageHeader header;
    header.name = c.headerName;
    CPackageUpload upload;
    std::string error;
    // The callback tells whether the table already has a row for the package, which separates
    // Update from New. Plan then works from the prepared upload and the answer alone.
    ASSERT_TRUE(CPackageUploadRules::Prepare(
        c.path, header, c.os5, [&](const std::string&) { return c.hasRow; }, &upload, &error))
        << error;
    EXPECT_EQ(upload.kind, c.kind);
    EXPECT_EQ(upload.remoteFileName, c.remote);
    const CPackageDeployPlan plan = CPackageUploadRules::Plan(upload, c.yes);
    EXPECT_EQ(plan.remoteFolder, c.folder);
    EXPECT_EQ(plan.command, c.command);
  }
}

TEST(PackageUploadRules, ANameThatMayNotTravelIsRefusedBeforeAnyQuestion) {
  // The name checked is the one that will travel: the header name with os5 set, the file name
  // without it. So "a b.tpk" is refused although its header says "ab". That name becomes part of a
  // remote path and can end up in a shell command, hence the refusal of spaces, semicolons, path
  // parts, a leading dash and an empty name.
  struct Case {
    const char* path;
    const char* headerName;
    bool os5;
  } cases[] = {
      {"/home/a/x.tpk", "a;reboot", true}, {"/home/a/x.tpk", "../../etc/x", true},
      {"/home/a/x.tpk", "-rf", true},      {"/home/a/x.tpk", "", true},
      {"/home/a/a b.tpk", "ab", false},    {"/home/a/$(reboot).tpk", "x", false},
      {"/home/a/x.tpk.lrp1", "x", false},
  };
  for (const Case& c : cases) {
    CPackageHeader header;
    header.name = c.headerName;
    CPackageUpload upload;
    std::string error;
    // Set by the row lookup callback. It must stay false, which proves that the name is judged
    // before the table is consulted.
    bool asked = false;
    EXPECT_FALSE(CPackageUploadRules::Prepare(
        c.path, header, c.os5,
        [&](const std::string&) {
          asked = true;
          return false;
        },
        &upload, &error))
        << c.path << " " << c.headerName;
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(asked);
  }
}

TEST(PackageCheckRules, ClicksAndTheirQuestions) {
  InstallLabelTable();
  CPackageRow row;
  row.name = "vncserv";
  row.fileName = "vncserv.tpk";
  // A null text marks a case where only the action is checked. Remove is among them because its
  // question is tested separately below.
  struct Case {
    int column;
    bool checked;
    PackageCheckAction action;
    const char* text;
  } cases[] = {
      {kPackageColStarted, true, PackageCheckAction::Start,
       "Are you sure you want to start package 'vncserv' (vncserv.tpk) ?"},
      {kPackageColStarted, false, PackageCheckAction::Stop,
       "Are you sure you want to stop package 'vncserv' (vncserv.tpk) ?"},
      {kPackageColInstalled, true, PackageCheckAction::Install,
       "Are you sure you want to install package 'vncserv' (vncserv.tpk) ?"},
      {kPackageColInstalled, false, PackageCheckAction::Uninstall,
       "Are you sure you want to uninstall package 'vncserv' (vncserv.tpk) ?"},
      {kPackageColPresent, false, PackageCheckAction::Remove, nullptr},
      {kPackageColPresent, true, PackageCheckAction::None, nullptr},
      {kPackageColAutoStart, true, PackageCheckAction::StartMarks, nullptr},
  };
  for (const Case& c : cases) {
    // The same column gives opposite actions for ticking and unticking, except that ticking
    // Present does nothing: a click can delete a file but not bring one.
    EXPECT_EQ(CPackageCheckRules::ActionFor(c.column, c.checked), c.action) << c.column << c.checked;
    if (c.text != nullptr) EXPECT_EQ(CPackageCheckRules::Question(kLanguageEnglish, c.action, row).text, c.text);
  }
  const CDialogMessage remove = CPackageCheckRules::Question(kLanguageEnglish, PackageCheckAction::Remove, row);
  EXPECT_NE(remove.text.find("delete package 'vncserv' (vncserv.tpk)"), std::string::npos) << remove.text;
  // Deleting is the one question here checked for No as the preselected answer, so a hasty Enter
  // does not remove the file.
  EXPECT_TRUE(remove.noByDefault);
  EXPECT_EQ(remove.buttons, CDialogMessage::YesNo);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
