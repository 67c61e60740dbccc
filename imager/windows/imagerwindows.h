// The imagers' windows: PivodaImager's property sheet with the pages Build
// master, Duplicate, Export and About, and PivodaImagerLite's dialog. The
// windows only start operations, show what the workers report and react to
// their ends; what an operation does lives in imager/imageroperations.h.
// Workers never touch a window: progress is read from the page's monitor by
// a 100 ms timer, and an operation's end comes back through CallAfter. The
// drives are listed on a worker of each window too (CDriveListService), so a
// slow disk or a burst of device changes never holds the GUI thread.
#pragma once
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/propdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include "imager/devicechange.h"
#include "imager/imageroperations.h"

// Commands between the pages, relayed by the sheet.
enum : int {
  ID_BUILD_BUSY = 1020,
  ID_BUILD_IDLE = 1021,
  ID_DUPLICATE_BUSY = 1022,
  ID_DUPLICATE_IDLE = 1023,
  ID_EXPORT_BUSY = 1027,
  ID_EXPORT_IDLE = 1028,
  WM_IMAGER_DEVICECHANGE = 1274,
};

// Control ids of the pages.
enum : int {
  IDC_DEVICE_GROUP = 1000,
  IDC_DRIVES = 1001,
  IDC_CREATE = 1002,
  IDC_PROGRESS = 1003,
  IDC_CANCEL_CREATE = 1004,
  IDC_STATUS = 1005,
  IDC_DESCRIPTION = 1006,
  IDC_EJECT = 1007,
  IDC_CHECK_AFTER = 1008,
  IDC_ABOUT_TITLE = 1009,
  IDC_ABOUT_MAKER = 1010,
  IDC_ABOUT_ICON = 1011,
  IDC_DUPLICATE = 1012,
  IDC_CANCEL_DUPLICATE = 1013,
  IDC_DUP_CHECK_AFTER = 1014,
  IDC_DUP_EJECT = 1015,
  IDC_DUP_TO_LABEL = 1016,
  IDC_DESTINATIONS = 1017,
  IDC_REFRESH = 1018,
  IDC_CHOOSE_DIR = 1019,
  IDC_EXP_CHECK_AFTER = 1024,
  IDC_EXPORT = 1025,
  IDC_CANCEL_EXPORT = 1026,
  IDC_EXPORT_DIR = 1029,
  IDC_LITE_PATH = 1031,
  IDC_NO_GZIP = 1032,
  IDC_SRC_GZIP = 1033,
  IDC_CHECK_ONLY = 1034,
  IDC_ABOUT_BUILD = 1035,
  IDC_IMAGE_PATH = 1036,
  IDC_CHOOSE_IMAGE = 1037,
};

// Questions and messages of the windows; tests answer them without a box.
class IImagerPrompter {
 public:
  virtual ~IImagerPrompter() = default;
  // A Yes/No question with No as default; true for Yes.
  virtual bool Ask(wxWindow* parent, const std::string& text, const std::string& caption) = 0;
  virtual void Show(wxWindow* parent, const ImagerMessage& message) = 0;
};
IImagerPrompter& DefaultPrompter();

// Lists the drives a window offers, on the window's listing worker; false
// when the list cannot be had or `stop` was requested (the list is dropped).
using DriveListFunction = std::function<bool(std::vector<CDriveInfo>*, std::stop_token)>;

class CDriveListService;

struct ImagerWindowOptions {
  std::string module;               // the program carrying the image (empty: this one)
  std::string programFolder;        // where PivodaImagerLite or the exported image lies
  DriveListFunction lister;         // empty: the machine's USB drives
  IDiskDevices* devices = nullptr;  // empty: the machine's USB drives
  IImagerPrompter* prompter = nullptr;
  bool watchDevices = true;
};

class CPSPivodaImager;

