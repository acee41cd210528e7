// Memo writes stopped at every moment: a child process that shares the table with both indexes
// open rewrites a record's memo and saves the record, or appends a record with a memo, and is
// killed at the Nth change it makes to a file (counted through the file layer's test hook, the
// close of the table included). Afterwards, in both memo generations, every file opens, the
// record being written holds its old state or its new one with a memo that reads one of the two
// texts whole, every other record holds exactly its own, no two records share memo blocks and
// none lies in a free run, and both indexes agree with the table (stress_table.h). A record
// appended with a memo by a fresh process after that, or in place of that check, damages
// nothing. An append that fails with FlushOnWrite on and is killed while it is taken back
// leaves a header that counts no record the file lacks.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/bytes.h"
#include "engine/dbf_file.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/work_area.h"
#include "platform/core/file.h"
#include "tests/engine/stress/stress_table.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace engine;
using stress::TRecordState;
using testing_support::ChildProcesses;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

constexpr int32_t kRecords = 6;
const char* const kFiles[] = {stress::kTableName, "stress.DBT", stress::kKeyIndexName,
                              stress::kIdIndexName};

int32_t g_kill_at = 0;  // the change (counted from 1) that kills the process; 0: none
int32_t g_changes = 0;  // changes counted so far

int KillHook(platform::TFileChange change, const std::string&) {
  // Locks change no file.
  if (change == platform::TFileChange::kLock || change == platform::TFileChange::kUnlock) return 0;
  if (++g_changes == g_kill_at) ::raise(SIGKILL);
  return 0;
}

// Fails the Nth change of the table or an index (counted from 1; 0: none), as a full disk does,
// and kills the process at the Kth change of any file (0: never). Counts both kinds.
int32_t g_fail_at = 0;
int32_t g_table_changes = 0;
int32_t g_failed_at = 0;  // the change (of any file) that failed

int FailThenKillHook(platform::TFileChange change, const std::string& path) {
  if (change == platform::TFileChange::kLock || change == platform::TFileChange::kUnlock) return 0;
  if (++g_changes == g_kill_at) ::raise(SIGKILL);
  const std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : "";
  if (ext != ".dbf" && ext != ".ndx") return 0;
  if (++g_table_changes != g_fail_at) return 0;
  g_failed_at = g_changes;
  return ENOSPC;
}

void NoJournal(stress::TPhase, stress::TOp, int32_t, const TRecordState&) {}

std::string Lines(const std::vector<std::string>& violations) {
  std::string text;
  for (size_t i = 0; i < violations.size() && i < 12; ++i) text += "\n  " + violations[i];
  return text;
}

enum class TWrite { kRewrite, kMemoEdit, kAppend };

struct TCase {
  const char* name;
  TWrite write;
  int32_t id;  // the record written (for an append, the number it gets)
};

