// Memo pack, memo copy and text memos: the pack's byte layouts in both generations, a seeded
// model run of rewrites and a pack, the failures that must leave both files as they were, the
// copy cases between generations and the text memo.
#include "engine/memo_pack.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/bytes.h"
#include "engine/dbf_file.h"
#include "engine/error.h"
#include "engine/hooks.h"
#include "engine/memo_device.h"
#include "engine/memo_file.h"
#include "engine/pack_journal.h"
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
using testing_support::ChildProcesses;
using testing_support::ReadFileBytes;
using testing_support::ValuePipe;
using testing_support::WriteFileBytes;
using Lines = std::vector<std::string>;
using namespace testing_support::memo;

std::string Ref10(int32_t ref) { return IntToStrW(ref, 10); }

class MemoPackTest : public testing_support::EngineTest {
 protected:
  // Creates <name>.dbf (NAME C(8), NOTE M) in `version` with block size `b`, puts `memo` in its
  // memo file (when not empty), opens it in the current area (exclusive unless `shared`) and
  // appends one record per entry of `fields`, each the memo field's text. Returns the memo
  // file's path.
  std::string Table(const std::string& name, uint32_t version, uint16_t b, const std::string& memo,
                    const std::vector<std::string>& fields, bool shared = false) {
    MemoVersion = version;
    MemoBlockSize = b;
    std::vector<TFieldDef> defs = {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}};
    TDbfFileRec t;
    CreateDBF(t, dir_ / (name + ".dbf"), 2, defs);
    EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
    const std::string path = dir_ / (name + ".DBT");
    if (!memo.empty()) WriteFileBytes(path, memo);
    USE(dir_ / (name + ".dbf") + " EXCLUSIVE", nullptr, 0);
    EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
    for (const std::string& field : fields) {
      Append();
      Poke(field, 2, RecNo());
      EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
    }
    if (shared) USE(dir_ / (name + ".dbf"), nullptr, 0);
    return path;
  }

  static int32_t FieldRefOf(int32_t r) { return TextToLong(Peek(2, r)); }

  static std::vector<std::string> Fields() {
    std::vector<std::string> out;
    for (int32_t r = 1; r <= RecCount(); ++r) out.push_back(Peek(2, r));
    return out;
  }

  // Reads memo `ref` of the current area through the text device.
  static Lines Read(int32_t ref) {
    TMemoDevice f;
    Lines lines;
    EXPECT_TRUE(f.Assign(ref));
    EXPECT_EQ(f.Reset(), 0) << ErrorMsg;
    std::string line;
    while (!f.Eof()) {
      f.ReadLn(line);
      lines.push_back(line);
    }
    f.Close();
    return lines;
  }

  static int Write(int32_t& ref, const Lines& lines) {
    TMemoDevice f;
    EXPECT_TRUE(f.Assign(ref));
    int code = f.Rewrite();
    for (const std::string& line : lines) {
      if (code == 0) code = f.WriteLn(line);
    }
    const int close = f.Close();
    return code != 0 ? code : close;
  }
};

// ---- Pack layouts --------------------------------------------------------------------------

TEST_F(MemoPackTest, Generation131PackIsByteExact) {
  const std::string one = Blocks("memo one\r\n\x1A", 512);
  const std::string three = Blocks("memo three\r\n\x1A", 512);
  const std::string memo =
      Table("pack", 131, 512, Header131(4) + one + Blocks("abandoned\x1A", 512) + three,
            {Ref10(1), std::string(10, ' '), Ref10(3), Ref10(0)});
  ASSERT_EQ(MemoHooks.PackMemoFile, &PackMemoFile);
  MemoHooks.PackMemoFile();
  ASSERT_EQ(ErrorCode, 0) << ErrorMsg;

  const std::string packed = ReadFileBytes(memo);
  EXPECT_EQ(packed, Header131(4) + one + three + "\x1A");
  EXPECT_EQ(packed.size(), 1537u);
  // A blank or zero field is left as it was.
  EXPECT_EQ(Fields(), (std::vector<std::string>{"         1", std::string(10, ' '), "         2",
                                                "         0"}));
  EXPECT_EQ(Read(2), Lines{"memo three"});
  EXPECT_FALSE(platform::PathExists(dir_ / "pack.$$$"));
}

TEST_F(MemoPackTest, Generation139PackConvertsAndCopiesWholeBlocks) {
  const std::string twenty = "twenty bytes of text";
  const std::string long_text(992, 'L');  // stored length 1000: two blocks of 512
  const std::string file = Header139(6, "CONV", 512) + Blocks(twenty + "\x1A", 512) +
                           HeaderMemo(long_text) + std::string(24, '\0') +
                           Blocks("abandoned\x1A", 512) + Blocks(HeaderMemo("binary"), 512);
  ASSERT_EQ(file.size(), 6u * 512);
  const std::string memo = Table("conv", 139, 512, file, {Ref10(1), Ref10(2), Ref10(-5)});
  // The pack follows the file, not the globals.
  MemoVersion = 131;
  MemoBlockSize = 1024;
  PackMemoFile();
  ASSERT_EQ(ErrorCode, 0) << ErrorMsg;

  const std::string packed = ReadFileBytes(memo);
  std::string header = U32(5) + U32(0) + "conv";
  header.resize(18, '\0');
  header += U16(258) + U16(512) + U16(0);
  EXPECT_EQ(packed.substr(0, 24), header);
  EXPECT_EQ(packed.substr(24, 512 - 24), std::string(512 - 24, '\0'));
  // The plain memo became a block-header memo of stored length 28, its text at byte 8.
  EXPECT_EQ(packed.substr(512, 512), Blocks(HeaderMemo(twenty), 512));
  EXPECT_EQ(packed.substr(1024, 1024), file.substr(1024, 1024));
  EXPECT_EQ(packed.substr(2048), Blocks(HeaderMemo("binary"), 512));
  EXPECT_EQ(Fields(), (std::vector<std::string>{Ref10(1), Ref10(2), Ref10(-4)}));
  EXPECT_EQ(Read(1), Lines{twenty});
  EXPECT_EQ(Read(2), (Lines{long_text.substr(0, 254), long_text.substr(254, 254),
                            long_text.substr(508, 254), long_text.substr(762)}));
  EXPECT_EQ(Read(-4), Lines{"(BLOB)"});
}

