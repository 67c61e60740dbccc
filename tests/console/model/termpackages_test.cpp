// Package records of a Linux terminal: the information block, the lookup by
// name, and the header of real TPK files written to the test's folder.
#include "console/model/termpackages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "commonlib/base/md5.h"
#include "model_test_util.h"

namespace HARBIX_TEST_FILE {

namespace {

using Bytes = std::vector<unsigned char>;

// A 92-byte header: "TPK", the version byte, the word at offset 4, then the
// text fields written at their offsets.
struct HeaderField {
  // Offset plus text length has to stay within the 92 bytes, since MakeHeader indexes the vector
  // without a bounds check.
  size_t offset;
  std::string text;
};
// Bytes that no field covers stay zero, and those zeros end a text shorter than its slot:
// "vncserv" at 12 takes bytes 12 to 18 and byte 19 is its zero. Fields are written in list order,
// so a later one overwrites an earlier one where they overlap.
Bytes MakeHeader(unsigned char versionByte, unsigned word, const std::vector<HeaderField>& fields) {
  Bytes header(92, 0);
  header[0] = 'T';
  header[1] = 'P';
  header[2] = 'K';
  header[3] = versionByte;
  // The low byte goes first whatever the machine's own byte order: 0x80000001 becomes 01 00 00 80
  // at offsets 4 to 7.
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<unsigned char>(word >> (8 * i));
  for (const HeaderField& field : fields)
    for (size_t i = 0; i < field.text.size(); ++i) header[field.offset + i] = static_cast<unsigned char>(field.text[i]);
  return header;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before the
// path goes back to a caller that reads the file at once. Opening truncates, which lets a test
// reuse one name.
std::string WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The digest is taken from the bytes in memory, so it does not depend on how ReadTPKHeader reads
// the file.
std::string Md5Of(const Bytes& bytes) { return GetMD5Hex(bytes.data(), static_cast<int>(bytes.size())); }

class TermPackagesHeader : public ::testing::Test {
 protected:
  model_test::TempEnvironment env_;
  // Joins the name to the folder and creates nothing, so a path that was not passed to WriteFile
  // names a missing file.
  std::string Path(const char* name) const { return env_.Temp() + "/" + name; }
};

TEST_F(TermPackagesHeader, ArchiveVersionThreeReadsItsFieldsAndTheWholeFileDigest) {
  // 0xC5 is binary 11 000101: the test expects the top two bits as archive version 3 and the low
  // six as package version 5. In this layout the name is at 12, the author at 44 and the
  // description at 60.
  Bytes file = MakeHeader(0xC5, 0, {{12, "vncserv"}, {44, "Trevalo"}, {60, "VNC server for the desktop"}});
  // The file grows to 70092 bytes. The digest must cover this tail too, although none of the text
  // fields lies in it.
  for (int i = 0; i < 70000; ++i) file.push_back(static_cast<unsigned char>(i * 7));  // more than one block
  const std::string path = WriteFile(Path("vncserv.tpk"), file);

  std::string error, name, author, description, md5;
  // 99 differs from both expected numbers, so an output left unwritten would show.
  unsigned version = 99, archive = 99;
  ASSERT_EQ(1, ReadTPKHeader(&error, path, name, author, description, version, archive, md5)) << error;
  EXPECT_EQ("vncserv", name);
  EXPECT_EQ("Trevalo", author);
  EXPECT_EQ("VNC server for the desktop", description);
  EXPECT_EQ(5u, version);
  EXPECT_EQ(3u, archive);
  EXPECT_EQ(Md5Of(file), md5);
}

TEST_F(TermPackagesHeader, ArchiveVersionTwoTakesFullWidthFieldsWithoutZeroByte) {
  // The name fills its 8 bytes and runs straight into the next bytes, which
  // must not be read as part of it; the description fills its 32 bytes up to
  // the end of the header.
  const std::string description(32, 'd');
  // 0x80 | 12 is 0x8C: top bits 10 for archive version 2, low six bits 12 for the package version.
  // The name is at 8 here, with "XXXX" directly behind it at 16; a read that runs on to the next
  // zero byte would give "firefox9XXXX".
  Bytes file = MakeHeader(0x80 | 12, 0, {{8, "firefox9"}, {16, "XXXX"}, {32, "Author"}, {48, description}});
  const std::string path = WriteFile(Path("firefox9.tpk.lrp6001"), file);

  std::string error, name, author, text, md5;
  unsigned version = 0, archive = 0;
  ASSERT_EQ(1, ReadTPKHeader(&error, path, name, author, text, version, archive, md5)) << error;
  EXPECT_EQ("firefox9", name);
  EXPECT_EQ("Author", author);
  EXPECT_EQ(description, text);
  EXPECT_EQ(12u, version);
  EXPECT_EQ(2u, archive);
  EXPECT_EQ(Md5Of(file), md5);
}

TEST_F(TermPackagesHeader, ExtraWordsAfterTheHeaderAreSkippedWhenPresent) {
  // 0x41 is archive version 1 and package version 1. The word 0x80000000 has its top bit set,
  // which announces extra words behind the 92 bytes; the name is at 8, as in archive version 2.
  Bytes file = MakeHeader(0x41, 0x80000000u, {{8, "pkgone"}});
  // Two words of two bytes each, low byte first: 1 and 2. With both complete the read succeeds,
  // while the refused case with three bytes stops inside the second.
  file.insert(file.end(), {1, 0, 2, 0});
  const std::string path = WriteFile(Path("pkgone.tpk"), file);
  std::string error, name, author, text, md5;
  unsigned version = 0, archive = 0;
  ASSERT_EQ(1, ReadTPKHeader(&error, path, name, author, text, version, archive, md5)) << error;
  EXPECT_EQ("pkgone", name);
  EXPECT_EQ(1u, archive);
  EXPECT_EQ(1u, version);
}

TEST_F(TermPackagesHeader, RefusedFilesGiveTheirErrorTextAndLeaveTheOutputsAlone) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* error;
  };
  // Each bad file starts from a header that is otherwise well formed, so a single defect decides
  // the result. Here the signature and version byte are right and just the last of the 92 bytes is
  // gone.
  Bytes shortFile = MakeHeader(0xC5, 0, {});
  shortFile.pop_back();
  Bytes tpx = MakeHeader(0xC5, 0, {});
  tpx[2] = 'X';
  Bytes extraCut = MakeHeader(0xC5, 0x80000000u, {});
  extraCut.insert(extraCut.end(), {1, 0, 2});  // the second word is cut
  // 0x3F has its top bits at 00, so the archive version is 0 even with a correct "TPK" signature,
  // and it gets the same text as a wrong signature. An empty file counts as a short header, not as
  // a file that cannot be opened.
  const std::vector<Case> cases = {
      {"91 bytes", shortFile, "Bad header size"},
      {"empty file", {}, "Bad header size"},
      {"TPX", tpx, "Unrecognised archive header"},
      {"archive version 0", MakeHeader(0x3F, 0, {}), "Unrecognised archive header"},
      {"extra words missing", MakeHeader(0xC5, 0x80000001u, {}), "Unable to read header"},
      {"second extra word cut", extraCut, "Unable to read header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same name is rewritten in each pass. Because WriteFile truncates, the empty case really
    // is empty and keeps nothing of the 91 bytes before it.
    const std::string path = WriteFile(Path("bad.tpk"), c.bytes);
    // These start values are none that a header here would give, so a partial write before the
    // refusal would be seen below.
    std::string error, name = "n", author = "a", text = "t", md5 = "m";
    unsigned version = 7, archive = 7;
    EXPECT_EQ(0, ReadTPKHeader(&error, path, name, author, text, version, archive, md5));
    EXPECT_EQ(c.error, error);
    EXPECT_EQ("n", name);
    EXPECT_EQ("m", md5);
    EXPECT_EQ(7u, version);
    EXPECT_EQ(7u, archive);
  }
}

TEST_F(TermPackagesHeader, MissingFileNamesThePathAndTheSystemError) {
  const std::string path = Path("absent.tpk");
  std::string error, name, author, text, md5;
  unsigned version = 0, archive = 0;
  EXPECT_EQ(0, ReadTPKHeader(&error, path, name, author, text, version, archive, md5));
  // rfind with position 0 can match at the start only, so a result of 0 means that the text begins
  // with this prefix.
  EXPECT_EQ(0u, error.rfind("Unable to open TPK file '" + path + "' (", 0)) << error;
  // 2 is ENOENT on Linux. What follows the slash is left unchecked.
  EXPECT_NE(std::string::npos, error.find("(2/")) << error;
  // The error pointer may be null; the call still reports the failure through its return value.
  EXPECT_EQ(0, ReadTPKHeader(nullptr, path, name, author, text, version, archive, md5));
}

TEST_F(TermPackagesHeader, RecordLoadedFromAFileTakesTheHeaderAndThePath) {
  Bytes file = MakeHeader(0xC3, 0, {{12, "citrix"}, {44, "Vendor"}, {60, "ICA client"}});
  const std::string path = WriteFile(Path("citrix.tpk"), file);
  // The record starts with another name, with flags set and with m_tpkv filled, so the checks
  // below tell a value that was reset from one that was empty all along.
  CTermPackage package("old", 1, 1);
  package.m_tpkv = "2";
  std::string error;
  ASSERT_EQ(1, package.LoadFromTPKFile(path, &error)) << error;
  EXPECT_EQ("citrix", package.m_packageName);
  EXPECT_EQ("citrix", package.m_pkg);
  // The archive version 3 from the byte 0xC3 is not carried over into m_tpkv; the load empties the
  // field.
  EXPECT_EQ("", package.m_tpkv);
  EXPECT_EQ("", package.m_encrypted);
  EXPECT_EQ(3u, package.m_version);
  EXPECT_EQ("Vendor", package.m_author);
  EXPECT_EQ("ICA client", package.m_infos);
  EXPECT_EQ(Md5Of(file), package.m_md5sum);
  EXPECT_EQ(path, package.m_fileName);
  // With flags of 0 or 1 the sum is zero only if each of the five is zero, so loading from a file
  // also clears the flags given to the constructor.
  EXPECT_EQ(0,
            package.m_preloaded + package.m_loaded + package.m_started + package.m_inDatabase + package.m_infosLoaded);

  // A failed load must not wipe the record: the name from the earlier load is still there.
  EXPECT_EQ(0, package.LoadFromTPKFile(Path("absent.tpk"), &error));
  EXPECT_EQ("citrix", package.m_packageName);
}

TEST(TermPackagesInfo, BlockFillsTheKnownKeysOnly) {
  // The first entry is the file name and has no key; the entries after it are KEY=value lines.
  // "X=1" has an unknown key and is passed over without making the block fail.
  CTermPackage package(CStringArray{"vncserv.tpk", "PKG=vncserv", "VERSION=12", "X=1"});
  EXPECT_EQ("vncserv.tpk", package.m_fileName);
  EXPECT_EQ("vncserv", package.m_packageName);
  EXPECT_EQ("vncserv", package.m_pkg);
  EXPECT_EQ(12u, package.m_version);
  EXPECT_EQ(1, package.m_infosLoaded);
  EXPECT_EQ("", package.m_tpkv);
  EXPECT_EQ("", package.m_author);
  EXPECT_EQ("", package.m_infos);
}

TEST(TermPackagesInfo, ValuesAreUnquotedAndCutAtASecondEqualSign) {
  struct Case {
    const char* line;
    // A pointer to member lets one loop check a different field for each line.
    std::string CTermPackage::*field;
    const char* value;
  };
  // In "INFOS=a=b" the value ends at the second equal sign, so "b" is dropped. Double and single
  // quotes around a value are both removed. A key without an equal sign counts as present with an
  // empty value.
  const std::vector<Case> cases = {
      {"TPKV=3", &CTermPackage::m_tpkv, "3"},
      {"ENCRYPTED=\"no\"", &CTermPackage::m_encrypted, "no"},
      {"AUTHOR='Trevalo SA'", &CTermPackage::m_author, "Trevalo SA"},
      {"INFOS=a=b", &CTermPackage::m_infos, "a"},
      {"MD5SUM=0123456789abcdef0123456789abcdef", &CTermPackage::m_md5sum, "0123456789abcdef0123456789abcdef"},
      {"PKG", &CTermPackage::m_pkg, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // m_pkg gets a value before the parse, so the row "PKG" proves that the field is emptied and
    // not just left as it was.
    CTermPackage package("p", 0, 0);
    package.m_pkg = "before";
    ASSERT_TRUE(package.ParseInfo({"p.tpk", c.line}));
    EXPECT_EQ(c.value, package.*c.field);
  }
  // A version that is not a number becomes 0; the constructor gives no other sign of it.
  CTermPackage notANumber(CStringArray{"a.tpk", "VERSION=beta"});
  EXPECT_EQ(0u, notANumber.m_version);
}

TEST(TermPackagesInfo, EmptyBlockIsRefusedAndUpdateKeepsTheFlags) {
  CTermPackage package("firefox", 1, 0);
  package.m_started = 1;
  // Without a first entry there is no file name to take, so the block is refused and m_infosLoaded
  // stays 0.
  EXPECT_FALSE(package.ParseInfo({}));
  EXPECT_EQ(0, package.m_infosLoaded);

  ASSERT_TRUE(package.ParseInfo({"firefox.tpk.lrp6001", "AUTHOR=Mozilla"}));
  EXPECT_EQ("firefox", package.m_packageName);
  EXPECT_EQ("firefox.tpk.lrp6001", package.m_fileName);
  EXPECT_EQ("Mozilla", package.m_author);
  // ParseInfo leaves the state flags as they were, unlike LoadFromTPKFile, which clears them.
  EXPECT_EQ(1, package.m_preloaded);
  EXPECT_EQ(1, package.m_started);
}

TEST(TermPackagesInfo, SetAndGetInfoKeepTheFieldOrder) {
  // Each text passed to Set is different, so two swapped strings would show. The five numbers at
  // the end are, in order, m_infosLoaded, m_inDatabase, m_preloaded, m_loaded and m_started.
  CTermPackage package;
  package.Set("name", "2", 14, "yes", "pkg", "author", "infos", "md5", "name.tpk", 1, 1, 0, 1, 0);
  std::string pkg, author, infos;
  unsigned version = 0;
  package.GetInfo(pkg, author, infos, version);
  EXPECT_EQ("pkg", pkg);
  EXPECT_EQ("author", author);
  EXPECT_EQ("infos", infos);
  EXPECT_EQ(14u, version);
  EXPECT_EQ("name", package.m_packageName);
  EXPECT_EQ("2", package.m_tpkv);
  EXPECT_EQ("yes", package.m_encrypted);
  EXPECT_EQ("md5", package.m_md5sum);
  EXPECT_EQ("name.tpk", package.m_fileName);
  EXPECT_EQ(1, package.m_infosLoaded);
  EXPECT_EQ(1, package.m_inDatabase);
  EXPECT_EQ(0, package.m_preloaded);
  EXPECT_EQ(1, package.m_loaded);
  EXPECT_EQ(0, package.m_started);

  CTermPackage copy;
  // Assigns to a record that already exists, so this goes through assignment and not the copy
  // constructor.
  copy = package;
  EXPECT_EQ(package.m_md5sum, copy.m_md5sum);
  EXPECT_EQ(package.m_loaded, copy.m_loaded);

  package.SetNameVersionMD5("other", "7", "abc");
  // The version arrives as the text "7" and is stored as a number.
  EXPECT_EQ(7u, package.m_version);
  EXPECT_EQ("abc", package.m_md5sum);
  package.SetNameVersion("third,9");
  // The text is split at the comma, and its second part goes to m_tpkv, not to m_version, which
  // therefore keeps the 7 of the call before.
  EXPECT_EQ("third", package.m_packageName);
  EXPECT_EQ("9", package.m_tpkv);
  EXPECT_EQ(7u, package.m_version);
}

TEST(TermPackagesList, FindByNameComparesExactly) {
  CTermPackages packages;
  // The name "vncserv" is in the list twice, at 0 and at 2, to show that the first match wins.
  packages.emplace_back("vncserv", 1, 0);
  packages.emplace_back("firefox", 0, 1);
  packages.emplace_back("vncserv", 0, 1);
  ASSERT_NE(nullptr, packages.FindByName("vncserv"));
  // The addresses are compared, so the result must point into the list itself and not at a copy.
  // Such a pointer holds only until the list grows, which is why the records are added first.
  EXPECT_EQ(&packages[0], packages.FindByName("vncserv"));
  EXPECT_EQ(nullptr, packages.FindByName("VNCSERV"));
  EXPECT_EQ(nullptr, packages.FindByName("vnc"));
  const CTermPackages& constant = packages;
  EXPECT_EQ(&packages[1], constant.FindByName("firefox"));
}

TEST(TermPackagesList, PackageNameIsTheFileNameUpToItsFirstDot) {
  // Cutting at the first dot, not the last, also removes a double ending such as ".tpk.lrp6001". A
  // name that starts with a dot gives an empty result, and one without a dot is kept whole.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"a.b.tpk", "a"}, {"abc", "abc"}, {"vncserv.tpk.lrp6001", "vncserv"}, {".hidden", ""}, {"", ""}};
  for (const auto& [file, name] : cases) EXPECT_EQ(name, PackageNameFromFileName(file)) << file;
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
