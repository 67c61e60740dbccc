/*
 * Draws and drives the small dialog controls, and sends what their links do through one
 * replaceable set of functions. The text and edit controls mix in CBlinkColours, whose setters
 * change a field and then call the virtual Apply, which is where each control brings its look up
 * to date. A single timer per control flips a phase, and the Current colour methods pick the
 * normal or the blink colour from it at that moment. Clicks on links end in the shared
 * ControlShell, whose failures come back as a text for a message box.
 */
#include "console/ui/staticex.h"

#include <wx/clipbrd.h>
#include <wx/dcbuffer.h>
#include <wx/fontenum.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/textbuf.h>
#include <wx/utils.h>

#include <cstdarg>
#include <utility>

#include "commonlib/base/strformat.h"

namespace {

constexpr int kBlinkTimerId = 1;

// One shell for the whole program, built with the desktop defaults on first use. SetControlShell
// replaces it in place, so a reference from GetControlShell sees the new functions.
ControlShell& Shell() {
  static ControlShell shell = DefaultControlShell();
  return shell;
}

ColorRef SystemRef(wxSystemColour index) { return RefFromColour(wxSystemSettings::GetColour(index)); }

// Strips one pair of surrounding quotes. The size test keeps a lone quote character from counting
// as both the opening and the closing one.
std::string Unquote(const std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

ControlShell DefaultControlShell() {
  ControlShell shell;
  shell.open = [](const std::string& target, const std::string&, std::string* error) {
    std::string bare = Unquote(target);
    // An address with a scheme, or a mailto: one, goes to the browser; anything else, such as
    // /tmp/a.txt, is opened as a document with its associated program. The quotes had to go first,
    // or the mailto: test at position 0 would fail.
    bool ok = bare.find("://") != std::string::npos || bare.rfind("mailto:", 0) == 0
                  ? wxLaunchDefaultBrowser(wxString::FromUTF8(bare))
                  : wxLaunchDefaultApplication(wxString::FromUTF8(bare));
    if (!ok && error) *error = "No program is associated with it";
    return ok;
  };
  shell.start = [](const std::string& program, const std::string& parameters, std::string* error) {
    // The tail program runs in a terminal window.
    std::vector<wxString> args;
    if (program == "tail.exe") {
      // The arguments go to the program as a vector with no shell to parse them, so the quotes are
      // removed and a path with spaces still arrives as one argument.
      args = {"x-terminal-emulator", "-e", "tail", "-f", wxString::FromUTF8(Unquote(parameters))};
    } else {
      args = {wxString::FromUTF8(program), wxString::FromUTF8(Unquote(parameters))};
    }
    std::vector<const wchar_t*> argv;
    // The pointers refer to the strings in args, so args must be complete before this loop and
    // must live until wxExecute returns. The list ends with a null pointer, as wxExecute requires.
    for (const wxString& a : args) argv.push_back(a.wc_str());
    argv.push_back(nullptr);
    long pid = wxExecute(argv.data(), wxEXEC_ASYNC);
    if (pid <= 0 && error) *error = "The program could not be started";
    return pid > 0;
  };
  shell.setClipboard = [](const std::string& text) {
    if (wxTheClipboard->Open()) {
      // The clipboard takes ownership of the data object, so it is not deleted here.
      wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
      wxTheClipboard->Close();
    }
  };
  shell.messageBox = [](wxWindow* owner, const std::string& text, const std::string& caption) {
    wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK | wxICON_INFORMATION, owner);
  };
  return shell;
}

void SetControlShell(ControlShell shell) { Shell() = std::move(shell); }
const ControlShell& GetControlShell() { return Shell(); }

// Red sits in the lowest byte: 0x00FF0000 gives (0, 0, 255), blue. The top byte is dropped, so the
// unset marker 0xFFFFFFFF would come out as white; ShownColour tests for it before converting.
wxColour ColourFromRef(ColorRef c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
ColorRef RefFromColour(const wxColour& c) {
  return static_cast<ColorRef>(c.Red()) | (static_cast<ColorRef>(c.Green()) << 8) |
         (static_cast<ColorRef>(c.Blue()) << 16);
}

// ---- shared colours and blinking ----

CBlinkColours::CBlinkColours(wxWindow& window)
    : m_window(window),
      m_ctlFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)),
      m_text(SystemRef(wxSYS_COLOUR_WINDOWTEXT)),
      m_back(SystemRef(wxSYS_COLOUR_BTNFACE)),
      m_blinkText(SystemRef(wxSYS_COLOUR_BTNFACE)),
      m_hover(SystemRef(wxSYS_COLOUR_HIGHLIGHT)),
      m_blinkBack(SystemRef(wxSYS_COLOUR_WINDOWTEXT)),
      m_box(0),
      m_blinkTimer(&window, kBlinkTimerId) {
  // The timer has the control's window as its owner, so its ticks arrive there as events; the id
  // keeps them apart from other timers of that window.
  window.Bind(
      wxEVT_TIMER, [this](wxTimerEvent&) { OnBlinkTick(); }, kBlinkTimerId);
}

