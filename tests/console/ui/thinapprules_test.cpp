// The remote applications' command lines and connection files: real
// rdesktop, xfreerdp, Remmina and vmware-view lines read into fields and
// built back identical, and the .ica and .remmina files in the mirror.
#include "console/ui/rules/thinapprules.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "crypto/storedvalue.h"
#include "mirrorworkdir.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;

// Every test in the suite shares one temporary work folder, and each test gets its own terminal in
// t. Files are named by their path on the terminal, such as /config/desk.ica, and
// GetMirrorFilePath turns that into the local path, so a test puts a file in with Mirror, runs the
// rules on *t, and looks at the result with Read, Exists and Mode.
class ThinAppMirror : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mirror_test::UseTemporaryWorkDir(); }
  static void TearDownTestSuite() { mirror_test::RemoveTemporaryWorkDir(); }
  void SetUp() override { t = mirror_test::MakeMirrorTerminal(); }
  // Binary mode keeps the "\r\n" of the .ica texts as given. The stream is a temporary that closes
  // at the end of the statement, so the file is complete before the rules read it.
  void Mirror(const std::string& terminalPath, const std::string& text) {
    std::ofstream(t->GetMirrorFilePath(terminalPath), std::ios::binary) << text;
  }
  std::string Read(const std::string& terminalPath) { return mirror_test::ReadMirror(*t, terminalPath); }
  // symlink_status looks at the entry itself, so a link counts as present even when its target is
  // gone. The error_code form returns false for a missing file instead of throwing.
  bool Exists(const std::string& terminalPath) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(t->GetMirrorFilePath(terminalPath), ec));
  }
  // st starts zeroed, so when stat fails the result is 0, which cannot pass for the 0600 the tests
  // expect. Only the permission bits are kept; the file type is masked off.
  unsigned Mode(const std::string& terminalPath) {
    struct stat st {};
    stat(t->GetMirrorFilePath(terminalPath).c_str(), &st);
    return st.st_mode & 0777;
  }
  // Tests that loop over cases assign a new terminal here, so that one case does not see what the
  // case before noted in the terminal object.
  std::unique_ptr<CConfigurationTerminalLinux> t;
};

// The newline follows the last line too, as it does in the written files, so a missing final
// newline shows up as a difference.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

}  // namespace

TEST(ThinAppCommandLine, TokeniserHonoursQuotesAndDropsEmptyWords) {
  // The quote character is a parameter: the rdesktop lines use the single quote, the vmware-view
  // lines the double one. The double blanks here yield no empty words.
  EXPECT_EQ(SplitAppCommandLine("rdesktop  -u 'John Doe'  host", '\''),
            (CStringArray{"rdesktop", "-u", "John Doe", "host"}));
  // A quote may open in the middle of a word. The text after "=" joins the word already begun, the
  // quotes are dropped and the blank between them stays, which makes one word of
  // "--rdesktopOptions=-g800x600 -a16".
  EXPECT_EQ(SplitAppCommandLine("vmware-view --rdesktopOptions=\"-g800x600 -a16\" -n \"A B\"", '"'),
            (CStringArray{"vmware-view", "--rdesktopOptions=-g800x600 -a16", "-n", "A B"}));
  // An empty line gives an empty list, not a list holding one empty word.
  EXPECT_EQ(SplitAppCommandLine("", '"'), CStringArray{});
  EXPECT_EQ(QuoteIfBlank("a b", '\''), "'a b'");
  EXPECT_EQ(QuoteIfBlank("ab", '\''), "ab");
}

// Real command lines read and built back byte for byte.
TEST(ThinAppCommandLine, RdpLinesRoundTrip) {
  // The lines already stand in the order the builder writes, so they can come back identical.
  // Options without a field of their own, such as -N, go in front: the next test reads "-f -N" and
  // gets "-N -f" back. A line added here in another order would fail without anything being wrong
  // with its values.
  const std::vector<std::string> lines = {
      "rdesktop -N -f -a16 -u bob office.corp.example",
      "rdesktop -k fr -x lan -g1152x864 -a24 -u 'John Doe' -d CORP -s C:\\\\Apps\\\\erp.exe -c C:\\\\Work srv",
      "rdesktop -r printer:HP -r sound:local -r disk:B=/flash -workarea -a32 10.0.0.5",
      "rdesktop -0 -g1024x768 -a8 -u admin ts.corp.example",
      "xfreerdp /v:office.corp.example /u:bob /d:CORP /size:1280x1024 /bpp:16 +clipboard",
      "xfreerdp -sec-nla /admin /v:ts1 /u: /f /bpp:32 /drive:USB,/media/usb0 /app:||notepad +fonts /smartcard",
      "xfreerdp /kbd:0x40c /cert-ignore /v:ts2 '/u:Jane Roe' /multimon /workarea /bpp:24 -floatbar "
      "/gfx-h264:AVC444",
      "xfreerdp /v:ts3 /u:bob /monitors:1 /size:1920x1080 /bpp:16 /gfx-h264:AVC420",
  };
  for (const std::string& line : lines) {
    // Names the command line in the failure message, since all cases share the same checks.
    SCOPED_TRACE(line);
    CThinAppRDPValues v;
    v.m_strCommandLine = line;
    std::string error;
    // No terminal is passed, because these lines carry all their values themselves. A Remmina line
    // keeps its values in a profile, and the mirror tests pass a terminal for it.
    ASSERT_TRUE(CThinAppRDPRules::ParseCommandLine(v, nullptr, error)) << error;
    // The editor sets the legacy flag for a console session.
    v.m_bLegacy = v.m_bConsole;
    CThinAppRDPBuild build;
    ASSERT_TRUE(CThinAppRDPRules::BuildCommandLine(v, build, error)) << error;
    // The comparison covers the quoting as well. rdesktop gets its value quoted on its own, as in
    // -u 'John Doe', while xfreerdp gets the whole word quoted, as in '/u:Jane Roe'.
    EXPECT_EQ(build.commandLine, line);
  }
}

