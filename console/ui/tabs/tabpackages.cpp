/*
 * Shows a terminal's packages, update address and scheduled tasks, and runs the administrator's
 * actions on them. The two lists are the page's working data: records are written into cells and
 * read back from them, so GetForm and the handlers see what is on screen. Changes to the
 * configuration end in EnableControls, which refreshes the buttons and reports the change. Package
 * operations instead ask their questions first and then start work on the terminal returned by
 * ActingTerminal. Questions, file choices and the task dialog go through m_hooks when a hook is
 * set.
 */
#include "console/ui/tabs/tabpackages.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/model/termpackages.h"
#include "console/ui/consoleicons.h"
#include "console/ui/editfilterfields.h"
#include "console/ui/filedialogs.h"
#include "console/ui/harbixdialog.h"
#include "console/ui/rules/tabgeneralrules.h"
#include "console/ui/scheduledtaskdlg.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"

namespace {

// The bytes run blue, green, red from the high end: 0xC66400 is blue 0xC6 (198), green 0x64 (100),
// red 0.
constexpr ListColor kNameColour = 0xC66400;    // RGB(0, 100, 198)
constexpr ListColor kSystemColour = 0x0000C8;  // RGB(200, 0, 0)

using label_text::Label;

// Turns the sign of a column's alignment into a list format: negative is left, zero is centred,
// positive is right.
int ListFormat(int align) {
  return align < 0 ? wxLIST_FORMAT_LEFT : (align == 0 ? wxLIST_FORMAT_CENTRE : wxLIST_FORMAT_RIGHT);
}

// Gives the flag behind a check box column; a text column yields false.
bool CheckedOf(const CPackageRow& row, int column) {
  switch (column) {
    case kPackageColPresent: return row.present;
    case kPackageColAutoStart: return row.autoStart;
    case kPackageColDelayedStart: return row.delayedStart;
    case kPackageColInstalled: return row.installed;
    case kPackageColStarted: return row.started;
    default: return false;
  }
}

}  // namespace

// ---- the package list ----

CListCtrlPackages::CListCtrlPackages(wxWindow* parent, wxWindowID id)
    : CListCtrlEx(parent, id, wxDefaultPosition, wxSize(200, 100)) {}

// Sets up the look and the columns. A column's index is its place in Columns(), and the cells are
// later addressed by the kPackageCol constants, so both orders must agree.
void CListCtrlPackages::InitList() {
  EnableFullRowSelect(true);
  EnableHeaderDragDrop(true);
  EnableGridLines(true);
  SetEmptyText(Label(350).c_str());
  // The package icon becomes image 0, the index InsertPackageRow uses.
  if (auto images = MakeConsoleImageList({IDI_PACKAGE})) SetCellImages(*images);
  int col = 0;
  for (const CTabPackagesRules::Column& c : CTabPackagesRules::Columns())
    InsertColumn(col++, wxString::FromUTF8(Label(c.label)), ListFormat(c.align), c.width);
}

// Inserts a row and returns its index. A position that is negative or past the end means append:
// with 3 rows, both -1 and 7 become 3.
int CListCtrlPackages::InsertPackageRow(const CPackageRow& row, int position) {
  const int count = Cells().GetRowCount();
  const int at = position < 0 || position > count ? count : position;
  const int index = InsertItemWithImage(at, row.name, 0, 0, kNameColour);
  // Both loops run over ranges of column constants, texts first and check boxes after, so each
  // kind of column has to stay contiguous.
  for (int col = kPackageColVersion; col <= kPackageColCiphered; ++col)
    SetItemText(index, col, CTabPackagesRules::CellText(row, col));
  for (int col = kPackageColPresent; col <= kPackageColStarted; ++col) {
    SetCellCheck(index, col, CheckedOf(row, col) ? 1 : 0);
    // The lock depends on m_expert at the time of insertion, so expert mode must be set before the
    // list is filled.
    SetCellReadOnly(index, col, CTabPackagesRules::IsLocked(row, col, m_expert) ? 1 : 0);
  }
  // A system package replaces the usual name colour set above with bold red.
  if (CTabPackagesRules::IsSystemPackage(row.name)) {
    SetCellBold(index, kPackageColName, 1);
    SetCellColors(index, kPackageColName, kSystemColour, kListDefaultColor);
  }
  return index;
}

