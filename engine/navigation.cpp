// Record navigation and update of the current work area: first, last, skip, go, the end
// tests, the record count, delete and recall, append and replace.
//
// With the index driver present and a controlling index open in the area ("indexed"), moves
// follow the index order and changes keep the indexes up to date, through IndexDriverHooks;
// every indexed move holds the index read semaphore, every indexed change its lock semaphore.
// Otherwise records go in file order. Records marked deleted are skipped by GoTop, GoBottom
// and SKIP while HideDeleted is set; GO reaches every record.
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "engine/dbf_file.h"
#include "engine/error.h"
#include "engine/hooks.h"
#include "engine/utils.h"
#include "engine/work_area.h"

namespace engine {

bool HideDeleted = false;
bool ReplaceUpdatesIndexes = true;
bool ReplaceInProgress = false;

namespace {

TIndexDriverHooks& Ix() { return IndexDriverHooks; }

// The area follows an index: the driver is present, knows the order moves, and reports the
// area's controlling index open.
bool Indexed() {
  const TIndexDriverHooks& h = Ix();
  return h.PrimaryOpen != nullptr && h.NextRec != nullptr && h.PriorRec != nullptr &&
         h.FirstRec != nullptr && h.LastRec != nullptr && h.PrimaryOpen();
}

void ReadSemaphore(bool on) {
  if (Ix().SetReadSemaphore) Ix().SetReadSemaphore(on);
}
void LockSemaphore(bool on) {
  if (Ix().SetLockSemaphore) Ix().SetLockSemaphore(on);
}

// Holds an index semaphore (`Set` is ReadSemaphore or LockSemaphore) from Take until Release or
// the end of the scope, so every path out releases it, an exception of the key routines or of
// a change check included (other programs would otherwise wait for a lock that nobody holds,
// or for a reader that has gone).
template <void (*Set)(bool)>
class SemaphoreHold {
 public:
  SemaphoreHold() = default;
  SemaphoreHold(const SemaphoreHold&) = delete;
  SemaphoreHold& operator=(const SemaphoreHold&) = delete;
  ~SemaphoreHold() {
    if (!held_) return;
    held_ = false;
    try {
      Set(false);
    } catch (...) {
      // Already unwinding or finishing: the release's own error stays in the error state.
    }
  }
  void Take() {
    Set(true);
    held_ = true;
  }
  void Release() {
    if (!held_) return;
    held_ = false;
    Set(false);
  }

