// The 16 x 16 pictures of the fleet tree and the search results tree, drawn
// in code and known by their icon resource numbers.
#pragma once

#include <wx/bitmap.h>
#include <wx/imaglist.h>

#include <memory>

// The picture of an icon resource (178 Home, 131 group, 183 template, 220
// ping, 174 up, 135 busy, 219 queued, 151 error, 161 last configuration
// message, 133 no status, 134 new, 132 configuration loaded, 136 changed);
// any other number gives a plain square.
wxBitmap FleetTreeIcon(int resourceId);
// Whether FleetTreeIcon draws a picture of its own for this number.
bool IsFleetTreeIcon(int resourceId);

// An image list holding the icons of `resources` in that order.
std::unique_ptr<wxImageList> MakeFleetImageList(const int* resources, int count);
