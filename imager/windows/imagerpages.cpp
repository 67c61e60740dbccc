/*
 * Builds the imager's tabbed dialog and runs its operations from three pages. A start handler
 * reads the controls, asks for confirmation, begins the page's monitor and launches worker
 * threads; a timer shows the monitor's progress meanwhile. Workers leave the controls alone: they
 * send their result to the GUI thread with CallAfter and post busy or idle commands to the sheet,
 * which locks or frees the other two pages. One drive listing, owned by the sheet, serves the
 * three pages.
 */
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/utils.h>

#include <cstdio>

#include "commonlib/base/strformat.h"
#include "imager/imagerapp.h"
#include "imager/imagerlog.h"
#include "imager/windows/imagerwindowcommon.h"
#include "imager/windows/imagerwindows.h"

namespace {

// Posted commands between pages and sheet: queued, never sent, safe from any thread.
void QueueCommand(wxEvtHandler* target, int command) { wxQueueEvent(target, new wxCommandEvent(wxEVT_MENU, command)); }

}  // namespace

// ---------------------------------------------------------------------------
// COperationPage

COperationPage::COperationPage(wxWindow* parent, CPSPivodaImager* sheet, const ImagerWindowOptions& options)
    : wxPanel(parent, wxID_ANY), m_sheet(sheet), m_options(options), m_timer(this) {
  Bind(wxEVT_TIMER, &COperationPage::OnTimer, this);
  // Runs for the life of the page, not just during an operation, so a status set while idle is
  // shown too.
  m_timer.Start(100);
}

COperationPage::~COperationPage() {
  m_timer.Stop();
  m_monitor.cancel = true;
  JoinWorkers();
}

// A std::thread destroyed while joinable ends the process, so the workers are joined before the
// vector is cleared. The start handlers also call this: the previous run's workers have already
// ended their operation by then, but may still be returning.
void COperationPage::JoinWorkers() {
  for (std::thread& worker : m_workers)
    if (worker.joinable()) worker.join();
  m_workers.clear();
}

