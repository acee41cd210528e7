// The table file layer: byte-exact creation, damaged headers and their errors, version bytes,
// record reads and writes, the header and end byte, the dBASE II form, record hooks and flushing.
#include "engine/dbf_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/error.h"
#include "platform/core/clock.h"
#include "tests/support/dbf_layout.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::TDbfFileRec;
using engine::TFieldDef;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

using testing_support::dbf::FieldSpec;
using testing_support::dbf::U16;
using testing_support::dbf::U32;

// A hand-written dBASE III table dated 2026-03-07. header_len and rec_len override the
// computed values (negative: computed).
std::string Dbf3(uint8_t version, const std::vector<FieldSpec>& fields, uint32_t count,
                 const std::string& records = "", int header_len = -1, int rec_len = -1) {
  // Bytes 8-9 of the header hold its length and bytes 10-11 the record length, so overwriting them
  // after Header lets a case give the reader lengths that disagree with the descriptors, such as a
  // record length of 0 or a header shorter than 32 bytes.
  std::string s = testing_support::dbf::Header(version, fields, count);
  if (header_len >= 0) s.replace(8, 2, U16(static_cast<unsigned>(header_len)));
  if (rec_len >= 0) s.replace(10, 2, U16(static_cast<unsigned>(rec_len)));
  return s + records;
}

// Two records of the table NAME C(5), QTY N(3,1) in dBASE II form, dated 1999-12-31.
std::string Dbf2() {
  // Version byte 0x02, then a two-byte record count, three date bytes in month, day, year order
  // (the LastUpdate check in the dBASE II test reads them back that way) and a two-byte record
  // length.
  std::string s = "\x02";
  s += U16(2);
  s += "\x0C\x1F\x63";
  // Record length 9 is the delete flag plus NAME's 5 and QTY's 3 bytes.
  s += U16(9);
  // Each dBASE II descriptor is 16 bytes: the name padded with zeros to 11, the type, the length,
  // two zero bytes and the decimals, so the first starts at byte 8 and the second at 8 + 16 = 24.
  for (const FieldSpec& f : {FieldSpec{"NAME", 'C', 5, 0}, FieldSpec{"QTY", 'N', 3, 1}}) {
    std::string d = f.name;
    d.resize(11, '\0');
    d += f.type;
    d += static_cast<char>(f.len);
    d += std::string(2, '\0');
    d += static_cast<char>(f.dec);
    s += d;
  }
  // 0x0D ends the descriptor list. The header is then padded with zeros to its fixed 521 bytes,
  // and the two 9-byte records follow with no end byte.
  s += '\x0D';
  s.resize(521, '\0');
  return s + " abcde 12 fghij 34";
}

// The text includes the delete flag as its first character, so a live record starts with a blank
// and a deleted one with '*'.
std::string RecText(const TDbfFileRec& t) { return std::string(t.RecBuf.begin(), t.RecBuf.end()); }

void SetRec(TDbfFileRec& t, const std::string& text) {
  // The buffer must keep exactly RecLen bytes. A row of the wrong width stops the test here
  // instead of writing a short or long record.
  ASSERT_EQ(text.size(), t.RecLen);
  t.RecBuf.assign(text.begin(), text.end());
}

class DbfFileTest : public testing_support::EngineTest {
 protected:
  // Fixing the clock makes the date bytes written by CreateDBF and by close, and the LastUpdate
  // text, the same on every run.
  void SetUp() override {
    EngineTest::SetUp();
    platform::SetTestNow(platform::LocalTime{.year = 2026, .month = 3, .day = 7});
  }
  void TearDown() override {
    platform::ClearTestNow();
    EngineTest::TearDown();
  }

  // Open reports failure only through engine::ErrorCode and ErrorMsg, so every caller checks those
  // afterwards. The record is returned whether or not the open succeeded.
  TDbfFileRec Open(const std::string& name) {
    TDbfFileRec t;
    t.FileName = name;
    engine::OpenDbfFile(t);
    return t;
  }

  // The table NAME C(10), AGE N(3) created by the engine.
  std::string CreatePeople() {
    // Names go in lower case and come back upper case. The record is 1 + 10 + 3 = 14 bytes and the
    // header 32 + 2 * 32 + 1 = 97, which are the offsets and sizes the tests below rely on.
    std::vector<TFieldDef> fields{{"name", 'C', 10, 0, 0}, {"age", 'N', 3, 0, 0}};
    TDbfFileRec t;
    // CreateDBF adds the extension itself and puts the final path in FileName. It leaves the table
    // closed, so the table must be opened before use.
    engine::CreateDBF(t, dir_ / "people", 2, fields);
    EXPECT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
    return t.FileName;
  }

  // Counts every entry in the temporary folder, so a failed create can be shown to leave no file
  // at all.
  size_t FilesInDir() const {
    auto it = std::filesystem::directory_iterator(dir_.path());
    return static_cast<size_t>(std::distance(it, std::filesystem::directory_iterator{}));
  }
};

