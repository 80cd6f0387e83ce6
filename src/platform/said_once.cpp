#include <algorithm>
#include <string>
#include <utility>

#include "platform/log.hpp"

namespace zuduzer {

SaidOnce::SaidOnce(LogSink sink, std::function<uint64_t()> nowUs)
    : sink_(std::move(sink)), nowUs_(std::move(nowUs)) {}

bool SaidOnce::Say(const std::string& subject, const std::string& message) {
  ++times_;
  const uint64_t now = nowUs_();
  auto known = std::find_if(said_.begin(), said_.end(),
                            [&](const Said& said) { return said.subject == subject; });
  if (known != said_.end()) {
    ++known->untold;
    known->lastTime = times_;
    TellDue();
    return false;
  }
  TellCounts();
  if (said_.size() >= kRemembered) said_.clear();
  said_.push_back({subject, 0, times_});
  toldUs_ = now;
  sink_(message);
  return true;
}

void SaidOnce::TellDue() {
  if (said_.empty()) return;  // cheap for a caller that asks at every pass
  const uint64_t now = nowUs_();
  if (now - toldUs_ < kCountEveryUs) return;
  toldUs_ = now;
  TellCounts();
  // What was not said again in the minute is forgotten: the next time is news again.
  std::erase_if(said_, [](const Said& said) { return said.lastTime == 0; });
  for (Said& said : said_) said.lastTime = 0;
}

void SaidOnce::Over() {
  TellCounts();
  said_.clear();
  times_ = 0;
}

void SaidOnce::TellCounts() {
  std::vector<Said*> untold;
  for (Said& said : said_) {
    if (said.untold > 0) untold.push_back(&said);
  }
  std::sort(untold.begin(), untold.end(),
            [](const Said* a, const Said* b) { return a->lastTime < b->lastTime; });
  for (Said* said : untold) {
    sink_(said->subject + " (again " + std::to_string(said->untold) +
          (said->untold == 1 ? " time)" : " times)"));
    said->untold = 0;
  }
}

}  // namespace zuduzer
