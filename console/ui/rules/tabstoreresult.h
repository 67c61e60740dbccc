// What a page's store did: the "namespace/variable" names it wrote, those
// it removed, each in order, and those whose control held a value it could
// not store (that value stays as it was stored). Names only: never the
// values.
// A page's extras follow: the restart flags its store set on the terminal
// and what it leaves to the page.
#pragma once

#include <string>
#include <vector>

// A line for the page logger: its level and text.
struct CTabLogLine {
  int level = 0;
  std::string text;
};

struct CTabStoreResult {
  std::vector<std::string> written;
  std::vector<std::string> refused;
  std::vector<std::string> removed;

  // Printing: the terminal's print-daemon-restart flag was set.
  bool printDaemonRestart = false;
  // Packages: the terminal's cron-restart flag was set; the package
  // records' marks were left alone (an operation holds the terminal).
  bool cronRestart = false;
  bool marksSkipped = false;
  // Proxy: the terminal's proxy-changed flag was set.
  bool proxyChanged = false;
  // Menus: why nothing was written (a row the older layout cannot hold);
  // "" when the store went through.
  std::string notStored;
  // Security: the site exceptions changed; their mirror file is the
  // page's to write.
  bool siteExceptionsChanged = false;
  // General: what the store has to say (a changed listen port or VNC
  // password, a value it kept), in order; never a password.
  std::vector<CTabLogLine> logLines;
};
