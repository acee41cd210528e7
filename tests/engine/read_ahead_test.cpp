// Records read ahead by exclusive areas: every kind of write through the area is read back at
// the edges of a fill and past it, only areas whose file no other program can write read
// ahead, and a file that ends inside the records of a fill fails where an unbuffered read
// fails, with the same error.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/bytes.h"
#include "engine/dbf_file.h"
#include "engine/error.h"
#include "engine/memo_pack.h"
#include "engine/utils.h"
#include "engine/work_area.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/memo_layout.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace engine;
using testing_support::WriteFileBytes;

// NAME C(200), NOTE M, FILLA C(255), FILLB C(46): records of 512 bytes, 128 of them to a fill.
constexpr int32_t kRecords = 300;
constexpr int32_t kPerFill = 128;
constexpr uint16_t kRecLen = 512;
constexpr uint16_t kHeaderLen = 32 * 4 + 33;

std::string NameSlot() {
  const uint8_t* p = FieldAddress(1);
  return RTrim(std::string(reinterpret_cast<const char*>(p + 1), p[0]));
}

void SetNameSlot(const std::string& s) {
  uint8_t* p = FieldAddress(1);
  p[0] = static_cast<uint8_t>(s.size());
  std::copy(s.begin(), s.end(), p + 1);
}

int32_t NoteSlot() { return GetI32LE(FieldAddress(2)); }

std::string Padded(const std::string& s, size_t len) {
  return s + std::string(len - s.size(), ' ');
}

// Swaps the letter case: stored records differ from their plain form.
void FlipCase(uint8_t* data, uint16_t len) {
  for (uint16_t i = 0; i < len; ++i) {
    if ((data[i] >= 'a' && data[i] <= 'z') || (data[i] >= 'A' && data[i] <= 'Z')) data[i] ^= 0x20;
  }
}

const TReadAhead& Held() { return CurrentWorkArea()->Dbf.ReadAhead; }

class ReadAheadTest : public testing_support::EngineTest {
 protected:
  // Creates `name`.dbf with records R1 to R300 and a memo file of three blocks that no record
  // refers to, so that a pack moves a memo in block 3 to block 1. Leaves the table open
  // exclusively in the current area.
  std::string MakeTable(const std::string& name) {
    const std::string path = dir_ / (name + ".dbf");
    TDbfFileRec t;
    std::vector<TFieldDef> defs = {
        {"NAME", 'C', 200, 0}, {"NOTE", 'M', 10, 0}, {"FILLA", 'C', 255, 0}, {"FILLB", 'C', 46, 0}};
    CreateDBF(t, path, 4, defs);
    EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
    using namespace testing_support::memo;
    WriteFileBytes(dir_ / (name + ".DBT"), Header131(4) + Blocks("one\r\n\x1A", 512) +
                                               Blocks("abandoned\x1A", 512) +
                                               Blocks("three\r\n\x1A", 512));
    USE(path + " exclusive", nullptr, 0);
    EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
    EXPECT_EQ(RecSize(), kRecLen);
    for (int32_t n = 1; n <= kRecords; ++n) {
      ClearRecord();
      SetNameSlot("R" + std::to_string(n));
      Append();
      EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
    }
    return path;
  }

  // Walks from the top to record n with SKIP(1), as a scan does.
  static void WalkTo(int32_t n) {
    GoTop();
    while (ErrorCode == 0 && RecNo() < n) SKIP(1);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    ASSERT_EQ(RecNo(), n);
  }

  // Writes the NAME of record n past the engine, as a program that ignored the share mode would.
  static void WriteOutside(const std::string& path, int32_t n, const std::string& text) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(kHeaderLen + static_cast<std::streamoff>(n - 1) * kRecLen + 1);
    const std::string field = Padded(text, 200);
    f.write(field.data(), static_cast<std::streamsize>(field.size()));
  }
};

