// Memo files: new files, writing in both generations, the read cases, word wrap, the free list
// (with a seeded model run through the text device), foreign files built from the public
// layout, the memo lock between processes and the failure paths.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/bytes.h"
#include "engine/dbf_file.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/hooks.h"
#include "engine/memo_device.h"
#include "engine/memo_file.h"
#include "engine/work_area.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "tests/support/dbf_layout.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/memo_layout.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace engine;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;
using Lines = std::vector<std::string>;
using namespace testing_support::memo;

// The whole file in one read (the model test reads it after every step).
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

class MemoTest : public testing_support::EngineTest {
 protected:
  // Creates <name>.dbf (NAME C(8), NOTE M) in generation `version` with block size `b`, one
  // blank record, and opens it shared. Returns the memo file's path.
  std::string MakeTable(const std::string& name, uint32_t version = 131, uint16_t b = 512) {
    const std::string memo = CreateTable(name, version, b);
    Open(name);
    return memo;
  }

  std::string CreateTable(const std::string& name, uint32_t version, uint16_t b) {
    MemoVersion = version;
    MemoBlockSize = b;
    std::vector<TFieldDef> fields = {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}};
    TDbfFileRec t;
    CreateDBF(t, dir_ / (name + ".dbf"), 2, fields);
    EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
    return dir_ / (name + ".DBT");
  }

  void Open(const std::string& name) {
    USE(dir_ / (name + ".dbf"), nullptr, 0);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    ASSERT_NE(CurrentMemoFile(), nullptr);
  }

  // Writes `lines` as the memo `ref` holds, through the text device; returns the I/O code.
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

  // Reads memo `ref` through the text device.
  static Lines Read(int32_t ref, int* code = nullptr, TMemoLines how = TMemoLines::kReadingWidth) {
    TMemoDevice f;
    Lines lines;
    EXPECT_TRUE(f.Assign(ref));
    const int rc = f.Reset(how);
    if (code != nullptr) *code = rc;
    std::string line;
    while (rc == 0 && !f.Eof()) {
      EXPECT_EQ(f.ReadLn(line), 0);
      lines.push_back(line);
    }
    if (rc == 0) f.Close();
    return lines;
  }
};

// ---- New files and generation-131 writes -------------------------------------------------

TEST_F(MemoTest, NewFilesAreByteExact) {
  MemoVersion = 131;
  MemoBlockSize = 512;
  CreateMemoFile(dir_ / "old.dbf");
  std::string expected(513, '\0');
  expected[0] = 1;
  expected[512] = 0x1A;
  EXPECT_EQ(ReadFileBytes(dir_ / "old.DBT"), expected);

  MemoVersion = 139;
  MemoBlockSize = 64;
  CreateMemoFile(dir_ / "questions.dbf");
  EXPECT_EQ(ReadFileBytes(dir_ / "questions.DBT"),
            U32(1) + U32(0) + "question" + U16(0) + U16(258) + U16(64) + U16(0));
  EXPECT_EQ(ErrorCode, 0);

  // The table's own creation writes the same first bytes.
  const std::string memo = CreateTable("questions", 139, 64);
  EXPECT_EQ(ReadFileBytes(memo), ReadFileBytes(dir_ / "questions.DBT"));
}

TEST_F(MemoTest, Generation131WritesAreByteExact) {
  const std::string memo = MakeTable("plain");
  int32_t ref = 0;
  ASSERT_EQ(Write(ref, {"Hello"}), 0) << ErrorMsg;
  EXPECT_EQ(ref, 1);
  std::string expected = Header131(2) + Blocks("Hello\r\n\x1A", 512);
  EXPECT_EQ(ReadFileBytes(memo), expected);

  // A rewrite is appended, however short: the old memo stays as it was (its record refers to
  // it until it is saved) and its block is counted as abandoned.
  ASSERT_EQ(Write(ref, {"Bye"}), 0);
  EXPECT_EQ(ref, 2);
  std::string header = Header131(3);
  header.replace(32, 4, U32(1));
  expected = header + Blocks("Hello\r\n\x1A", 512) + Blocks("Bye\r\n\x1A", 512);
  EXPECT_EQ(ReadFileBytes(memo), expected);

  const std::string long_line(600, 'x');
  ASSERT_EQ(Write(ref, {long_line}), 0);
  EXPECT_EQ(ref, 3);
  const std::string file = ReadFileBytes(memo);
  ASSERT_EQ(file.size(), 2560u);
  EXPECT_EQ(U32At(file, 0), 5u);
  EXPECT_EQ(U32At(file, 32), 2u);
  EXPECT_EQ(file.substr(512, 1024), expected.substr(512));
  EXPECT_EQ(file.substr(1536), Blocks(long_line + "\r\n\x1A", 512));
  EXPECT_EQ(Read(ref),
            (Lines{long_line.substr(0, 254), long_line.substr(254, 254), long_line.substr(508)}));

  // Writing nothing stores reference 0 and leaves the old memo too.
  ASSERT_EQ(Write(ref, {}), 0);
  EXPECT_EQ(ref, 0);
  EXPECT_EQ(U32At(ReadFileBytes(memo), 32), 4u);
  EXPECT_EQ(Read(3).size(), 3u);
}

// ---- Reading -----------------------------------------------------------------------------

struct ReadCase {
  const char* name;
  std::string memo;  // bytes at block 1 (the end of the file follows)
  int32_t ref;
  Lines expected;
};

