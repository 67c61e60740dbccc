// Template folders and what moves in and out of them: the zip archive (a
// round trip gives the same files; hostile entries refuse the archive and
// write nothing), the next template id, the server's template written into
// a folder, the upload body, the filter, and the parts of a template made
// from a terminal's file list.
#include "console/operations/templatefiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "commonlib/base/base64.h"
#include "commonlib/base/md5.h"
#include "commonlib/jsonitem.h"
#include "console/model/configfile.h"
#include "console/model/configtree.h"
#include "scratchfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;

// The map is keyed by bare file name, so two folders compare equal whatever order the directory
// iterator gives. Sub-folders are not entered.
std::map<std::string, std::string> FolderFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // is_regular_file() follows links, so a link to a file would pass it; is_symlink() has to be
    // asked as well.
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// An archive of (name, bytes, unix mode) entries written with the kit.
struct Entry {
  std::string name;
  std::string bytes;
  // Holds the file type bits as well as the permissions, so one field can turn an entry into a
  // link (S_IFLNK).
  unsigned mode = S_IFREG | 0644;
};
// An ASSERT in here returns from this helper only. The calling test is marked as failed but goes
// on, possibly without a usable archive.
void MakeZip(const std::string& path, const std::vector<Entry>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const Entry& e : entries) {
    zip_source_t* source = nullptr;
    if (e.bytes.empty()) {
      // An empty entry gets a null source of length 0, which spares malloc and memcpy a call with
      // size 0.
      source = zip_source_buffer(archive, nullptr, 0, 0);
    } else {
      void* copy = malloc(e.bytes.size());
      memcpy(copy, e.bytes.data(), e.bytes.size());
      // The last argument 1 hands the copy to libzip, which releases it with free(), so it must
      // come from malloc. The bytes are not read before zip_close().
      source = zip_source_buffer(archive, copy, e.bytes.size(), 1);
    }
    // Names given twice need the kit's own leave.
    const zip_int64_t index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // A second entry of the same name: added under a stand-in name and
      // renamed in the raw directory below.
      const zip_int64_t other = zip_file_add(archive, (e.name + "#").c_str(), source, ZIP_FL_ENC_UTF_8);
      ASSERT_GE(other, 0);
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(other), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(e.mode) << 16);
      continue;
    }
    // With the Unix system type, the mode sits in the upper 16 bits of the external attributes:
    // S_IFREG | 0644 is 0x81A4 and is stored as 0x81A40000. An extractor can tell a link from a
    // file only by these bits.
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>(e.mode) << 16);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

class TemplateFilesTest : public ScratchFolderTest {
 protected:
  TemplateFilesTest() : ScratchFolderTest("harbix-templatefiles") {}
};

TEST_F(TemplateFilesTest, ZipRoundTripGivesTheSameFiles) {
  fs::create_directories(At("tpl/sub"));
  Write("tpl/template_configuration", "{\"config\":{}}\r\n");
  Write("tpl/termtype.txt", "linux\n");
  // The length is given because the text starts with a NUL byte, where a plain C string would end.
  // The ten bytes are 00, 01, ff, a space and "binary".
  Write("tpl/~config~cert~vpn~ca.crt", std::string("\x00\x01\xff binary", 10));
  Write("tpl/empty.txt", "");
  Write("tpl/sub/inner.txt", "not archived");
  Write("outside.txt", "outside");
  // The link points out of the template folder, so an archiver that followed it would carry a
  // foreign file into the archive.
  fs::create_symlink(At("outside.txt"), At("tpl/link.txt"));
  std::string error;
  ASSERT_TRUE(ZipTemplateFolder(At("tpl"), At("t.zip"), &error)) << error;
  // The empty file was given a line feed before it was archived.
  EXPECT_EQ(Read(At("tpl/empty.txt")), "\n");
  fs::create_directories(At("back"));
  ASSERT_TRUE(UnzipTemplateArchive(At("t.zip"), At("back"), &error)) << error;
  // Taken after the zipping, not before: by now empty.txt holds "\n", and a snapshot of the
  // earlier empty file would not match what comes back.
  std::map<std::string, std::string> expected = FolderFiles(At("tpl"));
  EXPECT_EQ(expected.count("link.txt"), 0u);
  EXPECT_EQ(FolderFiles(At("back")), expected);
  EXPECT_FALSE(fs::exists(At("back/sub")));
  EXPECT_FALSE(fs::exists(At("back/link.txt")));
}

