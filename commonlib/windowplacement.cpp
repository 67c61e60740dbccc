/*
 * Saves a window's rectangle as registry values, reads it back, and moves a rectangle that lies
 * off every screen into the closest visible area. The two loaders only check that the values are
 * present and, for a whole rectangle, not empty. They know nothing of screens, so a loaded place
 * still has to go through the fitting step. No state is kept between calls.
 */
#include "commonlib/windowplacement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "commonlib/registry.h"

namespace {

// The order matters: storing pairs these names by index with left, top, right, bottom, and a
// position-only save stops after the first two.
constexpr const char* kValueNames[4] = {"Left", "Top", "Right", "Bottom"};

bool Overlaps(const WindowRect& a, const WindowRect& b) {
  // Strict comparisons fit the exclusive right and bottom: a window ending at 1920 does not
  // overlap a screen starting at 1920.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Squared distance between the centres (in 64 bits: coordinates are 32).
std::int64_t CentreDistance(const WindowRect& a, const WindowRect& b) {
  // Each sum is twice a centre, hence the halving below: 0..100 against 1920..3840 gives 100 -
  // 5760 = -5660, a distance of 2830.
  std::int64_t dx = (static_cast<std::int64_t>(a.left) + a.right) - (static_cast<std::int64_t>(b.left) + b.right);
  std::int64_t dy = (static_cast<std::int64_t>(a.top) + a.bottom) - (static_cast<std::int64_t>(b.top) + b.bottom);
  return dx / 2 * (dx / 2) + dy / 2 * (dy / 2);
}

// `start` moved so that [start, start + length) lies in [low, high) where it
// fits, else starting at `low`.
LONG Clamp(LONG start, LONG length, LONG low, LONG high) {
  // The max keeps the upper bound from falling below `low`, which std::clamp requires. Length 800
  // in 0..1920 gives 1120; length 2500 gives 0 instead of -580.
  std::int64_t latest = std::max<std::int64_t>(low, static_cast<std::int64_t>(high) - length);
  return static_cast<LONG>(std::clamp<std::int64_t>(start, low, latest));
}

}  // namespace

BOOL StoreWindowRect(HKEY root, const char* subKey, const WindowRect& rect, BOOL wholeRect) {
  CRegistry key(root, subKey, nullptr, KEY_ALL_ACCESS);
  if (!key.Open(TRUE)) return FALSE;
  const LONG values[4] = {rect.left, rect.top, rect.right, rect.bottom};
  for (int i = 0; i < (wholeRect ? 4 : 2); ++i) key.SetValue(kValueNames[i], static_cast<long>(values[i]));
  return TRUE;
}

BOOL LoadWindowPosition(HKEY root, const char* subKey, WindowRect& rect) {
  CRegistry key(root, subKey, nullptr, KEY_READ);
  if (!key.Open(FALSE)) return FALSE;
  long left = 0;
  long top = 0;
  if (!key.QueryValue("Left", left) || !key.QueryValue("Top", top)) return FALSE;
  // Taken before left and top change, since both are computed from the edges.
  const LONG width = rect.Width();
  const LONG height = rect.Height();
  rect.left = static_cast<LONG>(left);
  rect.top = static_cast<LONG>(top);
  rect.right = static_cast<LONG>(static_cast<std::int64_t>(rect.left) + width);
  rect.bottom = static_cast<LONG>(static_cast<std::int64_t>(rect.top) + height);
  return TRUE;
}

BOOL LoadWindowRect(HKEY root, const char* subKey, WindowRect& rect) {
  CRegistry key(root, subKey, nullptr, KEY_READ);
  if (!key.Open(FALSE)) return FALSE;
  long values[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    if (!key.QueryValue(kValueNames[i], values[i])) return FALSE;
  }
  WindowRect read{static_cast<LONG>(values[0]), static_cast<LONG>(values[1]), static_cast<LONG>(values[2]),
                  static_cast<LONG>(values[3])};
  // A damaged value must not give the window no size (or a negative one).
  if (read.right <= read.left || read.bottom <= read.top) return FALSE;
  rect = read;
  return TRUE;
}

WindowRect FitWindowRectToScreens(const WindowRect& rect, const std::vector<WindowRect>& visibleAreas) {
  const WindowRect* nearest = nullptr;
  std::int64_t best = std::numeric_limits<std::int64_t>::max();
  for (const WindowRect& area : visibleAreas) {
    // An empty area inside the window would pass the overlap test, or could be picked as nearest.
    if (area.Width() <= 0 || area.Height() <= 0) continue;
    if (Overlaps(rect, area)) return rect;
    std::int64_t distance = CentreDistance(rect, area);
    // On equal distances the area listed first wins.
    if (distance < best) {
      best = distance;
      nearest = &area;
    }
  }
  if (nearest == nullptr) return rect;
  const std::int64_t width = rect.Width();
  const std::int64_t height = rect.Height();
  WindowRect fitted;
  // An 800x600 window at (2500, 100) with a 1920x1080 area at the origin lands at (1120, 100).
  fitted.left = Clamp(rect.left, static_cast<LONG>(width), nearest->left, nearest->right);
  fitted.top = Clamp(rect.top, static_cast<LONG>(height), nearest->top, nearest->bottom);
  fitted.right = static_cast<LONG>(fitted.left + width);
  fitted.bottom = static_cast<LONG>(fitted.top + height);
  return fitted;
}
