// Small services of the terminal objects that the operations and the main
// window share: the text of an error-detail file, the folder part of a
// terminal path, day counts and date texts, and the plain-text listing of an
// object's configuration.
#pragma once

#include <string>

#include "platform/wintypes.h"

class CDateTimeEx;
class CConfigTreeItem;
class CConfigurationObject;

// The whole text of the file, every line (its LF and the CR before it
// dropped, any other CR kept; a line longer
// than 1,999 characters comes in pieces of at most 1,999) followed by "\n";
// "[No error detail]" when the file cannot be opened. An empty file gives
// the empty text.
std::string ReadErrorDetailFile(const std::string& path);

// The part of a '/'-separated path before its last '/'; the whole path when
// it holds none ("/config/cert/ca.pem" gives "/config/cert", "/ca.pem" the
// empty text).
std::string GetRemoteDirectory(const std::string& path);

// The number of whole days from 1970-01-01 to the date, as "%u".
std::string FormatDateDays(const CDateTimeEx& date);
// Sets the date to the text's day count times 86400 seconds after
// 1970-01-01. FALSE, the date unchanged, when the text is not a decimal
// number, is 0, or names a day the date cannot hold.
BOOL SetDateFromDays(CDateTimeEx& date, const std::string& text);

// A date-time text "yyyy/mm/dd hh:mm:ss" in the user's locale: its short
// date, one blank, its time. An empty text stays empty.
std::string FormatDateText(const std::string& text);

// The listing of a node's subtree: first each variable child as
// "<prefix> [<name>:<value>]", then for each namespace child the line
// "<prefix>\<name>" (the name alone under an empty prefix) followed by that
// namespace's listing with the line as its prefix; every line ends in CR LF.
std::string ConfigTreeToText(const CConfigTreeItem& node, const std::string& prefix);
// ConfigTreeToText of the object's tree with an empty prefix.
std::string GetConfigAsText(const CConfigurationObject& object);
