// The fleet server's TLS options of a REST session, from the console's
// settings.
#pragma once

#include "net/restsession.h"

// RootCertPath (the certificate authorities to trust, when that file exists)
// and SSLEnableUnsecure (not 0: no certificate check), each the user's value
// over the machine's over the built-in default, read at each call; the run's
// own switch (SetRunInsecureSSL) turns the check off too.
CRestTlsOptions RestTlsOptionsFromSettings();

// The command line's -insecureSSL: no certificate check for the rest of this
// run, whatever the settings say. It is never written to the settings.
void SetRunInsecureSSL(bool insecure);
bool IsRunInsecureSSL();