TEST_F(MemoTest, ReadCases) {
  const std::string a254(254, 'a');
  std::string words;  // 300 characters of words
  while (words.size() < 300) words += "word ";
  words.resize(300);
  const std::vector<ReadCase> cases = {
      {"plain memo ends at 0x1A",
       "one\r\ntwo\x1A"
       "three",
       1,
       {"one", "two"}},
      {"plain memo ends at 0x03", "one\x03two\x1A", 1, {"one"}},
      {"header memo gives its length even with 0x1A inside",
       HeaderMemo("a\x1A"
                  "b\r\nc") +
           "junk",
       1,
       {"a\x1A"
        "b",
        "c"}},
      {"header memo ends at 0x03",
       HeaderMemo("ab\x03"
                  "cd"),
       1,
       {"ab"}},
      {"negative reference reads as (BLOB)", "binary\x1A", -1, {"(BLOB)"}},
      {"300 characters without blanks",
       std::string(300, 'z') + "\x1A",
       1,
       {std::string(254, 'z'), std::string(46, 'z')}},
      {"a long line breaks after its last blank",
       words + "\x1A",
       1,
       {words.substr(0, 250), words.substr(250)}},
      {"a line of exactly 254 keeps its break", a254 + "\r\nx\r\n\x1A", 1, {a254, "x"}},
      {"CR without LF is a break", "a\rb\x1A", 1, {"a", "b"}},
      {"0x8D LF is a soft break", "a\x8D\nb\x1A", 1, {"a", "b"}},
      {"a lone 0x8D is a letter",
       "a\x8D"
       "b\r\n\x1A",
       1,
       {"a\x8D"
        "b"}},
      {"empty lines stay", "\r\na\r\n\r\n\x1A", 1, {"", "a", ""}},
      {"the end of the file ends an unterminated memo", "tail", 1, {"tail"}},
      {"a short last memo without padding", "hi\x1A", 1, {"hi"}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    CloseAll();
    CreateTable("read", 131, 512);
    WriteFileBytes(dir_ / "read.DBT", Header131(5) + c.memo);
    Open("read");
    int code = -1;
    EXPECT_EQ(Read(c.ref, &code), c.expected);
    EXPECT_EQ(code, 0) << ErrorMsg;
  }
}

// Whole lines are the lines the memo stores, however long, with or without word wrap; the
// reading width still cuts them for the device's other readers.
TEST_F(MemoTest, WholeLinesAreTheLinesTheMemoStores) {
  const Lines stored = {Paragraph(252),
                        Paragraph(253),
                        Paragraph(254),
                        Paragraph(255),
                        Paragraph(700),
                        std::string(253, 'x') + "   " + std::string(100, 'y'),  // blanks at the cut
                        "",
                        std::string(300, 'z')};
  std::string text;
  for (const std::string& line : stored) text += line + "\r\n";
  text += "soft\x8D\nbreak\rlast";
  Lines whole = stored;
  whole.insert(whole.end(), {"soft", "break", "last"});
  CreateTable("whole", 131, 512);
  WriteFileBytes(dir_ / "whole.DBT", Header131(9) + text + "\x1A");
  Open("whole");
  for (bool wrap : {false, true}) {
    SCOPED_TRACE(wrap ? "MemoWrap" : "no MemoWrap");
    MemoWrap = wrap;
    int code = -1;
    EXPECT_EQ(Read(1, &code, TMemoLines::kWhole), whole);
    EXPECT_EQ(code, 0) << ErrorMsg;
  }
  MemoWrap = false;
  const Lines pieces = Read(1);
  EXPECT_EQ(pieces.size(), whole.size() + 5);  // 255, 300 and the blanks in two, 700 in three
  for (const std::string& piece : pieces) EXPECT_LE(piece.size(), 254u);
}

TEST_F(MemoTest, EmptyAndMissingMemos) {
  MakeTable("gaps");
  TMemoDevice f;
  int32_t ref = 0;
  ASSERT_TRUE(f.Assign(ref));
  ASSERT_EQ(f.Reset(), 0);
  EXPECT_TRUE(f.Eof());
  std::string line = "x";
  EXPECT_EQ(f.ReadLn(line), 0);
  EXPECT_EQ(line, "");
  EXPECT_EQ(f.Close(), 0);

  // A block past the end of the file.
  int code = 0;
  EXPECT_TRUE(Read(7, &code).empty());
  EXPECT_EQ(code, 100);
  EXPECT_EQ(ErrorCode, 1003);
  EXPECT_NE(ErrorMsg.find(" Record # 0 [GetMemo]"), std::string::npos) << ErrorMsg;
}

TEST_F(MemoTest, MemoWrapKeepsLinesWithinTheWidthAndParagraphs) {
  std::string para;
  for (int i = 0; i < 40; ++i) para += "word" + std::to_string(i) + (i % 7 == 6 ? "\r\n" : " ");
  const std::string text = para + "\r\n\r\n" + para;  // two paragraphs, a blank line between
  CreateTable("wrap", 131, 512);
  WriteFileBytes(dir_ / "wrap.DBT", Header131(9) + text + "\x1A");
  Open("wrap");
  MemoWrap = true;
  const Lines lines = Read(1);
  ASSERT_GT(lines.size(), 4u);
  std::string joined;
  int blank_lines = 0;
  for (const std::string& l : lines) {
    EXPECT_LE(l.size(), 79u) << l;
    if (l.empty()) ++blank_lines;
    joined += l + (l.empty() || l.back() == ' ' ? "" : " ");
  }
  EXPECT_EQ(blank_lines, 1);
  // Nothing but the breaks changed: the words come back in order.
  std::string flat = text;
  for (char& c : flat) c = (c == '\r' || c == '\n') ? ' ' : c;
  auto squeeze = [](std::string s) {
    std::string out;
    for (char c : s) {
      if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  };
  EXPECT_EQ(squeeze(joined), squeeze(flat));
}

// ---- Foreign files -----------------------------------------------------------------------

TEST_F(MemoTest, ForeignDbase3MemosRead) {
  // dBASE III writes each memo as text, two 0x1A and whole blocks; block 1 is filled exactly.
  const std::string full(510, 'f');
  const std::string file = Header131(4) + full + "\x1A\x1A" +
                           Blocks("Line one\r\nLine two\r\n\x1A\x1A", 512) +
                           Blocks("Third memo\x1A\x1A", 512);
  CreateTable("d3", 131, 512);
  WriteFileBytes(dir_ / "d3.DBT", file);
  Open("d3");
  EXPECT_EQ(Read(1), (Lines{std::string(254, 'f'), std::string(254, 'f'), std::string(2, 'f')}));
  EXPECT_EQ(Read(2), (Lines{"Line one", "Line two"}));
  EXPECT_EQ(Read(3), Lines{"Third memo"});

  // A new memo goes to the end; the foreign memos stay as they were.
  int32_t ref = 0;
  ASSERT_EQ(Write(ref, {"new"}), 0);
  EXPECT_EQ(ref, 4);
  const std::string after = ReadFileBytes(dir_ / "d3.DBT");
  EXPECT_EQ(after.substr(512, 1536), file.substr(512));
  EXPECT_EQ(U32At(after, 0), 5u);
}

TEST_F(MemoTest, ForeignDbase4MemosReadAndAppend) {
  // dBASE IV: header with name and block size, block-header memos (memo 1 fills its block), and
  // block 4 a free run that the header's list holds.
  const std::string exact(504, 'e');
  const std::string file = Header139(4, "D4", 512) + HeaderMemo(exact) +
                           Blocks(HeaderMemo("Hello\r\nWorld"), 512) +
                           Blocks(HeaderMemo("x\x1Ay"), 512) + Blocks(U32(5) + U32(1), 512);
  CreateTable("d4", 139, 512);
  WriteFileBytes(dir_ / "d4.DBT", file);
  Open("d4");
  EXPECT_EQ(Read(1), (Lines{std::string(254, 'e'), std::string(250, 'e')}));
  EXPECT_EQ(Read(2), (Lines{"Hello", "World"}));
  EXPECT_EQ(Read(3), Lines{"x\x1Ay"});

  // Rewriting memo 2 takes the free run and leaves every memo as it was; a new memo goes to the
  // end of the file.
  int32_t two = 2;
  ASSERT_EQ(Write(two, {"Changed"}), 0);
  EXPECT_EQ(two, 4);
  int32_t fresh = 0;
  ASSERT_EQ(Write(fresh, {"Fresh"}), 0);
  EXPECT_EQ(fresh, 5);
  const std::string after = ReadFileBytes(dir_ / "d4.DBT");
  EXPECT_EQ(after.substr(512, 1536), file.substr(512, 1536));
  EXPECT_EQ(U32At(after, 0), 6u);
  EXPECT_EQ(Read(1).size(), 2u);
  EXPECT_EQ(Read(2), (Lines{"Hello", "World"}));
  EXPECT_EQ(Read(4), Lines{"Changed"});
  EXPECT_EQ(Read(5), Lines{"Fresh"});
}

// ---- Generation 139: block sizes and the free list ----------------------------------------

TEST_F(MemoTest, EachFileUsesItsOwnBlockSize) {
  const std::string small = MakeTable("small", 139, 64);
  Select(2);
  const std::string big = MakeTable("big", 139, 1024);
  int32_t in_big = 0;
  ASSERT_EQ(Write(in_big, {"in the big file"}), 0);
  Select(1);
  int32_t in_small = 0, second = 0;
  ASSERT_EQ(Write(in_small, {std::string(100, 's')}), 0);
  ASSERT_EQ(Write(second, {"second"}), 0);
  EXPECT_EQ(MemoBlockSize, 64);
  EXPECT_EQ(in_small, 1);
  EXPECT_EQ(second, 3);  // 100 + 2 + 8 bytes take two blocks of 64
  const std::string s = ReadFileBytes(small);
  EXPECT_EQ(s.substr(64, 16), U16(0xFFFF) + U16(8) + U32(110) + std::string(8, 's'));
  EXPECT_EQ(s.substr(3 * 64 + 8, 6), "second");
  EXPECT_EQ(ReadFileBytes(big).substr(1024 + 8, 15), "in the big file");
  Select(2);
  EXPECT_EQ(Read(in_big), Lines{"in the big file"});
  Select(1);
  EXPECT_EQ(Read(second), Lines{"second"});
}

// A rewrite, shorter or longer, goes to other blocks and leaves the old memo whole (its record
// refers to it until it is saved); the old run is counted as abandoned, never put on the list.
// New memos take the first free run that fits (here runs another program freed), splitting it.
TEST_F(MemoTest, RewritesLeaveTheOldMemoAndTakeFreeRuns) {
  using Runs = std::vector<std::pair<uint32_t, uint32_t>>;
  const std::string memo = MakeTable("list", 139, 64);
  int32_t a = 0, b = 0, c = 0;
  ASSERT_EQ(Write(a, {std::string(150, 'a')}), 0);  // 160 bytes: blocks 1-3
  ASSERT_EQ(Write(b, {"b"}), 0);                    // block 4
  ASSERT_EQ(Write(c, {"c"}), 0);                    // block 5
  EXPECT_EQ((std::vector<int32_t>{a, b, c}), (std::vector<int32_t>{1, 4, 5}));
  const std::string first = ReadFileBytes(memo);
  EXPECT_TRUE(FreeList(first, 64).empty());

  int32_t a2 = a, b2 = b, c2 = c;
  ASSERT_EQ(Write(a2, {std::string(60, 'A')}), 0);   // shorter: 70 bytes, blocks 6-7
  ASSERT_EQ(Write(b2, {std::string(100, 'B')}), 0);  // longer: 110 bytes, blocks 8-9
  ASSERT_EQ(Write(c2, {}), 0);                       // emptied
  EXPECT_EQ((std::vector<int32_t>{a2, b2, c2}), (std::vector<int32_t>{6, 8, 0}));
  std::string file = ReadFileBytes(memo);
  EXPECT_EQ(file.substr(64, 5 * 64), first.substr(64));
  EXPECT_TRUE(FreeList(file, 64).empty());
  EXPECT_EQ(U32At(file, 32), 5u);  // 3 (a) + 1 (b) + 1 (c)
  EXPECT_EQ(Read(a), Lines{std::string(150, 'a')});
  EXPECT_EQ(Read(b), Lines{"b"});
  EXPECT_EQ(Read(c), Lines{"c"});

  // Once the records hold the new references, another program frees the old runs.
  ASSERT_TRUE(LockMemo());
  ASSERT_TRUE(FreeMemoBlocks(a, 160));
  ASSERT_TRUE(FreeMemoBlocks(c, 10));
  ASSERT_TRUE(UnlockMemo());
  EXPECT_EQ(FreeList(ReadFileBytes(memo), 64), (Runs{{1, 3}, {5, 1}}));
  int32_t d = 0, e = 0;
  ASSERT_EQ(Write(d, {std::string(60, 'd')}), 0);  // two blocks: the front of the first run
  ASSERT_EQ(Write(e, {"e"}), 0);                   // one block: what is left of it
  EXPECT_EQ(d, 1);
  EXPECT_EQ(e, 3);
  file = ReadFileBytes(memo);
  EXPECT_EQ(FreeList(file, 64), (Runs{{5, 1}}));
  EXPECT_EQ(file.size(), 10u * 64);
  EXPECT_EQ(Read(a2), Lines{std::string(60, 'A')});
  EXPECT_EQ(Read(b2), Lines{std::string(100, 'B')});
  EXPECT_EQ(Read(d), Lines{std::string(60, 'd')});
  EXPECT_EQ(Read(e), Lines{"e"});
}

TEST_F(MemoTest, DamagedFreeListIsNeverFollowedIntoMemos) {
  const std::string memo = MakeTable("damaged", 139, 64);
  int32_t a = 0;
  ASSERT_EQ(Write(a, {"keep me"}), 0);
  // The header's list points at block 1 (a memo) whose "run" points back to itself.
  std::string file = ReadFileBytes(memo);
  file.replace(0, 4, U32(1));
  WriteFileBytes(memo, file);
  int32_t b = 0;
  ASSERT_EQ(Write(b, {"new"}), 0) << ErrorMsg;
  EXPECT_EQ(b, 2);
  EXPECT_EQ(Read(a), Lines{"keep me"});
  EXPECT_EQ(Read(b), Lines{"new"});
}

// ---- The seeded model run ----------------------------------------------------------------

// Checks the file's block map: memo runs, abandoned runs (`abandoned`: first block and count) and
// free runs never overlap, every block belongs to one of them (nothing else leaks), the list
// ascends and ends at the end of the file. Returns the largest free run.
uint32_t CheckBlockMap(const std::string& file, uint32_t b, const std::map<int, int32_t>& refs,
                       const std::vector<std::pair<uint64_t, uint64_t>>& abandoned) {
  const uint64_t total = (file.size() + b - 1) / b;
  EXPECT_EQ(file.size() % b, 0u);
  std::vector<int> owner(total, -1);
  owner[0] = -2;
  auto claim = [&](uint64_t from, uint64_t count, int who) {
    for (uint64_t k = from; k < from + count; ++k) {
      if (k >= total) {
        ADD_FAILURE() << "run " << from << "+" << count << " passes the end";
        return;
      }
      if (owner[k] != -1) ADD_FAILURE() << "block " << k << " claimed twice";
      owner[k] = who;
    }
  };
  for (const auto& [id, ref] : refs) {
    if (ref == 0) continue;
    const uint32_t stored = U32At(file, ref * b + 4);
    claim(ref, (stored + b - 1) / b, id);
  }
  for (const auto& [from, count] : abandoned) claim(from, count, -4);
  uint32_t largest = 0;
  uint64_t cur = U32At(file, 0);
  uint64_t prev = 0;
  size_t steps = 0;
  while (cur < total && ++steps <= total) {
    EXPECT_GT(cur, prev);
    const uint32_t count = U32At(file, cur * b + 4);
    claim(cur, count, -3);
    largest = std::max(largest, count);
    prev = cur;
    cur = U32At(file, cur * b);
  }
  EXPECT_EQ(cur, total) << "the last link must point to the end of the file";
  for (uint64_t k = 0; k < total; ++k) EXPECT_NE(owner[k], -1) << "block " << k << " leaked";
  return largest;
}

// A seeded run of rewrites through the text device. Each rewrite leaves the old memo's blocks as
// they were; afterwards the model either frees them, as a program does once the record holding
// the new reference is saved, or leaves them abandoned.
TEST_F(MemoTest, SeededModelThroughTheTextDevice) {
  for (const uint16_t b : {uint16_t{64}, uint16_t{512}}) {
    SCOPED_TRACE(b);
    CloseAll();
    const std::string name = "model" + std::to_string(b);
    const std::string memo = MakeTable(name, 139, b);
    std::mt19937 rng(20240611u + b);
    const std::string alphabet = "abcdefghij klmnop,.\x1A\x8D\xE9\x82";
    auto random_lines = [&] {
      Lines lines;
      const int n = std::uniform_int_distribution<int>(0, 12)(rng) == 0
                        ? 0
                        : std::uniform_int_distribution<int>(1, 14)(rng);
      for (int i = 0; i < n; ++i) {
        std::string line(std::uniform_int_distribution<size_t>(0, 254)(rng), 'x');
        for (char& ch : line) ch = alphabet[rng() % alphabet.size()];
        if (!line.empty() && line.back() == '\x8D') line.back() = 'z';
        lines.push_back(line);
      }
      return lines;
    };
    constexpr int kMemos = 12;
    std::map<int, int32_t> refs;
    std::map<int, Lines> texts;
    std::vector<std::pair<uint64_t, uint64_t>> abandoned;
    for (int i = 0; i < kMemos; ++i) refs[i] = 0;
    // A new file is only its 24 header bytes until the first memo pads it to a block.
    auto blocks = [&] { return Blocks(Slurp(memo), b); };
    uint32_t largest = CheckBlockMap(blocks(), b, refs, abandoned);
    for (int step = 0; step < 400; ++step) {
      const int id = static_cast<int>(rng() % kMemos);
      const Lines lines = random_lines();
      size_t bytes = 8;
      for (const std::string& l : lines) bytes += l.size() + 2;
      const uint64_t need = (bytes + b - 1) / b;
      const std::string before = blocks();
      const int32_t old = refs[id];
      const uint32_t old_stored = old == 0 ? 0 : U32At(before, old * b + 4);
      const uint64_t have = (old_stored + b - 1) / b;
      const bool grows = !lines.empty() && largest < need;

      ASSERT_EQ(Write(refs[id], lines), 0) << "step " << step << ": " << ErrorMsg;
      texts[id] = lines;
      const std::string after = blocks();
      EXPECT_EQ(after.size(), before.size() + (grows ? need * b : 0)) << "step " << step;
      if (old != 0) {
        EXPECT_TRUE(after.compare(old * b, have * b, before, old * b, have * b) == 0)
            << "the old memo changed at step " << step;
        if (rng() % 2 == 0) {
          ASSERT_TRUE(LockMemo());
          ASSERT_TRUE(FreeMemoBlocks(old, old_stored));
          ASSERT_TRUE(UnlockMemo());
        } else {
          abandoned.emplace_back(old, have);
        }
      }
      largest = CheckBlockMap(blocks(), b, refs, abandoned);
      if (HasFailure()) FAIL() << "after step " << step;
      for (int k = 0; k < kMemos; ++k) {
        ASSERT_EQ(Read(refs[k]), texts[k]) << "memo " << k << " after step " << step;
      }
    }
  }
}

// ---- The memo lock between processes -----------------------------------------------------

TEST_F(MemoTest, HeldMemoLockMakesAnotherProcessWriteFail) {
  CreateTable("shared", 139, 512);
  testing_support::Pipe to_child, to_parent;
  const std::string table = dir_ / "shared.dbf";
  testing_support::ChildProcesses kids;
  const pid_t pid = kids.Start([&] {
    ResetEngine();
    AbortOnError = false;
    USE(table, nullptr, 0);
    if (to_child.Get() != 'G') return 2;  // the parent has written its first memo
    const bool locked = ErrorCode == 0 && LockMemo();
    to_parent.Put(locked ? 'L' : 'E');
    if (to_child.Get() != 'U') return 2;
    UnlockMemo();
    to_parent.Put('U');
    to_child.Get();  // until the parent is done
    return 0;
  });
  ASSERT_GE(pid, 0);

  Open("shared");
  int32_t ref = 0;
  ASSERT_EQ(Write(ref, {"first"}), 0);
  ASSERT_TRUE(to_child.Put('G'));
  ASSERT_EQ(to_parent.Get(), 'L');
  EXPECT_EQ(Write(ref, {"blocked by the other program"}), 101);
  EXPECT_EQ(ErrorCode, 1017);
  EXPECT_EQ(ref, 1);
  EXPECT_EQ(Read(ref), Lines{"first"});

  ASSERT_TRUE(to_child.Put('U'));
  ASSERT_EQ(to_parent.Get(), 'U');
  EXPECT_EQ(Write(ref, {"now it works"}), 0) << ErrorMsg;
  EXPECT_EQ(Read(ref), Lines{"now it works"});
  to_child.Put('D');
}

// ---- A rewrite whose record is not saved ---------------------------------------------------

// Fails every write to a table file (a record's save) as a full disk would.
int FailTableWrites(platform::TFileChange change, const std::string& path) {
  const bool table = path.size() > 4 && path.compare(path.size() - 4, 4, ".dbf") == 0;
  return change == platform::TFileChange::kWrite && table ? ENOSPC : 0;
}

// A memo rewritten for a record whose save never comes (the program dies before its Replace,
// or the Replace fails) leaves the record's memo as it was: its blocks are neither written over
// nor given to the next memo written, here by an append (from another program after the death).
TEST_F(MemoTest, ARewriteWhoseRecordIsNotSavedLeavesTheOldMemoWhole) {
  struct Case {
    const char* name;
    uint32_t version;
    uint16_t b;
    size_t length;  // of the rewritten text; the old one has 100 characters
    bool killed;    // the writer dies before its Replace; else its Replace fails
  };
  const Case cases[] = {
      {"131, shorter, killed", 131, 512, 20, true},
      {"131, longer, killed", 131, 512, 600, true},
      {"139, shorter, killed", 139, 64, 20, true},
      {"139, longer, killed", 139, 64, 300, true},
      {"131, shorter, failed save", 131, 512, 20, false},
      {"139, shorter, failed save", 139, 64, 20, false},
      {"139, longer, failed save", 139, 64, 300, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseAll();
    const std::string name = "unsaved" + std::to_string(++n);
    const std::string memo = CreateTable(name, c.version, c.b);
    const std::string table = dir_ / (name + ".dbf");
    const std::vector<Lines> texts = {
        {Paragraph(100)}, {std::string(100, '2')}, {std::string(100, '3')}};
    const Lines rewrite{std::string(c.length, 'r')};
    // Appends a record with memo `lines` in the current area.
    auto append = [](const Lines& lines) {
      ASSERT_TRUE(ALock());
      ClearRecord();
      int32_t ref = 0;
      ASSERT_EQ(Write(ref, lines), 0) << ErrorMsg;
      PutI32LE(FieldAddress(2), ref);
      Append();
      ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
      Unlock();
    };
    Open(name);
    append(texts[0]);
    append(texts[1]);

    if (c.killed) {
      CloseAll();
      testing_support::ChildProcesses kids;
      const pid_t pid = kids.Start([&] {
        ResetEngine();
        AbortOnError = false;
        USE(table, nullptr, 0);
        GO(1);
        if (ErrorCode != 0 || !RLock()) return 1;
        int32_t ref = GetI32LE(FieldAddress(2));
        if (Write(ref, rewrite) != 0) return 2;
        PutI32LE(FieldAddress(2), ref);
        ::raise(SIGKILL);  // the program dies before its Replace
        return 3;
      });
      ASSERT_GT(pid, 0);
      EXPECT_EQ(kids.Wait(pid), -1) << "the writer was to be killed";
      Open(name);
    } else {
      GO(1);
      ASSERT_TRUE(RLock());
      int32_t ref = GetI32LE(FieldAddress(2));
      ASSERT_EQ(Write(ref, rewrite), 0) << ErrorMsg;
      PutI32LE(FieldAddress(2), ref);
      platform::SetFileChangeHook(&FailTableWrites);
      Replace();
      platform::SetFileChangeHook(nullptr);
      EXPECT_EQ(ErrorCode, 101);
      Unlock();
    }
    append(texts[2]);

    std::map<std::string, int32_t> refs;
    for (int32_t r = 1; r <= 3; ++r) {
      GO(r);
      const int32_t ref = GetI32LE(FieldAddress(2));
      refs["record " + std::to_string(r)] = ref;
      EXPECT_EQ(Read(ref, nullptr, TMemoLines::kWhole), texts[r - 1]) << "record " << r;
    }
    EXPECT_EQ(RecCount(), 3);
    EXPECT_EQ(SharedBlocks(Blocks(ReadFileBytes(memo), c.b), c.b, refs, c.version == 139), "");
  }
}

// ---- Device, area and failure paths ------------------------------------------------------

TEST_F(MemoTest, CheckMemoAreaReportsBothCases) {
  EXPECT_TRUE(CheckMemoArea("AssignMemo"));
  EXPECT_EQ(ErrorCode, 215);
  EXPECT_EQ(ErrorMsg, " [AssignMemo]");

  std::vector<TFieldDef> fields = {{"NAME", 'C', 8, 0}};
  TDbfFileRec t;
  CreateDBF(t, dir_ / "plain.dbf", 1, fields);
  USE(dir_ / "plain.dbf", nullptr, 0);
  TMemoDevice f;
  int32_t ref = 0;
  EXPECT_FALSE(f.Assign(ref));
  EXPECT_EQ(ErrorCode, 1019);
  EXPECT_EQ(ErrorMsg, CurrentDbfName() + " No Memo Field [AssignMemo]");
  EXPECT_EQ(f.Reset(), 102);
  EXPECT_TRUE(CheckMemoArea(std::string(100, 'r')));
  EXPECT_EQ(ErrorMsg, CurrentDbfName() + " No Memo Field [" + std::string(80, 'r') + "]");
}

TEST_F(MemoTest, HooksOpenCloseAndAssign) {
  ASSERT_NE(MemoHooks.AssignMemo, nullptr);
  ASSERT_NE(MemoHooks.CreateMemoFile, nullptr);
  MakeTable("hooked");
  int32_t ref = 0;
  ASSERT_EQ(Write(ref, {"via hook"}), 0);
  TMemoDevice f;
  ASSERT_TRUE(MemoHooks.AssignMemo(f, ref));
  ASSERT_EQ(f.Reset(), 0);
  std::string line;
  EXPECT_EQ(f.ReadLn(line), 0);
  EXPECT_EQ(line, "via hook");
  EXPECT_EQ(f.Write("x"), 105);
  EXPECT_EQ(f.Close(), 0);
  EXPECT_EQ(f.Close(), 103);
  CloseArea();
  EXPECT_EQ(CurrentMemoFile(), nullptr);

  // A table whose memo file is missing does not open.
  std::remove((dir_ / "hooked.DBT").c_str());
  USE(dir_ / "hooked.dbf", nullptr, 0);
  EXPECT_EQ(ErrorCode, 2);
  EXPECT_EQ(CurrentWorkArea(), nullptr);
}

TEST_F(MemoTest, WriteTextRulesAndAppend) {
  MakeTable("text");
  int32_t ref = 0;
  TMemoDevice f;
  ASSERT_TRUE(f.Assign(ref));
  ASSERT_EQ(f.Rewrite(), 0);
  EXPECT_EQ(f.Write("one\r\ntwo\x8D\r\nth"), 0);  // 0x8D before CR marks a soft break
  EXPECT_EQ(f.Write("ree\x8D"
                    "x"),
            0);             // elsewhere it is a letter
  ASSERT_EQ(f.Close(), 0);  // the unended text is the last line
  EXPECT_EQ(Read(ref), (Lines{"one", "two",
                              "three\x8D"
                              "x"}));

  ASSERT_EQ(f.Append(), 0);
  EXPECT_EQ(f.WriteLn("four"), 0);
  ASSERT_EQ(f.Close(), 0);
  EXPECT_EQ(Read(ref), (Lines{"one", "two",
                              "three\x8D"
                              "x",
                              "four"}));

  // A binary memo takes no appended text; rewriting replaces it by a new memo.
  int32_t blob = -1;
  ASSERT_TRUE(f.Assign(blob));
  EXPECT_EQ(f.Append(), 100);
  ASSERT_EQ(f.Rewrite(), 0);
  EXPECT_EQ(f.WriteLn("text now"), 0);
  ASSERT_EQ(f.Close(), 0);
  EXPECT_GT(blob, 0);
  EXPECT_EQ(Read(blob), Lines{"text now"});
}

TEST_F(MemoTest, MaxMemoLinesOnReadingAndWriting) {
  MakeTable("many");
  int32_t ref = 0;
  ASSERT_EQ(Write(ref, {"1", "2", "3", "4", "5"}), 0);
  MaxMemoLines = 3;
  ErrorCode = 0;
  EXPECT_EQ(Read(ref), (Lines{"1", "2", "3"}));  // the rest is dropped without error
  EXPECT_EQ(ErrorCode, 0);

  // Such a memo is not written back over the whole one.
  TMemoDevice f;
  ASSERT_TRUE(f.Assign(ref));
  EXPECT_EQ(f.Append(), 100);
  MaxMemoLines = 1024;
  EXPECT_EQ(Read(ref).size(), 5u);

  MaxMemoLines = 2;
  EXPECT_EQ(Write(ref, {"a", "b", "c"}), 101);
  MaxMemoLines = 1024;
  EXPECT_EQ(Read(ref).size(), 5u);
}

// The peak resident size of this process so far, in KiB.
long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A memo file whose text has no end mark (a damaged file) would be one line to the end of the
// file: a read takes the memo's first kMemoReadLimit bytes and no more memory than a few times
// that, whatever the file holds after them. A long memo below the bound still reads whole.
TEST_F(MemoTest, AMemoReadStopsAtItsBound) {
  constexpr size_t kMiB = size_t{1} << 20;
  const std::string memo = CreateTable("endless", 131, 512);
  {
    // 64 MiB of words without a line break, 0x1A or 0x03, written a piece at a time.
    std::ofstream out(memo, std::ios::binary | std::ios::trunc);
    out << Header131(200);
    const std::string piece = Paragraph(kMiB) + " ";
    for (int i = 0; i < 64; ++i) out << piece;
  }
  Open("endless");
  const std::string first_part = (Paragraph(kMiB) + " ").substr(0, kMemoReadLimit);
  const long before = PeakRssKiB();
  for (const TMemoLines how : {TMemoLines::kWhole, TMemoLines::kReadingWidth}) {
    SCOPED_TRACE(how == TMemoLines::kWhole ? "whole lines" : "reading width");
    int code = -1;
    const Lines lines = Read(1, &code, how);
    EXPECT_EQ(code, 0) << ErrorMsg;
    size_t bytes = 0;
    for (const std::string& line : lines) bytes += line.size();
    EXPECT_LE(bytes, kMemoReadLimit);
    if (how == TMemoLines::kWhole) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_TRUE(lines[0] == first_part);  // (compared quietly: a megabyte each)
    }
  }
  EXPECT_LT(PeakRssKiB() - before, 16 * 1024) << "KiB more at the peak";

  // Such a store is never written back over the whole memo.
  TMemoDevice f;
  int32_t ref = 1;
  ASSERT_TRUE(f.Assign(ref));
  EXPECT_EQ(f.Append(), 100);

  // 200,000 characters in one paragraph, and a second line, read whole.
  CloseAll();
  const std::string long_text = Paragraph(200000);
  CreateTable("long", 131, 512);
  WriteFileBytes(dir_ / "long.DBT", Header131(9) + long_text + "\r\nend\r\n\x1A");
  Open("long");
  const Lines long_lines = Read(1, nullptr, TMemoLines::kWhole);
  ASSERT_EQ(long_lines.size(), 2u);
  EXPECT_TRUE(long_lines[0] == long_text);
  EXPECT_EQ(long_lines[1], "end");
}

// A memo reference that GetMemo would refuse as past the end of the memo file is found without
// reading a memo: in record and field order, a binary memo's by its block, records marked
// deleted left out.
TEST_F(MemoTest, MemoReferencesPastTheEndAreFoundWithoutReading) {
  struct Case {
    const char* name;
    std::vector<std::pair<char, int32_t>> records;  // deletion flag and the NOTE reference
    size_t memo_size;                               // bytes of the memo file
    int32_t found;                                  // the record found; 0: none
  };
  const Case cases[] = {
      {"every reference within the file", {{' ', 1}, {' ', 0}, {' ', -1}}, 1024, 0},
      {"a block past the end", {{' ', 1}, {' ', 0}, {' ', 2}, {' ', 9}}, 1024, 3},
      {"a binary memo past the end", {{' ', 0}, {' ', -2}}, 1024, 2},
      {"a block whose first byte is the file's last", {{' ', 1}}, 513, 1},
      {"records marked deleted are left out", {{'*', 7}, {' ', 1}}, 1024, 0},
      {"a file of the header block alone", {{' ', 0}, {' ', 1}}, 512, 2},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseAll();
    const std::string name = "refs" + std::to_string(++n);
    Lines records;
    for (const auto& [flag, ref] : c.records) {
      std::string number = std::to_string(ref);
      records.push_back(std::string(1, flag) + "question" + std::string(10 - number.size(), ' ') +
                        number);
    }
    WriteFileBytes(
        dir_ / (name + ".dbf"),
        testing_support::dbf::Table(0x83, {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}}, records));
    std::string memo = Header131(2) + "one\x1A";
    memo.resize(c.memo_size, '\0');
    WriteFileBytes(dir_ / (name + ".DBT"), memo);
    Open(name);
    GO(1);
    TMemoRefPastEnd found;
    EXPECT_EQ(FindMemoRefPastEnd(&found), c.found != 0);
    EXPECT_EQ(RecNo(), 1) << "the check moves no record";
    if (c.found != 0) {
      EXPECT_EQ(found.RecNo, c.found);
      EXPECT_EQ(found.Field, "NOTE");
      EXPECT_EQ(found.MemoName, name + ".DBT");
      // GetMemo refuses that reference.
      GO(c.found);
      int32_t ref = GetI32LE(FieldAddress(2));
      int code = 0;
      Read(ref, &code);
      EXPECT_EQ(ErrorCode, 1003);
    }
  }
}

TEST_F(MemoTest, ReadOnlyMemoReadsAndRefusesWrites) {
  MakeTable("ro");
  int32_t ref = 0;
  ASSERT_EQ(Write(ref, {"question text"}), 0);
  CloseAll();
  OpenModeOverride = 0;  // the exam application opens its tables read-only
  Open("ro");
  EXPECT_TRUE(CurrentMemoFile()->MemoFile.IsReadOnly());
  EXPECT_EQ(Read(ref), Lines{"question text"});
  const int32_t before = ref;
  EXPECT_EQ(Write(ref, {"changed"}), 101);
  EXPECT_NE(ErrorCode, 0);
  EXPECT_EQ(ref, before);
  EXPECT_EQ(Read(ref), Lines{"question text"});
}

TEST_F(MemoTest, LowDiskSpaceRefusesTheWrite) {
  const std::string memo = MakeTable("disk");
  int32_t ref = 0;
  ASSERT_EQ(Write(ref, {"kept"}), 0);
  const std::string before = ReadFileBytes(memo);
  const Lines text(10, std::string(150, 't'));  // 1521 bytes with the end byte: 1 KB needed
  struct Case {
    int64_t free_bytes;
    bool written;
  };
  const Case cases[] = {{0, false}, {1024, false}, {2047, false}, {2048, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free_bytes);
    platform::SetTestDiskFreeBytes(c.free_bytes);
    int32_t target = ref;
    ErrorCode = 0;
    if (c.written) {
      ASSERT_EQ(Write(target, text), 0) << ErrorMsg;
      EXPECT_EQ(Read(target), text);
    } else {
      EXPECT_EQ(Write(target, text), 101);
      EXPECT_EQ(ErrorCode, 1004);
      EXPECT_EQ(ErrorMsg, CurrentMemoFile()->MemoName);
      EXPECT_EQ(target, ref);
      EXPECT_EQ(ReadFileBytes(memo), before);
      EXPECT_EQ(Read(ref), Lines{"kept"});
    }
  }
}

// Blocks the memo lock from a second open of the memo file once the text of a rewrite is
// being written (between the two lock phases of the write).
platform::File g_blocker;
std::string g_blocked_memo;
void BlockMemoLock(uint8_t*, uint16_t) {
  if (g_blocker.IsOpen()) return;
  ASSERT_EQ(g_blocker.Open(g_blocked_memo, platform::kShareDenyNone | platform::kModeReadWrite), 0);
  ASSERT_EQ(g_blocker.Lock(10, 1), 0);
}

TEST_F(MemoTest, RewriteWhoseSecondLockCannotBeHadStillCountsTheOldRun) {
  g_blocked_memo = MakeTable("abandon", 139, 64);
  int32_t ref = 0;
  ASSERT_EQ(Write(ref, {"short"}), 0);  // block 1
  ASSERT_EQ(ref, 1);
  CurrentWorkArea()->Dbf.BeforeWriteProc = &BlockMemoLock;
  const Lines longer{std::string(100, 'L')};  // 110 bytes: two blocks, at the end
  EXPECT_EQ(Write(ref, longer), 0) << ErrorMsg;
  CurrentWorkArea()->Dbf.BeforeWriteProc = nullptr;
  ASSERT_TRUE(g_blocker.IsOpen());
  g_blocker.Close();
  EXPECT_EQ(ref, 2);
  EXPECT_EQ(Read(ref), longer);
  const std::string file = ReadFileBytes(g_blocked_memo);
  EXPECT_TRUE(FreeList(file, 64).empty());
  EXPECT_EQ(U32At(file, 0), 4u);
  EXPECT_EQ(U32At(file, 32), 1u);  // block 1 counted as abandoned
  EXPECT_EQ(Read(1), Lines{"short"});
}

// Lets the text write of a rewrite fail: the file-size limit is set, once the new run is
// taken, to end just after the run's block header.
rlim_t g_size_limit = 0;
rlimit g_saved_limit{};
void LimitFileSize(uint8_t*, uint16_t) {
  if (g_saved_limit.rlim_max != 0) return;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &g_saved_limit), 0);
  rlimit limit = g_saved_limit;
  limit.rlim_cur = g_size_limit;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

