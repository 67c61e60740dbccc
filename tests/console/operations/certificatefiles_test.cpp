// The certificate-file fetch of a Linux terminal: the pairs of its get-files
// list copied from the stand-in terminal in one operation, stopping at the
// first failure; the starter that runs it on a worker and tells the window
// at the end; the boot-module signature files of an older terminal.
#include "console/operations/certificatefiles.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "console/model/configobjects.h"
#include "console/operations/operationshost.h"
#include "operations_test_util.h"
#include "terminal_peer_util.h"

namespace HARBIX_TEST_FILE {

namespace {

// A file that cannot be opened reads as an empty string, so tests that need to know a file is
// absent ask the file system instead.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& text) {
  // The peer's folders need not exist yet; without this the stream would fail to open and nothing
  // would be written, with no error shown.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(CertificateFiles, EntriesAreSplitAndCheckedLikeMirrorNames) {
  // The entry is cut at its first bar, so "/config/a|b|c" gives the local name "b|c". A missing
  // bar and an empty local part get the same error. A terminal path is refused when it is empty,
  // has "." or ".." as one of its parts, or holds a backslash.
  const struct {
    const char* entry;
    bool valid;
    const char* remote;
    const char* local;
    const char* error;
  } cases[] = {
      {"/config/cert/ca.pem|/tmp/x/ca.pem", true, "/config/cert/ca.pem", "/tmp/x/ca.pem", ""},
      {"/config/a|b|c", true, "/config/a", "b|c", ""},
      {"/config/cert/ca.pem", false, "", "", "no local file for '/config/cert/ca.pem'"},
      {"/config/cert/ca.pem|", false, "", "", "no local file for '/config/cert/ca.pem'"},
      {"|/tmp/x", false, "", "", "invalid terminal path ''"},
      {".|/tmp/x", false, "", "", "invalid terminal path '.'"},
      {"..|/tmp/x", false, "", "", "invalid terminal path '..'"},
      {"/config/../etc/shadow|/tmp/x", false, "", "", "invalid terminal path '/config/../etc/shadow'"},
      {"/config/./a|/tmp/x", false, "", "", "invalid terminal path '/config/./a'"},
      {"/config\\a|/tmp/x", false, "", "", "invalid terminal path '/config\\a'"},
  };
  for (const auto& c : cases) {
    std::string remote, local, error;
    EXPECT_EQ(SplitFetchEntry(c.entry, remote, local, &error), c.valid) << c.entry;
    EXPECT_EQ(error, c.error) << c.entry;
    // The two names are compared for valid entries only; what they hold after a refusal is not
    // part of the check.
    if (c.valid) {
      EXPECT_EQ(remote, c.remote) << c.entry;
      EXPECT_EQ(local, c.local) << c.entry;
    }
  }
}

// The notices of a host, with the thread each finished notice came on.
class CThreadNotices : public IOperationNotices {
 public:
  void OnProgress(const OperationProgressNotice&) override {}
  void OnFinished(const OperationFinishedNotice& notice) override {
    {
      // Notice and thread are stored under one lock, so the same index in both lists belongs to
      // the same operation. The block ends before the waiting test is woken, which can then take
      // the lock at once.
      std::lock_guard<std::mutex> hold(m_lock);
      m_finished.push_back(notice);
      m_threads.push_back(std::this_thread::get_id());
    }
    m_changed.notify_all();
  }
  void OnWindowCommand(const WindowCommandNotice&) override {}
  void OnMessage(const OperationMessageNotice&) override {}
  void OnQuestion(const std::shared_ptr<COperationQuestion>& question) override {
    // Answered on the spot, so a worker that asks something is not left waiting for a user.
    question->Answer(QuestionAnswer::No);
  }
  void OnQuestionClosed(const std::shared_ptr<COperationQuestion>&) override {}

