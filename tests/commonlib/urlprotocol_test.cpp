#include "commonlib/urlprotocol.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "../support/registryfolder.h"
#include "commonlib/configfactory.h"
#include "commonlib/desktopurlhandler.h"
#include "commonlib/registry.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;

// A private registry store, home and desktop folders; xdg-mime on its
// generic (no desktop session) path.
class UrlProtocolTest : public RegistryFolderTest {
 protected:
  UrlProtocolTest() : RegistryFolderTest("urlprotocol") {}
  void SetUp() override {
    RegistryFolderTest::SetUp();
    Env().SetEnv("HOME", Env().MakeFolder("home"));
    Env().SetEnv("XDG_DATA_HOME", Env().MakeFolder("data"));
    Env().SetEnv("XDG_CONFIG_HOME", Env().MakeFolder("config"));
    Env().SetEnv("XDG_DATA_DIRS", Env().MakeFolder("system-data"));
    Env().SetEnv("XDG_CONFIG_DIRS", Env().MakeFolder("system-config"));
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
                             "GNOME_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP", "DISPLAY", "WAYLAND_DISPLAY"})
      Env().UnsetEnv(name);
    program_ = At("bin/Harbix");
  }

  // "xdg-mime query default x-scheme-handler/<scheme>", as a user would ask.
  static std::string XdgDefault(const std::string& scheme) {
    std::string out;
    const std::string command = "xdg-mime query default x-scheme-handler/" + scheme;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "<no pipe>";
    char block[256];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) out.append(block, got);
    ::pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

  // Every file below the private home, data and config folders.
  std::vector<std::string> FilesLeft() const {
    std::vector<std::string> files;
    for (const char* folder : {"home", "data", "config"}) {
      for (const auto& entry : fs::recursive_directory_iterator(At(folder)))
        if (!entry.is_directory()) files.push_back(entry.path().string());
    }
    return files;
  }

  std::string program_;
};

TEST_F(UrlProtocolTest, RegisterWritesTheRegistryAndTheDesktopHandlerAndUnregisterLeavesNothing) {
  std::string error;
  CConfigFactory factory("UrlTest", "TREVALO");
  ASSERT_TRUE(factory.RegisterURLProtocol(FALSE, TRUE, "harbixtest", program_.c_str(), "/mode \"a b\"", error))
      << error;

  CRegistry key(HKEY_CURRENT_USER, "Software\\Classes\\harbixtest");
  ASSERT_TRUE(key.Open(FALSE));
  std::string text;
  ASSERT_TRUE(key.QueryValue("", text));
  EXPECT_EQ(text, "URL:harbixtest Protocol");
  ASSERT_TRUE(key.QueryValue("URL Protocol", text));
  EXPECT_EQ(text, "");
  key.Close();
  CRegistry icon(HKEY_CURRENT_USER, "Software\\Classes\\harbixtest\\DefaultIcon");
  ASSERT_TRUE(icon.Open(FALSE));
  ASSERT_TRUE(icon.QueryValue("", text));
  EXPECT_EQ(text, program_ + ",0");
  icon.Close();
  CRegistry command(HKEY_CURRENT_USER, "Software\\Classes\\harbixtest\\shell\\open\\command");
  ASSERT_TRUE(command.Open(FALSE));
  ASSERT_TRUE(command.QueryValue("", text));
  EXPECT_EQ(text, "\"" + program_ + "\" /mode \"a b\" \"-@:%1\"");
  command.Close();

  CURLProtocolRegistering registering;
  EXPECT_TRUE(registering.IsRegistered(FALSE, "harbixtest", "/elsewhere/Harbix", "open"));
  EXPECT_FALSE(registering.IsRegistered(FALSE, "harbixtest", "/bin/Other", "open"));
  EXPECT_FALSE(registering.IsRegistered(FALSE, "nosuchproto", program_.c_str(), "open"));
  BOOL allUsers = TRUE;
  EXPECT_TRUE(registering.IsRegisteredAnyUser(allUsers, "harbixtest", program_.c_str()));
  EXPECT_FALSE(allUsers);

  // The desktop knows the handler too.
  const std::string desktopFile = "Harbix-harbixtest-handler.desktop";
  EXPECT_EQ(XdgDefault("harbixtest"), desktopFile);
  const std::string entry = Read(At("data/applications/" + desktopFile));
  EXPECT_NE(entry.find("Exec=\"" + program_ + "\" \"/mode\" \"a b\" -@:%u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/harbixtest;\n"), std::string::npos) << entry;

  ASSERT_TRUE(factory.RegisterURLProtocol(FALSE, FALSE, "harbixtest", program_.c_str(), "", error)) << error;
  CRegistry classes(HKEY_CURRENT_USER, "Software\\Classes");
  ASSERT_TRUE(classes.Open(FALSE));
  EXPECT_FALSE(classes.FindSubKey("harbixtest", nullptr));
  EXPECT_EQ(XdgDefault("harbixtest"), "");
  EXPECT_EQ(FilesLeft(), std::vector<std::string>{});
  URLProtocolEntry backup;
  ASSERT_TRUE(factory.ReadProtocolBackup("harbixtest", backup));
  EXPECT_EQ(backup.GetText(), "'':'':'':''");
}

