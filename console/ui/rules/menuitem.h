// One item of a Linux terminal's desktop menus: an application, a folder or
// a separator. A plain record; its owner creates and frees it.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// Kinds.
constexpr int kMenuItemSeparator = 1;
constexpr int kMenuItemFolder = 2;
constexpr int kMenuItemApplication = 3;

// Flag bits of CMenuItem::Flags.
constexpr WORD kMenuFlagAutostart = 0x1;
constexpr WORD kMenuFlagAlwaysUp = 0x2;
constexpr WORD kMenuFlagKiosk = 0x4;
constexpr WORD kMenuFlagShutdown = 0x8;
constexpr WORD kMenuFlagReboot = 0x10;
constexpr WORD kMenuFlagFallback = 0x4000;
constexpr WORD kMenuFlagKioskCapable = 0x8000;

struct CMenuItem {
  int Kind = 0;
  int System = 0;  // built from one of the built-in system rows
  std::string AppUniqueID;
  std::string Title;
  std::string Icon;
  std::string Exec;  // command line
  WORD Flags = 0;
  std::vector<std::string> Lines;  // a connection file carried until first edited
  std::string File;
  std::string Comment;
  std::string Categories;

  CMenuItem() = default;
  // The flags in the order autostart, shutdown, reboot, alwaysup, fallback,
  // kiosk, kioskcapable; any non-zero value sets the bit. `lines` may be
  // null.
  CMenuItem(int kind, int system, std::string appUniqueId, std::string title, std::string icon, std::string exec,
            const std::vector<std::string>* lines, std::string file, std::string comment, std::string categories,
            int autostart, int shutdown, int reboot, int alwaysUp, int fallback, int kiosk, int kioskCapable)
      : Kind(kind),
        System(system),
        AppUniqueID(std::move(appUniqueId)),
        Title(std::move(title)),
        Icon(std::move(icon)),
        Exec(std::move(exec)),
        Lines(lines ? *lines : std::vector<std::string>()),
        File(std::move(file)),
        Comment(std::move(comment)),
        Categories(std::move(categories)) {
    if (autostart) Flags |= kMenuFlagAutostart;
    if (shutdown) Flags |= kMenuFlagShutdown;
    if (reboot) Flags |= kMenuFlagReboot;
    if (alwaysUp) Flags |= kMenuFlagAlwaysUp;
    if (fallback) Flags |= kMenuFlagFallback;
    if (kiosk) Flags |= kMenuFlagKiosk;
    if (kioskCapable) Flags |= kMenuFlagKioskCapable;
  }
};
