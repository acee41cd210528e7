// Work areas: the engine's procedural interface works on numbered areas, one open table per
// area, one area current at a time. Areas 1..33 serve callers; 34 and 35 are internal.
//
// Every routine below works on the current area (Select, AreaScope). A failure is reported
// through SetError: with AbortOnError on (the default) the engine's box shows and the program
// ends, so the results named "on failure" are what a caller sees with halting off, the error
// code and message left set. A routine that needs a table and finds none in the current area
// fails with 215 "No database in use [<routine>]  WorkArea = <n>".
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/dbf_file.h"

namespace engine {

// What an area holds locked: nothing, the append (file) lock, or record locks; never both.
enum TLockState : uint8_t { lkNone = 0, lkAppend = 1, lkRecords = 2 };

struct TWorkAreaRec {
  TDbfFileRec Dbf;             // the open table
  uint8_t* UserBuf = nullptr;  // native record buffer bound to the area
  uint16_t UserBufSize = 0;    // NativeRecSize of the table
  bool OwnsUserBuf = false;    // UserBuf points into OwnedBuf
  std::vector<uint8_t> OwnedBuf;
  std::string Alias;  // at most 10 characters, upper case
  TLockState LockState = lkNone;
  uint16_t LockCount = 0;            // entries in LockList
  std::list<int32_t> LockList;       // locked record numbers, newest first
  bool Exclusive = false;            // EXCLUSIVE or unshared: record and append locks only counted
  bool LastReopenExclusive = false;  // made exclusive by ReopenDbf, which may undo it
  std::vector<uint8_t> SwapBuf;      // UserBufSize bytes, used by Replace
};

inline constexpr uint8_t kMaxUserArea = 33;
inline constexpr uint8_t kMaxArea = 35;

extern std::array<std::unique_ptr<TWorkAreaRec>, kMaxArea + 1> WorkAreas;  // [1..35]
extern uint8_t CurrentArea;

// Settings.
extern bool SharedAccess;           // tables opened shared and locked record by record
extern uint16_t DefaultShareMode;   // 66: deny none + read/write
extern uint16_t OpenModeOverride;   // 65535 = none
extern bool HideDeleted;            // navigation skips records marked deleted
extern bool ReplaceUpdatesIndexes;  // Replace keeps the open indexes up to date
extern bool ReplaceInProgress;      // set while Replace puts the indexes on the old keys
extern int32_t LockBase;            // 0x40000000
extern uint16_t MaxRecLocks;        // 0 = no limit
extern uint8_t LockRetries;
extern bool (*LockRetryProc)();
extern uint16_t PeekCacheSize;  // 0 = no cache

// The current area's record, or nullptr when it holds no table.
inline TWorkAreaRec* CurrentWorkArea() {
  return CurrentArea >= 1 && CurrentArea <= kMaxArea ? WorkAreas[CurrentArea].get() : nullptr;
}

// Makes `area` the current area for one scope and restores the area that was current before
// on every way out, an exception included, so that a routine working on its own area leaves
// the caller's area as it found it. Only the current area changes: the error state stays as it
// is (Select would clear it). Outside this module the current area is changed only through
// Select and this scope.
class AreaScope {
 public:
  explicit AreaScope(uint8_t area) : saved_(CurrentArea) { CurrentArea = area; }
  ~AreaScope() { CurrentArea = saved_; }
  AreaScope(const AreaScope&) = delete;
  AreaScope& operator=(const AreaScope&) = delete;

