// The Packages and tasks page of a Linux terminal without its window: the
// package rows (the terminal's package records in start order), the start
// lists "basic"/"preloadpkg" and "basic"/"morepkg", the package update
// address "network"/"pkguri", the hidden force flag "network"/"forceupdate"
// and the scheduled tasks (scheduledtaskrules.h); which check boxes of a
// row are locked; the questions and the upload plan of a package file.
// GUI-free, tested without a display.
//
// A store writes a key only when the control bound to it changed since the
// load: a start-list name the terminal has no record for, a quoted address
// or tasks numbered with gaps stay as stored until the administrator edits
// that control. Package commands are not built here: the plan comes from
// MakePackageDeployPlan, after the name that reaches the terminal passed
// CheckPackageFileName.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "commonlib/labeltext.h"
#include "commonlib/stringlist.h"
#include "console/model/termpackages.h"
#include "console/operations/packagedeploy.h"
#include "console/ui/rules/dialogmessage.h"
#include "console/ui/rules/editfilters.h"
#include "console/ui/rules/scheduledtaskrules.h"
#include "console/ui/rules/tabstoreresult.h"

class CConfigurationTerminal;
class CConfigurationTerminalLinux;

// Dialog 134 and its controls.
enum TabPackagesId {
  IDD_TAB_PACKAGES = 134,
  IDC_PACKAGES_FORCE_UPDATE = 1051,
  IDC_PACKAGES_LIST = 1187,
  IDC_PACKAGES_URL = 1192,
  IDC_PACKAGES_ADD = 1196,
  IDC_PACKAGES_DOWNLOAD = 1202,
  IDC_PACKAGES_DIRECTORY = 1208,
  IDC_PACKAGES_TASKS_LABEL = 1241,
  IDC_PACKAGES_APPLY_AT_SESSION = 1242,
  IDC_PACKAGES_GROUP = 1277,
  IDC_PACKAGES_UPDATE_GROUP = 1278,
  IDC_PACKAGES_URL_LABEL = 1279,
  IDC_PACKAGES_TASKS_GROUP = 1280,
  IDC_PACKAGES_UP = 1505,
  IDC_PACKAGES_DOWN = 1506,
  IDC_PACKAGES_TASKS = 1520,
  IDC_PACKAGES_TASK_ADD = 1521,
  IDC_PACKAGES_TASK_EDIT = 1522,
  IDC_PACKAGES_TASK_COPY = 1523,
  IDC_PACKAGES_TASK_REMOVE = 1524,
  IDC_PACKAGES_TASK_EDIT_WINDOWS = 1582,
};

// Columns of the package list.
enum PackageColumn {
  kPackageColName = 0,
  kPackageColPresent = 1,
  kPackageColAutoStart = 2,
  kPackageColDelayedStart = 3,
  kPackageColInstalled = 4,
  kPackageColStarted = 5,
  kPackageColVersion = 6,
  kPackageColDescription = 7,
  kPackageColShortName = 8,
  kPackageColAuthor = 9,
  kPackageColFileName = 10,
  kPackageColTpk = 11,
  kPackageColCiphered = 12,
};

// One package row: a record of the terminal as the list shows it.
struct CPackageRow {
  std::string name, fileName, tpkv, encrypted, shortName, author, description;
  unsigned version = 0;
  bool present = false, installed = false, autoStart = false, delayedStart = false, started = false;

  bool operator==(const CPackageRow&) const = default;
  static CPackageRow FromRecord(const CTermPackage& record);
};

// What the page's controls hold.
struct CTabPackagesForm {
  std::vector<CPackageRow> packages;  // list 1187, in start order
  std::string updateUrl;              // 1192
  bool forceUpdate = false;           // 1051
  CScheduledTasks tasks;              // list 1520

  bool operator==(const CTabPackagesForm&) const = default;
};

class CTabPackagesRules {
 public:
  // The form of an editable load: the records named by "preloadpkg", then
  // those named by "morepkg" (every name, however many), then the records
  // with neither start mark; the address without surrounding quotes; the
  // force flag ("y"); the tasks.
  // A terminal other than Linux has none: the reset form.
  static void Load(CTabPackagesForm& form, const CConfigurationTerminal& terminal);
  // The page's reset: no package, no task, no address.
  static void Reset(CTabPackagesForm& form);

  // What a store did: the "namespace/variable" names written (tasks:
  // "cron"), whether it set the cron-restart flag, whether it left the
  // records' marks alone (busy terminal).
  using StoreResult = CTabStoreResult;
  // Writes the keys whose control differs between `loaded` and `current`.
  // When a start list changed, the terminal's package records get the new
  // marks too, unless an operation holds the terminal (Busy or Queued): its
  // worker may be rebuilding them. A change of the tasks rewrites "cron"
  // and sets the cron-restart flag.
  // A terminal other than Linux: nothing is written.
  static StoreResult Store(CConfigurationTerminal& terminal, const CTabPackagesForm& loaded,
                           const CTabPackagesForm& current);

