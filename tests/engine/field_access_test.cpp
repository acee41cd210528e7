// Field access: the native record buffer's layout and conversions (6-byte reals, whole numbers,
// dates, logicals), changed-only writes, field descriptions, Peek and Poke with their cache.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/bytes.h"
#include "engine/dates.h"
#include "engine/dbf_file.h"
#include "engine/error.h"
#include "engine/numerics.h"
#include "engine/utils.h"
#include "engine/work_area.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::CurrentWorkArea;
using engine::ErrorCode;
using engine::ErrorMsg;
using engine::FieldAddress;
using engine::TFieldDef;
using testing_support::ReadFileBytes;

// Creates a table with the engine's own writer and appends `records` (file form, deletion
// flag first) to it.
void MakeTable(const std::string& path, std::vector<TFieldDef> fields,
               const std::vector<std::string>& records) {
  // Builds the table in three steps. The engine's own writer creates the empty file. The bytes are
  // then cut back to the header length stored at byte 8, so anything after the header goes and the
  // records follow it directly. Finally the given records, a 0x1A end mark and the record count at
  // byte 4 are added. Each record string must already be in file form: the deletion flag, then
  // every field at its full width.
  engine::TDbfFileRec t;
  engine::CreateDBF(t, path, static_cast<uint8_t>(fields.size()), fields);
  ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
  std::string bytes = ReadFileBytes(path);
  bytes.resize(engine::GetU16LE(bytes.data() + 8));
  for (const std::string& r : records) bytes += r;
  bytes += '\x1A';
  // The count must equal the records appended, or the engine would see a different number of rows
  // than the bytes hold.
  engine::PutU32LE(bytes.data() + 4, static_cast<uint32_t>(records.size()));
  testing_support::WriteFileBytes(path, bytes);
}

// A native text slot (character or date) holds a length byte followed by the characters. Only
// `slot[0]` characters are taken, so bytes past the length are ignored.
std::string SlotText(uint8_t field) {
  const uint8_t* slot = FieldAddress(field);
  return std::string(reinterpret_cast<const char*>(slot + 1), slot[0]);
}

// Writes the length byte and then the text. The text has to fit the slot: nothing here checks it
// against the field's width.
void SetSlotText(uint8_t field, const std::string& text) {
  uint8_t* slot = FieldAddress(field);
  slot[0] = static_cast<uint8_t>(text.size());
  std::memcpy(slot + 1, text.data(), text.size());
}

// Fields with decimals have a 6-byte real slot, which is decoded to a double here.
double SlotReal(uint8_t field) {
  engine::Real48 r;
  std::memcpy(r.data(), FieldAddress(field), r.size());
  return engine::Real48Decode(r);
}

void SetSlotReal(uint8_t field, double value) {
  const engine::Real48 r = engine::Real48Encode(value);
  std::memcpy(FieldAddress(field), r.data(), r.size());
}

// The file-form text of field `field` in RecBuf.
std::string Stored(uint8_t field) {
  // Reads the file form from RecBuf, using the field's Offset and Len. Field numbers start at 1
  // and index `Fields` from 0.
  const engine::TDbfFileRec& t = CurrentWorkArea()->Dbf;
  const TFieldDef& f = t.Fields[field - 1];
  return std::string(reinterpret_cast<const char*>(t.RecBuf.data() + f.Offset), f.Len);
}

// Puts `text` into field `field` of RecBuf and converts the record to the native buffer.
void LoadStored(uint8_t field, const std::string& text) {
  // Only the one field's bytes are replaced. DbfToNative then converts the whole record, so every
  // other slot is rebuilt from RecBuf as well.
  engine::TDbfFileRec& t = CurrentWorkArea()->Dbf;
  std::memcpy(t.RecBuf.data() + t.Fields[field - 1].Offset, text.data(), text.size());
  engine::DbfToNative();
}