TEST_F(MemoPackTest, Generation131KeepsBlockHeaderMemosWholeAndBlobsGetHeaders) {
  // A block-header memo in a generation-131 file may hold 0x1A; a BLOB gets a block header.
  const std::string inner = "before\x1A" + std::string(600, 'a');  // two blocks
  const std::string memo =
      Table("old", 131, 512,
            Header131(5) + Blocks(HeaderMemo(inner), 512) + Blocks("dropped\x1A", 512) +
                Blocks(std::string("\x01\x02\x1A", 3), 512),
            {Ref10(-4), Ref10(1)});
  const Lines text = Read(1);
  PackMemoFile();
  ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
  const std::string packed = ReadFileBytes(memo);
  EXPECT_EQ(packed, Header131(5) + Blocks(HeaderMemo(std::string("\x01\x02", 2)), 512) +
                        Blocks(HeaderMemo(inner), 512) + "\x1A");
  EXPECT_EQ(Fields(), (std::vector<std::string>{Ref10(-1), Ref10(2)}));
  EXPECT_EQ(Read(2), text);
}

// A changed block size in the header after the open is read within the pack's buffer (checked
// by the sanitizer build).
TEST_F(MemoPackTest, HeaderBlockSizeChangedAfterOpenStaysInBuffer) {
  const std::string memo = Table(
      "grown", 139, 512,
      Header139(3, "GROWN", 512) + Blocks(HeaderMemo("first"), 512) + Blocks("plain text\x1A", 512),
      {Ref10(1), Ref10(2)});
  std::string file = ReadFileBytes(memo);
  PutU16LE(file.data() + 20, 4096);
  WriteFileBytes(memo, file);
  PackMemoFile();
  EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
}

// ---- Seeded model: rewrites, then a pack ---------------------------------------------------

TEST_F(MemoPackTest, SeededModelPacksEveryMemoAndWritesGoOn) {
  for (const uint32_t version : {131u, 139u}) {
    SCOPED_TRACE(version);
    CloseAll();
    const uint16_t b = version == 139 ? 64 : 512;
    const std::string name = "model" + std::to_string(version);
    constexpr int kRecords = 250;
    const std::string memo = Table(name, version, b, {}, std::vector<std::string>(kRecords, ""));
    std::mt19937 rng(7 + version);
    auto random_lines = [&] {
      Lines lines(std::uniform_int_distribution<int>(0, 4)(rng));
      for (std::string& line : lines) {
        line.assign(std::uniform_int_distribution<size_t>(0, 200)(rng), ' ');
        for (char& c : line) c = static_cast<char>('a' + rng() % 26);
      }
      return lines;
    };
    std::map<int32_t, Lines> texts;
    auto write = [&](int32_t r) {
      int32_t ref = FieldRefOf(r);
      const Lines lines = random_lines();
      ASSERT_EQ(Write(ref, lines), 0) << ErrorMsg;
      Poke(Ref10(ref), 2, r);
      texts[r] = lines;
    };
    for (int32_t r = 1; r <= kRecords; ++r) write(r);
    for (int step = 0; step < 300; ++step) write(1 + static_cast<int32_t>(rng() % kRecords));
    const size_t before = ReadFileBytes(memo).size();

    PackMemoFile();
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    const std::string packed = ReadFileBytes(memo);
    // The blocks the rewrites left abandoned are gone.
    EXPECT_LT(packed.size(), before);
    EXPECT_EQ(U32At(packed, 0), (packed.size() + b - 1) / b);
    for (int32_t r = 1; r <= kRecords; ++r) {
      ASSERT_EQ(Read(FieldRefOf(r)), texts[r]) << "record " << r;
    }
    // Writing goes on: a rewrite, a new memo and a text memo all read back.
    write(1);
    int32_t fresh = 0;
    ASSERT_EQ(Write(fresh, {"fresh"}), 0);
    const int32_t text = WriteTextMemo("text memo\r\nline two");
    ASSERT_GT(text, 0) << ErrorMsg;
    EXPECT_EQ(Read(FieldRefOf(1)), texts[1]);
    EXPECT_EQ(Read(fresh), Lines{"fresh"});
    EXPECT_EQ(Read(text), (Lines{"text memo", "line two"}));
  }
}

// ---- Failures leave both files as they were ------------------------------------------------