TEST_F(DbfFileTest, CreateWritesByteExactTable) {
  // A lower-case name and type, and decimals on a C field, go in. CreateDBF writes the normalized
  // definition back into the caller's vector, as the checks on fields[0] show.
  std::vector<TFieldDef> fields{{"id", 'c', 5, 2, 0}};
  TDbfFileRec t;
  engine::CreateDBF(t, dir_ / "one", 1, fields);
  ASSERT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
  // With no file of that name present, the extension is appended in upper case.
  EXPECT_EQ(t.FileName, dir_ / "one.DBF");
  EXPECT_EQ(t.State, engine::kDbfClosed);
  EXPECT_EQ(t.LastUpdate, "03/07/26");
  EXPECT_EQ(fields[0].Name, "ID");
  EXPECT_EQ(fields[0].FieldType, 'C');
  EXPECT_EQ(fields[0].Dec, 0);

  // 66 bytes: a 32-byte header (version 0x03, three date bytes, record count 0, header length 0x41
  // = 32 + 32 + 1, record length 6 = flag + 5), one 32-byte descriptor, the 0x0D terminator and
  // the 0x1A end byte.
  std::string expected = std::string("\x03\x7E\x03\x07", 4) + std::string(4, '\0') +
                         std::string("\x41\x00\x06\x00", 4) + std::string(20, '\0');
  // The descriptor is the name padded to 11 bytes, the type, four zero bytes, length 5, decimals 0
  // and fourteen zero bytes.
  expected += std::string("ID", 2) + std::string(9, '\0') + "C" + std::string(4, '\0') +
              std::string("\x05\x00", 2) + std::string(14, '\0');
  expected += "\x0D\x1A";
  ASSERT_EQ(expected.size(), 66u);
  EXPECT_EQ(ReadFileBytes(dir_ / "one.DBF"), expected);
  // Only a table with a memo field gets a .DBT file.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "one.DBT"));
}

TEST_F(DbfFileTest, CreateWritesMemoFileForEachMemoVersion) {
  // The leading blank is trimmed from the name. A memo's length becomes 10 and a date's 8 whatever
  // was given, and decimals are cleared on both.
  std::vector<TFieldDef> fields{{" notes", 'm', 0, 3, 0}, {"born", 'd', 3, 2, 0}};
  TDbfFileRec t;
  engine::CreateDBF(t, dir_ / "memo", 2, fields);
  ASSERT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
  EXPECT_EQ(fields[0].Name, "NOTES");
  EXPECT_EQ(fields[0].Len, 10);
  EXPECT_EQ(fields[0].Dec, 0);
  EXPECT_EQ(fields[1].Len, 8);
  std::string table = ReadFileBytes(dir_ / "memo.DBF");
  // Header, two descriptors, the terminator and the end byte make 32 * 3 + 1 + 1 = 98 bytes with
  // no records.
  ASSERT_EQ(table.size(), 32u * 3 + 1 + 1);
  // A table with a memo field gets the memo bit in its version byte; with the memo version as the
  // fixture leaves it, the byte is 0x83.
  EXPECT_EQ(static_cast<uint8_t>(table[0]), 0x83);
  // Record length 19 = flag + 10 for the memo field + 8 for the date.
  EXPECT_EQ(table.substr(10, 2), U16(19));
  // The second descriptor starts at 64 and its length byte is its 17th byte, where the date's
  // forced length 8 is found.
  EXPECT_EQ(static_cast<uint8_t>(table[64 + 16]), 8);
  std::string memo = ReadFileBytes(dir_ / "memo.DBT");
  // The default memo file is 513 bytes: the next free block number 1, zero padding and a closing
  // 0x1A.
  std::string expected_memo = U32(1) + std::string(508, '\0') + "\x1A";
  EXPECT_EQ(memo, expected_memo);

  // Setting MemoVersion to 0x8B changes both the table's version byte and the layout of the memo
  // file that CreateDBF writes.
  engine::MemoVersion = 0x8B;
  std::vector<TFieldDef> more{{"notes", 'M', 10, 0, 0}};
  engine::CreateDBF(t, dir_ / "longername", 1, more);
  ASSERT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
  EXPECT_EQ(static_cast<uint8_t>(ReadFileBytes(dir_ / "longername.DBF")[0]), 0x8B);
  // In this layout the memo file holds the next free block 1, four zero bytes, the file name cut
  // to 8 characters, two zero bytes, two fixed bytes, the block size 512 and two zero bytes.
  std::string expected_iv = U32(1) + std::string(4, '\0') + "longerna" + std::string(2, '\0') +
                            "\x02\x01" + U16(512) + std::string(2, '\0');
  EXPECT_EQ(ReadFileBytes(dir_ / "longername.DBT"), expected_iv);
}