// Appends without emptying the list first; that is left to the caller. Freezing avoids a repaint
// for each row.
void CListCtrlPackages::FillPackages(const std::vector<CPackageRow>& rows) {
  Freeze();
  for (const CPackageRow& row : rows) InsertPackageRow(row, -1);
  Thaw();
}

// Compares whole names with case, returns the first match and -1 when there is none. OnAddPackage
// uses it to tell whether a package is already listed.
int CListCtrlPackages::FindRowByName(const std::string& name) const {
  for (int row = 0; row < Cells().GetRowCount(); ++row)
    if (GetItemText(row, kPackageColName) == name) return row;
  return -1;
}

// Rebuilds a package from its cells, the reverse of InsertPackageRow. Whatever has no column is
// not carried over, so a new field of CPackageRow needs a column or it is lost when a row is moved
// or stored. The index is not checked here; callers pass an existing row.
CPackageRow CListCtrlPackages::ReadPackageRow(int index) const {
  CPackageRow row;
  row.name = GetItemText(index, kPackageColName);
  // Parses the leading digits: "12" gives 12, and empty or non-numeric text gives 0.
  row.version = static_cast<unsigned>(std::strtoul(GetItemText(index, kPackageColVersion).c_str(), nullptr, 10));
  row.description = GetItemText(index, kPackageColDescription);
  row.shortName = GetItemText(index, kPackageColShortName);
  row.author = GetItemText(index, kPackageColAuthor);
  row.fileName = GetItemText(index, kPackageColFileName);
  row.tpkv = GetItemText(index, kPackageColTpk);
  row.encrypted = GetItemText(index, kPackageColCiphered);
  row.present = IsCellChecked(index, kPackageColPresent) != 0;
  row.autoStart = IsCellChecked(index, kPackageColAutoStart) != 0;
  row.delayedStart = IsCellChecked(index, kPackageColDelayedStart) != 0;
  row.installed = IsCellChecked(index, kPackageColInstalled) != 0;
  row.started = IsCellChecked(index, kPackageColStarted) != 0;
  return row;
}

// Keeps the rows in list order, which is how a move made with the arrow buttons reaches the form.
std::vector<CPackageRow> CListCtrlPackages::ReadRows() const {
  std::vector<CPackageRow> rows;
  for (int row = 0; row < Cells().GetRowCount(); ++row) rows.push_back(ReadPackageRow(row));
  return rows;
}

// An index outside the list gives an empty string, so a caller may pass the result of a failed
// search.
std::string CListCtrlPackages::GetRowName(int row) const {
  return row >= 0 && row < Cells().GetRowCount() ? GetItemText(row, kPackageColName) : std::string();
}

std::string CListCtrlPackages::GetRowFileName(int row) const {
  return row >= 0 && row < Cells().GetRowCount() ? GetItemText(row, kPackageColFileName) : std::string();
}

// ---- the task list ----

CListCtrlScheduledTasks::CListCtrlScheduledTasks(wxWindow* parent, wxWindowID id)
    : CListCtrlEx(parent, id, wxDefaultPosition, wxSize(200, 80)) {}

void CListCtrlScheduledTasks::InitList() {
  EnableFullRowSelect(true);
  EnableHeaderDragDrop(true);
  EnableGridLines(true);
  SetEmptyText("No task");
  int col = 0;
  for (const CScheduledTaskRules::Column& c : CScheduledTaskRules::Columns())
    InsertColumn(col++, wxString::FromUTF8(Label(c.label)), c.centred ? wxLIST_FORMAT_CENTRE : wxLIST_FORMAT_LEFT,
                 c.width);
}

// Appends the task and returns its row so the caller can select it. The first text creates the row
// and the others fill its remaining cells.
int CListCtrlScheduledTasks::InsertTask(const CScheduledTask& task) {
  const std::vector<std::string> texts = CScheduledTaskRules::RowTexts(task);
  const int row = InsertItem(Cells().GetRowCount(), texts[0]);
  for (size_t col = 1; col < texts.size(); ++col) SetItemText(row, static_cast<int>(col), texts[col]);
  return row;
}

// Returns false and leaves the task untouched for a row outside the list. That one check covers a
// negative row from an empty selection and also ends the loop in ReadTasks.
bool CListCtrlScheduledTasks::GetTask(int row, CScheduledTask* task) const {
  if (row < 0 || row >= Cells().GetRowCount()) return false;
  std::vector<std::string> texts;
  // Texts are gathered in column order, the order in which InsertTask wrote them.
  for (size_t col = 0; col < CScheduledTaskRules::Columns().size(); ++col)
    texts.push_back(GetItemText(row, static_cast<int>(col)));
  *task = CScheduledTaskRules::FromRowTexts(texts);
  return true;
}

