// Helpers shared by PivodaImager's pages and PivodaImagerLite's dialog.
#pragma once
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include "imager/imageroperations.h"
#include "imager/windows/imagerwindows.h"

// Lists the drives and refills the choice, keeping the selected drive.
void RefreshDriveChoice(const DriveLister& lister, wxChoice* choice, std::vector<CDriveInfo>* drives,
                        std::vector<DWORD>* itemIndexes);
// The selected drive's record and text; false when none is selected or the
// drive is no longer listed.
bool SelectedDriveOf(const wxChoice* choice, const std::vector<CDriveInfo>& drives,
                     const std::vector<DWORD>& itemIndexes, CDriveInfo* drive, wxString* text);
// Moves the gauge and the status line to what the monitor holds now.
void ShowMonitor(const COperationMonitor& monitor, wxGauge* gauge, wxStaticText* status, unsigned* shownSerial,
                 int* maxPercent);
DriveLister ListerOf(const ImagerWindowOptions& options);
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
