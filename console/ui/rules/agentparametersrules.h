// The rules of the agent deployment dialog: which address the field shows,
// when OK may be pressed, where the agent file browser starts.
#pragma once

#include <string>

class CAgentParametersRules {
 public:
  // The file browser's filter.
  static constexpr const char* kAgentFileFilter =
      "QelTermAgent files(QelTermAgentSvc.exe)|QelTermAgentSvc.exe|All files|*.*||";

  // The address field's text for a preset address: the address in dotted
  // form, or nothing when the preset is not an IPv4 address.
  static std::string AddressToShow(const std::string& preset);
  // OK needs a complete address, a Windows user and an install folder (the
  // password and the agent file may be empty).
  static bool CanConfirm(const std::string& addressField, const std::string& user, const std::string& installFolder);
  // The folder the agent file browser starts in: the current file's folder,
  // else "WinPackages" beside the program; at most 260 characters.
  static std::string BrowseStartFolder(const std::string& agentFile, const std::string& programFolder);
};
