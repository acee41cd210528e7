// Paths: names resolved regardless of case, the settable program path, unique files, free disk
// space, and the private runtime folder.
#include "platform/core/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Each path component is matched against its folder's entries regardless of case and returned as
// spelled on disk; a component with no match, and everything below it, is kept as given, as the
// last two cases show.
TEST(ResolveCaseTest, FindsEntriesRegardlessOfCase) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "Data").c_str(), 0755), 0);
  WriteFileBytes(dir / "Data/exam.dbf", "");
  WriteFileBytes(dir / "Data/EXAM.DBT", "");
  struct Case {
    const char* given;
    const char* expected;
  } cases[] = {
      {"Data/exam.dbf", "Data/exam.dbf"},  // exact
      {"DATA/EXAM.DBF", "Data/exam.dbf"},  // every component resolved
      {"data/exam.dbt", "Data/EXAM.DBT"},  // names as found on disk
      {"DATA/new.dbf", "Data/new.dbf"},    // the missing last part is kept
      {"nothere/exam.dbf", "nothere/exam.dbf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveCase(dir / c.given), dir / c.expected) << c.given;
  }
}

// With two entries that differ only in case, an exact match is taken; otherwise "A.INI" is chosen
// over "a.ini" because 'A' (0x41) sorts before 'a' (0x61) in byte order.
TEST(ResolveCaseTest, ExactNameWinsOverOtherCase) {
  TempDir dir;
  WriteFileBytes(dir / "a.ini", "");
  WriteFileBytes(dir / "A.INI", "");
  EXPECT_EQ(ResolveCase(dir / "A.INI"), dir / "A.INI");
  EXPECT_EQ(ResolveCase(dir / "a.Ini"), dir / "A.INI");  // first in name order
}

// Setting an empty path drops the override, so ProgramPath gives again the real value read first.
TEST(PathsTest, ProgramPathCanBeSetByTests) {
  std::string real = ProgramPath();
  EXPECT_FALSE(real.empty());
  SetProgramPath("/opt/test/Velkorin");
  EXPECT_EQ(ProgramPath(), "/opt/test/Velkorin");
  SetProgramPath("");
  EXPECT_EQ(ProgramPath(), real);
}

// CreateUniqueFile returns 0 and fills the string with a new file whose name starts with the
// folder and prefix and ends in ".TMP"; two calls with the same prefix must give different files.
// In a missing folder it returns nonzero and leaves the string empty.
TEST(PathsTest, UniqueFilesAreNewAndDistinct) {
  TempDir dir;
  std::string a, b;
  ASSERT_EQ(CreateUniqueFile(dir.path(), "WENP", &a), 0);
  ASSERT_EQ(CreateUniqueFile(dir.path(), "WENP", &b), 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(dir / "WENP", 0), 0u);
  EXPECT_EQ(a.substr(a.size() - 4), ".TMP");
  EXPECT_TRUE(PathExists(a));
  EXPECT_NE(CreateUniqueFile(dir / "missing/", "WENP", &a), 0);
  EXPECT_TRUE(a.empty());
}

// A missing path gives -1 even while the test figure of 1536 is set, so the override replaces only
// the real figure for existing paths; after clearing it, the real free space must exceed 1536
// bytes.
TEST(PathsTest, DiskFreeBytes) {
  TempDir dir;
  EXPECT_GT(DiskFreeBytes(dir.path()), 0);
  EXPECT_EQ(DiskFreeBytes(dir / "missing/x"), -1);
  SetTestDiskFreeBytes(1536);
  EXPECT_EQ(DiskFreeBytes(dir.path()), 1536);
  EXPECT_EQ(DiskFreeBytes(dir / "missing/x"), -1);
  ClearTestDiskFreeBytes();
  EXPECT_GT(DiskFreeBytes(dir.path()), 1536);
  // The qualification picks the library's function, not the testing_support::TempDir class brought
  // in by the using declaration; both folder functions must give names ending with a slash.
  EXPECT_EQ(platform::TempDir().back(), '/');
  EXPECT_EQ(CurrentDir().back(), '/');
}

// A folder of someone else: only root can make one.
bool GiveAway(const std::string& path) { return ::lchown(path.c_str(), 65534, 65534) == 0; }

