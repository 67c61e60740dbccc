// The rules of the type and OS chooser (dialog 221): the lists it offers
// and the filter it hands back.
#pragma once

#include <string>

#include "commonlib/stringlist.h"

class CConfigurationTerminal;

// The entry that stands for any type or version (a blank and an asterisk).
inline constexpr const char kAnyTypeOrOS[] = " *";

// Adds a terminal's model name to `types` and its OS version ("%u.%u") to
// `versions`, each only when that exact text is not listed yet. Only Linux
// and Windows terminals count.
void AddTerminalTypeAndOS(const CConfigurationTerminal& terminal, CStringArray& types, CStringArray& versions);

// A list as the sorted combo box shows it: " *" first, then the texts in
// sorted order.
CStringArray TypeOrOSListEntries(const CStringArray& texts);

struct CTypeOSFilter {
  std::string termType;  // empty for any
  std::string osMajor;   // empty for any
  std::string osMinor;   // empty for any, or when the version has no "."
};
// The filter of the chosen entries: " *" gives empty texts; a version is
// split on "." into major (the first part) and minor (the second part,
// when there is one).
CTypeOSFilter TypeOSFilterOf(const std::string& typeEntry, const std::string& osEntry);