// The operation pages call this while they are built, because FinishOperation uses m_gauge and
// m_status without a test.
void COperationPage::AddProgressRow(wxSizer* sizer) {
  m_gauge = new wxGauge(this, IDC_PROGRESS, 100);
  m_status = new wxStaticText(this, IDC_STATUS, "", wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
  sizer->Add(m_gauge, 0, wxEXPAND | wxALL, 5);
  sizer->Add(m_status, 0, wxEXPAND | wxALL, 5);
}

// Only asks for a listing; the result arrives later, through ApplyDrives.
void COperationPage::RefreshDrives() { m_sheet->RequestDriveListing(); }

void COperationPage::ApplyDrives(const std::vector<CDriveInfo>& drives) {
  ApplyDriveChoice(drives, m_drives, &m_driveList, &m_itemIndexes);
  // Enables controls by this page's own state alone, which would undo the lock of a running peer;
  // hence the step that follows.
  UpdateControls();
  // A page locked by a running peer stays locked.
  if (m_peerBusy) OnPeerBusy();
}

bool COperationPage::SelectedDrive(CDriveInfo* drive, wxString* text) const {
  return SelectedDriveOf(m_drives, m_driveList, m_itemIndexes, drive, text);
}

void COperationPage::OnTimer(wxTimerEvent&) {
  ShowMonitor(m_monitor, m_gauge, m_status, &m_shownSerial, &m_maxPercent);
}

void COperationPage::PostToSheet(int command) { QueueCommand(m_sheet, command); }

void COperationPage::OnPeerBusy() {
  m_peerBusy = true;
  for (wxWindow* child : GetChildren()) child->Disable();
}

// Enables all children first, then lets UpdateControls switch off those the page's own state rules
// out, such as the start button when no drive is selected.
void COperationPage::OnPeerIdle() {
  m_peerBusy = false;
  for (wxWindow* child : GetChildren()) child->Enable();
  UpdateControls();
}

void COperationPage::OnImagerDeviceChange() { RefreshDrives(); }

// Runs on the GUI thread, once per result. A duplication delivers one result per destination;
// while others still run, the drive list and the controls are left as they are, and the refresh
// waits until the monitor is idle.
void COperationPage::FinishOperation(const OperationResult& result) {
  for (const ImagerMessage& message : result.messages) m_sheet->Prompter().Show(this, message);
  m_gauge->SetValue(0);
  m_status->SetLabel("");
  if (!Running()) {
    RefreshDrives();
    UpdateControls();
  }
  m_sheet->UpdateQuit();
  // Counts results, not operations: a duplication onto three drives adds three.
  ++m_completed;
}

// ---------------------------------------------------------------------------
// CPPBuildMaster

CPPBuildMaster::CPPBuildMaster(wxWindow* parent, CPSPivodaImager* sheet, const ImagerWindowOptions& options)
    : COperationPage(parent, sheet, options), m_logic(DevicesOf(options)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  BuildMasterControls controls = AddBuildMasterControls(this, top);
  m_imagePath = controls.imagePath;
  m_chooseImage = controls.chooseImage;
  m_description = controls.description;
  m_drives = controls.drives;
  m_checkAfter = controls.checkAfter;
  m_eject = controls.eject;
  m_create = controls.create;
  m_cancel = controls.cancel;
  AddProgressRow(top);
  SetSizer(top);

  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnCreateBootDevice(); }, IDC_CREATE);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancelCreation(); }, IDC_CANCEL_CREATE);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnChooseImage(); }, IDC_CHOOSE_IMAGE);
  Bind(
      wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateControls(); }, IDC_DRIVES);
  // Shift-click copies the path of the log, Ctrl-click opens the log itself; with both keys held,
  // Shift wins.
  m_description->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
    const std::string path = g_LogMain.FilePath();
    if (event.ShiftDown()) {
      if (wxTheClipboard->Open()) {
        // The clipboard takes ownership of the data object, so it is not deleted here.
        wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(path)));
        wxTheClipboard->Close();
      }
      m_sheet->Prompter().Show(this,
                               ImagerMessage{StrFormat("'%s' log path has been copied to clipboard", path.c_str()),
                                             kCaptionInformation, MessageIcon::Information});
    } else if (event.ControlDown() && !path.empty()) {
      wxLaunchDefaultApplication(wxString::FromUTF8(path));
    }
  });

  // An embedded image replaces the file chooser by its description. Without one the chooser stays,
  // and CanCreate keeps the start button off until a file has been accepted.
  m_logic.Init(options.module);
  if (m_logic.HasImage()) {
    m_imagePath->Hide();
    m_chooseImage->Hide();
    m_description->SetLabel(wxString::FromUTF8(m_logic.Description()));
    // Shown by the timer until Begin empties the status.
    m_monitor.SetStatus(m_logic.ImagePath());
  } else {
    m_description->Hide();
  }
  m_checkAfter->Hide();
  RefreshDrives();
  UpdateControls();
}

// Must run after each change of the running state, the drive choice or the image. The create and
// cancel buttons take turns, one shown at a time, so the page is laid out again.
void CPPBuildMaster::UpdateControls() {
  const bool idle = !Running();
  const bool selected = m_drives->GetSelection() >= 0;
  m_drives->Enable(idle);
  m_create->Enable(m_logic.CanCreate(idle, selected));
  m_checkAfter->Enable(idle && selected);
  m_eject->Enable(idle && selected);
  m_create->Show(idle);
  m_cancel->Show(!idle);
  Layout();
  m_sheet->UpdateQuit();
}