// Each kind of write at the first record of the table, the first and the last record of a
// fill and the table's last record (also the last of a shorter fill), the record held when it
// was written; then the record is read again from the fill: by SKIP(0), and after a step to
// its neighbour inside the same fill and back.
TEST_F(ReadAheadTest, WritesThroughAnExclusiveAreaAreReadBack) {
  struct Kind {
    const char* name;
    bool hooks;                          // records stored through FlipCase
    std::function<void(int32_t)> setup;  // before the walk to the record
    std::function<void(int32_t)> write;  // on the record
    std::function<void(int32_t)> check;  // on the record, after each read
  };
  const auto none = [](int32_t) {};
  const auto renamed = [](int32_t) {
    EXPECT_EQ(NameSlot(), "NEW");
    EXPECT_FALSE(Deleted());
  };
  const Kind kinds[] = {
      {"Replace", false, none,
       [](int32_t) {
         SetNameSlot("NEW");
         Replace();
       },
       renamed},
      {"ReplaceWithRecordHooks", true, none,
       [](int32_t) {
         SetNameSlot("NEW");
         Replace();
       },
       renamed},
      {"ReplaceWithFlushOnWrite", false, [](int32_t) { FlushOnWrite = true; },
       [](int32_t) {
         SetNameSlot("NEW");
         Replace();
       },
       renamed},
      {"ReplaceThenHeader", false, none,
       [](int32_t) {
         SetNameSlot("NEW");
         Replace();
         FlushDbf(CurrentWorkArea()->Dbf);
       },
       renamed},
      {"Poke", false, none, [](int32_t n) { Poke(Padded("NEW", 200), 1, n); }, renamed},
      {"DeleteRec", false, none, [](int32_t) { DeleteRec(); },
       [](int32_t n) {
         EXPECT_TRUE(Deleted());
         EXPECT_EQ(NameSlot(), "R" + std::to_string(n));
       }},
      {"RecallRec", false, none,
       [](int32_t) {
         DeleteRec();
         SKIP(0);
         ASSERT_TRUE(Deleted());
         RecallRec();
       },
       [](int32_t) { EXPECT_FALSE(Deleted()); }},
      {"MemoPack", false, [](int32_t n) { Poke("         3", 2, n); },
       [](int32_t) { PackMemoFile(); }, [](int32_t) { EXPECT_EQ(NoteSlot(), 1); }},
  };
  struct Edge {
    int32_t record;
    int32_t first;  // the fill that holds it
    int32_t count;
  };
  const Edge edges[] = {{1, 1, kPerFill},
                        {kPerFill + 1, kPerFill + 1, kPerFill},
                        {2 * kPerFill, kPerFill + 1, kPerFill},
                        {kRecords, 2 * kPerFill + 1, kRecords - 2 * kPerFill}};
  int table = 0;
  for (const Kind& kind : kinds) {
    for (const Edge& edge : edges) {
      const int32_t n = edge.record;
      SCOPED_TRACE(std::string(kind.name) + " at record " + std::to_string(n));
      ResetEngine();
      AbortOnError = false;
      if (kind.hooks) BeforeWriteDefault = AfterAccessDefault = FlipCase;
      MakeTable("t" + std::to_string(++table));
      kind.setup(n);
      WalkTo(n);
      ASSERT_EQ(Held().First, edge.first);
      ASSERT_EQ(Held().Count, edge.count);
      kind.write(n);
      ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
      ASSERT_EQ(Held().First, edge.first);  // still held, so the reads below come from it

      const int32_t step = n == edge.first ? 1 : -1;
      SKIP(0);
      kind.check(n);
      SKIP(step);
      SKIP(-step);
      ASSERT_EQ(RecNo(), n);
      kind.check(n);
      CloseArea();
    }
  }
}

// An append goes past the records held: the new record is read back, and the records before it
// are as they were, whether the fill held the table's last record or one far from it.
TEST_F(ReadAheadTest, AppendedRecordIsReadBackPastTheFill) {
  for (int32_t from : {5, kRecords}) {
    SCOPED_TRACE("walked to " + std::to_string(from));
    ResetEngine();
    AbortOnError = false;
    MakeTable("a" + std::to_string(from));
    WalkTo(from);
    ClearRecord();
    SetNameSlot("NEW");
    Append();
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    ASSERT_EQ(RecNo(), kRecords + 1);
    SKIP(0);
    EXPECT_EQ(NameSlot(), "NEW");
    SKIP(-1);
    EXPECT_EQ(NameSlot(), "R300");
    SKIP(1);
    EXPECT_EQ(NameSlot(), "NEW");
    SKIP(1);
    EXPECT_TRUE(dEOF());
    GO(from);
    EXPECT_EQ(NameSlot(), "R" + std::to_string(from));
    GoBottom();
    EXPECT_EQ(NameSlot(), "NEW");
    CloseArea();
  }
}

