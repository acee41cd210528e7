// Shared opens of a table with its indexes while another program writes: a writer (shared,
// two indexes) appends and replaces records with changing keys, and two readers open the table
// with both indexes again and again, walk a little and close. Every open either succeeds or
// reports a real fault; the indexes are sound, so no failure of any kind is expected.
//
// Children open their files after the fork, arm an alarm, talk through pipes only and end with
// _exit; the parent kills and reaps every child whatever happens. The readers make a fixed
// number of opens (SHARED_OPEN_COUNT sets another); the writer writes until both are done.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/dbf_file.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/index_driver.h"
#include "engine/work_area.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/processes.h"

namespace {

using namespace engine;

using testing_support::ChildProcesses;
using testing_support::ValuePipe;

constexpr int kReaders = 2;
constexpr int kFirstRecords = 300;
// Appends stop here; replaces go on.
constexpr int32_t kMaxRecords = 3000;

int OpensPerReader() {
  const char* env = std::getenv("SHARED_OPEN_COUNT");
  const int n = env != nullptr ? std::atoi(env) : 0;
  return n > 0 ? n : 6000;
}

// A well-mixed number, so that keys land all over the indexes and split their pages.
uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// KEY C(8) from `seed`, NUM N(8,0) from another mix of it.
void SetFields(uint32_t seed) {
  char key[9];
  std::snprintf(key, sizeof key, "%08X", static_cast<unsigned>(Mix(seed)));
  uint8_t* p = FieldAddress(1);
  p[0] = 8;
  std::memcpy(p + 1, key, 8);
  const int32_t num = static_cast<int32_t>(Mix(seed ^ 0x5bd1e995U) % 100000000U);
  std::memcpy(FieldAddress(2), &num, sizeof num);
}

class SharedOpenTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    table_ = dir_ / "bank.dbf";
    indexes_ = {dir_ / "bankkey.ndx", dir_ / "banknum.ndx"};
    std::vector<TFieldDef> fields = {{"KEY", 'C', 8, 0}, {"NUM", 'N', 8, 0}};
    TDbfFileRec t;
    CreateDBF(t, table_, 2, fields);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    USE(table_ + " EXCLUSIVE", nullptr, 0);
    for (int r = 1; r <= kFirstRecords; ++r) {
      ClearRecord();
      SetFields(static_cast<uint32_t>(r));
      Append();
    }
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    Index_On("KEY", indexes_[0]);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    Index_On("NUM", indexes_[1]);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    CloseAll();
  }

  std::string IndexList() const { return indexes_[0] + " " + indexes_[1]; }

  std::string table_;
  std::vector<std::string> indexes_;
};

// The body of a child: a fresh engine with halting off; an error the engine raises ends the
// child with its code, after saying what it was.
std::function<int()> Child(const char* who, std::function<int()> body) {
  return [who, body = std::move(body)] {
    ResetEngine();
    AbortOnError = false;
    try {
      return body();
    } catch (const EWendalError& e) {
      std::fprintf(stderr, "%s: %u %s\n", who, ErrorCode, e.what());
      return 100;
    }
  };
}

// The writer: shared, both indexes; once it is open it lets the readers start, then, until
// both are done, makes three replaces with changing keys and an append, over and over.
int Writer(const std::string& table, const std::string& list, ValuePipe& started,
           const testing_support::Pipe& readers_done) {
  USE(table, nullptr, 0);
  if (ErrorCode != 0) return 10;
  Set_Index_To(list);
  if (ErrorCode != 0) return 11;
  for (int r = 0; r < kReaders; ++r) started.Put(1);
  started.CloseWrite();
  for (uint32_t i = 1; !readers_done.ClosedNow(); ++i) {
    const uint32_t seed = 1000000U + i;
    if (i % 4 == 0 && RecCount() < kMaxRecords) {
      if (!testing_support::RetryBusyLock([] { return ALock(); })) return 12;
      ClearRecord();
      SetFields(seed);
      Append();
    } else {
      GO(static_cast<int32_t>(1 + Mix(i) % static_cast<uint32_t>(RecCount())));
      if (!testing_support::RetryBusyLock([] { return RLock(); })) return 13;
      SetFields(seed);
      Replace();
    }
    if (ErrorCode != 0) {
      std::fprintf(stderr, "writer: %u %s\n", ErrorCode, ErrorMsg.c_str());
      return 14;
    }
    Unlock();
  }
  CloseArea();
  return ErrorCode == 0 ? 0 : 15;
}

