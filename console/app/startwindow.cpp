/*
 * Builds a frame with a fixed text chosen by the mode and certificate flags, and brings it back to
 * the front on request.
 */
#include "console/app/startwindow.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CStartWindow::CStartWindow(const std::string& title, int clientServer, bool insecureSSL)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(title)) {
  auto* panel = new wxPanel(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  std::string text =
      clientServer ? "Harbix is running in client-server mode." : "Harbix is running in standalone mode.";
  text += "\nThe fleet window is not part of this version yet.";
  if (insecureSSL) text += "\nThe fleet server's certificate is not checked during this run.";
  sizer->Add(new wxStaticText(panel, wxID_ANY, wxString::FromUTF8(text)), 0, wxALL, 16);
  panel->SetSizer(sizer);
  // Fits the frame to the text and makes that its minimum size, before centring uses it.
  sizer->SetSizeHints(this);
  Centre();
}

void CStartWindow::BringToFront() {
  if (IsIconized()) Iconize(false);
  Show(true);
  Raise();
}
