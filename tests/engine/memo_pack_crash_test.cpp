// A memo pack stopped at fixed moments: a child process packs a table with abandoned memos and
// is killed (or has its writes fail) at the Nth change it makes to a file, counted through the
// file layer's test hook; afterwards the table is opened again and every record must read its
// own memo. Children open their tables after the fork, arm an alarm, report through pipes and
// end with _exit; the parent kills and reaps them whatever happens.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/bytes.h"
#include "engine/dbf_file.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/hooks.h"
#include "engine/memo_file.h"
#include "engine/memo_pack.h"
#include "engine/utils.h"
#include "engine/work_area.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/memo_layout.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace engine;
using namespace testing_support::memo;
using testing_support::ChildProcesses;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

constexpr int32_t kRecords = 2000;

using Pipe = testing_support::ValuePipe;

// ---- The fault the child's hook makes ------------------------------------------------------

enum class Fault { kNone, kKill, kFailOne, kFailFrom };

Fault g_fault = Fault::kNone;
int32_t g_at = 0;     // the change (counted from 1) the fault hits
int32_t g_count = 0;  // changes counted so far
Pipe* g_trace = nullptr;

// What a change is, for choosing the moments: the kind, and whether it is a data write to the
// pack file or to the table (the bulk of the changes) or anything else.
enum Kind : int32_t { kPackWrite = 1, kTableWrite = 2, kOther = 3 };

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

int FaultHook(platform::TFileChange change, const std::string& path) {
  // Locks change no file.
  if (change == platform::TFileChange::kLock || change == platform::TFileChange::kUnlock) return 0;
  ++g_count;
  if (g_trace != nullptr) {
    Kind kind = kOther;
    if (change == platform::TFileChange::kWrite && EndsWith(path, ".$$$")) kind = kPackWrite;
    if (change == platform::TFileChange::kWrite && EndsWith(path, ".dbf")) kind = kTableWrite;
    g_trace->Put(kind);
  }
  switch (g_fault) {
    case Fault::kKill:
      if (g_count == g_at) ::raise(SIGKILL);
      return 0;
    case Fault::kFailOne:
      return g_count == g_at ? EFBIG : 0;
    case Fault::kFailFrom:
      return g_count >= g_at ? EFBIG : 0;
    case Fault::kNone:
      return 0;
  }
  return 0;
}

// The lines of memo `ref` of the current area.
std::vector<std::string> MemoLinesOf(int32_t ref) {
  std::vector<std::string> lines;
  if (!GetMemo(ref, 0)) return {"<unreadable>"};
  if (MemoLines) {
    for (int32_t i = 0; i < MemoLineCount && i < static_cast<int32_t>(MemoLines->size()); ++i) {
      lines.push_back((*MemoLines)[static_cast<size_t>(i)]);
    }
  }
  return lines;
}

// The memo texts of record r: NOTE for every record, INFO for every fourth.
std::vector<std::string> NoteOf(int32_t r) {
  return std::vector<std::string>(static_cast<size_t>(1 + r % 90), "note " + std::to_string(r));
}
std::vector<std::string> InfoOf(int32_t r) {
  if (r % 4 != 0) return {};
  return {"info " + std::to_string(r)};
}

// The first of records 1 to `own` (all `count` when -1) of the current area whose memos are not
// its own; 0 when all are (-1 when the table holds another number than `count` of records).
int32_t FirstForeignRecord(int32_t count = kRecords, int32_t own = -1) {
  if (RecCount() != count) return -1;
  for (int32_t r = 1; r <= (own < 0 ? count : own); ++r) {
    GO(r);
    if (ErrorCode != 0) return r;
    const int32_t note = GetI32LE(FieldAddress(2));
    const int32_t info = GetI32LE(FieldAddress(3));
    if (MemoLinesOf(note) != NoteOf(r)) return r;
    if ((info == 0) != InfoOf(r).empty()) return r;
    if (info != 0 && MemoLinesOf(info) != InfoOf(r)) return r;
  }
  return 0;
}

// `lines` written as a new memo of the current area (0 for none).
int32_t TextMemo(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text.empty() ? 0 : WriteTextMemo(text);
}

