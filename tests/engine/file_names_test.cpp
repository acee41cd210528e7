// File names: splitting, extensions, full paths, and unique files in the temporary folder.
#include "engine/file_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "engine/error.h"
#include "platform/core/paths.h"
#include "tests/support/engine_fixture.h"

namespace {

using testing_support::ReadFileBytes;

using FileNamesTest = testing_support::EngineTest;

// One table row: the name given to FileSplit, the folder, base and extension it must produce, and
// a label that names the row when a check fails.
struct SplitCase {
  const char* name;
  const char* dir;
  const char* base;
  const char* ext;
  const char* what;
};

// Both '/' and '\' count as separators. The folder keeps its trailing separator, and a drive
// prefix such as "C:" stays in it. The extension starts at the last dot after the last separator,
// so "/a/b.c/name" has none and "a.tar.gz" keeps ".tar" in the base.
TEST_F(FileNamesTest, FileSplit) {
  const SplitCase cases[] = {
      {"C:\\tests\\exam.dbf", "C:\\tests\\", "exam", ".dbf", "windows_path"},
      {"/a/b.c/name", "/a/b.c/", "name", "", "dot_in_folder_only"},
      {"C:name.x", "C:", "name", ".x", "drive_prefix"},
      {"a.tar.gz", "", "a.tar", ".gz", "last_dot"},
      {"dir/sub\\", "dir/sub\\", "", "", "folder_only"},
      {"../up", "../", "up", "", "dot_dot_folder"},
  };
  for (const SplitCase& c : cases) {
    std::string dir, base, ext;
    engine::FileSplit(c.name, dir, base, ext);
    EXPECT_EQ(dir, c.dir) << c.what;
    EXPECT_EQ(base, c.base) << c.what;
    EXPECT_EQ(ext, c.ext) << c.what;
  }
}

// AddDefaultExt adds only when the name has no extension: "MEMO" is cut to ".MEM". ChangeExt takes
// the new extension with or without its dot. StripExt ignores dots that sit in the folder.
TEST_F(FileNamesTest, ExtensionHelpers) {
  EXPECT_EQ(engine::AddDefaultExt("/d/exam", "DBF"), "/d/exam.DBF");
  EXPECT_EQ(engine::AddDefaultExt("exam.dbf", "NDX"), "exam.dbf");
  EXPECT_EQ(engine::AddDefaultExt("d.x/exam", "MEMO"), "d.x/exam.MEM");
  EXPECT_EQ(engine::ChangeExt("d/exam.dbf", "DBT"), "d/exam.DBT");
  EXPECT_EQ(engine::ChangeExt("d/exam.dbf", ".NDX"), "d/exam.NDX");
  EXPECT_EQ(engine::ChangeExt("exam", "@S@"), "exam.@S@");
  EXPECT_EQ(engine::StripExt("d.x\\exam.dbf"), "d.x\\exam");
  EXPECT_EQ(engine::StripExt("d.x/exam"), "d.x/exam");
}

// Relative names get the current folder in front; that folder ends with a separator, since cwd +
// "a/c.dbf" is expected. Backslashes become '/', "." and ".." are resolved, doubled slashes
// collapse, ".." above the root stays at "/", a trailing slash is kept, and "" gives the current
// folder.
TEST_F(FileNamesTest, FullPathExpandsAndNormalises) {
  const std::string cwd = platform::CurrentDir();
  EXPECT_EQ(engine::FullPath("a/./b/../c.dbf"), cwd + "a/c.dbf");
  EXPECT_EQ(engine::FullPath("sub\\f.dbf"), cwd + "sub/f.dbf");
  EXPECT_EQ(engine::FullPath("/x/../y//z"), "/y/z");
  EXPECT_EQ(engine::FullPath("/../.."), "/");
  EXPECT_EQ(engine::FullPath("/data/tests/"), "/data/tests/");
  EXPECT_EQ(engine::FullPath(""), cwd);
}

// Points TMPDIR at a folder for one scope, then puts back the earlier value, or unsets the
// variable if there was none.
class ScopedTmpDir {
 public:
  explicit ScopedTmpDir(const std::string& dir) {
    // The value getenv returns is copied into old_ before setenv runs, because setenv may
    // overwrite that string.
    const char* old = std::getenv("TMPDIR");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~ScopedTmpDir() {
    if (had_) {
      setenv("TMPDIR", old_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  bool had_ = false;
  std::string old_;
};

// The file goes to the folder named by TMPDIR. Each call gives a new name, which starts with
// "WENP", and creates that file empty.
TEST_F(FileNamesTest, UniqueFilenameCreatesAnEmptyFileInTheTempFolder) {
  ScopedTmpDir tmp(dir_.path());
  std::string a = engine::UniqueFilename();
  std::string b = engine::UniqueFilename();
  // rfind(prefix, 0) == 0 tests that a starts with the prefix.
  EXPECT_EQ(a.rfind(dir_ / "WENP", 0), 0u) << a;
  EXPECT_NE(a, b);
  EXPECT_TRUE(platform::PathExists(a));
  EXPECT_EQ(ReadFileBytes(a), "");
  EXPECT_EQ(engine::ErrorCode, 0);
}

// A TMPDIR folder that does not exist makes the request fail: the result is an empty string, and
// the message names the function.
TEST_F(FileNamesTest, UniqueFilenameFailureSetsTheError) {
  ScopedTmpDir tmp(dir_ / "missing");
  EXPECT_EQ(engine::UniqueFilename(), "");
  EXPECT_NE(engine::ErrorCode, 0);
  EXPECT_EQ(engine::ErrorMsg, "Error requesting unique file name [UniqueFilename]");
}

}  // namespace
