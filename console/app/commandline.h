// The console's command line: options that configure the main window that
// follows, and the batch commands (Wake-on-LAN, shutdown) that run without a
// window.
//
// Every argument begins with '-' or '/'; the option name is compared without
// regard to case; an option that takes a value takes the next argument
// unless that is one of the options (then, as when it is given last, the
// value is missing and the line refused; an empty argument is a value). A
// help option anywhere shows the usage and nothing else of the line takes
// effect. The whole line is read before any of it takes effect: the first
// error is shown and nothing of the line is stored, run or opened. A value
// the console cannot use is an error: an interval that is not a whole
// number of seconds from 1 to the options dialog's greatest, an empty name
// in -Groups or -Terminals; so are -Groups and -Terminals without a batch
// command. An interval under the dialog's least is raised to it, with a
// note.
#pragma once

#include <string>
#include <vector>

#include "commonlib/stringlist.h"
#include "platform/wintypes.h"

// What the command line hands to the main window.
struct CCommandLineOptions {
  int execOnLoadTreeScript = 0;
  // Set while parsing; cleared by every window option. Still set after
  // parsing: the program ends without a window.
  int noUI = 0;
  int queryServerInterval = -1;  // seconds; -1: not given
  std::string groupFilter;
  CStringArray virtualTermRoots;

  // Field by field, the list cleared and refilled.
  void CopyFrom(const CCommandLineOptions& other);
};

// The application's part that the command line fills.
class CHarbixAppCommon {
 public:
  CCommandLineOptions m_options;
  int m_dontDeleteWorkEnv = 0;
  // -insecureSSL: the fleet server's certificate is not checked during this
  // run. Never written to the settings.
  bool m_insecureSSL = false;

  // The profile-integer lookup of the application: always the default.
  static int GetInt(const char* section, const char* entry, int defaultValue);
};

// What parsing needs from the program.
class ICommandLineHost {
 public:
  virtual ~ICommandLineHost() = default;
  // A box captioned "Harbix": an error icon when `error`, else information.
  virtual void ShowMessage(const std::string& text, bool error) = 0;
  // A note on an accepted line (a value that was adjusted): standard error
  // and the log, never a box.
  virtual void ShowNote(const std::string& text) = 0;
  // Runs "Wol" or "Shutdown" on the targets (batchcommands.h).
  virtual void RunBatchCommand(const CStringArray& groups, const CStringArray& terminals, const char* command) = 0;
};

inline constexpr const char kProgramVersion[] = "3.3.0148";
inline constexpr unsigned kDefaultQueryServerInterval = 300;

// The usage text for the program's file title, lines joined by line feeds.
std::string BuildUsageText(const std::string& fileTitle);

// Parses `args` (the program name excluded) into `app`. FALSE means an error
// was shown, and the line changed nothing (no setting, no batch command, the
// no-UI flag set). The batch commands run before it returns.
BOOL ParseCommandLine(CHarbixAppCommon& app, const std::vector<std::string>& args, const std::string& fileTitle,
                      ICommandLineHost& host);

// Whether parsing `args` ends with the main window to open (no argument at
// all, or an accepted line with a window option and no help option;
// -DontDeleteWorkEnv and -ExecOnLoadTreeScript alone open none, and a note
// says they do nothing), decided without writing a setting or running a
// batch command: the program asks before it starts its toolkit, so the
// usage, the errors and the batch commands of a command line without a
// window need no display. A server the store does not take is said
// (ICommandLineHost::ShowMessage) and the line goes on.
bool CommandLineOpensWindow(const std::vector<std::string>& args);
