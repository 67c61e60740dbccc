/*
 * Turns loosely written text into checked values for virtual terminals: JSON lists, INI identity
 * files, option words and dotted addresses. The list loader passes a parsed document on to the
 * list parser, and the address converter goes through the normalizer first. The identity reader
 * takes a variable map, which the folder function can fill beforehand, and expands its text values
 * with it. Bad input gives defaults, zero or a result code. The functions share no mutable state;
 * the two display tables are built once and then only read.
 */
#include "console/ui/rules/virtualtermrules.h"

#include <arpa/inet.h>

#include <cstdio>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/environment.h"
#include "commonlib/inisection.h"
#include "commonlib/jsonitem.h"

namespace {

bool MemberTrue(const CJSonItem& item, const char* name) { return item.IsTrue(name) != FALSE; }

int MemberInt(const CJSonItem& item, const char* name) { return item.IsNumber(name) ? item.GetInt(name) : 0; }

}  // namespace

VirtualTermList ParseVirtualTermList(const CJSonItem& document) {
  VirtualTermList list;
  // A root that is not an object leaves the defaults: zero delays, false flag, no terminals.
  if (!document.IsObject()) return list;
  list.loadDelay = MemberInt(document, "loadDelay");
  list.reloadDelay = MemberInt(document, "reloadDelay");
  list.sendDelay = MemberInt(document, "sendDelay");
  list.noAutoLoad = MemberTrue(document, "noAutoLoad");
  CJSonItem terminals;
  // The delays and the flag are read before this point, so a document without a usable "terminals"
  // array still delivers them.
  if (!terminals.RefMember(document, "terminals") || !terminals.IsArray()) return list;
  for (int i = 0; i < terminals.GetCount(); ++i) {
    CJSonItem element;
    if (!element.RefArrayItem(terminals, i)) continue;
    VirtualTermListEntry entry;
    // A plain string is the short form of an element: it gives just the path, and both flags stay
    // false.
    if (element.IsString()) {
      entry.path = terminals.GetStringAt(i);
    } else if (element.IsObject()) {
      entry.path = element.GetString("path");
      entry.noActive = MemberTrue(element, "noactive");
      entry.noLoad = MemberTrue(element, "noload");
    } else {
      continue;
    }
    if (entry.path.empty()) continue;
    list.terminals.push_back(std::move(entry));
  }
  return list;
}

VirtualTermList LoadVirtualTermListFile(const std::string& path) {
  CJSonItem document;
  if (!document.LoadFile(path.c_str())) return VirtualTermList();
  return ParseVirtualTermList(document);
}

// Overwrites the three variables, so one map can be reused from folder to folder. With "/srv/t1/"
// and index 7, CD stays "/srv/t1/", CDREL becomes "t1" and TERM_INDEX "07"; an index of 123 is
// written in full.
void SetVirtualTermFolderVariables(VirtualTermVariables& variables, const std::string& folder, unsigned index) {
  // Trailing separators are cut from a copy, since a path ending in one has no file name part to
  // take. The size check keeps a lone "/" from being trimmed to nothing.
  std::string trimmed = folder;
  while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.pop_back();
  variables["CD"] = folder;
  variables["CDREL"] = GetPathPart(trimmed, PATHPART_FILENAME);
  variables["TERM_INDEX"] = StrFormat("%02u", index);
}

bool IsVirtualTermOptionOn(const std::string& text) {
  const std::string lower = cstr::MakeLower(text);
  return lower == "true" || lower == "yes" || lower == "y" || lower == "1";
}

std::string NormalizeVirtualTermAddress(const std::string& text) {
  unsigned parts[4] = {0, 0, 0, 0};
  char rest = 0;
  const int read = std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &rest);
  if (read != 4) return "0.0.0.0";
  for (unsigned part : parts) {
    if (part > 255) return "0.0.0.0";
  }
  return StrFormat("%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
}

std::uint32_t VirtualTermAddressToNet(const std::string& text) {
  in_addr address{};
  return inet_pton(AF_INET, NormalizeVirtualTermAddress(text).c_str(), &address) == 1 ? address.s_addr : 0;
}

