#include "engine/pack_journal.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "engine/bytes.h"
#include "engine/dbf_file.h"
#include "engine/error.h"
#include "engine/hooks.h"
#include "engine/utils.h"
#include "platform/core/dos_error.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"

namespace engine {

namespace {

constexpr char kMagic[] = "MEMOPACK";
constexpr size_t kMagicSize = 8;
constexpr uint16_t kFormat = 1;
constexpr size_t kHeadSize = 30;
constexpr size_t kEntrySize = 13;
constexpr size_t kSumSize = 8;
constexpr uint16_t kDoesNotFit = 13;  // "Data invalid"

const char kNotCompleted[] = "Memo pack not completed: ";

uint64_t GetU64LE(const uint8_t* p) {
  return uint64_t{GetU32LE(p)} | (uint64_t{GetU32LE(p + 4)} << 32);
}

void PutU64LE(uint8_t* p, uint64_t v) {
  PutU32LE(p, static_cast<uint32_t>(v));
  PutU32LE(p + 4, static_cast<uint32_t>(v >> 32));
}

uint64_t Fnv1a(const uint8_t* p, size_t n) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

// The memo field's text of the record in t.RecBuf.
std::string FieldText(const TDbfFileRec& t, uint8_t field) {
  const TFieldDef& f = t.Fields[field - 1];
  return std::string(reinterpret_cast<const char*>(t.RecBuf.data()) + f.Offset, f.Len);
}

// True when `t` has the journal's form and record count and every entry names a memo field of
// a record of `t`.
bool Fits(const TDbfFileRec& t, const TPackJournal& j) {
  if (j.HeaderLen != t.HeaderLen || j.RecLen != t.RecLen || j.RecCount != t.RecCount ||
      t.RecBuf.size() < t.RecLen) {
    return false;
  }
  for (const TPackEntry& e : j.Entries) {
    if (e.Rec < 1 || e.Rec > t.RecCount || e.Field < 1 || e.Field > t.FieldCount) return false;
    const TFieldDef& f = t.Fields[e.Field - 1];
    if (f.FieldType != 'M' || IntToStrW(e.New, f.Len).size() > f.Len) return false;
  }
  return true;
}

// Calls `each` with the index range [from, to) of the entries of one record, record by record.
template <typename F>
uint16_t ForEachRecord(TDbfFileRec& t, const TPackJournal& j, F each) {
  for (size_t from = 0; from < j.Entries.size();) {
    size_t to = from + 1;
    while (to < j.Entries.size() && j.Entries[to].Rec == j.Entries[from].Rec) ++to;
    ErrorCode = 0;
    GetDbfRecord(t, j.Entries[from].Rec);
    if (ErrorCode != 0) return ErrorCode;
    const uint16_t rc = each(from, to);
    if (rc != 0) return rc;
    from = to;
  }
  return 0;
}

// Removes the file `name`; 0 when it is gone (or was never there), else the DOS code.
int RemoveIfThere(const std::string& name) {
  const int rc = platform::RemoveFile(name);
  return rc == platform::kDosFileNotFound ? 0 : rc;
}

// The records of the table `t` as an exclusive open counts them: the whole records its file
// holds when they are more than its header counts (a program that appended, then packed and
// was killed, had not written its count yet).
void CountRecordsOfTheFile(TDbfFileRec& t) {
  uint64_t size = 0;
  if (t.RecLen == 0 || t.DataFile.Size(&size) != 0 || size <= t.HeaderLen) return;
  const uint64_t records =
      std::min<uint64_t>((size - t.HeaderLen) / t.RecLen, static_cast<uint64_t>(kMaxRecCount));
  t.RecCount = std::max(t.RecCount, static_cast<int32_t>(records));
}

}  // namespace

std::string PackJournalName(const std::string& table_file) { return ChangeExt(table_file, ".$PJ"); }

std::string PackJournalTempName(const std::string& table_file) {
  return ChangeExt(table_file, ".$PT");
}

std::string PackFileName(const std::string& memo_name) { return ChangeExt(memo_name, ".$$$"); }

int32_t MemoFieldRef(const std::string& text) {
  const std::string t = AllTrim(text);
  int32_t n = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  return ec == std::errc() && end == t.data() + t.size() ? n : 0;
}

int WritePackJournal(const std::string& name, const TPackJournal& journal) {
  std::vector<uint8_t> bytes(kHeadSize + kEntrySize * journal.Entries.size() + kSumSize, 0);
  std::memcpy(bytes.data(), kMagic, kMagicSize);
  PutU16LE(bytes.data() + 8, kFormat);
  PutU16LE(bytes.data() + 10, journal.HeaderLen);
  PutU16LE(bytes.data() + 12, journal.RecLen);
  PutI32LE(bytes.data() + 14, journal.RecCount);
  PutU64LE(bytes.data() + 18, journal.PackSize);
  PutU32LE(bytes.data() + 26, static_cast<uint32_t>(journal.Entries.size()));
  uint8_t* p = bytes.data() + kHeadSize;
  for (const TPackEntry& e : journal.Entries) {
    PutI32LE(p, e.Rec);
    p[4] = e.Field;
    PutI32LE(p + 5, e.Old);
    PutI32LE(p + 9, e.New);
    p += kEntrySize;
  }
  PutU64LE(p, Fnv1a(bytes.data(), bytes.size() - kSumSize));

  // Whole and on the disk under the temporary name before the rename gives it its own.
  const std::string temp = PackJournalTempName(name);
  platform::File f;
  int rc = f.Create(temp, platform::kShareExclusive);
  if (rc == 0) rc = f.WriteAt(0, bytes.data(), bytes.size());
  if (rc == 0) rc = f.Flush();
  const int close_rc = f.Close();
  if (rc == 0) rc = close_rc;
  if (rc == 0) rc = platform::RenameFile(temp, name);
  if (rc == 0) rc = platform::SyncFolderOf(name);
  if (rc != 0) {
    platform::RemoveFile(temp);
    platform::RemoveFile(name);
  }
  return rc;
}

int ReadPackJournal(const std::string& name, TPackJournal* journal, TJournalState* state) {
  *state = TJournalState::kNone;
  *journal = {};
  platform::File f;
  int rc = f.Open(name, platform::kModeRead | platform::kShareDenyNone);
  if (rc == platform::kDosFileNotFound) return 0;
  if (rc != 0) return rc;
  uint64_t size = 0;
  rc = f.Size(&size);
  if (rc != 0) return rc;
  *state = TJournalState::kTorn;
  if (size < kHeadSize + kSumSize || (size - kHeadSize - kSumSize) % kEntrySize != 0) return 0;
  std::vector<uint8_t> bytes(size);
  size_t got = 0;
  rc = f.ReadAt(0, bytes.data(), bytes.size(), &got);
  if (rc != 0) return rc;
  if (got != size) return 0;
  const uint8_t* b = bytes.data();
  const size_t n = (size - kHeadSize - kSumSize) / kEntrySize;
  if (std::memcmp(b, kMagic, kMagicSize) != 0 || GetU16LE(b + 8) != kFormat ||
      GetU32LE(b + 26) != n || GetU64LE(b + size - kSumSize) != Fnv1a(b, size - kSumSize)) {
    return 0;
  }
  journal->HeaderLen = GetU16LE(b + 10);
  journal->RecLen = GetU16LE(b + 12);
  journal->RecCount = GetI32LE(b + 14);
  journal->PackSize = GetU64LE(b + 18);
  journal->Entries.resize(n);
  const uint8_t* p = b + kHeadSize;
  for (TPackEntry& e : journal->Entries) {
    e.Rec = GetI32LE(p);
    e.Field = p[4];
    e.Old = GetI32LE(p + 5);
    e.New = GetI32LE(p + 9);
    p += kEntrySize;
  }
  *state = TJournalState::kValid;
  return 0;
}

int DropPackJournal(const std::string& journal_name, const std::string& memo_name) {
  int rc = platform::RemoveFile(journal_name);
  const bool there = rc != platform::kDosFileNotFound;
  if (rc != 0 && there) rc = RemoveIfThere(journal_name);
  RemoveIfThere(PackJournalTempName(journal_name));
  if (!memo_name.empty()) RemoveIfThere(PackFileName(memo_name));
  // Only the journal's removal must last: the other files are dropped again if they come back.
  if (!there || rc != 0) return there ? rc : 0;
  rc = platform::SyncFolderOf(journal_name);
  return rc != 0 ? platform::SyncFolderOf(journal_name) : 0;
}

TSettled SettlePackJournal(TDbfFileRec& t, const std::string& memo_name,
                           const std::string& journal_name, const TPackJournal& journal,
                           bool can_write, uint16_t refused_code, bool must_clear) {
  TSettled out;
  if (!Fits(t, journal)) {
    out.Code = kDoesNotFit;
    return out;
  }
  bool all_old = true;
  bool all_new = true;
  uint16_t rc = ForEachRecord(t, journal, [&](size_t from, size_t to) -> uint16_t {
    for (size_t i = from; i < to; ++i) {
      const TPackEntry& e = journal.Entries[i];
      const int32_t now = MemoFieldRef(FieldText(t, e.Field));
      all_old = all_old && now == e.Old;
      all_new = all_new && now == e.New;
    }
    return 0;
  });
  if (rc != 0) {
    out.Code = rc;
    return out;
  }
  const std::string pack = PackFileName(memo_name);
  uint64_t pack_size = 0;
  bool pack_there = false;
  {
    platform::File f;
    if (f.Open(pack, platform::kModeRead | platform::kShareDenyNone) == 0) {
      pack_there = true;
      f.Size(&pack_size);
    }
  }
  // Only the holder of the table drops the journal; another program may read the table as it
  // stands, but not write it, which would make the journal wrong.
  auto clear = [&] {
    out.Stands = true;
    if (!can_write) {
      if (must_clear) out.Code = refused_code;
      return out;
    }
    const int clear_rc = DropPackJournal(journal_name, memo_name);
    if (clear_rc != 0 && must_clear) out.Code = static_cast<uint16_t>(clear_rc);
    return out;
  };
  // Nothing renumbered yet (or everything put back), or renumbered and renamed: the table and
  // the memo file in place agree.
  if (all_old || (all_new && !pack_there)) return clear();
  if (!pack_there || pack_size != journal.PackSize) {
    out.Code = kDoesNotFit;
    return out;
  }
  if (!can_write) {
    out.Code = refused_code;
    return out;
  }
  // Roll forward.
  rc = ForEachRecord(t, journal, [&](size_t from, size_t to) -> uint16_t {
    bool changed = false;
    for (size_t i = from; i < to; ++i) {
      const TPackEntry& e = journal.Entries[i];
      if (MemoFieldRef(FieldText(t, e.Field)) == e.New) continue;
      const TFieldDef& f = t.Fields[e.Field - 1];
      const std::string text = IntToStrW(e.New, f.Len);
      std::memcpy(t.RecBuf.data() + f.Offset, text.data(), f.Len);
      changed = true;
    }
    if (!changed) return 0;
    out.Changed = true;
    PutDbfRecord(t, journal.Entries[from].Rec);
    return ErrorCode;
  });
  if (rc == 0) {
    ErrorCode = 0;
    FlushFile(t.DataFile);
    rc = ErrorCode;
  }
  if (rc == 0) rc = static_cast<uint16_t>(platform::RenameFile(pack, memo_name));
  if (rc != 0) {
    out.Code = rc;
    return out;
  }
  out.Installed = true;
  rc = static_cast<uint16_t>(platform::SyncFolderOf(memo_name));
  if (rc != 0) {
    out.Code = rc;  // the journal stays: the next open finds the pack done
    out.Stands = true;
    return out;
  }
  return clear();
}

int FinishInterruptedPack(const std::string& table_file, bool writable_open, bool exclusive_open) {
  const std::string journal_name = PackJournalName(table_file);
  const bool journal_there = platform::PathExists(journal_name);
  // Without a journal only an exclusive open looks further, so that the others cost no more.
  if (!journal_there && !exclusive_open) return 0;
  const std::string memo_name = OnDisk(StripExt(table_file) + ".DBT");
  if (!journal_there && !platform::PathExists(PackJournalTempName(journal_name)) &&
      !platform::PathExists(PackFileName(memo_name))) {
    return 0;
  }
  const bool abort = AbortOnError;
  AbortOnError = false;
  // Exclusively for writing when possible, so that no other program reads the table while it
  // changes and no pack runs; else, for a journal, for reading, to see whether the table stands
  // as it is. A pack holds its table exclusively, so while one runs both opens are refused.
  TDbfFileRec t;
  t.FileName = table_file;
  const int saved_mode = FileMode;
  FileMode = platform::kShareExclusive | platform::kModeReadWrite;
  ErrorCode = 0;
  OpenDbfFile(t);
  const uint16_t refused = ErrorCode;
  uint16_t code = 0;
  if (refused != 0 && journal_there) {
    FileMode = platform::kShareDenyNone | platform::kModeRead;
    ErrorCode = 0;
    OpenDbfFile(t);
    code = ErrorCode;
  }
  FileMode = saved_mode;
  if (t.State != kDbfClosed && code == 0) {
    // Read only now that the table is open: a pack that ran before stands in it as it left it.
    TPackJournal journal;
    TJournalState state = TJournalState::kNone;
    code = static_cast<uint16_t>(ReadPackJournal(journal_name, &journal, &state));
    if (code == 0 && state == TJournalState::kValid) {
      t.BeforeWriteProc = BeforeWriteDefault;
      t.AfterAccessProc = AfterAccessDefault;
      CountRecordsOfTheFile(t);
      code = SettlePackJournal(t, memo_name, journal_name, journal, refused == 0, refused,
                               writable_open)
                 .Code;
    } else if (code == 0 && refused == 0) {
      // Held exclusively: a damaged journal is dropped as one cut off before the table changed,
      // and so is what a pack cut short before its journal was in place left (the temporary
      // journal, the pack file).
      DropPackJournal(journal_name, t.HasMemo ? memo_name : "");
    }
    ErrorCode = 0;
    CloseDbf(t);
    if (code == 0) code = ErrorCode;
  }
  AbortOnError = abort;
  ErrorCode = 0;
  if (code != 0) SetError(code, kNotCompleted + memo_name + " [USE]");
  return code;
}

int CheckHeldTable(TDbfFileRec& t, bool writable_open, bool last_round) {
  const std::string journal_name = PackJournalName(t.FileName);
  if (!platform::PathExists(journal_name)) return 0;
  const bool abort = AbortOnError;
  AbortOnError = false;
  const std::string memo_name = OnDisk(StripExt(t.FileName) + ".DBT");
  TPackJournal journal;
  TJournalState state = TJournalState::kNone;
  int code = ReadPackJournal(journal_name, &journal, &state);
  // Only an open that has the table to itself may write it.
  const bool holder = (t.OpenMode & 0x70) == platform::kShareExclusive && !t.DataFile.IsReadOnly();
  if (code == 0 && state == TJournalState::kValid) {
    const int32_t rec_count = t.RecCount;
    const int32_t rec_no = t.RecNo;
    const bool at_eof = t.AtEof;
    const bool at_bof = t.AtBof;
    const TRecordProc before = t.BeforeWriteProc;
    const TRecordProc after = t.AfterAccessProc;
    t.BeforeWriteProc = BeforeWriteDefault;
    t.AfterAccessProc = AfterAccessDefault;
    CountRecordsOfTheFile(t);
    code = SettlePackJournal(t, memo_name, journal_name, journal, holder,
                             platform::kDosShareViolation, writable_open)
               .Code;
    t.RecCount = rec_count;
    t.RecNo = rec_no;
    t.AtEof = at_eof;
    t.AtBof = at_bof;
    t.BeforeWriteProc = before;
    t.AfterAccessProc = after;
  }
  if (code != 0 && !holder) code = last_round ? platform::kDosShareViolation : kCheckPackAgain;
  AbortOnError = abort;
  ErrorCode = 0;
  if (code > 0) SetError(static_cast<uint16_t>(code), kNotCompleted + memo_name + " [USE]");
  return code;
}

}  // namespace engine