// After a walk has filled the records from 1 on, record 5 is written past the engine: an area
// that reads ahead still shows what it read, one that must see other programs' writes (or has
// dropped its records) shows the new text.
TEST_F(ReadAheadTest, OnlyAreasNoOtherProgramCanWriteReadAhead) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> open;  // the table, closed
    std::function<void()> between;                 // after the outside write
    bool sees_outside_write;
  };
  const auto none = [] {};
  const Case cases[] = {
      {"Exclusive", [](const std::string& p) { USE(p + " exclusive", nullptr, 0); }, none, false},
      {"Shared", [](const std::string& p) { USE(p, nullptr, 0); }, none, true},
      {"SharingOffCountsAsExclusiveButSharesTheFile",
       [](const std::string& p) {
         SharedAccess = false;
         USE(p, nullptr, 0);
       },
       none, true},
      {"ExclusiveWithAnOverriddenShareMode",
       [](const std::string& p) {
         OpenModeOverride = 2;
         USE(p + " exclusive", nullptr, 0);
       },
       none, true},
      {"ReopenedExclusive",
       [](const std::string& p) {
         USE(p, nullptr, 0);
         ASSERT_EQ(ReopenDbf(true), 0);
       },
       none, false},
      {"ReopenedSharedAgain",
       [](const std::string& p) {
         USE(p, nullptr, 0);
         ASSERT_EQ(ReopenDbf(true), 0);
         ASSERT_EQ(ReopenDbf(false), 0);
       },
       none, true},
      {"ExclusiveAfterAnAppend", [](const std::string& p) { USE(p + " exclusive", nullptr, 0); },
       [] {
         ClearRecord();
         Append();
         GO(3);
       },
       true},
  };
  int table = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEngine();
    AbortOnError = false;
    const std::string path = MakeTable("v" + std::to_string(++table));
    CloseArea();
    c.open(path);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    WalkTo(3);
    WriteOutside(path, 5, "OUTSIDE");
    c.between();
    SKIP(1);
    SKIP(1);
    ASSERT_EQ(RecNo(), 5);
    EXPECT_EQ(NameSlot(), c.sees_outside_write ? "OUTSIDE" : "R5");
    CloseArea();
  }
}

// The header counts 300 records but the file ends early, inside the records a fill reads: a
// walk stops on the last whole record with the error an unbuffered read gives there, and the
// records before it still read; read ahead or not, the results are the same.
TEST_F(ReadAheadTest, FileEndingInsideAFillFailsAsAnUnbufferedRead) {
  struct Case {
    const char* name;
    int32_t whole;   // whole records left in the file
    uint16_t extra;  // bytes of the next record
  };
  const Case cases[] = {
      {"InsideARecordInsideAFill", 200, 37},
      {"InsideTheFirstRecordOfAFill", kPerFill, 100},
      {"AtTheEndOfAFill", 2 * kPerFill, 0},
      {"InsideTheFirstRecordOfTheTable", 0, 10},
  };
  int table = 0;
  for (const Case& c : cases) {
    for (bool ahead : {true, false}) {
      if (c.whole == 0 && !ahead) continue;  // the area reads ahead from its open on
      SCOPED_TRACE(std::string(c.name) + (ahead ? " read ahead" : " unbuffered"));
      ResetEngine();
      AbortOnError = false;
      const std::string path = MakeTable("d" + std::to_string(++table));
      CloseArea();
      std::filesystem::resize_file(
          path, kHeaderLen + static_cast<uintmax_t>(c.whole) * kRecLen + c.extra);
      USE(path + " exclusive", nullptr, 0);
      if (c.whole == 0) {
        // The open's own first read fails.
        EXPECT_EQ(ErrorCode, 213);
        EXPECT_EQ(ErrorMsg, "File:  " + path + "  [GetDbfRecord]");
        continue;
      }
      ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
      SetReadAhead(CurrentWorkArea()->Dbf, ahead);
      GoTop();
      while (ErrorCode == 0 && !dEOF()) SKIP(1);
      EXPECT_EQ(ErrorCode, 213);
      EXPECT_EQ(ErrorMsg, "File:  " + path + "  [GetDbfRecord]");
      EXPECT_EQ(RecNo(), c.whole);
      EXPECT_EQ(NameSlot(), "R" + std::to_string(c.whole));
      if (c.whole > 1) {
        SKIP(-1);
        EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
        EXPECT_EQ(NameSlot(), "R" + std::to_string(c.whole - 1));
      }
      GO(c.whole + 1);
      EXPECT_EQ(ErrorCode, 213);
      EXPECT_EQ(RecNo(), c.whole - (c.whole > 1 ? 1 : 0));
      CloseArea();
    }
  }
}

}  // namespace
