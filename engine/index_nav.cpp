// The index module's navigation over the controlling index (slot 1 of the current area): the
// check for another program's change, the walk (first, last, next, previous in key order),
// Find, and standing the indexes on the table's current record. It relies on the descent path
// (index_tree.cpp) to move, on the node layer (index_nodes.cpp) for the scratch node and the
// anchors, and on the key maintenance (index_keys.cpp) for the current record's keys.
//
// The table navigation (navigation.cpp) reaches these routines only through IndexDriverHooks;
// the calls back into it are GoRecord and RecVisible (Find and the walk's re-read after another
// program's change) and the ReplaceInProgress flag (SyncIndex). Neither routine reaches the
// index again, so the circle closes after one step; see the places below.
#include "engine/index_nav.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dbf_file.h"
#include "engine/error.h"
#include "engine/expr.h"
#include "engine/expr_util.h"
#include "engine/index_internal.h"
#include "engine/index_semaphore.h"
#include "engine/utils.h"
#include "engine/work_area.h"

namespace engine {

using namespace index_internal;

// ---- Change check ----------------------------------------------------------------------

namespace index_internal {

// Re-reads the anchors of the area's open indexes when the semaphore shows another
// program's change; the path's and the cache's page copies go with them. True when it did.
bool ForeignChange() {
  TAreaIndexes* a = CurrentAreaIndexes();
  if (a == nullptr) return false;
  return SemaphoreChangeCheck([a]() {
    // Another program's appends: the record count its new keys point up to.
    RefreshRecCount();
    DropIndexPages(*a);
    for (int s = 1; s <= kMaxIndexSlots; ++s) {
      if (a->Slots[s]) ReadAnchor(*a->Slots[s]);
    }
  });
}

}  // namespace index_internal

namespace {

// ---- Helpers of the walk, Find and the sync --------------------------------------------

// Stands on the first or last entry of the whole index; 0 for an empty index.
int32_t EdgeRec(TIndexRec& ix, bool first) {
  DescentPath.Reset();
  DescentPath.Owner = &ix;
  if (!DescendEdge(ix, ix.Header.Root, first)) return 0;
  if (!AtValidEntry()) {
    SetFlags(ix, true, true);
    StandOnScratch(ix);
    return 0;
  }
  SetFlags(ix, false, false);
  IndexFound = true;
  return static_cast<int32_t>(TakeEntry(ix));
}

// Re-establishes the path of slot 1 on the current record after another index used it.
bool Reestablish(TIndexRec& ix, const char* routine) {
  const TDbfFileRec* t = CurrentTable();
  const int r = Position(ix, ix.CurKey.data(), static_cast<uint32_t>(t->RecNo));
  if (r == -2) return false;
  if (r != 1) {
    SetError(254, std::string(" [") + routine + "]");
    // Searched once more: the index then stands on the first entry not below the key.
    if (Position(ix, ix.CurKey.data(), static_cast<uint32_t>(t->RecNo)) == -2) return false;
  }
  return true;
}

// Before a walk: the current position of slot 1 as a path. After a change by another program
// the table re-reads its record and the index stands on it again.
bool PrepareWalk(TIndexRec& ix, const char* routine) {
  TDbfFileRec* t = CurrentTable();
  if (ForeignChange() || ix.CurNode == nullptr) {
    // A call back into the table navigation that called this walk: the key must come from the
    // record as the file holds it now. GoRecord only reads the record and never reaches the
    // index, so the circle ends here.
    GoRecord(t->RecNo);
    SoftSyncIndex();
    return ErrorCode == 0;
  }
  if (OnScratch(ix)) return true;
  if (DescentPath.Owner != &ix || DescentPath.Nodes.empty()) return Reestablish(ix, routine);
  return true;
}

// The key of a date index for Find's text: the text's CTOD value, 0 when it is no date.
double DateKeyOf(const std::string& text) {
  std::string t = LTrim(text);
  const char q = t.find('"') == std::string::npos ? '"' : '\'';
  TExprBlock* block = AssignExpr(std::string("CTOD(") + q + t + q + ")");
  if (block == nullptr) return 0;
  const void* r = EvaluateExpr(block);
  const double v = r != nullptr && block->ResultType == 'D' ? *static_cast<const double*>(r) : 0;
  FreeExpr(block);
  return v;
}

std::string KeyString(const TIndexRec& ix, const uint8_t* key) {
  if (!ix.CharKey) return std::to_string(GetKeyNumber(key));
  return std::string(reinterpret_cast<const char*>(key), ix.Header.KeyLen);
}

// The sync of one index on the current record, with SyncIndex's messages.
void SyncOne(TIndexRec& ix) {
  TDbfFileRec* t = CurrentTable();
  if (t->RecCount < 1 || t->RecNo < 1 || t->RecNo > t->RecCount) {
    StandOnScratch(ix);
    SetFlags(ix, t->RecCount < 1, true);
    if (t->RecCount < 1) BlankKey(ix);
    return;
  }
  std::vector<uint8_t> key(ix.Header.KeyLen);
  if (!MakeRecordKey(ix, key.data(), " [SyncIndex-0]")) return;
  const uint32_t rec = static_cast<uint32_t>(t->RecNo);
  int r = Position(ix, key.data(), rec);
  if (r == 0 || r == -1) {
    if (!ReadAnchor(ix)) return;
    r = Position(ix, key.data(), rec);
  }
  if (r == -2) return;
  // A key missing from an index that carries the out-of-date mark (another program's change
  // stopped between its record and its keys) is that mark's doing: reported as the open would.
  if ((r == 0 || r == -1) && ix.OutOfDate) {
    SetError(222, "Unable to open index: " + ix.FileName + " (out of date: build it again)" +
                      " [SyncIndex]");
    return;
  }
  const std::string quoted = "\"" + KeyString(ix, key.data()) + "\"";
  if (r == -1) {
    SetError(212, "Key: " + quoted + " not in index: " + ix.FileName +
                      ". [SyncIndex-1] Record: " + std::to_string(rec));
    return;
  }
  if (r == 0) {
    SetError(212,
             "Record with key: " + quoted + " not in index: " + ix.FileName + ". [SyncIndex-2]");
    return;
  }
  SetFlags(ix, false, false);
}

}  // namespace

// ---- The walk --------------------------------------------------------------------------

int32_t _FindFirstRec() {
  IndexFound = false;
  TDbfFileRec* t = CurrentTable();
  if (t == nullptr) return 0;
  if (Natural()) {
    IndexFound = t->RecCount > 0;
    return t->RecCount > 0 ? 1 : 0;
  }
  TIndexRec* ix = Primary();
  if (ix == nullptr) return Fail(221, "Index not open. [_FindFirstRec]"), 0;
  ForeignChange();
  return EdgeRec(*ix, true);
}

int32_t _FindLastRec() {
  IndexFound = false;
  TDbfFileRec* t = CurrentTable();
  if (t == nullptr) return 0;
  if (Natural()) {
    IndexFound = t->RecCount > 0;
    return t->RecCount;
  }
  TIndexRec* ix = Primary();
  if (ix == nullptr) return Fail(221, "Index not open. [_FindLastRec]"), 0;
  ForeignChange();
  return EdgeRec(*ix, false);
}

// _FindNextRec and _FindPriorRec look alike but are mirror images, not one walk: they step
// opposite ways (StepNext, StepPrior) and each keeps its own edge flag (AtEnd, AtStart), and
// their edges differ (past the end the next record is the last one again; before the start
// the prior record is the current one).
int32_t _FindNextRec() {
  IndexFound = false;
  TDbfFileRec* t = CurrentTable();
  if (t == nullptr) return 0;
  TIndexRec* ix = Primary();
  if (t->RecCount < 1) {
    if (ix != nullptr) SetFlags(*ix, true, true);
    return 0;
  }
  if (Natural() || ix == nullptr) {
    IndexFound = true;
    return std::min(t->RecNo + 1, t->RecCount);
  }
  if (!PrepareWalk(*ix, "_FindNextRec")) return t->RecNo;
  if (ix->AtEnd || OnScratch(*ix)) {
    const int32_t last = EdgeRec(*ix, false);
    StandOnScratch(*ix);
    SetFlags(*ix, false, true);
    IndexFound = false;
    return last;
  }
  const int32_t start = t->RecNo;
  bool moved = false;
  if (!StepNext(*ix, moved)) return start;
  const int32_t rec = static_cast<int32_t>(TakeEntry(*ix));
  ix->AtStart = false;
  ix->AtEnd = !moved && rec == start;
  IndexFound = !ix->AtEnd;
  return rec;
}

int32_t _FindPriorRec() {
  IndexFound = false;
  TDbfFileRec* t = CurrentTable();
  if (t == nullptr) return 0;
  TIndexRec* ix = Primary();
  if (t->RecCount < 1) {
    if (ix != nullptr) SetFlags(*ix, true, true);
    return 0;
  }
  if (Natural() || ix == nullptr) {
    IndexFound = true;
    return std::max(t->RecNo - 1, 1);
  }
  if (ix->AtStart && !OnScratch(*ix)) {
    IndexFound = true;
    return t->RecNo;
  }
  if (!PrepareWalk(*ix, "_FindPriorRec")) return t->RecNo;
  if (OnScratch(*ix)) return EdgeRec(*ix, false);
  const int32_t start = t->RecNo;
  bool moved = false;
  if (!StepPrior(*ix, moved)) return start;
  const int32_t rec = static_cast<int32_t>(TakeEntry(*ix));
  ix->AtEnd = false;
  ix->AtStart = !moved && rec == start;
  IndexFound = true;
  return rec;
}

// ---- Find ------------------------------------------------------------------------------

bool Find(const std::string& key_text) {
  IndexFound = false;
  TDbfFileRec* t = CurrentTable();
  if (t == nullptr) return Fail(215, " [Find]");
  if (Natural()) return Fail(254, "Cannot use Find() with index order 0 (natural order) [Find]");
  TIndexRec* ix = Primary();
  if (ix == nullptr) {
    return Fail(
        221, "Index not open. while searching for " + key_text + " in " + t->FileName + " [Find]");
  }
  const std::string text = key_text.substr(0, 100);
  if (ix->CharKey && text.empty()) return false;
  if (t->RecCount < 1) return false;

  // The sought key, cut at the key length.
  const uint16_t key_len = ix->Header.KeyLen;
  std::vector<uint8_t> key(key_len, ix->CharKey ? ' ' : 0);
  uint16_t len = key_len;
  if (!ix->CharKey) {
    const double v = ix->Header.KeyType == 'D' ? DateKeyOf(text) : LeadingNumber(text);
    PutKeyNumber(key.data(), v);
  } else {
    std::string s = text;
    if (ix->KeyMaker != nullptr && ix->Soundex) s = Soundex(s, SoundexLength);
    if (s.size() > key_len) s.resize(key_len);
    if (ix->KeyMaker != nullptr && ix->Descending) {
      for (char& c : s) c = static_cast<char>(~static_cast<uint8_t>(c));
    }
    std::memcpy(key.data(), s.data(), s.size());
    len = FindPadKey ? key_len : static_cast<uint16_t>(s.size());
    if (len == 0) return false;
  }

  SemaphoreHold read(false);
  ForeignChange();
  RefreshRecCount();
  if (!DescendKey(*ix, key.data(), len)) return false;
  bool entry = false;
  if (!SettleAfterSearch(*ix, entry)) return false;
  bool found = false;
  // Stands the table on the entry's record; false when the entry names no record of it. Find
  // moves the table itself, so it calls the table navigation's GoRecord and RecVisible; both
  // only read the record and never reach the index again.
  auto go_entry = [&]() {
    const uint32_t rec = TakeEntry(*ix);
    GoRecord(rec <= static_cast<uint32_t>(t->RecCount) ? static_cast<int32_t>(rec) : 0);
    return ErrorCode == 0 && t->RecNo == static_cast<int32_t>(rec);
  };
  if (entry) {
    entry = go_entry();
    SetFlags(*ix, false, false);
    while (entry && !RecVisible()) {
      bool moved = false;
      if (!StepNext(*ix, moved)) return false;
      entry = moved && go_entry();
    }
    if (entry) found = KeysEqual(*ix, ix->CurKey.data(), key.data(), len);
  }
  if (found || (FindSoftSeek && entry)) {
    BuildCurrentKeys();
  } else {
    GoRecord(t->RecCount + 1);
    StandOnScratch(*ix);
    SetFlags(*ix, false, true);
  }
  IndexFound = found;
  read.Release();
  return found;
}

// ---- Sync with the table ---------------------------------------------------------------

void SoftSyncIndex() {
  TDbfFileRec* t = CurrentTable();
  TIndexRec* ix = Primary();
  if (t == nullptr || ix == nullptr) return;
  if (t->RecNo > t->RecCount || t->RecCount < 1 || t->RecNo < 1) {
    StandOnScratch(*ix);
    SetFlags(*ix, t->RecCount < 1, true);
    return;
  }
  std::vector<uint8_t> key(ix->Header.KeyLen);
  if (!MakeRecordKey(*ix, key.data(), " [SoftSyncIndex]")) return;
  const int r = Position(*ix, key.data(), static_cast<uint32_t>(t->RecNo));
  if (r == -2) return;
  if (r == -1 && OnScratch(*ix)) {
    SetError(212, "Record with key: \"" + KeyString(*ix, key.data()) +
                      "\" not in index: " + ix->FileName + ". [SoftSyncIndex]");
    return;
  }
  SetFlags(*ix, false, false);
}

void SyncIndex() {
  TAreaIndexes* a = CurrentAreaIndexes();
  if (a == nullptr || CurrentTable() == nullptr) return;
  // Another program's writes since the last look are taken in first, so that the descent
  // starts from the anchors the file holds now: a header read before them (at the index's
  // open, or at the last walk) may miss the pages their splits added. Before a change of the
  // record, the change starts from them too.
  ForeignChange();
  // ReplaceInProgress is the table navigation's flag (Replace sets it while the indexes stand
  // on the old keys; AddRecordKeys sets it too): with it every open index is synced.
  if (!ReplaceInProgress) {
    if (TIndexRec* ix = Primary()) SyncOne(*ix);
    return;
  }
  for (int s = 1; s <= kMaxIndexSlots; ++s) {
    if (!a->Slots[s]) continue;
    ErrorCode = 0;
    SyncOne(*a->Slots[s]);
    if (ErrorCode != 0) return;
  }
}

}  // namespace engine
