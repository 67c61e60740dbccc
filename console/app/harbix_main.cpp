// Harbix, the fleet console; HarbixClient is the same program under its
// client-server name.
#include "console/app/harbixapp.h"

wxIMPLEMENT_APP_NO_MAIN(CHarbixApp);

int main(int argc, char** argv) { return HarbixMain(argc, argv); }
