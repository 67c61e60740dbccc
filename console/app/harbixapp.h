// The console application: start-up of the process, the operating mode, the
// command line and its batch commands, the window and the end of the run.
#pragma once

#include <wx/app.h>

#include <memory>
#include <string>
#include <vector>

#include "console/app/commandline.h"
#include "platform/wintypes.h"

class CAppOperationNotices;
class CMainWindowInstance;
class CModalLoops;
class COperationNoticeAdapter;
class COperationsHost;
class CScriptTransport;
class CHarbixDlg;

// Exit statuses of the program.
enum : int {
  HARBIX_EXIT_OK = 0,
  HARBIX_EXIT_COMMAND_LINE = 1,  // the command line was refused and no window opened
  // the start-up could not make its folders or files, a batch command could not read the fleet map, or the
  // window could not open
  HARBIX_EXIT_STARTUP = 2,
  HARBIX_EXIT_BATCH = 3,  // a batch command failed on at least one terminal
  // a name given to -Groups or -Terminals got nothing done (and no terminal failed): it matched nothing, or
  // only terminals the command does not act on (a shutdown's Windows terminals, an empty group)
  HARBIX_EXIT_UNKNOWN_NAME = 4,
};

// The exit status of a run whose batch commands failed on `failures`
// terminals and did nothing for `namesWithNothingDone` names.
int BatchExitStatus(int failures, int namesWithNothingDone);

class CHarbixApp : public wxApp, public CHarbixAppCommon, private ICommandLineHost {
 public:
  CHarbixApp();
  ~CHarbixApp() override;

  // The start hook: the whole start-up, the command line and the window.
  bool OnInit() override;
  // The window's event loop when a window opened; otherwise the exit status.
  int OnRun() override;
  // The end of the run (when the start-up succeeded).
  int OnExit() override;

  // The process start-up; FALSE ends the program without a window or message.
  BOOL InitApplication();
  // The command line and batch commands, then the window; the exit status
  // when no window opened.
  int Run();
  // The single-instance rule and the window; FALSE when the window of an
  // earlier start was brought forward instead.
  BOOL RunMainDialog();

  const std::string& FileTitle() const { return m_fileTitle; }

 private:
  void ShowMessage(const std::string& text, bool error) override;
  void ShowNote(const std::string& text) override;
  void RunBatchCommand(const CStringArray& groups, const CStringArray& terminals, const char* command) override;
  void EndOfRun();
  // A close request (SIGTERM, SIGINT): every open box and dialog ends as
  // its close box ends it, then the window closes as the system closes it
  // (no question); before the window opened, it does not open.
  static void OnCloseSignal(int signal);
  void CloseOnRequest();

  std::string m_fileTitle;
  std::string m_tlsInitError;  // the TLS layer's start-up failure, if any
  std::vector<std::string> m_arguments;
  bool m_started = false;
  bool m_windowOpen = false;
  int m_exitCode = HARBIX_EXIT_OK;
  int m_batchFailures = 0;
  int m_batchNamesWithNothingDone = 0;
  std::unique_ptr<CAppOperationNotices> m_notices;
  std::unique_ptr<COperationNoticeAdapter> m_noticeAdapter;
  std::unique_ptr<CScriptTransport> m_scriptTransport;
  std::unique_ptr<COperationsHost> m_operationsHost;
  std::unique_ptr<CMainWindowInstance> m_instance;
  std::unique_ptr<CModalLoops> m_modalLoops;
  CHarbixDlg* m_window = nullptr;
};

// The program's entry: a command line that opens no window (usage, errors,
// batch commands) runs without the toolkit and needs no display; any other
// start runs the application above. When the toolkit cannot start (no
// display), the command line still runs, its batch commands first, and the
// run ends saying that the window cannot open (HARBIX_EXIT_STARTUP).
int HarbixMain(int argc, char** argv);
