// Xlib for the test support headers. Xlib's Status is a macro, which would
// rename the Status() members of the headers a test file includes after this
// one; a type of the same name serves the X headers as well.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#ifdef Status
#undef Status
typedef int Status;
#endif
