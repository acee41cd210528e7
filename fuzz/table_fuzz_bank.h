// The sound question bank the table fuzz target starts from: a small question table with its
// memo file, in either memo generation, written by the engine itself. The seed maker writes
// the files into the seed corpus and the target builds the same bank again at its start, so
// the memo references of a seed table point at the memos of the target's memo file.
//
// The bank holds the question window's fields of every type (memos, logicals, character,
// numbers with and without decimals, a date) in three records: memos of several lines, a line
// longer than the memo device delivers at once, an empty answer, a BLOB reference, and a
// deleted record. The header date is fixed, so the same build gives the same bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/bytes.h"
#include "engine/dbf_file.h"
#include "engine/error.h"
#include "engine/memo_device.h"
#include "engine/memo_file.h"
#include "engine/numerics.h"
#include "engine/work_area.h"
#include "platform/core/file.h"

namespace table_fuzz {

// The two memo generations: 512-byte blocks (version byte 0x83), and the block size the memo
// header gives (0x8B; 64 here, so that the seed stays small).
struct TBankKind {
  uint32_t Version;
  uint16_t BlockSize;
};
inline constexpr TBankKind kBank131{0x83, 512};
inline constexpr TBankKind kBank139{0x8B, 64};

inline const std::vector<engine::TFieldDef>& BankFields() {
  static const std::vector<engine::TFieldDef> fields = {
      {"QUESTION", 'M', 10, 0},   {"ANSWERA", 'M', 10, 0},   {"ANSWERB", 'M', 10, 0},
      {"ANSWERE", 'M', 10, 0},    {"CHECKA", 'L', 1, 0},     {"CHECKB", 'L', 1, 0},
      {"OBJECTIVE", 'C', 24, 0},  {"EXHIBFILE", 'C', 12, 0}, {"TOP1HELP", 'N', 6, 0},
      {"WEIGHT", 'N', 7, 2},      {"WRITTEN", 'D', 8, 0},    {"FEEDBACK", 'M', 10, 0},
      {"SELECTNOTE", 'C', 20, 0}, {"DRUMEL", 'L', 1, 0},
  };
  return fields;
}

// Writes `lines` as a new memo of the current area; its reference, 0 on failure.
inline int32_t WriteBankMemo(const std::vector<std::string>& lines) {
  int32_t ref = 0;
  engine::TMemoDevice memo;
  if (!memo.Assign(ref) || memo.Rewrite() != 0) return 0;
  for (const std::string& line : lines) {
    if (memo.WriteLn(line) != 0) break;
  }
  return memo.Close() == 0 ? ref : 0;
}

inline void PutBankText(uint8_t n, const std::string& text) {
  uint8_t* slot = engine::FieldAddress(n);
  slot[0] = static_cast<uint8_t>(text.size());
  std::memcpy(slot + 1, text.data(), text.size());
}

// Creates `table` (a .DBF name) and its memo file as the bank of `kind`. False, with the
// engine's error set, when the engine refused a step. Leaves every area closed and the engine's
// sharing setting as it found it.
inline bool MakeBank(const std::string& table, const TBankKind& kind) {
  const uint32_t saved_version = engine::MemoVersion;
  const uint16_t saved_block = engine::MemoBlockSize;
  const bool saved_shared = engine::SharedAccess;
  engine::MemoVersion = kind.Version;
  engine::MemoBlockSize = kind.BlockSize;
  std::vector<engine::TFieldDef> fields = BankFields();
  engine::TDbfFileRec created;
  engine::CreateDBF(created, table, static_cast<uint8_t>(fields.size()), fields);
  bool ok = engine::ErrorCode == 0;
  engine::SharedAccess = false;
  if (ok) {
    engine::USE(table, nullptr, 0);
    ok = engine::ErrorCode == 0;
  }
  auto memo = [](const char* field, const std::vector<std::string>& lines) {
    engine::PutI32LE(engine::FieldAddress(engine::FieldNo(field)), WriteBankMemo(lines));
  };
  auto flag = [](const char* field) { *engine::FieldAddress(engine::FieldNo(field)) = 1; };
  if (ok) {
    engine::ClearRecord();
    memo("QUESTION", {"Which command lists the files of a folder?", "", "Choose one."});
    memo("ANSWERA", {"ls"});
    memo("FEEDBACK", {"ls lists the entries of a folder."});
    flag("CHECKA");
    PutBankText(engine::FieldNo("OBJECTIVE"), "File management");
    PutBankText(engine::FieldNo("SELECTNOTE"), "Select one answer.");
    PutBankText(engine::FieldNo("WRITTEN"), "03/15/26");
    engine::PutI32LE(engine::FieldAddress(engine::FieldNo("TOP1HELP")), 1201);
    engine::Real48 weight = engine::Real48Encode(1.25);
    std::memcpy(engine::FieldAddress(engine::FieldNo("WEIGHT")), weight.data(), weight.size());
    engine::Append();

    engine::ClearRecord();
    memo("QUESTION", {std::string(300, 'q'),
                      "\x81"
                      "ber \xE1"});
    memo("ANSWERE", {"All of the above"});
    flag("CHECKA");
    flag("CHECKB");
    flag("DRUMEL");
    PutBankText(engine::FieldNo("EXHIBFILE"), "NET01.BMP");
    engine::Append();
    engine::DeleteRec();

    // A BLOB reference to the first question's memo, and one answer.
    const int32_t first_question = [] {
      engine::GO(1);
      return engine::GetI32LE(engine::FieldAddress(engine::FieldNo("QUESTION")));
    }();
    engine::ClearRecord();
    engine::PutI32LE(engine::FieldAddress(engine::FieldNo("QUESTION")), -first_question);
    memo("ANSWERA", {"", "second line"});
    engine::Append();
    ok = engine::ErrorCode == 0;
    engine::CloseAll();
    ok = ok && engine::ErrorCode == 0;
  }
  engine::SharedAccess = saved_shared;
  engine::MemoVersion = saved_version;
  engine::MemoBlockSize = saved_block;
  if (!ok) return false;

  // A fixed last-update date.
  platform::File f;
  if (f.Open(table, platform::kModeReadWrite) != 0) return false;
  const uint8_t date[3] = {126, 3, 15};
  const bool written = f.WriteAt(1, date, sizeof date) == 0;
  f.Close();
  return written;
}

}  // namespace table_fuzz