TEST(ThinAppCommandLine, RdpLinesReadIntoTheirFields) {
  CThinAppRDPValues v;
  // The placeholders <UserName> and <HostName> are read as plain text and must come out unchanged.
  v.m_strCommandLine = "rdesktop -f -N -a16 -u <UserName> <HostName>";
  std::string error;
  ASSERT_TRUE(CThinAppRDPRules::ParseCommandLine(v, nullptr, error));
  EXPECT_EQ(v.m_strResolution, "-f");
  EXPECT_EQ(v.m_strColourDepth, "16");
  EXPECT_EQ(v.m_strUser, "<UserName>");
  EXPECT_EQ(v.m_strHost, "<HostName>");
  // -N has no field in the values, so it is kept word for word and written back by the builder.
  EXPECT_EQ(v.m_astrKeptOptions, CStringArray{"-N"});
  CThinAppRDPBuild build;
  ASSERT_TRUE(CThinAppRDPRules::BuildCommandLine(v, build, error));
  // Kept options are written directly after the program name, which is why -N now stands before
  // -f.
  EXPECT_EQ(build.commandLine, "rdesktop -N -f -a16 -u <UserName> <HostName>");

  CThinAppRDPValues x;
  x.m_strCommandLine = "xfreerdp /v:h /u:bob /p:secret +clipboard /gfx-h264:AVC444";
  ASSERT_TRUE(CThinAppRDPRules::ParseCommandLine(x, nullptr, error));
  EXPECT_EQ(x.m_strHost, "h");
  // The field says "disable", so +clipboard on the line reads as 0.
  EXPECT_EQ(x.m_bDisableClipboard, 0);
  EXPECT_EQ(x.m_nH264, 444);
  ASSERT_TRUE(CThinAppRDPRules::BuildCommandLine(x, build, error));
  // The password given with /p: must not return in the built line, so an entry saved again no
  // longer shows it.
  EXPECT_EQ(build.commandLine.find("secret"), std::string::npos);

  // An unknown option keeps the word after it unless that word is the host.
  CThinAppRDPValues k;
  // Here "fr" is not the last word, so it stays with -k and "host" becomes the host. In the second
  // line the only word after -k is the last one, so it is the host and -k is kept alone.
  k.m_strCommandLine = "rdesktop -k fr host";
  ASSERT_TRUE(CThinAppRDPRules::ParseCommandLine(k, nullptr, error));
  EXPECT_EQ(k.m_astrKeptOptions, (CStringArray{"-k", "fr"}));
  // A new value object keeps the options of the first line out of the second check.
  k = CThinAppRDPValues();
  k.m_strCommandLine = "rdesktop -k host";
  ASSERT_TRUE(CThinAppRDPRules::ParseCommandLine(k, nullptr, error));
  EXPECT_EQ(k.m_astrKeptOptions, CStringArray{"-k"});
  EXPECT_EQ(k.m_strHost, "host");
}

TEST(ThinAppCommandLine, RefusedRdpLinesSayWhy) {
  // Each line is paired with its exact message. The program name is checked first, then the form
  // of the arguments. Remmina needs -c followed by a profile, and "/a/.." ends in a name that
  // cannot be one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "not a rdesktop application"},
      {"mstsc /v:h", "not a rdesktop application"},
      {"rdesktop", "no host on the rdesktop command line"},
      {"rdesktop x host", "bad command line argument 'x'"},
      {"rdesktop -u host", "bad command line argument '-u'"},  // the value would be the host
      {"xfreerdp v:h", "bad command line argument 'v:h'"},
      {"remmina /a/b.remmina", "Bad command line format for 'remmina' (remmina /a/b.remmina)"},
      {"remmina -x /a/b.remmina", "Bad command line format for 'remmina' (remmina -x /a/b.remmina)"},
      {"remmina -c /a/..", "invalid Remmina profile '/a/..'"},
  };
  for (const auto& [line, text] : cases) {
    CThinAppRDPValues v;
    v.m_strCommandLine = line;
    std::string error;
    // With no terminal given, every line here has to be refused on its text alone, the Remmina
    // lines included.
    EXPECT_FALSE(CThinAppRDPRules::ParseCommandLine(v, nullptr, error)) << line;
    EXPECT_EQ(error, text);
  }
  // Unlike a bare rdesktop, a bare xfreerdp can be read. The missing host is caught afterwards, by
  // OkEnabled, which refuses an empty host even when the link has a name.
  CThinAppRDPValues x;
  x.m_strCommandLine = "xfreerdp";
  std::string error;
  EXPECT_TRUE(CThinAppRDPRules::ParseCommandLine(x, nullptr, error));
  EXPECT_FALSE(CThinAppRDPRules::OkEnabled("Link", x.m_strHost));
}

