#include "console/app/harbixapp.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/environment.h"
#include "commonlib/labeltext.h"
#include "commonlib/logconfig.h"
#include "commonlib/termmodels.h"
#include "commonlib/workdir.h"
#include "console/app/appglobals.h"
#include "console/app/appmode.h"
#include "console/app/appnotices.h"
#include "console/app/batchcommands.h"
#include "console/app/mainwindow.h"
#include "console/app/modalloops.h"
#include "console/app/registrymigration.h"
#include "console/app/singleinstance.h"
#include "console/model/configobjects.h"
#include "console/model/termoperations.h"
#include "console/operations/agentclient.h"
#include "console/operations/fleetserver.h"
#include "console/operations/operationshost.h"
#include "console/operations/restsessionsettings.h"
#include "console/operations/runsettings.h"
#include "console/operations/scripttransport.h"
#include "console/operations/templatefiles.h"
#include "console/settings/builtinvalues.h"
#include "console/settings/registrysettings.h"
#include "console/settings/storedvaluekeysettings.h"
#include "console/ui/toolkitlanguage.h"
#include "console/ui/labels/labeltable.h"
#include "net/sock.h"
#include "console/ui/labels/languagechoice.h"
#include "console/ui/operationnoticeadapter.h"
#include "logging/fileappender.h"
#include "logging/logcatalog.h"
#include "logging/logfactory.h"
#include "net/sock.h"
#include "platform/brokenpipe.h"

