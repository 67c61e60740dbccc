/*
 * Fetches interface texts by label id through a replaceable reader function and fills values into
 * their placeholders. The label helpers pass the shared language to GetLabelText, which yields an
 * empty text until a reader is set.
 */
#include "commonlib/labeltext.h"

#include <atomic>
#include <mutex>

namespace {
std::mutex g_lock;
LabelTextReader g_reader;
std::atomic<WORD> g_language{9};
}  // namespace

void SetLabelTextReader(LabelTextReader reader) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_reader = std::move(reader);
}

std::string GetLabelText(WORD language, int decoration, UINT labelId) {
  LabelTextReader reader;
  {
    // The reader is copied under the lock and called after it is released, so a reader may itself
    // call these functions without deadlock.
    std::lock_guard<std::mutex> lock(g_lock);
    reader = g_reader;
  }
  return reader ? reader(language, decoration, labelId) : std::string();
}

WORD GetInterfaceLanguage() { return g_language.load(); }
void SetInterfaceLanguage(WORD language) { g_language.store(language); }

void SetDialogItemLabels(const std::function<void(int, const std::string&)>& setControlText,
                         const DialogItemLabel* entries, int count) {
  if (!entries || count <= 0) return;
  // Read once, so a language change midway cannot mix languages in one dialog.
  WORD language = GetInterfaceLanguage();
  for (int i = 0; i < count; ++i) {
    std::string text = GetLabelText(language, 0, static_cast<UINT>(entries[i].labelId));
    if (entries[i].addColon) text += " :";
    setControlText(entries[i].controlId, text);
  }
}

// Every %s gets the same value and %% becomes %: "%s: 5%%" with "x" gives "x: 5%". Inserted text
// is not scanned again.
std::string ReplaceNamePlaceholder(const std::string& text, const std::string& value) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      out += value;
      ++i;
    } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') {
      out += '%';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

namespace label_text {

std::string Label(UINT labelId) { return GetLabelText(GetInterfaceLanguage(), 0, labelId); }

std::string LabelWith(UINT labelId, const std::string& value) { return ReplaceNamePlaceholder(Label(labelId), value); }

// Fills each %s in turn: "%s to %s" with A and B gives "A to B". Surplus values are dropped,
// surplus placeholders stay, and %% is not reduced.
std::string LabelWithValues(UINT labelId, std::initializer_list<std::string> values) {
  const std::string text = Label(labelId);
  std::string result;
  size_t from = 0;
  for (const std::string& value : values) {
    const size_t at = text.find("%s", from);
    if (at == std::string::npos) break;
    result += text.substr(from, at - from) + value;
    from = at + 2;
  }
  return result + text.substr(from);
}

}  // namespace label_text