// What the three operation pages share.
class COperationPage : public wxPanel {
 public:
  COperationPage(wxWindow* parent, CPSPivodaImager* sheet, const ImagerWindowOptions& options);
  ~COperationPage() override;
  bool Running() const { return m_monitor.Running(); }
  COperationMonitor& Monitor() { return m_monitor; }
  // Operations whose end the GUI thread has handled.
  unsigned Completed() const { return m_completed; }
  int MaxPercentShown() const { return m_maxPercent; }
  wxChoice* Drives() const { return m_drives; }
  wxString StatusText() const { return m_status->GetLabel(); }
  // Asks the sheet for a new listing; it comes back through ApplyDrives.
  void RefreshDrives();
  // A new drive list, on the GUI thread.
  virtual void ApplyDrives(const std::vector<CDriveInfo>& drives);
  virtual void UpdateControls() = 0;
  void OnPeerBusy();
  void OnPeerIdle();
  // A relayed device change: arrival or removal of a volume, or changed nodes.
  void OnImagerDeviceChange();

 protected:
  // The drive record of the selected item; false when none is selected.
  bool SelectedDrive(CDriveInfo* drive, wxString* text) const;
  void AddProgressRow(wxSizer* sizer);
  void PostToSheet(int command);
  // Shows the result's messages, then returns the page to idle.
  void FinishOperation(const OperationResult& result);
  void JoinWorkers();
  void OnTimer(wxTimerEvent& event);

  CPSPivodaImager* m_sheet;
  ImagerWindowOptions m_options;
  COperationMonitor m_monitor;
  std::vector<CDriveInfo> m_driveList;
  std::vector<DWORD> m_itemIndexes;
  wxChoice* m_drives = nullptr;
  wxGauge* m_gauge = nullptr;
  wxStaticText* m_status = nullptr;
  wxTimer m_timer;
  unsigned m_shownSerial = 0;
  int m_shownPercent = -1;
  int m_maxPercent = 0;
  unsigned m_completed = 0;
  bool m_peerBusy = false;
  std::vector<std::thread> m_workers;
};

class CPPBuildMaster : public COperationPage {
 public:
  CPPBuildMaster(wxWindow* parent, CPSPivodaImager* sheet, const ImagerWindowOptions& options);
  void UpdateControls() override;
  void OnCreateBootDevice();
  void OnCancelCreation();
  void OnChooseImage();
  CBuildMasterLogic& Logic() { return m_logic; }
  wxCheckBox* Eject() const { return m_eject; }

 private:
  CBuildMasterLogic m_logic;
  wxTextCtrl* m_imagePath;
  wxButton* m_chooseImage;
  wxStaticText* m_description;
  wxCheckBox* m_checkAfter;
  wxCheckBox* m_eject;
  wxButton* m_create;
  wxButton* m_cancel;
};

class CPPDuplicate : public COperationPage {
 public:
  CPPDuplicate(wxWindow* parent, CPSPivodaImager* sheet, const ImagerWindowOptions& options);
  void UpdateControls() override;
  void ApplyDrives(const std::vector<CDriveInfo>& drives) override;
  void FillDestinations();
  void OnDuplicateDevice();
  void OnCancelOperation();
  CDuplicateLogic& Logic() { return m_logic; }
  wxCheckListBox* Destinations() const { return m_destinations; }
  // Messages of the destinations that ended, in order of their ends.
  const std::vector<OperationResult>& Results() const { return m_results; }

 private:
  void OnDestinationEnd(const OperationResult& result);
  CDuplicateLogic m_logic;
  std::vector<DWORD> m_destinationIndexes;
  std::vector<OperationResult> m_results;
  wxCheckBox* m_checkAfter;
  wxCheckBox* m_eject;
  wxButton* m_duplicate;
  wxButton* m_cancel;
  wxCheckListBox* m_destinations;
};

class CPPExportGzip : public COperationPage {
 public:
  CPPExportGzip(wxWindow* parent, CPSPivodaImager* sheet, const ImagerWindowOptions& options);
  void UpdateControls() override;
  void OnExportDevice();
  void OnCancelOperation();
  void OnCheckOnly();
  void SetExportDir(const wxString& folder);
  wxCheckBox* NoGzip() const { return m_noGzip; }
  wxCheckBox* CheckOnly() const { return m_checkOnly; }

