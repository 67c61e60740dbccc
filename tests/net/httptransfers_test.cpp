// The HTTP client's transfers against the network layer's own server on
// 127.0.0.1: downloads saved under the server's name (and refused when that
// name is not a bare one), multipart uploads read back by the server side,
// and the texts and buffers the transfers use.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>

#include "httpservepeer.h"
#include "net/httpex.h"
#include "scratchfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

std::string RandomBytes(size_t size, unsigned seed) {
  // The generator's sequence is fixed by the C++ standard, so the same seed gives the same bytes
  // in every run and a failure can be repeated.
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

class HttpTransfersTest : public ScratchFolderTest {
 protected:
  HttpTransfersTest() : ScratchFolderTest("httptransfers") {}

  // The base class comes first because At names paths in its scratch folder. The folders must
  // exist before the peer, which reads from www and puts uploads into uploads, takes its first
  // request.
  void SetUp() override {
    ScratchFolderTest::SetUp();
    mkdir(At("www").c_str(), 0700);
    mkdir(At("uploads").c_str(), 0700);
    mkdir(At("downloads").c_str(), 0700);
    http_serve::ServerOptions options;
    options.folder = At("www");
    options.tempFolder = At("uploads");
    // 4,194,304 bytes, well above the 1,500,000 bytes of the largest upload below.
    options.bufferSize = 4 * 1024 * 1024;
    peer_ = std::make_unique<http_serve::HttpServePeer>(options);
    ASSERT_TRUE(http_.Open("HarbixTest", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  }
  void TearDown() override {
    // Destroying the peer joins its thread, so nobody uses the folders any more when the base
    // class clears up.
    peer_.reset();
    ScratchFolderTest::TearDown();
  }

  std::vector<std::string> DownloadsFolder() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(At("downloads")))
      names.push_back(e.path().filename().string());
    // A directory iterator gives no particular order, so the names are sorted to make comparisons
    // with a fixed list possible.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<http_serve::HttpServePeer> peer_;
  CHTTPEx http_;
};

TEST_F(HttpTransfersTest, ADownloadIsSavedUnderTheServersName) {
  const std::string data = RandomBytes(700000, 3);
  Write("www/blob.bin", data);
  std::atomic<int> calls{0};
  // The address of the counter doubles as the context, which lets the callback check that both the
  // client and the context arrive unchanged.
  http_.ProgressCallback = [&](CHTTPEx& h, void* context) {
    EXPECT_EQ(&h, &http_);
    EXPECT_EQ(context, &calls);
    ++calls;
  };
  http_.ProgressContext = &calls;
  std::string path;
  // The %22 pairs reach the header as quotes around report.txt, and the saved file must not have
  // them in its name.
  ASSERT_TRUE(
      http_.DownloadFile(peer_->Url("/download/blob.bin?as=%22report.txt%22").c_str(), At("downloads").c_str(), path))
      << CHTTPEx::GetLastMessage();
  EXPECT_EQ(path, At("downloads/report.txt"));
  EXPECT_EQ(Read(path), data);
  EXPECT_EQ(DownloadsFolder(), std::vector<std::string>{"report.txt"});  // no partial file left
  // After a completed download the counter stands at the size of the body, 700000 here.
  EXPECT_EQ(http_.BytesTransferred.load(), data.size());
  EXPECT_GT(calls.load(), 0);
}

TEST_F(HttpTransfersTest, ANameThatIsNotBareIsRefusedAndNothingWritten) {
  Write("www/blob.bin", "payload");
  // The download folder below is downloads/sub, so "../evil" would land exactly on this file. Its
  // unchanged content shows that the name was not followed.
  Write("downloads/evil", "kept");
  // Decoded, these are a parent path, the parent itself, a backslash path, a name with a drive
  // prefix and a pair of quotes with nothing between them.
  for (const char* as : {"..%2Fevil", "..", "a%5Cb", "C:evil", "%22%22"}) {
    std::string path = "unchanged";
    EXPECT_FALSE(http_.DownloadFile(peer_->Url(std::string("/download/blob.bin?as=") + as).c_str(),
                                    At("downloads/sub").c_str(), path))
        << as;
    EXPECT_NE(CHTTPEx::GetLastMessage().find("is not a bare name"), std::string::npos) << CHTTPEx::GetLastMessage();
    // On refusal the caller's variable keeps its value, so it must not be taken for a saved path
    // without checking the result.
    EXPECT_EQ(path, "unchanged");
  }
  EXPECT_EQ(Read(At("downloads/evil")), "kept");
  // The list also shows that the missing folder "sub" was not created for a download that was
  // refused.
  EXPECT_EQ(DownloadsFolder(), std::vector<std::string>{"evil"});
  EXPECT_FALSE(std::filesystem::exists(At("evil")));
}

TEST_F(HttpTransfersTest, NoDispositionFailsBeforeAnyFile) {
  Write("www/blob.bin", "payload");
  std::string path;
  // The server does send the file with status 200. The client still fails, and does not fall back
  // on the last part of the URL as a name.
  EXPECT_FALSE(http_.DownloadFile(peer_->Url("/nodisposition/blob.bin").c_str(), At("downloads").c_str(), path));
  EXPECT_EQ(CHTTPEx::GetLastMessage(), "DownloadFile: Unable to find filename in header");
  EXPECT_TRUE(DownloadsFolder().empty());
}

TEST_F(HttpTransfersTest, ALinkAtTheNameIsReplacedNotFollowed) {
  Write("www/blob.bin", "new content");
  Write("outside.txt", "outside");
  // The link stands where the download will be saved and points outside the folder; writing
  // through it would change outside.txt.
  ASSERT_EQ(symlink(At("outside.txt").c_str(), At("downloads/report.txt").c_str()), 0);
  std::string path;
  ASSERT_TRUE(
      http_.DownloadFile(peer_->Url("/download/blob.bin?as=report.txt").c_str(), At("downloads").c_str(), path));
  struct stat st {};
  // lstat describes the entry itself. With stat, a link that was still there would also look like
  // a regular file.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(Read(path), "new content");
  EXPECT_EQ(Read(At("outside.txt")), "outside");
}

TEST_F(HttpTransfersTest, ACancelledDownloadKeepsTheOlderFile) {
  Write("www/blob.bin", "new content");
  Write("downloads/report.txt", "older");
  // Cancel is called before the download begins, so the request to stop has to outlast the start
  // of DownloadFile. The older report.txt must not be touched before new content is complete.
  http_.Cancel();
  std::string path;
  EXPECT_FALSE(
      http_.DownloadFile(peer_->Url("/download/blob.bin?as=report.txt").c_str(), At("downloads").c_str(), path));
  EXPECT_EQ(CHTTPEx::GetLastMessage(), "Download canceled by user");
  EXPECT_EQ(Read(At("downloads/report.txt")), "older");
  EXPECT_EQ(DownloadsFolder(), std::vector<std::string>{"report.txt"});
}

TEST_F(HttpTransfersTest, AnUploadIsReadBackIdentical) {
  const std::string data = RandomBytes(1500000, 4);
  Write("send.bin", data);
  ASSERT_TRUE(http_.UploadFile(peer_->Url("/form").c_str(), At("send.bin").c_str(), "upload"))
      << CHTTPEx::GetLastMessage();
  http_serve::FormRecord form = peer_->LastForm();
  EXPECT_EQ(form.status, 200);
  ASSERT_EQ(form.files.size(), 1u);
  EXPECT_EQ(form.files[0].Name, "upload");
  // Only the last part of the local path is sent as the file name, not the folder it lies in.
  EXPECT_EQ(form.files[0].FileName, "send.bin");
  EXPECT_EQ(form.files[0].ContentType, "application/octet-stream");
  // The server's temporary file is still there after the answer, so its content can be compared
  // byte for byte.
  EXPECT_EQ(Read(form.files[0].TempFileName), data);

  // An empty file still sends its part; an empty answer is a failure.
  Write("empty.bin", "");
  // The server reads the form and answers 200 with no body, which the client reports as a failure.
  // The record fetched next proves that the part did arrive, with length 0.
  EXPECT_FALSE(http_.UploadFile(peer_->Url("/empty").c_str(), At("empty.bin").c_str(), "e"));
  form = peer_->LastForm();
  ASSERT_EQ(form.files.size(), 1u);
  EXPECT_EQ(form.files[0].Length, 0u);

  // A file that cannot be read sends nothing.
  ASSERT_TRUE(peer_->WaitServed(2));
  // Both earlier uploads are counted by now. Without that wait, the second could be counted late
  // and make the comparison below fail although nothing was sent.
  const int served = peer_->Served();
  EXPECT_FALSE(http_.UploadFile(peer_->Url("/form").c_str(), At("none.bin").c_str(), "x"));
  EXPECT_EQ(CHTTPEx::GetLastMessage(), "Unable to add file content for '" + At("none.bin") + "'");
  EXPECT_EQ(peer_->Served(), served);
}

TEST_F(HttpTransfersTest, OpenUrlGivesTheReplyOrNothing) {
  Write("www/page.txt", "text");
  std::unique_ptr<CHTTPEx::CRequest> request = http_.OpenUrl(peer_->Url("/files/page.txt").c_str(), nullptr, 0, 0, 0);
  ASSERT_TRUE(request);
  char buffer[16];
  DWORD n = 0;
  ASSERT_TRUE(InternetReadFile(*request, buffer, sizeof buffer, &n));
  EXPECT_EQ(std::string(buffer, n), "text");
  // An error status gives a null pointer and no request object, so callers test the pointer before
  // reading.
  EXPECT_FALSE(http_.OpenUrl(peer_->Url("/files/none").c_str(), nullptr, 0, 0, 0));
  // The text begins with DownloadFile although OpenUrl was called; whoever searches a log for
  // failures of OpenUrl has to look for that prefix.
  EXPECT_EQ(CHTTPEx::GetLastMessage(), "DownloadFile: Header status: HTTP/1.0 404 Not Found");
}

// The equals sign must follow the parameter name directly, so "FILENAME = x" is not found, and a
// second one ends the value: "a=b" gives "a". Quotes are still part of the name at this stage.
TEST(HttpTransfers, FileNameFromTheDispositionHeader) {
  struct {
    const char* value;
    bool found;
    const char* name;
  } cases[] = {
      {"attachment; filename=report.txt", true, "report.txt"},
      {"attachment; FILENAME = x", false, ""},
      {"attachment;  Filename=\"a b.txt\"", true, "\"a b.txt\""},
      {"attachment; filename=a=b", true, "a"},
      {"inline", false, ""},
  };
  for (const auto& c : cases) {
    CHTTPEx::CHTTPHeaders headers;
    headers.Headers.push_back({"Content-Disposition", c.value});
    std::string name;
    EXPECT_EQ(CHTTPEx::GetFileNameFromHeaders(headers, name) != FALSE, c.found) << c.value;
    if (c.found) {
      EXPECT_EQ(name, c.name);
    }
  }
  CHTTPEx::CHTTPHeaders none;
  std::string name;
  EXPECT_FALSE(CHTTPEx::GetFileNameFromHeaders(none, name));
}

TEST(HttpTransfers, FormBodyTextsAndStatusTexts) {
  CFormDataBuffer form;
  form.AppendField("f", "v");
  form.AppendClosingBoundary();
  // Each delimiter in the body is the header's boundary with two more dashes in front, as
  // multipart requires; the closing one also has two after it.
  EXPECT_EQ(form.Data,
            "------------WebHttpTrevaloBoundaryPvRS6yUi20Trevalo13\r\nContent-Disposition: form-data; "
            "name=\"f\"\r\n\r\nv\r\n------------WebHttpTrevaloBoundaryPvRS6yUi20Trevalo13--\r\n");
  // The byte just past the length is a NUL, so the data can also be read as a C string. GetLength
  // does not count it.
  EXPECT_EQ(form.GetData()[form.GetLength()], '\0');
  EXPECT_EQ(FormDataContentTypeHeader(),
            "Content-Type: multipart/form-data; boundary=----------WebHttpTrevaloBoundaryPvRS6yUi20Trevalo13");
  EXPECT_FALSE(form.AppendFileContent("/nonexistent/file"));

  // The old content "x" shows that the detail is cleared when a status has none.
  std::string detail = "x";
  EXPECT_EQ(GetInternetStatusText(999, nullptr, 0, &detail), "[Unknown InternetStatus 999]");
  EXPECT_EQ(detail, "");
  // What the information pointer means depends on the status: for 31 it is a DWORD with a byte
  // count, for 10 it is text of the given length.
  const DWORD sent = 42;
  EXPECT_EQ(GetInternetStatusText(31, &sent, sizeof sent, &detail),
            "Successfully sent the information request to the server");
  EXPECT_EQ(detail, "42 byte(s) sent");
  EXPECT_EQ(GetInternetStatusText(10, "host", 4, &detail), "Looking up the IP address...");
  EXPECT_EQ(detail, "host");

  std::string out;
  EXPECT_TRUE(Latin1ToUtf8("caf\xE9", out));
  EXPECT_EQ(out, "caf\xC3\xA9");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
