// File search as DOS does it (masks, attributes, sorted names, folders found regardless of
// case) and the erasure of one file or of every file matching a mask.
#include "engine/file_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/error.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "tests/support/engine_fixture.h"

namespace {

using testing_support::WriteFileBytes;

// One row: a mask, a name, whether MaskMatches must accept it, and a label for the failure
// message.
struct MaskCase {
  const char* mask;
  const char* name;
  bool matches;
  const char* what;
};

// Matching ignores case. "*.*" takes any name, even one without a dot. "*." takes only names
// without an extension. Each '?' needs exactly one character. "EXAM.*" needs the whole base and
// allows a missing extension. Stars backtrack, as "a*b*c" shows, and an empty mask matches
// nothing.
TEST(MaskMatchesTest, WindowsStyleMasks) {
  const MaskCase cases[] = {
      {"*.*", "README", true, "star_dot_star_matches_name_without_dot"},
      {"*.*", "a.b.c", true, "star_dot_star_matches_many_dots"},
      {"*", "x.dbf", true, "star"},
      {"*.", "README", true, "star_dot_matches_no_extension"},
      {"*.", "x.dbf", false, "star_dot_rejects_extension"},
      {"*.DBF", "exam.dbf", true, "case_insensitive"},
      {"*.DBF", "exam.dbt", false, "other_extension"},
      {"*.DBF", "exam.dbf.bak", false, "extension_must_end"},
      {"EX??.DBF", "exam.dbf", true, "question_marks"},
      {"EX??.DBF", "exa.dbf", false, "question_mark_needs_a_character"},
      {"EXAM.*", "exam", true, "dot_star_allows_no_extension"},
      {"EXAM.*", "exam.ndx", true, "dot_star_any_extension"},
      {"EXAM.*", "examx", false, "dot_star_needs_whole_base"},
      {"*AM*", "exam.dbf", true, "inner_star"},
      {"a*b*c", "aXXbYYc", true, "backtracking"},
      {"a*b*c", "aXXbYY", false, "backtracking_fails"},
      {"exam.dbf", "EXAM.DBF", true, "plain_name"},
      {"", "x", false, "empty_mask"},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(engine::MaskMatches(c.mask, c.name), c.matches) << c.what;
  }
}

// Holds EXAM.DBF with 5 bytes, a name starting with a dot that searches report as hidden, a file
// made read-only, and a folder whose name also matches "*.dbf".
class FileSearchTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WriteFileBytes(dir_ / "EXAM.DBF", "12345");
    WriteFileBytes(dir_ / "exam.dbt", "");
    WriteFileBytes(dir_ / "notes.txt", "");
    WriteFileBytes(dir_ / ".hidden.dbf", "");
    WriteFileBytes(dir_ / "ro.dbf", "");
    chmod((dir_ / "ro.dbf").c_str(), 0444);
    std::filesystem::create_directory(dir_ / "sub.dbf");
  }

  // Steps FindFirstFile and then FindNextFile until the result is not 0, collecting each name, and
  // each attribute when attrs is given. It checks that the loop ended on 18, then calls EndFind to
  // close the search.
  std::vector<std::string> Search(const std::string& mask, uint8_t attr,
                                  std::vector<uint8_t>* attrs = nullptr) {
    std::vector<std::string> names;
    engine::TSearchRec rec;
    for (int32_t r = engine::FindFirstFile(mask, attr, rec); r == 0;
         r = engine::FindNextFile(rec)) {
      names.push_back(rec.Name);
      if (attrs) attrs->push_back(rec.Attr);
    }
    // 18 is what the search returns once no further entry matches, the same value a mask matching
    // nothing gives.
    EXPECT_EQ(engine::LastFindResult, 18);
    engine::EndFind(rec);
    return names;
  }
};

// With faArchive alone, the hidden file and the folder are left out. The read-only file carries
// faReadOnly on top of faArchive.
TEST_F(FileSearchTest, PlainSearchSkipsHiddenFilesAndFolders) {
  std::vector<uint8_t> attrs;
  EXPECT_EQ(Search(dir_ / "*.DBF", engine::faArchive, &attrs),
            (std::vector<std::string>{"EXAM.DBF", "ro.dbf"}));
  EXPECT_EQ(attrs,
            (std::vector<uint8_t>{engine::faArchive, engine::faArchive | engine::faReadOnly}));
}

// faAnyFile also returns the hidden file, first in the sorted order, and the folder, marked with
// faDirectory.
TEST_F(FileSearchTest, AnyFileSearchReportsEveryEntryWithItsAttributes) {
  std::vector<uint8_t> attrs;
  EXPECT_EQ(Search(dir_ / "*.dbf", engine::faAnyFile, &attrs),
            (std::vector<std::string>{".hidden.dbf", "EXAM.DBF", "ro.dbf", "sub.dbf"}));
  EXPECT_EQ(attrs[0], engine::faArchive | engine::faHidden);
  EXPECT_EQ(attrs[3] & engine::faDirectory, engine::faDirectory);
}

// The name is reported as it is stored on disk, whatever case the mask used. A mask naming one
// file has no next entry, so FindNextFile gives 18.
TEST_F(FileSearchTest, FoundRecordCarriesSizeAndFolder) {
  engine::TSearchRec rec;
  ASSERT_EQ(engine::FindFirstFile(dir_ / "exam.DBF", engine::faArchive, rec), 0);
  EXPECT_EQ(engine::LastFindResult, 0);
  EXPECT_EQ(rec.Name, "EXAM.DBF");
  EXPECT_EQ(rec.Size, 5);
  EXPECT_GT(rec.Time, 0);
  EXPECT_EQ(engine::FindNextFile(rec), 18);
  EXPECT_EQ(engine::LastFindResult, 18);
  engine::EndFind(rec);
}

