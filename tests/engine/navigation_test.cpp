// Record navigation and update: moves and end positions, empty tables, routines without a table,
// delete and recall, appends and replaces in shared areas, and moves in index order.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/bytes.h"
#include "engine/dates.h"
#include "engine/dbf_file.h"
#include "engine/error.h"
#include "engine/hooks.h"
#include "engine/work_area.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace engine;

// Text of a C slot (length byte, then the characters).
std::string SlotText(uint8_t field) {
  // A C slot holds a length byte and then that many characters, so the text comes back with the
  // engine's padding; record 2's NAME C(5) reads "R2   ".
  const uint8_t* p = FieldAddress(field);
  return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// Writes the length byte and the characters with no padding of its own; after Append or Replace
// the buffer shows the padded stored form, so "NEW" reads back as "NEW  ".
void SetSlotText(uint8_t field, const std::string& s) {
  uint8_t* p = FieldAddress(field);
  p[0] = static_cast<uint8_t>(s.size());
  std::memcpy(p + 1, s.data(), s.size());
}

// An N slot holds a 32-bit little-endian integer rather than the stored digits.
int32_t SlotInt(uint8_t field) { return GetI32LE(FieldAddress(field)); }
void SetSlotInt(uint8_t field, int32_t v) { PutI32LE(FieldAddress(field), v); }

class NavigationTest : public testing_support::EngineTest {
 protected:
  // nav.dbf: NAME C(5), NUM N(4,0); records "R1".."Rn" with NUM 1..n, the given ones deleted.
  std::string MakeTable(int records, const std::set<int>& deleted = {}) {
    // Each call rebuilds nav.dbf in the fixture's directory, so every table a test makes has this
    // one path.
    const std::string path = dir_ / "nav.dbf";
    std::vector<TFieldDef> fields = {{"NAME", 'C', 5, 0}, {"NUM", 'N', 4, 0}};
    TDbfFileRec t;
    CreateDBF(t, path, 2, fields);
    EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
    // Opened exclusive, so Append and DeleteRec need no locks here; in a shared area Append
    // without the append lock fails with code 5.
    USE(path + " exclusive", nullptr, 0);
    EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
    for (int i = 1; i <= records; ++i) {
      ClearRecord();
      // Record n gets NAME "Rn" and NUM n, which lets the tests tell from the buffer which record
      // they stand on.
      SetSlotText(1, "R" + std::to_string(i));
      SetSlotInt(2, i);
      Append();
      EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
    }
    // Deletions come after all appends and go by absolute record number.
    for (int d : deleted) {
      GO(d);
      DeleteRec();
      EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
    }
    // Closing writes the header count and the end byte, so later shared opens see every record.
    CloseArea();
    return path;
  }

  // Runs moves written as "T" (GoTop), "B" (GoBottom), "S<n>" (SKIP), "G<n>" (GO); the
  // error code of the last move is left in ErrorCode.
  static void Moves(const std::string& moves) {
    // Each whitespace-separated word is a letter and an optional signed number: "S-1" gives n =
    // -1, and a bare "T" gives n = 0.
    std::istringstream in(moves);
    std::string m;
    while (in >> m) {
      const int n = m.size() > 1 ? std::stoi(m.substr(1)) : 0;
      switch (m[0]) {
        case 'T':
          GoTop();
          break;
        case 'B':
          GoBottom();
          break;
        case 'S':
          SKIP(n);
          break;
        case 'G':
          GO(n);
          break;
        default:
          // FAIL returns from this function only, so the moves after a bad word are not run.
          FAIL() << "bad move " << m;
      }
    }
  }

  // The prefix many messages start with: Database, the current file name in double quotes, then a
  // space.
  static std::string Quoted() { return "Database \"" + CurrentDbfName() + "\" "; }
};

// One navigation case: the records deleted when the table is built, whether HideDeleted is on
// during the moves, the moves, and the RecNo, EOF, BOF and ErrorCode expected after the last move.
struct MoveCase {
  const char* name;
  std::set<int> deleted;
  bool hide;
  const char* moves;
  int32_t recno;
  bool eof;
  bool bof;
  uint16_t error;
};

TEST_F(NavigationTest, MovesOverFiveRecords) {
  // The end position is RecCount + 1 = 6. For example, "SkipCountsVisibleRecordsOnly" starts at 1
  // with record 3 hidden, and SKIP(3) passes 2, 4 and 5, ending on 5.
  const MoveCase cases[] = {
      {"TopSkipsHiddenDeleted", {1, 2}, true, "T", 3, false, false, 0},
      {"TopShowsDeletedUnlessHidden", {1, 2}, false, "T", 1, false, false, 0},
      {"TopWithAllHiddenGoesToEnd", {1, 2, 3, 4, 5}, true, "T", 6, true, false, 0},
      {"BottomSkipsHiddenDeleted", {4, 5}, true, "B", 3, false, false, 0},
      {"BottomWithAllHiddenGoesToEnd", {1, 2, 3, 4, 5}, true, "B", 6, true, false, 0},
      {"SkipPastLastVisibleGoesToEnd", {5}, true, "B S1", 6, true, false, 0},
      {"SkipAtEndFails", {}, false, "B S1 S1", 6, true, false, 212},
      {"SkipBackOnFirstVisibleSetsBof", {1}, true, "T S-1", 2, false, true, 0},
      {"SkipBackAtBofDoesNothing", {1}, true, "T S-1 S-1", 2, false, true, 0},
      {"SkipCountsVisibleRecordsOnly", {3}, true, "T S3", 5, false, false, 0},
      {"SkipBackCountsVisibleRecordsOnly", {3}, true, "B S-2", 2, false, false, 0},
      {"SkipBackPastStartStopsOnFirstVisible", {1}, true, "B S-10", 2, false, true, 0},
      {"SkipPastEndFromMiddle", {}, false, "G2 S10", 6, true, false, 0},
      {"SkipBackFromEnd", {}, false, "B S1 S-1", 5, false, false, 0},
      {"SkipZeroAtEndStaysAtEnd", {}, false, "B S1 S0", 6, true, false, 0},
      {"SkipZeroRereadsRecord", {}, false, "G4 S0", 4, false, false, 0},
      {"GoZeroFailsAtEnd", {}, false, "G3 G0", 6, true, false, 212},
      {"GoPastCountFailsAtEnd", {}, false, "G6", 6, true, false, 212},
      {"GoReachesHiddenRecord", {2}, true, "G2", 2, false, false, 0},
      {"GoLeavesEndAndBof", {}, false, "T S-1 G4", 4, false, false, 0},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Hiding stays off while the table is built, so every case makes it the same way; the case's
    // setting applies only to its moves.
    HideDeleted = false;
    const std::string path = MakeTable(5, c.deleted);
    HideDeleted = c.hide;
    USE(path, nullptr, 0);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    Moves(c.moves);
    EXPECT_EQ(ErrorCode, c.error) << ErrorMsg;
    EXPECT_EQ(RecNo(), c.recno);
    EXPECT_EQ(dEOF(), c.eof);
    EXPECT_EQ(dBOF(), c.bof);
    // On a real record the buffer must hold it: NAME is "R", one digit and three padding spaces
    // for C(5), and NUM is the record number.
    if (c.recno <= 5 && !c.eof) {
      EXPECT_EQ(SlotText(1), "R" + std::to_string(c.recno) + std::string(5 - 2, ' '));
      EXPECT_EQ(SlotInt(2), c.recno);
    }
    CloseArea();
    // Each case builds a fresh table at the same path, so the old file is removed first.
    std::filesystem::remove(path);
  }
}

TEST_F(NavigationTest, EndPositionsAndMessages) {
  USE(MakeTable(3, {1, 2, 3}) + " exclusive", nullptr, 0);
  HideDeleted = true;
  // GO reaches a deleted record even with hiding on.
  GO(2);
  EXPECT_EQ(SlotText(1), "R2   ");
  GoTop();  // every record hidden: end with a blank buffer
  // The end position is one past the count: 4 for three records.
  EXPECT_EQ(RecNo(), 4);
  EXPECT_EQ(SlotText(1), "     ");
  EXPECT_EQ(SlotInt(2), 0);
  HideDeleted = false;

  // SKIP forward from the end position fails with 212 and "is past EOF".
  SKIP(1);
  EXPECT_EQ(ErrorCode, 212);
  EXPECT_EQ(ErrorMsg, Quoted() + "is past EOF. [SKIP]");

  GO(3);
  GO(0);  // the buffer keeps the record it held
  EXPECT_EQ(ErrorMsg, "Invalid record number = 0 " + Quoted() + "[GO]");
  // GO(0) still moves to the end position 4, though the buffer keeps record 3's data.
  EXPECT_EQ(RecNo(), 4);
  EXPECT_EQ(SlotText(1), "R3   ");
  // A negative number is reported in the message exactly as given.
  GO(-7);
  EXPECT_EQ(ErrorMsg, "Invalid record number = -7 " + Quoted() + "[GO]");

  // At the end, Replace reports 212 "is at EOF", while DeleteRec and RecallRec report 1103 with
  // the bare file name and no "Database" quoting.
  Replace();
  EXPECT_EQ(ErrorCode, 212);
  EXPECT_EQ(ErrorMsg, Quoted() + "is at EOF. [REPLACE]");
  DeleteRec();
  EXPECT_EQ(ErrorCode, 1103);
  EXPECT_EQ(ErrorMsg, CurrentDbfName() + " at EOF [DeleteRec]");
  RecallRec();
  EXPECT_EQ(ErrorMsg, CurrentDbfName() + " at EOF [RecallRec]");
}

TEST_F(NavigationTest, EmptyTable) {
  // An empty table opens at RecNo 0 with EOF and BOF both true, and GoTop and GoBottom leave it
  // there without error.
  USE(MakeTable(0), nullptr, 0);
  EXPECT_EQ(RecNo(), 0);
  EXPECT_TRUE(dEOF());
  EXPECT_TRUE(dBOF());
  GoTop();
  GoBottom();
  EXPECT_EQ(ErrorCode, 0);
  EXPECT_EQ(RecNo(), 0);
  for (int n : {1, -1}) {
    SKIP(n);
    EXPECT_EQ(ErrorCode, 212);
    EXPECT_EQ(ErrorMsg, Quoted() + "is empty. [SKIP]");
  }
  // With a count of 0 no record number is valid, so GO(1) fails and both flags stay set.
  GO(1);
  EXPECT_EQ(ErrorMsg, "Invalid record number = 1 " + Quoted() + "[GO]");
  EXPECT_EQ(RecNo(), 0);
  EXPECT_TRUE(dEOF());
  EXPECT_TRUE(dBOF());
  Replace();
  EXPECT_EQ(ErrorMsg, Quoted() + "is empty. [REPLACE]");
}

TEST_F(NavigationTest, RoutinesWithoutTableReport215AndReturnDefaults) {
  // With no table open, moves report 215 naming the routine and work area 1, while RecCount, RecNo
  // and dEOF return 0 or false.
  GoTop();
  EXPECT_EQ(ErrorCode, 215);
  EXPECT_EQ(ErrorMsg, "No database in use [GoTop]  WorkArea = 1");
  SKIP(1);
  EXPECT_EQ(ErrorMsg, "No database in use [SKIP()]  WorkArea = 1");
  GO(1);
  EXPECT_EQ(ErrorMsg, "No database in use [GO()]  WorkArea = 1");
  EXPECT_EQ(RecCount(), 0);
  EXPECT_EQ(RecNo(), 0);
  EXPECT_FALSE(dEOF());
  Replace();
  EXPECT_EQ(ErrorMsg, "No database in use [Replace]  WorkArea = 1");
  GoRecord(1);  // no area check: nothing happens
}

TEST_F(NavigationTest, GoRecordPositionsWithoutChecks) {
  USE(MakeTable(3), nullptr, 0);
  // GoRecord moves straight to a record number; 9 is past the count, so it lands on the end
  // position 4 with a blank buffer.
  GoRecord(2);
  EXPECT_EQ(RecNo(), 2);
  EXPECT_EQ(SlotText(1), "R2   ");
  GoRecord(9);
  EXPECT_EQ(RecNo(), 4);
  EXPECT_TRUE(dEOF());
  EXPECT_EQ(SlotText(1), "     ");
  // 0 sets 212 and keeps the end position.
  GoRecord(0);
  EXPECT_EQ(ErrorCode, 212);
  EXPECT_EQ(RecNo(), 4);
}

TEST_F(NavigationTest, DeleteAndRecallWriteTheFlagByte) {
  const std::string path = MakeTable(3);
  USE(path + " exclusive", nullptr, 0);
  GO(2);
  DeleteRec();
  ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
  EXPECT_TRUE(Deleted());
  // Field 0 of a record is its one-byte deletion flag.
  EXPECT_EQ(Peek(0, 2), "*");
  const std::string bytes = testing_support::ReadFileBytes(path);
  // The header is 32 bytes, plus 32 per field descriptor for two fields, plus one terminator byte,
  // giving 97; a record is 1 flag byte + 5 + 4 = 10 bytes, so record 2's flag sits at 107.
  const size_t header = 32 + 2 * 32 + 1, reclen = 10;
  EXPECT_EQ(bytes[header + reclen], '*');
  RecallRec();
  EXPECT_FALSE(Deleted());
  EXPECT_EQ(Peek(0, 2), " ");
  // Recall clears only the flag; the buffer's data is unchanged.
  EXPECT_EQ(SlotText(1), "R2   ");
}

// The checks of the changing routines come in a fixed order: position before lock for
// Replace, lock before position for DeleteRec and RecallRec.
TEST_F(NavigationTest, ChangesInSharedAreaCheckInOrder) {
  // All cases share one table opened shared, so locks decide the outcome, and no case may leave a
  // change behind.
  const std::string path = MakeTable(3);
  struct Case {
    const char* name;
    std::function<void()> setup;
    void (*change)();
    uint16_t code;
    std::function<std::string()> msg;
  };
  // Called only when a message is built, after USE has opened the table, so the name is current.
  auto file = [] { return CurrentDbfName(); };
  const Case cases[] = {
      {"ReplaceAtEndBeforeLock",
       [] {
         // At the end with no lock: Replace gives 212, so position is checked first.
         GoBottom();
         SKIP(1);
       },
       Replace, 212, [] { return Quoted() + "is at EOF. [REPLACE]"; }},
      {"ReplaceWithoutRecordLock", [] { GO(2); }, Replace, 1200,
       [&] { return "Record #2 in " + file() + " [REPLACE]"; }},
      {"ReplaceWithAppendLockOnly",
       [] {
         // An append lock does not count as a record lock for Replace.
         GO(2);
         ALock();
       },
       Replace, 1200, [&] { return "Record #2 in " + file() + " [REPLACE]"; }},
      {"ReplaceWithOtherRecordLocked",
       [] {
         // A lock on record 1 does not cover record 2.
         GO(1);
         RLock();
         GO(2);
       },
       Replace, 1200, [&] { return "Record #2 in " + file() + " [REPLACE]"; }},
      {"DeleteAtEndLockBeforePosition",
       [] {
         GoBottom();
         SKIP(1);
       },
       DeleteRec, 1200, [&] { return file() + " Record not locked [DeleteRec]"; }},
      {"DeleteWithAppendLockOnly",
       [] {
         GO(2);
         ALock();
       },
       DeleteRec, 1200, [&] { return file() + " Record not locked [DeleteRec]"; }},
      {"RecallWithoutLock", [] { GO(2); }, RecallRec, 1200,
       [] { return std::string("Record not locked [RecallRec]"); }},
      {"DeleteLockedAtEnd",
       [] {
         // Locked at the end: the lock check passes, so DeleteRec reaches its position check and
         // gives 1103.
         GoBottom();
         SKIP(1);
         RLock();
       },
       DeleteRec, 1103, [&] { return file() + " at EOF [DeleteRec]"; }},
      {"AppendWithoutLock", [] {}, Append, 5,
       [&] { return "File must be locked to append: " + file() + " [APPEND]"; }},
      {"AppendWithRecordLock",
       [] {
         // A record lock does not stand in for the append lock that Append needs.
         GO(1);
         RLock();
       },
       Append, 5, [&] { return "File must be locked to append: " + file() + " [APPEND]"; }},
      {"ReplaceLocked",
       [] {
         GO(2);
         RLock();
       },
       Replace, 0, [] { return std::string(); }},
      {"DeleteLocked",
       [] {
         GO(2);
         RLock();
       },
       DeleteRec, 0, [] { return std::string(); }},
      {"AppendLocked", [] { ALock(); }, Append, 0, [] { return std::string(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    USE(path, nullptr, 0);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    c.setup();
    // Cleared so that text left over from the setup is not mistaken for the change's message.
    ErrorMsg.clear();
    c.change();
    EXPECT_EQ(ErrorCode, c.code);
    if (c.code != 0) {
      EXPECT_EQ(ErrorMsg, c.msg());
    }
    // Drops any record or append lock the setup took, so the next case starts with none.
    Unlock();
    // A delete that succeeded is undone under a new lock, so record 2 stays live for the cases
    // that follow.
    if (c.change == DeleteRec && c.code == 0) {
      RLock();
      RecallRec();
      EXPECT_EQ(ErrorCode, 0);
    }
    CloseArea();
  }
}

TEST_F(NavigationTest, AppendInSharedAreaGrowsFileByOneRecordAndEndByte) {
  const std::string path = MakeTable(2);
  const size_t header = 32 + 2 * 32 + 1, reclen = 10;
  USE(path, nullptr, 0);
  // In a shared area Append needs the append lock.
  ASSERT_TRUE(ALock());
  ClearRecord();
  SetSlotText(1, "NEW");
  SetSlotInt(2, 77);
  Append();
  ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
  EXPECT_EQ(RecNo(), 3);
  EXPECT_EQ(RecCount(), 3);
  EXPECT_FALSE(dEOF());
  EXPECT_EQ(SlotText(1), "NEW  ");
  // While the area is open the file holds the header and three records but no end byte.
  EXPECT_EQ(std::filesystem::file_size(path), header + 3 * reclen);
  CloseArea();
  const std::string bytes = testing_support::ReadFileBytes(path);
  // Closing adds the one end byte 0x1A.
  ASSERT_EQ(bytes.size(), header + 3 * reclen + 1);
  EXPECT_EQ(bytes.back(), '\x1A');
  // Record 3 is a space flag, then "NEW  " padded to C(5), then 77 right-aligned in N(4): " NEW
  // 77".
  EXPECT_EQ(bytes.substr(header + 2 * reclen, reclen), " NEW    77");
  // The header record count, a little-endian 32-bit value at offset 4, now reads 3.
  EXPECT_EQ(GetU32LE(bytes.data() + 4), 3u);
}

TEST_F(NavigationTest, SharedCountFollowsTheFileSize) {
  const std::string path = MakeTable(2);
  USE(path, nullptr, 0);
  EXPECT_EQ(RecCount(), 2);
  GoBottom();
  SKIP(1);
  EXPECT_TRUE(dEOF());
  // Another program appends two records.
  {
    std::string bytes = testing_support::ReadFileBytes(path);
    // Cut at 97 + 2 × 10 bytes, dropping the end byte, then two raw records appended; the header
    // count still says 2.
    bytes.resize(32 + 2 * 32 + 1 + 2 * 10);
    bytes += std::string(" R3      3") + " R4      4";
    testing_support::WriteFileBytes(path, bytes);
  }
  EXPECT_TRUE(dEOF());  // standing at the old end
  // A shared area counts by file size: (137 - 97) / 10 = 4, though the header says 2.
  EXPECT_EQ(RecCount(), 4);
  GoBottom();
  EXPECT_EQ(RecNo(), 4);
  EXPECT_EQ(SlotText(1), "R4   ");
  CloseArea();
}

// Replace writes the stored form of changed fields only: an untouched date stays in its
// century and an untouched number wider than its slot stays whole.
TEST_F(NavigationTest, ReplaceRewritesOnlyChangedFields) {
  const std::string path = dir_ / "dates.dbf";
  std::vector<TFieldDef> fields = {
      {"NAME", 'C', 5, 0}, {"BORN", 'D', 8, 0}, {"BIG", 'N', 12, 0}, {"AMT", 'N', 8, 2}};
  TDbfFileRec t;
  CreateDBF(t, path, 4, fields);
  // With Century off, dates show in the buffer as MM/DD/YY.
  Century = false;
  EpochYear = 2000;  // a two-digit year 99 would go to 2099
  USE(path + " exclusive", nullptr, 0);
  ClearRecord();
  // Two blank records from the cleared buffer.
  Append();
  Append();
  ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
  // Poke writes the stored form of a field into a record directly: here "YYYYMMDD" into BORN of
  // record 1.
  Poke("19990315", 2, 1);
  // 123456789012 is beyond the int32 range, so the N slot cannot hold it whole.
  Poke("123456789012", 3, 1);
  Poke("19990315", 2, 2);

  GO(1);
  EXPECT_EQ(SlotText(2), "03/15/99");
  SetSlotText(1, "ZED");
  Replace();
  ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
  EXPECT_EQ(Peek(1, 1), "ZED  ");
  // The date is kept as stored; rebuilt from the buffer's "99" with epoch 2000, it would have
  // become 2099.
  EXPECT_EQ(Peek(2, 1), "19990315");
  EXPECT_EQ(Peek(3, 1), "123456789012");
  // AMT, never poked, holds 0.00 in its 8-wide, two-decimal stored form.
  EXPECT_EQ(Peek(4, 1), "    0.00");
  EXPECT_EQ(SlotText(1), "ZED  ");  // the buffer shows the stored form

  GO(2);
  // "04/01/98" becomes 2098 under epoch 2000, so it is stored as 20980401.
  SetSlotText(2, "04/01/98");  // a changed date is converted
  Replace();
  EXPECT_EQ(Peek(2, 2), "20980401");
  CloseArea();
}

// A controlling index stood in for by a fixed order of record numbers, with the flags and
// position an index driver keeps; it logs the calls that matter to the tests.
struct FakeIndex {
  // Record numbers in index order; pos indexes into it.
  static inline std::vector<int32_t> order;
  static inline size_t pos = 0;
  static inline bool eof = false, bof = false;
  // Depths of the read and lock semaphores; read_calls counts how many times the read semaphore is
  // turned on.
  static inline int read_depth = 0, lock_depth = 0, read_calls = 0;
  static inline std::vector<std::string> log;

  // Resets all state and replaces the driver hooks; the hooks stay installed for the rest of the
  // test.
  static void Install(std::vector<int32_t> o) {
    order = std::move(o);
    pos = 0;
    eof = bof = false;
    read_depth = lock_depth = read_calls = 0;
    log.clear();
    TIndexDriverHooks& h = IndexDriverHooks;
    h.PrimaryOpen = [] { return true; };
    h.FirstRec = [] {
      // An empty index sets both flags and returns record 0.
      if (order.empty()) return eof = bof = true, int32_t{0};
      pos = 0;
      eof = bof = false;
      return order[pos];
    };
    h.LastRec = [] {
      if (order.empty()) return eof = bof = true, int32_t{0};
      pos = order.size() - 1;
      eof = bof = false;
      return order[pos];
    };
    // At the last entry NextRec sets eof but keeps pos and returns the last record again, so the
    // engine must consult IndexEof; PriorRec mirrors this with bof.
    h.NextRec = [] {
      if (pos + 1 < order.size()) {
        ++pos;
        eof = bof = false;
      } else {
        eof = true;
      }
      return order[pos];
    };
    h.PriorRec = [] {
      if (pos > 0) {
        --pos;
        eof = bof = false;
      } else {
        bof = true;
      }
      return order[pos];
    };
    h.IndexEof = [] { return eof; };
    h.IndexBof = [] { return bof; };
    // Finds the area's current record in the order; if it is absent, pos becomes order.size() and
    // eof is set, as at the end position. It logs "sync-replace" during a Replace and the NAME
    // text or "end".
    h.SyncIndex = [] {
      const int32_t rec = CurrentWorkArea()->Dbf.RecNo;
      pos = order.size();
      for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] == rec) pos = i;
      }
      eof = pos == order.size();
      bof = false;
      log.push_back(std::string(ReplaceInProgress ? "sync-replace " : "sync ") +
                    (eof ? "end" : SlotText(1)));
    };
    h.BuildCurrentKeys = [] { log.push_back("keys"); };
    h.SetStartFlag = [] { bof = true; };
    h.AddRecordKeys = [] { log.push_back("add " + std::to_string(CurrentWorkArea()->Dbf.RecNo)); };
    h.CompareKeys = [] { log.push_back("compare " + SlotText(1)); };
    // Depth must never go negative; tests check that each move turns the semaphore on at least
    // once and leaves the depth at 0.
    h.SetReadSemaphore = [](bool on) {
      read_depth += on ? 1 : -1;
      if (on) ++read_calls;
      EXPECT_GE(read_depth, 0);
    };
    h.SetLockSemaphore = [](bool on) {
      lock_depth += on ? 1 : -1;
      log.push_back(on ? "lock on" : "lock off");
    };
  }
};

TEST_F(NavigationTest, IndexedMovesFollowTheOrder) {
  // Five records with record 1 deleted, in the order 5, 3, 1, 4, 2.
  const std::string path = MakeTable(5, {1});
  USE(path, nullptr, 0);
  FakeIndex::Install({5, 3, 1, 4, 2});
  struct Case {
    const char* name;
    bool hide;
    const char* moves;
    int32_t recno;
    bool eof;
    bool bof;
  };
  // Traces with this order: "T S3" goes 5, 3, 1, 4; "G4 S-2" goes 4, 1, 3; with hiding on, "T S2"
  // passes hidden 1 and goes 5, 3, 4, and "G4 S-1" passes 1 to reach 3.
  const Case cases[] = {
      {"TopIsFirstInOrder", false, "T", 5, false, false},
      {"SkipFollowsOrder", false, "T S1", 3, false, false},
      {"SkipSeveral", false, "T S3", 4, false, false},
      {"BottomIsLastInOrder", false, "B", 2, false, false},
      {"SkipPastLastGoesToEnd", false, "B S1", 6, true, false},
      {"SkipBackFromEnd", false, "B S1 S-1", 2, false, false},
      {"SkipBackBeforeFirstSetsBof", false, "T S-1", 5, false, true},
      {"GoSyncsTheIndex", false, "G1 S1", 4, false, false},
      {"GoThenSkipBack", false, "G4 S-2", 3, false, false},
      {"HiddenRecordSkippedInOrder", true, "T S2", 4, false, false},
      {"HiddenBackwardInOrder", true, "G4 S-1", 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HideDeleted = c.hide;
    Moves(c.moves);
    EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
    EXPECT_EQ(RecNo(), c.recno);
    EXPECT_EQ(dEOF(), c.eof);
    EXPECT_EQ(dBOF(), c.bof);
    EXPECT_EQ(FakeIndex::read_depth, 0);
    EXPECT_GT(FakeIndex::read_calls, 0);
  }
  HideDeleted = true;
  FakeIndex::order = {1, 3};  // the first is hidden: GoTop passes it
  GoTop();
  EXPECT_EQ(RecNo(), 3);
  FakeIndex::order = {3, 1};  // the last is hidden: GoBottom passes it
  GoBottom();
  EXPECT_EQ(RecNo(), 3);
  FakeIndex::order = {1};  // nothing visible: end, with the index synchronised
  FakeIndex::log.clear();
  GoTop();
  EXPECT_EQ(RecNo(), 6);
  EXPECT_TRUE(dEOF());
  // With nothing visible, the engine syncs the index to the end position and then builds the keys.
  EXPECT_EQ(FakeIndex::log, (std::vector<std::string>{"sync end", "keys"}));
  FakeIndex::order = {};  // an empty index
  GoTop();
  // An empty index also ends at the end position 6 and leaves no read semaphore on.
  EXPECT_EQ(RecNo(), 6);
  EXPECT_EQ(FakeIndex::read_depth, 0);
}

TEST_F(NavigationTest, IndexedChangesKeepTheKeys) {
  const std::string path = MakeTable(2);
  // Exclusive, so Replace and Append need no locks.
  USE(path + " exclusive", nullptr, 0);
  FakeIndex::Install({2, 1});
  GO(1);
  FakeIndex::log.clear();
  SetSlotText(1, "NEW");
  Replace();
  ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
  // The indexes are put on the old keys before the write, and compared after it.
  EXPECT_EQ(FakeIndex::log, (std::vector<std::string>{"lock on", "sync-replace R1   ", "keys",
                                                      "compare NEW  ", "lock off"}));
  EXPECT_EQ(Peek(1, 1), "NEW  ");
  // ReplaceInProgress is set only for the duration of the Replace; the sync above saw it set.
  EXPECT_FALSE(ReplaceInProgress);

  // With index updates off, Replace calls no index hook at all.
  ReplaceUpdatesIndexes = false;
  FakeIndex::log.clear();
  SetSlotText(1, "NEWER");
  Replace();
  EXPECT_TRUE(FakeIndex::log.empty());
  EXPECT_EQ(Peek(1, 1), "NEWER");
  ReplaceUpdatesIndexes = true;

  FakeIndex::log.clear();
  ClearRecord();
  SetSlotText(1, "ADD");
  Append();
  ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
  // Append adds the keys of the new record 3 under the lock semaphore.
  EXPECT_EQ(FakeIndex::log, (std::vector<std::string>{"lock on", "add 3", "keys", "lock off"}));

  // An empty swap buffer makes Replace fail with 254, and lock_depth at 0 shows it leaves the lock
  // semaphore off.
  CurrentWorkArea()->SwapBuf.clear();
  Replace();
  EXPECT_EQ(ErrorCode, 254);
  EXPECT_EQ(ErrorMsg, CurrentDbfName() + " Swap-buffer NIL. [REPLACE]");
  EXPECT_EQ(FakeIndex::lock_depth, 0);
  CloseArea();
}

}  // namespace