// Common path of the colour setters: stores the new value, repaints and returns the old one, so a
// caller can put it back later.
ColorRef CBlinkColours::Swap(ColorRef& field, ColorRef value) {
  ColorRef previous = std::exchange(field, value);
  Apply();
  return previous;
}

// Returns whether the font was bold before, not whether the call succeeded.
int CBlinkColours::SetBold(bool on) {
  bool was = m_ctlFont.GetWeight() >= wxFONTWEIGHT_BOLD;
  m_ctlFont.SetWeight(on ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
  Apply();
  return was;
}

void CBlinkColours::SetItalic(bool on) {
  m_ctlFont.SetStyle(on ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
  Apply();
}

void CBlinkColours::SetUnderline(bool on) {
  m_ctlFont.SetUnderlined(on);
  Apply();
}

int CBlinkColours::SetFontName(const std::string& name) {
  // A face the machine lacks would leave an unusable font behind: keep the
  // one the control has.
  wxFont font(m_ctlFont);
  // The face is tried on a copy, so that a failure at any of the three tests leaves m_ctlFont as
  // it was.
  if (!wxFontEnumerator::IsValidFacename(wxString::FromUTF8(name)) || !font.SetFaceName(wxString::FromUTF8(name)) ||
      !font.IsOk())
    return 0;
  m_ctlFont = font;
  Apply();
  return 1;
}

int CBlinkColours::SetFontHeight(int height) {
  int previous = m_ctlFont.GetPixelSize().y;
  // A width of 0 leaves the character width to the toolkit, which derives it from the height.
  m_ctlFont.SetPixelSize(wxSize(0, height));
  Apply();
  return previous;
}

// Text and background blinking share one timer and one phase. wasOn is the state before the caller
// changed its flag, so turning on the second kind does not restart a running timer, and turning
// off one kind leaves it running for the other. When both are off, the phase is reset so that the
// next blinking starts from the normal colours.
void CBlinkColours::StartOrStopBlink(bool wasOn) {
  bool on = m_blinkTextOn || m_blinkBackOn;
  if (on && !wasOn) m_blinkTimer.Start(500);
  if (!on && wasOn) {
    m_blinkTimer.Stop();
    m_phase = false;
  }
  Apply();
}

int CBlinkColours::SetBlinkText(bool on) {
  // Must be read before the flag changes, as StartOrStopBlink compares it with the new state.
  bool wasOn = m_blinkTextOn || m_blinkBackOn;
  int previous = m_blinkTextOn;
  m_blinkTextOn = on;
  StartOrStopBlink(wasOn);
  return previous;
}

int CBlinkColours::SetBlinkBackground(bool on) {
  bool wasOn = m_blinkTextOn || m_blinkBackOn;
  int previous = m_blinkBackOn;
  m_blinkBackOn = on;
  StartOrStopBlink(wasOn);
  return previous;
}

void CBlinkColours::OnBlinkTick() {
  m_phase = !m_phase;
  Apply();
}

ColorRef CBlinkColours::CurrentTextColor() const { return (m_blinkTextOn && m_phase) ? m_blinkText : m_text; }
ColorRef CBlinkColours::CurrentBkColor() const { return (m_blinkBackOn && m_phase) ? m_blinkBack : m_back; }

// Update paints at once instead of waiting for the next round of the event loop. Overrides do
// their own part first and then call this one.
void CBlinkColours::Apply() {
  m_window.Refresh();
  m_window.Update();
}

// ---- CStaticEx ----

CStaticEx::CStaticEx(wxWindow* parent, wxWindowID id, const std::string& text, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE), CBlinkColours(static_cast<wxWindow&>(*this)) {
  SetLabel(wxString::FromUTF8(text));
  // wxAutoBufferedPaintDC needs this style, and OnPaint clears the whole background itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CStaticEx::OnPaint, this);
  Bind(wxEVT_LEFT_UP, &CStaticEx::OnLeftUp, this);
  Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& event) {
    event.Skip();
    if (!m_hoverOn) return;
    m_hovering = true;
    Apply();
  });
  Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
    event.Skip();
    // Tests m_hovering, not m_hoverOn, so a leave without a counted enter causes no repaint.
    if (!m_hovering) return;
    m_hovering = false;
    Apply();
  });
  SetInitialSize(size);
}

