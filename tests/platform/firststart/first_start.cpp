// first-start NAME ROOT...: a start of a program on the registry: for each
// ROOT ("HKCU" or "HKLM") makes the key Software\First and sets its value
// NAME to "1", which makes the root's store when it is missing. Exits 0, or
// 1 after printing the code of the call that failed.
//
// With HARBIX_TEST_KILL_AT_SYNC=N the program kills itself at its N-th call
// of fsync or fdatasync (killatsync/kill_at_sync.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/registry.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  for (int i = 2; i < argc; ++i) {
    const HKEY root = std::strcmp(argv[i], "HKLM") == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    HKEY key = nullptr;
    LONG rc = RegCreateKey(root, "Software\\First", &key);
    if (rc == ERROR_SUCCESS) {
      rc = RegSetValueEx(key, argv[1], 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
      RegCloseKey(key);
    }
    if (rc != ERROR_SUCCESS) {
      std::printf("%s %ld\n", argv[i], static_cast<long>(rc));
      return 1;
    }
  }
  return 0;
}