 private:
  bool held_ = false;
};

// The lock semaphore of a change, taken by Take. Also clears ReplaceInProgress (before the
// semaphore goes).
class LockSemaphoreHold : public SemaphoreHold<&LockSemaphore> {
 public:
  ~LockSemaphoreHold() { ReplaceInProgress = false; }
};

// The read semaphore of a move, taken at construction while `on`.
class ReadSemaphoreHold : public SemaphoreHold<&ReadSemaphore> {
 public:
  explicit ReadSemaphoreHold(bool on) {
    if (on) Take();
  }
};

void SyncIndex() {
  if (Ix().SyncIndex) Ix().SyncIndex();
}
void BuildCurrentKeys() {
  if (Ix().BuildCurrentKeys) Ix().BuildCurrentKeys();
}
bool IndexEof() { return Ix().IndexEof != nullptr && Ix().IndexEof(); }
bool IndexBof() { return Ix().IndexBof != nullptr && Ix().IndexBof(); }

TDbfFileRec& Table() { return CurrentWorkArea()->Dbf; }

// A record read at a move: the file record, the idle procedure, then the native form.
void ReadRecord(int32_t n) {
  GetDbfRecord(Table(), n);
  Idle();
  if (ErrorCode == 0) DbfToNative();
}

bool Visible(const TDbfFileRec& t) {
  return !(HideDeleted && !t.RecBuf.empty() && t.RecBuf[0] == '*');
}

// The position after the last record: blank buffer, end flag.
void ToEnd(bool indexed) {
  TDbfFileRec& t = Table();
  ClearRecord();
  t.RecNo = t.RecCount + 1;
  t.AtEof = true;
  if (indexed) SyncIndex();
}

bool HoldsRecordLock(const TWorkAreaRec& wa) {
  for (int32_t held : wa.LockList) {
    if (held == wa.Dbf.RecNo) return true;
  }
  return false;
}

std::string Quoted(const TDbfFileRec& t) { return "Database \"" + t.FileName + "\" "; }

}  // namespace

void InitNavigation() {
  HideDeleted = false;
  ReplaceUpdatesIndexes = true;
  ReplaceInProgress = false;
}

bool RecVisible() {
  if (CheckArea("RecVisible")) return false;
  return Visible(Table());
}

void GoTop() {
  if (CheckArea("GoTop")) return;
  ErrorCode = 0;
  TDbfFileRec& t = Table();
  if (t.RecCount < 1) return;
  const bool indexed = Indexed();
  ReadSemaphoreHold read(indexed);
  int32_t n = indexed ? Ix().FirstRec() : 1;
  // An index that holds no entry gives no start record.
  if (n < 1 || n > t.RecCount) {
    ToEnd(indexed);
  } else {
    ReadRecord(n);
    while (ErrorCode == 0 && !t.AtEof && !Visible(t)) {
      const int32_t current = t.RecNo;
      bool past_end = false;
      if (indexed) {
        n = Ix().NextRec();
        past_end = IndexEof() || n == current;
      } else {
        n = current + 1;
      }
      if (past_end || n < 1 || n > t.RecCount) {
        ToEnd(indexed);
        break;
      }
      ReadRecord(n);
    }
  }
  if (indexed) {
    BuildCurrentKeys();
    read.Release();
  }
}

// GoBottom mirrors GoTop rather than repeating it: it steps back (PriorRec) and stops at the
// start (the index's start flag, the table's AtBof) where GoTop steps forward and stops at the
// end; both end past the last record when every record is hidden.
void GoBottom() {
  if (CheckArea("GoBottom")) return;
  ErrorCode = 0;
  RefreshRecCount();
  TDbfFileRec& t = Table();
  if (t.RecCount < 1) return;
  const bool indexed = Indexed();
  ReadSemaphoreHold read(indexed);
  int32_t n = indexed ? Ix().LastRec() : t.RecCount;
  if (n < 1 || n > t.RecCount) {
    ToEnd(indexed);
  } else {
    ReadRecord(n);
    while (ErrorCode == 0 && !Visible(t)) {
      const int32_t current = t.RecNo;
      bool stop = false;
      if (indexed) {
        n = Ix().PriorRec();
        stop = IndexBof() || n == current;
      } else {
        n = current - 1;
        stop = t.AtBof;
      }
      if (stop || n < 1 || n > t.RecCount) {
        ToEnd(indexed);
        break;
      }
      ReadRecord(n);
    }
  }
  if (indexed) {
    BuildCurrentKeys();
    read.Release();
  }
}

void SKIP(int32_t n) {
  if (CheckArea("SKIP()")) return;
  ErrorCode = 0;
  TDbfFileRec& t = Table();
  if (n == 0) {
    if (t.RecCount > 0 && !t.AtEof && t.RecNo >= 1 && t.RecNo <= t.RecCount) {
      ReadRecord(t.RecNo);
    } else {
      ClearRecord();
    }
    return;
  }
  // The empty table is told apart before the end test: an empty table also stands at end.
  if (t.RecCount < 1) {
    t.AtBof = true;
    t.AtEof = true;
    SetError(212, Quoted(t) + "is empty. [SKIP]");
    return;
  }
  if (n > 0 && t.AtEof) {
    SetError(212, Quoted(t) + "is past EOF. [SKIP]");
    return;
  }
  if (n < 0 && t.AtBof) return;

  const bool indexed = Indexed();
  ReadSemaphoreHold read(indexed);
  t.AtBof = false;
  t.AtEof = false;
  int32_t count = 0;
  bool end_reached = false;
  bool begin_reached = false;
  do {
    const int32_t current = t.RecNo;
    int32_t candidate = 0;
    if (n < 0) {
      if (indexed) {
        candidate = Ix().PriorRec();
        begin_reached = candidate == current;
      } else if (current <= 1) {
        candidate = 1;
        begin_reached = true;
      } else {
        candidate = current - 1;
      }
      ReadRecord(candidate);
      if (ErrorCode != 0) {
        read.Release();
        return;
      }
      if (Visible(t)) --count;
    } else {
      if (indexed) {
        candidate = Ix().NextRec();
        end_reached = candidate == current;
      } else {
        RefreshRecCount();
        candidate = current + 1;
        if (candidate > t.RecCount) {
          candidate = t.RecCount;
          end_reached = true;
        }
      }
      ReadRecord(candidate);
      if (ErrorCode != 0) break;
      if (Visible(t)) ++count;
    }
  } while (count != n && !end_reached && !begin_reached);

  if (end_reached) {
    t.RecNo = t.RecCount + 1;
    t.AtEof = true;
    ClearRecord();
    if (indexed) SyncIndex();
  } else if (begin_reached) {
    GoTop();
    t.AtBof = true;
    if (indexed && Ix().SetStartFlag) Ix().SetStartFlag();
  }
  if (indexed) {
    read.Release();
    BuildCurrentKeys();
  }
}

void GO(int32_t n) {
  if (CheckArea("GO()")) return;
  ErrorCode = 0;
  TDbfFileRec& t = Table();
  if (n > t.RecCount) RefreshRecCount();
  const std::string msg = "Invalid record number = " + std::to_string(n) + " " + Quoted(t) + "[GO]";
  if (t.RecCount < 1) {
    t.AtBof = true;
    t.AtEof = true;
    ClearRecord();
    SetError(212, msg);
    return;
  }
  if (n >= 1 && n <= t.RecCount) {
    t.AtBof = false;
    t.AtEof = false;
    const bool indexed = Indexed();
    ReadSemaphoreHold read(indexed);
    // A failed read is reported by the file layer (halting when AbortOnError is on).
    ReadRecord(n);
    if (indexed) {
      if (ErrorCode == 0) {
        SyncIndex();
        BuildCurrentKeys();
      }
      read.Release();
    }
    return;
  }
  t.RecNo = t.RecCount + 1;
  t.AtEof = true;
  SetError(212, msg);
}

void GoRecord(int32_t n) {
  TWorkAreaRec* wa = CurrentWorkArea();
  if (wa == nullptr) return;
  ErrorCode = 0;
  TDbfFileRec& t = wa->Dbf;
  if (n < 1) {
    ErrorCode = 212;
    return;
  }
  if (n > t.RecCount) {
    ClearRecord();
    t.RecNo = t.RecCount + 1;
    t.AtEof = true;
    return;
  }
  ReadRecord(n);
}

bool dEOF() {
  if (CheckArea("dEOF")) return false;
  RefreshRecCount();
  TDbfFileRec& t = Table();
  if (t.RecNo > t.RecCount) t.AtEof = true;
  return Indexed() ? IndexEof() : t.AtEof;
}

bool AtEof() {
  if (CheckArea("dEOF")) return false;
  TDbfFileRec& t = Table();
  if (t.RecNo > t.RecCount) t.AtEof = true;
  return Indexed() ? IndexEof() : t.AtEof;
}

bool dBOF() {
  if (CheckArea("dBOF")) return false;
  return Indexed() ? IndexBof() : Table().AtBof;
}

int32_t RecCount() {
  if (CheckArea("RecCount")) return 0;
  RefreshRecCount();
  return Table().RecCount;
}

int32_t RecNo() {
  if (CheckArea("RecNo")) return 0;
  return Table().RecNo;
}

uint16_t RecSize() {
  if (CheckArea("RecSize")) return 0;
  return Table().RecLen;
}

namespace {

// DeleteRec and RecallRec: sets or clears the deletion mark of the current record in the file.
void SetDeleteMark(bool deleted) {
  const char* routine = deleted ? "DeleteRec" : "RecallRec";
  if (CheckArea(routine)) return;
  ErrorCode = 0;
  TWorkAreaRec& wa = *CurrentWorkArea();
  TDbfFileRec& t = wa.Dbf;
  if (!wa.Exclusive && !HoldsRecordLock(wa)) {
    SetError(1200, deleted ? t.FileName + " Record not locked [DeleteRec]"
                           : std::string("Record not locked [RecallRec]"));
    return;
  }
  if (!deleted) RefreshRecCount();
  if (t.RecNo < 1 || t.RecNo > t.RecCount) {
    SetError(1103, t.FileName + " at EOF [" + routine + "]");
    return;
  }
  wa.UserBuf[0] = deleted ? 1 : 0;
  t.RecBuf[0] = deleted ? '*' : ' ';
  PutDbfDeleteFlag(t, t.RecNo);
  if (ErrorCode == 0) RefreshPeekCacheRecord();
}

}  // namespace

void DeleteRec() { SetDeleteMark(true); }

void RecallRec() { SetDeleteMark(false); }

namespace {

// Runs a record change with halting off, so that a failure is reported only once the change
// has been taken back: Finish then reports the pending error as the change would have, through
// ReportError when halting was on, by raising the failure again when it was off and raised.
class ChangeReport {
 public:
  ChangeReport() : abort_(AbortOnError) { AbortOnError = false; }
  ChangeReport(const ChangeReport&) = delete;
  ChangeReport& operator=(const ChangeReport&) = delete;
  ~ChangeReport() { AbortOnError = abort_; }
  void Finish(const std::exception_ptr& raised) {
    AbortOnError = abort_;
    if (raised && (!abort_ || ErrorCode == 0)) std::rethrow_exception(raised);
    if (abort_ && ErrorCode != 0) ReportError();
  }