void CPPBuildMaster::OnCreateBootDevice() {
  CDriveInfo drive;
  wxString driveText;
  if (Running() || !SelectedDrive(&drive, &driveText)) return;
  // The text, the drive and the eject choice are copied before the worker starts, because controls
  // may be read on the GUI thread only.
  const std::string text = driveText.utf8_string();
  if (!m_sheet->Prompter().Ask(this, m_logic.ConfirmationText(text), kCaptionQuestion)) return;
  const bool eject = m_eject->GetValue();
  JoinWorkers();
  // Begins before the thread exists, so the page counts as running at once and a second click is
  // turned away by the test at the top.
  m_monitor.Begin();
  m_maxPercent = 0;
  UpdateControls();
  m_workers.emplace_back([this, drive, text, eject] {
    // Busy and idle are both posted by this one thread, so the sheet receives them in that order.
    PostToSheet(ID_BUILD_BUSY);
    OperationResult result = m_logic.Run(drive, text, eject, &m_monitor);
    // Must come before the result is sent: FinishOperation tests Running and would otherwise skip
    // the drive refresh and leave the cancel button showing.
    m_monitor.End();
    CallAfter([this, result] { FinishOperation(result); });
    PostToSheet(ID_BUILD_IDLE);
  });
  UpdateControls();
}

// Merely raises a flag. The page stays in its running state until the worker has returned from Run
// and ended the monitor.
void CPPBuildMaster::OnCancelCreation() {
  if (m_sheet->Prompter().Ask(this, "Are you sure you want to cancel disk creation ?", kCaptionQuestion))
    m_monitor.cancel = true;
}

// Closing the file box without a choice changes nothing; a refused file empties the field and
// shows the reason.
void CPPBuildMaster::OnChooseImage() {
  wxString path;
  if (!AskImageFile(this, &path)) return;
  ImagerMessage message;
  if (m_logic.ChooseImage(path.utf8_string(), &message)) {
    m_imagePath->SetValue(path);
  } else {
    m_imagePath->SetValue("");
    m_sheet->Prompter().Show(this, message);
  }
  UpdateControls();
}

// ---------------------------------------------------------------------------
// CPPDuplicate

CPPDuplicate::CPPDuplicate(wxWindow* parent, CPSPivodaImager* sheet, const ImagerWindowOptions& options)
    : COperationPage(parent, sheet, options), m_logic(DevicesOf(options)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "&Source Device");
  m_drives = new wxChoice(group->GetStaticBox(), IDC_DRIVES);
  group->Add(m_drives, 0, wxEXPAND | wxALL, 5);
  top->Add(group, 0, wxEXPAND | wxALL, 5);
  top->Add(new wxStaticText(this, IDC_DUP_TO_LABEL, "Duplicate to"), 0, wxLEFT | wxTOP, 5);
  m_destinations = new wxCheckListBox(this, IDC_DESTINATIONS, wxDefaultPosition, wxSize(-1, 90));
  top->Add(m_destinations, 0, wxEXPAND | wxALL, 5);
  m_checkAfter = new wxCheckBox(this, IDC_DUP_CHECK_AFTER, "C&heck after duplication");
  m_eject = new wxCheckBox(this, IDC_DUP_EJECT, "E&ject after duplication");
  top->Add(m_checkAfter, 0, wxALL, 5);
  top->Add(m_eject, 0, wxALL, 5);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  m_duplicate = new wxButton(this, IDC_DUPLICATE, "&Duplicate device");
  m_cancel = new wxButton(this, IDC_CANCEL_DUPLICATE, "&Cancel duplication");
  buttons->Add(m_duplicate, 0, wxRIGHT, 5);
  buttons->Add(m_cancel, 0);
  top->Add(buttons, 0, wxALL, 5);
  AddProgressRow(top);
  SetSizer(top);

  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnDuplicateDevice(); }, IDC_DUPLICATE);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancelOperation(); }, IDC_CANCEL_DUPLICATE);
  Bind(
      wxEVT_CHOICE,
      [this](wxCommandEvent&) {
        // The source is not offered as a destination, so another source means another list.
        FillDestinations();
        UpdateControls();
      },
      IDC_DRIVES);
  Bind(
      wxEVT_CHECKLISTBOX, [this](wxCommandEvent&) { UpdateControls(); }, IDC_DESTINATIONS);

  m_checkAfter->Hide();
  RefreshDrives();
  UpdateControls();
}