struct PackFailure {
  const char* name;
  bool shared;
  std::vector<std::string> fields;
  int64_t free_bytes;  // -1: the real figure
  uint16_t code;
  std::string tail;  // ErrorMsg without the memo file name
};

TEST_F(MemoPackTest, FailuresLeaveTableAndMemoFileUntouched) {
  const std::vector<PackFailure> cases = {
      {"low_disk", false, {Ref10(1)}, 1500 * 1024, 1012, " [PackMemoFile]"},
      {"shared_area", true, {Ref10(1)}, -1, 225, " [PackMemoFile]"},
      {"bad_block_in_record_2",
       false,
       {Ref10(1), Ref10(99), Ref10(2)},
       -1,
       1003,
       " Memo block # 99 Record # 2 [PackMemo]"},
  };
  for (const PackFailure& c : cases) {
    SCOPED_TRACE(c.name);
    CloseAll();
    std::string file = Header131(3) + Blocks("kept one\x1A", 512) + Blocks("kept two\x1A", 512);
    if (c.free_bytes >= 0) file.resize(2000000, '\0');
    const std::string memo = Table(c.name, 131, 512, file, c.fields, c.shared);
    const std::string table = dir_ / (std::string(c.name) + ".dbf");
    const std::string table_bytes = ReadFileBytes(table);
    if (c.free_bytes >= 0) platform::SetTestDiskFreeBytes(c.free_bytes);
    ErrorCode = 0;
    PackMemoFile();
    platform::ClearTestDiskFreeBytes();
    EXPECT_EQ(ErrorCode, c.code);
    EXPECT_EQ(ErrorMsg, CurrentMemoFile()->MemoName + c.tail);
    EXPECT_EQ(ReadFileBytes(table), table_bytes);
    EXPECT_EQ(ReadFileBytes(memo), file);
    EXPECT_EQ(Read(1), Lines{"kept one"});
  }
}

// Set by the record hook below: the pack file to take away before it is renamed.
std::string g_pack_file;
uint16_t g_record_len = 0;

void TakePackFileAway(uint8_t*, uint16_t len) {
  if (len == g_record_len && !g_pack_file.empty()) ::unlink(g_pack_file.c_str());
}

TEST_F(MemoPackTest, FailedRenameGivesRecordsTheirOldNumbersBack) {
  const std::string file = Header131(5) + Blocks("gone\x1A", 512) + Blocks("two\x1A", 512) +
                           Blocks("gone\x1A", 512) + Blocks("four\x1A", 512);
  const std::string memo = Table("rename", 131, 512, file, {Ref10(2), Ref10(4)});
  const std::string table = dir_ / "rename.dbf";
  const std::string table_bytes = ReadFileBytes(table);
  // The records are rewritten through the table's hooks; the first record write takes the pack
  // file away, so the rename after the last one fails.
  TDbfFileRec& t = CurrentWorkArea()->Dbf;
  g_pack_file = dir_ / "rename.$$$";
  g_record_len = static_cast<uint16_t>(t.RecLen - 1);
  t.AfterAccessProc = [](uint8_t*, uint16_t) {};
  t.BeforeWriteProc = &TakePackFileAway;
  PackMemoFile();
  g_pack_file.clear();
  EXPECT_EQ(ErrorCode, 2);
  EXPECT_EQ(ErrorMsg, CurrentMemoFile()->MemoName);
  EXPECT_EQ(ReadFileBytes(table), table_bytes);
  EXPECT_EQ(ReadFileBytes(memo), file);
  EXPECT_EQ(Read(4), Lines{"four"});
}

// The table's record hooks see the records and the memo blocks of a pack.
void Scramble(uint8_t* data, uint16_t len) {
  for (uint16_t i = 0; i < len; ++i) data[i] ^= 0x5A;
}

TEST_F(MemoPackTest, PackPassesRecordsAndBlocksThroughTheHooks) {
  const std::string memo = Table("hooked", 139, 64, {}, {"", "", ""});
  TDbfFileRec& t = CurrentWorkArea()->Dbf;
  t.BeforeWriteProc = &Scramble;
  t.AfterAccessProc = &Scramble;
  std::vector<int32_t> refs(3, 0);
  const Lines secret = {"secret text " + std::string(100, 's')};
  for (int32_t r = 1; r <= 3; ++r) {
    ASSERT_EQ(Write(refs[r - 1], {"first draft"}), 0);
    if (r != 2) {
      ASSERT_EQ(Write(refs[r - 1], secret), 0);  // moves; its old run is freed
    }
    GetDbfRecord(t, r);
    const std::string text = Ref10(refs[r - 1]);
    std::copy(text.begin(), text.end(), t.RecBuf.begin() + t.Fields[1].Offset);
    PutDbfRecord(t, r);
  }
  GO(1);
  PackMemoFile();
  ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
  EXPECT_EQ(RecNo(), 1);
  EXPECT_EQ(ReadFileBytes(memo).find("secret"), std::string::npos);
  const std::vector<int32_t> expected = {1, 3, 4};  // 122 bytes take two blocks of 64
  for (int32_t r = 1; r <= 3; ++r) {
    GetDbfRecord(t, r);
    const std::string field(t.RecBuf.begin() + t.Fields[1].Offset,
                            t.RecBuf.begin() + t.Fields[1].Offset + 10);
    EXPECT_EQ(field, Ref10(expected[r - 1]));
    EXPECT_EQ(Read(expected[r - 1]), r == 2 ? Lines{"first draft"} : secret);
  }
}

