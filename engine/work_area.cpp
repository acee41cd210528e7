// Work areas: the table of areas, the current area, USE with its command-text parse, Select,
// closing, the share-mode reopen and the exit procedure that closes every area.
//
// Names in a USE text: keywords are found in an upper-cased copy of the text, but the file
// name is cut from the caller's own text at the same positions (Linux names keep their case),
// and the table is kept under the name found on disk, so that every program derives the same
// names of the table's other files.
//
// Closing a shared table: the header's record count and the end-of-file byte are written only
// while this program holds the append lock, with the count read again from the file size under
// it. Without that lock another program may be appending at that moment, and a count or an
// end-of-file byte written from our view of the file would cut off or overwrite its record;
// the program that holds (or gets) the lock writes both when it closes, whenever the header's
// count differs from the records the file holds, whether or not it changed the table itself.
// An exclusive open takes the records the file holds when its header counts fewer.
#include "engine/work_area.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "engine/bytes.h"
#include "engine/error.h"
#include "engine/hooks.h"
#include "engine/utils.h"
#include "platform/core/dos_error.h"
#include "platform/core/halt.h"
#include "platform/core/paths.h"

namespace engine {

std::array<std::unique_ptr<TWorkAreaRec>, kMaxArea + 1> WorkAreas;
uint8_t CurrentArea = 1;
bool SharedAccess = true;
uint16_t DefaultShareMode = 66;
uint16_t OpenModeOverride = 65535;
uint16_t PeekCacheSize = 0;

namespace {

constexpr int kModeExclusiveReadWrite = platform::kShareExclusive | platform::kModeReadWrite;
constexpr uint8_t kEofByte = 0x1A;
constexpr int kOpenRounds = 3;  // USE checks and opens at most this often before it refuses

int g_exit_proc_id = -1;
UseOpenHook g_use_open_hook = nullptr;

bool SharedArea(const TWorkAreaRec& wa) { return SharedAccess && !wa.Exclusive; }

// No other program can write the table: the area is exclusive and its file is held in a mode
// that denies writing to every other open. (An area that counts as exclusive because sharing is
// off, or whose open mode was overridden, may still share its file with writers.)
bool NoOtherWriter(const TWorkAreaRec& wa) {
  const int share = wa.Dbf.OpenMode & 0x70;
  return wa.Exclusive && (share == platform::kShareExclusive || share == platform::kShareDenyWrite);
}

// The record count the header on disk holds, in the form the table was opened in; -1 when it
// cannot be read.
int64_t HeaderCountOnDisk(const TDbfFileRec& t) {
  uint8_t h[8] = {};
  size_t got = 0;
  if (t.DataFile.ReadAt(0, h, sizeof h, &got) != 0 || got < sizeof h) return -1;
  return t.DbaseII ? int64_t{GetU16LE(h + 1)} : int64_t{GetU32LE(h + 4)};
}

// Before the close of a shared area: with the append lock held (taken here when it is free),
// brings the count up to date from the file size and writes the header and the end-of-file
// byte when this program changed the table or the header's count differs from the records the
// file holds (another program appended and could not write them, or was killed). Without the
// lock writes neither. Either way CloseDbf has nothing left to write. Closing the file releases
// a lock taken here.
void SettleSharedTable(TWorkAreaRec& wa) {
  TDbfFileRec& t = wa.Dbf;
  const uint8_t state = t.State;
  t.State = kDbfClean;
  if (t.DataFile.IsReadOnly()) return;  // nothing can be written through it
  const bool held =
      wa.LockState == lkAppend || LockRange(false, t.DataFile, int64_t{LockBase} + 1, 1) == 0;
  if (!held) return;
  RefreshRecCount();
  const int64_t on_disk = HeaderCountOnDisk(t);
  const bool stale = on_disk >= 0 && on_disk != t.RecCount;
  if (state != kDbfChanged && state != kDbfAppended && !stale) return;
  WriteDbfHeader(t);
  if (ErrorCode == 0 && (state == kDbfAppended || stale)) {
    const uint8_t eof = kEofByte;
    const int rc = WriteDbfBytes(
        t, uint64_t{t.HeaderLen} + static_cast<uint64_t>(t.RecCount) * t.RecLen, &eof, 1);
    ErrorCode = static_cast<uint16_t>(rc);
  }
  if (ErrorCode != 0) {
    SetError(ErrorCode, "File:  " + t.FileName + " [CloseDbf(" + t.FileName + ")]");
  }
}

// An exclusive open: a file that holds more whole records than its header counts (a shared
// appender that could not write the count, or was killed) keeps them, so that no append goes
// over one. The header is then brought up to date at the close, unless the file is read-only.
void TakeRecordsOfTheFile(TDbfFileRec& t) {
  uint64_t size = 0;
  if (t.RecLen == 0 || t.DataFile.Size(&size) != 0 || size <= t.HeaderLen) return;
  const uint64_t records =
      std::min<uint64_t>((size - t.HeaderLen) / t.RecLen, static_cast<uint64_t>(kMaxRecCount));
  if (records <= static_cast<uint64_t>(std::max(t.RecCount, 0))) return;
  t.RecCount = static_cast<int32_t>(records);
  if (!t.DataFile.IsReadOnly()) t.State = kDbfAppended;
}

// Closes every area (internal ones first), then area 1 is current.
void CloseEveryArea() {
  for (uint8_t area : {uint8_t{34}, uint8_t{35}}) {
    CurrentArea = area;
    CloseArea();
  }
  CloseAll();
}

// Closes an area left open by an earlier start of the engine without halting on failures.
void CloseLeftovers() {
  bool any = false;
  for (const auto& wa : WorkAreas) any = any || wa != nullptr;
  if (!any) return;
  const bool abort = AbortOnError;
  const ErrorProc user = UserErrorProc;
  AbortOnError = false;
  UserErrorProc = nullptr;
  CloseEveryArea();
  AbortOnError = abort;
  UserErrorProc = user;
  ErrorCode = 0;
  ErrorMsg.clear();
  for (auto& wa : WorkAreas) wa.reset();
}

// Takes the current area's table out of its slot and closes it after a failure, keeping the
// error that was already reported.
void CloseAfterFailure() {
  const uint16_t code = ErrorCode;
  const std::string msg = ErrorMsg;
  CloseArea();
  ErrorCode = code;
  ErrorMsg = msg;
}

// ---- Opening a table in an area ------------------------------------------------------------

// What a USE command asks for.
struct TUseRequest {
  std::string trimmed;    // the command as given, trimmed
  std::string name;       // the table's name as given
  std::string alias;      // at most 10 characters, upper case
  std::string file_name;  // the table file on disk
  bool exclusive = false;
  int mode = 0;  // the mode the table file is opened in
};

// Refuses the virtual-file words and a buffer without size or a size without buffer.
bool RefuseUnsupported(const std::string& command, const uint8_t* buffer, uint16_t size) {
  if (command.find("LINKED LIST") != std::string::npos ||
      command.find("VIRTUAL FILE") != std::string::npos) {
    SetError(1101, "[USE(" + command + ",<@Buffer>,<size>)]");
    return true;
  }
  if ((buffer == nullptr) != (size == 0)) {
    SetError(220, "Buffer is NIL or size is zero, attempting to open " + command + " [USE]");
    return true;
  }
  return false;
}

// Takes the ALIAS clause off the command: the first word after ALIAS, at most 10 characters,
// or "" when there is none.
std::string TakeAliasClause(std::string& upper, std::string& original) {
  std::string alias;
  const size_t alias_at = upper.find(" ALIAS ");
  if (alias_at == std::string::npos) return alias;
  size_t start = alias_at + 7;
  while (start < upper.size() && upper[start] == ' ') ++start;
  alias = upper.substr(start, 10);
  size_t blank = 0;
  while (blank < alias.size() && static_cast<unsigned char>(alias[blank]) > ' ') ++blank;
  alias.resize(blank);
  upper.resize(alias_at);
  original.resize(alias_at);
  return alias;
}

// Reads the command into `r`; false when it names no table or is refused (reported).
bool ParseUseCommand(const std::string& spec, const uint8_t* buffer, uint16_t size,
                     TUseRequest& r) {
  r.trimmed = AllTrim(spec);
  if (r.trimmed.empty()) return false;
  // The upper-cased copy finds the keywords; `original` keeps the caller's letters at the same
  // positions, for the file name.
  std::string upper = UpperCopy(r.trimmed) + " ";
  std::string original = r.trimmed + " ";
  if (RefuseUnsupported(upper, buffer, size)) return false;
  r.exclusive = RemoveKeyword(" EXCLUSIVE", upper, original);
  r.alias = TakeAliasClause(upper, original);
  r.name = AllTrim(original);
  if (r.alias.empty()) {
    std::string dir, base, ext;
    FileSplit(r.name, dir, base, ext);
    r.alias = UpperCopy(base).substr(0, 10);
  }
  r.file_name = OnDisk(AddDefaultExt(FullPath(r.name), "DBF"));
  return true;
}

// True (reported) when another user area has the file open.
bool FileInOtherArea(const std::string& file_name) {
  for (uint8_t i = 1; i <= kMaxUserArea; ++i) {
    if (i != CurrentArea && WorkAreas[i] && WorkAreas[i]->Dbf.FileName == file_name) {
      SetError(214, "File: " + file_name + " is already in use." + " [" + "USE" + "]");
      return true;
    }
  }
  return false;
}

// The file mode from the exclusive word and the share settings; sharing off makes the area
// exclusive.
void ChooseOpenMode(TUseRequest& r) {
  if (DefaultShareMode == kModeExclusiveReadWrite) r.exclusive = true;
  r.mode = r.exclusive ? kModeExclusiveReadWrite : DefaultShareMode;
  if (!SharedAccess) {
    r.mode = platform::kModeReadWrite;
    r.exclusive = true;
  }
  if (OpenModeOverride < 65535) r.mode = OpenModeOverride & 0xFF;
}

// Closes a table that was opened for an area, keeping the error already reported.
void CloseKeepingError(TDbfFileRec& table) {
  const uint16_t code = ErrorCode;
  const std::string msg = ErrorMsg;
  CloseDbf(table);
  ErrorCode = code;
  ErrorMsg = msg;
}

// Opens the table file with no memo pack's journal left beside it; false (reported) on failure.
//
// A memo pack cut short leaves a journal beside the table: it is settled before the table is
// read, so that every record reads its own memo. Settling needs the table to itself, so it
// runs before the open; once the open holds the table no pack can start, and the journal is
// looked for again: a pack may have taken the table and been cut short in between. A journal
// found then that the open cannot settle sends it round again (a few times at most).
bool OpenSettledTable(const TUseRequest& r, TDbfFileRec& table) {
  const bool writable = (r.mode & 7) != platform::kModeRead;
  for (int round = 1;; ++round) {
    if (MemoHooks.FinishInterruptedPack != nullptr &&
        MemoHooks.FinishInterruptedPack(r.file_name, writable, r.exclusive) != 0) {
      return false;
    }
    if (g_use_open_hook != nullptr) g_use_open_hook(r.file_name);
    table = TDbfFileRec();
    table.FileName = r.file_name;
    const int saved_mode = FileMode;
    FileMode = r.mode;
    OpenDbfFile(table);
    FileMode = saved_mode;
    if (ErrorCode != 0 || table.State == kDbfClosed) return false;
    const int rc = MemoHooks.CheckHeldTable == nullptr
                       ? 0
                       : MemoHooks.CheckHeldTable(table, writable, round == kOpenRounds);
    if (rc == 0) return true;
    CloseKeepingError(table);
    if (rc != kCheckPackAgain) return false;
  }
}

// Puts the open table in the current area; nullptr (reported, table closed) without memory.
TWorkAreaRec* EnterArea(TDbfFileRec& table, const TUseRequest& r) {
  if (!HeapHas(static_cast<int64_t>(sizeof(TWorkAreaRec)))) {
    CloseDbf(table);
    SetError(217, "[USE(" + r.trimmed + ",<@Buffer>,<size>)]");
    return nullptr;
  }
  auto area = std::make_unique<TWorkAreaRec>();
  area->Dbf = std::move(table);
  area->Alias = r.alias;
  area->Exclusive = r.exclusive;
  WorkAreas[CurrentArea] = std::move(area);
  TWorkAreaRec& wa = *WorkAreas[CurrentArea];
  SetReadAhead(wa.Dbf, NoOtherWriter(wa));
  return &wa;
}

// Gives the area the caller's record buffer, or one of its own when the caller gave none;
// false (reported, area closed) when the sizes differ or memory is short.
bool AttachUserBuffer(TWorkAreaRec& wa, uint8_t* buffer, uint16_t size, const TUseRequest& r) {
  const uint16_t native_size = NativeRecSize(wa.Dbf);
  if (buffer == nullptr) {
    if (!HeapHas(native_size)) {
      CloseArea();
      SetError(217, "[USE(" + r.trimmed + ",Nil,0)]");
      return false;
    }
    wa.OwnedBuf.assign(native_size, 0);
    wa.OwnsUserBuf = true;
    buffer = wa.OwnedBuf.data();
    size = native_size;
  }
  if (size != native_size) {
    const std::string shown = wa.Dbf.FileName;
    CloseArea();
    SetError(266, "Database record/buffer size mismatch: " + shown + " [USE()]" + "\n\r" +
                      "Record Size=" + std::to_string(native_size) +
                      ", Buffer Size=" + std::to_string(size));
    return false;
  }
  wa.UserBuf = buffer;
  wa.UserBufSize = size;
  return true;
}

// True (reported, area closed) when another user area has the same alias.
bool AliasInOtherArea(const std::string& alias) {
  for (uint8_t i = 1; i <= kMaxUserArea; ++i) {
    if (i != CurrentArea && WorkAreas[i] && WorkAreas[i]->Alias == alias) {
      CloseArea();
      SetError(220, "Alias name \"" + alias + "\" already in use." + " [USE]");
      return true;
    }
  }
  return false;
}

// Brings the record count up to date and reads the first record, or clears the buffers of an
// empty table; false (reported, area closed) on failure.
bool GoToFirstRecord(TWorkAreaRec& wa) {
  // A shared table's header count may lag behind records other programs have appended.
  RefreshRecCount();
  if (wa.Exclusive) TakeRecordsOfTheFile(wa.Dbf);
  if (wa.Dbf.RecCount < 1) {
    std::fill(wa.UserBuf, wa.UserBuf + wa.UserBufSize, uint8_t{0});
    ClearRecord();
    wa.Dbf.RecNo = 0;
    wa.Dbf.AtBof = true;
    wa.Dbf.AtEof = true;
    return true;
  }
  GoTop();
  if (ErrorCode != 0) {
    CloseAfterFailure();
    return false;
  }
  return true;
}

// The swap buffer, as large as the record buffer; false (reported, area closed) without memory.
bool AllocateSwapBuffer(TWorkAreaRec& wa, const TUseRequest& r) {
  if (!HeapHas(wa.UserBufSize)) {
    const std::string size = std::to_string(wa.UserBufSize);
    CloseArea();
    SetError(217, "[USE(" + r.trimmed + ",<@Buffer>," + size + ")]");
    return false;
  }
  wa.SwapBuf.assign(wa.UserBufSize, 0);
  return true;
}

// Opens the table's memo file when it has memo fields (area closed and reported on failure).
void OpenAreaMemo(TWorkAreaRec& wa, const TUseRequest& r) {
  if (!wa.Dbf.HasMemo || MemoHooks.OpenMemoFile == nullptr) return;
  const int rc = MemoHooks.OpenMemoFile(StripExt(wa.Dbf.FileName));
  if (rc != 0) {
    const std::string size = std::to_string(wa.UserBufSize);
    CloseArea();
    SetError(static_cast<uint16_t>(rc),
             "Problem with memo [USE(" + r.trimmed + ",<@Buffer>," + size + ")]");
  }
}

}  // namespace

bool CheckArea(const std::string& routine) {
  if (CurrentWorkArea() != nullptr) return false;
  SetError(215, "No database in use [" + routine + "]  WorkArea = " + std::to_string(CurrentArea));
  return true;
}

void USE(const std::string& spec, uint8_t* buffer, uint16_t size) {
  ErrorCode = 0;
  CloseArea();
  ErrorCode = 0;
  TUseRequest r;
  if (!ParseUseCommand(spec, buffer, size, r)) return;
  if (FileInOtherArea(r.file_name)) return;
  ChooseOpenMode(r);
  TDbfFileRec table;
  if (!OpenSettledTable(r, table)) return;
  TWorkAreaRec* wa = EnterArea(table, r);
  if (wa == nullptr || !AttachUserBuffer(*wa, buffer, size, r)) return;
  if (AliasInOtherArea(r.alias)) return;
  wa->Dbf.BeforeWriteProc = BeforeWriteDefault;
  wa->Dbf.AfterAccessProc = AfterAccessDefault;
  if (!GoToFirstRecord(*wa) || !AllocateSwapBuffer(*wa, r)) return;
  OpenAreaMemo(*wa, r);
}

void Select(uint8_t n) {
  ErrorCode = 0;
  if (n >= 1 && n <= kMaxUserArea) {
    CurrentArea = n;
    return;
  }
  if (n == 0) {
    for (uint8_t i = 1; i <= kMaxUserArea; ++i) {
      if (!WorkAreas[i]) {
        CurrentArea = i;
        return;
      }
    }
    SetError(220, "No free workarea available [Select(0)]");
    return;
  }
  SetError(220, "Invalid workarea selected = [Select(" + std::to_string(n) + ")]");
}

uint8_t SelectedArea() { return CurrentArea; }

// True when an index is open in any slot of the current area.
static bool AnyIndexOpen() {
  const TIndexDriverHooks& h = IndexDriverHooks;
  if (h.PrimaryOpen != nullptr && h.PrimaryOpen()) return true;
  if (h.IndexFileName == nullptr) return false;
  for (int slot = 2; slot <= 16; ++slot) {  // an area has 16 index slots
    if (!h.IndexFileName(slot).empty()) return true;
  }
  return false;
}

void CloseArea() {
  TWorkAreaRec* wa = CurrentWorkArea();
  if (wa == nullptr) return;
  // Any open slot, not only slot 1: indexes left in slots 2..16 would otherwise stay open past
  // the table and carry over to the next table of the area.
  if (IndexDriverHooks.CloseIndexes != nullptr && AnyIndexOpen()) {
    IndexDriverHooks.CloseIndexes();
  }
  RefreshRecCount();
  if (SharedArea(*wa)) SettleSharedTable(*wa);
  Unlock();
  wa->SwapBuf = {};
  if (wa->Dbf.HasMemo && MemoHooks.CloseMemoFile != nullptr) MemoHooks.CloseMemoFile();
  ReleasePeekCache(wa->Alias);
  CloseDbf(wa->Dbf);
  WorkAreas[CurrentArea].reset();
}

void CloseAll() {
  ErrorCode = 0;
  for (uint8_t i = 1; i <= kMaxUserArea; ++i) {
    CurrentArea = i;
    CloseArea();
  }
  CurrentArea = 1;
}

std::string Alias() {
  const TWorkAreaRec* wa = CurrentWorkArea();
  return wa ? wa->Alias : std::string();
}

std::string CurrentDbfName() {
  const TWorkAreaRec* wa = CurrentWorkArea();
  return wa ? wa->Dbf.FileName : std::string();
}

void RefreshRecCount() {
  TWorkAreaRec* wa = CurrentWorkArea();
  if (wa == nullptr || wa->Exclusive || wa->Dbf.RecLen == 0) return;
  uint64_t file_size = 0;
  if (wa->Dbf.DataFile.Size(&file_size) != 0) return;
  const uint64_t records =
      file_size > wa->Dbf.HeaderLen ? (file_size - wa->Dbf.HeaderLen) / wa->Dbf.RecLen : 0;
  wa->Dbf.RecCount =
      static_cast<int32_t>(std::min<uint64_t>(records, static_cast<uint64_t>(kMaxRecCount)));
}

int ReopenDbf(bool want_exclusive) {
  TWorkAreaRec* wa = CurrentWorkArea();
  if (wa == nullptr) return platform::kDosInvalidHandle;
  if (wa->Exclusive && !wa->LastReopenExclusive) return platform::kDosAccessDenied;
  TDbfFileRec& t = wa->Dbf;
  // Only the share mode changes: the access stays the one the table was opened with (a table
  // opened read-only stays read-only). The share lock is converted in place on the open file,
  // which keeps the area's locks and never leaves the area without its file.
  const int share = want_exclusive ? platform::kShareExclusive : DefaultShareMode & 0x70;
  const int mode = share | (t.OpenMode & 7);
  const int rc = t.DataFile.ChangeShareMode(mode);
  if (rc != 0) return rc;
  t.OpenMode = static_cast<uint16_t>(mode);
  wa->Exclusive = want_exclusive;
  wa->LastReopenExclusive = want_exclusive;
  SetReadAhead(t, NoOtherWriter(*wa));
  return 0;
}

bool IsExclusive() {
  const TWorkAreaRec* wa = CurrentWorkArea();
  return wa == nullptr || wa->Exclusive;
}

void SetUseOpenHook(UseOpenHook hook) { g_use_open_hook = hook; }

void InitWorkAreas() {
  CloseLeftovers();
  CurrentArea = 1;
  SharedAccess = true;
  DefaultShareMode = 66;
  OpenModeOverride = 65535;
  PeekCacheSize = 0;
  g_use_open_hook = nullptr;
  ReleasePeekCache({});
  EngineServiceHooks.CurrentDbfName = &CurrentDbfName;
  EngineServiceHooks.ReopenDbf = &ReopenDbf;
  EngineServiceHooks.IsExclusive = &IsExclusive;
  EngineServiceHooks.LockBaseByte = &LockBaseByte;
  EngineServiceHooks.UnlockBaseByte = &UnlockBaseByte;
  // One exit procedure however often the engine starts: the one of an earlier start goes.
  if (g_exit_proc_id >= 0) platform::RemoveExitProc(g_exit_proc_id);
  g_exit_proc_id = platform::AddExitProc(&CloseEveryArea);
}

}  // namespace engine
