/*
 * Turns the text lines of xrandr into displays, resolutions and rates, and answers lookups on
 * them. A line that starts without a blank and contains "connected" opens an output; the indented
 * lines after it are held as text until the next such line, which turns them into one display.
 * Each held line becomes a definition, whose tokens become rates if they are close enough to a
 * multiple of 5. Lookups walk the lists in stored order and take the first match.
 */
#include "console/model/dynamicdisplays.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool StartsWithBlank(const std::string& line) { return !line.empty() && (line[0] == ' ' || line[0] == '\t'); }

}  // namespace

// The fields are written only on success. The number is read up to the first character that does
// not belong to it, so the marks may follow directly; a lone "+" reads as 0, which lies in no
// accepted range.
bool CDynamicDisplay::CDefinition::CFrequence::ParseRate(std::string_view token) {
  const std::string text(token);
  const bool isPreferred = text.find('+') != std::string::npos;
  const bool isCurrent = text.find('*') != std::string::npos;
  const double value = std::strtod(text.c_str(), nullptr);
  for (int b = 5; b <= 95; b += 5) {
    // The ranges do not overlap, so at most one fits: 59.94 gives "60", while 72.19 lies between
    // 71 and 74 and is refused.
    if (b - 1 <= value && value <= b + 1) {
      rate = std::to_string(b);
      preferred = isPreferred;
      current = isCurrent;
      return true;
    }
  }
  return false;
}

std::string CDynamicDisplay::CDefinition::CFrequence::GetText() const {
  std::string text = rate + " Hz";
  if (preferred) text += " [+]";
  if (current) text += " [*]";
  return text;
}

std::string CDynamicDisplay::CDefinition::CFrequence::Dump() const {
  return rate + (preferred ? "[+]" : "") + (current ? "[*]" : "");
}

void CDynamicDisplay::CDefinition::CFrequences::AddUnique(const CFrequence& frequence) {
  // Rates are compared after rounding, so 59.94 and 60.00 are both "60"; the first one stays, with
  // its own marks.
  const bool known = std::any_of(begin(), end(), [&](const CFrequence& f) { return f.rate == frequence.rate; });
  if (!known) push_back(frequence);
}

bool CDynamicDisplay::CDefinition::CFrequences::HasCurrent() const {
  return std::any_of(begin(), end(), [](const CFrequence& f) { return f.current; });
}

CDynamicDisplay::CDefinition::CDefinition(std::string_view modeLine) {
  // Tokens are separated by the blank character alone.
  size_t at = modeLine.find_first_not_of(' ');
  if (at == std::string_view::npos) return;
  const size_t end = modeLine.find(' ', at);
  // A line with a resolution but nothing after it leaves the definition blank, and RemoveEmpty
  // drops it later.
  if (end == std::string_view::npos) return;
  resolution = std::string(modeLine.substr(at, end - at));
  at = end + 1;
  while (at <= modeLine.size()) {
    size_t next = modeLine.find(' ', at);
    if (next == std::string_view::npos) next = modeLine.size();
    CFrequence f;
    // Several blanks in a row give an empty token (next equals at), which is skipped.
    if (next > at && f.ParseRate(modeLine.substr(at, next - at))) frequences.AddUnique(f);
    at = next + 1;
  }
}

std::string CDynamicDisplay::CDefinition::Dump() const {
  std::string out = resolution;
  for (const CFrequence& f : frequences) out += " " + f.Dump();
  return out;
}

void CDynamicDisplay::CDefinitions::RemoveEmpty() {
  erase(std::remove_if(begin(), end(), [](const CDefinition& d) { return d.frequences.empty(); }), end());
}

std::string CDynamicDisplay::GetCurrentFrequency() const {
  for (const CDefinition& d : definitions) {
    for (const CDefinition::CFrequence& f : d.frequences) {
      if (f.current) return f.rate;
    }
  }
  return std::string();
}

std::string CDynamicDisplay::GetPreferredFrequency() const {
  for (const CDefinition& d : definitions) {
    for (const CDefinition::CFrequence& f : d.frequences) {
      if (f.preferred) return f.rate;
    }
  }
  return std::string();
}

void CDynamicDisplays::ParseXrandr(const CStringArray& lines) {
  std::string name;
  CStringArray pending;
  bool outputSeen = false;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (!StartsWithBlank(line)) {
      // "disconnected" counts too.
      if (line.find("connected") == std::string::npos) continue;
      // The held lines belong to the previous output, so they must be stored before name is
      // overwritten below. An output without mode lines adds no display.
      if (!pending.empty()) {
        CDynamicDisplay display;
        display.name = name;
        // Every display starts with the resolution "auto" at 60 Hz. It carries no mark, so it
        // never counts as the current or preferred rate.
        display.definitions.emplace_back("auto 60");
        for (const std::string& mode : pending) display.definitions.emplace_back(mode);
        pending.clear();
        display.definitions.RemoveEmpty();
        push_back(std::move(display));
      }
      const size_t start = line.find_first_not_of(' ');
      const size_t end = line.find(' ', start);
      name = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
      outputSeen = true;
    } else if (outputSeen) {
      // Indented lines ahead of the first output are ignored. Lines still held when the loop ends
      // are not stored.
      pending.push_back(line);
    }
  }
}

const CDynamicDisplay::CDefinition::CFrequences& CDynamicDisplays::GetFrequences(size_t display,
                                                                                 std::string_view resolution) const {
  // Static because a reference to it is returned and must outlive the call.
  static const CDynamicDisplay::CDefinition::CFrequences kNone;
  if (display >= size()) return kNone;
  for (const CDynamicDisplay::CDefinition& d : (*this)[display].definitions) {
    if (d.resolution == resolution) return d.frequences;
  }
  return kNone;
}

const CDynamicDisplay::CDefinition::CFrequences& CDynamicDisplays::GetFirstDisplayFrequences(
    std::string_view resolution) const {
  return GetFrequences(0, resolution);
}

const CDynamicDisplay::CDefinition::CFrequences& CDynamicDisplays::GetSecondDisplayFrequences(
    std::string_view resolution) const {
  return GetFrequences(1, resolution);
}

std::string CDynamicDisplays::Dump() const {
  std::string out;
  for (const CDynamicDisplay& display : *this) {
    out += display.name;
    // The first definition shares the line with the name, as in "HDMI-1   auto 60", and each later
    // one gets a line of its own.
    for (const CDynamicDisplay::CDefinition& d : display.definitions) out += "   " + d.Dump() + "\n";
  }
  return out;
}