TEST_F(UrlProtocolTest, TheHandlerBeforeTheFirstRegistrationComesBack) {
  std::string error;
  CURLProtocolRegistering registering;
  ASSERT_TRUE(
      registering.SetProtocolEntry(FALSE, "harbixprev", "Previous", "", "prev.ico,1", "prev.exe \"%1\"", error));
  // The desktop's previous default for the scheme.
  Env().MakeFolder("data/applications");
  Write("data/applications/previous-handler.desktop",
        "[Desktop Entry]\nType=Application\nName=Previous\nExec=true %u\nMimeType=x-scheme-handler/harbixprev;\n");
  ASSERT_EQ(std::system("xdg-mime default previous-handler.desktop x-scheme-handler/harbixprev"), 0);
  ASSERT_EQ(XdgDefault("harbixprev"), "previous-handler.desktop");

  CConfigFactory factory("UrlPrev", "TREVALO");
  ASSERT_TRUE(factory.RegisterURLProtocol(FALSE, TRUE, "harbixprev", program_.c_str(), "", error)) << error;
  URLProtocolEntry backup;
  ASSERT_TRUE(factory.ReadProtocolBackup("harbixprev", backup));
  EXPECT_EQ(backup.GetText(), "'Previous':'':'prev.ico,1':'prev.exe \"%1\"'");
  EXPECT_EQ(XdgDefault("harbixprev"), "Harbix-harbixprev-handler.desktop");

  // A second registration keeps the first backup.
  ASSERT_TRUE(factory.RegisterURLProtocol(FALSE, TRUE, "harbixprev", program_.c_str(), "", error)) << error;
  ASSERT_TRUE(factory.ReadProtocolBackup("harbixprev", backup));
  EXPECT_EQ(backup.ShellOpenCommand, "prev.exe \"%1\"");

  ASSERT_TRUE(factory.RegisterURLProtocol(FALSE, FALSE, "harbixprev", program_.c_str(), "", error)) << error;
  URLProtocolEntry now;
  ASSERT_TRUE(registering.GetProtocolEntry(FALSE, "harbixprev", now, error));
  EXPECT_EQ(now.GetText(), "'Previous':'':'prev.ico,1':'prev.exe \"%1\"'");
  EXPECT_EQ(XdgDefault("harbixprev"), "previous-handler.desktop");
  EXPECT_FALSE(fs::exists(At("data/applications/Harbix-harbixprev-handler.desktop")));
  ASSERT_TRUE(factory.ReadProtocolBackup("harbixprev", backup));
  EXPECT_EQ(backup.ShellOpenCommand, "");
}

TEST_F(UrlProtocolTest, EntryOfAMissingProtocolAndBadSchemes) {
  std::string error;
  CURLProtocolRegistering registering;
  URLProtocolEntry entry;
  entry.URLProtocolName = "kept";
  EXPECT_TRUE(registering.GetProtocolEntry(FALSE, "nothere", entry, error));
  EXPECT_EQ(entry.URLProtocolName, "kept");
  EXPECT_EQ(error.rfind("Unable to open registry for protocol 'nothere' (", 0), 0u) << error;

  URLProtocolEntry replaced;
  EXPECT_FALSE(registering.Register(FALSE, "bad scheme", program_.c_str(), "", replaced, error));
  EXPECT_EQ(error, "'bad scheme' is no valid URL scheme");
  EXPECT_FALSE(IsValidUrlScheme("1abc"));
  EXPECT_TRUE(IsValidUrlScheme("web+harbix.v2-x"));
  EXPECT_EQ(DesktopUrlHandlerExec("/opt/a b/prog", "x$y 50% \"q\\\"\""),
            "\"/opt/a b/prog\" \"x\\\\$y\" \"50%%\" \"q\\\\\"\" -@:%u");
}

TEST_F(UrlProtocolTest, AllUsersWritesTheMachineStoreOnly) {
  std::string error;
  CURLProtocolRegistering registering;
  URLProtocolEntry replaced;
  ASSERT_TRUE(registering.Register(TRUE, "harbixall", program_.c_str(), "", replaced, error)) << error;
  BOOL allUsers = FALSE;
  EXPECT_TRUE(registering.IsRegisteredAnyUser(allUsers, "harbixall", program_.c_str()));
  EXPECT_TRUE(allUsers);
  EXPECT_EQ(XdgDefault("harbixall"), "");
  replaced.Clear();
  ASSERT_TRUE(registering.Unregister(TRUE, "harbixall", program_.c_str(), replaced, error)) << error;
  EXPECT_FALSE(registering.IsRegistered(TRUE, "harbixall", program_.c_str()));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
