// The window the console opens after its start-up: a frame with the main
// window's title and a short text. The fleet console's main window takes its
// place.
#pragma once

#include <wx/frame.h>

#include <string>

class CStartWindow : public wxFrame {
 public:
  CStartWindow(const std::string& title, int clientServer, bool insecureSSL);
  // Shows the window in front of the others (a later start asked for it).
  void BringToFront();
};