wxSize CStaticEx::DoGetBestSize() const {
  wxClientDC dc(const_cast<CStaticEx*>(this));
  dc.SetFont(m_ctlFont);
  wxSize extent = dc.GetMultiLineTextExtent(GetLabel());
  // Leaves room around the text, which OnPaint draws at (1, 1): a text of 100 by 16 gives 105 by
  // 18.
  return wxSize(extent.x + 5, extent.y + 2);
}

void CStaticEx::SetText(const std::string& text) {
  SetLabel(wxString::FromUTF8(text));
  if (m_autoSize) FitToText();
  Apply();
}

void CStaticEx::SetTextFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = StrFormatV(format, args);
  va_end(args);
  SetText(text);
}

void CStaticEx::ClearText() {
  SetTextColor(0x000080);  // RGB(128, 0, 0)
  SetText(std::string());
}

void CStaticEx::SetLink(const std::string& target) {
  m_link = target;
  // The target alone decides about hovering here, overriding an earlier EnableHover. To have
  // hovering without a link, call EnableHover after this.
  m_hoverOn = !target.empty();
  if (!m_hoverOn) m_hovering = false;
  SetCursor(m_hoverOn ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
  Apply();
}

// With noOpen set, the control still tracks the pointer but OnLeftUp does not open the link. The
// flag stays in force across later SetLink calls.
void CStaticEx::EnableHover(bool noOpen) {
  m_noOpen = noOpen;
  m_hoverOn = true;
}

bool CStaticEx::HasHandCursor() const { return m_hoverOn && !m_link.empty(); }

void CStaticEx::SetAutoSize(bool on) {
  m_autoSize = on;
  if (on) FitToText();
}

void CStaticEx::FitToText() {
  InvalidateBestSize();
  SetSize(DoGetBestSize());
  // The minimum size follows the text, so that the parent's sizer does not squeeze the control
  // below it in the layout that comes next.
  SetMinSize(DoGetBestSize());
  if (GetParent() && GetParent()->GetSizer()) GetParent()->Layout();
}

// A link shows the hover or the normal colour and ignores text blinking; without a link the blink
// phase decides. Background blinking works in both cases.
ColorRef CStaticEx::CurrentTextColor() const {
  if (!m_link.empty()) return m_hovering ? m_hover : m_text;
  return CBlinkColours::CurrentTextColor();
}

void CStaticEx::Apply() {
  // A change of font or text changes the size the control asks for, and wxWidgets caches that size
  // until told otherwise.
  InvalidateBestSize();
  CBlinkColours::Apply();
}

void CStaticEx::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(ColourFromRef(CurrentBkColor())));
  dc.Clear();
  dc.SetFont(m_ctlFont);
  dc.SetTextForeground(ColourFromRef(CurrentTextColor()));
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.DrawText(GetLabel(), 1, 1);
}