// XDG_RUNTIME_DIR is used only when it is an absolute path to an existing folder closed to others;
// in every other case the result is a per-user folder under TMPDIR, which must exist afterwards
// only when it is used.
TEST(PathsTest, PrivateRuntimeDirIsTheUsersRuntimeFolderWhenItIsPrivate) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string& dir)> make;  // gives XDG_RUNTIME_DIR
    bool used;
  } cases[] = {
      {"a folder of ours closed to others",
       [](const std::string& d) { return mkdir(d.c_str(), 0700) == 0 ? d : ""; }, true},
      {"a folder open to others",
       [](const std::string& d) {
         return mkdir(d.c_str(), 0700) == 0 && chmod(d.c_str(), 0755) == 0 ? d : "";
       },
       false},
      {"a relative path", [](const std::string&) { return std::string("run"); }, false},
      {"a missing folder", [](const std::string& d) { return d; }, false},
      {"a file",
       [](const std::string& d) {
         WriteFileBytes(d, "");
         return d;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "tmp").c_str(), 0755), 0);
    // TMPDIR points into the fresh test folder, so the fallback is made there and its existence
    // can be checked without touching the real temporary folder.
    testing_support::ScopedEnv tmp("TMPDIR", (dir / "tmp").c_str());
    const std::string runtime = c.make(dir / "run");
    testing_support::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.c_str());
    // The fallback carries the effective user id: for uid 1000 it is "tmp/practice-exam-1000/"
    // under the test folder.
    const std::string fallback = dir / ("tmp/practice-exam-" + std::to_string(geteuid()) + "/");
    EXPECT_EQ(PrivateRuntimeDir(), c.used ? runtime + "/" : fallback);
    EXPECT_EQ(PathExists(fallback), !c.used) << "the temporary folder is used only as a fallback";
  }
}

// Without XDG_RUNTIME_DIR, the per-user name under TMPDIR is used only when it is missing (then
// made with mode 0700) or is already a folder of ours closed to others; links, files, open folders
// and another user's folder give an empty result and are left as they were.
TEST(PathsTest, PrivateRuntimeDirTrustsNothingOthersPutInTheTemporaryFolder) {
  const std::string ours = "practice-exam-" + std::to_string(geteuid());
  struct Case {
    const char* name;
    std::function<bool(const std::string& at, const std::string& dir)> make;  // false: skip
    bool used;
  } cases[] = {
      {"nothing: the folder is made", [](const std::string&, const std::string&) { return true; },
       true},
      {"a folder of ours closed to others",
       [](const std::string& at, const std::string&) { return mkdir(at.c_str(), 0700) == 0; },
       true},
      {"a link to a folder of ours",
       [](const std::string& at, const std::string& dir) {
         // The link points to a real folder of ours with mode 0700, so only the link itself can be
         // the reason this case is refused.
         return mkdir((dir + "/elsewhere").c_str(), 0700) == 0 &&
                symlink((dir + "/elsewhere").c_str(), at.c_str()) == 0;
       },
       false},
      {"a dangling link",
       [](const std::string& at, const std::string& dir) {
         return symlink((dir + "/elsewhere").c_str(), at.c_str()) == 0;
       },
       false},
      {"a file",
       [](const std::string& at, const std::string&) {
         WriteFileBytes(at, "");
         return true;
       },
       false},
      {"a folder open to others",
       [](const std::string& at, const std::string&) {
         return mkdir(at.c_str(), 0700) == 0 && chmod(at.c_str(), 0777) == 0;
       },
       false},
      {"another user's folder",
       [](const std::string& at, const std::string&) {
         // The change of owner needs root, so for other users this case returns false and is
         // skipped.
         return mkdir(at.c_str(), 0700) == 0 && GiveAway(at);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Mode 01777 makes the folder world-writable with the sticky bit, so the other cases can be
    // tested under the permissions of a shared temporary folder.
    ASSERT_EQ(mkdir((dir / "tmp").c_str(), 01777), 0);
    testing_support::ScopedEnv tmp("TMPDIR", (dir / "tmp").c_str());
    testing_support::ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
    const std::string at = dir / ("tmp/" + ours);
    if (!c.make(at, dir.path())) {
      std::cout << "skipped: " << c.name << "\n";
      continue;
    }
    const std::string elsewhere = dir / "elsewhere";
    // Recorded so the check below can show that the call neither created the link target nor put
    // anything in it.
    const bool had_elsewhere = PathExists(elsewhere);
    struct stat before {};
    // lstat looks at the name itself, so a link counts as existing even when it dangles, and its
    // own mode and owner are compared.
    const bool existed = lstat(at.c_str(), &before) == 0;
    EXPECT_EQ(PrivateRuntimeDir(), c.used ? at + "/" : "");
    struct stat after {};
    // The name must exist afterwards if it was used or already there; a refused name that was
    // missing must stay missing.
    ASSERT_EQ(lstat(at.c_str(), &after), c.used || existed ? 0 : -1);
    if (existed) {
      EXPECT_EQ(after.st_mode, before.st_mode) << "left as it was";
      EXPECT_EQ(after.st_uid, before.st_uid);
    } else {
      // A newly made folder must have exactly mode 0700; masking with 07777 drops the file-type
      // bits.
      EXPECT_EQ(after.st_mode & 07777, 0700u);
    }
    EXPECT_EQ(PathExists(elsewhere), had_elsewhere) << "a link is not followed";
    if (had_elsewhere) {
      EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    }
  }
}

}  // namespace
}  // namespace platform