// Differs from the base version in the destination list, which has to be rebuilt from the new
// m_driveList before UpdateControls counts the ticks.
void CPPDuplicate::ApplyDrives(const std::vector<CDriveInfo>& drives) {
  ApplyDriveChoice(drives, m_drives, &m_driveList, &m_itemIndexes);
  FillDestinations();
  UpdateControls();
  if (m_peerBusy) OnPeerBusy();
}

// Rebuilds the destination rows and carries the ticks over by drive index, since row numbers shift
// when the source changes or a drive comes or goes. For example, with drives 1, 2 and 3 and source
// 1, the rows are 2 and 3; if 3 is ticked and the source becomes 2, the rows are 1 and 3, and 3 is
// ticked again.
void CPPDuplicate::FillDestinations() {
  const int selected = m_drives->GetSelection();
  const DWORD source = selected >= 0 ? m_itemIndexes[selected] : 0xFFFF;
  std::set<DWORD> ticked;
  // Read before Clear, which drops the ticks. m_destinationIndexes runs parallel to the rows, so
  // both are emptied and filled together.
  for (size_t i = 0; i < m_destinationIndexes.size(); ++i)
    if (m_destinations->IsChecked(static_cast<unsigned>(i))) ticked.insert(m_destinationIndexes[i]);
  m_destinations->Clear();
  m_destinationIndexes.clear();
  for (const CDriveInfo& drive : CDuplicateLogic::DestinationsFor(m_driveList, source)) {
    const int item = m_destinations->Append(wxString::FromUTF8(FormatDriveListText(drive)));
    m_destinationIndexes.push_back(drive.driveIndex);
    if (ticked.count(drive.driveIndex)) m_destinations->Check(static_cast<unsigned>(item));
  }
}

void CPPDuplicate::UpdateControls() {
  const bool idle = !Running();
  const bool selected = m_drives->GetSelection() >= 0;
  wxArrayInt checked;
  const size_t ticked = m_destinations->GetCheckedItems(checked);
  m_drives->Enable(idle);
  m_destinations->Enable(idle);
  m_duplicate->Enable(CDuplicateLogic::CanDuplicate(idle, selected, ticked));
  m_checkAfter->Enable(idle && selected);
  m_eject->Enable(idle && selected);
  m_duplicate->Show(idle);
  m_cancel->Show(!idle);
  Layout();
  m_sheet->UpdateQuit();
}

void CPPDuplicate::OnDuplicateDevice() {
  CDriveInfo source;
  wxString sourceText;
  if (Running() || !SelectedDrive(&source, &sourceText)) return;
  std::vector<CDriveInfo> destinations;
  // A ticked drive that is no longer in m_driveList is left out; if none remains, nothing is
  // started.
  for (size_t i = 0; i < m_destinationIndexes.size(); ++i)
    if (m_destinations->IsChecked(static_cast<unsigned>(i)))
      if (const CDriveInfo* drive = FindDriveByIndex(m_driveList, m_destinationIndexes[i]))
        destinations.push_back(*drive);
  if (destinations.empty()) return;
  if (!m_sheet->Prompter().Ask(this, CDuplicateLogic::ConfirmationText(sourceText.utf8_string(), destinations),
                               kCaptionQuestion))
    return;
  JoinWorkers();
  m_results.clear();
  // Posted here once for the whole group, ahead of the workers, so it reaches the sheet before
  // their idle command.
  PostToSheet(ID_DUPLICATE_BUSY);
  m_maxPercent = 0;
  // Creates the records of all destinations before the first worker starts; the workers then find
  // theirs by index.
  m_logic.Begin(source, destinations, &m_monitor);
  UpdateControls();
  const bool eject = m_eject->GetValue();
  for (size_t i = 0; i < m_logic.Count(); ++i) {
    m_workers.emplace_back([this, i, eject] {
      OperationResult result = m_logic.RunDestination(i, eject);
      // AllDone turns true when the slowest destination is marked done. A worker that sees this
      // ends the operation for the whole page; one that comes later finds the monitor idle and
      // passes by.
      if (m_logic.AllDone() && m_monitor.Running()) {
        m_monitor.End();
        PostToSheet(ID_DUPLICATE_IDLE);
      }
      CallAfter([this, result] { OnDestinationEnd(result); });
    });
  }
  UpdateControls();
}

