/*
 * Answers questions about terminal models by scanning one constant table from the top, so row
 * order decides which row answers for an id that occurs twice. Name, colour, size and last value
 * share one scan that falls back on the first row; the searches by name go the other way and give
 * 0 when nothing fits. The default root password comes from a registered reader, kept under a lock
 * because setting and reading may happen on different threads. The remaining functions stand
 * alone.
 */
#include "commonlib/termmodels.h"

#include <dirent.h>

#include <atomic>
#include <ctime>
#include <mutex>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"

namespace {

// The "Unknown" row must stay first, as ById falls back on it. Ids 6 and 31 occur twice, and the
// earlier row wins: id 6 gives "lrpp3" and id 31 gives "lrp31", though the names "KT3" and "KT1"
// still lead to those ids. Going from "KT3" to its id and back to a name therefore ends at
// "lrpp3". Moving rows can change such answers.
const TerminalModelInfo kModels[] = {
    {0, 0, 0x0000D0, "Unknown", nullptr, 51200, 0},
    {0, 1, 0xC000C0, "lrp1", "lrp1", 51200, 0},
    {0, 2, 0x00C000, "lrp2", "lrp2", 51200, 0},
    {0, 3, 0xC0C000, "lrp3", "lrp3", 51200, 0},
    {0, 11, 0xC0C000, "lrp11", "lrp11", 51200, 0},
    {0, 31, 0xC0C000, "lrp31", "lrp31", 51200, 0},
    {0, 101, 0xC0C000, "lrp0001", "lrp0001", 2048000, 0},
    {0, 102, 0xC0C000, "lrp0002", "lrp0002", 2048000, 0},
    {0, 103, 0xC0C000, "lrp0003", "lrp0003", 2048000, 0},
    {0, 104, 0xC0C000, "lrp0004", "lrp0004", 2048000, 0},
    {0, 105, 0xC0C000, "lrp0005", "lrp0005", 2048000, 0},
    {0, 106, 0xC0C000, "lrp0006", "lrp0006", 2048000, 0},
    {0, 107, 0xC0C000, "lrp0007", "lrp0007", 2048000, 0},
    {0, 108, 0xC0C000, "lrp0008", "lrp0008", 2048000, 0},
    {0, 109, 0xC0C000, "lrp0009", "lrp0009", 2048000, 0},
    {0, 4001, 0xC0C000, "lrp4001", "lrp4001", 2048000, 0},
    {0, 4002, 0xC0C000, "lrp4002", "lrp4002", 2048000, 0},
    {0, 4003, 0xC0C000, "lrp4003", "lrp4003", 2048000, 0},
    {0, 4004, 0xC0C000, "lrp4004", "lrp4004", 2048000, 0},
    {0, 4005, 0xC0C000, "lrp4005", "lrp4005", 2048000, 0},
    {0, 4006, 0xC0C000, "lrp4006", "lrp4006", 2048000, 0},
    {0, 4007, 0xC0C000, "lrp4007", "lrp4007", 2048000, 0},
    {0, 4008, 0xC0C000, "lrp4008", "lrp4008", 2048000, 0},
    {0, 4009, 0xC0C000, "lrp4009", "lrp4009", 2048000, 0},
    {0, 4010, 0xC0C000, "lrp4010", "lrp4010", 2048000, 0},
    {0, 4011, 0xC0C000, "lrp4011", "lrp4011", 2048000, 1},
    {0, 5001, 0xC0C000, "lrp5001", "lrp5001", 2048000, 0},
    {0, 5002, 0xC0C000, "lrp5002", "lrp5002", 2048000, 0},
    {0, 5003, 0xC0C000, "lrp5003", "lrp5003", 2048000, 0},
    {0, 5004, 0xC0C000, "lrp5004", "lrp5004", 2048000, 0},
    {0, 5005, 0xC0C000, "lrp5005", "lrp5005", 2048000, 0},
    {0, 5006, 0xC0C000, "lrp5006", "lrp5006", 2048000, 0},
    {0, 5007, 0xC0C000, "lrp5007", "lrp5007", 2048000, 0},
    {0, 5008, 0xC0C000, "lrp5008", "lrp5008", 2048000, 0},
    {0, 5009, 0xC0C000, "lrp5009", "lrp5009", 2048000, 0},
    {0, 6001, 0xC0C000, "lrp6001", "lrp6001", 2048000, 0},
    {0, 6002, 0xC0C000, "lrp6002", "lrp6002", 2048000, 0},
    {0, 6003, 0xC0C000, "lrp6003", "lrp6003", 2048000, 0},
    {0, 6004, 0xC0C000, "lrp6004", "lrp6004", 2048000, 0},
    {0, 6005, 0xC0C000, "lrp6005", "lrp6005", 2048000, 0},
    {0, 6006, 0xC0C000, "lrp6006", "lrp6006", 2048000, 0},
    {0, 6007, 0xC0C000, "lrp6007", "lrp6007", 2048000, 0},
    {0, 6008, 0xC0C000, "lrp6008", "lrp6008", 2048000, 0},
    {0, 6009, 0xC0C000, "lrp6009", "lrp6009", 2048000, 0},
    {0, 7001, 0xC0C000, "lrp7001", "lrp7001", 2048000, 0},
    {0, 7002, 0xC0C000, "lrp7002", "lrp7002", 2048000, 0},
    {0, 7003, 0xC0C000, "lrp7003", "lrp7003", 2048000, 0},
    {0, 7004, 0xC0C000, "lrp7004", "lrp7004", 2048000, 0},
    {0, 7005, 0xC0C000, "lrp7005", "lrp7005", 2048000, 0},
    {0, 7006, 0xC0C000, "lrp7006", "lrp7006", 2048000, 0},
    {0, 7007, 0xC0C000, "lrp7007", "lrp7007", 2048000, 0},
    {0, 7008, 0xC0C000, "lrp7008", "lrp7008", 2048000, 0},
    {0, 7009, 0xC0C000, "lrp7009", "lrp7009", 2048000, 0},
    {0, 8001, 0xC0C000, "lrp8001", "lrp8001", 2048000, 0},
    {0, 8002, 0xC0C000, "lrp8002", "lrp8002", 2048000, 0},
    {0, 8003, 0xC0C000, "lrp8003", "lrp8003", 2048000, 0},
    {0, 8004, 0xC0C000, "lrp8004", "lrp8004", 2048000, 0},
    {0, 8005, 0xC0C000, "lrp8005", "lrp8005", 2048000, 0},
    {0, 8006, 0xC0C000, "lrp8006", "lrp8006", 2048000, 0},
    {0, 8007, 0xC0C000, "lrp8007", "lrp8007", 2048000, 0},
    {0, 8008, 0xC0C000, "lrp8008", "lrp8008", 2048000, 0},
    {0, 8009, 0xC0C000, "lrp8009", "lrp8009", 2048000, 0},
    {0, 9001, 0xC0C000, "lrp9001", "lrp9001", 2048000, 0},
    {0, 9002, 0xC0C000, "lrp9002", "lrp9002", 2048000, 0},
    {0, 9003, 0xC0C000, "lrp9003", "lrp9003", 2048000, 0},
    {0, 9004, 0xC0C000, "lrp9004", "lrp9004", 2048000, 0},
    {0, 9005, 0xC0C000, "lrp9005", "lrp9005", 2048000, 0},
    {0, 9006, 0xC0C000, "lrp9006", "lrp9006", 2048000, 0},
    {0, 9007, 0xC0C000, "lrp9007", "lrp9007", 2048000, 0},
    {0, 9008, 0xC0C000, "lrp9008", "lrp9008", 2048000, 0},
    {0, 9009, 0xC0C000, "lrp9009", "lrp9009", 2048000, 0},
    {0, 4, 0xC00000, "lrpp", "lrpp", 51200, 0},
    {0, 5, 0xC00000, "lrpp2", "lrpp2", 51200, 0},
    {0, 6, 0xC00000, "lrpp3", "lrpp3", 51200, 0},
    {0, 10, 0x008000, "pvn1", "pvn1", 51200, 0},
    {0, 6, 0xC00000, "KT3", "KT3", 51200, 0},
    {0, 31, 0xC0C000, "KT1", "KT1", 51200, 0},
    {1, 10001, 0x800080, "lrpwin", "lrpwin", 2048000, 0},
    {0, 50000, 0x000000, "zazod5", "zazod5", 0, 0},
    {0, 60000, 0x000000, "zazod6", "zazod6", 0, 0},
    {0, 70000, 0x000000, "zazod7", "zazod7", 0, 0},
    {0, 80000, 0x000000, "zazod8", "zazod8", 0, 0},
    {0, 90000, 0x000000, "zazod9", "zazod9", 0, 0},
};
constexpr int kModelCount = static_cast<int>(sizeof kModels / sizeof kModels[0]);

const TerminalModelInfo& ById(int modelId) {
  for (const TerminalModelInfo& m : kModels)
    if (m.modelId == modelId) return m;
  return kModels[0];
}

std::mutex g_passwordLock;
DefaultRootPasswordReader g_passwordReader;
std::atomic<int> g_sequence{0};

}  // namespace