// Fields C(5), D, N(8,2), N(4,0), L, M with one record.
class FieldAccessTest : public testing_support::EngineTest {
 protected:
  // Date mode 0, no century and epoch 1900 make the stored date 19990315 read as "03/15/99", which
  // the tests below expect. Record 1 is live (' '), record 2 is deleted ('*').
  void SetUp() override {
    EngineTest::SetUp();
    engine::DateMode = 0;
    engine::Century = false;
    engine::EpochYear = 1900;
    MakeTable(dir_ / "mix.dbf",
              {{"NAME", 'C', 5, 0},
               {"BORN", 'D', 8, 0},
               {"PRICE", 'N', 8, 2},
               {"QTY", 'N', 4, 0},
               {"OK", 'L', 1, 0},
               {"NOTES", 'M', 10, 0}},
              {std::string(" ") + "ab   " + "19990315" + "  123.45" + "  42" + "Y" + "        17",
               std::string("*") + "zz   " + "        " + "   -1.50" + "  -7" + "F" + "         0"});
    engine::USE(dir_.path() + "mix exclusive", nullptr, 0);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
  }
};

TEST_F(FieldAccessTest, NativeBufferLayoutAndFirstRecord) {
  // 33 bytes: the deletion flag (1), NAME's length byte plus 5 characters (6), BORN's length byte
  // plus room for 10 characters (11), PRICE's 6-byte real, QTY's 32-bit integer (4), OK's single
  // byte and NOTES' 32-bit number (4). The offsets below follow from these sizes: 1, 7, 18, 24,
  // 28, 29.
  EXPECT_EQ(engine::NativeRecSize(CurrentWorkArea()->Dbf), 33);
  EXPECT_EQ(CurrentWorkArea()->UserBufSize, 33);
  const uint8_t* base = FieldAddress(0);
  const int offsets[] = {1, 7, 18, 24, 28, 29};
  for (uint8_t i = 1; i <= 6; ++i) EXPECT_EQ(FieldAddress(i) - base, offsets[i - 1]) << int{i};

  EXPECT_FALSE(engine::Deleted());
  EXPECT_EQ(SlotText(1), "ab   ");
  EXPECT_EQ(SlotText(2), "03/15/99");
  // 123.45 has no exact 6-byte real, so the slot is compared with the rounded value and not with
  // the literal.
  EXPECT_EQ(SlotReal(3), engine::RoundToReal48(123.45));
  EXPECT_EQ(engine::GetI32LE(FieldAddress(4)), 42);
  // The stored 'Y' becomes 1, and the memo's "        17" is read below as the number 17.
  EXPECT_EQ(*FieldAddress(5), 1);
  EXPECT_EQ(engine::GetI32LE(FieldAddress(6)), 17);

  engine::GO(2);
  EXPECT_TRUE(engine::Deleted());
  // A blank stored date shows as the mode's blank mask, "  /  /  " in mode 0 without century.
  EXPECT_EQ(SlotText(2), "  /  /  ");
  EXPECT_EQ(SlotReal(3), -1.5);
  EXPECT_EQ(engine::GetI32LE(FieldAddress(4)), -7);
  EXPECT_EQ(*FieldAddress(5), 0);
  EXPECT_EQ(engine::GetI32LE(FieldAddress(6)), 0);

  // Written back unchanged, the record keeps its bytes (a blank date stays blank).
  const std::vector<uint8_t> before = CurrentWorkArea()->Dbf.RecBuf;
  // Converting an unchanged native buffer back must give the same file bytes, record 2's deletion
  // flag included.
  engine::NativeToDbf();
  EXPECT_EQ(CurrentWorkArea()->Dbf.RecBuf, before);
}

TEST_F(FieldAccessTest, OneIsTheSixByteReal81) {
  // The slot for 1.00 must be exactly these six bytes, which pins down the real's byte layout.
  LoadStored(3, "    1.00");
  const std::vector<uint8_t> one(FieldAddress(3), FieldAddress(3) + 6);
  EXPECT_EQ(one, (std::vector<uint8_t>{0x81, 0, 0, 0, 0, 0}));
}