// Appends record RecCount() + 1 with its own memos.
void AppendOwnRecord() {
  const int32_t r = RecCount() + 1;
  const int32_t note = TextMemo(NoteOf(r));
  const int32_t info = TextMemo(InfoOf(r));
  ClearRecord();
  PutI32LE(FieldAddress(2), note);
  PutI32LE(FieldAddress(3), info);
  Append();
}

// ---- Holding a process at a moment ---------------------------------------------------------

// Where a process stops: at the `nth` change of kind `change` to a file whose name ends with
// `suffix` it signals `reached`, then waits for `go` (nullptr: until it is killed).
struct Stop {
  platform::TFileChange change;
  const char* suffix;
  int32_t nth;
  Pipe* reached;
  Pipe* go;
};
Stop g_stop{};

int StopHook(platform::TFileChange change, const std::string& path) {
  if (change != g_stop.change || !EndsWith(path, g_stop.suffix) || --g_stop.nth != 0) return 0;
  g_stop.reached->Put(1);
  if (g_stop.go == nullptr) {
    for (;;) ::pause();
  }
  g_stop.go->Get();
  return 0;
}

// An open held once between its check for a pack cut short and the table's open.
Pipe* g_at_open = nullptr;
Pipe* g_open_go = nullptr;

void HoldOpenOnce(const std::string&) {
  SetUseOpenHook(nullptr);
  g_at_open->Put(1);
  g_open_go->Get();
}

class MemoPackCrashTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    table_ = dir_ / "quest.dbf";
    memo_ = dir_ / "quest.DBT";
    journal_ = dir_ / "quest.$PJ";
    temp_journal_ = dir_ / "quest.$PT";
    pack_ = dir_ / "quest.$$$";
    // The memo file from its layout: record r's memos, with an abandoned memo before every
    // third one, so that the pack moves nearly every memo.
    std::string dbt = Header131(0);
    std::vector<int32_t> note(kRecords + 1, 0);
    std::vector<int32_t> info(kRecords + 1, 0);
    auto add = [&](const std::vector<std::string>& lines) {
      const auto block = static_cast<int32_t>(dbt.size() / 512);
      std::string text;
      for (const std::string& line : lines) text += line + "\r\n";
      dbt += Blocks(text + "\x1A", 512);
      return block;
    };
    for (int32_t r = 1; r <= kRecords; ++r) {
      if (r % 3 == 0) add({"abandoned " + std::to_string(r)});
      note[r] = add(NoteOf(r));
      if (!InfoOf(r).empty()) info[r] = add(InfoOf(r));
    }
    PutU32LE(dbt.data(), static_cast<uint32_t>(dbt.size() / 512));
    dbt += "\x1A";

    MemoVersion = 131;
    std::vector<TFieldDef> defs = {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}, {"INFO", 'M', 10, 0}};
    TDbfFileRec t;
    CreateDBF(t, table_, 3, defs);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    WriteFileBytes(memo_, dbt);
    USE(table_ + " EXCLUSIVE", nullptr, 0);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    for (int32_t r = 1; r <= kRecords; ++r) {
      ClearRecord();
      PutI32LE(FieldAddress(2), note[r]);
      PutI32LE(FieldAddress(3), info[r]);
      Append();
    }
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    ASSERT_EQ(FirstForeignRecord(), 0);
    CloseArea();
    dbf_bytes_ = ReadFileBytes(table_);
    dbt_bytes_ = dbt;
  }

  // Puts the table and its memo file back as built, without journals or pack file.
  void Restore() {
    CloseAll();
    WriteFileBytes(table_, dbf_bytes_);
    WriteFileBytes(memo_, dbt_bytes_);
    ::unlink(journal_.c_str());
    ::unlink(temp_journal_.c_str());
    ::unlink(pack_.c_str());
  }

  // Packs the table in a child under `fault` at change `at`. Returns the child's exit status
  // (-1 when it was killed); a child that finished reports through its exit status whether its
  // own area still read every record's memo (0) or not.
  int PackInChild(Fault fault, int32_t at, rlim_t size_limit = RLIM_INFINITY,
                  std::vector<int32_t>* trace = nullptr) {
    ChildProcesses kids;
    Pipe kinds;
    const pid_t pid = kids.Start([&] {
      kinds.CloseRead();
      ResetEngine();
      AbortOnError = false;
      USE(table_ + " EXCLUSIVE", nullptr, 0);
      if (ErrorCode != 0) return 10;
      if (size_limit != RLIM_INFINITY) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{size_limit, size_limit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 11;
      }
      g_fault = fault;
      g_at = at;
      g_count = 0;
      g_trace = trace != nullptr ? &kinds : nullptr;
      platform::SetFileChangeHook(&FaultHook);
      PackMemoFile();
      platform::SetFileChangeHook(nullptr);
      const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
      ::setrlimit(RLIMIT_FSIZE, &none);
      // After a failed pack the area reads the old memos, the packed ones, or none at all.
      if (ErrorCode != 0 && CurrentMemoFile() == nullptr) return 0;
      return FirstForeignRecord() == 0 ? 0 : 12;
    });
    kinds.CloseWrite();
    if (trace != nullptr) {
      for (int32_t kind = 0; kinds.Get(&kind);) trace->push_back(kind);
    }
    return kids.Wait(pid);
  }

  // Opens the table as a program would (read-only like the exam programs, or for writing) and
  // checks that every record reads its own memo and that no journal is left; then that an
  // exclusive open leaves no temporary journal or pack file either.
  void ExpectEveryMemoItsOwn(bool read_only, int32_t count = kRecords) {
    CloseAll();
    ResetEngine();
    AbortOnError = false;
    if (read_only) OpenModeOverride = 0;
    USE(table_, nullptr, 0);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    EXPECT_EQ(FirstForeignRecord(count), 0);
    EXPECT_FALSE(platform::PathExists(journal_));
    CloseAll();
    OpenModeOverride = 65535;
    USE(table_ + " EXCLUSIVE", nullptr, 0);
    EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
    CloseAll();
    EXPECT_FALSE(platform::PathExists(temp_journal_));
    EXPECT_FALSE(platform::PathExists(pack_));
  }

  // The moments to stop the pack at: every change that is not a bulk write, the first and
  // last writes of each bulk, and `spread` more spread evenly over the whole pack.
  static std::vector<int32_t> Moments(const std::vector<int32_t>& trace, int spread) {
    std::set<int32_t> at;
    const auto n = static_cast<int32_t>(trace.size());
    for (int32_t i = 0; i < n; ++i) {
      const bool edge =
          i == 0 || i + 1 == n || trace[i - 1] != trace[i] || trace[i + 1] != trace[i];
      if (trace[i] == kOther || edge) at.insert(i + 1);
    }
    for (int k = 1; k <= spread; ++k)
      at.insert(static_cast<int32_t>(int64_t{n} * k / (spread + 1)));
    return {at.begin(), at.end()};
  }

  std::vector<int32_t> Trace() {
    std::vector<int32_t> trace;
    EXPECT_EQ(PackInChild(Fault::kNone, 0, RLIM_INFINITY, &trace), 0);
    Restore();
    return trace;
  }

  std::string table_, memo_, journal_, temp_journal_, pack_;
  std::string dbf_bytes_, dbt_bytes_;
};

TEST_F(MemoPackCrashTest, KillAtAnyMomentLeavesEveryRecordItsOwnMemo) {
  const std::vector<int32_t> trace = Trace();
  ASSERT_GT(trace.size(), static_cast<size_t>(kRecords));
  const std::vector<int32_t> moments = Moments(trace, 40);
  bool journal_seen = false;  // a kill that left a journal to settle
  for (size_t i = 0; i < moments.size(); ++i) {
    SCOPED_TRACE("killed at change " + std::to_string(moments[i]) + " of " +
                 std::to_string(trace.size()));
    EXPECT_EQ(PackInChild(Fault::kKill, moments[i]), -1);
    journal_seen = journal_seen || platform::PathExists(journal_);
    ExpectEveryMemoItsOwn(i % 2 == 0);
    Restore();
  }
}

TEST_F(MemoPackCrashTest, FailedWritesLeaveEveryRecordItsOwnMemo) {
  const std::vector<int32_t> moments = Moments(Trace(), 8);
  for (const Fault fault : {Fault::kFailOne, Fault::kFailFrom}) {
    for (const int32_t at : moments) {
      SCOPED_TRACE(std::string(fault == Fault::kFailOne ? "change " : "every change from ") +
                   std::to_string(at) + " failing");
      EXPECT_EQ(PackInChild(fault, at), 0);
      ExpectEveryMemoItsOwn(false);
      Restore();
    }
  }
}