namespace {

constexpr const char kTerminalLoggerName[] = "net.trevalo.Harbix.Client.TerminalObject";
// The line of a start whose window cannot open.
constexpr UINT kLabelWindowCannotOpen = 1099;

// Tells the user of a start-up problem that does not stop the start.
using WarnFunction = std::function<void(const std::string& text, const std::string& caption)>;

// The TLS layer of the Windows agent and fleet server connections, once,
// and the agent connections' context with the console's certificates:
// "" or why it failed (the start goes on, those connections fail on use
// and no scan starts).
std::string StartTls() {
  if (OPENSSL_init_ssl(0, nullptr) != 1) {
    char text[256] = "unknown error";
    if (const unsigned long code = ERR_get_error()) ERR_error_string_n(code, text, sizeof text);
    return text;
  }
  return StartAgentTls();
}

// The command line as the log shows it (debug level).
void LogCommandLine(const std::string& fileTitle, const std::vector<std::string>& args) {
  CLogger* log = AppLogger();
  if (!log->IsEnabledFor(LOG_LEVEL_DEBUG)) return;
  std::string line = fileTitle;
  for (const std::string& argument : args) line += " " + argument;
  log->DebugFormat("Command line:%s\n", line.c_str());
}

// The run's operations host, its scripts through `scripts`.
std::unique_ptr<COperationsHost> MakeOperationsHost(IOperationNotices& notices, CScriptTransport& scripts) {
  COperationsHostParts parts;
  parts.scriptTransport = &scripts;
  parts.scriptFileTransport = &scripts;
  return std::make_unique<COperationsHost>(notices, std::move(parts));
}

// A batch command over the fleet map with the run's operations host.
CBatchResult RunBatchWith(COperationsHost* host, const CStringArray& groups, const CStringArray& terminals,
                          const char* command) {
  CBatchCommandContext context;
  context.logger = AppLogger();
  context.programFolder = GetModuleFolder(nullptr);
  context.host = host;
  context.wolTarget = WakeOnLanTargetFromEnvironment();
  context.commandSeconds = BatchCommandSecondsFromEnvironment(&context.commandSecondsRefused);
  if (!context.wolTarget.address.empty() || context.wolTarget.port != 0) {
    if (context.logger->IsEnabledFor(LOG_LEVEL_INFO))
      context.logger->InfoFormat("Wake-on-LAN target from HARBIX_WOL_TARGET: address '%s', port %u",
                                 context.wolTarget.address.c_str(), static_cast<unsigned>(context.wolTarget.port));
  }
  return ::RunBatchCommand(context, groups, terminals, command);
}

// The end of a run, once its workers have ended: the objects still alive
// are reported and the log appenders stopped.
void EndProcess() {
  CLogger* log = AppLogger();
  const int groups = GetLiveGroupObjectCount();
  const int terminals = GetLiveTerminalObjectCount();
  const int templates = GetLiveTemplateObjectCount();
  if (log->IsEnabledFor(LOG_LEVEL_ERROR)) {
    if (groups > 0) log->ErrorFormat("Allocation error: group objects count:%d", groups);
    if (terminals > 0) log->ErrorFormat("Allocation error: terminal objects count:%d", terminals);
    if (templates > 0) log->ErrorFormat("Allocation error: template objects count:%d", templates);
  }
  if (log->IsEnabledFor(LOG_LEVEL_INFO)) log->Info("End of session");
  std::string errors;
  g_LogFactory.StopAppenders(errors);
}

// `placeTools`: the tools, the console's keys and the agent's certificates
// are placed in the work folder too (PlaceWorkTools).
BOOL StartProcess(const std::string& fileTitle, const WarnFunction& warn, bool placeTools = true);
BOOL PlaceWorkTools(CLogger* log);

// A text on standard error (a line end added when it has none).
void PrintError(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
  std::fflush(stderr);
}

// A note on the command line: the log (warning) and standard error.
void NoteOnStandardError(const std::string& text) {
  CLogger* log = AppLogger();
  if (log->IsEnabledFor(LOG_LEVEL_WARN)) log->Warn(text.c_str());
  PrintError(text);
}

// A command line that opens no window (the usage, an error, the batch
// commands): the same start-up and batch work as a window's run, without
// the toolkit, so no display is needed. The usage goes to standard output,
// errors to standard error, both to the log too. `windowWanted`: the command
// line asked for the window, which cannot open because the toolkit could
// not start; the run says so after the batch commands.
class CCommandLineRun final : public CHarbixAppCommon, private ICommandLineHost {
 public:
  int Run(const std::string& fileTitle, const std::vector<std::string>& args, bool windowWanted) {
    SupplyWindowsEnvironment(nullptr);
    // The usage and a refused command line need neither the tools nor the
    // console's keys: they are placed before the first batch command.
    if (!StartProcess(fileTitle, &Warn, false)) return HARBIX_EXIT_STARTUP;
    SetAgentMultiTransactions(CRegistrySettings::GetMachineSockSSLMultiTransac());
    LogCommandLine(fileTitle, args);
    int exitCode = HARBIX_EXIT_OK;
    if (!args.empty() && !ParseCommandLine(*this, args, fileTitle, *this)) {
      ShowMessage("Error during parsing command line arguments", true);
      exitCode = HARBIX_EXIT_COMMAND_LINE;
    } else {
      exitCode = BatchExitStatus(m_batchFailures, m_batchNamesWithNothingDone);
    }
    if (m_toolsPlaced.has_value() && !*m_toolsPlaced) exitCode = HARBIX_EXIT_STARTUP;
    if (m_fleetMapUnreadable) exitCode = HARBIX_EXIT_STARTUP;
    if (windowWanted) {
      const char* display = std::getenv("DISPLAY");
      ShowMessage(label_text::LabelWith(kLabelWindowCannotOpen, display != nullptr ? display : ""), true);
      exitCode = HARBIX_EXIT_STARTUP;
    }
    g_bStopThreads = 1;
    m_operationsHost.reset();
    m_scriptTransport.reset();
    EndProcess();
    return exitCode;
  }