 private:
  bool abort_;
};

void TakeBackKeys(bool record_back) {
  if (Ix().TakeBackKeys) Ix().TakeBackKeys(record_back);
}

// What an append changes in the table, kept so that a failed append can be taken back: the
// area's position and state, the current record's buffer, and the file's size and the bytes
// the new record goes over (usually the end-of-file byte).
struct TAppendUndo {
  int32_t count = 0;
  int32_t recno = 0;
  uint8_t state = 0;
  bool eof = false;
  bool bof = false;
  std::vector<uint8_t> recbuf;
  uint64_t size = 0;
  bool sized = true;
  std::vector<uint8_t> tail;

  explicit TAppendUndo(TDbfFileRec& t)
      : count(t.RecCount),
        recno(t.RecNo),
        state(t.State),
        eof(t.AtEof),
        bof(t.AtBof),
        recbuf(t.RecBuf) {
    const uint64_t at = uint64_t{t.HeaderLen} + static_cast<uint64_t>(count) * t.RecLen;
    tail.resize(t.RecLen);
    size_t got = 0;
    const bool read = t.DataFile.ReadAt(at, tail.data(), tail.size(), &got) == 0;
    tail.resize(read ? got : 0);
    size = at + got;
    // Bytes past the new record's place, or none read: the size comes from the file. Without
    // it the file cannot be cut back.
    if (!read || got == t.RecLen) sized = t.DataFile.Size(&size) == 0;
  }

