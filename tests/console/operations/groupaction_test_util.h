// Helpers of the group-action tests: a reporter that keeps every failure a
// run reports, and the operation slot limit of a test, put back afterwards.
#pragma once

#include <mutex>
#include <vector>

#include "console/model/termoperations.h"
#include "console/operations/groupactions.h"

namespace groupaction_test {

class CollectingReporter : public IGroupActionReporter {
 public:
  void TerminalFailed(const CGroupActionFailure& failure) override {
    std::lock_guard<std::mutex> hold(lock_);
    failures_.push_back(failure);
  }
  std::vector<CGroupActionFailure> Failures() const {
    std::lock_guard<std::mutex> hold(lock_);
    return failures_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<CGroupActionFailure> failures_;
};

class ScopedSlotLimit {
 public:
  explicit ScopedSlotLimit(int limit) : old_(CTerminalOperationSlots::GetLimit()) {
    CTerminalOperationSlots::SetLimit(limit);
  }
  ~ScopedSlotLimit() { CTerminalOperationSlots::SetLimit(old_); }
  ScopedSlotLimit(const ScopedSlotLimit&) = delete;
  ScopedSlotLimit& operator=(const ScopedSlotLimit&) = delete;

 private:
  int old_;
};

}  // namespace groupaction_test
