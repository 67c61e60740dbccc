// The terminals list: a text file of one line per Linux terminal of the
// fleet, which the console writes from its tree and reads back to rebuild
// the fleet in standalone mode.
//
// Lines end in CR LF and their fields are separated by ';', without quoting
// or escaping. The first line is the header; every further line holds, in
// this order: the first MAC address, the name, the group name, the model
// name, the IP address, the netmask, the SSH port and the serial number. A
// reader needs the first five fields; later ones may be missing, and
// fields after the eighth are ignored.
//
// Since a field cannot hold the separator or a line end, the writer puts
// ',' in place of every ';' and a blank in place of every CR or LF, and
// says which fields it changed so that the caller can log them. Files are
// written in UTF-8; a file that is not valid UTF-8 comes from an older
// Windows installation and is read as code page 1252. A file that begins
// with a UTF-16 byte order mark (as some spreadsheet programs save text)
// is read as UTF-16. Lines may end in CR LF, LF or CR alone.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class CConfigurationTerminal;
class CConfigurationTerminalLinux;

inline constexpr const char kTerminalListHeader[] =
    "MAC address;Terminal name;Group name;Terminal type;IP Address;IP Netmask;SSH Port;Serial Number";
// The fields a line must hold at least, and those a line is written with.
inline constexpr std::size_t kTerminalListMinFields = 5;
inline constexpr std::size_t kTerminalListFields = 8;
// A larger file is no terminals list: it is refused before it is read.
inline constexpr std::size_t kTerminalListMaxFileSize = 64u * 1024u * 1024u;
// A longer line, or a line with a longer field among the first eight, is
// no terminal line (a written line stays far below both).
inline constexpr std::size_t kTerminalListMaxLineLength = 64u * 1024u;
inline constexpr std::size_t kTerminalListMaxFieldLength = 4096u;

// One terminal of a list, as its fields stand in the file.
struct CTerminalListEntry {
  std::string mac;
  std::string name;
  std::string group;
  std::string model;
  std::string address;
  std::string netmask;
  WORD port = 0;
  std::string serial;
};

// ---- writing ----

// The header's name of a field (0 to 7).
std::string TerminalListFieldName(std::size_t field);
// The value as a field: ',' for every ';', a blank for every CR and LF;
// `changed` (may be null) tells whether anything was replaced.
std::string TerminalListField(const std::string& value, bool* changed);
// The line of an entry, without its line end. `replaced` (may be null)
// gets the header names of the fields whose value had to be changed.
std::string TerminalListLine(const CTerminalListEntry& entry, std::vector<std::string>* replaced);
// What a terminal of the tree writes: its first MAC address, its name, the
// group name given, its model name, its active IP address, its first
// netmask, its port and its serial number.
CTerminalListEntry TerminalListEntryOf(const CConfigurationTerminal& terminal, const std::string& groupName);
// The whole file: the header and the lines, each ended by CR LF.
std::string TerminalListText(const std::vector<std::string>& lines);
// Writes the text into a new file beside `path` and renames it over
// `path` only once it is written whole: a failed write leaves an older file
// as it was. False with the system's error text.
bool WriteTerminalListFile(const std::string& path, const std::string& text, std::string* systemError);

// ---- reading ----

// The fields of a line (a CR at its end is not part of it): split at every
// ';', empty fields included; with `maxFields`, at most that many, the
// rest of the line left out.
std::vector<std::string> SplitTerminalListLine(const std::string& line, std::size_t maxFields = 0);
// An entry from a line's fields: false when it has fewer than five. A
// missing netmask reads "0.0.0.0", a missing port 0 and a missing serial
// number empty. `notes` (may be null) gets a text for every value that
// could not be taken as it stands (an address that is no IPv4 address, a
// port that is no number from 0 to 65535).
bool ParseTerminalListLine(const std::string& line, CTerminalListEntry& entry, std::vector<std::string>* notes);

// A list as read: its entries in file order, up to the first bad line.
struct CTerminalList {
  std::vector<CTerminalListEntry> entries;
  // The number (1 is the header) of the first line that is no terminal
  // line, or of the missing header; 0 when the whole file was read.
  std::size_t badLine = 0;
  // Why that line is bad (empty when the whole file was read).
  std::string badReason;
  // Values that were read with a change (see ParseTerminalListLine) and
  // lines skipped, each with its line number.
  std::vector<std::string> notes;
};
// Reads a list from the file's bytes (UTF-8, UTF-16 with its byte order
// mark, or else code page 1252). The header line is read without its
// fields being checked; a text without one is bad at line 1. A line that
// is too long, holds a field that is too long or a NUL byte (UTF-16
// without its mark), has fewer than five fields, or a MAC address or IP
// address that is none (given in quotes, for one) is bad; a line with
// neither name nor IP address is skipped, with a note.
CTerminalList ParseTerminalListText(const std::string& bytes);
// Reads the file: false with an error text when it cannot be opened or read,
// is no regular file (a folder, a FIFO, a device: none is opened for
// reading) or is too large to be a list.
bool ReadTerminalListFile(const std::string& path, CTerminalList& list, std::string* systemError);

// The Linux terminal of an entry, with the id given: the name and the first
// MAC address, the IP address and netmask as the first ones (0.0.0.0 when
// the text is no IPv4 address), the port, the serial number and the model
// id of the model name (0 when it is not in the model table); the other
// MAC addresses empty, the other addresses 0, system version 0.0.
std::unique_ptr<CConfigurationTerminalLinux> MakeListedTerminal(const CTerminalListEntry& entry, DWORD id);