// "DATA" finds the folder "Data", and '\' in the mask works as a separator.
TEST_F(FileSearchTest, MaskFolderIsResolvedRegardlessOfCase) {
  std::filesystem::create_directory(dir_ / "Data");
  WriteFileBytes(dir_ / "Data/q.dbf", "");
  EXPECT_EQ(Search(dir_ / "DATA\\*.*", engine::faArchive), (std::vector<std::string>{"q.dbf"}));
}

// A missing folder gives 3 and a folder with no match gives 18; LastFindResult repeats each.
TEST_F(FileSearchTest, MissingFolderAndNoMatch) {
  engine::TSearchRec rec;
  EXPECT_EQ(engine::FindFirstFile(dir_ / "nowhere/*.*", engine::faArchive, rec), 3);
  EXPECT_EQ(engine::LastFindResult, 3);
  EXPECT_EQ(engine::FindFirstFile(dir_ / "*.ndx", engine::faArchive, rec), 18);
  EXPECT_EQ(engine::LastFindResult, 18);
}

// Hidden files and masks count, but a folder never does, even when its name matches.
TEST_F(FileSearchTest, FileFound) {
  EXPECT_TRUE(engine::FileFound(dir_ / "exam.dbf"));
  EXPECT_TRUE(engine::FileFound(dir_ / ".hidden.dbf"));
  EXPECT_TRUE(engine::FileFound(dir_ / "*.TXT"));
  EXPECT_FALSE(engine::FileFound(dir_ / "sub.dbf"));
  EXPECT_FALSE(engine::FileFound(dir_ / "exam.ndx"));
}

// Files matching the mask in any case are erased. The read-only one stays and is listed in
// EraseFailures, and the message gives the number that failed and the mask.
TEST_F(FileSearchTest, EraseByMaskCountsAndKeepsFailures) {
  WriteFileBytes(dir_ / "a.tmp", "");
  WriteFileBytes(dir_ / "b.TMP", "");
  WriteFileBytes(dir_ / "c.tmp", "");
  chmod((dir_ / "c.tmp").c_str(), 0444);
  const std::string mask = dir_ / "*.TMP";
  engine::EraseFiles(mask);
  EXPECT_FALSE(platform::PathExists(dir_ / "a.tmp"));
  EXPECT_FALSE(platform::PathExists(dir_ / "b.TMP"));
  EXPECT_TRUE(platform::PathExists(dir_ / "c.tmp"));
  EXPECT_TRUE(platform::PathExists(dir_ / "notes.txt"));
  ASSERT_EQ(engine::EraseFailures.size(), 1u);
  EXPECT_EQ(engine::EraseFailures[0].Name, "c.tmp");
  EXPECT_EQ(engine::ErrorCode, 5);
  EXPECT_EQ(engine::ErrorMsg, "Could not erase 1 files like " + mask);

  // The next call starts with an empty failure list.
  engine::ErrorCode = 0;
  // Making c.tmp writable again lets the second call erase it.
  chmod((dir_ / "c.tmp").c_str(), 0644);
  engine::EraseFiles(mask);
  EXPECT_TRUE(engine::EraseFailures.empty());
  EXPECT_EQ(engine::ErrorCode, 0);
  EXPECT_FALSE(platform::PathExists(dir_ / "c.tmp"));
}

TEST_F(FileSearchTest, EraseOneName) {
  // Erasing a single missing name sets code 2. Erasing a read-only name sets code 5 and keeps the
  // file.
  engine::EraseFiles(dir_ / "exam.DBT");  // found regardless of case
  EXPECT_EQ(engine::ErrorCode, 0);
  EXPECT_FALSE(platform::PathExists(dir_ / "exam.dbt"));

  const std::string missing = dir_ / "gone.dbf";
  engine::EraseFiles(missing);
  EXPECT_EQ(engine::ErrorCode, 2);
  EXPECT_EQ(engine::ErrorMsg, "Error erasing " + missing);

  // ErrorCode is cleared so the read-only check sees its own code.
  engine::ErrorCode = 0;
  engine::EraseFiles(dir_ / "ro.dbf");
  EXPECT_EQ(engine::ErrorCode, 5);
  EXPECT_TRUE(platform::PathExists(dir_ / "ro.dbf"));
}

// Erasing goes through the file layer: a removal it refuses is a failure like any other.
TEST_F(FileSearchTest, EraseThroughTheFileLayer) {
  WriteFileBytes(dir_ / "a.tmp", "");
  // Every removal is refused with EBUSY, while other changes go through.
  platform::SetFileChangeHook([](platform::TFileChange change, const std::string&) {
    return change == platform::TFileChange::kRemove ? EBUSY : 0;
  });
  engine::EraseFiles(dir_ / "exam.dbt");
  // The single-name erase's code is saved before the reset, because the mask erase overwrites
  // ErrorCode.
  const uint16_t one = engine::ErrorCode;
  engine::ErrorCode = 0;
  engine::EraseFiles(dir_ / "*.tmp");
  // The hook is removed right after both erasures, so it affects no other test.
  platform::SetFileChangeHook(nullptr);
  EXPECT_NE(one, 0);
  // The mask erase reports a refused removal as code 5, with the one failure in its list.
  EXPECT_EQ(engine::ErrorCode, 5);
  EXPECT_EQ(engine::EraseFailures.size(), 1u);
  EXPECT_TRUE(platform::PathExists(dir_ / "exam.dbt"));
  EXPECT_TRUE(platform::PathExists(dir_ / "a.tmp"));
}

}  // namespace
