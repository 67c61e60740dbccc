/*
 * Checks how operations on terminals share a limited number of slots. A starter marks the terminal
 * as taken and launches a worker, which waits for a slot, turns the terminal from queued to busy
 * and gives both back at the end. GatedWorkers stands in for the real workers and holds each
 * operation in its slot until the test opens a permit, so the tests can look at a steady state.
 * The slots and their limit are shared by the whole process, so the fixture sets the limit before
 * each test and drains the operations after it.
 */
#include "console/model/termoperations.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/model/configobjects.h"
#include "model_test_util.h"

namespace HARBIX_TEST_FILE {

namespace {

// Workers that take a slot, wait until the test lets them go, and end.
class GatedWorkers : public ITerminalOperationWorkers {
 public:
  // Permits are counted, so one opened before its worker arrives is not lost. Each lets one
  // operation end.
  void Open(int count) {
    std::lock_guard<std::mutex> hold(lock_);
    permits_ += count;
    cv_.notify_all();
  }
  int Finished() {
    std::lock_guard<std::mutex> hold(lock_);
    return finished_;
  }
  std::string LastCommand() {
    std::lock_guard<std::mutex> hold(lock_);
    return lastCommand_;
  }
  // Moves the block out to the caller; a second call gives null.
  std::unique_ptr<CGetConfigParams> TakeParams() {
    std::lock_guard<std::mutex> hold(lock_);
    return std::move(params_);
  }

  void RemoveFiles(CConfigurationTerminalLinux& t) override { Run(t); }
  void RemovePackageFile(CConfigurationTerminalLinux& t) override { Run(t); }
  void ExecCommandLinux(CConfigurationTerminal& t) override {
    {
      // The lock has its own block because Run takes the same mutex, which cannot be locked twice
      // by one thread.
      std::lock_guard<std::mutex> hold(lock_);
      lastCommand_ = t.m_command;
    }
    Run(t);
  }
  void ExecCommandWindows(CConfigurationTerminal& t) override { Run(t); }
  // The block is owned here until Run returns, so it outlives the wait.
  void GetLog(std::unique_ptr<CNotifyParams> p) override { Run(*p->terminal); }
  void GetModulesSignature(CConfigurationTerminalLinux& t) override { Run(t); }
  void GetConfig(std::unique_ptr<CGetConfigParams> p) override {
    // The terminal is read first, because p is empty once it has been moved into params_.
    CConfigurationTerminal* t = p->terminal;
    {
      std::lock_guard<std::mutex> hold(lock_);
      params_ = std::move(p);
    }
    Run(*t);
  }
  void GetWinConfig(CConfigurationTerminal& t) override { Run(t); }
  void GetFiles(CConfigurationTerminalLinux& t) override { Run(t); }
  void GetPackageFile(CConfigurationTerminalLinux& t) override { Run(t); }
  void InstallPackage(CConfigurationTerminalLinux& t) override { Run(t); }
  void SendConfig(CConfigurationTerminal& t) override { Run(t); }
  void SendWinConfig(CConfigurationTerminal& t) override { Run(t); }
  void PutFiles(CConfigurationTerminal& t) override { Run(t); }
  void PutPackage(CConfigurationTerminalLinux& t) override { Run(t); }
  void StartStopPackage(CConfigurationTerminalLinux& t) override { Run(t); }
  void UpdateAgent(std::unique_ptr<CNotifyParams> p) override { Run(*p->terminal); }
  void UpdateConfigLinux(CConfigurationTerminal& t) override { Run(t); }
  void UpdateConfigWindows(CConfigurationTerminal& t) override { Run(t); }
  void UpdatePackages(CConfigurationTerminalLinux& t) override { Run(t); }

