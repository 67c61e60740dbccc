/*
 * Collects what a load of the fleet map failed to read, in the order reported, and turns that list
 * into the text that refuses a save.
 */
#include "console/ui/rules/fleetmapreadstate.h"

#include "commonlib/labeltext.h"

namespace {

constexpr unsigned kLabelMapReadInPart = 1120;
constexpr unsigned kLabelTerminalKeyNotRead = 1121;
constexpr unsigned kLabelMoreNotRead = 1122;

}  // namespace

void CFleetMapReadState::WalkStopped(const std::string& reason) { m_missed.push_back({false, reason, ""}); }

void CFleetMapReadState::TerminalNotRead(const std::string& keyPath, const std::string& why) {
  m_missed.push_back({true, keyPath, why});
}

std::string CFleetMapReadState::SaveRefusal() const {
  if (m_missed.empty()) return std::string();
  // Only the first miss is spelled out and the rest are counted: with three misses the text names
  // one and adds the number 2.
  const Missed& first = m_missed.front();
  std::string what = first.text;
  if (first.terminal) {
    what = label_text::LabelWith(kLabelTerminalKeyNotRead, first.text);
    if (!first.why.empty()) what += " (" + first.why + ")";
  }
  if (m_missed.size() > 1) what += "; " + label_text::LabelWith(kLabelMoreNotRead, std::to_string(m_missed.size() - 1));
  return label_text::LabelWith(kLabelMapReadInPart, what);
}
