// secret-mover KEY PATTERN: marks the values PATTERN of HKEY_LOCAL_MACHINE\KEY
// as secret and opens the key, so that the store moves the values of that
// name stored in the clear into its secrets file; exits 0 once done, 1 when
// the key cannot be opened.
// The program holds the settings catalogue's marks, as the console and
// harbix-reg do; with PATTERN "--catalogue" it adds none of its own.
//
// With HARBIX_TEST_KILL_AT_SYNC=N the program kills itself at its N-th call
// of fsync or fdatasync (killatsync/kill_at_sync.h).
#include <string>

#include "console/settings/registrysettings.h"
#include "platform/registry.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  if (std::string(argv[2]) == "--catalogue") {
    CRegistrySettings::MarkSecretValues();
  } else if (RegMarkSecretValues(HKEY_LOCAL_MACHINE, argv[1], argv[2]) != ERROR_SUCCESS) {
    return 2;
  }
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, argv[1], 0, KEY_READ, &key) != ERROR_SUCCESS) return 1;
  RegCloseKey(key);
  return 0;
}
