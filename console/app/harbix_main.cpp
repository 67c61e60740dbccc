// Harbix, the fleet console; HarbixClient is the same program under its
// client-server name.
#include "console/app/harbixapp.h"

wxIMPLEMENT_APP(CHarbixApp);
