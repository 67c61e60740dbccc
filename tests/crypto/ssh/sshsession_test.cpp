#include "crypto/ssh/sshsession.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "crypto/ssh/sshknownhosts.h"
#include "net/proxyparameters.h"
#include "net/sock.h"
#include "tests/peers/linux_terminal.h"

namespace HARBIX_TEST_FILE {

namespace {

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(gen() & 0xFF);
  return data;
}

size_t CountLines(const std::string& text, const std::string& word) {
  size_t count = 0;
  for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) ++count;
  return count;
}

// The suite's tests share one started terminal, put back as it started
// before each test (peers::SharedLinuxTerminal).
class SSHSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { peers::SharedLinuxTerminal::Open(); }
  static void TearDownTestSuite() { peers::SharedLinuxTerminal::Close(); }
  SSHSessionTest() : m_term(peers::SharedLinuxTerminal::Get()) {}
  explicit SSHSessionTest(peers::LinuxTerminal& term) : m_term(term) {}
  virtual bool StartTerminal(std::string* error) { return peers::SharedLinuxTerminal::Ready(error); }
  void SetUp() override {
    HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
    std::string error;
    ASSERT_TRUE(StartTerminal(&error)) << error;
    m_local = peers::MakeTempFolder("harbix-ssh-local");
    ASSERT_FALSE(m_local.empty());
    SetSSHKnownHostsFile(m_local + "/known_hosts");
    SSHTimeouts t;
    t.connectMs = 10000;
    t.ioMs = 10000;
    SetSSHTimeouts(t);
  }
  void TearDown() override {
    if (!m_local.empty()) std::filesystem::remove_all(m_local);
  }

  // Runs a command as root with the terminal's password.
  bool Exec(const std::string& command, std::string* output, std::string* error,
            const CProxyParameters* proxy = nullptr) {
    std::string keyUsed;
    return SSHExecCommandLine(nullptr, "127.0.0.1", m_term.PortText(), "root", m_term.RootPassword(), {}, &keyUsed,
                              proxy, command, output, error);
  }
  bool Put(const std::string& local, const std::string& remote, std::string* error, int mode = SSH_FILE_MODE_DEFAULT,
           const CProxyParameters* proxy = nullptr) {
    return SSHPutFile(nullptr, "127.0.0.1", m_term.PortText(), "root", m_term.RootPassword(), {}, nullptr, proxy, local,
                      remote, error, false, -1, mode);
  }
  bool Get(const std::string& remote, const std::string& local, std::string* error,
           const CProxyParameters* proxy = nullptr) {
    return SSHGetFile(nullptr, "127.0.0.1", m_term.PortText(), "root", m_term.RootPassword(), {}, nullptr, proxy,
                      remote, local, error);
  }
  std::vector<std::string> LocalFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_local)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  peers::LinuxTerminal& m_term;
  std::string m_local;
};

// A terminal of the test's own, for a test that restarts it with a new host
// key.
struct OwnTerminal {
  peers::LinuxTerminal m_own;
};
class SSHSessionOwnTerminalTest : private OwnTerminal, public SSHSessionTest {
 protected:
  SSHSessionOwnTerminalTest() : SSHSessionTest(m_own) {}
  bool StartTerminal(std::string* error) override { return m_own.Start(error); }
};

TEST_F(SSHSessionTest, CommandRunsAsRootAndReturnsItsOutput) {
  std::string output, error;
  ASSERT_TRUE(Exec("id -u; echo second line; echo not-this >&2; config get Network/Hostname", &output, &error))
      << error;
  EXPECT_EQ(output, "0\nsecond line\n");
  // The terminal's commands are the recording stand-ins, never the host's.
  std::vector<std::string> calls = m_term.RecordedCommands();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "config\tget\tNetwork/Hostname");
  EXPECT_TRUE(error.empty());
}