// The current record's buffer takes the numbers the pack wrote, so that a Replace after the
// pack keeps the record's memo; a change the caller made before the pack and has not saved
// stays in the buffer and is saved by that Replace.
TEST_F(MemoPackTest, CurrentRecordTakesTheNewMemoNumbers) {
  const std::string memo = Table("current", 131, 512,
                                 Header131(5) + Blocks("gone\x1A", 512) + Blocks("one\x1A", 512) +
                                     Blocks("gone\x1A", 512) + Blocks("two\x1A", 512),
                                 {Ref10(2), Ref10(4)});
  auto set_name = [](const std::string& name) {
    uint8_t* slot = FieldAddress(1);
    slot[0] = 8;
    std::fill(slot + 1, slot + 9, ' ');
    std::copy(name.begin(), name.end(), slot + 1);
  };
  for (const bool edit_first : {false, true}) {
    SCOPED_TRACE(edit_first ? "changed before the pack" : "changed after the pack");
    GO(edit_first ? 1 : 2);
    const int32_t rec = RecNo();
    const Lines text = Read(GetI32LE(FieldAddress(2)));
    if (edit_first) set_name("before");
    PackMemoFile();
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    EXPECT_EQ(RecNo(), rec);
    EXPECT_EQ(GetI32LE(FieldAddress(2)), FieldRefOf(rec));
    if (!edit_first) set_name("after");
    Replace();
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    EXPECT_EQ(Peek(1, rec), edit_first ? "before  " : "after   ");
    EXPECT_EQ(Read(FieldRefOf(rec)), text);
  }
  EXPECT_EQ(Fields(), (std::vector<std::string>{Ref10(1), Ref10(2)}));
}

TEST_F(MemoPackTest, PackAndCopyTestTheirAreasFirst) {
  Select(4);
  PackMemoFile();
  EXPECT_EQ(ErrorCode, 215);
  EXPECT_EQ(ErrorMsg, " [PackMemoFile]");
  std::vector<TFieldDef> plain = {{"NAME", 'C', 8, 0}};
  TDbfFileRec t;
  CreateDBF(t, dir_ / "plain.dbf", 1, plain);
  USE(dir_ / "plain.dbf EXCLUSIVE", nullptr, 0);
  ErrorCode = 0;
  PackMemoFile();
  EXPECT_EQ(ErrorCode, 1019);
  int32_t ref = 1;
  ErrorCode = 0;
  EXPECT_EQ(CopyMemo(4, ref), 0);
  EXPECT_EQ(ErrorCode, 1019);
  EXPECT_EQ(ErrorMsg, CurrentWorkArea()->Dbf.FileName + " No Memo Field [AppendFrom/CopyTo]");
  EXPECT_FALSE(platform::PathExists(dir_ / "plain.$$$"));
}

// ---- The journal of a pack cut short -------------------------------------------------------

// A table with two records whose memos "one" and "two" sit at blocks 2 and 4 (blocks 1 and 3
// abandoned), closed; its pack moves them to blocks 1 and 2. The names of the files beside it,
// the packed memo file's bytes and the journal that pack writes.
struct Packable {
  std::string table, memo, journal, temp, pack;
  std::string packed;
  TPackJournal log;
};

class PackJournalTest : public MemoPackTest {
 protected:
  // <name>.dbf; `fields`: the two records' memo fields (Ref10(2), Ref10(4) before the
  // renumbering).
  Packable Make(const std::string& name, const std::vector<std::string>& fields) {
    CloseAll();
    Packable p;
    p.memo = Table(name, 131, 512,
                   Header131(5) + Blocks("gone\x1A", 512) + Blocks("one\x1A", 512) +
                       Blocks("gone\x1A", 512) + Blocks("two\x1A", 512),
                   fields);
    const TDbfFileRec& t = CurrentWorkArea()->Dbf;
    p.table = t.FileName;
    p.journal = PackJournalName(p.table);
    p.temp = PackJournalTempName(p.table);
    p.pack = PackFileName(p.memo);
    p.packed = Header131(3) + Blocks("one\x1A", 512) + Blocks("two\x1A", 512) + "\x1A";
    p.log = {t.HeaderLen, t.RecLen, t.RecCount, p.packed.size(), {{1, 2, 2, 1}, {2, 2, 4, 2}}};
    CloseAll();
    return p;
  }

  // Opens the table by `spec` (read-only like the exam programs, or for writing) and checks
  // that both records read their own memos.
  static void ExpectOwnMemos(const std::string& spec, bool read_only = false) {
    OpenModeOverride = read_only ? 0 : 65535;
    USE(spec, nullptr, 0);
    OpenModeOverride = 65535;
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    EXPECT_EQ(Read(FieldRefOf(1)), Lines{"one"});
    EXPECT_EQ(Read(FieldRefOf(2)), Lines{"two"});
    CloseAll();
  }
};

// Set for the file layer's hook below: the journal to look at before every change, the change
// to fail (0: none), the changes counted and whether the journal was ever seen not whole.
std::string g_journal;
int g_fail_at = 0;
int g_changes = 0;
bool g_seen_cut = false;

