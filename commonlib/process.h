// Starting other programs.
//
// A command line kept as one string is split by the Windows rules (quotes,
// backslash-quote) into an argument vector and the program is started
// directly, never through a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

// Show-window values of the callers; there are no windows to show or hide
// for a started program here, so the value is accepted and not used.
enum : WORD { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_MINIMIZE = 6 };

// Splits a command line as the Windows start-up code does: the program name
// is the first word, or the text between the first two quotes (taken as it
// stands); the arguments are separated by blanks and tabs outside quotes,
// 2n backslashes before a quote give n backslashes and a quote that opens or
// closes a quoted part, 2n+1 give n backslashes and a literal quote, other
// backslashes stand for themselves, and "" inside a quoted part is a
// literal quote.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// One argument (not the program name) quoted so that SplitCommandLine gives
// it back exactly, whatever quotes, backslashes or blanks it holds.
std::string QuoteCommandLineArgument(std::string_view argument);

// Starts the program of `commandLine` in `folder` (nullptr: the current
// folder) with the caller's environment; descriptors other than 0, 1 and 2
// are not passed on. With `wait`, blocks until the program ends and, when
// `exitCode` is given, stores its exit code there (0xFFFFFFFF when it
// cannot be had; 128 + the signal number for a program killed by a signal).
// Returns TRUE when the program was started, also when it then failed;
// FALSE with the thread's last error set when it could not be started.
// With `wait` and `messages`, the program's standard error goes into
// *messages (ToolMessages) instead of the caller's own, and its standard
// input is /dev/null: a tool that would ask a question reads its end.
BOOL RunCommandLine(const std::string& commandLine, const char* folder, BOOL wait, WORD showWindow, DWORD* exitCode,
                    std::string* messages = nullptr);
// The same with the program and its arguments given apart (no splitting,
// no quoting): args[0] is a path, or a name looked up in PATH.
BOOL RunProgram(std::vector<std::string> args, const char* folder, BOOL wait, DWORD* exitCode,
                std::string* messages = nullptr);

// Takes what a started tool writes on its standard error, so that its
// messages go with the caller's error text and never to the program's own
// standard error: a file in memory that the child gets as descriptor 2
// (/dev/null when none can be made).
class CToolMessages {
 public:
  CToolMessages();
  ~CToolMessages();
  CToolMessages(const CToolMessages&) = delete;
  CToolMessages& operator=(const CToolMessages&) = delete;

  // The descriptor to give the child as its standard error.
  int Descriptor() const { return m_fd; }
  // What the tool wrote (after it ended), on one line: see ToolMessagesLine.
  std::string Text() const;

 private:
  int m_fd = -1;
};

// A tool's messages on one line: lines trimmed, blank ones dropped, the
// rest joined with "; ", cut at 1000 bytes.
std::string ToolMessagesLine(std::string_view output);

// The error text with the tool's messages after it, " (<messages>)", when
// it said anything.
std::string WithToolMessages(const std::string& error, const std::string& messages);

// TRUE when a running process's program has exactly that path, case not
// counting.
BOOL IsProcessRunning(const std::string& programPath);

// TRUE when the variable "VisualStudioDir" is set and not empty.
BOOL IsRunningUnderIde();
// Under an IDE: says "Hit any key to exit from this program", waits for a
// key and returns its code; otherwise FALSE.
int PauseIfUnderIde();