// Failures of the readers, by the step that failed and its error code.
enum Step : int32_t { kUse = 1, kSetIndex = 2, kWalk = 3 };
int32_t FailureKey(Step step, uint16_t code) { return step * 10000 + code; }

// A reader: `opens` times, opens the table shared with both indexes, walks a little (the
// first records, and one record by its number) and closes. Returns the failures counted by
// FailureKey.
std::map<int32_t, int32_t> Reader(const std::string& table, const std::string& list, int opens) {
  std::map<int32_t, int32_t> failed;
  auto note = [&](Step step, const std::string& msg) {
    if (failed[FailureKey(step, ErrorCode)]++ == 0) {
      std::fprintf(stderr, "reader: step %d error %u: %s\n", step, ErrorCode, msg.c_str());
    }
  };
  for (int n = 0; n < opens; ++n) {
    USE(table, nullptr, 0);
    if (ErrorCode != 0) {
      note(kUse, ErrorMsg);
      continue;
    }
    Step step = kSetIndex;
    try {
      Set_Index_To(list);
      if (ErrorCode != 0) {
        note(kSetIndex, ErrorMsg);
      } else {
        step = kWalk;
        GoTop();
        for (int s = 0; s < 3 && ErrorCode == 0; ++s) SKIP(1);
        if (ErrorCode == 0) GO(1 + n % kFirstRecords);
        if (ErrorCode != 0) note(kWalk, ErrorMsg);
      }
    } catch (const EWendalError& e) {
      note(step, e.what());
    }
    CloseArea();
    if (ErrorCode != 0) note(kUse, ErrorMsg);
  }
  return failed;
}

TEST_F(SharedOpenTest, OpensDuringAnotherProgramsWritesNeverFail) {
  const int opens = OpensPerReader();
  const std::string list = IndexList();
  ChildProcesses kids;
  ValuePipe started, results;
  // Nothing is written to it: the writer sees it close once every reader is done.
  testing_support::Pipe readers_done;

  const pid_t writer = kids.Start(Child("writer",
                                        [&] {
                                          readers_done.CloseWrite();
                                          results.CloseRead();
                                          results.CloseWrite();
                                          started.CloseRead();
                                          return Writer(table_, list, started, readers_done);
                                        }),
                                  200);
  // A reader sends its failures as pairs (FailureKey, count).
  auto reader = [&] {
    started.CloseWrite();
    readers_done.CloseRead();
    results.CloseRead();
    int32_t go = 0;
    if (!started.Get(&go)) return 10;
    for (const auto& [key, count] : Reader(table_, list, opens)) {
      const int32_t pair[2] = {key, count};
      if (!results.Write(pair, sizeof pair)) return 11;
    }
    return 0;
  };
  std::vector<pid_t> readers;
  for (int r = 0; r < kReaders; ++r) readers.push_back(kids.Start(Child("reader", reader), 200));
  started.CloseWrite();
  started.CloseRead();
  readers_done.CloseRead();
  results.CloseWrite();

  std::map<int32_t, int32_t> failed;
  for (const pid_t pid : readers) EXPECT_EQ(kids.Wait(pid), 0) << "a reader failed";
  readers_done.CloseWrite();  // the writer stops
  EXPECT_EQ(kids.Wait(writer), 0) << "the writer failed";
  for (int32_t pair[2]; results.Read(pair, sizeof pair);) failed[pair[0]] += pair[1];
  for (const auto& [key, count] : failed) {
    ADD_FAILURE() << count << " of " << kReaders * opens << " opens failed at step " << key / 10000
                  << " with error " << key % 10000;
  }

  // The indexes are sound: an exclusive open walks every record in both orders.
  USE(table_ + " EXCLUSIVE", nullptr, 0);
  ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
  const int32_t count = RecCount();
  Set_Index_To(list);
  ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
  for (int order = 1; order <= 2; ++order) {
    Set_Order_To(order);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    int32_t walked = 0;
    for (GoTop(); !dEOF() && ErrorCode == 0; SKIP(1)) ++walked;
    EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
    EXPECT_EQ(walked, count) << "order " << order;
  }
  CloseArea();
}

}  // namespace