// The certificate check stays on unless the administrator turns it off;
// network level authentication stays only where it was.
TEST(ThinAppCommandLine, XfreerdpWritesCertIgnoreOnlyWhenTicked) {
  CThinAppRDPValues v;
  v.m_strCommandLine = "xfreerdp /v:h /u:bob /bpp:16";
  std::string error;
  ASSERT_TRUE(CThinAppRDPRules::ParseCommandLine(v, nullptr, error));
  CThinAppRDPBuild build;
  ASSERT_TRUE(CThinAppRDPRules::BuildCommandLine(v, build, error));
  EXPECT_EQ(build.commandLine, "xfreerdp /v:h /u:bob /bpp:16");
  // Only this field changes between the two builds, so the /cert-ignore in front of /v: comes from
  // it alone. The second build replaces the command line of the first.
  v.m_bIgnoreCertificates = 1;
  ASSERT_TRUE(CThinAppRDPRules::BuildCommandLine(v, build, error));
  EXPECT_EQ(build.commandLine, "xfreerdp /cert-ignore /v:h /u:bob /bpp:16");
}

// A value holding a blank is one word; one holding the quote or a control
// character is refused, so no value can add arguments.
TEST(ThinAppCommandLine, ValuesCannotAddArguments) {
  for (const char* client : {"rdesktop", "xfreerdp"}) {
    // The fields are filled directly, without reading a line first, so what is tested is the
    // builder's own quoting. The result is then read back with the parser, as the next edit of the
    // entry would do.
    CThinAppRDPValues v;
    v.m_strClient = client;
    v.m_strHost = "h";
    v.m_strColourDepth = "16";
    v.m_strResolution = "-f";
    v.m_strUser = "John Doe";
    v.m_strDomain = "CORP";
    CThinAppRDPBuild build;
    std::string error;
    ASSERT_TRUE(CThinAppRDPRules::BuildCommandLine(v, build, error));
    CThinAppRDPValues back;
    back.m_strCommandLine = build.commandLine;
    ASSERT_TRUE(CThinAppRDPRules::ParseCommandLine(back, nullptr, error)) << build.commandLine;
    EXPECT_EQ(back.m_strUser, "John Doe") << build.commandLine;
    EXPECT_EQ(back.m_strDomain, "CORP");
    // Had any part of "John Doe" become a word of its own, the parser would have refused the line
    // or kept an extra option. An empty list shows that neither happened.
    EXPECT_TRUE(back.m_astrKeptOptions.empty());
    // The first value closes the single quote and brings its own /p: word, the others hold a
    // newline and a tab. Only the user name changes, so the message must name that field.
    for (const char* bad : {"x' /p:steal '", "a\nb", "tab\there"}) {
      v.m_strUser = bad;
      EXPECT_FALSE(CThinAppRDPRules::BuildCommandLine(v, build, error)) << bad;
      EXPECT_EQ(error, "invalid character in the user name");
    }
  }
  CThinAppVMWareViewValues w;
  w.m_strServerURL = "https://view";
  // On vmware-view lines the double quote is the one that delimits values. Between quotes this
  // domain would end after CORP and leave -b and evil as words of their own, so it is refused.
  w.m_strDomain = "CORP\" -b evil";
  std::string error;
  EXPECT_FALSE(CThinAppVMWareViewRules::BuildCommandLine(w, error));
  EXPECT_EQ(error, "invalid character in the domain");
}

TEST(ThinAppCommandLine, VMwareViewLinesRoundTrip) {
  // The command line carries the password as EncryptString returns it. The round trip compares
  // whole lines, so it relies on the same text giving the same encrypted form each time.
  const std::string password = EncryptString("S3cret pass");
  const std::vector<std::string> lines = {
      "vmware-view -s https://view.corp.example -u alice --rdesktopOptions=\"-g1024x768 -a16\" -q",
      "vmware-view -s view.corp.example -u \"Alice Smith\" -p " + password +
          " -d CORP -n \"Windows Seven\" --rdesktopOptions=\"-f -a32 -N\" -b 10.0.0.1 --fullscreen",
      "vmware-view -s https://v -n Desk --rdesktopOptions=\"-g1152x864 -a24 -r sound:local\" -q --once",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    CThinAppVMWareViewValues v;
    v.m_strCommandLine = line;
    std::string error, warning;
    // The warning is an optional output, and the call further down leaves it out. It must stay
    // empty here, because the password on the second line can be read.
    ASSERT_TRUE(CThinAppVMWareViewRules::ParseCommandLine(v, error, &warning)) << error;
    EXPECT_TRUE(warning.empty());
    // Unlike the RDP builder, which fills a separate build object, this one writes the new line
    // into the values themselves. The check below therefore compares m_strCommandLine with the
    // line it was read from.
    ASSERT_TRUE(CThinAppVMWareViewRules::BuildCommandLine(v, error)) << error;
    EXPECT_EQ(v.m_strCommandLine, line);
  }
  CThinAppVMWareViewValues v;
  v.m_strCommandLine = lines[1];
  std::string error;
  ASSERT_TRUE(CThinAppVMWareViewRules::ParseCommandLine(v, error));
  EXPECT_EQ(v.m_strPassword, "S3cret pass");
  EXPECT_EQ(v.m_strUserName, "Alice Smith");
  // The quoted --rdesktopOptions text is split a second time into its own fields: -f becomes the
  // resolution, and -N, which has no field, is kept among the extra display options.
  EXPECT_EQ(v.m_strResolutionValue, "-f");
  EXPECT_EQ(v.m_astrExtraDisplayOptions, CStringArray{"-N"});
  // Unknown options outside --rdesktopOptions go to a separate list. The value after -b is kept
  // next to it, so both are written back together.
  EXPECT_EQ(v.m_astrExtraOptions, (CStringArray{"-b", "10.0.0.1", "--fullscreen"}));
}

