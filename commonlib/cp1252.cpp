#include "commonlib/cp1252.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// The converters this thread opened, kept for its next conversions (opening
// one costs more than converting a line): each is set back to its initial
// state when it is handed out again, and closed when the thread ends.
class CConverters {
 public:
  CConverters() = default;
  CConverters(const CConverters&) = delete;
  CConverters& operator=(const CConverters&) = delete;
  ~CConverters() {
    for (const Entry& entry : m_entries) iconv_close(entry.cd);
  }
  iconv_t Get(const char* to, const char* from) {
    for (const Entry& entry : m_entries) {
      if (entry.to == to && entry.from == from) {
        iconv(entry.cd, nullptr, nullptr, nullptr, nullptr);
        return entry.cd;
      }
    }
    const iconv_t cd = iconv_open(to, from);
    if (cd != kNoConverter) m_entries.push_back(Entry{to, from, cd});
    return cd;
  }

 private:
  struct Entry {
    std::string to;
    std::string from;
    iconv_t cd;
  };
  std::vector<Entry> m_entries;
};

// Converts with iconv; on a sequence that cannot be converted, writes
// `replacement` and skips `skip(in)` input bytes.
template <typename Skip>
std::string Convert(const char* to, const char* from, std::string_view text, std::string_view replacement, Skip skip) {
  thread_local CConverters converters;
  const iconv_t cd = converters.Get(to, from);
  if (cd == kNoConverter) return std::string(text);
  std::string out;
  out.reserve(text.size() * 2);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char buffer[1024];
  while (inLeft > 0) {
    char* o = buffer;
    size_t outLeft = sizeof buffer;
    const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    out.append(buffer, static_cast<size_t>(o - buffer));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: an unconvertible or cut sequence.
      out.append(replacement);
      const size_t n = std::min(inLeft, skip(std::string_view(in, inLeft)));
      in += n;
      inLeft -= n;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view text) {
  return Convert("UTF-8", "CP1252", text, "\xEF\xBF\xBD", [](std::string_view) { return size_t{1}; });
}

std::string Utf8ToCp1252(std::string_view text) {
  return Convert("CP1252", "UTF-8", text, "?", [](std::string_view rest) {
    // Skip one whole character when it is well formed, else one byte.
    const size_t n = Utf8CharLength(rest, 0);
    return n ? n : size_t{1};
  });
}

std::string TextFromFile(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Cp1252ToUtf8(bytes);
}