 private:
  // A start-up problem that does not stop the run, on standard error.
  static void Warn(const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  }
  void ShowMessage(const std::string& text, bool error) override {
    CLogger* log = AppLogger();
    if (log->IsEnabledFor(error ? LOG_LEVEL_ERROR : LOG_LEVEL_INFO))
      log->Log(error ? LOG_LEVEL_ERROR : LOG_LEVEL_INFO, text.c_str());
    if (error) {
      PrintError(text);
      return;
    }
    std::fputs(text.c_str(), stdout);
    if (text.empty() || text.back() != '\n') std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  void ShowNote(const std::string& text) override { NoteOnStandardError(text); }
  // The work folder's tools and keys, and the operations host that uses
  // them, once, before the first batch command: false when they could not
  // be placed (the start's failure, said on standard error).
  bool PlaceToolsOnce() {
    if (!m_toolsPlaced.has_value()) {
      m_toolsPlaced = PlaceWorkTools(AppLogger()) != FALSE;
      // No window takes the notices: they go to the log, and a question (a
      // changed host key) is refused at once.
      if (*m_toolsPlaced) {
        m_scriptTransport = std::make_unique<CScriptTransport>();
        m_operationsHost = MakeOperationsHost(m_notices, *m_scriptTransport);
      }
    }
    return *m_toolsPlaced;
  }
  // No batch command reaches a Windows agent (Wake-on-LAN is a datagram, a
  // shutdown goes to Linux terminals only): the agents' TLS layer is not
  // set up, so a certificate setting of the window's tells nothing here.
  void RunBatchCommand(const CStringArray& groups, const CStringArray& terminals, const char* command) override {
    // A map refused to the first command is not asked for again.
    if (!PlaceToolsOnce() || m_fleetMapUnreadable) return;
    const CBatchResult result = RunBatchWith(m_operationsHost.get(), groups, terminals, command);
    if (!result.logProblem.empty()) PrintError(result.logProblem);
    if (!result.mapError.empty()) {
      // Nothing was sent: the run fails with the store's reason.
      m_fleetMapUnreadable = true;
      PrintError(result.mapError);
      return;
    }
    const int failures = result.failures;
    m_batchFailures += failures;
    m_batchNamesWithNothingDone += result.NamesWithNothingDone();
    // The batch log has them already.
    for (const std::string& text : result.notes) PrintError(text);
    for (const std::string& text : result.unloadable) PrintError(text);
    for (const std::string& name : result.unknownGroups) PrintError(UnknownBatchGroupText(name));
    for (const std::string& name : result.unknownTerminals) PrintError(UnknownBatchTerminalText(name));
    for (const std::string& label : result.leftAlone) PrintError(LeftAloneBatchTerminalText(label));
    for (const std::string& name : result.idleGroups) PrintError(IdleBatchGroupText(name));
    for (const std::string& name : result.idleTerminals) PrintError(IdleBatchTerminalText(name));
    // Each terminal the command failed on, with the reason, as the log has
    // it (a log that lost lines of the run holds none of them for sure).
    for (const std::string& text : result.sendErrors) PrintError(text);
    // Where the batch logged, for the script that started it: only a file
    // that holds its lines is named.
    std::string log;
    if (auto* appender = dynamic_cast<CFileAppender*>(g_LogFactory.FindAppender("DefaultAppender"));
        appender != nullptr && appender->IsFileOpen() && !result.logLostLines)
      log = appender->GetOpenedFileName();
    const std::string names =
        log.empty() ? "no log file names them" : StrFormat("the log '%s' names them", log.c_str());
    if (failures > 0)
      ShowMessage(StrFormat("'%s' failed on %d terminal(s): %s", command, failures, names.c_str()), true);
    else if (const int idle = result.NamesWithNothingDone(); idle > 0)
      ShowMessage(StrFormat("'%s' did nothing for %d name(s) given: %s", command, idle, names.c_str()), true);
    else if (result.logLostLines)
      ShowMessage(StrFormat("'%s' done (its log could not take every line)", command), false);
    else if (log.empty())
      ShowMessage(StrFormat("'%s' done (no log file)", command), false);
    else
      ShowMessage(StrFormat("'%s' done (log '%s')", command, log.c_str()), false);
  }

  CAppOperationNotices m_notices;
  std::unique_ptr<CScriptTransport> m_scriptTransport;
  std::unique_ptr<COperationsHost> m_operationsHost;
  int m_batchFailures = 0;
  int m_batchNamesWithNothingDone = 0;
  std::optional<bool> m_toolsPlaced;
  bool m_fleetMapUnreadable = false;
};

// The machine's socket buffer size, when it has one, for every socket made
// from now on.
void ApplySocketBufferSize(CLogger* log) {
  DWORD size = 0;
  if (!CRegistrySettings::QueryMachineSocketBufferSize(size)) return;
  const DWORD old = CSock::SetDefaultBufferSize(size);
  if (log->IsEnabledFor(LOG_LEVEL_INFO))
    log->InfoFormat("Socket buffer size overridden with %u bytes (old was %u bytes, Diff:%d bytes)",
                    static_cast<unsigned>(size), static_cast<unsigned>(old),
                    static_cast<int>(static_cast<long long>(size) - static_cast<long long>(old)));
}

}  // namespace

int BatchExitStatus(int failures, int namesWithNothingDone) {
  if (failures > 0) return HARBIX_EXIT_BATCH;
  if (namesWithNothingDone > 0) return HARBIX_EXIT_UNKNOWN_NAME;
  return HARBIX_EXIT_OK;
}

int HarbixMain(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const std::string fileTitle = ProgramFileTitle(argc > 0 ? argv[0] : "Harbix");
  if (!CommandLineOpensWindow(args)) return CCommandLineRun().Run(fileTitle, args, false);
  // The toolkit is started here rather than inside wxEntry, so that a start
  // without a display still runs the command line's batch commands before
  // it ends. The toolkit's own complaint stays unsaid: the run's line says
  // the window cannot open, after the batch commands.
  bool toolkitStarted = false;
  {
    wxLogNull quiet;
    toolkitStarted = wxEntryStart(argc, argv);
  }
  if (!toolkitStarted) return CCommandLineRun().Run(fileTitle, args, true);
  int status = -1;
  try {
    if (wxTheApp->CallOnInit()) {
      // OnExit follows a successful OnInit, also when the run throws.
      struct CallOnExit {
        ~CallOnExit() { wxTheApp->OnExit(); }
      } onExit;
      status = wxTheApp->OnRun();
    }
  } catch (...) {
    wxTheApp->OnUnhandledException();
    status = -1;
  }
  wxEntryCleanup();
  return status;
}

CHarbixApp::CHarbixApp() = default;
CHarbixApp::~CHarbixApp() = default;

bool CHarbixApp::OnInit() {
  IgnoreBrokenPipeSignal();
  // A close request is taken from here on, also while a start-up box waits
  // for its answer.
  m_modalLoops = std::make_unique<CModalLoops>();
  SetSignalHandler(SIGTERM, &CHarbixApp::OnCloseSignal);
  SetSignalHandler(SIGINT, &CHarbixApp::OnCloseSignal);
  // The toolkit's own option parser is left out: the console reads its
  // command line itself.
  m_fileTitle = ProgramFileTitle(argc > 0 ? argv[0].utf8_string() : std::string("Harbix"));
  for (int i = 1; i < argc; ++i) m_arguments.push_back(argv[i].utf8_string());
  SupplyWindowsEnvironment(nullptr);

  if (!InitApplication()) {
    m_exitCode = HARBIX_EXIT_STARTUP;
    return true;
  }
  m_started = true;
  // The TLS layer of the Windows agent and fleet server connections, once;
  // when it fails the start goes on and those connections fail on use.
  m_tlsInitError = StartTls();
  if (!m_tlsInitError.empty()) {
    if (AppLogger()->IsEnabledFor(LOG_LEVEL_ERROR))
      AppLogger()->ErrorFormat("Error while initializing SSL layer: %s", m_tlsInitError.c_str());
    wxMessageBox(wxString::FromUTF8(StrFormat("Error while initializing SSL layer: %s", m_tlsInitError.c_str())),
                 wxString::FromUTF8(GetLabelText(GetInterfaceLanguage(), 0, 120)), wxOK | wxICON_ERROR);
  }
  SetAgentMultiTransactions(CRegistrySettings::GetMachineSockSSLMultiTransac());

  m_notices = std::make_unique<CAppOperationNotices>();
  m_noticeAdapter = std::make_unique<COperationNoticeAdapter>(*m_notices);
  m_scriptTransport = std::make_unique<CScriptTransport>();
  m_operationsHost = MakeOperationsHost(*m_noticeAdapter, *m_scriptTransport);

  m_exitCode = Run();
  return true;
}

int CHarbixApp::OnRun() {
  if (!m_windowOpen) return m_exitCode;
  return wxApp::OnRun();
}

int CHarbixApp::OnExit() {
  if (m_started) EndOfRun();
  m_started = false;
  m_modalLoops.reset();
  return wxApp::OnExit();
}

// The start-up of the process, for a run with a window and for a command
// line without one: `warn` tells the user of a problem that does not stop
// the start (a box, or standard error when no toolkit runs).
namespace {

// A start-up that cannot go on says why on standard error too: the log may
// be what could not be made.
BOOL StartFailed(CLogger* log, const std::string& text) {
  if (log->IsEnabledFor(LOG_LEVEL_ERROR)) log->Error(text.c_str());
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  return FALSE;
}

BOOL StartProcess(const std::string& fileTitle, const WarnFunction& warn, bool placeTools) {
  WSADATA data{};
  CSock::WSAStartup(&data, 1, 1, nullptr);

  g_bClientServerMode = SelectClientServerMode(fileTitle, std::getenv("HARBIX_MODE"));
  SetClientServerMode(g_bClientServerMode != 0);
  // The values that were once built in come from the settings from now on.
  UseStoredValueKeySettings();
  UseSettingsForBuiltInValues();

  std::string errors;
  if (!LoadConfiguration("Harbix", BuildClientLogConfiguration().c_str(), errors, TRUE, nullptr))
    warn(errors, "unable to load logging config");
  std::string appenderErrors;
  g_LogFactory.StartAppenders(appenderErrors);

  CLogger* log = AppLogger();
  MigrateRegistryKey(log);

  if (log->IsEnabledFor(LOG_LEVEL_INFO)) {
    log->Info(std::string(58, '=').c_str());
    log->InfoFormat("Program build: %s %s", fileTitle.c_str(), GetModuleFileDate(nullptr, FALSE).c_str());
    log->InfoFormat("Version %s %s", kProgramVersion, GetLegalNoticeText(2005, TRUE).c_str());
    log->InfoFormat("Mode: %s", g_bClientServerMode ? "client-server" : "standalone");
  }
  if (log->IsEnabledFor(LOG_LEVEL_DEBUG)) log->Debug("Trace mode activated");

  if (CRegistrySettings::GetTerminalTraceActivated() != 0) {
    if (log->IsEnabledFor(LOG_LEVEL_INFO)) log->Info("Termainal trace mode activated");
    g_LogFactory.SetLevelByPrefix(kTerminalLoggerName, LOG_LEVEL_DEBUG, 0);
  }

  // Texts come from the label table in the chosen language from here on.
  InstallLabelTable();
  g_wLanguage = InitInterfaceLanguage();
  // The toolkit's own texts (the boxes' Yes and No) in the same language.
  if (!UseToolkitLanguage(g_wLanguage) && log->IsEnabledFor(LOG_LEVEL_WARN))
    log->Warn("The toolkit's French texts (wxstd-3.2, Debian's wx3.2-i18n) are missing: its buttons stay English");
  if (log->IsEnabledFor(LOG_LEVEL_DEBUG))
    log->DebugFormat("DumpLogConfig:\n%s", g_LogFactory.GetConfigurationReport().c_str());
  ApplySocketBufferSize(log);
  // What the user configured for the connections and operations on the
  // terminals, for the window and the batch commands alike.
  ApplyUserRunSettings(g_bClientServerMode != 0);

  auto fail = [log](const std::string& text) { return StartFailed(log, text); };
  std::string error;
  const std::string templates = CRegistrySettings::GetUserTemplatesConfigDir();
  if (!DirectoryExists(templates) && !EnsurePrivateFolder(templates, &error, "templates folder"))
    return fail(StrFormat("Unable to create directory '%s' (%s)", templates.c_str(), error.c_str()));
  // A template import killed half way left its private folder beside the
  // templates' folders (up to the size of a whole template): it goes now,
  // unless the import's process still runs.
  RemoveTemplateImportLeftovers(CConfigurationTemplate::GetTemplatesRootDir());
  if (!CreateWorkDir(&error))
    return fail(StrFormat("Unable to create directory '%s' (%s)", GetWorkDir().c_str(), error.c_str()));
  return placeTools ? PlaceWorkTools(log) : TRUE;
}

// The tools, the console's own keys (made for this installation at the
// first start) and the agent's certificates from the certificate settings.
BOOL PlaceWorkTools(CLogger* log) {
  std::string error;
  ToolCertificateSources certificates;
  certificates.rootCertificate = CRegistrySettings::GetRootCertPath();
  certificates.clientCertificate = CRegistrySettings::GetClientCertPath();
  if (!ExtractConsoleTools(log, &error, &certificates))
    return StartFailed(log, StrFormat("Unable to extract all working resources (%s).", error.c_str()));
  return TRUE;
}

}  // namespace

BOOL CHarbixApp::InitApplication() {
  return StartProcess(m_fileTitle, [](const std::string& text, const std::string& caption) {
    wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK | wxICON_WARNING);
  });
}