const TerminalModelInfo* GetTerminalModelTable(int* count) {
  if (count) *count = kModelCount;
  return kModels;
}

const char* TerminalModelTableName(int modelId) { return ById(modelId).name; }
COLORREF TerminalModelTableColor(int modelId) { return ById(modelId).color; }
int TerminalModelTableMaxSize(int modelId) { return ById(modelId).maxFileSize; }
int TerminalModelTableLastValue(int modelId) { return ById(modelId).capabilities; }
// The kind stored in the table is not the kind that GetTerminalOsTypeName expects: "lrpwin" has 1
// here, whereas GetTerminalOsTypeFromModel gives 2 for it and 1 means "zazod" there. The two
// numberings must not be mixed.
int TerminalModelTableOsKind(int modelId) {
  for (const TerminalModelInfo& m : kModels)
    if (m.modelId == modelId) return m.osKind;
  return 0;
}

// 0 is also the id of the "Unknown" row, so the result does not tell whether that name was given
// or nothing matched.
int TerminalModelTableIdByName(const std::string& name) {
  for (const TerminalModelInfo& m : kModels)
    if (cstr::EqualsNoCase(m.name, name)) return m.modelId;
  return 0;
}

int TerminalModelTableIdByAltName(const std::string& word) {
  // The first row has no model word, and the null test keeps it out of the comparison.
  for (const TerminalModelInfo& m : kModels)
    if (m.modelWord && cstr::EqualsNoCase(m.modelWord, word)) return m.modelId;
  return 0;
}