int WatchJournal(platform::TFileChange, const std::string&) {
  ++g_changes;
  if (platform::PathExists(g_journal)) {
    TPackJournal j;
    TJournalState state = TJournalState::kNone;
    g_seen_cut =
        g_seen_cut || ReadPackJournal(g_journal, &j, &state) != 0 || state != TJournalState::kValid;
  }
  return g_changes == g_fail_at ? EIO : 0;
}

// Another program that looks at any moment of the journal's write finds none or the whole one
// under its name; a write that fails at any change leaves neither the journal nor its
// temporary file.
TEST_F(PackJournalTest, JournalIsNeverSeenCutUnderItsName) {
  const Packable p = Make("quest", {Ref10(2), Ref10(4)});
  g_journal = p.journal;
  int changes = 0;
  for (int fail_at = 0; fail_at == 0 || fail_at <= changes; ++fail_at) {
    SCOPED_TRACE("change " + std::to_string(fail_at) + " failing");
    g_fail_at = fail_at;
    g_changes = 0;
    g_seen_cut = false;
    platform::SetFileChangeHook(&WatchJournal);
    const int rc = WritePackJournal(p.journal, p.log);
    platform::SetFileChangeHook(nullptr);
    EXPECT_FALSE(g_seen_cut);
    EXPECT_FALSE(platform::PathExists(p.temp));
    if (fail_at == 0) {
      ASSERT_EQ(rc, 0);
      changes = g_changes;
      TPackJournal back;
      TJournalState state = TJournalState::kNone;
      ASSERT_EQ(ReadPackJournal(p.journal, &back, &state), 0);
      EXPECT_EQ(state, TJournalState::kValid);
      EXPECT_EQ(back.RecCount, 2);
      EXPECT_EQ(back.Entries.size(), 2u);
      ::unlink(p.journal.c_str());
    } else {
      EXPECT_NE(rc, 0);
      EXPECT_FALSE(platform::PathExists(p.journal));
    }
  }
}

// A program holds the table (exclusively, as a pack does, or shared) with a journal beside it,
// cut off or whole, while this one opens the table read-only or for writing: the journal and
// the pack file stay. Held exclusively, the open is refused; held shared, a table that stands
// as it is opens for reading, and for writing is refused, since writing would make the journal
// wrong.
TEST_F(PackJournalTest, AnotherProgramsOpenLeavesTheJournal) {
  int n = 0;
  for (const bool exclusive : {true, false}) {
    for (const bool whole : {false, true}) {
      SCOPED_TRACE(std::string(exclusive ? "held exclusively, " : "held shared, ") +
                   (whole ? "whole journal" : "empty journal"));
      const Packable p = Make("held" + std::to_string(++n), {Ref10(2), Ref10(4)});
      ChildProcesses kids;
      ValuePipe ready, go;
      const pid_t pid = kids.Start([&] {
        ready.CloseRead();
        go.CloseWrite();
        ResetEngine();
        AbortOnError = false;
        USE(p.table + (exclusive ? " EXCLUSIVE" : ""), nullptr, 0);
        if (ErrorCode != 0) return 10;
        ready.Put(int32_t{1});
        go.WaitClosed();
        return 0;
      });
      ready.CloseWrite();
      go.CloseRead();
      ASSERT_EQ(ready.Get(), 1);
      if (whole) {
        WriteFileBytes(p.pack, p.packed);
        ASSERT_EQ(WritePackJournal(p.journal, p.log), 0);
      } else {
        WriteFileBytes(p.journal, "");
      }
      const std::string journal = ReadFileBytes(p.journal);
      for (const bool read_only : {true, false}) {
        SCOPED_TRACE(read_only ? "read-only" : "for writing");
        OpenModeOverride = read_only ? 0 : 65535;
        USE(p.table, nullptr, 0);
        OpenModeOverride = 65535;
        if (exclusive || (whole && !read_only)) {
          EXPECT_EQ(ErrorCode, 32);
          EXPECT_EQ(ErrorMsg, "Memo pack not completed: " + p.memo + " [USE]");
          EXPECT_EQ(CurrentWorkArea(), nullptr);
        } else {
          ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
          EXPECT_EQ(Read(FieldRefOf(2)), Lines{"two"});
        }
        CloseAll();
        EXPECT_TRUE(platform::PathExists(p.journal));
        EXPECT_EQ(ReadFileBytes(p.journal), journal);
        EXPECT_EQ(platform::PathExists(p.pack), whole);
      }
      go.CloseWrite();
      EXPECT_EQ(kids.Wait(pid), 0);
      // Once the table is free, the next open drops the journal and the pack file.
      ExpectOwnMemos(p.table, true);
      EXPECT_FALSE(platform::PathExists(p.journal));
      EXPECT_FALSE(platform::PathExists(p.pack));
    }
  }
}

