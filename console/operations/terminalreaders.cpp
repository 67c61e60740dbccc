// Two small readers of a Linux terminal's state.
#include "console/operations/terminalreaders.h"

#include <charconv>

#include "commonlib/datetimeex.h"
#include "commonlib/stringlist.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/operations/operationframe.h"
#include "console/operations/termconfig.h"

namespace {

constexpr const char* kDateCommand = "date '+%s'";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// The result goes into a local first and reaches the caller's variable only at the end, so each
// FALSE leaves `seconds` untouched.
BOOL ParseSecondsSince1970(const std::string& line, DWORD& seconds) {
  size_t begin = 0, end = line.size();
  while (begin < end && IsBlank(line[begin])) ++begin;
  while (end > begin && IsBlank(line[end - 1])) --end;
  if (begin == end) return FALSE;
  // With signs and letters refused here, from_chars below can fail only on range: 4294967295 still
  // fits a 32-bit DWORD, 4294967296 gives FALSE.
  for (size_t i = begin; i < end; ++i)
    if (line[i] < '0' || line[i] > '9') return FALSE;
  DWORD value = 0;
  const auto [last, error] = std::from_chars(line.data() + begin, line.data() + end, value);
  if (error != std::errc() || last != line.data() + end) return FALSE;
  seconds = value;
  return TRUE;
}

BOOL ReadTerminalDate(COperationContext& context, CConfigurationTerminal& terminal, CDateTimeEx& dateTime) {
  CStringArray lines;
  // A command that succeeds but prints nothing counts as a failure too, and this test keeps
  // front() off an empty list.
  if (!ThreadExecCommand(context, terminal, kDateCommand, &lines, nullptr) || lines.empty()) return FALSE;
  DWORD seconds = 0;
  if (!ParseSecondsSince1970(lines.front(), seconds)) return FALSE;
  dateTime.SetSecondsSince1970(seconds);
  return TRUE;
}

BOOL ReadTerminalNetworkName(COperationContext& context, CConfigurationTerminal& terminal, std::string& name,
                             std::string* errorText) {
  std::string error;
  // The text is collected in a local so that callers may pass a null errorText. The name is looked
  // up in the tree only after this read has succeeded.
  if (!GetTerminalConfig(context, terminal, 0, &error)) {
    if (errorText) *errorText = error;
    return FALSE;
  }
  name = GetConfigValue(terminal, "network", "name", 0);
  return TRUE;
}
