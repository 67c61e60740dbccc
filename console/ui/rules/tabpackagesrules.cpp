/*
 * Holds the decisions of a terminal's package page: what its list shows, what a store writes, and
 * which questions come before an action. Load turns package records and the two start lists into
 * ordered rows, and Store derives the lists again from the rows and writes what differs from the
 * loaded form. For an upload, Prepare settles the names and the kind, the question functions build
 * the dialogs from that result, and Plan turns kind and answer into a deploy plan. For a click in
 * the list, ActionFor gives the action and Question its confirmation.
 */
#include "console/ui/rules/tabpackagesrules.h"

#include <algorithm>
#include <cstdlib>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/operations/termactions.h"
#include "console/ui/labels/labeltable.h"

namespace {

// The models that ModelTag gives a tag. DownloadFileFilter relies on 4 being among them.
constexpr unsigned kTaggedModels[] = {1, 2, 3, 4, 5, 6, 10, 31};

CStringArray ListWords(const CConfigurationObject& object, const char* variable) {
  CStringArray words;
  SplitWords(words, GetConfigValue(object, "basic", variable, 0), 0);
  return words;
}

// In the language the caller names (the rules are tested in both), not
// the interface language of label_text::Label.
std::string Label(WORD language, UINT id) { return GetLabelText(language, 0, id); }

// Shared builder of the Yes/No dialogs below. Pass noByDefault as true where a hasty Enter must
// not start the action.
CDialogMessage Question(std::string text, std::string caption, bool noByDefault,
                        CDialogMessage::Icon icon = CDialogMessage::Question) {
  CDialogMessage m;
  m.text = std::move(text);
  m.caption = std::move(caption);
  m.icon = icon;
  m.buttons = CDialogMessage::YesNo;
  m.noByDefault = noByDefault;
  return m;
}

// The file's name with its folder dropped ('/' or '\').
std::string FileNameOf(const std::string& path) {
  // "C:\pkg\ssh.tpk" gives "ssh.tpk"; a path that ends in a separator gives an empty name.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CPackageRow CPackageRow::FromRecord(const CTermPackage& r) {
  CPackageRow row;
  row.name = r.m_packageName;
  row.fileName = r.m_fileName;
  row.tpkv = r.m_tpkv;
  row.encrypted = r.m_encrypted;
  row.shortName = r.m_pkg;
  row.author = r.m_author;
  row.description = r.m_infos;
  row.version = r.m_version;
  row.present = r.m_infosLoaded != 0;
  row.installed = r.m_inDatabase != 0;
  row.autoStart = r.m_preloaded != 0;
  // m_loaded is the mark for a delayed start, not a running state; whether the package runs comes
  // from m_started.
  row.delayedStart = r.m_loaded != 0;
  row.started = r.m_started != 0;
  return row;
}

void CTabPackagesRules::Reset(CTabPackagesForm& form) { form = CTabPackagesForm(); }

// Rows come in start order: first the names of "preloadpkg", then those of "morepkg", then the
// records without a mark. With "ssh tcl" in the first, "fvwm" in the second and an unmarked x11v,
// the rows are ssh, tcl, fvwm, x11v. A terminal that is not a Linux one leaves the form at its
// defaults.
void CTabPackagesRules::Load(CTabPackagesForm& form, const CConfigurationTerminal& object) {
  form = CTabPackagesForm();
  const auto* linuxTerminal = dynamic_cast<const CConfigurationTerminalLinux*>(&object);
  if (linuxTerminal == nullptr) return;
  const CConfigurationTerminalLinux& terminal = *linuxTerminal;
  CTermPackages ordered;
  terminal.m_packages.AppendByNames(ordered, ListWords(terminal, "preloadpkg"));
  terminal.m_packages.AppendByNames(ordered, ListWords(terminal, "morepkg"));
  CStringArray unmarked;
  // The record's own marks decide who belongs to the last group, while the lists decide the first
  // two. The order therefore relies on marks and lists agreeing, which MarkPackagesFromLists in
  // Store is there to keep up.
  for (const CTermPackage& record : terminal.m_packages) {
    if (record.m_preloaded == 0 && record.m_loaded == 0) unmarked.push_back(record.m_packageName);
  }
  terminal.m_packages.AppendByNames(ordered, unmarked);
  for (const CTermPackage& record : ordered) form.packages.push_back(CPackageRow::FromRecord(record));
  form.updateUrl = UnquoteValue(GetConfigValue(terminal, "network", "pkguri", 0));
  // Only an exact "y" counts as set; an empty value reads as off.
  form.forceUpdate = GetConfigValue(terminal, "network", "forceupdate", 0) == "y";
  form.tasks = CScheduledTaskRules::Load(terminal);
}

// The names keep the order of the rows, so moving a marked row up or down changes the stored start
// order.
CStringArray CTabPackagesRules::AutoStartNames(const std::vector<CPackageRow>& rows) {
  CStringArray names;
  for (const CPackageRow& row : rows)
    if (row.autoStart) names.push_back(row.name);
  return names;
}

// A row with both marks counts as auto start only, which keeps a name out of the second list when
// it is in the first. Rows ssh (auto), tcl (delayed) and fvwm (both) give "ssh fvwm" and "tcl".
CStringArray CTabPackagesRules::DelayedStartNames(const std::vector<CPackageRow>& rows) {
  CStringArray names;
  for (const CPackageRow& row : rows)
    if (row.delayedStart && !row.autoStart) names.push_back(row.name);
  return names;
}

// `loaded` is the form as Load left it and serves only for comparison. For a terminal that is not
// a Linux one nothing is written and the result is empty.
CTabPackagesRules::StoreResult CTabPackagesRules::Store(CConfigurationTerminal& object, const CTabPackagesForm& loaded,
                                                        const CTabPackagesForm& current) {
  StoreResult result;
  auto* linuxTerminal = dynamic_cast<CConfigurationTerminalLinux*>(&object);
  if (linuxTerminal == nullptr) return result;
  CConfigurationTerminalLinux& terminal = *linuxTerminal;
  auto write = [&](const char* ns, const char* variable, const std::string& value) {
    SetConfigValue(terminal, ns, variable, ToConfigValue(value));
    result.written.push_back(std::string(ns) + "/" + variable);
  };

  const CStringArray autoNames = AutoStartNames(current.packages);
  const CStringArray delayedNames = DelayedStartNames(current.packages);
  // The comparison includes order: swapping two auto-start rows turns "ssh tcl" into "tcl ssh" and
  // counts as a change, while moving an unmarked row does not.
  const bool autoChanged = autoNames != AutoStartNames(loaded.packages);
  const bool delayedChanged = delayedNames != DelayedStartNames(loaded.packages);
  if (autoChanged || delayedChanged) {
    // The records have no lock: a worker that holds the terminal may be
    // rebuilding them. Their marks follow at the next read instead.
    if ((terminal.GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) != 0)
      result.marksSkipped = true;
    else
      MarkPackagesFromLists(terminal, autoNames, delayedNames);
    // The lists are written even when the marks were skipped, and each only if it changed itself.
    if (autoChanged) write("basic", "preloadpkg", JoinWithBlanks(autoNames));
    if (delayedChanged) write("basic", "morepkg", JoinWithBlanks(delayedNames));
  }
  // What gets stored is the normalized address, so it need not equal the text in the form.
  if (current.updateUrl != loaded.updateUrl) write("network", "pkguri", NormalizePackageURI(current.updateUrl));
  if (current.forceUpdate != loaded.forceUpdate) write("network", "forceupdate", current.forceUpdate ? "y" : "n");
  // The tasks are stored as a whole once any of them differs, and reported as plain "cron" without
  // a namespace. The need to restart cron is noted both on the terminal and in the result.
  if (current.tasks != loaded.tasks) {
    CScheduledTaskRules::Store(terminal, current.tasks);
    result.written.emplace_back("cron");
    terminal.m_restartCron = 1;
    result.cronRestart = true;
  }
  return result;
}

// Compares whole names without regard to case: "SSH" matches, "ssh2" does not.
bool CTabPackagesRules::IsSystemPackage(const std::string& name) {
  for (const char* system : {"fvwm", "icewm", "ssh", "tcl", "x11v"})
    if (cstr::EqualsNoCase(name, system)) return true;
  return false;
}

// Tells whether a check box refuses the user's click. Without expert mode, the present, delayed
// and started boxes are locked for system packages only, the auto-start and installed boxes for
// every package.
bool CTabPackagesRules::IsLocked(const CPackageRow& row, int column, bool expert) {
  switch (column) {
    case kPackageColAutoStart: return !expert;
    // Expert mode alone is not enough here: a tpkv of "2" stays locked and "3" is free. Text
    // without a leading number, or an empty one, reads as 0 and is locked as well.
    case kPackageColInstalled: return !expert || std::atoi(row.tpkv.c_str()) <= 2;
    case kPackageColPresent:
    case kPackageColDelayedStart:
    case kPackageColStarted: return !expert && IsSystemPackage(row.name);
    default: return false;
  }
}

const std::vector<CTabPackagesRules::Column>& CTabPackagesRules::Columns() {
  static const std::vector<Column> columns = {
      {351, -1, 90},  {352, 0, 50},  {353, 0, 50},   {354, 0, 50},  {355, 0, 50}, {356, 0, 50}, {358, 1, 20},
      {361, -1, 180}, {360, -1, 70}, {363, -1, 100}, {362, -1, 70}, {357, 1, 20}, {359, 1, 20},
  };
  return columns;
}

// The check box columns have no text and fall to the empty default.
std::string CTabPackagesRules::CellText(const CPackageRow& row, int column) {
  switch (column) {
    case kPackageColName: return row.name;
    case kPackageColVersion: return std::to_string(row.version);
    case kPackageColDescription: return row.description;
    case kPackageColShortName: return row.shortName;
    case kPackageColAuthor: return row.author;
    case kPackageColFileName: return row.fileName;
    case kPackageColTpk: return row.tpkv;
    case kPackageColCiphered: return row.encrypted;
    default: return std::string();
  }
}

// A negative selectedPackage means no row. With three rows, row 0 can only move down and row 2
// only up. Download accepts several selected packages, while the task buttons other than Add need
// exactly one task.
std::vector<std::pair<int, bool>> CTabPackagesRules::Enabling(const Selection& s, bool editable) {
  const bool rowSelected = s.selectedPackage >= 0;
  return {
      {IDC_PACKAGES_ADD, editable},
      {IDC_PACKAGES_DOWNLOAD, editable && s.selectedPackages > 0},
      {IDC_PACKAGES_UP, editable && rowSelected && s.selectedPackage >= 1},
      {IDC_PACKAGES_DOWN, editable && rowSelected && s.selectedPackage < s.packageRows - 1},
      {IDC_PACKAGES_TASK_ADD, editable},
      {IDC_PACKAGES_TASK_EDIT, editable && s.selectedTasks == 1},
      {IDC_PACKAGES_TASK_COPY, editable && s.selectedTasks == 1},
      {IDC_PACKAGES_TASK_REMOVE, editable && s.selectedTasks == 1},
  };
}

const std::vector<DialogItemLabel>& CTabPackagesRules::CaptionRows() {
  static const std::vector<DialogItemLabel> rows = {
      {IDC_PACKAGES_GROUP, 522, 0},        {IDC_PACKAGES_ADD, 523, 0},
      {IDC_PACKAGES_DOWNLOAD, 524, 0},     {IDC_PACKAGES_DIRECTORY, 525, 0},
      {IDC_PACKAGES_UPDATE_GROUP, 526, 0}, {IDC_PACKAGES_URL_LABEL, 527, 0},
      {IDC_PACKAGES_FORCE_UPDATE, 528, 0}, {IDC_PACKAGES_TASKS_GROUP, 933, 0},
      {IDC_PACKAGES_TASKS_LABEL, 934, 0},  {IDC_PACKAGES_TASK_ADD, 935, 0},
      {IDC_PACKAGES_TASK_EDIT, 936, 0},    {IDC_PACKAGES_TASK_COPY, 937, 0},
      {IDC_PACKAGES_TASK_REMOVE, 938, 0},  {IDC_PACKAGES_APPLY_AT_SESSION, 939, 0},
  };
  return rows;
}

// Model 4 gives "LRP4"; a model outside the table, such as 7, gives an empty string, which callers
// must handle.
std::string CTabPackagesRules::ModelTag(unsigned modelId) {
  for (unsigned model : kTaggedModels)
    if (model == modelId) return "LRP" + std::to_string(modelId);
  return std::string();
}

// For model 4 the pattern is "*.tpk;*.tpk.lrp4". A model without a tag gets only "*.tpk", since an
// empty tag would leave a pattern ending in a dot.
std::string CTabPackagesRules::PackageFileFilter(unsigned modelId) {
  const std::string tag = ModelTag(modelId);
  if (tag.empty()) return "QelTerm packages (unknown)|*.tpk|All files|*.*||";
  return "QelTerm packages (for " + tag + ")|*.tpk;*.tpk." + cstr::MakeLower(tag) + "|All files|*.*||";
}

std::string CTabPackagesRules::DownloadFileFilter() {
  return "QelTerm packages|*.tpk;*.tpk." + cstr::MakeLower(ModelTag(4)) + "|All files|*.*||";
}

std::string CTabPackagesRules::DownloadPath(const std::string& chosen) {
  return chosen.find('.') == std::string::npos ? chosen + ".tpk" : chosen;
}

EditFilter CTabPackagesRules::UrlFilter() {
  EditFilter filter;
  filter.kind = EditFilterKind::URLChars;
  filter.urlFlag = true;
  filter.commaFlag = false;
  return filter;
}

// ---- uploading a package file ----

bool CPackageUploadRules::Prepare(const std::string& chosenPath, const CPackageHeader& header, bool systemAtLeast5,
                                  const std::function<bool(const std::string&)>& hasRow, CPackageUpload* upload,
                                  std::string* errorText) {
  // Filled as a local and moved out at the end, so a refused name leaves *upload as it was.
  CPackageUpload u;
  u.header = header;
  const std::string fileName = FileNameOf(chosenPath);
  // From system 5 on, the header's name decides both the lookup and the remote file; before that,
  // the chosen file's name does. A file "myssh.tpk" whose header says "ssh" is sent as "ssh.tpk"
  // in the first case and as "myssh.tpk" in the second.
  if (systemAtLeast5) {
    u.lookupName = header.name;
    u.remoteFileName = header.name + ".tpk";
  } else {
    u.lookupName = PackageNameFromFileName(fileName);
    u.remoteFileName = fileName;
  }
  // The row takes the header's name in both cases, so on a system below 5 it can differ from
  // lookupName.
  u.rowName = header.name;
  // The name reaches a terminal path and root's commands.
  if (!CheckPackageFileName(u.remoteFileName, errorText)) return false;
  // A package that is already listed counts as an update even if it is critical; IsCriticalPackage
  // is asked only for one not yet listed. An empty hasRow means nothing is listed.
  if (hasRow && hasRow(u.lookupName))
    u.kind = PackageUploadKind::Update;
  else
    u.kind = IsCriticalPackage(header.name) ? PackageUploadKind::Critical : PackageUploadKind::New;
  *upload = std::move(u);
  return true;
}

// The answer does not always land in the same argument: for Critical and Update it is the third,
// for New the fourth, with the third fixed at false.
CPackageDeployPlan CPackageUploadRules::Plan(const CPackageUpload& upload, bool yes) {
  switch (upload.kind) {
    case PackageUploadKind::Critical: return MakePackageDeployPlan(upload.remoteFileName, true, yes);
    case PackageUploadKind::New: return MakePackageDeployPlan(upload.remoteFileName, false, false, yes);
    case PackageUploadKind::Update: return MakePackageDeployPlan(upload.remoteFileName, false, yes);
  }
  return {};
}

// The header's name is passed twice, first and last, so text 196 takes six values. Text and
// argument list have to change together.
CDialogMessage CPackageUploadRules::CriticalQuestion(WORD language, const CPackageUpload& u) {
  const CPackageHeader& h = u.header;
  return Question(FormatLabelText(language, 0, 196, h.name.c_str(), h.version, h.headerVersion, h.author.c_str(),
                                  h.description.c_str(), h.name.c_str()),
                  Label(language, 3), true, CDialogMessage::Warning);
}

CDialogMessage CPackageUploadRules::RebootQuestion(WORD language, const CPackageUpload& u) {
  return Question(FormatLabelText(language, 0, 198, u.header.name.c_str()), Label(language, 2), false);
}

CDialogMessage CPackageUploadRules::NewQuestion(WORD language, const CPackageUpload& u) {
  const CPackageHeader& h = u.header;
  return Question(FormatLabelText(language, 0, 197, h.name.c_str(), h.version, h.headerVersion, h.author.c_str(),
                                  h.description.c_str()),
                  Label(language, 2), true);
}

// Names the package after its remote file, which on a system below 5 may differ from the header's
// name shown by NewQuestion.
CDialogMessage CPackageUploadRules::StartQuestion(WORD language, const CPackageUpload& u) {
  return Question(FormatLabelText(language, 0, 199, PackageBaseName(u.remoteFileName).c_str()), Label(language, 2),
                  false);
}

// The comparison is exact, so a difference in case alone already counts.
bool CPackageUploadRules::NamesDiffer(const CPackageUpload& u, const std::string& recordShortName) {
  return u.header.name != recordShortName;
}

CDialogMessage CPackageUploadRules::NamesDifferQuestion(WORD language, const CPackageUpload& u,
                                                        const std::string& recordShortName) {
  return Question(FormatLabelText(language, 0, 200, u.header.name.c_str(), recordShortName.c_str()), Label(language, 1),
                  true, CDialogMessage::Warning);
}

// The values come in two groups, the record's four first and then the header's four. The header
// group has a header version after its version, which the record group lacks, so the two orders
// are not alike.
CDialogMessage CPackageUploadRules::UpdateQuestion(WORD language, const CPackageUpload& u, const CTermPackage& r) {
  std::string shortName, author, description;
  unsigned version = 0;
  r.GetInfo(shortName, author, description, version);
  const CPackageHeader& h = u.header;
  return Question(FormatLabelText(language, 0, 201, shortName.c_str(), version, author.c_str(), description.c_str(),
                                  h.version, h.headerVersion, h.author.c_str(), h.description.c_str()),
                  Label(language, 2), true);
}

CDialogMessage CPackageUploadRules::RestartQuestion(WORD language, const CPackageUpload& u) {
  return Question(FormatLabelText(language, 0, 202, PackageBaseName(u.remoteFileName).c_str()), Label(language, 2),
                  false);
}

// Wraps the reader's message in text 195, whereas RefusedName shows its text unchanged, as Prepare
// returned it through errorText. Neither sets buttons, so both keep the default of CDialogMessage.
CDialogMessage CPackageUploadRules::HeaderError(WORD language, const std::string& readerError) {
  CDialogMessage m;
  m.text = FormatLabelText(language, 0, 195, readerError.c_str());
  m.caption = Label(language, 1);
  m.icon = CDialogMessage::Error;
  return m;
}

CDialogMessage CPackageUploadRules::RefusedName(WORD language, const std::string& errorText) {
  CDialogMessage m;
  m.text = errorText;
  m.caption = Label(language, 1);
  m.icon = CDialogMessage::Error;
  return m;
}

// Only the name and the delayed mark are known at this point. Once the row is in the current form,
// DelayedStartNames picks it up and the next store adds it to "morepkg".
CPackageRow CPackageUploadRules::NewRow(const CPackageUpload& u) {
  CPackageRow row;
  row.name = u.rowName;
  row.delayedStart = true;
  return row;
}

// ---- the list's check boxes ----

PackageCheckAction CPackageCheckRules::ActionFor(int column, bool checked) {
  switch (column) {
    case kPackageColStarted: return checked ? PackageCheckAction::Start : PackageCheckAction::Stop;
    case kPackageColPresent: return checked ? PackageCheckAction::None : PackageCheckAction::Remove;
    case kPackageColInstalled: return checked ? PackageCheckAction::Install : PackageCheckAction::Uninstall;
    case kPackageColAutoStart:
    case kPackageColDelayedStart: return PackageCheckAction::StartMarks;
    default: return PackageCheckAction::None;
  }
}

// Start, stop, install and uninstall share sentence 203, into which the verb's own text is
// inserted; removal has a sentence of its own. For None and StartMarks a default message comes
// back, so callers should ask only for the other actions.
CDialogMessage CPackageCheckRules::Question(WORD language, PackageCheckAction action, const CPackageRow& row) {
  UINT verb = 0;
  switch (action) {
    case PackageCheckAction::Start: verb = 204; break;
    case PackageCheckAction::Stop: verb = 205; break;
    case PackageCheckAction::Install: verb = 209; break;
    case PackageCheckAction::Uninstall: verb = 210; break;
    case PackageCheckAction::Remove:
      return ::Question(FormatLabelText(language, 0, 206, row.name.c_str(), row.fileName.c_str()), Label(language, 2),
                        true);
    default: return {};
  }
  // The leading :: reaches the helper at the top, because inside this class the plain name means
  // this member.
  return ::Question(
      FormatLabelText(language, 0, 203, Label(language, verb).c_str(), row.name.c_str(), row.fileName.c_str()),
      Label(language, 2), true);
}

// Meant for the two start columns, which exclude each other; any other column would yield the
// auto-start one.
int CPackageCheckRules::OtherStartColumn(int column) {
  return column == kPackageColAutoStart ? kPackageColDelayedStart : kPackageColAutoStart;
}

// Yes is the default here, unlike in the questions for the check boxes.
CDialogMessage CPackageCheckRules::DownloadQuestion(WORD language, const CPackageRow& row) {
  return ::Question(FormatLabelText(language, 0, 207, row.name.c_str(), row.fileName.c_str()), Label(language, 2),
                    false);
}