TEST_F(FieldAccessTest, NumbersAreWrittenRoundedHalfAwayFromZero) {
  struct Case {
    uint8_t len, dec;
    double value;
    std::string expected;
    const char* what;
  };
  // Each case is width, decimals, value, expected text and label. For example, 0.125 in N(6,2)
  // gives "  0.13": the exact half rounds away from zero and the result is padded on the left to
  // 6.
  const Case cases[] = {
      {6, 2, 0.125, "  0.13", "exact half rounds up"},
      {6, 2, -0.125, " -0.13", "negative half rounds away from zero"},
      {6, 2, -0.001, "  0.00", "no negative zero"},
      {8, 2, 12345.678, "12345.68", "fills the width"},
      {8, 2, 1234567.5, "********", "too wide: stars"},
      {5, 2, 9.999, "10.00", "carry into a new digit"},
      {4, 1, 0.5, " 0.5", "leading zero"},
      {16, 12, 1000.0 / 3, "333.333333333489", "the 6-byte real's own digits"},
      {20, 2, 1e15, " 1000000000000000.00", "large value"},
  };
  for (const Case& c : cases) {
    TFieldDef f{"X", 'N', c.len, c.dec};
    MakeTable(dir_ / "n.dbf", {f}, {});
    // Area 2 holds the scratch table, leaving mix.dbf open in area 1 for the integer checks after
    // the loop.
    engine::Select(2);
    engine::USE(dir_.path() + "n", nullptr, 0);
    ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
    SetSlotReal(1, c.value);
    engine::NativeToDbf();
    EXPECT_EQ(Stored(1), c.expected) << c.what;
    // The area is closed before the next case recreates n.dbf with another width.
    engine::CloseArea();
  }

  // Integer slots: right-aligned, stars when too wide.
  engine::Select(1);
  // QTY is N(4,0), so 12345 needs five characters and is written as four stars.
  const std::pair<int32_t, std::string> ints[] = {{42, "  42"}, {-123, "-123"}, {12345, "****"}};
  for (const auto& [value, text] : ints) {
    engine::PutI32LE(FieldAddress(4), value);
    engine::NativeToDbf();
    EXPECT_EQ(Stored(4), text) << value;
  }
}

TEST_F(FieldAccessTest, NumberAndLogicalTextsRead) {
  struct Case {
    uint8_t field;
    std::string text;
    double expected;
    const char* what;
  };
  const Case cases[] = {
      {4, "12.7", 12, "whole part of a decimal text"},
      {4, "    ", 0, "empty"},
      {4, "x1  ", 0, "no number"},
      {4, " 3x4", 3, "leading valid part"},
      {4, "+ 5 ", 0, "a sign needs a digit"},
      {3, "   -.25 ", -0.25, "point without a leading digit"},
      {3, " 1.5e2  ", 150, "exponent"},
      {3, "     inf", 0, "no words"},
      {5, "t", 1, "t"},
      {5, "Y", 1, "Y"},
      {5, "y", 1, "y"},
      {5, "F", 0, "F"},
      {5, "?", 0, "?"},
      {5, " ", 0, "blank logical"},
      {6, "   -2     ", -2, "memo number trimmed"},
      {6, "          ", 0, "no memo"},
  };
  // The slot type decides how each case is read back: field 3 is a real, 4 and 6 are 32-bit
  // integers, and 5 is a logical byte.
  for (const Case& c : cases) {
    LoadStored(c.field, c.text);
    double got = 0;
    if (c.field == 3) got = SlotReal(3);
    if (c.field == 4 || c.field == 6) got = engine::GetI32LE(FieldAddress(c.field));
    if (c.field == 5) got = *FieldAddress(5);
    EXPECT_EQ(got, c.expected) << c.what;
  }
  // A 'Y' read as true is written back as 'T'.
  LoadStored(5, "Y");
  engine::NativeToDbf();
  EXPECT_EQ(Stored(5), "T");
}

