/*
 * Fetches the terminal logger once, on first use, and hands a failure text to an optional
 * out-parameter, with or without an error line in the log.
 */
#include "console/model/terminallog.h"

#include "logging/logcatalog.h"
#include "logging/logfactory.h"

CLogger* TerminalOperationsLogger() {
  static CLogger* s_log = g_LogFactory.GetLogger(LoggerNameById(3));
  return s_log;
}

void SetErrorText(std::string* errorText, const std::string& text) {
  if (errorText) *errorText = text;
}

void SetAndLogErrorText(std::string* errorText, const std::string& text) {
  SetErrorText(errorText, text);
  CLogger* log = TerminalOperationsLogger();
  if (log && log->IsEnabledFor(LOG_LEVEL_ERROR)) log->Error(text.c_str());
}
