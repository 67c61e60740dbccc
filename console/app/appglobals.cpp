/*
 * Defines the process-wide flags with their values before start-up; the logger pointer and the
 * frame record are set up on first call.
 */
#include "console/app/appglobals.h"

#include "console/app/commandline.h"
#include "logging/logfactory.h"

std::atomic<int> g_bClientServerMode{0};
std::atomic<WORD> g_wLanguage{0xFFFF};
std::atomic<int> g_bQelTermAdmin{0};
std::atomic<int> g_bStopThreads{0};

CLogger* AppLogger() {
  static CLogger* const log = g_LogFactory.GetLogger("net.trevalo.Harbix.Client");
  return log;
}

CHarbixAppCommon& GetFrameAppCommon() {
  static CHarbixAppCommon common;
  return common;
}