// Overwrites each cell in place, so an edited task keeps its position.
void CListCtrlScheduledTasks::SetTaskRow(int row, const CScheduledTask& task) {
  const std::vector<std::string> texts = CScheduledTaskRules::RowTexts(task);
  for (size_t col = 0; col < texts.size(); ++col) SetItemText(row, static_cast<int>(col), texts[col]);
}

// Has no row count of its own: it stops at the first index GetTask refuses.
CScheduledTasks CListCtrlScheduledTasks::ReadTasks() const {
  CScheduledTasks tasks;
  CScheduledTask task;
  for (int row = 0; GetTask(row, &task); ++row) tasks.push_back(task);
  return tasks;
}

// ---- the page ----

void CTabPackages::CreateControls() {
  // The lists keep room for a few rows: the page scrolls when the container
  // gives it less.
  m_area = CreateScrolledArea();
  wxScrolledWindow* area = m_area;
  auto* page = new wxBoxSizer(wxVERTICAL);

  // Packages.
  auto* packagesBox = new wxStaticBox(area, IDC_PACKAGES_GROUP, wxString());
  auto* packagesSizer = new wxStaticBoxSizer(packagesBox, wxHORIZONTAL);
  m_packages = new CListCtrlPackages(packagesBox, IDC_PACKAGES_LIST);
  m_packages->InitList();
  packagesSizer->Add(m_packages, 1, wxEXPAND | wxALL, 4);
  auto* packageButtons = new wxBoxSizer(wxVERTICAL);
  // The caption is blank by default; the loop over CaptionRows sets it by control id further down.
  auto button = [](wxWindow* parent, int id, const char* text = "") {
    return new wxButton(parent, id, text, wxDefaultPosition, wxDefaultSize);
  };
  packageButtons->Add(button(packagesBox, IDC_PACKAGES_ADD), 0, wxEXPAND | wxBOTTOM, 4);
  packageButtons->Add(button(packagesBox, IDC_PACKAGES_DOWNLOAD), 0, wxEXPAND | wxBOTTOM, 4);
  wxButton* directory = button(packagesBox, IDC_PACKAGES_DIRECTORY);
  directory->Hide();
  packageButtons->Add(directory, 0, wxEXPAND | wxBOTTOM, 4);
  auto* moves = new wxBoxSizer(wxHORIZONTAL);
  moves->Add(new wxButton(packagesBox, IDC_PACKAGES_UP, "^"), 1, wxRIGHT, 4);
  moves->Add(new wxButton(packagesBox, IDC_PACKAGES_DOWN, "v"), 1);
  packageButtons->Add(moves, 0, wxEXPAND | wxTOP, 8);
  packagesSizer->Add(packageButtons, 0, wxALL, 4);
  // Both lists are added with proportion 1 and so share spare height equally, while the update row
  // between them keeps its own height.
  page->Add(packagesSizer, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);

  // Advanced update.
  auto* updateBox = new wxStaticBox(area, IDC_PACKAGES_UPDATE_GROUP, wxString());
  auto* updateSizer = new wxStaticBoxSizer(updateBox, wxHORIZONTAL);
  updateSizer->Add(new wxStaticText(updateBox, IDC_PACKAGES_URL_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL | wxALL,
                   4);
  updateSizer->Add(new wxTextCtrl(updateBox, IDC_PACKAGES_URL, wxString()), 1, wxALIGN_CENTER_VERTICAL | wxALL, 4);
  auto* force = new wxCheckBox(updateBox, IDC_PACKAGES_FORCE_UPDATE, wxString());
  force->Hide();  // loaded and stored, never shown
  updateSizer->Add(force, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
  page->Add(updateSizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);

  // Scheduled tasks.
  auto* tasksBox = new wxStaticBox(area, IDC_PACKAGES_TASKS_GROUP, wxString());
  auto* tasksSizer = new wxStaticBoxSizer(tasksBox, wxVERTICAL);
  tasksSizer->Add(new wxStaticText(tasksBox, IDC_PACKAGES_TASKS_LABEL, wxString()), 0, wxLEFT | wxTOP, 4);
  tasksSizer->Add(new wxCheckBox(tasksBox, IDC_PACKAGES_APPLY_AT_SESSION, wxString()), 0, wxLEFT | wxTOP, 4);
  m_tasks = new CListCtrlScheduledTasks(tasksBox, IDC_PACKAGES_TASKS);
  m_tasks->InitList();
  tasksSizer->Add(m_tasks, 1, wxEXPAND | wxALL, 4);
  auto* taskButtons = new wxBoxSizer(wxHORIZONTAL);
  for (int id : {IDC_PACKAGES_TASK_ADD, IDC_PACKAGES_TASK_EDIT, IDC_PACKAGES_TASK_COPY, IDC_PACKAGES_TASK_REMOVE})
    taskButtons->Add(button(tasksBox, id), 0, wxRIGHT, 6);
  taskButtons->Add(button(tasksBox, IDC_PACKAGES_TASK_EDIT_WINDOWS, "&Edit task..."), 0, wxRIGHT, 6);
  tasksSizer->Add(taskButtons, 0, wxALL, 4);
  page->Add(tasksSizer, 1, wxEXPAND | wxALL, 8);
  area->SetSizer(page);

  const WORD language = GetInterfaceLanguage();
  for (const DialogItemLabel& row : CTabPackagesRules::CaptionRows()) {
    if (wxWindow* control = FindControl(row.controlId))
      control->SetLabel(wxString::FromUTF8(GetLabelText(language, 0, row.labelId)));
  }
  m_tasksChanged = 0;
  // Begins with the Linux layout; ResetAllValues switches it once the kind of terminal is known.
  ShowLayout(true);

  // ---- handlers ----
  auto onButton = [this](int id, std::function<void()> handler) {
    // The handler is captured by value because the parameter ends with this call while the binding
    // stays.
    Bind(
        wxEVT_BUTTON, [handler](wxCommandEvent&) { handler(); }, id);
  };
  onButton(IDC_PACKAGES_ADD, [this] { OnAddPackage(); });
  onButton(IDC_PACKAGES_DOWNLOAD, [this] { OnDownloadPackage(); });
  onButton(IDC_PACKAGES_DIRECTORY, [] {});
  onButton(IDC_PACKAGES_UP, [this] { OnMove(true); });
  onButton(IDC_PACKAGES_DOWN, [this] { OnMove(false); });
  onButton(IDC_PACKAGES_TASK_ADD, [this] { OnAddTask(); });
  onButton(IDC_PACKAGES_TASK_EDIT, [this] { OnEditTask(); });
  onButton(IDC_PACKAGES_TASK_COPY, [this] { OnCopyTask(); });
  onButton(IDC_PACKAGES_TASK_REMOVE, [this] { OnRemoveTask(); });
  Bind(wxEVT_LISTCTRLEX_CHECKBOX_CLICKED, &CTabPackages::OnCheckBoxEvent, this);
  // Bound without an id, so selection changes in either list arrive here. Skip lets the list go on
  // with its own handling, and the buttons are updated afterwards, when the selection has settled.
  for (auto type : {wxEVT_LIST_ITEM_SELECTED, wxEVT_LIST_ITEM_DESELECTED}) {
    Bind(type, [this](wxListEvent& e) {
      e.Skip();
      CallAfter([this] { UpdateButtons(); });
    });
  }
  // Activating a task row does the same as the Edit button; OnEditTask makes its own checks.
  Bind(
      wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnEditTask(); }, IDC_PACKAGES_TASKS);
  // Deferred so that the filter may change the field after the text event has ended.
  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { CallAfter([this] { OnUrlText(); }); }, IDC_PACKAGES_URL);
  Bind(
      wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableControls("OnBnClickedCheckForceUpdate"); },
      IDC_PACKAGES_FORCE_UPDATE);
  Bind(
      wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableControls("OnBnClickedCheckApplyConfig"); },
      IDC_PACKAGES_APPLY_AT_SESSION);
}