void CStaticEx::OnLeftUp(wxMouseEvent& event) {
  if (!m_noOpen && !m_link.empty()) {
    std::string error;
    if (!GetControlShell().open(m_link, std::string(), &error)) {
      GetControlShell().messageBox(
          this, StrFormat("Ouverture du lien vers l'adresse '%s' impossible. (%s)", m_link.c_str(), error.c_str()),
          "Information");
    }
  }
  event.Skip();
}

// ---- CEditEx ----

CEditEx::CEditEx(wxWindow* parent, wxWindowID id, const std::string& text, const wxPoint& pos, const wxSize& size,
                 long style)
    : wxTextCtrl(parent, id, wxString::FromUTF8(text), pos, size, style), CBlinkColours(static_cast<wxWindow&>(*this)) {
  // An edit field keeps the window colour unless told otherwise.
  m_back = SystemRef(wxSYS_COLOUR_WINDOW);
}

void CEditEx::SetText(const std::string& text) {
  // ChangeValue, unlike SetValue, sends no wxEVT_TEXT, so setting the text from code does not look
  // like typing.
  ChangeValue(wxTextBuffer::Translate(wxString::FromUTF8(text), wxTextFileType_Unix));
}

// The toolkit draws the edit itself, so the current colours and font have to be pushed into it, on
// each blink tick as well. The constructor does not do this; the first setter that calls Apply
// does.
void CEditEx::Apply() {
  SetForegroundColour(ColourFromRef(CurrentTextColor()));
  SetBackgroundColour(ColourFromRef(CurrentBkColor()));
  wxTextCtrl::SetFont(m_ctlFont);
  CBlinkColours::Apply();
}

// Modes 0, 1 and 3 align left, centre and right, and 4 and 5 top and bottom; other values do
// nothing. On the aligned axis the offset counts from that edge or centre: mode 3 with a 300 wide
// parent, a 100 wide control and offset -10 gives x = 190. On the other axis it is added to the
// present position, so repeated calls keep moving the control.
void CEditEx::AlignInParent(int mode, const wxPoint& offset) {
  if (!GetParent()) return;
  wxSize area = GetParent()->GetClientSize();
  wxRect r = GetRect();
  switch (mode) {
    case 0:
      r.x = offset.x;
      r.y += offset.y;
      break;
    case 1:
      r.x = (area.x - r.width) / 2 + offset.x;
      r.y += offset.y;
      break;
    case 3:
      r.x = area.x - r.width + offset.x;
      r.y += offset.y;
      break;
    case 4:
      r.y = offset.y;
      r.x += offset.x;
      break;
    case 5:
      r.y = area.y - r.height + offset.y;
      r.x += offset.x;
      break;
    default: return;
  }
  SetSize(r);
  Refresh();
}

// ---- CHyperlink ----

CHyperlink::CHyperlink(wxWindow* parent, wxWindowID id, const std::string& text, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE) {
  SetLabel(wxString::FromUTF8(text));
  SetCursor(wxCursor(wxCURSOR_HAND));
  Bind(wxEVT_PAINT, &CHyperlink::OnPaint, this);
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
    // Mode 1 opens on a single click and mode 2 on a double click; with another value neither
    // does.
    if (m_clickMode == 1) Open(event.ShiftDown(), event.ControlDown());
    event.Skip();
  });
  Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) {
    if (m_clickMode == 2) Open(event.ShiftDown(), event.ControlDown());
    event.Skip();
  });
  Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& event) {
    // Ctrl with the right button works in whatever click mode is set. It copies the target, unless
    // Shift is held too, since Open tests Shift first.
    if (event.ControlDown()) Open(event.ShiftDown(), true);
    event.Skip();
  });
  SetInitialSize(size);
}

