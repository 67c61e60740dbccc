// The rules of the virtual terminals, which need no window: the "@" list
// files, the identity file "terminal_ident.txt" of a terminal folder, the
// variables CD, CDREL and TERM_INDEX its values may refer to, the option
// switches, the dotted addresses and the fixed display description.
//
// The variables live in a map of their own, handed to the expansion, never
// in the process's environment, which other threads read.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "commonlib/stringlist.h"

class CJSonItem;

using VirtualTermVariables = std::map<std::string, std::string>;

// The identity file of a terminal folder.
inline constexpr const char kVirtualTermIdentFile[] = "terminal_ident.txt";

// One element of a list file's "terminals".
struct VirtualTermListEntry {
  std::string path;  // as written, not expanded
  bool noActive = false;
  bool noLoad = false;
};

// A list file ("@" followed by its path on the command line).
struct VirtualTermList {
  int loadDelay = 0;
  int reloadDelay = 0;
  int sendDelay = 0;
  bool noAutoLoad = false;
  // Elements that are neither a string nor an object, or whose folder text
  // is empty, are left out.
  std::vector<VirtualTermListEntry> terminals;
};

// Reads the list from a parsed document (absent numbers 0, absent bools false).
VirtualTermList ParseVirtualTermList(const CJSonItem& document);
// Reads the file; a file that cannot be read or parsed gives an empty list.
VirtualTermList LoadVirtualTermListFile(const std::string& path);

// CD = the folder, CDREL = its last component, TERM_INDEX = the index "%02u".
void SetVirtualTermFolderVariables(VirtualTermVariables& variables, const std::string& folder, unsigned index);

// "true", "yes", "y" or "1" without regard to case.
bool IsVirtualTermOptionOn(const std::string& text);

// An address read as four decimal numbers "%u.%u.%u.%u" ("010.000.000.007"
// is 10.0.0.7): the dotted text written back, and the address in network
// byte order. A text that does not hold four numbers up to 255 gives
// "0.0.0.0" (address 0) rather than a wrong address.
std::string NormalizeVirtualTermAddress(const std::string& text);
std::uint32_t VirtualTermAddressToNet(const std::string& text);

// The identity of a terminal folder, section "Terminal" and "Options".
struct VirtualTermIdent {
  std::string title, platform, macAddress, ipAddress, ipNetmask, serialNumber;
  int type = 0, osVersion = 0, osVersionMinor = 0, port = 0;
  bool autoLoad = false, autoSelect = false, dynamicDisplay = false, intelCard = false, wifiSupported = false;
};

enum class VirtualTermIdentResult {
  Ok,
  MissingText,     // a required text value is missing or empty
  MissingInteger,  // a required integer value is missing or empty
};

// Reads the identity file (text values expanded with `variables` first, then
// the environment); on a missing required key `missingKey` names the first
// one, in the file's reading order.
VirtualTermIdentResult ReadVirtualTermIdent(const std::string& identFile, const VirtualTermVariables& variables,
                                            VirtualTermIdent& ident, std::string& missingKey);

// What a platform text asks for.
enum class VirtualTermPlatform { Linux, Windows, Unsupported };
VirtualTermPlatform ClassifyVirtualTermPlatform(const std::string& platform);

// The display description a terminal with "dynamicDisplay" gets, and its
// connected outputs.
const CStringArray& VirtualTermDisplayLines();
const CStringArray& VirtualTermDisplayOutputs();
