// Whether the toolkit shows one of its own tooltips (the tips controls and
// toolbar buttons get from SetToolTip), which wxWidgets does not expose:
// GTK's tooltip is a window of the "tooltip" kind among its top-level
// windows, found through the running program's own GTK.
#pragma once

#include <dlfcn.h>

namespace gui_test {

inline bool ToolkitTipShown() {
  using ListToplevels = void* (*)();
  using WidgetQuery = int (*)(void*);
  using FreeList = void (*)(void*);
  static const auto list = reinterpret_cast<ListToplevels>(dlsym(RTLD_DEFAULT, "gtk_window_list_toplevels"));
  static const auto mapped = reinterpret_cast<WidgetQuery>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
  static const auto hint = reinterpret_cast<WidgetQuery>(dlsym(RTLD_DEFAULT, "gtk_window_get_type_hint"));
  static const auto freeList = reinterpret_cast<FreeList>(dlsym(RTLD_DEFAULT, "g_list_free"));
  if (list == nullptr || mapped == nullptr || hint == nullptr || freeList == nullptr) return false;
  // GList's layout and GDK_WINDOW_TYPE_HINT_TOOLTIP, as GLib and GDK 3
  // define them.
  struct ListNode {
    void* data;
    ListNode* next;
    ListNode* prev;
  };
  constexpr int kTooltipHint = 10;
  auto* head = static_cast<ListNode*>(list());
  bool shown = false;
  for (ListNode* node = head; node != nullptr; node = node->next)
    if (hint(node->data) == kTooltipHint && mapped(node->data) != 0) shown = true;
  freeList(head);
  return shown;
}

}  // namespace gui_test