  // Writes the header with the count as it was before the append, and flushes it. False when
  // either fails; the count then stays at the new record's.
  bool CountBack(TDbfFileRec& t) const {
    const int32_t added = t.RecCount;
    t.RecCount = count;
    WriteDbfHeader(t);
    if (ErrorCode == 0) FlushFile(t.DataFile);
    if (ErrorCode == 0) return true;
    t.RecCount = added;
    return false;
  }

  // Takes the record out of the file again, and its keys out of the indexes when `keyed`.
  // `written`: the whole record reached the file (a failed write may have left a part of it).
  // Failures here keep the change's own error; a record that cannot be taken out stays, and
  // the indexes are then marked out of date.
  void TakeBack(TDbfFileRec& t, bool written, bool keyed) {
    const uint16_t code = ErrorCode;
    const std::string msg = ErrorMsg;
    const uint64_t at = uint64_t{t.HeaderLen} + static_cast<uint64_t>(count) * t.RecLen;
    // A header that the append flushed counts the new record: its count goes back before the
    // file is cut, so that whatever step a kill lands on, the header never counts a record the
    // file lacks. A header that cannot be put back keeps the record in the file.
    const bool flushed = written && FlushOnWrite;
    const bool header_back = !flushed || !sized || CountBack(t);
    // Then the size: from then on the file holds the old records only; then the old bytes.
    const bool truncated = sized && header_back && t.DataFile.Truncate(size) == 0;
    const bool restored =
        truncated && (tail.empty() || WriteDbfBytes(t, at, tail.data(), tail.size()) == 0);
    const bool gone = truncated || !written;
    if (gone) t.RecCount = count;
    if (keyed) TakeBackKeys(gone);
    if (gone) {
      t.RecNo = recno;
      t.AtEof = eof;
      t.AtBof = bof;
      t.RecBuf = recbuf;
      // A header and end-of-file byte that the append flushed, or old bytes that could not be
      // put back, are written again at the next flush or close.
      t.State = (restored || (!written && !truncated)) && !flushed ? state : kDbfAppended;
      if (flushed) FlushDbf(t);
    }
    SetReadAhead(t, t.ReadAheadOn);
    ErrorCode = code;
    ErrorMsg = msg;
  }
};

}  // namespace

void Append() {
  if (CheckArea("Append")) return;
  ErrorCode = 0;
  TWorkAreaRec& wa = *CurrentWorkArea();
  TDbfFileRec& t = wa.Dbf;
  if (SharedAccess && !wa.Exclusive && wa.LockState != lkAppend) {
    SetError(5, "File must be locked to append: " + t.FileName + " [APPEND]");
    return;
  }
  ChangeReport report;
  std::exception_ptr raised;
  RefreshRecCount();
  // The new record's lock is held until the append is complete or taken back: another program
  // that already counts the record from the file's size cannot lock and change it meanwhile.
  const int32_t added = t.RecCount + 1;
  if (!LockAppendedRecord(added)) {
    SetError(33, "Record #" + std::to_string(added) + " in " + t.FileName +
                     " is locked by another program [APPEND]");
    report.Finish(nullptr);
    return;
  }
  TAppendUndo undo(t);
  NativeToDbf();
  const bool indexed = Indexed();
  LockSemaphoreHold hold;
  bool written = false;
  bool keyed = false;
  try {
    if (indexed) hold.Take();
    // The indexes are marked before the record goes out, so that a kill before its keys are in
    // leaves them refused rather than short of a record (their marks come off with the keys).
    keyed = indexed && Ix().AddRecordKeys != nullptr;
    const bool marked = !keyed || !Ix().MarkChangingKeys || Ix().MarkChangingKeys(true);
    // A failure of the record or of a key takes the record back: the table and its indexes
    // stay as they were.
    if (marked) AppendDbfRecord(t);
    // A failed flush after the write (FlushOnWrite) leaves the record counted.
    written = t.RecCount > undo.count;
    if (ErrorCode == 0) {
      DbfToNative();
      if (keyed) Ix().AddRecordKeys();
    }
  } catch (...) {
    raised = std::current_exception();
  }
  if (ErrorCode != 0 || raised) {
    undo.TakeBack(t, written, keyed);
  } else {
    t.AtEof = false;
    t.AtBof = false;
    try {
      if (indexed) BuildCurrentKeys();
    } catch (...) {
      raised = std::current_exception();
    }
  }
  UnlockAppendedRecord(added);
  try {
    hold.Release();
  } catch (...) {
    if (!raised) raised = std::current_exception();
  }
  report.Finish(raised);
}

void Replace() {
  if (CheckArea("Replace")) return;
  ErrorCode = 0;
  TWorkAreaRec& wa = *CurrentWorkArea();
  TDbfFileRec& t = wa.Dbf;
  if (t.RecNo < 1) {
    SetError(212, Quoted(t) + "is empty. [REPLACE]");
    return;
  }
  if (t.RecNo > t.RecCount) {
    SetError(212, Quoted(t) + "is at EOF. [REPLACE]");
    return;
  }
  const bool upkeep = ReplaceUpdatesIndexes && Indexed();
  if (!wa.Exclusive && !HoldsRecordLock(wa)) {
    SetError(1200, "Record #" + std::to_string(t.RecNo) + " in " + t.FileName + " [REPLACE]");
    return;
  }
  if (upkeep && (wa.SwapBuf.size() < wa.UserBufSize || wa.UserBuf == nullptr)) {
    SetError(254, t.FileName + " Swap-buffer NIL. [REPLACE]");
    return;
  }
  ChangeReport report;
  std::exception_ptr raised;
  LockSemaphoreHold hold;
  // The record as the file holds it, kept while the indexes follow the change: a failure of
  // the record or of a key puts it back, and the keys with it.
  std::vector<uint8_t> old;
  bool changing = false;
  try {
    if (upkeep) {
      hold.Take();
      std::memcpy(wa.SwapBuf.data(), wa.UserBuf, wa.UserBufSize);
      // The old record from the file, so that the indexes are put on its keys.
      ReadRecord(t.RecNo);
      if (ErrorCode == 0) {
        old = t.RecBuf;
        ReplaceInProgress = true;
        SyncIndex();
        ReplaceInProgress = false;
        BuildCurrentKeys();
      }
      std::memcpy(wa.UserBuf, wa.SwapBuf.data(), wa.UserBufSize);
    }
    if (ErrorCode == 0) {
      NativeToDbfChanged();
      changing = true;
      // The indexes whose keys change are marked before the record goes out, so that a kill
      // before their keys follow leaves them refused rather than out of step.
      if (!upkeep || !Ix().MarkChangingKeys || Ix().MarkChangingKeys(false)) {
        PutDbfRecord(t, t.RecNo);
      }
      Idle();
      if (ErrorCode == 0) {
        // The user buffer shows the stored form: texts padded, numbers rounded.
        DbfToNative();
        RefreshPeekCacheRecord();
        if (upkeep && Ix().CompareKeys) Ix().CompareKeys();
      }
    }
  } catch (...) {
    raised = std::current_exception();
  }
  if (ErrorCode != 0 || raised) {
    if (upkeep && changing) {
      const uint16_t code = ErrorCode;
      const std::string msg = ErrorMsg;
      // The old bytes go back over whatever of the new ones reached the file; the user buffer
      // keeps the caller's values.
      const bool back =
          WriteDbfBytes(t, uint64_t{t.HeaderLen} + static_cast<uint64_t>(t.RecNo - 1) * t.RecLen,
                        old.data(), old.size()) == 0;
      t.RecBuf = old;
      RefreshPeekCacheRecord();
      TakeBackKeys(back);
      ErrorCode = code;
      ErrorMsg = msg;
    }
  }
  try {
    hold.Release();
  } catch (...) {
    if (!raised) raised = std::current_exception();
  }
  report.Finish(raised);
}

}  // namespace engine