TEST_F(MemoPackCrashTest, FileSizeLimitAtEachWriteLeavesEveryRecordItsOwnMemo) {
  const auto limit_max = static_cast<rlim_t>(dbt_bytes_.size());
  for (rlim_t limit = 0; limit <= limit_max; limit += limit_max / 24) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    EXPECT_EQ(PackInChild(Fault::kNone, 0, limit), 0);
    ExpectEveryMemoItsOwn(false);
    Restore();
  }
}

// A pack cut short in the middle of the renumbering, and another program holding the table
// open: the roll-forward cannot run, so the open is refused with the engine's error, in
// read-only mode too; once the table is free the next open completes the pack.
TEST_F(MemoPackCrashTest, OpenThatCannotCompleteThePackIsRefused) {
  const std::vector<int32_t> trace = Trace();
  const auto first = std::find(trace.begin(), trace.end(), kTableWrite) - trace.begin();
  EXPECT_EQ(PackInChild(Fault::kKill, static_cast<int32_t>(first) + kRecords / 2), -1);
  ASSERT_TRUE(platform::PathExists(journal_));
  {
    platform::File holder;
    ASSERT_EQ(holder.Open(table_, platform::kModeRead | platform::kShareDenyNone), 0);
    for (const bool read_only : {true, false}) {
      SCOPED_TRACE(read_only ? "read-only" : "read/write");
      OpenModeOverride = read_only ? 0 : 65535;
      USE(table_, nullptr, 0);
      EXPECT_EQ(ErrorCode, 32);
      EXPECT_EQ(ErrorMsg, "Memo pack not completed: " + memo_ + " [USE]");
      EXPECT_EQ(CurrentWorkArea(), nullptr);
    }
    OpenModeOverride = 65535;
  }
  ExpectEveryMemoItsOwn(true);
}

// The next pack completes a pack that was cut short before it packs again (here the table is
// opened without the open's own settling, as by an engine that had it open before).
TEST_F(MemoPackCrashTest, NextPackCompletesAPackCutShort) {
  const std::vector<int32_t> trace = Trace();
  const auto first = std::find(trace.begin(), trace.end(), kTableWrite) - trace.begin();
  EXPECT_EQ(PackInChild(Fault::kKill, static_cast<int32_t>(first) + kRecords / 3), -1);
  ASSERT_TRUE(platform::PathExists(journal_));
  const TMemoHooks hooks = MemoHooks;
  MemoHooks.FinishInterruptedPack = nullptr;
  MemoHooks.CheckHeldTable = nullptr;
  USE(table_ + " EXCLUSIVE", nullptr, 0);
  MemoHooks = hooks;
  ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
  ASSERT_NE(FirstForeignRecord(), 0);  // the mixed numbers the kill left
  PackMemoFile();
  ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
  EXPECT_FALSE(platform::PathExists(journal_));
  EXPECT_EQ(FirstForeignRecord(), 0);
  ExpectEveryMemoItsOwn(false);
}

