// What is kept of a window's place in the registry, and how a kept place is
// brought back onto the visible screen. The window side (wxWidgets) is in
// commonlib/gui/windowhelpers.h; this part needs no display.
//
// A place is four REG_DWORD values "Left", "Top", "Right" and "Bottom"
// (signed 32-bit screen coordinates of the window's normal rectangle) under
// a key given by root and sub-key; saving the position writes only "Left"
// and "Top".
#pragma once

#include <vector>

#include "platform/registry.h"
#include "platform/wintypes.h"

struct WindowRect {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;   // one past the last column
  LONG bottom = 0;  // one past the last row
  LONG Width() const { return right - left; }
  LONG Height() const { return bottom - top; }
  bool operator==(const WindowRect&) const = default;
};

// Opens the key with full access, creating it, and writes "Left" and "Top"
// (with `wholeRect` also "Right" and "Bottom"); the writes' results are not
// checked. FALSE only when the key cannot be opened.
BOOL StoreWindowRect(HKEY root, const char* subKey, const WindowRect& rect, BOOL wholeRect);
// Opens the key for reading (not created) and reads "Left" and "Top":
// `rect` is moved there with its size kept. FALSE, `rect` unchanged, when
// the key or a value is missing.
BOOL LoadWindowPosition(HKEY root, const char* subKey, WindowRect& rect);
// Reads "Left", "Top", "Right" and "Bottom" in that order into `rect` only
// when all four are there and they make a rectangle that is not empty;
// otherwise FALSE and `rect` unchanged.
BOOL LoadWindowRect(HKEY root, const char* subKey, WindowRect& rect);

// A kept place that no longer overlaps any visible area (a screen that was
// removed, a smaller resolution) is moved, its size kept, into the area
// nearest to it, with its top-left corner inside that area; a place that
// overlaps one is left as it is, and so is any place when no area is known.
WindowRect FitWindowRectToScreens(const WindowRect& rect, const std::vector<WindowRect>& visibleAreas);
