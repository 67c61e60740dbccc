// Helpers shared by PivodaImager's pages and PivodaImagerLite's dialog.
#pragma once
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <mutex>
#include <stop_token>
#include <vector>

#include "imager/devicechange.h"
#include "imager/imageroperations.h"
#include "imager/windows/imagerwindows.h"

// The drive listing of one window. Listings run on a worker, never on the GUI
// thread; a burst of requests (device changes) folds into one more listing;
// the newest list reaches the GUI thread through one queued call. Stop (at
// the latest the destructor) ends the worker without waiting for a slow
// probe, and nothing is applied after it.
class CDriveListService {
 public:
  using Apply = std::function<void(const std::vector<CDriveInfo>&)>;
  CDriveListService(wxEvtHandler* owner, DriveListFunction lister, Apply apply);
  ~CDriveListService();
  CDriveListService(const CDriveListService&) = delete;
  CDriveListService& operator=(const CDriveListService&) = delete;

  // From any thread: lists the drives again soon. The request's serial
  // serves Covers.
  unsigned Request();
  // GUI thread: a listing begun after request `serial` has been applied.
  bool Covers(unsigned serial) const { return m_applied >= serial; }
  // Listings begun so far.
  unsigned Listings() const { return m_worker.Runs(); }
  void Stop();

 private:
  void List(std::stop_token stop);
  void Deliver();

  wxEvtHandler* m_owner;
  DriveListFunction m_lister;
  Apply m_apply;
  std::mutex m_mutex;
  unsigned m_requested = 0;  // serial of the newest request
  bool m_ready = false;      // a list waits for the GUI thread
  bool m_callQueued = false;
  std::vector<CDriveInfo> m_result;
  unsigned m_resultCovers = 0;
  unsigned m_applied = 0;      // GUI thread
  bool m_stopped = false;      // GUI thread
  CCoalescingWorker m_worker;  // last: built after what its job uses
};

// Refills the choice with a new drive list, keeping the selected drive.
void ApplyDriveChoice(const std::vector<CDriveInfo>& listed, wxChoice* choice, std::vector<CDriveInfo>* drives,
                      std::vector<DWORD>* itemIndexes);
// The selected drive's record and text; false when none is selected or the
// drive is no longer listed.
bool SelectedDriveOf(const wxChoice* choice, const std::vector<CDriveInfo>& drives,
                     const std::vector<DWORD>& itemIndexes, CDriveInfo* drive, wxString* text);
// Moves the gauge and the status line to what the monitor holds now.
void ShowMonitor(const COperationMonitor& monitor, wxGauge* gauge, wxStaticText* status, unsigned* shownSerial,
                 int* maxPercent);
DriveListFunction ListerOf(const ImagerWindowOptions& options);
IDiskDevices* DevicesOf(const ImagerWindowOptions& options);

// The controls of the Build master page, which PivodaImagerLite's dialog
// shares: image row, description, drive group, check boxes and the
// create/cancel row (`buttons`, where the dialog adds its Quit button).
struct BuildMasterControls {
  wxTextCtrl* imagePath = nullptr;
  wxButton* chooseImage = nullptr;
  wxStaticText* description = nullptr;
  wxChoice* drives = nullptr;
  wxCheckBox* checkAfter = nullptr;
  wxCheckBox* eject = nullptr;
  wxButton* create = nullptr;
  wxButton* cancel = nullptr;
  wxBoxSizer* buttons = nullptr;
};
BuildMasterControls AddBuildMasterControls(wxWindow* parent, wxSizer* top);
// The open-file dialog for an image; false when none was chosen.
bool AskImageFile(wxWindow* parent, wxString* path);
