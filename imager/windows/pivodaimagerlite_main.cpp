// PivodaImagerLite: writes the exported image lying beside the program.
#include <unistd.h>
#include <wx/app.h>
#include <wx/msgdlg.h>

#include "imager/imagerapp.h"
#include "imager/imagerlog.h"
#include "imager/windows/imagerwindows.h"
#include "platform/brokenpipe.h"

namespace {

class CPivodaImagerLiteApp : public wxApp {
 public:
  // The whole run happens in the start hook (the dialog is modal); the
  // toolkit's main loop is not entered and the run's status is the
  // program's exit status.
  bool OnInit() override {
    m_exitCode = Run();
    return true;
  }
  int OnRun() override { return m_exitCode; }

 private:
  int Run() {
    IgnoreBrokenPipeSignal();
    // The whole argument vector: the start-up takes the options after the
    // program name itself.
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(argv[i].utf8_string());
    std::string message;
    if (!ImagerStartup(kImagerLiteProgramName, args, &message)) {
      wxMessageBox(wxString::FromUTF8(message), kImagerProgramName, wxOK | wxICON_ERROR);
      return kImagerExitRefused;
    }
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string path = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string(".");
    ImagerWindowOptions options;
    options.programFolder = path.substr(0, path.rfind('/'));
    int exitCode = kImagerExitOk;
    {
      CPivodaImagerLiteDlg dialog(nullptr, options);
      // Without its manifest the image cannot be checked: the run ends
      // after the box that says so.
      if (dialog.Init())
        dialog.ShowModal();
      else
        exitCode = kImagerExitRefused;
    }
    ImagerCloseLogFile();
    return exitCode;
  }

  int m_exitCode = kImagerExitOk;
};

}  // namespace

wxIMPLEMENT_APP(CPivodaImagerLiteApp);