// Seeded texts of a wide number field (blanks, a sign, up to 30 digits with or without a
// point, sometimes an exponent) read as the correctly rounded value of their number, the one
// from_chars gives, whether the digits fit an exact double or not.
TEST_F(FieldAccessTest, NumberTextsReadAsTheirCorrectlyRoundedValue) {
  // One N(40,10) field and one blank record of 41 bytes: the flag plus 40 characters.
  MakeTable(dir_ / "wide.dbf", {{"V", 'N', 40, 10}}, {std::string(41, ' ')});
  engine::Select(2);
  engine::USE(dir_.path() + "wide", nullptr, 0);
  ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
  // A fixed seed makes the same 5000 texts come up on every run, so a failure can be repeated.
  std::mt19937 rng(35);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int i = 0; i < 5000; ++i) {
    std::string number;
    const int digits = 1 + pick(30);
    // A point position of -1 or of `digits` never equals a loop index, so both give no point. A
    // position of 0 gives a leading point, as in ".25".
    const int point = pick(digits + 2) - 1;  // -1: no point
    for (int d = 0; d < digits; ++d) {
      if (d == point) number += '.';
      number += static_cast<char>('0' + pick(10));
    }
    if (pick(8) == 0) number += "e" + std::to_string(pick(5));
    double expected = 0;
    // from_chars parses the unsigned number only. The sign goes into the text and into the
    // expected value separately.
    std::from_chars(number.data(), number.data() + number.size(), expected);
    const bool negative = pick(2) == 0;
    std::string text =
        std::string(static_cast<size_t>(pick(3)), ' ') + (negative ? "-" : "") + number;
    text.resize(40, ' ');
    LoadStored(1, text);
    // The slot holds a 6-byte real, so the correctly rounded double is passed through
    // RoundToReal48 before comparing.
    EXPECT_EQ(SlotReal(1), engine::RoundToReal48(negative ? -expected : expected)) << text;
  }
}

// Whole numbers up to 9 digits wide have 32-bit slots; from 10 digits on 64-bit ones, which
// hold every digit the field can (beyond the 64-bit range the value is held at its end). The
// conversion back writes the same digits.
TEST_F(FieldAccessTest, WholeNumbersOfEveryWidthReadTheirValue) {
  struct Case {
    uint8_t width;
    std::string stored;
    int64_t value;
    uint16_t slot;
  };
  const Case cases[] = {
      {9, "999999999", 999999999, 4},
      {9, "-99999999", -99999999, 4},
      {10, "9999999999", 9999999999, 8},
      {12, "  3000000000", 3000000000, 8},
      {12, " -3000000000", -3000000000, 8},
      {12, "  4294967296", 4294967296, 8},
      {19, "9223372036854775807", INT64_MAX, 8},
      {20, "-9223372036854775808", INT64_MIN, 8},
      {20, "  123456789012345678", 123456789012345678, 8},
      {20, "99999999999999999999", INT64_MAX, 8},
      {20, "        1.5E10      ", 15000000000, 8},
      {20, "       -12.75       ", -12, 8},
  };
  // Each case gets its own file name, and every area is closed first.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    engine::CloseAll();
    const std::string name = "wide" + std::to_string(++n);
    // The 2-character TAIL field after BIG lets the slot width be measured as the distance between
    // the two field addresses.
    MakeTable(dir_ / (name + ".dbf"), {{"BIG", 'N', c.width, 0}, {"TAIL", 'C', 2, 0}},
              {" " + c.stored + "xy"});
    engine::Select(2);
    engine::USE(dir_.path() + name, nullptr, 0);
    ASSERT_EQ(engine::ErrorCode, 0) << engine::ErrorMsg;
    // Flag, BIG's slot and TAIL's length byte plus 2 characters. For example, width 9 gives 1 + 4
    // + 3 = 8, and width 12 gives 1 + 8 + 3 = 12.
    EXPECT_EQ(engine::NativeRecSize(CurrentWorkArea()->Dbf), 1 + c.slot + 3);
    const int64_t value =
        c.slot == 8 ? engine::GetI64LE(FieldAddress(1)) : engine::GetI32LE(FieldAddress(1));
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(FieldAddress(2) - FieldAddress(1), c.slot);
    // The write-back is checked only where the stored text is already in the form the writer
    // gives. The cases skipped are those held at INT64_MAX and texts with a point or an exponent.
    if (c.value != INT64_MAX && c.stored.find_first_of(".E") == std::string::npos) {
      engine::NativeToDbf();
      EXPECT_EQ(Stored(1), c.stored);
    }
  }
}