 private:
  uint8_t saved_;
};

// ---- Work areas ------------------------------------------------------------------------

// Opens a table in the current area, closing what the area held first. `spec` is the command
// text "<name> [EXCLUSIVE] [ALIAS <alias>]" (keywords in any case): the name gets the default
// extension DBF and is found regardless of case; the alias defaults to the base name (at most
// 10 characters, upper case). `buffer` and `size` bind the caller's native record buffer, which
// must be NativeRecSize bytes; nullptr and 0 let the area allocate its own. The file is opened
// in DefaultShareMode, or exclusive for EXCLUSIVE or with SharedAccess off; OpenModeOverride,
// when set, replaces the mode. A memo pack cut short is finished first; then the memo file is
// opened and the first record read (RecNo 0 and both end flags for an empty table). A blank
// spec only closes the area. On failure the area is left empty: 214 the file is open in another
// area, 220 the alias is in use or only one of buffer and size is given, 266 a buffer of
// another size, 1101 LINKED LIST or VIRTUAL FILE, 217 short memory, or the code of the file
// layer (2, 5, 32, 210, 211, ...) or of the memo file.
void USE(const std::string& spec, uint8_t* buffer, uint16_t size);
// Makes area n (1..33) current, or with n = 0 the first user area that holds no table, and
// clears ErrorCode. On failure (220: no free area, or n above 33) the current area stays.
void Select(uint8_t n);
uint8_t SelectedArea();  // the current area's number
// Closes the current area's table: its indexes, the header brought up to date (a shared
// table's only under the append lock, taken here when free), its locks, its memo file and the
// Peek cache of its alias. The area is empty afterwards, even when a write failed (reported).
// Without a table it does nothing.
void CloseArea();
// CloseArea for each user area 1..33, then area 1 is current.
void CloseAll();
// The current table's alias, and its file name as found on disk; empty without a table (no
// error).
std::string Alias();
std::string CurrentDbfName();
// True, with error 215, when the current area holds no table; false otherwise (no change).
bool CheckArea(const std::string& routine);
// The same for a routine name given as text: the message is built only when no table is open
// (every move and field access checks, so the check itself must cost next to nothing).
inline bool CheckArea(const char* routine) {
  return CurrentWorkArea() == nullptr && CheckArea(std::string(routine));
}
// In a shared area, takes the record count from the file's size (so records other programs
// appended count); an exclusive area, an empty one or a size that cannot be read leaves it.
void RefreshRecCount();
// Changes the current table's share mode to exclusive or to DefaultShareMode's, keeping the
// access it was opened with and its open file (and so its locks). Returns 0 or the DOS code
// (5 for an area that USE opened exclusively, 6 without a table); on failure the area is as it
// was.
int ReopenDbf(bool want_exclusive);
// True when the current area is exclusive (no real locks) or holds no table.
bool IsExclusive();

// ---- Field access ----------------------------------------------------------------------
// Bytes of a field's slot in the native record buffer: C length + 1, D 11, L 1, M 4 (the memo
// block number); N and F with decimals 6 (a 6-byte real), without decimals a signed integer of
// 4 bytes up to 9 digits wide and of 8 bytes from 10 digits on (a 32-bit integer cannot hold
// every number of 10 digits); 0 for any other type.
uint16_t NativeSlotSize(char type, uint8_t len, uint8_t dec);
// The memo reference a memo field's stored text holds (its number, held to 32 bits).
int32_t StoredMemoRef(const uint8_t* text, uint8_t len);
// Bytes of a table's native record buffer: the deletion flag and every field's slot.
uint16_t NativeRecSize(const TDbfFileRec& table);
// Converts the current area's record between its file form (RecBuf) and the native buffer,
// either way; nothing is read or written. Without a table or a bound buffer they do nothing.
void DbfToNative();
void NativeToDbf();
// NativeToDbf for Replace: a field whose slot still holds what DbfToNative makes of its stored
// bytes in RecBuf keeps those bytes; only changed fields are converted.
void NativeToDbfChanged();
// Copies RecBuf of the current area into the Peek cache when the cache belongs to this area's
// alias and holds the current record (after a record write).
void RefreshPeekCacheRecord();
// Releases the Peek cache; with a non-empty alias only when the cache belongs to that alias.
void ReleasePeekCache(const std::string& alias);
// Blanks the native buffer: C fields blanks, D fields the blank date text of the date mode,
// the rest 0, and not deleted. Needs a table.
void ClearRecord();
// Field n (from 1) of the current table: its type letter, its length (a D field 8, or 10 with
// Century on) and its decimals. On failure (215, or 220 "Invalid field number" outside
// 1..FieldCount) ' ' and 0.
char FieldType(uint8_t n);
uint8_t FieldLen(uint8_t n);
uint8_t FieldDec(uint8_t n);
// Field n's slot in the native buffer; n = 0 the buffer itself (byte 0 is the deletion flag).
// nullptr on failure (215, 220) or without a bound buffer.
uint8_t* FieldAddress(uint8_t n);
// True when the record in the native buffer is marked deleted; false without a table (215).
bool Deleted();
// Field n's name (upper case, at most 10 characters); empty on failure (215, 220).
std::string Field(uint8_t n);
// The number of the field named `name` (its first 10 characters, trailing blanks dropped, any
// case); 0 when there is none, or with 215.
uint8_t FieldNo(const std::string& name);
uint8_t FieldCount();  // 0 with 215
// Field n (0: the deletion flag) of record rec read straight from the file in file form,
// without a move. With PeekCacheSize set, whole records are read into a cache that belongs to
// one alias. Empty when rec or n is out of range; a failed cache fill is its code ("DBF: ...
// [Peek(n,rec)]") or 217, and without the cache a short read gives the bytes read.
std::string Peek(uint8_t n, int32_t rec);
// Writes value's bytes (cut to the field's length; n = 0 the deletion flag) into field n of
// record rec in the file, without a move or any conversion, and keeps the Peek cache current.
// In a shared area record rec must be locked (1200); rec or n out of range writes nothing and
// is no error; a failed write is its DOS code.
void Poke(const std::string& value, uint8_t n, int32_t rec);

// ---- Locking ---------------------------------------------------------------------------
// Record and append locks are real only while SharedAccess is on and the area is not
// exclusive; otherwise only the area's lock state is kept, so the checks of the record routines
// still pass. A lock that is busy is tried again LockRetries times, and then LockRetryProc (when
// set) may start a new round by returning true.

// Takes (unlock false) or releases a byte range of `file` without waiting: a write lock, a read
// lock on a file opened read-only. Returns 0 or the DOS code (33 when another open holds the
// range); always 0 with SharedAccess off.
int LockRange(bool unlock, platform::File& file, int64_t offset, int64_t length);
// Takes the current table's append lock. True when held (also when it already was); false when
// it stays busy, when the area holds record locks, or with 215.
bool ALock();
// Locks the current record and lists it (newest first). True when held (also when it already
// was); false when it stays busy, when the area holds the append lock, at RecNo 0, with 215, or
// with 212 beyond MaxRecLocks or 217 on short memory.
bool RLock();
// The range of record n, which the current area's append is about to write: held from before
// the record reaches the file until the append is complete or taken back, so that no other
// program locks and changes a record that may still be taken back. True at once when the area's
// locks are not real; false when another program holds the range.
bool LockAppendedRecord(int32_t n);
// Releases that range again.
void UnlockAppendedRecord(int32_t n);
// True when record n is in the current area's lock list; false without a table (215).
bool IsLocked(int32_t n);
// Releases the lock of record n (n >= 1), of the oldest (-1) or the newest (-2) record locked,
// or of every record (-3). True when released; false with ErrorCode 220 and no box when no such
// lock is held, or with the system's code when the release fails.
bool UnlockRec(int32_t n);
// Releases the append lock or every record lock of the current area; its state is lkNone
// afterwards. A failed release leaves its code in ErrorCode, without a box.
void Unlock();
// Takes and releases the table's base byte, which the index routines lock around their work.
// LockBaseByte: true when held (always with SharedAccess off), false when it stays busy or with
// 215; a failed release is reported with its code.
bool LockBaseByte();
void UnlockBaseByte();

// ---- Navigation and update -------------------------------------------------------------
// Moves follow the controlling index when one is open in the area, else the file order; each
// reads the record into RecBuf and the native buffer. A failed read is the file layer's error.
// Records marked deleted are passed over by GoTop, GoBottom and SKIP while HideDeleted is set.

// The first (GoTop) or last (GoBottom) visible record; when none is visible the position is
// past the last record. Need a table; an empty table does not move.
void GoTop();
void GoBottom();
// Moves n visible records forward (n > 0) or back (n < 0); SKIP(0) reads the current record
// again (blanks the buffer at the end). Forward past the last record stands at RecCount + 1
// with dEOF; back before the first stands on the first with dBOF, and a backward move at dBOF
// does nothing. On failure: 215; 212 for an empty table or a forward move at dEOF.
void SKIP(int32_t n);
// Reads record n, hidden or not, and puts the controlling index on it. n outside 1..RecCount
// (a shared table's count re-read first) is 212 "Invalid record number" and leaves the position
// past the end; needs a table (215).
void GO(int32_t n);
// GO for the engine's own index routines: no table is no error (nothing happens), n < 1 only
// sets ErrorCode 212 (no message), n past the count stands past the end with a blank buffer,
// and neither the index nor the shared count is touched.
void GoRecord(int32_t n);
// True past the last record (or at the controlling index's end), with a shared table's record
// count re-read from its size first; false with 215.
bool dEOF();
// dEOF against the record count the area already holds, without re-reading a shared table's
// size: for a caller whose own move has just re-read it (a forward SKIP does). Another
// program can only append to a shared table, and records it appends never put the current
// record past the end, so the answer is dEOF's.
bool AtEof();
// True when a backward move reached the first record (or the index's start); false with 215.
bool dBOF();
// The record count (a shared table's re-read from its size), the current record number (0 in
// an empty table, RecCount + 1 past the end) and the bytes of one record in file form; 0 with
// 215.
int32_t RecCount();
int32_t RecNo();
uint16_t RecSize();
// Marks the current record deleted (DeleteRec) or not (RecallRec), in the file and the buffers.
// In an area that is not exclusive the record must be locked (1200); past the end 1103; a failed
// write is its code.
void DeleteRec();
void RecallRec();
// Writes the native buffer as a new record after the last one, makes it current and adds its
// keys to the open indexes. In a shared area the append lock must be held (5 otherwise). A
// record that could not be written is not added.
void Append();
// Writes the native buffer over the current record (fields unchanged since the read keep their
// bytes) and, with ReplaceUpdatesIndexes, moves its keys in the open indexes. Needs a current
// record (212 for an empty table or past the end) and, in an area that is not exclusive, its
// lock (1200); a failed write is the file layer's error.
void Replace();
// False when HideDeleted is set and the current record is marked deleted, or with 215.
bool RecVisible();

// Restore the start values of the locking and the navigation settings.
void InitLocking();
void InitNavigation();

// Initialises the work-area module: empties the areas, fills the service hooks, sets the
// start values and chains the exit procedure that closes every area.
void InitWorkAreas();

// ---- Test seam -------------------------------------------------------------------------

// Called, when set, by USE with the table's file name after its check for a memo pack cut short
// and just before it opens the table; tests stop an open at that moment. InitWorkAreas clears
// it.
using UseOpenHook = void (*)(const std::string& table_file);
void SetUseOpenHook(UseOpenHook hook);

}  // namespace engine
