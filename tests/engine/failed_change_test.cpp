// Appends and replaces whose writes fail, one write at a time: the file layer's test hook fails
// the Nth write to the table or an index file, for N = 1, 2, ... until the change goes through.
// A failed change must leave the table as it was (its count, size and bytes) and every open
// index agreeing with it, or marked out of date so that its next open refuses it; a retry
// then adds the record once. Afterwards the table is reopened and every index walked against
// it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dbf_file.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/index_driver.h"
#include "engine/work_area.h"
#include "platform/core/file.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace engine;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

int32_t g_fail_at = 0;  // the write (counted from 1) that fails; 0: none
int32_t g_writes = 0;

bool TableOrIndex(const std::string& path) {
  const std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : "";
  return ext == ".dbf" || ext == ".ndx";
}

int FailNthWrite(platform::TFileChange change, const std::string& path) {
  if (change != platform::TFileChange::kWrite || !TableOrIndex(path)) return 0;
  return ++g_writes == g_fail_at ? ENOSPC : 0;
}

// One record: NAME C(60) and NUM N(6).
struct Row {
  std::string name;
  int num;
};

void SetSlotText(uint8_t field, const std::string& s) {
  uint8_t* p = FieldAddress(field);
  p[0] = static_cast<uint8_t>(s.size());
  std::memcpy(p + 1, s.data(), s.size());
}

void SetRow(const Row& row) {
  SetSlotText(1, row.name);
  const int32_t n = row.num;
  std::memcpy(FieldAddress(2), &n, sizeof n);
}

std::string Trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

class FailedChangeTest : public testing_support::EngineTest {
 protected:
  struct Index {
    const char* file;
    const char* expr;
  };
  // NAME: 7 keys a page; STR(NUM,6)+NAME: 6 keys a page. The build fills the leaves, so the
  // new keys land in full leaves and split them.
  const std::vector<Index> kIndexes = {{"a.ndx", "NAME"}, {"b.ndx", "STR(NUM,6)+NAME"}};

  void SetUp() override {
    EngineTest::SetUp();
    table_ = dir_ / "t.dbf";
    std::vector<TFieldDef> fields = {{"NAME", 'C', 60, 0}, {"NUM", 'N', 6, 0}};
    TDbfFileRec t;
    CreateDBF(t, table_, 2, fields);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    USE(table_ + " EXCLUSIVE", nullptr, 0);
    for (int r = 1; r <= 30; ++r) {
      rows_.push_back({"N" + std::to_string(100 + r * 10), 1000 - r * 7});
      ClearRecord();
      SetRow(rows_.back());
      Append();
    }
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    for (const Index& ix : kIndexes) {
      Index_On(ix.expr, dir_ / ix.file);
      ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    }
    CloseAll();
    pristine_.push_back(ReadFileBytes(table_));
    for (const Index& ix : kIndexes) pristine_.push_back(ReadFileBytes(dir_ / ix.file));
  }

  void TearDown() override {
    platform::SetFileChangeHook(nullptr);
    EngineTest::TearDown();
  }

  void Restore() {
    WriteFileBytes(table_, pristine_[0]);
    for (size_t i = 0; i < kIndexes.size(); ++i)
      WriteFileBytes(dir_ / kIndexes[i].file, pristine_[i + 1]);
  }

  // Opens the table and the first `indexes` indexes.
  void Open(bool shared, size_t indexes) {
    USE(table_ + (shared ? "" : " EXCLUSIVE"), nullptr, 0);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    for (size_t i = 0; i < indexes; ++i) {
      Set_Index_ToLFN(dir_ / kIndexes[i].file, static_cast<int>(i + 1));
      ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    }
  }

  // The change: append `added`, or put `added` into record `replaced`, then unlock. Returns
  // the error code the change left.
  uint16_t Change(bool append, int32_t replaced, const Row& added) {
    try {
      if (append) {
        ALock();
        ClearRecord();
        SetRow(added);
        Append();
      } else {
        GO(replaced);
        RLock();
        SetRow(added);
        Replace();
      }
    } catch (const EWendalError&) {
      EXPECT_NE(ErrorCode, 0) << "raised without an error";
    }
    const uint16_t code = ErrorCode;
    Unlock();
    return code;
  }