// Called through CallAfter on the GUI thread, so m_results needs no lock although several workers
// deliver to it.
void CPPDuplicate::OnDestinationEnd(const OperationResult& result) {
  m_results.push_back(result);
  FinishOperation(result);
}

// Destinations have cancel flags of their own, so the request goes through the logic and not
// straight to the monitor.
void CPPDuplicate::OnCancelOperation() {
  if (m_sheet->Prompter().Ask(this, "Are you sure you want to cancel disk duplication ?", kCaptionQuestion))
    m_logic.CancelAll();
}

// ---------------------------------------------------------------------------
// CPPExportGzip

CPPExportGzip::CPPExportGzip(wxWindow* parent, CPSPivodaImager* sheet, const ImagerWindowOptions& options)
    : COperationPage(parent, sheet, options) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "&Source Device");
  m_drives = new wxChoice(group->GetStaticBox(), IDC_DRIVES);
  group->Add(m_drives, 0, wxEXPAND | wxALL, 5);
  top->Add(group, 0, wxEXPAND | wxALL, 5);
  top->Add(new wxStaticText(this, wxID_ANY, "&Destination directory"), 0, wxLEFT | wxTOP, 5);
  auto* dirRow = new wxBoxSizer(wxHORIZONTAL);
  m_exportDir = new wxTextCtrl(this, IDC_EXPORT_DIR, wxString::FromUTF8(g_strExportDir), wxDefaultPosition,
                               wxDefaultSize, wxTE_READONLY);
  dirRow->Add(m_exportDir, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  dirRow->Add(new wxButton(this, IDC_CHOOSE_DIR, "...", wxDefaultPosition, wxSize(40, -1)), 0);
  top->Add(dirRow, 0, wxEXPAND | wxALL, 5);
  top->Add(new wxStaticText(this, wxID_ANY, "PivodaImagerLite path:"), 0, wxLEFT | wxTOP, 5);
  bool liteExists = false;
  const std::string liteText = LiteProgramText(options.programFolder, &liteExists);
  // The text is either the program's path or the reason it is missing. The label shows both kinds,
  // but only a real path may enter the request, so m_liteProgram stays empty otherwise.
  if (liteExists) m_liteProgram = liteText;
  m_litePath = new wxStaticText(this, IDC_LITE_PATH, wxString::FromUTF8(liteText));
  top->Add(m_litePath, 0, wxEXPAND | wxALL, 5);
  m_checkAfter = new wxCheckBox(this, IDC_EXP_CHECK_AFTER, "C&heck after export");
  m_checkOnly = new wxCheckBox(this, IDC_CHECK_ONLY, "Check only");
  m_noGzip = new wxCheckBox(this, IDC_NO_GZIP, "Dest No GZip");
  m_noGzip->SetValue(true);
  top->Add(m_checkAfter, 0, wxALL, 5);
  top->Add(m_checkOnly, 0, wxALL, 5);
  top->Add(m_noGzip, 0, wxALL, 5);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  m_export = new wxButton(this, IDC_EXPORT, "&Export device");
  m_cancel = new wxButton(this, IDC_CANCEL_EXPORT, "&Cancel export");
  buttons->Add(m_export, 0, wxRIGHT, 5);
  buttons->Add(m_cancel, 0);
  top->Add(buttons, 0, wxALL, 5);
  AddProgressRow(top);
  SetSizer(top);

  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnExportDevice(); }, IDC_EXPORT);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancelOperation(); }, IDC_CANCEL_EXPORT);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnChooseExportDir(); }, IDC_CHOOSE_DIR);
  Bind(
      wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnCheckOnly(); }, IDC_CHECK_ONLY);
  Bind(
      wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateControls(); }, IDC_DRIVES);

  m_checkAfter->Hide();
  // This box and the next appear when the folder button is clicked with Ctrl and Shift held. Their
  // values count while hidden too, so an export is uncompressed unless the user brings up the box
  // and clears it.
  m_checkOnly->Hide();
  m_noGzip->Hide();
  RefreshDrives();
  UpdateControls();
}