class MemoWriteCrashTest : public testing_support::EngineTest,
                           public ::testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    gen_ = GetParam();
    folder_ = dir_.path();
    ASSERT_EQ(stress::CreateTable(folder_, gen_, 512), "");
    // Records 1 to 6 at versions chosen so that the next version of record 2 needs more blocks,
    // that of record 3 fits its blocks and still takes several, and that of record 4 is empty.
    const std::vector<int32_t> versions = {
        1,
        VersionWhere(2, [&](uint64_t now, uint64_t next) { return now > 0 && next > now; }),
        VersionWhere(3, [&](uint64_t now, uint64_t next) { return next >= 2 && next <= now; }),
        VersionWhere(4, [&](uint64_t now, uint64_t next) { return now > 0 && next == 0; }),
        2,
        3};
    ASSERT_EQ(stress::OpenTable(folder_, true, true), 0) << ErrorMsg;
    for (int32_t id = 1; id <= kRecords; ++id) {
      ASSERT_TRUE(stress::AppendRecord(stress::KeyText(static_cast<uint32_t>(id * 7)), NoJournal))
          << ErrorMsg;
      state_.push_back({1, stress::KeyText(static_cast<uint32_t>(id * 7))});
      for (int32_t v = 1; v < versions[static_cast<size_t>(id - 1)]; ++v) {
        ASSERT_TRUE(stress::RewriteRecord(id, "", NoJournal)) << ErrorMsg;
      }
      state_.back().ver = versions[static_cast<size_t>(id - 1)];
    }
    CloseAll();
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    for (const char* name : kFiles) bytes_.push_back(ReadFileBytes(folder_ + name));
    ASSERT_TRUE(stress::CheckTable(folder_, Built()).violations.empty());
  }

  // The first version from 1 on whose memo's block count and the next version's satisfy `fits`.
  template <typename F>
  int32_t VersionWhere(int32_t id, F fits) {
    auto blocks = [&](int32_t v) { return (stress::StoredMemoSize(id, v, gen_) + 511) / 512; };
    for (int32_t v = 1; v < 500; ++v) {
      if (fits(blocks(v), blocks(v + 1))) return v;
    }
    ADD_FAILURE() << "no version of record " << id << " fits";
    return 1;
  }

  // The records as built.
  stress::TExpectation Built() const {
    stress::TExpectation e;
    for (size_t i = 0; i < state_.size(); ++i) e.Fix(static_cast<int32_t>(i) + 1, state_[i]);
    return e;
  }

  // Puts the files back as built, without the semaphore file a killed program leaves.
  void Restore() {
    ResetEngine();
    AbortOnError = false;
    std::vector<std::string> names;
    ASSERT_EQ(platform::ListFolder(folder_, &names), 0);
    for (const std::string& name : names) platform::RemoveFile(folder_ + name);
    for (size_t i = 0; i < bytes_.size(); ++i) WriteFileBytes(folder_ + kFiles[i], bytes_[i]);
  }

  // The state the write gives its record.
  TRecordState NewState(const TCase& c) const {
    if (c.write == TWrite::kAppend) return {1, stress::KeyText(9999)};
    const TRecordState& old = state_[static_cast<size_t>(c.id - 1)];
    return {old.ver + 1, c.write == TWrite::kRewrite ? stress::KeyText(9999) : old.key};
  }

  // Runs the write in a child that has the table open shared with both indexes, killed at
  // change `kill_at` (0: never). Returns the child's exit status (-1 when it was killed); a
  // child that finished tells the number of changes it made through *changes.
  int WriteInChild(const TCase& c, int32_t kill_at, int32_t* changes = nullptr) {
    ChildProcesses kids;
    testing_support::ValuePipe counted;
    const pid_t pid = kids.Start([&] {
      counted.CloseRead();
      ResetEngine();
      AbortOnError = false;
      if (stress::OpenTable(folder_, false, true) != 0) return 10;
      g_kill_at = kill_at;
      g_changes = 0;
      platform::SetFileChangeHook(&KillHook);
      const TRecordState s = NewState(c);
      bool ok = false;
      if (c.write == TWrite::kAppend) {
        int32_t id = 0;
        ok = stress::AppendRecord(s.key, NoJournal, &id) && id == c.id;
      } else {
        ok = stress::RewriteRecord(c.id, c.write == TWrite::kRewrite ? s.key : "", NoJournal);
      }
      CloseAll();
      platform::SetFileChangeHook(nullptr);
      counted.Put(g_changes);
      return ok && ErrorCode == 0 ? 0 : 11;
    });
    counted.CloseWrite();
    int32_t n = 0;
    if (counted.Get(&n) && changes != nullptr) *changes = n;
    return kids.Wait(pid);
  }

  // Appends a record with a memo in a fresh process; returns its number (0 on failure).
  int32_t AppendInChild() {
    ChildProcesses kids;
    testing_support::ValuePipe number;
    const pid_t pid = kids.Start([&] {
      number.CloseRead();
      ResetEngine();
      AbortOnError = false;
      if (stress::OpenTable(folder_, false, true) != 0) return 10;
      int32_t id = 0;
      const bool ok = stress::AppendRecord(stress::KeyText(4242), NoJournal, &id);
      CloseAll();
      number.Put(ok && ErrorCode == 0 ? id : 0);
      return 0;
    });
    number.CloseWrite();
    int32_t id = 0;
    number.Get(&id);
    kids.Wait(pid);
    return id;
  }

  // Runs an append with FlushOnWrite on in a child that has the table open with both indexes,
  // shared or exclusive, with the `fail_at`th change of the table or an index failing and the
  // process killed at change `kill_at` (0: never). A child that finished tells, through *c, the
  // changes it made until its append returned, the changes of the table and indexes among them,
  // and the change that failed. Returns the exit status (-1 when killed).
  struct TCounts {
    int32_t changes = 0;
    int32_t table_changes = 0;
    int32_t failed_at = 0;
  };
  int FlushedAppendInChild(bool exclusive, int32_t fail_at, int32_t kill_at, TCounts* c) {
    ChildProcesses kids;
    testing_support::ValuePipe counted;
    const pid_t pid = kids.Start([&] {
      counted.CloseRead();
      ResetEngine();
      AbortOnError = false;
      FlushOnWrite = true;
      if (stress::OpenTable(folder_, exclusive, true) != 0) return 10;
      g_kill_at = kill_at;
      g_fail_at = fail_at;
      g_changes = g_table_changes = g_failed_at = 0;
      platform::SetFileChangeHook(&FailThenKillHook);
      const bool ok = stress::AppendRecord(stress::KeyText(9999), NoJournal);
      counted.Put(g_changes);
      counted.Put(g_table_changes);
      counted.Put(g_failed_at);
      CloseAll();
      platform::SetFileChangeHook(nullptr);
      return ok ? 0 : 11;
    });
    counted.CloseWrite();
    if (c != nullptr) {
      counted.Get(&c->changes);
      counted.Get(&c->table_changes);
      counted.Get(&c->failed_at);
    }
    return kids.Wait(pid);
  }

  // The records the table's header counts, and those its size holds.
  void HeaderAndFileCounts(int64_t* header, int64_t* file) {
    const std::string bytes = ReadFileBytes(folder_ + stress::kTableName);
    ASSERT_GE(bytes.size(), 12u);
    *header = GetU32LE(bytes.data() + 4);
    const uint16_t header_len = GetU16LE(bytes.data() + 8);
    const uint16_t rec_len = GetU16LE(bytes.data() + 10);
    ASSERT_GT(rec_len, 0);
    *file = bytes.size() < header_len ? 0 : (bytes.size() - header_len) / rec_len;
  }

  uint32_t gen_ = 131;
  std::string folder_;
  std::vector<TRecordState> state_;
  std::vector<std::string> bytes_;
};

