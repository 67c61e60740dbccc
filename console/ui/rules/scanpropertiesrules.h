// The rules of the scan properties dialog: which controls show and which
// are enabled, and the range check that OK runs before a scan starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct ScanControlStates {
  bool rangeShown = true;     // 1362, 1043, 1044, 1045, 1046, 1047, 1363, 1048, 1502
  bool lastEnabled = true;    // 1046
  bool countEnabled = false;  // 1047
  bool okEnabled = false;
};

// What the fields hold when OK is pressed.
struct ScanFields {
  bool broadcast = false;
  bool choiceTo = true;
  std::string firstText;
  std::string lastText;
  std::string countText;
  std::string ports;
};

// The members as the caller set them: addresses in network byte order.
struct ScanMembers {
  int bChoiceTo = 1;
  std::uint32_t nIPCount = 10;
  std::uint32_t dwFirstIP = 0;
  std::uint32_t dwLastIP = 0;
  std::string strPorts;
  int bBroadcast = 0;
};

enum class ScanVerdict {
  Accept,         // store `members` and close
  RefuseOrder,    // last < first: label 867, captioned 121
  RefuseTooMany,  // count above 65536: label 868, captioned 121
  RefuseCount,    // the count is not a number: label 14, captioned 121
  RefuseAddress,  // a needed address is not complete (OK should not have been enabled)
  RefusePort,     // a port of the list is not a number from 1 to 65535, captioned 121
  AskHuge,        // count above 512: ask with label 869 (captioned 122); Yes accepts
};

struct ScanCheckResult {
  ScanVerdict verdict = ScanVerdict::Accept;
  std::string text;     // the message for the verdict, in the interface language
  ScanMembers members;  // what OK stores (Accept and AskHuge)
};

class CScanPropertiesRules {
 public:
  static constexpr std::uint32_t kMaxScanCount = 65536;
  static constexpr std::uint32_t kAskScanCount = 512;

  static ScanControlStates States(bool broadcast, bool choiceTo, const std::string& firstText,
                                  const std::string& lastText);
  // The example under the ports field.
  static std::string PortsExample() { return "Ex: 443[,...]"; }
  // The first item of a comma-separated port list (blanks around an item
  // ignored) that is not a port number from 1 to 65535; none when every
  // item is one.
  static std::optional<std::string> FindBadPort(const std::string& ports);
  // The range check of OK. A broadcast scan checks the hidden range too; an
  // address field that is not complete there keeps the member's address.
  static ScanCheckResult Check(const ScanFields& fields, const ScanMembers& before, unsigned short language);
};