TEST_F(SSHSessionTest, RecordingCommandsAnswerAsConfigured) {
  m_term.SetReply("tpktool", "version 3.1\n", 0);
  std::string output, error;
  ASSERT_TRUE(Exec("tpktool -v && reboot", &output, &error)) << error;
  EXPECT_EQ(output, "version 3.1\n");
  EXPECT_EQ(m_term.RecordedCommands(), (std::vector<std::string>{"tpktool\t-v", "reboot"}));
}

TEST_F(SSHSessionTest, CommandResultsAndTheirTexts) {
  struct Case {
    const char* command;
    bool ok;
    const char* output;
    const char* error;
  } cases[] = {
      {"true", true, "", ""},
      {"echo out; exit 2", false, "out\n", "Unable to execute command (exit code 2)"},
      {"echo before; kill -TERM $$", false, "before\n", "Unable to execute command (Got signal: TERM)"},
      {"pkg install x.tpk", true, "", ""},
  };
  m_term.SetReply("pkg", "", 0);
  for (const Case& c : cases) {
    std::string output, error;
    EXPECT_EQ(Exec(c.command, &output, &error), c.ok) << c.command;
    EXPECT_EQ(output, c.output) << c.command;
    EXPECT_EQ(error, c.error) << c.command;
  }
}

// One connection: commands, a put and a get, each on its own channel, and
// a failed command or copy that leaves the connection usable; root logs in
// once.
TEST_F(SSHSessionTest, OneConnectionServesCommandsAndCopies) {
  m_term.ResetConnectionCount();
  CSSHConnection connection;
  std::string error, output;
  ASSERT_TRUE(
      connection.Connect(nullptr, "127.0.0.1", m_term.PortText(), "root", m_term.RootPassword(), {}, nullptr, &error))
      << error;
  const std::string data = RandomBytes(200 * 1024 + 3, 5);
  ASSERT_TRUE(peers::WriteWholeFile(m_local + "/up.bin", data));
  ASSERT_TRUE(connection.Exec(nullptr, "echo first", &output, &error)) << error;
  EXPECT_EQ(output, "first\n");
  ASSERT_TRUE(connection.Put(nullptr, m_local + "/up.bin", "/tmp/up.bin", &error)) << error;
  EXPECT_FALSE(connection.Exec(nullptr, "exit 3", &output, &error));
  EXPECT_EQ(error, "Unable to execute command (exit code 3)");
  EXPECT_FALSE(connection.Get(nullptr, "/tmp/missing.bin", m_local + "/missing.bin", &error));
  EXPECT_FALSE(connection.Dropped());
  ASSERT_TRUE(connection.Get(nullptr, "/tmp/up.bin", m_local + "/down.bin", &error)) << error;
  EXPECT_EQ(peers::ReadWholeFile(m_local + "/down.bin"), data);
  output.clear();
  ASSERT_TRUE(connection.Exec(nullptr, "echo last", &output, &error)) << error;
  EXPECT_EQ(output, "last\n");
  EXPECT_TRUE(connection.IsOpen());
  connection.Close();
  EXPECT_EQ(m_term.ConnectionCount(), 1) << m_term.Log();
}

