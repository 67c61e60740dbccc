// rollback-holder MODE: a process that makes a key and values in a write
// transaction of HKEY_CURRENT_USER and ends it without them, stopping at
// each step until the test tells it to go on (a line on its standard
// input), so that the test can fill the disk or run another process in
// between. Each step prints one line:
//   ready                  Software\Walked holds the value "a", the journal
//                          is empty
//   made A B               in the transaction: Software\Doomed (with the
//                          value "v"), the value "b" of Software\Walked;
//                          A and B the walk of Walked's values at 0 and 1
//   ended RC...            the end of the transaction (each end's code)
//   after SUB MARKER W2 W3 END
//                          RegCreateKeyEx(Doomed, "sub"), RegSetValueEx(
//                          Doomed, "marker") on the handle of the rolled-back
//                          key, then in a new transaction the walk of
//                          Walked's values at 2 and 3 and its commit
// A walk's answer is the value's name, or <code> for an error.
// MODE: "rollback" ends the transaction with RegEndWriteTransaction(FALSE);
// "commit" with TRUE (the commit is what meets the full disk); "nested"
// ends an inner transaction with FALSE, then the outer with TRUE; "lost"
// first writes values of 1 MB into Walked until one fails (SQLite, out of
// room in its cache, writes into the journal and meets the full disk),
// then the value "after", then ends with TRUE: "ended BIG AFTER RC".
//
// With HARBIX_TEST_KILL_AT_SYNC=N the program kills itself (SIGKILL) at the
// N-th call of fsync or fdatasync made while the transaction ends, before
// that call (killatsync/kill_at_sync.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../killatsync/kill_at_sync.h"
#include "platform/registry.h"

namespace {

// Prints the step's line and waits for the word to go on; false when the
// test is gone.
bool Step(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  char go[16];
  return std::fgets(go, sizeof go, stdin) != nullptr;
}

LONG SetString(HKEY key, const char* name, const char* text) {
  return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       static_cast<DWORD>(std::strlen(text) + 1));
}

std::string ValueAt(HKEY key, DWORD index) {
  char name[64] = {};
  DWORD size = sizeof name;
  const LONG rc = RegEnumValue(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
  return rc == ERROR_SUCCESS ? std::string(name) : "<" + std::to_string(rc) + ">";
}

}  // namespace

int main(int argc, char** argv) {
  CountSyncs(false);  // only while the transaction ends
  if (argc != 2) return 2;
  const std::string mode = argv[1];
  if (mode != "rollback" && mode != "commit" && mode != "nested" && mode != "lost") return 2;
  HKEY walked = nullptr;
  if (RegCreateKey(HKEY_CURRENT_USER, "Software\\Walked", &walked) != ERROR_SUCCESS) return 1;
  if (SetString(walked, "a", "1") != ERROR_SUCCESS) return 1;
  if (RegFlushKey(HKEY_CURRENT_USER) != ERROR_SUCCESS) return 1;
  if (!Step("ready")) return 1;

  const int depth = mode == "nested" ? 2 : 1;
  for (int i = 0; i < depth; ++i)
    if (RegBeginWriteTransaction(HKEY_CURRENT_USER) != ERROR_SUCCESS) return 1;
  HKEY doomed = nullptr;
  if (RegCreateKey(HKEY_CURRENT_USER, "Software\\Doomed", &doomed) != ERROR_SUCCESS) return 1;
  if (SetString(doomed, "v", "1") != ERROR_SUCCESS || SetString(walked, "b", "1") != ERROR_SUCCESS) return 1;
  const std::string at0 = ValueAt(walked, 0);
  const std::string at1 = ValueAt(walked, 1);
  if (!Step("made " + at0 + " " + at1)) return 1;

  std::string ended = "ended";
  if (mode == "lost") {
    // Values until SQLite must write the transaction's pages out of its
    // cache: on a full disk it then ends the whole transaction itself.
    const std::string big(1 << 20, 'x');
    LONG rc = ERROR_SUCCESS;
    for (int i = 0; i < 64 && rc == ERROR_SUCCESS; ++i)
      rc = SetString(walked, ("big" + std::to_string(i)).c_str(), big.c_str());
    ended += " " + std::to_string(rc) + " " + std::to_string(SetString(walked, "after", "x"));
  }
  CountSyncs(true);
  if (mode == "nested") ended += " " + std::to_string(RegEndWriteTransaction(HKEY_CURRENT_USER, FALSE));
  ended += " " + std::to_string(RegEndWriteTransaction(HKEY_CURRENT_USER, mode == "rollback" ? FALSE : TRUE));
  CountSyncs(false);
  if (!Step(ended)) return 1;

  HKEY sub = nullptr;
  const LONG madeSub = RegCreateKeyEx(doomed, "sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr);
  const LONG marker = SetString(doomed, "marker", "x");
  if (RegBeginWriteTransaction(HKEY_CURRENT_USER) != ERROR_SUCCESS) return 1;
  const std::string at2 = ValueAt(walked, 2);
  const std::string at3 = ValueAt(walked, 3);
  const LONG committed = RegEndWriteTransaction(HKEY_CURRENT_USER, TRUE);
  std::printf("after %ld %ld %s %s %ld\n", static_cast<long>(madeSub), static_cast<long>(marker), at2.c_str(),
              at3.c_str(), static_cast<long>(committed));
  std::fflush(stdout);
  if (sub) RegCloseKey(sub);
  RegCloseKey(doomed);
  RegCloseKey(walked);
  return 0;
}
