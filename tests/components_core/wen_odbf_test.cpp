// TWenODbf: components on their own areas, records another program appends, error 1103 without
// a table, writes under their locks, memos, and bookmarks.
#include "components/core/wen_odbf.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "components/core/wen_common.h"
#include "components/core/wen_dataset.h"
#include "components/core/wen_dbf.h"
#include "engine/bytes.h"
#include "engine/dbf_file.h"
#include "engine/error.h"
#include "engine/memo_file.h"
#include "engine/work_area.h"
#include "platform/core/file.h"
#include "platform/core/halt.h"
#include "platform/core/paths.h"
#include "tests/components_core/class_layer_fixture.h"
#include "tests/support/dbf_layout.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/memo_layout.h"
#include "tests/support/processes.h"

namespace components {
namespace {

class WenODbfTest : public ClassLayerTest {
 protected:
  // A table component named `name` on `file` (in the test folder), opened.
  void OpenTable(TWenDbf& t, const std::string& name, const std::string& file) {
    t.SetName(name);
    t.SetDbfFileName(dir_ / file);
    t.SetActive(true);
    ASSERT_TRUE(t.Active()) << engine::ErrorCode << " " << engine::ErrorMsg;
  }
  static std::string Text(TWenDbf& t, const std::string& field) {
    return t.DataSet()->FieldByName(field)->GetText();
  }
};

TEST_F(WenODbfTest, TwoComponentsMovedAlternatelyStayOnTheirOwnTables) {
  MakeTable(dir_ / "a.dbf", {"a1", "a2", "a3"}, true);
  MakeTable(dir_ / "b.dbf", {"b1", "b2", "b3", "b4"}, true);
  TWenDbf a, b;
  OpenTable(a, "TableA", "a.dbf");
  OpenTable(b, "TableB", "b.dbf");
  // Each handler reads its own component's record.
  std::string seen_a, seen_b;
  a.OnDataChange = [&](TWenDataSource*, TWenField*) { seen_a = Text(a, "name"); };
  b.OnDataChange = [&](TWenDataSource*, TWenField*) { seen_b = Text(b, "name"); };

  a.Go(2);
  EXPECT_EQ(seen_a, "a2");
  b.Go(4);
  EXPECT_EQ(seen_b, "b4");
  EXPECT_TRUE(a.Next());
  EXPECT_EQ(seen_a, "a3");
  b.GoTop();
  EXPECT_EQ(seen_b, "b1");
  seen_a.clear();
  EXPECT_FALSE(a.Next());  // past the last record: EOF, and the handler runs again
  EXPECT_EQ(seen_a, "a3");
  EXPECT_TRUE(b.Next());
  EXPECT_EQ(seen_b, "b2");

  EXPECT_EQ(a.RecNo(), 3);
  EXPECT_TRUE(a.DataSet()->Eof());
  EXPECT_EQ(b.RecNo(), 2);
  EXPECT_EQ(Text(b, "num"), "2");
  EXPECT_EQ(a.RecCount(), 3);
  EXPECT_EQ(b.RecCount(), 4);
}

TEST_F(WenODbfTest, NextFromTheLastRecordReachesTheRecordAnotherProgramAppended) {
  const std::string file = dir_ / "a.dbf";
  MakeTable(file, {"a1", "a2"}, true);
  // A second program has the table open and appends a blank record when the parent sends 'A'.
  testing_support::ChildProcesses children;
  testing_support::Pipe to_parent, to_child;
  const pid_t writer = children.Start([&] {
    to_parent.CloseRead();
    to_child.CloseWrite();
    engine::Select(0);
    engine::USE(file, nullptr, 0);
    if (engine::ErrorCode != 0) return 1;
    to_parent.Put('O');
    if (to_child.Get() != 'A' || !engine::ALock()) return 2;
    engine::ClearRecord();
    engine::Append();
    engine::Unlock();
    return engine::ErrorCode == 0 ? 0 : 3;
  });
  to_parent.CloseWrite();
  to_child.CloseRead();
  ASSERT_EQ(to_parent.Get(), 'O');
  TWenDbf t;
  OpenTable(t, "TableA", "a.dbf");
  t.Go(2);
  ASSERT_FALSE(t.DataSet()->Eof());
  to_child.Put('A');
  ASSERT_EQ(children.Wait(writer), 0);

  EXPECT_TRUE(t.Next());
  EXPECT_EQ(t.RecNo(), 3);
  EXPECT_EQ(Text(t, "name"), "");
  EXPECT_FALSE(t.DataSet()->Eof());
  EXPECT_FALSE(t.Next());
  EXPECT_TRUE(t.DataSet()->Eof());
  EXPECT_EQ(t.RecCount(), 3);
}

TEST_F(WenODbfTest, AnOperationWithoutAnOpenTableStopsTheProgramWith1103) {
  for (bool halt : {true, false}) {
    SCOPED_TRACE(halt);
    EXPECT_EXIT(
        {
          platform::SetMessageHook(nullptr);  // the halt box goes to stderr
          engine::AbortOnError = halt;
          TWenDbf t;
          t.SetName("Closed");
          t.RecCount();
        },
        testing::ExitedWithCode(255), "Database is not open \\[RecCount\\]");
  }
  // A component whose table was closed again is closed too.
  MakeTable(dir_ / "a.dbf", {"a1"}, true);
  EXPECT_EXIT(
      {
        platform::SetMessageHook(nullptr);
        TWenDbf t;
        OpenTable(t, "Closed", "a.dbf");
        t.SetActive(false);
        t.Go(1);
      },
      testing::ExitedWithCode(255), "Database is not open \\[Go\\]");
}

TEST_F(WenODbfTest, EditPostAndAppendWriteThroughTheEngine) {
  MakeTable(dir_ / "a.dbf", {"a1", "a2"}, true);
  {
    TWenDbf t;
    OpenTable(t, "TableA", "a.dbf");
    TWenDataSet* ds = t.DataSet();
    EXPECT_TRUE(ds->CanModify());
    t.Go(2);
    ds->Edit();
    ds->FieldByName("name")->SetText("changed");
    EXPECT_TRUE(ds->Post());
    ds->Append();
    ds->FieldByName("name")->SetText("new");
    ds->FieldByName("num")->SetText("42");
    EXPECT_TRUE(ds->Post());
    EXPECT_EQ(t.RecCount(), 3);
  }
  TWenDbf t;
  OpenTable(t, "TableA", "a.dbf");
  Lines names;
  for (int32_t n = 1; n <= t.RecCount(); ++n) {
    t.Go(n);
    names.push_back(Text(t, "name") + "/" + Text(t, "num"));
  }
  EXPECT_EQ(names, (Lines{"a1/1", "changed/2", "new/42"}));
}

TEST_F(WenODbfTest, ATableOpenedReadOnlyCannotBeModified) {
  MakeTable(dir_ / "a.dbf", {"a1"}, true);
  engine::OpenModeOverride = platform::kModeRead | platform::kShareDenyNone;
  TWenDbf t;
  OpenTable(t, "TableA", "a.dbf");
  EXPECT_FALSE(t.DataSet()->CanModify());
  EXPECT_THROW(t.DataSet()->Edit(), EWendalError);
  TWenDataLink link;
  link.SetDataSource(&t);
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(t.DataSet()->State(), stBrowse);
}

// A second program holds the lock of record 1 until the parent sends 'U'.
class LockHolder {
 public:
  LockHolder(testing_support::ChildProcesses& children, const std::string& table) {
    children.Start([&, table] {
      to_parent_.CloseRead();
      to_child_.CloseWrite();
      engine::Select(0);
      engine::USE(table, nullptr, 0);
      engine::GO(1);
      if (engine::ErrorCode != 0 || !engine::RLock()) return 1;
      to_parent_.Put('L');
      if (to_child_.Get() != 'U') return 2;
      engine::Unlock();
      to_parent_.Put('u');
      to_child_.WaitClosed();
      return 0;
    });
    to_parent_.CloseWrite();
    to_child_.CloseRead();
    EXPECT_EQ(to_parent_.Get(), 'L');
  }
  void Release() {
    to_child_.Put('U');
    EXPECT_EQ(to_parent_.Get(), 'u');
  }

