// The index module's own helpers, shared by its four files so that they check, read, walk and
// report in one way: the node layer (index_nodes.cpp), the B-tree changes (index_tree.cpp), the
// navigation (index_nav.cpp) and the key maintenance (index_keys.cpp). Not part of the engine's
// interface; index_nav.h is.
//
// The helpers that run per key or per node and are used by more than one file are small and
// inline here, so that the loops of every file keep them inlined. Helpers that only one file
// uses stay file-local there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/dbf_file.h"
#include "engine/error.h"
#include "engine/index_rec.h"
#include "engine/index_semaphore.h"
#include "engine/ndx_format.h"
#include "engine/work_area.h"

namespace engine {
namespace index_internal {

// ---- Semaphores, the error state and the table -----------------------------------------

// Holds the read or lock semaphore of the current area for a scope. Release() gives it back
// on the normal path (its failure is reported as usual); the destructor gives it back quietly
// when an exception leaves the scope first.
class SemaphoreHold {
 public:
  explicit SemaphoreHold(bool lock) : lock_(lock), area_(CurrentArea) {
    Proc()(true);
    held_ = true;
  }
  SemaphoreHold(const SemaphoreHold&) = delete;
  SemaphoreHold& operator=(const SemaphoreHold&) = delete;
  ~SemaphoreHold() {
    if (!held_) return;
    try {
      Release();
    } catch (...) {
    }
  }
  void Release() {
    if (!held_) return;
    held_ = false;
    const AreaScope scope(area_);
    Proc()(false);
  }

 private:
  void (*Proc())(bool) { return lock_ ? &SetLockSemaphoreProc : &SetReadSemaphoreProc; }
  bool lock_;
  uint8_t area_;
  bool held_ = false;
};

// Keeps ErrorCode and ErrorMsg as they are at construction, restoring them on destruction,
// and switches halting off meanwhile: for clean-up work whose failures must not replace the
// failure being reported.
class KeepError {
 public:
  KeepError() : code_(ErrorCode), msg_(ErrorMsg), abort_(AbortOnError) { AbortOnError = false; }
  KeepError(const KeepError&) = delete;
  KeepError& operator=(const KeepError&) = delete;
  ~KeepError() {
    ErrorCode = code_;
    ErrorMsg = msg_;
    AbortOnError = abort_;
  }

 private:
  uint16_t code_;
  std::string msg_;
  bool abort_;
};

inline bool Fail(uint16_t code, const std::string& msg) {
  SetError(code, msg);
  return false;
}

inline TDbfFileRec* CurrentTable() {
  TWorkAreaRec* wa = CurrentWorkArea();
  return wa == nullptr ? nullptr : &wa->Dbf;
}

// ---- Nodes, the path and keys (per key and per node) -----------------------------------

inline uint16_t Count(const uint8_t* node) { return NodeKeyCount(node); }

inline bool OnScratch(const TIndexRec& ix) { return ix.CurPage == kScratchPage; }

inline bool AtValidEntry() {
  const TPathNode& leaf = DescentPath.Nodes.back();
  return leaf.Pos >= 0 && leaf.Pos < Count(leaf.Data.data());
}

inline bool KeysEqual(const TIndexRec& ix, const uint8_t* a, const uint8_t* b, uint16_t len) {
  return ix.Compare(a, b, len) == 0;
}

// ---- The controlling index and its flags -----------------------------------------------

inline TIndexRec* Primary() { return CurrentIndex(NavSlot); }

inline bool Natural() {
  const TAreaIndexes* a = CurrentAreaIndexes();
  return a != nullptr && a->NaturalOrder;
}

inline void SetFlags(TIndexRec& ix, bool start, bool end) {
  ix.AtStart = start;
  ix.AtEnd = end;
}

// Blank current key: blanks for a character key, zeros otherwise.
inline void BlankKey(TIndexRec& ix) {
  std::fill(ix.CurKey.begin(), ix.CurKey.end(), static_cast<uint8_t>(ix.CharKey ? ' ' : 0));
  ix.CurKey[ix.Header.KeyLen] = 0;
}

// ---- The node layer (index_nodes.cpp) --------------------------------------------------

// The message of error 254 for a damaged node.
std::string NodeMessage(const TIndexRec& ix, uint32_t page);
// Reads page `page` of `ix` into `out` (through the node cache of slot 1) and checks it;
// false after reporting.
bool LoadNode(TIndexRec& ix, uint32_t page, uint8_t* out);
// Makes the area's scratch node the current node of `ix`.
void StandOnScratch(TIndexRec& ix);
// Writes page 0 inside a change; false after reporting.
bool WriteHeaderPage(TIndexRec& ix);
// Marks the header out of date after a write failed in the middle of a change, keeping the
// error being reported.
void MarkOutOfDate(TIndexRec& ix);

// ---- The descent path (index_tree.cpp) -------------------------------------------------

// The routines that build or move DescentPath for `ix` return false after reporting.

// Down from `page` to the first (left) or the last entry of its subtree.
bool DescendEdge(TIndexRec& ix, uint32_t page, bool left);
// Down from the root to the first entry not below `key` (compared over `len` bytes).
bool DescendKey(TIndexRec& ix, const uint8_t* key, uint16_t len);
// To the next (previous) entry in key order; `moved` is false at the last (first) entry.
bool StepNext(TIndexRec& ix, bool& moved);
bool StepPrior(TIndexRec& ix, bool& moved);
// After DescendKey: on to the next entry when the leaf position is past its last key;
// `found_entry` is false at the end of the index.
bool SettleAfterSearch(TIndexRec& ix, bool& found_entry);

// The path's entry becomes the current entry and key of `ix`; returns its record number.
uint32_t TakeEntry(TIndexRec& ix);

// Stands `ix` on the entry of `key` for record `rec`: 1 on it, 0 when the key is there for
// other records only, -1 when the key is missing, -2 after a reported failure.
int Position(TIndexRec& ix, const uint8_t* key, uint32_t rec);

// ---- Navigation (index_nav.cpp) --------------------------------------------------------

// Takes in another program's change of the area's index files; true when there was one.
bool ForeignChange();

}  // namespace index_internal
}  // namespace engine
