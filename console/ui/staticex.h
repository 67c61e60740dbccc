// Small controls of the dialogs and tabs: CStaticEx (a text with its own
// font and colours, blinking, automatic size and an optional link that opens
// with a click), CEditEx (an edit field with the same colours and blinking),
// CHyperlink (a link label: Shift opens with the alternative program, Ctrl
// copies the target), CStaticColor (a colour swatch) and CStaticIcon (a
// 16 by 16 icon).
//
// What the links open goes through the control shell, which tests replace:
// they never start a browser.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/font.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <string>

struct ControlShell {
  // Opens a target (document, folder, address) with the desktop; false and
  // a reason when it cannot.
  std::function<bool(const std::string& target, const std::string& parameters, std::string* error)> open;
  // Starts a program with its parameters.
  std::function<bool(const std::string& program, const std::string& parameters, std::string* error)> start;
  std::function<void(const std::string& text)> setClipboard;
  std::function<void(wxWindow* owner, const std::string& text, const std::string& caption)> messageBox;
};
// The desktop's shell (xdg open, the terminal for the tail program, the
// clipboard, message boxes).
ControlShell DefaultControlShell();
void SetControlShell(ControlShell shell);
const ControlShell& GetControlShell();

using ColorRef = std::uint32_t;  // 0x00BBGGRR
wxColour ColourFromRef(ColorRef color);
ColorRef RefFromColour(const wxColour& colour);

// The font and blinking machinery that CStaticEx and CEditEx share.
class CBlinkColours {
 public:
  explicit CBlinkColours(wxWindow& window);
  virtual ~CBlinkColours() = default;
  ColorRef SetTextColor(ColorRef color) { return Swap(m_text, color); }
  ColorRef SetBkColor(ColorRef color) { return Swap(m_back, color); }
  ColorRef SetBlinkTextColor(ColorRef color) { return Swap(m_blinkText, color); }
  ColorRef SetBlinkBkColor(ColorRef color) { return Swap(m_blinkBack, color); }
  ColorRef SetBoxColor(ColorRef color) { return Swap(m_box, color); }
  ColorRef GetTextColor() const { return m_text; }
  ColorRef GetBkColor() const { return m_back; }
  ColorRef GetBlinkTextColor() const { return m_blinkText; }
  ColorRef GetBlinkBkColor() const { return m_blinkBack; }
  int SetBold(bool on);
  void SetItalic(bool on);
  void SetUnderline(bool on);
  // 0 when the machine has no such face (the control keeps its font).
  int SetFontName(const std::string& name);
  int SetFontHeight(int height);
  int SetBlinkText(bool on);
  int SetBlinkBackground(bool on);
  bool BlinkPhase() const { return m_phase; }
  // The colours the control shows now.
  virtual ColorRef CurrentTextColor() const;
  ColorRef CurrentBkColor() const;
  const wxFont& ControlFont() const { return m_ctlFont; }
  // One tick of the blink timer (500 ms).
  void OnBlinkTick();

 protected:
  virtual void Apply();
  ColorRef Swap(ColorRef& field, ColorRef value);
  void StartOrStopBlink(bool wasOn);
  wxWindow& m_window;
  wxFont m_ctlFont;
  ColorRef m_text, m_back, m_blinkText, m_hover, m_blinkBack, m_box;
  bool m_blinkTextOn = false;
  bool m_blinkBackOn = false;
  bool m_phase = false;
  wxTimer m_blinkTimer;
};

class CStaticEx : public wxControl, public CBlinkColours {
 public:
  CStaticEx(wxWindow* parent, wxWindowID id, const std::string& text, const wxPoint& pos = wxDefaultPosition,
            const wxSize& size = wxDefaultSize);
  void SetText(const std::string& text);
  std::string GetText() const { return GetLabel().utf8_string(); }
  void SetTextString(const std::string& text) { SetText(text); }
  // The text formatted whole, however long.
  void SetTextFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // An empty text, drawn dark red when one is set again.
  void ClearText();
  void SetLink(const std::string& target);
  const std::string& GetLink() const { return m_link; }
  void EnableHover(bool noOpen);
  void SetAutoSize(bool on);
  ColorRef SetHoverColor(ColorRef color) { return Swap(m_hover, color); }
  bool IsHovering() const { return m_hovering; }
  bool HasHandCursor() const;
  ColorRef CurrentTextColor() const override;

 protected:
  wxSize DoGetBestSize() const override;

 private:
  void Apply() override;
  void OnPaint(wxPaintEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void FitToText();
  std::string m_link;
  bool m_noOpen = false;
  bool m_hoverOn = false;
  bool m_hovering = false;
  bool m_autoSize = false;
};

class CEditEx : public wxTextCtrl, public CBlinkColours {
 public:
  CEditEx(wxWindow* parent, wxWindowID id, const std::string& text = std::string(),
          const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);
  // The text with its line ends as the toolkit's text controls take them
  // ("\n"): a CR LF or lone CR (texts of Windows terminals, files written
  // with CR LF) would show as a glyph.
  void SetText(const std::string& text);
  // Moves the control within its parent's client area (modes 0, 1, 3, 4, 5).
  void AlignInParent(int mode, const wxPoint& offset);

 private:
  void Apply() override;
};

class CHyperlink : public wxControl {
 public:
  CHyperlink(wxWindow* parent, wxWindowID id, const std::string& text, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize);
  void SetTarget(const std::string& target, const char* parameters = nullptr);
  void SetUnderline(bool on);
  ColorRef SetTextColor(ColorRef color);
  void SetAltProgram(const std::string& program) { m_altProgram = program; }
  void SetClickMode(int mode) { m_clickMode = mode; }
  // Opens the target as a click with these keys held would.
  void Open(bool shift, bool ctrl);
  // A text in double quotes unless empty or already quoted.
  static std::string Quote(const std::string& text);

 protected:
  wxSize DoGetBestSize() const override;

 private:
  void OnPaint(wxPaintEvent& event);
  int m_clickMode = 1;
  std::string m_altProgram = "tail.exe";
  std::string m_target;
  std::string m_parameters;
  bool m_underline = false;
  ColorRef m_color = 0x00FF0000;  // blue
};

class CStaticColor : public wxControl {
 public:
  CStaticColor(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);
  void SetColor(ColorRef color);
  ColorRef GetColor() const { return m_color; }
  int GetRed() const { return m_color & 0xFF; }
  int GetGreen() const { return (m_color >> 8) & 0xFF; }
  int GetBlue() const { return (m_color >> 16) & 0xFF; }
  int IsColorUnset() const { return m_color == 0xFFFFFFFFu; }
  // The colour the swatch is painted with now.
  wxColour ShownColour() const;

 private:
  ColorRef m_color = 0xFFFFFFFFu;
};

class CStaticIcon : public wxControl {
 public:
  CStaticIcon(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition);
  void SetIcon(const wxBitmap& icon);
  const wxBitmap& GetIcon() const { return m_icon; }

 private:
  wxBitmap m_icon;
};
