// The console's icons by their resource numbers, drawn in code: the fleet
// tree's group, template and terminal-state icons (the fleet tree's own
// pictures, console/ui/fleettreeicons.h), the namespace and variable icons
// of the configuration trees, the application icon, and the icons of the
// package and printer lists.
#pragma once

#include <wx/bitmap.h>
#include <wx/imaglist.h>

#include <initializer_list>
#include <memory>

enum : int {
  IDI_APPLICATION_ICON = 101,
  IDI_GROUP = 131,
  IDI_TERMINAL_CONFIG_AVAILABLE = 132,
  IDI_TERMINAL_CONFIG_UNAVAILABLE = 133,
  IDI_TERMINAL_NEW = 134,
  IDI_TERMINAL_BUSY = 135,
  IDI_TERMINAL_MODIFIED = 136,
  IDI_NAMESPACE = 147,
  IDI_PACKAGE = 166,
  IDI_PRINTER_WINDOWS = 167,
  IDI_PRINTER_ICA = 168,
  IDI_PRINTER_REDIRECTED = 169,
  IDI_PRINTER_LOCAL = 170,
  IDI_PRINTER_NETWORK = 171,
  IDI_TERMINAL_ERROR = 151,
  IDI_TERMINAL_UP = 174,
  IDI_TEMPLATE = 183,
  IDI_PRINTER_AS400 = 201,
  IDI_VARIABLE = 205,
  IDI_TERMINAL_PING = 220,
  IDI_CLIENT_DRIVE = 176,
  IDI_COM_PORT = 177,
  IDI_CERTIFICATE = 181,
  IDI_WEB_SITE = 217,
};

// The icon of a resource number at `size` pixels (16 or 32); an unknown
// number gives a grey square.
wxBitmap LoadConsoleIcon(int resourceId, int size = 16);
// An image list of 16 by 16 icons, in the order given.
std::unique_ptr<wxImageList> MakeConsoleImageList(std::initializer_list<int> resourceIds);