// Swaps the controls that differ between the two kinds of terminal: the task list with its buttons
// on Linux, the session check box and the other edit button on Windows. The new layout is needed
// because hidden controls would otherwise leave gaps.
void CTabPackages::ShowLayout(bool linuxLayout) {
  for (int id : {IDC_PACKAGES_TASKS_LABEL, IDC_PACKAGES_TASKS, IDC_PACKAGES_TASK_ADD, IDC_PACKAGES_TASK_EDIT,
                 IDC_PACKAGES_TASK_COPY, IDC_PACKAGES_TASK_REMOVE}) {
    if (wxWindow* control = FindControl(id)) control->Show(linuxLayout);
  }
  for (int id : {IDC_PACKAGES_APPLY_AT_SESSION, IDC_PACKAGES_TASK_EDIT_WINDOWS}) {
    if (wxWindow* control = FindControl(id)) control->Show(!linuxLayout);
  }
  if (m_area != nullptr) RelayoutArea(m_area);
}

// ---- form <-> controls ----

CTabPackagesForm CTabPackages::GetForm() const {
  // Uses both list pointers unchecked, so CreateControls must have run.
  CTabPackagesForm form;
  form.packages = m_packages->ReadRows();
  form.updateUrl = GetControlText(IDC_PACKAGES_URL);
  form.forceUpdate = GetCheckState(IDC_PACKAGES_FORCE_UPDATE) > 0;
  form.tasks = m_tasks->ReadTasks();
  return form;
}

