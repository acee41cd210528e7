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

namespace {

// The keys the last change (AddRecordKeys, CompareKeys) took out of the indexes and put into
// them, in order, with slot 1's flags before it. Kept while the change fails, so that the
// table navigation can take the change back once it has taken the record back; cleared when a
// change completes or is taken back.
struct TKeyChange {
  int slot = 0;
  std::vector<uint8_t> removed;  // the key taken out (put back by the undo)
  std::vector<uint8_t> added;    // the key put in (taken out by the undo)
};
struct TChangeLog {
  uint8_t area = 0;  // 0: no change pending
  int32_t rec = 0;
  bool at_start = false;
  bool at_end = false;
  std::vector<TKeyChange> changes;
};
TChangeLog g_change;

void BeginChange(const TDbfFileRec& t) {
  g_change = TChangeLog{};
  g_change.area = CurrentArea;
  g_change.rec = t.RecNo;
  if (const TIndexRec* ix = Primary()) {
    g_change.at_start = ix->AtStart;
    g_change.at_end = ix->AtEnd;
  }
}

// The change of `slot` in the log, added at its end when missing.
TKeyChange& ChangeOf(int slot) {
  if (g_change.changes.empty() || g_change.changes.back().slot != slot) {
    g_change.changes.push_back(TKeyChange{});
    g_change.changes.back().slot = slot;
  }
  return g_change.changes.back();
}

// Undoes one slot's change: the added key out, the removed key back in, the anchor written
// (with the table's record count as it now is). False when the index could not be brought
// back.
bool UndoChange(TIndexRec& ix, const TKeyChange& c) {
  try {
    if (!c.added.empty()) {
      const int r = DeleteIndexKey(c.added.data(), c.slot);
      // An index marked by the failure may have stopped short of the key.
      if (r != 0 && !(r == -1 && ix.OutOfDate)) return false;
    }
    if (!c.removed.empty() && AppendIndex(c.removed.data(), c.slot) < 0) return false;
    ix.HeaderChanged = true;
    return WriteHeaderPage(ix);
  } catch (...) {
    return false;
  }
}

// The keys follow the record: the marks of MarkChangingKeys come off. False after reporting an
// index whose mark could not come off (the table navigation then takes the change back).
bool ClearChangingMarks(TAreaIndexes& a) {
  for (int s = 1; s <= kMaxIndexSlots; ++s) {
    TIndexRec* ix = a.Slots[s].get();
    if (ix == nullptr || !ix->Changing) continue;
    ix->Changing = false;
    ix->HeaderChanged = true;
    if (!WriteHeaderPage(*ix)) {
      ix->Changing = true;
      return false;
    }
  }
  return true;
}

}  // namespace

void AddRecordKeys() {
  TAreaIndexes* a = CurrentAreaIndexes();
  TDbfFileRec* t = CurrentTable();
  if (a == nullptr || t == nullptr) return;
  BeginChange(*t);
  // Another program's writes since the last look are taken in before the inserts.
  ForeignChange();
  for (int s = 1; s <= kMaxIndexSlots; ++s) {
    TIndexRec* ix = a->Slots[s].get();
    if (ix == nullptr) continue;
    ErrorCode = 0;
    std::vector<uint8_t> key(ix->Header.KeyLen);
    int r = -1;
    if (ReadAnchor(*ix) && MakeRecordKey(*ix, key.data(), "")) r = AppendIndex(key.data(), s);
    // A failed insert left the index as it was, or marked it; a marked one may hold the key.
    if (r == 1 || (r < 0 && ix->OutOfDate)) ChangeOf(s).added = std::move(key);
    // The keys stay where they are: the table navigation takes the record back, then the
    // keys (TakeBackKeys).
    if (r < 0) return;
  }
  if (!ClearChangingMarks(*a)) return;
  g_change = TChangeLog{};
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
  BeginChange(*t);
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
      std::vector<uint8_t> old(EntryKey(entry), EntryKey(entry) + ix->Header.KeyLen);
      std::memcpy(EntryKey(entry), key.data(), ix->Header.KeyLen);
      if (!SeekAndWrite(*ix, ix->CurPage, ix->CurNode)) {
        MarkOutOfDate(*ix);
        return;
      }
      ChangeOf(s).removed = std::move(old);
      ChangeOf(s).added = key;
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
        ChangeOf(s).removed = std::move(old);
      }
      const int r = AppendIndex(key.data(), s);
      if (r == 1 || (r < 0 && ix->OutOfDate)) ChangeOf(s).added = key;
      if (r < 0) return;
    }
    std::memcpy(ix->CurKey.data(), key.data(), key.size());
  }
  if (!ClearChangingMarks(*a)) return;
  g_change = TChangeLog{};
}

