// The area that holds a page's controls when the window may give it less
// room than they need: it scrolls, and its scroll bars are always drawn
// (the toolkit's overlay bars, shown only while the pointer moves over the
// area, would hide that there is more below).
#pragma once

#include <wx/scrolwin.h>

// A child of `parent` that scrolls both ways, 8 pixels a step. A control
// that takes the focus from the keyboard is scrolled into view; one that is
// clicked stays where it is, so that the click acts on it.
wxScrolledWindow* MakeScrollingArea(wxWindow* parent);
// Draws the window's scroll bars whether the pointer is over it or not, so
// that what lies beyond its edges is seen to be there.
void DrawScrollBarsAlways(wxWindow* window);
// Whether the window's scroll bars are drawn whether the pointer is over it
// or not.
bool ScrollBarsAlwaysDrawn(const wxWindow* window);