 private:
  testing_support::Pipe to_parent_, to_child_;
};

TEST_F(WenODbfTest, LockFailuresOnPost) {
  const std::string file = dir_ / "a.dbf";
  MakeTable(file, {"a1"}, true);
  struct Case {
    const char* name;
    bool handler;
    bool resolved;
    bool release_in_handler;
    bool written;
    int handler_calls;
  };
  const Case cases[] = {
      {"no handler: the notice", false, false, false, false, 0},
      {"handler gives up", true, false, false, false, 1},
      {"resolved but still locked: one retry", true, true, false, false, 1},
      {"resolved after the lock went: written", true, true, true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    testing_support::ChildProcesses children;
    LockHolder holder(children, file);
    {
      TWenDbf t;
      OpenTable(t, "TableA", "a.dbf");
      int calls = 0;
      if (c.handler) {
        t.OnRLockFailedOnPost = [&](TComponent* sender, bool& resolved) {
          EXPECT_EQ(sender, &t);
          EXPECT_TRUE(resolved);
          ++calls;
          if (c.release_in_handler) holder.Release();
          resolved = c.resolved;
        };
      }
      int after_post = 0;
      t.DataSet()->AfterPost = [&](TWenDataSet*) { ++after_post; };
      t.DataSet()->Edit();
      t.DataSet()->FieldByName("name")->SetText("mine");
      EXPECT_EQ(t.DataSet()->Post(), c.written);
      EXPECT_EQ(calls, c.handler_calls);
      EXPECT_EQ(after_post, c.written ? 1 : 0);
      EXPECT_EQ(messages_, c.handler ? Lines{} : Lines{"Lock failed [_Post]"});
      if (!c.written) {
        // The edit stays, with the user's text.
        EXPECT_EQ(t.DataSet()->State(), stEdit);
        EXPECT_EQ(Text(t, "name"), "mine");
        t.DataSet()->Cancel();
      }
    }
    if (!c.release_in_handler) holder.Release();
    TWenDbf t;
    OpenTable(t, "TableA", "a.dbf");
    EXPECT_EQ(Text(t, "name"), c.written ? "mine" : "a1");
    if (c.written) {
      // Back to the original text for the next case.
      t.DataSet()->Edit();
      t.DataSet()->FieldByName("name")->SetText("a1");
      ASSERT_TRUE(t.DataSet()->Post());
    }
  }
}

// Fails every write to the index semaphore file, so that the engine raises in the middle of a
// write.
int FailSemaphoreWrites(platform::TFileChange change, const std::string& path) {
  const bool semaphore = path.size() >= 4 && path.compare(path.size() - 4, 4, ".@S@") == 0;
  return change == platform::TFileChange::kWrite && semaphore ? EIO : 0;
}

// A write that raises (here from the index semaphore) still releases its lock: another program
// then takes the record lock or the append lock at once.
TEST_F(WenODbfTest, AWriteThatRaisesReleasesItsLock) {
  const std::string file = dir_ / "a.dbf";
  MakeTable(file, {"a1", "a2"}, true);
  const std::vector<std::string> indexes = {"1," + (dir_ / "a.ndx") + ",NAME"};
  {
    TWenDbf t;  // builds the index
    t.IndexList = indexes;
    OpenTable(t, "TableA", "a.dbf");
  }
  for (const bool insert : {false, true}) {
    SCOPED_TRACE(insert ? "insert: the append lock" : "post: the record lock");
    // The other program opens the table first and tries the lock when told to.
    testing_support::ChildProcesses children;
    testing_support::Pipe to_parent, to_child;
    const pid_t pid = children.Start([&] {
      to_parent.CloseRead();
      to_child.CloseWrite();
      engine::Select(0);
      engine::USE(file, nullptr, 0);
      engine::GO(1);
      to_parent.Put(engine::ErrorCode == 0 ? 'o' : 'e');
      if (to_child.Get() != 'l') return 1;
      to_parent.Put(insert ? (engine::ALock() ? 'L' : 'F') : (engine::RLock() ? 'L' : 'F'));
      return 0;
    });
    to_parent.CloseWrite();
    to_child.CloseRead();
    ASSERT_EQ(to_parent.Get(), 'o');

    TWenDbf t;
    t.IndexList = indexes;
    OpenTable(t, "TableA", "a.dbf");
    TWenDataSet* ds = t.DataSet();
    if (insert) {
      ds->Append();
    } else {
      t.Go(1);
      ds->Edit();
    }
    ds->FieldByName("name")->SetText("mine");
    platform::SetFileChangeHook(&FailSemaphoreWrites);
    EXPECT_THROW(ds->Post(), EWendalError);
    platform::SetFileChangeHook(nullptr);
    EXPECT_NE(engine::ErrorCode, 0);

    to_child.Put('l');
    EXPECT_EQ(to_parent.Get(), 'L') << "the lock outlived the failed write";
    EXPECT_EQ(children.Wait(pid), 0);
    ds->Cancel();
  }
}

TEST_F(WenODbfTest, MemoLinesRoundTripAndANonMemoFieldIsRefused) {
  {
    TWenDbf t;
    t.DbfFields = {"NAME, C, 10, 0", "NOTE, M, 10, 0"};
    OpenTable(t, "Notes", "n.dbf");
    TWenDataSet* ds = t.DataSet();
    ds->Append();
    ds->FieldByName("name")->SetText("x");
    EXPECT_EQ(ds->FieldByName("note")->GetText(), "none");
    ds->FieldByName("note")->SetLines({"first line", "", "caf\xE9"});
    EXPECT_TRUE(ds->Post());

    // PutMemo checks the field's type first.
    t.PutMemo("name", {"text"});
    EXPECT_EQ(engine::ErrorCode, 220);
    EXPECT_EQ(engine::ErrorMsg,
              "'GetMField()' expects field 'name' to be of type:\r\n'memo'.'name' actually is: "
              "'Character'");
    t.PutMemo("nothere", {"text"});
    EXPECT_EQ(engine::ErrorCode, 220);
    EXPECT_NE(engine::ErrorMsg.find("Field 'nothere' not in '"), std::string::npos);
  }
  TWenDbf t;
  OpenTable(t, "Notes", "n.dbf");
  TWenField* note = t.DataSet()->FieldByName("note");
  EXPECT_EQ(note->GetText(), "MEMO");
  EXPECT_EQ(note->GetLines(), (Lines{"first line", "", "caf\xE9"}));
}

// Each memo line comes whole, however long (other programs store a paragraph as one line), and
// reading a memo leaves the engine's current area as the caller had it.
TEST_F(WenODbfTest, MemoLinesComeWholeAndReadingKeepsTheCurrentArea) {
  using testing_support::memo::Paragraph;
  const Lines note = {Paragraph(252), Paragraph(253), Paragraph(700), "", "Last line."};
  MakeTable(dir_ / "other.dbf", {"o1"});
  TWenDbf other;
  OpenTable(other, "Other", "other.dbf");
  TWenDbf t;
  t.DbfFields = {"NAME, C, 10, 0", "NOTE, M, 10, 0"};
  OpenTable(t, "Notes", "n.dbf");
  TWenDataSet* ds = t.DataSet();
  ds->Append();
  ds->FieldByName("note")->SetLines(note);
  ASSERT_TRUE(ds->Post());

  other.RecNo();  // the other table's area is the engine's current one
  const uint8_t current = engine::SelectedArea();
  ASSERT_NE(current, t.Area());
  EXPECT_EQ(ds->FieldByName("note")->GetLines(), note);
  EXPECT_EQ(engine::SelectedArea(), current);
  EXPECT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
}

// Fails every write to a table file as a full disk would, so that a Post fails.
int FailTableWrites(platform::TFileChange change, const std::string& path) {
  const bool table = path.size() > 4 && path.compare(path.size() - 4, 4, ".dbf") == 0;
  return change == platform::TFileChange::kWrite && table ? ENOSPC : 0;
}

// A memo edited and then cancelled, or whose Post fails, reads what it read before the edit, in
// both memo generations, with a shorter and with a longer text; a memo written afterwards for a
// new record gets blocks of its own.
TEST_F(WenODbfTest, AMemoEditThatIsNotSavedLeavesTheMemoAsItWas) {
  using testing_support::memo::Blocks;
  using testing_support::memo::Paragraph;
  using testing_support::memo::SharedBlocks;
  struct Generation {
    uint32_t version;
    uint16_t b;
  };
  const Lines original{Paragraph(100)}, second(1, std::string(100, 's')),
      third(1, std::string(100, 't'));
  int n = 0;
  for (const Generation g : {Generation{131, 512}, Generation{139, 64}}) {
    for (const size_t length : {size_t{20}, size_t{600}}) {
      for (const bool cancelled : {true, false}) {
        SCOPED_TRACE(std::to_string(g.version) + (length < 100 ? ", shorter" : ", longer") +
                     (cancelled ? ", cancelled" : ", failed Post"));
        engine::MemoVersion = g.version;
        engine::MemoBlockSize = g.b;
        const std::string name = "memo" + std::to_string(++n);
        TWenDbf t;
        t.DbfFields = {"NAME, C, 10, 0", "NOTE, M, 10, 0"};
        OpenTable(t, "Notes", name + ".dbf");
        TWenDataSet* ds = t.DataSet();
        TWenField* note = ds->FieldByName("note");
        for (const Lines* text : {&original, &second}) {
          ds->Append();
          note->SetLines(*text);
          ASSERT_TRUE(ds->Post());
        }
        t.Go(1);
        ds->Edit();
        const Lines edit{std::string(length, 'e')};
        note->SetLines(edit);
        EXPECT_EQ(note->GetLines(), edit);
        if (!cancelled) {
          platform::SetFileChangeHook(&FailTableWrites);
          const bool posted = ds->Post();
          platform::SetFileChangeHook(nullptr);
          EXPECT_FALSE(posted);
          EXPECT_EQ(ds->State(), stEdit);
          engine::ErrorCode = 0;
        }
        ds->Cancel();
        EXPECT_EQ(note->GetLines(), original);
        ds->Append();
        note->SetLines(third);
        ASSERT_TRUE(ds->Post());

        const std::vector<Lines> expected = {original, second, third};
        std::map<std::string, int32_t> refs;
        for (int32_t r = 1; r <= 3; ++r) {
          t.Go(r);
          EXPECT_EQ(note->GetLines(), expected[r - 1]) << "record " << r;
          refs["record " + std::to_string(r)] = engine::GetI32LE(note->ActiveValue());
        }
        const std::string memo = testing_support::ReadFileBytes(dir_ / (name + ".DBT"));
        EXPECT_EQ(SharedBlocks(Blocks(memo, g.b), g.b, refs, g.version == 139), "");
      }
    }
  }
}

// A memo that reaches the class layer cut (over 1 MiB, or over 1,024 lines) is never written
// back: SetLines is refused with an error, and the record and its memo stay as they were.
TEST_F(WenODbfTest, AMemoReadCutIsNotWrittenBack) {
  using testing_support::memo::Header131;
  using testing_support::memo::Paragraph;
  std::string many_lines;
  for (int i = 1; i <= 1500; ++i) many_lines += "line " + std::to_string(i) + "\r\n";
  struct Case {
    const char* name;
    std::string text;  // the memo as stored
    size_t lines;      // the lines the class layer reads
  };
  const Case cases[] = {
      {"over 1 MiB", Paragraph(1560400), 1},
      {"over 1,024 lines", many_lines, 1024},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "cut" + std::to_string(++n);
    const std::string table = dir_ / (name + ".dbf");
    const std::string memo = dir_ / (name + ".DBT");
    const uint32_t next = static_cast<uint32_t>((512 + c.text.size() + 1 + 511) / 512);
    testing_support::WriteFileBytes(
        table, testing_support::dbf::Table(0x83, {{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}},
                                           {std::string(" question  ") + "         1"}));
    testing_support::WriteFileBytes(memo, Header131(next) + c.text + "\x1A");
    const std::string table_before = testing_support::ReadFileBytes(table);
    const std::string memo_before = testing_support::ReadFileBytes(memo);
    {
      TWenDbf t;
      OpenTable(t, "Notes", name + ".dbf");
      TWenDataSet* ds = t.DataSet();
      TWenField* note = ds->FieldByName("note");
      ds->Edit();
      Lines lines = note->GetLines();
      ASSERT_EQ(lines.size(), c.lines);
      lines[0][0] = 'X';
      try {
        note->SetLines(lines);
        ADD_FAILURE() << "the cut memo was written back";
      } catch (const EWendalError& e) {
        EXPECT_STREQ(e.what(), "Memo field 'note' is too long to be edited");
      }
      EXPECT_TRUE(ds->Post());  // nothing was changed
      EXPECT_EQ(note->GetLines().size(), c.lines);
    }
    EXPECT_TRUE(testing_support::ReadFileBytes(table) == table_before);
    EXPECT_TRUE(testing_support::ReadFileBytes(memo) == memo_before);  // (a megabyte: quietly)
  }

  // A memo that cannot be read at all (its block lies past the end of the file) is replaced as
  // any other, the halt switch on: the look at it stops nothing and leaves no error.
  const std::string table = dir_ / "past.dbf";
  testing_support::WriteFileBytes(
      table, testing_support::dbf::Table(0x83, {{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}},
                                         {std::string(" question  ") + "         9"}));
  testing_support::WriteFileBytes(dir_ / "past.DBT", Header131(1));
  TWenDbf t;
  OpenTable(t, "Past", "past.dbf");
  TWenField* note = t.DataSet()->FieldByName("note");
  t.DataSet()->Edit();
  engine::AbortOnError = true;
  note->SetLines({"new text"});
  engine::AbortOnError = false;
  EXPECT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
  EXPECT_TRUE(t.DataSet()->Post());
  EXPECT_EQ(note->GetLines(), Lines{"new text"});
}

// The component looks for a memo reference past the end of a memo file cut short in its own
// area, and leaves the engine's current area as the caller had it.
TEST_F(WenODbfTest, AMemoPastTheEndOfItsFileIsFoundInTheComponentsOwnArea) {
  {
    TWenDbf t;
    t.DbfFields = {"NAME, C, 10, 0", "NOTE, M, 10, 0"};
    OpenTable(t, "Notes", "n.dbf");
    for (const char* name : {"r1", "r2"}) {
      t.DataSet()->Append();
      t.DataSet()->FieldByName("name")->SetText(name);
      t.DataSet()->FieldByName("note")->SetLines({name});
      ASSERT_TRUE(t.DataSet()->Post());
    }
  }
  MakeTable(dir_ / "other.dbf", {"o1"});
  TWenDbf other;
  OpenTable(other, "Other", "other.dbf");
  TWenDbf t;
  OpenTable(t, "Notes", "n.dbf");
  engine::TMemoRefPastEnd found;
  other.RecNo();  // the other table's area is the engine's current one
  const uint8_t current = engine::SelectedArea();
  EXPECT_FALSE(t.FindMemoRefPastEnd(&found)) << "a whole memo file";
  EXPECT_EQ(engine::SelectedArea(), current);

  t.SetActive(false);
  const std::string memo_file = platform::ResolveCase(dir_ / "n.dbt");
  const std::string memo = testing_support::ReadFileBytes(memo_file);
  ASSERT_GE(memo.size(), 3u * 512u);
  testing_support::WriteFileBytes(memo_file, memo.substr(0, 2 * 512));  // header and r1's memo
  TWenDbf cut;
  OpenTable(cut, "Cut", "n.dbf");
  other.RecNo();
  EXPECT_TRUE(cut.FindMemoRefPastEnd(&found));
  EXPECT_EQ(found.RecNo, 2);
  EXPECT_EQ(found.Field, "NOTE");
  EXPECT_EQ(engine::SelectedArea(), current);
}

TEST_F(WenODbfTest, SetToBookmarkSuspendsHaltingAndLeavesTheErrorSet) {
  MakeTable(dir_ / "a.dbf", {"a1", "a2"}, true);
  TWenDbf t;
  OpenTable(t, "TableA", "a.dbf");
  engine::AbortOnError = true;
  uint8_t bookmark[4];
  engine::PutI32LE(bookmark, 2);
  EXPECT_EQ(t.SetToBookmark(bookmark), 0);
  EXPECT_EQ(t.GetBookmark(bookmark), bfCurrent);
  EXPECT_EQ(engine::GetI32LE(bookmark), 2);

  engine::PutI32LE(bookmark, 99);
  EXPECT_EQ(t.SetToBookmark(bookmark), 212);
  EXPECT_TRUE(engine::AbortOnError);
  EXPECT_EQ(engine::ErrorCode, 212);
  engine::AbortOnError = false;
}

}  // namespace
}  // namespace components
