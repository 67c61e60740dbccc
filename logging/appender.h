// The appender base: the destination of log events. Appenders are created by
// class name through the log factory, configured with SetParam (names
// case-insensitive), given a layout, started, fed from any thread through
// DoAppend, stopped and deleted.
//
// Each appender serialises its own events with its recursive lock: the
// formatting and writing of one event (and, in the file family, the change of
// file) run under it. Parameter changes take the same lock, so they may be
// made on a started appender while other threads log.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "logging/layout.h"
#include "logging/loglevel.h"
#include "platform/wintypes.h"

// The kind numbers of the appender classes.
enum : int {
  APPENDER_KIND_SKELETON = 0,
  APPENDER_KIND_CONSOLE = 1,
  APPENDER_KIND_FILE = 2,
  APPENDER_KIND_UDP = 3,
  APPENDER_KIND_EVENTLOG = 4,
  APPENDER_KIND_EDITWINDOW = 5,
  APPENDER_KIND_DEBUGGER = 6,
  APPENDER_KIND_NULL = 8,
};

class CAppenderSkeleton {
 public:
  CAppenderSkeleton();
  CAppenderSkeleton(const char* name, int threshold, int kind);
  CAppenderSkeleton(const CAppenderSkeleton&) = delete;
  CAppenderSkeleton& operator=(const CAppenderSkeleton&) = delete;
  virtual ~CAppenderSkeleton();

  virtual const char* GetClassName() const { return "SkeletonAppender"; }
  virtual std::string GetAppenderParams();
  // The common parameters "Threshold" (a level name), "Active" and
  // "AutoStart" (boolean texts). Derived classes offer each pair to their
  // base first.
  virtual BOOL SetParam(const char* name, const char* value);
  virtual std::string GetParam(const char* name);
  // Writes the layout's header / footer. `error` receives the reason of a
  // failure.
  virtual BOOL Open(std::string& error);
  virtual BOOL Close(std::string& error);
  // `event` is null for a header or footer.
  virtual void Write(const std::string& text, CLoggingEvent* event);
  virtual void Flush();
  virtual BOOL DoAppend(CLoggingEvent* event);
  virtual BOOL RequiresLayout() { return FALSE; }

  // Open, and remember whether it succeeded.
  BOOL Start(std::string& error);
  // Close; the appender stays started when Close failed.
  BOOL Stop(std::string& error);

  const char* GetName() const { return m_name.c_str(); }
  int GetThreshold() const { return m_threshold.load(); }
  void SetThreshold(int level) { m_threshold.store(level); }
  CLayoutSkeleton* GetLayout() const { return m_layout.load(); }
  // The layout is not owned (the factory owns layouts).
  void SetLayout(CLayoutSkeleton* layout);
  BOOL IsActive() const { return m_active.load(); }
  void SetActive(BOOL active) { m_active.store(active ? TRUE : FALSE); }
  BOOL IsStarted() const { return m_started.load(); }
  BOOL IsAutoStart() const { return m_autoStart.load(); }
  void SetAutoStart(BOOL autoStart) { m_autoStart.store(autoStart ? TRUE : FALSE); }
  BOOL IsOwnedByFactory() const { return m_ownedByFactory.load(); }
  void SetOwnedByFactory(BOOL owned) { m_ownedByFactory.store(owned ? TRUE : FALSE); }
  int GetKind() const { return m_kind; }

  // The text to write for one event: the bare message for level 9999, else
  // the layout's Format, else the message followed by "\n".
  BOOL FormatEvent(CLoggingEvent* event, std::string& out);
  BOOL GetLayoutHeader(std::string& out);
  BOOL GetLayoutFooter(std::string& out);

 protected:
  std::recursive_mutex m_lock;

 private:
  std::string m_name;
  std::atomic<int> m_threshold;
  std::atomic<CLayoutSkeleton*> m_layout{nullptr};
  std::atomic<BOOL> m_active{TRUE};
  std::atomic<BOOL> m_started{FALSE};
  std::atomic<BOOL> m_autoStart{TRUE};
  std::atomic<BOOL> m_ownedByFactory{FALSE};
  int m_kind;
};

// An appender that writes nothing.
class CNullAppender : public CAppenderSkeleton {
 public:
  CNullAppender(const char* name, int threshold) : CAppenderSkeleton(name, threshold, APPENDER_KIND_NULL) {}
  const char* GetClassName() const override { return "NullAppender"; }
  std::string GetAppenderParams() override { return std::string(); }
};
