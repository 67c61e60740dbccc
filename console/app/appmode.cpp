/*
 * Derives the mode from the started name and an optional override, then the window titles from the
 * mode; everything needed comes in as arguments.
 */
#include "console/app/appmode.h"

#include <strings.h>

#include <cstring>

std::string ProgramFileTitle(const std::string& argv0) {
  size_t slash = argv0.find_last_of("/\\");
  std::string name = slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
  size_t dot = name.rfind('.');
  // A leading dot does not count as an extension: "/opt/HarbixClient.exe" gives "HarbixClient",
  // but ".harbix" stays whole.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

int SelectClientServerMode(const std::string& fileTitle, const char* modeVariable) {
  int mode = (strcasecmp(fileTitle.c_str(), "HarbixClient") == 0 || strcasecmp(fileTitle.c_str(), "HarbixClient2") == 0)
                 ? 1
                 : 0;
  // Runs after the name check so that it wins; any other word, even "standalonemode", leaves the
  // name's choice.
  if (modeVariable != nullptr && *modeVariable != '\0') {
    if (std::strcmp(modeVariable, "CLIENTSERVERMODE") == 0) {
      mode = 1;
    } else if (std::strcmp(modeVariable, "STANDALONEMODE") == 0) {
      mode = 0;
    }
  }
  return mode;
}

std::string MainWindowBaseTitle(int clientServer) {
  return std::string(clientServer ? "HarbixClient" : "Harbix") + " - QelTerm configuration";
}

std::string MainWindowTitle(int clientServer, bool insecureSSL) {
  std::string title = MainWindowBaseTitle(clientServer);
  if (insecureSSL) title += " [insecure SSL]";
  return title;
}