// An open that found no journal is held before it opens the table while a pack takes the table
// and is killed in the middle of its renumbering: the open settles the pack before it reads a
// record, read-only as the programs open their bank, shared for writing or exclusively, and
// what it writes then stays its own at the next open.
TEST_F(MemoPackCrashTest, OpenHeldAfterItsCheckSettlesAPackCutShortMeanwhile) {
  struct Case {
    const char* name;
    bool read_only;
    const char* words;
  };
  const std::vector<Case> cases = {
      {"read-only", true, ""},
      {"shared for writing", false, ""},
      {"exclusive", false, " EXCLUSIVE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool read_only = c.read_only;
    Restore();
    ChildProcesses kids;
    Pipe at_open, open_go, result, reached;
    const pid_t reader = kids.Start([&] {
      at_open.CloseRead();
      open_go.CloseWrite();
      result.CloseRead();
      reached.CloseRead();
      reached.CloseWrite();
      ResetEngine();
      AbortOnError = false;
      if (read_only) OpenModeOverride = 0;
      g_at_open = &at_open;
      g_open_go = &open_go;
      SetUseOpenHook(&HoldOpenOnce);
      USE(table_ + c.words, nullptr, 0);
      if (ErrorCode != 0) return 10;
      result.Put(FirstForeignRecord());
      if (!read_only) {
        GO(1);
        if (!RLock()) return 11;
        PutI32LE(FieldAddress(2), TextMemo(NoteOf(1)));
        Replace();
        Unlock();
        if (!ALock()) return 12;
        AppendOwnRecord();
        Unlock();
      }
      if (ErrorCode != 0) return 13;
      CloseAll();
      return ErrorCode != 0 ? 14 : 0;
    });
    at_open.CloseWrite();
    open_go.CloseRead();
    result.CloseWrite();
    ASSERT_EQ(at_open.Get(), 1);
    const pid_t packer = kids.Start([&] {
      reached.CloseRead();
      open_go.CloseWrite();
      result.CloseRead();
      ResetEngine();
      AbortOnError = false;
      USE(table_ + " EXCLUSIVE", nullptr, 0);
      if (ErrorCode != 0) return 10;
      g_stop = {platform::TFileChange::kWrite, ".dbf", kRecords / 2, &reached, nullptr};
      platform::SetFileChangeHook(&StopHook);
      PackMemoFile();
      return 11;
    });
    reached.CloseWrite();
    ASSERT_EQ(reached.Get(), 1);
    kids.Kill(packer);
    EXPECT_EQ(kids.Wait(packer), -1);
    ASSERT_TRUE(platform::PathExists(journal_));
    open_go.Put(1);
    EXPECT_EQ(result.Get(), 0);
    EXPECT_EQ(kids.Wait(reader), 0);
    ExpectEveryMemoItsOwn(true, read_only ? kRecords : kRecords + 1);
  }
}

// A pack in an area that counts as exclusive while its file is held in the compatibility mode
// (sharing off, or an open mode the program set) holds the table exclusively while it runs: a
// program that opens the table as the exam programs do is refused until the pack is done. While
// another program has the table open, the pack is refused and changes nothing.
TEST_F(MemoPackCrashTest, PackHoldsTheTableExclusivelyWhateverTheAreaCounts) {
  struct Case {
    const char* name;
    bool sharing;
    uint16_t open_mode;
    const char* words;
  };
  const std::vector<Case> cases = {
      {"sharing off", false, 65535, ""},
      {"open mode 2", true, 2, " EXCLUSIVE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restore();
    ChildProcesses kids;
    Pipe reached, go;
    const pid_t packer = kids.Start([&] {
      reached.CloseRead();
      go.CloseWrite();
      ResetEngine();
      AbortOnError = false;
      SharedAccess = c.sharing;
      OpenModeOverride = c.open_mode;
      USE(table_ + c.words, nullptr, 0);
      if (ErrorCode != 0 || !IsExclusive()) return 10;
      g_stop = {platform::TFileChange::kWrite, ".$$$", 1, &reached, &go};
      platform::SetFileChangeHook(&StopHook);
      PackMemoFile();
      platform::SetFileChangeHook(nullptr);
      return ErrorCode != 0 ? 11 : 0;
    });
    reached.CloseWrite();
    go.CloseRead();
    ASSERT_EQ(reached.Get(), 1);
    OpenModeOverride = 0;
    USE(table_, nullptr, 0);
    EXPECT_EQ(ErrorCode, 32);
    go.Put(1);
    EXPECT_EQ(kids.Wait(packer), 0);
    if (CurrentWorkArea() != nullptr) {
      EXPECT_EQ(FirstForeignRecord(), 0);  // what an open that got in reads
    }
    ExpectEveryMemoItsOwn(true);
  }

  Restore();
  platform::File holder;
  ASSERT_EQ(holder.Open(table_, platform::kModeRead | platform::kShareDenyNone), 0);
  SharedAccess = false;
  USE(table_, nullptr, 0);
  ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
  PackMemoFile();
  EXPECT_EQ(ErrorCode, 225);
  EXPECT_EQ(ErrorMsg, CurrentMemoFile()->MemoName + " [PackMemoFile]");
  EXPECT_EQ(FirstForeignRecord(), 0);
  CloseAll();
  EXPECT_TRUE(ReadFileBytes(table_) == dbf_bytes_);
  EXPECT_TRUE(ReadFileBytes(memo_) == dbt_bytes_);
}

// The removals of the journal still to fail, and whether the pack file's rename fails.
int g_failed_removals = 0;
bool g_fail_rename = false;

int FailJournalRemoval(platform::TFileChange change, const std::string& path) {
  if (change == platform::TFileChange::kRename && g_fail_rename && EndsWith(path, ".$$$")) {
    return EIO;
  }
  if (change == platform::TFileChange::kRemove && EndsWith(path, ".$PJ") && g_failed_removals > 0) {
    --g_failed_removals;
    return EIO;
  }
  return 0;
}

// The file layer's removal of the journal fails (once, or every time) after the packed file is
// installed, or after a failed rename gave the records their old numbers back: the records and
// writes that follow leave a table that opens with every record reading its own memo.
TEST_F(MemoPackCrashTest, JournalThatCannotBeRemovedLeavesTheTableOpenable) {
  struct Case {
    const char* name;
    int failed_removals;
    bool fail_rename;
    bool packed;  // the pack reports no error and the area stays open
  };
  const std::vector<Case> cases = {
      {"removal after the install fails once", 1, false, true},
      {"every removal after the install fails", 1000, false, false},
      {"every removal after a failed rename fails", 1000, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restore();
    USE(table_ + " EXCLUSIVE", nullptr, 0);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    g_failed_removals = c.failed_removals;
    g_fail_rename = c.fail_rename;
    platform::SetFileChangeHook(&FailJournalRemoval);
    PackMemoFile();
    platform::SetFileChangeHook(nullptr);
    EXPECT_EQ(ErrorCode == 0, c.packed) << ErrorMsg;
    EXPECT_EQ(CurrentWorkArea() != nullptr, c.packed);
    ErrorCode = 0;
    if (CurrentWorkArea() == nullptr) USE(table_ + " EXCLUSIVE", nullptr, 0);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    AppendOwnRecord();
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    CloseAll();
    ExpectEveryMemoItsOwn(false, kRecords + 1);
  }
}

}  // namespace

// The table writes (counted from 1) that fail from `g_fail_first` on, `g_fail_count` of them.
int32_t g_table_writes = 0;
int32_t g_fail_first = 0;
int32_t g_fail_count = 0;

int FailTableWrites(platform::TFileChange change, const std::string& path) {
  if (change != platform::TFileChange::kWrite || !EndsWith(path, ".dbf")) return 0;
  ++g_table_writes;
  return g_table_writes >= g_fail_first && g_table_writes < g_fail_first + g_fail_count ? EIO : 0;
}

// A write of a new number fails, and so does a write that gives an old number back: records
// are left with numbers of both memo files and the journal stands. A record appended through
// the pack's area (or, once it is closed, after an open) stays, and every record reads its own
// memo at the next open.
TEST_F(MemoPackCrashTest, NumbersNotAllGivenBackLeaveTheTableOpenable) {
  struct Case {
    const char* name;
    int32_t first;
    int32_t count;
  };
  const std::vector<Case> cases = {
      {"one number not given back", 3, 2},
      {"no number given back", kRecords / 2, 1000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restore();
    USE(table_ + " EXCLUSIVE", nullptr, 0);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    g_table_writes = 0;
    g_fail_first = c.first;
    g_fail_count = c.count;
    platform::SetFileChangeHook(&FailTableWrites);
    PackMemoFile();
    platform::SetFileChangeHook(nullptr);
    EXPECT_NE(ErrorCode, 0);
    ASSERT_TRUE(platform::PathExists(journal_));
    ErrorCode = 0;
    if (CurrentWorkArea() == nullptr) USE(table_ + " EXCLUSIVE", nullptr, 0);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    // A record without memos: the area may have none to write to.
    ClearRecord();
    Append();
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    CloseAll();
    USE(table_, nullptr, 0);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    EXPECT_EQ(FirstForeignRecord(kRecords + 1, kRecords), 0);
    EXPECT_FALSE(platform::PathExists(journal_));
    CloseAll();
  }
}