void CPPExportGzip::UpdateControls() {
  const bool idle = !Running();
  const bool selected = m_drives->GetSelection() >= 0;
  m_drives->Enable(idle);
  m_export->Enable(CanExport(idle, selected, m_exportDir->GetValue().utf8_string(), m_checkOnly->GetValue()));
  m_checkAfter->Enable(idle && selected);
  m_export->Show(idle);
  m_cancel->Show(!idle);
  Layout();
  m_sheet->UpdateQuit();
}

// The folder box is read-only for the user and sends no change to a handler here, so the start
// button has to be judged again after the new value is set.
void CPPExportGzip::SetExportDir(const wxString& folder) {
  m_exportDir->SetValue(folder);
  UpdateControls();
}

// Changes the wording of both buttons, and also the start button's state, since CanExport takes
// the check-only choice into account.
void CPPExportGzip::OnCheckOnly() {
  const bool check = m_checkOnly->GetValue();
  m_export->SetLabel(check ? "&Check device" : "&Export device");
  m_cancel->SetLabel(check ? "&Cancel check" : "&Cancel export");
  UpdateControls();
}

void CPPExportGzip::OnChooseExportDir() {
  // With both keys held the click reveals the two hidden boxes and opens no folder dialog.
  if (wxGetKeyState(WXK_CONTROL) && wxGetKeyState(WXK_SHIFT)) {
    m_noGzip->Show();
    m_checkOnly->Show();
    Layout();
    return;
  }
  wxDirDialog dialog(this, "", m_exportDir->GetValue());
  if (dialog.ShowModal() == wxID_OK) SetExportDir(dialog.GetPath());
}

void CPPExportGzip::OnExportDevice() {
  ExportRequest request;
  wxString sourceText;
  if (Running() || !SelectedDrive(&request.source, &sourceText)) return;
  request.sourceText = sourceText.utf8_string();
  request.folder = m_exportDir->GetValue().utf8_string();
  request.noGzip = m_noGzip->GetValue();
  request.checkOnly = m_checkOnly->GetValue();
  request.liteProgram = m_liteProgram;
  // An idle page and a selected source are established above, so this judges just the folder and
  // the check-only choice.
  if (!CanExport(true, true, request.folder, request.checkOnly)) return;
  if (!m_sheet->Prompter().Ask(this, ExportConfirmationText(request), kCaptionQuestion)) return;
  JoinWorkers();
  // Queued before the thread starts, so it comes ahead of the idle command that the worker posts
  // last.
  PostToSheet(ID_EXPORT_BUSY);
  m_monitor.Begin();
  m_maxPercent = 0;
  UpdateControls();
  IDiskDevices* devices = DevicesOf(m_options);
  // The request is captured by value, because the local one is gone once this handler returns.
  m_workers.emplace_back([this, request, devices] {
    OperationResult result = RunExport(request, &m_monitor, devices);
    m_monitor.End();
    CallAfter([this, result] { FinishOperation(result); });
    PostToSheet(ID_EXPORT_IDLE);
  });
  UpdateControls();
}

void CPPExportGzip::OnCancelOperation() {
  // The export shares its cancel question with the duplication.
  if (m_sheet->Prompter().Ask(this, "Are you sure you want to cancel disk duplication ?", kCaptionQuestion))
    m_monitor.cancel = true;
}

// ---------------------------------------------------------------------------
// CPPAbout