TEST_F(MemoTest, FailedTextWriteGivesTheNewRunBack) {
  const std::string memo = MakeTable("giveback", 139, 64);
  int32_t ref = 0;
  ASSERT_EQ(Write(ref, {"short"}), 0);  // block 1; the file is 2 blocks
  const uint64_t place = ReadFileBytes(memo).size() / 64;
  ASSERT_EQ(place, 2u);
  g_size_limit = place * 64 + 8;
  g_saved_limit = {};
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  CurrentWorkArea()->Dbf.BeforeWriteProc = &LimitFileSize;
  const Lines longer{std::string(100, 'L')};
  const int rc = Write(ref, longer);
  CurrentWorkArea()->Dbf.BeforeWriteProc = nullptr;
  const uint16_t code = ErrorCode;
  ASSERT_NE(g_saved_limit.rlim_max, 0u);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &g_saved_limit), 0);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(rc, 101);
  EXPECT_EQ(code, 29);
  EXPECT_EQ(ref, 1);
  EXPECT_EQ(Read(ref), Lines{"short"});
  EXPECT_EQ(FreeList(ReadFileBytes(memo), 64),
            (std::vector<std::pair<uint32_t, uint32_t>>{{2, 2}}));
  // The next memo that needs two blocks takes the run given back.
  int32_t other = 0;
  ASSERT_EQ(Write(other, longer), 0) << ErrorMsg;
  EXPECT_EQ(other, 2);
  EXPECT_EQ(Read(other), longer);
  EXPECT_EQ(Read(ref), Lines{"short"});
}

