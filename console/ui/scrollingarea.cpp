#include "console/ui/scrollingarea.h"

#include <dlfcn.h>
#include <wx/utils.h>

namespace {

// GTK 3 draws overlay scroll bars unless told otherwise for the scrolled
// window; wxWidgets has no call for it, so the toolkit's own is found in
// the running program (a toolkit without it has no overlay bars).
using SetOverlay = void (*)(void* scrolledWindow, int overlay);
using GetOverlay = int (*)(void* scrolledWindow);

SetOverlay SetOverlayScrolling() {
  static const auto function =
      reinterpret_cast<SetOverlay>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_set_overlay_scrolling"));
  return function;
}

GetOverlay GetOverlayScrolling() {
  static const auto function =
      reinterpret_cast<GetOverlay>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_get_overlay_scrolling"));
  return function;
}

// A control that takes the focus is scrolled into view, as the keyboard
// needs; not when a click gave it the focus: the control would move from
// under the pointer between the press and the release, and a check box at
// the area's edge would take the click as a scroll instead of a tick.
class CScrollingArea : public wxScrolledWindow {
 public:
  explicit CScrollingArea(wxWindow* parent)
      : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxHSCROLL) {}

 protected:
  bool ShouldScrollToChildOnFocus(wxWindow* child) override {
    // The pointer on the control: the focus came with a click on it.
    if (child != nullptr && child->GetScreenRect().Contains(wxGetMousePosition())) return false;
    return wxScrolledWindow::ShouldScrollToChildOnFocus(child);
  }
};

}  // namespace

wxScrolledWindow* MakeScrollingArea(wxWindow* parent) {
  auto* area = new CScrollingArea(parent);
  area->SetScrollRate(8, 8);
  DrawScrollBarsAlways(area);
  return area;
}

void DrawScrollBarsAlways(wxWindow* window) {
  if (SetOverlay set = SetOverlayScrolling(); set != nullptr && window->GetHandle() != nullptr)
    set(window->GetHandle(), 0);
}

bool ScrollBarsAlwaysDrawn(const wxWindow* window) {
  GetOverlay get = GetOverlayScrolling();
  if (get == nullptr) return true;
  return window->GetHandle() != nullptr && get(window->GetHandle()) == 0;
}