// A journal whose record count is not the table's is refused, not applied, though the table is
// half renumbered and the pack file is there; a header count behind the records the file holds
// (a program that appended, packed and was killed before it wrote the count) is no misfit.
TEST_F(PackJournalTest, JournalRecordCountIsCheckedAgainstTheTable) {
  struct Case {
    const char* name;
    int32_t journal_count;
    uint32_t header_count;
    bool fits;
  };
  const std::vector<Case> cases = {
      {"one more", 3, 2, false},
      {"one fewer", 1, 2, false},
      {"header behind the file", 2, 1, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Record 1 has its new number, record 2 still its old one.
    Packable p = Make("count" + std::to_string(++n), {Ref10(1), Ref10(4)});
    std::string table = ReadFileBytes(p.table);
    PutU32LE(table.data() + 4, c.header_count);
    WriteFileBytes(p.table, table);
    WriteFileBytes(p.pack, p.packed);
    p.log.RecCount = c.journal_count;
    ASSERT_EQ(WritePackJournal(p.journal, p.log), 0);
    const std::string memo = ReadFileBytes(p.memo);
    if (c.fits) {
      ExpectOwnMemos(p.table);
      EXPECT_FALSE(platform::PathExists(p.journal));
      EXPECT_EQ(ReadFileBytes(p.memo), p.packed);
      continue;
    }
    USE(p.table, nullptr, 0);
    EXPECT_EQ(ErrorCode, 13);
    EXPECT_EQ(ErrorMsg, "Memo pack not completed: " + p.memo + " [USE]");
    EXPECT_EQ(CurrentWorkArea(), nullptr);
    EXPECT_EQ(ReadFileBytes(p.table), table);
    EXPECT_EQ(ReadFileBytes(p.memo), memo);
    EXPECT_EQ(ReadFileBytes(p.pack), p.packed);
    EXPECT_TRUE(platform::PathExists(p.journal));
  }
}

// What a pack cut short left beside the table goes at the next exclusive open, with the
// journal or without one; the table and its memo file stay as they were. While another
// program has the table open, the open is refused and it all stays.
TEST_F(PackJournalTest, LeftoversOfAPackCutShortGoAtAnExclusiveOpen) {
  enum Left { kPackFile, kTempJournal, kTornJournal, kJournal };
  const std::vector<std::pair<const char*, std::vector<Left>>> cases = {
      {"pack file", {kPackFile}},
      {"temporary journal and pack file", {kTempJournal, kPackFile}},
      {"torn journal and pack file", {kTornJournal, kPackFile}},
      {"journal before the renumbering and pack file", {kJournal, kPackFile}},
  };
  int n = 0;
  for (const auto& [name, left] : cases) {
    SCOPED_TRACE(name);
    const Packable p = Make("left" + std::to_string(++n), {Ref10(2), Ref10(4)});
    for (const Left l : left) {
      if (l == kPackFile) WriteFileBytes(p.pack, p.packed.substr(0, 1024));
      if (l == kTempJournal) WriteFileBytes(p.temp, "MEMOPACK");
      if (l == kTornJournal) WriteFileBytes(p.journal, "MEMOPACK");
      if (l == kJournal) {
        ASSERT_EQ(WritePackJournal(p.journal, p.log), 0);
      }
    }
    const std::string table = ReadFileBytes(p.table);
    const std::string memo = ReadFileBytes(p.memo);
    const std::vector<std::string> files = {p.pack, p.temp, p.journal};
    std::vector<bool> there;
    for (const std::string& f : files) there.push_back(platform::PathExists(f));
    {
      platform::File holder;
      ASSERT_EQ(holder.Open(p.table, platform::kModeRead | platform::kShareDenyNone), 0);
      USE(p.table + " EXCLUSIVE", nullptr, 0);
      EXPECT_EQ(ErrorCode, 32);
      CloseAll();
      for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(platform::PathExists(files[i]), there[i]) << files[i];
      }
    }
    ExpectOwnMemos(p.table + " EXCLUSIVE");
    for (const std::string& f : files) EXPECT_FALSE(platform::PathExists(f)) << f;
    EXPECT_EQ(ReadFileBytes(p.table), table);
    EXPECT_EQ(ReadFileBytes(p.memo), memo);
  }
}

int FailJournalRemovals(platform::TFileChange change, const std::string& path) {
  return change == platform::TFileChange::kRemove && path.ends_with(".$PJ") ? EIO : 0;
}

// A pack that settles an earlier pack's journal (left before its renumbering or halfway through)
// and cannot remove it closes its area with the error: a write before the journal is gone would
// make the table unopenable. The next open settles the journal, and what it writes stays.
TEST_F(PackJournalTest, EarlierJournalThatCannotBeRemovedClosesThePacksArea) {
  int n = 0;
  for (const bool halfway : {false, true}) {
    SCOPED_TRACE(halfway ? "halfway through the renumbering" : "before the renumbering");
    const Packable p = Make("stuck" + std::to_string(++n), {Ref10(halfway ? 1 : 2), Ref10(4)});
    WriteFileBytes(p.pack, p.packed);
    ASSERT_EQ(WritePackJournal(p.journal, p.log), 0);
    // Opened without the open's settling, as by an engine that had the table open before.
    const TMemoHooks hooks = MemoHooks;
    MemoHooks.FinishInterruptedPack = nullptr;
    MemoHooks.CheckHeldTable = nullptr;
    USE(p.table + " EXCLUSIVE", nullptr, 0);
    MemoHooks = hooks;
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    platform::SetFileChangeHook(&FailJournalRemovals);
    PackMemoFile();
    platform::SetFileChangeHook(nullptr);
    EXPECT_NE(ErrorCode, 0);
    EXPECT_EQ(CurrentWorkArea(), nullptr);
    ErrorCode = 0;
    if (CurrentWorkArea() == nullptr) USE(p.table + " EXCLUSIVE", nullptr, 0);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    Append();
    int32_t ref = 0;
    ASSERT_EQ(Write(ref, {"three"}), 0);
    Poke(Ref10(ref), 2, RecNo());
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    CloseAll();
    USE(p.table, nullptr, 0);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    EXPECT_EQ(Read(FieldRefOf(1)), Lines{"one"});
    EXPECT_EQ(Read(FieldRefOf(2)), Lines{"two"});
    EXPECT_EQ(Read(FieldRefOf(3)), Lines{"three"});
    CloseAll();
  }
}