const char* GetTerminalOsTypeName(int kind) {
  switch (kind) {
    case 1: return "zazod";
    case 2: return "win";
    case 3: return "linux";
    default: return "[unknown]";
  }
}

int GetTerminalOsTypeFromModel(const std::string& model) {
  // compare clips the range to the text's length, so a short or empty model is simply unequal.
  // "lrpwin2" gives 2, while "LRPWIN" falls through to 1.
  if (model.compare(0, 6, "lrpwin") == 0) return 2;
  if (model.compare(0, 7, "pvlinux") == 0) return 3;
  return 1;
}

const char* GetDefaultRootUser() { return "root"; }

// Passing an empty function takes the reader away again, and ReadDefaultRootPassword then returns
// to the built-in default.
void SetDefaultRootPasswordReader(DefaultRootPasswordReader reader) {
  std::lock_guard<std::mutex> lock(g_passwordLock);
  g_passwordReader = std::move(reader);
}

bool ReadDefaultRootPassword(std::string& password, std::string& error) {
  DefaultRootPasswordReader reader;
  {
    std::lock_guard<std::mutex> lock(g_passwordLock);
    // The reader is copied under the lock and called after the lock is released, so a slow reader
    // does not hold up other threads here, and one that registers another reader does not
    // deadlock.
    reader = g_passwordReader;
  }
  // The setting's default, for a process whose settings are not registered.
  if (!reader) {
    password = "korvu";
    return true;
  }
  return reader(password, error);
}

// The error text is dropped here; a caller that has to tell an unreadable setting from an empty
// password needs ReadDefaultRootPassword.
std::string GetDefaultRootPassword() {
  std::string password, error;
  return ReadDefaultRootPassword(password, error) ? password : std::string();
}

std::string GetNoticeText(int firstYear, BOOL is64Bit) {
  // The build year is the year of the compiler's __DATE__ ("Mmm dd yyyy").
  int buildYear = std::atoi(__DATE__ + 7);
  // With a build year of 2024, a first year of 2010 gives "2010-2024"; 2024 or later gives just
  // "2024", so the range never runs backwards.
  std::string years = firstYear >= buildYear ? StrFormat("%d", buildYear) : StrFormat("%d-%d", firstYear, buildYear);
  return StrFormatBounded(128, "(c) %s Trevalo. All rights reserved.%s", years.c_str(), is64Bit ? " [64-bit]" : "");
}

BOOL GetWindowsVersionText(std::string& text) {
  text = "This sample does not support this version of Windows.";
  return FALSE;
}

BOOL GetProcessResourceCounts(ProcessResourceCounts* counts) {
  if (!counts) return FALSE;
  *counts = ProcessResourceCounts();
  // If the folder cannot be opened, the count stays 0 and the result is still TRUE; FALSE is kept
  // for a null pointer.
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    DWORD n = 0;
    // Names beginning with a dot are the folder's own "." and "..". A process with descriptors 0,
    // 1 and 2 open lists four entries, because opendir holds one itself, and the count becomes 3.
    while (dirent* e = ::readdir(dir))
      if (e->d_name[0] != '.') ++n;
    ::closedir(dir);
    counts->handleCount = n > 0 ? n - 1 : 0;  // less the listing's own
  }
  return TRUE;
}

// fetch_add returns the value before the addition, so the first caller gets 0 and threads calling
// at once get different numbers.
int NextSequenceNumber() { return g_sequence.fetch_add(1); }
