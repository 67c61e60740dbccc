/*
 * Runs the statistics page command as a chain of steps: request the second session, check its id,
 * then launch the program with the finished address. Each step that fails returns at once with its
 * own outcome, so the caller can choose its reaction without reading the text. The logger may be
 * null; the server object and the launcher must be usable.
 */
#include "console/app/statisticspage.h"

#include "commonlib/base/strformat.h"
#include "logging/logfactory.h"

namespace {

void LogAt(CLogger* logger, int level, const std::string& text) {
  if (logger != nullptr && logger->IsEnabledFor(level)) logger->Log(level, text.c_str());
}

}  // namespace

std::string StatisticsPageUrl(const std::string& serverUrl, const std::string& sessionId) {
  return FleetServerStatisticsPageUrl(serverUrl, sessionId);
}

std::vector<std::string> UrlOpenCommand(const std::string& browserPath, const std::string& url) {
  if (!browserPath.empty()) return {browserPath, url};
  return {kDefaultUrlHandler, url};
}

CStatisticsPageResult OpenStatisticsPage(const CFleetServer& server, CLogger* logger, const std::string& serverUrl,
                                         const std::string& browserPath, const ProgramLauncher& launch) {
  CStatisticsPageResult result;
  std::string sessionId;
  std::string message;
  const CFleetServerResult asked = server.GetSecondSession(sessionId, message);
  if (!asked.ok) {
    // A request that ended the session (or found none) asks for the login.
    if (!server.IsLoggedIn()) {
      LogAt(logger, LOG_LEVEL_INFO, "Statistics page: no server session, the login is asked for");
      result.outcome = CStatisticsPageResult::Outcome::LoginNeeded;
      return result;
    }
    LogAt(logger, LOG_LEVEL_WARN, StrFormat("Statistics page: unable to get a new session (%s)", asked.error.c_str()));
    result.outcome = CStatisticsPageResult::Outcome::Failed;
    result.text = asked.error;
    return result;
  }
  // A request can succeed and still bring no id; the server's message then serves as the
  // explanation.
  if (sessionId.empty()) {
    result.outcome = CStatisticsPageResult::Outcome::NoNewSession;
    result.text = message;
    LogAt(logger, LOG_LEVEL_WARN,
          StrFormat("Statistics page: the server gave no new session (%s)", result.text.c_str()));
    return result;
  }
  // The logged address is built with a placeholder in place of the id, and only the id's length is
  // written.
  LogAt(logger, LOG_LEVEL_INFO,
        StrFormat("Statistics page: new session received (%zu characters), opening '%s' with %s", sessionId.size(),
                  StatisticsPageUrl(serverUrl, "<hidden>").c_str(),
                  browserPath.empty() ? kDefaultUrlHandler : browserPath.c_str()));
  std::string launchError;
  if (!launch(UrlOpenCommand(browserPath, StatisticsPageUrl(serverUrl, sessionId)), &launchError)) {
    LogAt(logger, LOG_LEVEL_ERROR, StrFormat("Statistics page: %s", launchError.c_str()));
    result.outcome = CStatisticsPageResult::Outcome::LaunchFailed;
    result.text = launchError;
    return result;
  }
  result.outcome = CStatisticsPageResult::Outcome::Opened;
  return result;
}
