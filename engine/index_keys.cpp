// The index module's key maintenance: the current record's key for an index, the record
// hooks that keep every open index of the area up to date (the keys of an appended record,
// the current keys, the keys of a replaced record), the key texts and the start and end flags
// of the controlling index, and the filling of IndexDriverHooks. It relies on the B-tree
// changes (index_tree.cpp) to insert and delete keys, and on the navigation (index_nav.cpp)
// for the change check and the sync of the indexes on the current record.
#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "engine/dbf_file.h"
#include "engine/error.h"
#include "engine/expr.h"
#include "engine/expr_util.h"
#include "engine/hooks.h"
#include "engine/index_internal.h"
#include "engine/index_nav.h"
#include "engine/index_semaphore.h"
#include "engine/utils.h"
#include "engine/work_area.h"

namespace engine {

using namespace index_internal;

// ---- Helpers ---------------------------------------------------------------------------

namespace {

std::string Right(const std::string& s, size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string LengthMessage(const TIndexRec& ix, const std::string& key, const std::string& tag) {
  return "Incorrect key length: Must be 1 to 100.\n\rExpected Length= " +
         Right(std::to_string(ix.Header.KeyLen), 3) + "\n\rKey= [" + key + "] " + ix.FileName + tag;
}

std::string EvaluateText(const std::string& text) {
  TExprBlock* block = AssignExpr(text);
  if (block == nullptr) return {};
  const void* r = EvaluateExpr(block);
  std::string out =
      r != nullptr && block->ResultType == 'C' ? ExprResultText(block) : std::string();
  FreeExpr(block);
  return out;
}

std::string KeyTextOf(TIndexRec& ix) {
  if (ix.KeyMaker != nullptr) return ix.KeyMaker();
  if (ix.Expr == nullptr) return {};
  if (ix.CharKey) {
    const void* r = EvaluateExpr(ix.Expr);
    return r == nullptr ? std::string() : ExprResultText(ix.Expr);
  }
  if (ix.Header.KeyType == 'D') return EvaluateText("DTOC(" + ix.Expression + ")");
  EvaluateExpr(ix.Expr);
  return EvaluateText("STR(" + ix.Expression + "," + std::to_string(ix.Expr->Width) + "," +
                      std::to_string(ix.Expr->Decimals) + ")");
}

}  // namespace

// ---- Key maintenance -------------------------------------------------------------------

bool MakeRecordKey(TIndexRec& ix, uint8_t* key, const std::string& tag) {
  const uint16_t len = ix.Header.KeyLen;
  if (ix.KeyMaker != nullptr) {
    // As the build makes it: padded with blanks or cut, SOUNDEX first, complemented last.
    std::string text = ix.KeyMaker();
    if (ix.Soundex) text = Soundex(text, SoundexLength);
    const size_t n = std::min<size_t>(text.size(), len);
    std::memcpy(key, text.data(), n);
    std::memset(key + n, ' ', len - n);
    if (ix.Descending) {
      for (uint16_t i = 0; i < len; ++i) key[i] = static_cast<uint8_t>(~key[i]);
    }
    return true;
  }
  if (ix.Expr == nullptr) return Fail(254, "No key expression for " + ix.FileName + tag);
  // The evaluator's own failure is told apart from an error already pending.
  const uint16_t pending = ErrorCode;
  ErrorCode = 0;
  const void* r = EvaluateExpr(ix.Expr);
  if (ErrorCode != 0) return false;
  ErrorCode = pending;
  if (r == nullptr) return Fail(254, "Wrong parser return type " + ix.FileName + tag);
  if (ix.CharKey) {
    if (ix.Expr->ResultType != 'C')
      return Fail(254, "Wrong parser return type " + ix.FileName + tag);
    const std::string text = ExprResultText(ix.Expr);
    if (text.size() != len) return Fail(266, LengthMessage(ix, text, tag));
    std::memcpy(key, text.data(), len);
    return true;
  }
  if (ix.Expr->ResultType != 'N' && ix.Expr->ResultType != 'D' && ix.Expr->ResultType != 'F') {
    return Fail(254, "Wrong parser return type " + ix.FileName + tag);
  }
  PutKeyNumber(key, *static_cast<const double*>(r));
  return true;
}

void BuildCurrentKeys() {
  TAreaIndexes* a = CurrentAreaIndexes();
  TDbfFileRec* t = CurrentTable();
  if (a == nullptr || t == nullptr) return;
  const std::string tag =
      "\nRecCount: " + std::to_string(t->RecCount) + " " + std::to_string(t->RecNo);
  for (int s = 1; s <= kMaxIndexSlots; ++s) {
    TIndexRec* ix = a->Slots[s].get();
    if (ix == nullptr) continue;
    if (t->RecNo < 1 || t->RecCount < 1) {
      BlankKey(*ix);
      continue;
    }
    std::vector<uint8_t> key(ix->Header.KeyLen);
    if (!MakeRecordKey(*ix, key.data(), tag)) return;
    std::memcpy(ix->CurKey.data(), key.data(), key.size());
    ix->CurKey[key.size()] = 0;
  }
}

void AddRecordKeys() {
  TAreaIndexes* a = CurrentAreaIndexes();
  if (a == nullptr || CurrentTable() == nullptr) return;
  std::array<std::vector<uint8_t>, kMaxIndexSlots + 1> inserted;
  int failed_slot = 0;
  uint16_t code = 0;
  std::string msg;
  std::exception_ptr raised;
  try {
    // Another program's writes since the last look are taken in before the inserts.
    ForeignChange();
    for (int s = 1; s <= kMaxIndexSlots && failed_slot == 0; ++s) {
      TIndexRec* ix = a->Slots[s].get();
      if (ix == nullptr) continue;
      ErrorCode = 0;
      std::vector<uint8_t> key(ix->Header.KeyLen);
      int r = -1;
      if (ReadAnchor(*ix) && MakeRecordKey(*ix, key.data(), "")) r = AppendIndex(key.data(), s);
      if (r == 1) inserted[s] = std::move(key);
      if (r < 0) failed_slot = s;
    }
  } catch (...) {
    raised = std::current_exception();
    failed_slot = failed_slot == 0 ? 1 : failed_slot;
  }
  if (failed_slot != 0) {
    code = ErrorCode;
    msg = ErrorMsg;
    {
      // Take the keys out of the indexes that received them; their failures do not replace
      // the insert's own error.
      KeepError keep;
      for (int s = 1; s <= kMaxIndexSlots; ++s) {
        if (inserted[s].empty() || !a->Slots[s]) continue;
        try {
          DeleteIndexKey(inserted[s].data(), s);
        } catch (...) {
        }
      }
      try {
        const bool replace = ReplaceInProgress;
        ReplaceInProgress = true;
        SyncIndex();
        ReplaceInProgress = replace;
      } catch (...) {
      }
    }
    ErrorCode = code;
    ErrorMsg = msg;
    if (raised) std::rethrow_exception(raised);
    return;
  }
  // Every open index stands on the new record: SyncIndex syncs them all while
  // ReplaceInProgress (the table navigation's flag) is set.
  const bool replace = ReplaceInProgress;
  ReplaceInProgress = true;
  try {
    SyncIndex();
  } catch (...) {
    ReplaceInProgress = replace;
    throw;
  }
  ReplaceInProgress = replace;
}

void CompareKeys() {
  TAreaIndexes* a = CurrentAreaIndexes();
  TDbfFileRec* t = CurrentTable();
  if (a == nullptr || t == nullptr) return;
  const uint32_t rec = static_cast<uint32_t>(t->RecNo);
  for (int s = 1; s <= kMaxIndexSlots; ++s) {
    TIndexRec* ix = a->Slots[s].get();
    if (ix == nullptr) continue;
    ErrorCode = 0;
    std::vector<uint8_t> key(ix->Header.KeyLen);
    if (!MakeRecordKey(*ix, key.data(), " [CompareKeys]")) return;
    uint8_t* entry = ix->CurEntry();
    const bool on_entry = entry != nullptr && !OnScratch(*ix) && ix->Pos < Count(ix->CurNode);
    const bool own = on_entry && EntryRecNo(entry) == rec;
    if (!own && !ix->Header.Unique) {
      SetError(254, "Record number " + std::to_string(rec) + " not found in index. " +
                        ix->FileName + " [CompareKeys]");
      return;
    }
    if (own && KeysEqual(*ix, EntryKey(entry), key.data(), ix->Header.KeyLen)) continue;
    if (own && t->RecCount == 1 && ix->CurPage == ix->Header.Root && Count(ix->CurNode) == 1) {
      // The only key: overwritten in place.
      std::memcpy(EntryKey(entry), key.data(), ix->Header.KeyLen);
      if (!SeekAndWrite(*ix, ix->CurPage, ix->CurNode)) return;
    } else {
      if (own) {
        std::vector<uint8_t> old(EntryKey(entry), EntryKey(entry) + ix->Header.KeyLen);
        if (DeleteIndexKey(old.data(), s) != 0) {
          // Stops the update without halting, as the failure always did; the message says
          // which index lost its old entry.
          if (ErrorCode == 0 || ErrorCode == 1) {
            ErrorCode = 1;
            ErrorMsg = "Old key of record " + std::to_string(rec) +
                       " not found in index: " + ix->FileName + " [CompareKeys]";
          }
          return;
        }
      }
      if (AppendIndex(key.data(), s) < 0) return;
    }
    std::memcpy(ix->CurKey.data(), key.data(), key.size());
  }
}

// ---- Start and end flags ---------------------------------------------------------------

bool IndexEndFlag() {
  TDbfFileRec* t = CurrentTable();
  if (t == nullptr) return false;
  TIndexRec* ix = Primary();
  if (Natural() || ix == nullptr) return t->AtEof;
  return ix->AtEnd;
}

bool IndexStartFlag() {
  TDbfFileRec* t = CurrentTable();
  if (t == nullptr) return false;
  TIndexRec* ix = Primary();
  if (Natural() || ix == nullptr) return t->AtBof;
  return ix->AtStart;
}

void SetIndexStartFlag() {
  if (TIndexRec* ix = Primary()) ix->AtStart = true;
}

void SetIndexEndFlag() {
  if (TIndexRec* ix = Primary()) ix->AtEnd = true;
}

// ---- Key texts and the hook table ------------------------------------------------------

std::string IndexKeyText(int slot) {
  TIndexRec* ix = CurrentIndex(slot);
  return ix == nullptr ? std::string() : KeyTextOf(*ix);
}

std::string OrderKeyText() {
  TDbfFileRec* t = CurrentTable();
  if (t == nullptr || Primary() == nullptr) return {};
  if (Natural()) return "Rec:" + IntToStrW(t->RecNo, 10);
  return KeyTextOf(*Primary());
}

bool PrimaryIndexOpen() { return CurrentTable() != nullptr && Primary() != nullptr; }

std::string IndexFileNameOf(int slot) {
  TIndexRec* ix = CurrentIndex(slot);
  return ix == nullptr ? std::string() : ix->FileName;
}

bool IndexNotDescending(int slot) {
  TIndexRec* ix = CurrentIndex(slot);
  return ix != nullptr && !ix->Descending;
}

bool IndexIsSoundex(int slot) {
  TIndexRec* ix = CurrentIndex(slot);
  return ix != nullptr && ix->Soundex;
}

void FillIndexNavHooks() {
  TIndexDriverHooks& h = IndexDriverHooks;
  h.Find = &Find;
  h.PrimaryOpen = &PrimaryIndexOpen;
  h.SyncIndex = &SyncIndex;
  h.NextRec = &_FindNextRec;
  h.PriorRec = &_FindPriorRec;
  h.FirstRec = &_FindFirstRec;
  h.LastRec = &_FindLastRec;
  h.IndexEof = &IndexEndFlag;
  h.IndexBof = &IndexStartFlag;
  h.AddRecordKeys = &AddRecordKeys;
  h.IndexFileName = &IndexFileNameOf;
  h.BuildCurrentKeys = &BuildCurrentKeys;
  h.CompareKeys = &CompareKeys;
  h.KeyText = &IndexKeyText;
  h.OrderKeyText = &OrderKeyText;
  h.SetStartFlag = &SetIndexStartFlag;
  h.SetEndFlag = &SetIndexEndFlag;
  h.FoundFlag = &IndexFound;
  h.NotDescending = &IndexNotDescending;
  h.IsSoundex = &IndexIsSoundex;
  h.SetReadSemaphore = &SetReadSemaphoreProc;
  h.SetLockSemaphore = &SetLockSemaphoreProc;
}

}  // namespace engine
