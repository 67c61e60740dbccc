// The process's modal dialogs and message boxes, followed while they are
// open, so that a termination request (SIGTERM, SIGINT) ends the run
// whatever is on screen: every open box or dialog ends as its close box
// ends it, none opens from then on, and the close itself runs once no
// modal loop is left on the stack (never from inside one, where the code
// that opened the box still runs on the window being closed).
#pragma once

#include <wx/modalhook.h>

#include <functional>
#include <vector>

class wxDialog;

class CModalLoops final : public wxModalDialogHook {
 public:
  CModalLoops();
  ~CModalLoops() override;
  CModalLoops(const CModalLoops&) = delete;
  CModalLoops& operator=(const CModalLoops&) = delete;

  // The process is asked to end (GUI thread): the open dialogs end, none
  // opens from now on, and `close` runs on the GUI thread once none is
  // open (at once when none is).
  void RequestTermination(std::function<void()> close);
  bool TerminationRequested() const { return m_terminating; }
  // The modal dialogs and boxes open now.
  int OpenCount() const { return static_cast<int>(m_open.size()); }

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

 private:
  // The close, once the last modal loop has returned to its caller.
  void CloseWhenNoneOpen();

  std::vector<wxDialog*> m_open;
  bool m_terminating = false;
  bool m_closePosted = false;
  std::function<void()> m_close;
};

// Ends a modal dialog's loop as its close box does: a dialog run by the
// toolkit's modal loop ends with Cancel; a native box (run by GTK's own
// dialog loop) gets the close box's response. False when neither applies.
bool EndModalDialog(wxDialog* dialog);