  // After reopening: the table holds `rows`, and every index holds exactly their keys in
  // order. A marked index must be refused at its open; it is then built again and checked.
  // Returns the number of marked indexes.
  int CheckTableAndIndexes(const std::vector<Row>& rows, size_t indexes) {
    USE(table_ + " EXCLUSIVE", nullptr, 0);
    EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
    EXPECT_EQ(RecCount(), static_cast<int32_t>(rows.size()));
    for (int32_t r = 1; r <= RecCount() && r <= static_cast<int32_t>(rows.size()); ++r) {
      EXPECT_EQ(Trimmed(Peek(1, r)), rows[r - 1].name) << "record " << r;
    }
    int marked = 0;
    // The indexes that were open during the change.
    for (size_t i = 0; i < indexes; ++i) {
      SCOPED_TRACE(kIndexes[i].file);
      Set_Index_To("");
      try {
        Set_Index_ToLFN(dir_ / kIndexes[i].file, 1);
      } catch (const EWendalError&) {
      }
      if (ErrorCode != 0) {
        EXPECT_EQ(ErrorCode, 222) << ErrorMsg;
        ++marked;
        Index_On(kIndexes[i].expr, dir_ / kIndexes[i].file);
        EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
      }
      // The expected order: the records sorted by their keys (all keys differ).
      std::vector<std::pair<std::string, int32_t>> keyed;
      for (int32_t r = 1; r <= static_cast<int32_t>(rows.size()); ++r) {
        std::string key = rows[r - 1].name;
        if (i == 1) {
          std::string num = std::to_string(rows[r - 1].num);
          key = std::string(6 - num.size(), ' ') + num + key;
        }
        keyed.emplace_back(key, r);
      }
      std::sort(keyed.begin(), keyed.end());
      std::vector<int32_t> expected;
      for (const auto& k : keyed) expected.push_back(k.second);
      std::vector<int32_t> walked;
      GoTop();
      for (int guard = 0; !dEOF() && ErrorCode == 0 && guard < 100; ++guard) {
        walked.push_back(RecNo());
        SKIP(1);
      }
      EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
      EXPECT_EQ(walked, expected);
    }
    CloseAll();
    return marked;
  }

  // Runs the change with its Nth write failing for N = 1, 2, ... until it goes through.
  void FailEachWrite(bool append, bool shared, size_t indexes) {
    const int32_t replaced = 5;
    const Row added{"N155", 321};  // lands inside full leaves of both indexes
    std::vector<Row> after = rows_;
    if (append) {
      after.push_back(added);
    } else {
      after[replaced - 1] = added;
    }
    int failures = 0;
    int marked = 0;
    for (int32_t at = 1;; ++at) {
      SCOPED_TRACE("write " + std::to_string(at) + " failing");
      ASSERT_LT(at, 100) << "the change never went through";
      Restore();
      Open(shared, indexes);
      g_fail_at = at;
      g_writes = 0;
      platform::SetFileChangeHook(&FailNthWrite);
      const uint16_t code = Change(append, replaced, added);
      platform::SetFileChangeHook(nullptr);
      if (code == 0) {
        EXPECT_LT(g_writes, at) << "a failed write went unreported";
        CloseAll();
        marked += CheckTableAndIndexes(after, indexes);
        break;
      }
      ++failures;
      EXPECT_EQ(code, 101);
      // The table as it was, before any close rewrites its header.
      EXPECT_TRUE(ReadFileBytes(table_) == pristine_[0]) << "the table changed";
      EXPECT_EQ(RecCount(), static_cast<int32_t>(rows_.size()));
      // A retry adds the record once (or changes it).
      EXPECT_EQ(Change(append, replaced, added), 0) << ErrorMsg;
      CloseAll();
      marked += CheckTableAndIndexes(after, indexes);
    }
    EXPECT_GE(failures, 3);
    // Some write failures mark an index (a node write of a split), others leave every index
    // agreeing; both must be seen.
    EXPECT_GT(marked, 0);
    EXPECT_LT(marked, failures);
  }

  std::string table_;
  std::vector<Row> rows_;
  std::vector<std::string> pristine_;
};

TEST_F(FailedChangeTest, AppendWithOneIndex) { FailEachWrite(true, false, 1); }
TEST_F(FailedChangeTest, AppendWithTwoIndexes) { FailEachWrite(true, false, 2); }
TEST_F(FailedChangeTest, SharedAppendWithTwoIndexes) { FailEachWrite(true, true, 2); }
TEST_F(FailedChangeTest, ReplaceWithOneIndex) { FailEachWrite(false, false, 1); }
TEST_F(FailedChangeTest, ReplaceWithTwoIndexes) { FailEachWrite(false, false, 2); }
TEST_F(FailedChangeTest, SharedReplaceWithTwoIndexes) { FailEachWrite(false, true, 2); }