wxSize CHyperlink::DoGetBestSize() const {
  wxClientDC dc(const_cast<CHyperlink*>(this));
  dc.SetFont(GetFont());
  wxSize extent = dc.GetTextExtent(GetLabel());
  return wxSize(extent.x + 2, extent.y + 2);
}

void CHyperlink::SetTarget(const std::string& target, const char* parameters) {
  m_target = target;
  m_parameters = parameters ? parameters : "";
}

void CHyperlink::SetUnderline(bool on) {
  if (on == m_underline) return;
  m_underline = on;
  wxFont font = GetFont();
  font.SetUnderlined(on);
  SetFont(font);
  Refresh();
}

ColorRef CHyperlink::SetTextColor(ColorRef color) {
  ColorRef previous = std::exchange(m_color, color);
  Refresh();
  return previous;
}

std::string CHyperlink::Quote(const std::string& text) {
  if (text.empty() || text.front() == '"') return text;
  return "\"" + text + "\"";
}

// Shift wins over Ctrl, and each of the two returns before the normal opening. Target and
// parameters are quoted when passed on, and the default shell strips the quotes again where it
// needs the bare text.
void CHyperlink::Open(bool shift, bool ctrl) {
  std::string target = Quote(m_target);
  std::string parameters = Quote(m_parameters);
  std::string error;
  const ControlShell& shell = GetControlShell();
  if (shift) {
    if (!shell.start(m_altProgram, target, &error)) {
      shell.messageBox(this, StrFormat("Unable to start '%s' (%s)", m_altProgram.c_str(), error.c_str()),
                       "Information");
    }
    return;
  }
  if (ctrl) {
    // The copied text keeps its quotes: a target /tmp/a b lands in the clipboard as "/tmp/a b".
    shell.setClipboard(target);
    shell.messageBox(this, StrFormat("%s has been copied into clipboard", target.c_str()), "Information");
    return;
  }
  if (!shell.open(target, parameters, &error)) {
    shell.messageBox(this, StrFormat("Unable to start '%s' (%s)", m_target.c_str(), error.c_str()), "Information");
  }
}

void CHyperlink::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.SetFont(GetFont());
  dc.SetTextForeground(ColourFromRef(m_color));
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.DrawText(GetLabel(), 1, 1);
}

// ---- CStaticColor, CStaticIcon ----

CStaticColor::CStaticColor(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE) {
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(ShownColour()));
    dc.DrawRectangle(GetClientRect());
  });
  SetInitialSize(size == wxDefaultSize ? wxSize(40, 20) : size);
}

void CStaticColor::SetColor(ColorRef color) {
  m_color = color;
  Refresh();
}

wxColour CStaticColor::ShownColour() const {
  // Being disabled comes before the colour, so a disabled swatch looks the same whether or not one
  // is set.
  if (!IsEnabled()) return wxSystemSettings::GetColour(wxSYS_COLOUR_MENU);
  return IsColorUnset() ? wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE) : ColourFromRef(m_color);
}

CStaticIcon::CStaticIcon(wxWindow* parent, wxWindowID id, const wxPoint& pos)
    : wxControl(parent, id, pos, wxSize(16, 16), wxBORDER_NONE) {
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxPaintDC dc(this);
    // Until SetIcon supplies a valid bitmap nothing is drawn. The last argument makes the bitmap's
    // mask count, leaving its transparent parts unpainted.
    if (m_icon.IsOk()) dc.DrawBitmap(m_icon, 0, 0, true);
  });
  SetInitialSize(wxSize(16, 16));
}

void CStaticIcon::SetIcon(const wxBitmap& icon) {
  m_icon = icon;
  Refresh();
}