  // Waits up to a minute until at least this many operations have finished in total. The condition
  // is tested before sleeping, so a notice that came earlier is not missed.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> hold(m_lock);
    return m_changed.wait_for(hold, std::chrono::minutes(1), [&] { return m_finished.size() >= count; });
  }
  // Returns a copy made under the lock, since a worker may be adding to the list. An index not yet
  // reached throws, so WaitFor comes first.
  OperationFinishedNotice Finished(size_t i) {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_finished.at(i);
  }
  std::thread::id Thread(size_t i) {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_threads.at(i);
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<OperationFinishedNotice> m_finished;
  std::vector<std::thread::id> m_threads;
};

class CertificateFilesPeer : public termcmds_test::PeerTerminalFixture {
 protected:
  void SetUp() override {
    PeerTerminalFixture::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function only. Without this
    // check the lines below would use a peer that may not be running.
    if (IsSkipped() || HasFatalFailure()) return;
    local_ = env_.Folder() + "/fetched";
    std::filesystem::create_directories(local_);
    WriteFile(peer_.HostPath("/config/cert/ca.pem"), "CA\n");
    WriteFile(peer_.HostPath("/config/cert/client.pem"), "CLIENT\n");
  }
  // The finished notice can come before the worker has released the terminal, so a test waits here
  // before it starts the next operation or ends.
  void WaitUntilFree(CConfigurationTerminal& terminal) {
    ASSERT_TRUE(termcmds_test::WaitUntil([&] { return !terminal.IsInUse(); }));
  }
  std::string local_;
};

TEST_F(CertificateFilesPeer, FetchesEveryPairOnTheCallingThread) {
  terminal_->m_certificates.filesToFetch = {"/config/cert/ca.pem|" + local_ + "/ca.pem",
                                            "/config/cert/client.pem|" + local_ + "/client.pem"};
  // An error from before must be gone after a successful fetch; the status bit is checked for that
  // below.
  terminal_->SetError("stale");
  EXPECT_TRUE(terminal_->FetchCertificateFiles()) << terminal_->GetErrorText();
  EXPECT_EQ(ReadFile(local_ + "/ca.pem"), "CA\n");
  EXPECT_EQ(ReadFile(local_ + "/client.pem"), "CLIENT\n");
  EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_FALSE(terminal_->IsInUse());
  // The fetch on the calling thread takes the terminal like a started operation, so both the
  // terminal and the slot must be free again.
  EXPECT_EQ(GetTerminalOperationSlots().GetCount(), 0);
}

TEST_F(CertificateFilesPeer, StopsAtTheFirstFailureWithItsError) {
  terminal_->m_certificates.filesToFetch = {"/config/cert/ca.pem|" + local_ + "/ca.pem",
                                            "/config/cert/missing.pem|" + local_ + "/missing.pem",
                                            "/config/cert/client.pem|" + local_ + "/client.pem"};
  EXPECT_FALSE(terminal_->FetchCertificateFiles());
  EXPECT_EQ(ReadFile(local_ + "/ca.pem"), "CA\n");
  // The first file, fetched before the failure, stays. The failed pair leaves no empty local file
  // behind, and the third is not fetched although the terminal has it.
  EXPECT_FALSE(std::filesystem::exists(local_ + "/missing.pem"));
  EXPECT_FALSE(std::filesystem::exists(local_ + "/client.pem"));
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_NE(terminal_->GetErrorText().find("missing.pem"), std::string::npos) << terminal_->GetErrorText();
  EXPECT_FALSE(terminal_->IsInUse());

  // A pair whose terminal path is not a plain file of the terminal stops
  // the fetch the same way, before anything is asked of the terminal.
  terminal_->m_certificates.filesToFetch = {"/config/cert/../../etc/shadow|" + local_ + "/shadow",
                                            "/config/cert/ca.pem|" + local_ + "/ca2.pem"};
  EXPECT_FALSE(terminal_->FetchCertificateFiles());
  EXPECT_EQ(terminal_->GetErrorText(), "invalid terminal path '/config/cert/../../etc/shadow'");
  EXPECT_FALSE(std::filesystem::exists(local_ + "/shadow"));
  EXPECT_FALSE(std::filesystem::exists(local_ + "/ca2.pem"));
}

TEST_F(CertificateFilesPeer, TheStarterRunsOnAWorkerAndTellsTheWindow) {
  // Declared before the host, which keeps a reference to it, and so destroyed after it.
  CThreadNotices notices;
  COperationsHost host(notices);
  host.Attach(*terminal_);
  const OperationWindowId window = host.NewWindowId();
  terminal_->m_certificates.filesToFetch = {"/config/cert/ca.pem|" + local_ + "/ca.pem"};
  ASSERT_EQ(terminal_->StartFetchCertificateFiles(window), 1);
  // A second start while the first holds the terminal is refused.
  EXPECT_EQ(terminal_->StartFetchCertificateFiles(window), 0);
  ASSERT_TRUE(notices.WaitFor(1));
  OperationFinishedNotice done = notices.Finished(0);
  EXPECT_TRUE(done.window == window);
  EXPECT_EQ(done.operation, TerminalOperation::GetFiles);
  EXPECT_TRUE(done.succeeded);
  // The notice arrives on the worker's thread, not on the one that started the fetch. A receiver
  // therefore has to guard its own data, as the lists above do.
  EXPECT_NE(notices.Thread(0), std::this_thread::get_id());
  EXPECT_EQ(ReadFile(local_ + "/ca.pem"), "CA\n");
  WaitUntilFree(*terminal_);

  terminal_->m_certificates.filesToFetch = {"/config/cert/none.pem|" + local_ + "/none.pem"};
  ASSERT_EQ(terminal_->StartFetchCertificateFiles(window), 1);
  ASSERT_TRUE(notices.WaitFor(2));
  // Index 1 is the failed fetch: the start refused above produced no notice of its own.
  done = notices.Finished(1);
  EXPECT_FALSE(done.succeeded);
  EXPECT_NE(done.errorText.find("none.pem"), std::string::npos) << done.errorText;
  // The host and the notices are local to this test, so the worker must be done with the terminal
  // before they go out of scope.
  WaitUntilFree(*terminal_);
}

TEST_F(CertificateFilesPeer, OlderTerminalsFetchTheirBootModuleSignatures) {
  WriteFile(peer_.HostPath("/mnt/boot/initrd.sum"), "0123456789abcdef0123456789abcdef\n");
  WriteFile(peer_.HostPath("/mnt/boot/kernel.sum"), "fedcba9876543210fedcba9876543210\n");
  // Makes the terminal one of the older ones; the list set next must be replaced by the two
  // signature files.
  terminal_->m_osMajor = 4;
  terminal_->m_certificates.filesToFetch = {"/config/cert/ca.pem|" + local_ + "/ca.pem"};
  ASSERT_EQ(terminal_->GetModulesSignatures(local_), 1);
  WaitUntilFree(*terminal_);
  EXPECT_EQ(terminal_->m_certificates.filesToFetch, (CStringArray{"/mnt/boot/initrd.sum|" + local_ + "/initrd.sum",
                                                                  "/mnt/boot/kernel.sum|" + local_ + "/kernel.sum"}));
  EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR)) << terminal_->GetErrorText();
  EXPECT_EQ(ReadFile(local_ + "/initrd.sum"), "0123456789abcdef0123456789abcdef\n");
  EXPECT_EQ(ReadFile(local_ + "/kernel.sum"), "fedcba9876543210fedcba9876543210\n");
  // The pair that was in the list before the call was dropped, not fetched along with the
  // signatures.
  EXPECT_FALSE(std::filesystem::exists(local_ + "/ca.pem"));

  // A terminal that is taken refuses, and its list stays.
  ASSERT_TRUE(terminal_->ClaimOperation());
  terminal_->m_certificates.filesToFetch = {"kept"};
  EXPECT_EQ(terminal_->GetModulesSignatures(local_), 0);
  EXPECT_EQ(terminal_->m_certificates.filesToFetch, (CStringArray{"kept"}));
  // A claim taken by hand has to be given back by hand, as no operation was started that would do
  // it.
  terminal_->CancelClaim();
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
