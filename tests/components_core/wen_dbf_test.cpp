// TWenDbf: opening from a USE text or a file name, creating a missing table from its field lines,
// indexes built, rebuilt or refused at the open, the semaphore file, and every field definition
// read and written through the native record.
#include "components/core/wen_dbf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "components/core/wen_common.h"
#include "components/core/wen_dataset.h"
#include "engine/bytes.h"
#include "engine/dbf_file.h"
#include "engine/error.h"
#include "engine/index_driver.h"
#include "engine/ndx_format.h"
#include "engine/work_area.h"
#include "platform/core/clock.h"
#include "platform/core/halt.h"
#include "tests/components_core/class_layer_fixture.h"
#include "tests/support/dbf_layout.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/memo_layout.h"
#include "tests/support/processes.h"

namespace components {
namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;
using testing_support::dbf::FieldSpec;

// A field definition in a table of cases: plain values, made into a FieldSpec where it is used
// (g++ 12 at -O3 takes a std::string inside an array of aggregates for uninitialised when the
// array is destroyed).
struct FieldDef {
  const char* name;
  char type;
  uint8_t len;
  uint8_t dec;
  FieldSpec Spec() const { return {name, type, len, dec}; }
};

Lines FilesIn(const std::string& dir) {
  Lines names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class WenDbfTest : public ClassLayerTest {
 protected:
  // Table a.dbf (names c, a, b) with the index entry "1,<dir>/a.ndx,NAME".
  void SetUpIndexedTable(TWenDbf& t, TCreateIndexType create) {
    t.SetName("Indexed");
    t.SetDbfFileName(dir_ / "a.dbf");
    t.IndexList = {"1," + Ndx() + ",NAME"};
    t.CreateIndex = create;
    t.OnBeforeMakeIndex = [this](TComponent*, const std::string& name, bool& can_make) {
      before_.push_back(name);
      can_make = can_make_;
    };
    t.OnAfterMakeIndex = [this](TComponent*, const std::string& name) { after_.push_back(name); };
  }
  std::string Ndx() const { return dir_ / "a.ndx"; }
  // Builds a.ndx through a component and closes it again.
  void BuildIndex() {
    TWenDbf t;
    SetUpIndexedTable(t, ciAlways);
    t.SetActive(true);
    ASSERT_TRUE(t.Active()) << engine::ErrorMsg;
    before_.clear();
    after_.clear();
  }
  static std::string FirstName(TWenDbf& t) {
    t.GoTop();
    return t.DataSet()->FieldByName("name")->GetText();
  }

  Lines before_, after_;
  bool can_make_ = true;
};

TEST_F(WenDbfTest, UseCommandTextAliasAndExclusive) {
  MakeTable(dir_ / "q.dbf", {"x"});
  TWenDbf t;
  t.SetName("QuestionTable1");
  t.SetDbfFileName(dir_ / "q.dbf");
  EXPECT_EQ(t.OpenCommand(), dir_ / "q.dbf ALIAS QuestionTa");
  t.SetActive(true);
  ASSERT_TRUE(t.Active());
  EXPECT_EQ(engine::Alias(), "QUESTIONTA");
  EXPECT_FALSE(engine::IsExclusive());

  t.SetExclusive(true);  // reopens
  EXPECT_EQ(t.OpenCommand(), dir_ / "q.dbf EXCLUSIVE ALIAS QuestionTa");
  EXPECT_TRUE(t.Active());
  t.RecCount();  // selects its area
  EXPECT_TRUE(engine::IsExclusive());
}

TEST_F(WenDbfTest, DbfFileNameGetsTheDefaultExtensionAndFindsTheFileRegardlessOfCase) {
  struct Case {
    const char* given;
    const char* stored;
  };
  const Case cases[] = {
      {"q", "q.DBF"},
      {"  q.dbf  ", "q.dbf"},
      {"q.", "q."},
      {"data/q.txt", "data/q.txt"},
      {"data.d/q", "data.d/q.DBF"},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    TWenDbf t;
    t.SetDbfFileName(c.given);
    EXPECT_EQ(t.DbfFileName(), c.stored) << c.given;
  }

  MakeTable(dir_ / "q.dbf", {"x", "y"});
  TWenDbf t;
  t.SetName("Questions");
  t.DbfFields = {"OTHER, C, 5, 0"};  // would be created if q.DBF were not found
  t.SetDbfFileName(dir_ / "q");
  EXPECT_EQ(t.DbfFileName(), dir_ / "q.DBF");
  t.SetActive(true);
  ASSERT_TRUE(t.Active());
  EXPECT_EQ(t.RecCount(), 2);
  EXPECT_EQ(t.DataSet()->Fields().size(), 1u);
  EXPECT_EQ(FilesIn(dir_.path()), (Lines{"q.dbf"}));

  // An empty name closes the table.
  t.SetDbfFileName("");
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(t.Area(), 0);
  EXPECT_FALSE(t.DataSet()->Active());
}

TEST_F(WenDbfTest, ActiveWithoutAFileNameDoesNothing) {
  TWenDbf t;
  t.SetName("Nothing");
  t.SetActive(true);
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(t.Area(), 0);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(WenDbfTest, ActiveSetWhileLoadingOpensInLoaded) {
  MakeTable(dir_ / "a.dbf", {"a1"});
  TWenDbf t;
  t.BeginLoading();
  t.SetName("Loaded");
  t.SetDbfFileName(dir_ / "a.dbf");
  t.SetActive(true);
  EXPECT_EQ(t.Area(), 0);
  t.Loaded();
  EXPECT_TRUE(t.Active());
  EXPECT_TRUE(t.DataSet()->Active());
  EXPECT_EQ(t.DataSet()->FieldByName("name")->GetText(), "a1");
}

TEST_F(WenDbfTest, CreatesAMissingTableFromDbfFields) {
  TWenDbf t;
  t.SetName("Created");
  t.DbfFields = {"name, c, 12, 0", "skipped, X, 0, 0", "price,N,8,2",
                 "when, D, 0, 0",  "ok, L, 0, 0",      "note, M, 0, 0"};
  t.SetDbfFileName(dir_ / "new");
  t.SetActive(true);
  ASSERT_TRUE(t.Active()) << engine::ErrorMsg;
  EXPECT_TRUE(messages_.empty());
  Lines fields;
  for (const TWenField* f : t.DataSet()->Fields()) {
    fields.push_back(f->FieldName + " " + f->FieldType + " " + std::to_string(f->Len) + " " +
                     std::to_string(f->Dec));
  }
  EXPECT_EQ(fields, (Lines{"name C 12 0", "price N 8 2", "when D 8 0", "ok L 1 0", "note M 10 0"}));
  EXPECT_EQ(FilesIn(dir_.path()), (Lines{"new.DBF", "new.DBT"}));
}

TEST_F(WenDbfTest, ABadFieldLineCreatesNoTableAndTheOpenFails) {
  const char* bad[] = {
      "name, C, 10",        // two commas
      "name, C, 10, 0, 1",  // four commas
      "name, Z, 10, 0",     // unknown type
      "num, N, 20, 0",      // too wide
      "num, N, 18, 16",     // too many decimals
      "num, N, 5, 4",       // no room for the digits before the point
      "text, C, 255, 0",    // too wide
      "text, C, -1, 0",     // out of range
      "text, C, 300, 0",    // out of range
      ", C, 10, 0",         // no name
  };
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    messages_.clear();
    TWenDbf t;
    t.SetName("Bad");
    t.DbfFields = {"good, C, 5, 0", line};
    t.SetDbfFileName(dir_ / "bad.dbf");
    t.SetActive(true);
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(engine::ErrorCode, 2);
    EXPECT_EQ(messages_, Lines{"Could not create '" + (dir_ / "bad.dbf") + "'"});
    EXPECT_TRUE(FilesIn(dir_.path()).empty());
  }

  messages_.clear();
  TWenDbf t;
  t.SetName("Empty");
  t.SetDbfFileName(dir_ / "empty.dbf");
  t.SetActive(true);
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(messages_, (Lines{"FieldList.Count is <= 0 trying to create a database",
                              "Could not create '" + (dir_ / "empty.dbf") + "'"}));
}

TEST_F(WenDbfTest, NamesMustDifferInTheirFirstTenCharacters) {
  TWenDbf a, b;
  a.SetName("QuestionsAB");
  b.SetName("Other");
  b.SetName("questionsaX1");
  EXPECT_EQ(b.GetName(), "Other");
  EXPECT_EQ(messages_, Lines{LoadMsg(kMsgNameNotUnique)});
  b.SetName("  ");
  EXPECT_EQ(b.GetName(), "Other");
  EXPECT_EQ(messages_.back(), "This field cannot be left empty!");
  // Only the first 10 characters count; without notices the name is still refused.
  b.SetName("QuestionsBA");
  EXPECT_EQ(b.GetName(), "QuestionsBA");
  MessageMode(3);
  messages_.clear();
  b.SetName("QUESTIONSABC");
  EXPECT_EQ(b.GetName(), "QuestionsBA");
  EXPECT_TRUE(messages_.empty());
  // Renaming a component to itself in other letters is allowed.
  a.SetName("questionsab");
  EXPECT_EQ(a.GetName(), "questionsab");
}

TEST_F(WenDbfTest, AMissingIndexIsBuiltUnlessTheHandlerRefuses) {
  MakeTable(dir_ / "a.dbf", {"c", "a", "b"});
  {
    TWenDbf t;
    SetUpIndexedTable(t, ciNotFound);
    t.SetActive(true);
    ASSERT_TRUE(t.Active()) << engine::ErrorMsg;
    EXPECT_EQ(before_, Lines{Ndx()});
    EXPECT_EQ(after_, Lines{Ndx()});
    EXPECT_EQ(FirstName(t), "a");  // in index order
  }
  std::filesystem::remove(Ndx());
  before_.clear();
  after_.clear();
  can_make_ = false;
  TWenDbf t;
  SetUpIndexedTable(t, ciNotFound);
  t.SetActive(true);
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(engine::ErrorCode, 2);  // the second pass found no file
  EXPECT_EQ(before_, Lines{Ndx()});
  EXPECT_TRUE(after_.empty());
  EXPECT_EQ(t.Area(), 0);
  EXPECT_FALSE(engine::AbortOnError);
}

TEST_F(WenDbfTest, WithCiNeverAMissingIndexFailsTheOpen) {
  MakeTable(dir_ / "a.dbf", {"c", "a", "b"});
  TWenDbf t;
  SetUpIndexedTable(t, ciNever);
  t.SetActive(true);
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(engine::ErrorCode, 2);
  EXPECT_NE(engine::ErrorMsg.find("a.ndx"), std::string::npos);
  EXPECT_TRUE(before_.empty());
  EXPECT_FALSE(std::filesystem::exists(Ndx()));

  // With halting on the engine's message stops the program.
  EXPECT_EXIT(
      {
        platform::SetMessageHook(nullptr);
        engine::AbortOnError = true;
        TWenDbf u;
        SetUpIndexedTable(u, ciNever);
        u.SetName("Halting");
        u.SetActive(true);
      },
      testing::ExitedWithCode(2), "Attempt to open .*a.ndx");
}

TEST_F(WenDbfTest, UnusableIndexFilesAreRebuiltWithHaltingLeftOn) {
  MakeTable(dir_ / "a.dbf", {"c", "a", "b"});
  BuildIndex();
  const std::string good = ReadFileBytes(Ndx());
  std::string key_maker = good;
  std::memset(key_maker.data() + engine::kNdxExprOffset, 0, engine::kNdxExprSize);
  std::memcpy(key_maker.data() + engine::kNdxExprOffset, engine::kKeyMakerText,
              std::strlen(engine::kKeyMakerText));
  // Left marked by a failed write: no longer matches its table.
  std::string marked = good;
  engine::PutI32LE(marked.data() + engine::kNdxCountOffset, engine::kNdxOutOfDateCount);
  engine::PutI32LE(marked.data() + engine::kNdxCheckOffset, ~engine::kNdxOutOfDateCount);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"100 bytes (222)", std::string(100, 'x')},
      {"made by a key routine (223)", key_maker},
      {"marked out of date (222)", marked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(Ndx(), c.bytes);
    before_.clear();
    engine::AbortOnError = true;  // a failure would end the test program
    TWenDbf t;
    SetUpIndexedTable(t, ciNotFound);
    t.SetActive(true);
    EXPECT_TRUE(t.Active());
    EXPECT_TRUE(engine::AbortOnError);
    engine::AbortOnError = false;
    EXPECT_EQ(before_, Lines{Ndx()});
    EXPECT_EQ(FirstName(t), "a");
  }
}

TEST_F(WenDbfTest, CiVerifyHeaderRebuildsAnIndexWhoseCountDoesNotMatch) {
  MakeTable(dir_ / "a.dbf", {"c", "a", "b"});
  BuildIndex();
  {
    TWenDbf t;  // the stored count matches: opened as it is
    SetUpIndexedTable(t, ciVerifyHeader);
    t.SetActive(true);
    ASSERT_TRUE(t.Active());
    EXPECT_TRUE(before_.empty());
  }
  // Breaking the count's check gives -1.
  std::string bytes = ReadFileBytes(Ndx());
  engine::PutI32LE(bytes.data() + engine::kNdxCheckOffset, 12345);
  WriteFileBytes(Ndx(), bytes);
  ASSERT_EQ(engine::IndexHeaderRecCount(Ndx()), -1);
  engine::ErrorCode = 0;

  TWenDbf t;
  SetUpIndexedTable(t, ciVerifyHeader);
  t.SetActive(true);
  ASSERT_TRUE(t.Active());
  EXPECT_EQ(before_, Lines{Ndx()});
  EXPECT_EQ(engine::IndexHeaderRecCount(Ndx()), 3);
}

TEST_F(WenDbfTest, AStaleSemaphoreFileIsRemovedButOneInUseIsKept) {
  const std::string table = dir_ / "a.dbf";
  MakeTable(table, {"c", "a", "b"});
  BuildIndex();
  const std::string semaphore = dir_ / "a.@S@";
  ASSERT_FALSE(std::filesystem::exists(semaphore));

  // Left behind by a program that died: removed, so ciAlways rebuilds.
  WriteFileBytes(semaphore, std::string("\x01\x00\x00\x00", 4));
  {
    TWenDbf t;
    SetUpIndexedTable(t, ciAlways);
    t.SetActive(true);
    ASSERT_TRUE(t.Active()) << engine::ErrorMsg;
    EXPECT_EQ(before_, Lines{Ndx()});
    EXPECT_EQ(t.CreateIndex, ciAlways);
  }
  EXPECT_FALSE(std::filesystem::exists(semaphore));  // the last logout removed it
  before_.clear();

  // Held by another program that has the index open: kept, and nothing is rebuilt.
  testing_support::ChildProcesses children;
  testing_support::Pipe ready, done;
  children.Start([&] {
    ready.CloseRead();
    done.CloseWrite();
    engine::Select(0);
    engine::USE(table, nullptr, 0);
    engine::Set_Index_ToLFN(Ndx(), 1);
    if (engine::ErrorCode != 0) return 1;
    ready.Put('R');
    done.WaitClosed();
    return 0;
  });
  ready.CloseWrite();
  done.CloseRead();
  ASSERT_EQ(ready.Get(), 'R');
  ASSERT_TRUE(std::filesystem::exists(semaphore));
  TWenDbf t;
  SetUpIndexedTable(t, ciAlways);
  t.SetActive(true);
  ASSERT_TRUE(t.Active()) << engine::ErrorMsg;
  EXPECT_TRUE(before_.empty());
  EXPECT_EQ(t.CreateIndex, ciNotFound);
  EXPECT_TRUE(std::filesystem::exists(semaphore));
  EXPECT_EQ(FirstName(t), "a");
}

// ---- Field definitions other tools write ----------------------------------------------------

class WenDbfFieldDefTest : public WenDbfTest {
 protected:
  void SetUp() override {
    WenDbfTest::SetUp();
    platform::SetTestNow({2026, 3, 7});  // the date the fixtures' headers hold
  }
  void TearDown() override {
    platform::ClearTestNow();
    WenDbfTest::TearDown();
  }
  // Writes t.dbf (with an empty memo file when a field is a memo) holding `records`.
  std::string WriteTable(const std::vector<FieldSpec>& fields, const Lines& records) {
    bool memo = false;
    for (const FieldSpec& f : fields) memo = memo || f.type == 'M';
    const std::string path = dir_ / "t.dbf";
    WriteFileBytes(path, testing_support::dbf::Table(memo ? 0x83 : 0x03, fields, records));
    if (memo) {
      std::string dbt(512, '\0');
      engine::PutU32LE(dbt.data(), 1);
      WriteFileBytes(dir_ / "t.dbt", dbt);
    }
    return path;
  }
  // Opens the table as the programs open their question table: read-only and shared.
  static void OpenAsThePrograms(TWenDbf& t, const std::string& path) {
    const TScopedValue<uint16_t> read_only(engine::OpenModeOverride, 0);
    t.SetName("WenDbf1");
    t.SetDbfFileName(path);
    t.SetActive(true);
  }
  static void OpenExclusive(TWenDbf& t, const std::string& path) {
    t.SetName("WenDbf1");
    t.SetExclusive(true);
    t.SetDbfFileName(path);
    t.SetActive(true);
  }
  static std::string Text(TWenDbf& t, const std::string& field) {
    return t.DataSet()->FieldByName(field)->GetText();
  }
};

// Each definition sits between HEAD C(4) and TAIL N(5,0) in a one-record table; it reads as the
// text given, and an exclusive post that sets TAIL and then the field (when a text is given)
// changes no other byte of the file than those two fields' own. A value written past the
// field's slot lands in TAIL's integer.
TEST_F(WenDbfFieldDefTest, EveryDefinitionReadsAndWritesItsOwnBytes) {
  struct Case {
    FieldDef def;
    std::string stored;   // the field's bytes in the record
    std::string text;     // as read
    const char* write;    // set on the post (nullptr: left as it is)
    std::string written;  // the field's bytes afterwards
  };
  const std::string c255 = "A long text" + std::string(244, ' ');
  const std::string n255 = std::string(252, ' ') + "123";
  const Case cases[] = {
      {{"V", 'C', 0, 0}, "", "", "ab", ""},
      {{"V", 'C', 1, 0}, "x", "x", "yz", "y"},
      {{"V", 'C', 5, 3}, "abc  ", "abc", "de", "de   "},
      {{"V", 'C', 255, 0}, c255, "A long text", "hello", "hello" + std::string(250, ' ')},
      {{"V", 'N', 0, 0}, "", "0", "7", ""},
      {{"V", 'N', 0, 2}, "", "0.00", nullptr, ""},
      {{"V", 'N', 2, 1}, ".5", "0.5", nullptr, ".5"},
      {{"V", 'N', 3, 5}, "1.5", "1.50000", nullptr, "1.5"},
      {{"V", 'N', 5, 0}, "   42", "42", "-17", "  -17"},
      {{"V", 'N', 9, 0}, "999999999", "999999999", "-99999999", "-99999999"},
      {{"V", 'N', 10, 0}, "9999999999", "9999999999", "-999999999", "-999999999"},
      {{"V", 'N', 12, 0}, "  3000000000", "3000000000", nullptr, "  3000000000"},
      {{"V", 'N', 12, 0}, " -3000000000", "-3000000000", "4000000001", "  4000000001"},
      {{"V", 'N', 20, 0},
       std::string(10, ' ') + "3000000000",
       "3000000000",
       "-9223372036854775808",
       "-9223372036854775808"},
      {{"V", 'N', 20, 0},
       " 9223372036854775807",
       "9223372036854775807",
       nullptr,
       " 9223372036854775807"},
      {{"V", 'N', 20, 0},
       "99999999999999999999",
       "9223372036854775807",
       nullptr,
       "99999999999999999999"},
      {{"V", 'F', 15, 0}, "  -123456789012", "-123456789012", "12", "             12"},
      {{"V", 'N', 20, 18},
       std::string(16, ' ') + "1.25",
       "1.250000000000000000",
       "2.5",
       "2.500000000000000000"},
      {{"V", 'N', 255, 0}, n255, "123", "-9", std::string(253, ' ') + "-9"},
      {{"V", 'N', 255, 255},
       std::string(252, ' ') + "0.5",
       "0.5" + std::string(254, '0'),
       nullptr,
       std::string(252, ' ') + "0.5"},
      {{"V", 'F', 2, 1}, ".5", "0.5", nullptr, ".5"},
      {{"V", 'F', 8, 2}, "   -3.25", "-3.25", "4.125", "    4.13"},
      {{"V", 'D', 8, 0}, "20240315", "03/15/24", "03/16/24", "20240316"},
      {{"V", 'D', 8, 2}, "20240315", "03/15/24", "03/16/24", "20240316"},
      {{"V", 'D', 0, 0}, "", "  /  /  ", "03/16/24", ""},
      {{"V", 'D', 10, 0}, "20240315  ", "03/15/24", "03/16/24", "20240316  "},
      {{"V", 'L', 1, 0}, "T", "true", "false", "F"},
      {{"V", 'L', 1, 2}, "y", "true", "false", "F"},
      {{"V", 'L', 0, 0}, "", "false", "true", ""},
      {{"V", 'L', 3, 0}, "Y  ", "true", "false", "F  "},
      {{"V", 'M', 10, 0}, "         3", "MEMO", nullptr, "         3"},
      {{"V", 'M', 10, 2}, "          ", "none", nullptr, "          "},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(1, c.def.type) + "(" + std::to_string(c.def.len) + "," +
                             std::to_string(c.def.dec) + ")";
    SCOPED_TRACE(name);
    ASSERT_EQ(c.stored.size(), c.def.len);
    ASSERT_EQ(c.written.size(), c.def.len);
    const std::vector<FieldSpec> fields = {{"HEAD", 'C', 4, 0}, c.def.Spec(), {"TAIL", 'N', 5, 0}};
    const std::string path = WriteTable(fields, {" head" + c.stored + "   12"});
    {
      TWenDbf t;
      OpenAsThePrograms(t, path);
      ASSERT_TRUE(t.Active()) << engine::ErrorMsg;
      EXPECT_EQ(Text(t, "head"), "head");
      EXPECT_EQ(Text(t, "v"), c.text);
      EXPECT_EQ(Text(t, "tail"), "12");
    }
    {
      TWenDbf t;
      OpenExclusive(t, path);
      ASSERT_TRUE(t.Active()) << engine::ErrorMsg;
      t.DataSet()->Edit();
      t.DataSet()->FieldByName("tail")->SetText("345");
      if (c.write != nullptr) t.DataSet()->FieldByName("v")->SetText(c.write);
      ASSERT_TRUE(t.DataSet()->Post());
    }
    EXPECT_EQ(ReadFileBytes(path),
              testing_support::dbf::Table(c.def.type == 'M' ? 0x83 : 0x03, fields,
                                          {" head" + c.written + "  345"}));
    EXPECT_TRUE(messages_.empty());
  }
}

// Soft returns (0x8D LF, where an editor wrapped a paragraph) join the pieces of a paragraph into
// one memo line, each as one blank (none added beside a blank); hard returns end lines.
TEST_F(WenDbfFieldDefTest, SoftReturnsJoinTheParagraphIntoOneMemoLine) {
  struct Case {
    const char* name;
    std::string text;
    Lines lines;
  };
  const Case cases[] = {
      {"pieces of a paragraph, then a hard return",
       "First piece of\x8D\nthe paragraph\x8D\nends here.\r\nNext line\r\n",
       {"First piece of the paragraph ends here.", "Next line"}},
      {"blanks at the joins", "a blank \x8D\nthen\x8D\n one", {"a blank then one"}},
      {"a soft return at the end", "last\x8D\n", {"last"}},
      {"a soft return after an empty line", "one\r\n\r\n\x8D\ntwo", {"one", "", "two"}},
      {"0x8D without LF is a letter",
       "a\x8D"
       "b\r\nc",
       {"a\x8D"
        "b",
        "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteTable({{"NOTE", 'M', 10, 0}}, {"          1"});
    WriteFileBytes(dir_ / "t.dbt", testing_support::memo::Header131(3) + c.text + "\x1A");
    TWenDbf t;
    OpenAsThePrograms(t, path);
    ASSERT_TRUE(t.Active()) << engine::ErrorMsg;
    Lines lines;
    t.GetMemo(1, lines);
    EXPECT_EQ(lines, c.lines);
  }
}

// NAME C(4) and X C(0): the table is 103 bytes, one record " abcd".
TEST_F(WenDbfFieldDefTest, ACharacterFieldOfLengthZeroAtTheEndOfTheRecord) {
  const std::vector<FieldSpec> fields = {{"NAME", 'C', 4, 0}, {"X", 'C', 0, 0}};
  const std::string path = WriteTable(fields, {" abcd"});
  ASSERT_EQ(ReadFileBytes(path).size(), 103u);
  {
    TWenDbf t;
    OpenAsThePrograms(t, path);
    ASSERT_TRUE(t.Active()) << engine::ErrorMsg;
    EXPECT_EQ(Text(t, "name"), "abcd");
    EXPECT_EQ(Text(t, "x"), "");
  }
  {
    TWenDbf t;
    OpenExclusive(t, path);
    ASSERT_TRUE(t.Active()) << engine::ErrorMsg;
    t.DataSet()->Edit();
    t.DataSet()->FieldByName("x")->SetText("q");
    t.DataSet()->FieldByName("name")->SetText("wxyz");
    ASSERT_TRUE(t.DataSet()->Post());
  }
  EXPECT_EQ(ReadFileBytes(path), testing_support::dbf::Table(0x03, fields, {" wxyz"}));
}

// A memo reference of another width than 10 is not one this format writes: the open is
// refused with one message naming the field and its definition, and no table stays open.
TEST_F(WenDbfFieldDefTest, AMemoReferenceOfAnotherWidthIsRefused) {
  struct Case {
    FieldDef def;
    std::string stored;
    const char* message;
  };
  const Case cases[] = {
      {{"NOTES", 'M', 4, 0},
       std::string("\x31\0\0\0", 4),
       "Field 'notes' defined as M(4,0) cannot be read"},
      {{"NOTES", 'M', 0, 0}, "", "Field 'notes' defined as M(0,0) cannot be read"},
      {{"NOTES", 'M', 255, 3},
       std::string(254, ' ') + "1",
       "Field 'notes' defined as M(255,3) cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string path = WriteTable({{"HEAD", 'C', 4, 0}, c.def.Spec()}, {" head" + c.stored});
    TWenDbf t;
    try {
      OpenAsThePrograms(t, path);
      ADD_FAILURE() << "opened";
    } catch (const EWendalError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(t.Area(), 0);
    EXPECT_TRUE(t.DataSet()->Fields().empty());
    EXPECT_TRUE(messages_.empty());
  }
}

// The largest field count the format holds.
TEST_F(WenDbfFieldDefTest, ATableOf255FieldsOpens) {
  std::vector<FieldSpec> fields;
  std::string record = " ";
  for (int i = 1; i <= 255; ++i) {
    fields.push_back({"F" + std::to_string(i), 'C', 1, 0});
    record += static_cast<char>('a' + i % 26);
  }
  const std::string path = WriteTable(fields, {record});
  TWenDbf t;
  OpenAsThePrograms(t, path);
  ASSERT_TRUE(t.Active()) << engine::ErrorMsg;
  ASSERT_EQ(t.DataSet()->Fields().size(), 255u);
  EXPECT_EQ(Text(t, "f255"), std::string(1, 'a' + 255 % 26));
}

}  // namespace
}  // namespace components