// Replaces the page's contents. The lists are emptied first because filling appends, and expert
// mode is set before the rows since it decides which check boxes are locked.
void CTabPackages::FormToControls(const CTabPackagesForm& form) {
  m_packages->DeleteAllItemsAndCells();
  m_packages->SetExpertMode(IsExpert());
  m_packages->FillPackages(form.packages);
  SetControlText(IDC_PACKAGES_URL, form.updateUrl);
  // Becomes the text OnUrlText compares the next typed change with.
  m_urlText = wxString::FromUTF8(form.updateUrl).ToStdWstring();
  SetCheckState(IDC_PACKAGES_FORCE_UPDATE, form.forceUpdate);
  m_tasks->DeleteAllItemsAndCells();
  for (const CScheduledTask& task : form.tasks) m_tasks->InsertTask(task);
}

// Picks the layout before the base class resets the values. For any other kind of object the
// current layout stays.
void CTabPackages::ResetAllValues() {
  if (m_packages == nullptr) return;
  const DWORD kind = GetObjectType();
  if (kind == CONFIG_TYPE_TERMINAL_LINUX) ShowLayout(true);
  if (kind == CONFIG_TYPE_TERMINAL_WINDOWS) ShowLayout(false);
  CTabFormPage::ResetAllValues();
  // This box is not part of the form, so FormToControls does not clear it.
  SetCheckState(IDC_PACKAGES_APPLY_AT_SESSION, false);
}

// ---- load and store ----

void CTabPackages::AfterFormShown(const CTabPackagesForm&, const CConfigurationTerminal&) { m_tasksChanged = 0; }

// Tells the administrator when the store left out the package marks; it changes nothing on the
// page.
void CTabPackages::AfterStore(CConfigurationTerminal& terminal, const CTabPackagesForm&,
                              const CTabStoreResult& result) {
  if (result.marksSkipped)
    ShowStatus(
        StrFormat("Packages of '%s': start lists stored; the package list shows them after the next read "
                  "(an operation holds the terminal)",
                  terminal.GetName().c_str()));
}

// ---- enabling ----

void CTabPackages::UpdateButtons() {
  // Can be called before the lists exist, and then does nothing.
  if (m_packages == nullptr) return;
  // Collects the row counts and selections of the lists, and the rules turn them into one state
  // per control id. An id without a control is skipped.
  CTabPackagesRules::Selection selection;
  selection.packageRows = m_packages->Cells().GetRowCount();
  selection.selectedPackage = m_packages->GetSelectedItem();
  selection.selectedPackages = static_cast<int>(m_packages->GetSelectedItemCount());
  selection.selectedTasks = SelectedTaskCount();
  for (const auto& [id, enabled] : CTabPackagesRules::Enabling(selection, IsEditable() != 0)) {
    if (wxWindow* control = FindControl(id)) control->Enable(enabled);
  }
}

void CTabPackages::EnableControls(const char* /*controlName*/) {
  // The control's name plays no part here: the states come from the selection and from whether the
  // page is editable.
  UpdateButtons();
  NotifyConfigChanged(nullptr);
}

// ---- surroundings ----

CConfigurationTerminalLinux* CTabPackages::ActingTerminal() const {
  // Returns a terminal only if the page is editable and the selected object is the one the page
  // was loaded from; a Windows terminal fails the cast and gives null. It does not look at the
  // busy state, which is left to the operation itself.
  if (IsEditable() == 0 || GetTreeGroupTerm() == nullptr) return nullptr;
  CConfigurationObject* selected = GetTreeGroupTerm()->GetSelectedObject();
  if (selected == nullptr || !(TabObjectKey::Of(selected) == State().GetEditedObject())) return nullptr;
  return dynamic_cast<CConfigurationTerminalLinux*>(selected);
}