int CHarbixApp::Run() {
  CLogger* log = AppLogger();
  LogCommandLine(m_fileTitle, m_arguments);
  int exitCode = HARBIX_EXIT_OK;
  if (!m_arguments.empty()) {
    const BOOL parsed = ParseCommandLine(*this, m_arguments, m_fileTitle, *this);
    if (!parsed) {
      ShowMessage("Error during parsing command line arguments", true);
      exitCode = HARBIX_EXIT_COMMAND_LINE;
    }
    if (m_insecureSSL) {
      SetRunInsecureSSL(true);
      if (log->IsEnabledFor(LOG_LEVEL_WARN))
        log->Warn("SSL certificates of the fleet server are not checked during this run (-insecureSSL)");
    }
    // A refused line opens no window.
    if (m_options.noUI || !parsed)
      return exitCode == HARBIX_EXIT_OK ? BatchExitStatus(m_batchFailures, m_batchNamesWithNothingDone) : exitCode;
  }
  RunMainDialog();
  return HARBIX_EXIT_OK;
}

BOOL CHarbixApp::RunMainDialog() {
  CLogger* log = AppLogger();
  if (m_modalLoops && m_modalLoops->TerminationRequested()) {
    if (log->IsEnabledFor(LOG_LEVEL_INFO)) log->Info("Close requested during the start-up: no window opens");
    return FALSE;
  }
  CTerminalOperationSlots::SetLimit(static_cast<int>(CRegistrySettings::GetMaxConcurrentTerms()));
  const std::string baseTitle = MainWindowBaseTitle(g_bClientServerMode);

  m_instance = std::make_unique<CMainWindowInstance>();
  std::string note;
  const CMainWindowInstance::Claim claim = m_instance->Take(
      GetWorkDir(), baseTitle,
      [this] {
        CallAfter([this] {
          if (m_window == nullptr) return;
          m_window->BringToFront();
          CLogger* log = AppLogger();
          if (log->IsEnabledFor(LOG_LEVEL_INFO)) log->Info("Main window brought to the front for a later start");
        });
      },
      &note);
  if (!note.empty() && log->IsEnabledFor(LOG_LEVEL_WARN)) log->WarnFormat("Single instance: %s", note.c_str());
  if (claim != CMainWindowInstance::Claim::First) {
    m_instance.reset();
    if (log->IsEnabledFor(LOG_LEVEL_INFO))
      log->InfoFormat("'%s' is already open: %s", baseTitle.c_str(),
                      claim == CMainWindowInstance::Claim::OtherRaised
                          ? "its window was brought to the front"
                          : "its window could not be asked to show itself");
    return FALSE;
  }

  const std::string title = MainWindowTitle(g_bClientServerMode, m_insecureSSL);
  CHarbixDlg::Options options;
  options.title = title;
  options.groupFilter = m_options.groupFilter;
  options.queryServerInterval = m_options.queryServerInterval;
  options.virtualTermRoots = m_options.virtualTermRoots;
  options.runLoadScript = m_options.execOnLoadTreeScript;
  options.tlsInitError = m_tlsInitError;
  options.operationsHost = m_operationsHost.get();
  options.notices = m_notices.get();
  options.ended = [this] {
    m_window = nullptr;
    // The SSH agent started for the console's keys ends with the window,
    // by its process id.
    if (m_scriptTransport) m_scriptTransport->StopAgent();
    // The run ends with its window.
    ExitMainLoop();
  };
  m_window = new CHarbixDlg(std::move(options));
  m_window->OnInitDialog();
  SetTopWindow(m_window);
  m_window->Show(true);
  m_windowOpen = true;
  if (log->IsEnabledFor(LOG_LEVEL_INFO)) log->InfoFormat("Main window opened: '%s'", title.c_str());
  return TRUE;
}