// Fails the Nth flush of the memo file (counted from 1) with an I/O error.
int g_fail_flush_at = 0;
int g_flushes = 0;
int FailMemoFlush(platform::TFileChange change, const std::string& path) {
  const bool memo = path.size() > 4 && path.compare(path.size() - 4, 4, ".DBT") == 0;
  if (change != platform::TFileChange::kFlush || !memo) return 0;
  return ++g_flushes == g_fail_flush_at ? EIO : 0;
}

// A memo write whose flush fails is a failed write: Close reports it and leaves the error state
// set, the reference keeps its old value, so the record the caller saves only after a good Close
// still reads its old memo, the old memo's blocks are not counted as given up, and the next write
// works (in generation 139 taking the run the failed one gave back).
TEST_F(MemoTest, FailedFlushFailsTheMemoWrite) {
  struct Case {
    const char* name;
    uint32_t version;
    bool flush_on_close;
    int fail_at;  // the memo file's flush that fails
    Lines text;   // the new memo
  };
  const Lines longer{std::string(100, 'n')};
  const Case cases[] = {
      {"131, the write's flush", 131, false, 1, longer},
      {"131, the flush at close", 131, true, 2, longer},
      {"131, emptied, the flush at close", 131, true, 1, {}},
      {"139, the write's flush", 139, false, 1, longer},
      {"139, the flush at close", 139, true, 2, longer},
      {"139, emptied, the flush at close", 139, true, 1, {}},
  };
  const Lines old_text{"the old memo"};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseAll();
    const uint16_t b = c.version == 139 ? 64 : 512;
    const std::string memo = MakeTable("flush" + std::to_string(++n), c.version, b);
    ASSERT_TRUE(ALock());
    ClearRecord();
    Append();
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    Unlock();
    GO(1);
    ASSERT_TRUE(RLock());
    // Writes `text` as the record's memo and saves the record when Close succeeded.
    auto rewrite = [](const Lines& text) {
      int32_t ref = GetI32LE(FieldAddress(2));
      const int rc = Write(ref, text);
      if (rc == 0) {
        PutI32LE(FieldAddress(2), ref);
        Replace();
        EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
      }
      return rc;
    };
    ASSERT_EQ(rewrite(old_text), 0) << ErrorMsg;
    const int32_t old_ref = GetI32LE(FieldAddress(2));
    const std::string before = ReadFileBytes(memo);
    const uint64_t place = before.size() / b;  // where a new memo goes: the file's end

    FlushMemoOnClose = c.flush_on_close;
    g_fail_flush_at = c.fail_at;
    g_flushes = 0;
    platform::SetFileChangeHook(&FailMemoFlush);
    const int rc = rewrite(c.text);
    platform::SetFileChangeHook(nullptr);
    const uint16_t code = ErrorCode;
    FlushMemoOnClose = false;
    EXPECT_EQ(g_flushes, c.fail_at);
    EXPECT_EQ(rc, 101);
    EXPECT_EQ(code, 101) << "the flush's failure is left reported";

    GO(1);
    EXPECT_EQ(GetI32LE(FieldAddress(2)), old_ref);
    EXPECT_EQ(Read(old_ref), old_text);
    const std::string after = ReadFileBytes(memo);
    EXPECT_EQ(U32At(after, 32), U32At(before, 32)) << "the old memo is still in use";
    if (c.version == 139 && !c.text.empty()) {
      EXPECT_EQ(FreeList(after, b),
                (std::vector<std::pair<uint32_t, uint32_t>>{{static_cast<uint32_t>(place), 2}}));
    }

    // The next write works, and the record then reads it.
    ASSERT_EQ(rewrite(longer), 0) << ErrorMsg;
    GO(1);
    const int32_t ref = GetI32LE(FieldAddress(2));
    if (c.version == 139) {
      EXPECT_EQ(ref, static_cast<int32_t>(place));
    }
    EXPECT_EQ(Read(ref), longer);
    EXPECT_EQ(Read(old_ref), old_text);
    Unlock();
  }
}

// The table's record hooks see every memo block too, so a transforming pair round-trips.
void Scramble(uint8_t* data, uint16_t len) {
  for (uint16_t i = 0; i < len; ++i) data[i] ^= 0x5A;
}

TEST_F(MemoTest, RecordHooksSeeMemoBlocks) {
  const std::string memo = MakeTable("hooks", 139, 64);
  CurrentWorkArea()->Dbf.BeforeWriteProc = &Scramble;
  CurrentWorkArea()->Dbf.AfterAccessProc = &Scramble;
  int32_t ref = 0;
  ASSERT_EQ(Write(ref, {"secret text that spans blocks " + std::string(80, 's')}), 0);
  EXPECT_EQ(ReadFileBytes(memo).find("secret"), std::string::npos);
  EXPECT_EQ(Read(ref), Lines{"secret text that spans blocks " + std::string(80, 's')});
}

}  // namespace
