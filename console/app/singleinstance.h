// One main window per title: the first start of a mode holds a
// wxSingleInstanceChecker lock and listens on a local socket in the user's
// private work folder (owner only: the folder is 0700, the socket 0600 and
// the peer's user id is checked). A second start of the same mode finds the
// lock, asks the first through the socket to show its window, and ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

class wxSingleInstanceChecker;

class CMainWindowInstance {
 public:
  CMainWindowInstance();
  ~CMainWindowInstance();
  CMainWindowInstance(const CMainWindowInstance&) = delete;
  CMainWindowInstance& operator=(const CMainWindowInstance&) = delete;

  enum class Claim {
    First,          // this process holds the title; the socket listens
    OtherRaised,    // another process holds it and was asked to show itself
    OtherNotAsked,  // another process holds it; it could not be reached
  };
  // `folder` is private to the user (the work folder). `onShow` runs on the
  // listening thread for each request of a later start; it must hand over
  // to the GUI thread itself. `note` gets what went wrong on the way (a
  // socket that could not listen or be reached), empty otherwise.
  Claim Take(const std::string& folder, const std::string& title, std::function<void()> onShow, std::string* note);

  // The file names used for a title, without folder.
  static std::string LockFileName(const std::string& title);
  static std::string SocketFileName(const std::string& title);

 private:
  void Listen();
  void Stop();

  std::unique_ptr<wxSingleInstanceChecker> m_checker;
  std::string m_socketPath;
  std::function<void()> m_onShow;
  int m_listenFd = -1;
  int m_wakeFds[2] = {-1, -1};
  std::thread m_listener;
};
