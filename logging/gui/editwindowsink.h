// The edit-window sink of the GUI: edit window appenders name their text
// control by the number that RegisterEditWindow gave it; texts logged on any
// thread are queued and applied on the GUI thread (one CallAfter wakes it for
// a whole burst), so logging never waits for the window.
#pragma once

#include <cstdint>

class wxTextCtrl;

// Installs the sink (once) and lists the control; returns the number to give
// the appender's "HWND" parameter. A control that is destroyed leaves the
// list by itself, and texts for it are dropped. GUI thread only.
std::intptr_t RegisterEditWindow(wxTextCtrl* control);
void UnregisterEditWindow(std::intptr_t handle);