// ---- Copy ----------------------------------------------------------------------------------

struct CopyCase {
  const char* name;
  uint32_t src_version;
  uint16_t src_block;
  std::string src_file;
  int32_t ref;
  uint32_t dst_version;
  int32_t result;
  std::string at_block;  // the destination's bytes from the result's block on
  uint16_t code = 0;
};

TEST_F(MemoPackTest, CopyMemoCases) {
  const std::string twenty = "twenty bytes of text";
  const std::string three_blocks = std::string(64, 'a') + std::string(64, 'b') + "ccc";
  const std::vector<CopyCase> cases = {
      {"plain_into_131", 131, 512, Header131(2) + Blocks("abc\x1A", 512), 1, 131, 1, "abc\x1A"},
      {"plain_into_139", 131, 512, Header131(2) + Blocks("abc\x1A", 512), 1, 139, 1,
       Blocks(U16(0xFFFF) + U16(8) + U32(11) + "abc\x1A", 512)},
      {"three_block_plain_from_139_whole", 139, 64,
       Header139(4, "SRC", 64) + Blocks(three_blocks + "\x1A", 64), 1, 131, 1,
       three_blocks + "\x1A"},
      {"header_memo_into_131_by_length", 139, 512,
       Header139(2, "SRC", 512) + Blocks(HeaderMemo(twenty) + "junk\x1A", 512), 1, 131, 1,
       twenty + "\x1A"},
      {"header_memo_with_1a_from_131_whole", 131, 512,
       Header131(2) + Blocks(HeaderMemo("x\x1Ay"), 512), 1, 139, 1,
       Blocks(HeaderMemo("x\x1Ay"), 512)},
      {"blob_stays_negative", 131, 512,
       Header131(3) + std::string(512, '\0') + Blocks("bin\x1A", 512), -2, 131, -1, "bin\x1A"},
      {"outside_the_source", 131, 512, Header131(2) + Blocks("abc\x1A", 512), 9, 131, 0, "", 1003},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const CopyCase& c = cases[i];
    SCOPED_TRACE(c.name);
    CloseAll();
    Select(1);
    Table("src" + std::to_string(i), c.src_version, c.src_block, c.src_file, {});
    Select(2);
    const std::string dst_memo = Table("dst" + std::to_string(i), c.dst_version, 512, {}, {});
    const std::string dst_before = ReadFileBytes(dst_memo);
    int32_t ref = c.ref;
    ErrorCode = 0;
    ASSERT_EQ(MemoHooks.CopyMemo, &CopyMemo);
    EXPECT_EQ(MemoHooks.CopyMemo(1, ref), c.result);
    EXPECT_EQ(ErrorCode, c.code) << ErrorMsg;
    EXPECT_EQ(ref, c.ref < 0 ? -c.ref : c.ref);
    const std::string after = ReadFileBytes(dst_memo);
    if (c.code != 0) {
      EXPECT_EQ(ErrorMsg, CurrentMemoFile()->MemoName + " [AppendFrom/CopyTo]");
      EXPECT_EQ(after, dst_before);
      continue;
    }
    const int32_t block = c.result < 0 ? -c.result : c.result;
    EXPECT_EQ(after.substr(static_cast<size_t>(block) * 512), c.at_block);
    EXPECT_EQ(U32At(after, 0), (after.size() + 511) / 512);
  }
}

TEST_F(MemoPackTest, CopyMemoZeroMissingSourceAndAbandonedCount) {
  Select(1);
  const std::string src = Table("source", 131, 512, {}, {""});
  int32_t long_ref = 0;
  ASSERT_EQ(Write(long_ref, {std::string(700, 'l')}), 0);  // two blocks
  Select(3);
  std::vector<TFieldDef> plain = {{"NAME", 'C', 8, 0}};
  TDbfFileRec t;
  CreateDBF(t, dir_ / "plain.dbf", 1, plain);
  USE(dir_ / "plain.dbf", nullptr, 0);
  Select(2);
  const std::string dst = Table("dest", 131, 512, {}, {""});
  int32_t small = 0;
  ASSERT_EQ(Write(small, {"small"}), 0);
  const std::string src_before = ReadFileBytes(src);
  const std::string dst_before = ReadFileBytes(dst);

  int32_t zero = 0;
  EXPECT_EQ(CopyMemo(1, zero), 0);
  EXPECT_EQ(ReadFileBytes(src), src_before);
  EXPECT_EQ(ReadFileBytes(dst), dst_before);

  int32_t ref = 1;
  EXPECT_EQ(CopyMemo(3, ref), 0);
  EXPECT_EQ(ErrorCode, 1019);
  EXPECT_EQ(ReadFileBytes(dst), dst_before);

  // The last GetMemo read two blocks of another memo: the copy gives up none of its own.
  Select(1);
  ASSERT_EQ(Read(long_ref).size(), 3u);
  Select(2);
  ErrorCode = 0;
  EXPECT_EQ(CopyMemo(1, long_ref), 2);
  EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
  EXPECT_EQ(U32At(ReadFileBytes(dst), 32), U32At(dst_before, 32));
  EXPECT_EQ(Read(2).front(), std::string(254, 'l'));
}

