/*
 * Ties wxWidgets top-level windows to stored window places and offers a few small desktop
 * services. Saving turns the window's rectangle into a WindowRect and stores it; restoring loads
 * one, fits it to the client areas of the current displays and only then sizes the window. The
 * topmost flag, the search by title, clipboard text and tool tips do not depend on that path. No
 * state is kept here between calls.
 */
#include "commonlib/gui/windowhelpers.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/tooltip.h>
#include <wx/toplevel.h>

#include <memory>

#include "commonlib/labeltext.h"

namespace {

// Right and bottom are exclusive, so they come from left plus width: left 10 and width 100 give
// 110, where wxRect::GetRight() would give 109.
WindowRect FromWx(const wxRect& r) {
  return WindowRect{r.GetLeft(), r.GetTop(), r.GetLeft() + r.GetWidth(), r.GetTop() + r.GetHeight()};
}

BOOL Save(wxTopLevelWindow* window, HKEY root, const char* subKey, BOOL wholeRect) {
  if (window == nullptr) return FALSE;
  if (!StoreWindowRect(root, subKey, GetWindowNormalRect(window), wholeRect)) {
    wxMessageBox(wxString::FromUTF8("Enregistrement de la configuration impossible."), wxString::FromUTF8("Erreur"),
                 wxOK | wxICON_INFORMATION, window);
    return FALSE;
  }
  return TRUE;
}

void Apply(wxTopLevelWindow* window, const WindowRect& kept) {
  WindowRect shown = FitWindowRectToScreens(kept, GetVisibleScreenAreas());
  // Without wxSIZE_ALLOW_MINUS_ONE, wxWidgets reads a coordinate of -1 as "use the default", yet
  // -1 can be a real position on a screen left of or above the primary one.
  window->SetSize(shown.left, shown.top, shown.Width(), shown.Height(), wxSIZE_ALLOW_MINUS_ONE);
}

}  // namespace

WindowRect GetWindowNormalRect(const wxTopLevelWindow* window) { return FromWx(window->GetRect()); }

BOOL SaveWindowPosition(wxTopLevelWindow* window, HKEY root, const char* subKey) {
  return Save(window, root, subKey, FALSE);
}

BOOL SaveWindowRect(wxTopLevelWindow* window, HKEY root, const char* subKey) {
  return Save(window, root, subKey, TRUE);
}

BOOL RestoreWindowPosition(wxTopLevelWindow* window, const char* subKey, HKEY root) {
  if (window == nullptr) return FALSE;
  // The current rectangle is the starting value because only left and top are stored; the size
  // comes from here.
  WindowRect rect = GetWindowNormalRect(window);
  if (!LoadWindowPosition(root, subKey, rect)) return FALSE;
  Apply(window, rect);
  return TRUE;
}

BOOL RestoreWindowRect(wxTopLevelWindow* window, const char* subKey, HKEY root) {
  if (window == nullptr) return FALSE;
  WindowRect rect = GetWindowNormalRect(window);
  if (!LoadWindowRect(root, subKey, rect)) return FALSE;
  Apply(window, rect);
  return TRUE;
}

void SetWindowTopMost(wxTopLevelWindow* window, BOOL topMost) {
  if (window == nullptr) return;
  long style = window->GetWindowStyleFlag();
  window->SetWindowStyleFlag(topMost ? (style | wxSTAY_ON_TOP) : (style & ~wxSTAY_ON_TOP));
}

BOOL RestoreWindowByTitle(const char* title, BOOL keepForeground) {
  if (title == nullptr) return FALSE;
  const wxString wanted = wxString::FromUTF8(title);
  wxTopLevelWindow* found = nullptr;
  for (wxWindow* window : wxTopLevelWindows) {
    // wxWidgets destroys top-level windows with a delay, so one already closed can still be in the
    // list.
    auto* topLevel = dynamic_cast<wxTopLevelWindow*>(window);
    if (topLevel != nullptr && !topLevel->IsBeingDeleted() && topLevel->GetTitle() == wanted) {
      found = topLevel;
      break;
    }
  }
  if (found == nullptr) return FALSE;
  // Taken before Raise below can change the active window. The active window may be a child
  // control, hence the step up to its top-level parent.
  wxWindow* previous = wxGetActiveWindow();
  if (previous != nullptr) previous = wxGetTopLevelParent(previous);
  if (found->IsIconized()) {
    found->Iconize(false);
    found->Show();
    found->Raise();
  }
  if (keepForeground && previous != nullptr && previous != found) previous->Raise();
  return TRUE;
}

BOOL SetClipboardText(const std::string& text) {
  // The locker closes the clipboard again when it leaves scope, on each return path.
  wxClipboardLocker locker;
  if (!locker) return FALSE;
  wxTheClipboard->Clear();
  // The clipboard takes the data object over.
  auto data = std::make_unique<wxTextDataObject>(wxString::FromUTF8(text.data(), text.size()));
  if (wxTheClipboard->SetData(data.get())) data.release();
  return TRUE;
}

std::vector<WindowRect> GetVisibleScreenAreas() {
  std::vector<WindowRect> areas;
  const unsigned count = wxDisplay::GetCount();
  for (unsigned i = 0; i < count; ++i) areas.push_back(FromWx(wxDisplay(i).GetClientArea()));
  return areas;
}

BOOL CreateLabelToolTip(wxWindow* dialog, wxWindow* control, WORD /*language*/, UINT labelId) {
  if (dialog == nullptr || control == nullptr) return FALSE;
  // Line breaks in the text show as several lines; no width limit is set.
  control->SetToolTip(wxString::FromUTF8(GetLabelText(GetInterfaceLanguage(), 0, labelId)));
  return control->GetToolTip() != nullptr ? TRUE : FALSE;
}