bool CTabPackages::IsExpert() const { return GetTreeGroupTerm() != nullptr && GetTreeGroupTerm()->IsAdministrator(); }

// Returns the id of the button pressed, which callers compare with IDYES. Any other answer counts
// as a refusal.
int CTabPackages::Ask(const CDialogMessage& message) {
  if (m_hooks.message) return m_hooks.message(message);
  return ShowDialogMessageBox(this, message);
}

// The text is logged in either case, then goes to the hook or to the last status bar field: with 3
// fields, that is index 2. Without a status bar the log entry is all that remains.
void CTabPackages::ShowStatus(const std::string& text) {
  CLogger* log = Logger();
  LogIf(log, LOG_LEVEL_INFO, "%s", text.c_str());
  if (m_hooks.status) {
    m_hooks.status(text);
    return;
  }
  auto* frame = dynamic_cast<wxFrame*>(wxGetTopLevelParent(this));
  if (frame != nullptr && frame->GetStatusBar() != nullptr)
    frame->SetStatusText(wxString::FromUTF8(text), frame->GetStatusBar()->GetFieldsCount() - 1);
}

void CTabPackages::OnUrlText() {
  // m_urlText holds the text from before the typed change. EnableControls runs only if the filter
  // call returns true.
  const EditFilter filter = CTabPackagesRules::UrlFilter();
  if (ApplyTypedFilterToField(this, IDC_PACKAGES_URL, &filter, m_urlText)) EnableControls("OnEnChangeEditPkgUri");
}

// ---- packages ----

void CTabPackages::OnAddPackage() {
  // Reads the chosen file's header, lets the rules sort it into critical, new or update, asks the
  // matching questions and starts the upload. Every early return comes before anything was
  // changed, so cancelling needs no undoing.
  CConfigurationTerminalLinux* terminal = ActingTerminal();
  if (terminal == nullptr) return;
  const std::string filter = CTabPackagesRules::PackageFileFilter(terminal->m_modelId);
  std::string path;
  if (m_hooks.openFile) {
    if (!m_hooks.openFile(filter, &path)) return;
  } else {
    CMyFileDialog dialog(this, true, filter.c_str(), "tpk");
    if (dialog.DoModal() != wxID_OK) return;
    path = dialog.GetPathName();
  }
  const WORD language = GetInterfaceLanguage();
  CPackageHeader header;
  std::string md5, error;
  if (!ReadTPKHeader(&error, path, header.name, header.author, header.description, header.version, header.headerVersion,
                     md5)) {
    Ask(CPackageUploadRules::HeaderError(language, error));
    return;
  }
  CPackageUpload upload;
  // Major version 4 gives false, 5 and above give true.
  const bool system5 = terminal->GetOsMajor() >= 5;
  // Whether the package is already present is judged by the list on screen, not by the terminal's
  // own records.
  if (!CPackageUploadRules::Prepare(
          path, header, system5, [this](const std::string& name) { return m_packages->FindRowByName(name) >= 0; },
          &upload, &error)) {
    Ask(CPackageUploadRules::RefusedName(language, error));
    return;
  }
  // Holds the answer to the second question alone. Refusing the first question cancels the upload;
  // refusing the second still uploads, and Plan gets false.
  bool yes = false;
  switch (upload.kind) {
    case PackageUploadKind::Critical:
      if (Ask(CPackageUploadRules::CriticalQuestion(language, upload)) != IDYES) return;
      yes = Ask(CPackageUploadRules::RebootQuestion(language, upload)) == IDYES;
      break;
    case PackageUploadKind::New:
      if (Ask(CPackageUploadRules::NewQuestion(language, upload)) != IDYES) return;
      yes = Ask(CPackageUploadRules::StartQuestion(language, upload)) == IDYES;
      // The row is added and stored only after both questions, so a cancelled upload leaves no row
      // behind.
      m_packages->InsertPackageRow(CPackageUploadRules::NewRow(upload), -1);
      StoreInPlace(*terminal);
      NotifyConfigChanged(nullptr);
      break;
    case PackageUploadKind::Update: {
      // The list said the package exists, but the details come from the terminal's records. If it
      // is not found there, nothing is uploaded.
      const CTermPackage* record = terminal->m_packages.FindByName(upload.lookupName);
      if (record == nullptr) return;
      // The question is asked only when the names differ; otherwise the second operand is not
      // evaluated.
      if (CPackageUploadRules::NamesDiffer(upload, record->m_pkg) &&
          Ask(CPackageUploadRules::NamesDifferQuestion(language, upload, record->m_pkg)) != IDYES)
        return;
      if (Ask(CPackageUploadRules::UpdateQuestion(language, upload, *record)) != IDYES) return;
      yes = Ask(CPackageUploadRules::RestartQuestion(language, upload)) == IDYES;
      break;
    }
  }
  // Turns the kind of upload and the last answer into the target folder and the command that goes
  // with the file.
  const CPackageDeployPlan plan = CPackageUploadRules::Plan(upload, yes);
  // A busy terminal refuses the operation; the list shows the result once
  // the package list was read again.
  terminal->StartPutPackage(path, upload.remoteFileName, plan.remoteFolder, plan.command);
}

