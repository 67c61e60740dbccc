/*
 * Carries log texts from the threads that log to wxWidgets text controls, which belong to the GUI
 * thread. Post queues a text under a mutex and schedules Drain, which empties the queue on the GUI
 * thread and appends each text to the control listed under its number. The mutex guards the queue
 * alone: the control map has no lock and relies on registration, removal and draining all running
 * on the GUI thread.
 */
#include "logging/gui/editwindowsink.h"

#include <wx/app.h>
#include <wx/textctrl.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commonlib/base/stdstring.h"
#include "logging/editwindowappender.h"

namespace {

class CEditWindowGuiSink : public CEditWindowSink, public std::enable_shared_from_this<CEditWindowGuiSink> {
 public:
  void Post(std::intptr_t window, const std::string& text, int maxLines, BOOL autoScroll) override {
    bool wake = false;
    {
      std::lock_guard<std::mutex> hold(m_mutex);
      // Only a text that finds the queue empty schedules a Drain: three texts posted before it
      // runs cost one CallAfter.
      wake = m_queue.empty();
      m_queue.push_back({window, text, maxLines, autoScroll});
    }
    if (wake && wxTheApp != nullptr) {
      std::weak_ptr<CEditWindowGuiSink> self = weak_from_this();
      wxTheApp->CallAfter([self] {
        if (auto sink = self.lock()) sink->Drain();
      });
    }
  }

  // GUI thread.
  std::intptr_t Add(wxTextCtrl* control) {
    std::intptr_t handle = ++m_last;
    m_controls[handle] = control;
    std::weak_ptr<CEditWindowGuiSink> self = weak_from_this();
    control->Bind(wxEVT_DESTROY, [self, handle, control](wxWindowDestroyEvent& event) {
      // Destroy events of child windows travel up to their parent, so only the control's own event
      // may take it off the list.
      if (event.GetEventObject() == control)
        if (auto sink = self.lock()) sink->Remove(handle);
      event.Skip();
    });
    return handle;
  }
  void Remove(std::intptr_t handle) { m_controls.erase(handle); }

  void Drain() {
    std::vector<Item> items;
    {
      std::lock_guard<std::mutex> hold(m_mutex);
      // The swap lets the lock go before the slow control updates, and leaves the queue empty so
      // that the next Post schedules a new Drain.
      items.swap(m_queue);
    }
    for (const Item& item : items) {
      auto it = m_controls.find(item.window);
      if (it == m_controls.end()) continue;  // not a window (any more)
      wxTextCtrl* control = it->second;
      if (control->IsEditable()) control->SetEditable(false);
      std::string current = control->GetValue().utf8_string();
      // wx turns text that is not valid UTF-8 into an empty string: a stray
      // byte in one line would erase the whole box.
      control->ChangeValue(wxString::FromUTF8(EditWindowAppendText(current, ToValidUtf8(item.text), item.maxLines)));
      if (item.autoScroll) control->ShowPosition(control->GetLastPosition());
    }
  }

 private:
  struct Item {
    std::intptr_t window;
    std::string text;
    int maxLines;
    BOOL autoScroll;
  };
  std::mutex m_mutex;
  std::vector<Item> m_queue;
  std::map<std::intptr_t, wxTextCtrl*> m_controls;  // GUI thread only
  std::intptr_t m_last = 0;
};

std::shared_ptr<CEditWindowGuiSink>& Sink() {
  static std::shared_ptr<CEditWindowGuiSink> sink;
  return sink;
}

}  // namespace

std::intptr_t RegisterEditWindow(wxTextCtrl* control) {
  if (control == nullptr) return 0;
  if (!Sink()) {
    Sink() = std::make_shared<CEditWindowGuiSink>();
    SetEditWindowSink(Sink());
  }
  return Sink()->Add(control);
}

void UnregisterEditWindow(std::intptr_t handle) {
  if (Sink()) Sink()->Remove(handle);
}
