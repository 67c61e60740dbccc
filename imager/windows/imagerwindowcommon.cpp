/*
 * Lists drives on a worker thread, hands the newest list to the GUI thread, and builds and
 * refreshes controls that several windows share. A request raises a serial and wakes the worker.
 * The worker lists the drives, stores the list under a mutex and queues a call on the owner, which
 * passes the list to the window's callback. The window can then refill its choice with
 * ApplyDriveChoice and read the selection back with SelectedDriveOf; both rely on itemIndexes
 * running parallel to the choice's items.
 */
#include "imager/windows/imagerwindowcommon.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/statbox.h>

CDriveListService::CDriveListService(wxEvtHandler* owner, DriveListFunction lister, Apply apply)
    : m_owner(owner),
      m_lister(std::move(lister)),
      m_apply(std::move(apply)),
      m_worker([this](std::stop_token stop) { List(stop); }) {}

CDriveListService::~CDriveListService() { Stop(); }

unsigned CDriveListService::Request() {
  unsigned serial = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The serial is raised before the worker is woken, so the listing started by this request
    // reads at least this number.
    serial = ++m_requested;
  }
  m_worker.Request();
  return serial;
}

void CDriveListService::Stop() {
  // Deliver reads this flag on the same thread, so a call already queued when Stop runs applies
  // nothing.
  m_stopped = true;
  m_worker.Stop();
}

void CDriveListService::List(std::stop_token stop) {
  unsigned covers = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Read before the drives are probed: if 2 is read here and request 3 arrives during the probe,
    // this list covers only 2, and Covers(3) stays false until a later listing is applied.
    covers = m_requested;
  }
  std::vector<CDriveInfo> drives;
  if (!m_lister(&drives, stop)) {
    if (stop.stop_requested()) return;  // dropped whole
    drives.clear();                     // the list cannot be had: none is offered
  }
  if (stop.stop_requested()) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_result = std::move(drives);
  m_resultCovers = covers;
  m_ready = true;
  // While a call is pending, a newer list just replaces m_result, so the GUI thread skips the
  // older one.
  if (!m_callQueued) {
    m_callQueued = true;
    m_owner->CallAfter([this] { Deliver(); });
  }
}

void CDriveListService::Deliver() {
  std::vector<CDriveInfo> drives;
  unsigned covers = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cleared under the lock that also takes the list, so a listing that finishes later queues a
    // new call.
    m_callQueued = false;
    if (!m_ready) return;
    m_ready = false;
    drives = std::move(m_result);
    covers = m_resultCovers;
  }
  if (m_stopped) return;
  // Runs outside the lock, so the callback can call Request without deadlock. m_applied follows
  // it, so Covers turns true only once the window has the list.
  m_apply(drives);
  m_applied = covers;
}

void ApplyDriveChoice(const std::vector<CDriveInfo>& listed, wxChoice* choice, std::vector<CDriveInfo>* drives,
                      std::vector<DWORD>* itemIndexes) {
  const int selected = choice->GetSelection();
  // Read before the items are cleared. The drive index is kept rather than the position, as
  // positions shift when drives come and go: with indexes 2 and 3 listed and the second item
  // selected, 3 is remembered. Without a selection it is 0.
  const DWORD remembered =
      selected >= 0 && static_cast<size_t>(selected) < itemIndexes->size() ? (*itemIndexes)[selected] : 0;
  *drives = listed;
  choice->Clear();
  itemIndexes->clear();
  for (const CDriveInfo& drive : *drives) {
    choice->Append(wxString::FromUTF8(FormatDriveListText(drive)));
    itemIndexes->push_back(drive.driveIndex);
  }
  const int position = SelectAfterRefresh(*drives, remembered);
  if (position >= 0) choice->SetSelection(position);
}

bool SelectedDriveOf(const wxChoice* choice, const std::vector<CDriveInfo>& drives,
                     const std::vector<DWORD>& itemIndexes, CDriveInfo* drive, wxString* text) {
  const int selected = choice->GetSelection();
  // GetSelection gives -1 when nothing is selected, so the sign is tested before the cast to
  // size_t.
  if (selected < 0 || static_cast<size_t>(selected) >= itemIndexes.size()) return false;
  const CDriveInfo* found = FindDriveByIndex(drives, itemIndexes[selected]);
  if (!found) return false;
  *drive = *found;
  if (text) *text = choice->GetString(selected);
  return true;
}

