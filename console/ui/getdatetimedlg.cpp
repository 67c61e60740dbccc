/*
 * Runs two pickers as a clock until the user accepts a moment. OnInitDialog starts a one-second
 * timer, and Tick reads both pickers, advances the combined time and writes it back to both. The
 * pickers are the clock's only state, so a value the user sets simply becomes the point from which
 * it runs on. OnOK stops the timer and joins the date of one picker with the time of the other in
 * m_dateTime.
 */
#include "console/ui/getdatetimedlg.h"

#include <wx/datectrl.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>

#include "console/ui/rules/textentryrules.h"

CGetDateTimeDlg::CGetDateTimeDlg(wxWindow* parent)
    : CHarbixDialog(parent, Label(921)), m_dateTime(static_cast<time_t>(0)), m_timer(this) {
  // Midnight of 1 January 1970 in local time; time_t 0 would be that moment in UTC and could show
  // another hour or day. A cancelled dialog leaves this value.
  m_dateTime = wxDateTime(1, wxDateTime::Jan, 1970, 0, 0, 0);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, IDC_DATETIME_LOCAL, wxString()), 0, wxLEFT | wxRIGHT | wxTOP, 10);
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->Add(new wxStaticText(this, IDC_DATETIME_TIME_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL);
  m_time = new wxTimePickerCtrl(this, IDC_DATETIME_TIME);
  grid->Add(m_time, 0);
  grid->Add(new wxStaticText(this, IDC_DATETIME_DATE_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL);
  m_date = new wxDatePickerCtrl(this, IDC_DATETIME_DATE);
  grid->Add(m_date, 0);
  // The three GMT controls are created but not put into a sizer. They must exist all the same,
  // because OnInitDialog writes the offset into m_gmt.
  auto* gmtLabel = new wxStaticText(this, IDC_DATETIME_GMT_LABEL, wxString());
  m_gmt = new wxTextCtrl(this, IDC_DATETIME_GMT);
  m_spin = new wxSpinButton(this, IDC_DATETIME_GMT_SPIN);
  gmtLabel->Hide();
  m_gmt->Hide();
  m_spin->Hide();
  top->Add(grid, 0, wxALL, 10);
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
  SetSizerAndFit(top);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
  // The spin proposes +1 upwards and -1 downwards; the offset moves the
  // other way.
  auto spin = [this](int delta) {
    m_nGMTOffset = CDateTimeRules::SpinOffset(m_nGMTOffset, delta);
    m_gmt->ChangeValue(wxString::Format("%d", m_nGMTOffset));
  };
  Bind(wxEVT_SPIN_UP, [spin](wxSpinEvent&) { spin(1); });
  Bind(wxEVT_SPIN_DOWN, [spin](wxSpinEvent&) { spin(-1); });
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
}

CGetDateTimeDlg::~CGetDateTimeDlg() { m_timer.Stop(); }

void CGetDateTimeDlg::OnInitDialog() {
  SetTitle(wxString::FromUTF8(Label(921)));
  SetItemLabels({{IDC_DATETIME_LOCAL, 922, 0},
                 {IDC_DATETIME_TIME_LABEL, 923, 0},
                 {IDC_DATETIME_DATE_LABEL, 924, 0},
                 {IDC_DATETIME_GMT_LABEL, 925, 0}});
  m_gmt->ChangeValue(wxString::Format("%d", m_nGMTOffset));
  Layout();
  Fit();
  // Started at initialisation and not in the constructor, so the clock does not run before the
  // dialog is opened.
  m_timer.Start(1000);
}

void CGetDateTimeDlg::Tick() {
  wxDateTime date = m_date->GetValue();
  wxDateTime time = m_time->GetValue();
  // Without two valid values there is nothing to advance, so this tick is skipped and the next one
  // tries again.
  if (!date.IsValid() || !time.IsValid()) return;
  std::tm d{};
  // std::tm counts years from 1900, so 2024 becomes 124 here and 2024 again below; months start at
  // 0 in both types and need no shift.
  d.tm_year = date.GetYear() - 1900;
  d.tm_mon = date.GetMonth();
  d.tm_mday = date.GetDay();
  std::tm t{};
  t.tm_hour = time.GetHour();
  t.tm_min = time.GetMinute();
  t.tm_sec = time.GetSecond();
  std::tm next = CDateTimeRules::Tick(d, t);
  wxDateTime value(static_cast<wxDateTime::wxDateTime_t>(next.tm_mday), static_cast<wxDateTime::Month>(next.tm_mon),
                   next.tm_year + 1900, static_cast<wxDateTime::wxDateTime_t>(next.tm_hour),
                   static_cast<wxDateTime::wxDateTime_t>(next.tm_min),
                   static_cast<wxDateTime::wxDateTime_t>(next.tm_sec));
  // Both pickers get the same full value, so a step past midnight reaches the date as well as the
  // time.
  m_date->SetValue(value);
  m_time->SetValue(value);
}

void CGetDateTimeDlg::OnOK() {
  // Stops the clock at the accepted moment; a dialog hidden after OK would otherwise go on
  // ticking.
  m_timer.Stop();
  wxDateTime date = m_date->GetValue();
  wxDateTime time = m_time->GetValue();
  // Built from local parts; m_nGMTOffset is not applied to it.
  m_dateTime =
      wxDateTime(date.GetDay(), date.GetMonth(), date.GetYear(), time.GetHour(), time.GetMinute(), time.GetSecond());
  EndDialog(IDOK);
}
