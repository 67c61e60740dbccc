// The console's operating mode and the texts that follow from it.
//
// The program runs as "Harbix" (standalone) or under its second name
// "HarbixClient" (client-server); the name it was started under (its file
// title, not the file a link points to) chooses the mode, and a non-empty
// HARBIX_MODE ("CLIENTSERVERMODE" or "STANDALONEMODE", exact case) overrides
// it. The mode never changes during a run.
#pragma once

#include <string>

// The file name without folder and extension of the name the program was
// started under (argv[0]).
std::string ProgramFileTitle(const std::string& argv0);

// 1 client-server, 0 standalone: the title "HarbixClient" or "HarbixClient2"
// (any case) gives 1; then `modeVariable` (HARBIX_MODE, may be null or
// empty) decides when it is one of the two words.
int SelectClientServerMode(const std::string& fileTitle, const char* modeVariable);

// "Harbix - QelTerm configuration" or "HarbixClient - QelTerm configuration":
// the title the single-instance rule goes by.
std::string MainWindowBaseTitle(int clientServer);
// The title shown: the base title, and " [insecure SSL]" when the run does
// not check the server's certificate.
std::string MainWindowTitle(int clientServer, bool insecureSSL);
