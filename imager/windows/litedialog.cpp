/*
 * Implements a dialog that writes an image to a chosen drive on a worker thread and shows the
 * progress. Drive listings reach ApplyDrives, which refills the choice that OnCreateBootDevice
 * later reads to find the selected drive. Worker and window share m_monitor: the worker's
 * operation reports through it, the timer displays it, and cancelling sets its flag. The result
 * comes back through CallAfter, so controls are touched on the window's own thread. The caller
 * runs Init after construction and shows the dialog only when it returned true.
 */
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "commonlib/base/strformat.h"
#include "imager/imagerapp.h"
#include "imager/imagerlog.h"
#include "imager/windows/imagerwindowcommon.h"
#include "imager/windows/imagerwindows.h"

CPivodaImagerLiteDlg::CPivodaImagerLiteDlg(wxWindow* parent, const ImagerWindowOptions& options)
    : wxDialog(parent, wxID_ANY,
               wxString::FromUTF8(StrFormat("%s [version %s]", kImagerLiteProgramName, kImagerVersion)),
               wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxMINIMIZE_BOX),
      m_options(options),
      m_logic(DevicesOf(options)),
      m_timer(this) {
  // The methods below use the prompter without a null check, so an empty option is filled in here.
  if (!m_options.prompter) m_options.prompter = &DefaultPrompter();
  m_listing = std::make_unique<CDriveListService>(
      this, ListerOf(m_options), [this](const std::vector<CDriveInfo>& drives) { ApplyDrives(drives); });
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
  // The image gzip flag, shown (disabled) only for a manual check.
  m_srcGzip = new wxCheckBox(this, IDC_SRC_GZIP, "Src GZip");
  m_srcGzip->Disable();
  // The index counts the items AddBuildMasterControls has put in the sizer, so the checkbox
  // becomes the third item. Reordering the controls there moves its place.
  top->Insert(2, m_srcGzip, 0, wxALL, 5);
  m_quit = new wxButton(this, wxID_OK, "&Quit");
  controls.buttons->AddStretchSpacer();
  controls.buttons->Add(m_quit, 0);
  m_gauge = new wxGauge(this, IDC_PROGRESS, 100);
  m_status = new wxStaticText(this, IDC_STATUS, "", wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
  top->Add(m_gauge, 0, wxEXPAND | wxALL, 5);
  top->Add(m_status, 0, wxEXPAND | wxALL, 5);
  SetSizer(top);
  SetMinSize(wxSize(520, -1));
  Fit();

  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnCreateBootDevice(); }, IDC_CREATE);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancelCreation(); }, IDC_CANCEL_CREATE);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnChooseImage(); }, IDC_CHOOSE_IMAGE);
  // Quit and the cancel id share one guard. The handlers do not skip the event, so wxDialog's own
  // closing for these ids does not run and cannot bypass the check for a running write.
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnCloseGuard(); }, wxID_OK);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnCloseGuard(); }, wxID_CANCEL);
  // A close that can be vetoed is refused while a write runs. One that cannot goes on, and the
  // destructor then cancels and joins the worker. A modal dialog only ends its loop here, as its
  // owner deletes it; Destroy deletes the object and so needs one created on the heap.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (Running() && event.CanVeto()) {
      event.Veto();
      OnCloseGuard();
      return;
    }
    if (IsModal())
      EndModal(wxID_CANCEL);
    else
      Destroy();
  });
  Bind(
      wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateControls(); }, IDC_DRIVES);
  Bind(wxEVT_TIMER, &CPivodaImagerLiteDlg::OnTimer, this);
  // Failing to start the monitor is only logged: the drives are still listed on request, but not
  // again by themselves when a device changes.
  if (m_options.watchDevices) {
    std::string error;
    if (m_deviceMonitor.Start(&error))
      m_deviceMonitor.Subscribe([this](const UeventMessage& message) {
        // A disk asks for a new listing on whatever action, other devices only when they come or
        // go. For example, "change" on a disk counts, "change" on a partition does not.
        if (message.devType == "disk" || message.action == "add" || message.action == "remove") m_listing->Request();
      });
    else
      ImagerLog(&g_LogMain, IMAGER_LOG_WARN, "No device change notifications: %s", error.c_str());
  }
  m_timer.Start(100);
}

CPivodaImagerLiteDlg::~CPivodaImagerLiteDlg() {
  // The device monitor stops first because its callback uses m_listing. The cancel flag is set
  // before the join, which would otherwise last until the write ended by itself. Pending events go
  // last: after the join the worker can queue no further callback that holds this pointer.
  m_deviceMonitor.Stop();
  // A listing that still runs is dropped, a slow probe not waited for.
  m_listing->Stop();
  m_timer.Stop();
  m_monitor.cancel = true;
  if (m_worker.joinable()) m_worker.join();
  DeletePendingEvents();
}