TEST_F(DbfFileTest, CreateRefusesBadDefinitionsAndCreatesNothing) {
  struct Case {
    const char* what;
    std::vector<TFieldDef> fields;
    uint8_t count;
  };
  // Every case is refused with the same code and text. The last two show that every listed field
  // is checked and that a count larger than the list is refused too.
  const std::vector<Case> cases = {
      {"no_fields", {}, 0},
      {"blank_name", {{"   ", 'C', 5, 0, 0}}, 1},
      {"unknown_type", {{"A", 'X', 5, 0, 0}}, 1},
      {"character_length_zero", {{"A", 'C', 0, 0, 0}}, 1},
      {"numeric_length_zero", {{"A", 'N', 0, 0, 0}}, 1},
      {"second_field_bad", {{"A", 'C', 5, 0, 0}, {"B", 'F', 0, 0, 0}}, 2},
      {"count_beyond_list", {{"A", 'C', 5, 0, 0}}, 2},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    // ErrorCode stays set after a failure, so it is cleared before each case to show that the code
    // comes from this call.
    engine::ErrorCode = 0;
    TDbfFileRec t;
    engine::CreateDBF(t, dir_ / "bad", c.count, c.fields);
    EXPECT_EQ(engine::ErrorCode, 211);
    EXPECT_EQ(engine::ErrorMsg, "Invalid dBASE field definition [CreateDBF]");
    // Nothing is written, not even the table, so the definitions are checked before any file is
    // created.
    EXPECT_EQ(FilesInDir(), 0u);
  }
}

TEST_F(DbfFileTest, CreateReusesNamesThatDifferOnlyInCase) {
  // Existing lower-case files with the same base name are found and overwritten, and no upper-case
  // files are added beside them.
  WriteFileBytes(dir_ / "exam.dbf", "old table");
  WriteFileBytes(dir_ / "exam.dbt", "old memo");
  std::vector<TFieldDef> fields{{"q", 'M', 10, 0, 0}};
  TDbfFileRec t;
  engine::CreateDBF(t, dir_ / "EXAM", 1, fields);
  ASSERT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
  EXPECT_EQ(t.FileName, dir_ / "exam.dbf");
  EXPECT_EQ(FilesInDir(), 2u);
  // 66 bytes is an empty one-field table (32 + 32 + 1 + 1) and 513 a fresh memo file, so both old
  // files were rewritten.
  EXPECT_EQ(ReadFileBytes(dir_ / "exam.dbf").size(), 66u);
  EXPECT_EQ(ReadFileBytes(dir_ / "exam.dbt").size(), 513u);

  // Open resolves the mixed-case name to the same lower-case file and takes HasMemo from the
  // version byte.
  TDbfFileRec opened = Open(dir_ / "Exam");
  ASSERT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
  EXPECT_EQ(opened.FileName, dir_ / "exam.dbf");
  EXPECT_TRUE(opened.HasMemo);
}