TEST_F(FieldAccessTest, DatesThroughTheBuffer) {
  struct Case {
    uint8_t mode;
    bool century;
    std::string native;
  };
  const Case cases[] = {
      {0, false, "03/15/99"},  {0, true, "03/15/1999"}, {1, false, "99.03.15"},
      {1, true, "1999.03.15"}, {2, true, "15/03/1999"}, {3, false, "15-03-99"},
      {4, true, "15.03.1999"}, {8, false, "15.03.99"},
  };
  for (const Case& c : cases) {
    engine::DateMode = c.mode;
    engine::Century = c.century;
    LoadStored(2, "19990315");
    EXPECT_EQ(SlotText(2), c.native) << int{c.mode} << c.century;
    // The stored date is blanked first, so the bytes checked next come only from converting the
    // native text.
    LoadStored(2, "        ");
    SetSlotText(2, c.native);
    engine::NativeToDbf();
    EXPECT_EQ(Stored(2), "19990315") << c.native;
  }

  // Every blank mask, and also the empty text, is written as eight blanks, whatever the current
  // mode.
  const std::pair<std::string, std::string> blanks[] = {{"  -  -    ", "        "},
                                                        {"  /  /  ", "        "},
                                                        {"", "        "},
                                                        {"    .  .  ", "        "}};
  engine::DateMode = 1;
  engine::Century = true;
  for (const auto& [native, stored] : blanks) {
    SetSlotText(2, native);
    engine::NativeToDbf();
    EXPECT_EQ(Stored(2), stored) << native;
  }
  engine::DateMode = 1;
  engine::Century = false;
  LoadStored(2, "        ");
  EXPECT_EQ(SlotText(2), "  .  .  ");

  // Two-digit years take their century from the window.
  engine::DateMode = 0;
  // With the window starting at 1950, a two-digit year of 49 goes to 2049 and one of 50 to 1950.
  engine::EpochYear = 1950;
  const std::pair<std::string, std::string> window[] = {{"03/15/49", "20490315"},
                                                        {"03/15/50", "19500315"}};
  for (const auto& [native, stored] : window) {
    SetSlotText(2, native);
    engine::NativeToDbf();
    EXPECT_EQ(Stored(2), stored) << native;
  }
}

TEST_F(FieldAccessTest, ChangedOnlyWriteKeepsUntouchedFields) {
  // With Century off and the window on 2000, 19990315 would come back as 2099. Untouched, the
  // date keeps its stored bytes.
  MakeTable(dir_ / "keep.dbf", {{"NAME", 'C', 3, 0}, {"BORN", 'D', 8, 0}, {"BIG", 'N', 12, 0}},
            {" abc19990315 99999999999"});
  engine::Select(2);
  engine::USE(dir_.path() + "keep", nullptr, 0);
  // The epoch is set after USE, so the date already in the native buffer is still "03/15/99". Any
  // full conversion now would turn it into 2099.
  engine::EpochYear = 2000;
  SetSlotText(1, "xyz");
  // Only the changed NAME is converted. The date and the 12-digit BIG keep their stored bytes.
  engine::NativeToDbfChanged();
  EXPECT_EQ(Stored(1), "xyz");
  EXPECT_EQ(Stored(2), "19990315");
  EXPECT_EQ(Stored(3), " 99999999999");

  // A changed field is converted.
  SetSlotText(2, "01/02/03");
  engine::NativeToDbfChanged();
  EXPECT_EQ(Stored(2), "20030102");

  // The plain conversion rewrites every field.
  engine::GO(1);
  engine::NativeToDbf();
  EXPECT_EQ(Stored(2), "20990315");
  EXPECT_EQ(Stored(3), " 99999999999");
}

