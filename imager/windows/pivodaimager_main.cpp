// PivodaImager: the full edition, with the Pivoda image carried in the program.
#include <wx/app.h>
#include <wx/msgdlg.h>

#include "imager/imagerapp.h"
#include "imager/imagerlog.h"
#include "imager/singleinstance.h"
#include "imager/windows/imagerwindows.h"
#include "platform/brokenpipe.h"

namespace {

std::string ProgramFolder(const char* argv0) {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string path = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string(argv0);
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

class CPivodaImagerApp : public wxApp {
 public:
  // The whole run happens in the start hook (the sheet is modal); the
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
    if (!ImagerStartup(kImagerProgramName, args, &message)) {
      wxMessageBox(wxString::FromUTF8(message), kImagerProgramName, wxOK | wxICON_ERROR);
      return kImagerExitRefused;
    }
    const std::string title = CPSPivodaImager::Title();
    CSingleInstanceLock lock;
    bool otherRunning = false;
    std::string error;
    if (!lock.Acquire(ImagerWorkFolder(), title, &otherRunning, &error)) {
      ImagerLog(&g_LogMain, IMAGER_LOG_INFO, "%s", error.c_str());
      // The window of the other run was brought forward: a normal end.
      if (otherRunning) return kImagerExitOk;
    }
    ImagerWindowOptions options;
    options.programFolder = ProgramFolder(argv[0].utf8_str());
    {
      CPSPivodaImager sheet(nullptr, options);
      sheet.ShowModal();
    }
    ImagerLog(&g_LogMain, IMAGER_LOG_INFO, "Exited from PivodaImager");
    ImagerCloseLogFile();
    return kImagerExitOk;
  }

  int m_exitCode = kImagerExitOk;
};

}  // namespace

wxIMPLEMENT_APP(CPivodaImagerApp);