// The connection sends each packet at once: the library often writes two
// before it waits for the terminal, and Nagle's rule would hold the second
// back until the terminal's delayed acknowledgement.
TEST_F(SSHSessionTest, TheConnectionSendsEachPacketAtOnce) {
  CLibSSH2Session session;
  CSock socket("");
  std::string error;
  ASSERT_TRUE(SSHConnect(nullptr, session, socket, false, "127.0.0.1", m_term.PortText(), "root", m_term.RootPassword(),
                         {}, nullptr, nullptr, &error, false, -1, nullptr, nullptr))
      << error;
  int noDelay = 0;
  socklen_t size = sizeof noDelay;
  ASSERT_EQ(getsockopt(socket.GetHandle(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
  EXPECT_NE(noDelay, 0);
  session.Shutdown();
  socket.Close();
}

// The terminal ends the session under a command: the command fails, the
// connection says it dropped and is closed; it connects again.
TEST_F(SSHSessionTest, DroppedConnectionIsToldApartAndOpensAgain) {
  m_term.SetDropsConnectionOnce("tpktool");
  CSSHConnection connection;
  std::string error, output;
  auto connect = [&] {
    return connection.Connect(nullptr, "127.0.0.1", m_term.PortText(), "root", m_term.RootPassword(), {}, nullptr,
                              &error);
  };
  ASSERT_TRUE(connect()) << error;
  EXPECT_FALSE(connection.Exec(nullptr, "tpktool -v", &output, &error));
  EXPECT_TRUE(connection.Dropped()) << error;
  EXPECT_FALSE(connection.IsOpen());
  EXPECT_FALSE(connection.Exec(nullptr, "true", &output, &error));
  ASSERT_TRUE(connect()) << error;
  EXPECT_FALSE(connection.Dropped());
  EXPECT_TRUE(connection.Exec(nullptr, "tpktool -v", &output, &error)) << error;
}

// Closing says goodbye to the terminal on the connection's own socket, and
// only then closes it: a closed socket's number may already carry another
// thread's new connection, which the goodbye would break in its key
// exchange. The terminal logs the goodbye it received.
TEST_F(SSHSessionTest, CloseSaysGoodbyeBeforeItClosesTheSocket) {
  const size_t logBefore = m_term.Log().size();
  CSSHConnection connection;
  std::string error, output;
  ASSERT_TRUE(
      connection.Connect(nullptr, "127.0.0.1", m_term.PortText(), "root", m_term.RootPassword(), {}, nullptr, &error))
      << error;
  ASSERT_TRUE(connection.Exec(nullptr, "true", &output, &error)) << error;
  // The connection's own client port, as the terminal logged its login.
  const std::string login = "Accepted password for root from 127.0.0.1 port ";
  std::string log = m_term.Log().substr(logBefore);
  const size_t at = log.rfind(login);
  ASSERT_NE(at, std::string::npos) << log;
  const std::string port = log.substr(at + login.size(), log.find(' ', at + login.size()) - at - login.size());
  connection.Close();
  // sshd writes its last line about the connection once it has ended
  // ("Disconnected from" after a goodbye, "Closing connection to" without).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (log.find("Disconnected from user root 127.0.0.1 port " + port) == std::string::npos &&
         log.find("Closing connection to 127.0.0.1 port " + port) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    log = m_term.Log().substr(logBefore);
  }
  EXPECT_NE(log.find("Received disconnect from 127.0.0.1 port " + port + ":11: Normal Shutdown"), std::string::npos)
      << log;
}

TEST_F(SSHSessionTest, ThreeMebibytesGoThereAndBackIdentical) {
  std::string data = RandomBytes(3 * 1024 * 1024 + 17, 8);
  std::string local = m_local + "/big.bin";
  ASSERT_TRUE(peers::WriteWholeFile(local, data, 0666));
  std::string error;
  ASSERT_TRUE(Put(local, "/tmp/big.bin", &error)) << error;
  EXPECT_EQ(peers::ReadWholeFile(m_term.HostPath("/tmp/big.bin")), data);
  struct stat st {};
  ASSERT_EQ(stat(m_term.HostPath("/tmp/big.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // not the local 0666

  std::string back = m_local + "/back.bin";
  ASSERT_TRUE(Get("/tmp/big.bin", back, &error)) << error;
  EXPECT_EQ(peers::ReadWholeFile(back), data);
  ASSERT_EQ(stat(back.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(LocalFiles(), (std::vector<std::string>{"back.bin", "big.bin", "known_hosts"}));
}

TEST_F(SSHSessionTest, SecretsArePutWithOwnerOnlyModeAndEmptyFilesCopy) {
  std::string local = m_local + "/key";
  ASSERT_TRUE(peers::WriteWholeFile(local, "secret\n", 0644));
  std::string error;
  ASSERT_TRUE(Put(local, "/config/key", &error, SSH_FILE_MODE_SECRET)) << error;
  struct stat st {};
  ASSERT_EQ(stat(m_term.HostPath("/config/key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_TRUE(peers::WriteWholeFile(m_term.HostPath("/config/empty"), ""));
  ASSERT_TRUE(peers::WriteWholeFile(m_local + "/empty", "old content"));
  ASSERT_TRUE(Get("/config/empty", m_local + "/empty", &error)) << error;
  EXPECT_EQ(peers::ReadWholeFile(m_local + "/empty"), "");
}

TEST_F(SSHSessionTest, FailedGetKeepsThePreviousLocalFile) {
  std::string local = m_local + "/terminal.cfg";
  ASSERT_TRUE(peers::WriteWholeFile(local, "previous good copy"));
  std::string error;
  EXPECT_FALSE(Get("/config/missing.cfg", local, &error));
  EXPECT_EQ(
      error.rfind("Unable to get file '" + local + "' from '/config/missing.cfg' (Unable to open a session: (", 0), 0u)
      << error;
  EXPECT_EQ(peers::ReadWholeFile(local), "previous good copy");
  EXPECT_EQ(LocalFiles(), (std::vector<std::string>{"known_hosts", "terminal.cfg"}));

  EXPECT_FALSE(Get("/config/x", m_local + "/no/such/folder/x", &error));
  EXPECT_EQ(error.rfind("Unable to create local file '" + m_local + "/no/such/folder/x' (", 0), 0u) << error;
}

TEST_F(SSHSessionTest, PutOfMissingLocalFileOrIntoMissingFolderFails) {
  std::string error;
  EXPECT_FALSE(Put(m_local + "/nothing", "/tmp/x", &error));
  EXPECT_EQ(error, "Unable to open local file '" + m_local + "/nothing' (2)");
  ASSERT_TRUE(peers::WriteWholeFile(m_local + "/f", "data"));
  EXPECT_FALSE(Put(m_local + "/f", "/tmp/no/such/dir/f", &error));
  EXPECT_EQ(
      error.rfind("Unable to put file '" + m_local + "/f' to '/tmp/no/such/dir/f' (Unable to open a session: (", 0), 0u)
      << error;
}

TEST_F(SSHSessionTest, KeyLoginAndTheSecondOfTwoKeys) {
  std::string k1 = m_term.MakeClientKey("k1", false);
  std::string k2 = m_term.MakeClientKey("k2", true);
  std::string k3 = m_term.MakeClientKey("k3", true, "pass phrase");
  ASSERT_FALSE(k1.empty());
  std::string keyUsed = "stale", output, error;
  ASSERT_TRUE(SSHExecCommandLine(nullptr, "127.0.0.1", m_term.PortText(), "root", "", {{k2, ""}}, &keyUsed, nullptr,
                                 "id -un", &output, &error))
      << error;
  EXPECT_EQ(output, "root\n");
  EXPECT_EQ(keyUsed, k2);

  output.clear();
  ASSERT_TRUE(SSHExecCommandLine(nullptr, "127.0.0.1", m_term.PortText(), "root", "", {{k1, ""}, {k2, ""}}, &keyUsed,
                                 nullptr, "echo ok", &output, &error))
      << error;
  EXPECT_EQ(keyUsed, k2);

  ASSERT_TRUE(SSHExecCommandLine(nullptr, "127.0.0.1", m_term.PortText(), "root", "", {{k3, "pass phrase"}}, &keyUsed,
                                 nullptr, "true", &output, &error))
      << error;
  EXPECT_EQ(keyUsed, k3);

  // The blocking path (a copy) takes keys too.
  ASSERT_TRUE(peers::WriteWholeFile(m_local + "/f", "by key"));
  ASSERT_TRUE(SSHPutFile(nullptr, "127.0.0.1", m_term.PortText(), "root", "", {{k1, ""}, {k2, ""}}, &keyUsed, nullptr,
                         m_local + "/f", "/mnt/f", &error))
      << error;
  EXPECT_EQ(keyUsed, k2);
  EXPECT_EQ(peers::ReadWholeFile(m_term.HostPath("/mnt/f")), "by key");
}

TEST_F(SSHSessionTest, AuthenticationFailures) {
  std::string k1 = m_term.MakeClientKey("k1", false);
  struct Case {
    std::string password;
    SSHKeyFileList keys;
    std::string error;
  } cases[] = {
      {"", {}, "Unable to authenticate (No any authentication provided)"},
      // A password is the only way tried when one is given.
      {"wrong",
       {{m_term.MakeClientKey("k2", true), ""}},
       "Unable to authenticate (Authentication by password failed.)"},
      {"", {{k1, ""}}, "Unable to authenticate (Authentication by public key failed (authentication failed))"},
      {"",
       {{m_local + "/missing-key", ""}},
       "Unable to authenticate (Authentication by public key failed (error file))"},
  };
  for (const Case& c : cases) {
    std::string keyUsed = "stale", output, error;
    EXPECT_FALSE(SSHExecCommandLine(nullptr, "127.0.0.1", m_term.PortText(), "root", c.password, c.keys, &keyUsed,
                                    nullptr, "reboot", &output, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(keyUsed, "");
  }
  EXPECT_TRUE(m_term.RecordedCommands().empty());
}

TEST_F(SSHSessionOwnTerminalTest, HostKeyIsPinnedOnFirstUseAndAChangeStopsEverything) {
  std::string output, error;
  ASSERT_TRUE(Exec("true", &output, &error)) << error;
  std::string pinned = peers::ReadWholeFile(m_local + "/known_hosts");
  EXPECT_EQ(pinned.rfind("127.0.0.1:" + m_term.PortText() + " ssh-ed25519 ", 0), 0u) << pinned;
  ASSERT_TRUE(Exec("true", &output, &error)) << error;

  std::string oldKey = m_term.HostPublicKey();
  ASSERT_TRUE(m_term.Restart(true, &error)) << error;
  size_t attemptsBefore = CountLines(m_term.Log(), "Failed ") + CountLines(m_term.Log(), "Accepted ");

  SSHHostIdentity terminal{"00:1a:2b:3c:4d:5e", "Lobby-12", ""};
  std::string keyUsed;
  std::string k2 = m_term.MakeClientKey("k2", true);
  EXPECT_FALSE(SSHExecCommandLine(nullptr, "127.0.0.1", m_term.PortText(), "root", m_term.RootPassword(), {{k2, ""}},
                                  &keyUsed, nullptr, "reboot", &output, &error));
  EXPECT_EQ(
      error.rfind("Host key verification failed (The host key of terminal '127.0.0.1' has changed: known SHA256:", 0),
      0u)
      << error;
  std::string newPrinted, oldPrinted;
  peers::RunProgram({"/usr/bin/ssh-keygen", "-l", "-E", "sha256", "-f", m_term.Folder() + "/peer/host_ed25519.pub"}, {},
                    &newPrinted);
  peers::WriteWholeFile(m_local + "/old.pub", oldKey);
  peers::RunProgram({"/usr/bin/ssh-keygen", "-l", "-E", "sha256", "-f", m_local + "/old.pub"}, {}, &oldPrinted);
  std::string newFp = newPrinted.substr(newPrinted.find("SHA256:"));
  newFp = newFp.substr(0, newFp.find(' '));
  std::string oldFp = oldPrinted.substr(oldPrinted.find("SHA256:"));
  oldFp = oldFp.substr(0, oldFp.find(' '));
  EXPECT_NE(error.find("known " + oldFp), std::string::npos) << error;
  EXPECT_NE(error.find(newFp), std::string::npos) << error;
  EXPECT_EQ(keyUsed, "");

  // Nothing was offered: no password, no key reached the terminal.
  EXPECT_EQ(CountLines(m_term.Log(), "Failed ") + CountLines(m_term.Log(), "Accepted ") +
                CountLines(m_term.Log(), "Postponed "),
            attemptsBefore);
  EXPECT_TRUE(m_term.RecordedCommands().empty());

  // A named terminal gets its own pin and its name in the texts.
  ASSERT_TRUE(SSHExecCommandLine(nullptr, "127.0.0.1", m_term.PortText(), "root", m_term.RootPassword(), {}, nullptr,
                                 nullptr, "true", &output, &error, false, -1, &terminal))
      << error;
  ASSERT_TRUE(m_term.Restart(true, &error)) << error;
  EXPECT_FALSE(SSHExecCommandLine(nullptr, "127.0.0.1", m_term.PortText(), "root", m_term.RootPassword(), {}, nullptr,
                                  nullptr, "true", &output, &error, false, -1, &terminal));
  EXPECT_NE(error.find("terminal 'Lobby-12' has changed"), std::string::npos) << error;

  // The administrator accepts the new key: the terminal is reached again.
  std::string blob;
  {
    std::string pub = m_term.HostPublicKey();
    std::string b64 = pub.substr(pub.find(' ') + 1);
    b64 = b64.substr(0, b64.find(' '));
    ASSERT_EQ(peers::RunProgram({"/usr/bin/openssl", "base64", "-d", "-A"}, b64, &blob), 0);
  }
  ASSERT_TRUE(AcceptSSHHostKey(m_local + "/known_hosts", terminal.terminalId, "ssh-ed25519", blob, &error)) << error;
  EXPECT_TRUE(SSHExecCommandLine(nullptr, "127.0.0.1", m_term.PortText(), "root", m_term.RootPassword(), {}, nullptr,
                                 nullptr, "true", &output, &error, false, -1, &terminal))
      << error;
}

// A peer that accepts connections and never says a word.
class SilentPeer {
 public:
  SilentPeer() {
    std::uint16_t port = 0;
    m_listen = test_support::ListenLoopback(&port, 8);
    m_port = port;
  }
  ~SilentPeer() { close(m_listen); }
  std::string PortText() const { return std::to_string(m_port); }

 private:
  int m_listen = -1;
  int m_port = 0;
};

TEST(SSHSessionTimeouts, SilentPeerFailsTheConnectionInTime) {
  SilentPeer peer;
  SSHTimeouts t;
  t.connectMs = 1500;
  SetSSHTimeouts(t);
  std::string folder = peers::MakeTempFolder("harbix-ssh-silent");
  SetSSHKnownHostsFile(folder + "/known_hosts");
  std::string output, error;
  EXPECT_FALSE(SSHExecCommandLine(nullptr, "127.0.0.1", peer.PortText(), "root", "pw", {}, nullptr, nullptr, "true",
                                  &output, &error));
  EXPECT_EQ(error.rfind("Error on handshake (Failure establishing SSH session: ", 0), 0u) << error;
  ASSERT_TRUE(peers::WriteWholeFile(folder + "/f", "x"));
  EXPECT_FALSE(SSHPutFile(nullptr, "127.0.0.1", peer.PortText(), "root", "pw", {}, nullptr, nullptr, folder + "/f",
                          "/tmp/f", &error));
  EXPECT_EQ(error,
            "Error on handshake (Failure establishing SSH session: timeout (the terminal sent nothing in time))");
  std::filesystem::remove_all(folder);
}

TEST(SSHSessionTimeouts, RefusedConnectionNamesAddressAndPort) {
  int port = peers::FreeLoopbackPort();
  std::string output, error;
  EXPECT_FALSE(SSHExecCommandLine(nullptr, "127.0.0.1", std::to_string(port), "root", "pw", {}, nullptr, nullptr,
                                  "true", &output, &error));
  EXPECT_EQ(error.rfind("Unable to connect to 127.0.0.1:" + std::to_string(port) + " (", 0), 0u) << error;
}

TEST_F(SSHSessionTest, StalledTransfersFailWithinTheirBound) {
  SSHTimeouts t;
  t.ioMs = 1500;
  SetSSHTimeouts(t);
  std::string local = m_local + "/stall";
  ASSERT_TRUE(peers::WriteWholeFile(local, "keep me"));
  std::string error;
  // A FIFO with no other end: the terminal's copy program waits for ever
  // before it confirms the file.
  ASSERT_EQ(mkfifo(m_term.HostPath("/tmp/stall").c_str(), 0644), 0);
  EXPECT_FALSE(Put(local, "/tmp/stall", &error));
  EXPECT_EQ(error.rfind("Unable to put file '" + local + "' to '/tmp/stall' (", 0), 0u) << error;
  EXPECT_NE(error.find("timeout"), std::string::npos) << error;
}

TEST(SSHSessionNames, LibSSH2ErrorNames) {
  EXPECT_STREQ(LibSSH2ErrorName(-1), "socket none");
  EXPECT_STREQ(LibSSH2ErrorName(-9), "timeout");
  EXPECT_STREQ(LibSSH2ErrorName(-37), "eagain");
  EXPECT_STREQ(LibSSH2ErrorName(-48), "keyfile auth failed");
  EXPECT_STREQ(LibSSH2ErrorName(0), "Unknown LibSSH2 error code");
  EXPECT_STREQ(LibSSH2ErrorName(-49), "Unknown LibSSH2 error code");
}

}  // namespace

// The terminal's copy program replaced by one that announces 1000 bytes,
// sends 10 and then stalls, or ends.
class SSHSessionBrokenCopyTest : public SSHSessionTest {
 protected:
  static void SetUpTestSuite() {
    peers::SharedLinuxTerminal::Open(peers::LinuxTerminalOptions{"Harbix-Terminal", {"scp"}});
  }
};

TEST_F(SSHSessionBrokenCopyTest, StalledOrShortReceiveFailsAndKeepsTheLocalFile) {
  SSHTimeouts t;
  t.ioMs = 1500;
  SetSSHTimeouts(t);
  std::string local = m_local + "/cfg";
  ASSERT_TRUE(peers::WriteWholeFile(local, "keep me"));
  std::string error;

  m_term.SetReply("scp", "T1700000000 0 1700000000 0\nC0644 1000 cfg\n0123456789", 0, 60);
  EXPECT_FALSE(Get("/config/cfg", local, &error));
  EXPECT_EQ(error, "Unable to get file '" + local + "' from '/config/cfg' (channel read error: timeout)");
  EXPECT_EQ(peers::ReadWholeFile(local), "keep me");

  m_term.SetReply("scp", "T1700000000 0 1700000000 0\nC0644 1000 cfg\n0123456789", 0, 0);
  EXPECT_FALSE(Get("/config/cfg", local, &error));
  EXPECT_EQ(error, "Unable to get file '" + local + "' from '/config/cfg' (channel closed after 10 of 1000 bytes)");
  EXPECT_EQ(peers::ReadWholeFile(local), "keep me");
  EXPECT_EQ(LocalFiles(), (std::vector<std::string>{"cfg", "known_hosts"}));
  // Nothing copied from the host: the terminal's scp is the stand-in.
  ASSERT_EQ(m_term.RecordedCommands().size(), 2u);
  EXPECT_EQ(m_term.RecordedCommands()[0], "scp\t-pf\t/config/cfg");
}

}  // namespace HARBIX_TEST_FILE