CPPAbout::CPPAbout(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, IDC_ABOUT_TITLE,
                            wxString::FromUTF8(StrFormat("%s Version %s", kImagerProgramName, kImagerVersion))),
           0, wxALL, 10);
  top->Add(new wxStaticText(this, IDC_ABOUT_MAKER, "Pivoda USB imager by Trevalo (64 bits Edition)"), 0, wxALL, 10);
  top->Add(
      new wxStaticText(this, IDC_ABOUT_BUILD,
                       wxString::FromUTF8(StrFormat("Build: %s %s\nMax copy size: %llu bytes", ImagerBuildDate(),
                                                    ImagerBuildTime(), static_cast<unsigned long long>(MaxCopySize)))),
      0, wxALL, 10);
  SetSizer(top);
}

// ---------------------------------------------------------------------------
// CPSPivodaImager

std::string CPSPivodaImager::Title() { return StrFormat("%s [version %s]", kImagerProgramName, kImagerVersion); }

CPSPivodaImager::CPSPivodaImager(wxWindow* parent, const ImagerWindowOptions& options) : m_options(options) {
  // Filled in before the pages receive their copy of the options; OnClose relies on it too and
  // uses the pointer without a test.
  if (!m_options.prompter) m_options.prompter = &DefaultPrompter();
  // One listing serves the three pages; the pages are there before any list
  // comes back (it is applied on this thread, from the event loop).
  m_listing =
      std::make_unique<CDriveListService>(this, ListerOf(m_options), [this](const std::vector<CDriveInfo>& drives) {
        for (COperationPage* page : {static_cast<COperationPage*>(m_build), static_cast<COperationPage*>(m_duplicate),
                                     static_cast<COperationPage*>(m_export)})
          if (page) page->ApplyDrives(drives);
      });
  Create(parent, wxID_ANY, wxString::FromUTF8(Title()), wxDefaultPosition, wxDefaultSize,
         wxDEFAULT_DIALOG_STYLE | wxMINIMIZE_BOX | wxRESIZE_BORDER);
  CreateButtons(wxOK);
  if (wxWindow* quit = FindWindow(wxID_OK)) quit->SetLabel("&Quit");
  // Keeps Escape from closing the dialog; the empty handler for the cancel id below swallows that
  // command as well.
  SetEscapeId(wxID_NONE);
  wxBookCtrlBase* book = GetBookCtrl();
  // The page constructors call back into the sheet: RefreshDrives needs m_listing and
  // UpdateControls ends in UpdateQuit. The listing service therefore has to exist before the first
  // page is built.
  m_build = new CPPBuildMaster(book, this, m_options);
  m_duplicate = new CPPDuplicate(book, this, m_options);
  m_export = new CPPExportGzip(book, this, m_options);
  m_about = new CPPAbout(book);
  book->AddPage(m_build, "Build master", true);
  book->AddPage(m_duplicate, "Duplication keys");
  book->AddPage(m_export, "Export key");
  book->AddPage(m_about, "About");
  LayoutDialog();
  SetMinSize(wxSize(560, 520));
  SetSize(wxSize(560, 520));
  // Each page laid itself out while it had no size yet; at the book's size
  // now, so that the toolkit, when the sheet first shows, does not place
  // controls squeezed to nothing.
  for (size_t i = 0; i < book->GetPageCount(); ++i) {
    book->GetPage(i)->SetSize(book->GetClientSize());
    book->GetPage(i)->Layout();
  }

  for (int id : {ID_BUILD_BUSY, ID_BUILD_IDLE, ID_DUPLICATE_BUSY, ID_DUPLICATE_IDLE, ID_EXPORT_BUSY, ID_EXPORT_IDLE})
    Bind(wxEVT_MENU, &CPSPivodaImager::OnPageCommand, this, id);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, wxID_OK);
  Bind(
      wxEVT_BUTTON, [](wxCommandEvent&) {}, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, &CPSPivodaImager::OnClose, this);
  if (m_options.watchDevices) {
    std::string error;
    // A monitor that does not start is logged and the dialog carries on; the drive list is then
    // renewed only on the requests made elsewhere, such as after an operation.
    if (m_deviceMonitor.Start(&error)) {
      // Straight to the listing worker: a burst of changes costs the GUI
      // thread nothing and folds into one more listing.
      m_subscription = m_deviceMonitor.Subscribe([this](const UeventMessage& message) {
        // Whole disks count with any action, other devices only when they are added or removed. A
        // "change" of a partition, for instance, asks for nothing.
        if (message.devType == "disk" || message.action == "add" || message.action == "remove") m_listing->Request();
      });
    } else {
      ImagerLog(&g_LogMain, IMAGER_LOG_WARN, "No device change notifications: %s", error.c_str());
    }
  }
  // Covers a drive plugged in after the pages made their own requests but before the subscription
  // stood.
  m_listing->Request();
  UpdateQuit();
}