TEST(ThinAppCommandLine, VMwareViewRefusalsAndAnUnreadablePassword) {
  // The program name has to match as a whole, so vmware-viewer is refused. A fault inside
  // --rdesktopOptions has its own message, which tells it from one on the outer line.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"vmware-viewer -s x", "not a vmware-view application"},
      {"vmware-view s", "bad command line argument 's'"},
      {"vmware-view -s", "bad command line argument '-s'"},
      {"vmware-view -s x --rdesktopOptions=\"g800\"", "bad rdesktopoptions command line argument 'g800'"},
  };
  for (const auto& [line, text] : cases) {
    CThinAppVMWareViewValues v;
    v.m_strCommandLine = line;
    std::string error;
    EXPECT_FALSE(CThinAppVMWareViewRules::ParseCommandLine(v, error)) << line;
    EXPECT_EQ(error, text);
  }
  CThinAppVMWareViewValues v;
  v.m_strCommandLine = "vmware-view -s x -p ABC";
  std::string error, warning;
  // A password that cannot be decrypted does not stop the edit: parsing succeeds, the warning
  // tells the user, and the password field is left empty.
  EXPECT_TRUE(CThinAppVMWareViewRules::ParseCommandLine(v, error, &warning));
  EXPECT_EQ(warning, "Unable to decrypt password.");
  EXPECT_TRUE(v.m_strPassword.empty());
  // No fixed buffer: a long password survives.
  v = CThinAppVMWareViewValues();
  v.m_strServerURL = "x";
  // 400 characters pass through encryption, the command line, the tokeniser and decryption, and a
  // cut at any of these steps would show in the last comparison.
  v.m_strPassword = std::string(400, 'p');
  ASSERT_TRUE(CThinAppVMWareViewRules::BuildCommandLine(v, error));
  CThinAppVMWareViewValues back;
  back.m_strCommandLine = v.m_strCommandLine;
  ASSERT_TRUE(CThinAppVMWareViewRules::ParseCommandLine(back, error));
  EXPECT_EQ(back.m_strPassword, v.m_strPassword);
}

// ---- Remmina profile in the mirror ----

TEST_F(ThinAppMirror, RemminaProfileRoundTripsThroughTheMirror) {
  // The keys stand in the order the builder writes them, and empty ones such as exec= are written
  // too. Both are needed for the text comparison further down.
  const std::string profile =
      "[remmina]\nname=Office\ngroup=Work\nserver=ts.corp.example\nusername=bob\ndomain=CORP\nexec=\nexecpath=\n"
      "colordepth=16\nwindow_width=1280\nwindow_height=1024\nviewmode=1\nwindow_maximize=0\nconsole=0\n"
      "keyboard_grab=1\ndisableclipboard=0\ncert_ignore=0\nsharefolder=/media\nproxy=\n";
  // The command names a folder under /home/user, but the profile is looked up in the mirror's
  // /config by its file name only.
  Mirror("/config/rdp1.remmina", profile);
  CThinAppRDPValues v;
  v.m_strCommandLine = "remmina -c /home/user/.local/share/remmina/rdp1.remmina";
  v.m_strConnectionFile = "rdp1.desktop";
  std::string error;
  ASSERT_TRUE(CThinAppRDPRules::ParseCommandLine(v, t.get(), error)) << error;
  EXPECT_EQ(v.m_strLinkName, "Office");
  EXPECT_EQ(v.m_strHost, "ts.corp.example");
  // viewmode=1 with a window size reads as "-g", and the size itself goes to the width and height
  // fields.
  EXPECT_EQ(v.m_strResolution, "-g");
  EXPECT_EQ(v.m_nWidth, 1280);
  EXPECT_EQ(v.m_bKeyboardGrab, 1);
  // The shared folder /media in the profile is what sets this flag.
  EXPECT_EQ(v.m_bUSB, 1);
  CThinAppRDPBuild build;
  ASSERT_TRUE(CThinAppRDPRules::BuildCommandLine(v, build, error)) << error;
  // The item's file rdp1.desktop gives the profile name rdp1.remmina, the same as before, so the
  // command line does not change.
  EXPECT_EQ(build.commandLine, v.m_strCommandLine);
  EXPECT_EQ(build.profileText, profile);
  // BuildCommandLine gets no terminal and only prepares the text; the file in the mirror changes
  // in this step. The old profile was created with the mode the umask allowed, and after the write
  // only its owner can read it.
  ASSERT_TRUE(CThinAppRDPRules::WriteProfile(*t, v, build, error)) << error;
  EXPECT_EQ(Read("/config/rdp1.remmina"), profile);
  EXPECT_EQ(Mode("/config/rdp1.remmina"), 0600u);
}

