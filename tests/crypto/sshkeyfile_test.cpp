// Key files made by puttygen, ssh-keygen and openssl are read with their
// public halves as the tools give them; SSH.COM files we write are read back
// by puttygen; wrong pass phrases and damaged files get their own codes.
#include "crypto/sshkeyfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commonlib/base/base64.h"
#include "tests/crypto/keytools.h"
#include "tests/support/logrecorder.h"

namespace HARBIX_TEST_FILE {

namespace {

using crypto_test::ReadAll;
using crypto_test::RunTool;
using crypto_test::WriteAll;

// One pass phrase for all the encrypted key files. puttygen gets it through the file named pass,
// ssh-keygen as an argument and openssl behind "pass:", so a change here reaches the three tools
// together.
constexpr char kPass[] = "correct horse 42";

// Lives from SetUpTestSuite to TearDownTestSuite. At dereferences it, so At may be called only
// between the two, from the fixture's tests and not from the plain TEST cases.
std::unique_ptr<crypto_test::SuiteFolder> g_folder;
bool g_toolsPresent = false;
std::string g_failedCommand;  // the first generating command that failed

std::string At(const std::string& name) { return g_folder->At(name); }

// The Base64 word of a one-line public key file.
std::string SecondWord(const std::string& line) {
  // For "ssh-rsa AAAA comment" the first blank is at 7 and the next at 12, so the four characters
  // from 8 on come back. Without a comment the word stops at the newline or at the end of the
  // text; a line without a blank gives an empty word.
  const size_t a = line.find(' ');
  if (a == std::string::npos) return "";
  size_t b = line.find_first_of(" \n", a + 1);
  if (b == std::string::npos) b = line.size();
  return line.substr(a + 1, b - a - 1);
}

struct KeyCase {
  const char* file;
  const char* passPhrase;  // nullptr: not encrypted
  int fileType;
  int algorithm;
  const char* comment;
};

const KeyCase kCases[] = {
    {"ppk_rsa.ppk", nullptr, KEYFILE_PUTTY, SSH_ALGO_RSA, "rsa comment"},
    {"ppk_rsa_enc.ppk", kPass, KEYFILE_PUTTY, SSH_ALGO_RSA, "rsa comment"},
    {"ppk_dsa_enc.ppk", kPass, KEYFILE_PUTTY, SSH_ALGO_DSS, "dsa comment"},
    {"ppk_ed.ppk", nullptr, KEYFILE_PUTTY, SSH_ALGO_ED25519, "ed comment"},
    {"pem_rsa_plain", nullptr, KEYFILE_OPENSSH_RSA, SSH_ALGO_RSA, "openssh-rsa"},
    {"pem_rsa_aes", kPass, KEYFILE_OPENSSH_RSA, SSH_ALGO_RSA, "openssh-rsa"},
    {"pem_dsa_aes", kPass, KEYFILE_OPENSSH_DSA, SSH_ALGO_DSS, "openssh-dsa"},
    {"pem_rsa_des", kPass, KEYFILE_OPENSSH_RSA, SSH_ALGO_RSA, "openssh-rsa"},
    {"sshcom_rsa", nullptr, KEYFILE_SSHCOM, SSH_ALGO_RSA, "\"rsa comment\""},
    {"sshcom_rsa_enc", kPass, KEYFILE_SSHCOM, SSH_ALGO_RSA, "\"rsa comment\""},
    {"sshcom_dsa_enc", kPass, KEYFILE_SSHCOM, SSH_ALGO_DSS, "\"dsa comment\""},
};

class SSHKeyFileTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the fixture. The order of the commands matters, because
  // later ones read what earlier ones wrote: ppk_rsa.ppk feeds the encrypted, version 3 and
  // SSH.COM copies, ssh1 feeds ssh1_enc, and ppk_dsa_enc.ppk feeds sshcom_dsa_enc.
  static void SetUpTestSuite() {
    g_folder = std::make_unique<crypto_test::SuiteFolder>();
    g_toolsPresent =
        crypto_test::HaveTool("puttygen") && crypto_test::HaveTool("ssh-keygen") && crypto_test::HaveTool("openssl");
    // Set before the early return so that SetUp can tell two cases apart: missing tools skip the
    // tests, while a folder that could not be made leaves "mkdtemp" here and fails them.
    g_failedCommand = g_folder->Made() ? "" : "mkdtemp";
    if (!g_toolsPresent || !g_folder->Made()) return;
    // puttygen reads pass phrases from files, so both are written first. The empty file stands for
    // an empty pass phrase, which gives an unencrypted key without a question at the terminal.
    WriteAll(At("pass"), kPass);
    WriteAll(At("empty"), "");
    const std::string pass = At("pass"), empty = At("empty");
    bool ok = true;
    // Tells whether the command ended with 0 and remembers the first one that did not, its
    // arguments joined by blanks. Later failures often just follow from the first, so they are not
    // added. SetUp decides by g_failedCommand, not by ok.
    auto run = [&](const std::vector<std::string>& args, const std::string& output = "") {
      if (RunTool(args, output) == 0) return true;
      if (g_failedCommand.empty()) {
        for (const auto& a : args) g_failedCommand += a + " ";
      }
      return false;
    };
    auto putty = [&](std::vector<std::string> args) {
      args.insert(args.begin(), "puttygen");
      return run(args);
    };
    // version=2 is asked for because the reader refuses version 3 with KEYFILE_ERR_VERSION, and
    // puttygen may write version 3 when not told otherwise.
    ok &= putty({"-t", "rsa", "-b", "1024", "-C", "rsa comment", "--ppk-param", "version=2", "-o", At("ppk_rsa.ppk"),
                 "--new-passphrase", empty});
    ok &= putty(
        {At("ppk_rsa.ppk"), "-P", "--ppk-param", "version=2", "-o", At("ppk_rsa_enc.ppk"), "--new-passphrase", pass});
    ok &= putty({"-t", "dsa", "-b", "1024", "-C", "dsa comment", "--ppk-param", "version=2", "-o",
                 At("ppk_dsa_enc.ppk"), "--new-passphrase", pass});
    ok &= putty({"-t", "ed25519", "-C", "ed comment", "--ppk-param", "version=2", "-o", At("ppk_ed.ppk"),
                 "--new-passphrase", empty});
    // No version is given here: the file must come out in version 3 as puttygen's default, because
    // the tests of refused formats need one. With a puttygen that defaults to version 2 those
    // tests fail.
    ok &= putty({At("ppk_rsa.ppk"), "-P", "-o", At("ppk_rsa_v3.ppk"), "--new-passphrase", empty});
    ok &= putty({"-t", "rsa1", "-b", "1024", "-C", "ssh1 comment", "-o", At("ssh1"), "--new-passphrase", empty});
    ok &= putty({At("ssh1"), "-P", "-o", At("ssh1_enc"), "--new-passphrase", pass});
    // -m PEM makes ssh-keygen write the traditional PEM form instead of its own OpenSSH format. It
    // also leaves a .pub file beside the key; ReadsPublicKeyFiles uses those of pem_rsa_aes and
    // pem_dsa_aes.
    ok &= run({"ssh-keygen", "-q", "-t", "rsa", "-b", "1024", "-m", "PEM", "-N", "", "-f", At("pem_rsa_plain")});
    ok &= run({"ssh-keygen", "-q", "-t", "rsa", "-b", "1024", "-m", "PEM", "-N", kPass, "-f", At("pem_rsa_aes")});
    ok &= run({"ssh-keygen", "-q", "-t", "dsa", "-m", "PEM", "-N", kPass, "-f", At("pem_dsa_aes")});
    ok &= run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "new format", "-f", At("openssh_ed")});
    // The blank and the apostrophe in the name put the quoting of the suggested conversion command
    // to the test, since a later test runs that command in a shell.
    ok &= run(
        {"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", At("pkcs8 rsa's.pem")});
    // -traditional keeps openssl from writing PKCS#8, and -des3 gives the DES-EDE3-CBC header that
    // the damage cases for the IV and the DEK-Info line edit.
    ok &= run({"openssl", "genrsa", "-traditional", "-des3", "-passout", std::string("pass:") + kPass, "-out",
               At("pem_rsa_des"), "1024"});
    ok &= putty({At("ppk_rsa.ppk"), "-O", "private-sshcom", "-o", At("sshcom_rsa")});
    ok &= putty({At("ppk_rsa.ppk"), "-O", "private-sshcom", "-o", At("sshcom_rsa_enc"), "--new-passphrase", pass});
    ok &= putty({At("ppk_dsa_enc.ppk"), "--old-passphrase", pass, "-O", "private-sshcom", "-o", At("sshcom_dsa_enc"),
                 "--new-passphrase", pass});
    // The public half of each, as puttygen reads it.
    for (const auto& c : kCases) {
      std::vector<std::string> args = {At(c.file), "-O", "public-openssh", "-o", At(std::string(c.file) + ".ref")};
      if (c.passPhrase) {
        args.push_back("--old-passphrase");
        args.push_back(pass);
      }
      ok &= putty(args);
    }
    ok &= run({"puttygen", "-l", At("ssh1")}, At("ssh1.fingerprint"));
    (void)ok;
  }
  static void TearDownTestSuite() { g_folder.reset(); }

  // Missing tools skip a test, a failed generating command fails it. In both cases the test body
  // does not run, so no test works on half-made files.
  void SetUp() override {
    if (!g_toolsPresent) GTEST_SKIP() << "puttygen (putty-tools), ssh-keygen or openssl missing";
    ASSERT_EQ("", g_failedCommand) << "making the test keys failed";
  }

  // A changed copy of a generated file.
  static std::string Variant(const std::string& source, const std::string& name,
                             const std::function<void(std::string&)>& change) {
    std::string content = ReadAll(At(source));
    change(content);
    WriteAll(At(name), content);
    return At(name);
  }
};

