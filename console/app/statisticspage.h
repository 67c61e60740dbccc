// The fleet server's terminal statistics page (command 32874): the server
// gives a second session ("/auth/logindup") whose id opens the page
// "<server>/qeltermstats/#/fromhb?x-sessionid=<id>" in the browser of the
// BrowserPath setting or, when that is empty, in the desktop's default
// handler (xdg-open). Programs are started by an argument vector, never
// through a shell.
//
// The new session id is a secret: it stands in the address given to the
// browser and nowhere else (no log line, no message text).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/app/commandhelpers.h"
#include "console/operations/fleetserver.h"

class CLogger;

// The desktop's handler of addresses (LaunchProgram names its package when
// it is missing).
inline constexpr const char kDefaultUrlHandler[] = "xdg-open";

// "<server>/qeltermstats/#/fromhb?x-sessionid=<id>".
std::string StatisticsPageUrl(const std::string& serverUrl, const std::string& sessionId);
// The argument vector that opens an address: the browser with the address
// as its one argument, or the default handler when no browser is set.
std::vector<std::string> UrlOpenCommand(const std::string& browserPath, const std::string& url);

struct CStatisticsPageResult {
  enum class Outcome {
    Opened,        // the browser was started
    NoNewSession,  // the reply held no new session id: label 236 with `text` (the reply's message)
    Failed,        // the request failed with a session open: label 235 with `text` (the error)
    LoginNeeded,   // no session: the login is asked for (command 1752), nothing shown
    LaunchFailed,  // the browser could not be started: `text` says why
  };
  Outcome outcome = Outcome::Failed;
  std::string text;
};

// The whole command, without a window: asks the second session, builds the
// address and starts the browser through `launch` (the window runs it on a
// thread of its own).
CStatisticsPageResult OpenStatisticsPage(const CFleetServer& server, CLogger* logger, const std::string& serverUrl,
                                         const std::string& browserPath, const ProgramLauncher& launch);
