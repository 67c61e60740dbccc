/*
 * Turns files, paths, dates and configuration trees into the texts that the terminal objects and
 * the windows show, and reads a day count back into a date. The functions keep no state and don't
 * depend on each other, except that GetConfigAsText starts the recursive tree listing at the root.
 */
#include "console/model/terminalhelpers.h"

#include <fstream>
#include <iterator>

#include "commonlib/base/strformat.h"
#include "commonlib/datetimeex.h"
#include "console/model/configobjects.h"
#include "console/model/configtree.h"

namespace {

// The line reader's buffer holds 2,000 characters with the terminating NUL.
constexpr size_t kDetailPiece = 1999;
constexpr DWORD kSecondsPerDay = 86400;

}  // namespace

std::string ReadErrorDetailFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "[No error detail]";
  std::string text;
  for (std::string line; std::getline(in, line);) {
    // Only the CR of a CR LF line end goes; a CR elsewhere is text.
    const bool ended = !in.eof();
    // getline sets eof when the last line has no LF, so "a\r\nb\r" gives "a" without its CR but
    // "b" with it.
    if (ended && !line.empty() && line.back() == '\r') line.pop_back();
    // The piece loop below adds nothing for an empty line, so its line end is written here.
    if (line.empty()) {
      text += "\n";
      continue;
    }
    // A line of 4,500 characters comes out as pieces of 1,999, 1,999 and 502.
    for (size_t at = 0; at < line.size(); at += kDetailPiece) text += line.substr(at, kDetailPiece) + "\n";
  }
  return text;
}

std::string GetRemoteDirectory(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(0, slash);
}

std::string FormatDateDays(const CDateTimeEx& date) { return StrFormat("%u", date.GetDaysSince1970()); }

BOOL SetDateFromDays(CDateTimeEx& date, const std::string& text) {
  if (text.empty()) return FALSE;
  unsigned long long days = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return FALSE;
    days = days * 10 + static_cast<unsigned>(c - '0');
    // The bound is 49710, since 49710 * 86400 still fits in 32 bits and 49711 * 86400 does not.
    // Testing after each digit also keeps a long digit string from overflowing the sum.
    if (days > 0xFFFFFFFFull / kSecondsPerDay) return FALSE;
  }
  if (days == 0) return FALSE;
  date.SetSecondsSince1970(static_cast<DWORD>(days * kSecondsPerDay));
  return TRUE;
}

std::string FormatDateText(const std::string& text) {
  if (text.empty()) return std::string();
  return CDateTimeEx(text).Format(52, "+");
}

std::string ConfigTreeToText(const CConfigTreeItem& node, const std::string& prefix) {
  std::string text;
  for (const CConfigTreeItem& child : node.Children()) {
    // Variables go first in a pass of their own, so that they stand directly under their
    // namespace's line and not behind a nested one.
    if (child.IsNamespace()) continue;
    text += StrFormat("%s [%s:%s]", prefix.c_str(), child.GetName().c_str(), child.GetValue().c_str()) + "\r\n";
  }
  for (const CConfigTreeItem& child : node.Children()) {
    if (!child.IsNamespace()) continue;
    // A namespace "b" inside "a" gets the line "a\b", and its variable x = 1 the line "a\b [x:1]".
    const std::string line = prefix.empty() ? child.GetName() : prefix + "\\" + child.GetName();
    text += line + "\r\n";
    text += ConfigTreeToText(child, line);
  }
  return text;
}

std::string GetConfigAsText(const CConfigurationObject& object) { return ConfigTreeToText(object.GetConfigTree(), ""); }
