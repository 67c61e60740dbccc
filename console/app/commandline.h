// The console's command line: options that configure the main window that
// follows, and the batch commands (Wake-on-LAN, shutdown) that run without a
// window.
//
// Every argument begins with '-' or '/'; the option name is compared without
// regard to case; an option that takes a value takes the next argument,
// whatever it is. Parsing stops at the first error, which is shown at once;
// options before it have taken effect. A value the console cannot use is an
// error: an interval that is not a whole number of seconds in the options
// dialog's range, an empty name in -Groups or -Terminals.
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
  // Runs "Wol" or "Shutdown" on the targets (batchcommands.h).
  virtual void RunBatchCommand(const CStringArray& groups, const CStringArray& terminals, const char* command) = 0;
};

inline constexpr const char kProgramVersion[] = "3.3.0148";
inline constexpr unsigned kDefaultQueryServerInterval = 300;

// The usage text for the program's file title, lines joined by line feeds.
std::string BuildUsageText(const std::string& fileTitle);

// Parses `args` (the program name excluded) into `app`. FALSE means an error
// was shown. The batch commands run before it returns.
BOOL ParseCommandLine(CHarbixAppCommon& app, const std::vector<std::string>& args, const std::string& fileTitle,
                      ICommandLineHost& host);

// Whether parsing `args` ends with the main window to open (no argument at
// all, or a window option reached before parsing ended), decided without
// writing a setting or running a batch command: the program asks before it
// starts its toolkit, so the usage, the errors and the batch commands of a
// command line without a window need no display.
bool CommandLineOpensWindow(const std::vector<std::string>& args);