TEST_F(DbfFileTest, DamagedFilesFailWithTheirOwnError) {
  const std::string path = dir_ / "bad.dbf";
  const std::string not_dbase = " is not a dBASE database.";
  // 256 descriptors are more than the reader accepts.
  std::vector<FieldSpec> many(256, FieldSpec{"F", 'C', 1, 0});
  std::vector<FieldSpec> one{{"NAME", 'C', 5, 0}};
  // A full 521-byte dBASE II header with record length 1 and a name in each of the 32 descriptor
  // slots from byte 8 on, so no 0x0D terminator appears within the header.
  std::string dbase2_unended(521, '\0');
  dbase2_unended[0] = 0x02;
  dbase2_unended[6] = 1;
  for (int i = 0; i < 32; ++i) dbase2_unended[8 + 16 * i] = 'A';
  struct Case {
    const char* what;
    std::string bytes;
    uint16_t code;
    std::string msg;
  };
  // Messages are compared byte for byte as the engine builds them. That includes which cases carry
  // the full path and which only the file name, their spacing and their routine tag.
  const std::vector<Case> cases = {
      {"twenty_bytes", std::string(20, '\x03'), 210,
       path + not_dbase + " (Prolog is less than 32 bytes) [USE/OpenDBF]"},
      {"bad_version_byte", Dbf3(0x30, one, 0), 210,
       path + not_dbase + "(Invalid version byte)+ [USE/OpenDBF]"},
      {"bad_field_type", Dbf3(0x03, {{"NAME", 'X', 5, 0}}, 0), 211,
       "Error reading " + path + " [Use/OpenDbf]"},
      {"zero_record_length", Dbf3(0x03, one, 0, "", -1, 0), 210,
       "bad.dbf" + not_dbase + " (Record length is out of range) [Use/OpenDbf]"},
      {"field_past_record", Dbf3(0x03, one, 0, "", -1, 5), 210,
       "bad.dbf" + not_dbase + " (Field extends beyond the record) [Use/OpenDbf]"},
      {"header_below_32", Dbf3(0x03, one, 0, "", 16), 210,
       "bad.dbf" + not_dbase + " (Number of fields is out of range) [Use/OpenDbf]"},
      {"header_without_descriptor", Dbf3(0x03, one, 0, "", 40), 210,
       "bad.dbf" + not_dbase + " (Number of fields is out of range) [Use/OpenDbf]"},
      {"256_fields", Dbf3(0x03, many, 0), 210,
       "bad.dbf" + not_dbase + " (Number of fields is out of range) [Use/OpenDbf]"},
      {"descriptors_cut_short", Dbf3(0x03, one, 0).substr(0, 50), 100,
       "Error reading " + path + " [Use/OpenDbf]"},
      {"count_beyond_signed_range", Dbf3(0x03, one, 0x80000000u), 210,
       "bad.dbf" + not_dbase + " (Record count is out of range) [Use/OpenDbf]"},
      {"count_without_a_number_past_it", Dbf3(0x03, one, 0x7FFFFFFFu), 210,
       "bad.dbf" + not_dbase + " (Record count is out of range) [Use/OpenDbf]"},
      {"dbase2_header_short", Dbf2().substr(0, 100), 210,
       path + not_dbase + "(Header is less than 521 bytes) [Use/OpenDBF]"},
      {"dbase2_no_terminator", dbase2_unended, 210,
       "bad.dbf" + not_dbase + "(Number of fields is out of range) [Use/OpenDbf]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites the same file, so no case sees bytes left by the one before.
    WriteFileBytes(path, c.bytes);
    engine::ErrorCode = 0;
    TDbfFileRec t = Open(dir_ / "BAD");  // resolved to bad.dbf
    EXPECT_EQ(engine::ErrorCode, c.code);
    EXPECT_EQ(engine::ErrorMsg, c.msg);
    // A failed open leaves the record closed, with no open file, record buffer or field list,
    // whatever stage it failed at.
    EXPECT_EQ(t.State, engine::kDbfClosed);
    EXPECT_FALSE(t.DataFile.IsOpen());
    EXPECT_TRUE(t.RecBuf.empty());
    EXPECT_TRUE(t.Fields.empty());
  }
}

// Some writers leave bytes between the descriptors' terminator and the first record (padding,
// or a block of their own): the header length covers them, the field list ends at the 0x0D.
TEST_F(DbfFileTest, BytesAfterTheDescriptorTerminatorAreNoFields) {
  // The record length is 1 + 5 + 3 = 9, and the descriptor list ends at byte 32 + 2 * 32 = 96,
  // where the 0x0D sits.
  const std::vector<FieldSpec> fields{{"NAME", 'C', 5, 0}, {"QTY", 'N', 3, 0}};
  // Bytes that read as a descriptor of type C and length 0 when taken for one.
  std::string like_a_field(64, '\0');
  // Padding byte 10 lands at file offset 97 + 10 = 107. That is byte 11, the type, of a 32-byte
  // slot starting at the terminator's offset 96; byte 42 does the same for the next slot.
  like_a_field[10] = 'C';
  like_a_field[42] = 'C';
  struct Case {
    const char* what;
    std::string padding;
  };
  const Case cases[] = {
      {"64_zero_bytes", std::string(64, '\0')},
      {"263_zero_bytes", std::string(263, '\0')},
      {"bytes_that_parse_as_fields", like_a_field},
  };
  const std::string path = dir_ / "pad.dbf";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The header length covers the padding: with 64 padding bytes it is 97 + 64 = 161, so records
    // are read from offset 161.
    const int header_len = 32 + 32 * 2 + 1 + static_cast<int>(c.padding.size());
    const std::string head = Dbf3(0x03, fields, 2, "", header_len);
    // The second record's '*' flag marks it deleted, yet a read still returns it as stored.
    WriteFileBytes(path, head + c.padding + " abcde 12*fghij345\x1A");
    engine::ErrorCode = 0;
    TDbfFileRec t = Open(path);
    ASSERT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
    EXPECT_EQ(t.HeaderLen, header_len);
    ASSERT_EQ(t.FieldCount, 2);
    ASSERT_EQ(t.Fields.size(), 2u);
    EXPECT_EQ(t.Fields[0].Name, "NAME");
    EXPECT_EQ(t.Fields[1].Name, "QTY");
    // QTY follows the flag and NAME's five bytes, so its offset is 6.
    EXPECT_EQ(t.Fields[1].Offset, 6);
    engine::GetDbfRecord(t, 1);
    EXPECT_EQ(RecText(t), " abcde 12");
    engine::GetDbfRecord(t, 2);
    EXPECT_EQ(RecText(t), "*fghij345");
    // An appended record follows the others; the bytes after the terminator stay.
    SetRec(t, " klmno678");
    engine::AppendDbfRecord(t);
    engine::CloseDbf(t);
    ASSERT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
    const std::string bytes = ReadFileBytes(path);
    // The bytes between the terminator and the first record are left as written.
    EXPECT_EQ(bytes.substr(head.size(), c.padding.size()), c.padding);
    // The append writes the third record over the old end byte and puts a new 0x1A after it.
    EXPECT_EQ(bytes.substr(static_cast<size_t>(header_len)), " abcde 12*fghij345 klmno678\x1A");
  }
}