void ShowMonitor(const COperationMonitor& monitor, wxGauge* gauge, wxStaticText* status, unsigned* shownSerial,
                 int* maxPercent) {
  const int percent = monitor.percent.load();
  if (gauge->GetValue() != percent) gauge->SetValue(percent);
  // Keeps the peak: after 40, a reading of 10 moves the gauge back but leaves 40 here.
  if (percent > *maxPercent) *maxPercent = percent;
  // Taken before the text: if the status changes in between, the newer text is shown under the
  // older serial and the next call sets the label again.
  const unsigned serial = monitor.StatusSerial();
  if (serial != *shownSerial) {
    *shownSerial = serial;
    status->SetLabel(wxString::FromUTF8(monitor.Status()));
  }
}

DriveListFunction ListerOf(const ImagerWindowOptions& options) {
  if (options.lister) return options.lister;
  return
      [](std::vector<CDriveInfo>* drives, std::stop_token stop) { return ImagerDrives().GetUSBDevices(drives, stop); };
}

IDiskDevices* DevicesOf(const ImagerWindowOptions& options) {
  return options.devices ? options.devices : &ImagerDrives();
}

namespace {

class CMessageBoxPrompter : public IImagerPrompter {
 public:
  bool Ask(wxWindow* parent, const std::string& text, const std::string& caption) override {
    // Any answer other than Yes counts as No.
    return wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption),
                        wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, parent) == wxYES;
  }
  void Show(wxWindow* parent, const ImagerMessage& message) override {
    long icon = message.icon == MessageIcon::Error     ? wxICON_ERROR
                : message.icon == MessageIcon::Warning ? wxICON_WARNING
                                                       : wxICON_INFORMATION;
    wxMessageBox(wxString::FromUTF8(message.text), wxString::FromUTF8(message.caption), wxOK | icon, parent);
  }
};

}  // namespace

IImagerPrompter& DefaultPrompter() {
  static CMessageBoxPrompter prompter;
  return prompter;
}

BuildMasterControls AddBuildMasterControls(wxWindow* parent, wxSizer* top) {
  BuildMasterControls c;
  auto* imageRow = new wxBoxSizer(wxHORIZONTAL);
  c.imagePath = new wxTextCtrl(parent, IDC_IMAGE_PATH, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
  c.chooseImage = new wxButton(parent, IDC_CHOOSE_IMAGE, "ISO image...");
  imageRow->Add(c.imagePath, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  imageRow->Add(c.chooseImage, 0);
  top->Add(imageRow, 0, wxEXPAND | wxALL, 5);
  c.description = new wxStaticText(parent, IDC_DESCRIPTION, "<<image infos");
  top->Add(c.description, 0, wxEXPAND | wxALL, 5);
  auto* group = new wxStaticBoxSizer(wxVERTICAL, parent, "&Device");
  // The choice is a child of the static box, as wxWidgets advises for controls inside a
  // wxStaticBoxSizer.
  c.drives = new wxChoice(group->GetStaticBox(), IDC_DRIVES);
  group->Add(c.drives, 0, wxEXPAND | wxALL, 5);
  top->Add(group, 0, wxEXPAND | wxALL, 5);
  c.checkAfter = new wxCheckBox(parent, IDC_CHECK_AFTER, "C&heck after creation");
  c.eject = new wxCheckBox(parent, IDC_EJECT, "E&ject after creation");
  top->Add(c.checkAfter, 0, wxALL, 5);
  top->Add(c.eject, 0, wxALL, 5);
  c.buttons = new wxBoxSizer(wxHORIZONTAL);
  c.create = new wxButton(parent, IDC_CREATE, "&Create boot device");
  c.cancel = new wxButton(parent, IDC_CANCEL_CREATE, "&Cancel creation");
  c.buttons->Add(c.create, 0, wxRIGHT, 5);
  c.buttons->Add(c.cancel, 0, wxRIGHT, 5);
  top->Add(c.buttons, 0, wxEXPAND | wxALL, 5);
  return c;
}

bool AskImageFile(wxWindow* parent, wxString* path) {
  wxFileDialog dialog(parent, "", "", "", "ISO images (*.iso;*.img)|*.iso;*.img|All files (*.*)|*.*", wxFD_OPEN);
  // On cancel, *path keeps its earlier value.
  if (dialog.ShowModal() != wxID_OK) return false;
  *path = dialog.GetPath();
  return true;
}