bool MarkChangingKeys(bool every) {
  TAreaIndexes* a = CurrentAreaIndexes();
  TDbfFileRec* t = CurrentTable();
  if (a == nullptr || t == nullptr) return true;
  for (int s = 1; s <= kMaxIndexSlots; ++s) {
    TIndexRec* ix = a->Slots[s].get();
    if (ix == nullptr) continue;
    // A mark another program left is taken in first, so that this change's own does not hide
    // it and its removal does not wipe it.
    if (!ReadAnchor(*ix)) return false;
    if (ix->OutOfDate) continue;
    if (!every && ix->KeyMaker == nullptr) {
      std::vector<uint8_t> key(ix->Header.KeyLen);
      if (!MakeRecordKey(*ix, key.data(), " [CompareKeys]")) return false;
      if (ix->CurKey.size() >= key.size() &&
          KeysEqual(*ix, ix->CurKey.data(), key.data(), ix->Header.KeyLen))
        continue;
    }
    ix->Changing = true;
    ix->HeaderChanged = true;
    if (!WriteHeaderPage(*ix)) return false;
  }
  return true;
}

void TakeBackKeys(bool record_back) {
  TAreaIndexes* a = CurrentAreaIndexes();
  TDbfFileRec* t = CurrentTable();
  if (a == nullptr || t == nullptr) return;
  KeepError keep;
  const bool logged = g_change.area == CurrentArea && g_change.rec == t->RecNo;
  if (!record_back) {
    // The table still holds what the change wrote: no index can be trusted to match it.
    for (int s = 1; s <= kMaxIndexSlots; ++s) {
      TIndexRec* ix = a->Slots[s].get();
      if (ix == nullptr) continue;
      ix->Changing = false;
      MarkOutOfDate(*ix);
    }
  } else {
    // Each index keeps the mark of MarkChangingKeys while its keys are put back, so that a kill
    // in the middle of the undo leaves it refused; the mark comes off once the undo is done.
    if (logged) {
      for (auto c = g_change.changes.rbegin(); c != g_change.changes.rend(); ++c) {
        TIndexRec* ix = a->Slots[c->slot].get();
        if (ix != nullptr && !UndoChange(*ix, *c)) {
          ix->Changing = false;
          MarkOutOfDate(*ix);
        }
      }
    }
    for (int s = 1; s <= kMaxIndexSlots; ++s) {
      TIndexRec* ix = a->Slots[s].get();
      if (ix == nullptr || !ix->Changing) continue;
      ix->Changing = false;
      if (ix->OutOfDate) continue;
      ix->HeaderChanged = true;
      if (!WriteHeaderPage(*ix)) MarkOutOfDate(*ix);
    }
  }
  if (logged) {
    // The positions are taken again from the record at the next move.
    DropIndexPages(*a);
    if (TIndexRec* ix = Primary()) SetFlags(*ix, g_change.at_start, g_change.at_end);
  }
  g_change = TChangeLog{};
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
  h.TakeBackKeys = &TakeBackKeys;
  h.MarkChangingKeys = &MarkChangingKeys;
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
