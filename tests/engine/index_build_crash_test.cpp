// An index rebuilt over an existing one and stopped at fixed moments: a child process builds the
// index and is killed (or has its changes fail) at the Nth change it makes to a file, counted
// through the file layer's test hook; afterwards the index file must be the old index or the new
// one, whole, and a build that reported no error must have left the new one. The build sorts
// through run files, so their writes and removal are among the moments. Children open their
// tables after the fork, arm an alarm and end with _exit; the parent kills and reaps them
// whatever happens.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/dbf_file.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/index_build.h"
#include "engine/work_area.h"
#include "platform/core/file.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace engine;
using testing_support::ChildProcesses;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

enum class Fault { kNone, kKill, kFailOne, kFailFrom, kFailRename };

Fault g_fault = Fault::kNone;
int32_t g_at = 0;     // the change (counted from 1) the fault hits
int32_t g_count = 0;  // changes counted so far
testing_support::ValuePipe* g_trace = nullptr;

int FaultHook(platform::TFileChange change, const std::string&) {
  // Locks change no file.
  if (change == platform::TFileChange::kLock || change == platform::TFileChange::kUnlock) return 0;
  ++g_count;
  if (g_trace != nullptr) g_trace->Put(static_cast<int32_t>(change));
  switch (g_fault) {
    case Fault::kKill:
      if (g_count == g_at) ::raise(SIGKILL);
      return 0;
    case Fault::kFailOne:
      return g_count == g_at ? ENOSPC : 0;
    case Fault::kFailFrom:
      return g_count >= g_at ? ENOSPC : 0;
    case Fault::kFailRename:
      return change == platform::TFileChange::kRename ? EACCES : 0;
    case Fault::kNone:
      return 0;
  }
  return 0;
}

class IndexBuildCrashTest : public testing_support::EngineTest {
 protected:
  static constexpr const char* kOldKey = "KEY";
  static constexpr const char* kNewKey = "SUBSTR(KEY,3,4)+KEY";

  void SetUp() override {
    EngineTest::SetUp();
    // The run files go to a folder of the test's own.
    runs_ = dir_ / "runs";
    ASSERT_EQ(::mkdir(runs_.c_str(), 0700), 0);
    const char* tmpdir = std::getenv("TMPDIR");
    had_tmpdir_ = tmpdir != nullptr;
    if (had_tmpdir_) saved_tmpdir_ = tmpdir;
    ::setenv("TMPDIR", runs_.c_str(), 1);

    table_ = dir_ / "t.dbf";
    index_ = dir_ / "t.ndx";
    std::vector<TFieldDef> fields = {{"KEY", 'C', 8, 0}};
    TDbfFileRec t;
    CreateDBF(t, table_, 1, fields);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    USE(table_ + " EXCLUSIVE", nullptr, 0);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    for (int32_t r = 1; r <= 1500; ++r) {
      std::string key = "K" + std::to_string(r * 7919 % 1000) + "-" + std::to_string(r % 7);
      key.resize(8, ' ');
      ClearRecord();
      std::copy(key.begin(), key.end(), FieldAddress(1));
      Append();
    }
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    MakeExprIndex(kNewKey, index_);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    new_bytes_ = ReadFileBytes(index_);
    MakeExprIndex(kOldKey, index_);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    old_bytes_ = ReadFileBytes(index_);
    ASSERT_NE(old_bytes_, new_bytes_);
    CloseAll();
  }

  void TearDown() override {
    had_tmpdir_ ? ::setenv("TMPDIR", saved_tmpdir_.c_str(), 1) : ::unsetenv("TMPDIR");
    EngineTest::TearDown();
  }

