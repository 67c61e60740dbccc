// A window manager on the test's own display, for the window tests that
// look at what a user sees under one: which window is on top, which has
// the focus, how a window is first laid out. Debian's openbox
// (scripts/install-deps) is started on DISPLAY, the display the test
// program holds alone (tests/support/gui_display.cpp), and stopped when the
// object goes: window tests on other displays never meet it. Where another
// manager already looks after the display (a desktop session), that one
// serves and is left alone. Suites that use it link X11.
#pragma once

#include "xlib.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "programs.h"
#include "windowclose.h"

namespace test_support {

namespace window_manager_detail {

// Reads of windows that may go meanwhile: an X error is ignored, not fatal,
// while the scope lasts (the handler is the process's, put back after).
class IgnoredXErrors {
 public:
  explicit IgnoredXErrors(Display* display) : m_display(display), m_previous(XSetErrorHandler(&Ignore)) {}
  ~IgnoredXErrors() {
    XSync(m_display, False);
    XSetErrorHandler(m_previous);
  }
  IgnoredXErrors(const IgnoredXErrors&) = delete;
  IgnoredXErrors& operator=(const IgnoredXErrors&) = delete;

 private:
  static int Ignore(Display*, XErrorEvent*) { return 0; }
  Display* m_display;
  XErrorHandler m_previous;
};

// The root window's property of windows (WINDOW items); empty when unset.
inline std::vector<Window> RootWindowList(Display* display, const char* name) {
  std::vector<Window> windows;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False), 0, 4096, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (type == XA_WINDOW && format == 32) {
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      windows.assign(items, items + count);
    }
    XFree(data);
  }
  return windows;
}

// The window holding the ICCCM manager selection of the display's screen;
// None when no window manager runs.
inline Window ManagerSelectionOwner(Display* display) {
  const std::string name = "WM_S" + std::to_string(DefaultScreen(display));
  return XGetSelectionOwner(display, XInternAtom(display, name.c_str(), False));
}

// A manager holds the display and has said so on the root window: from
// then on it redirects every window mapped (openbox names its selection's
// window as its check window once it has taken the root's events).
inline bool ManagerReady(Display* display) {
  const Window owner = ManagerSelectionOwner(display);
  if (owner == None) return false;
  const std::vector<Window> check = RootWindowList(display, "_NET_SUPPORTING_WM_CHECK");
  return check.size() == 1 && check[0] == owner;
}

inline std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace window_manager_detail

// The titles of the windows the manager keeps, bottom to top
// (_NET_CLIENT_LIST_STACKING); empty without a manager or display.
inline std::vector<std::string> StackedWindowTitles() {
  std::vector<std::string> titles;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return titles;
  {
    window_manager_detail::IgnoredXErrors ignored(display);
    for (Window window : window_manager_detail::RootWindowList(display, "_NET_CLIENT_LIST_STACKING"))
      titles.push_back(window_close_detail::WindowTitle(display, window));
  }
  XCloseDisplay(display);
  return titles;
}

// The title of the window that has the focus (_NET_ACTIVE_WINDOW); "" when
// none has it.
inline std::string ActiveWindowTitle() {
  std::string title;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return title;
  {
    window_manager_detail::IgnoredXErrors ignored(display);
    const std::vector<Window> active = window_manager_detail::RootWindowList(display, "_NET_ACTIVE_WINDOW");
    if (active.size() == 1 && active[0] != None) title = window_close_detail::WindowTitle(display, active[0]);
  }
  XCloseDisplay(display);
  return title;
}

class WindowManager {
 public:
  // `folder` (made when missing) takes the manager's output and its
  // settings and cache folders, so nothing of the user's is read or written.
  explicit WindowManager(const std::string& folder) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      m_problem = "no display (DISPLAY is not set or cannot be opened)";
      return;
    }
    if (window_manager_detail::ManagerSelectionOwner(display) != None) {
      // Another manager looks after this display: it serves.
      m_running = true;
      XCloseDisplay(display);
      return;
    }
    if (access(kProgram, X_OK) != 0) {
      m_problem = std::string(kProgram) + " is not installed (scripts/install-deps installs openbox)";
      XCloseDisplay(display);
      return;
    }
    mkdir(folder.c_str(), 0700);
    m_output = folder + "/openbox.out";
    m_pid = Start(folder);
    if (m_pid <= 0) {
      m_problem = std::string("could not start ") + kProgram;
      XCloseDisplay(display);
      return;
    }
    // Waits (off the CPU) until the manager holds the display, or has ended.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!window_manager_detail::ManagerReady(display)) {
      if (ProgramEnded(m_pid) || std::chrono::steady_clock::now() > until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_running = window_manager_detail::ManagerReady(display);
    XCloseDisplay(display);
    if (!m_running) m_problem = std::string(kProgram) + " did not take the display: " + Output();
  }
  // Stops the manager this object started; the windows stay, unmanaged.
  ~WindowManager() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // A manager looks after the display.
  bool Running() const { return m_running; }
  // Why none does.
  const std::string& Problem() const { return m_problem; }
  // What the started manager wrote (it names a missing menu file, harmless).
  std::string Output() const { return window_manager_detail::FileText(m_output); }

 private:
  static constexpr const char* kProgram = "/usr/bin/openbox";

  // Started with the test's environment but its own settings and cache
  // folders; its output goes to a file of `folder`.
  pid_t Start(const std::string& folder) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string variable = *entry;
      if (variable.rfind("XDG_CONFIG_HOME=", 0) != 0 && variable.rfind("XDG_CACHE_HOME=", 0) != 0)
        variables.push_back(variable);
    }
    variables.push_back("XDG_CONFIG_HOME=" + folder);
    variables.push_back("XDG_CACHE_HOME=" + folder);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string program = kProgram;
    std::string noSession = "--sm-disable";
    char* argv[] = {program.data(), noSession.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int started = posix_spawn(&pid, kProgram, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : -1;
  }

  pid_t m_pid = -1;
  bool m_running = false;
  std::string m_output;
  std::string m_problem;
};

}  // namespace test_support
