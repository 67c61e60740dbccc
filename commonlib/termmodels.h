// The terminal models the console knows, the terminal system kinds, the
// root account of a Linux terminal, and a few facts of the console's own
// environment.
#pragma once

#include <functional>
#include <string>

#include "platform/wintypes.h"

using COLORREF = DWORD;  // 0x00BBGGRR

struct TerminalModelInfo {
  int osKind;  // 1 for the Windows terminal model
  int modelId;
  COLORREF color;
  const char* name;
  const char* modelWord;  // what the terminal reports; none for Unknown
  int maxFileSize;        // bytes
  int capabilities;       // bit 0: lrp4011
};

// The 83 rows in table order.
const TerminalModelInfo* GetTerminalModelTable(int* count);

// Lookups scan the rows in order; the first match wins. An unknown id gives
// the first row's values (OS kind 0).
const char* TerminalModelTableName(int modelId);
COLORREF TerminalModelTableColor(int modelId);
int TerminalModelTableMaxSize(int modelId);
int TerminalModelTableLastValue(int modelId);
int TerminalModelTableOsKind(int modelId);
// By name or model word, letters in either case; 0 when none.
int TerminalModelTableIdByName(const std::string& name);
int TerminalModelTableIdByAltName(const std::string& word);

// 1 "zazod", 2 "win", 3 "linux", otherwise "[unknown]".
const char* GetTerminalOsTypeName(int kind);
// 2 for "lrpwin...", 3 for "pvlinux...", else 1 (case counts).
int GetTerminalOsTypeFromModel(const std::string& model);

const char* GetDefaultRootUser();
// The root password the terminal model uses when a terminal has none of its
// own. It is a setting: the settings catalogue registers its reader at start;
// until then the setting's default value is given. The reader gives true
// with the password, else false with the text naming the setting and why it
// could not be read.
using DefaultRootPasswordReader = std::function<bool(std::string& password, std::string& error)>;
void SetDefaultRootPasswordReader(DefaultRootPasswordReader reader);
// True with the password; false with `error` when its setting cannot be
// read (the password is left alone: no other value stands in).
bool ReadDefaultRootPassword(std::string& password, std::string& error);
// The password, or empty when its setting cannot be read.
std::string GetDefaultRootPassword();

// The program's legal notice: names the first year and the build year, and
// the 64-bit edition when `is64Bit`.
std::string GetNoticeText(int firstYear, BOOL is64Bit);
inline std::string GetLegalNoticeText(int firstYear, BOOL is64Bit) { return GetNoticeText(firstYear, is64Bit); }

// There is no Windows here: the text "This sample does not support this
// version of Windows." and FALSE.
BOOL GetWindowsVersionText(std::string& text);

struct ProcessResourceCounts {
  DWORD handleCount = 0;  // open descriptors of the process
  DWORD gdiObjects = 0;
  DWORD gdiObjectsPeak = 0;
  DWORD userObjects = 0;
  DWORD userObjectsPeak = 0;
};
// GDI and USER objects do not exist here and stay 0.
BOOL GetProcessResourceCounts(ProcessResourceCounts* counts);

// 0, 1, 2, ... for the process.
int NextSequenceNumber();