void CTabPackages::OnDownloadPackage() {
  // Needs an acting terminal and a selected package. The question and the file choice both come
  // before the operation starts, so either can cancel it.
  CConfigurationTerminalLinux* terminal = ActingTerminal();
  const int row = m_packages->GetSelectedItem();
  if (terminal == nullptr || row < 0) return;
  const CPackageRow package = m_packages->ReadPackageRow(row);
  if (Ask(CPackageCheckRules::DownloadQuestion(GetInterfaceLanguage(), package)) != IDYES) return;
  const std::string filter = CTabPackagesRules::DownloadFileFilter();
  // Cuts only the name offered in the dialog, so one of 300 characters is offered as its first
  // 260. The download itself asks for the full name.
  const std::string proposed = package.fileName.substr(0, 260);
  std::string path;
  if (m_hooks.saveFile) {
    if (!m_hooks.saveFile(filter, proposed, &path)) return;
  } else {
    CMyFileDialog dialog(this, false, filter.c_str(), "tpk", proposed.c_str());
    if (dialog.DoModal() != wxID_OK) return;
    path = dialog.GetPathName();
  }
  terminal->StartDownloadPackage(package.fileName, CTabPackagesRules::DownloadPath(path));
}

void CTabPackages::OnMove(bool up) {
  if (IsEditable() == 0) return;
  const int row = m_packages->GetSelectedItem();
  // Of 4 rows, row 0 cannot go up (-1) and row 3 cannot go down (4). The test on row itself is
  // needed too: with nothing selected, down would give 0, a valid target.
  const int to = up ? row - 1 : row + 1;
  if (row < 0 || to < 0 || to >= m_packages->Cells().GetRowCount()) return;
  const CPackageRow package = m_packages->ReadPackageRow(row);
  // Deleting before inserting makes the target right in both directions: in A B C, moving B down
  // leaves A C, and inserting at 2 gives A C B.
  m_packages->DeleteItem(row);
  m_packages->InsertPackageRow(package, to);
  // Keeps the moved package selected, so pressing the button again moves it further.
  m_packages->SelectOnly(to);
  EnableControls(up ? "OnBnClickedButtonUp" : "OnBnClickedButtonDown");
}

void CTabPackages::OnCheckBoxEvent(CListCheckBoxEvent& event) {
  // Check box events of any other list are passed on untouched.
  if (event.GetId() != IDC_PACKAGES_LIST) {
    event.Skip();
    return;
  }
  // Copied out because the event is gone when the deferred call runs.
  const int row = event.GetRow();
  const int column = event.GetColumn();
  // The list's handler ends before the questions are asked.
  CallAfter([this, row, column] { ClickPackageCheck(row, column); });
}