TEST_F(DbfFileTest, VersionByteRules) {
  struct Case {
    const char* what;
    uint8_t version, sig1, sig2;
    bool opens, has_memo;
  };
  // An unknown version byte is refused unless DbfSignature1 names it. A DbfSignature2 equal to the
  // version gives a memo, while a different value denies one even to 0x83. With DbfSignature1 at
  // 0x30, a 0x02 byte is read in dBASE III form.
  const Case cases[] = {
      {"plain_table", 0x03, 0, 0, true, false},
      {"memo_table", 0x83, 0, 0, true, true},
      {"low_bits_3_with_memo_bit", 0x8B, 0, 0, true, true},
      {"unknown_version_refused", 0x30, 0, 0, false, false},
      {"signature1_accepts_it", 0x30, 0x30, 0, true, false},
      {"signature2_other_value_has_no_memo", 0x83, 0, 0x8B, true, false},
      {"signature2_value_has_memo", 0xF5, 0, 0xF5, true, true},
      {"dbase2_byte_read_as_dbase3_with_signature", 0x02, 0x30, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both signature settings are set in every case, so no case inherits values from the one
    // before.
    engine::DbfSignature1 = c.sig1;
    engine::DbfSignature2 = c.sig2;
    engine::ErrorCode = 0;
    WriteFileBytes(dir_ / "v.dbf", Dbf3(c.version, {{"NAME", 'C', 5, 0}}, 1, " abcde"));
    TDbfFileRec t = Open(dir_ / "v.dbf");
    EXPECT_EQ(engine::ErrorCode, c.opens ? 0 : 210) << engine::ErrorMsg;
    // A successful open leaves the table in kDbfClean, a refused one closed.
    EXPECT_EQ(t.State, c.opens ? engine::kDbfClean : engine::kDbfClosed);
    EXPECT_EQ(t.HasMemo, c.has_memo);
    if (c.opens) {
      // Six bytes: the flag plus NAME's 5, taken from the 32-byte dBASE III header even in the
      // 0x02 case.
      EXPECT_EQ(t.RecLen, 6);
      EXPECT_EQ(t.Fields.at(0).Name, "NAME");
    }
    // CloseDbf is called whether or not the open succeeded.
    engine::CloseDbf(t);
  }
}

TEST_F(DbfFileTest, RecordsRoundTripAndAppendLeavesOneEndByte) {
  const std::string name = CreatePeople();
  TDbfFileRec t = Open(name);
  ASSERT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
  // A table without records opens at record 0 with both the start and end flags set.
  EXPECT_EQ(t.RecCount, 0);
  EXPECT_EQ(t.RecNo, 0);
  EXPECT_TRUE(t.AtEof && t.AtBof);
  ASSERT_EQ(t.FieldCount, 2);
  // AGE comes after the flag and NAME's 10 bytes.
  EXPECT_EQ(t.Fields[1].Offset, 11);

  // Each row is 14 bytes: the flag, NAME padded to 10 and AGE right-aligned in 3.
  const std::vector<std::string> rows = {" Alice      34", " Bob        27", " Carol      51",
                                         " Dave        9"};
  for (int i = 0; i < 3; ++i) {
    SetRec(t, rows[i]);
    engine::AppendDbfRecord(t);
    ASSERT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
  }
  SetRec(t, rows[3]);
  engine::PutDbfRecord(t, t.RecCount + 5);  // appends exactly one, at RecCount + 1
  EXPECT_EQ(t.RecCount, 4);
  EXPECT_EQ(t.RecNo, 4);
  // Writing past the end gives the appended state, unlike the kDbfChanged that overwriting an
  // existing record gives.
  EXPECT_EQ(t.State, engine::kDbfAppended);

  SetRec(t, "*Bobby      28");
  engine::PutDbfRecord(t, 2);
  // The buffer's flag is set back to blank, so PutDbfDeleteFlag writes it over the stored '*'.
  // Record 2 becomes " Bobby      28" while the rest of it stays as put.
  t.RecBuf[0] = ' ';
  engine::PutDbfDeleteFlag(t, 2);  // only the flag changes
  ASSERT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;

  engine::GetDbfRecord(t, 3);
  EXPECT_EQ(RecText(t), rows[2]);
  // 0 and RecCount + 1 lie outside 1..RecCount. Unlike PutDbfRecord, a read never appends: it
  // fails with 212 and keeps RecNo and the buffer from the last good read.
  for (int32_t n : {0, 5}) {
    engine::ErrorCode = 0;
    engine::GetDbfRecord(t, n);
    EXPECT_EQ(engine::ErrorCode, 212);
    EXPECT_EQ(engine::ErrorMsg,
              "Invalid record number = " + std::to_string(n) + " (" + name + ")  [GetDbfRecord]");
    EXPECT_EQ(t.RecNo, 3);
    EXPECT_EQ(RecText(t), rows[2]);
  }
  // The error from the last bad read is cleared, so the check after CloseDbf shows only close's
  // own result.
  engine::ErrorCode = 0;
  engine::CloseDbf(t);
  ASSERT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
  EXPECT_EQ(t.State, engine::kDbfClosed);

  std::string bytes = ReadFileBytes(name);
  // 97-byte header, four 14-byte records and one end byte. A single 0x1A shows that each append
  // overwrote the previous end byte instead of leaving it between records.
  ASSERT_EQ(bytes.size(), 97u + 4 * 14 + 1);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\x1A'), 1);
  EXPECT_EQ(bytes.back(), '\x1A');
  // Bytes 4-7 hold the record count, which the close brings up to 4.
  EXPECT_EQ(bytes.substr(4, 4), U32(4));

  TDbfFileRec again = Open(name);
  ASSERT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
  EXPECT_EQ(again.RecCount, 4);
  // A table with records opens positioned on record 1.
  EXPECT_EQ(again.RecNo, 1);
  const std::vector<std::string> stored = {rows[0], " Bobby      28", rows[2], rows[3]};
  for (int32_t n = 1; n <= 4; ++n) {
    engine::GetDbfRecord(again, n);
    EXPECT_EQ(RecText(again), stored[n - 1]);
  }
}

TEST_F(DbfFileTest, BadRecordNumbersForWritesChangeNothing) {
  const std::string name = CreatePeople();
  // One record is written and closed first, so the file has known content to compare with at the
  // end.
  TDbfFileRec t = Open(name);
  SetRec(t, " Alice      34");
  engine::AppendDbfRecord(t);
  engine::CloseDbf(t);
  const std::string before = ReadFileBytes(name);

  t = Open(name);
  ASSERT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
  SetRec(t, "*Zed         1");
  struct Case {
    const char* what;
    // PutDbfRecord and PutDbfDeleteFlag share this signature, so one table of cases covers both.
    void (*write)(TDbfFileRec&, int32_t);
    int32_t n;
    const char* routine;
  };
  const Case cases[] = {
      {"put_record_zero", engine::PutDbfRecord, 0, "PutDbfRecord"},
      {"put_record_negative", engine::PutDbfRecord, -3, "PutDbfRecord"},
      {"delete_flag_zero", engine::PutDbfDeleteFlag, 0, "PutDbfDeleteFlag"},
      {"delete_flag_past_end", engine::PutDbfDeleteFlag, 2, "PutDbfDeleteFlag"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::ErrorCode = 0;
    // PutDbfRecord refuses only numbers below 1, since higher ones append. PutDbfDeleteFlag also
    // refuses 2, one past RecCount.
    c.write(t, c.n);
    EXPECT_EQ(engine::ErrorCode, 212);
    EXPECT_EQ(engine::ErrorMsg, "Invalid record number = " + std::to_string(c.n) + " (" + name +
                                    ")  [" + c.routine + "]");
    // A refused write neither appends nor marks the table changed.
    EXPECT_EQ(t.RecCount, 1);
    EXPECT_EQ(t.State, engine::kDbfClean);
  }
  engine::ErrorCode = 0;
  engine::CloseDbf(t);
  // Closing a table that no write changed leaves every byte as it was.
  EXPECT_EQ(ReadFileBytes(name), before);
}

TEST_F(DbfFileTest, ClosingAfterChangesOnlyUpdatesHeaderWithoutEndByte) {
  const std::string name = CreatePeople();
  TDbfFileRec t = Open(name);
  SetRec(t, " Alice      34");
  engine::AppendDbfRecord(t);
  engine::CloseDbf(t);
  std::string bytes = ReadFileBytes(name);
  // Dropping the trailing 0x1A gives a table that ends right after its last record.
  bytes.pop_back();  // a table written without its end byte
  WriteFileBytes(name, bytes);

  // A later clock date shows the close rewriting the header date.
  platform::SetTestNow(platform::LocalTime{.year = 2027, .month = 5, .day = 9});
  t = Open(name);
  engine::GetDbfRecord(t, 1);
  t.RecBuf[1] = 'E';
  engine::PutDbfRecord(t, 1);
  // Overwriting an existing record gives kDbfChanged, not kDbfAppended.
  EXPECT_EQ(t.State, engine::kDbfChanged);
  engine::CloseDbf(t);
  ASSERT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;

  std::string after = ReadFileBytes(name);
  // The size is unchanged: after an overwrite the close rewrites the header but adds no end byte
  // to a file that had none.
  ASSERT_EQ(after.size(), bytes.size());
  // Bytes 1-3 take the new clock date and bytes 4-7 the count 1.
  EXPECT_EQ(after.substr(1, 7), std::string("\x7F\x05\x09", 3) + U32(1));
  // The record sits at 97 with its changed second byte, and nothing follows it.
  EXPECT_EQ(after.substr(97), " Elice      34");
}

TEST_F(DbfFileTest, FileModeZeroOpensReadOnlyAndWritesFailWithAccessDenied) {
  const std::string name = CreatePeople();
  TDbfFileRec t = Open(name);
  SetRec(t, " Alice      34");
  engine::AppendDbfRecord(t);
  engine::CloseDbf(t);
  const std::string before = ReadFileBytes(name);

  // With FileMode 0, later opens are read-only: reads work, and every write fails with code 5.
  engine::FileMode = 0;
  t = Open(name);
  ASSERT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
  EXPECT_EQ(t.OpenMode, 0);
  engine::GetDbfRecord(t, 1);
  EXPECT_EQ(RecText(t), " Alice      34");

  // PutDbfRecord and AppendDbfRecord report the same routine tag; PutDbfDeleteFlag has its own.
  const std::string put_msg = "File:  " + name + " [Replace/Append/PutDbfRecord]";
  engine::PutDbfRecord(t, 1);
  EXPECT_EQ(engine::ErrorCode, 5);
  EXPECT_EQ(engine::ErrorMsg, put_msg);
  engine::ErrorCode = 0;
  engine::AppendDbfRecord(t);
  EXPECT_EQ(engine::ErrorCode, 5);
  EXPECT_EQ(engine::ErrorMsg, put_msg);
  EXPECT_EQ(t.RecCount, 1);  // the failed append is undone
  EXPECT_EQ(t.RecNo, 1);
  engine::ErrorCode = 0;
  engine::PutDbfDeleteFlag(t, 1);
  EXPECT_EQ(engine::ErrorCode, 5);
  EXPECT_EQ(engine::ErrorMsg, "File:  " + name + " [DeleteRec/RecallRec]");
  // None of the failed writes marks the table changed, so the close writes nothing.
  EXPECT_EQ(t.State, engine::kDbfClean);

  engine::CloseDbf(t);
  EXPECT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
  EXPECT_EQ(ReadFileBytes(name), before);
}

TEST_F(DbfFileTest, CountBeyondFileOpensAndMissingRecordIsEndOfFile) {
  std::vector<FieldSpec> fields{{"NAME", 'C', 5, 0}};
  // The header claims 5 records, but the file holds two 6-byte records and the end byte.
  WriteFileBytes(dir_ / "long.dbf", Dbf3(0x03, fields, 5, " abcde fghij\x1A"));
  TDbfFileRec t = Open(dir_ / "long.dbf");
  ASSERT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
  EXPECT_EQ(t.RecCount, 5);
  // Without AutoFixCount, the open keeps the header's count although the file is shorter.
  EXPECT_EQ(t.RecNo, 1);
  EXPECT_EQ(t.LastUpdate, "03/07/26");
  engine::GetDbfRecord(t, 2);
  EXPECT_EQ(RecText(t), " fghij");
  for (int32_t n : {3, 4}) {
    engine::ErrorCode = 0;
    engine::GetDbfRecord(t, n);
    // Records 3 and 4 are within the count but past the file's data. They fail with 213, and RecNo
    // stays at the last record read.
    EXPECT_EQ(engine::ErrorCode, 213);
    EXPECT_EQ(engine::ErrorMsg, "File:  " + (dir_ / "long.dbf") + "  [GetDbfRecord]");
    EXPECT_EQ(t.RecNo, 2);
  }
  engine::CloseDbf(t);

  // With AutoFixCount the count comes from the file's size: the 13 bytes after the header hold 2
  // whole 6-byte records.
  engine::AutoFixCount = true;
  t = Open(dir_ / "long.dbf");
  EXPECT_EQ(t.RecCount, 2);
}

TEST_F(DbfFileTest, DbaseTwoFormReadsAndUpdatesItsOwnHeader) {
  const std::string name = dir_ / "old.dbf";
  const std::string original = Dbf2();
  WriteFileBytes(name, original);
  TDbfFileRec t = Open(name);
  ASSERT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
  // This form has no header-length field; HeaderLen is its fixed 521.
  EXPECT_EQ(t.HeaderLen, 521);
  EXPECT_EQ(t.RecLen, 9);
  EXPECT_EQ(t.RecCount, 2);
  EXPECT_EQ(t.LastUpdate, "12/31/99");
  EXPECT_FALSE(t.HasMemo);
  ASSERT_EQ(t.FieldCount, 2);
  EXPECT_EQ(t.Fields[1].Name, "QTY");
  // QTY's offset is reckoned from the field lengths: the flag plus NAME's 5.
  EXPECT_EQ(t.Fields[1].Offset, 6);
  EXPECT_EQ(t.Fields[1].Len, 3);
  EXPECT_EQ(t.Fields[1].Dec, 1);
  engine::GetDbfRecord(t, 2);
  EXPECT_EQ(RecText(t), " fghij 34");

  SetRec(t, " klmno 56");
  engine::AppendDbfRecord(t);
  engine::CloseDbf(t);
  ASSERT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;

  std::string after = ReadFileBytes(name);
  std::string expected = original;
  // The close writes the count 3 into bytes 1-2 and the clock date into bytes 3-5 in this form's
  // month, day, year order. The record length and the descriptors stay.
  expected.replace(1, 5, U16(3) + "\x03\x07\x7E");
  // The appended record is followed by an end byte the file did not have before.
  expected += " klmno 56\x1A";
  EXPECT_EQ(after, expected);
}

// The header is written back in the form the file was read in: the dBASE II form for every
// version byte read as dBASE II (low bits 2), the dBASE III form for one that a signature
// setting made a dBASE III table.
TEST_F(DbfFileTest, HeaderIsWrittenInTheFormItWasReadIn) {
  std::string dbase2_0a = Dbf2();
  // 0x0A has the same low bits, 2, as 0x02, so it is read in the dBASE II form.
  dbase2_0a[0] = '\x0A';
  // Version 0x02 over a dBASE III header; the signature setting in this case makes the reader take
  // this layout.
  const std::string dbase3_02 =
      Dbf3(0x02, {{"NAME", 'C', 5, 0}, {"QTY", 'N', 3, 1}}, 2, " abcde 12 fghij 34");
  struct Case {
    const char* what;
    std::string bytes;
    uint8_t sig1;
    bool dbase2;
    std::string header_after;  // bytes 1-7 after one append and the close
  };
  const Case cases[] = {
      {"version_0A_stays_dbase2", dbase2_0a, 0, true,
       U16(3) + "\x03\x07\x7E" + dbase2_0a.substr(6, 2)},
      {"version_02_with_signature_is_dbase3", dbase3_02, 0x02, false,
       std::string("\x7E\x03\x07", 3) + U32(3)},
  };
  const std::string name = dir_ / "form.dbf";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first case leaves DbfSignature1 at 0, so its 0x0A byte is read as dBASE II.
    engine::DbfSignature1 = c.sig1;
    WriteFileBytes(name, c.bytes);
    TDbfFileRec t = Open(name);
    ASSERT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
    EXPECT_EQ(t.DbaseII, c.dbase2);
    EXPECT_EQ(t.RecCount, 2);
    engine::GetDbfRecord(t, 2);
    EXPECT_EQ(RecText(t), " fghij 34");
    SetRec(t, " klmno 56");
    engine::AppendDbfRecord(t);
    engine::CloseDbf(t);
    ASSERT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
    std::string expected = c.bytes;
    // Only header bytes 1-7 change, each form keeping its own layout: count, date and record
    // length for dBASE II; date and four-byte count for dBASE III.
    expected.replace(1, 7, c.header_after);
    EXPECT_EQ(ReadFileBytes(name), expected + " klmno 56\x1A");
  }
}

// XOR with 0x20 swaps the case of ASCII letters and is its own inverse, so applying it twice
// restores the bytes.
void FlipCase(uint8_t* data, uint16_t len) {
  for (uint16_t i = 0; i < len; ++i) data[i] ^= 0x20;
}

TEST_F(DbfFileTest, RecordHooksSeeStoredFormOnly) {
  const std::string name = CreatePeople();
  TDbfFileRec t = Open(name);
  // BeforeWriteProc turns the buffer into its stored form before the write, and AfterAccessProc
  // turns it back after a write and after a read, so callers only see the plain form.
  t.BeforeWriteProc = FlipCase;
  t.AfterAccessProc = FlipCase;
  SetRec(t, " ALICE      34");
  engine::AppendDbfRecord(t);
  EXPECT_EQ(RecText(t), " ALICE      34");  // back in its plain form after the write
  engine::GetDbfRecord(t, 1);
  EXPECT_EQ(RecText(t), " ALICE      34");
  engine::CloseDbf(t);
  // Record 1 starts right after the 97-byte header. Its flag byte is still a blank while the
  // name's letters are flipped, so the flag byte does not go through the hooks.
  std::string stored = ReadFileBytes(name).substr(97, 14);
  EXPECT_EQ(stored.substr(0, 6), " alice");
}

TEST_F(DbfFileTest, FlushOnWriteKeepsHeaderAndEndByteCurrent) {
  const std::string name = CreatePeople();
  // FlushOnWrite is set before the open. With it, each write brings the header count and the end
  // byte up to date at once.
  engine::FlushOnWrite = true;
  TDbfFileRec t = Open(name);
  SetRec(t, " Alice      34");
  engine::AppendDbfRecord(t);
  ASSERT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
  // After the flush the table counts as clean, as nothing is left for the close to write.
  EXPECT_EQ(t.State, engine::kDbfClean);
  std::string bytes = ReadFileBytes(name);  // while still open
  EXPECT_EQ(bytes.substr(4, 4), U32(1));
  // The 97-byte header, one 14-byte record and the end byte are already on disk.
  ASSERT_EQ(bytes.size(), 97u + 14 + 1);
  EXPECT_EQ(bytes.back(), '\x1A');
  engine::CloseDbf(t);
  // Closing a flushed table adds nothing more.
  EXPECT_EQ(ReadFileBytes(name), bytes);
}

}  // namespace