  // "<begun|ending> <operation> <window> <busy>" of each report.
  void OperationBegun(CConfigurationTerminal& t, const CRunningOperation& running) override {
    Report("begun", t, running);
    // Taken only after Report, which locks the same mutex itself.
    std::lock_guard<std::mutex> hold(lock_);
    begun_.push_back(t.GetName());
  }
  // The terminals whose launched operation took its slot, in that order.
  std::vector<std::string> Begun() {
    std::lock_guard<std::mutex> hold(lock_);
    return begun_;
  }
  void OperationEnding(CConfigurationTerminal& t, const CRunningOperation& running) override {
    Report("ending", t, running);
  }
  std::vector<std::string> Reports() {
    std::lock_guard<std::mutex> hold(lock_);
    return reports_;
  }

 private:
  void Report(const char* what, CConfigurationTerminal& t, const CRunningOperation& running) {
    std::lock_guard<std::mutex> hold(lock_);
    reports_.push_back(std::string(what) + " " + TerminalOperationName(running.operation) + " " +
                       std::to_string(running.window.value) + " " +
                       (t.HasStatusBit(STATUS_BIT_BUSY) ? "busy" : "free"));
  }

  // One whole operation: wait for a slot, clear the old error, wait for a permit, end. The lock is
  // let go before EndOperation, because that calls OperationEnding, which locks it again. The
  // finished count rises last, so a test that sees it knows that the slot and the terminal have
  // been given back.
  void Run(CConfigurationTerminal& t) {
    t.BeginOperation();
    t.SetError(nullptr);
    {
      std::unique_lock<std::mutex> hold(lock_);
      cv_.wait(hold, [this] { return permits_ > 0; });
      --permits_;
    }
    t.EndOperation();
    std::lock_guard<std::mutex> hold(lock_);
    ++finished_;
  }