TEST_P(MemoWriteCrashTest, KillAtEveryChangeLeavesEveryRecordItsOwnMemo) {
  const std::vector<TCase> cases = {
      {"a memo that outgrows its blocks, then its record", TWrite::kRewrite, 2},
      {"a memo rewritten within its blocks, then its record", TWrite::kRewrite, 3},
      {"a memo emptied, then its record", TWrite::kMemoEdit, 4},
      {"an append with a memo", TWrite::kAppend, kRecords + 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Unhindered, the write gives its record the new state.
    Restore();
    int32_t changes = 0;
    ASSERT_EQ(WriteInChild(c, 0, &changes), 0);
    ASSERT_GT(changes, 0);
    stress::TExpectation done = Built();
    done.Note(stress::TPhase::kDone, c.id, NewState(c));
    const stress::TCheckResult clean = stress::CheckTable(folder_, done);
    EXPECT_TRUE(clean.violations.empty()) << Lines(clean.violations);
    EXPECT_EQ(clean.memos_of_other_state, 0);

    for (int32_t at = 1; at <= changes; ++at) {
      SCOPED_TRACE("killed at change " + std::to_string(at) + " of " + std::to_string(changes));
      Restore();
      ASSERT_EQ(WriteInChild(c, at), -1);
      stress::TExpectation either = Built();
      either.Note(stress::TPhase::kIntent, c.id, NewState(c));
      const stress::TCheckResult after = stress::CheckTable(folder_, either);
      EXPECT_TRUE(after.violations.empty()) << Lines(after.violations);

      // A later writer takes no block a record still holds.
      const int32_t id = AppendInChild();
      ASSERT_EQ(id, after.records + 1);
      either.Note(stress::TPhase::kDone, id, {1, stress::KeyText(4242)});
      const stress::TCheckResult later = stress::CheckTable(folder_, either);
      EXPECT_TRUE(later.violations.empty()) << Lines(later.violations);

      // A writer that opens the indexes as the kill left them, with no check before it, hides
      // no record whose keys the killed one never wrote: an index it cannot trust is refused
      // (and its append with it), or its append keeps the index whole.
      Restore();
      ASSERT_EQ(WriteInChild(c, at), -1);
      stress::TExpectation unchecked = Built();
      unchecked.Note(stress::TPhase::kIntent, c.id, NewState(c));
      if (const int32_t next = AppendInChild(); next != 0) {
        unchecked.Note(stress::TPhase::kDone, next, {1, stress::KeyText(4242)});
      }
      const stress::TCheckResult direct = stress::CheckTable(folder_, unchecked);
      EXPECT_TRUE(direct.violations.empty()) << Lines(direct.violations);
    }
  }
}

// With FlushOnWrite on, an append whose write of the table or an index fails is taken back,
// and a kill at any later change of it leaves a header that counts no record the file lacks,
// shared and exclusive; the files check as before or with the record added.
TEST_P(MemoWriteCrashTest, AFailedFlushedAppendKilledAtAnyChangeLeavesAHeaderTheFileHolds) {
  for (const bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    Restore();
    TCounts whole;
    ASSERT_EQ(FlushedAppendInChild(exclusive, 0, 0, &whole), 0);
    ASSERT_GT(whole.table_changes, 2);
    for (int32_t fail = 1; fail <= whole.table_changes; ++fail) {
      Restore();
      TCounts failed;
      const int status = FlushedAppendInChild(exclusive, fail, 0, &failed);
      ASSERT_TRUE(status == 0 || status == 11) << status;
      if (failed.failed_at == 0) continue;  // the change came after the append
      for (int32_t kill = failed.failed_at + 1; kill <= failed.changes; ++kill) {
        SCOPED_TRACE("change " + std::to_string(fail) + " of the table failed, killed at change " +
                     std::to_string(kill) + " of " + std::to_string(failed.changes));
        Restore();
        ASSERT_EQ(FlushedAppendInChild(exclusive, fail, kill, nullptr), -1);
        int64_t header = 0;
        int64_t file = 0;
        HeaderAndFileCounts(&header, &file);
        EXPECT_LE(header, file) << "the header counts a record the file lacks";
        stress::TExpectation either = Built();
        either.Note(stress::TPhase::kIntent, kRecords + 1, {1, stress::KeyText(9999)});
        const stress::TCheckResult after = stress::CheckTable(folder_, either);
        EXPECT_TRUE(after.violations.empty()) << Lines(after.violations);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Generations, MemoWriteCrashTest, ::testing::Values(131u, 139u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return "Generation" + std::to_string(info.param);
                         });

}  // namespace
