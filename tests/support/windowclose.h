// Closing another program's window as its close box does: the window
// manager's WM_DELETE_WINDOW message, sent to the top-level window of the
// test's display that bears the title (suites that use it link X11).
#pragma once

#include "xlib.h"

#include <cstring>
#include <string>

namespace test_support {

namespace window_close_detail {

inline std::string WindowTitle(Display* display, Window window) {
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
    return title;
  }
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

inline Window FindByTitle(Display* display, Window parent, const std::string& title, int depth) {
  if (WindowTitle(display, parent) == title) return parent;
  if (depth == 0) return None;
  Window root = None, up = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return None;
  Window found = None;
  for (unsigned int i = 0; i < count && found == None; ++i) found = FindByTitle(display, children[i], title, depth - 1);
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace window_close_detail

// True when a window bearing `title` was found and asked to close.
inline bool RequestWindowClose(const std::string& title) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const Window window = window_close_detail::FindByTitle(display, DefaultRootWindow(display), title, 3);
  if (window != None) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
  }
  XCloseDisplay(display);
  return window != None;
}

}  // namespace test_support
