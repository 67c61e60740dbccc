// The rules of the small dialogs that ask for one value: a line of text, a
// password, a message, an edited file, a package address, a date and time.
#pragma once

#include <ctime>
#include <string>

class CGetTextRules {
 public:
  // OK needs a text unless an empty one is allowed.
  static bool CanConfirm(const std::string& text, int allowEmpty) { return !text.empty() || allowEmpty != 0; }
};

// The file editor enables OK at the first change of the text and keeps it
// enabled: a text confirmed untouched is not written back.
class CEditFileRules {
 public:
  void OnOpen() { m_changed = false; }
  void OnChange() { m_changed = true; }
  bool CanConfirm() const { return m_changed; }

 private:
  bool m_changed = false;
};

class CDateTimeRules {
 public:
  // The clock's next value: the date of the date picker with the time of
  // the time picker, one second later.
  static std::tm Tick(const std::tm& date, const std::tm& time);
  // The GMT offset after a click on its spin that proposes `delta`.
  static int SpinOffset(int offset, int delta) { return offset - delta; }
};