// An import killed half way leaves its private folder beside the
// templates; the next import removes it once its process is gone, and
// leaves those of running imports (this process's too) and other folders.
TEST_F(TemplateFilesTest, LeftoversOfKilledImportsGoAtTheNextImport) {
  // A child that has exited and been waited for gives a process id that was real and is now gone.
  // _exit() keeps the child from running the test program's own exit handlers.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const std::string gone = ".unzip-" + std::to_string(child) + "-a1B2c3";
  const std::string running = ".unzip-" + std::to_string(getpid()) + "-d4E5f6";
  // The name carries the owner's process id after ".unzip-". The third folder has no number there,
  // so it cannot be tied to a dead process and has to stay.
  for (const std::string& folder : {gone, running, std::string(".unzip-other")}) {
    fs::create_directories(At(folder));
    // A file inside makes the leftover a non-empty folder, so removing it has to be recursive.
    Write(folder + "/entry.bin", std::string(4096, 'x'));
  }
  fs::create_directories(At("tpl"));
  std::string error;
  ASSERT_TRUE(ZipTemplateFolder(At("tpl"), At("e.zip"), &error)) << error;
  // The target lies in the same parent as the three leftovers, which is where the import looks for
  // them.
  fs::create_directories(At("back"));
  ASSERT_TRUE(UnzipTemplateArchive(At("e.zip"), At("back"), &error)) << error;
  EXPECT_FALSE(fs::exists(At(gone)));
  EXPECT_TRUE(fs::exists(At(running + "/entry.bin")));
  EXPECT_TRUE(fs::exists(At(".unzip-other/entry.bin")));
}

TEST_F(TemplateFilesTest, EmptyFolderGivesAnEmptyArchive) {
  fs::create_directories(At("tpl"));
  std::string error;
  // By default libzip leaves no file behind for an archive without entries, so this case needs its
  // own check that an archive exists and can be opened again.
  ASSERT_TRUE(ZipTemplateFolder(At("tpl"), At("e.zip"), &error)) << error;
  fs::create_directories(At("back"));
  ASSERT_TRUE(UnzipTemplateArchive(At("e.zip"), At("back"), &error)) << error;
  EXPECT_TRUE(fs::is_empty(At("back")));
}

