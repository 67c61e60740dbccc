// The one write behind the OK of every dialog that stores settings: the
// dialog gives each value it shows as it was read when the dialog opened and
// as the dialog hands it back, and only a value that differs is written (to
// the current user's store, through the value's SetUser accessor). An
// unchanged OK therefore writes nothing: a value shown from the machine's
// store or from its default is never pinned into the user's store, and a
// value the dialog could not read (shown empty, see
// CProxyParametersBlock::m_unreadable) is never written back unless the user
// gave a new one.
#pragma once

#include "platform/wintypes.h"

class CSettingsWrite {
 public:
  // Writes `after` through `write` when it differs from `before`; true when
  // it was written (or its write failed).
  template <typename Value, typename Stored>
  bool Put(const Value& before, const Value& after, BOOL (*write)(const Stored&)) {
    if (before == after) return false;
    ++m_written;
    if (!write(static_cast<Stored>(after))) m_ok = FALSE;
    return true;
  }
  // A value whose stored form the caller makes (an encoding that may fail):
  // `write` is called only for a changed value and gives the write's result.
  template <typename Value, typename Write>
  bool PutWith(const Value& before, const Value& after, Write&& write) {
    if (before == after) return false;
    ++m_written;
    if (!write(after)) m_ok = FALSE;
    return true;
  }
  // Takes in another write's outcome (a nested block's).
  void Add(const CSettingsWrite& other) {
    m_written += other.m_written;
    if (!other.m_ok) m_ok = FALSE;
  }

  // FALSE when a write failed (the others are still written).
  BOOL Ok() const { return m_ok; }
  // How many values were written (or failed to be).
  int Written() const { return m_written; }

 private:
  BOOL m_ok = TRUE;
  int m_written = 0;
};