TEST_F(FieldAccessTest, ClearRecordFillsBlanks) {
  engine::DateMode = 4;
  engine::Century = true;
  // ClearRecord fills each slot with the blank for its type. The date gets the mask of the current
  // mode: "  .  .    " for mode 4 with century, "  -  -  " for mode 3 without.
  engine::ClearRecord();
  EXPECT_FALSE(engine::Deleted());
  EXPECT_EQ(SlotText(1), "     ");
  EXPECT_EQ(SlotText(2), "  .  .    ");
  EXPECT_EQ(SlotReal(3), 0);
  EXPECT_EQ(engine::GetI32LE(FieldAddress(4)), 0);
  EXPECT_EQ(*FieldAddress(5), 0);
  EXPECT_EQ(engine::GetI32LE(FieldAddress(6)), 0);
  engine::DateMode = 3;
  engine::Century = false;
  engine::ClearRecord();
  EXPECT_EQ(SlotText(2), "  -  -  ");
}

TEST_F(FieldAccessTest, FieldDescriptions) {
  EXPECT_EQ(engine::FieldCount(), 6);
  EXPECT_EQ(engine::FieldType(3), 'N');
  EXPECT_EQ(engine::FieldLen(3), 8);
  EXPECT_EQ(engine::FieldDec(3), 2);
  EXPECT_EQ(engine::Field(6), "NOTES");
  EXPECT_EQ(engine::FieldLen(2), 8);
  engine::Century = true;
  // A date field reports its native width, 10 characters once Century is on.
  EXPECT_EQ(engine::FieldLen(2), 10);

  struct NameCase {
    std::string name;
    uint8_t expected;
  };
  // Trailing blanks and letter case don't matter, but a leading blank or extra characters after a
  // 5-letter name give 0. The 14-character name below still matches the 10-character field, so
  // characters past the tenth are not compared there.
  for (const NameCase& c : {NameCase{"price  ", 3}, NameCase{" price", 0}, NameCase{"Notes", 6},
                            NameCase{"NOTESXXXXXXX", 0}, NameCase{"", 0}}) {
    EXPECT_EQ(engine::FieldNo(c.name), c.expected) << c.name;
  }
  MakeTable(dir_ / "long.dbf", {{"ABCDEFGHIJ", 'C', 1, 0}}, {});
  engine::Select(2);
  engine::USE(dir_.path() + "long", nullptr, 0);
  EXPECT_EQ(engine::FieldNo("abcdefghijKLMN"), 1);
  engine::Select(1);

  struct BadCase {
    void (*call)();
    const char* msg;
  };
  const BadCase bad[] = {
      {[] { engine::FieldType(0); }, "Invalid field number. [FieldType(0)]"},
      {[] { engine::FieldLen(7); }, "Invalid field number. [FieldLen(7)]"},
      {[] { engine::FieldDec(9); }, "Invalid field number. [FieldDec(9)]"},
      {[] { engine::Field(0); }, "Invalid field number. [Field(0)]"},
      {[] { engine::FieldAddress(7); }, "Invalid field number. [FieldAddress(7)]"},
  };
  for (const BadCase& c : bad) {
    // ErrorCode is cleared before each call, so the 220 checked comes from that call alone.
    ErrorCode = 0;
    c.call();
    EXPECT_EQ(ErrorCode, 220) << c.msg;
    EXPECT_EQ(ErrorMsg, c.msg);
  }
  // Besides setting the error, invalid numbers give ' ' and nullptr.
  EXPECT_EQ(engine::FieldType(7), ' ');
  EXPECT_EQ(engine::FieldAddress(7), nullptr);

  // Area 9 holds no table: field calls give empty results, and Peek sets 215.
  engine::Select(9);
  EXPECT_EQ(engine::FieldType(1), ' ');
  EXPECT_EQ(ErrorMsg, "No database in use [FieldType()]  WorkArea = 9");
  EXPECT_EQ(engine::FieldNo("NAME"), 0);
  EXPECT_EQ(engine::Peek(1, 1), "");
  EXPECT_EQ(ErrorCode, 215);
}