// Returns false when the logic cannot start from the program folder; the reason has then already
// been shown. With an image present the path controls are hidden, otherwise the user has to pick
// one through OnChooseImage before Create is enabled.
bool CPivodaImagerLiteDlg::Init() {
  m_srcGzip->Hide();
  ImagerMessage fatal;
  if (!m_logic.Init(m_options.programFolder, &fatal)) {
    m_options.prompter->Show(this, fatal);
    return false;
  }
  if (m_logic.HasImage()) {
    m_imagePath->Hide();
    m_chooseImage->Hide();
    m_srcGzip->SetValue(m_logic.ImageGzip());
    m_description->SetLabel(wxString::FromUTF8(m_logic.Description()));
  } else {
    m_description->Hide();
  }
  m_monitor.SetStatus(m_logic.ImagePath());
  m_checkAfter->Hide();
  RefreshDrives();
  UpdateControls();
  Layout();
  return true;
}

void CPivodaImagerLiteDlg::RefreshDrives() { m_listing->Request(); }

unsigned CPivodaImagerLiteDlg::RequestDriveListing() { return m_listing->Request(); }

bool CPivodaImagerLiteDlg::DriveListCovers(unsigned serial) const { return m_listing->Covers(serial); }

// The choice, the drive list and the item indexes are passed together because OnCreateBootDevice
// needs all three to turn a selected item into a drive. The selection may differ afterwards, so
// the buttons are set again.
void CPivodaImagerLiteDlg::ApplyDrives(const std::vector<CDriveInfo>& drives) {
  ApplyDriveChoice(drives, m_drives, &m_driveList, &m_itemIndexes);
  UpdateControls();
}

// Derives the state of the controls afresh from the running state, the selection and the image, so
// it has to be called after a change to one of them. Create and Cancel swap visibility, which is
// why the layout is redone.
void CPivodaImagerLiteDlg::UpdateControls() {
  const bool idle = !Running();
  // With nothing selected GetSelection gives wxNOT_FOUND, which is -1; item 0 is a valid choice.
  const bool selected = m_drives->GetSelection() >= 0;
  m_drives->Enable(idle);
  m_create->Enable(idle && selected && m_logic.HasImage());
  m_checkAfter->Enable(idle && selected);
  m_eject->Enable(idle && selected);
  m_create->Show(idle);
  m_cancel->Show(!idle);
  m_quit->Enable(idle);
  Layout();
}

void CPivodaImagerLiteDlg::OnTimer(wxTimerEvent&) {
  ShowMonitor(m_monitor, m_gauge, m_status, &m_shownSerial, &m_maxPercent);
}

void CPivodaImagerLiteDlg::OnCreateBootDevice() {
  CDriveInfo drive;
  wxString driveText;
  if (Running() || !SelectedDriveOf(m_drives, m_driveList, m_itemIndexes, &drive, &driveText)) return;
  ImagerMessage message;
  if (!m_logic.CheckImageFitsDrive(drive, &message)) {
    m_options.prompter->Show(this, message);
    return;
  }
  const std::string text = driveText.utf8_string();
  if (!m_options.prompter->Ask(this, m_logic.ConfirmationText(text), kCaptionQuestion)) return;
  // Read here because the worker must not touch controls. The thread gets its own copies of the
  // drive, the text and this flag.
  const bool eject = m_eject->GetValue();
  // A finished thread stays joinable until joined, and assigning over a joinable std::thread
  // terminates the program.
  if (m_worker.joinable()) m_worker.join();
  // Begin comes before the thread starts, so the worker's End cannot overtake it.
  m_monitor.Begin();
  m_maxPercent = 0;
  UpdateControls();
  m_worker = std::thread([this, drive, text, eject] {
    OperationResult result = m_logic.Run(drive, text, eject, &m_monitor);
    m_monitor.End();
    // The result is captured by copy, since the worker's local is gone when the window runs this.
    // The count is raised last, after the messages were shown and the controls reset.
    CallAfter([this, result] {
      for (const ImagerMessage& shown : result.messages) m_options.prompter->Show(this, shown);
      m_gauge->SetValue(0);
      m_status->SetLabel("");
      RefreshDrives();
      UpdateControls();
      ++m_completed;
    });
  });
  UpdateControls();
}

// Only sets the flag. The worker ends in its own time and still delivers its result through the
// callback queued in OnCreateBootDevice.
void CPivodaImagerLiteDlg::OnCancelCreation() {
  if (m_options.prompter->Ask(this, "Are you sure you want to cancel disk creation ?", kCaptionQuestion))
    m_monitor.cancel = true;
}

void CPivodaImagerLiteDlg::OnChooseImage() {
  wxString path;
  // Leaving the file dialog without a choice keeps the earlier image and path.
  if (!AskImageFile(this, &path)) return;
  ImagerMessage message;
  if (m_logic.ChooseImage(path.utf8_string(), &message)) {
    m_imagePath->SetValue(path);
  } else {
    m_imagePath->SetValue("");
    m_options.prompter->Show(this, message);
  }
  UpdateControls();
}

void CPivodaImagerLiteDlg::OnCloseGuard() {
  if (Running()) {
    m_options.prompter->Show(this,
                             ImagerMessage{"Process still running", kImagerLiteProgramName, MessageIcon::Information});
    return;
  }
  if (IsModal())
    EndModal(wxID_CANCEL);
  else
    Destroy();
}
