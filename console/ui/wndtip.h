// A small always-on-top note of one or more lines, placed at a spot of the
// screen (position modes 1 to 9) or just above an anchor window, optionally
// hiding itself after a delay.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <memory>
#include <string>
#include <vector>

#include "console/ui/rules/tiplayout.h"

class CWndTip {
 public:
  CWndTip();
  ~CWndTip();
  CWndTip(const CWndTip&) = delete;
  CWndTip& operator=(const CWndTip&) = delete;

  bool Create(wxWindow* anchor);
  void SetText(const std::string& text);
  void SetMargins(int x, int y);
  void SetPosition(int x, int y);
  void SetPositionMode(int mode);
  void SetAlignment(int alignment);
  void SetNoBorder(bool on) { m_noBorder = on; }
  void CopyFrom(const CWndTip& other);
  // Shows (without taking the focus) or hides; a delay in milliseconds hides
  // it again, a second Show restarting the delay.
  void Show(bool show, int delayMs = 0);

  wxWindow* GetWindow() const { return m_window; }
  const std::vector<TipLine>& Lines() const { return m_lines; }
  bool IsShown() const;

 private:
  void Measure();
  void Position();
  void Paint();
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  wxFrame* m_window = nullptr;
  wxWindow* m_anchor = nullptr;
  wxTimer m_hideTimer;
  wxColour m_back;
  wxColour m_textColour;
  wxFont m_font;
  bool m_noBorder = false;
  int m_marginX = 0, m_marginY = 0;
  int m_x = 0, m_y = 0;
  int m_lineSpacing = 2;
  int m_mode = 0;
  int m_alignment = 0;
  std::string m_text = "This is window tip sample";
  std::vector<TipLine> m_lines;
};