// The pipes of a hook that stops the first index write after the record's write until the
// other program has acted, and then fails it.
testing_support::Pipe* g_stopped = nullptr;
testing_support::Pipe* g_go_on = nullptr;
bool g_record_written = false;

int FailFirstKeyWriteOnCue(platform::TFileChange change, const std::string& path) {
  if (change != platform::TFileChange::kWrite || g_stopped == nullptr) return 0;
  const std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : "";
  if (ext == ".dbf") g_record_written = true;
  if (ext != ".ndx" || !g_record_written) return 0;
  g_stopped->Put('s');
  g_go_on->Get();
  g_stopped = nullptr;
  return ENOSPC;
}

// Another program that counts a record from the file's size while its append is still under
// way cannot lock it and change it, so the failed append's take-back never removes a write
// that program was told had succeeded. Once the append is complete, its record can be locked.
TEST_F(FailedChangeTest, AFailedAppendTakesBackNoWriteOfAnotherProgram) {
  testing_support::Pipe stopped, go_on, done;
  testing_support::ChildProcesses kids;
  const pid_t appender = kids.Start([&] {
    stopped.CloseRead();
    go_on.CloseWrite();
    done.CloseRead();
    ResetEngine();
    AbortOnError = false;
    Open(true, 2);
    g_stopped = &stopped;
    g_go_on = &go_on;
    platform::SetFileChangeHook(&FailFirstKeyWriteOnCue);
    const uint16_t failed = Change(true, 0, {"N155", 321});
    platform::SetFileChangeHook(nullptr);
    const uint16_t retried = Change(true, 0, {"N156", 322});
    CloseAll();
    done.Put(failed == 101 && retried == 0 ? 'k' : 'f');
    return 0;
  });
  stopped.CloseWrite();
  go_on.CloseRead();
  done.CloseWrite();

  Open(true, 0);
  ASSERT_EQ(stopped.Get(), 's') << "the append never reached its keys";
  const int32_t added = static_cast<int32_t>(rows_.size()) + 1;
  ASSERT_EQ(RecCount(), added) << "the new record is not in the file yet";
  GO(added);
  ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
  const bool locked = RLock();
  bool replaced = false;
  if (locked) {
    SetRow({"N777", 777});
    Replace();
    replaced = ErrorCode == 0;
  }
  Unlock();
  go_on.Put('g');
  EXPECT_EQ(done.Get(), 'k') << "the append did not fail and then go through";
  EXPECT_EQ(kids.Wait(appender), 0);

  EXPECT_FALSE(locked) << "a record that may still be taken back was locked";
  // Whatever the lock said: a replace reported done is still there.
  if (replaced) {
    GO(added);
    EXPECT_EQ(ErrorCode, 0) << "the replaced record is gone: " << ErrorMsg;
    EXPECT_EQ(Trimmed(Peek(1, added)), "N777");
  }
  // The retried append is complete, and its record is free to lock.
  ASSERT_EQ(RecCount(), added);
  GO(added);
  EXPECT_EQ(Trimmed(Peek(1, added)), "N156");
  EXPECT_TRUE(RLock());
  Unlock();
  CloseAll();
}

// An I/O error of a read is reported as a read error, one of a write as a write error, each
// with its text.
TEST_F(FailedChangeTest, AnIOErrorReadsAsAReadErrorAndWritesAsAWriteError) {
  Open(true, 0);  // shared: no records read ahead
  platform::SetFileReadHook([](const std::string&) { return EIO; });
  GO(2);
  platform::SetFileReadHook(nullptr);
  EXPECT_EQ(ErrorCode, 100);
  EXPECT_EQ(ErrorText(ErrorCode), "Error # 100 (Disk read error)");
  EXPECT_NE(ErrorMsg.find("[GetDbfRecord]"), std::string::npos) << ErrorMsg;

  GO(2);
  ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
  ASSERT_TRUE(RLock());
  SetRow({"N999", 1});
  platform::SetFileChangeHook([](platform::TFileChange, const std::string&) { return EIO; });
  Replace();
  platform::SetFileChangeHook(nullptr);
  EXPECT_EQ(ErrorCode, 101);
  EXPECT_EQ(ErrorText(ErrorCode), "Error # 101 (Disk write error (probable cause: Disk Full).)");
  EXPECT_NE(ErrorMsg.find("[Replace/Append/PutDbfRecord]"), std::string::npos) << ErrorMsg;
  CloseAll();
  EXPECT_TRUE(ReadFileBytes(table_) == pristine_[0]);
}

}  // namespace
