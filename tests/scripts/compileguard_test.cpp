// The build's compiler launcher (scripts/compile-guard) with the real g++ on
// a small precompiled header: a damaged .gch does not fail the build and is
// made anew past the compiler cache; other failures stay the compile's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "programs.h"
#include "scratchfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

constexpr const char* kCompiler = "/usr/bin/g++";

class CompileGuard : public ScratchFolderTest {
 protected:
  CompileGuard() : ScratchFolderTest("compileguard") {}

  void SetUp() override {
    ScratchFolderTest::SetUp();
    if (access(kCompiler, X_OK) != 0) GTEST_SKIP() << "g++ is not installed";
    // The cache stand-in records whether it was asked to compile past the
    // cache, then runs the compile.
    Write("ccache", "#!/bin/sh\necho \"recache=${CCACHE_RECACHE:-0}\" >> '" + At("ccache.log") + "'\nexec \"$@\"\n");
    ASSERT_EQ(chmod(At("ccache").c_str(), 0755), 0);
    Write("cmake_pch.hxx", "#include <vector>\n#include <string>\n");
    Write("use.cpp", "int main() { std::vector<std::string> v(3); return static_cast<int>(v.size()) - 3; }\n");
  }

  std::vector<std::string> Guarded(std::vector<std::string> compile) {
    std::vector<std::string> args = {std::string(HARBIX_SOURCE_DIR) + "/scripts/compile-guard", At("ccache")};
    args.insert(args.end(), compile.begin(), compile.end());
    return args;
  }
  std::vector<std::string> MakePch() {
    return {kCompiler, "-std=c++20", "-x", "c++-header", "-o", Gch(), "-c", At("cmake_pch.hxx")};
  }
  std::vector<std::string> UsePch(const std::string& source) {
    return {kCompiler, "-std=c++20", "-include", At("cmake_pch.hxx"), "-o", At("use.o"), "-c", At(source)};
  }
  std::string Gch() { return At("cmake_pch.hxx.gch"); }
  bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
  }
  int Run(const std::vector<std::string>& args) { return test_support::RunProgramToFile(args, At("out"), At("err")); }

  // Cuts the .gch in half, as a copy cut short would be: g++ cannot read
  // it ("cannot read PCH file"). Changed bytes are no steady fixture: a
  // .gch differs from build to build, and the same change makes g++ crash
  // on one and read a wrong header without a word on another.
  void Damage() {
    std::string bytes = Read(Gch());
    ASSERT_GT(bytes.size(), 1000u);
    Write("cmake_pch.hxx.gch", bytes.substr(0, bytes.size() / 2));
  }
};

TEST_F(CompileGuard, ADamagedPrecompiledHeaderIsDroppedAndMadeAnewPastTheCache) {
  ASSERT_EQ(Run(Guarded(MakePch())), 0) << Read(At("err"));
  ASSERT_EQ(Run(Guarded(UsePch("use.cpp"))), 0) << Read(At("err"));
  Damage();
  // Unguarded, the compiler fails on it.
  ASSERT_NE(Run(UsePch("use.cpp")), 0);
  // Guarded, the compile succeeds on the header's text; the .gch is gone and
  // marked, so that the next build makes it again.
  EXPECT_EQ(Run(Guarded(UsePch("use.cpp"))), 0) << Read(At("err"));
  EXPECT_NE(Read(At("err")).find("was damaged"), std::string::npos) << Read(At("err"));
  EXPECT_FALSE(Exists(Gch()));
  EXPECT_TRUE(Exists(Gch() + ".damaged"));
  // Made anew, past the cache, once.
  ASSERT_EQ(Run(Guarded(MakePch())), 0) << Read(At("err"));
  EXPECT_FALSE(Exists(Gch() + ".damaged"));
  ASSERT_EQ(Run(Guarded(MakePch())), 0) << Read(At("err"));
  // Made, used, failed and run again, made past the cache, made.
  EXPECT_EQ(Read(At("ccache.log")), "recache=0\nrecache=0\nrecache=0\nrecache=0\nrecache=1\nrecache=0\n");
  EXPECT_EQ(Run(Guarded(UsePch("use.cpp"))), 0) << Read(At("err"));
}

TEST_F(CompileGuard, ACompileErrorOfTheSourceStaysAndKeepsTheHeader) {
  ASSERT_EQ(Run(Guarded(MakePch())), 0) << Read(At("err"));
  Write("bad.cpp", "int main() { return undeclared_name; }\n");
  EXPECT_EQ(Run(Guarded(UsePch("bad.cpp"))), 1);
  EXPECT_NE(Read(At("err")).find("undeclared_name"), std::string::npos) << Read(At("err"));
  EXPECT_TRUE(Exists(Gch()));
  EXPECT_FALSE(Exists(Gch() + ".damaged"));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
