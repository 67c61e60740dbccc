// The texts a window's buttons draw, read from the toolkit's own widgets
// (GTK 3) under the wx objects: a wx button keeps the label it was given,
// while the widget may draw another text (a stock button draws the
// system's stock text). Found by the window's title, so that the system's
// own message box, which has no wx window, is read as well. The GTK calls
// are looked up in the running program, which the toolkit already loaded.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

namespace gui_test {

namespace drawn_detail {

using GType = unsigned long;
struct GList {
  void* data;
  GList* next;
  GList* prev;
};

struct Gtk {
  GType (*containerType)() = nullptr;
  GType (*labelType)() = nullptr;
  GType (*buttonType)() = nullptr;
  GType (*dialogType)() = nullptr;
  int (*isA)(void*, GType) = nullptr;
  void (*forall)(void*, void (*)(void*, void*), void*) = nullptr;
  const char* (*labelText)(void*) = nullptr;
  int (*mapped)(void*) = nullptr;
  GList* (*listToplevels)() = nullptr;
  const char* (*windowTitle)(void*) = nullptr;
  void (*listFree)(GList*) = nullptr;
  void (*dialogResponse)(void*, int) = nullptr;

  bool Whole() const {
    return containerType && labelType && buttonType && dialogType && isA && forall && labelText && mapped &&
           listToplevels && windowTitle && listFree && dialogResponse;
  }
};

template <typename F>
void Find(F& function, const char* name) {
  function = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

inline const Gtk& Calls() {
  static const Gtk gtk = [] {
    Gtk g;
    Find(g.containerType, "gtk_container_get_type");
    Find(g.labelType, "gtk_label_get_type");
    Find(g.buttonType, "gtk_button_get_type");
    Find(g.dialogType, "gtk_dialog_get_type");
    Find(g.isA, "g_type_check_instance_is_a");
    Find(g.forall, "gtk_container_forall");
    Find(g.labelText, "gtk_label_get_text");
    Find(g.mapped, "gtk_widget_get_mapped");
    Find(g.listToplevels, "gtk_window_list_toplevels");
    Find(g.windowTitle, "gtk_window_get_title");
    Find(g.listFree, "g_list_free");
    Find(g.dialogResponse, "gtk_dialog_response");
    return g;
  }();
  return gtk;
}

// Every label shown inside `widget`, the widget's own internal children
// included, joined by blanks.
inline void LabelsIn(void* widget, std::string& out) {
  const Gtk& gtk = Calls();
  if (!gtk.mapped(widget)) return;
  if (gtk.isA(widget, gtk.labelType())) {
    if (!out.empty()) out += ' ';
    out += gtk.labelText(widget);
    return;
  }
  if (!gtk.isA(widget, gtk.containerType())) return;
  gtk.forall(
      widget, [](void* child, void* text) { LabelsIn(child, *static_cast<std::string*>(text)); }, &out);
}

inline void ButtonsIn(void* widget, std::vector<std::string>& out) {
  const Gtk& gtk = Calls();
  if (!gtk.mapped(widget)) return;
  if (gtk.isA(widget, gtk.buttonType())) {
    std::string text;
    LabelsIn(widget, text);
    // A button that draws only a picture (a list's drop-down) has no text.
    if (!text.empty()) out.push_back(text);
    return;
  }
  if (!gtk.isA(widget, gtk.containerType())) return;
  gtk.forall(
      widget, [](void* child, void* list) { ButtonsIn(child, *static_cast<std::vector<std::string>*>(list)); }, &out);
}

inline void* ToplevelTitled(const std::string& title) {
  const Gtk& gtk = Calls();
  GList* all = gtk.listToplevels();
  void* found = nullptr;
  for (GList* at = all; at != nullptr && found == nullptr; at = at->next) {
    const char* its = gtk.windowTitle(at->data);
    if (its != nullptr && title == its && gtk.mapped(at->data)) found = at->data;
  }
  gtk.listFree(all);
  return found;
}

}  // namespace drawn_detail

// True when the GTK calls the readers below use were found.
inline bool CanReadDrawnTexts() { return drawn_detail::Calls().Whole(); }

// The texts drawn on the shown buttons (those with a text) of the shown window titled `title`,
// sorted (the system orders a box's buttons its own way); empty when no
// such window is shown.
inline std::vector<std::string> DrawnButtonTexts(const std::string& title) {
  std::vector<std::string> out;
  if (void* window = drawn_detail::ToplevelTitled(title)) drawn_detail::ButtonsIn(window, out);
  std::sort(out.begin(), out.end());
  return out;
}

// Ends the shown dialog titled `title` (a box with no wx window too) with
// the toolkit's answer `response` (GTK_RESPONSE_NO is -9): false when no
// such dialog is shown.
inline bool AnswerDialogTitled(const std::string& title, int response) {
  const drawn_detail::Gtk& gtk = drawn_detail::Calls();
  void* window = drawn_detail::ToplevelTitled(title);
  if (window == nullptr || !gtk.isA(window, gtk.dialogType())) return false;
  gtk.dialogResponse(window, response);
  return true;
}

}  // namespace gui_test