// Reads the required keys one by one and stops at the first that fails. Fields are stored as they
// are read, so after a missing result `ident` holds the values read up to then, and the options
// have not been touched.
VirtualTermIdentResult ReadVirtualTermIdent(const std::string& identFile, const VirtualTermVariables& variables,
                                            VirtualTermIdent& ident, std::string& missingKey) {
  CIniSection terminal("Terminal", identFile);
  // Presence is judged on the raw text, before expansion; a value that expands to nothing still
  // counts as read.
  auto text = [&](const char* key, std::string& out) {
    if (!terminal.ReadString(key, out)) return false;
    out = ExpandEnvVars(out, variables);
    return true;
  };
  auto missing = [&](const char* key, VirtualTermIdentResult kind) {
    missingKey = key;
    return kind;
  };
  if (!text("title", ident.title)) return missing("title", VirtualTermIdentResult::MissingText);
  if (!text("platform", ident.platform)) return missing("platform", VirtualTermIdentResult::MissingText);
  if (!terminal.ReadInt("type", ident.type)) return missing("type", VirtualTermIdentResult::MissingInteger);
  if (!text("mac_addr", ident.macAddress)) return missing("mac_addr", VirtualTermIdentResult::MissingText);
  if (!text("ip_addr", ident.ipAddress)) return missing("ip_addr", VirtualTermIdentResult::MissingText);
  if (!text("ip_netmask", ident.ipNetmask)) return missing("ip_netmask", VirtualTermIdentResult::MissingText);
  if (!terminal.ReadInt("os_version", ident.osVersion))
    return missing("os_version", VirtualTermIdentResult::MissingInteger);
  if (!terminal.ReadInt("port", ident.port)) return missing("port", VirtualTermIdentResult::MissingInteger);
  // The results of these two reads are ignored, which makes both keys optional: their absence does
  // not end the reading.
  terminal.ReadInt("os_version_minor", ident.osVersionMinor);
  text("serial_number", ident.serialNumber);

  CIniSection options("Options", identFile);
  // An absent option counts as off. The value is expanded before the test, so a switch may be
  // given through a variable.
  auto option = [&](const char* key) {
    std::string value;
    return options.ReadString(key, value) && IsVirtualTermOptionOn(ExpandEnvVars(value, variables));
  };
  ident.autoLoad = option("autoload");
  ident.autoSelect = option("autoselect");
  ident.dynamicDisplay = option("dynamicDisplay");
  ident.intelCard = option("intelCard");
  ident.wifiSupported = option("wifiSupported");
  return VirtualTermIdentResult::Ok;
}

// Compares the whole text without regard to case: "LINUX" is accepted, while "linux64" is
// Unsupported.
VirtualTermPlatform ClassifyVirtualTermPlatform(const std::string& platform) {
  const std::string lower = cstr::MakeLower(platform);
  if (lower == "linux") return VirtualTermPlatform::Linux;
  if (lower == "windows") return VirtualTermPlatform::Windows;
  return VirtualTermPlatform::Unsupported;
}

const CStringArray& VirtualTermDisplayLines() {
  static const CStringArray lines = {
      "Screen 0: minimum 320 x 200, current 3360 x 1080, maximum 8192 x 8192",
      "DVI-0 connected primary 1440x900+0+0 (normal left inverted right x axis y axis) 410mm x 256mm",
      "  1440x900 59.89+ 74.98",
      "  1280x1024 75.02 60.02",
      "  1024x768 75.08 70.07* 60.00",
      "  832x624 74.55",
      "  800x600 72.19 75.00 60.32 56.25",
      "  640x480 75.00 72.81 66.67 60.00",
      "  645x485 76.01 72.81 66.67 63.07",
      "  720x400 70.08",
      "DisplayPort-0 connected 1920x1080+1440+0 (normal left inverted right x axis y axis) 477mm x 268mm",
      "  1920x1080 60.00+",
      "  1680x1050 59.88",
      "  1400x1050 59.95",
      "  1280x1024 75.02* 60.02",
      "  1440x900 59.90",
      "  1024x768 75.08 60.00",
      "  800x600 75.00 60.32 56.25",
      "  640x480 75.00 60.00",
      "FALSE-DISPLAY disconnected",
  };
  return lines;
}

// These names must agree with the outputs marked "connected" in the display lines; FALSE-DISPLAY
// is marked disconnected there and so is not listed.
const CStringArray& VirtualTermDisplayOutputs() {
  static const CStringArray outputs = {"DVI-0", "DisplayPort-0"};
  return outputs;
}
