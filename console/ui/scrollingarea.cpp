#include "console/ui/scrollingarea.h"

#include <dlfcn.h>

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

}  // namespace

wxScrolledWindow* MakeScrollingArea(wxWindow* parent) {
  auto* area = new wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxHSCROLL);
  area->SetScrollRate(8, 8);
  if (SetOverlay set = SetOverlayScrolling(); set != nullptr && area->GetHandle() != nullptr) set(area->GetHandle(), 0);
  return area;
}

bool ScrollBarsAlwaysDrawn(const wxWindow* window) {
  GetOverlay get = GetOverlayScrolling();
  if (get == nullptr) return true;
  return window->GetHandle() != nullptr && get(window->GetHandle()) == 0;
}