  // Rebuilds the index over the new key in a child under `fault` at change `at`. Returns the
  // child's exit status: -1 when it was killed, 0 when the build reported no error, 1 when it
  // reported one.
  int BuildInChild(Fault fault, int32_t at, std::vector<int32_t>* trace = nullptr) {
    ChildProcesses kids;
    testing_support::ValuePipe changes;
    const pid_t pid = kids.Start([&] {
      changes.CloseRead();
      ResetEngine();
      AbortOnError = false;
      IndexSortMemory = 1;  // a few hundred records a run
      USE(table_, nullptr, 0);
      if (ErrorCode != 0) return 10;
      g_fault = fault;
      g_at = at;
      g_count = 0;
      g_trace = trace != nullptr ? &changes : nullptr;
      platform::SetFileChangeHook(&FaultHook);
      MakeExprIndex(kNewKey, index_);
      platform::SetFileChangeHook(nullptr);
      return ErrorCode == 0 ? 0 : 1;
    });
    changes.CloseWrite();
    if (trace != nullptr) {
      for (int32_t change = 0; changes.Get(&change);) trace->push_back(change);
    }
    return kids.Wait(pid);
  }

  // The index file after a build that ended with `status`: the new index after a build without
  // error, the old one after a reported failure, one of the two whole after a kill.
  void ExpectWholeIndex(int status) {
    const std::string bytes = ReadFileBytes(index_);
    if (status == 0) {
      EXPECT_TRUE(bytes == new_bytes_) << "not the new index";
    } else if (status == 1) {
      EXPECT_TRUE(bytes == old_bytes_) << "not the old index";
    } else {
      EXPECT_EQ(status, -1);
      EXPECT_TRUE(bytes == old_bytes_ || bytes == new_bytes_) << "a damaged index";
    }
  }

  // The temporary files left in the index's folder.
  std::vector<std::string> TemporaryFiles() {
    std::vector<std::string> names, left;
    EXPECT_EQ(platform::ListFolder(dir_.path(), &names), 0);
    for (const std::string& n : names) {
      if (n != "t.dbf" && n != "t.ndx" && n != "runs") left.push_back(n);
    }
    return left;
  }

  void Restore() {
    WriteFileBytes(index_, old_bytes_);
    for (const std::string& n : TemporaryFiles()) platform::RemoveFile(dir_ / n);
  }

  std::string runs_, saved_tmpdir_, table_, index_, old_bytes_, new_bytes_;
  bool had_tmpdir_ = false;
};

TEST_F(IndexBuildCrashTest, ARefusedRenameLeavesTheOldIndexAndNoTemporaryFile) {
  EXPECT_EQ(BuildInChild(Fault::kFailRename, 0), 1);
  EXPECT_TRUE(ReadFileBytes(index_) == old_bytes_);
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(IndexBuildCrashTest, KillAtEveryChangeLeavesAWholeIndex) {
  std::vector<int32_t> trace;
  ASSERT_EQ(BuildInChild(Fault::kNone, 0, &trace), 0);
  ASSERT_FALSE(trace.empty());
  // The rename that puts the finished index in place is one of the moments.
  EXPECT_NE(
      std::find(trace.begin(), trace.end(), static_cast<int32_t>(platform::TFileChange::kRename)),
      trace.end());
  ExpectWholeIndex(0);
  for (int32_t at = 1; at <= static_cast<int32_t>(trace.size()); ++at) {
    SCOPED_TRACE("killed at change " + std::to_string(at) + " of " + std::to_string(trace.size()));
    Restore();
    ExpectWholeIndex(BuildInChild(Fault::kKill, at));
  }
}

TEST_F(IndexBuildCrashTest, FailedChangesLeaveTheOldIndexOrTheNewOne) {
  std::vector<int32_t> trace;
  ASSERT_EQ(BuildInChild(Fault::kNone, 0, &trace), 0);
  for (const Fault fault : {Fault::kFailOne, Fault::kFailFrom}) {
    for (int32_t at = 1; at <= static_cast<int32_t>(trace.size()); ++at) {
      SCOPED_TRACE(std::string(fault == Fault::kFailOne ? "change " : "every change from ") +
                   std::to_string(at) + " failing");
      Restore();
      ExpectWholeIndex(BuildInChild(fault, at));
      // A build whose clean-up may still remove files leaves no temporary file beside the
      // index.
      if (fault == Fault::kFailOne) {
        EXPECT_TRUE(TemporaryFiles().empty());
      }
    }
  }
}

}  // namespace