 private:
  void OnChooseExportDir();
  wxCheckBox* m_checkAfter;
  wxCheckBox* m_checkOnly;
  wxCheckBox* m_noGzip;
  wxButton* m_export;
  wxButton* m_cancel;
  wxTextCtrl* m_exportDir;
  wxStaticText* m_litePath;
  std::string m_liteProgram;  // empty when missing
};

class CPPAbout : public wxPanel {
 public:
  explicit CPPAbout(wxWindow* parent);
};

class CPSPivodaImager : public wxPropertySheetDialog {
 public:
  CPSPivodaImager(wxWindow* parent, const ImagerWindowOptions& options);
  ~CPSPivodaImager() override;
  static std::string Title();
  CPPBuildMaster* BuildMaster() const { return m_build; }
  CPPDuplicate* Duplicate() const { return m_duplicate; }
  CPPExportGzip* Export() const { return m_export; }
  CPPAbout* About() const { return m_about; }
  bool AnyRunning() const;
  void UpdateQuit();
  IImagerPrompter& Prompter() const { return *m_options.prompter; }
  // Lists the drives of the three pages again soon (from any thread); the
  // serial serves DriveListCovers.
  unsigned RequestDriveListing();
  // A listing begun after request `serial` has reached the pages.
  bool DriveListCovers(unsigned serial) const;
  unsigned DriveListings() const;

 private:
  void OnPageCommand(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  ImagerWindowOptions m_options;
  std::unique_ptr<CDriveListService> m_listing;
  CPPBuildMaster* m_build = nullptr;
  CPPDuplicate* m_duplicate = nullptr;
  CPPExportGzip* m_export = nullptr;
  CPPAbout* m_about = nullptr;
  CDeviceChangeMonitor m_deviceMonitor;
  int m_subscription = 0;
};

class CPivodaImagerLiteDlg : public wxDialog {
 public:
  CPivodaImagerLiteDlg(wxWindow* parent, const ImagerWindowOptions& options);
  ~CPivodaImagerLiteDlg() override;
  // The image beside the program and its manifest; false (after the
  // message) when the manifest is missing: the program ends.
  bool Init();
  // Asks for a new listing; it comes back on the GUI thread.
  void RefreshDrives();
  unsigned RequestDriveListing();
  bool DriveListCovers(unsigned serial) const;
  void UpdateControls();
  void OnCreateBootDevice();
  void OnCancelCreation();
  void OnChooseImage();
  bool Running() const { return m_monitor.Running(); }
  unsigned Completed() const { return m_completed; }
  int MaxPercentShown() const { return m_maxPercent; }
  wxChoice* Drives() const { return m_drives; }
  CLiteLogic& Logic() { return m_logic; }

 private:
  void OnTimer(wxTimerEvent& event);
  void OnCloseGuard();
  void ApplyDrives(const std::vector<CDriveInfo>& drives);
  ImagerWindowOptions m_options;
  std::unique_ptr<CDriveListService> m_listing;
  CLiteLogic m_logic;
  COperationMonitor m_monitor;
  std::vector<CDriveInfo> m_driveList;
  std::vector<DWORD> m_itemIndexes;
  wxTextCtrl* m_imagePath;
  wxButton* m_chooseImage;
  wxStaticText* m_description;
  wxChoice* m_drives;
  wxCheckBox* m_checkAfter;
  wxCheckBox* m_eject;
  wxCheckBox* m_srcGzip;
  wxButton* m_create;
  wxButton* m_cancel;
  wxButton* m_quit;
  wxGauge* m_gauge;
  wxStaticText* m_status;
  wxTimer m_timer;
  unsigned m_shownSerial = 0;
  int m_maxPercent = 0;
  unsigned m_completed = 0;
  std::thread m_worker;
  CDeviceChangeMonitor m_deviceMonitor;
};