TEST_F(TemplateFilesTest, HostileEntriesRefuseTheWholeArchive) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;
  };
  // Each archive starts with a harmless entry. An extractor that checked and wrote entry by entry
  // would have written good.txt before it met the bad one, and the empty-folder check below would
  // fail.
  const std::vector<Case> cases = {
      {"parent folder", {{"good.txt", "g"}, {"../evil.txt", "x"}}},
      {"absolute path", {{"good.txt", "g"}, {"/tmp/evil.txt", "x"}}},
      {"sub-folder", {{"good.txt", "g"}, {"dir/evil.txt", "x"}}},
      {"folder entry", {{"good.txt", "g"}, {"dir/", ""}}},
      {"dot-dot alone", {{"good.txt", "g"}, {"..", "x"}}},
      {"backslash", {{"good.txt", "g"}, {"..\\evil.txt", "x"}}},
      {"control character", {{"good.txt", "g"}, {"a\nb", "x"}}},
      {"link", {{"good.txt", "g"}, {"link", "../outside.txt", S_IFLNK | 0777}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The distance of c from the start of the vector is the case's index, giving in-0, in-1 and so
    // on. This works only while the loop takes c by reference; a copy would not lie inside the
    // vector.
    const std::string folder = At(std::string("in-") + std::to_string(&c - cases.data()));
    fs::create_directories(folder);
    MakeZip(At("h.zip"), c.entries);
    std::string error;
    EXPECT_FALSE(UnzipTemplateArchive(At("h.zip"), folder, &error));
    EXPECT_NE(error.find("Refused zip entry"), std::string::npos) << error;
    // Nothing was written, not even the good entry.
    EXPECT_TRUE(fs::is_empty(folder));
  }
  EXPECT_FALSE(fs::exists(At("evil.txt")));
  // /tmp is shared with other programs, so a file of that name alone proves nothing; only one with
  // this entry's content counts as an escape.
  EXPECT_FALSE(fs::exists("/tmp/evil.txt") && Read("/tmp/evil.txt") == "x");
}

TEST_F(TemplateFilesTest, ExtractionNeverWritesThroughALink) {
  fs::create_directories(At("tpl"));
  Write("victim.txt", "keep");
  fs::create_symlink(At("victim.txt"), At("tpl/a.txt"));
  // The entry has the name of the link, so a plain open for writing would go through it and
  // overwrite victim.txt.
  MakeZip(At("l.zip"), {{"a.txt", "overwritten"}});
  std::string error;
  // A folder that holds anything (here the link) is never extracted into.
  EXPECT_FALSE(UnzipTemplateArchive(At("l.zip"), At("tpl"), &error));
  // The message names the folder and not a.txt: the refusal concerns the target as a whole.
  EXPECT_NE(error.find("Error while unzipping file '" + At("tpl") + "'"), std::string::npos) << error;
  EXPECT_EQ(Read(At("victim.txt")), "keep");
  EXPECT_TRUE(fs::is_symlink(At("tpl/a.txt")));
}

// Entries of `sizes` bytes of zeros (a few KB each once deflated).
void MakeZerosZip(const std::string& path, const std::vector<size_t>& sizes) {
  // One buffer serves every entry of every call. It is static because it is large, and because
  // libzip is given a pointer into it and reads the bytes only at zip_close().
  static const std::string zeros(kTemplateArchiveMaxSize, '\0');
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (size_t i = 0; i < sizes.size(); ++i) {
    // A size beyond the buffer would make libzip read past its end.
    ASSERT_LE(sizes[i], zeros.size());
    // The last argument 0 leaves the bytes with the caller, so libzip must not free them.
    zip_source_t* source = zip_source_buffer(archive, zeros.data(), sizes[i], 0);
    const zip_int64_t index = zip_file_add(archive, ("zeros" + std::to_string(i)).c_str(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

// What a refused archive must leave: the template folder as it was (here
// empty, as the import makes it) and nothing else beside it.
void ExpectNothingLeft(const std::string& parent, const std::string& folder) {
  // is_empty() throws when the folder is missing, so use this only for a target that existed
  // before the import.
  EXPECT_TRUE(fs::is_empty(folder));
  // The import's private folder is made beside the target, so the parent is searched for names
  // that begin with ".unzip-".
  for (const auto& entry : fs::directory_iterator(parent))
    EXPECT_EQ(entry.path().filename().string().rfind(".unzip-", 0), std::string::npos) << entry.path();
}

// Archives that inflate far beyond their size are refused before anything
// is written: an entry larger than its bound, or entries larger together.
TEST_F(TemplateFilesTest, InflatedSizesAreBounded) {
  struct Case {
    const char* what;
    std::vector<size_t> sizes;
    std::string error;
  };
  const size_t mb = 1u << 20;
  // In the first case zeros0 passes and zeros1 is one byte over the entry bound. In the second
  // each entry is within its own bound, and four make 240 MB, still below 256; the fifth brings
  // 300 MB, so zeros4 is the one named.
  const Case cases[] = {
      {"one entry too large",
       {1, kTemplateEntryMaxSize + 1},
       "Refused zip entry 'zeros1' (larger than 64 MB inflated)"},
      {"together too large",
       {60 * mb, 60 * mb, 60 * mb, 60 * mb, 60 * mb},
       "Refused zip entry 'zeros4' (the archive is larger than 256 MB inflated)"},
  };
  // One target serves all cases and the final good archive. That works only because each refusal
  // leaves it empty, as a folder with content is not extracted into.
  fs::create_directories(At("templates/000001"));
  for (const Case& c : cases) {
    MakeZerosZip(At("bomb.zip"), c.sizes);
    // Shows that the archive itself is small, so that its size on disk cannot be what gets it
    // refused.
    EXPECT_LT(fs::file_size(At("bomb.zip")), 2 * mb) << c.what;
    std::string error;
    EXPECT_FALSE(UnzipTemplateArchive(At("bomb.zip"), At("templates/000001"), &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    ExpectNothingLeft(At("templates"), At("templates/000001"));
  }
  // Up to the bounds, an archive is extracted whole.
  MakeZerosZip(At("fits.zip"), {kTemplateEntryMaxSize, 1});
  std::string error;
  ASSERT_TRUE(UnzipTemplateArchive(At("fits.zip"), At("templates/000001"), &error)) << error;
  // An entry of exactly the bound is accepted; the limit is inclusive.
  EXPECT_EQ(fs::file_size(At("templates/000001/zeros0")), kTemplateEntryMaxSize);
  EXPECT_EQ(fs::file_size(At("templates/000001/zeros1")), 1u);
}

// A damaged archive (a CRC error in its second entry) leaves neither the
// entry before it nor a partial file: the folder stays as it was, missing
// or empty.
TEST_F(TemplateFilesTest, DamagedArchiveLeavesNothingBehind) {
  // A long run of one letter that can be found again in the raw archive bytes.
  const std::string damaged(4096, 'D');
  {
    int error = 0;
    zip_t* archive = zip_open(At("crc.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // The strings must outlive the loop, since the sources are given without a copy and are read
    // at zip_close(). They are deleted only after that.
    const std::string* contents[] = {new std::string("good"), new std::string(damaged), new std::string("after")};
    const char* names[] = {"template_configuration", "big.bin", "termtype.txt"};
    for (int i = 0; i < 3; ++i) {
      zip_source_t* source = zip_source_buffer(archive, contents[i]->data(), contents[i]->size(), 0);
      const zip_int64_t index = zip_file_add(archive, names[i], source, ZIP_FL_ENC_UTF_8);
      ASSERT_GE(index, 0);
      // Stored without compression, the content appears unchanged in the archive, which is what
      // lets find() locate it.
      zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
    for (const std::string* c : contents) delete c;
  }
  // One byte in the middle of the stored entry changes.
  std::string bytes = Read(At("crc.zip"));
  const size_t at = bytes.find(damaged);
  ASSERT_NE(at, std::string::npos);
  // Offset 2000 lies well inside the 4096 bytes, so the headers, the length and the recorded CRC
  // stay intact. The archive opens normally and the damage shows only when the entry's data is
  // read.
  bytes[at + 2000] = 'x';
  Write("crc.zip", bytes);

  fs::create_directories(At("templates/000007"));
  // The first folder exists and the second does not, which covers both states that a failed import
  // has to restore.
  for (const std::string& folder : {At("templates/000007"), At("templates/000008")}) {
    std::string error;
    EXPECT_FALSE(UnzipTemplateArchive(At("crc.zip"), folder, &error));
    EXPECT_NE(error.find("Error while unzipping file 'big.bin'"), std::string::npos) << error;
    EXPECT_NE(error.find("CRC"), std::string::npos) << error;
  }
  ExpectNothingLeft(At("templates"), At("templates/000007"));
  EXPECT_FALSE(fs::exists(At("templates/000008")));
}

TEST_F(TemplateFilesTest, ArchiveThatIsNoZipIsRefused) {
  Write("bad.zip", "not a zip archive");
  fs::create_directories(At("tpl"));
  std::string error;
  EXPECT_FALSE(UnzipTemplateArchive(At("bad.zip"), At("tpl"), &error));
  EXPECT_NE(error.find("Error while opening zip file"), std::string::npos) << error;
}

TEST_F(TemplateFilesTest, NextIdComesFromTheFoldersThatExist) {
  fs::create_directories(At("root"));
  EXPECT_EQ(NextTemplateId(At("root"), 0), 1u);
  EXPECT_EQ(NextTemplateId(At("missing"), 0), 1u);
  fs::create_directories(At("root/000001"));
  fs::create_directories(At("root/000007"));
  fs::create_directories(At("root/notanid"));
  Write("root/000009", "a file, not a template");
  // The highest numbered folder counts, plus one: 7 gives 8. The gap from 2 to 6 is not filled,
  // and the file 000009 and the folder notanid are passed over.
  EXPECT_EQ(NextTemplateId(At("root"), 0), 8u);
  EXPECT_EQ(NextTemplateId(At("root"), 3), 8u);
  // The second argument is a lower bound on the ids in use: 3 changes nothing beside folder 7,
  // while 12 gives 13.
  EXPECT_EQ(NextTemplateId(At("root"), 12), 13u);
}

std::string B64(const std::string& bytes) { return Base64EncodeToString(bytes.data(), static_cast<int>(bytes.size())); }

// Gives lowercase hex with the high half of each byte first, so 0x4f becomes "4f". The upload test
// compares these sums as text, so the case of the letters matters.
std::string Md5Hex(const std::string& bytes) {
  CMD5Context md5;
  MD5Update(&md5, bytes.data(), static_cast<DWORD>(bytes.size()));
  BYTE digest[16];
  MD5Final(&md5, digest);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (BYTE b : digest) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

// Builds a server answer from (name, type, bytes) tuples. The sum is computed from the same bytes
// that are encoded, so an object made here is consistent, and a refusal comes from what the test
// put in, such as its name.
CJSonItem ServerTemplate(const std::vector<std::tuple<std::string, int, std::string>>& objects) {
  CJSonItem data;
  data.CreateObject();
  data.AddString("templateName", "Kiosk");
  data.AddString("content", "{\"config\":{\"network\":{}}}");
  CJSonItem array;
  array.CreateArray();
  for (const auto& [name, type, bytes] : objects) {
    CJSonItem object;
    object.CreateObject();
    object.AddInt("type", type);
    object.AddString("templateObjectName", name.c_str());
    object.AddString("content", B64(bytes).c_str());
    object.AddString("sum", Md5Hex(bytes).c_str());
    array.AppendItem(object);
  }
  data.AddItem("TemplateObjects", array);
  return data;
}

TEST_F(TemplateFilesTest, ServerTemplateIsWrittenIntoTheFolder) {
  fs::create_directories(At("tpl"));
  // Two objects that differ in type: the one of type 0 becomes a file, the one of type 2 is passed
  // over without an error.
  const CJSonItem data = ServerTemplate({{"~config~a.crt", 0, "cert"}, {"skipped", 2, "other"}});
  std::string name, content, error;
  ASSERT_TRUE(WriteServerTemplate(data, At("tpl"), name, content, nullptr, &error)) << error;
  EXPECT_EQ(name, "Kiosk");
  EXPECT_EQ(Read(At("tpl/template_configuration")), "{\"config\":{\"network\":{}}}");
  EXPECT_EQ(Read(At("tpl/~config~a.crt")), "cert");
  EXPECT_FALSE(fs::exists(At("tpl/skipped")));
}

TEST_F(TemplateFilesTest, ServerObjectNamesMustBeBareNames) {
  for (const char* bad : {"../escape", "/abs/path", "sub/file", "..", "", "a\\b"}) {
    SCOPED_TRACE(bad);
    // The bad names cannot serve as folder names themselves, so length and first character code
    // stand for them: "../escape" gives tpl-9-46 and the empty name, whose first character is the
    // closing NUL, gives tpl-0-0. A new name must not repeat such a pair.
    const std::string folder = At("tpl-" + std::to_string(std::strlen(bad)) + "-" + std::to_string(bad[0]));
    fs::create_directories(folder);
    std::string name, content, error;
    EXPECT_FALSE(
        WriteServerTemplate(ServerTemplate({{"good", 0, "g"}, {bad, 0, "x"}}), folder, name, content, nullptr, &error));
    EXPECT_NE(error.find("Refused template object name"), std::string::npos) << error;
    // The good object comes first in the list, so an empty folder shows that all names are checked
    // before any object is written.
    EXPECT_TRUE(fs::is_empty(folder));
  }
  EXPECT_FALSE(fs::exists(At("escape")));
}

TEST_F(TemplateFilesTest, ServerObjectWithAWrongSumIsNotWritten) {
  fs::create_directories(At("tpl"));
  CJSonItem data = ServerTemplate({});
  CJSonItem array(data, "TemplateObjects");
  CJSonItem object;
  object.CreateObject();
  object.AddInt("type", 0);
  object.AddString("templateObjectName", "f.txt");
  object.AddString("content", B64("bytes").c_str());
  // The base64 content is valid and only the sum belongs to other bytes, so the error expected
  // below comes from the sum check.
  object.AddString("sum", Md5Hex("other bytes").c_str());
  data.ReplaceItem("TemplateObjects", [&] {
    CJSonItem a;
    a.CreateArray();
    a.AppendItem(object);
    return a;
  }());
  std::string name, content, error;
  EXPECT_FALSE(WriteServerTemplate(data, At("tpl"), name, content, nullptr, &error));
  EXPECT_NE(error.find("Unable to convert file content from base64"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(At("tpl/f.txt")));
}

TEST_F(TemplateFilesTest, UploadBodyCarriesTheFolderFiles) {
  fs::create_directories(At("tpl/sub"));
  // This file must not become an object: the configuration travels in "content" and is made from
  // the tree, not from what the folder holds.
  Write("tpl/template_configuration", "ignored");
  Write("tpl/termtype.txt", "linux\n");
  Write("tpl/~config~a.crt", "cert");
  CConfigTreeItem tree;
  tree.SetVariable("network", "dns", "10.0.0.1");
  CJSonItem body;
  std::string error;
  ASSERT_TRUE(BuildTemplateUploadBody(11, "Kiosk", tree, At("tpl"), body, nullptr, &error)) << error;
  EXPECT_EQ(body.GetInt("templateId"), -1);
  EXPECT_EQ(body.GetInt("groupId"), 11);
  EXPECT_EQ(body.GetString("templateName"), "Kiosk");
  EXPECT_NE(body.GetString("content").find("10.0.0.1"), std::string::npos);
  EXPECT_NE(body.GetString("content").find("\r\n"), std::string::npos);
  CJSonItem objects(body, "TemplateObjects");
  // Of the four things in the folder, the sub-folder and template_configuration are left out.
  ASSERT_EQ(objects.GetCount(), 2);
  // Collected by name because the order in which a folder lists its files is not fixed.
  std::map<std::string, std::string> sums;
  for (int i = 0; i < objects.GetCount(); ++i) {
    CJSonItem o;
    o.RefArrayItem(objects, i);
    EXPECT_EQ(o.GetInt("templateObjectId"), 0);
    EXPECT_EQ(o.GetInt("type"), 0);
    sums[o.GetString("templateObjectName")] = o.GetString("sum");
  }
  EXPECT_EQ(sums["~config~a.crt"], Md5Hex("cert"));
  EXPECT_EQ(sums["termtype.txt"], Md5Hex("linux\n"));
}

TEST(TemplateFilterTest, DecidesWhichTerminalsFit) {
  struct Case {
    CTemplateFilter filter;
    std::string model;
    int major, minor;
    bool fits;
  };
  // An empty model or major version accepts anything, and a minor version without a major one is
  // ignored. With a major version set, an empty minor one means 0, so "5" fits 5.0 but not 5.1.
  // Text counts by its leading digits: "5x" is 5 and "abc" is 0. Models compare with case.
  const Case cases[] = {
      {{"", "", ""}, "any", 3, 7, true},
      {{"lrp9009", "", ""}, "lrp9009", 1, 1, true},
      {{"lrp9009", "", ""}, "LRP9009", 1, 1, false},
      {{"", "5", ""}, "m", 5, 0, true},
      {{"", "5", ""}, "m", 5, 1, false},
      {{"", "5", "1"}, "m", 5, 1, true},
      {{"", "", "3"}, "m", 9, 9, true},
      {{"", "5x", "2y"}, "m", 5, 2, true},
      {{"", "abc", ""}, "m", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter.termType + "/" + c.filter.osMajor + "/" + c.filter.osMinor);
    EXPECT_EQ(TemplateFitsTerminal(c.filter, c.model, c.major, c.minor), c.fits);
  }
  CConfigTreeItem tree;
  tree.SetVariable("Filter", "TermType", "lrp9009");
  tree.SetVariable("Filter", "ZazODMajor", "5");
  const CTemplateFilter read = ReadTemplateFilter(tree);
  EXPECT_EQ(read.termType, "lrp9009");
  EXPECT_EQ(read.osMajor, "5");
  // A filter variable missing from the tree reads as empty text, not as an error.
  EXPECT_EQ(read.osMinor, "");
}

TEST(TemplateFilterTest, LongGroupListIsCut) {
  EXPECT_EQ(CutGroupListText("a, b"), "a, b");
  const std::string list(250, 'g');
  // The cut keeps 200 characters and then adds the dots, so the result is 203 long.
  EXPECT_EQ(CutGroupListText(list), std::string(200, 'g') + "...");
}

TEST(TemplateFromTerminalTest, PermissionEntriesAreChecked) {
  struct Case {
    const char* line;
    bool ok;
    const char* value;
  };
  // Each group of three letters becomes one octal digit, r=4, w=2, x=1: rwxr-x--- gives 750. A
  // permission text too short to read falls back to 0660. Only the first four fields count, so
  // what follows the group, like "rm -rf /", never reaches the value.
  const Case cases[] = {
      {"/config/cert/vpn/ca.crt;-rw-r--r--;root;root", true, "644;root;root"},
      {"/config/app.conf;-rwxr-x---;kiosk;users;extra", true, "750;kiosk;users"},
      {"/config/short;rw;root;root", true, "0660;root;root"},
      {"/config/a b;-rw-r--r--;root;root", false, ""},
      {"/config/../etc/shadow;-rw-r--r--;root;root", false, ""},
      {"relative/path;-rw-r--r--;root;root", false, ""},
      {"/config/f;-rw-r--r--;root;x;rm -rf /", true, "644;root;x"},
      {"/config/f;-rw-r--r--;root$(id);root", false, ""},
      {"/config/f;-rw-r--r--;root;wheel`x`", false, ""},
      {"/config/f;-rw-r--r--;Root;root", false, ""},
      {"/config/f;-rw-r--r--;;root", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CTerminalFileEntry entry;
    // Parsing only splits the line and accepts the bad rows too; it is MakePermissionValue that
    // judges path, owner and group.
    ASSERT_TRUE(ParseTerminalFileEntry(c.line, entry));
    std::string value, error;
    const bool ok = MakePermissionValue(entry, value, &error);
    EXPECT_EQ(ok, c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    } else {
      EXPECT_NE(error.find("invalid permission entry"), std::string::npos);
    }
  }
  CTerminalFileEntry entry;
  // Three fields are too few, as the group is missing.
  EXPECT_FALSE(ParseTerminalFileEntry("/config/a;-rw-r--r--;root", entry));
}

TEST(TemplateFromTerminalTest, FoldersNamesAndReferencedFiles) {
  // Lists the parent folders from the top down, without the file itself. /config is left out,
  // while /etc in the third case is listed.
  EXPECT_EQ(PermissionFoldersOf("/config/cert/vpn/ca.crt"),
            (std::vector<std::string>{"/config/cert", "/config/cert/vpn"}));
  EXPECT_EQ(PermissionFoldersOf("/config/a.conf"), std::vector<std::string>{});
  EXPECT_EQ(PermissionFoldersOf("/etc/x/y"), (std::vector<std::string>{"/etc", "/etc/x"}));
  // Each slash becomes a tilde, which turns a full path into a bare file name that fits in the
  // flat template folder.
  EXPECT_EQ(TemplateObjectNameOf("/config/cert/vpn/ca.crt"), "~config~cert~vpn~ca.crt");

  CStringArray lines = {"/config/a;-rw-r--r--;root;root", "/config/b;-rw-------;root;root"};
  CTerminalFileEntry found;
  ASSERT_TRUE(FindTerminalFileEntry(lines, "/config/b", found));
  EXPECT_EQ(found.permissions, "-rw-------");
  EXPECT_FALSE(FindTerminalFileEntry(lines, "/config/B", found));

  CConfigTreeItem tree;
  tree.SetVariable("icewm", "desktopbackgroundimage", "/config/bg.png");
  tree.SetVariable("openvpn", "ca", "ca.crt");
  tree.SetVariable("java", "key_store", "store.jks");
  // One value can name several files, separated by spaces; each becomes a path of its own.
  tree.SetVariable("ica", "rootcertificates", "r1.crt r2.crt");
  tree.SetVariable("ica", "intcertificates", "i1.crt");
  tree.SetVariable("menu", "layout", "apps");
  // Remote connection files come from the caller rather than the tree. They are added at the end
  // of the first list and are absent from the second.
  const CStringArray remote = {"/config/desk.ica"};
  EXPECT_EQ(ReferencedTemplateFiles(tree, true, true, remote),
            (std::vector<std::string>{"/config/bg.png", "/config/cert/vpn/ca.crt", "/config/cert/java/store.jks",
                                      "/config/cert/cacerts/r1.crt", "/config/cert/cacerts/r2.crt",
                                      "/config/cert/intcerts/i1.crt", "/config/desk.ica"}));
  // Without the certificate folders, and with the old menu not chosen.
  EXPECT_EQ(ReferencedTemplateFiles(tree, false, false, remote),
            (std::vector<std::string>{"/config/bg.png", "/config/ca.crt", "/config/cert/java/store.jks",
                                      "/config/r1.crt", "/config/r2.crt", "/config/i1.crt"}));
}

TEST(TemplateFromTerminalTest, OwnValuesAndThePasswordForm) {
  CConfigTreeItem tree;
  tree.SetVariable("network", "ip", "10.0.0.5");
  tree.SetVariable("network", "name", "kiosk-5");
  tree.SetVariable("network", "vncpasswd", "secret");
  tree.SetVariable("wifi/ip", "addr", "10.1.0.5");
  tree.SetVariable("network", "dns", "10.0.0.1");
  std::string error;
  ASSERT_TRUE(PrepareTemplateValues(tree, &error)) << error;
  // "$0" takes the place of values that belong to a single terminal, such as its address and name.
  // The dns entry can be shared by many and stays.
  EXPECT_EQ(tree.GetVariableValueOrEmpty("network", "ip"), "$0");
  EXPECT_EQ(tree.GetVariableValueOrEmpty("network", "name"), "$0");
  EXPECT_EQ(tree.GetVariableValueOrEmpty("wifi/ip", "addr"), "$0");
  EXPECT_EQ(tree.GetVariableValueOrEmpty("network", "dns"), "10.0.0.1");
  const std::string vnc = tree.GetVariableValueOrEmpty("network", "vncpasswd");
  EXPECT_EQ(vnc.rfind("{ENC}", 0), 0u) << vnc;
  // Five characters of prefix and 32 of encrypted text, although "secret" has only six characters.
  EXPECT_EQ(vnc.size(), 5u + 32u);

  CConfigTreeItem none;
  ASSERT_TRUE(PrepareTemplateValues(none, &error));
  // A value the terminal did not have must not be created with "$0" in it.
  EXPECT_EQ(none.FindVariable("network", "ip"), nullptr);
}

TEST_F(TemplateFilesTest, PasswordInTheTemplateIsNoticed) {
  fs::create_directories(At("tpl"));
  CConfigTreeItem tree;
  tree.SetVariable("network", "dns", "10.0.0.1");
  std::string error;
  // TemplateHoldsPassword is given the folder and not the tree, so each change to the tree has to
  // be saved before it can be noticed.
  ASSERT_TRUE(SaveConfigTreeJSON(&error, tree, At("tpl/template_configuration"), 1)) << error;
  EXPECT_FALSE(TemplateHoldsPassword(At("tpl")));
  tree.SetVariable("network", "vncpasswd", "{ENC}00");
  ASSERT_TRUE(SaveConfigTreeJSON(&error, tree, At("tpl/template_configuration"), 1)) << error;
  EXPECT_TRUE(TemplateHoldsPassword(At("tpl")));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