// Handles a click after the cell has already changed, so "checked" is the new state and putBack
// writes the opposite. Start marks change the configuration only; the other actions ask first and
// then start an operation on the terminal.
void CTabPackages::ClickPackageCheck(int row, int column) {
  // The call was deferred, so the row may have disappeared in the meantime.
  if (row < 0 || row >= m_packages->Cells().GetRowCount()) return;
  const bool checked = m_packages->IsCellChecked(row, column) != 0;
  auto putBack = [&] { m_packages->SetCellCheck(row, column, checked ? 0 : 1); };
  CConfigurationTerminalLinux* terminal = ActingTerminal();
  if (terminal == nullptr) {
    putBack();
    return;
  }
  const CPackageRow package = m_packages->ReadPackageRow(row);
  const PackageCheckAction action = CPackageCheckRules::ActionFor(column, checked);
  switch (action) {
    case PackageCheckAction::None: return;
    case PackageCheckAction::StartMarks:
      // Automatic and delayed start exclude each other: ticking one clears the other, while
      // clearing one leaves the other alone.
      if (checked) m_packages->SetCellCheck(row, CPackageCheckRules::OtherStartColumn(column), 0);
      EnableControls("OnCheckBoxClicked");
      return;
    default: break;
  }
  // One question stands before all the operations below, and any answer but yes restores the box.
  if (Ask(CPackageCheckRules::Question(GetInterfaceLanguage(), action, package)) != IDYES) {
    putBack();
    return;
  }
  switch (action) {
    case PackageCheckAction::Start:
    case PackageCheckAction::Stop:
      // Start, stop and remove store the page before the operation begins; install and uninstall
      // below start directly.
      StoreInPlace(*terminal);
      terminal->StartStartPackage(package.name, action == PackageCheckAction::Start ? 1 : 0);
      break;
    case PackageCheckAction::Remove:
      StoreInPlace(*terminal);
      // Removal names the package by its file, unlike the other operations, which use the package
      // name.
      terminal->StartRemovePackage(package.fileName);
      break;
    case PackageCheckAction::Install:
    case PackageCheckAction::Uninstall:
      terminal->StartInstallPackage(package.name, action == PackageCheckAction::Install ? 1 : 0);
      break;
    default: break;
  }
}

// ---- tasks ----

int CTabPackages::SelectedTask() const { return m_tasks->GetSelectedItem(); }

int CTabPackages::SelectedTaskCount() const { return static_cast<int>(m_tasks->GetSelectedItemCount()); }

// The dialog works on its own copy, and the caller's task is written only on OK, so cancelling
// loses nothing. A hook receives the dialog already filled with the task.
bool CTabPackages::RunTaskDialog(CScheduledTask* task) {
  CScheduledTaskDlg dialog(this);
  dialog.m_task = *task;
  const int result = m_hooks.taskDialog ? m_hooks.taskDialog(dialog) : dialog.DoModal();
  if (result != IDOK) return false;
  *task = dialog.m_task;
  return true;
}

// The new task enters the list only after the dialog was confirmed, and is then selected.
void CTabPackages::OnAddTask() {
  if (IsEditable() == 0) return;
  CScheduledTask task = CScheduledTaskRules::NewTask();
  if (!RunTaskDialog(&task)) return;
  m_tasks->SelectOnly(m_tasks->InsertTask(task));
  // Set before EnableControls, so the flag already holds when the change is reported. The same
  // order is kept in the other task handlers.
  m_tasksChanged = 1;
  EnableControls("OnBnClickedButtonAddTask");
}

void CTabPackages::OnEditTask() {
  CScheduledTask task;
  const int row = SelectedTask();
  // With no task selected GetTask returns false, which ends the edit here.
  if (IsEditable() == 0 || !m_tasks->GetTask(row, &task)) return;
  if (!RunTaskDialog(&task)) return;
  m_tasks->SetTaskRow(row, task);
  m_tasksChanged = 1;
  EnableControls("OnBnClickedButtonEditTask");
}

// The copy goes through the dialog and is appended as a new row; the task it came from is not
// touched.
void CTabPackages::OnCopyTask() {
  CScheduledTask task;
  if (IsEditable() == 0 || !m_tasks->GetTask(SelectedTask(), &task)) return;
  task = CScheduledTaskRules::CopyOf(task);
  if (!RunTaskDialog(&task)) return;
  m_tasks->SelectOnly(m_tasks->InsertTask(task));
  m_tasksChanged = 1;
  EnableControls("OnBnClickedButtonCopyTask");
}

// The task is read first because the question is built from it; the row goes only after a yes.
void CTabPackages::OnRemoveTask() {
  CScheduledTask task;
  const int row = SelectedTask();
  if (IsEditable() == 0 || !m_tasks->GetTask(row, &task)) return;
  CDialogMessage question;
  question.text = CScheduledTaskRules::RemoveQuestion(task);
  question.caption = "Harbix";
  question.icon = CDialogMessage::Question;
  question.buttons = CDialogMessage::YesNo;
  if (Ask(question) != IDYES) return;
  m_tasks->DeleteItem(row);
  m_tasksChanged = 1;
  EnableControls("OnBnClickedButtonRemoveTask");
}