CPSPivodaImager::~CPSPivodaImager() {
  // Stopped ahead of the listing because its subscriber calls m_listing->Request.
  m_deviceMonitor.Stop();
  // A listing that still runs is dropped, a slow probe not waited for.
  m_listing->Stop();
  // Events still queued for this sheet go with it.
  DeletePendingEvents();
}

unsigned CPSPivodaImager::RequestDriveListing() { return m_listing->Request(); }

bool CPSPivodaImager::DriveListCovers(unsigned serial) const { return m_listing->Covers(serial); }

unsigned CPSPivodaImager::DriveListings() const { return m_listing->Listings(); }

bool CPSPivodaImager::AnyRunning() const {
  // Pages that are not built yet run nothing.
  return (m_build && m_build->Running()) || (m_duplicate && m_duplicate->Running()) ||
         (m_export && m_export->Running());
}

void CPSPivodaImager::UpdateQuit() {
  // Called from the pages and from OnPageCommand, so the button follows the monitors' state; it is
  // off while one of the three operations runs.
  if (wxWindow* quit = FindWindow(wxID_OK)) quit->Enable(!AnyRunning());
}

void CPSPivodaImager::OnPageCommand(wxCommandEvent& event) {
  const int id = event.GetId();
  const bool busy = id == ID_BUILD_BUSY || id == ID_DUPLICATE_BUSY || id == ID_EXPORT_BUSY;
  // Relies on the command ids rising in the order build, duplicate, export, with idle above busy
  // in each pair. ID_DUPLICATE_BUSY, for example, lies above ID_BUILD_IDLE but not above
  // ID_DUPLICATE_IDLE, so the duplicate page is the sender and the other two are locked.
  COperationPage* from = id <= ID_BUILD_IDLE       ? static_cast<COperationPage*>(m_build)
                         : id <= ID_DUPLICATE_IDLE ? static_cast<COperationPage*>(m_duplicate)
                                                   : static_cast<COperationPage*>(m_export);
  for (COperationPage* page : {static_cast<COperationPage*>(m_build), static_cast<COperationPage*>(m_duplicate),
                               static_cast<COperationPage*>(m_export)}) {
    if (page == from) continue;
    if (busy)
      page->OnPeerBusy();
    else
      page->OnPeerIdle();
  }
  UpdateQuit();
}

void CPSPivodaImager::OnClose(wxCloseEvent& event) {
  if (AnyRunning()) {
    m_options.prompter->Show(
        this, ImagerMessage{"A build process is still running", kImagerProgramName, MessageIcon::Information});
    // A close that may be refused is refused while an operation runs; a forced one goes on to the
    // exit steps below.
    if (event.CanVeto()) {
      event.Veto();
      return;
    }
  }
  // The written-out image goes at each exit.
  if (!m_build->Logic().WrittenOutImage().empty()) std::remove(m_build->Logic().WrittenOutImage().c_str());
  // A modal sheet returns to its ShowModal caller, who still owns it; a modeless one has to delete
  // itself.
  if (IsModal())
    EndModal(wxID_OK);
  else
    Destroy();
}