TEST_F(SSHKeyFileTest, ReadsEveryFormatWithTheToolsPublicHalf) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    CSSHKeyFile key;
    std::string error;
    BOOL wrong = FALSE;
    ASSERT_TRUE(key.LoadKeyFile(At(c.file), 0, c.passPhrase, &wrong, error)) << error;
    EXPECT_EQ(0, key.GetResult());
    EXPECT_EQ(c.fileType, key.GetFileType());
    EXPECT_EQ(KEY_KIND_SSH2, key.GetKind());
    EXPECT_EQ(c.algorithm, key.GetKeyAlgorithm());
    EXPECT_EQ(c.comment, key.GetKeyComment());
    EXPECT_EQ(1, key.IsLoaded());
    EXPECT_FALSE(wrong);
    // The .ref line is type, blob and comment. The blob is compared as Base64, and the part before
    // the second blank with GetPublicKeyLine(0), the line without a comment.
    const std::string reference = ReadAll(At(std::string(c.file) + ".ref"));
    EXPECT_EQ(SecondWord(reference), Base64EncodeToString(key.GetPublicBlob().Data(), key.GetPublicBlob().Length()));
    EXPECT_EQ(reference.substr(0, reference.find(' ', reference.find(' ') + 1)), key.GetPublicKeyLine(0));
    EXPECT_GT(key.GetPrivateBlob().Length(), 0);
    // The fingerprint names the bits and 16 MD5 bytes.
    const std::string fingerprint = key.GetKeyFingerprint();
    // Sixteen bytes as hex pairs with 15 separators take 32 + 15 = 47 characters. With "1024 " in
    // front the blank is at 4, and the whole is 4 + 1 + 47 = 52 long.
    EXPECT_EQ(fingerprint.size(), fingerprint.find(' ') + 1 + 47) << fingerprint;

    // Starts as TRUE, so for the unencrypted keys the query itself has to write FALSE. A fresh
    // object is used, so the answer cannot come from the key loaded above.
    BOOL encrypted = TRUE;
    CSSHKeyFile query;
    ASSERT_TRUE(query.IsKeyFileEncrypted(At(c.file), 0, encrypted, error)) << error;
    EXPECT_EQ(c.passPhrase != nullptr, bool(encrypted));
  }
}

