// The window tests' stand-in for message boxes: each box is recorded as
// "caption: text" with its style and answered from `answers` in order; No
// once they are used up.
#pragma once

#include <wx/defs.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace gui_test {

inline std::function<int(const std::string&, const std::string&, long)> RecordingMessageBox(
    std::vector<std::string>& messages, std::vector<long>& styles, std::deque<int>& answers) {
  return [&messages, &styles, &answers](const std::string& text, const std::string& caption, long style) {
    messages.push_back(caption + ": " + text);
    styles.push_back(style);
    if (answers.empty()) return static_cast<int>(wxNO);
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  };
}

}  // namespace gui_test