TEST_F(ThinAppMirror, RemminaProfileIsWrittenWholeBeforeTheOldOneGoes) {
  Mirror("/config/old.remmina", "[remmina]\nserver=a\nwindow_width=20\nwindow_height=50\n");
  CThinAppRDPValues v;
  v.m_strCommandLine = "remmina -c /home/user/.local/share/remmina/old.remmina";
  // The item's file is now rdp2.desktop, so the profile is renamed from old.remmina to
  // rdp2.remmina. The old name is still known from the command line, which v keeps.
  v.m_strConnectionFile = "rdp2.desktop";
  std::string error;
  ASSERT_TRUE(CThinAppRDPRules::ParseCommandLine(v, t.get(), error));
  EXPECT_EQ(v.m_nWidth, 640);  // below 100
  EXPECT_EQ(v.m_nHeight, 480);
  CThinAppRDPBuild build;
  ASSERT_TRUE(CThinAppRDPRules::BuildCommandLine(v, build, error));
  EXPECT_EQ(build.commandLine, "remmina -c /home/user/.local/share/remmina/rdp2.remmina");
  // A write that fails leaves the old profile in place.
  fs::create_directory(t->GetMirrorFilePath("/config/rdp2.remmina"));
  // A folder stands where the new profile should go, so the write must fail and report why.
  EXPECT_FALSE(CThinAppRDPRules::WriteProfile(*t, v, build, error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(Exists("/config/old.remmina"));
  fs::remove(t->GetMirrorFilePath("/config/rdp2.remmina"));
  // The same v and build work once the folder is gone, so a failed write can be repeated without
  // reading or building again.
  ASSERT_TRUE(CThinAppRDPRules::WriteProfile(*t, v, build, error)) << error;
  EXPECT_TRUE(Exists("/config/rdp2.remmina"));
  EXPECT_FALSE(Exists("/config/old.remmina"));
  // The profile's name comes from the item's file, checked.
  for (const char* file : {"../../etc/x.desktop", "a b.desktop", ".desktop"}) {
    v.m_strConnectionFile = file;
    EXPECT_FALSE(CThinAppRDPRules::BuildCommandLine(v, build, error)) << file;
  }
}

TEST_F(ThinAppMirror, RemovingTheOldProfileNeverFollowsALink) {
  // This file stands for anything a link in the mirror might point to; its survival is what the
  // test is about.
  const std::string outside = mirror_test::WorkDirPath() + "/outside.txt";
  std::ofstream(outside) << "keep";
  fs::create_symlink(outside, t->GetMirrorFilePath("/config/link.remmina"));
  CThinAppRDPValues v;
  v.m_strCommandLine = "remmina -c /x/link.remmina";
  v.m_strConnectionFile = "rdp3.desktop";
  std::string error;
  // Reading succeeds although the link's target holds no profile, so the test reaches the removal.
  ASSERT_TRUE(CThinAppRDPRules::ParseCommandLine(v, t.get(), error));
  CThinAppRDPBuild build;
  ASSERT_TRUE(CThinAppRDPRules::BuildCommandLine(v, build, error));
  ASSERT_TRUE(CThinAppRDPRules::WriteProfile(*t, v, build, error));
  // Exists does not follow links, so false means the link itself was removed. The next check shows
  // that its target was left alone.
  EXPECT_FALSE(Exists("/config/link.remmina"));
  EXPECT_TRUE(fs::exists(outside));
}

// ---- ICA connection files in the mirror ----

TEST_F(ThinAppMirror, IcaFileReadsAndWritesInTheMirror) {
  // The text has "\r\n" line ends, an empty value and lines the editor has no field for. Written
  // back, it has "\n" ends, the empty one is gone and the unknown lines are still there.
  const std::string file =
      "[WFClient]\r\nVersion=2\r\nHttpBrowserAddress=srv:80\r\nEmpty=\r\nProxyType=Auto\r\n\r\n"
      "[ApplicationServers]\r\nDesk=\r\n\r\n[Desk]\r\nBrowserProtocol=HTTPonTCP\r\nAddress=Desk\r\n"
      "UserName=bob\r\nClearpassword=pw\r\nInitialProgram=#Desk\r\nTWIMode=Off\r\nDesiredHRes=1920\r\n"
      "DesiredVRes=1080\r\nDesiredColor=4\r\nCOMAllowed=On\r\nEncryptionLevelSession=EncRC5-128\r\n\r\n"
      "[EncRC5-128]\r\nDriverNameWin16=pdc128w.dll\r\nDriverNameWin32=pdc128n.dll\r\n";
  Mirror("/config/desk.ica", file);
  CThinAppICAValues v;
  v.m_strTitle = "Desk";
  v.m_strCommandLine = "wfica /config/desk.ica";
  v.m_strFileName = "desk.desktop";
  std::string error;
  ASSERT_TRUE(CThinAppICARules::ReadIcaFile(v, *t, error)) << error;
  // The file gives the application as "#Desk" and the address as "Desk". As the two match, the
  // connection is a published application, type 0, and the "#" is taken off.
  CThinAppICARules::SetTypeFromApplication(v);
  EXPECT_EQ(v.m_nType, 0);
  EXPECT_EQ(v.m_strApplication, "Desk");
  EXPECT_EQ(v.m_strResolutionValue, "1920x1080");
  EXPECT_EQ(v.m_nWidth, 1920);
  EXPECT_EQ(v.m_bSerial, 1);
  // Lines without a field are kept with their section in front. @APP@ stands in for the
  // application's own section, here [Desk], so the line does not depend on that section's name.
  EXPECT_EQ(v.m_astrExtraLines,
            (CStringArray{"WFClient/Version=2", "WFClient/ProxyType=Auto", "@APP@/BrowserProtocol=HTTPonTCP"}));
  // With this choice the size comes from the width and height fields, which still hold the 1920
  // and 1080 read from the file.
  v.m_strResolutionValue = "CUSTOM_RESOLUTION";
  // The driver lines are not among the kept lines above, so the last section of the written file
  // rests on these two fields.
  v.m_strDriver16 = "pdc128w.dll";
  v.m_strDriver32 = "pdc128n.dll";
  // For a new entry this layout would give a different client path. This entry already has a
  // command, so its plain wfica must stay.
  v.m_bNewMenu = 1;
  ASSERT_TRUE(CThinAppICARules::WriteIcaFile(v, *t, error)) << error;
  // The entry's own client stays, whatever the layout's is.
  EXPECT_EQ(v.m_strCommandLine, "wfica /config/desk.ica");
  // Within a section the kept lines come first, so HttpBrowserAddress now follows ProxyType
  // although the file read had it earlier.
  EXPECT_EQ(Read("/config/desk.ica"),
            "[WFClient]\nVersion=2\nProxyType=Auto\nHttpBrowserAddress=srv:80\n\n[ApplicationServers]\nDesk=\n\n"
            "[Desk]\nBrowserProtocol=HTTPonTCP\nAddress=Desk\nUserName=bob\nClearpassword=pw\nInitialProgram=#Desk\n"
            "TWIMode=Off\nDesiredHRes=1920\nDesiredVRes=1080\nDesiredColor=4\nCOMAllowed=On\n"
            "EncryptionLevelSession=EncRC5-128\n\n[EncRC5-128]\nDriverNameWin16=pdc128w.dll\n"
            "DriverNameWin32=pdc128n.dll\n");
  // It holds a clear password: private to the user.
  EXPECT_EQ(Mode("/config/desk.ica"), 0600u);
}

TEST_F(ThinAppMirror, IcaFileOfThePublishedDesktopExample) {
  CThinAppICAValues v;
  v.m_strTitle = "My Desk";
  v.m_strCommandLine = "wfica {0}";
  std::string error;
  // "{0}" names no connection file, and reading still succeeds, leaving the fields to be filled by
  // hand as for a new connection.
  ASSERT_TRUE(CThinAppICARules::ReadIcaFile(v, *t, error)) << error;
  v.m_nType = 0;
  // For type 0 the application name alone gives the section, the address and, with a "#" in front,
  // the initial program. No host is set.
  v.m_strApplication = "Desk";
  v.m_strHttpBrowser1 = "srv:80";
  v.m_strResolutionValue = "FULL_SCREEN";
  v.m_strColourValue = "2";
  ASSERT_TRUE(CThinAppICARules::WriteIcaFile(v, *t, error)) << error;
  // Without a desktop file name the title names the file, its blank replaced by an underscore: "My
  // Desk" gives My_Desk.ica. The placeholder in the command is replaced by that path.
  EXPECT_EQ(v.m_strCommandLine, "wfica /config/My_Desk.ica");
  EXPECT_EQ(Read("/config/My_Desk.ica"),
            Joined({"[WFClient]", "HttpBrowserAddress=srv:80", "", "[ApplicationServers]", "Desk=", "", "[Desk]",
                    "Address=Desk", "InitialProgram=#Desk", "TWIMode=Off", "ScreenPercent=0", "DesiredColor=2"}));
}

TEST_F(ThinAppMirror, IcaResolutionsAndScreenPercent) {
  // The keys are added to the end of the application's section, and the other members are what
  // must be read from them. A percent of 90 is the default that stays when the file has no
  // ScreenPercent.
  struct Case {
    const char* keys;
    const char* resolution;
    int seamless;
    int percent;
  };
  const std::vector<Case> cases = {
      {"TWIMode=On\r\n", "FULL_SCREEN", 1, 90},
      {"ScreenPercent=0\r\n", "FULL_SCREEN", 0, 0},
      {"ScreenPercent=75\r\n", "SCREEN_PERCENT", 0, 75},
      {"DesiredHRes=1024\r\nDesiredVRes=768\r\n", "1024x768", 0, 90},
  };
  for (const Case& c : cases) {
    CThinAppICAValues v;
    CThinAppICARules::ReadIcaText(v, std::string("[ApplicationServers]\r\nA=\r\n[A]\r\nAddress=h\r\n") + c.keys);
    EXPECT_EQ(v.m_strResolutionValue, c.resolution) << c.keys;
    EXPECT_EQ(v.m_bSeamless, c.seamless);
    EXPECT_EQ(v.m_nScreenPercent, c.percent);
  }
  CThinAppICAValues v;
  v.m_strTitle = "T";
  v.m_nType = 2;
  v.m_strHost = "h";
  v.m_strResolutionValue = "SCREEN_PERCENT";
  // 5 is below the lowest percentage allowed, so 20 is written. The builder also corrects the
  // field itself, so the caller's values change with the call.
  v.m_nScreenPercent = 5;
  const auto lines = CThinAppICARules::BuildIcaLines(v);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ScreenPercent=20"), lines.end());
  EXPECT_EQ(v.m_nScreenPercent, 20);
  // Seamless mode takes precedence: the resolution is still SCREEN_PERCENT, but TWIMode=On is
  // written and the percentage line is left out.
  v.m_bSeamless = 1;
  const auto seamless = CThinAppICARules::BuildIcaLines(v);
  EXPECT_NE(std::find(seamless.begin(), seamless.end(), "TWIMode=On"), seamless.end());
  EXPECT_EQ(std::find(seamless.begin(), seamless.end(), "ScreenPercent=20"), seamless.end());
}

TEST_F(ThinAppMirror, IcaTypesFromTheApplicationName) {
  struct Case {
    const char* application;
    const char* host;
    int type;
    const char* afterApplication;
    const char* afterHost;
  };
  // "#App" counts as type 0 only when the host has the same name; then the "#" is dropped and the
  // host cleared. With another host, or a name without "#", it is type 1 and both stay as they
  // are. No application at all gives type 2.
  const std::vector<Case> cases = {{"#App", "App", 0, "App", ""},
                                   {"#App", "10.0.0.1", 1, "#App", "10.0.0.1"},
                                   {"", "h", 2, "", "h"},
                                   {"notepad", "h", 1, "notepad", "h"}};
  for (const Case& c : cases) {
    CThinAppICAValues v;
    v.m_strApplication = c.application;
    v.m_strHost = c.host;
    CThinAppICARules::SetTypeFromApplication(v);
    EXPECT_EQ(v.m_nType, c.type);
    EXPECT_EQ(v.m_strApplication, c.afterApplication);
    EXPECT_EQ(v.m_strHost, c.afterHost);
  }
}

// The new file is written whole first; the old one goes only when its
// name differs, and only once the new one is there.
TEST_F(ThinAppMirror, IcaOldFileGoesOnlyAfterTheNewOneIsWritten) {
  Mirror("/config/old.ica", "[ApplicationServers]\nA=\n[A]\nAddress=h\n");
  CThinAppICAValues v;
  v.m_strTitle = "Conn";
  v.m_strCommandLine = "wfica /config/old.ica";
  // This file is not noted as a terminal copy, so the new name follows the desktop file and
  // old.ica becomes confile3.ica. The next test notes its files, and there the path is kept.
  v.m_strFileName = "confile3.desktop";
  std::string error;
  ASSERT_TRUE(CThinAppICARules::ReadIcaFile(v, *t, error));
  v.m_nType = 2;
  fs::create_directory(t->GetMirrorFilePath("/config/confile3.ica"));
  // The folder at the new path makes the write fail. The old file and the command line must both
  // be unchanged, so the entry still points to a file that exists.
  EXPECT_FALSE(CThinAppICARules::WriteIcaFile(v, *t, error));
  // rfind with position 0 tests for a prefix; the local path that follows differs from run to run.
  EXPECT_EQ(error.rfind("Unable to create file '", 0), 0u) << error;
  EXPECT_TRUE(Exists("/config/old.ica"));
  EXPECT_EQ(v.m_strCommandLine, "wfica /config/old.ica");
  fs::remove(t->GetMirrorFilePath("/config/confile3.ica"));
  ASSERT_TRUE(CThinAppICARules::WriteIcaFile(v, *t, error)) << error;
  EXPECT_EQ(v.m_strCommandLine, "wfica /config/confile3.ica");
  EXPECT_FALSE(Exists("/config/old.ica"));
  EXPECT_TRUE(Exists("/config/confile3.ica"));
  // Same name: rewritten in place, still there.
  ASSERT_TRUE(CThinAppICARules::WriteIcaFile(v, *t, error)) << error;
  EXPECT_TRUE(Exists("/config/confile3.ica"));
}

// A connection file the terminal holds keeps its path and the command line
// that names it, whatever the desktop file, the title or the layout say;
// only renaming a connection whose file is named after its title renames
// the file (same client), and the terminal's old file is noted for removal.
TEST_F(ThinAppMirror, IcaEditOfATerminalFileKeepsItsNameAndCommand) {
  struct Case {
    const char* command;
    const char* file;
    const char* titleBefore;
    const char* titleAfter;
    const char* path;     // the file written
    const char* written;  // the command line after OK
  };
  // File names are compared with the title by case: office.ica is not named after "Office", so
  // changing the title to "Desk" leaves it alone. Desk.ica is named after "Desk", so the title
  // "Room" moves it to Room.ica.
  const Case cases[] = {
      {"wfica /config/office.ica", "", "Office", "Office", "/config/office.ica", "wfica /config/office.ica"},
      {"wfica /config/office.ica", "", "Office", "Desk", "/config/office.ica", "wfica /config/office.ica"},
      {"wfica /config/office.ica", "confile3.desktop", "Office", "Office", "/config/office.ica",
       "wfica /config/office.ica"},
      {"/usr/bin/wfica /config/Desk.ica", "", "Desk", "Desk", "/config/Desk.ica", "/usr/bin/wfica /config/Desk.ica"},
      {"/usr/bin/wfica /config/Desk.ica", "", "Desk", "Room", "/config/Room.ica", "/usr/bin/wfica /config/Room.ica"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " as " + c.titleAfter);
    t = mirror_test::MakeMirrorTerminal();
    // '\0' stands for no quote character, and the second word of the command is the connection
    // file's path.
    const std::string read = SplitAppCommandLine(c.command, '\0')[1];
    Mirror(read, "[ApplicationServers]\nA=\n[A]\nAddress=h\n");
    // This note marks the file as one held by the terminal, which is what makes its path stay.
    t->m_terminalCopies.NoteCopy(read, t->GetMirrorFilePath(read));
    CThinAppICAValues v;
    v.m_strTitle = c.titleBefore;
    v.m_strCommandLine = c.command;
    v.m_strFileName = c.file;
    v.m_bNewMenu = 1;
    std::string error;
    ASSERT_TRUE(CThinAppICARules::ReadIcaFile(v, *t, error)) << error;
    // The title changes between reading and writing, as it does in an edit. Setting it before the
    // read would hide that the file was named after the old title.
    v.m_strTitle = c.titleAfter;
    v.m_strHost = "h2";
    v.m_nType = 2;
    ASSERT_TRUE(CThinAppICARules::WriteIcaFile(v, *t, error)) << error;
    EXPECT_EQ(v.m_strCommandLine, c.written);
    EXPECT_NE(Read(c.path).find("Address=h2"), std::string::npos);
    const bool renamed = read != c.path;
    EXPECT_EQ(Exists(read), !renamed);
    // The old path is listed only after a rename. A file rewritten in place must not be noted, or
    // it would be marked for removal.
    EXPECT_EQ(t->m_terminalCopies.Replaced(), renamed ? std::vector<std::string>{read} : std::vector<std::string>{});
  }
}

// A connection whose file was not read from the terminal (none there yet)
// keeps the client its entry starts; a new entry gets the layout's client.
TEST_F(ThinAppMirror, IcaEditOfAnUnreadFileKeepsTheEntrysClient) {
  struct Case {
    const char* command;
    int newMenu;
    const char* written;
  };
  // An entry with a command keeps its client and even a trailing -quiet, whichever layout is set.
  // Only when the command is empty does the layout decide between the full path and plain wfica.
  const Case cases[] = {
      {"wfica /config/desk.ica", 1, "wfica /config/desk.ica"},
      {"/usr/bin/wfica /config/desk.ica -quiet", 0, "/usr/bin/wfica /config/desk.ica -quiet"},
      {"", 1, "/opt/Citrix/ICAClient/wfica /config/desk.ica"},
      {"", 0, "wfica /config/desk.ica"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.command + "'");
    t = mirror_test::MakeMirrorTerminal();
    // ReadIcaFile is left out on purpose, so the command line is all the writer knows about the
    // entry.
    CThinAppICAValues v;
    v.m_strTitle = "desk";
    v.m_strCommandLine = c.command;
    v.m_bNewMenu = c.newMenu;
    v.m_strHost = "h2";
    v.m_nType = 2;
    std::string error;
    ASSERT_TRUE(CThinAppICARules::WriteIcaFile(v, *t, error)) << error;
    EXPECT_EQ(v.m_strCommandLine, c.written);
    EXPECT_NE(Read("/config/desk.ica").find("Address=h2"), std::string::npos);
  }
}

TEST_F(ThinAppMirror, IcaRefusesWhatCannotBeAMirrorFileOrAValue) {
  CThinAppICAValues v;
  v.m_strCommandLine = "rdesktop h";
  std::string error;
  EXPECT_FALSE(CThinAppICARules::ReadIcaFile(v, *t, error));
  EXPECT_EQ(error, "not a wfica application");
  // Neither ".." nor a name with a backslash can be a file in the mirror, so both are refused
  // before anything is read.
  for (const char* line : {"wfica ..", "wfica /config/a\\b.ica"}) {
    v.m_strCommandLine = line;
    EXPECT_FALSE(CThinAppICARules::ReadIcaFile(v, *t, error)) << line;
  }
  v = CThinAppICAValues();
  v.m_strTitle = "T";
  v.m_nType = 2;
  // Written as it is, the newline would end the Address line and begin a section named [Evil]. The
  // value is refused, and the message names its field.
  v.m_strHost = "h\n[Evil]";
  EXPECT_FALSE(CThinAppICARules::WriteIcaFile(v, *t, error));
  EXPECT_EQ(error, "invalid character in the host");
}

}  // namespace HARBIX_TEST_FILE
