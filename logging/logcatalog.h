// The catalogues of appender and logger names of the product family, and the
// built-in logging configuration texts (in the XML format read by
// LoadConfiguration, commonlib/logconfig.h).
//
// Every class of the console gets its logger name through LoggerNameById;
// the console's built-in configuration names its appenders and categories
// through the same catalogues.
#pragma once

#include <string>

#include "platform/wintypes.h"

class CLogFactory;

// Component masks of the logger catalogue: which programs use a logger.
enum : int {
  LOG_COMPONENT_CONSOLE = 1,
  LOG_COMPONENT_SERVICE = 2,
  LOG_COMPONENT_UTILITY = 4,
  LOG_COMPONENT_AGENT = 8,
  LOG_COMPONENT_WOL = 16,
  LOG_COMPONENT_REPORT = 32,
};

// Number of rows of each catalogue (separator rows included).
constexpr int kAppenderCatalogRows = 21;
constexpr int kLoggerCatalogRows = 37;

// The name of the first row with that id; "[NoAppenderDefined]" /
// "[NoLoggerDefined]" for 0 and for an id no row has.
const char* AppenderNameById(int id);
const char* LoggerNameById(int id);

// The texts of one row (empty for a separator row); FALSE when the row is
// out of range.
BOOL GetAppenderCatalogEntry(int row, std::string& name, std::string& description);
BOOL GetLoggerCatalogEntry(int row, std::string& name, std::string& description);
// The id and component mask of a logger row; FALSE when out of range.
BOOL GetLoggerCatalogIds(int row, int& id, int& mask);

// Sets the level of the catalogue logger of that id (created when needed);
// FALSE for 0 and for an id no row has.
BOOL SetLoggerLevelById(int id, int level);
BOOL SetLoggerLevelById(CLogFactory& factory, int id, int level);

// The text used when a load is given no built-in text: one console appender
// at INFO with the basic layout, the root at ALL.
const char* GetDefaultLogConfiguration();

// The console's configuration: three daily files in %TEMP%/HarbixLogDir
// (Harbix, Harbix-Terminals and Harbix-LibSSH2), the client logger not
// additive, terminal objects at INFO, the SSH library at ERROR.
std::string BuildClientLogConfiguration();
// The configurations of the sibling programs of the product family.
std::string BuildAdminLogConfiguration();
std::string BuildReportLogConfiguration();
std::string BuildServiceLogConfiguration();
std::string BuildUtilityLogConfiguration();
std::string BuildAgentServiceLogConfiguration();
std::string BuildAgentUtilityLogConfiguration();
// A configuration sending to the UDP colour console on localhost.
// `categories` is "name[:priority],name[:priority],..."; a category without
// its own priority gets `categoryLevel`.
std::string BuildUDPLogConfiguration(int rootLevel, const char* categories, int categoryLevel, BOOL withConsole);

// The empty configuration documents: the XML declaration, `extra` (when
// given), then the empty root element (no line ends).
std::string BuildConsoleConfigDocument(const char* extra);
std::string BuildTerminalConfigDocument();
