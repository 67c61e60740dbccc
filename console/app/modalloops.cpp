#include "console/app/modalloops.h"

#include <dlfcn.h>
#include <wx/app.h>
#include <wx/dialog.h>

#include <algorithm>
#include <utility>

namespace {

// The close box's response of a GTK dialog (GTK_RESPONSE_DELETE_EVENT).
constexpr int kGtkResponseDeleteEvent = -4;

// The few GTK calls that end a native box's own loop. The toolkit's port
// has loaded GTK into the process; its development headers are not part of
// the build, so the calls are looked up by name once.
struct GtkDialogCalls {
  using TypeFunction = unsigned long (*)();
  using IsAFunction = int (*)(void* instance, unsigned long type);
  using ResponseFunction = void (*)(void* dialog, int response);
  TypeFunction dialogType = nullptr;
  IsAFunction isA = nullptr;
  ResponseFunction response = nullptr;

  GtkDialogCalls() {
    dialogType = reinterpret_cast<TypeFunction>(dlsym(RTLD_DEFAULT, "gtk_dialog_get_type"));
    isA = reinterpret_cast<IsAFunction>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
    response = reinterpret_cast<ResponseFunction>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
  }
  bool Available() const { return dialogType != nullptr && isA != nullptr && response != nullptr; }
};

const GtkDialogCalls& Gtk() {
  static const GtkDialogCalls calls;
  return calls;
}

}  // namespace

bool EndModalDialog(wxDialog* dialog) {
  if (dialog == nullptr) return false;
  if (dialog->IsModal()) {
    dialog->EndModal(wxID_CANCEL);
    return true;
  }
  // A native message box runs in GTK's own dialog loop, not in the
  // toolkit's: only the dialog's response ends it.
  void* widget = dialog->GetHandle();
  const GtkDialogCalls& gtk = Gtk();
  if (widget == nullptr || !gtk.Available() || gtk.isA(widget, gtk.dialogType()) == 0) return false;
  gtk.response(widget, kGtkResponseDeleteEvent);
  return true;
}

CModalLoops::CModalLoops() { Register(); }

CModalLoops::~CModalLoops() { Unregister(); }

int CModalLoops::Enter(wxDialog* dialog) {
  // Once the run is asked to end, no box waits for an answer: it gives
  // Cancel at once, as if its close box had been used.
  if (m_terminating) return wxID_CANCEL;
  m_open.push_back(dialog);
  return wxID_NONE;
}

void CModalLoops::Exit(wxDialog* dialog) {
  const auto found = std::find(m_open.rbegin(), m_open.rend(), dialog);
  if (found != m_open.rend()) m_open.erase(std::next(found).base());
  if (m_terminating && m_open.empty()) CloseWhenNoneOpen();
}

void CModalLoops::RequestTermination(std::function<void()> close) {
  if (!m_terminating) {
    m_terminating = true;
    m_close = std::move(close);
  }
  if (m_open.empty()) {
    CloseWhenNoneOpen();
    return;
  }
  // The innermost first: each loop returns to the one that opened it.
  const std::vector<wxDialog*> open = m_open;
  for (auto it = open.rbegin(); it != open.rend(); ++it) EndModalDialog(*it);
}

void CModalLoops::CloseWhenNoneOpen() {
  if (!m_close || m_closePosted) return;
  m_closePosted = true;
  // Later, from the event loop: the code that ran the last box is still on
  // the stack now.
  auto run = [this] {
    std::function<void()> close = std::move(m_close);
    m_close = nullptr;
    if (close) close();
  };
  if (wxTheApp != nullptr)
    wxTheApp->CallAfter(run);
  else
    run();
}