void CHarbixApp::ShowMessage(const std::string& text, bool error) {
  CLogger* log = AppLogger();
  if (log->IsEnabledFor(error ? LOG_LEVEL_ERROR : LOG_LEVEL_INFO))
    log->Log(error ? LOG_LEVEL_ERROR : LOG_LEVEL_INFO, text.c_str());
  wxMessageBox(wxString::FromUTF8(text), "Harbix", wxOK | (error ? wxICON_ERROR : wxICON_INFORMATION));
}

void CHarbixApp::ShowNote(const std::string& text) { NoteOnStandardError(text); }

void CHarbixApp::RunBatchCommand(const CStringArray& groups, const CStringArray& terminals, const char* command) {
  const CBatchResult result = RunBatchWith(m_operationsHost.get(), groups, terminals, command);
  // The window opens after: the box says why nothing was sent.
  if (!result.mapError.empty()) ShowMessage(result.mapError, true);
  m_batchFailures += result.failures;
  m_batchNamesWithNothingDone += result.NamesWithNothingDone();
}

void CHarbixApp::EndOfRun() {
  g_bStopThreads = 1;
  m_instance.reset();
  // No fleet-server request may still be inside the HTTP library when the
  // process's static objects go: those still running are waited for, as
  // long as the log-out at most.
  if (!CFleetServer::WaitForRequests(std::chrono::seconds(15)) && AppLogger()->IsEnabledFor(LOG_LEVEL_ERROR))
    AppLogger()->ErrorFormat("Fleet server requests still running at the end of the run: %d",
                             CFleetServer::RunningRequests());
  // The workers end before the objects they use go.
  m_operationsHost.reset();
  m_noticeAdapter.reset();
  m_notices.reset();
  m_scriptTransport.reset();
  EndProcess();
}

void CHarbixApp::OnCloseSignal(int signal) {
  auto* app = dynamic_cast<CHarbixApp*>(wxTheApp);
  if (app == nullptr || app->m_modalLoops == nullptr) return;
  CLogger* log = AppLogger();
  if (log->IsEnabledFor(LOG_LEVEL_INFO))
    log->InfoFormat("Close requested (signal %d), %d box(es) or dialog(s) open", signal,
                    app->m_modalLoops->OpenCount());
  app->m_modalLoops->RequestTermination([app] { app->CloseOnRequest(); });
}

void CHarbixApp::CloseOnRequest() {
  if (m_window != nullptr) {
    // As the system's end of session: no question waits for an answer.
    m_window->Close(true);
  } else {
    ExitMainLoop();
  }
}