  // Guards the permits, counts, command, block and lists below, which the worker threads and the
  // test thread share.
  std::mutex lock_;
  std::condition_variable cv_;
  int permits_ = 0;
  int finished_ = 0;
  std::string lastCommand_;
  std::unique_ptr<CGetConfigParams> params_;
  std::vector<std::string> reports_;
  std::vector<std::string> begun_;
};

// Adding 10 keeps the last part of the address at two digits for n from 0 to 89: n = 3 gives 13.
// Without workers the terminal has nobody to run its operations.
std::unique_ptr<CConfigurationTerminalLinux> MakeLinux(int n, ITerminalOperationWorkers* workers = nullptr) {
  const std::string mac = "00:11:22:33:44:" + std::to_string(10 + n);
  auto terminal =
      std::make_unique<CConfigurationTerminalLinux>(n, "T" + std::to_string(n), mac, "", "", inet_addr("192.168.1.10"),
                                                    0, 0, inet_addr("255.255.255.0"), 0, 0, "", 22, "", 0, 6, 2);
  terminal->SetOperationWorkers(workers);
  return terminal;
}

// Waits (without a deadline of its own) until the condition holds.
template <typename Cond>
void WaitUntil(Cond cond) {
  while (!cond()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Members are destroyed in reverse order: the terminals first, then the workers they point to, and
// last the folders.
class TerminalOperations : public ::testing::Test {
 protected:
  // The limit outlives a test, and some tests change it.
  void SetUp() override { CTerminalOperationSlots::SetLimit(5); }
  void TearDown() override {
    // Far more permits than any test has operations, so every held worker can end.
    workers_.Open(1000);
    // Both conditions are needed: a queued operation holds no slot, so the slot count alone can be
    // 0 while one still waits.
    WaitUntil([&] { return GetTerminalOperationSlots().GetCount() == 0 && AllFree(); });
  }
  bool AllFree() {
    for (auto& t : terminals_) {
      if (t->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) return false;
    }
    return true;
  }

  model_test::TempEnvironment env_;
  GatedWorkers workers_;
  std::vector<std::unique_ptr<CConfigurationTerminalLinux>> terminals_;
};

TEST_F(TerminalOperations, SixthOperationWaitsForAFreeSlot) {
  for (int i = 0; i < 6; ++i) terminals_.push_back(MakeLinux(i, &workers_));
  // A starter succeeds even when no slot is free; the sixth operation is accepted and waits.
  for (auto& t : terminals_) ASSERT_EQ(t->StartSendConfig(1), 1);
  auto count = [&](DWORD bit) {
    int n = 0;
    for (auto& t : terminals_) n += (t->GetStatus() & bit) ? 1 : 0;
    return n;
  };
  WaitUntil([&] { return count(STATUS_BUSY) == 5 && count(STATUS_QUEUED) == 1; });
  EXPECT_EQ(GetTerminalOperationSlots().GetCount(), 5);
  // Still one waiting while no slot frees.
  std::this_thread::sleep_for(std::chrono::milliseconds(450));
  EXPECT_EQ(count(STATUS_QUEUED), 1);
  EXPECT_EQ(workers_.Finished(), 0);

  workers_.Open(1);
  // The permit ends one operation and its slot goes to the sixth, so five are busy again and none
  // is queued.
  WaitUntil([&] { return workers_.Finished() == 1 && count(STATUS_BUSY) == 5 && count(STATUS_QUEUED) == 0; });
  EXPECT_EQ(GetTerminalOperationSlots().GetCount(), 5);
}

// More operations than slots: they begin in the order they were started,
// and a slot given back goes to the next waiting operation before Release
// returns, so none stays free while one waits.
TEST_F(TerminalOperations, WaitingOperationsBeginInStartOrderAsSlotsComeBack) {
  CTerminalOperationSlots::SetLimit(2);
  CTerminalOperationSlots& slots = GetTerminalOperationSlots();
  // The test holds both slots: every operation started now waits.
  ASSERT_TRUE(slots.TryAcquire());
  ASSERT_TRUE(slots.TryAcquire());
  std::vector<std::string> started;
  for (int i = 0; i < 6; ++i) {
    terminals_.push_back(MakeLinux(10 + i, &workers_));
    ASSERT_EQ(terminals_.back()->StartSendConfig(0), 1);
    started.push_back(terminals_.back()->GetName());
  }
  // All six have to be in line before the first slot is given back, or the counts below would not
  // be exact.
  WaitUntil([&] { return slots.GetWaitingCount() == 6; });
  EXPECT_FALSE(slots.TryAcquire());  // nobody passes the waiting ones

  // Each slot given back, by the test or by an ending operation, is the
  // next waiting operation's at once; the others keep waiting.
  for (int begun = 1; begun <= 6; ++begun) {
    // The first two rounds give back the test's own slots. Count and waiting are read straight
    // after Release, without a wait, because the handover happens inside it: after the first, 2
    // slots are taken and 5 operations wait. From the third round on, a permit ends a running
    // operation and its slot moves on.
    if (begun <= 2) {
      slots.Release();
      EXPECT_EQ(slots.GetCount(), 2);
      EXPECT_EQ(slots.GetWaitingCount(), 6 - begun);
    } else {
      workers_.Open(1);
    }
    // The slot is handed over at once, but the report comes from the woken thread a little later.
    // Waiting for it in each round also keeps the reports in order.
    WaitUntil([&] { return static_cast<int>(workers_.Begun().size()) == begun; });
    EXPECT_EQ(slots.GetCount(), 2);
    EXPECT_EQ(slots.GetWaitingCount(), 6 - begun);
  }
  EXPECT_EQ(workers_.Begun(), started);
  // Rounds three to six opened four permits; these two end the last two operations.
  workers_.Open(2);
  WaitUntil([&] { return workers_.Finished() == 6; });
  EXPECT_EQ(slots.GetCount(), 0);
}

// The place in line is the ticket, not the moment a thread arrives: a
// caller that drew its ticket first is served first. A larger limit lets
// waiting callers in at once.
TEST_F(TerminalOperations, SlotsServeTicketsInOrderAndFollowTheLimit) {
  CTerminalOperationSlots& slots = GetTerminalOperationSlots();
  // With no slots at all, every caller has to line up.
  CTerminalOperationSlots::SetLimit(0);
  const std::uint64_t first = slots.TakeTicket();
  const std::uint64_t second = slots.TakeTicket();
  std::mutex lock;
  std::vector<std::string> served;
  auto waiter = [&](std::uint64_t ticket, const char* name) {
    // The ticket and the name are copied, because they are gone when waiter returns while the
    // thread still runs.
    return std::thread([&, ticket, name] {
      slots.Acquire(ticket);
      std::lock_guard<std::mutex> hold(lock);
      served.push_back(name);
    });
  };
  auto servedNow = [&] {
    std::lock_guard<std::mutex> hold(lock);
    return served;
  };
  // The later ticket arrives first, and each wait makes sure that a thread is in line before the
  // next one starts.
  std::thread late = waiter(second, "second");
  WaitUntil([&] { return slots.GetWaitingCount() == 1; });
  std::thread early = waiter(first, "first");
  WaitUntil([&] { return slots.GetWaitingCount() == 2; });
  // This caller passes 0 and not a drawn ticket. It waits like the others and must not pass
  // "first".
  std::thread newest = waiter(0, "new");
  WaitUntil([&] { return slots.GetWaitingCount() == 3; });

  CTerminalOperationSlots::SetLimit(1);
  // The new limit has already handed the slot out when SetLimit returns, so the counts need no
  // wait; the list is filled by the woken thread and does.
  EXPECT_EQ(slots.GetCount(), 1);
  EXPECT_EQ(slots.GetWaitingCount(), 2);
  WaitUntil([&] { return servedNow().size() == 1; });
  EXPECT_EQ(servedNow(), std::vector<std::string>{"first"});

  CTerminalOperationSlots::SetLimit(5);
  // The slot of "first" is still held, and the two waiting callers bring the count to 3.
  EXPECT_EQ(slots.GetCount(), 3);
  EXPECT_EQ(slots.GetWaitingCount(), 0);
  late.join();
  early.join();
  newest.join();
  // Only the number is checked: the last two were let in together and may write their names in
  // either order.
  EXPECT_EQ(servedNow().size(), 3u);
  // The threads took slots without giving them back. If the test did not do it, TearDown would
  // wait for a count of 0 for ever.
  for (int i = 0; i < 3; ++i) slots.Release();
  EXPECT_EQ(slots.GetCount(), 0);
}

TEST_F(TerminalOperations, SecondOperationOnATakenTerminalIsRefused) {
  terminals_.push_back(MakeLinux(1, &workers_));
  auto& t = *terminals_[0];
  ASSERT_EQ(t.StartExecCommandQuiet("first"), 1);
  // Refused while Queued or Busy; its arguments are not stored.
  EXPECT_EQ(t.StartExecCommandQuiet("second"), 0);
  WaitUntil([&] { return t.HasStatusBit(STATUS_BIT_BUSY); });
  EXPECT_EQ(t.StartExecCommandQuiet("third"), 0);
  EXPECT_EQ(t.StartSendConfig(1), 0);
  EXPECT_EQ(t.m_command, "first");
  // The refused StartSendConfig(1) did not store its 1.
  EXPECT_EQ(t.m_operationArgument.load(), 0u);
  workers_.Open(1);
  WaitUntil([&] { return workers_.Finished() == 1 && !t.HasStatusBit(STATUS_BIT_BUSY); });
  EXPECT_EQ(workers_.LastCommand(), "first");
  // Once the operation has ended the terminal can be taken again; TearDown lets this last one
  // finish.
  EXPECT_EQ(t.StartExecCommandQuiet("next"), 1);
}

TEST_F(TerminalOperations, RefusalOfAQueuedTerminalStillMakesTheFolders) {
  terminals_.push_back(MakeLinux(2, &workers_));
  auto& t = *terminals_[0];
  // Without slots the operation stays queued for the whole test.
  CTerminalOperationSlots::SetLimit(0);
  ASSERT_EQ(t.StartPutFiles(), 1);
  WaitUntil([&] { return t.HasStatusBit(STATUS_BIT_QUEUED); });
  // The folders are removed so that a refused starter that makes them can be told from one that
  // does not: StartRemovePackage makes them, StartGetLog leaves them missing.
  std::filesystem::remove_all(t.GetTerminalDir());
  EXPECT_EQ(t.StartRemovePackage("pkg"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(t.GetLocalConfigDir()));
  EXPECT_EQ(t.m_packageName, "");
  std::filesystem::remove_all(t.GetTerminalDir());
  EXPECT_EQ(t.StartGetLog(OperationWindowId{}, 1, 2), 0);
  EXPECT_FALSE(std::filesystem::exists(t.GetTerminalDir()));
  // Lets the queued operation begin; with the limit at 0 TearDown would never end.
  CTerminalOperationSlots::SetLimit(5);
}

TEST_F(TerminalOperations, GetConfigBlockCarriesTheNotification) {
  terminals_.push_back(MakeLinux(3, &workers_));
  auto& t = *terminals_[0];
  const OperationWindowId window{9};
  // The window, 42 and 7 have to arrive in the block as window, commandId and value, beside the
  // terminal itself.
  ASSERT_EQ(t.StartGetConfigNotify(window, 42, 7), 1);
  workers_.Open(1);
  WaitUntil([&] { return workers_.Finished() == 1; });
  auto params = workers_.TakeParams();
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params->magic, 0x12098743u);
  EXPECT_EQ(params->window, window);
  EXPECT_EQ(params->commandId, 42);
  EXPECT_EQ(params->value, 7);
  EXPECT_EQ(params->terminal, &t);
}

// The workers hear when the launched operation takes its slot and when it
// gives the terminal back, while the terminal is still busy with it; an
// operation that a worker runs on its own (no starter) is not reported.
TEST_F(TerminalOperations, WorkersHearTheLaunchedOperationBeginAndEnd) {
  terminals_.push_back(MakeLinux(5, &workers_));
  auto& t = *terminals_[0];
  ASSERT_EQ(t.StartGetConfigNotify(OperationWindowId{9}, 42, 7), 1);
  // The starter has recorded the operation by the time it returns, whether or not the worker has
  // its slot yet.
  EXPECT_EQ(t.GetRunningOperation().operation, TerminalOperation::GetConfig);
  workers_.Open(1);
  WaitUntil([&] { return workers_.Finished() == 1; });
  const std::vector<std::string> expected = {"begun get configuration 9 busy", "ending get configuration 9 busy"};
  EXPECT_EQ(workers_.Reports(), expected);
  EXPECT_EQ(t.GetRunningOperation().operation, TerminalOperation::None);

  // Run straight on the test's thread, this takes and gives back a slot, but no starter recorded
  // an operation, so the two reports stay the only ones.
  t.BeginOperation();
  t.EndOperation();
  EXPECT_EQ(workers_.Reports(), expected);
}

// A suite of its own, because GoogleTest does not let TEST and TEST_F share a suite name. Without
// workers the starter returns 0, takes its queued mark back, sets the error bit and leaves the
// argument at 0, not the 1 it was given.
TEST(TerminalOperationsNoWorkers, StarterFailsAndFreesTheTerminal) {
  model_test::TempEnvironment env;
  auto t = MakeLinux(4);
  EXPECT_EQ(t->StartSendConfig(1), 0);
  EXPECT_FALSE(t->HasStatusBit(STATUS_BIT_QUEUED));
  EXPECT_TRUE(t->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_EQ(t->m_operationArgument.load(), 0u);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