// A copy of memo 1 of area 1 into the current area, and a text memo.
std::vector<std::pair<const char*, std::function<int32_t()>>> CopyAndTextMemo() {
  return {{"CopyMemo",
           [] {
             int32_t ref = 1;
             return CopyMemo(1, ref);
           }},
          {"WriteTextMemo", [] { return WriteTextMemo("text"); }}};
}

// A memo lock that cannot be released after a copy or a text memo into a generation-139 file
// is 1018 with the memo file's name alone.
TEST_F(MemoPackTest, UnreleasedMemoLockNamesTheMemoFile) {
  Select(1);
  Table("from", 131, 512, Header131(2) + Blocks("abc\x1A", 512), {});
  Select(2);
  Table("locked", 139, 512, {}, {""}, /*shared=*/true);
  struct UnlockFails {
    UnlockFails() {
      platform::SetFileChangeHook([](platform::TFileChange change, const std::string&) {
        return change == platform::TFileChange::kUnlock ? EBADF : 0;
      });
    }
    ~UnlockFails() { platform::SetFileChangeHook(nullptr); }
  };
  const auto cases = CopyAndTextMemo();
  for (const auto& [name, call] : cases) {
    SCOPED_TRACE(name);
    ErrorCode = 0;
    {
      UnlockFails fails;
      EXPECT_EQ(call(), 0);
    }
    EXPECT_EQ(ErrorCode, 1018);
    EXPECT_EQ(ErrorMsg, CurrentMemoFile()->MemoName);
  }
}

// A copy or a text memo whose flush of the memo file fails has failed: no block number, the
// flush's error, and in generation 139 the run goes back to the free list, so the next memo
// takes it.
TEST_F(MemoPackTest, FailedFlushFailsACopyOrATextMemo) {
  struct FlushFails {
    FlushFails() {
      platform::SetFileChangeHook([](platform::TFileChange change, const std::string& path) {
        return change == platform::TFileChange::kFlush && path.ends_with(".DBT") ? EIO : 0;
      });
    }
    ~FlushFails() { platform::SetFileChangeHook(nullptr); }
  };
  const auto calls = CopyAndTextMemo();
  int n = 0;
  for (const uint32_t gen : {131u, 139u}) {
    for (const auto& [name, call] : calls) {
      SCOPED_TRACE(std::string(name) + " into generation " + std::to_string(gen));
      CloseAll();
      Select(1);
      Table("origin" + std::to_string(++n), 131, 512, Header131(2) + Blocks("abc\x1A", 512), {});
      Select(2);
      const std::string memo = Table("flushed" + std::to_string(n), gen, 512, {}, {});
      ErrorCode = 0;
      {
        FlushFails fails;
        EXPECT_EQ(call(), 0);
      }
      EXPECT_NE(ErrorCode, 0) << "a failed flush went unreported";
      ErrorCode = 0;
      const int32_t next = call();
      EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
      if (gen == 139) {
        EXPECT_EQ(next, 1) << "the failed memo's run was not given back";
      }
      EXPECT_GT(next, 0);
    }
  }
}

// ---- Text memos ----------------------------------------------------------------------------

TEST_F(MemoPackTest, WriteTextMemoInBothGenerations) {
  const std::string old_memo = Table("text131", 131, 512, {}, {});
  const std::string old_before = ReadFileBytes(old_memo);
  ASSERT_EQ(MemoHooks.WriteTextMemo, &WriteTextMemo);
  EXPECT_EQ(MemoHooks.WriteTextMemo(" \t\r\n "), 0);
  EXPECT_EQ(ReadFileBytes(old_memo), old_before);
  EXPECT_EQ(WriteTextMemo("one\r\ntwo"), 1);
  EXPECT_EQ(ReadFileBytes(old_memo), U32(2) + old_before.substr(4, 508) + "one\r\ntwo\x1A");

  // Generation 139 takes its blocks from the free list, whatever the globals say.
  Select(2);
  const std::string memo = Table("text139", 139, 64, {}, {});
  int32_t a = 0, b = 0;
  ASSERT_EQ(Write(a, {"short"}), 0);
  ASSERT_EQ(Write(b, {"b"}), 0);
  ASSERT_EQ(Write(a, {std::string(100, 'x')}), 0);
  ASSERT_TRUE(LockMemo());
  ASSERT_TRUE(FreeMemoBlocks(1, 15));  // the old memo, freed once nothing refers to it
  ASSERT_TRUE(UnlockMemo());
  MemoVersion = 131;
  DbfSignature1 = 0x03;
  const int32_t text = WriteTextMemo("in the free run");
  DbfSignature1 = 0;
  EXPECT_EQ(text, 1);
  const std::string file = ReadFileBytes(memo);
  EXPECT_EQ(file.substr(64, 64), Blocks(HeaderMemo("in the free run"), 64));
  EXPECT_EQ(U32At(file, 0), file.size() / 64);  // the list is empty again
  int32_t c = 0;
  ASSERT_EQ(Write(c, {"after"}), 0);
  EXPECT_EQ(Read(text), Lines{"in the free run"});
  EXPECT_EQ(Read(c), Lines{"after"});
  EXPECT_EQ(Read(a), Lines{std::string(100, 'x')});
}

}  // namespace