TEST_F(FieldAccessTest, PeekReadsTheFileAndPokeWritesIt) {
  struct Case {
    uint8_t n;
    int32_t rec;
    std::string expected;
  };
  // Peek returns file-form text: field 0 is the deletion flag and the date comes back as 19990315.
  // A field past the count, or record 0 or 3, gives "" without setting an error.
  for (const Case& c : {Case{0, 2, "*"}, Case{0, 1, " "}, Case{1, 1, "ab   "},
                        Case{2, 1, "19990315"}, Case{7, 1, ""}, Case{1, 0, ""}, Case{1, 3, ""}}) {
    ErrorCode = 0;
    EXPECT_EQ(engine::Peek(c.n, c.rec), c.expected) << int{c.n} << "," << c.rec;
    EXPECT_EQ(ErrorCode, 0);
  }

  engine::Poke("QQ", 1, 2);  // exclusive: no lock needed; the rest of the field stays
  ASSERT_EQ(ErrorCode, 0) << ErrorMsg;
  engine::Poke("Q", 1, 3);  // out of range: nothing
  EXPECT_EQ(ErrorCode, 0);
  EXPECT_EQ(engine::Peek(1, 2), "QQ   ");
  const std::string path = dir_ / "mix.dbf";
  // The file now holds the deleted record 2 as "*QQ   ": the flag is kept and the rest of the
  // field is padded.
  EXPECT_NE(ReadFileBytes(path).find("*QQ   "), std::string::npos);
}

TEST_F(FieldAccessTest, PeekCacheServesWholeRecordsAndPokeKeepsItCurrent) {
  const std::string path = dir_ / "mix.dbf";
  // Each record is 37 bytes (1 + 5 + 8 + 8 + 4 + 1 + 10), so 100 bytes fit two whole records.
  engine::PeekCacheSize = 100;  // two 37-byte records
  EXPECT_EQ(engine::Peek(1, 1), "ab   ");
  // Changed behind the engine's back: the cached block still answers.
  std::string bytes = ReadFileBytes(path);
  const size_t at = bytes.find("ab   ");
  bytes.replace(at, 5, "cd   ");
  testing_support::WriteFileBytes(path, bytes);
  EXPECT_EQ(engine::Peek(1, 1), "ab   ");
  EXPECT_EQ(engine::Peek(0, 2), "*");
  engine::PeekCacheSize = 0;
  // With the size at 0 the file is read directly and shows the outside change.
  EXPECT_EQ(engine::Peek(1, 1), "cd   ");
  engine::PeekCacheSize = 100;
  engine::Poke("QQ", 1, 2);
  EXPECT_EQ(engine::Peek(1, 2), "QQ   ");
  // Record 1 still reads "ab   ", so the earlier cached block was kept when the size went back to
  // 100. Record 2 shows that Poke wrote its change into that block.
  EXPECT_EQ(engine::Peek(1, 1), "ab   ");

  engine::ReleasePeekCache({});
  // With free heap below the 100-byte block, the cache can't be allocated, and Peek fails with
  // 217. Passing -1 ends this limit.
  engine::SetFreeHeapForTest(40);
  EXPECT_EQ(engine::Peek(1, 1), "");
  EXPECT_EQ(ErrorCode, 217);
  EXPECT_EQ(ErrorMsg, "Insufficient memory for cache [Peek]");
  engine::SetFreeHeapForTest(-1);
}

TEST_F(FieldAccessTest, PokeInASharedAreaNeedsTheRecordLock) {
  MakeTable(dir_ / "shared.dbf", {{"NAME", 'C', 3, 0}}, {" abc", " def"});
  engine::Select(2);
  engine::USE(dir_.path() + "shared", nullptr, 0);
  ASSERT_EQ(ErrorCode, 0);
  engine::Poke("X", 1, 1);
  EXPECT_EQ(ErrorCode, 1200);
  EXPECT_EQ(ErrorMsg, "Record not locked [Poke(X,1,1)]");
  // In a shared area, Poke needs the lock of the record it writes. The append lock alone still
  // gives 1200.
  ASSERT_TRUE(engine::ALock());
  engine::Poke("X", 1, 1);
  EXPECT_EQ(ErrorCode, 1200) << "the append lock is not enough";
  engine::Unlock();
  ASSERT_TRUE(engine::RLock());  // record 1, where USE stands
  engine::Poke("X", 1, 1);
  EXPECT_EQ(ErrorCode, 0) << ErrorMsg;
  EXPECT_EQ(engine::Peek(1, 1), "Xbc");
}

}  // namespace
