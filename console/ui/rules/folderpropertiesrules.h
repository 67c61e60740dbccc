// The rules of the group ("folder") properties dialog: when OK may be
// pressed, the ranges OK checks, and what OK stores.
#pragma once

#include <string>

struct FolderFields {
  std::string name;
  std::string timeRange;
  std::string maxTerminals;
  std::string maxBandwidth;
  std::string ipRanges;
};

struct FolderCheckResult {
  bool accepted = false;
  // The refused field's control id and the message (label 14) when refused.
  int refusedControl = 0;
  std::string text;
  // What OK stores when accepted.
  unsigned maxTerminals = 0;
  unsigned maxBandwidth = 0;
  std::string ipRanges;
};

class CFolderPropertiesRules {
 public:
  static constexpr unsigned kMaxTerminalsLimit = 5000;
  static constexpr unsigned kMaxBandwidthLimit = 10000;

  // OK needs a name, without the change mark "*" of the tree's captions
  // (NameHoldsChangeMark).
  static bool CanConfirm(const std::string& name);
  // The ranges of OK: the maximum number of terminals 0 to 5000 (field
  // 1613), the bandwidth 0 to 10000 (field 1615); the IP ranges with ","
  // written ";".
  static FolderCheckResult Check(const FolderFields& fields, unsigned short language);
};