// Keys in a format the readers do not take are refused with the format's
// name and the command that converts them; the converted file reads.
TEST_F(SSHKeyFileTest, KeysOfOtherFormatsNameTheCommandThatConvertsThem) {
  struct Case {
    const char* file;
    const char* text;  // the refusal's own text, first
    const char* format;
    const char* converted;
  } cases[] = {
      {"openssh_ed", "Unknown key file type", "an OpenSSH-format private key", "openssh_ed.ppk"},
      {"pkcs8 rsa's.pem", "Unknown key file type", "a PKCS#8 private key", "pkcs8 rsa's.pem-traditional.pem"},
      {"ppk_rsa_v3.ppk", "Uncompatible key file version (probably not supported keyfiletype)",
       "a PuTTY key file of version 3", "ppk_rsa_v3.ppk-v2.ppk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Loading and the encryption query must refuse with the same text. The load comes first, and
    // the command from its error makes the converted file; the query round stops before running it
    // a second time.
    for (bool query : {false, true}) {
      CSSHKeyFile key;
      std::string error;
      BOOL encrypted = FALSE;
      ASSERT_FALSE(query ? key.IsKeyFileEncrypted(At(c.file), 0, encrypted, error)
                         : key.LoadKeyFile(At(c.file), 0, nullptr, nullptr, error));
      const std::string lead =
          std::string(c.text) + " (the file is " + c.format + "; convert it into a form this program reads with: ";
      ASSERT_EQ(error.rfind(lead, 0), 0u) << error;
      ASSERT_EQ(error.back(), ')') << error;
      if (query) continue;
      // The command as the user would paste it into a shell.
      const std::string command = error.substr(lead.size(), error.size() - lead.size() - 1);
      ASSERT_EQ(RunTool({"/bin/sh", "-c", command}), 0) << command;
    }
    CSSHKeyFile converted;
    std::string error;
    EXPECT_TRUE(converted.LoadKeyFile(At(c.converted), 0, nullptr, nullptr, error)) << error;
  }
  // A file that is no key at all gets the code's text alone.
  WriteAll(At("not a key"), "hello\n");
  CSSHKeyFile key;
  std::string error;
  EXPECT_FALSE(key.LoadKeyFile(At("not a key"), 0, nullptr, nullptr, error));
  EXPECT_EQ(error, "Unknown key file type");
}

TEST_F(SSHKeyFileTest, ReadsSsh1KeysWithTheirFingerprint) {
  const std::string fingerprint = ReadAll(At("ssh1.fingerprint"));
  for (const char* file : {"ssh1", "ssh1_enc"}) {
    SCOPED_TRACE(file);
    CSSHKeyFile key;
    std::string error;
    ASSERT_TRUE(key.LoadKeyFile(At(file), 1, std::string(file) == "ssh1" ? "" : kPass, nullptr, error)) << error;
    EXPECT_EQ(KEYFILE_SSH1, key.GetFileType());
    EXPECT_EQ(KEY_KIND_SSH1, key.GetKind());
    EXPECT_EQ("ssh-rsa", key.GetKeyTypeName());
    EXPECT_EQ("ssh1 comment", key.GetKeyComment());
    EXPECT_EQ("[Not supported]", key.GetKeyText());
    EXPECT_EQ(1, key.GetKeyAlgorithm());
    // puttygen -l: "<bits> <md5 of n and e> <comment>".
    EXPECT_EQ(fingerprint.substr(0, fingerprint.find(" ssh1")), key.GetSSH1Key().Fingerprint(1, 0));
  }
}

TEST_F(SSHKeyFileTest, WrongPassPhraseIsReportedAsSuch) {
  for (const char* file : {"ppk_rsa_enc.ppk", "ppk_dsa_enc.ppk", "ssh1_enc", "sshcom_rsa_enc", "sshcom_dsa_enc",
                           "pem_rsa_aes", "pem_dsa_aes", "pem_rsa_des"}) {
    SCOPED_TRACE(file);
    CSSHKeyFile key;
    std::string error;
    BOOL wrong = FALSE;
    EXPECT_FALSE(key.LoadKeyFile(At(file), 0, "not the pass phrase", &wrong, error));
    EXPECT_TRUE(wrong);
    // A PEM key may also fail inside its integers.
    if (key.GetResult() == KEYFILE_ERR_ASN1) {
      EXPECT_EQ("ASN.1 decoding failure", error);
    } else {
      EXPECT_EQ(KEYFILE_ERR_WRONG_PASSPHRASE, key.GetResult());
      EXPECT_EQ("Wrong passphrase", error);
    }
    EXPECT_EQ(0, key.IsLoaded());

    // A null pass phrase for an encrypted file is a case of its own: the reader reports that one
    // is needed, not that it was wrong. The fresh object keeps the first attempt's result out of
    // the check.
    CSSHKeyFile none;
    EXPECT_FALSE(none.LoadKeyFile(At(file), 0, nullptr, nullptr, error));
    EXPECT_EQ(KEYFILE_ERR_NO_PASSPHRASE, none.GetResult());
    EXPECT_EQ("Passphrase not supplied but needed", error);
  }
}

struct Damage {
  const char* name;
  const char* source;
  const char* passPhrase;
  std::function<void(std::string&)> change;
  int code;
};

// Replaces the character at `from` places after the first occurrence of
// `marker` with another Base64 character that is also another hex digit
// ('a' and 'A' are the same digit to a reader of hex that ignores case).
std::function<void(std::string&)> FlipAfter(const char* marker, size_t from) {
  return [marker, from](std::string& s) {
    // The count starts at the character right after the marker: with "Private-MAC: " and 3, the
    // fourth digit of the MAC changes. The marker has to be in the text.
    const size_t at = s.find(marker) + strlen(marker) + from;
    s[at] = (s[at] == 'A' || s[at] == 'a') ? 'B' : 'A';
  };
}

TEST(SSHKeyFileDamage, FlipAfterChangesTheDigitsValue) {
  for (const char digit : std::string("0129aAbBfF+/")) {
    // The marker has 13 characters and two zeros follow, so the digit under test is at index 15,
    // where a distance of 2 points. The last check takes that character out and shows that the
    // rest stayed as it was.
    std::string text = std::string("Private-MAC: 00") + digit + "0";
    FlipAfter("Private-MAC: ", 2)(text);
    SCOPED_TRACE(text);
    EXPECT_NE(std::tolower(static_cast<unsigned char>(text[15])), std::tolower(static_cast<unsigned char>(digit)));
    EXPECT_EQ(text.substr(0, 15) + text.substr(16), "Private-MAC: 000");
  }
}

std::function<void(std::string&)> Replace(const char* what, const char* with) {
  // If the text is not found, find gives npos and replace throws, so a case whose edit no longer
  // fits the generated file fails instead of loading an undamaged one.
  return [what, with](std::string& s) { s.replace(s.find(what), strlen(what), with); };
}

// Drops the lines between the first occurrence of `from` and the line
// holding `to`.
std::function<void(std::string&)> CutLines(const char* from, const char* to, int keep) {
  return [from, to, keep](std::string& s) {
    // Begins at the line after the one holding the first marker, steps over the lines to keep and
    // erases up to the second marker. With "Private-Lines", "Private-MAC" and 2, the header still
    // announces 8 lines but two are left.
    size_t start = s.find('\n', s.find(from)) + 1;
    for (int i = 0; i < keep; ++i) start = s.find('\n', start) + 1;
    s.erase(start, s.find(to) - start);
  };
}

TEST_F(SSHKeyFileTest, DamagedFilesGetTheirCodes) {
  // A PuTTY file whose content no longer fits its MAC counts as corrupted when it is plain. When
  // it is encrypted the code is that of a wrong pass phrase, because a wrong key gives the same
  // mismatch. An announced count of 99 lines ends as corruption, while 99999999 is refused as a
  // format error.
  const Damage cases[] = {
      {"private line changed", "ppk_rsa.ppk", nullptr, FlipAfter("Private-Lines: 8\n", 20), KEYFILE_ERR_CORRUPTED},
      {"public line changed", "ppk_rsa.ppk", nullptr, FlipAfter("Public-Lines: 4\n", 40), KEYFILE_ERR_CORRUPTED},
      {"comment changed", "ppk_rsa.ppk", nullptr, Replace("rsa comment", "rsa commenT"), KEYFILE_ERR_CORRUPTED},
      {"MAC changed", "ppk_rsa_enc.ppk", kPass, FlipAfter("Private-MAC: ", 3), KEYFILE_ERR_WRONG_PASSPHRASE},
      {"private lines missing", "ppk_rsa.ppk", nullptr, CutLines("Private-Lines", "Private-MAC", 2),
       KEYFILE_ERR_CORRUPTED},
      {"MAC line missing", "ppk_rsa.ppk", nullptr, Replace("Private-MAC: ", "Private-Hash: "), KEYFILE_ERR_BAD_FORMAT},
      {"more lines announced", "ppk_rsa.ppk", nullptr, Replace("Private-Lines: 8", "Private-Lines: 99"),
       KEYFILE_ERR_CORRUPTED},
      {"huge line count", "ppk_rsa.ppk", nullptr, Replace("Public-Lines: 4", "Public-Lines: 99999999"),
       KEYFILE_ERR_BAD_FORMAT},
      {"other encryption", "ppk_rsa_enc.ppk", kPass, Replace("aes256-cbc", "aes128-ctr"), KEYFILE_ERR_ENCRYPTION},
      {"other algorithm", "ppk_rsa.ppk", nullptr, Replace("ssh-rsa\n", "ssh-foo\n"), KEYFILE_ERR_KEY_ALGORITHM},
      {"header without blank", "ppk_rsa.ppk", nullptr, Replace("Comment: ", "Comment:"), KEYFILE_ERR_BAD_FORMAT},
      {"PEM body cut", "pem_rsa_plain", nullptr, CutLines("BEGIN RSA", "-----END", 3), KEYFILE_ERR_ASN1},
      {"PEM without end", "pem_rsa_plain", nullptr, Replace("-----END RSA PRIVATE KEY-----", ""), KEYFILE_ERR_EOF},
      {"PEM other cipher", "pem_rsa_aes", kPass, Replace("AES-128-CBC", "AES-256-CBC"), KEYFILE_ERR_CIPHERS},
      {"PEM Proc-Type 3", "pem_rsa_aes", kPass, Replace("4,ENCRYPTED", "3,ENCRYPTED"), KEYFILE_ERR_PROC_TYPE},
      {"PEM short IV", "pem_rsa_des", kPass,
       [](std::string& s) {
         // 13 is the length of "DES-EDE3-CBC," and 10 the number of hex digits left standing. The
         // cipher's 8-byte IV takes 16 digits, so six are missing.
         const size_t at = s.find("DES-EDE3-CBC,") + 13 + 10;
         s.erase(at, s.find('\n', at) - at);
       },
       KEYFILE_ERR_IV_DIGITS},
      {"PEM DEK-Info parts", "pem_rsa_des", kPass, Replace("DES-EDE3-CBC,", "DES-EDE3-CBC,00,"), KEYFILE_ERR_DEK_INFO},
      {"SSH.COM magic", "sshcom_rsa", nullptr, FlipAfter("Comment: \"rsa comment\"\n", 1), KEYFILE_ERR_INVALID_SSHCOM},
      {"SSH.COM body cut", "sshcom_rsa", nullptr, CutLines("Comment:", "---- END", 2), KEYFILE_ERR_CORRUPTED},
      {"SSH.COM without end", "sshcom_rsa", nullptr, Replace("---- END", "---- FIN"), KEYFILE_ERR_EOF},
      {"unknown first line", "ppk_rsa.ppk", nullptr, Replace("PuTTY-User", "Putty-User"), KEYFILE_ERR_UNKNOWN_TYPE},
      {"PuTTY version 3", "ppk_rsa_v3.ppk", nullptr, [](std::string&) {}, KEYFILE_ERR_VERSION},
      {"SSH-1 check bytes", "ssh1", "", [](std::string& s) { s[s.size() - 8] ^= 0x55; }, KEYFILE_ERR_VERIFICATION},
      {"SSH-1 cut", "ssh1", "", [](std::string& s) { s.resize(s.size() / 3); }, KEYFILE_ERR_CORRUPTED},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Variant(c.source, "damaged" + std::to_string(n++), c.change);
    CSSHKeyFile key;
    std::string error;
    EXPECT_FALSE(key.LoadKeyFile(path, 0, c.passPhrase, nullptr, error));
    EXPECT_EQ(c.code, key.GetResult());
    // The code's text; a key of another format's is followed by a hint.
    EXPECT_EQ(KeyFileRefusalText(c.code, ReadAll(path), path), error);
    // The check above takes its expected text from the library's own refusal function; this one
    // adds that the text starts with the plain words for the code, whether or not a hint follows.
    EXPECT_EQ(error.rfind(KeyFileErrorText(c.code), 0), 0u) << error;
    EXPECT_EQ(0, key.IsLoaded());
  }
  EXPECT_EQ("Ciphers other than 'DES-EDE3-CBC,AES-128-CBC' are not supported", KeyFileErrorText(KEYFILE_ERR_CIPHERS));
}

TEST_F(SSHKeyFileTest, CompatibilitySelectsTheKeyVersion) {
  CSSHKeyFile key;
  std::string error;
  // Compatibility 2 refuses an SSH-1 key and 1 refuses an SSH-2 key, both with the version error.
  // One object serves all three loads, so each failure must replace the result of the one before.
  EXPECT_FALSE(key.LoadKeyFile(At("ssh1"), 2, "", nullptr, error));
  EXPECT_EQ("Uncompatible key file version (probably not supported keyfiletype)", error);
  EXPECT_FALSE(key.LoadKeyFile(At("ppk_rsa.ppk"), 1, "", nullptr, error));
  EXPECT_EQ(KEYFILE_ERR_VERSION, key.GetResult());
  EXPECT_FALSE(key.LoadKeyFile(At("no such file"), 0, "", nullptr, error));
  EXPECT_EQ(2, key.GetResult());
}

TEST_F(SSHKeyFileTest, WritesSshComFilesThatPuttygenReads) {
  struct Save {
    const char* source;
    const char* sourcePass;
    const char* pass;
  };
  const Save saves[] = {
      {"ppk_rsa.ppk", nullptr, ""}, {"ppk_rsa.ppk", nullptr, kPass}, {"ppk_dsa_enc.ppk", kPass, kPass},
      {"pem_dsa_aes", kPass, ""},   {"pem_rsa_des", kPass, kPass},
  };
  int n = 0;
  for (const auto& s : saves) {
    SCOPED_TRACE(std::string(s.source) + (*s.pass ? " encrypted" : " plain"));
    CSSHKeyFile key;
    std::string error;
    ASSERT_TRUE(key.LoadKeyFile(At(s.source), 0, s.sourcePass, nullptr, error)) << error;
    const std::string path = At("saved" + std::to_string(n++));
    ASSERT_TRUE(key.SaveKeyFile(path, KEYFILE_SSHCOM, s.pass, error)) << error;
    EXPECT_EQ(KeyFileErrorText(0), error);
    struct stat st {};
    ASSERT_EQ(0, stat(path.c_str(), &st));
    // The file holds a private key, so group and others get no access, whether or not it is
    // encrypted.
    EXPECT_EQ(0600u, st.st_mode & 0777);

    std::vector<std::string> args = {"puttygen", path, "-O", "public-openssh", "-o", path + ".pub"};
    if (*s.pass) {
      args.push_back("--old-passphrase");
      args.push_back(At("pass"));
    }
    ASSERT_EQ(0, RunTool(args));
    // The reference was made from the source file, so equal blobs show that the key came through
    // both our reader and our writer unchanged, with puttygen as the judge.
    EXPECT_EQ(SecondWord(ReadAll(At(std::string(s.source) + ".ref"))), SecondWord(ReadAll(path + ".pub")));

    CSSHKeyFile again;
    BOOL encrypted = TRUE;
    ASSERT_TRUE(again.IsKeyFileEncrypted(path, 0, encrypted, error));
    EXPECT_EQ(*s.pass != 0, bool(encrypted));
    ASSERT_TRUE(again.LoadKeyFile(path, 0, s.pass, nullptr, error)) << error;
    EXPECT_TRUE(again.IsSamePublicBlob(key.GetPublicBlob().Data(), key.GetPublicBlob().Length()));
    EXPECT_EQ(key.GetKeyComment(), again.GetKeyComment());
  }
  CSSHKeyFile key;
  std::string error;
  ASSERT_TRUE(key.LoadKeyFile(At("ppk_rsa.ppk"), 0, nullptr, nullptr, error));
  // A PuTTY file can be read but not written: SaveKeyFile refuses the type.
  EXPECT_FALSE(key.SaveKeyFile(At("saved.ppk"), KEYFILE_PUTTY, "", error));
  EXPECT_EQ("Key file not supported", error);
}

TEST_F(SSHKeyFileTest, ReadsPublicKeyFiles) {
  CSSHKeyFile key;
  std::string error;
  ASSERT_TRUE(key.LoadPubKeyFromFile(At("pem_rsa_aes.pub"), error)) << error;
  const std::string line = ReadAll(At("pem_rsa_aes.pub"));
  EXPECT_EQ(SecondWord(line), Base64EncodeToString(key.GetPublicBlob().Data(), key.GetPublicBlob().Length()));
  EXPECT_EQ(SSH_ALGO_RSA, key.GetKeyAlgorithm());
  ASSERT_TRUE(key.LoadPubKeyFromFile(At("pem_dsa_aes.pub"), error)) << error;
  EXPECT_EQ("ssh-dss", key.GetKeyTypeName());

  // AAAA decodes to three zero bytes, too few for the four-byte length of the name that starts a
  // key blob, so no algorithm can be read from it.
  WriteAll(At("garbage.pub"), "ssh-rsa AAAA\n");
  EXPECT_FALSE(key.LoadPubKeyFromFile(At("garbage.pub"), error));
  EXPECT_EQ("Key algorithm not supported", error);
  WriteAll(At("long.pub"), "ssh-rsa " + std::string(9000, 'A') + "\n");
  EXPECT_FALSE(key.LoadPubKeyFromFile(At("long.pub"), error));
  EXPECT_EQ("Bad key file format", error);
}

TEST_F(SSHKeyFileTest, LogShowsFingerprintsNeverKeyMaterial) {
  auto& log = test_support::RecorderFor("net.trevalo.common.SSH.KeyFile", 800);
  log.lines.clear();
  CSSHKeyFile key;
  std::string error;
  ASSERT_TRUE(key.LoadKeyFile(At("pem_rsa_aes"), 0, kPass, nullptr, error)) << error;
  const std::string all = log.All();
  // Shows that the log was recorded at all; with an empty log the searches below would find
  // nothing and prove nothing.
  EXPECT_NE(all.find("Key fingerprint: " + key.GetSSH2Key().Fingerprint(1)), std::string::npos) << all;
  // No run of the private blob's bytes, in any of the usual dump forms.
  const CSecureBinData& priv = key.GetPrivateBlob();
  char upper[64] = {}, lower[64] = {};
  // Six bytes from offset 20 lie behind the four length bytes of the blob's first number. The
  // upper form grows to 18 characters, the lower one to 12; each snprintf overwrites the
  // terminator left by the one before.
  for (int i = 0; i < 6; ++i) {
    snprintf(upper + 3 * i, 4, "%02X ", priv.Data()[20 + i]);
    snprintf(lower + 2 * i, 3, "%02x", priv.Data()[20 + i]);
  }
  EXPECT_EQ(all.find(upper), std::string::npos);
  EXPECT_EQ(all.find(lower), std::string::npos);
  EXPECT_EQ(all.find(kPass), std::string::npos);
  g_LogFactory.GetLogger("net.trevalo.common.SSH.KeyFile")->SetLevel(600);
}

TEST(SSHKeyFileNames, TypesAndTexts) {
  EXPECT_EQ(KEYFILE_SSHCOM, KeyFileTypeFromName("SSH.COM ssh2 PRIVATE key"));
  EXPECT_EQ(KEYFILE_PUTTY, KeyFileTypeFromName("PuTTY SSH2 private key"));
  EXPECT_EQ(0, KeyFileTypeFromName("nothing"));
  EXPECT_EQ("OpenSSH SSH2 DSA private key", KeyFileTypeName(2));
  EXPECT_EQ("Unknown private key file format", KeyFileTypeName(0));
  EXPECT_EQ("Key file type error", KeyFileTypeName(9));
  // Bare numbers instead of the KEYFILE_ERR names, so a renumbering of the codes shows up here.
  EXPECT_EQ("Bad key format", KeyFileErrorText(10024));
  EXPECT_EQ("Wrong passphrase", KeyFileErrorText(10005));
}

TEST(SSHKeyFileLines, LongLinesComeBackInPieces) {
  // A long line comes in pieces of up to 199 characters, as from fgets with a 200-byte buffer: 250
  // gives 199 and then 51. CR LF and LF are both removed, the last line needs no newline, and
  // after it Gets returns false.
  CKeyFileLines lines(std::string(250, 'x') + "\r\nshort\nlast");
  std::string line;
  ASSERT_TRUE(lines.Gets(line));
  EXPECT_EQ(199u, line.size());
  ASSERT_TRUE(lines.Gets(line));
  EXPECT_EQ(std::string(51, 'x'), line);
  ASSERT_TRUE(lines.Gets(line));
  EXPECT_EQ("short", line);
  ASSERT_TRUE(lines.Gets(line));
  EXPECT_EQ("last", line);
  EXPECT_FALSE(lines.Gets(line));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
