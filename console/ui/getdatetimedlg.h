// Asks for a date and a time; the two pickers run as a clock from the
// current time. The GMT offset field and its spin stay hidden.
#pragma once

#include <wx/datetime.h>
#include <wx/timer.h>

#include "console/ui/harbixdialog.h"

class wxDatePickerCtrl;
class wxTimePickerCtrl;
class wxSpinButton;
class wxTextCtrl;

class CGetDateTimeDlg : public CHarbixDialog {
 public:
  enum : int {
    IDC_DATETIME_TIME = 1375,
    IDC_DATETIME_TIME_LABEL = 1376,
    IDC_DATETIME_DATE_LABEL = 1377,
    IDC_DATETIME_DATE = 1378,
    IDC_DATETIME_GMT_LABEL = 1379,
    IDC_DATETIME_GMT_SPIN = 1381,
    IDC_DATETIME_GMT = 1382,
    IDC_DATETIME_LOCAL = 1383,
  };

  explicit CGetDateTimeDlg(wxWindow* parent);
  ~CGetDateTimeDlg() override;

  // After OK: the date of the date picker with the time of the time picker.
  wxDateTime m_dateTime;
  int m_nGMTOffset = 1;

  // One tick of the clock (the timer calls it every second).
  void Tick();
  wxDatePickerCtrl* DatePicker() const { return m_date; }
  wxTimePickerCtrl* TimePicker() const { return m_time; }

 private:
  void OnInitDialog();
  void OnOK() override;

  wxDatePickerCtrl* m_date = nullptr;
  wxTimePickerCtrl* m_time = nullptr;
  wxTextCtrl* m_gmt = nullptr;
  wxSpinButton* m_spin = nullptr;
  wxTimer m_timer;
};