  // Names of the rows with automatic start; of the rows with delayed start
  // and no automatic start.
  static CStringArray AutoStartNames(const std::vector<CPackageRow>& rows);
  static CStringArray DelayedStartNames(const std::vector<CPackageRow>& rows);

  // A system package: "fvwm", "icewm", "ssh", "tcl" or "x11v", any case.
  static bool IsSystemPackage(const std::string& name);
  // Whether a check box of the row ignores clicks (`expert`: the
  // administrator's right).
  static bool IsLocked(const CPackageRow& row, int column, bool expert);

  // Columns: header label, alignment (-1 left, 0 centred, 1 right), width.
  struct Column {
    unsigned label;
    int align;
    int width;
  };
  static const std::vector<Column>& Columns();
  // The text of a row's column (empty for the check-box columns).
  static std::string CellText(const CPackageRow& row, int column);

  // Which controls are enabled, by the page's state.
  struct Selection {
    int packageRows = 0;
    int selectedPackage = -1;  // the first selected row, -1 none
    int selectedPackages = 0;
    int selectedTasks = 0;
  };
  static std::vector<std::pair<int, bool>> Enabling(const Selection& selection, bool editable);

  // Caption rows of the page: {control id, label id, no colon}.
  static const std::vector<DialogItemLabel>& CaptionRows();

  // ---- package files ----
  // The package file tag of a terminal model ("LRP" and the model id for
  // the models 1, 2, 3, 4, 5, 6, 10 and 31; empty for any other model).
  static std::string ModelTag(unsigned modelId);
  // The open dialog's filter for the terminal's model.
  static std::string PackageFileFilter(unsigned modelId);
  // The save dialog's filter of a download.
  static std::string DownloadFileFilter();
  // The path the download writes: ".tpk" appended when it holds no ".".
  static std::string DownloadPath(const std::string& chosen);

  // The URL edit's filter (what is typed only): the URL characters with
  // # % & + / = ? and without the comma.
  static EditFilter UrlFilter();
};

// ---- uploading a package file ----

// The header read from the chosen file.
struct CPackageHeader {
  std::string name, author, description;
  unsigned version = 0, headerVersion = 0;
};

enum class PackageUploadKind { New, Critical, Update };

// What an upload of the chosen file is.
struct CPackageUpload {
  PackageUploadKind kind = PackageUploadKind::New;
  std::string lookupName;      // the row and record it updates
  std::string rowName;         // the name of the row a new package adds
  std::string remoteFileName;  // the name it has on the terminal
  CPackageHeader header;
};

class CPackageUploadRules {
 public:
  // Decides what the chosen file is for the terminal's system (5.0 or later:
  // the header's package name names it; before: the file's name up to its
  // first "."). `hasRow` tells whether the list has a row of that name.
  // False with the error text when the name the terminal would get may not
  // travel (CheckPackageFileName): nothing may be asked or sent then.
  static bool Prepare(const std::string& chosenPath, const CPackageHeader& header, bool systemAtLeast5,
                      const std::function<bool(const std::string&)>& hasRow, CPackageUpload* upload,
                      std::string* errorText);
  // Where the file goes and what runs after it; `yes` is the answer to the
  // last question (reboot, start, or restart the package).
  static CPackageDeployPlan Plan(const CPackageUpload& upload, bool yes);

  // The questions, in the order they are asked (language-dependent texts).
  static CDialogMessage CriticalQuestion(WORD language, const CPackageUpload& upload);
  static CDialogMessage RebootQuestion(WORD language, const CPackageUpload& upload);
  static CDialogMessage NewQuestion(WORD language, const CPackageUpload& upload);
  static CDialogMessage StartQuestion(WORD language, const CPackageUpload& upload);
  // Only when the names differ.
  static bool NamesDiffer(const CPackageUpload& upload, const std::string& recordShortName);
  static CDialogMessage NamesDifferQuestion(WORD language, const CPackageUpload& upload,
                                            const std::string& recordShortName);
  static CDialogMessage UpdateQuestion(WORD language, const CPackageUpload& upload, const CTermPackage& record);
  static CDialogMessage RestartQuestion(WORD language, const CPackageUpload& upload);
  static CDialogMessage HeaderError(WORD language, const std::string& readerError);
  static CDialogMessage RefusedName(WORD language, const std::string& errorText);

  // The new row a new package adds: its name, delayed start, version 0.
  static CPackageRow NewRow(const CPackageUpload& upload);
};

// ---- the list's check boxes ----

enum class PackageCheckAction { None, Start, Stop, Remove, Install, Uninstall, StartMarks };

class CPackageCheckRules {
 public:
  // What a click that left the box of `column` in state `checked` asks.
  static PackageCheckAction ActionFor(int column, bool checked);
  // The question asked before the action (none for StartMarks).
  static CDialogMessage Question(WORD language, PackageCheckAction action, const CPackageRow& row);
  // Automatic and delayed start exclude each other: the other column.
  static int OtherStartColumn(int column);
  // The download's question.
  static CDialogMessage DownloadQuestion(WORD language, const CPackageRow& row);
};
